// The names of added atoms, the placement of atoms in tetrahedral, planar and linear geometry, and
// the command A: its checks, its choice of the geometry and what it writes.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "geometry_check.hpp"
#include "model_editor/add_command.hpp"
#include "model_editor/atom_placement.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/new_atom_names.hpp"

namespace tormex::placement_test {
namespace {

using namespace test::editor;
namespace g = test::geometry;

g::V3 at(int i) { return {x_of(i), y_of(i), z_of(i)}; }

// The name proposal of the placements of a test, and the atoms they add with it.
FStr<6> placement_proposal;
NewAtoms adding(int32_t target, int32_t IZT, float BONDLN) { return NewAtoms{target, IZT, BONDLN, placement_proposal}; }

// Runs body on the fragment after its bond scheme was built, with the proposal set.
EditRun placed(EditSession& ed, const std::vector<FragmentAtom>& atoms, const std::string& proposal, const std::function<void()>& body) {
    return run_in_editor("", [&] {
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        placement_proposal = proposal;
        body();
        give_back(ed);
    });
}

// One command line carried out by CFADD on the fragment.
EditRun add_command(EditSession& ed, const std::vector<FragmentAtom>& atoms, const std::string& line) {
    return run_in_editor("", [&] {
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        command(ed, line);
        CFADD(ed.command, ed.fragment, ed.CFCOM, ed.display);
        give_back(ed);
    });
}

TEST(AddedAtomNames, ProposalsAndTheNamesInUse) {
    struct Case {
        const char* proposal;
        Lines in_use;
        const char* expected;
        const char* proposal_after;
    };
    Lines c12_to_c129 = {"C12"};
    for (int k = 1; k <= 9; ++k) c12_to_c129.push_back("C12" + std::to_string(k));
    Lines c12a_all = {"C12A"};
    for (int k = 1; k <= 98; ++k) c12a_all.push_back("C12A" + std::to_string(k));
    c12a_all.push_back("O1");
    Lines o12ab_all = {"O12AB"};
    for (int k = 1; k <= 98; ++k) o12ab_all.push_back("O12A" + std::to_string(k));
    const Case cases[] = {
        {"O", {"C1"}, "O1", "O"},
        {"O", {"O1", "O2", "O4"}, "O3", "O"},
        {"CL", {"CL1"}, "CL2", "CL"},
        {"Cl", {"CL1"}, "Cl1", "Cl"},
        {"C12", {"C1"}, "C12", "C12"},
        {"C12", {"C12"}, "C121", "C12"},
        {"C12", c12_to_c129, "C1210", "C12"},
        {"H5A", {"H5A"}, "H5A1", "H5A"},
        {"C12AB", {"C12AB"}, "C12A1", "C12AB"},
        {"C 5", {"C1"}, "C2", "C 5"},
        {"c1", {"C1"}, "c1", "c1"},
        {"C1", {"C1", "C11"}, "C12", "C1"},
        {"N", {}, "N", "N"},
        // a long proposal whose numbered forms are all taken: its own element is numbered, so
        // the name still says what the atom is
        {"C12A", c12a_all, "C1", "C"},
        {"O12AB", o12ab_all, "O1", "O"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.proposal);
        FArray<FStr<6>, 120> list;
        for (std::size_t i = 0; i < c.in_use.size(); ++i) list(static_cast<int>(i + 1)) = c.in_use[i];
        FStr<6> proposal = c.proposal;
        FStr<6> name;
        ATN4A(proposal, list, static_cast<int32_t>(c.in_use.size()), name);
        EXPECT_EQ(name.trimmed(), c.expected);
        EXPECT_EQ(proposal.trimmed(), c.proposal_after);
    }
}

// A carbon at the origin with three neighbours: three H at 1.09 A along the tetrahedral
// directions of a methane carbon.
std::vector<FragmentAtom> three_neighbours(float len) {
    const float c = len / std::sqrt(3.0f);
    return {{"C1", 6, 0, 0, 0}, {"C2", 6, c, c, c}, {"C3", 6, -c, -c, c}, {"C4", 6, -c, c, -c}};
}

TEST(Placement, Tetrahedral) {
    EditSession ed;
    // one atom: along the sum of the three bond vectors, at the default C-H distance
    EditRun r = placed(ed, three_neighbours(1.54f), "H", [&] { ADDSP3(ed.fragment, ed.CFCOM, adding(1, 1, 0.0f), 1); });
    ASSERT_EQ(XDATX.NAT, 5);
    EXPECT_TRUE(has(r.console, " Atom H1    added to C1    in sp3; dist = 1.090")) << joined(r.console);
    EXPECT_NEAR(x_of(5), 1.09 / std::sqrt(3.0), 1e-5);
    EXPECT_NEAR(y_of(5), -1.09 / std::sqrt(3.0), 1e-5);
    EXPECT_NEAR(z_of(5), -1.09 / std::sqrt(3.0), 1e-5);
    EXPECT_EQ(name_of(5), "H1");
    EXPECT_EQ(ATOMX.IZAT(5), 1);
    EXPECT_FALSE(ed.CFCOM.RINGED);

    // two atoms on the origin with N1 on +x and N2 on +y: the first on the side of V1 x V2 (+z),
    // both pointing away from the two bonds, 54.5 degrees off their bisector, 109.0 apart
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.5f, 0, 0}, {"C3", 6, 0, 1.5f, 0}}, "F",
               [&] { ADDSP3(ed.fragment, ed.CFCOM, adding(1, 9, 1.3f), 2); });
    ASSERT_EQ(XDATX.NAT, 5);
    EXPECT_GT(z_of(4), 0.0f);
    EXPECT_LT(z_of(5), 0.0f);
    for (int i : {4, 5}) {
        EXPECT_LT(x_of(i), 0.0f);
        EXPECT_LT(y_of(i), 0.0f);
        EXPECT_NEAR(distance(1, i), 1.3, 1e-5);
        EXPECT_NEAR(g::angle(at(i), at(1), g::V3{-1, -1, 0}), 54.5, 2e-3);
    }
    EXPECT_NEAR(g::angle(at(4), at(1), at(5)), 109.0, 2e-3);
    EXPECT_TRUE(has(r.console, " Atoms F1    and F2    added to C1     in sp3; dist = 1.300")) << joined(r.console);

    // two bonds on one line span no plane: refused, nothing added
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.5f, 0, 0}, {"C3", 6, -1.5f, 0, 0}}, "H", [&] { ADDSP3(ed.fragment, ed.CFCOM, adding(1, 1, 0.0f), 2); });
    EXPECT_EQ(XDATX.NAT, 3);
    EXPECT_TRUE(has(r.console, " Undetermined sp3 orientation, no addition"));

    // one atom whose three bonds cancel (planar, 120 degrees, equal): it would sit on its target
    const float s = 1.4f * std::sqrt(3.0f) / 2.0f;
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.4f, 0, 0}, {"C3", 6, -0.7f, s, 0}, {"C4", 6, -0.7f, -s, 0}}, "H",
               [&] { ADDSP3(ed.fragment, ed.CFCOM, adding(1, 1, 0.0f), 1); });
    EXPECT_EQ(XDATX.NAT, 4);
    EXPECT_EQ(from_line(r.console, " Atom H1    added to C1    in sp3; dist = 0.000"),
              (Lines{" Atom H1    added to C1    in sp3; dist = 0.000",
                     " No!! Error: new atom rejected because of bad geometry !"}));

    // a distance asked for below 0.1 counts as none given, 0.1 is taken
    for (const auto& [asked, used] : {std::pair{0.05f, 1.09f}, std::pair{0.1f, 0.1f}, std::pair{-1.0f, 1.09f}}) {
        placed(ed, three_neighbours(1.54f), "H", [&, asked = asked] { ADDSP3(ed.fragment, ed.CFCOM, adding(1, 1, asked), 1); });
        EXPECT_NEAR(distance(1, 5), used, 1e-5) << asked;
    }

    // NADD outside 1..3 changes nothing and writes nothing
    r = placed(ed, three_neighbours(1.54f), "H", [&] { ADDSP3(ed.fragment, ed.CFCOM, adding(1, 1, 0.0f), 4); });
    EXPECT_EQ(XDATX.NAT, 4);
    EXPECT_FALSE(holds(r.console, "added to"));
}

// Ethane-like: C1 the end atom, C2 tetrahedral with three further neighbours.
std::vector<FragmentAtom> ethyl_end() {
    const float c = 1.54f / std::sqrt(3.0f);
    return {{"C2", 6, 0, 0, 0}, {"C1", 6, c, c, c}, {"C3", 6, -c, -c, c}, {"C4", 6, -c, c, -c}, {"C5", 6, c, -c, -c}};
}

TEST(Placement, ThreeStaggeredAndTheirRefusal) {
    EditSession ed;
    const EditRun r = placed(ed, ethyl_end(), "H", [&] { ADDSP3(ed.fragment, ed.CFCOM, adding(2, 1, 0.0f), 3); });
    ASSERT_EQ(XDATX.NAT, 8);
    EXPECT_EQ(from_line(r.console, " Atoms H1    , H2    and H3    added to C1"),
              (Lines{" Atoms H1    , H2    and H3    added to C1",
                     " Atoms added in staggered conformation at dist = 1.090"}));
    // each new atom anti to one of C2's other neighbours, the angle at C1 that at C2
    for (int k = 0; k < 3; ++k) {
        const int h = 6 + k;
        const int q = 3 + k;
        EXPECT_NEAR(std::fabs(g::torsion(at(q), at(1), at(2), at(h))), 180.0, 0.01) << h;
        EXPECT_NEAR(g::angle(at(1), at(2), at(h)), g::angle(at(2), at(1), at(q)), 0.01);
        EXPECT_NEAR(distance(2, h), 1.09, 1e-5);
    }
    // the neighbour not tetrahedral with four neighbours: refused
    for (const auto& fragment : {std::vector<FragmentAtom>{{"C1", 6, 0, 0, 0}, {"C2", 6, 1.54f, 0, 0}},
                                 test::editor::benzene()}) {
        std::vector<FragmentAtom> f = fragment;
        if (f.size() == 6) f.push_back({"C7", 6, 2.89f, 0, 0});
        const int end = static_cast<int>(f.size()) == 7 ? 7 : 1;
        const EditRun refused = placed(ed, f, "H", [&, end] { ADDSP3(ed.fragment, ed.CFCOM, adding(end, 1, 0.0f), 3); });
        EXPECT_EQ(XDATX.NAT, static_cast<int32_t>(f.size()));
        EXPECT_TRUE(has(refused.console, " Undetermined sp3 orientation, no addition"));
    }
}

TEST(Placement, PlanarAndLinear) {
    EditSession ed;
    // one atom on a carbon with bonds 1.50 and 1.52 at 120 degrees: a double bond to C, N, O
    const float s = std::sqrt(3.0f) / 2.0f;
    const std::vector<FragmentAtom> long_bonds = {
        {"C1", 6, 0, 0, 0}, {"C2", 6, 1.5f, 0, 0}, {"C3", 6, -0.76f, 1.52f * s, 0}};
    for (const auto& [Z, expected] : {std::pair{8, 1.23}, std::pair{7, 1.30}, std::pair{6, 1.33}, std::pair{9, 1.49}}) {
        placed(ed, long_bonds, "X", [&, Z = Z] { ADDSP2(ed.fragment, ed.CFCOM, adding(1, Z, 0.0f), 1); });
        ASSERT_EQ(XDATX.NAT, 4) << Z;
        EXPECT_NEAR(distance(1, 4), expected, 1e-5) << Z;
    }
    // a bond of exactly 1.43 is no longer than the limit: the single-bond default
    placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.43f, 0, 0}, {"C3", 6, -0.76f, 1.52f * s, 0}}, "O",
           [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(1, 8, 0.0f), 1); });
    EXPECT_NEAR(distance(1, 4), 1.43, 1e-5);

    // unequal bonds: along the plain sum of the bond vectors, not the bisector
    EditRun r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.5f, 0, 0}, {"C3", 6, -0.675f, 1.35f * s, 0}}, "H",
                       [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(1, 1, 0.0f), 1); });
    EXPECT_NEAR(g::angle(at(2), at(1), at(4)), 125.209, 0.01);
    EXPECT_NEAR(g::angle(at(3), at(1), at(4)), 114.791, 0.01);
    EXPECT_TRUE(has(r.console, " Atom H1    added to C1    in sp2; dist = 1.090")) << joined(r.console);

    // opposite neighbours: the atom would sit on its target and is taken out again
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.4f, 0, 0}, {"C3", 6, -1.4f, 0, 0}}, "O", [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(1, 8, 0.0f), 1); });
    EXPECT_EQ(XDATX.NAT, 3);
    EXPECT_EQ(from_line(r.console, " Atom O1    added to C1    in sp2; dist = 0.000"),
              (Lines{" Atom O1    added to C1    in sp2; dist = 0.000",
                     " No!! Error: new atom rejected because of bad geometry !"}));

    // one atom on an end atom: parallel to the bond from its neighbour's first other neighbour,
    // 120 degrees at the end atom of a regular planar neighbour, trans to that neighbour
    const std::vector<FragmentAtom> vinyl = {
        {"C1", 6, 0, 0, 0}, {"C2", 6, 1.34f, 0, 0}, {"C3", 6, -0.75f, 1.3f, 0}, {"C4", 6, -0.75f, -1.3f, 0}};
    placed(ed, vinyl, "O", [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(2, 8, 1.23f), 1); });
    ASSERT_EQ(XDATX.NAT, 5);
    EXPECT_NEAR(distance(2, 5), 1.23, 1e-5);
    EXPECT_NEAR(std::fabs(g::torsion(at(3), at(1), at(2), at(5))), 180.0, 0.01);
    EXPECT_NEAR(g::angle(at(1), at(2), at(5)), g::angle(at(2), at(1), at(3)), 0.01);
    // an end atom whose neighbour has no other neighbour fixes no plane
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.34f, 0, 0}}, "O", [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(2, 8, 1.23f), 1); });
    EXPECT_EQ(XDATX.NAT, 2);
    EXPECT_TRUE(has(r.console, " Undetermined sp2 orientation, no addition"));

    // two atoms on the end of a vinyl group: in the plane, parallel to the neighbour's bonds
    r = placed(ed, vinyl, "H", [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(2, 1, 0.0f), 2); });
    ASSERT_EQ(XDATX.NAT, 6);
    EXPECT_EQ(from_line(r.console, " Atoms H1    and H2    added to C2"),
              (Lines{" Atoms H1    and H2    added to C2", " Atoms added in planar conformation, dist = 1.090"}));
    for (int i : {5, 6}) EXPECT_NEAR(z_of(i), 0.0f, 1e-6);
    EXPECT_NEAR(std::fabs(g::torsion(at(3), at(1), at(2), at(5))), 180.0, 0.01);
    EXPECT_NEAR(std::fabs(g::torsion(at(4), at(1), at(2), at(6))), 180.0, 0.01);
    // the neighbour tetrahedral: refused
    r = placed(ed, ethyl_end(), "H", [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(2, 1, 0.0f), 2); });
    EXPECT_EQ(XDATX.NAT, 5);
    EXPECT_TRUE(has(r.console, " Undetermined sp2 orientation, no addition"));
    r = placed(ed, vinyl, "H", [&] { ADDSP2(ed.fragment, ed.CFCOM, adding(2, 1, 0.0f), 3); });
    EXPECT_EQ(XDATX.NAT, 4);

    // linear: on the line from the first neighbour through the target
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.2f, 0, 0}}, "N", [&] { ADDSP1(ed.fragment, ed.CFCOM, adding(2, 7, 1.16f)); });
    ASSERT_EQ(XDATX.NAT, 3);
    EXPECT_NEAR(x_of(3), 2.36f, 1e-5);
    EXPECT_EQ(y_of(3), 0.0f);
    EXPECT_TRUE(has(r.console, " Atom N1    added to C2    in linear conformation; dist = 1.160"));
    // a target on top of its neighbour gives no line to follow
    r = placed(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 0, 0, 0}}, "N", [&] { ADDSP1(ed.fragment, ed.CFCOM, adding(2, 7, 1.16f)); });
    EXPECT_EQ(XDATX.NAT, 2);
    EXPECT_TRUE(has(r.console, " No!! Error: new atom rejected because of bad geometry !"));
}

// Fragments for the choice of the geometry; the element H is added to atom A1 unless said.
struct Choice {
    const char* line;
    std::vector<FragmentAtom> atoms;
    Lines expected;  // the lines the command writes, in order (the first with its text in full)
    int added;
    bool echoed;
};

std::vector<FragmentAtom> pair_at(float d, int z2 = 6) { return {{"A1", 6, 0, 0, 0}, {"B1", z2, d, 0, 0}}; }

TEST(AddCommand, TheGeometryFollowsTheBondsOrTheWordGiven) {
    EditSession ed;
    const float s = std::sqrt(3.0f) / 2.0f;
    // A1 with two neighbours
    const auto two = [&](float d1, float d2) {
        return std::vector<FragmentAtom>{{"A1", 6, 0, 0, 0}, {"B1", 6, d1, 0, 0}, {"B2", 6, -0.5f * d2, d2 * s, 0}};
    };
    const std::vector<FragmentAtom> ring = test::editor::benzene();
    std::vector<FragmentAtom> ring_a1 = ring;
    ring_a1[0].name = "A1";
    std::vector<FragmentAtom> three = {{"A1", 6, 0, 0, 0}, {"B1", 6, 1.54f, 0, 0}, {"B2", 6, -0.5f, 1.45f, 0},
                                       {"B3", 6, -0.5f, -0.7f, 1.27f}};
    std::vector<FragmentAtom> four = three;
    four.push_back({"B4", 6, -0.5f, -0.7f, -1.27f});
    const Choice cases[] = {
        // one neighbour: by the bond type (the placement then decides: B1 is no tetrahedral atom
        // with four neighbours, so the staggered one refuses)
        {"A A1 H", pair_at(1.54f), {" Undetermined sp3 orientation, no addition"}, 0, true},
        {"A A1 H", pair_at(1.33f), {" Undetermined sp2 orientation, no addition"}, 0, true},
        {"A A1 H", pair_at(1.20f), {" Atom H1    added to A1    in linear conformation; dist = 1.090"}, 1, true},
        {"A A1 H -T", pair_at(1.20f), {" Undetermined sp3 orientation, no addition"}, 0, true},
        {"A A1 H -P", pair_at(1.54f), {" Undetermined sp2 orientation, no addition"}, 0, true},
        {"A A1 H -L", pair_at(1.54f), {" Atom H1    added to A1    in linear conformation; dist = 1.090"}, 1, true},
        // the filler word asks for nothing on one neighbour; so does a bond of another type
        {"A A1 H $QXR$", pair_at(1.54f), {}, 0, true},
        {"A A1 H", {{"A1", 7, 0, 0, 0}, {"O1", 8, 1.2f, 0, 0}}, {}, 0, true},
        // two neighbours
        {"A A1 H", two(1.54f, 1.54f), {" Atoms H1    and H2    added to A1     in sp3; dist = 1.090"}, 2, true},
        {"A A1 H", two(1.54f, 1.34f), {" Atom H1    added to A1    in sp2; dist = 1.090"}, 1, true},
        {"A A1 H", ring_a1, {" Atom H1    added to A1    in sp2; dist = 1.090"}, 1, true},
        // two double bonds: no row of the hybridisation table, nothing chosen and no word said
        {"A A1 H", two(1.34f, 1.34f), {}, 0, true},
        {"A A1 H -T", two(1.34f, 1.34f), {" Atoms H1    and H2    added to A1     in sp3; dist = 1.090"}, 2, true},
        {"A A1 H -P", two(1.54f, 1.54f), {" Atom H1    added to A1    in sp2; dist = 1.090"}, 1, true},
        {"A A1 H -L", two(1.54f, 1.54f), {" No sp hybridization possible on this atom"}, 0, true},
        {"A A1 H $QXR$", two(1.54f, 1.54f), {" No sp hybridization possible on this atom"}, 0, true},
        // three neighbours: tetrahedral only
        {"A A1 H", three, {" Atom H1    added to A1    in sp3; dist = 1.090"}, 1, true},
        {"A A1 H -P", three, {" Only sp3 hybridization possible on this atom"}, 0, true},
        {"A A1 H", ring_a1, {" Atom H1    added to A1    in sp2; dist = 1.090"}, 1, true},
        // none or four
        {"A A1 H", {{"A1", 6, 0, 0, 0}, {"B1", 6, 5, 0, 0}}, {" Zero or more than 3 bonds already; no addition"}, 0, true},
        {"A A1 H -T", {{"A1", 6, 0, 0, 0}, {"B1", 6, 5, 0, 0}}, {" Zero or more than 3 bonds already; no addition"}, 0, true},
        {"A A1 H", four, {" No further addition possible to this atom"}, 0, true},
        {"A A1 H -T", four, {" Zero or more than 3 bonds already; no addition"}, 0, true},
    };
    for (const Choice& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " on " + std::to_string(c.atoms.size()) + " atoms: " +
                     (c.expected.empty() ? std::string("nothing") : c.expected.front()));
        const EditRun r = add_command(ed, c.atoms, c.line);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(XDATX.NAT, static_cast<int32_t>(c.atoms.size()) + c.added);
        EXPECT_EQ(echo_lines(r.lis1), c.echoed ? Lines{" $$$-edit: " + std::string(c.line)} : Lines{});
        if (c.expected.empty()) {
            EXPECT_FALSE(holds(r.console, "added to") || holds(r.console, "addition")) << joined(r.console);
        } else {
            const Lines shown = from_line(r.console, c.expected.front());
            ASSERT_GE(shown.size(), c.expected.size()) << joined(r.console);
            EXPECT_EQ(Lines(shown.begin(), shown.begin() + static_cast<long>(c.expected.size())), c.expected);
        }
        // the picture is drawn afresh after every dispatched command
        EXPECT_TRUE(ed.display.SCALED);
    }
}

TEST(AddCommand, RefusedCommands) {
    EditSession ed;
    const Lines reminder = {"       Please, try again. Syntax for option A:",
                            " A At1 At2 (Hy): Add one or more atoms to atom At1,",
                            "       AT2 : atom or element to be added;",
                            "       Hy: can be -T or -P or -L (specify literally) for",
                            "           tetrahedral (sp3), planar (sp2) or linear (sp)",
                            " A At1 Gr : Add one specific group to (carbon) atom At1,",
                            "       Gr : can be =O or -NO2 or -CN (specify literally)"};
    std::vector<FragmentAtom> toluene = test::editor::benzene();
    toluene.push_back({"C7", 6, 2.89f, 0, 0});
    toluene.push_back({"H3", 1, -2.47f, 0, 0});
    struct Case {
        const char* line;
        Lines first;  // the lines before the reminder, if any
        bool with_reminder;
    };
    const Case cases[] = {
        {"A C1", {}, true},
        {"A C1 H -T X", {}, true},
        {"A C1 H 1.0 1.1", {}, true},
        {"A XX9 H", {" XX9   : unknown atom identification, nothing done"}, true},
        {"A H3 =O", {" Nothing done: you are trying to add to a hydrogen atom"}, false},
        {"A C7 =O 1.2", {" Unacceptable number supplied...: nothing done"}, false},
        {"A C7 =O -T", {" -T    : unacceptable parameter for adding a group: nothing done"}, false},
        {"A C1 -NO2", {" Sorry: no further addition possible to this atom !"}, false},
        {"A C7 C2", {" C2    : atom name exists already: nothing done"}, false},
        {"A C7 XY", {" XY    : incorrect atomic symbol"}, true},
        {"A C7 H -Q", {" -Q    : unacceptable parameter for adding an atom: nothing done"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EditRun r = add_command(ed, toluene, c.line);
        EXPECT_EQ(XDATX.NAT, 8);
        EXPECT_TRUE(echo_lines(r.lis1).empty());
        Lines expected = c.first;
        if (c.with_reminder) expected.insert(expected.end(), reminder.begin(), reminder.end());
        const Lines shown = from_line(r.console, expected.front());
        ASSERT_GE(shown.size(), expected.size()) << joined(r.console);
        EXPECT_EQ(Lines(shown.begin(), shown.begin() + static_cast<long>(expected.size())), expected);
    }
}

TEST(AddCommand, WordsAndTheNumberAnywhere) {
    EditSession ed;
    // lower case, and the distance before the words: the same command; the echo as typed
    const std::vector<FragmentAtom> methyl = {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.54f, 0, 0}, {"C3", 6, -0.5f, 1.45f, 0},
                                              {"C4", 6, -0.5f, -0.7f, 1.27f}};
    for (const char* line : {"A C1 H -T 1.1", "a c1 h -t 1.1", "A C1 1.1 H -T"}) {
        SCOPED_TRACE(line);
        const EditRun r = add_command(ed, methyl, line);
        ASSERT_EQ(XDATX.NAT, 5);
        EXPECT_NEAR(distance(1, 5), 1.1, 1e-5);
        EXPECT_EQ(echo_lines(r.lis1), Lines{" $$$-edit: " + std::string(line)});
    }
    // an atom item names the new atom; a second command numbers from it
    run_in_editor("", [&] {
        set_fragment(ed, methyl);
        BSCHEM(ed.fragment, ed.CFCOM);
        command(ed, "A C1 H5A");
        CFADD(ed.command, ed.fragment, ed.CFCOM, ed.display);
        give_back(ed);
        EXPECT_EQ(name_of(5), "H5A");
    });
}

}  // namespace
}  // namespace tormex::placement_test
