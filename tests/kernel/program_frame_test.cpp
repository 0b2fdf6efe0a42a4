// The start and end steps of a main program: resets, banner, queue advance and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::program_frame_test {
namespace {

using test::file_records;
using test::has_run;
using test::unit_records;
using test::write_records;

// GoogleTest builds a new fixture for each test, so each one starts in its own working directory
// with its own console. A test first writes the queue file qmsyst there, then calls KEPROG, which
// checks the queue's head against the given name and removes it.
struct FrameTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
};

TEST_F(FrameTest, StartStepTakesTheHeadOffTheQueue) {
    write_records("qmsyst", {"VOZO", "QMMAIN", "STOP"});
    // Every key and switch gets a nonzero value first, so that a reset shows up and so does a
    // switch that is kept.
    for (int i = 1; i <= 28; ++i) {
        SYSTA.KEYS(i) = i;
        SYSTC.SWITCH(i) = 1;
    }
    SYSTA.kstat(StatusWord::IRUN) = 5;
    SYSTB.PROSNM = "QMSTIN";
    KEPROG("VOZO");
    EXPECT_TRUE(SYSTB.PROGNM == "VOZO");
    EXPECT_TRUE(SYSTB.PROSNM.is_blank());
    for (int i = 1; i <= 28; ++i) EXPECT_EQ(SYSTA.KEYS(i), 0) << i;
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(SYSTC.SWITCH(i), 1) << i;
    // The reset of switches starts at 10; 1 to 9 carry over from one program to the next, as does
    // the IRUN status word below.
    for (int i = 10; i <= 28; ++i) EXPECT_EQ(SYSTC.SWITCH(i), 0) << i;
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 5);

    EXPECT_EQ(test::read_lines("qmsyst"), (std::vector<std::string>{"QMMAIN", "STOP"}));
    EXPECT_FALSE(Units::instance().connected(2));
}

// The head matches on its program name even with option text behind it, and the whole record goes.
// The file itself must remain, with no records in it.
TEST_F(FrameTest, QueueOfTheHeadAloneIsLeftEmpty) {
    write_records("qmsyst", {"QMMAIN  option 1"});
    KEPROG("QMMAIN");
    EXPECT_TRUE(test::file_exists("qmsyst"));
    EXPECT_TRUE(test::read_lines("qmsyst").empty());
}

// Closing words and blank records do not end the reading of the queue: all six records behind
// GELMOR come back in order.
TEST_F(FrameTest, EndRecordsAreHeldLikeAnyOther) {
    write_records("qmsyst", {"GELMOR", "END", "FINISH", "", "QMMAIN", "STOP", "VOZO"});
    KEPROG("GELMOR");
    EXPECT_EQ(file_records("qmsyst"), (std::vector<std::string>{"END", "FINISH", "", "QMMAIN", "STOP", "VOZO"}));
}

TEST_F(FrameTest, BannerWithRuleLineOutsideRecycling) {
    write_records("qmsyst", {"KIMBRA", "STOP"});
    KEPROG("KIMBRA");
    const auto lis1 = unit_records(7);
    // The rule is as wide as the banner text after its leading blank: 12 signs, a blank,
    // "Program", a blank and the six letters of KIMBRA make 27.
    EXPECT_TRUE(has_run(lis1, {"", "", " ============ Program KIMBRA", " " + std::string(27, '='), ""}));
    // the banner reaches the auxiliary listing too, followed by the program's three blank lines
    const auto lis2 = unit_records(8);
    EXPECT_TRUE(has_run(lis2, {"", "", " ============ Program KIMBRA", " " + std::string(27, '='), ""}));
    // Stops the test before end() - 3 could point ahead of the first record.
    ASSERT_GE(lis2.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lis2.end() - 3, lis2.end()), (std::vector<std::string>{"", "", ""}));
}

TEST_F(FrameTest, BannerWithoutRuleLineForOtherPrograms) {
    write_records("qmsyst", {"VOZO", "STOP"});
    KEPROG("VOZO");
    const auto lis1 = unit_records(7);
    EXPECT_TRUE(has_run(lis1, {"", "", " ============ Program VOZO"}));
    EXPECT_EQ(test::count_of(lis1, " " + std::string(27, '=')), 0);
}

TEST_F(FrameTest, BannerWhileRecycling) {
    write_records("qmsyst", {"KIMBRA", "STOP"});
    RECYXX.NRECYR = 3;
    RECYXX.NRECYS = 1;
    RECYXX.NRECYT = 12;
    // the road above the kernel names set 2
    install_banner_set([] { return int32_t{2}; });
    KEPROG("KIMBRA");
    // Takes the callback out again, so that a later test in the same process does not get a set
    // number in its banner.
    install_banner_set(nullptr);
    const auto lis1 = unit_records(7);
    // NRECYR gives the 3 before the slash; NRECYS 1 and NRECYT 12 appear together as 112 behind
    // it.
    EXPECT_TRUE(has_run(lis1, {"", "", " ============ Program KIMBRA" + std::string(10, ' ') + "IPAT= 2" +
                                           std::string(4, ' ') + "[cycle  3 / 112]",
                               ""}));
    // KIMBRA gets the rule line outside recycling, so here it is the cycle state that suppresses
    // it.
    EXPECT_EQ(test::count_of(lis1, " " + std::string(27, '=')), 0);
}

// The largest queue that is accepted. One more record behind the head leads to the stop in
// QueueBeyondTheBuffer.
TEST_F(FrameTest, QueueAtBufferCapacity) {
    std::vector<std::string> q = {"ZEBO"};
    for (int i = 0; i < 1398; ++i) q.push_back("VOZO");
    q.push_back("STOP");  // 1399 records behind the head
    write_records("qmsyst", q);
    KEPROG("ZEBO");
    const auto left = file_records("qmsyst");
    ASSERT_EQ(left.size(), 1399u);
    EXPECT_EQ(left.back(), "STOP");
}

TEST_F(FrameTest, EndStepClosesDataUnitsAndReturns) {
    write_records("qmsyst", {"ORIENT", "STOP"});
    KEPROG("ORIENT");
    SYSTA.key(KeyWord::IDOKA) = 8;  // a print level left by a parameter reader
    test::write_file("atoms", "ATOMS X\n");
    int32_t KINQ = 0;
    FILINQ(3, "ATOMS", Form::Formatted, Access::Input, KINQ);
    FILINQ(14, "ATMOD", Form::Formatted, Access::Output, KINQ);
    // Gives the output file a record, so the check after KEPROX can tell that closing the unit
    // kept its contents.
    Units::instance().write_record(14, "ATMOD");
    KEPROX();
    // The end step replaces the leftover 8 by 17.
    EXPECT_EQ(SYSTA.key(KeyWord::IDOKA), 17);
    Units& u = Units::instance();
    EXPECT_FALSE(u.connected(3));
    EXPECT_FALSE(u.connected(14));
    EXPECT_EQ(file_records("atoms"), std::vector<std::string>{"ATOMS X"});
    EXPECT_EQ(file_records("atmod"), std::vector<std::string>{"ATMOD"});
    // Only the data units 3 and 14 are closed; these five must stay connected after the end step.
    for (int unit : {7, 8, 9, 24, 25}) EXPECT_TRUE(u.connected(unit)) << unit;
    EXPECT_TRUE(has_run(unit_records(8), {"", " End of program ORIENT", " " + std::string(46, '='), "", ""}));
}

TEST(FrameEnd, MinusSeventeenEndsTheRun) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_records("qmsyst", {"ZEBO", "QMMAIN", "STOP"});
    bool returned = false;
    // run_program turns the end of the run into a status, so the test can go on and check it. The
    // flag stays false because KEPROX does not come back to the lambda when IDOKA is -17.
    const int status = run_program([&] {
        KEPROG("ZEBO");
        SYSTA.key(KeyWord::IDOKA) = -17;
        KEPROX();
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(status, kExitNormal);
    EXPECT_TRUE(has_run(console.lines(), {" End of TORMEX  -  bye-bye"}));
}

// Runs KEPROG("QMMAIN") against a given queue and expects an error stop with this message and
// number. A null queue writes no qmsyst at all, while an empty vector writes one without records.
void expect_queue_stop(const std::vector<std::string>* queue, const std::string& message, int key_line_width = 6,
                       int key = 152) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    if (queue != nullptr) write_records("qmsyst", *queue);
    const int status = run_program([] { KEPROG("QMMAIN"); });
    EXPECT_EQ(status, kExitErrorStop);
    const auto lines = console.lines();
    EXPECT_TRUE(has_run(lines, {" ERROR : " + message})) << console.output();
    std::string number = std::to_string(key);
    // The number is right-aligned in key_line_width columns, so 152 in width 6 has three blanks
    // before it. The width must not be smaller than the number of digits.
    EXPECT_TRUE(has_run(lines, {" ERROR NUMBER" + std::string(key_line_width - number.size(), ' ') + number}));
}

TEST(FrameStop, NoQueue) { expect_queue_stop(nullptr, "No qmsyst file"); }

// QMMAIN stands second in this queue, which is not enough: only the head is compared.
TEST(FrameStop, QueueForAnotherProgram) {
    const std::vector<std::string> q = {"VOZO", "QMMAIN", "STOP"};
    expect_queue_stop(&q, " Incorrect qmsyst file");
}

// An empty queue file stops with the message for a wrong head, not the one for a missing file.
TEST(FrameStop, EmptyQueue) {
    const std::vector<std::string> q;
    expect_queue_stop(&q, " Incorrect qmsyst file");
}

// With 1400 records behind the head the queue is one over the limit, and the stop has its own
// number, 801 instead of 152.
TEST(FrameStop, QueueBeyondTheBuffer) {
    std::vector<std::string> q = {"QMMAIN"};
    for (int i = 0; i < 1400; ++i) q.push_back("VOZO");
    expect_queue_stop(&q, "qmsyst too big", 6, 801);
}

}  // namespace
}  // namespace tormex::program_frame_test
