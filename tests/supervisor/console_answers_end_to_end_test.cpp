// The tormex command fed answers that never answer its questions: a stream of "y" where S or T is
// asked, empty lines, requests for help, a stream of NUL bytes or of characters without a line
// end. Before their mend these runs asked again for ever, their listings growing megabytes a
// second (a NUL stream grew the memory as fast); now the tenth answer in a row that misses its
// question ends the run with "Too many answers not understood" and status 1, and the same line
// taken a hundred times in a row ends it too (the fragment editor takes some commands every
// time); lines in a cycle that pass both end at the 200th refused answer of the run, or at the
// 1001st command of one edit of the fragment editor. Each row runs the real command on a finite
// input much longer than that (so a run that asks for ever would meet the end of the input and
// say so instead); one row pipes the endless output of `yes`.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "line_checks.hpp"
#include "test_support.hpp"

namespace tormex::console_answers_end_to_end_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

const char* const kTooMany = " ERROR :  Too many answers not understood (10 in a row to one question)";
const char* const kSameAgain = " ERROR :  The same answer 100 times in a row: an input without end";
const char* const kEditWithoutEnd = " ERROR :  Too many answers: 1000 editor commands, an input without end";
const char* const kTooManyInRun = " ERROR :  Too many answers not understood (200 in this run)";

std::string repeated(const std::string& line, int times) {
    std::string s;
    for (int k = 0; k < times; ++k) s += line;
    return s;
}

// The size of a listing; none is written when the run ends in the start dialog.
std::uintmax_t size_of(const char* name) { return fs::exists(name) ? fs::file_size(name) : 0; }

std::string example_file(const char* name) {
    return file_bytes(fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182" / name);
}

struct Row {
    const char* name;
    const char* args;     // the command's words ("" for the start dialog)
    std::string answers;  // the console input: far more than ten answers
    Lines shown;          // lines the console must show as well
    const char* error = kTooMany;  // the error line that ends the run
    std::uintmax_t listing = 64u * 1024u;  // lis1 stays below this many bytes
    bool model = false;                    // the example's partial model in atoms
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class EndlessAnswersEndToEnd : public ::testing::TestWithParam<Row> {};

TEST_P(EndlessAnswersEndToEnd, EndAfterTenAnswersThatMissTheQuestion) {
    const Row& r = GetParam();
    if (require_program("tormex").empty()) return;
    TempWorkDir dir;
    write_file("crysin", example_file("crysin"));
    write_file("cu3182.hkl", example_file("cu3182.hkl"));
    if (std::string(r.args).find("ORFLEX") != std::string::npos) write_file("atmod", kBenzeneSearchModel);
    if (r.model) write_file("atoms", example_file("atoms"));
    const int status = run_tormex(r.args, r.answers);
    const Lines console = read_lines("console.txt");
    EXPECT_EQ(status, 1) << joined(console);
    EXPECT_TRUE(contains(console, r.error)) << joined(console);
    for (const std::string& line : r.shown) EXPECT_TRUE(contains(console, line)) << line << "\n" << joined(console);
    // the listing holds the dialog, a few pages of it
    EXPECT_LT(size_of("lis1"), r.listing);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, EndlessAnswersEndToEnd,
    ::testing::Values(
        Row{"AtmodYes", "cu3182 ATMOD", repeated("y\n", 500), {" Answer not understood; please try again (Q for quit)."}},
        Row{"AtmodHelp", "cu3182 ATMOD", repeated("H\n", 500), {}},
        Row{"AtmodEmptyLines", "cu3182 ATMOD", repeated("\n", 500), {" Your input line is empty"}},
        Row{"AtmodNulStream", "cu3182 ATMOD", std::string(30 * 65536, '\0'),
            {" Your input line holds a NUL byte: not taken; type it again"}},
        Row{"AtmodNoLineEnd", "cu3182 ATMOD", std::string(30 * 65536, 'y'),
            {" Your input line runs over 65536 characters: not taken; type it again"}},
        // the editor's commands: a rotation without its angle
        Row{"AtmodEditorYes", "cu3182 ATMOD", "S\nBENZEN\n" + repeated("y\n", 500),
            {" Option Y must only be followed by a rotation angle in degrees"}},
        Row{"OrflexYes", "cu3182 ORFLEX", repeated("y\n", 500),
            {" Atom Y      not present on atom file. Please try again"}},
        Row{"StartDialogYes", "", repeated("y\n", 500), {}},
        Row{"StartDialogHelp", "", repeated("H\n", 500), {}},
        Row{"StartDialogRepeat", "cu3182", repeated("R\n", 500), {}},
        Row{"ZeboMenu", "cu3182 ZEBO", repeated("y\n", 500), {" Answer not understood: please, try again:"}},
        Row{"FcalcQuestions", "cu3182 FCALC", repeated("x\n", 500), {}},
        // a command the editor takes every time: the same line a hundred times ends the run
        Row{"AtmodEditorSavesWithoutEnd", "cu3182 ATMOD", "S\nBENZEN\n" + repeated("S\n", 500),
            {" Current fragment saved:  6 atoms. Previously saved model overwritten"}, kSameAgain},
        // lines in a cycle pass both bounds above: a blank line, which repaints, and a rotation end
        // at the 200th refusal of the run; commands that are all taken end the edit at its 1000th
        // command; the listing then holds a few hundred kilobytes
        Row{"AtmodEditorRepaintAndRotationInTurn", "cu3182 ATMOD", "S\nBENZEN\n" + repeated("\nX 10\n", 1500),
            {}, kTooManyInRun, 512u * 1024u},
        // the help asked for again and again (H and h in turn) showed its pages for ever
        Row{"AtmodEditorHelpInTwoCases", "cu3182 ATMOD", "S\nBENZEN\n" + repeated("H\nh\n", 1500),
            {" Fragment editor commands:"}},
        Row{"AtmodEditorCommandsInACycle", "cu3182 ATMOD", "S\nBENZEN\n" + repeated("S\nY 10\n", 1500),
            {" Current fragment saved:  6 atoms. Previously saved model overwritten"}, kEditWithoutEnd,
            512u * 1024u},
        // the list of the atom file (H) left the question open, but ended the count of answers that
        // missed it: H and a word in turn, or H and h, asked for ever
        Row{"FcalcAtomListAndAWordInTurn", "cu3182 FCALC", "Y\n" + repeated("H\nx\n", 500),
            {" List atoms-file", " Answer not understood; please try again (Q for quit)."}, kTooMany, 64u * 1024u,
            true},
        Row{"FcalcAtomListAskedInTwoCases", "cu3182 FCALC", "Y\n" + repeated("H\nh\n", 500), {" List atoms-file"},
            kTooMany, 64u * 1024u, true}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// The output of `yes` never ends: the run does, within seconds, with its listings small.
TEST(EndlessAnswersEndToEnd, PipedFromYes) {
    if (require_program("tormex").empty()) return;
    TempWorkDir dir;
    write_file("crysin", example_file("crysin"));
    const std::string command = "timeout 120 sh -c \"yes | '" + std::string(TORMEX_BIN_DIR) +
                                "/tormex' cu3182 ATMOD\" >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    const Lines console = read_lines("console.txt");
    EXPECT_EQ(WEXITSTATUS(raw), 1) << "124: it ran until the time limit\n" << joined(console);
    EXPECT_TRUE(contains(console, kTooMany)) << joined(console);
    EXPECT_LT(size_of("lis1"), 64u * 1024u);
}

// Typed atoms fill an atom list at most: the 1021st line is not asked for, the list is complete.
TEST(EndlessAnswersEndToEnd, TypedAtomsStopAtTheCapacityOfAnAtomList) {
    if (require_program("tormex").empty()) return;
    TempWorkDir dir;
    write_file("crysin", example_file("crysin"));
    std::string atoms = "T\n";
    for (int k = 1; k <= 3000; ++k) atoms += "C" + std::to_string(k) + " 0.1 0.2 0.3\n";
    run_tormex("cu3182 ATMOD", atoms);
    const Lines console = read_lines("console.txt");
    EXPECT_TRUE(contains(console, " At most 1020 atoms: the list is complete")) << joined(console);
    EXPECT_FALSE(contains(console, " Enter atom number1021 :"));
    EXPECT_LT(size_of("lis1"), 2u * 1024u * 1024u);
}

}  // namespace
}  // namespace tormex::console_answers_end_to_end_test
