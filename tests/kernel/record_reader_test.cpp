// Reading keyword records from files and the console, record classes with their echoes, and
// checked console answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::record_reader_test {
namespace {

const FArray<FStr<6>, 2> kList = {"CELL", "SPGR"};

// Connects unit 11 to a file of the given records.
void open_records(const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    test::write_file("records", text);
    int err = 0;
    ASSERT_TRUE(Units::instance().open_named(11, "records", Form::Formatted, true, err));
}

// All records of a unit so far; the unit stays positioned at its end.
std::vector<std::string> unit_records(int unit) {
    Units& u = Units::instance();
    u.rewind(unit);
    std::vector<std::string> v;
    std::string r;
    while (u.read_record(unit, r)) v.push_back(r);
    return v;
}

// The non-blank records of a unit, trailing blanks dropped.
std::vector<std::string> echoes(int unit) {
    std::vector<std::string> v;
    for (const std::string& r : unit_records(unit)) {
        if (!is_blank(r)) v.emplace_back(rtrim_view(r));
    }
    return v;
}

// Whether the lines hold the wanted lines one after the other.
bool has_run(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    return std::search(lines.begin(), lines.end(), want.begin(), want.end()) != lines.end();
}

// The echo of a record: a blank and its first 72 columns (written without trailing blanks).
std::string echo_of(const std::string& record) {
    return std::string(rtrim_view(" " + FStr<80>(record).str().substr(0, 72)));
}

void expect_registers_clear() {
    EXPECT_EQ(SYSTA.NFNUM, 0);
    EXPECT_EQ(SYSTA.NLIT, 0);
    for (int32_t i = 1; i <= 32; ++i) {
        EXPECT_TRUE(SYSTB.LIT(i).is_blank());
        EXPECT_EQ(SYSTA.FNUM(i), 0.0f);
        EXPECT_EQ(SYSTA.NFDOL(i), 0);
        EXPECT_EQ(SYSTA.NLUSER(i), 0);
    }
}

TEST(RecordReader, KerinaOnAFile) {
    test::TempWorkDir dir;
    const std::string longer = std::string(78, 'x') + "END";  // 81 characters
    open_records({"", "END", "FINISHED", "end of data", "ENDING", "3 STOP", "stopper", "CELL 1 2",
                  longer});
    struct Step {
        int32_t lend;
        int32_t nlit;
        int32_t nfnum;
    } steps[] = {
        {0, 0, 0},  // a blank record is a normal record
        {4, 1, 0}, {5, 1, 0}, {4, 3, 0}, {0, 1, 0},
        {6, 1, 1},  // the first word counts wherever it stands
        {0, 1, 0},  // STOPPER cut to six characters is no closing word
        {0, 1, 2},
        {0, 1, 0},
    };
    for (const Step& s : steps) {
        int32_t lend = 77;
        KERINA(11, kList, 2, lend);
        SCOPED_TRACE("record \"" + SYSTB.CHIN.trimmed() + "\"");
        EXPECT_EQ(lend, s.lend);
        EXPECT_EQ(SYSTA.NLIT, s.nlit);
        EXPECT_EQ(SYSTA.NFNUM, s.nfnum);
    }
    EXPECT_EQ(SYSTB.CHIN.str(), longer.substr(0, 80));
    EXPECT_EQ(SYSTA.NLUSER(1), -1);
    // After the last record: end of data, CHIN blank and the registers cleared.
    int32_t lend = 0;
    KERINA(11, kList, 2, lend);
    EXPECT_EQ(lend, -1);
    EXPECT_TRUE(SYSTB.CHIN.is_blank());
    expect_registers_clear();
}

TEST(RecordReader, KerinaLooksWordsUpInTheCallersList) {
    test::TempWorkDir dir;
    open_records({"spgr P 21/c"});
    int32_t lend = 0;
    KERINA(11, kList, 2, lend);
    EXPECT_EQ(lend, 0);
    EXPECT_EQ(SYSTA.NLUSER(1), 2);
    EXPECT_EQ(SYSTA.NLUSER(2), -1);
}

TEST(RecordReader, KerinaOnTheConsole) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("finish\nCELL 5.1\n   \n");
    int32_t lend = 0;
    KERINA(5, kList, 2, lend);
    EXPECT_EQ(lend, 5);
    KERINA(5, kList, 2, lend);
    EXPECT_EQ(lend, 0);
    EXPECT_EQ(SYSTA.NLUSER(1), 1);
    EXPECT_EQ(SYSTA.FNUM(1), 5.1f);
    KERINA(5, kList, 2, lend);  // a blank line is the end of the data
    EXPECT_EQ(lend, -1);
    expect_registers_clear();
    KERINA(5, kList, 2, lend);  // so is the end of the input
    EXPECT_EQ(lend, -1);
    EXPECT_TRUE(SYSTB.CHIN.is_blank());
}

TEST(RecordReader, KerinaWithoutAUnitStopsWithCode27) {
    test::TempWorkDir dir;
    for (int32_t unit : {0, -4}) {
        int32_t lend = 0;
        try {
            KERINA(unit, kList, 2, lend);
            ADD_FAILURE() << "no stop for unit " << unit;
        } catch (const RunEnd& end) {
            EXPECT_EQ(end.status, kExitStopCode);
            EXPECT_EQ(end.stop_code, 27);
        }
    }
    EXPECT_FALSE(test::file_exists("qmstop"));  // no error report
}

TEST(RecordReader, KerinaReadFailureIsErrorStop199) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    Units::instance().open_scratch(12, Form::Unformatted);
    int32_t lend = 0;
    try {
        KERINA(12, kList, 2, lend);
        ADD_FAILURE() << "no error stop";
    } catch (const RunEnd& end) {
        EXPECT_EQ(end.status, kExitErrorStop);
    }
    bool found = false;
    for (const std::string& line : console.lines()) {
        found = found || rtrim_view(line) == " ERROR :  QUEST: CELL   ?";
    }
    EXPECT_TRUE(found) << console.output();
    const std::vector<std::string> qmstop = test::read_lines("qmstop");
    EXPECT_TRUE(has_run(qmstop, {" ERROR :  QUEST: CELL   ?",
                                 " ERROR STOP IN                          MODULE KERINA",
                                 " ERROR NUMBER   199"}));
}

TEST(RecordReader, KerincClasses) {
    test::TempWorkDir dir;
    struct Case {
        const char* record;
        int32_t lend;
        bool echoed;
    } cases[] = {
        {"", 1, false},
        {" , ,", 1, false},
        {"1 2.5", 0, false},
        {"CELL 5", 0, false},
        {"5 REMARK", 2, true},       // the first word, wherever it stands
        {"remarks on it", 2, true},  // cut to REMARK
        {"TITLE a b", 3, false},
        {"END", 4, false},
        {"FINISH", 5, false},
        {"STOP", 6, false},
        {"BATCH", 7, false},         // extended print is off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("record \"") + c.record + "\"");
        Units::instance().open_scratch(13, Form::Formatted);
        SYSTB.CHIN = c.record;
        KERINB(SYSTB.LIT, 1);
        int32_t lend = 99;
        KERINC(13, lend);
        EXPECT_EQ(lend, c.lend);
        const std::vector<std::string> got = unit_records(13);
        if (c.echoed) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0], echo_of(c.record));
        } else {
            EXPECT_TRUE(got.empty());
        }
        Units::instance().close(13, false);
    }
    EXPECT_FALSE(SYSTC.on(RunSwitch::SWPRI));

    // No echo unit: the remark is only classed.
    SYSTB.CHIN = "REMARK";
    KERINB(SYSTB.LIT, 1);
    int32_t lend = 0;
    KERINC(0, lend);
    EXPECT_EQ(lend, 2);

    // PRINT switches extended print on and is echoed to the auxiliary listing; from then on a
    // BATCH record is echoed there too. The echo holds the first 72 columns.
    const std::string print = "print" + std::string(70, ' ') + "ABCDE";
    SYSTB.CHIN = print;
    KERINB(SYSTB.LIT, 1);
    KERINC(0, lend);
    EXPECT_EQ(lend, 9);
    EXPECT_TRUE(SYSTC.on(RunSwitch::SWPRI));
    SYSTB.CHIN = "BATCH job";
    KERINB(SYSTB.LIT, 1);
    KERINC(0, lend);
    EXPECT_EQ(lend, 7);
    const std::vector<std::string> aux = unit_records(8);
    ASSERT_GE(aux.size(), 2u);
    EXPECT_EQ(aux[aux.size() - 2], " print");  // ABCDE stands beyond column 72
    EXPECT_EQ(aux.back(), " BATCH job");
}

// KERIFF over REMARK, an empty record, PRINT, REMARK, TITLE and on to the end of the file.
void keriff_over_a_file(bool print_on_entry) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    WR24();  // sets up the listings
    SYSTC.set(RunSwitch::SWPRI, print_on_entry);
    const std::size_t before = echoes(8).size();
    open_records({"REMARK first", "", "PRINT", "REMARK second", "TITLE my structure", "1 2 3",
                  "BATCH run", "CELL 4 STOP", "4 STOP", "END"});
    int32_t lend = 0;
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, 3);
    EXPECT_EQ(SYSTB.LIT(2).str(), "MY    ");
    EXPECT_TRUE(SYSTC.on(RunSwitch::SWPRI));
    std::vector<std::string> got = echoes(8);
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(before));
    // The echo unit is fixed when KERIFF is entered: with print off, the remark after the PRINT
    // record is not echoed either.
    const std::vector<std::string> want =
        print_on_entry ? std::vector<std::string>{" REMARK first", " PRINT", " REMARK second"}
                       : std::vector<std::string>{" PRINT"};
    EXPECT_EQ(got, want);

    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, 0);
    EXPECT_EQ(SYSTA.NFNUM, 3);
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, 7);
    EXPECT_EQ(echoes(8).back(), " BATCH run");  // extended print is on by now
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, 0);  // STOP is not the first word
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, 6);
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, 4);
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, -1);
    expect_registers_clear();
}

TEST(RecordReader, KeriffWithExtendedPrintOffAtEntry) { keriff_over_a_file(false); }
TEST(RecordReader, KeriffWithExtendedPrintOnAtEntry) { keriff_over_a_file(true); }

TEST(RecordReader, KeriffOnlyRemarksIsEndOfData) {
    test::TempWorkDir dir;
    open_records({"REMARK a", "", "  ,,", "PRINT"});
    int32_t lend = 0;
    KERIFF(11, kList, 2, lend);
    EXPECT_EQ(lend, -1);
}

struct Answer {
    int32_t knum;
    int32_t klit;
    std::string line;
    int32_t kend;
};

TEST(RecordReader, KetermAnswers) {
    const Answer answers[] = {
        {0, 1, "y", 35},   {0, 1, "Y", 35},     {0, 1, "yes", 99},  {0, 1, "n", 24},
        {0, 1, "Q", 27},   {0, 1, "h", 18},     {0, 1, "r", 28},    {0, 1, "  N   ", 24},
        {0, 1, "5", -3},   {0, 1, "A B", -3},   {1, 0, "7", 7},     {1, 0, "12", 99},
        {1, 0, "0", 0},    {1, 0, "7.", 99},    {1, 0, "-7", 99},   {1, 0, "Q", -3},
        {-1, -1, ",,,,", 99},                   {-1, -1, "+", 37},  {-1, -1, "-", 38},
        {-1, -1, ".", 39}, {-1, -1, "*", 41},   {-1, -1, ":", 49},  {-1, -1, "@", 99},
        {-1, -1, "Y,", 99}, {-1, -1, "Y N", 99}, {-1, 2, "CELL 5 6 SPGR", 99},
        {2, -1, "1 2", 99}, {0, -1, "1 2", -3},
        {-1, -1, std::string(79, ' ') + "q", 27},  // a one-letter answer in column 80
    };
    std::string script;
    for (const Answer& a : answers) script += a.line + "\n";
    test::TempWorkDir dir;
    test::ScriptedConsole console(script);
    for (const Answer& a : answers) {
        SCOPED_TRACE("answer \"" + a.line + "\"");
        int32_t kend = 1000;
        KETERM(a.knum, a.klit, kend);
        EXPECT_EQ(kend, a.kend);
        if (a.line == "7") {
            EXPECT_EQ(SYSTA.FNUM(1), 7.0f);
        }
        for (int32_t i = 1; i <= 32; ++i) EXPECT_EQ(SYSTA.NLUSER(i), 0);
    }
}

TEST(RecordReader, KetermMessages) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("\n5\nA B C\n");
    int32_t kend = 0;
    KETERM(0, 1, kend);
    EXPECT_EQ(kend, -1);
    KETERM(0, 1, kend);
    EXPECT_EQ(kend, -3);
    KETERM(0, 2, kend);  // the messages so far reach the console before this read
    EXPECT_EQ(kend, -3);
    WR24();
    const std::vector<std::string> lines = console.lines();
    EXPECT_TRUE(has_run(lines, {" Your input line is empty"})) << console.output();
    EXPECT_TRUE(has_run(lines, {" Program requested  1 literal(s) and  0 number(s)",
                                " but you supplied:  0 literal(s) and  1 number(s). Please, try again"}))
        << console.output();
    EXPECT_TRUE(has_run(lines, {" Program requested  2 literal(s) and  0 number(s)",
                                " but you supplied:  3 literal(s) and  0 number(s). Please, try again"}))
        << console.output();
}

TEST(RecordReader, KetermPrintsNegativeExpectedCounts) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("A B C\n");
    int32_t kend = 0;
    KETERM(-1, 2, kend);
    EXPECT_EQ(kend, -3);
    WR24();
    EXPECT_TRUE(has_run(console.lines(),
                        {" Program requested  2 literal(s) and -1 number(s)",
                         " but you supplied:  3 literal(s) and  0 number(s). Please, try again"}))
        << console.output();
}

// A question asked again after every empty answer ends when the console input ends.
TEST(RecordReader, KetermLoopEndsAtTheEndOfConsoleInput) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("\n5\n");
    int32_t kend = 0;
    int asked = 0;
    try {
        do {
            ++asked;
            KETERM(0, 1, kend);
        } while (kend < 0 && asked < 100);
        ADD_FAILURE() << "the run did not end";
    } catch (const RunEnd& end) {
        EXPECT_EQ(end.status, kExitErrorStop);
    }
    EXPECT_EQ(asked, 4);  // blank line, wrong count, end of input, end of input again
    EXPECT_NE(console.output().find(" End of console input"), std::string::npos);
}

TEST(RecordReader, KetermExpectingNothingIsAnErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console("Y\n");
    int32_t kend = 0;
    try {
        KETERM(0, 0, kend);
        ADD_FAILURE() << "no error stop";
    } catch (const RunEnd& end) {
        EXPECT_EQ(end.status, kExitErrorStop);
    }
    EXPECT_NE(console.output().find("KETERM"), std::string::npos) << console.output();
}

}  // namespace
}  // namespace tormex::record_reader_test
