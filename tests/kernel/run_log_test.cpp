// The run log: creating and appending entries, and finding the last entry that holds a word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/registers.hpp"
#include "kernel/run_end.hpp"
#include "kernel/run_log.hpp"
#include "kernel/spool.hpp"
#include "kernel/units.hpp"
#include "test_support.hpp"

namespace tormex {
namespace {

using test::file_records;
using test::has_run;
using test::unit_records;
using test::write_records;

constexpr int32_t kUnit = 1;

struct RunLogTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    void SetUp() override {
        SYSTB.CCODE = "ABC12";
        SYSTB.PROGNM = "QMSTART";
    }
    void append(const std::string& text) {
        SYSTB.CHOUT = text;
        LOGWR(kUnit);
        Units::instance().close(kUnit, true);
    }
};

const std::string kHeader = "QMLOG ABC12   DATA FILE    DO NOT DESTROY";

TEST_F(RunLogTest, FirstEntryOfANewCompound) {
    append("RUN   1 entry text");
    EXPECT_EQ(file_records("qmlog"), (std::vector<std::string>{kHeader, "QMSTART  0  RUN   1", "-",
                                                               "QMSTART  0  RUN   1 entry text", "END", "END"}));
    EXPECT_EQ(SYSTA.KSTAT(13), 1);
    EXPECT_TRUE(SYSTB.CHOUT.is_blank());
    WR24();
    EXPECT_TRUE(has_run(unit_records(7), {"!  Welcome to TORMEX Wonderland"}));
}

TEST_F(RunLogTest, LaterEntriesReplaceTheEndRecords) {
    append("RUN   1");
    SYSTB.PROGNM = "QMMAIN";
    append("NREF 1200 SCALE 0.95");
    EXPECT_EQ(file_records("qmlog"),
              (std::vector<std::string>{kHeader, "QMSTART  0  RUN   1", "-", "QMSTART  0  RUN   1",
                                        "QMMAIN   0  NREF 1200 SCALE 0.95", "END", "END"}));
    // the next process writes its own separator before its first entry
    run_log_state = RunLogState{};
    SYSTA.KSTAT(13) = 7;
    append("RUN   2");
    const auto log = file_records("qmlog");
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.end()),
              (std::vector<std::string>{"QMMAIN   0  NREF 1200 SCALE 0.95", "-", "QMMAIN   0  RUN   2", "END", "END"}));
    EXPECT_EQ(SYSTA.KSTAT(13), 7);  // only a new log sets the run number
}

TEST_F(RunLogTest, EntryTextIsItsFirstSixtyColumns) {
    append(std::string(59, 'x') + "yz");
    const auto raw = test::read_lines("qmlog");
    ASSERT_EQ(raw.size(), 6u);
    EXPECT_EQ(raw[3], "QMSTART  0  " + std::string(59, 'x') + "y");
}

TEST_F(RunLogTest, NewLogWithBlankTextHoldsNoEndRecords) {
    append("");
    EXPECT_EQ(file_records("qmlog"), (std::vector<std::string>{kHeader, "QMSTART  0  RUN   1"}));
    append("RUN   2");
    EXPECT_EQ(file_records("qmlog"),
              (std::vector<std::string>{kHeader, "QMSTART  0  RUN   1", "-", "QMSTART  0  RUN   2", "END", "END"}));
    EXPECT_EQ(test::count_of(unit_records(7), " Warning: no END record found on the QMLOG file"), 1);
}

TEST_F(RunLogTest, BlankCompoundCodeWritesNothing) {
    SYSTB.CCODE.blank();
    SYSTB.CHOUT = "RUN   1";
    LOGWR(kUnit);
    EXPECT_FALSE(test::file_exists("qmlog"));
    EXPECT_FALSE(Units::instance().connected(kUnit));
    EXPECT_TRUE(SYSTB.CHOUT == "RUN   1");
}

const std::vector<std::string> kThreeRuns = {
    kHeader,
    "QMSTART  0  RUN   1",
    "-",
    "QMSTART  0  RUN   2",
    "QMMAIN   0  R2 0.31 NREF 880",
    "-",
    "QMSTART  0  RUN   3",
    "ZEBO     0  RUNNERS 4",
    "END",
    "QMSTART  0  RUN   9",
    "END",
};

TEST_F(RunLogTest, LastEntryHoldingTheWord) {
    write_records("qmlog", kThreeRuns);
    int32_t KLOG = 0;
    LOGRD(kUnit, "RUN", KLOG);
    EXPECT_EQ(KLOG, 2);
    EXPECT_EQ(SYSTA.NFNUM, 2);
    EXPECT_EQ(SYSTA.FNUM(1), 0.0f);
    EXPECT_EQ(SYSTA.FNUM(2), 3.0f);
    EXPECT_EQ(SYSTA.NLUSER(2), 1);
    EXPECT_TRUE(SYSTB.CHIN == "QMSTART  0  RUN   3");
    std::string next;
    ASSERT_TRUE(Units::instance().read_record(kUnit, next));
    EXPECT_EQ(next, "ZEBO     0  RUNNERS 4");
}

TEST_F(RunLogTest, WordsCompareOnTheirFirstSixCharacters) {
    write_records("qmlog", kThreeRuns);
    struct Case {
        const char* word;
        int32_t klog;
        const char* record;
    } cases[] = {
        {"QMLOG", 1, "QMLOG ABC12   DATA FILE    DO NOT DESTROY"},
        {"RUNNER", 2, "ZEBO     0  RUNNERS 4"},  // RUNNERS is cut to RUNNER
        {"R2", 2, "QMMAIN   0  R2 0.31 NREF 880"},
        {"UNNERS", 0, nullptr},  // a word inside another is no match
        {"0", 0, nullptr},       // numbers are not words
    };
    for (const Case& c : cases) {
        int32_t KLOG = -5;
        LOGRD(kUnit, c.word, KLOG);
        EXPECT_EQ(KLOG, c.klog) << c.word;
        if (c.record != nullptr) {
            EXPECT_TRUE(SYSTB.CHIN == c.record) << c.word;
        }
    }
    int32_t KLOG = 0;
    LOGRD(kUnit, "QMLOG", KLOG);
    EXPECT_TRUE(SYSTB.LIT(2) == "ABC12");
}

TEST_F(RunLogTest, MissingLogAndMissingEndMarker) {
    int32_t KLOG = 0;
    LOGRD(kUnit, "RUN", KLOG);
    EXPECT_EQ(KLOG, -1);
    EXPECT_FALSE(Units::instance().connected(kUnit));

    write_records("qmlog", {kHeader, "QMSTART  0  RUN   1", "QMSTART  0  RUN   4"});
    LOGRD(kUnit, "RUN", KLOG);
    EXPECT_EQ(KLOG, 2);
    EXPECT_EQ(SYSTA.FNUM(2), 4.0f);
    EXPECT_EQ(test::count_of(unit_records(7), " Warning: no END marker on the QMLOG file"), 1);
}

void expect_bad_log(const std::vector<std::string>& log, const std::string& words) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_records("qmlog", log);
    const int status = run_program([] {
        int32_t KLOG = 0;
        LOGRD(3, "RUN", KLOG);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), {" QMLOG searching for RUN",
                                          " Requested QMLOG incorrect; unit, name=    3" + words, ""}))
        << console.output();
    EXPECT_TRUE(has_run(console.lines(), {" ERROR NUMBER    -4"}));
}

TEST(RunLogStop, FirstRecordIsNoHeader) { expect_bad_log({"QMLOGX ABC12", "END"}, "QMLOGX ?? ABC12"); }
TEST(RunLogStop, EmptyLog) { expect_bad_log({}, "       ??"); }

}  // namespace
}  // namespace tormex
