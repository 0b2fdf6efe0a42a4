// The road from the data alone, through the program as a user runs it: in a folder holding nothing
// but the crystal input and the reflection file of a shared structure, `tormex CODE CRYSDA`, then
// `tormex CODE FLIP`. The job runs unattended: the reflection merge, the charge flipping from
// random starts until two obey the group, and the chain over their atom sets (each expanded by the
// phase expansion and the Fourier recycling, the one of lowest R2 completed), with the road's
// verdict at the end. The final model is compared with the published one by the recycling suite's
// matching (tests/interpretation/recycling_compare.py, over the permitted changes of origin).
//
// Every structure must reach the completion bar with the verdict "solved" (exit status 0); a
// structure that falls short names the stage, the reason and the atoms the comparison names, as
// the heavy-atom road's test does. The inputs that must not solve (random intensities in the
// right cell, a wrong space group, data cut to 2 A, another compound's reflections) must end with
// the verdict "not solved" and a non-zero status. Each case prints one line of its figures, with
// the CPU time of the two jobs (under this build's sanitizers; the Release build's beside cctbx's
// charge flipping are in bench/README.md).
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "road_run_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::flip_road_test {
namespace {

using namespace test::road;

bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The starts of FLIP's table in lis1: "start cycles conv. R-top R-end agree weakest CPU what",
// the columns of the convergence "-" for a start that did not converge.
struct StartRow {
    int start = 0, cycles = 0, converged = 0;
    double agreement = 0.0, weakest = 0.0;
    std::string what;
};

std::vector<StartRow> start_rows(const Lines& lis1) {
    std::vector<StartRow> rows;
    const auto head = std::find_if(lis1.begin(), lis1.end(), [](const std::string& l) { return l.rfind(" start cycles", 0) == 0; });
    if (head == lis1.end()) return rows;
    for (auto it = head + 1; it != lis1.end(); ++it) {
        if (it->rfind("!", 0) == 0) continue;  // a screen line among the rows
        std::istringstream w(*it);
        StartRow r;
        std::string converged, top, final_r, agreement, weakest, cpu;
        if (!(w >> r.start >> r.cycles >> converged >> top >> final_r >> agreement >> weakest >> cpu)) break;
        std::getline(w, r.what);
        r.converged = converged == "-" ? 0 : std::atoi(converged.c_str());
        r.agreement = agreement == "-" ? 0.0 : std::atof(agreement.c_str());
        r.weakest = weakest == "-" ? 0.0 : std::atof(weakest.c_str());
        rows.push_back(r);
    }
    return rows;
}

std::string starts_text(const std::vector<StartRow>& rows) {
    std::string s;
    for (const StartRow& r : rows) {
        s += (s.empty() ? "" : ", ") + (r.converged > 0 ? std::to_string(r.converged) : std::string("-")) +
             (r.what.find("solution") != std::string::npos ? "" : "x");
    }
    return s;
}

// ---- The structures -----------------------------------------------------------------------------

struct RoadCase {
    const char* name;
    const char* folder;
    const char* code;
    Shortfall completed = {};  // the final model beside the published model
    friend void PrintTo(const RoadCase& c, std::ostream* os) { *os << c.name; }
};

class FlipRoadEndToEnd : public ::testing::TestWithParam<RoadCase> {};

TEST_P(FlipRoadEndToEnd, FromTheDataToTheCompletedModel) {
    const RoadCase& s = GetParam();
    const fs::path data = road_test_data();
    if (data.empty()) return;
    const fs::path folder = data / s.folder;
    test::TempWorkDir dir;
    ASSERT_TRUE(data_alone(folder, s.code));

    const double cpu0 = children_cpu();
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");
    const int status = test::run_tormex(std::string(s.code) + " FLIP");
    const double cpu = children_cpu() - cpu0;
    const Lines console = test::read_lines("console.txt");
    const Lines lis1 = test::read_lines("lis1");
    EXPECT_EQ(status, 0) << "the road ends with a completed model\n" << joined(console);
    EXPECT_TRUE(ends_with_verdict(console, " THE STRUCTURE IS SOLVED"));
    EXPECT_FALSE(std::any_of(lis1.begin(), lis1.end(), names_no_number)) << "a number that is none in the listing";

    // the starts: two came to a solution, and the chain closed the set of each
    const std::vector<StartRow> starts = start_rows(lis1);
    const int solutions = static_cast<int>(std::count_if(starts.begin(), starts.end(), [](const StartRow& r) {
        return r.what.find("solution") != std::string::npos;
    }));
    EXPECT_EQ(solutions, 2) << "the starts stop at two solutions\n" << joined(lis1);
    for (const StartRow& r : starts) {
        if (r.what.find("solution") != std::string::npos) {
            EXPECT_GT(r.converged, 0);
            EXPECT_GE(r.weakest, 0.15) << "a solution obeys every operation of the group";
        }
    }
    const std::vector<ClosedModel> closed = closed_models(test::read_lines("atpatx"));
    EXPECT_EQ(static_cast<int>(closed.size()), solutions) << "the chain closes the set of each solution";

    double final_r = -1.0;
    for (const std::string& l : lis1) {
        if (l.find("Conventional R-factor =") != std::string::npos) final_r = number_after(l, "Conventional R-factor =");
    }
    const auto cmp = test::compare_with_published(folder, "atoms");
    if (!cmp) return;
    const test::Completion c{*cmp};
    char line[400];
    std::snprintf(line, sizeof line,
                  "\n %s: starts (cycle of convergence; x no solution) %s; status %d, R %.3f; sites %d found %d (%.0f %%), "
                  "atoms %d false %d (%.0f %%), wrong element %d; CPU %.1f s (CRYSDA and FLIP, this build)\n",
                  s.folder, starts_text(starts).c_str(), status, final_r, c.sites, c.found,
                  c.sites ? 100.0 * c.found / c.sites : 0.0, c.atoms, c.false_atoms, c.atoms ? 100.0 * c.false_atoms / c.atoms : 0.0,
                  c.wrong, cpu);
    std::printf("%s%s", line, c.details.c_str());
    EXPECT_GT(final_r, 0.0) << "the final structure factors give a conventional R";
    judge(c.found_enough() && c.few_false(), missed_and_false(c), s.completed,
          "at least 95 % of the published non-H sites found with at most 5 % false atoms", line + c.details);
}

INSTANTIATE_TEST_SUITE_P(
    SharedStructures, FlipRoadEndToEnd,
    ::testing::Values(RoadCase{"ntd106c_p_1", "ntd106c-p-1", "NTD106"},
                      RoadCase{"ccdc1979688_p21212", "ccdc1979688-p21212", "CCDC19"},
                      RoadCase{"gaal_p21c", "gaal-p21c", "GAAL"}, RoadCase{"ntd51a_p21c", "ntd51a-p21c", "NTD51A"},
                      RoadCase{"p31c", "p31c", "P31C"}, RoadCase{"cod2240189_r_3c", "cod2240189-r-3c", "RM3C"}),
    [](const ::testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// ---- The inputs that must not solve ----------------------------------------------------------

struct NegativeCase {
    const char* name;
    const char* folder;
    const char* code;
    std::vector<std::string> change;  // the arguments of flip_inputs.py after the code; none: other's data
    const char* other = nullptr;      // the structure whose reflections replace the data
    int starts = 0;                   // FLIP's number of starts, 0 none (its own)
    friend void PrintTo(const NegativeCase& c, std::ostream* os) { *os << c.name; }
};

class FlipRoadNegativeEndToEnd : public ::testing::TestWithParam<NegativeCase> {};

TEST_P(FlipRoadNegativeEndToEnd, EndsNotSolvedWithAFailedStatus) {
    const NegativeCase& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const std::string hkl = lower(s.code) + ".hkl";
    if (s.other != nullptr) {
        // the reflections of another compound under this one's code, beside this one's crystal input
        ASSERT_TRUE(data_alone(data / s.other, s.code));
        fs::rename(hkl, "other.hkl");
        ASSERT_TRUE(data_alone(data / s.folder, s.code));
        fs::rename("other.hkl", hkl);
    } else {
        ASSERT_TRUE(data_alone(data / s.folder, s.code));
        std::vector<std::string> args = {s.code};
        args.insert(args.end(), s.change.begin(), s.change.end());
        if (!test::run_python_reference(test::test_script("ab_initio/flip_inputs.py"), args)) return;
    }
    const double cpu0 = children_cpu();
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");
    const int status = test::run_tormex(std::string(s.code) + " FLIP" + (s.starts > 0 ? " " + std::to_string(s.starts) : ""));
    const double cpu = children_cpu() - cpu0;
    const Lines console = test::read_lines("console.txt");
    std::string verdict = "(none)";
    for (std::size_t i = 0; i < console.size(); ++i) {
        if (console[i].rfind(" THE STRUCTURE IS", 0) != 0) continue;
        verdict = console[i];
        // a stop names its message on the line after
        if (console[i].back() == ':' && i + 1 < console.size()) verdict += console[i + 1];
    }
    const std::vector<StartRow> starts = start_rows(test::read_lines("lis1"));
    std::printf("\n %s: starts (cycle of convergence; x no solution) %s; status %d; %s; CPU %.1f s (CRYSDA and FLIP, this build)\n",
                s.name, starts_text(starts).c_str(), status, verdict.c_str(), cpu);
    EXPECT_NE(status, 0) << joined(console);
    EXPECT_TRUE(ends_with_verdict(console, " THE STRUCTURE IS NOT SOLVED"));
    EXPECT_FALSE(holds(console, " THE STRUCTURE IS SOLVED")) << joined(console);
    EXPECT_FALSE(holds(console, " THE STRUCTURE IS PROBABLY SOLVED")) << joined(console);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FlipRoadNegativeEndToEnd,
    // The starts that do not converge run their 2000 cycles each: two starts, not four, where the
    // flipping never converges (scripts/validate_roads.py runs the job with its own number).
    ::testing::Values(NegativeCase{"random_intensities", "ntd106c-p-1", "NTD106", {"random", "90"}, nullptr, 2},
                      // P2_1/c data declared P2_1/n: the screw axis and the glide plane moved by a/2
                      NegativeCase{"wrong_group", "ntd51a-p21c", "NTD51A", {"group", "P 21/n"}},
                      NegativeCase{"cut_to_2A", "ntd106c-p-1", "NTD106", {"cut", "2.0"}},
                      NegativeCase{"other_compound", "ntd51a-p21c", "NTD51A", {}, "ntd106c-p-1", 2}),
    [](const ::testing::TestParamInfo<NegativeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::flip_road_test
