// Fourier recycling from the real entry on the shared structures, with standard input closed:
// the crystal data, then the job word VOZO, which runs the calculation chain and the Fourier
// program cycle after cycle until the stop rule, the final structure factors and the closing
// utility steps. The start is a partial model at its published positions: the atoms heavier than
// O of five structures, or a random 15 % of the non-H atoms of the two light-atom structures (five
// seeds each). One case per structure and start.
//
// Every case is judged by one rule (tests/interpretation/recycling_compare.py): the run ends with
// status 0; every published non-H site of occupancy 0.5 or more is found within 0.5 A; no atom on
// a published site has a wrong element; false atoms are at most 5 % of the atoms found. The
// comparison is made in the published origin and after every permitted change of origin (the
// cosets of the Euclidean normaliser, the enantiomorph where the group has no centre, a free
// shift along a polar axis), and the best is counted. The element rule: the published element,
// except that among C, N, O and F a neighbour in the period passes (C for N, O for F and the
// reverse), which the peak heights of these maps do not tell apart, and that on a partly occupied
// site the element of the cell contents nearest its electrons passes (C on a half-occupied O);
// anything else (C for O, H for a heavier atom, Cl for P, S for Ni) is a wrong element. Atoms on
// published H sites count as found atoms and must be H.
//
// A case that falls short names the part of the rule it misses, the reason found in its run and
// what the comparison names in its place (the missed sites, the false atoms or the atoms of a
// wrong element, as it prints them without their distances). That must still be what the run
// shows: a case that falls further short fails, and a mended interpretation shows up as a case to
// tighten. Every other part is checked as for any case.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "road_run_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::recycling_end_to_end_test {
namespace {

std::string script(const char* name) { return std::string(TORMEX_SOURCE_DIR) + "/tests/" + name; }

bool comparison_references_present() { return test::python_imports("gemmi, numpy, cctbx.sgtbx"); }

using test::keep_atoms;
using test::Comparison;

std::optional<Comparison> compare(const fs::path& folder, const std::string& atom_file) {
    return test::compare_with_published(folder, atom_file);
}

// The parts of the rule, each judged apart.
bool all_found(const Comparison& c) { return c.found == c.sites; }
bool no_wrong_element(const Comparison& c) { return c.wrong == 0; }
bool few_false(const Comparison& c) { return 20 * c.false_atoms <= c.atoms; }  // at most 5 %

using Figures = test::JobFigures;

// The crystal data and the recycling from the entry in the working directory, then the
// comparison of the last atom set of ATOMS with the published model.
bool recycle(const fs::path& program, const fs::path& folder, const std::string& code, Figures& fig) {
    return test::run_job_from_start(program, folder, code, "VOZO", fig);
}

std::string r2_list(const Figures& fig) {
    std::string s;
    char buf[16];
    for (const auto& [cycle, r2] : fig.r2) {
        std::snprintf(buf, sizeof buf, "%s%.3f", s.empty() ? "" : " ", r2);
        s += buf;
    }
    return s;
}

void print_row(const std::string& folder, const std::string& start, const Figures& fig) {
    const Comparison& c = fig.cmp;
    std::printf("%-19s %-9s %6s %6s %-7s %5s %5s %5s %5s %5s %6s %-22s %7s  %s\n", "structure", "start", "status",
                "cycles", "final R", "sites", "found", "wrong", "atoms", "false", "false%", "origin", "time s",
                "R2 per cycle");
    std::printf("%-19s %-9s %6d %6zu %-7s %5d %5d %5d %5d %5d %6.1f %-22s %7.1f  %s\n", folder.c_str(), start.c_str(),
                fig.status, fig.r2.size(), fig.final_r.c_str(), c.sites, c.found, c.wrong, c.atoms, c.false_atoms,
                c.atoms > 0 ? 100.0 * c.false_atoms / c.atoms : 0.0, c.origin.c_str(), fig.seconds,
                r2_list(fig).c_str());
    if (!c.details.empty()) std::printf("%s", c.details.c_str());
}

// The recycling stops at its cycle limit at the latest.
constexpr int kCycleLimit = 17;

// A part of the rule a case misses, why, and the comparison's lines of that part in the run.
enum class Part { kNone, kSites, kElements, kFalseAtoms };

struct Shortfall {
    Part part = Part::kNone;
    const char* reason = "";
    std::vector<std::string> shows = {};  // "MISSED F9_2", "WRONG O43 O C6 C", "FALSE H7 H1A"
};

struct RecyclingCase {
    std::string name;
    const char* folder;
    const char* code;
    std::vector<std::string> heavy;  // the elements of a heavy-atom start; empty: 15 % of the atoms
    unsigned seed = 0;               // the seed of a 15 % start
    std::vector<Shortfall> shortfalls = {};
    friend void PrintTo(const RecyclingCase& c, std::ostream* os) { *os << c.name; }
};

class FourierRecyclingEndToEnd : public ::testing::TestWithParam<RecyclingCase> {};

// Keeps the start model in the published model's atom file; gives the start's description.
std::string make_start(const RecyclingCase& s) {
    if (!s.heavy.empty()) {
        const int kept = keep_atoms([&](int, const std::string& e) {
            for (const std::string& h : s.heavy) {
                if (e == h) return true;
            }
            return false;
        });
        EXPECT_GT(kept, 0);
        return "heavy " + std::to_string(kept);
    }
    const int total = keep_atoms([](int, const std::string&) { return true; });
    // a random 15 % of the atoms: the first of a seeded permutation
    std::mt19937 rng(s.seed);
    std::vector<int> order(static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) order[static_cast<std::size_t>(i)] = i;
    for (int i = total - 1; i > 0; --i) std::swap(order[static_cast<std::size_t>(i)], order[rng() % static_cast<unsigned>(i + 1)]);
    const int want = std::max(1, (15 * total + 50) / 100);
    std::vector<bool> chosen(static_cast<std::size_t>(total), false);
    for (int i = 0; i < want; ++i) chosen[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])] = true;
    const int kept = keep_atoms([&](int index, const std::string&) { return chosen[static_cast<std::size_t>(index)]; });
    EXPECT_EQ(kept, want);
    return "15% s" + std::to_string(s.seed);
}

TEST_P(FourierRecyclingEndToEnd, RecyclesToThePublishedModel) {
    const RecyclingCase& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(comparison_references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / s.folder, s.code)) return;
    const std::string start = make_start(s);
    Figures fig;
    if (!recycle(program, data / s.folder, s.code, fig)) return;
    print_row(s.folder, start, fig);

    EXPECT_EQ(fig.status, 0) << fig.output;
    EXPECT_NE(fig.final_r, "-") << fig.output;
    EXPECT_GE(fig.r2.size(), 2u);
    EXPECT_LT(static_cast<int>(fig.r2.size()), kCycleLimit);
    const Comparison& c = fig.cmp;
    const struct {
        Part part;
        bool met;
        const char* what;
        const char* kind;  // of the comparison's lines that name what falls short
    } parts[] = {{Part::kSites, all_found(c), "every site of occupancy 0.5 or more found within 0.5 A", "MISSED"},
                 {Part::kElements, no_wrong_element(c), "no atom with a wrong element", "WRONG"},
                 {Part::kFalseAtoms, few_false(c), "false atoms at most 5 % of the atoms found", "FALSE"}};
    for (const auto& p : parts) {
        const Shortfall* known = nullptr;
        for (const Shortfall& f : s.shortfalls) {
            if (f.part == p.part) known = &f;
        }
        if (known == nullptr) {
            EXPECT_TRUE(p.met) << p.what << "\n" << c.details;
        } else {
            std::printf("  short of \"%s\": %s\n", p.what, known->reason);
            EXPECT_FALSE(known->shows.empty()) << "a shortfall noted for \"" << p.what << "\" must show what falls short";
            EXPECT_FALSE(p.met) << "now meets \"" << p.what << "\": the shortfall noted for this case is gone\n"
                                << c.details;
            EXPECT_EQ(test::road::shortcomings(c, p.kind), known->shows)
                << "\"" << p.what << "\" falls short otherwise than noted\n" << c.details;
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<RecyclingCase>& info) { return info.param.name; }

// The reasons below were read from the runs: the peak list and the R2 refinement's element
// switches in lis2, and the maps of the published phases.
const Shortfall kGaalSplitRotamers = {
    Part::kSites,
    "two C(CF3)3 groups are split over two rotamers of nearly equal weight (0.52/0.48, 0.56/0.44); the "
    "recycled map has one peak per split pair, and at F9_2, C2_3 and F3_3 it is taken on the minor "
    "rotamer, 0.8 to 0.95 A away (F9_1, C4_4, F1_4); the observed map of the published model holds both "
    "partners alike, 3.8 against 4.0, 3.0 against 2.2 and 4.7 against 3.3 rms (site_density.py). The same "
    "73 of 76 at every revision from the first recycling of this start to today",
    {"MISSED F9_2", "MISSED C2_3", "MISSED F3_3"}};
const Shortfall kGaalElementCounts = {
    Part::kElements,
    "the R2 refinement's element switches keep the count of each element in the atom list: the four "
    "alkoxide O atoms peak as high as F and are typed F, so the four O of the formula go to the ordered "
    "carbons C3, C6 (CF3) and C24 (arene) and to the half F site F9_1; the central carbons C4_1 and C4_3 "
    "of the split groups, their density shared between rotamers, peak low and are typed H",
    {"WRONG O43 O C6 C", "WRONG O57 O C3 C", "WRONG O59 O C24 C", "WRONG H79 H C4_3 C", "WRONG H80 H C4_1 C"}};
const Shortfall kI43dSwitchIgnoresMultiplicity = {
    Part::kElements,
    "each cycle the Z test finds R2 lower with Cl (and a larger B) on the P4 site and P on the chloride "
    "Cl2, and the element switch, which swaps the types of two atoms of the list whatever their sites' "
    "multiplicities, accepts it: P4 lies on a 48-fold and Cl2 on a 12-fold site, so the cell then holds "
    "64 Cl and 12 P against the formula's 28 and 48",
    {"WRONG CL2 CL P4 P", "WRONG P3 P Cl2 CL"}};
const Shortfall kI43dResidualPeaks = {
    Part::kFalseAtoms,
    "C9 sits on the twofold axis in the quarter-occupied toluene, 0.74 A from C34, on its weak density "
    "(0.6 rms in the observed map of the published model, -0.2 rms in its difference map, site_density.py); "
    "H23 is a small peak (integral 136, the "
    "carbons 450 to 600) on the P4-C5 bond, 1.07 and 1.09 A from them, absent from the map of the "
    "published phases (0.3 rms), typed H: two false atoms of 23",
    {"FALSE C9 C34", "FALSE H23 P4"}};
const Shortfall kRm3cOverlappingTails = {
    Part::kFalseAtoms,
    "H7 is a weak maximum (0.6 rms in the map of the published phases, 0.3 rms in its difference map) "
    "where the tails of the water hydrogen H1A (1.48 A), the minor perchlorate O3' (1.75 A) and the "
    "water O1 (1.87 A) overlap, typed H; one false atom of seven is 14 %",
    {"FALSE H7 H1A"}};

INSTANTIATE_TEST_SUITE_P(
    FromTheHeavyAtoms, FourierRecyclingEndToEnd,
    ::testing::Values(
        RecyclingCase{"gaal_p21c", "gaal-p21c", "GAAL", {"GA", "AL", "F"}, 0, {kGaalSplitRotamers, kGaalElementCounts}},
        RecyclingCase{"ntd51a_p21c", "ntd51a-p21c", "NTD51A", {"SI"}},
        RecyclingCase{"p31c", "p31c", "P31C", {"CL", "P"}},
        RecyclingCase{"i_43d", "i-43d", "I43D", {"NI", "CL", "P"}, 0,
                      {kI43dSwitchIgnoresMultiplicity, kI43dResidualPeaks}},
        RecyclingCase{"cod2240189_r_3c", "cod2240189-r-3c", "COD224", {"FE", "CL"}, 0, {kRm3cOverlappingTails}}),
    case_name);

const Shortfall kCcdcPairedSwitch = {
    Part::kElements,
    "the element switches come in pairs that keep the count of each element in the list: in the last "
    "cycle the solvent carbon C39 on the twofold axis, typed O, becomes C (R2 -0.0018) and takes the "
    "methyl carbon C16 from C to O (R2 +0.0011) as its partner",
    {"WRONG O24 O C16 C"}};

// The light-atom structures from a random 15 % of their non-H atoms, five seeds each.
std::vector<RecyclingCase> light_cases() {
    std::vector<RecyclingCase> v;
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::string n = "_seed" + std::to_string(seed);
        v.push_back({"ntd106c_p_1" + n, "ntd106c-p-1", "NTD106", {}, seed});
        RecyclingCase c{"ccdc1979688_p21212" + n, "ccdc1979688-p21212", "CCDC19", {}, seed};
        if (seed == 3) c.shortfalls = {kCcdcPairedSwitch};
        v.push_back(c);
    }
    return v;
}

INSTANTIATE_TEST_SUITE_P(FromFifteenPerCent, FourierRecyclingEndToEnd, ::testing::ValuesIn(light_cases()), case_name);

// The comparison itself, on the published model of each structure: the model matches itself in
// full, moved by a permitted change of origin too; a planted wrong element, and a site moved by
// 0.6 A, are caught.
struct ComparedStructure {
    const char* name;
    const char* folder;
    friend void PrintTo(const ComparedStructure& c, std::ostream* os) { *os << c.name; }
};

class RecyclingComparison : public ::testing::TestWithParam<ComparedStructure> {};

TEST_P(RecyclingComparison, PublishedModelMatchesAndPlantedFaultsAreCaught) {
    const ComparedStructure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(comparison_references_present(), "cctbx", "gemmi, numpy and cctbx of /usr/bin/python3")) {
        return;
    }
    test::TempWorkDir dir;
    const auto model = [&] {
        return test::write_model_files(data / s.folder, "MODEL");
    };
    const auto plant = [&](const char* kind) {
        return test::run_python_reference(script("interpretation/recycling_compare.py"),
                                          {"plant", (data / s.folder).string(), "atoms", kind});
    };
    ASSERT_TRUE(model());
    std::optional<Comparison> c = compare(data / s.folder, "atoms");
    ASSERT_TRUE(c);
    const Comparison published = *c;
    EXPECT_EQ(published.origin, "x,y,z");
    EXPECT_EQ(published.found, published.sites) << published.details;
    EXPECT_EQ(published.false_atoms, 0) << published.details;
    EXPECT_EQ(published.wrong, 0) << published.details;

    ASSERT_TRUE(plant("origin"));
    c = compare(data / s.folder, "atoms");
    ASSERT_TRUE(c);
    EXPECT_NE(c->origin, "x,y,z");
    EXPECT_EQ(c->found, published.sites) << c->details;
    EXPECT_EQ(c->false_atoms, 0) << c->details;
    EXPECT_EQ(c->wrong, 0) << c->details;

    ASSERT_TRUE(model());
    ASSERT_TRUE(plant("element"));
    c = compare(data / s.folder, "atoms");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->found, published.sites);
    EXPECT_EQ(c->wrong, 1) << c->details;
    EXPECT_FALSE(no_wrong_element(*c));

    ASSERT_TRUE(model());
    ASSERT_TRUE(plant("moved"));
    c = compare(data / s.folder, "atoms");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->found, published.sites - 1) << c->details;
    EXPECT_EQ(c->false_atoms, 1) << c->details;
    EXPECT_FALSE(all_found(*c));
}

INSTANTIATE_TEST_SUITE_P(SharedStructures, RecyclingComparison,
                         ::testing::Values(ComparedStructure{"gaal_p21c", "gaal-p21c"},
                                           ComparedStructure{"ntd51a_p21c", "ntd51a-p21c"},
                                           ComparedStructure{"ntd106c_p_1", "ntd106c-p-1"},
                                           ComparedStructure{"ccdc1979688_p21212", "ccdc1979688-p21212"},
                                           ComparedStructure{"p31c", "p31c"}, ComparedStructure{"i_43d", "i-43d"},
                                           ComparedStructure{"cod2240189_r_3c", "cod2240189-r-3c"}),
                         [](const ::testing::TestParamInfo<ComparedStructure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::recycling_end_to_end_test
