// Ring perception on the molecules of real structures, against an independent ring finder.
//
// The model of each structure reaches the editor as a model does: the published sites are written
// as an atom file, the crystal data are made from the crystal input, and the sites (non-H,
// occupancy above 0.5) become Cartesian coordinates through the crystal data's orthogonalisation.
// The peer (ring_peer.py, gemmi and numpy) bonds the same sites by the editor's rule and finds
// every simple cycle of 5 to 7 atoms by a depth-first search; for each it gives the verdict of
// the planarity test over every choice of the three atoms that define the plane. A cycle that
// passes for every choice must be recorded, one that passes for none must not, and every
// recorded ring must be one of the peer's cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "crystal_data/crystal_data_program.hpp"
#include "editor_test_support.hpp"
#include "kernel/coordinates.hpp"
#include "model_editor/bond_scheme.hpp"

namespace tormex::ring_crosscheck_test {
namespace {

using namespace test::editor;

struct PeerRing {
    int size = 0;
    double deviation = 0.0;
    std::string verdict;
    std::vector<int> places;  // places of the sites among the non-H sites, around the ring
};

struct PeerReport {
    std::vector<int> places;            // the sites taken
    std::map<int, std::string> labels;  // by place
    std::vector<PeerRing> rings;
};

PeerReport read_peer(const std::string& report) {
    PeerReport p;
    test::read_tagged_lines(report, [&](const std::string& tag, std::istringstream& rest, const std::string&) {
        if (tag == "ATOM") {
            int k = 0;
            std::string label;
            rest >> k >> label;
            p.places.push_back(k);
            p.labels[k] = label;
        } else if (tag == "RING") {
            PeerRing r;
            rest >> r.size >> r.deviation >> r.verdict;
            int k = 0;
            while (rest >> k) r.places.push_back(k);
            p.rings.push_back(r);
        }
    });
    return p;
}

// Writes the working files of the structure, makes its crystal data in this process and puts the
// chosen sites, as Cartesian coordinates, into the atom list; false when the files could not be
// made (reported by the reference helpers).
bool structure_into_editor(const std::filesystem::path& structure, const std::string& code,
                           const std::vector<int>& places) {
    if (!test::write_model_files(structure, code)) return false;
    SYSTB.CCODE = code;
    SYSTB.CCODER = std::string(6 - code.size(), ' ') + code;
    SYSTA.kstat(StatusWord::IRUN) = 1;
    QMJOBX.LITJ(1) = code;
    SYSTC.set(RunSwitch::FULAUT, true);
    CRYSDA();
    int32_t KINQ = 0;
    const int32_t unit = SYSTA.IFILE(unit::kAtoms);
    FILINQ(unit, "ATOMS", Form::Formatted, Access::Input, KINQ);
    ATOMIN(unit, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    FILCLO(unit, Disposition::Keep);
    std::vector<FragmentAtom> atoms;
    for (const int k : places) {
        const Cartesian c = orthogonalise(Fractional(ATOMX.ATXYZ(1, k), ATOMX.ATXYZ(2, k), ATOMX.ATXYZ(3, k)));
        atoms.push_back({ATNAMA.ATNAME(k).trimmed(), ATOMX.IZAT(k), c(1), c(2), c(3)});
    }
    set_fragment(atoms);
    return true;
}

TEST(RingCrossCheck, RealMoleculesAgainstAGraphRingFinder) {
    EditSession ed;
    const std::filesystem::path data = test::require_shared_data();
    if (data.empty()) return;
    struct Case {
        const char* folder;
        const char* code;
        int planar;  // cycles that pass the planarity test however they are listed
    };
    const Case cases[] = {
        {"ntd106c-p-1", "NTD106", 0},  {"ccdc1979688-p21212", "CCDC19", 2}, {"p31c", "P31C", 2},
        {"gaal-p21c", "GAAL", 2},      {"i-43d", "I43D", 1},
    };
    std::ostringstream table;
    table << "structure            ring atoms                              size  plane dev  peer test  editor\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::filesystem::path structure = data / c.folder;
        const std::optional<std::string> report =
            test::run_python_reference(test::test_script("model_editor/ring_peer.py"), {structure.string()});
        if (!report) return;
        const PeerReport peer = read_peer(*report);
        ASSERT_FALSE(peer.places.empty());
        ASSERT_LE(peer.places.size(), static_cast<std::size_t>(kEditorAtoms));

        bool made = false;
        const EditRun r = run_in_editor("", [&] {
            made = structure_into_editor(structure, c.code, peer.places);
            if (!made) return;
            take_fragment(ed);
            BSCHEM(ed.fragment, ed.CFCOM);
        });
        if (!made) return;
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_TRUE(ed.CFCOM.RINGED);

        std::set<std::set<int>> recorded;
        for (int k = 1; k <= ed.CFCOM.NRING; ++k) {
            const int n = ed.CFCOM.ring_size(k);
            std::set<int> ring;
            for (int j = 1; j <= n; ++j) ring.insert(peer.places[static_cast<std::size_t>(ed.CFCOM.ring_atom(k, j) - 1)]);
            recorded.insert(ring);
        }
        std::set<std::set<int>> cycles;
        int planar = 0;
        for (const PeerRing& ring : peer.rings) {
            const std::set<int> atoms(ring.places.begin(), ring.places.end());
            cycles.insert(atoms);
            const bool found = recorded.count(atoms) > 0;
            std::string names;
            for (const int k : ring.places) names += peer.labels.at(k) + " ";
            char line[200];
            std::snprintf(line, sizeof line, "%-20s %-40s %4d  %8.3f   %-9s  %s\n", c.folder, names.c_str(), ring.size,
                          ring.deviation, ring.verdict.c_str(), found ? "recorded" : "not recorded");
            table << line;
            if (ring.verdict == "all") {
                ++planar;
                EXPECT_TRUE(found) << names;
            }
            if (ring.verdict == "none") {
                EXPECT_FALSE(found) << names;
            }
        }
        EXPECT_EQ(planar, c.planar);
        for (const std::set<int>& ring : recorded) EXPECT_TRUE(cycles.count(ring) > 0) << "a recorded ring the peer does not know";
        // the aromatic atoms are those of the recorded rings
        std::set<int> in_rings;
        for (const std::set<int>& ring : recorded) in_rings.insert(ring.begin(), ring.end());
        for (int i = 1; i <= XDATX.NAT; ++i) {
            EXPECT_EQ(ed.CFCOM.IATYP(i) == atom_type::aromatic, in_rings.count(peer.places[static_cast<std::size_t>(i - 1)]) > 0) << i;
        }
    }
    std::printf("%s", table.str().c_str());
}

}  // namespace
}  // namespace tormex::ring_crosscheck_test
