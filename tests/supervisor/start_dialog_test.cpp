// The start dialog as a whole: codes from the job record, the run log and the crystal input,
// their cross-check, the console prompts, and the end of console input at each prompt.
#include <gtest/gtest.h>

#include <string>

#include "kernel/shared_records.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::start_dialog_test {
namespace {

using namespace test;

Lines job_words() {
    Lines w;
    for (int n = 1; n <= 5; ++n) w.push_back(QMJOBX.LITJ(n).trimmed());
    return w;
}

// A job of the compound code alone, with a run log of that code and no crystal input: the
// continue line, the help pages, then the program prompt; the end of the console input (met at
// the help page) is a quit there, which fails the job with the question it left unanswered. The
// warning that the crystal input is missing comes only where a crystal-data job made one (its
// crystal-data file is there): after a first job that wrote nothing it once warned of a file
// that never was.
void code_alone_with_run_log(bool crystal_data_made) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "qmlog", kRunLog7);
    if (crystal_data_made) write_file(dir.path() / "crysda", "CRYSDA TEST1\n");
    EXPECT_EQ(run_job("TEST1"), kExitErrorStop);
    const Lines out = console.lines();
    EXPECT_TRUE(has_run(out, {" ERROR : the job TEST1 ended without its work:", " no program or option was run",
                              " The console input ended at:", " Please, enter one of these HELP options."}))
        << console.output();
    EXPECT_TRUE(contains(out, " Continue structure solution for compound  TEST1")) << console.output();
    EXPECT_EQ(contains(out, " WARNING: file crysin missing!"), crystal_data_made) << console.output();
    if (crystal_data_made) {
        EXPECT_TRUE(has_run(out, {" Continue structure solution for compound  TEST1", " WARNING: file crysin missing!"}))
            << console.output();
    }
    EXPECT_TRUE(has_run(out, {" Enter:  Q     to quit now, or else:", " enter: program/option (+params)"}))
        << console.output();
    // the quit stop: no end-of-run listings, no script file, the run log untouched
    for (const char* f : {"lis3", "lis4", "qmhelp", "qmjob"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    EXPECT_EQ(read_lines(dir.path() / "qmlog").size(), 6u);
}

TEST(StartDialog, CodeAloneWithRunLog) { code_alone_with_run_log(true); }

TEST(StartDialog, CodeAloneWithRunLogBeforeAnyCrystalData) { code_alone_with_run_log(false); }

// An option word without a code on the first call, and neither run log nor crystal input: the
// first code prompt; the answer keeps the option. (The search model is there, so the job does not
// turn into its preparation.)
TEST(StartDialog, OptionWithoutCodeAsksForIt) {
    TempWorkDir dir;
    write_file(dir.path() / "atmod", kBenzeneSearchModel);
    ScriptedConsole console("abc\n");
    write_file(dir.path() / "atmod", kBenzeneSearchModel);
    run_job("ORIENT 5");
    EXPECT_TRUE(contains(console.lines(), " enter: CCODE (true compound code) or H or Q")) << console.output();
    EXPECT_EQ(job_words(), (Lines{"ABC", "ORIENT", "", "", ""}));
    EXPECT_EQ(SYSTB.CCODE, "ABC");
    EXPECT_EQ(road().fragment().sets, 5);
}

struct MismatchCase {
    const char* name;
    const char* job;
    const char* log_code;     // nullptr: no run log
    const char* crysin_code;  // nullptr: no crystal input
    Lines lines;
};

void PrintTo(const MismatchCase& c, std::ostream* os) { *os << c.name; }

class CodeMismatch : public ::testing::TestWithParam<MismatchCase> {};

// Codes that disagree end the run with the four lines and a failing status, before anything of
// the run is written.
TEST_P(CodeMismatch, EndsTheRun) {
    const MismatchCase& c = GetParam();
    TempWorkDir dir;
    ScriptedConsole console("");
    if (c.log_code != nullptr) {
        write_file(dir.path() / "qmlog", std::string("QMLOG ") + c.log_code + "   DATA FILE    DO NOT DESTROY\nEND\nEND\n");
    }
    if (c.crysin_code != nullptr) write_file(dir.path() / "crysin", std::string("CRYSIN    ") + c.crysin_code + "\nEND\n");
    EXPECT_EQ(run_job(c.job), kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), c.lines)) << console.output();
    for (const char* f : {"lis1", "lis3", "lis4", "qmstop", "qmhelp", "crysda"}) {
        EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    }
}

const char* const kQuit1 = " File errors or wrong directory? Sorry, we must quit!";
const char* const kQuit2 = "                ---------------?             Bye bye.";

INSTANTIATE_TEST_SUITE_P(
    Codes, CodeMismatch,
    ::testing::Values(
        MismatchCase{"JobAndLog", "TEST1 CRYSDA", "OTHER", nullptr,
                     {" Error: CCODE on the QMJOB  file    is TEST1", "        but   on the QMLOG  file it is OTHER",
                      kQuit1, kQuit2}},
        MismatchCase{"JobAndCrysin", "TEST1 CRYSDA", nullptr, "OTHER",
                     {" Error: CCODE on the QMJOB  file    is TEST1", "        but   on the CRYSIN file it is OTHER",
                      kQuit1, kQuit2}},
        MismatchCase{"LogAndCrysin", "TEST1 CRYSDA", "OTHER", "TEST1",
                     {" Error: CCODE on the QMLOG  file    is OTHER", "        but   on the CRYSIN file it is TEST1",
                      kQuit1, kQuit2}},
        MismatchCase{"ErrorIsNoCode", "ERROR CRYSDA", nullptr, nullptr,
                     {" ERROR is not acceptable: wrong directory ??", " Please, call again!      --------------- ??",
                      " STOP 102"}},
        MismatchCase{"UnusableCodeOnFile", "CRYSDA", nullptr, "AB/C",
                     {" The compound code AB/C on the CRYSIN file is not usable",
                      " (only letters, digits, _ and - may stand in a code)",
                      " A compound code has 1 to 6 letters, digits, _ or -, the first a letter."}}),
    [](const ::testing::TestParamInfo<MismatchCase>& i) { return std::string(i.param.name); });

// A typed code, then the program prompt: the code again, a word that is no option, and NORECY.
TEST(StartDialog, ProgramPromptAnswers) {
    TempWorkDir dir;
    ScriptedConsole console("abc\nabc\nfoo\nnorecy\n");
    run_job("");
    const Lines out = console.lines();
    EXPECT_TRUE(has_run(out, {" Enter:  Q     to quit now, or else:", " enter:  CCODE  ( true compound code )"}))
        << console.output();
    EXPECT_TRUE(contains(out, " Start structure solution for compound ABC")) << console.output();
    EXPECT_TRUE(contains(out, " NOT AGAIN <CCODE> ...")) << console.output();
    EXPECT_TRUE(contains(out, " NOT ACCEPTED: FOO    is not a valid program/option")) << console.output();
    EXPECT_EQ(job_words(), (Lines{"ABC", "VOZO", "NORECY", "", ""}));
    EXPECT_TRUE(SYSTC.on(RunSwitch::NORECY));
    EXPECT_EQ(SYSTA.key(KeyWord::KP2), 9);
}

// The end of the console input at the program prompt after a typed code is the user's quit: no
// listing survives.
TEST(StartDialog, EndOfInputAtProgramPromptQuits) {
    TempWorkDir dir;
    ScriptedConsole console("abc\n");
    EXPECT_EQ(run_job(""), kExitNormal);
    EXPECT_TRUE(contains(console.lines(), " bye-bye from TORMEX")) << console.output();
    for (const char* f : {"lis1", "lis2", "lis3", "qmsyst", "qmhelp"}) EXPECT_FALSE(file_exists(dir.path() / f)) << f;
}

// Quit at the code prompts: the quit stop, however the prompt was reached; a job of the job record
// that a typed Q leaves undone fails as well.
TEST(StartDialog, QuitAtTheCodePrompts) {
    {
        TempWorkDir dir;
        ScriptedConsole console("q\n");
        EXPECT_EQ(run_job("ORIENT"), kExitErrorStop);
        const Lines out = console.lines();
        EXPECT_TRUE(contains(out, " enter: CCODE (true compound code) or H or Q")) << console.output();
        EXPECT_TRUE(has_run(out, {" ERROR : the job ORIENT ended without its work:", " no program or option was run"}))
            << console.output();
        EXPECT_FALSE(contains(out, " The console input ended at:")) << console.output();
        EXPECT_FALSE(file_exists(dir.path() / "lis3"));
    }
}

// Without a job record nothing was owed: a quit at the code prompt is the user's.
TEST(StartDialog, QuitWithoutJobRecord) {
    TempWorkDir dir;
    ScriptedConsole console("q\n");
    EXPECT_EQ(run_job(""), kExitNormal);
    EXPECT_FALSE(contains(console.lines(), " ERROR : the job")) << console.output();
}

TEST(StartDialog, EmptyJobRecord) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "qmjob", "\n");
    EXPECT_EQ(run_program(&TORMEX), kExitNormal);
    const Lines out = console.lines();
    EXPECT_TRUE(contains(out, " Ignore empty qmjob file")) << console.output();
    EXPECT_TRUE(has_run(out, {" Enter:  Q     to quit now, or else:", " enter:  CCODE  ( true compound code )"}))
        << console.output();
}

// A code on the job record that cannot become part of a file name is refused and ends the run.
TEST(StartDialog, UnusableCodeOnTheJobRecord) {
    TempWorkDir dir;
    ScriptedConsole console("");
    EXPECT_EQ(run_job("AB/C CRYSDA"), kExitErrorStop);
    const Lines out = console.lines();
    EXPECT_TRUE(has_run(out, {" NOT ACCEPTED: AB/C is not a valid compound code",
                              " (only letters, digits, _ and - may stand in a code)"}))
        << console.output();
    EXPECT_FALSE(contains(out, " your input not understood: invoke help:")) << console.output();
    EXPECT_TRUE(SYSTB.CCODE.is_blank());
}

// A crystal input whose first record is not its header stops the run through the error stop.
TEST(StartDialog, CrystalInputWithoutHeader) {
    TempWorkDir dir;
    ScriptedConsole console("");
    write_file(dir.path() / "crysin", "CELL 1 2 3 90 90 90\nEND\n");
    EXPECT_EQ(run_job("TEST1 CRYSDA"), kExitErrorStop);
    EXPECT_TRUE(contains(console.lines(), " ERROR : ERROR on first record of crysin file")) << console.output();
    EXPECT_TRUE(file_exists(dir.path() / "qmstop"));
}

}  // namespace
}  // namespace tormex::start_dialog_test
