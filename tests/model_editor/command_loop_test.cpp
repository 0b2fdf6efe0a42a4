// The command loop: the start of an edit, the dispatch of the command words, repaints, help,
// the size limits, save and undo through the loop, the edit echo and the end of the input.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "model_editor/save_undo.hpp"

namespace tormex::command_loop_test {
namespace {

using namespace test::editor;

const std::string kPrompt1 = " Commands: Del  Repl  Save  Undo  X Y Z  Add  Fuse Geom   Exit=Quit Help";
const std::string kPrompt2 = " Enter first letter of one command and appropriate number of parameters";
const std::string kHint = "             Use ENTER or blank line to repaint fragment";

// n carbons on a line 1.5 A apart along the direction (1, 1, 0).
std::vector<FragmentAtom> chain(int n) {
    std::vector<FragmentAtom> v;
    const float s = 1.5f / std::sqrt(2.0f);
    for (int k = 0; k < n; ++k) v.push_back({"C" + std::to_string(k + 1), 6, s * k, s * k, 0});
    return v;
}

TEST(CommandLoop, StartOfAnEditAndAcceptedExit) {
    const EditRun r = run_edit(benzene(), "E\nY\n");
    ASSERT_TRUE(r.returned) << joined(r.console);
    EXPECT_EQ(r.outcome, EditOutcome::accepted);
    EXPECT_EQ(XDATX.NAT, 6);
    const Lines expected = {
        " Fragment Editor commands applied:",
        " Input fragment saved (it can be retrieved by command U)",
        " If your terminal does not scroll, then ....",
        " clear your screen before entering an edit command.",
        " Edit fragment",
        "                               C1        C6",
        "",
        "                           C2                C5",
        "",
        "                               C3        C4",
        "",
        kPrompt1,
        kPrompt2,
        kHint,
        " Is this final result acceptable?  Answer Y or N (or H)!",
        " ( If the answer is Y , the model is going to be used !)",
    };
    EXPECT_EQ(from_line(r.console, expected.front()), expected) << joined(r.console);
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: E", " $$$-edit: Q OK"}));
    // the heading of the edit reaches the listing before its echo lines
    EXPECT_TRUE(has(r.lis1, "!  Fragment Editor commands applied:"));
    // the best view: the longest vector along x, the ring in the screen plane
    EXPECT_NEAR(y_of(2), y_of(5), 1e-5);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(z_of(i), 0.0f, 1e-5f);
}

TEST(CommandLoop, WordsThatAreNoCommands) {
    const EditRun r = run_edit(benzene(), "help\nadd\nexit\nde\nXYZ\nE\nY\n");
    for (const char* word : {"HELP", "ADD", "EXIT", "DE", "XYZ"}) {
        const Lines expected = {" Illegal EDIT option entered: " + std::string(word), kPrompt1, kPrompt2};
        const Lines shown = from_line(r.console, expected.front());
        ASSERT_GE(shown.size(), 3u) << word << "\n" << joined(r.console);
        EXPECT_EQ(Lines(shown.begin(), shown.begin() + 3), expected);
    }
    EXPECT_EQ(r.outcome, EditOutcome::accepted);
    EXPECT_EQ(XDATX.NAT, 6);
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: E", " $$$-edit: Q OK"}));
}

TEST(CommandLoop, BlankLinesRepaint) {
    // five repaints: four blank lines and a line of numbers only
    const EditRun r = run_edit(benzene(), "\n\n\n\n12 13\nE\nY\n");
    EXPECT_EQ(count(r.console, " Edit fragment"), 3);  // the start, then the first two repaints
    EXPECT_EQ(count(r.console, kHint), 4);             // the start, then the first three
    EXPECT_EQ(count(r.console, kPrompt1), 6);
    EXPECT_EQ(count(r.console, "                           C2                C5"), 6);
    EXPECT_EQ(r.outcome, EditOutcome::accepted);
}

TEST(CommandLoop, HelpPages) {
    EditRun r = run_edit(benzene(), "H\nany\n\nE\nY\n");
    const Lines page3_end = {" Note: enter blank for a repaint of the fragment !", kPrompt1, kPrompt2};
    EXPECT_EQ(count(r.console, " Fragment editor commands:"), 1);
    EXPECT_TRUE(has(r.console, " ........ Hit any key to continue this help message......"));
    EXPECT_TRUE(has(r.console, " Hit any key to continue this help message ......."));
    const Lines tail = from_line(r.console, page3_end.front());
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(Lines(tail.begin(), tail.begin() + 3), page3_end);
    EXPECT_EQ(r.outcome, EditOutcome::accepted);  // the two lines after the pages were waited for

    for (const char* line : {"H 1", "H X", "h,2"}) {
        r = run_edit(benzene(), std::string(line) + "\nE\nY\n");
        const Lines expected = {" Error? Option H does not take any parameters", kPrompt1, kPrompt2};
        const Lines shown = from_line(r.console, expected.front());
        ASSERT_GE(shown.size(), 3u) << line;
        EXPECT_EQ(Lines(shown.begin(), shown.begin() + 3), expected) << line;
        EXPECT_FALSE(has(r.console, " Fragment editor commands:")) << line;
    }
}

TEST(CommandLoop, SizeLimits) {
    // 123 atoms are edited; 124 are handed back unedited, with the limit in the message
    EditRun r = run_edit(chain(123), "S\nE\nY\n");
    EXPECT_EQ(r.outcome, EditOutcome::accepted);
    EXPECT_TRUE(has(r.console, " Current fragment saved:123 atoms. Previously saved model overwritten"));
    r = run_edit(chain(124), "E\nY\n");
    ASSERT_TRUE(r.returned);
    EXPECT_EQ(r.outcome, EditOutcome::not_edited);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(XDATX.NAT, 124);
    EXPECT_EQ(x_of(124), chain(124).back().x);
    const Lines expected = {
        "",
        " DOVARA [ the common fragment editor ] has been designed for",
        " small fragments ( maximum: 123 atoms ). Yours is too big.",
        " Please, use local editing facilities to modify your molecule.",
        " The fragment is taken as it is, without editing.",
    };
    const Lines shown = from_line(r.console, expected[1]);
    ASSERT_GE(shown.size(), 4u) << joined(r.console);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 4), Lines(expected.begin() + 1, expected.end()));
    EXPECT_FALSE(has(r.console, " Fragment Editor commands applied:"));

    // the best view for 20 atoms, not for 21
    r = run_edit(chain(20), "E\nY\n");
    EXPECT_NEAR(y_of(20), y_of(1), 1e-4);
    EXPECT_NEAR(x_of(20) - x_of(1), 19 * 1.5, 1e-4);
    r = run_edit(chain(21), "E\nY\n");
    const std::vector<FragmentAtom> input = chain(21);
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(y_of(i), input[static_cast<std::size_t>(i - 1)].y);

    // additions: carried out up to 117 atoms (F reaches its own checks), refused above
    r = run_edit(chain(117), "F C1 C2 6\nA C1 H -L\nA C2 H -L\nE\nY\n");
    EXPECT_TRUE(has(r.console, " C1    : first atom is not in an aromatic ring")) << joined(r.console);
    EXPECT_TRUE(has(r.console, " Atom H1    added to C1    in linear conformation; dist = 1.090"));
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: A C1 H -L", " $$$-edit: E", " $$$-edit: Q OK"}));
    EXPECT_EQ(XDATX.NAT, 117);  // the hydrogen goes at the exit
    const Lines limit = {"Limitation of nr of atoms reached: no more additions !", kPrompt1, kPrompt2};
    const Lines after = from_line(r.console, limit.front());
    ASSERT_GE(after.size(), 3u) << joined(r.console);
    EXPECT_EQ(Lines(after.begin(), after.begin() + 3), limit);
}

// Toluene with its methyl hydrogens and one ring hydrogen (H1..H3 on C7, H4 on C4).
std::vector<FragmentAtom> toluene() {
    std::vector<FragmentAtom> v = benzene();
    v.push_back({"C7", 6, 2.89f, 0, 0});
    v.push_back({"H1", 1, 3.253f, 1.028f, 0});
    v.push_back({"H2", 1, 3.253f, -0.514f, 0.890f});
    v.push_back({"H3", 1, 3.253f, -0.514f, -0.890f});
    v.push_back({"H4", 1, -2.47f, 0, 0});
    return v;
}

// The names, atomic numbers and coordinates of the atom list.
struct Snapshot {
    Lines names;
    std::vector<int32_t> elements;
    std::vector<float> xyz;
    bool operator==(const Snapshot&) const = default;
};
Snapshot snapshot() {
    Snapshot s;
    s.names = names();
    for (int i = 1; i <= XDATX.NAT; ++i) {
        s.elements.push_back(ATOMX.IZAT(i));
        for (int k = 1; k <= 3; ++k) s.xyz.push_back(ATOMX.ATXYZ(k, i));
    }
    return s;
}

TEST(CommandLoop, SaveAndUndo) {
    // the fragment as it entered the edit, in its best view, without its hydrogens
    run_edit(toluene(), "E\nY\n");
    const Snapshot start = snapshot();
    EXPECT_EQ(start.names, (Lines{"C1", "C2", "C3", "C4", "C5", "C6", "C7"}));

    // U at once, and U after edits and a turn, give back the saved copy bit for bit
    EditRun r = run_edit(toluene(), "U\nE\nY\n");
    EXPECT_EQ(snapshot(), start);
    EXPECT_TRUE(has(r.console, " Previously saved model restored"));
    r = run_edit(toluene(), "D H4\nR C7 N\nZ 30\nU\nE\nY\n");
    EXPECT_EQ(snapshot(), start);

    // S takes the current fragment; a refused S keeps the old copy
    r = run_edit(toluene(), "D H4\nS\nDEL C7\nS 1\nS X\nU\nE\nY\n");
    EXPECT_TRUE(has(r.console, " Current fragment saved: 10 atoms. Previously saved model overwritten"));
    EXPECT_EQ(count(r.console, " Not saved: option S does not take any parameters"), 2);
    EXPECT_EQ(snapshot(), start);  // C7 is back; the hydrogens went at the exit
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: D H4", " $$$-edit: S", " $$$-edit: DEL C7", " $$$-edit: U",
                                         " $$$-edit: E", " $$$-edit: Q OK"}));

    // U with a parameter is refused and the screen is printed all the same
    r = run_edit(toluene(), "D H4\nU 1\nE\nY\n");
    const Lines refused = {" Not Undone: Option U does not take any parameters", " Edit fragment"};
    const Lines shown = from_line(r.console, refused.front());
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 2), refused);

    // the exit removes the hydrogens; after a continue, U brings them back
    r = run_edit(toluene(), "E\nN\nC\nU\nE\nY\n");
    EXPECT_EQ(count(r.console, " Hydrogen atoms removed"), 2);
    EXPECT_EQ(snapshot(), start);
}

TEST(CommandLoop, SecondEditOfTheProcess) {
    std::vector<FragmentAtom> chair = {
        {"C1", 6, 1.45598f, 0.0f, 0.23507f},       {"C2", 6, 0.72799f, 1.26091f, -0.23507f},
        {"C3", 6, -0.72799f, 1.26091f, 0.23507f},  {"C4", 6, -1.45598f, 0.0f, -0.23507f},
        {"C5", 6, -0.72799f, -1.26091f, 0.23507f}, {"C6", 6, 0.72799f, -1.26091f, -0.23507f}};
    Lines second_names;
    const EditRun r = run_in_editor("D C1\nE\nY\nU\nE\nY\n", [&] {
        set_fragment(toluene());
        DOVARA();
        set_fragment(chair);
        for (FragmentAtom& a : chair) a.name = "N" + a.name.substr(1);
        set_fragment(chair);
        DOVARA();
        second_names = names();
    });
    // U in the second edit restores its own input, never the first edit's fragment
    EXPECT_EQ(second_names, (Lines{"N1", "N2", "N3", "N4", "N5", "N6"}));
    EXPECT_EQ(count(r.console, " Input fragment saved (it can be retrieved by command U)"), 2);
    EXPECT_EQ(count(r.console, " If your terminal does not scroll, then ...."), 1);
    EXPECT_EQ(count(r.console, " Fragment Editor commands applied:"), 2);
}

TEST(CommandLoop, EchoOfAppliedCommandsOnly) {
    const std::string long_line = "R C7 C7" + std::string(60, ' ') + "1.5";
    const EditRun r = run_edit(toluene(), "Z 10\nG C1\nD C1\nR C1\nD H4\ndelete h3\n" + long_line + "\nE\nY\n");
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: D H4", " $$$-edit: delete h3", " $$$-edit: R C7 C7", " $$$-edit: E",
                                         " $$$-edit: Q OK"}));
    // the rest of a long command line goes on in the next listing line
    const auto at = std::find(r.lis1.begin(), r.lis1.end(), " $$$-edit: R C7 C7");
    ASSERT_NE(at, r.lis1.end());
    EXPECT_EQ(*(at + 1), std::string(11 + 6, ' ') + "1.5");
    for (const std::string& l : r.lis1) EXPECT_LE(l.size(), 74u) << l;  // "! " and 72 columns
}

TEST(CommandLoop, EndOfTheConsoleInput) {
    struct Case {
        const char* what;
        std::string answers;
    };
    const Case cases[] = {
        {"at a command", "Z 30\n"},
        {"after a repaint", "\n"},
        {"inside the help", "H\n"},
        {"at the exit question", "E\n"},
        {"in the exit menu", "E\nN\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditRun r = run_edit(benzene(), c.answers);
        ASSERT_TRUE(r.returned) << joined(r.console);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.outcome, EditOutcome::bad_model);
        EXPECT_EQ(XDATX.NAT, 0);
        EXPECT_EQ(r.console.back(), " Console input ended: no ATMOD file created");
        EXPECT_EQ(echo_lines(r.lis1).back(), " $$$-edit: Q=NOTOK BADMODEL STOP");
    }
}

// Commands taken in turn with refused lines, or a few commands in a cycle, pass the console's
// bounds of answers in a row (ten that miss one question, one line a hundred times): a cycle with
// a refused line (a blank line repaints) ends at the 200th refusal of the run, and one of
// commands that are all taken ends the edit at its 1000th command line, the next ending the run
// through the error stop. The 1000th command is still taken (an exit then ends the edit as usual).
// The help and the lines that turn its pages leave the command question open: help in a cycle
// ends at the tenth in a row.
TEST(CommandLoop, CommandsOfOneEditAreBounded) {
    const std::string commands = " ERROR :  Too many answers: 1000 editor commands, an input without end";
    const std::string refusals = " ERROR :  Too many answers not understood (200 in this run)";
    const std::string in_a_row = " ERROR :  Too many answers not understood (10 in a row to one question)";
    const auto repeated = [](const std::string& lines, int times) {
        std::string s;
        for (int k = 0; k < times; ++k) s += lines;
        return s;
    };
    struct Case {
        const char* what;
        std::string answers;
        std::string stop;  // empty: the edit ends as usual
    };
    const Case cases[] = {
        {"a blank line and a rotation", repeated("\nX 10\n", 1500), refusals},
        {"a word and the help (its pages wait for two lines)", repeated("foo\nH\n", 1500), in_a_row},
        {"the help in two cases", repeated("H\nh\n", 1500), in_a_row},
        {"a word, a save and a rotation", repeated("V\nS\nY 10\n", 1000), refusals},
        {"a save and a rotation", repeated("S\nY 10\n", 1000), commands},
        {"999 rotations, then the exit", repeated("Z 30\nY 30\n", 499) + "Z 30\nE\nY\n", ""},
        {"1000 rotations, then the exit", repeated("Z 30\nY 30\n", 500) + "E\nY\n", commands},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const EditRun r = run_edit(benzene(), c.answers);
        EXPECT_EQ(r.returned, c.stop.empty()) << joined(r.console);
        for (const std::string& stop : {commands, refusals, in_a_row}) {
            EXPECT_EQ(has(r.console, stop), stop == c.stop) << stop;
        }
        if (c.stop.empty()) {
            EXPECT_EQ(r.outcome, EditOutcome::accepted);
        } else {
            EXPECT_EQ(r.status, 1);
        }
    }
}

}  // namespace
}  // namespace tormex::command_loop_test

namespace tormex::command_loop_test {
namespace {

using namespace test::editor;

TEST(EditorState, OnlyTheFirstRunMarksOutliveAnEdit) {
    // an edit's work lives in its session; the process keeps only what its first screen and its
    // first bond scheme did
    const Lines registered = process_state_names();
    for (const char* name : {"bond_scheme_runs", "screen_printed"}) EXPECT_TRUE(has(registered, name)) << name;
    for (const char* name : {"CFCOMC", "CFCOM", "save_state", "picture_scale"}) EXPECT_FALSE(has(registered, name)) << name;

    // a fresh process prints the terminal hint and writes the bond tables again
    for (int run = 0; run < 2; ++run) {
        const EditRun r = run_edit(benzene(), "Z 45\nE\nY\n");
        EXPECT_EQ(count(r.console, " If your terminal does not scroll, then ...."), 1);
        EXPECT_EQ(count(r.lis2, " Atomic connectivity of the input atoms"), 1);
        EXPECT_EQ(r.outcome, EditOutcome::accepted);
    }
    // a second edit of the same process does neither, and its undo goes back to its own start
    std::vector<EditOutcome> outcomes;
    const EditRun r = run_in_editor("D C7\nE\nY\nU\nE\nY\n", [&] {
        std::vector<FragmentAtom> toluene = benzene();
        toluene.push_back({"C7", 6, 2.89f, 0, 0});
        set_fragment(toluene);
        outcomes.push_back(DOVARA());
        set_fragment(benzene());
        outcomes.push_back(DOVARA());
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(outcomes, (std::vector<EditOutcome>{EditOutcome::accepted, EditOutcome::accepted}));
    EXPECT_EQ(count(r.console, " If your terminal does not scroll, then ...."), 1);
    EXPECT_EQ(count(r.lis2, " Atomic connectivity of the input atoms"), 1);
    EXPECT_EQ(names(), (Lines{"C1", "C2", "C3", "C4", "C5", "C6"}));
}

}  // namespace
}  // namespace tormex::command_loop_test
