// The script interpreter: questions, answers, levels, data requests, the end of the console input
// and the faults that stop a run, on the built-in script and on small scripts of their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/control_data_buffer.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/script_interpreter.hpp"
#include "test_support.hpp"

namespace tormex::script_interpreter_test {
namespace {

using Lines = std::vector<std::string>;

// Drives QMHELP with typed answers and checks what it prints and returns. A call names a start
// label, the range of labels to load and a list of words; the answer comes back in SYSTB.LIT(1)
// and its position in the list, counted from 1, in kend, which is 0 for a word outside the list.
// Dialog supplies the directory, the console and the run itself. QMHELP keeps its loaded lines and
// its place in the dialog between calls, so calls made within one run can depend on each other.
constexpr FArray<FStr<6>, 6> kReserved = {"END", "H", "?", "HELP", "CCODE", "BATCH"};
// The order counts: the tests expect PRINT at position 6 and EXPAND at 7, so a word put in ahead
// of them changes the expected kend.
constexpr FArray<FStr<6>, 7> kFcalc = {"STLMAX", "MAXHKL", "SCALE", "BBB", "WILSON", "PRINT", "EXPAND"};
constexpr FArray<FStr<6>, 5> kOrient = {"PARAMS", "VMAX", "MIN", "PRINT", "PRIMAP"};
constexpr FArray<FStr<6>, 1> kMcell = {"MCELL"};
constexpr FArray<FStr<6>, 1> kOption = {"OPTION"};
constexpr FArray<FStr<6>, 6> kLitf = {"WFOUR", "WDELF", "AFOUR", "DELF", "2FO-FC", "FCALC"};

// A run in a fresh directory with the given console answers. With the built-in script the file
// QMHELP is written first; otherwise the test writes a script of its own.
class Dialog {
public:
    // All answers come in one string, one per line; an empty string means that the input ends at
    // the first question.
    explicit Dialog(const std::string& answers, bool builtin = true) : console_(answers), builtin_(builtin) {}

    // Returns the exit status of the run. An error stop inside body leaves it at once, so
    // statements after the failing QMHELP call, and WR24, are not reached.
    int run(const std::function<void()>& body) {
        return run_program([&] {
            if (builtin_) XHELP();
            body();
            WR24();
        });
    }
    Lines lines() const { return console_.lines(); }
    // Compares whole lines, including the blank that starts each printed line; a part of a line
    // does not count.
    int count(const std::string& line) const {
        const Lines l = lines();
        return static_cast<int>(std::count(l.begin(), l.end(), line));
    }
    bool shows(const std::string& line) const { return count(line) > 0; }
    // Whether the lines stand one after the other.
    bool shows(const Lines& run) const {
        // lines() returns a new vector on each call, so one copy is kept: begin and end taken from
        // two calls would belong to different vectors. Callers spell out Lines{...} because two
        // bare literals in braces could also be read as one string built from a pair of pointers.
        const Lines l = lines();
        return std::search(l.begin(), l.end(), run.begin(), run.end()) != l.end();
    }

private:
    test::TempWorkDir dir_;
    test::ScriptedConsole console_;
    bool builtin_;
};

// The register has a fixed width, so the padding is cut off; an empty result means that no word
// was returned.
std::string lit1() { return SYSTB.LIT(1).trimmed(); }

TEST(ScriptInterpreter, PagesOfTheStartDialogEndTheCallWithoutAnAnswer) {
    Dialog d("");
    // Neither -9 nor the "x" below is a possible result here, so the checks for 0 and for an empty
    // word show that the call did set them.
    int32_t kend = -9;
    std::string word = "x";
    const int status = d.run([&] {
        // The count 1 limits the search to the first entry of kReserved.
        QMHELP(101, 101, 103, kReserved, 1, kend);
        word = lit1();
        QMHELP(105, 105, 107, kReserved, 1, kend);
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(word, "");
    EXPECT_TRUE(d.shows(Lines{"",
                              " Usually TORMEX is started by typing",
                              " TORMEX CCODE    (CCODE means: give the true compound code) or:",
                              " TORMEX CCODE PARAMS  (PARAMS: give one or more parameters) or:",
                              " TORMEX H   (H means: help",
                              " ==> in some implementations, type <tormex>  (lower case)",
                              ""}));
    EXPECT_TRUE(d.shows(Lines{" Sorry...., the string CCODE",
                              " is not accepted as a possible name for a compound.",
                              " CCODE is a mnemonic for a string with",
                              " up to 6 characters, the first being a letter.",
                              "",
                              " Please try some other help options.",
                              ""}));
    EXPECT_FALSE(d.shows(" Your input line is empty"));
}

TEST(ScriptInterpreter, QuitAtATableWithoutQGoesBackOneLevelAtATime) {
    Dialog d("Q\nQ\n");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(110, 110, 111, kReserved, 1, kend); });
    EXPECT_EQ(status, kExitNormal);
    // Q is not in the list that was passed, so kend is 0 and only LIT(1) tells the caller that the
    // user quit.
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(lit1(), "Q");
    // the first table took the dialog to level 2: one Q shows the start again, the second returns
    EXPECT_EQ(d.count(" Please select one of the following options:"), 2);
}

TEST(ScriptInterpreter, StartSectionEndingInQuitReturnsAtOnce) {
    Dialog d("");
    int32_t kend = -9;
    // An old word is left in the register to show that the call blanks it. The blank also sets
    // this ending apart from a typed quit, which leaves Q there.
    SYSTB.LIT(1) = "OLD";
    const int status = d.run([&] { QMHELP(207, 207, 208, kReserved, 1, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(lit1(), "");
    EXPECT_TRUE(d.shows(" No special control data to execute HOLVA needed."));
    EXPECT_FALSE(d.shows(" Your input line is empty"));
}

TEST(ScriptInterpreter, RefusedQuitAndHelpPageComeBackToTheQuestion) {
    Dialog d("Q\nH\n2fo-fc\n");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(204.02f, 204, 205, kLitf, 6, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 5);  // the position in the caller's list; lower case matches
    EXPECT_EQ(lit1(), "2FO-FC");
    // Shown at the start, again after the refused Q and again after the help page for H, which
    // makes three.
    EXPECT_EQ(d.count(" Select one of the options for a Fourier synthesis:"), 3);
    EXPECT_TRUE(d.shows(" Quit not accepted: Keyword needed by the calling program!"));
    EXPECT_TRUE(d.shows(" 2FO-FC  2Fobs-Fcalc synthesis"));
}

TEST(ScriptInterpreter, HelpEndingInQuitReturnsToTheLevelOfTheHWhateverTablesItVisited) {
    Dialog d("H\nMORE\nBACK\nY\n", false);
    // The script is written under a relative name, so the Dialog must exist first: it provides the
    // fresh directory. In a +A line each word is followed by its action: 0 hands the word to the
    // caller, and a label such as 1.1 goes on at that section.
    test::write_file("qmhelp",
                     "+1 Question (Y/N)\n"
                     "+A Y 0 N 0 H 1.1\n"
                     "+1.1 Help page one\n"
                     "+A MORE 1.2 BACK 1.3\n"
                     "+1.2 Help page two\n"
                     "+A BACK 1.3\n"
                     "+1.3 End of help Q$\n"
                     "+999\n");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(1, 1, 2, kReserved, 1, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(lit1(), "Y");
    EXPECT_EQ(d.count(" Question (Y/N)"), 2);
    // The path is 1, 1.1, 1.2, 1.3. Going back a single level from 1.3 would show a help page
    // again; instead the question with the H returns, and page one stays at one showing.
    EXPECT_EQ(d.count(" Help page one"), 1);
}

TEST(ScriptInterpreter, WordsToConfirmNeedTheAnswerY) {
    Dialog d("PRINT\nYES\nPRINT\n\nY\n");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(205.1f, 205, 206, kFcalc, 7, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 6);
    EXPECT_EQ(lit1(), "PRINT");
    // The first PRINT is dropped because YES is not Y, and the question comes back. The second
    // PRINT is asked about twice, since an empty line neither confirms nor discards it, and the Y
    // then returns it.
    EXPECT_EQ(d.count(" You supplied PRINT , OK? (Y/N)"), 3);  // asked again after the empty answer
    EXPECT_EQ(d.count(" PRINT  .... answer discarded"), 1);
    EXPECT_EQ(d.count(" Do you need (more) special control data for FCALC?"), 2);
}

TEST(ScriptInterpreter, DataRequestTakesTheValuesAlone) {
    // The request wants six numbers and no words. The first five answers fail in turn: a word too
    // many, an empty line, only commas, H, and Q, which is refused here. The sixth fits, so the
    // request is shown six times.
    Dialog d("MCELL 1 2 3 4 5 6\n\n,,\nH\nQ\n10 11 12 90 100.5 90\n");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(201.45f, 201.3f, 201.5f, kMcell, 1, kend); });
    EXPECT_EQ(status, kExitNormal);
    // The position belongs to the name on the script's +D line, looked up in the caller's list.
    // The user types only the values, which is why LIT(1) is blank below.
    EXPECT_EQ(kend, 1);
    EXPECT_EQ(lit1(), "");
    EXPECT_EQ(SYSTA.NFNUM, 6);
    EXPECT_EQ(SYSTA.FNUM(5), 100.5f);
    EXPECT_EQ(SYSTB.CHIN.trimmed(), "10 11 12 90 100.5 90");
    EXPECT_TRUE(d.shows(Lines{" Program requested  0 literal(s) and  6 number(s)",
                              " but you supplied:  1 literal(s) and  6 number(s). Please, try again"}));
    EXPECT_TRUE(d.shows(" Your input line is empty; again:"));
    EXPECT_TRUE(d.shows(" Blank line; please, try again:"));
    EXPECT_TRUE(d.shows(" HELP not available at this level, use Q to escape"));
    EXPECT_TRUE(d.shows(" data request rejected. Repeat?"));
    EXPECT_EQ(d.count(" Give the unit cell of the model. Supply six numbers"), 6);
}

TEST(ScriptInterpreter, DataRequestWithAnyCount) {
    // The first request asks for -3 words and no numbers. "PATIN 3" fails because of its number,
    // while "PATIN DEK" passes with two words: a negative count does not fix how many must be
    // given.
    Dialog d("PATIN 3\nPATIN DEK\n1.5 2.5 3\n");
    int32_t kend = -9;
    int32_t words = 0;
    const int status = d.run([&] {
        QMHELP(201.56f, 201.5f, 202, kOrient, 5, kend);
        EXPECT_EQ(kend, 5);
        // Saved now, because the second request parses its own answer into the same registers.
        words = SYSTA.NLIT;
        QMHELP(201.54f, 201.5f, 202, kOrient, 5, kend);
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(words, 2);
    EXPECT_EQ(kend, 3);
    EXPECT_EQ(SYSTA.NFNUM, 3);
    EXPECT_TRUE(d.shows(Lines{" Program requested -3 literal(s) and  0 number(s)",
                              " but you supplied:  1 literal(s) and  1 number(s). Please, try again",
                              " (Negative : number not fixed)"}));
}

TEST(ScriptInterpreter, SameStartLabelGoesOnAtTheCurrentLevel) {
    Dialog d("Y\nEXPAND\nQ\nH\nY\n");
    std::vector<std::pair<int32_t, std::string>> results;
    const int status = d.run([&] {
        int32_t kend = -9;
        QMHELP(205, 205, 206, kFcalc, 7, kend);
        results.emplace_back(kend, lit1());
        QMHELP(205, 205, 206, kFcalc, 7, kend);  // asks 205.02 again, not 205
        results.emplace_back(kend, lit1());
        // A new start label leaves the current level. At this question H is handed back to the
        // caller as a word with kend 0 and shows no help page, and the next call with the same
        // label asks the same question again.
        QMHELP(205.3f, 205, 205.5f, kFcalc, 7, kend);
        results.emplace_back(kend, lit1());
        QMHELP(205.3f, 205, 205.5f, kFcalc, 7, kend);
        results.emplace_back(kend, lit1());
    });
    EXPECT_EQ(status, kExitNormal);
    // EXPAND is the only answer in kFcalc, at position 7; the other three words are returned with
    // kend 0.
    const std::vector<std::pair<int32_t, std::string>> want = {{7, "EXPAND"}, {0, "Q"}, {0, "H"}, {0, "Y"}};
    EXPECT_EQ(results, want);
    EXPECT_EQ(d.count(" EXPAND (Y/N/H/Q)?"), 1);
    EXPECT_EQ(d.count(" Enter EXPAND (to confirm) or Q (to quit):"), 2);
    EXPECT_EQ(d.count(" Do you want to use this file? (Y/N)"), 2);
}

TEST(ScriptInterpreter, UnusableAnswersAtATable) {
    // Each of the first four answers fails in its own way: two words, a request to repeat, help
    // that this table does not offer, and an unknown word. The question is therefore shown five
    // times before "expand" is taken.
    Dialog d("Y N\nR\nH\nFOO\nexpand\n");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(205.02f, 205, 206, kFcalc, 7, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 7);
    EXPECT_TRUE(d.shows(Lines{" Program requested  1 literal(s) and  0 number(s)",
                              " but you supplied:  2 literal(s) and  0 number(s). Please, try again", "",
                              " Please, supply one item!", " Question will be repeated:"}));
    // Once after the two words and once after R; H and FOO get messages of their own.
    EXPECT_EQ(d.count(" Question will be repeated:"), 2);
    EXPECT_TRUE(d.shows(" Sorry, help not available. Please try again."));
    EXPECT_TRUE(d.shows(" Answer not understood; please try again (Q for quit)."));
    EXPECT_EQ(d.count(" Enter EXPAND (to confirm) or Q (to quit):"), 5);
}

TEST(ScriptInterpreter, AnswersMatchOnTheirFirstSixCharacters) {
    // The seven letters are cut to "RIDOR" plus "E" and matched without regard to case. The caller
    // gets the list's spelling, not what was typed.
    Dialog d("ridorer\n");
    const FArray<FStr<6>, 2> list = {"SHAT", "RIDORE"};
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(110.21f, 110, 111, list, 2, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 2);
    EXPECT_EQ(lit1(), "RIDORE");
}

TEST(ScriptInterpreter, QuitAtTheFileQuestionsShowsTheQuitTextAndReturnsQ) {
    Dialog d("Q\nQ\n");
    std::vector<std::string> words;
    const int status = d.run([&] {
        int32_t kend = -9;
        QMHELP(205.3f, 205, 205.5f, kFcalc, 7, kend);
        words.push_back(lit1());
        QMHELP(201.3f, 201.3f, 201.5f, kOrient, 5, kend);
        words.push_back(lit1());
    });
    EXPECT_EQ(status, kExitNormal);
    // These questions show a closing text after Q and still return the word, unlike a start
    // section that ends in quit, which returns a blank.
    EXPECT_EQ(words, (std::vector<std::string>{"Q", "Q"}));
    EXPECT_TRUE(d.shows(" Quit: stop now, inspect ATOMS file."));
    EXPECT_TRUE(d.shows(" Quit: full stop now, inspect ATMOD file."));
}

TEST(ScriptInterpreter, EndTokensForAnAnswerAndForData) {
    Dialog d("N\n7\n", false);
    // The last label must lie at or beyond the end of the range that a call asks for; a file that
    // stops earlier is a fault. Here +999 closes the range 1 to 3.
    test::write_file("qmhelp",
                     "+1 Pick one A$\n"
                     "+A Y 0 N 0\n"
                     "+2 first part of the request\n"
                     "+2.5 Give the value D$\n"
                     "+D OPTION 1 0\n"
                     "+999\n");
    std::string word;
    int32_t kend = -9;
    const int status = d.run([&] {
        QMHELP(1, 1, 3, kOption, 1, kend);
        word = lit1();
        // Section 2 has no end token, so its text runs on into 2.5, whose D$ starts the data
        // request. OPTION 1 0 asks for one number and no word, which the 7 meets.
        QMHELP(2, 1, 3, kOption, 1, kend);
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(word, "N");
    EXPECT_EQ(kend, 1);
    EXPECT_EQ(SYSTA.FNUM(1), 7.0f);
    EXPECT_TRUE(d.shows(Lines{" first part of the request", "", " Give the value"}));  // falls through
}

// The help menu can go deeper than the 20 levels of the history (files menu and back adds two
// each time); the dialog stays at the last level and still asks the current question again.
TEST(ScriptInterpreter, HistoryNeverGrowsPastTwentyLevels) {
    std::string answers;
    // Twelve rounds of two levels make 24, more than the history holds, before the last part even
    // begins.
    for (int round = 0; round < 12; ++round) answers += "FILES\nQ\n";
    answers += "FILES\nXYZ\nQ\nQ\n";
    Dialog d(answers);
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(103, 102, 105, kReserved, 1, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(lit1(), "Q");
    EXPECT_TRUE(d.shows(Lines{" Answer not understood; please try again (Q for quit).", "", " For a summary,"}));
    // Thirteen visits through FILES and one repeat after the unknown word XYZ.
    EXPECT_EQ(d.count(" For a summary,"), 14);
    EXPECT_TRUE(d.shows(" Q (quit) goes back to the preceding level of the dialog:"));
}

TEST(ScriptInterpreter, EndOfInputIsQWhereTheQuestionTakesIt) {
    Dialog d("");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(201.3f, 201.3f, 201.5f, kOrient, 5, kend); });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(kend, 0);
    EXPECT_EQ(lit1(), "Q");
    EXPECT_TRUE(d.shows(" End of console input: answer Q assumed"));
    EXPECT_TRUE(d.shows(" Quit: full stop now, inspect ATMOD file."));
}

TEST(ScriptInterpreter, EndOfInputWhereTheQuestionRefusesQEndsTheRun) {
    Dialog d("");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(204.02f, 204, 205, kLitf, 6, kend); });
    EXPECT_EQ(status, kExitErrorStop);
    // The assumed Q is refused once and the run then stops; asking again would never end without
    // input.
    EXPECT_EQ(d.count(" Quit not accepted: Keyword needed by the calling program!"), 1);
    EXPECT_TRUE(d.shows(" ERROR :  End of console input"));
}

TEST(ScriptInterpreter, EndOfInputAtADataRequestEndsTheRun) {
    Dialog d("");
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(204, 204, 205, kOption, 1, kend); });
    EXPECT_EQ(status, kExitErrorStop);
    // The same holds for data: one refusal of the assumed Q, then the error stop.
    EXPECT_EQ(d.count(" data request rejected. Repeat?"), 1);
    EXPECT_TRUE(d.shows(" ERROR :  End of console input"));
}

// The loaded lines are the interpreter's own: neither the deleted script file nor a main program
// that fills the shared record buffer changes what a later question shows.
TEST(ScriptInterpreter, LoadedLinesOutliveTheFileAndTheSharedBuffer) {
    Dialog d("");
    const int status = d.run([&] {
        int32_t kend = -9;
        QMHELP(201.32f, 201.3f, 201.5f, kOrient, 5, kend);
        // From here on the script can come only from the lines already loaded.
        KERASE("QMHELP");
        for (int32_t k = 1; k <= 1399; ++k) XCH80.CH80(k) = "PROGRAM VOZO overwritten";
        QMHELP(201.32f, 201.3f, 201.5f, kOrient, 5, kend);
        // The new range forces a load, which fails on the deleted file. That is the error stop
        // expected below, and it shows that the second call did not read the file.
        QMHELP(205.32f, 205, 205.5f, kFcalc, 7, kend);  // another range needs the file
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_EQ(d.count(" Use local facilities to inspect your file."), 2);
    EXPECT_FALSE(d.shows(" PROGRAM VOZO overwritten"));
    EXPECT_TRUE(d.shows(" ERROR : File tormex.qmhelp not found"));
}

// A section that asks for an answer without a table of its own finds none, even where an
// earlier, longer range held one further down the store.
TEST(ScriptInterpreter, NoTableIsTakenFromAnEarlierRange) {
    Dialog d("Y\nY\n", false);
    // The first range stores four lines with the table in the fourth; the second stores only one.
    // A search that ran past the end of the new range would find the old table and accept it.
    test::write_file("qmhelp",
                     "+1 first\n"
                     "second\n"
                     "third\n"
                     "+A Y 0\n"
                     "+2 orphan question A$\n"
                     "+999\n");
    int32_t kend = -9;
    std::string first;
    const int status = d.run([&] {
        QMHELP(1, 1, 2, kOption, 1, kend);
        first = lit1();
        QMHELP(2, 2, 3, kOption, 1, kend);
    });
    EXPECT_EQ(first, "Y");
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(d.shows(" ERROR : Help error: +A line not found"));
}

// Faults of a call or of a script end the run through the error stop.
struct Fault {
    const char* name;
    const char* script;  // nullptr: the built-in script; "": no script file
    // key is the start label; first and end bound the range to load, and the section labelled end
    // is no longer part of it.
    float key, first, end;
    const char* answers;
    const char* line;  // a line the run shows
    int32_t number;    // the error number
};

// GoogleTest finds this function through the argument's namespace and prints the case name instead
// of the raw bytes of the struct.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class ScriptFault : public ::testing::TestWithParam<Fault> {};

std::string many_sections() {
    std::string s = "+1 x C$\n";  // and 96 more: one too many
    // The padding keeps the labels different and rising: 1 becomes 1.001 and 10 becomes 1.010,
    // where plain digits would give 1.1 and 1.10, the same number. All of them stay below the end
    // label 2.
    for (int k = 1; k <= 96; ++k) s += "+1." + std::string(k < 10 ? "00" : "0") + std::to_string(k) + " x C$\n";
    return s + "+999\n";
}

std::string many_lines(const char* last) {
    std::string s = "+1\n";
    for (int k = 1; k <= 295; ++k) s += "text\n";
    return s + last + "\n+999\n";
}

TEST_P(ScriptFault, EndsTheRun) {
    const Fault& f = GetParam();
    const bool builtin = f.script == nullptr;
    Dialog d(f.answers, builtin);
    // An empty script writes nothing, which leaves the run without a script file.
    if (!builtin && *f.script != '\0') {
        const std::string name = f.name;
        // The three large scripts are chosen by case name, and their script field only has to be
        // non-empty. Renaming one of these cases here or in the list alone would write that field
        // as the script.
        const std::string text = name == "TooManyLabels"        ? many_sections()
                                 : name == "TooManyShownLines" ? many_lines("end C$")
                                 : name == "TooManyTableLines" ? many_lines("+A Y 0")
                                                               : std::string(f.script);
        test::write_file("qmhelp", text);
    }
    int32_t kend = -9;
    const int status = d.run([&] { QMHELP(f.key, f.first, f.end, kOption, 1, kend); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(d.shows(f.line)) << f.line;
    const std::string number = std::to_string(f.number);
    // The number is right-adjusted in six columns: 1 gets five blanks before it, 200 gets three. A
    // number longer than six characters would make the unsigned subtraction wrap.
    EXPECT_TRUE(d.shows(" ERROR NUMBER" + std::string(6 - number.size(), ' ') + number));
    const Lines l = d.lines();
    EXPECT_NE(std::find_if(l.begin(), l.end(),
                           [](const std::string& s) { return s.find("MODULE QMHELP") != std::string::npos; }),
              l.end());
}

// The labels make the range faults readable: 5 lies above the range 1 to 2, 0.5 below its first
// section, and 1.5 falls between sections 1 and 2 without a section of its own. A start at 205 in
// the range 204 to 205 gets past the range check and fails later with 508. Several faults share
// the number 999.
INSTANTIATE_TEST_SUITE_P(
    Faults, ScriptFault,
    ::testing::Values(
        Fault{"StartOutsideRange", nullptr, 100, 101, 103, "", " ERROR : Help call range error", 1},
        Fault{"NoScriptFile", "", 101, 101, 103, "", " ERROR : File tormex.qmhelp not found", 200},
        Fault{"FirstLabelMissing", nullptr, 101.5f, 101.5f, 102, "", " REQUESTED LABEL: 102.000", 210},
        Fault{"TextAfterEnd", "+1 question\nmore C$\nstray text\n+999\n", 1, 1, 2, "", " ERROR : Help file error",
              320},
        Fault{"TooManyLabels", "x", 1, 1, 2, "", " ERROR : Too many labels: AKEY - AKEYM spans > 96", 340},
        Fault{"TooManyShownLines", "x", 1, 1, 2, "", " ERROR : Too many lines: AKEY - AKEYM spans > 296", 350},
        Fault{"TooManyTableLines", "x", 1, 1, 2, "", " ERROR : Too many lines: AKEY - AKEYM spans > 296", 360},
        Fault{"BranchOutsideRange", "+1 a 5$\n+999\n", 1, 1, 2, "",
              " ERROR : Branch outside stored range: KEYB .. KEYM", 430},
        Fault{"SearchBelowFirstSection", "+1 pick A$\n+A X 0.5\n+999\n", 1, 1, 2, "X\n",
              " ERROR : Negative index (to find label address for printing)", 504},
        Fault{"StartAtEndOfRange", nullptr, 205, 204, 205, "",
              " ERROR : Index (to find label address for printing) exceeds maximum", 508},
        Fault{"NoAnswerTable", "+1 pick A$\n+999\n", 1, 1, 2, "Y\n", " ERROR : Help error: +A line not found", 530},
        Fault{"AnswerValueBelowMinusOne", "+1 pick\n+A Y -2\n+999\n", 1, 1, 2, "Y\n",
              " ERROR : Error in qmhelp file", 620},
        Fault{"NoDataLine", "+1 data D$\n+999\n", 1, 1, 2, "", " ERROR : Help error: +D line not found", 800},
        Fault{"DataCountsBothZero", "+1 data\n+D OPTION 0 0\n+999\n", 1, 1, 2, "",
              " ERROR : Error in qmhelp file file", 802},
        Fault{"DataLineWithOneCount", "+1 data\n+D OPTION 1\n+999\n", 1, 1, 2, "",
              " Error found in interpretation of HELP record:", 999},
        Fault{"NothingFollows", "+1 text\n+999\n", 1, 1, 2, "", " Error found in interpretation of HELP record:",
              999},
        Fault{"LabelPassedOver", "+1 pick\n+A X 1.5\n+2 two C$\n+999\n", 1, 1, 3, "X\n",
              " Error found in interpretation of HELP record:", 999},
        Fault{"RangeBeyondTheFile", "+1 text C$\n", 1, 1, 5, "",
              " Fatal error occurred in the reading qmhelp file", 999}),
    [](const ::testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::script_interpreter_test
