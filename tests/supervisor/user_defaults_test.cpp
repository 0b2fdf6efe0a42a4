// The user defaults condat: the process defaults of the data-set values, the keywords that
// override them for each kind of job, the print classes, and files that do not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "line_checks.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/user_defaults.hpp"
#include "test_support.hpp"

namespace tormex::user_defaults_test {
namespace {

using namespace test;

// The values a row expects in XDATX once CONDAT has run. The initialisers are what remains when no
// condat file applies, so a row states only the fields its file changes, and an unwanted change to
// another field still fails the test.
struct Values {
    float STLMAX = 0.0f;
    float HKLMAX[3] = {0.0f, 0.0f, 0.0f};
    float SCALE = 1.0f;
    float BOV = 2.0f;
    float BP = 2.0f;
    float BR = 2.0f;
    int32_t LEVEL = 0;
    // Expected LEV6, LEV7 and LEV8, in that order. In the rows where PRINT takes effect, LEV6 goes
    // from 24 to 9 and LEV8 from 27 to 8, while LEV7 stays 8 for level 2 and becomes 24 for levels
    // 3 and -1.
    int32_t LEV[3] = {24, 8, 27};
};

struct DefaultsCase {
    const char* name;
    const char* program;  // second job word
    const char* condat;   // nullptr: no file
    Values values;
    Lines screen;  // consecutive console lines after the banner ({} : none at all)
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DefaultsCase; without it a failing row is shown as raw bytes instead of its name.
void PrintTo(const DefaultsCase& c, std::ostream* os) { *os << c.name; }

// Applies one change to a fresh set of defaults, so that a table row can be written as a single
// expression. The parameter is a plain function pointer, so the lambdas passed in cannot capture
// anything.
Values with(void (*change)(Values&)) {
    Values v;
    change(v);
    return v;
}

class UserDefaults : public ::testing::TestWithParam<DefaultsCase> {};

// Runs CONDAT once on the row's file, then compares the shared record and the console with the
// row. Rows do not affect each other because a listener in the test support resets the process
// state before each test.
TEST_P(UserDefaults, Apply) {
    const DefaultsCase& c = GetParam();
    // Makes a new folder the current one, so the condat written below is the only one there; the
    // destructor goes back and, unless told to keep it, deletes the folder.
    TempWorkDir dir;
    ScriptedConsole console("");
    if (c.condat != nullptr) write_file(dir.path() / "condat", c.condat);
    // Set only after CONDAT returns: if the run ends early it stays false and the check after the
    // run fails.
    bool discard_open = false;
    run_program([&] {
        WR24();
        // The compound code that a code on the condat header is compared with: "CONDAT TEST1"
        // applies, "CONDAT OTHER" does not, and a bare "CONDAT" applies too.
        SYSTB.CCODE = "TEST1";
        QMJOBX.LITJ(1) = "TEST1";
        QMJOBX.LITJ(2) = c.program;
        CONDAT();
        discard_open = Units::instance().connected(27) && Units::instance().is_scratch(27);
        WR24();
    });
    EXPECT_TRUE(discard_open);
    const Values& v = c.values;
    const XdatxRecord& x = XDATX;
    EXPECT_FLOAT_EQ(x.STLMAX, v.STLMAX);
    // The record's array counts from 1, the expected one from 0.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(x.HKLMAX(i + 1), v.HKLMAX[i]);
    EXPECT_FLOAT_EQ(x.SCALE, v.SCALE);
    EXPECT_FLOAT_EQ(x.BOV, v.BOV);
    EXPECT_FLOAT_EQ(x.BP, v.BP);
    EXPECT_FLOAT_EQ(x.BR, v.BR);
    EXPECT_EQ(x.LEVEL, v.LEVEL);
    EXPECT_EQ(x.LEV6, v.LEV[0]);
    EXPECT_EQ(x.LEV7, v.LEV[1]);
    EXPECT_EQ(x.LEV8, v.LEV[2]);
    const Lines out = console.lines();
    // Drops the three banner lines; the range is valid only if the console holds at least three
    // lines.
    const Lines after_banner(out.begin() + 3, out.end());
    // An empty list is the strict case: blank lines may follow the banner, but no text. Otherwise
    // the listed lines must appear as one run, and other lines may stand around it.
    if (c.screen.empty()) {
        EXPECT_TRUE(std::all_of(after_banner.begin(), after_banner.end(), [](const std::string& l) { return l.empty(); }))
            << console.output();
    } else {
        EXPECT_TRUE(has_run(after_banner, c.screen)) << console.output();
    }
}

const std::string kRule = " --------------------";
// One file shared by four rows, to show that the job word selects the keywords: GELMOR takes BOV,
// BP and BR, HOLVA only BOV and BP, ORIENT and KIMBRA only BOV.
const char* const kTemperatures = "CONDAT\nBOV 3.0 BP 2.5 BR 1.5\nEND\n";

// Rows with a value exactly at its threshold, such as BOV 0.001, or a keyword without its number
// expect the defaults and no message. PRINT 2.5 expects level 3. Row names become test names, so
// they must be unique and contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Files, UserDefaults,
    ::testing::Values(
        DefaultsCase{"NoFile", "GELMOR", nullptr, Values{}, {}},
        DefaultsCase{"GelmorTakesAllThree", "GELMOR", kTemperatures,
                     with([](Values& v) { v.BOV = 3.0f, v.BP = 2.5f, v.BR = 1.5f; }),
                     {" CONDAT: BOV  =  3.0000", " CONDAT: BP   =  2.5000", " CONDAT: BR   =  1.5000", kRule, ""}},
        DefaultsCase{"HolvaSharpens", "HOLVA", kTemperatures, with([](Values& v) { v.BOV = 3.0f, v.BP = 2.5f; }),
                     {" CONDAT: BOV  =  3.0000", " CONDAT: BP   =  2.5000", "      note: BP   = BPatt used for sharpening",
                      kRule}},
        DefaultsCase{"OrientOnlyOverall", "ORIENT", kTemperatures, with([](Values& v) { v.BOV = 3.0f; }),
                     {" CONDAT: BOV  =  3.0000", kRule}},
        DefaultsCase{"KimbraOnlyOverall", "KIMBRA", kTemperatures, with([](Values& v) { v.BOV = 3.0f; }),
                     {" CONDAT: BOV  =  3.0000", kRule}},
        DefaultsCase{"CodeOnHeader", "GELMOR", "CONDAT TEST1\nSTLMAX 0.5\n", with([](Values& v) { v.STLMAX = 0.5f; }),
                     {" CONDAT: STLMAX =   0.50000", kRule}},
        DefaultsCase{"LimitsAtTheirThresholds", "GELMOR", "CONDAT\nSTLMAX 0.01 SCALE 0.00001 BOV 0.001\nBR\n",
                     Values{}, {}},
        DefaultsCase{"IndexLimits", "GELMOR", "CONDAT\nHKLMAX 10 12 14\n",
                     with([](Values& v) { v.HKLMAX[0] = 10, v.HKLMAX[1] = 12, v.HKLMAX[2] = 14; }),
                     {" CONDAT: HKLMAX =  10.  12.  14.", kRule}},
        DefaultsCase{"IndexLimitsNeedThree", "GELMOR", "CONDAT\nHKLMAX 10 12\n", Values{},
                     {" CONDAT error: HKLMAX needs 3 numbers !", kRule}},
        DefaultsCase{"PrintTwo", "GELMOR", "CONDAT\nPRINT 2\n",
                     with([](Values& v) { v.LEVEL = 2, v.LEV[0] = 9, v.LEV[1] = 8, v.LEV[2] = 8; }),
                     {" CONDAT: PRINT LEVEL = 2", kRule}},
        DefaultsCase{"PrintZero", "GELMOR", "CONDAT\nPRINT 0\n", Values{}, {}},
        DefaultsCase{"PrintRoundsAwayFromZero", "GELMOR", "CONDAT\nPRINT 2.5\n",
                     with([](Values& v) { v.LEVEL = 3, v.LEV[0] = 9, v.LEV[1] = 24, v.LEV[2] = 8; }),
                     {" CONDAT: PRINT LEVEL = 3", kRule}},
        DefaultsCase{"PrintNegative", "GELMOR", "CONDAT\nPRINT -1\n",
                     with([](Values& v) { v.LEVEL = -1, v.LEV[0] = 9, v.LEV[1] = 24, v.LEV[2] = 8; }),
                     {" CONDAT: PRINT LEVEL =-1", kRule}},
        DefaultsCase{"LaterPrintOnTop", "GELMOR", "CONDAT\nPRINT 1\nPRINT 2\n",
                     with([](Values& v) { v.LEVEL = 2, v.LEV[0] = 9, v.LEV[1] = 8, v.LEV[2] = 8; }),
                     {" CONDAT: PRINT LEVEL = 1", " CONDAT: PRINT LEVEL = 2", kRule}},
        DefaultsCase{"TwoKeywordsOneRecord", "GELMOR", "CONDAT\nREMARK x\nSCALE 1.2, PRINT 3\n",
                     with([](Values& v) { v.SCALE = 1.2f, v.LEVEL = 3, v.LEV[0] = 9, v.LEV[1] = 24, v.LEV[2] = 8; }),
                     {" CONDAT: SCALE  =   1.20000", " CONDAT: PRINT LEVEL = 3", kRule}},
        DefaultsCase{"OtherProgramsWords", "GELMOR", "CONDAT\nVMAX 3 EMIN 1.2 PRIMAP 1 BOV 2.5\n",
                     with([](Values& v) { v.BOV = 2.5f; }), {" CONDAT: BOV  =  2.5000", kRule}},
        DefaultsCase{"Title", "GELMOR", "CONDAT\nTITLE my compound\n", Values{},
                     {"  CONDAT: TITLE my compound", kRule}},
        DefaultsCase{"NothingAfterEnd", "GELMOR", "CONDAT\nEND\nBOV 5\n", Values{}, {}},
        DefaultsCase{"WrongHeader", "GELMOR", "DEFAULTS\nBOV 5\n", Values{},
                     {"", " Incorrect condat file: ignored!", kRule}},
        // the other compound's file is reported in the listing only
        DefaultsCase{"OtherCompound", "GELMOR", "CONDAT OTHER\nBOV 5\n", Values{}, {kRule}}),
    [](const ::testing::TestParamInfo<DefaultsCase>& i) { return std::string(i.param.name); });

// The 4.5 set between the two calls tells the outcomes apart: a second reading of the file would
// put BOV back to 3.
TEST(UserDefaultsOnce, ReadOncePerProcess) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "condat", "CONDAT\nBOV 3\n");
    float second = 0.0f;
    run_program([&] {
        WR24();
        SYSTB.CCODE = "TEST1";
        CONDAT();
        XDATX.BOV = 4.5f;  // as a later program of the process leaves it
        CONDAT();
        second = XDATX.BOV;
    });
    EXPECT_FLOAT_EQ(second, 4.5f);
}

// Complements the OtherCompound row, which sees only the rule on the console: here the message
// itself must be in the listing and absent from the console.
TEST(UserDefaultsListing, OtherCompoundGoesToTheListing) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "condat", "CONDAT OTHER\nBOV 5\n");
    Lines lis1;
    run_program([&] {
        WR24();
        SYSTB.CCODE = "TEST1";
        CONDAT();
        Units& u = Units::instance();
        // Writing leaves the unit after its last record, so it is rewound before the records are
        // read back from the first to the end.
        u.rewind(7);
        std::string r;
        while (u.read_record(7, r)) lis1.push_back(r);
    });
    EXPECT_TRUE(contains(lis1, " Incorrect CCODE on condat file: ignored!")) << joined(lis1);
    EXPECT_FALSE(contains(console.lines(), " Incorrect CCODE on condat file: ignored!"));
}

}  // namespace
}  // namespace tormex::user_defaults_test
