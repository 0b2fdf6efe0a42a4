// SOLVE, the one command from the crystal input to a judged structure.
//
// The heavy-atom rule's figure over cell contents of a few kinds. Then the command through the
// program as a user runs it, with standard input closed: in a folder holding the compound's SHELX
// instruction file (cell, symmetry, SFAC and UNIT, no atoms; tests/solve/solve_inputs.py makes it
// from the shared structure's crystal input) and its reflections and nothing else, `tormex CODE
// SOLVE`. Each shared structure that a road completes today must come out completed (at least 95 %
// of the published sites within 0.5 A, at most 5 % false atoms; the recycling suite's comparison)
// with the verdict "solved" and status 0, by the road the rule chooses; and the inputs that must not
// solve (tests/ab_initio/flip_inputs.py damages them) end "not solved" with a failed status. Every
// case checks the road chosen and why, each road's line with its status and verdict, and that the
// last road's verdict is the last word both on the screen and in lis1. Each case prints one line
// with the CPU time of the whole command (this build, its sanitizers).
#include <gtest/gtest.h>


#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "road_run_support.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "solve/heavy_atom_rule.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::solve_test {
namespace {

using namespace test::road;

// ---- The heavy-atom rule ------------------------------------------------------------------------

struct ShareCase {
    const char* what;
    std::vector<int32_t> Z;
    std::vector<float> atoms;
    std::vector<const char*> symbols;
    float share;
    const char* heavy;
    bool heavy_atom_road;
};

TEST(HeavyAtomRule, SharesOfThePattersonOverTheCellContents) {
    const ShareCase cases[] = {
        {"light atoms only", {6, 1, 7, 8}, {36, 38, 2, 8}, {"C", "H", "N", "O"}, 0.0f, "", false},
        // ntd51a-p21c: C26 H33 N O3 Si, Z = 4
        {"one Si among 30 C, N and O", {6, 1, 7, 8, 14}, {104, 132, 4, 12, 4}, {"C", "H", "N", "O", "SI"}, 0.1394f, "SI",
         true},
        // two Pt among 20 light atoms: the Pt carry almost the whole map
        {"two Pt", {6, 7, 8, 78}, {56, 12, 12, 8}, {"C", "N", "O", "PT"}, 0.9352f, "PT", true},
        // F is no heavy atom however many there are; Na is the first that is
        {"four F", {6, 9}, {40, 16}, {"C", "F"}, 0.0f, "", false},
        {"Na and Cl", {11, 17, 6}, {1, 1, 10}, {"NA", "CL", "C"}, (121.0f + 289.0f) / (121.0f + 289.0f + 360.0f), "NA CL", true},
        // a type of no element counts neither way
        {"a type of no element", {-1, 6, 16}, {8, 40, 1}, {"XX", "C", "S"}, 256.0f / (256.0f + 1440.0f), "S", true},
        // one S among 40 C reaches the limit, among 70 C it does not
        {"one S among 40 C", {6, 16}, {40, 1}, {"C", "S"}, 256.0f / (256.0f + 1440.0f), "S", true},
        {"one S among 70 C", {6, 16}, {70, 1}, {"C", "S"}, 256.0f / (256.0f + 2520.0f), "S", false},
        {"an empty cell", {}, {}, {}, 0.0f, "", false},
    };
    for (const ShareCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FStr<2>> symbols;
        for (const char* s : c.symbols) symbols.emplace_back(s);
        const int n = static_cast<int>(c.Z.size());
        const HeavyAtomShare s = heavy_atom_share(FSpan<const int32_t>(c.Z.data(), n), FSpan<const float>(c.atoms.data(), n),
                                                  FSpan<const FStr<2>>(symbols.data(), n));
        EXPECT_NEAR(s.share, c.share, 5e-5);
        EXPECT_EQ(s.heavy_types, c.heavy);
        EXPECT_EQ(s.takes_heavy_atom_road(), c.heavy_atom_road);
    }
}

// ---- The command ---------------------------------------------------------------------------------

// `tormex CODE SOLVE [word]` with standard input closed; the screen goes to console.txt.
int run_solve(const std::string& code, const char* word = nullptr) {
    const std::string command = std::string("'") + TORMEX_BIN_DIR + "/tormex' " + code + " SOLVE" +
                                (word != nullptr ? std::string(" ") + word : std::string()) + " <&- >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The screen lines of a listing: its lines marked "! ", without the mark.
Lines screen_lines_of(const Lines& listing) {
    Lines screen;
    for (const std::string& l : listing) {
        if (l.rfind("!", 0) == 0) screen.push_back(l.size() > 2 ? l.substr(2) : std::string());
    }
    return screen;
}

// The lines from SOLVE's heading to the end.
Lines solve_block(const Lines& lines) {
    Lines block;
    for (const std::string& l : lines) {
        if (l.rfind(" ============ SOLVE for compound", 0) == 0) block.clear();
        block.push_back(l);
    }
    return block;
}

bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(text, 0) == 0; });
}

// The verdict line that a road's line of SOLVE's summary is followed by ("  THE STRUCTURE IS ...").
std::string verdict_after(const Lines& block, const std::string& road) {
    for (std::size_t i = 0; i + 1 < block.size(); ++i) {
        if (block[i].rfind(" " + road + " ended: status", 0) == 0) return block[i + 1];
    }
    return "(no line for " + road + ")";
}

// The words after SOLVE: GROUP (in any letter case) asks for the space group from the data, any
// other word (a number) is refused before anything runs, with the usage.
TEST(SolveCommandEndToEnd, TakesGroupAsItsOnlyWord) {
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    for (const char* word : {"5", "GRUPPE"}) {
        EXPECT_EQ(test::run_tormex(std::string("ABC SOLVE ") + word), 2) << word;
        EXPECT_TRUE(holds(test::read_lines("console.txt"), "usage: tormex CODE SOLVE [GROUP]")) << word;
    }
    // no crystal input: the crystal data fail, and SOLVE GROUP ends there as SOLVE does
    EXPECT_EQ(test::run_tormex("ABC SOLVE group"), 1);
    const Lines console = test::read_lines("console.txt");
    EXPECT_TRUE(holds(console, " THE STRUCTURE IS NOT SOLVED: the crystal data failed")) << joined(console);
    EXPECT_FALSE(holds(console, " Space group from the data")) << joined(console);
}

// One road SOLVE runs: its job, the status it must end with and the start of its verdict.
struct RoadRun {
    const char* job;
    int status;
    const char* verdict;
};

struct SolveCase {
    const char* name;
    const char* folder;               // a shared structure, or an example of examples/
    const char* code;
    const char* share;                // the heavy-atom share as the summary shows it; none: not measured
    std::vector<RoadRun> roads;       // in the order SOLVE runs them; none: no road may run
    int status;                       // of the command
    const char* verdict;              // the last word
    bool published = false;           // compare the final model with the published one
    std::vector<std::string> change = {};  // flip_inputs.py's arguments after the code
    const char* other = nullptr;      // the shared structure whose reflections replace the data
    bool example = false;             // folder is an example: its .ins, .hkl and atmod as shipped
    const char* remove = nullptr;     // a file taken away before the command
    // SOLVE GROUP: the line of the group found (" space group: P 21/c (stated: P 2/m)"), and
    // whether the stated group is not kept
    const char* group = nullptr;
    bool not_kept = false;
    friend void PrintTo(const SolveCase& c, std::ostream* os) { *os << c.name; }
};

// The folder a user starts from: the instruction file and the reflections (for an example, with
// its search fragment), and nothing else.
::testing::AssertionResult start_folder(const fs::path& data, const SolveCase& s) {
    if (s.example) {
        const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / s.folder;
        for (const std::string& f : {lower(s.code) + ".ins", lower(s.code) + ".hkl", std::string("atmod")}) {
            if (fs::exists(example / f)) fs::copy_file(example / f, f);
        }
    } else {
        const std::string hkl = lower(s.code) + ".hkl";
        if (s.other != nullptr) {
            // the reflections of another compound under this one's code
            if (!data_alone(data / s.other, s.code)) return ::testing::AssertionFailure() << "no files of " << s.other;
            fs::rename(hkl, "other.hkl");
            fs::remove("crysin");
        }
        if (!data_alone(data / s.folder, s.code)) return ::testing::AssertionFailure() << "no files of " << s.folder;
        if (s.other != nullptr) fs::rename("other.hkl", hkl);
        if (!s.change.empty()) {
            std::vector<std::string> args = {s.code};
            args.insert(args.end(), s.change.begin(), s.change.end());
            if (!test::run_python_reference(test::test_script("ab_initio/flip_inputs.py"), args)) {
                return ::testing::AssertionFailure() << "flip_inputs.py failed";
            }
        }
        if (!test::run_python_reference(test::test_script("solve/solve_inputs.py"), {s.code})) {
            return ::testing::AssertionFailure() << "solve_inputs.py failed";
        }
    }
    if (s.remove != nullptr) fs::remove(s.remove);
    return ::testing::AssertionSuccess();
}

class SolveEndToEnd : public ::testing::TestWithParam<SolveCase> {};

TEST_P(SolveEndToEnd, OneCommandToOneVerdict) {
    const SolveCase& s = GetParam();
    const fs::path data = road_test_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(start_folder(data, s));

    const double cpu0 = children_cpu();
    const int status = run_solve(s.code, s.group != nullptr ? "GROUP" : nullptr);
    const double cpu = children_cpu() - cpu0;
    const Lines console = test::read_lines("console.txt");
    const Lines listed = screen_lines_of(test::read_lines("lis1"));
    EXPECT_EQ(status, s.status) << joined(console);

    // the summary at the end of lis1, its lines on the screen in the same order among the jobs'
    // lines, with the last road's verdict last in both
    const Lines block = solve_block(listed);
    ASSERT_FALSE(block.empty()) << joined(console);
    const Lines shown = solve_block(console);
    auto next = shown.begin();
    for (const std::string& l : block) {
        if (l.find_first_not_of(' ') == std::string::npos) continue;  // a blank line, listed as "!"
        next = std::find(next, shown.end(), l);
        EXPECT_NE(next, shown.end()) << "a line of lis1's summary not on the screen: " << l << "\n" << joined(console);
    }
    EXPECT_TRUE(ends_with_verdict(console, s.verdict));
    EXPECT_TRUE(ends_with_verdict(listed, s.verdict));
    std::string last_word;
    for (const std::string& l : block) {
        if (l.rfind(" THE STRUCTURE IS", 0) == 0) last_word = l;
    }
    if (s.share != nullptr) {
        EXPECT_TRUE(holds(block, " sum n Z**2 of all atoms (H included): " + std::string(s.share) +
                                     "; heavy-atom road from 0.100"))
            << joined(block);
    }

    // the space group from the data: the group found, the stated one not kept when it is not,
    // the crystal data written again for the group found, the step's CPU time
    std::string step_cpu;
    if (s.group != nullptr) {
        EXPECT_TRUE(holds(block, s.group)) << joined(block);
        EXPECT_EQ(holds(block, " The stated group is not kept: "), s.not_kept) << joined(block);
        EXPECT_EQ(holds(block, " Crystal data: crysin takes "), s.not_kept) << joined(block);
        for (const std::string& l : block) {
            if (l.rfind(" The space-group step: CPU", 0) == 0) step_cpu = ", group step" + l.substr(26, 10);
        }
        EXPECT_FALSE(step_cpu.empty()) << joined(block);
    }

    // the roads: which, why, and what each gave
    const std::string first = s.roads.empty() ? "" : s.roads.front().job;
    const std::string road_line = first == "ORIENT 5"  ? " Road: the fragment road, ORIENT 5:"
                                  : first == "HOLVA 5" ? " Road: the heavy-atom road, HOLVA 5:"
                                                       : " Road: the road from the data alone, FLIP:";
    const std::string reason = first == "ORIENT 5" ? "   a search fragment atmod is in the folder"
                               : s.share == nullptr ? ""
                               : first == "HOLVA 5" ? "   the share " + std::string(s.share) + " reaches 0.100"
                                                    : "   the share " + std::string(s.share) + " is below 0.100";
    int ended = 0;
    for (const std::string& l : block) ended += l.find(" ended: status") != std::string::npos ? 1 : 0;
    EXPECT_EQ(ended, static_cast<int>(s.roads.size())) << "one line per road run\n" << joined(block);
    if (!s.roads.empty()) {
        EXPECT_TRUE(holds(block, road_line)) << joined(block);
        EXPECT_TRUE(holds(block, reason)) << joined(block);
    } else {
        EXPECT_TRUE(holds(block, " No road is run") || holds(block, " The crystal data job CRYSDA failed")) << joined(block);
        EXPECT_FALSE(holds(console, "           Automatic run of program")) << "no road ran\n" << joined(console);
    }
    std::string roads_text;
    for (const RoadRun& r : s.roads) {
        char ended_line[64];
        std::snprintf(ended_line, sizeof ended_line, " %s ended: status%4d", r.job, r.status);
        EXPECT_TRUE(holds(block, ended_line)) << joined(block);
        EXPECT_EQ(verdict_after(block, r.job).rfind("  " + std::string(r.verdict), 0), 0u) << joined(block);
        roads_text += (roads_text.empty() ? "" : ", then ") + std::string(r.job) + " (" + std::to_string(r.status) + ")";
    }
    if (s.roads.size() == 2) {
        EXPECT_TRUE(holds(block, " Next road: the road from the data alone, FLIP:")) << joined(block);
        EXPECT_TRUE(holds(block, " The listing of " + first + " is now lis1x")) << joined(block);
        EXPECT_NE(test::read_lines("lis1x").size(), 0u);
    }

    std::string sites = "-";
    if (s.published) {
        const auto cmp = test::compare_with_published(data / s.folder, "atoms");
        ASSERT_TRUE(cmp.has_value());
        const test::Completion c{*cmp};
        char figures[160];
        std::snprintf(figures, sizeof figures, "sites %d of %d, false %d of %d, wrong element %d", c.found, c.sites,
                      c.false_atoms, c.atoms, c.wrong);
        sites = figures;
        EXPECT_TRUE(c.found_enough() && c.few_false())
            << "at least 95 % of the published non-H sites found with at most 5 % false atoms\n" << sites << "\n"
            << c.details;
    }
    std::printf("\n %s: %s; %s; status %d; %s; CPU %.1f s (SOLVE, this build%s)\n", s.name,
                roads_text.empty() ? "no road" : roads_text.c_str(), sites.c_str(), status, last_word.c_str(),
                cpu, step_cpu.c_str());
}

constexpr const char* kSolved = " THE STRUCTURE IS SOLVED";
constexpr const char* kNotSolved = " THE STRUCTURE IS NOT SOLVED";

INSTANTIATE_TEST_SUITE_P(
    SharedStructures, SolveEndToEnd,
    ::testing::Values(SolveCase{"ntd106c_p_1", "ntd106c-p-1", "NTD106", "0.000", {{"FLIP", 0, kSolved}}, 0, kSolved, true},
                      SolveCase{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19", "0.000", {{"FLIP", 0, kSolved}}, 0,
                                kSolved, true},
                      SolveCase{"gaal_p21c", "gaal-p21c", "GAAL", "0.204", {{"HOLVA 5", 0, kSolved}}, 0, kSolved, true},
                      SolveCase{"ntd51a_p21c", "ntd51a-p21c", "NTD51A", "0.139", {{"HOLVA 5", 0, kSolved}}, 0, kSolved, true},
                      SolveCase{"p31c", "p31c", "P31C", "0.543", {{"HOLVA 5", 0, kSolved}}, 0, kSolved, true},
                      SolveCase{"cod2240189_r_3c", "cod2240189-r-3c", "RM3C", "0.531", {{"HOLVA 5", 0, kSolved}}, 0,
                                kSolved, true}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

// The inputs that must not solve, and the other ways through the command. A structure whose share
// reaches the limit and whose heavy-atom road fails goes on to the road from the data alone.
INSTANTIATE_TEST_SUITE_P(
    Folders, SolveEndToEnd,
    ::testing::Values(
        SolveCase{"random_intensities", "ntd106c-p-1", "NTD106", "0.000", {{"FLIP", 1, kNotSolved}}, 1, kNotSolved, false,
                  {"random", "90"}},
        // P2_1/c data declared P2_1/n: both roads fail
        SolveCase{"wrong_group", "ntd51a-p21c", "NTD51A", "0.139", {{"HOLVA 5", 1, kNotSolved}, {"FLIP", 1, kNotSolved}}, 1,
                  kNotSolved, false, {"group", "P 21/n"}},
        SolveCase{"cut_to_2A", "ntd106c-p-1", "NTD106", "0.000", {{"FLIP", 1, kNotSolved}}, 1, kNotSolved, false,
                  {"cut", "2.0"}},
        SolveCase{"other_compound", "ntd51a-p21c", "NTD51A", "0.139", {{"HOLVA 5", 1, kNotSolved}, {"FLIP", 1, kNotSolved}},
                  1, kNotSolved, false, {}, "ntd106c-p-1"},
        // data to 1.25 A: the heavy-atom road ends with R 0.49, the road from the data alone finds
        // the structure and asks for a look at its few reflections per atom
        SolveCase{"heavy_atom_road_fails", "ntd51a-p21c", "NTD51A", "0.139",
                  {{"HOLVA 5", 1, kNotSolved}, {"FLIP", 3, " THE STRUCTURE IS PROBABLY SOLVED: check 39 reflections per atom"}},
                  3, " THE STRUCTURE IS PROBABLY SOLVED: check 39 reflections per atom", false, {"cut", "1.25"}},
        SolveCase{"no_reflections", "ntd106c-p-1", "NTD106", nullptr, {}, 1, " THE STRUCTURE IS NOT SOLVED: no reflections",
                  false, {}, nullptr, false, "ntd106.hkl"},
        SolveCase{"no_crystal_input", "ntd106c-p-1", "NTD106", nullptr, {}, 1,
                  " THE STRUCTURE IS NOT SOLVED: the crystal data failed", false, {}, nullptr, false, "ntd106.ins"},
        // a search fragment in the folder: the fragment road
        SolveCase{"fragment_in_the_folder", "phsyn", "PHSYN", "0.000", {{"ORIENT 5", 0, kSolved}}, 0, kSolved, false, {},
                  nullptr, true}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

// SOLVE GROUP: the instruction file states only the Laue class (the centrosymmetric group of it
// with the lattice, or a wrong group of it), and SOLVE finds the published group and completes
// the structure in it. Every shared structure, stated so and with wrong groups, is run by
// scripts/validate_roads.py --roads group (the table in docs/validation.md); these stand for the
// kinds at about 1.8 minutes of this build: a centre kept (P -1), a rhombohedral glide found
// with no absence measured (R -3 c), a wrong glide stated (P 21/n for P 21/c data, which the
// heavy-atom road then completes in P 21/c), a subgroup stated (P 1 for P -1), and random
// intensities.
INSTANTIATE_TEST_SUITE_P(
    GroupFromTheData, SolveEndToEnd,
    ::testing::Values(
        SolveCase{"group_ntd106c_p_1", "ntd106c-p-1", "NTD106", "0.000", {{"FLIP", 0, kSolved}}, 0, kSolved, true,
                  {"group", "P -1"}, nullptr, false, nullptr, " space group: P -1 (stated: P -1)", false},
        SolveCase{"group_cod2240189_r_3c", "cod2240189-r-3c", "RM3C", "0.531", {{"HOLVA 5", 0, kSolved}}, 0, kSolved,
                  true, {"group", "R -3 m"}, nullptr, false, nullptr, " space group: R -3 c (stated: R -3 m)", true},
        SolveCase{"group_wrong_glide", "ntd51a-p21c", "NTD51A", "0.139", {{"HOLVA 5", 0, kSolved}}, 0, kSolved, true,
                  {"group", "P 1 21/n 1"}, nullptr, false, nullptr, " space group: P 21/c (stated: P 21/n)", true},
        SolveCase{"group_subgroup", "ntd106c-p-1", "NTD106", "0.000", {{"FLIP", 0, kSolved}}, 0, kSolved, true,
                  {"group", "P 1"}, nullptr, false, nullptr, " space group: P -1 (stated: P 1)", true},
        // no start of the flipping in P1 converges: no group, no road
        SolveCase{"group_random_intensities", "ntd106c-p-1", "NTD106", nullptr, {}, 1,
                  " THE STRUCTURE IS NOT SOLVED: no space group: no P1 start converged", false, {"random", "90"}, nullptr,
                  false, nullptr, " No space group: no P1 start converged", false}),
    [](const ::testing::TestParamInfo<SolveCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::solve_test
