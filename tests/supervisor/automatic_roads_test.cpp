// The fully automatic jobs from end to end: the program itself runs in a fresh working directory
// with its standard input closed, writes the control data and the queue of the job's road, and
// ends with a message that names the first main program of the queue that this version lacks.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "dialog_test_support.hpp"

namespace tormex::automatic_roads_test {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;

const char* const kCrystalInput = test::kGlucoseCrystalInput;

const char* const kAtoms =
    "ATOMS TEST a partial structure\n"
    "ATOM  O1   0.1012 0.2034 0.3056\n"
    "ATOM  C1   0.2012 0.2534 0.3556\n"
    "ATOM  C2   0.3012 0.2134 0.4056\n"
    "ATOM  Q1   0.5000 0.5000 0.5000\n"
    "END\n";

const char* const kSearchModel = test::kBenzeneSearchModel;

const Records kGelmorChain = {"PROGRAM QMMAIN", "OPTION 1 GELMOR", "PROGRAM GELMOR", "PROGRAM QMMAIN",
                              "OPTION 2 VOZO(GELMOR)", "PROGRAM VOZO"};

Records concat(std::initializer_list<Records> parts) {
    Records r;
    for (const Records& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

struct Road {
    const char* word;
    bool atoms;
    bool search_model;
    Records blocks;  // the records of the dialogs, between the remark and FINISH
    Records queue;
};

const Road kRoads[] = {
    {"GELMOR", true, false, kGelmorChain, {"QMMAIN", "GELMOR", "QMMAIN", "VOZO", "STOP"}},
    {"TORP1", true, false,
     {"PROGRAM QMMAIN", "OPTION 1 GELMOR", "TORP1", "EXPAND", "PROGRAM GELMOR", "TORP1", "PROGRAM QMMAIN",
      "OPTION 2 VOZO(GELMOR)", "TORP1", "PROGRAM VOZO"},
     {"QMMAIN", "GELMOR", "QMMAIN", "VOZO", "STOP"}},
    {"VOZO", true, false, {"PROGRAM QMMAIN", "OPTION 3 VOZO  0 WFOUR", "PROGRAM VOZO"}, {"QMMAIN", "VOZO", "STOP"}},
    {"HOLVA", false, false,
     {"PROGRAM QMMAIN", "OPTION 4 PATT 1 HOLVA", "PROGRAM VOZO", "PROGRAM HOLVA", "PROGRAM QMMAIN",
      "OPTION 7 R2CALC from HOLVA", "PROGRAM QMMAIN", "OPTION 1 GELMOR", "PROGRAM GELMOR", "PROGRAM QMMAIN",
      "OPTION 2 VOZO(GELMOR)", "PROGRAM VOZO"},
     {"QMMAIN", "VOZO", "HOLVA", "QMMAIN", "QMMAIN", "GELMOR", "QMMAIN", "VOZO", "STOP"}},
    {"ORIENT", false, true,
     concat({{"PROGRAM QMMAIN", "OPTION 4 PATT 0 PATOR", "PROGRAM VOZO", "PROGRAM ORIENT", "VMAX  0  1",
              "PROGRAM KIMBRA", "PROGRAM DUNSEL NOREF"},
             kGelmorChain}),
     {"QMMAIN", "VOZO", "ORIENT", "KIMBRA", "DUNSEL", "QMMAIN", "GELMOR", "QMMAIN", "VOZO", "STOP"}},
    {"KIMBRA", true, false,
     concat({{"PROGRAM QMMAIN", "OPTION 4 PATT 0 PATOR", "PROGRAM VOZO", "PROGRAM KIMBRA", "PROGRAM DUNSEL NOREF"},
             kGelmorChain}),
     {"QMMAIN", "VOZO", "KIMBRA", "DUNSEL", "QMMAIN", "GELMOR", "QMMAIN", "VOZO", "STOP"}},
    {"R2", true, false, {"PROGRAM QMMAIN", "OPTION 7"}, {"QMMAIN", "STOP"}},
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.word; }

// What the queue writer listed in the auxiliary listing: the queue words and the control data.
struct Listed {
    Records queue;
    Records conda;
};

Listed listed_in_lis2(const Records& lis2) {
    Listed l;
    bool in_conda = false;
    for (const std::string& line : lis2) {
        if (line.rfind(" qmsyst file : ", 0) == 0) l.queue.emplace_back(rtrim_view(line.substr(15)));
        if (line == " Contents of the conda file:") {
            in_conda = true;
            continue;
        }
        if (in_conda) {
            if (line.rfind("   ", 0) != 0 || line.size() <= 3) break;
            l.conda.emplace_back(rtrim_view(line.substr(3)));
        }
    }
    return l;
}

class AutomaticRoadEndToEnd : public ::testing::TestWithParam<Road> {};

TEST_P(AutomaticRoadEndToEnd, WritesItsControlDataAndStopsAtTheFirstMissingProgram) {
    const Road& road = GetParam();
    const fs::path program = test::require_program();
    if (program.empty()) return;
    test::TempWorkDir dir;
    test::write_file("crysin", kCrystalInput);
    if (road.atoms) test::write_file("atoms", kAtoms);
    if (road.search_model) test::write_file("atmod", kSearchModel);
    test::write_file("qmjob", std::string("TEST ") + road.word + "\n");

    const std::string command = "'" + program.string() + "' < /dev/null > console.txt 2> errors.txt";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 1) << "the run ends in the error stop";

    const Listed listed = listed_in_lis2(test::disk_records("lis2"));
    Records conda = {"CONDA TEST", std::string("REMARK PROGRAM OR OPTION CALLED: ") + road.word};
    conda.insert(conda.end(), road.blocks.begin(), road.blocks.end());
    conda.push_back("FINISH");
    EXPECT_EQ(listed.conda, conda);
    Records queue = road.queue;
    queue.pop_back();  // the listing names the programs; the file ends with STOP
    EXPECT_EQ(listed.queue, queue);

    const Records console = test::disk_records("console.txt");
    // the queue reaches the calculation chain, which stops there (no reflection file here, or a
    // later step of the chain that this version does not have)
    EXPECT_TRUE(std::any_of(console.begin(), console.end(),
                            [](const std::string& l) { return l.rfind(" ERROR STOP IN QMMAIN", 0) == 0; }))
        << "console:\n" << [&] {
               std::string all;
               for (const std::string& l : console) all += l + "\n";
               return all;
           }();
    // no dialog asked anything: the console input was never read
    for (const std::string& l : console) EXPECT_EQ(l.find("End of console input"), std::string::npos) << l;
}

INSTANTIATE_TEST_SUITE_P(Jobs, AutomaticRoadEndToEnd, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.word); });

}  // namespace
}  // namespace tormex::automatic_roads_test
