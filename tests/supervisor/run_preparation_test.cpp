// Run preparation: run numbers and the run entry, listings and their back-ups, the back-up of the
// old atom sets, the announcements, and the search-model count for ORIENT.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::run_preparation_test {
namespace {

using namespace test;

// The crystal-data job: everything of the run preparation, then the crystal-data program, and the
// end of the run.
TEST(RunPreparation, RunNumberFollowsTheLog) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "qmlog", kRunLog7);
    write_file(dir.path() / "crysin", kCrysin);
    EXPECT_EQ(run_job("TEST1 CRYSDA"), kExitNormal) << console.output();
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 8);
    const Lines log = read_lines(dir.path() / "qmlog");
    EXPECT_TRUE(contains(log, "QMSTART  0  RUN   8 Call TORMEX  TEST1  CRYSDA")) << joined(log);
    EXPECT_TRUE(file_exists(dir.path() / "crysda"));  // kept: the job named the crystal-data program
    EXPECT_FALSE(file_exists(dir.path() / "conda"));
    EXPECT_FALSE(file_exists(dir.path() / "qmsyst"));
}

// The first run of a new compound: the automatic-run line shows run 0, the log is created and
// its entry holds run 1.
TEST(RunPreparation, FirstRunOfANewCompound) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", kCrysin);
    run_job("TEST1 HOLVA 8");  // ends at the dialog, which is not part of this version
    const Lines out = console.lines();
    EXPECT_TRUE(contains(out, "           Automatic run of program   HOLVA  for compound TEST1  RUN=  0"))
        << console.output();
    const Lines log = read_lines(dir.path() / "qmlog");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().substr(0, 12), "QMLOG TEST1 ");
    EXPECT_TRUE(contains(log, "QMSTART  0  RUN   1 Call TORMEX  TEST1  HOLVA")) << joined(log);
    // The automatic run goes on into the calculation chain, whose start clears switches 10 to 28:
    // the switches are those of the supervisor only while no main program has started.
    if (!(SYSTB.PROGNM == "QMMAIN")) {
        EXPECT_TRUE(SYSTC.on(RunSwitch::FULAUT));
        EXPECT_TRUE(SYSTC.on(RunSwitch::SEMAUT));
    }
    // the listing carries the number of solutions once more
    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_TRUE(has_run(lis1, {"", " HOLVA, max nr of solutions:  8", ""})) << joined(lis1);
}

// An interactive option: the default control parameters are set, the run is not automatic, and
// the run is announced in the listing only.
TEST(RunPreparation, InteractiveOptionFromTheJob) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", kCrysin);
    run_job("TEST1 FFT");
    EXPECT_TRUE(SYSTC.on(RunSwitch::SEMAUT));
    EXPECT_FALSE(SYSTC.on(RunSwitch::FULAUT));
    const std::string line = " Interactive run of pgm/opt   FFT    for compound TEST1  RUN=  0";
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1"), line));
    EXPECT_FALSE(contains(console.lines(), line));
}

TEST(RunPreparation, ListingsAndTheirBackUps) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", kCrysin);
    write_file(dir.path() / "lis1", "old main listing\n");
    write_file(dir.path() / "lis2", "old auxiliary listing\n");
    write_file(dir.path() / "lis1x", "listing of two runs ago\n");
    EXPECT_EQ(run_job("TEST1 CRYSDA"), kExitNormal);
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1x"), "old main listing"));
    EXPECT_FALSE(contains(read_lines(dir.path() / "lis1x"), "listing of two runs ago"));
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis2x"), "old auxiliary listing"));

    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_FALSE(contains(lis1, "old main listing"));
    EXPECT_TRUE(has_run(lis1, {"", "                         File  TEST1   lis1"})) << joined(lis1);
    const std::string rule = " " + std::string(71, '=');
    const std::string frame = " ****" + std::string(62, ' ') + " ****";
    EXPECT_TRUE(has_run(lis1, {"", "", "", rule, frame,
                               " **** The TORMEX program system, version 1.0      updt 14 Dec. 2026 ****", frame, rule, "",
                               " TORMEX Calling control parameters: TEST1  CRYSDA"}))
        << joined(lis1);
    const Lines lis2 = read_lines(dir.path() / "lis2");
    EXPECT_TRUE(has_run(lis2, {"", "                 File  TEST1   lis2:  Auxiliary listing",
                               "           !! Extra information for troublesome structures !!", ""}))
        << joined(lis2);
    const Lines lis3 = read_lines(dir.path() / "lis3");
    ASSERT_FALSE(lis3.empty());
    EXPECT_EQ(lis3.front(), "LIS3 TEST1  = test results");
}

// The old atom sets move to atoldx; the copy is checked before atold goes.
TEST(RunPreparation, OldAtomSetsMoveToTheBackUp) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", kCrysin);
    const Lines atold = {"ATOLD  TEST1  back-up file", "ATOMS TEST1", "ATOM  C1  0.1 0.2 0.3", "END", "FINISH"};
    write_file(dir.path() / "atold", joined(atold));
    EXPECT_EQ(run_job("TEST1 CRYSDA"), kExitNormal);
    EXPECT_FALSE(file_exists(dir.path() / "atold"));
    const Lines copy = read_lines(dir.path() / "atoldx");
    ASSERT_GE(copy.size(), atold.size());
    EXPECT_EQ(Lines(copy.end() - static_cast<long>(atold.size()), copy.end()), atold);
}

// The last group of heavy-atom sets that ATSETS and NEXT expand from: a job moves atold, which
// holds it after the heavy-atom job, to atoldx; the job after that would replace atoldx with an
// atold that holds no group. The group is carried to the head of the new atoldx instead, through
// any number of jobs, and only while atold brings none of its own.
TEST(RunPreparation, BackUpKeepsTheLastGroupOfHeavyAtomSets) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", kCrysin);
    const Lines group = {"ATOMS TEST1  < PAT.R2 0 RUN   2 PAT=  1 R2= 0.310 FOM= 1.000",
                         "ATOM   PT1     0.10000  0.20000  0.30000   1.0000   2.0000",
                         "END",
                         "ATOMS TEST1  < PAT.R2 0 RUN   2 PAT=  2 R2= 0.320 FOM= 0.900",
                         "ATOM   PT1     0.20000  0.20000  0.30000   1.0000   2.0000",
                         "END"};
    Lines first = {"ATOLD  TEST1  back-up file", ""};
    first.insert(first.end(), group.begin(), group.end());
    first.insert(first.end(), {"", "Next file appended by program VOZO     RUN   3", "ATOMS TEST1  final model",
                               "ATOM  C1  0.1 0.2 0.3", "END", "FINISH"});
    const Lines later = {"ATOLD  TEST1  back-up file", "ATOMS TEST1  a later model", "ATOM  C2  0.1 0.2 0.3", "END",
                         "FINISH"};
    // each job in a process of its own
    const auto job = [] {
        reset_process_state();
        return run_job("TEST1 CRYSDA");
    };
    const auto group_in = [&](const Lines& file) {
        return std::search(file.begin(), file.end(), group.begin(), group.end()) != file.end();
    };

    // the job after the heavy-atom job: atoldx is atold's copy, with the group
    write_file(dir.path() / "atold", joined(first));
    ASSERT_EQ(job(), kExitNormal) << console.output();
    EXPECT_TRUE(group_in(read_lines(dir.path() / "atoldx")));
    // two more jobs, each with an atold of its own that holds no group
    for (int later_job = 1; later_job <= 2; ++later_job) {
        SCOPED_TRACE(later_job);
        write_file(dir.path() / "atold", joined(later));
        ASSERT_EQ(job(), kExitNormal) << console.output();
        const Lines atoldx = read_lines(dir.path() / "atoldx");
        EXPECT_TRUE(group_in(atoldx)) << joined(atoldx);
        // the group first, the copy of atold at the end, as the copy check wants it
        ASSERT_GE(atoldx.size(), later.size());
        EXPECT_EQ(Lines(atoldx.end() - static_cast<long>(later.size()), atoldx.end()), later);
        EXPECT_TRUE(contains(read_lines(dir.path() / "lis1"),
                             " The last group of HOLVA sets is kept in atoldx, ahead of atold."));
        EXPECT_FALSE(file_exists(dir.path() / "atold"));
    }
    // an atold with a group of its own replaces the old group
    Lines newer = first;
    for (std::string& l : newer) {
        if (l.find("PAT.R2") != std::string::npos) l.replace(l.find("RUN   2"), 7, "RUN   9");
    }
    write_file(dir.path() / "atold", joined(newer));
    ASSERT_EQ(job(), kExitNormal) << console.output();
    const Lines atoldx = read_lines(dir.path() / "atoldx");
    EXPECT_FALSE(group_in(atoldx)) << joined(atoldx);
    EXPECT_EQ(Lines(atoldx.end() - static_cast<long>(newer.size()), atoldx.end()), newer);
}

// A copy that cannot be made ends the run and keeps atold.
TEST(RunPreparation, FailedBackUpKeepsTheOldAtomSets) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", kCrysin);
    write_file(dir.path() / "atold", "ATOMS TEST1\nEND\nFINISH\n");
    std::filesystem::create_directory(dir.path() / "atoldx");  // nothing can be written there
    EXPECT_EQ(run_job("TEST1 CRYSDA"), kExitErrorStop);
    EXPECT_EQ(read_lines(dir.path() / "atold"), (Lines{"ATOMS TEST1", "END", "FINISH"}));
}

TEST(RunPreparation, RightAdjustedCodeAndUserDefaults) {
    TempWorkDir dir;
    ScriptedConsole console("");
    std::string crysin = kCrysin;
    crysin.replace(crysin.find("TEST1"), 5, "AB   ");
    write_file(dir.path() / "crysin", crysin);
    write_file(dir.path() / "condat", "CONDAT AB\nBOV 3.5\nEND\n");
    EXPECT_EQ(run_job("AB CRYSDA"), kExitNormal) << console.output();
    EXPECT_EQ(SYSTB.CCODER, "    AB");
    EXPECT_FLOAT_EQ(XDATX.BOV, 3.5f);
    EXPECT_EQ(XDATX.LEV6, 24);
}

// A blank compound code cannot reach the run preparation from the dialog; should it, the process
// stops at once with code 111.
TEST(RunPreparation, BlankCodeStops) {
    TempWorkDir dir;
    ScriptedConsole console("");
    ::testing::internal::CaptureStderr();
    const int status = run_program([] {
        WR24();
        for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        int32_t KPROG = 0;
        prepare_run(LITA, kOptionCount, KPROG);
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), " STOP 111\n");
    EXPECT_EQ(status, kExitStopCode);
}

struct ModelCase {
    const char* name;
    std::string atmod;
    int32_t MORIE;
    int status;
    Lines lines;  // consecutive console lines
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class SearchModels : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SearchModels, CountAndVet) {
    const ModelCase& c = GetParam();
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "atmod", c.atmod);
    bool counted = false;
    const int status = run_program([&] {
        WR24();
        for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        road_state.start_road(RoadKind::fragment, c.MORIE);
        int32_t KINQ = 0;
        FILINQ(1, "ATMOD", Form::Formatted, Access::Input, KINQ);
        count_search_models();
        counted = true;
        WR24();
    });
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(counted, c.status == kExitNormal);
    EXPECT_TRUE(has_run(console.lines(), c.lines)) << console.output();
}

std::string model(int atoms, const char* extra = "") {
    std::string m = "ATMOD  CART     0 RUN   1 MOD  1 SYMX 0\nREMARK a model\n";
    for (int i = 1; i <= atoms; ++i) m += "ATOM  C" + std::to_string(i) + "    0.1 0.2 0.3\n";
    return m + extra + "END\n";
}

INSTANTIATE_TEST_SUITE_P(
    Atmod, SearchModels,
    ::testing::Values(
        ModelCase{"TwoModels", model(5) + model(12) + "FINISH\n", 3, kExitNormal,
                  {"", " The atmod file contains   2 model(s) for ORIENT", "",
                   " For each model, at most   3  orientations will be analysed"}},
        ModelCase{"OneModel", model(3) + "\nFINISH\n", 5, kExitNormal,
                  {" The atmod file contains   1 model(s) for ORIENT", "", " At most   5  orientations will be analysed"}},
        ModelCase{"TwoAtoms", model(2) + "FINISH\n", 55, kExitErrorStop,
                  {" ERROR : File atmod, set with only 1 or 2 atoms"}},
        // the record, its line and what was expected there: the message once gave no reason
        ModelCase{"ForeignRecord", model(4, "CELL 1 2 3 90 90 90\n"), 55, kExitErrorStop,
                  {" File atmod, line    7:", " CELL 1 2 3 90 90 90", "",
                   " ERROR : File atmod not correct: ATOM, REMARK or END expected"}},
        ModelCase{"NoHeader", "REMARK first\n" + model(4), 55, kExitErrorStop,
                  {" File atmod, line    1:", " REMARK first", "", " ERROR : File atmod not correct: no ATMOD header"}},
        ModelCase{"CutShort", "ATMOD  CART\nATOM  C1  0.1 0.2 0.3\n", 55, kExitErrorStop,
                  {" ERROR : File atmod, unexpected end of atoms"}},
        ModelCase{"Empty", "", 55, kExitErrorStop, {" ERROR : File atmod is empty"}}),
    [](const ::testing::TestParamInfo<ModelCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tormex::run_preparation_test
