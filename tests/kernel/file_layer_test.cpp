// The file layer: disk names, the existence test, open with checks, close and delete.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <filesystem>

#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::file_layer_test {
namespace {

using test::file_exists;
using test::read_lines;
using test::write_file;
using Lines = std::vector<std::string>;

std::string disk_name(std::string_view type_word, std::string_view code) {
    SYSTB.CCODE = code;
    FStr<64> name = type_word;
    FILINX(name);
    return name.str();
}

TEST(FileLayer, DiskNamesOfTypeWords) {
    struct Case {
        const char* word;
        const char* code;
        const char* name;
    };
    const Case cases[] = {
        {"Hkl", "XY1", "xy1.hkl"},
        {"HKL", "ABC12", "abc12.hkl"},
        {"HKL", "", "hkl"},
        {"HKLF", "XY1", "hklf"},            // not one of the compound-named words
        {"ATOMSXYZ", "XY1", "atomsx"},      // six characters count
        {" HKL", "XY1", " hkl"},            // a leading blank stays and defeats the compound rule
        {"SPF", "Ab_9-z", "ab_9-z.spf"},
        {"CIF", "C6", "c6.cif"},
        {"INS", "C6", "c6.ins"},
        {"RES", "C6", "c6.res"},
        {"$XQXR$", "C6", "$xqxr$"},
        {"ins", "C6", "c6.ins"},            // the case of the word does not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " / " + c.code);
        const std::string got = disk_name(c.word, c.code);
        EXPECT_EQ(got.size(), 64u);
        EXPECT_EQ(std::string(rtrim_view(got)), c.name);
    }
}

TEST(FileLayer, UsableCompoundCodes) {
    struct Case {
        const char* code;
        bool usable;
    };
    const Case cases[] = {{"ABC12", true},  {"ab_-9", true},   {"X", true},       {"", false},
                          {"A.B", false},   {"../X", false},  {"A/B", false},    {"A B", false},
                          {" AB", false},   {"A$", false},    {"\xC3\x84", false}, {"ABCDEF", true},
                          {"ABCDEFG", false}, {"9AB", false}, {"_AB", false},    {"-AB", false}};
    for (const Case& c : cases) EXPECT_EQ(is_usable_compound_code(c.code), c.usable) << c.code;
    EXPECT_EQ(compound_code_fault("CU3182X"), "more than 6 characters");
    EXPECT_EQ(compound_code_fault("1ABC"), "the first character is not a letter");
    EXPECT_EQ(compound_code_fault("A.B"), "only letters, digits, _ and - may stand in a code");
}

// A code that would put a point or a slash into a disk name ends the run through the quit stop
// before any such name is made; words that do not carry the code are not affected.
TEST(FileLayer, UnusableCompoundCodeIsRefused) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    std::string atoms_name;
    const int status = run_program([&] {
        WR24();
        SYSTB.CCODE = "../X";
        atoms_name = disk_name("ATOMS", "../X");
        int32_t KINQ = 0;
        FILINQ(11, "HKL", Form::Formatted, Access::Output, KINQ);
        ADD_FAILURE() << "the open must not return";
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(std::string(rtrim_view(atoms_name)), "atoms");
    const Lines lines = console.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
              (Lines{" NOT ACCEPTED: ../X is not a valid compound code", " (only letters, digits, _ and - may stand in a code)"}));
    EXPECT_FALSE(file_exists(dir.path() / "../x.hkl"));
    EXPECT_FALSE(file_exists(dir.path() / "lis3"));
    EXPECT_FALSE(Units::instance().connected(11));
}

TEST(FileLayer, ExistenceTest) {
    test::TempWorkDir dir;
    SYSTB.CCODE = "C1";
    int32_t KINQ = 99;
    FILTES("ATOMS", KINQ);
    EXPECT_EQ(KINQ, -1);
    write_file(dir.path() / "atoms", "ATOMS C1\n");
    FILTES("ATOMS", KINQ);
    EXPECT_EQ(KINQ, 0);
    FILINQ(2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    FILTES("ATOMS", KINQ);
    EXPECT_EQ(KINQ, 2);
    write_file(dir.path() / "c1.hkl", "1 0 0\n");
    FILTES("hkl", KINQ);
    EXPECT_EQ(KINQ, 0);
}

// A user's input file is found under a name that differs in letter case only, when nothing has
// the disk name itself: for reading, the existence test and the connection. It is never erased
// or written: the program's files keep their names. The program's own files are not looked for
// so, and a folder of such a name is no file.
TEST(FileLayer, UserInputFileInOtherLetterCase) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    SYSTB.CCODE = "ZZ";
    write_file(dir.path() / "ZZ.INS", "TITL upper\n");
    write_file(dir.path() / "ATOMS", "ATOMS ZZ upper\n");
    write_file(dir.path() / "CONDA", "CONDA upper\n");
    std::filesystem::create_directory(dir.path() / "Zz.hkl");
    EXPECT_EQ(input_disk_name("INS"), "ZZ.INS");
    EXPECT_EQ(input_disk_name("CONDA"), "conda");
    EXPECT_EQ(input_disk_name("HKL"), "zz.hkl");
    int32_t KINQ = 99;
    FILTES("INS", KINQ);
    EXPECT_EQ(KINQ, 0);
    FILTES("CONDA", KINQ);
    EXPECT_EQ(KINQ, -1);
    FILTES("HKL", KINQ);
    EXPECT_EQ(KINQ, -1);
    FILINQ(2, "INS", Form::Formatted, Access::Input, KINQ);
    EXPECT_EQ(KINQ, 0);
    std::string record;
    ASSERT_TRUE(u.read_record(2, record));
    EXPECT_EQ(record, "TITL upper");
    FILTES("INS", KINQ);
    EXPECT_EQ(KINQ, 2);
    KERASE("INS");
    EXPECT_TRUE(u.connected(2));
    FILCLO(2, Disposition::Keep);
    KERASE("INS");
    KERASE("ATOMS");
    EXPECT_TRUE(file_exists(dir.path() / "ZZ.INS"));
    EXPECT_TRUE(file_exists(dir.path() / "ATOMS"));
    FILINQ(3, "ATOMS", Form::Formatted, Access::Output, KINQ);
    EXPECT_EQ(KINQ, -1);
    u.write_record(3, "ATOMS ZZ new");
    FILCLO(3, Disposition::Keep);
    EXPECT_EQ(read_lines(dir.path() / "atoms"), Lines{"ATOMS ZZ new"});
    EXPECT_EQ(read_lines(dir.path() / "ATOMS"), Lines{"ATOMS ZZ upper"});
    // now the disk name itself is there, and it wins
    EXPECT_EQ(input_disk_name("ATOMS"), "atoms");
    // a link under the disk name wins too, even one that points nowhere
    std::filesystem::create_symlink("nowhere", dir.path() / "zz.ins");
    EXPECT_EQ(input_disk_name("INS"), "zz.ins");
    FILINQ(2, "INS", Form::Formatted, Access::Input, KINQ);
    EXPECT_EQ(KINQ, -1);
}

// Two names of other letter case and none of the disk name: the run ends naming both.
TEST(FileLayer, TwoUserInputFilesInOtherLetterCaseAreRefused) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_file(dir.path() / "CRYSIN", "CRYSIN ZZ\n");
    write_file(dir.path() / "Crysin", "CRYSIN ZZ\n");
    const int status = run_program([&] {
        WR24();
        SYSTB.PROGNM = "CRYSDA";
        int32_t KINQ = 0;
        FILTES("CRYSIN", KINQ);
        ADD_FAILURE() << "the test must not return";
    });
    EXPECT_EQ(status, kExitErrorStop);
    const Lines qmstop = read_lines(dir.path() / "qmstop");
    ASSERT_GE(qmstop.size(), 6u);
    EXPECT_EQ(Lines(qmstop.begin() + 3, qmstop.begin() + 6),
              (Lines{" ERROR : Files CRYSIN and Crysin both stand for crysin",
                     " ERROR STOP IN CRYSDA" + std::string(19, ' ') + "MODULE FILINQ",
                     " Their names differ in letter case only: keep one of them"}));
    EXPECT_TRUE(file_exists(dir.path() / "CRYSIN"));
    EXPECT_TRUE(file_exists(dir.path() / "Crysin"));
}

// The open table: what is connected for each key, with and without the file.
TEST(FileLayer, OpenTable) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    struct Case {
        Access key;
        bool exists;
        int32_t kinq;
        bool connected;
        bool scratch;
    };
    const Case cases[] = {
        {Access::Input, true, 0, true, false},   {Access::Output, true, 0, true, false},
        {Access::Scratch, true, 0, true, true},  {Access::Input, false, -1, false, false},
        {Access::Output, false, -1, true, false}, {Access::Scratch, false, -1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(access_word(c.key)) + (c.exists ? " existing" : " missing"));
        std::error_code ec;
        std::filesystem::remove(dir.path() / "conda", ec);
        if (c.exists) write_file(dir.path() / "conda", "OLD 1\nOLD 2\n");
        int32_t KINQ = 5;
        FILINQ(4, "CONDA", Form::Formatted, c.key, KINQ);
        EXPECT_EQ(KINQ, c.kinq);
        EXPECT_EQ(u.connected(4), c.connected);
        if (c.connected) {
            EXPECT_EQ(u.is_scratch(4), c.scratch);
            EXPECT_EQ(u.position(4), 0);
            EXPECT_EQ(u.record_count(4), c.exists && !c.scratch ? 2 : 0);
        }
        FILCLO(4, Disposition::Keep);
        // a scratch open neither reads nor changes the named file, and INPUT creates nothing
        if (c.exists) {
            EXPECT_EQ(read_lines(dir.path() / "conda"), (Lines{"OLD 1", "OLD 2"}));
        } else {
            EXPECT_EQ(file_exists(dir.path() / "conda"), c.key == Access::Output);
        }
    }
}

TEST(FileLayer, OutputKeepsContentUntilFirstWrite) {
    test::TempWorkDir dir;
    write_file(dir.path() / "attem", "SET 1\nEND\n");
    int32_t KINQ = 0;
    FILINQ(10, "ATTEM", Form::Formatted, Access::Output, KINQ);
    EXPECT_EQ(KINQ, 0);
    Units& u = Units::instance();
    std::string rec;
    ASSERT_TRUE(u.read_record(10, rec));
    EXPECT_EQ(rec, "SET 1");
    u.rewind(10);
    u.write_record(10, "NEW");
    FILCLO(10, Disposition::Keep);
    EXPECT_EQ(read_lines(dir.path() / "attem"), Lines{"NEW"});
}

TEST(FileLayer, ReopenAndInputOfMissingFileCloseThePreviousFile) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    write_file(dir.path() / "atoms", "A\nB\n");
    int32_t KINQ = 0;
    FILINQ(2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    std::string rec;
    u.read_record(2, rec);
    u.read_record(2, rec);
    // the same file on the same unit: closed and connected again at its start
    FILINQ(2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    EXPECT_EQ(KINQ, 0);
    EXPECT_EQ(u.position(2), 0);
    // a missing file for input: the unit ends up unconnected, the earlier file stays
    FILINQ(2, "ATMOD", Form::Formatted, Access::Input, KINQ);
    EXPECT_EQ(KINQ, -1);
    EXPECT_FALSE(u.connected(2));
    EXPECT_TRUE(file_exists(dir.path() / "atoms"));
}

TEST(FileLayer, CloseKeepDeleteAndConsoleUnits) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    int32_t KINQ = 0;
    FILINQ(3, "CRYSDA", Form::Formatted, Access::Output, KINQ);
    u.write_record(3, "CRYSDA");
    FILCLO(3, Disposition::Keep);
    EXPECT_EQ(read_lines(dir.path() / "crysda"), Lines{"CRYSDA"});
    FILINQ(3, "CRYSDA", Form::Formatted, Access::Input, KINQ);
    FILCLO(3, Disposition::Delete);
    EXPECT_FALSE(file_exists(dir.path() / "crysda"));
    // not connected: nothing happens; the console and screen-spool units are never closed
    FILCLO(12, Disposition::Keep);
    u.open_scratch(9, Form::Formatted);
    FILCLO(9, Disposition::Delete);
    FILCLO(5, Disposition::Keep);
    FILCLO(6, Disposition::Delete);
    EXPECT_TRUE(u.connected(9));
}

TEST(FileLayer, EraseByTypeWord) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    KERASE("MERCUR");  // no file: nothing
    // connected to a unit: that unit is closed with delete
    int32_t KINQ = 0;
    FILINQ(12, "SCHAKL", Form::Formatted, Access::Output, KINQ);
    u.write_record(12, "x");
    KERASE("SCHAKL");
    EXPECT_FALSE(u.connected(12));
    EXPECT_FALSE(file_exists(dir.path() / "schakl"));
    // not connected: unit 19 is closed first and keeps its file
    write_file(dir.path() / "binfc", "data");
    write_file(dir.path() / "atold", "A\n");
    FILINQ(19, "ATOLD", Form::Formatted, Access::Output, KINQ);
    u.rewind(19);
    u.write_record(19, "B");
    KERASE("BINFC");
    EXPECT_FALSE(file_exists(dir.path() / "binfc"));
    EXPECT_FALSE(u.connected(19));
    EXPECT_EQ(read_lines(dir.path() / "atold"), Lines{"B"});
}

// The failing opens end in the error stop; the report is checked through qmstop.
struct OpenFailure {
    const char* name;
    int32_t unit;
    Access key;
    Form form;
    std::string message;  // the message that KERROR received
    std::string report;   // the report line after the error-stop line
};

class FilinqFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(FilinqFailure, EndsInErrorStop) {
    const OpenFailure& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_file(dir.path() / "binfc", std::string("\x08\0\0\0abcdefgh\x08\0\0\0", 16));
    const int status = run_program([&] {
        WR24();
        SYSTB.PROGNM = "QMMAIN";
        int32_t KINQ = 0;
        FILINQ(12, "BINFC", Form::Unformatted, Access::Input, KINQ);  // connected on 12 for the -4 case
        FILINQ(c.unit, "BINFC", c.form, c.key, KINQ);
        ADD_FAILURE() << "the open must not return";
    });
    EXPECT_EQ(status, kExitErrorStop);
    const Lines qmstop = read_lines(dir.path() / "qmstop");
    ASSERT_GE(qmstop.size(), 6u);
    EXPECT_EQ(Lines(qmstop.begin() + 3, qmstop.begin() + 6),
              (Lines{" ERROR : " + c.message, " ERROR STOP IN QMMAIN" + std::string(19, ' ') + "MODULE FILINQ",
                     c.report}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilinqFailure,
    ::testing::Values(
        OpenFailure{"OtherUnit", 11, Access::Input, Form::Unformatted, " File error: file, KINQQ, IUNIT = BINFC  12 11",
                    " ERROR NUMBER    -4"},
        OpenFailure{"UnitZero", 0, Access::Input, Form::Formatted, "Programmers error in call params", " ERROR NUMBER   148"},
        OpenFailure{"UnitThirty", 30, Access::Input, Form::Formatted, "Programmers error in call params",
                    " ERROR NUMBER   148"},
        OpenFailure{"FormMismatch", 12, Access::Input, Form::Formatted, " File binfc refused: a NUL byte in line 1",
                    " File binfc refused: a NUL byte in line 1"}),
    [](const ::testing::TestParamInfo<OpenFailure>& i) { return std::string(i.param.name); });

// The call error also names the unit, the disk name and the key on the console.
TEST(FileLayer, CallErrorLine) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    run_program([] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(30, "ATOMS", Form::Formatted, Access::Output, KINQ);
    });
    const Lines lines = console.lines();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(Lines(lines.begin() + 3, lines.begin() + 6),
              (Lines{"", " ERROR in call FILINQ ( 30 atoms  OUTPUT)", ""}));
}

// The form mismatch also leaves its detail lines in the main listing.
TEST(FileLayer, FormMismatchDetailInMainListing) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_file(dir.path() / "condat", "TEXT\n");
    const int status = run_program([&] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(13, "CONDAT", Form::Unformatted, Access::Input, KINQ);
    });
    EXPECT_EQ(status, kExitErrorStop);
    const Lines lis1 = read_lines(dir.path() / "lis1");
    const std::string full = (dir.path() / "condat").string();
    const Lines want = {
        " ERROR : The requested I/O-access mode for an already existing file",
        " ERROR ! does not match the allowed I/O-access mode for this file as",
        " ERROR ! found by INQUIRE for filenm: condat" + std::string(18, ' ') + "Unit nr: 13",
        " ERROR ! Requested mode: UNFORMATTED     UNFORMATTED mode allowed: NO",
        " ERROR : Full file name: " + full.substr(0, 63),
    };
    ASSERT_GE(lis1.size(), want.size());
    EXPECT_EQ(Lines(lis1.begin(), lis1.begin() + 5), want);
    EXPECT_EQ(read_lines(dir.path() / "qmstop").at(5), " File condat refused: not a file of unformatted records");
}

// The same damaged file, opened for output (a work file cut short by an earlier run, say), takes
// no run down: it goes, a new file takes its place, and the screen says which and why.
TEST(FileLayer, DamagedUnformattedFileReplacedByOutput) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    write_file(dir.path() / "binfft", "TEXT\n");
    int32_t KINQ = 0;
    const int status = run_program([&] {
        WR24();
        FILINQ(16, "BINFFT", Form::Unformatted, Access::Output, KINQ);
        Units::instance().write_record(16, "ab");
        WR24();
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(KINQ, -1);
    const Lines lines = console.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), " File binfft was damaged (broken records): replaced by a new file"),
              lines.end())
        << console.output();
    EXPECT_EQ(test::file_bytes(dir.path() / "binfft"), std::string("\x02\0\0\0ab\x02\0\0\0", 10));
}

// A failing connect writes its detail lines into the main listing and ends in the error stop
// with the disk name and the reason.
TEST(FileLayer, FailingConnectOfExistingName) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    std::filesystem::create_directory(dir.path() / "attem");
    const int status = run_program([&] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(10, "ATTEM", Form::Formatted, Access::Output, KINQ);
    });
    EXPECT_EQ(status, kExitErrorStop);
    const Lines lis1 = read_lines(dir.path() / "lis1");
    const Lines want = {" ERROR : Transmission error during execution of OPEN statement",
                        " ERROR ! on an already existing file, option OUTPUT",
                        " ERROR ! Unit nr: 10    Filenm: attem" + std::string(19, ' ') + " Error code:" +
                            edit_I(EISDIR, 5)};
    ASSERT_GE(lis1.size(), 3u);
    EXPECT_EQ(Lines(lis1.begin(), lis1.begin() + 3), want);
    EXPECT_EQ(read_lines(dir.path() / "qmstop").at(5), " File attem refused: a directory");
}

}  // namespace
}  // namespace tormex::file_layer_test
