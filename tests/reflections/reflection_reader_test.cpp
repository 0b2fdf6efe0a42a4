// The reflection file reader: the search order, the program's own layout, the SHELX layout with
// its data code and index matrix (and CRYSIN kept in step), and the run-log entry. The CIF
// reflection loop has a file of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "reader_fixtures.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::reflection_reader_test {
namespace {

using test::fref;
using test::lines;
using test::read_pass;
using test::Reflection;
using test::shelx;
using test::write_file;

// Reads the run log as lines. The reader leaves the log connected on slot 1, so the unit is closed
// first, with Keep so that the file stays on disk; after that the log is free for the next pass.
std::vector<std::string> qmlog() {
    FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    return test::read_lines("qmlog");
}

// Each number field is read by two rules. Without a decimal point the last two digits are
// decimals, so 12345 gives 123.45 and 250 gives 2.50; a written point wins, so 17.5 stays 17.5. A
// blank code field gives code 0.
TEST(ReflectionReader, OwnLayoutWithImpliedDecimalsAndSentinel) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    // The E record ends the data even though numbers follow it on the same line. Neither its 9 9 9
    // nor the 7 7 7 after it may come back, which is why just two reflections are expected below.
    write_file("fref", lines({"FREF ABC  calculated", fref(1, 2, -3, " 2", "12345", "250"),
                              fref(-4, 0, 5, "  ", "17.5", "1.25"), "E  9  9  9 1  99999  999", fref(7, 7, 7, "", "1", "1")}));
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].h, 1.0f);
    EXPECT_EQ(r[0].k, 2.0f);
    EXPECT_EQ(r[0].l, -3.0f);
    EXPECT_EQ(r[0].jc, 2);
    EXPECT_FLOAT_EQ(r[0].f, 123.45f);
    EXPECT_FLOAT_EQ(r[0].sigma, 2.5f);
    EXPECT_EQ(r[1].jc, 0);
    EXPECT_FLOAT_EQ(r[1].f, 17.5f);
    EXPECT_FLOAT_EQ(r[1].sigma, 1.25f);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Input data file: FREF   Header: FREF ABC  calculated"));
    // no run-log entry, no data-code business for the own layout
    EXPECT_FALSE(test::file_exists("qmlog"));
}

// A file that simply stops is not fatal in this layout: the reflection read up to the end of the
// file is still returned, and the loss of the E record is only reported.
TEST(ReflectionReader, OwnLayoutWithoutSentinelEndsWithAWarning) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("frefa", lines({"FREFA ABC", fref(1, 0, 0, "", "100", "10")}));
    EXPECT_EQ(read_pass().size(), 1u);
    // Screen lines wait in the spools until WR24 flushes them. The console has to be looked at
    // after this call; main_listing makes the same call itself.
    WR24();
    EXPECT_TRUE(test::has_line(console.lines(), " Warning: sentinel E missing on fref file !"));
}

// One wrong first record with the two lines its stop must show: message is compared with a whole
// screen line, status_line only has to occur within one. PrintTo makes a failing case show its
// header text instead of raw bytes.
struct HeaderCase {
    const char* header;
    const char* message;
    const char* status_line;
    friend void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.header; }
};

class OwnLayoutHeader : public ::testing::TestWithParam<HeaderCase> {};

// run_step hands back the exit status of the stop, so the test goes on after it and can look at
// the screen. The reflection and the E record are in order, which leaves the header as the sole
// cause.
TEST_P(OwnLayoutHeader, IsFatal) {
    const HeaderCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("frefb", lines({c.header, fref(1, 0, 0, "", "100", "10"), "E"}));
    EXPECT_EQ(test::run_step([] { read_pass(); }), kExitErrorStop);
    EXPECT_TRUE(test::has_line(console.lines(), c.message));
    EXPECT_TRUE(test::has_text(console.lines(), c.status_line));
}

// Each header breaks one rule only. HKLF ABC has the right compound code but does not fit a file
// named frefb; FREF XYZ passes that name check and fails on the code, since the compound is ABC.
INSTANTIATE_TEST_SUITE_P(
    ReflectionReader, OwnLayoutHeader,
    ::testing::Values(HeaderCase{"HKLF ABC", " ERROR : File name and header inconsistent", " ERROR STOP IN QMMAIN"},
                      HeaderCase{"FREF XYZ", " ERROR : Input file has incorrect CCODE", " ERROR NUMBER   -6"}));

// Both files are complete and would be accepted alone. Their different indices, 1 1 1 against 2 2
// 2, show which one was read: abc.hkl comes before fref.
TEST(ReflectionReader, SearchOrderTakesTheFirstFileThatExists) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({"HKLF 3", shelx(1, 1, 1, "50.00", "2.00"), shelx(0, 0, 0, "0", "0")}));
    write_file("fref", lines({"FREF ABC", fref(2, 2, 2, "", "100", "10"), "E"}));
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].h, 1.0f);
    EXPECT_FLOAT_EQ(r[0].f, 50.0f);  // code 3: amplitudes as read
    EXPECT_TRUE(test::has_line(test::main_listing(), " Input SHELXL or HKL file: SHELX format (Fobs values)"));
}

// Finding a file settles the search, before anything is known of its content. The empty shelx
// therefore stops the job, although the fref beside it holds a usable reflection.
TEST(ReflectionReader, AnEmptyFoundFileIsFatalAndLaterKindsAreNotTried) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("shelx", "");
    write_file("fref", lines({"FREF ABC", fref(2, 2, 2, "", "100", "10"), "E"}));
    EXPECT_EQ(test::run_step([] { read_pass(); }), kExitErrorStop);
    EXPECT_TRUE(test::has_line(console.lines(), " ERROR :  Empty refl.data file"));
    EXPECT_TRUE(test::has_line(console.lines(), " ERROR NUMBER   119"));
}

TEST(ReflectionReader, NoReflectionFile) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    EXPECT_EQ(test::run_step([] { read_pass(); }), kExitErrorStop);
    EXPECT_TRUE(test::has_line(console.lines(), " ERROR : No reflection file found"));
    EXPECT_TRUE(test::has_text(console.lines(), "MERBIN"));
}

// With code 4 the file holds F**2, and the reader returns F = sqrt(F**2) and sigma(F) =
// sigma(F**2) / (2 F). For 400.00 and 40.00 that is F = 20 and sigma = 40 / 40 = 1.
TEST(ReflectionReader, SquaredAmplitudesBecomeAmplitudes) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({"HKLF 4", shelx(1, 0, 0, "400.00", "40.00"), shelx(2, 0, 0, "-4.00", "2.00"),
                                 shelx(3, 0, 0, "0.00", "0.00"), shelx(4, 0, 0, "12345", "100"),
                                 shelx(0, 0, 0, "999.00", "1.00"), shelx(5, 0, 0, "1.00", "1.00")}));
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 4u);  // the 0 0 0 record ends the data whatever its amplitude
    EXPECT_FLOAT_EQ(r[0].f, 20.0f);
    EXPECT_FLOAT_EQ(r[0].sigma, 1.0f);
    // A negative F**2 never reaches the square root. The record -4.00 with sigma 2.00 is returned
    // as if F**2 were 0.02, so F is about 0.141, and the sigma is taken with this replaced F: 2 /
    // 0.283, about 7.07.
    EXPECT_FLOAT_EQ(r[1].f, std::sqrt(0.02f));
    EXPECT_FLOAT_EQ(r[1].sigma, 2.0f / (2.0f * std::sqrt(0.02f)));
    // Zero intensity with zero sigma still gives a positive amplitude, 0.01, so 2 F is not zero in
    // the division for sigma. The sigma itself stays 0 here; the merge applies its own floor
    // later.
    EXPECT_FLOAT_EQ(r[2].f, 0.01f);
    EXPECT_FLOAT_EQ(r[2].sigma, 0.0f);
    EXPECT_FLOAT_EQ(r[3].f, std::sqrt(123.45f));  // two implied decimals
    EXPECT_EQ(r[3].jc, 0);
    EXPECT_TRUE(test::has_line(test::main_listing(), " Input SHELX or HKL file with Fobs**2 values"));
    EXPECT_TRUE(test::has_text(qmlog(), "HKLF   4 .. HKLF number for SHELX data file"));
}

TEST(ReflectionReader, IndexMatrixOfTheHklfRecord) {
    // the matrix rows (0 1 0), (1 0 0), (0 0 -1) turn 1 2 3 into 2 1 -3; written with decimals the
    // record runs past column 28 and is still read whole
    for (const char* head : {"HKLF 4 1 0 1 0 1 0 0 0 0 -1", "HKLF 4 1.0 0.0 1.0 0.0 1.0 0.0 0.0 0.0 0.0 -1.0"}) {
        // The number after the code is the scale, here 1, and the nine after it are the matrix by
        // rows. The new h is 0*1 + 1*2 + 0*3 = 2, the new k is 1 and the new l is -3.
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::compound_abc();
        write_file("abc.hkl", lines({head, shelx(1, 2, 3, "100.00", "4.00"), shelx(0, 0, 0, "0", "0")}));
        const auto r = read_pass();
        ASSERT_EQ(r.size(), 1u) << head;
        EXPECT_EQ(r[0].h, 2.0f);
        EXPECT_EQ(r[0].k, 1.0f);
        EXPECT_EQ(r[0].l, -3.0f);
        WR24();
        // A scale of 1 and a complete matrix leave no number of the record unused, so the reader
        // has nothing to warn about. A record cut off at column 28 would lose part of its matrix.
        EXPECT_FALSE(test::has_text(console.lines(), "Warning: HKLF"));
        // The run log is still connected on this unit. It is closed before the next turn of the
        // loop, which works in a new directory and must open a log of its own there.
        FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    }
}

TEST(ReflectionReader, NoDataCodeAnywhereAssumesSquaredAmplitudes) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(0, 0, 0, "0", "0")}));
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 1u);  // the data record of the first line is read again as data
    EXPECT_FLOAT_EQ(r[0].f, 20.0f);
    WR24();
    const auto screen = console.lines();
    EXPECT_TRUE(test::has_line(screen, " crysin file not found: rerun CRYSDA !"));
    EXPECT_TRUE(test::has_line(screen, " The reflection file may contain F or F**2 values;"));
    EXPECT_TRUE(test::has_line(screen, " but no HKLF record was found."));
    EXPECT_TRUE(test::has_line(screen, " your hkl file is assumed to have F**2 values."));
    EXPECT_TRUE(test::has_line(test::main_listing(), " your hkl file is assumed to have F**2 values."));
    // The assumed code is written to a CRYSIN that exists, but the reader does not create one. The
    // run log below records the 4 all the same, though no input file named it.
    EXPECT_FALSE(test::file_exists("crysin"));
    const auto log = qmlog();
    EXPECT_TRUE(test::has_text(log, "  HKLF   4 .. HKLF number for SHELX data file"));
}

// Three passes share one directory and one console, and only CRYSIN changes between them. The data
// file has no HKLF record, so the amplitude tells which code was used: 400 for code 3, 20 for code
// 4.
TEST(ReflectionReader, CrysinGainsTheCodeAndSuppliesItNextTime) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(0, 0, 0, "0", "0")}));
    write_file("crysin", lines({"CRYSIN ABC", "CELL 10 11 12 90 90 90", "HKLF 3", "SPGR P 1", "END",
                                "notes kept after the end"}));
    // the code 3 of CRYSIN is taken silently and CRYSIN is not written
    auto r = read_pass();
    EXPECT_FLOAT_EQ(r[0].f, 400.0f);
    // The spacing shows that the record was left alone. When the reader writes one it puts the
    // code right-aligned in four columns, so a rewritten record would read "HKLF   3".
    EXPECT_EQ(test::read_lines("crysin")[2], "HKLF 3");

    // without an HKLF record CRYSIN gains the default just before its END; the records after END stay
    write_file("crysin", lines({"CRYSIN ABC", "CELL 10 11 12 90 90 90", "SPGR P 1", "END", "notes kept"}));
    r = read_pass();
    EXPECT_FLOAT_EQ(r[0].f, 20.0f);
    const std::vector<std::string> want = {"CRYSIN ABC", "CELL 10 11 12 90 90 90", "SPGR P 1", "HKLF   4", "END",
                                           "notes kept"};
    EXPECT_EQ(test::read_lines("crysin"), want);
    EXPECT_FALSE(test::file_exists("kwirtz"));
    WR24();
    EXPECT_TRUE(test::has_line(console.lines(), " HKLF  4  :  written to the crysin file"));

    // the next pass takes code 4 from CRYSIN without warnings and writes nothing
    const auto before = console.lines().size();
    write_file("crysin", lines(want));
    r = read_pass();
    EXPECT_FLOAT_EQ(r[0].f, 20.0f);
    WR24();
    const auto after = console.lines();
    EXPECT_EQ(after.size(), before);
    EXPECT_EQ(test::read_lines("crysin"), want);
}

// The record in the data file outranks CRYSIN. Both HKLF 3 records are discarded, a single HKLF 4
// takes their place, and an END is added after it because the file had none.
TEST(ReflectionReader, CrysinWithoutEndGainsOne) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({"HKLF 4", shelx(1, 0, 0, "400.00", "40.00")}));
    write_file("crysin", lines({"CRYSIN ABC", "HKLF 3", "HKLF 3"}));
    read_pass();
    WR24();
    EXPECT_TRUE(test::has_line(console.lines(), " HKLF on crysin incorrect / discarded"));
    EXPECT_TRUE(test::has_line(console.lines(), " abc.hkl: no end record 0 0 0; all its 1 reflections are read"));
    const std::vector<std::string> want = {"CRYSIN ABC", "HKLF   4", "END"};
    EXPECT_EQ(test::read_lines("crysin"), want);
}

// A job reads its reflection file more than once (the merge, the absolute structure, the SHELX
// output): what the reader says of the file stands once in it (a road once printed the same
// warning two or three times).
TEST(ReflectionReader, WhatIsSaidOfTheFileStandsOnceInAJob) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> said;
    };
    // Each case yields exactly one reflection, whatever is odd about its file, so the two passes
    // below can be checked alike while the expected lines differ.
    const Case cases[] = {
        {"records after the end record",
         lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(0, 0, 0, "0.00", "0.00"), "end of data"}),
         {" Warning: the reflection data end at record 2 (h=k=l=0);", " the       1 records after it are not read"}},
        {"no end record", lines({shelx(1, 0, 0, "400.00", "40.00")}),
         {" abc.hkl: no end record 0 0 0; all its 1 reflections are read"}},
        {"no HKLF record", lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(0, 0, 0, "0.00", "0.00")}),
         {" The reflection file may contain F or F**2 values;", " but no HKLF record was found."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::compound_abc();
        write_file("abc.hkl", c.file);
        // Both passes must return the reflection. Saying a thing once may silence the second pass
        // but must not shorten its reading.
        EXPECT_EQ(read_pass().size(), 1u);
        EXPECT_EQ(read_pass().size(), 1u);
        WR24();
        const auto screen = console.lines();
        for (const std::string& line : c.said) {
            // Counts whole lines that are equal, so both a line said twice and a line not said at
            // all fail.
            EXPECT_EQ(std::count(screen.begin(), screen.end(), line), 1) << line << "\n" << console.output();
        }
        // Ends the job of this case. What the reader remembers of its messages belongs to the
        // process state, so the next case starts as a new job with nothing said yet.
        reset_process_state();
    }
}

// One pair of code sources, the first record of the data file and the HKLF record of CRYSIN, with
// what must follow on the screen, in the amplitude, in CRYSIN and in the run log.
struct CodeCase {
    const char* first_record;
    const char* crysin_hklf;  // nullptr: no HKLF record on CRYSIN
    const char* screen_line;  // a line the screen must show (nullptr: none)
    float want_f;             // the amplitude returned for 400.00
    const char* crysin_after; // the HKLF record CRYSIN holds afterwards
    const char* log_text;
};

TEST(ReflectionReader, DataCodeSources) {
    // The data file wins over CRYSIN: 3 against 4 returns 400 unchanged and rewrites CRYSIN to 3.
    // Code 5 is not accepted and becomes 4. Code -4 takes the root as 4 does, 400 to 20, and is
    // logged as 4, but CRYSIN keeps the sign. Where both agree, CRYSIN keeps its own spacing.
    const CodeCase cases[] = {
        {"HKLF 3", "HKLF 4", " HKLF on crysin incorrect / discarded", 400.0f, "HKLF   3", "HKLF   3 .."},
        {"HKLF 5", nullptr, " input: HKLF  5 ??", 20.0f, "HKLF   4", "HKLF   4 .."},
        {"HKLF -4", nullptr, " HKLF -4  :  written to the crysin file", 20.0f, "HKLF  -4", "HKLF   4 .."},
        {"HKLF 4", "HKLF 4", nullptr, 20.0f, "HKLF 4", "HKLF   4 .."},
        {"HKLF 3", " HKLF 4", nullptr, 400.0f, "HKLF   3", "HKLF   3 .."},  // not in column 1: skipped
        {"HKLF 3", "hklf 4", nullptr, 400.0f, "HKLF   3", "HKLF   3 .."},  // lower case: skipped
    };
    for (const CodeCase& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::compound_abc();
        write_file("abc.hkl", lines({c.first_record, shelx(1, 0, 0, "400.00", "40.00"), shelx(0, 0, 0, "0", "0")}));
        std::vector<std::string> crysin = {"CRYSIN ABC"};
        if (c.crysin_hklf != nullptr) crysin.push_back(c.crysin_hklf);
        crysin.push_back("END");
        write_file("crysin", lines(crysin));
        const auto r = read_pass();
        ASSERT_EQ(r.size(), 1u) << c.first_record;
        EXPECT_FLOAT_EQ(r[0].f, c.want_f) << c.first_record;
        WR24();
        if (c.screen_line != nullptr) {
            EXPECT_TRUE(test::has_line(console.lines(), c.screen_line)) << c.first_record;
        }
        const auto after = test::read_lines("crysin");
        int hklf_records = 0;
        // rfind with position 0 matches only at the start of the line, so an indented or
        // lower-case record is not counted. Exactly one record in the proper form must remain,
        // whether CRYSIN began with none, one or an unusable one.
        for (const auto& l : after) hklf_records += l.rfind("HKLF", 0) == 0 ? 1 : 0;
        EXPECT_EQ(hklf_records, 1) << c.first_record;
        EXPECT_TRUE(test::has_line(after, c.crysin_after)) << c.first_record;
        EXPECT_TRUE(test::has_text(qmlog(), c.log_text)) << c.first_record;
    }
}

class FirstRecordWord : public ::testing::TestWithParam<const char*> {};

// A first record that holds words is neither taken as data nor passed over for the default code:
// the job stops. HKLF counts only in capitals from column 1. CRYSIN is treated more mildly, where
// the same two misspellings are just skipped.
TEST_P(FirstRecordWord, ThatIsNoHklfRecordIsFatal) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({GetParam(), shelx(1, 0, 0, "400.00", "40.00")}));
    EXPECT_EQ(test::run_step([] { read_pass(); }), kExitErrorStop);
    EXPECT_TRUE(test::has_line(console.lines(), " ERROR : Incorrect header record"));
    EXPECT_TRUE(test::has_line(console.lines(), " ERROR NUMBER   167"));
}

INSTANTIATE_TEST_SUITE_P(ReflectionReader, FirstRecordWord, ::testing::Values(" HKLF 4", "hklf 4", "TITLE my data"));

// The search for a code ends at the first of the two files that exists, not at the first that has
// an HKLF record. There is no CRYSIN here to carry a code from the first pass to the second, so
// each pass searches afresh.
TEST(ReflectionReader, InstructionFileBeforeResultFile) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(0, 0, 0, "0", "0")}));
    write_file("abc.ins", lines({"TITL abc", "CELL 0.71 10 11 12 90 90 90", "END"}));
    write_file("abc.res", lines({"TITL abc", "HKLF 3", "END"}));
    // an ins without HKLF: the res is not read, the default applies
    auto r = read_pass();
    EXPECT_FLOAT_EQ(r[0].f, 20.0f);
    // without the ins the res supplies code 3
    std::filesystem::remove("abc.ins");
    r = read_pass();
    EXPECT_FLOAT_EQ(r[0].f, 400.0f);
}

// The matrix has to outlive the instruction file it came from. CRYSIN takes over the scale and the
// nine numbers as they were written, and only the code is set in its four columns.
TEST(ReflectionReader, MatrixFromTheInstructionFileIsCarriedIntoCrysin) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_file("abc.hkl", lines({shelx(1, 2, 3, "400.00", "40.00"), shelx(0, 0, 0, "0", "0")}));
    write_file("abc.ins", lines({"TITL abc", "HKLF 4 1 0 1 0 1 0 0 0 0 -1", "END"}));
    write_file("crysin", lines({"CRYSIN ABC", "END"}));
    auto r = read_pass();
    EXPECT_EQ(r[0].h, 2.0f);
    EXPECT_EQ(r[0].l, -3.0f);
    const std::vector<std::string> want = {"CRYSIN ABC", "HKLF   4 1 0 1 0 1 0 0 0 0 -1", "END"};
    EXPECT_EQ(test::read_lines("crysin"), want);
    // the next run without the instruction file applies the same matrix
    std::filesystem::remove("abc.ins");
    r = read_pass();
    EXPECT_EQ(r[0].h, 2.0f);
    EXPECT_EQ(r[0].k, 1.0f);
    EXPECT_EQ(r[0].l, -3.0f);
    EXPECT_EQ(test::read_lines("crysin"), want);

    // a CRYSIN whose matrix differs from the one in use is rewritten
    write_file("abc.ins", lines({"HKLF 4"}));
    r = read_pass();
    EXPECT_EQ(r[0].h, 1.0f);
    EXPECT_EQ(r[0].l, 3.0f);
    const std::vector<std::string> plain = {"CRYSIN ABC", "HKLF   4", "END"};
    EXPECT_EQ(test::read_lines("crysin"), plain);
    WR24();
    EXPECT_TRUE(test::has_line(console.lines(), " HKLF on crysin incorrect / discarded"));
}

TEST(ReflectionReader, NumbersOfTheHklfRecordThatAreNotUsedAreNamed) {
    struct Case {
        const char* record;
        const char* warning;
    };
    // The warnings count the code as number 1, the scale as number 2 and the matrix as numbers 3
    // to 11. In the second case three numbers follow the scale, hence 3 to 5; in the third a full
    // matrix is followed by one more, number 12.
    const Case cases[] = {
        {"HKLF 4 2.5", " Warning: HKLF record: scale   2.5000 not applied"},
        {"HKLF 4 1 1 0 0", " Warning: HKLF record: numbers 3 to  5: no complete matrix, not used"},
        {"HKLF 4 1 1 0 0 0 1 0 0 0 1 0.5", " Warning: HKLF record: numbers 12 to 12 not used"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::compound_abc();
        write_file("abc.hkl", lines({c.record, shelx(1, 2, 3, "400.00", "40.00")}));
        const auto r = read_pass();
        // The index h stays 1 in all three cases: the scale does not touch the indices, the
        // incomplete matrix is not applied, and the complete one is the unit matrix.
        EXPECT_EQ(r[0].h, 1.0f) << c.record;
        WR24();
        EXPECT_TRUE(test::has_line(console.lines(), c.warning)) << c.record;
        // Releases the run log of this directory before the next case opens its own.
        FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    }
}

}  // namespace
}  // namespace tormex::reflection_reader_test
