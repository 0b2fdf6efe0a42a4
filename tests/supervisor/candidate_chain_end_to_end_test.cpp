// The Patterson road to the end, unattended, as a user runs it: in a folder holding only the
// crystal input and the reflection file of a heavy-atom structure (its code `CODE`), `tormex CODE CRYSDA`, then
// `tormex CODE HOLVA 5` with the Patterson dialog's answer piped in. HOLVA finds several sets, the
// ranking hands them to the chain over candidate sets, each set is expanded in a restarted run,
// and the set of the lowest R2 is expanded once more to the completed model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "interpretation/recycling_comparison.hpp"
#include "line_checks.hpp"
#include "runtime/fortran_edit.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::candidate_chain_end_to_end_test {
namespace {

using namespace test;

bool starts(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// The number after `key` in a line, or -1.
double number_after(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return -1.0;
    return std::stod(line.substr(at + key.size()));
}

// The models ATPATX holds, in order: the lines between each separator and the next (or the end).
std::vector<Lines> expanded_models(const Lines& atpatx) {
    std::vector<Lines> models;
    for (std::size_t i = 0; i < atpatx.size(); ++i) {
        if (starts(atpatx[i], "HOLVA set expanded: RUN=")) {
            models.emplace_back();
            ++i;  // the line holding one blank
            continue;
        }
        if (models.empty()) continue;
        if (atpatx[i].empty() && i + 1 < atpatx.size() && starts(atpatx[i + 1], "HOLVA set expanded: RUN=")) continue;
        if (atpatx[i] == "FINISH") continue;
        models.back().push_back(atpatx[i]);
    }
    return models;
}

struct Road {
    const char* folder;
    const char* code;  // blank-padded to six characters in the files
    friend void PrintTo(const Road& r, std::ostream* os) { *os << r.folder; }
};

class CandidateChainEndToEnd : public ::testing::TestWithParam<Road> {};

TEST_P(CandidateChainEndToEnd, PattersonRoadFromTheDataToTheCompletedModel) {
    const Road& road = GetParam();
    const std::string code = road.code;
    const std::string code6 = (code + "      ").substr(0, 6);
    const fs::path data = require_shared_data();
    if (data.empty()) return;
    if (require_program("tormex").empty()) return;
    const fs::path folder = data / road.folder;
    TempWorkDir dir;
    if (!write_model_files(folder, code)) return;
    fs::remove("atoms");

    ASSERT_EQ(run_tormex(code + " CRYSDA"), 0) << file_bytes("console.txt");
    const auto t0 = std::chrono::steady_clock::now();
    const int status = run_tormex(code + " HOLVA 5", "Y\n");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const Lines console = read_lines("console.txt");
    const Lines lis1 = read_lines("lis1");
    const Lines lis2 = read_lines("lis2");
    EXPECT_EQ(status, 0) << joined(console);

    // the sets the ranking hands to the chain
    int sets = 0;
    for (const std::string& l : lis1) {
        if (starts(l, " Nr of HOLVA sets to be expanded:")) sets = static_cast<int>(number_after(l, ":"));
    }
    ASSERT_GE(sets, 2) << "the structure gives several sets\n" << joined(console);

    // one restart per set and one for the best, each under the next run number
    std::vector<int> runs;
    for (int k = 1; k <= sets + 1; ++k) {
        const std::string tail = k <= sets ? ", set " + std::to_string(k) : std::string(", best set");
        const auto it = std::find_if(lis1.begin(), lis1.end(), [&](const std::string& l) {
            return starts(l, " Restart of the run for GELMOR with compound " + code + ", RUN") && l.size() >= tail.size() &&
                   l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
        });
        ASSERT_NE(it, lis1.end()) << "restart" << tail << "\n" << joined(lis1);
        runs.push_back(static_cast<int>(number_after(*it, "RUN")));
    }
    EXPECT_EQ(std::count_if(lis1.begin(), lis1.end(), [](const std::string& l) { return starts(l, " Restart of the run"); }),
              sets + 1);
    for (int k = 1; k <= sets; ++k) EXPECT_EQ(runs[static_cast<std::size_t>(k)], runs[0] + k);

    // the R2 each set closed with, and the best: the first of the lowest
    std::vector<double> r2;
    for (std::size_t i = 0; i + 1 < lis2.size(); ++i) {
        if (lis2[i] == " ***** ATPATS *****" && number_after(lis2[i + 1], "MPAT=") > -99 && r2.size() < static_cast<std::size_t>(sets) + 1) {
            r2.push_back(number_after(lis2[i + 1], "R2 ="));
        }
    }
    ASSERT_EQ(r2.size(), static_cast<std::size_t>(sets) + 1) << "the start and one closing call per set\n" << joined(lis2);
    r2.erase(r2.begin());  // the start carries the R2 of the ranking's test
    const int best = static_cast<int>(std::min_element(r2.begin(), r2.end()) - r2.begin()) + 1;
    char chosen[64];
    std::snprintf(chosen, sizeof chosen, " continue with best atoms set = AtSET=%3d", best);
    EXPECT_TRUE(contains(console, chosen)) << chosen << "\n" << joined(console);
    // the figure it was chosen by, on the chain's line and in the verdict's row of the best set
    const double lowest = r2[static_cast<std::size_t>(best - 1)];
    EXPECT_TRUE(contains(console, " (the lowest R2 of the closed models:" + edit_F(lowest, 6, 3) + ")")) << joined(console);
    char row[80];
    std::snprintf(row, sizeof row, "   best set AtSET=%3d of%3d, R2 closed      %5.3f  <=0.25", best, sets, lowest);
    EXPECT_TRUE(std::any_of(console.begin(), console.end(), [&](const std::string& l) { return starts(l, row); }))
        << row << "\n" << joined(console);

    // every closed model is in atpatx and in atold; atres is the best of them
    const Lines atpatx = read_lines("atpatx");
    ASSERT_FALSE(atpatx.empty());
    EXPECT_EQ(atpatx.front(), "ATPATX " + code6 + " HOLVA sets expanded");
    EXPECT_EQ(atpatx.back(), "FINISH");
    const std::vector<Lines> models = expanded_models(atpatx);
    ASSERT_EQ(models.size(), static_cast<std::size_t>(sets)) << joined(atpatx);
    const Lines atold = read_lines("atold");
    for (int k = 1; k <= sets; ++k) {
        const Lines& m = models[static_cast<std::size_t>(k - 1)];
        ASSERT_FALSE(m.empty());
        EXPECT_TRUE(starts(m.front(), "ATOMS " + code6)) << joined(m);
        EXPECT_TRUE(contains(atpatx, "HOLVA set expanded: RUN=" + std::string(4 - std::to_string(runs[static_cast<std::size_t>(k - 1)]).size(), ' ') +
                                         std::to_string(runs[static_cast<std::size_t>(k - 1)]) + " IPAT=  " + std::to_string(k)))
            << joined(atpatx);
        EXPECT_TRUE(has_run(atold, m)) << "model of set " << k << " in atold";
    }
    Lines atres = read_lines("atres");
    ASSERT_FALSE(atres.empty());
    EXPECT_EQ(atres.back(), "FINISH");
    atres.pop_back();
    const Lines& best_model = models[static_cast<std::size_t>(best - 1)];
    ASSERT_LE(atres.size(), best_model.size());
    EXPECT_TRUE(std::equal(atres.begin(), atres.end(), best_model.begin())) << "atres is the model of set " << best;
    EXPECT_FALSE(file_exists("atpat"));

    // the final expansion of the best set ran to the end: the completed model in atoms
    const Lines atoms = read_lines("atoms");
    ASSERT_FALSE(atoms.empty());
    EXPECT_TRUE(starts(atoms.front(), "ATOMS " + code6)) << atoms.front();
    EXPECT_NE(atoms.front(), atres.front()) << "atoms is the model of the final expansion";
    EXPECT_TRUE(contains(console, " ============ Program AT2X")) << joined(console);
    const std::optional<Comparison> c = compare_with_published(folder, "atoms");
    if (!c) return;
    const Completion done{*c};
    std::printf("  %s: %d sets, R2", road.folder, sets);
    for (double r : r2) std::printf(" %.3f", r);
    std::printf(", best AtSET= %d; completed model: sites %d found %d, atoms %d false %d; HOLVA job %.1f s\n", best,
                done.sites, done.found, done.atoms, done.false_atoms, seconds);
    EXPECT_TRUE(done.found_enough() && done.few_false()) << done.details;
}

// Two sets, the first the best; four sets, the second the best (HOLVA's and the ranking's first
// set puts its Si 3.78 A from the published site, the second is the published one).
INSTANTIATE_TEST_SUITE_P(HeavyAtomStructures, CandidateChainEndToEnd,
                         ::testing::Values(Road{"gaal-p21c", "GAAL"}, Road{"ntd51a-p21c", "NTD51A"}));

}  // namespace
}  // namespace tormex::candidate_chain_end_to_end_test
