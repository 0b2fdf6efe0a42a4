// The job record: its special words, the numbers for HOLVA and ORIENT, records that hold no job,
// and the word check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/supervisor.hpp"
#include "test_support.hpp"

namespace tormex::job_record_test {
namespace {

using test::file_exists;
using Lines = std::vector<std::string>;

struct JobCase {
    const char* name;
    const char* record;
    Lines words;  // the five job words after the special words
    bool has_code_word;
    int32_t MPAT;   // the solutions of the heavy-atom road the job starts (0: none)
    int32_t MORIE;  // the orientations of the fragment road the job starts (0: none)
    bool no_recycling;  // SWITCH(8)
    bool no_free_atoms;  // SWITCH(9)
    Lines screen;        // lines the console shows, in this order
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class JobRecord : public ::testing::TestWithParam<JobCase> {};

TEST_P(JobRecord, SpecialWords) {
    const JobCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "qmjob", std::string(c.record) + "\n");
    bool found = false;
    const int status = run_program([&] {
        WR24();
        start_dialog_state.NCALL = 1;
        found = read_job_record(LITA, kOptionCount);
        WR24();
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(found, c.has_code_word);
    Lines words;
    for (int n = 1; n <= 5; ++n) words.push_back(QMJOBX.LITJ(n).trimmed());
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(road().solutions(), c.MPAT);
    EXPECT_EQ(road().fragment().sets, c.MORIE);
    EXPECT_EQ(SYSTC.on(RunSwitch::NORECY), c.no_recycling);
    EXPECT_EQ(SYSTC.on(RunSwitch::NOFREE), c.no_free_atoms);
    const Lines out = console.lines();
    Lines shown(out.begin() + std::min<long>(4, static_cast<long>(out.size())), out.end());  // after the banner
    shown.erase(std::remove(shown.begin(), shown.end(), ""), shown.end());
    EXPECT_EQ(shown, c.screen) << console.output();
    EXPECT_FALSE(file_exists(dir.path() / "qmjob"));  // deleted as soon as it is read
}

const std::string kHolva8 = " HOLVA, max nr of solutions:  8";

INSTANTIATE_TEST_SUITE_P(
    Words, JobRecord,
    ::testing::Values(
        JobCase{"Holva8", "abc HOLVA 8", {"ABC", "HOLVA", "", "", ""}, true, 8, 0, false, false, {kHolva8}},
        JobCase{"HolvaWithoutNumber", "abc HOLVA", {"ABC", "HOLVA", "", "", ""}, true, 55, 0, false, false, {}},
        JobCase{"HolvaZero", "abc HOLVA 0", {"ABC", "HOLVA", "", "", ""}, true, 55, 0, false, false, {}},
        JobCase{"Holva55", "abc HOLVA 55", {"ABC", "HOLVA", "", "", ""}, true, 55, 0, false, false,
                {" HOLVA, max nr of solutions: 55"}},
        // a number outside 1..55 never passes for the count of a running chain
        JobCase{"HolvaNegative", "abc HOLVA -5", {"ABC", "HOLVA", "", "", ""}, true, 55, 0, false, false,
                {" HOLVA, max nr of solutions: 55  (-5 is outside 1..55)"}},
        JobCase{"Orient5", "abc,ORIENT,5", {"ABC", "ORIENT", "", "", ""}, true, 0, 5, false, false,
                {" ORIENT, max nr of solutions:  5"}},
        JobCase{"Orient80", "abc ORIENT 80", {"ABC", "ORIENT", "", "", ""}, true, 0, 55, false, false,
                {" ORIENT, max nr of solutions: 55  (80 is outside 1..55)"}},
        JobCase{"OrientNegative", "abc ORIENT -3", {"ABC", "ORIENT", "", "", ""}, true, 0, 55, false, false,
                {" ORIENT, max nr of solutions: 55  (-3 is outside 1..55)"}},
        JobCase{"OrientRounds", "abc ORIENT 4.5", {"ABC", "ORIENT", "", "", ""}, true, 0, 5, false, false,
                {" ORIENT, max nr of solutions:  5"}},
        JobCase{"Nofree", "abc NOFREE", {"ABC", "VOZO", "NOFREE", "", ""}, true, 0, 0, true, true,
                {" NOFREE is interpreted as: ccode VOZO NOFREE NORECY"}},
        JobCase{"NofreeFirst", "NOFREE", {"VOZO", "NOFREE", "", "", ""}, true, 0, 0, true, true,
                {" NOFREE is interpreted as: ccode VOZO NOFREE NORECY"}},
        JobCase{"NofreeThenNorecy", "abc NOFREE NORECY", {"ABC", "VOZO", "NOFREE", "", ""}, true, 0, 0, true, true,
                {" NOFREE is interpreted as: ccode VOZO NOFREE NORECY"}},
        JobCase{"NorecyReplacesTheProgram", "abc GELMOR NORECY x y", {"ABC", "VOZO", "NORECY", "", ""}, true, 0, 0,
                true, false, {}},
        JobCase{"NorecyFirst", "NORECY", {"VOZO", "NORECY", "", "", ""}, true, 0, 0, true, false, {}},
        JobCase{"Dunsel", "abc DUNSEL", {"ABC", "KIMBRA", "", "", ""}, true, 0, 0, false, false,
                {" You supplied DUNSEL, which is neither acceptable as CCODE",
                 " nor as parameter: calling KIMBRA assumed !"}},
        JobCase{"Orbase", "abc ORBASE", {"ABC", "ATMOD", "", "", ""}, true, 0, 0, false, false,
                {" You supplied ORBASE, which is obsolete - next time call ATMOD"}},
        JobCase{"Blank", "   ", {"", "", "", "", ""}, false, 0, 0, false, false, {" Ignore empty qmjob file"}},
        JobCase{"FiveWordsKept", "abc vozo w3 w4 w5 w6", {"ABC", "VOZO", "W3", "W4", "W5"}, true, 0, 0, false, false,
                {}}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

// MERBIN is refused with its four lines and the quit stop, which leaves no end-of-run listings.
TEST(JobRecordQuit, Merbin) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "qmjob", "abc MERBIN\n");
    const int status = run_program([&] {
        WR24();
        start_dialog_state.NCALL = 1;
        read_job_record(LITA, kOptionCount);
    });
    EXPECT_EQ(status, kExitErrorStop);  // the job could not run
    const std::string out = console.output();
    EXPECT_NE(out.find(" Wrong call\n You supplied MERBIN, which is obsolete\n Please, call again!\n"), std::string::npos)
        << out;
    EXPECT_FALSE(file_exists(dir.path() / "lis4"));
}

// FLIP takes its starts from the job record: the number after FLIP (rounded), none for 0 or no
// number, and none for a job of another program, whatever its number.
TEST(JobRecordFlip, StartsFromTheJobRecord) {
    struct {
        const char* record;
        int32_t starts;
    } const cases[] = {{"abc FLIP 7", 7}, {"abc FLIP", 0}, {"abc FLIP 0", 0}, {"abc FLIP 19.6", 20},
                       {"FLIP 3", 3},     {"abc HOLVA 8", 0}, {"abc ORIENT 5", 0}};
    for (const auto& c : cases) {
        reset_process_state();  // each record read by a fresh process
        Units::instance().reset();
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::write_file(dir.path() / "qmjob", std::string(c.record) + "\n");
        const int status = run_program([&] {
            WR24();
            start_dialog_state.NCALL = 1;
            read_job_record(LITA, kOptionCount);
            WR24();
        });
        EXPECT_EQ(status, kExitNormal) << c.record;
        EXPECT_EQ(flip_starts_of_job(), c.starts) << c.record;
    }
}

// A later call (a restart) echoes the job record to the listing.
TEST(JobRecordEcho, LaterCallEchoesTheRecord) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::write_file(dir.path() / "qmjob", "ABC    GELMOR\n");
    Lines lis1;
    run_program([&] {
        WR24();
        start_dialog_state.NCALL = 2;
        read_job_record(LITA, kOptionCount);
        WR24();
        Units& u = Units::instance();
        u.rewind(7);
        std::string rec;
        while (u.read_record(7, rec)) lis1.push_back(rec);
    });
    const Lines echo = {"", "", " qmjob =  ABC    GELMOR"};
    EXPECT_NE(std::search(lis1.begin(), lis1.end(), echo.begin(), echo.end()), lis1.end()) << ::testing::PrintToString(lis1);
}

struct WordCase {
    const char* word;
    int32_t LQMJOB;
    int32_t KQMJOB;
    const char* CCJOB;
};

// The word check: reserved words, help topics, option words, and what is left a compound code
// when it can become part of file names.
TEST(WordCheck, Classifies) {
    const WordCase cases[] = {
        {"END", 1, 0, ""},     {"H", 2, 0, ""},        {"HELP", 4, 0, ""},       {"BATCH", 6, 0, ""},
        {"CONDA", 1, 0, ""},   {"AUTO", 6, 0, ""},    {"ORIENT", -1, 1, ""},    {"NEXT", -1, 33, ""},
        {"ABC", -1, -1, "ABC"}, {"ERROR", -1, -1, "ERROR"}, {"A_B-1", -1, -1, "A_B-1"}, {"AB/C", -1, -1, ""},
        {"AB.C", -1, -1, ""},
    };
    for (const WordCase& c : cases) {
        start_dialog_state = StartDialogState{};
        start_dialog_state.XXX = c.word;
        start_dialog_state.IXXX = 3;  // a code typed at the console: the dialog reports a refusal
        check_word(LITA, kOptionCount);
        EXPECT_EQ(start_dialog_state.LQMJOB, c.LQMJOB) << c.word;
        EXPECT_EQ(start_dialog_state.KQMJOB, c.KQMJOB) << c.word;
        EXPECT_EQ(start_dialog_state.CCJOB.trimmed(), c.CCJOB) << c.word;
    }
}

}  // namespace
}  // namespace tormex::job_record_test
