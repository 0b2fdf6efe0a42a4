// The picture of the fragment, the printing of the screen, the best view and the rotation
// commands.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "editor_test_support.hpp"
#include "model_editor/fragment_screen.hpp"
#include "model_editor/vector_geometry.hpp"
#include "model_editor/view_rotation.hpp"

namespace tormex::screen_and_view_test {
namespace {

using namespace test::editor;

std::string row(const EditSession& ed, int line) { return ed.display.AL(line).trimmed(); }
// The first column of `label` in picture line `line` (0 when it is not there).
int column_of(const EditSession& ed, int line, const std::string& label) {
    const std::string l = ed.display.AL(line).str();
    const std::size_t at = l.find(label);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

// The best view of the atom list, as an edit takes it at its start.
void best_view() {
    const auto ed = std::make_unique<EditSession>();
    take_fragment(*ed);
    BESTVW(ed->fragment);
    give_back(*ed);
}

// Draws the fragment with a fresh scale.
void draw(EditSession& ed, const std::vector<FragmentAtom>& atoms) {
    reset_process_state();
    ed = EditSession{};
    set_fragment(ed, atoms);
    SCFRAG(ed.fragment, ed.display);
}

TEST(Picture, AtomsAtOnePlaceMeetInOneMark) {
    EditSession ed;
    draw(ed, {{"C1", 6, 0.3f, -0.2f, 0}});
    EXPECT_EQ(row(ed, 8), std::string(36, ' ') + "C1");
    for (int l = 2; l <= 14; ++l) {
        if (l != 8) {
            EXPECT_EQ(row(ed, l), "") << l;
        }
    }
    EXPECT_TRUE(ed.display.SCALED);
    // differing only in z: the second label meets the first, later ones meet the mark
    draw(ed, {{"C1", 6, 1, 1, 0}, {"N22", 7, 1, 1, 2}, {"O333", 8, 1, 1, -3}});
    EXPECT_EQ(row(ed, 8), std::string(36, ' ') + "*");
}

TEST(Picture, ScaleFromTheExtentAndLabelsWithinTheShownColumns) {
    EditSession ed;
    // both extents small: the scale cap 3; P = +-1 x 2.25 x 3 = +-6.75 columns
    draw(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 2, 0, 0}});
    EXPECT_EQ(column_of(ed, 8, "C1"), 30);
    EXPECT_EQ(column_of(ed, 8, "C2"), 44);
    // an x extent of 20 A: the outermost atoms on columns 1 and 73, the right label moved left
    // so that it ends by column 72, which a spooled line still carries
    draw(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 5, 0.1f, 0}, {"C333", 6, 20, 0, 0}});
    EXPECT_EQ(column_of(ed, 8, "C1"), 1);
    EXPECT_EQ(column_of(ed, 8, "C2"), 19);  // 37 - 5 x 2.25 x 1.6
    EXPECT_EQ(column_of(ed, 8, "C333"), 69);
    EXPECT_LE(static_cast<int>(row(ed, 8).size()), 72);
    // a y extent of 13 A: rows 3 and 13 at most, nothing clamped
    draw(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 0, 13, 0}, {"C3", 6, 0, 6.5f, 0}});
    EXPECT_EQ(column_of(ed, 13, "C1"), 37);
    EXPECT_EQ(column_of(ed, 3, "C2"), 37);
    EXPECT_EQ(column_of(ed, 8, "C3"), 37);
}

TEST(Picture, KeptScaleRecentresAfterADeletion) {
    EditSession ed;
    // an extent of 20 A: the scale 32 / 20, 3.6 columns per Angstrom
    draw(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 2, 0, 0}, {"C3", 6, 20, 0, 0}});
    EXPECT_EQ(column_of(ed, 8, "C1"), 1);
    EXPECT_EQ(column_of(ed, 8, "C2"), 8);
    ed.fragment.NAT = 2;  // the last atom gone: the scale stays, the picture centres on the two left
    SCFRAG(ed.fragment, ed.display);
    EXPECT_EQ(column_of(ed, 8, "C1"), 33);
    EXPECT_EQ(column_of(ed, 8, "C2"), 41);
    ed.display.SCALED = false;  // a fresh scale for an extent of 2 A: the cap 3, 6.75 columns per A
    SCFRAG(ed.fragment, ed.display);
    EXPECT_EQ(column_of(ed, 8, "C1"), 30);
    EXPECT_EQ(column_of(ed, 8, "C2"), 44);
}

TEST(Picture, LabelsThatMeet) {
    EditSession ed;
    struct Case {
        const char* what;
        std::string before;  // the line before
        int column;
        const char* label;
        std::string after;
    };
    const Case cases[] = {
        {"free place", "", 10, "C1", std::string(9, ' ') + "C1"},
        {"start inside an earlier label", std::string(9, ' ') + "ABCDEF", 12, "XY", std::string(11, ' ') + "*"},
        {"tail over an earlier label", std::string(19, ' ') + "AB", 18, "XYZ", std::string(17, ' ') + "* AB"},
        {"touching the end of an earlier label", std::string(19, ' ') + "AB", 22, "CD", std::string(19, ' ') + "ABCD"},
        {"at column 1", "AB", 1, "CD", "*"},
        {"between two labels", std::string(9, ' ') + "AB CD", 12, "EF", std::string(11, ' ') + "*CD"},
        {"a one-letter label in the gap", std::string(9, ' ') + "AB CD", 12, "E", std::string(9, ' ') + "ABECD"},
        {"a blank label takes six columns", std::string(14, ' ') + "Z", 10, "", std::string(9, ' ') + "*    Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        ed.display.AL(5) = c.before;
        CURPOS(ed.display.AL, 5, c.column, c.label);
        EXPECT_EQ(row(ed, 5), c.after);
    }
}

TEST(Screen, PrintedFromTheFirstPictureLineAndTheLinesInUse) {
    EditSession ed;
    const EditRun r = run_in_editor("", [&] {
        ed.display.AL(1) = " Edit fragment";
        ed.display.AL(13) = "   C1";
        ed.display.AL(16) = " prompt";
        XFLUSH(ed.display);
        ed.display.AL(1).blank();
        ed.display.AL(6) = "   C2";
        ed.display.AL(14) = "   C3";
        XFLUSH(ed.display);
    });
    const Lines expected = {
        " If your terminal does not scroll, then ....",
        " clear your screen before entering an edit command.",
        " Edit fragment",
        "   C1",
        " prompt",
        "",  // the blank title
        "   C2",
        "",  // lines 7 to 12, one blank line in a row
        "   C1",
        "   C3",
        " prompt",
    };
    const Lines shown = from_line(r.console, expected.front());
    EXPECT_EQ(shown, expected) << joined(r.console);
}

TEST(BestView, LongestVectorAlongXAndTheFragmentFaceOn) {
    // two atoms: the first at the origin, the second on +x at their distance
    reset_process_state();
    set_fragment({{"C1", 6, 1, 2, 3}, {"C2", 6, 4, 6, 3}});
    best_view();
    EXPECT_NEAR(x_of(1), 0.0f, 1e-6f);
    EXPECT_NEAR(y_of(1), 0.0f, 1e-6f);
    EXPECT_NEAR(z_of(1), 0.0f, 1e-6f);
    EXPECT_NEAR(x_of(2), 5.0f, 1e-5f);
    EXPECT_NEAR(y_of(2), 0.0f, 1e-5f);
    EXPECT_NEAR(z_of(2), 0.0f, 1e-5f);

    // a square: two diagonals of equal length, the first pair (1, 3) defines the axis
    set_fragment({{"C1", 6, 0, 0, 0}, {"C2", 6, 1, 0, 0}, {"C3", 6, 1, 1, 0}, {"C4", 6, 0, 1, 0}});
    best_view();
    EXPECT_NEAR(x_of(1), 0.0f, 1e-6f);
    EXPECT_NEAR(x_of(3), std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(y_of(3) - y_of(1), 0.0f, 1e-5f);
    EXPECT_NEAR(z_of(3) - z_of(1), 0.0f, 1e-5f);
    EXPECT_NEAR(z_of(2), z_of(4), 1e-5f);  // the square is seen face on
    EXPECT_NEAR(z_of(2), z_of(1), 1e-5f);

    // atoms on a line end on the x axis
    set_fragment({{"C1", 6, 1, 1, 1}, {"C2", 6, 2, 3, 4}, {"C3", 6, 3, 5, 7}});
    best_view();
    // (rounding leaves the atoms a little off the axis, and their offsets shift the line)
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(y_of(i), y_of(1), 1e-5f);
        EXPECT_NEAR(z_of(i), z_of(1), 1e-5f);
        EXPECT_NEAR(y_of(i), 0.0f, 1e-3f);
        EXPECT_NEAR(z_of(i), 0.0f, 1e-3f);
    }
    EXPECT_NEAR(x_of(3), std::sqrt(4.0f + 16.0f + 36.0f), 1e-5f);

    // a tilted benzene ring ends in the screen plane
    std::vector<FragmentAtom> ring = benzene();
    set_fragment(ring);
    ROTATE('X', 0.6f, ATOMX.ATXYZ, 6);
    ROTATE('Y', -0.4f, ATOMX.ATXYZ, 6);
    best_view();
    for (int i = 2; i <= 6; ++i) EXPECT_NEAR(z_of(i), z_of(1), 1e-4f) << i;
    EXPECT_NEAR(distance(1, 4), 2.78, 1e-5);
}

TEST(BestView, NoDirectionNoTurn) {
    for (const std::vector<FragmentAtom>& atoms :
         {std::vector<FragmentAtom>{{"C1", 6, 1, 2, 3}},
          std::vector<FragmentAtom>{{"C1", 6, 1, 2, 3}, {"C2", 6, 1, 2, 3}}}) {
        reset_process_state();
        set_fragment(atoms);
        const auto before = ATOMX.ATXYZ;
        best_view();
        EXPECT_EQ(ATOMX.ATXYZ, before);
    }
}

TEST(Rotation, CommandsXYZ) {
    EditSession ed;
    struct Case {
        const char* line;
        int keyr;
        const char* message;  // nullptr: none
        float x, y, z;        // where the atom at (1, 0, 0) ends
    };
    const float c30 = std::cos(30.0f / 57.29578f), s30 = std::sin(30.0f / 57.29578f);
    const float c09 = std::cos(0.9f / 57.29578f), s09 = std::sin(0.9f / 57.29578f);
    const Case cases[] = {
        {"Z 90", 1, nullptr, 0, -1, 0},
        {"Y 90", 1, nullptr, 0, 0, 1},
        {"X 90", 1, nullptr, 1, 0, 0},
        {"Z 0.9", 1, nullptr, c09, -s09, 0},
        {"Z -0.9", 1, nullptr, c09, s09, 0},
        {"30 Z", 1, nullptr, c30, -s30, 0},
        {"X 360", 1, nullptr, 1, 0, 0},
        {"Z 0.89", 0, " Rotation less than one degree is ignored", 1, 0, 0},
        {"Z", 0, " Option Z must only be followed by a rotation angle in degrees", 1, 0, 0},
        {"Z 10 20", 0, " Option Z must only be followed by a rotation angle in degrees", 1, 0, 0},
        {"Y A 30", 0, " Option Y must only be followed by a rotation angle in degrees", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t KEYR = -1;
        const EditRun r = run_in_editor("", [&] {
            set_fragment(ed, {{"C1", 6, 1, 0, 0}, {"C2", 6, 0, 0, 1}});
            ed.display.SCALED = true;
            command(ed, c.line);
            CFROTA(ed.command, ed.fragment, ed.display, KEYR);
            give_back(ed);
        });
        EXPECT_EQ(KEYR, c.keyr);
        EXPECT_NEAR(x_of(1), c.x, 2e-6f);
        EXPECT_NEAR(y_of(1), c.y, 2e-6f);
        EXPECT_NEAR(z_of(1), c.z, 2e-6f);
        if (c.message != nullptr) {
            EXPECT_TRUE(has(r.console, c.message)) << joined(r.console);
            EXPECT_TRUE(ed.display.SCALED);  // nothing redrawn
        } else {
            EXPECT_TRUE(ed.display.SCALED);  // redrawn with a fresh scale
            EXPECT_FALSE(row(ed, 8).empty() && row(ed, 7).empty() && row(ed, 9).empty());
        }
    }
}

}  // namespace
}  // namespace tormex::screen_and_view_test
