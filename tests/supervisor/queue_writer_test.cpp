// The queue writer QMSTYX: one queue record for every PROGRAM record of the control data, the
// listing of queue and control data, and the end of the run when the last program is the
// crystal-data program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "line_checks.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_queue.hpp"
#include "test_support.hpp"

namespace tormex::queue_writer_test {
namespace {

using test::file_exists;
using test::read_lines;
using test::has_run;
using test::Lines;

// Writes conda as the supervisor leaves it (open on unit 4) and calls the queue writer.
// Returns what it wrote into the auxiliary listing and whether it returned.
struct QueueRun {
    int status = -1;
    bool returned = false;
    Lines aux;
    int32_t keys10 = 0;
};

QueueRun write_queue(const Lines& conda) {
    QueueRun r;
    r.status = run_program([&] {
        WR24();
        for (int32_t i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        SYSTB.PROGNM = "QMSTART ";
        SYSTB.CCODE = "TEST1";
        int32_t KINQ = 0;
        FILINQ(4, "CONDA", Form::Formatted, Access::Output, KINQ);
        for (const std::string& line : conda) put_line(4, line);
        QMSTYX();
        r.returned = true;
        r.keys10 = SYSTA.key(KeyWord::IDOKA);
        Units& u = Units::instance();
        u.rewind(8);
        std::string rec;
        while (u.read_record(8, rec)) r.aux.push_back(rec);
    });
    return r;
}

TEST(QueueWriter, ProgramRecordsBecomeTheQueue) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const QueueRun r = write_queue({"CONDA TEST1", "PROGRAM QMMAIN", "OPTION 1", "PROGRAM GELMOR", "END", "FINISH"});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.keys10, 17);
    EXPECT_EQ(read_lines(dir.path() / "qmsyst"), (Lines{"QMMAIN", "GELMOR", "STOP"}));
    EXPECT_TRUE(has_run(r.aux, {"", " ***** subroutine QMSTIX", "", " qmsyst file : QMMAIN", " qmsyst file : GELMOR"}));
    EXPECT_TRUE(has_run(r.aux, {"", " Contents of the conda file:", "   CONDA TEST1", "   PROGRAM QMMAIN", "   OPTION 1",
                                "   PROGRAM GELMOR", "   END", "   FINISH", "", " End of program QMSTART"}));
    EXPECT_TRUE(file_exists(dir.path() / "conda"));
}

TEST(QueueWriter, ParsedWordsAndTheEndOfTheScan) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // lower case is read through the parser; the option word stays in conda; END goes on, STOP ends
    const QueueRun r = write_queue({"CONDA TEST1", "program zebo at2x", "END", "PROGRAM VOZO", "STOP",
                                    "PROGRAM HOLVA", "FINISH"});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(read_lines(dir.path() / "qmsyst"), (Lines{"ZEBO", "VOZO", "STOP"}));
}

TEST(QueueWriter, NoProgramGivesAStopQueue) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const QueueRun r = write_queue({"CONDA TEST1", "REMARK nothing to run", "FINISH"});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(read_lines(dir.path() / "qmsyst"), (Lines{"STOP"}));
}

// The crystal-data program as the last program ends the run at once, through the end of the run
// (conda removed); followed by another program, it is queued like any word.
TEST(QueueWriter, CrystalDataLastEndsTheRun) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const QueueRun r = write_queue({"CONDA TEST1", "PROGRAM QMMAIN", "PROGRAM CRYSDA", "FINISH"});
    EXPECT_FALSE(r.returned);
    EXPECT_EQ(r.status, kExitNormal);
    EXPECT_FALSE(file_exists(dir.path() / "conda"));
    EXPECT_TRUE(file_exists(dir.path() / "lis4"));  // an orderly end of the run
}

TEST(QueueWriter, CrystalDataFollowedByAProgramIsQueued) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const QueueRun r = write_queue({"CONDA TEST1", "PROGRAM CRYSDA", "PROGRAM QMMAIN", "FINISH"});
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(read_lines(dir.path() / "qmsyst"), (Lines{"CRYSDA", "QMMAIN", "STOP"}));
}

TEST(QueueWriter, WriterReplacesTheWholeQueue) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "qmsyst", "QMMAIN\nVOZO\nHOLVA\nSTOP\n");
    run_program([] {
        WR24();
        write_program_queue(2, {"ZEBO", "qmmain"});
    });
    EXPECT_EQ(read_lines(dir.path() / "qmsyst"), (Lines{"ZEBO", "qmmain", "STOP"}));
}

}  // namespace
}  // namespace tormex::queue_writer_test
