// Reading control-data blocks: the grammar of conda, its consumption and write-back, and the
// error stops of the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/control_data.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::control_data_test {
namespace {

using test::file_exists;
using test::file_records;
using test::unit_records;
using test::write_records;

// Drives RDCOND over small conda files and checks both the KEND values it returns and the file it
// leaves. The first call looks for the PROGRAM record of the wanted block and gives 1; later calls
// give the place of each keyword in the list, and 0 at the end of the block. A block that is not
// there gives -1, and a missing or empty file -2. Reading a block consumes it: the records behind
// it are written back under the header, or the file is deleted when none are left. Unit 4, the
// compound code in SYSTB and the parser registers carry state from call to call.
constexpr int32_t kUnit = 4;
// The first word names the program and the others are its keywords, so the order fixes the values
// of KEND: GRID is 2, PEAKS 3 and SCALE 4.
const FArray<FStr<6>, 4> kVozo = {"VOZO", "GRID", "PEAKS", "SCALE"};
const FArray<FStr<6>, 3> kQmmain = {"QMMAIN", "OPTION", "CYCLES"};

// Calls RDCOND until the block ends (or is not found), collecting every KEND.
std::vector<int32_t> read_block(FSpan<const FStr<6>> L, int32_t LMAX) {
    std::vector<int32_t> kends;
    int32_t KEND = 0;
    RDCOND(kUnit, L, LMAX, KEND);
    kends.push_back(KEND);
    // Anything but 1 means that no block was opened, so there are no keywords to ask for.
    if (KEND != 1) return kends;
    do {
        RDCOND(kUnit, L, LMAX, KEND);
        // The limit of 100 values ends the loop even if the reader never reports the end of the
        // block.
        kends.push_back(KEND);
    } while (KEND > 0 && kends.size() < 100);
    return kends;
}

// No END stands between the blocks: the PROGRAM VOZO record itself closes the block of QMMAIN.
const std::vector<std::string> kTwoBlocks = {
    "CONDA ABC12 written by QMSTAR",
    "PROGRAM QMMAIN 1",
    "OPTION 1",
    "CYCLES 3",
    "PROGRAM VOZO",
    "GRID 0.3",
    "PEAKS 40",
    "FINISH",
};

struct ConductTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The reader compares this code with the one in the header, so it has to match the files
    // written by the tests.
    void SetUp() override { SYSTB.CCODE = "ABC12"; }
};

TEST_F(ConductTest, HeaderAndFinishOnlyIsEmptyAndDeleted) {
    write_records("conda", {"CONDA ABC12", "FINISH"});
    EXPECT_EQ(read_block(kVozo, 4), std::vector<int32_t>{-2});
    EXPECT_FALSE(file_exists("conda"));
    // WR24 is called before the records of unit 7 are read, as the note is looked for there and
    // not in unit 8.
    WR24();
    EXPECT_TRUE(test::has_run(unit_records(7), {"!  Empty conda file ......"}));
}

TEST_F(ConductTest, MissingFileGivesMinusTwoAndANote) {
    EXPECT_EQ(read_block(kVozo, 4), std::vector<int32_t>{-2});
    EXPECT_EQ(test::count_of(unit_records(8), " Control data file: ABC12  conda not present"), 1);
}

TEST_F(ConductTest, TitleIsPassedOverAndTheLastBlockDeletesTheFile) {
    write_records("conda", {"CONDA ABC12", "TITLE a test structure", "PROGRAM VOZO", "GRID 0.3",
                            "REMARK skipped", "", "scale 2.5", "PEAKS 40", "FINISH"});
    // The values follow the order in the file, not in the list: PROGRAM 1, GRID 2, scale 4, PEAKS
    // 3, then 0 at FINISH. REMARK and the blank record give no value, and lower case is accepted.
    EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 2, 4, 3, 0}));
    EXPECT_FALSE(file_exists("conda"));
    const auto lis2 = unit_records(8);
    EXPECT_TRUE(test::has_run(lis2, {"", " Input control data file  conda"}));
    EXPECT_TRUE(test::has_run(lis2, {" Input from control data file conda for compound ABC12",
                                     " Input: GRID 0.3", " Input: scale 2.5", " Input: PEAKS 40"}));
}

TEST_F(ConductTest, KeywordRecordStandsInTheParserRegisters) {
    write_records("conda", {"CONDA ABC12", "PROGRAM VOZO EXTRA 7", "PEAKS 40 2.5", "FINISH"});
    int32_t KEND = 0;
    RDCOND(kUnit, kVozo, 4, KEND);
    ASSERT_EQ(KEND, 1);
    // PROGRAM and VOZO are words 1 and 2, so the first extra word is number 3; the 7 is kept apart
    // as the first number.
    EXPECT_TRUE(SYSTB.LIT(3) == "EXTRA");  // further words of the PROGRAM record
    EXPECT_EQ(SYSTA.FNUM(1), 7.0f);
    // This call replaces the registers, so a caller has to use the extras of the PROGRAM record
    // before it asks for the first keyword.
    RDCOND(kUnit, kVozo, 4, KEND);
    ASSERT_EQ(KEND, 3);
    EXPECT_EQ(SYSTA.NFNUM, 2);
    EXPECT_EQ(SYSTA.FNUM(2), 2.5f);
    EXPECT_TRUE(SYSTB.CHIN == "PEAKS 40 2.5");
}

TEST_F(ConductTest, SecondBlockReadPassesOverTheFirst) {
    write_records("conda", kTwoBlocks);
    // The QMMAIN block that was passed over is dropped together with the one that was read.
    // Programs must therefore read their blocks in file order.
    EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 2, 3, 0}));
    // only the header and FINISH were left: the file is gone, and the next program finds none
    EXPECT_FALSE(file_exists("conda"));
    EXPECT_EQ(read_block(kQmmain, 3), std::vector<int32_t>{-2});
}

TEST_F(ConductTest, FirstBlockReadLeavesTheRest) {
    write_records("conda", kTwoBlocks);
    // The third record that ends this block, PROGRAM VOZO, is also the start of the next one, so
    // it has to be written back.
    EXPECT_EQ(read_block(kQmmain, 3), (std::vector<int32_t>{1, 2, 3, 0}));
    ASSERT_TRUE(file_exists("conda"));
    EXPECT_EQ(file_records("conda"), (std::vector<std::string>{"CONDA ABC12 written by QMSTAR", "PROGRAM VOZO",
                                                               "GRID 0.3", "PEAKS 40", "FINISH"}));
    // the unit stays open, and the next program reads its block from the shortened file
    EXPECT_TRUE(Units::instance().connected(kUnit));
    EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_FALSE(file_exists("conda"));
}

TEST_F(ConductTest, WhatEndsABlockAndWhatStays) {
    struct Case {
        std::vector<std::string> file;
        std::vector<std::string> left;  // empty: the file is deleted
    } cases[] = {
        // a block that ends at the end of the file leaves the header alone
        {{"CONDA ABC12", "PROGRAM VOZO", "GRID 1"}, {}},
        // END and TITLE end the block and are dropped; what follows stays
        {{"CONDA ABC12", "PROGRAM VOZO", "GRID 1", "END", "PROGRAM QMMAIN", "FINISH"},
         {"CONDA ABC12", "PROGRAM QMMAIN", "FINISH"}},
        {{"CONDA ABC12", "PROGRAM VOZO", "TITLE x", "REMARK kept", "FINISH"},
         {"CONDA ABC12", "REMARK kept", "FINISH"}},
        // BATCH ends the block and stays; records behind FINISH are dropped
        {{"CONDA ABC12", "PROGRAM VOZO", "GRID 1", "BATCH", "PROGRAM QMMAIN", "FINISH", "PROGRAM ZEBO"},
         {"CONDA ABC12", "BATCH", "PROGRAM QMMAIN", "FINISH"}},
        // a block closed by STOP at once
        {{"CONDA ABC12", "PROGRAM VOZO", "STOP", "junk"}, {}},
    };
    // Only the last value is checked, because the cases differ in the number of keywords before
    // the 0.
    for (const Case& c : cases) {
        write_records("conda", c.file);
        const auto kends = read_block(kVozo, 4);
        EXPECT_EQ(kends.back(), 0) << c.file.size();
        if (c.left.empty()) {
            EXPECT_FALSE(file_exists("conda")) << c.file.size();
        } else {
            // The unit stays open when records are left, so it is closed here before the file is
            // compared and the next case writes its own.
            Units::instance().close(kUnit, true);
            EXPECT_EQ(file_records("conda"), c.left);
        }
    }
}

TEST_F(ConductTest, EndAfterTheHeaderIsNotEmpty) {
    write_records("conda", {"CONDA ABC12", "END", "PROGRAM VOZO", "GRID 1", "FINISH"});
    // An END ahead of the first PROGRAM record neither stops the search nor counts as an empty
    // file.
    EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 2, 0}));
    write_records("conda", {"CONDA ABC12", "END", "GRID 1"});
    // Without a matching PROGRAM record the answer is -1 and not -2, since the file does hold
    // records. It is closed and left as it was.
    EXPECT_EQ(read_block(kVozo, 4), std::vector<int32_t>{-1});
    EXPECT_FALSE(Units::instance().connected(kUnit));
    EXPECT_EQ(file_records("conda"), (std::vector<std::string>{"CONDA ABC12", "END", "GRID 1"}));
}

TEST_F(ConductTest, MissingBlockIsReportedTwicePerProcessOnly) {
    write_records("conda", kTwoBlocks);
    const FArray<FStr<6>, 1> zebo = {"ZEBO"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(read_block(zebo, 1), std::vector<int32_t>{-1});
    // The counter goes on with each miss, while the message is printed for the first two only.
    EXPECT_EQ(control_data_state.N295, 4);
    WR24();
    const auto lis1 = unit_records(7);
    EXPECT_EQ(test::count_of(lis1, " Requested record: PROGRAM ZEBO"), 2);
    EXPECT_EQ(test::count_of(lis1, " not found in conda file"), 2);
    // the file is untouched by the misses
    EXPECT_EQ(file_records("conda"), kTwoBlocks);
}

TEST_F(ConductTest, BlankRunCodeIsTakenFromTheHeader) {
    // With a blank code there is nothing to compare, so the code of the header is taken over, in
    // upper case.
    SYSTB.CCODE.blank();
    write_records("conda", {"CONDA xyz9", "PROGRAM VOZO", "FINISH"});
    // A block without keywords gives its 1 and then 0 at once.
    EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(SYSTB.CCODE == "XYZ9");
}

TEST_F(ConductTest, AbandonedBlockOfAnEndedProgramIsSearchedAgain) {
    write_records("conda", kTwoBlocks);
    int32_t KEND = 0;
    // Only the PROGRAM record is read, so the reader is left inside the QMMAIN block when the unit
    // is closed. The next call must search from the top; if it went on in the old block, it would
    // meet OPTION, which is no keyword of VOZO.
    RDCOND(kUnit, kQmmain, 3, KEND);
    ASSERT_EQ(KEND, 1);
    Units::instance().close(kUnit, true);  // the end step of the program closes unit 4
    EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 2, 3, 0}));
    EXPECT_FALSE(file_exists("conda"));
}

// An error stop inside RDCOND: the exit status and the message on the console.
struct StopCase {
    std::vector<std::string> file;
    std::string message;
};

void expect_stop(const StopCase& c) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    write_records("conda", c.file);
    // Inside run_program an error stop comes back as a status, so the test goes on and can look at
    // the console.
    const int status = run_program([] { read_block(kVozo, 4); });
    EXPECT_EQ(status, kExitErrorStop) << c.message;
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR : " + c.message})) << console.output();
}

// Words compare on all six characters: CONDAT is no header.
TEST(ConductStop, CondatIsNoHeader) { expect_stop({{"CONDAT ABC12", "FINISH"}, "ERROR on first record of conda file"}); }
TEST(ConductStop, HeaderWithoutCode) { expect_stop({{"CONDA", "FINISH"}, "ERROR on first record of conda file"}); }
// A file without any record fails as a bad header; it does not give the -2 of a file with just
// header and FINISH.
TEST(ConductStop, EmptyFile) { expect_stop({{}, "ERROR on first record of conda file"}); }
TEST(ConductStop, OtherCompoundCode) {
    expect_stop({{"CONDA OTHER", "FINISH"}, "ERROR: CCODE = ABC12  but on conda file it is OTHER"});
}

TEST(ConductStop, UnidentifiedControlCardAfterItsEcho) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    // GRIDS differs from GRID in its fifth character, and a longer word does not pass for the
    // keyword.
    write_records("conda", {"CONDA ABC12", "PROGRAM VOZO", "GRID 1", "GRIDS 2", "FINISH"});
    const int status = run_program([] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);  // as the start dialog connects lis2
        read_block(kVozo, 4);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR :  Unidentified control card"}));
    EXPECT_TRUE(test::has_run(file_records("qmstop"), {" Unidentified control card"}));
    const auto lis2 = file_records("lis2");
    // The bad record is echoed before it is rejected, so the listing shows GRIDS 2 right above the
    // message.
    EXPECT_TRUE(test::has_run(lis2, {" Input: GRID 1", " Input: GRIDS 2", "", "!", "!  ERROR :  Unidentified control card"}))
        << lis2.size();
}

// The argument counts what follows the block: PROGRAM QMMAIN, the REMARK records and FINISH. The
// loop adds two fewer than that number; for 5 it writes REMARK 2 to REMARK 4.
std::vector<std::string> long_file(int records_after_block) {
    std::vector<std::string> f = {"CONDA ABC12", "PROGRAM VOZO", "GRID 1", "PROGRAM QMMAIN"};
    for (int i = 2; i < records_after_block; ++i) f.push_back("REMARK " + std::to_string(i));
    f.push_back("FINISH");
    return f;
}

TEST(ConductStop, WriteBackCapacity) {
    {
        // The inner scope ends the first directory and console before the second pair is made.
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        SYSTB.CCODE = "ABC12";
        const auto f = long_file(1397);
        write_records("conda", f);
        EXPECT_EQ(read_block(kVozo, 4), (std::vector<int32_t>{1, 2, 0}));
        Units::instance().close(kUnit, true);
        const auto left = file_records("conda");
        // The 1397 records behind the block and the header make 1398, the largest file that is
        // written back here.
        ASSERT_EQ(left.size(), 1398u);
        EXPECT_EQ(left[1], "PROGRAM QMMAIN");
        EXPECT_EQ(left[2], "REMARK 2");
        EXPECT_EQ(left.back(), "FINISH");
    }
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    // One record more than in the first part is already too many, which places the limit exactly
    // between 1397 and 1398.
    const auto f = long_file(1398);
    write_records("conda", f);
    const int status = run_program([] { read_block(kVozo, 4); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR : CONDA too big"}));
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR NUMBER   801"}));
}

}  // namespace
}  // namespace tormex::control_data_test
