// Ring perception: which rings are found and recorded, the order of the ring table and of its
// atom lists, the aromatic types of atoms and bonds, and the limits.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/ring_perception.hpp"

namespace tormex::ring_perception_test {
namespace {

using namespace test::editor;

// Checks ring perception by building small carbon skeletons from coordinates, running the bond
// scheme on them and comparing the rings and aromatic types left in the session's CFCOM. Atoms go
// from a generator through rings_of into the session, and the helpers read the result back as
// plain counts and lists. RINGED decides whether a search is repeated, so rings_of starts from a
// fresh session. The atom count, however, comes from the global XDATX. The last test calls the
// closure and planarity routines directly.
constexpr double kPi = 3.14159265358979;

// The rings of the table as lists of atom numbers (size first, as recorded).
std::vector<std::vector<int>> ring_table(const EditSession& ed) {
    std::vector<std::vector<int>> v;
    for (int k = 1; k <= ed.CFCOM.NRING; ++k) {
        const int n = ed.CFCOM.ring_size(k);
        std::vector<int> ring = {n};
        for (int j = 1; j <= n; ++j) ring.push_back(ed.CFCOM.ring_atom(k, j));
        v.push_back(ring);
    }
    return v;
}

// A regular polygon of n carbons with side d in the plane z = z0, centred at (cx, cy), names from
// C<first>.
std::vector<FragmentAtom> polygon(int n, float d, float cx = 0, float cy = 0, int first = 1, float z0 = 0) {
    std::vector<FragmentAtom> v;
    // Circumradius from the side: for n = 4 and d = 1.50 it is 1.50 / (2 x 0.7071) = 1.061, and
    // for n = 6 it equals d.
    const double r = d / (2.0 * std::sin(kPi / n));
    for (int k = 0; k < n; ++k) {
        // Atoms follow each other round the circle from (cx + r, cy), so consecutive atoms are
        // neighbours and the last closes onto the first.
        const double a = 2.0 * kPi * k / n;
        v.push_back({"C" + std::to_string(first + k), 6, static_cast<float>(cx + r * std::cos(a)),
                     static_cast<float>(cy + r * std::sin(a)), z0});
    }
    return v;
}

// Acenes: n benzene rings fused in a row along x (C-C 1.40).
std::vector<FragmentAtom> acene(int n) {
    std::vector<FragmentAtom> v;
    // Half the width of one ring, 1.4 x 0.866 = 1.2124; neighbouring rings are 2h apart.
    const float h = 1.4f * std::sqrt(3.0f) / 2.0f;
    int k = 0;
    // The n + 1 upright bonds come first, the inner ones shared by two rings. With the 2n outer
    // atoms added below, that makes 4n + 2 atoms and 5n + 1 bonds, e.g. 10 and 11 for n = 2.
    for (int i = 0; i <= n; ++i) {
        const float x = 2.0f * h * i;
        v.push_back({"C" + std::to_string(++k), 6, x, 0.7f, 0});
        v.push_back({"C" + std::to_string(++k), 6, x, -0.7f, 0});
    }
    for (int i = 0; i < n; ++i) {
        const float x = 2.0f * h * i + h;
        v.push_back({"C" + std::to_string(++k), 6, x, 1.4f, 0});
        v.push_back({"C" + std::to_string(++k), 6, x, -1.4f, 0});
    }
    return v;
}

void rings_of(EditSession& ed, const std::vector<FragmentAtom>& atoms) {
    reset_process_state();
    run_in_editor("", [&] {
        // A fresh session drops the RINGED flag and ring table of the fragment before; with the
        // flag still set, RING would leave the old table standing.
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
    });
}

int aromatic_atoms(const EditSession& ed) {
    int n = 0;
    // The bound is the global XDATX.NAT, not a count held by ed, so the result is meaningful only
    // while that global describes the fragment in ed.
    for (int i = 1; i <= XDATX.NAT; ++i) n += ed.CFCOM.IATYP(i) == atom_type::aromatic;
    return n;
}
int aromatic_bonds(const EditSession& ed) {
    int n = 0;
    for (int b = 1; b <= ed.CFCOM.NBONDS; ++b) n += ed.CFCOM.IBTYP(b) == bond_type::aromatic;
    return n;
}

TEST(RingPerception, LoneBenzeneRing) {
    EditSession ed;
    rings_of(ed, benzene());
    EXPECT_TRUE(ed.CFCOM.RINGED);
    const std::vector<std::vector<int>> expected = {{6, 2, 1, 3, 4, 5, 6}};
    EXPECT_EQ(ring_table(ed), expected);
    EXPECT_EQ(aromatic_atoms(ed), 6);
    EXPECT_EQ(aromatic_bonds(ed), 6);
    // two aromatic bonds each: sum 10, sp2 with one hydrogen lacking
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(ed.CFCOM.IHTYP(i), hybrid::sp2);
        EXPECT_EQ(ed.CFCOM.NHADD(i), 1);
    }
}

TEST(RingPerception, FusedAndJoinedRingsInTheTableOrder) {
    EditSession ed;
    // naphthalene with the fusion atoms C9 and C10: the fusion bond and two chains of five
    rings_of(ed, {{"C1", 6, 1.21244f, 1.4f, 0},  {"C2", 6, 2.42487f, 0.7f, 0},  {"C3", 6, 2.42487f, -0.7f, 0},
              {"C4", 6, 1.21244f, -1.4f, 0}, {"C5", 6, -1.21244f, -1.4f, 0}, {"C6", 6, -2.42487f, -0.7f, 0},
              {"C7", 6, -2.42487f, 0.7f, 0}, {"C8", 6, -1.21244f, 1.4f, 0},  {"C9", 6, 0, 0.7f, 0},
              {"C10", 6, 0, -0.7f, 0}});
    // The atom list is not always a walk round the ring: the fusion bond 9-10 leads, then the
    // chain follows. In the first ring C1 is bonded to C9 and C4 to C10, so the adjacent entries
    // 10 and 1 are not bonded.
    std::vector<std::vector<int>> expected = {{6, 9, 10, 1, 2, 3, 4}, {6, 9, 10, 5, 6, 7, 8}};
    EXPECT_EQ(ring_table(ed), expected);
    // Ten bonds on the outline and the fusion bond, which is counted once although both rings hold
    // it.
    EXPECT_EQ(aromatic_bonds(ed), 11);
    EXPECT_EQ(ed.CFCOM.NHADD(9), 0);  // three aromatic bonds: sum 15

    // biphenyl: one reduced bond per ring from its atom on the joining bond, which turns aromatic
    rings_of(ed, {{"C1", 6, -0.745f, 0, 0},        {"C2", 6, -1.44f, 1.20378f, 0}, {"C3", 6, -2.83f, 1.20378f, 0},
              {"C4", 6, -3.525f, 0, 0},        {"C5", 6, -2.83f, -1.20378f, 0}, {"C6", 6, -1.44f, -1.20378f, 0},
              {"C7", 6, 0.745f, 0, 0},         {"C8", 6, 1.44f, -1.20378f, 0}, {"C9", 6, 2.83f, -1.20378f, 0},
              {"C10", 6, 3.525f, 0, 0},        {"C11", 6, 2.83f, 1.20378f, 0}, {"C12", 6, 1.44f, 1.20378f, 0}});
    expected = {{6, 1, 2, 3, 4, 5, 6}, {6, 7, 8, 9, 10, 11, 12}};
    EXPECT_EQ(ring_table(ed), expected);
    // Six bonds in each ring plus the joining bond, which is aromatic although it lies in no ring.
    EXPECT_EQ(aromatic_bonds(ed), 13);
    EXPECT_EQ(ed.CFCOM.IBTYP(ed.CFCOM.neighbour_bond(1, 2)), bond_type::aromatic);  // C1-C7
}

TEST(RingPerception, RingsBySizeAndShape) {
    EditSession ed;
    struct Case {
        const char* what;
        std::vector<FragmentAtom> atoms;
        int rings;
    };
    std::vector<FragmentAtom> puckered = polygon(6, 1.53f);
    // Neighbours end 0.5 apart in height, so the bonds grow from 1.53 to sqrt(1.53^2 + 0.5^2) =
    // 1.61.
    for (int k = 0; k < 6; ++k) puckered[static_cast<std::size_t>(k)].z = k % 2 == 0 ? 0.25f : -0.25f;
    std::vector<FragmentAtom> tub = polygon(8, 1.40f);
    for (int k = 0; k < 8; ++k) tub[static_cast<std::size_t>(k)].z = k % 2 == 0 ? 0.4f : -0.4f;
    // Being planar is not enough: the flat three-, four- and eight-rings are not recorded, while
    // the five- and seven-rings are. The chair has an accepted size but fails on planarity.
    const Case cases[] = {
        {"planar three-ring", polygon(3, 1.50f), 0},
        {"planar four-ring", polygon(4, 1.50f), 0},
        {"planar five-ring", polygon(5, 1.42f), 1},
        {"planar seven-ring", polygon(7, 1.40f), 1},
        {"planar eight-ring", polygon(8, 1.40f), 0},
        {"non-planar eight-ring", tub, 0},
        {"chair", puckered, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rings_of(ed, c.atoms);
        EXPECT_EQ(ed.CFCOM.NRING, c.rings);
        // RINGED means that the search was completed, not that a ring was found; it is true here
        // even with an empty table.
        EXPECT_TRUE(ed.CFCOM.RINGED);
        EXPECT_EQ(aromatic_atoms(ed), c.rings == 0 ? 0 : static_cast<int>(c.atoms.size()));
        for (int i = 1; i <= XDATX.NAT; ++i) {
            // A ring kept out of the table still marks its atoms as cyclic, which also shows that
            // the skeleton did close.
            if (c.rings == 0) {
                EXPECT_EQ(ed.CFCOM.IATYP(i), atom_type::aliph_cyclic) << i;
            }
        }
    }
}

TEST(RingPerception, EveryRingSystemOfTheFragmentIsSearched) {
    EditSession ed;
    struct Case {
        const char* what;
        std::vector<FragmentAtom> atoms;
        int rings;
    };
    std::vector<FragmentAtom> two = polygon(6, 1.39f);
    // The centres are 8.0 apart and the radii 1.39, leaving a gap of at least 5.22, so no bond
    // joins the rings. The different height means that the two rings do not share one plane.
    const std::vector<FragmentAtom> second = polygon(6, 1.39f, 8.0f, 0.0f, 7, 0.5f);
    two.insert(two.end(), second.begin(), second.end());
    std::vector<FragmentAtom> naphthalene_and_benzene = acene(2);
    const std::vector<FragmentAtom> third = polygon(6, 1.39f, 0.0f, 9.0f, 11);
    naphthalene_and_benzene.insert(naphthalene_and_benzene.end(), third.begin(), third.end());
    // a benzene before the naphthalene in the list
    std::vector<FragmentAtom> benzene_first = polygon(6, 1.39f, 0.0f, 9.0f, 1);
    for (FragmentAtom a : acene(2)) {
        // Renumbering from the current size continues at C7 and avoids repeating the names C1 to
        // C6.
        a.name = "C" + std::to_string(benzene_first.size() + 1);
        benzene_first.push_back(a);
    }
    const Case cases[] = {
        {"two separate benzene rings", two, 2},
        {"naphthalene and a separate benzene", naphthalene_and_benzene, 3},
        {"a benzene before a naphthalene", benzene_first, 3},
        {"four fused rings (21 candidate bonds)", acene(4), 4},
        {"five fused rings (26 candidate bonds)", acene(5), 5},
        {"eight fused rings", acene(8), 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rings_of(ed, c.atoms);
        EXPECT_TRUE(ed.CFCOM.RINGED);
        EXPECT_EQ(ed.CFCOM.NRING, c.rings);
        EXPECT_EQ(aromatic_atoms(ed), static_cast<int>(c.atoms.size()));
        // In these fragments every bond belongs to a six-ring, so the aromatic count must equal
        // the number of bonds.
        EXPECT_EQ(aromatic_bonds(ed), ed.CFCOM.NBONDS);
    }
}

TEST(RingPerception, TwoSmallRingsOnOneAtomAreNoRing) {
    EditSession ed;
    // a bow tie: two three-rings sharing C1, a closed path of six bonds through one atom twice
    rings_of(ed, {{"C1", 6, 0, 0, 0},
              {"C2", 6, 1.3f, 0.75f, 0},
              {"C3", 6, 1.3f, -0.75f, 0},
              {"C4", 6, -1.3f, 0.75f, 0},
              {"C5", 6, -1.3f, -0.75f, 0}});
    // Four bonds from C1 of sqrt(1.3^2 + 0.75^2) = 1.50 and two outer ones of 1.50. Checking them
    // first shows that the empty ring table is not due to missing bonds.
    EXPECT_EQ(ed.CFCOM.NBONDS, 6);
    EXPECT_EQ(ed.CFCOM.NRING, 0);
    EXPECT_EQ(aromatic_atoms(ed), 0);
    EXPECT_TRUE(ed.CFCOM.RINGED);
}

TEST(RingPerception, RecordingStopsAtTheHundredthRing) {
    EditSession ed;
    // an 11 x 11 square grid, 1.5 A apart: 180 planar six-rings (two squares each)
    std::vector<FragmentAtom> grid;
    for (int i = 0; i < 11; ++i) {
        for (int j = 0; j < 11; ++j) grid.push_back({"C" + std::to_string(grid.size() + 1), 6, 1.5f * i, 1.5f * j, 0});
    }
    rings_of(ed, grid);
    // 2 x 11 x 10 grid edges; the diagonals of 2.12 are not bonds. The six-rings number 2 x 9 x 10
    // = 180, well over the limit.
    EXPECT_EQ(ed.CFCOM.NBONDS, 220);
    EXPECT_EQ(ed.CFCOM.NRING, kMaxRings);
    // A table cut off at the limit is not marked current, so a later call of RING searches again.
    EXPECT_FALSE(ed.CFCOM.RINGED);
}

TEST(RingPerception, NothingChangesWhileTheRingsAreCurrent) {
    EditSession ed;
    rings_of(ed, benzene());
    // These values are falsified on purpose: if RING searched again despite the set flag, it would
    // overwrite them.
    ed.CFCOM.NRING = 0;
    ed.CFCOM.IATYP(1) = atom_type::aliph_cyclic;
    RING(ed.fragment, ed.CFCOM);
    EXPECT_EQ(ed.CFCOM.NRING, 0);
    EXPECT_EQ(ed.CFCOM.IATYP(1), atom_type::aliph_cyclic);
    // Clearing the flag is what makes RING rebuild both the table and the atom types, so code that
    // needs fresh rings has to clear it first.
    ed.CFCOM.RINGED = false;
    RING(ed.fragment, ed.CFCOM);
    EXPECT_EQ(ed.CFCOM.NRING, 1);
    EXPECT_EQ(ed.CFCOM.IATYP(1), atom_type::aromatic);
}

TEST(RingPerception, ModelsOfTheLibrary) {
    EditSession ed;
    struct Case {
        const char* code;
        int rings;
        int aromatic;  // atoms typed aromatic
    };
    const Case cases[] = {
        {"BENZEN", 1, 6}, {"NAPHTH", 2, 10}, {"BIPHEN", 2, 12}, {"CYHEXC", 0, 0}, {"CPENTD", 1, 5},
        {"STEROI", 0, 0}, {"PYRIDI", 1, 6},  {"CARBOX", 0, 0},  {"PO4", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The model's code is supplied as the console answer. The order matters: the model is
        // read, taken into the session, and only then given its bonds and rings.
        const EditRun r = run_in_editor(std::string(c.code) + "\n", [&] {
            read_library_model();
            take_fragment(ed);
            BSCHEM(ed.fragment, ed.CFCOM);
        });
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(ed.CFCOM.NRING, c.rings);
        EXPECT_EQ(aromatic_atoms(ed), c.aromatic);
        EXPECT_TRUE(ed.CFCOM.RINGED);
        if (std::string(c.code) == "PYRIDI") {
            // the nitrogen is typed like the carbons: planarity is the only test
            EXPECT_EQ(ATOMX.IZAT(1), 7);
            EXPECT_EQ(ed.CFCOM.IATYP(1), atom_type::aromatic);
        }
    }
}

TEST(RingPerception, ClosureAndPlanarityTestsAlone) {
    // reduced bonds 1 (1-2), 2 (2-3), 3 (3-1), 4 (3-4)
    const FArray<int32_t, 4, 2> KYPB = {1, 2, 3, 3, 2, 3, 1, 4};
    struct Case {
        std::vector<int32_t> bonds;
        int32_t key;
    };
    // KYPB is filled column by column, so bond k joins KYPB(k,1) and KYPB(k,2). Bonds 1, 2, 3
    // close 1-2-3-1 in either order given, while 1, 2, 4 run 1-2-3-4 and stay open.
    const Case cases[] = {{{1, 2, 3}, 1}, {{3, 2, 1}, 1}, {{1, 2}, 0}, {{1, 2, 4}, 0}, {{1, 3}, 0}};
    for (const Case& c : cases) {
        FArray<int32_t, 7> NSOL;
        for (std::size_t k = 0; k < c.bonds.size(); ++k) NSOL(static_cast<int>(k + 1)) = c.bonds[k];
        // Neither valid answer is -1, so a key that CYCLE left unset would fail the comparison.
        int32_t KEY = -1;
        CYCLE(KYPB, NSOL, static_cast<int32_t>(c.bonds.size()), KEY);
        EXPECT_EQ(KEY, c.key) << testing::PrintToString(c.bonds);
    }

    // a hexagon with one atom lifted: the product n . (x - x1) against 0.25
    reset_process_state();
    std::vector<FragmentAtom> ring = polygon(6, 1.39f);
    const FArray<int32_t, 6> order = {1, 2, 3, 4, 5, 6};
    for (const float lift : {0.10f, 0.20f}) {
        // Index 4 is the fifth atom, outside the three that define the normal, so lifting it
        // changes its height without tilting the reference plane.
        ring[4].z = lift;
        EditSession ed;
        set_fragment(ed, ring);
        int32_t KEYP = -1;
        PLATST(ed.fragment, order, 6, KEYP);
        // n = (x2 - x1) x (x3 - x2) of a regular hexagon of side 1.39: |n| = 1.39^2 sin 60
        const bool planar = lift * 1.39f * 1.39f * std::sqrt(3.0f) / 2.0f <= 0.25f;
        // The normal is not scaled to unit length: |n| = 1.673, so a lift of 0.10 gives 0.167 and
        // passes, while 0.20 gives 0.335 and fails. For this ring the limit on height is about
        // 0.149.
        EXPECT_EQ(KEYP, planar ? 1 : 0) << lift;
    }
}

}  // namespace
}  // namespace tormex::ring_perception_test
