// The supervisor run: the control data and the queue it leaves for each kind of option, the
// options it refuses, the default-parameter question, and a second supervisor run of the same
// process after a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "planted_road.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::supervisor_test {
namespace {

using namespace test;

// What the utility program found when it started.
Lines conda_seen;
Lines queue_seen;
int zebo_runs = 0;
void (*zebo_extra)() = nullptr;

void fake_zebo() {
    ++zebo_runs;
    conda_seen = read_lines(std::filesystem::current_path() / "conda");
    queue_seen = read_lines(std::filesystem::current_path() / "qmsyst");
    KEPROG("ZEBO");
    if (zebo_extra != nullptr) zebo_extra();
    KEPROX();
}

struct SupervisorRun : ::testing::Test {
    TempWorkDir dir;
    void SetUp() override {
        // The fake program's record starts afresh with each test, as the process state does.
        conda_seen.clear();
        queue_seen.clear();
        zebo_runs = 0;
        zebo_extra = nullptr;
        find_main_program("ZEBO")->run = &fake_zebo;
        write_file(dir.path() / "crysin", kCrysin);
    }
};

TEST_F(SupervisorRun, UtilityOption) {
    ScriptedConsole console("");
    EXPECT_EQ(run_job("TEST1 EULER"), kExitNormal) << console.output();
    EXPECT_EQ(zebo_runs, 1);
    EXPECT_EQ(conda_seen, (Lines{"CONDA TEST1", "REMARK PROGRAM OR OPTION CALLED: EULER", "PROGRAM ZEBO EULER", "FINISH"}));
    EXPECT_EQ(queue_seen, (Lines{"ZEBO", "STOP"}));
    EXPECT_EQ(SYSTA.kstat(StatusWord::KPROG), 16);
    EXPECT_FALSE(contains(console.lines(), " Do you wish to run this job using default control parameters? (Y / N)"));
    for (const char* f : {"qmhelp", "qmsyst", "conda", "qmjob", "crysda"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    EXPECT_TRUE(file_exists(dir.path() / "lis4"));
}

// A process that has run no main program: the data-set values are the process defaults.
TEST_F(SupervisorRun, DataSetValuesAtProcessStart) {
    ScriptedConsole console("");
    // left from nothing: the first dispatcher call clears the road
    road_state.start_road(RoadKind::heavy_atom, 7);
    road_state.verification_started();
    EXPECT_EQ(run_job("TEST1 CRYSDA"), kExitNormal) << console.output();
    const XdatxRecord& x = XDATX;
    EXPECT_EQ(x.KEYT, 1);
    EXPECT_EQ(x.SCALE, 1.0f);
    EXPECT_EQ(x.BOV, 2.0f);
    EXPECT_EQ(x.BP, 2.0f);
    EXPECT_EQ(x.BR, 2.0f);
    EXPECT_EQ(x.LEV6, 24);
    EXPECT_EQ(x.LEV7, 8);
    EXPECT_EQ(x.LEV8, 27);
    for (float f : {x.HKLMAX(1), x.HKLMAX(2), x.HKLMAX(3), x.STLMAX, x.E000R, x.BPAV, x.BOVMER, x.PATBP, x.PATBR,
                    x.SCAMER, x.R1X, x.R2X, x.R2EX, x.P1SQ, x.PSQ}) {
        EXPECT_EQ(f, 0.0f);
    }
    for (int32_t i : {x.NREFL, x.NAT, x.NATS, x.NATL, x.LEVEL}) EXPECT_EQ(i, 0);
    const RoadWords w = road().words();
    for (int32_t i : {w.MPAT, w.IPAT, w.MORIE, w.IORIE}) EXPECT_EQ(i, 0);
    EXPECT_EQ(road().stage(), RoadStage::none);
}

// The utility program chosen by its own name asks for its option: the record holds no option.
TEST_F(SupervisorRun, UtilityProgramItself) {
    ScriptedConsole console("");
    EXPECT_EQ(run_job("TEST1 ZEBO"), kExitNormal) << console.output();
    EXPECT_EQ(conda_seen, (Lines{"CONDA TEST1", "REMARK PROGRAM OR OPTION CALLED: ZEBO", "PROGRAM ZEBO", "FINISH"}));
}

class RefusedOption : public SupervisorRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(RefusedOption, EndsInTheErrorStop) {
    ScriptedConsole console("");
    EXPECT_EQ(run_job(std::string("TEST1 ") + GetParam()), kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), {" ERROR : Can not ..", " ERROR STOP IN QMSTART" + std::string(18, ' ') +
                                                                     "MODULE QMSTART", " ERROR NUMBER    30"}))
        << console.output();
    EXPECT_TRUE(file_exists(dir.path() / "qmstop"));
}

INSTANTIATE_TEST_SUITE_P(Options, RefusedOption, ::testing::Values("SHAT", "TRAMOL", "SHELIN"));

// A main program of a later part of the system ends the run naming it.
TEST_F(SupervisorRun, MainProgramNotPartOfThisVersion) {
    ScriptedConsole console("");
    find_main_program("QMMAIN")->run = nullptr;
    EXPECT_EQ(run_job("TEST1 R2"), kExitErrorStop);
    EXPECT_TRUE(contains(console.lines(), " ERROR : Main program QMMAIN is not part of this version of TORMEX"))
        << console.output();
}

// HOLVA runs fully automatic: no question.
TEST_F(SupervisorRun, HolvaAsksNothing) {
    ScriptedConsole console("");
    run_job("TEST1 HOLVA");
    // switch 12 holds until a main program starts (the calculation chain clears 10 to 28)
    if (!(SYSTB.PROGNM == "QMMAIN")) {
        EXPECT_TRUE(SYSTC.on(RunSwitch::FULAUT));
    }
    EXPECT_FALSE(contains(console.lines(), " Do you wish to run this job using default control parameters? (Y / N)"));
}

TEST_F(SupervisorRun, DefaultParameterQuestion) {
    ScriptedConsole console("maybe\n\nn\n");
    run_job("TEST1 QMMAIN");
    const Lines out = console.lines();
    const std::string question = " Do you wish to run this job using default control parameters? (Y / N)";
    EXPECT_EQ(std::count(out.begin(), out.end(), question), 3) << console.output();
    EXPECT_TRUE(has_run(out, {" Just: Y or N , please;", " For a first run, say: Y , when in doubt, try: N ."}))
        << console.output();
    EXPECT_TRUE(contains(out, " Your input line is empty")) << console.output();
    EXPECT_TRUE(contains(out, " This version always runs with the default control parameters.")) << console.output();
}

// With the console input at its end the question, which does not accept Q, ends the run through
// the error stop.
TEST_F(SupervisorRun, DefaultParameterQuestionAtEndOfInput) {
    ScriptedConsole console("");
    EXPECT_EQ(run_job("TEST1 PATTER"), kExitErrorStop);
    EXPECT_TRUE(contains(console.lines(), " ERROR :  End of console input")) << console.output();
}

// A restart by a main program: the chain over candidate sets keeps its counters and status words,
// the new supervisor run announces the set and leaves the listings alone; a later restart with no
// chain running appends to the listings. Nothing of this or the previous run's listings is lost.
void restart_in_a_chain() {
    if (zebo_runs == 1) {
        test::plant_road(RoadStage::chain, 3, 2);
        SYSTA.kstat(StatusWord::NOPHAS) = 7;
    } else if (zebo_runs == 2) {
        road_state.take_chosen_set();  // no chain running; the set number stays
        SYSTA.kstat(StatusWord::NOPHAS) = 8;
    } else {
        return;
    }
    write_file(std::filesystem::current_path() / "qmjob", "TEST1  EULER\n");
    throw Restart{};
}

TEST_F(SupervisorRun, RestartKeepsTheChainAndTheListings) {
    ScriptedConsole console("");
    write_file(dir.path() / "lis1", "listing of the run before\n");
    zebo_extra = &restart_in_a_chain;
    EXPECT_EQ(run_job("TEST1 EULER"), kExitNormal) << console.output();
    EXPECT_EQ(zebo_runs, 3);
    EXPECT_TRUE(has_run(console.lines(), {" " + std::string(49, '-'),
                                          " Start structure expansion for atoms set AtSET=  2    for TEST1"}))
        << console.output();
    EXPECT_EQ(SYSTA.kstat(StatusWord::NOPHAS), 0);  // cleared by the third supervisor run, with no chain running
    EXPECT_EQ(road().stage(), RoadStage::none);
    EXPECT_EQ(road().set_under_expansion(), 2);
    EXPECT_EQ(entry_state.NCALL, 3);

    const Lines lis1 = read_lines(dir.path() / "lis1");
    const auto count = [&](const std::string& l) { return std::count(lis1.begin(), lis1.end(), l); };
    EXPECT_EQ(count("                         File  TEST1   lis1"), 2) << joined(lis1);  // runs 1 and 3
    EXPECT_EQ(count(" qmjob =  TEST1  EULER"), 2);
    EXPECT_EQ(count(" ============ Program ZEBO"), 3);
    EXPECT_TRUE(contains(read_lines(dir.path() / "lis1x"), "listing of the run before"));
    const Lines log = read_lines(dir.path() / "qmlog");
    EXPECT_TRUE(contains(log, "QMSTART  0  RUN   1 Call TORMEX  TEST1  EULER")) << joined(log);
}

}  // namespace
}  // namespace tormex::supervisor_test
