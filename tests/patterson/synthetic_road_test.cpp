// The heavy-atom road from the files a user has to HOLVA's sets, on synthetic structures whose
// heavy-atom sites are known exactly: a small molecule with two or four heavy atoms in P1 and in
// P2_1/c, there once with two pairs of them nearly repeated by a translation the group lacks, so
// that several sets fit the map (synthetic_heavy_atoms.py builds it from a fixed seed and writes
// code.ins and code.hkl with cctbx's intensities and a little noise), then `tormex CODE CRYSDA`
// (the real command, the space-group symbol given at the console) and the job `CODE HOLVA 5` in
// this process, ending after HOLVA. Set 1 of ATOMS must hold every heavy-atom site within 0.1 A,
// after an origin shift the group permits (any in P1), the other hand where the group has no
// centre, and the symmetry images; the road must be the one the group and the number of heavy
// atoms call for (in P1 with at most two heavy atoms the sets of the vector list itself, else the
// search). One table row per case: road, sets written, set 1's FOM, its largest deviation, the
// time of the HOLVA job.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/map_test_support.hpp"
#include "holva_job_support.hpp"
#include "holva_test_support.hpp"
#include "patterson/holva.hpp"
#include "runtime/process_state.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;

namespace tormex::synthetic_road_test {

namespace {

namespace ht = test::holva;

constexpr double kSolved = 0.1;  // Angstrom: the largest deviation of a solved site

const fs::path kGenerator = test::test_script("patterson/synthetic_heavy_atoms.py");

// What the generator wrote for a case: the dialog's symbol and the heavy-atom sites.
struct Model {
    std::string group;
    int heavy = 0, light = 0, reflections = 0;
    std::vector<std::string> sites;  // "El x y z"
};

std::optional<Model> write_case(const std::string& name, const std::string& code) {
    const auto out = test::run_python_reference(kGenerator, {"write", name, ".", code});
    if (!out) return std::nullopt;
    Model m;
    test::read_tagged_lines(*out, [&m](const std::string& tag, std::istringstream& w, const std::string& line) {
        if (tag == "GROUP") std::getline(w >> std::ws, m.group);
        if (tag == "ATOMS") w >> m.heavy >> m.light;
        if (tag == "REFLECTIONS") w >> m.reflections;
        if (tag == "HEAVY") m.sites.push_back(line.substr(6));
    });
    return m;
}

// The generator's matching of the sets of an atom file to the case's heavy-atom sites, per set.
struct SetMatch {
    int atoms = 0;
    double deviation = 99.0;  // largest distance of a site to its atom (A); 99 when unmatched
    int unmatched = 0;        // atoms paired with no site
    double per_atom = 99.0;   // the same with an origin and hand per atom
};

std::vector<SetMatch> match_sets(const std::string& name, const std::string& file) {
    std::vector<SetMatch> sets;
    const auto out = test::run_python_reference(kGenerator, {"match", name, file});
    if (!out) return sets;
    std::istringstream in(*out);
    std::string tag;
    int k = 0;
    while (in >> tag) {
        SetMatch s;
        if (tag == "SET" && in >> k >> s.atoms >> s.deviation >> s.unmatched >> s.per_atom) sets.push_back(s);
    }
    return sets;
}

// An atom file of one set: the sites moved as the matching must undo.
void write_set(const std::string& file, const std::vector<std::array<double, 3>>& set) {
    std::string text = "ATOMS TEST\n";
    char line[80];
    int n = 0;
    for (const auto& x : set) {
        std::snprintf(line, sizeof line, "ATOM  X%-5d   %9.5f%9.5f%9.5f\n", ++n, x[0], x[1], x[2]);
        text += line;
    }
    test::write_file(file, text + "END\n");
}

std::vector<std::array<double, 3>> site_positions(const Model& m) {
    std::vector<std::array<double, 3>> out;
    for (const std::string& s : m.sites) {
        std::istringstream in(s);
        std::string element;
        std::array<double, 3> x{};
        in >> element >> x[0] >> x[1] >> x[2];
        out.push_back(x);
    }
    return out;
}

// The figure of merit of set k in ATOMS ("REMARK  Model PAT  k FOM=m"), -1 when not found.
double set_fom(const ht::Lines& atoms, int k) {
    char head[32];
    std::snprintf(head, sizeof head, "REMARK  Model PAT%3d FOM=", k);
    for (const std::string& l : atoms) {
        const auto at = l.find(head);
        if (at != std::string::npos) return std::atof(l.c_str() + at + std::strlen(head));
    }
    return -1.0;
}

struct Case {
    const char* name;
    const char* code;
    bool direct;  // the sets of the vector list go straight to the output
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SyntheticRoadEndToEnd : public testing::TestWithParam<Case> {};

TEST_P(SyntheticRoadEndToEnd, SetOneHoldsEveryHeavyAtomSite) {
    const Case& c = GetParam();
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const auto model = write_case(c.name, c.code);
    if (!model) return;
    ASSERT_EQ(static_cast<int>(model->sites.size()), model->heavy);

    // the matching itself: the sites moved by a permitted origin shift (and in P1 taken to the
    // other hand) are the sites; one site moved by 0.15 A is off by that much
    {
        const bool p1 = model->group == "P 1";
        std::vector<std::array<double, 3>> moved;
        for (auto x : site_positions(*model)) {
            for (int i = 0; i < 3; ++i) x[i] = p1 ? 0.3141 - x[i] + 0.1 * i : x[i] + (i == 1 ? 0.0 : 0.5);
            moved.push_back(x);
        }
        std::reverse(moved.begin(), moved.end());
        write_set("moved", moved);
        const auto same = match_sets(c.name, "moved");
        ASSERT_EQ(same.size(), 1u);
        EXPECT_LT(same[0].deviation, 1e-3) << "the sites moved by a permitted shift";
        EXPECT_EQ(same[0].unmatched, 0);
        EXPECT_LT(same[0].per_atom, 1e-3);
        moved[0][2] += 0.15 / 10.0;  // every cell edge of the cases is 8 to 15 A
        write_set("moved", moved);
        const auto off = match_sets(c.name, "moved");
        ASSERT_EQ(off.size(), 1u);
        EXPECT_GT(off[0].deviation, 0.05) << "one site moved off";
        EXPECT_LT(off[0].deviation, 0.25);
        fs::remove("moved");
    }

    const int crysda = test::run_tormex(std::string(c.code) + " CRYSDA", model->group + "\n");
    ASSERT_EQ(crysda, 0) << test::file_bytes("console.txt");
    ASSERT_TRUE(fs::exists("crysda")) << test::file_bytes("console.txt");

    const auto start = std::chrono::steady_clock::now();
    SearchTrace trace;
    const ht::HolvaJob job = ht::run_holva_job_on_files(c.code, &trace);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(job.status, 0) << job.console;

    const ht::Lines lis1 = test::read_lines("lis1");
    const bool searched = ht::any_holds(lis1, " Patterson origin height:");
    const ht::Lines atoms = test::read_lines("atoms");
    const std::vector<SetMatch> sets = match_sets(c.name, "atoms");
    ASSERT_FALSE(sets.empty()) << ht::joined_lines(atoms);
    char count_line[64];
    std::snprintf(count_line, sizeof count_line, " Number of ATOM sets output: %3d", static_cast<int>(sets.size()));
    EXPECT_NE(job.console.find(count_line), std::string::npos) << job.console;

    const SetMatch& first = sets.front();
    const auto best = std::min_element(sets.begin(), sets.end(),
                                       [](const SetMatch& a, const SetMatch& b) { return a.deviation < b.deviation; });
    char row[240];
    std::snprintf(row, sizeof row, " %-10s %-6s  %4d  %6.1f  %5d  %9.3f  %8d  %9.3f (set %d)  %6.2f\n", c.name,
                  searched ? "search" : "direct", static_cast<int>(sets.size()), set_fom(atoms, 1), first.atoms,
                  first.deviation, first.unmatched, best->deviation, static_cast<int>(best - sets.begin()) + 1, seconds);
    std::printf("\n case       road    sets     FOM  atoms  set 1 dev  unmatched  best set dev     time\n%s"
                " (%d heavy, %d light atoms, %d reflections; passes of the search: %d)\n",
                row, model->heavy, model->light, model->reflections, static_cast<int>(trace.passes.size()));

    SCOPED_TRACE(row);
    EXPECT_EQ(searched, !c.direct) << "the road: " << (searched ? "search" : "direct");
    EXPECT_EQ(first.atoms, model->heavy) << "set 1 has as many atoms as the case has heavy-atom sites";
    EXPECT_EQ(first.unmatched, 0);
    EXPECT_LE(first.deviation, kSolved) << "set 1 does not hold every heavy-atom site within " << kSolved
                                        << " A (with an origin per atom: " << first.per_atom << " A)\n"
                                        << ht::joined_lines(atoms);
    reset_process_state();
    Units::instance().reset();
}

INSTANTIATE_TEST_SUITE_P(Cases, SyntheticRoadEndToEnd,
                         testing::Values(Case{"p1-two", "SYNP12", true}, Case{"p1-four", "SYNP14", false},
                                         Case{"p21c-two", "SYNM22", false}, Case{"p21c-four", "SYNM24", false},
                                         Case{"p21c-four-pseudo", "SYNM4P", false}),
                         [](const testing::TestParamInfo<Case>& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace tormex::synthetic_road_test
