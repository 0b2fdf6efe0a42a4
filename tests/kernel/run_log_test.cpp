// The run log: creating and appending entries, and finding the last entry that holds a word.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/run_log.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::run_log_test {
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
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 1);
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
    SYSTA.kstat(StatusWord::IRUN) = 7;
    append("RUN   2");
    const auto log = file_records("qmlog");
    ASSERT_EQ(log.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(log.begin() + 4, log.end()),
              (std::vector<std::string>{"QMMAIN   0  NREF 1200 SCALE 0.95", "-", "QMMAIN   0  RUN   2", "END", "END"}));
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 7);  // only a new log sets the run number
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
    EXPECT_EQ(test::count_of(unit_records(7), " Warning: no END record found on the qmlog file"), 1);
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
    EXPECT_EQ(test::count_of(unit_records(7), " Warning: no END marker on the qmlog file"), 1);
}

// A damaged line of the log is passed over and named once, however often the log is read; the
// next entry writes the log without it and keeps every other line.
TEST_F(RunLogTest, DamagedLinePassedOver) {
    std::string bytes;
    for (const std::string& r : kThreeRuns) bytes += r + "\n";
    bytes.replace(bytes.find("ZEBO"), 4, std::string("ZE\0O", 5));
    test::write_file("qmlog", bytes);
    int32_t KLOG = 0;
    LOGRD(kUnit, "RUN", KLOG);
    EXPECT_EQ(KLOG, 2);
    EXPECT_EQ(SYSTA.FNUM(2), 3.0f);
    LOGRD(kUnit, "QMLOG", KLOG);
    append("RUN  10");
    std::vector<std::string> want = kThreeRuns;
    want.erase(want.begin() + 7, want.end());  // the damaged line and everything from the first END
    for (const char* r : {"-", "QMSTART  0  RUN  10", "END", "END"}) want.emplace_back(r);
    EXPECT_EQ(file_records("qmlog"), want);
    WR24();
    EXPECT_EQ(test::count_of(unit_records(7), "!  File qmlog: line 8 (a NUL byte) passed over"), 1);
}

// A link under the name qmlog is no log of this folder: it is not read (here it points to a file
// that is no log at all, which would stop the run), it goes, and the screen says so; what it
// pointed to stays as it was.
TEST_F(RunLogTest, LinkIsNotRead) {
    test::write_file("elsewhere", "a file of the user\n");
    std::filesystem::create_symlink("elsewhere", "qmlog");
    int32_t KLOG = 0;
    LOGRD(kUnit, "RUN", KLOG);
    EXPECT_EQ(KLOG, -1);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("qmlog")));
    EXPECT_EQ(test::file_bytes("elsewhere"), "a file of the user\n");
    WR24();
    EXPECT_EQ(test::count_of(unit_records(7), "!  File qmlog was a symbolic link: replaced by a new file"), 1);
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
}  // namespace tormex::run_log_test
