// The re-entry RESTRT: which words restart the run and which are declined, the job record it
// writes for the new run, and the line that names the restart in the listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/shared_records.hpp"
#include "planted_road.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/restart.hpp"
#include "supervisor/search_model_selection.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::restart_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Calls RESTRT; true when it restarted (threw the restart), false when it returned.
bool restarts(const char* word) {
    try {
        RESTRT(word);
    } catch (const Restart&) {
        return true;
    } catch (const RunEnd& end) {
        ADD_FAILURE() << "the run ended with status " << end.status;
    }
    return false;
}

// A process inside a run: the unit table as every supervisor run sets it, and the compound code.
void inside_a_run(const char* code) {
    for (int32_t slot = 1; slot <= 20; ++slot) SYSTA.IFILE(slot) = slot;
    SYSTB.CCODE = code;
}

struct RestartCall {
    const char* word;
    bool restarts;
};

struct RestartCase {
    const char* name;
    std::vector<RestartCall> calls;
    int32_t K;          // after the calls
    const char* FIRST;  // after the calls
};

TEST(Restart, WhichWordsRestart) {
    const RestartCase cases[] = {
        {"GELMOR and KIMBRA always restart and are not counted",
         {{"GELMOR", true}, {"KIMBRA", true}, {"GELMOR", true}},
         0,
         ""},
        {"ORBASE first, then ORIENT restarts, a third word is declined",
         {{"ORBASE", true}, {"ORIENT", true}, {"ORIENT", false}},
         3,
         "ORBASE"},
        {"ORBASE first: any third word is declined",
         {{"ORBASE", true}, {"ORBASE", true}, {"ORBASE", false}},
         3,
         "ORBASE"},
        {"ORIENT first is declined and fixes FIRST; ORBASE after it is declined too",
         {{"ORIENT", false}, {"ORBASE", false}, {"GELMOR", true}},
         2,
         "ORIENT"},
        {"GELMOR calls in between do not count",
         {{"ORBASE", true}, {"GELMOR", true}, {"GELMOR", true}, {"ORIENT", true}, {"KIMBRA", true}},
         2,
         "ORBASE"},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        TempWorkDir dir;
        ScriptedConsole console("");
        inside_a_run("AB");
        for (const RestartCall& call : c.calls) {
            SCOPED_TRACE(call.word);
            fs::remove(dir.path() / "qmjob");
            EXPECT_EQ(restart_takes_place(call.word), call.restarts);
            EXPECT_EQ(restarts(call.word), call.restarts);
            if (call.restarts) {
                EXPECT_EQ(file_bytes(dir.path() / "qmjob"), "AB     " + std::string(call.word) + "\n");
            } else {
                EXPECT_FALSE(file_exists(dir.path() / "qmjob")) << "a declined restart writes nothing";
            }
        }
        EXPECT_EQ(restart_state.K, c.K);
        EXPECT_EQ(restart_state.FIRST, FStr<6>(c.FIRST));
    }
}

// The job record: the code in columns 1 to 6 (a shorter one padded), a blank, the word in 8 to 13
// and nothing after. A file the caller still had open on the unit is closed and kept; an older
// job record is replaced.
TEST(Restart, JobRecordOfTheNewRun) {
    const struct {
        const char* code;
        const char* word;
        const char* record;
    } cases[] = {
        {"AB", "GELMOR", "AB     GELMOR\n"},
        {"ABCDEF", "GELMOR", "ABCDEF GELMOR\n"},
        {"X", "ORBASE", "X      ORBASE\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        reset_process_state();
        TempWorkDir dir;
        ScriptedConsole console("");
        write_file(dir.path() / "atold", "ATOLD AB\nFINISH\n");
        write_file(dir.path() / "qmjob", "OLDJOB HOLVA 5 and more words of an older job record\n");
        inside_a_run(c.code);
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kJobRecord), "ATOLD", Form::Formatted, Access::Input, KINQ);
        EXPECT_TRUE(restarts(c.word));
        EXPECT_EQ(file_bytes(dir.path() / "qmjob"), c.record);
        EXPECT_EQ(file_bytes(dir.path() / "atold"), "ATOLD AB\nFINISH\n");
    }
}

// The listing names every restart; within a chain over candidate sets also the run and the set,
// whole within the 72 characters of a spooled line even with a code of six letters.
TEST(Restart, ListingLineNamesTheRestart) {
    const struct {
        const char* code;
        RoadStage stage;
        int32_t sets, set, IRUN;
        const char* word;
        const char* line;
    } cases[] = {
        {"AB", RoadStage::none, 0, 0, 12, "GELMOR", " Restart of the run for GELMOR with compound AB"},
        {"AB", RoadStage::chain, 3, 2, 12, "GELMOR", " Restart of the run for GELMOR with compound AB, RUN  12, set 2"},
        {"AB", RoadStage::final_expansion, 3, 3, 15, "GELMOR",
         " Restart of the run for GELMOR with compound AB, RUN  15, best set"},
        {"AB", RoadStage::single_set, 5, 0, 15, "GELMOR", " Restart of the run for GELMOR with compound AB, RUN  15"},
        {"AB", RoadStage::none, 0, 0, 0, "ORBASE", " Restart of the run for ORBASE with compound AB"},
        {"ABCDEF", RoadStage::chain, 51, 51, 999, "GELMOR",
         " Restart of the run for GELMOR with compound ABCDEF, RUN 999, set 51"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        reset_process_state();
        TempWorkDir dir;
        ScriptedConsole console("");
        inside_a_run(c.code);
        test::plant_road(c.stage, c.sets, c.set);
        const int32_t set = road().set_under_expansion();
        SYSTA.kstat(StatusWord::IRUN) = c.IRUN;
        EXPECT_TRUE(restarts(c.word));
        const Lines lis1 = test::unit_lines(unit::kLis1);
        EXPECT_TRUE(has_run(lis1, {"", c.line})) << joined(lis1);
        // the state of the chain is the caller's to keep
        EXPECT_EQ(road().stage(), c.stage);
        EXPECT_EQ(road().set_under_expansion(), set);
    }
}

// An ORIENT job without a search-model file: the start dialog restarts the run once, for the
// preparation of a model; the restarted run reads the job record the restart wrote. Once the
// model is written (here the library's benzene, accepted as it is) the run restarts for ORIENT.
TEST(Restart, OrientWithoutModelRestartsForItsPreparationAndBack) {
    TempWorkDir dir;
    ScriptedConsole console("S\nBENZEN\nE\nY\n");
    write_file(dir.path() / "crysin", kCrysin);
    model_selection_state.installed_library = std::string(TORMEX_SOURCE_DIR) + "/share/tormex/orbase";
    run_job("TEST1 ORIENT");  // how the orientation road ends without reflections is not the point
    const Lines lis1 = read_lines(dir.path() / "lis1");
    EXPECT_TRUE(contains(console.lines(), " For ORIENT, an atmod file must be present.")) << console.output();
    EXPECT_TRUE(has_run(lis1, {"", " Restart of the run for ORBASE with compound TEST1"})) << joined(lis1);
    EXPECT_TRUE(contains(lis1, " qmjob =  TEST1  ORBASE")) << joined(lis1);
    EXPECT_TRUE(has_run(lis1, {"", " Restart of the run for ORIENT with compound TEST1"})) << joined(lis1);
    EXPECT_TRUE(contains(lis1, " qmjob =  TEST1  ORIENT")) << joined(lis1);
    EXPECT_EQ(read_lines(dir.path() / "atmod").front(), "ATMOD TEST1  CART       0 RUN   0 MOD  1 SYMX 6");
    EXPECT_EQ(restart_state.K, 2);
    EXPECT_EQ(restart_state.FIRST, FStr<6>("ORBASE"));
    EXPECT_EQ(entry_state.NCALL, 3);
}

}  // namespace
}  // namespace tormex::restart_test
