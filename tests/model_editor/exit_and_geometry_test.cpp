// The exit dialog of the commands E and Q, and the geometry report of the command G.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/geometry_report.hpp"

namespace tormex::exit_and_geometry_test {
namespace {

using namespace test::editor;

const Lines kMenu = {
    " VAZE  simple  fragment editor : Exit/Quit ?  enter A B C :",
    " C : Continue .... we forgot something : let us go on .....",
    " B : Bad results .... bad model .... let us stop completely",
    " A : Another model ? let us try (another) entry from ORBASE",
};
const std::string kQuestion = " Is this final result acceptable?  Answer Y or N (or H)!";

// Benzene with two hydrogens (H1 on C1, H2 on C4).
std::vector<FragmentAtom> benzene_h() {
    // The two hydrogens lie on the x axis at 2.47, 1.08 A beyond the carbons at 1.39, and they
    // come last in the list, so removing them leaves C1 to C6 with their numbers.
    std::vector<FragmentAtom> v = benzene();
    v.push_back({"H1", 1, 2.47f, 0, 0});
    v.push_back({"H2", 1, -2.47f, 0, 0});
    return v;
}

TEST(ExitDialog, Outcomes) {
    struct Case {
        const char* answers;
        EditOutcome outcome;
        int32_t nat;
        Lines echo;
    };
    // The sign of the atom count carries part of the result: 6 for an accepted model, 0 for a bad
    // one and -6 when another model is asked for. In the sixth case CONT and "C D" are refused at
    // the menu while "C 5" continues the edit, so the following Q opens a second exit and adds its
    // own echo lines.
    const Case cases[] = {
        {"E\nY\n", EditOutcome::accepted, 6, {" $$$-edit: E", " $$$-edit: Q OK"}},
        {"Q\ny\n", EditOutcome::accepted, 6, {" $$$-edit: Q", " $$$-edit: Q OK"}},
        {"E\nyes\n", EditOutcome::accepted, 6, {" $$$-edit: E", " $$$-edit: Q OK"}},
        {"E\nNEIN\nB\n", EditOutcome::bad_model, 0, {" $$$-edit: E", " $$$-edit: Q=NOTOK BADMODEL STOP"}},
        {"E\nno\nA\n", EditOutcome::another_model, -6, {" $$$-edit: E", " $$$-edit: Q=NOTOK ANOTHER MODEL"}},
        {"E\nN\nCONT\nC D\nC 5\nQ\nYES\n", EditOutcome::accepted, 6,
         {" $$$-edit: E", " $$$-edit: Q=NOTOK CONTINUE", " $$$-edit: Q", " $$$-edit: Q OK"}},
        {"E\nX\nHELP\n\n1\nY\n", EditOutcome::accepted, 6, {" $$$-edit: E", " $$$-edit: Q OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const EditRun r = run_edit(benzene_h(), c.answers);
        // This must come before the outcome check: outcome starts as bad_model, so a run in which
        // the editor did not return would otherwise look like a deliberate B.
        ASSERT_TRUE(r.returned) << joined(r.console);
        EXPECT_EQ(r.outcome, c.outcome);
        // The atom list is process state that is still readable after the run; each run starts it
        // afresh, so these checks must come before the next run_edit.
        EXPECT_EQ(XDATX.NAT, c.nat);
        EXPECT_EQ(echo_lines(r.lis1), c.echo);
        EXPECT_EQ(count(r.console, " Hydrogen atoms removed"), 1);  // at the first exit only
        // The absolute value covers the -6 of another_model, and with 0 atoms the loop checks
        // nothing.
        for (int i = 1; i <= std::abs(c.nat); ++i) EXPECT_EQ(ATOMX.IZAT(i), 6);
    }
}

TEST(ExitDialog, AnswersAndTheirLines) {
    // no hydrogen: the question lines come without a repaint
    EditRun r = run_edit(benzene(), "E\nX\nH\n\nN\nCONT\nC D\nB\n");
    EXPECT_FALSE(has(r.console, " Hydrogen atoms removed"));
    Lines shown = from_line(r.console, " $$$");  // nothing: the echo is no screen line
    EXPECT_TRUE(shown.empty());
    shown = from_line(r.console, kQuestion);
    // The order matters here: an illegal answer brings its message and then the question with its
    // hint again, while H first announces the repaint.
    const Lines start = {kQuestion, " ( If the answer is Y , the model is going to be used !)",
                         " Illegal answer, please enter Y or N (or H to repaint fragment)", kQuestion,
                         " ( If the answer is Y , the model is going to be used !)", " H: Repaint present fragment:",
                         " Edit fragment"};
    ASSERT_GE(shown.size(), start.size()) << joined(r.console);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + static_cast<long>(start.size())), start);
    EXPECT_EQ(count(r.console, kQuestion), 4);  // asked, refused, H repaint, blank repaint
    // The menu appears once after N and again after each of the two refused answers, CONT and "C
    // D"; B then ends the dialog.
    EXPECT_EQ(count(r.console, kMenu.front()), 3);
    EXPECT_EQ(count(r.console, " Illegal answer, you must answer A B or C :"), 2);
    EXPECT_EQ(r.console.back(), " finished with this fragment");

    // a parameter refuses the command: nothing changes, the prompt lines follow
    for (const char* line : {"E 1", "Q X"}) {
        // One line has a number and the other a word as parameter, since the parser keeps the two
        // apart. The plain E and Y after it are needed to end the run.
        r = run_edit(benzene_h(), std::string(line) + "\nE\nY\n");
        const Lines refused = {" ? option E or Q does not take any parameters",
                               " Commands: Del  Repl  Save  Undo  X Y Z  Add  Fuse Geom   Exit=Quit Help"};
        shown = from_line(r.console, refused.front());
        ASSERT_GE(shown.size(), 2u) << line;
        EXPECT_EQ(Lines(shown.begin(), shown.begin() + 2), refused);
        // The refused command leaves no echo of its own; only the later E and its acceptance are
        // recorded.
        EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: E", " $$$-edit: Q OK"}));
    }

    // a continue rebuilds the screen with its prompt and hint; a title blanked stays blank
    r = run_edit(benzene(), "\n\n\nE\nN\nC\nE\nY\n");
    shown = from_line(r.console, " Okay, continue...");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], "");  // the blank title, then the picture
    EXPECT_TRUE(has(shown, "             Use ENTER or blank line to repaint fragment"));
}

TEST(ExitDialog, TooFewAtomsForASearchModel) {
    // one carbon and its hydrogens: Y is not accepted, another model keeps its meaning at 0 atoms
    const std::vector<FragmentAtom> methyl = {{"C1", 6, 0, 0, 0}, {"H1", 1, 1.09f, 0, 0}, {"H2", 1, -0.36f, 1.03f, 0}};
    // Removing the hydrogens leaves one atom, so Y is answered with the message and the dialog
    // goes on; N and B are then needed to get out.
    EditRun r = run_edit(methyl, "E\nY\nN\nB\n");
    EXPECT_EQ(count(r.console, " At least two atoms are needed for a search model"), 1);
    EXPECT_EQ(r.outcome, EditOutcome::bad_model);
    const std::vector<FragmentAtom> hydrogens = {{"H1", 1, 0, 0, 0}, {"H2", 1, 0.74f, 0, 0}};
    r = run_edit(hydrogens, "E\nN\nA\n");
    // Negating an atom count of 0 still gives 0, the same count as for a bad model, so here only
    // the outcome tells the two apart.
    EXPECT_EQ(XDATX.NAT, 0);
    EXPECT_EQ(r.outcome, EditOutcome::another_model);
}

// The geometry report of one atom after the bond scheme of the fragment.
EditRun geometry(EditSession& ed, const std::vector<FragmentAtom>& atoms, const std::string& line) {
    // The session is reset because callers reuse it, and bonds from an earlier run must not
    // remain. BSCHEM has to run before CFGEOM, which reads the bonds from CFCOM. The console has
    // no answers because these routines are called directly, without the command loop.
    return run_in_editor("", [&] {
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        command(ed, line);
        CFGEOM(ed.command, ed.fragment, ed.CFCOM);
        give_back(ed);
    });
}

// A centre atom with n carbons around it at 2.0 A (an octahedron's directions first, then more).
std::vector<FragmentAtom> star(int n, int32_t centre = 26) {
    // The centre is always atom 1, so carbon Ck is atom k + 1. The default element 26 is iron.
    std::vector<FragmentAtom> v = {{"M1", centre, 0, 0, 0}};
    const float phi = (1.0f + std::sqrt(5.0f)) / 2.0f;
    // Each direction below has length sqrt(1 + phi * phi), about 1.902, so the factor 2 / 1.902 =
    // 1.0515 puts every carbon 2.0 A from the centre.
    const float s = 2.0f / std::sqrt(1.0f + phi * phi);
    // These are the twelve corners of an icosahedron, so n must not exceed 12. Each even row is
    // followed by its opposite, which makes C1-C2 and C3-C4 angles of 180 degrees; the tests below
    // rely on this order. Corners that are not opposite are seen at 63.4 or 116.6 degrees, and the
    // closest carbons are 2.10 A apart.
    const float dirs[12][3] = {{0, 1, phi},  {0, -1, -phi}, {1, phi, 0},  {-1, -phi, 0}, {phi, 0, 1},  {-phi, 0, -1},
                               {0, -1, phi}, {0, 1, -phi},  {1, -phi, 0}, {-1, phi, 0},  {phi, 0, -1}, {-phi, 0, 1}};
    for (int k = 0; k < n; ++k) v.push_back({"C" + std::to_string(k + 1), 6, s * dirs[k][0], s * dirs[k][1], s * dirs[k][2]});
    return v;
}

TEST(GeometryReport, RefusalsAndSmallAtoms) {
    EditSession ed;
    struct Case {
        const char* line;
        Lines lines;
    };
    // A second atom name gets a different wording from a missing name or a number, so the texts
    // are compared in full. C1 has a single bond, hence a distance but no angle.
    const Case cases[] = {
        {"G", {" G must be followed by one atom-name only"}},
        {"G 1", {" G must be followed by one atom-name only"}},
        {"G M1 2", {" G must be followed by one atom-name only"}},
        {"G M1 C1", {" Option G must be followed by one atom-name only"}},
        {"G XX", {" XX    : Unknown atom identification"}},
        {"G O9", {" No bonds to atom O9"}},
        {"G C1", {" C1    is bonded to: M1", " with distances:   2.000", " No angles on this atom"}},
    };
    std::vector<FragmentAtom> atoms = star(1);
    // At (9, 9, 9) the oxygen is more than 13 A from the other two atoms, so it is known by name
    // but has no bonds.
    atoms.push_back({"O9", 8, 9, 9, 9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EditRun r = geometry(ed, atoms, c.line);
        const Lines shown = from_line(r.console, c.lines.front());
        ASSERT_GE(shown.size(), c.lines.size()) << joined(r.console);
        EXPECT_EQ(Lines(shown.begin(), shown.begin() + static_cast<long>(c.lines.size())), c.lines);
    }
}

TEST(GeometryReport, AnglesInPairOrder) {
    // The hydrogens sit on alternate corners of a cube: 0.629 * sqrt(3) = 1.089 A, and the angle
    // with cosine -1/3 prints as 109.5.
    EditSession ed;
    // methane: four bonds, six angles of 109.5 in the order 12 13 14 23 24 34
    EditRun r = geometry(ed, {{"C1", 6, 0, 0, 0},
                          {"H1", 1, 0.629f, 0.629f, 0.629f},
                          {"H2", 1, -0.629f, -0.629f, 0.629f},
                          {"H3", 1, -0.629f, 0.629f, -0.629f},
                          {"H4", 1, 0.629f, -0.629f, -0.629f}},
                         "G C1");
    Lines expected = {" C1    is bonded to: H1    H2    H3    H4",
                      " with distances:   1.089 1.089 1.089 1.089",
                      "      and angles:  109.5 109.5 109.5 109.5 109.5 109.5"};
    Lines shown = from_line(r.console, expected.front());
    ASSERT_GE(shown.size(), 3u) << joined(r.console);
    EXPECT_EQ(Lines(shown.begin(), shown.begin() + 3), expected);

    // five bonds: all ten angles; six: the first ten of fifteen
    r = geometry(ed, star(5), "G M1");
    shown = from_line(r.console, " M1    is bonded to: C1    C2    C3    C4    C5");
    ASSERT_GE(shown.size(), 3u) << joined(r.console);
    EXPECT_EQ(shown[2].rfind("      and angles: ", 0), 0u);
    // The heading takes 18 columns and each angle 6, so nine angles fill 18 + 54 = 72 columns and
    // a tenth would reach 78.
    EXPECT_EQ(shown[2].size(), 18u + 9 * 6);  // nine angles on the line, the tenth below it
    EXPECT_EQ(shown[3].size(), 18u + 6);
    EXPECT_EQ(shown[2].substr(18, 6), " 180.0");  // C1 and C2 opposite
    r = geometry(ed, star(6), "G M1");
    shown = from_line(r.console, " M1    is bonded to: C1    C2    C3    C4    C5    C6");
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[2].rfind("First 10 angles:   180.0", 0), 0u);
    // With six neighbours the pairs run 12 13 14 15 16 23 24 25 26 34, so the tenth is C3-C4.
    EXPECT_EQ(shown[3], std::string(18, ' ') + " 180.0");  // the tenth pair, C3 and C4, opposite
}

TEST(GeometryReport, ElevenNeighboursInLinesOfSeventyTwo) {
    EditSession ed;
    const EditRun r = geometry(ed, star(11), "G M1");
    // The heading takes 21 columns and each name 6: eight names reach 69, a ninth would reach 75.
    const Lines shown = from_line(r.console, " M1    is bonded to: C1    C2    C3    C4    C5    C6    C7    C8");
    ASSERT_GE(shown.size(), 6u) << joined(r.console);
    EXPECT_EQ(shown[1], std::string(21, ' ') + "C9    C10   C11");
    // Nine distances would fit in 72 columns, but the line breaks after eight as the names do, so
    // both lists split at the same neighbour.
    EXPECT_EQ(shown[2], " with distances:   2.000 2.000 2.000 2.000 2.000 2.000 2.000 2.000");
    EXPECT_EQ(shown[3], std::string(18, ' ') + " 2.000 2.000 2.000");
    // Eleven neighbours make 55 pairs, of which ten are reported.
    EXPECT_EQ(shown[4].rfind("First 10 angles:  ", 0), 0u);
    for (const std::string& l : r.console) EXPECT_LE(l.size(), 72u) << l;
}

}  // namespace
}  // namespace tormex::exit_and_geometry_test
