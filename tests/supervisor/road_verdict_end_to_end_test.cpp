// The verdict of a road on damaged data, from the real entry as a user runs it: `tormex CODE
// CRYSDA`, then `tormex CODE HOLVA 5` with the Patterson dialog's answer, on data that make a right
// model look bad or a wrong one look right (tests/supervisor/damaged_data.py). The right models of
// twinned data and of a formula with a wrong element are probably solved, with exit status 3 and
// the line that says what to look at; the model of data that hold a third of their reflections is
// not solved (status 1) whatever else its figures say. The sites of each model are compared with
// the published one, so that "right" and "wrong" are the structure's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "line_checks.hpp"
#include "road_run_support.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::road_verdict_end_to_end_test {
namespace {

using test::contains;
using test::joined;
using test::Lines;

struct DamagedRoad {
    const char* name;
    const char* folder;       // a shared structure, or nullptr for the example
    const char* example;      // the example compound's folder under examples/
    const char* code;
    std::vector<const char*> damage;  // the recipe of damaged_data.py and its arguments
    int status;
    const char* headline;
    const char* check;        // the line under the headline, or nullptr
    bool right;               // the model finds the published structure (95 % of its sites)
    friend void PrintTo(const DamagedRoad& c, std::ostream* os) { *os << c.name; }
};

class RoadVerdictEndToEnd : public ::testing::TestWithParam<DamagedRoad> {};

TEST_P(RoadVerdictEndToEnd, VerdictAndStatus) {
    const DamagedRoad& c = GetParam();
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    fs::path published;
    if (c.folder != nullptr) {
        const fs::path data = test::require_shared_data();
        if (data.empty()) return;
        published = data / c.folder;
        if (!test::write_model_files(published, c.code)) return;
        fs::remove("atoms");
    } else {
        const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / c.example;
        for (const char* f : {".ins", ".hkl"}) fs::copy_file(example / (std::string(c.example) + f), std::string(c.example) + f);
    }
    std::vector<std::string> args = {".", c.code};
    for (const char* a : c.damage) args.emplace_back(a);
    const std::optional<std::string> damaged = test::run_python_reference(test::test_script("supervisor/damaged_data.py"), args);
    if (!damaged) return;
    ASSERT_EQ(test::run_tormex(std::string(c.code) + " CRYSDA", c.folder != nullptr ? "" : "P 21/C\n"), 0)
        << test::file_bytes("console.txt");
    const int status = test::run_tormex(std::string(c.code) + " HOLVA 5", "Y\n");
    const Lines console = test::read_lines("console.txt");
    EXPECT_EQ(status, c.status) << joined(console);
    EXPECT_TRUE(test::road::ends_with_verdict(console, c.headline));
    const auto head = std::find_if(console.begin(), console.end(),
                                   [](const std::string& l) { return l.rfind(" THE STRUCTURE IS", 0) == 0; });
    if (c.check != nullptr && head != console.end()) {
        ASSERT_NE(head + 1, console.end());
        EXPECT_EQ(*(head + 1), c.check) << joined(console);
    }
    // the verdict stands at the end of lis1 as on the screen
    const Lines lis1 = test::read_lines("lis1");
    EXPECT_TRUE(std::any_of(lis1.begin(), lis1.end(), [&](const std::string& l) {
        return l.find(c.headline) != std::string::npos;
    })) << "lis1 gives the verdict";
    if (published.empty()) return;
    const std::optional<test::Comparison> compared = test::compare_with_published(published, "atoms");
    if (!compared) return;
    const test::Completion done{*compared};
    std::printf("  %s: status %d, sites %d found %d, atoms %d false %d\n", c.name, status, done.sites, done.found,
                done.atoms, done.false_atoms);
    EXPECT_EQ(done.found_enough(), c.right) << done.details;
}

INSTANTIATE_TEST_SUITE_P(
    DamagedData, RoadVerdictEndToEnd,
    ::testing::Values(
        DamagedRoad{"ntd51a_twinned", "ntd51a-p21c", nullptr, "NTD51A", {"twin", "0.4"}, 3,
                    " THE STRUCTURE IS PROBABLY SOLVED: check final R",
                    " the reflections the model calculates weakest are observed strong:", true},
        DamagedRoad{"ntd51a_ge_for_si", "ntd51a-p21c", nullptr, "NTD51A", {"element", "SI", "GE"}, 3,
                    " THE STRUCTURE IS PROBABLY SOLVED: check final R", " the formula's GE is in no atom of the model:",
                    true},
        DamagedRoad{"br4syn_1500_reflections", nullptr, "br4syn", "br4syn", {"subset", "1500", "6"}, 1,
                    " THE STRUCTURE IS NOT SOLVED: the data 34 % complete", nullptr, false}),
    [](const ::testing::TestParamInfo<DamagedRoad>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::road_verdict_end_to_end_test
