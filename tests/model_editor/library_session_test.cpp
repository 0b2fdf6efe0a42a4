// Scripted edits of models of the system library, chosen at the console as the model preparation
// chooses them: draw, turn, delete, replace, save, undo, the geometry at an atom, and each way out.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"

namespace tormex::library_session_test {
namespace {

using namespace test::editor;

// The lines of the console from the first that begins with `head` on, as many as `n`.
Lines lines_from(const Lines& console, const std::string& head, std::size_t n) {
    auto it = std::find_if(console.begin(), console.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    Lines v;
    for (; it != console.end() && v.size() < n; ++it) v.push_back(*it);
    return v;
}

TEST(LibrarySession, BenzeneEditedAndAccepted) {
    const EditRun r = run_library_edit(
        "BENZEN\n"
        "\n"           // repaint
        "Z 90\n"       // turn: the picture comes at once
        "S\n"
        "D C1\n"       // refused: a ring atom
        "DEL C1\n"
        "R C2 N\n"     // C2 is now the end of a chain of five
        "G C3\n"
        "U\n"          // back to the saved ring
        "G C1\n"
        "E\n"
        "Y\n");
    ASSERT_TRUE(r.returned) << joined(r.console);
    EXPECT_EQ(r.outcome, EditOutcome::accepted);
    EXPECT_EQ(names(), (Lines{"C1", "C2", "C3", "C4", "C5", "C6"}));
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(distance(i, i % 6 + 1), 1.39, 1e-5) << i;

    EXPECT_TRUE(has(r.console, " Search model found in  orbase.  Header record:"));
    EXPECT_TRUE(has(r.console, " Atom C1     has been deleted"));
    EXPECT_EQ(lines_from(r.console, " Atom name for replacing", 2),
              (Lines{" Atom name for replacing element is N1", " End-of-chain atom replaced: distance is 1.52"}));
    // C3 between the new N1 (1.52 A from it) and C4, at the ring angle of 120 degrees
    EXPECT_EQ(lines_from(r.console, " C3    is bonded to:", 3),
              (Lines{" C3    is bonded to: N1    C4", " with distances:   1.520 1.390", "      and angles:  120.0"}));
    EXPECT_EQ(lines_from(r.console, " C1    is bonded to:", 3),
              (Lines{" C1    is bonded to: C2    C6", " with distances:   1.390 1.390", "      and angles:  120.0"}));
    EXPECT_TRUE(has(r.console, " Previously saved model restored"));
    EXPECT_EQ(echo_lines(r.lis1), (Lines{" $$$-edit: S", " $$$-edit: DEL C1", " $$$-edit: R C2 N", " $$$-edit: U",
                                         " $$$-edit: E", " $$$-edit: Q OK"}));
    // the first bond scheme of the process is listed in lis2
    EXPECT_TRUE(has(r.lis2, " C1      Aromatic        sp2    1   2  6  C2     C6"));
}

TEST(LibrarySession, TurnsAndTheirPictures) {
    // benzene after its best view: C2 and C5 on the x axis; Z 90 stands them upright
    const EditRun r = run_library_edit("BENZEN\nZ 90\nX 180\nE\nY\n");
    const Lines upright = lines_from(r.console, " Edit fragment", 9);
    ASSERT_EQ(upright.size(), 9u);
    EXPECT_EQ(count(r.console, " Edit fragment"), 3);  // the start and the two turns
    // after Z 90 the x extent is 2.41 A and y 2.78 A: C2 and C5 lie on the middle column
    EXPECT_NE(std::find_if(r.console.begin(), r.console.end(),
                           [](const std::string& l) { return l == std::string(36, ' ') + "C2"; }),
              r.console.end())
        << joined(r.console);
    EXPECT_NEAR(x_of(2), x_of(5), 1e-5);
    EXPECT_NEAR(std::fabs(y_of(2) - y_of(5)), 2.78, 1e-5);
}

TEST(LibrarySession, CyclohexaneLeftEachWay) {
    struct Case {
        const char* exit;
        EditOutcome outcome;
        int32_t nat;
        const char* decision;
    };
    const Case cases[] = {
        {"E\nY\n", EditOutcome::accepted, 4, " $$$-edit: Q OK"},
        {"E\nN\nB\n", EditOutcome::bad_model, 0, " $$$-edit: Q=NOTOK BADMODEL STOP"},
        {"Q\nN\nA\n", EditOutcome::another_model, -4, " $$$-edit: Q=NOTOK ANOTHER MODEL"},
        {"E\nN\nC\nU\nQ\nY\n", EditOutcome::accepted, 6, " $$$-edit: Q OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exit);
        const EditRun r = run_library_edit(std::string("CYHEXC\n") +
                                           "G C1\n"
                                           "X 45\n"
                                           "D C4\n"      // refused: two neighbours
                                           "DEL C4\n"
                                           "D C3\n"      // now an end of the chain
                                           "R C5 O\n" +  // an oxygen 1.43 A from C6
                                           c.exit);
        ASSERT_TRUE(r.returned) << joined(r.console);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(XDATX.NAT, c.nat);
        EXPECT_EQ(echo_lines(r.lis1).back(), c.decision);
        EXPECT_EQ(lines_from(r.console, " C1    is bonded to:", 3),
                  (Lines{" C1    is bonded to: C2    C6", " with distances:   1.530 1.530", "      and angles:  111.0"}));
        EXPECT_EQ(lines_from(r.console, " Atom name for replacing", 2),
                  (Lines{" Atom name for replacing element is O1", " End-of-chain atom replaced: distance is 1.43"}));
        if (c.nat == 4) {
            EXPECT_EQ(names(), (Lines{"C1", "C2", "O1", "C6"}));
            EXPECT_EQ(ATOMX.IZAT(3), 8);
            EXPECT_NEAR(distance(3, 4), 1.43, 1e-5);
            EXPECT_NEAR(distance(1, 2), 1.53, 1e-5);
        }
        if (c.nat == 6) {
            EXPECT_EQ(names(), (Lines{"C1", "C2", "C3", "C4", "C5", "C6"}));
        }
    }
}

}  // namespace
}  // namespace tormex::library_session_test
