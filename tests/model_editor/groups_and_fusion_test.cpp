// The groups =O, -NO2 and -CN, and the fusion of five- and six-membered rings onto an aromatic
// bond.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "geometry_check.hpp"
#include "model_editor/add_command.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/group_additions.hpp"
#include "model_editor/ring_fusion.hpp"

namespace tormex::groups_and_fusion_test {
namespace {

using namespace test::editor;
namespace g = test::geometry;

g::V3 at(int i) { return {x_of(i), y_of(i), z_of(i)}; }

EditRun after_scheme(EditSession& ed, const std::vector<FragmentAtom>& atoms, const std::function<void()>& body) {
    return run_in_editor("", [&] {
        ed = EditSession{};
        set_fragment(ed, atoms);
        BSCHEM(ed.fragment, ed.CFCOM);
        body();
        give_back(ed);
    });
}

EditRun command_on(EditSession& ed, const std::vector<FragmentAtom>& atoms, const std::string& line, void (*routine)(const EditCommand&, EditFragment&, CfcomRecord&, EditScreen&)) {
    return after_scheme(ed, atoms, [&] {
        command(ed, line);
        routine(ed.command, ed.fragment, ed.CFCOM, ed.display);
    });
}

// A carbon C1 at the origin with the neighbours given (Angstrom, tetrahedral directions).
std::vector<FragmentAtom> carbon_with(int neighbours) {
    const float c = 1.54f / std::sqrt(3.0f);
    const std::vector<FragmentAtom> all = {{"C2", 6, c, c, c}, {"C3", 6, -c, -c, c}, {"C4", 6, -c, c, -c}};
    std::vector<FragmentAtom> v = {{"C1", 6, 0, 0, 0}};
    for (int k = 0; k < neighbours; ++k) v.push_back(all[static_cast<std::size_t>(k)]);
    return v;
}

TEST(Groups, CarbonylOxygen) {
    EditSession ed;
    // two single bonds (two free orbitals): on the outward bisector at 1.23 A, in their plane
    EditRun r = command_on(ed, carbon_with(2), "A C1 =O", &CFADD);
    ASSERT_EQ(XDATX.NAT, 4) << joined(r.console);
    EXPECT_EQ(name_of(4), "O1");
    EXPECT_EQ(ATOMX.IZAT(4), 8);
    EXPECT_NEAR(distance(1, 4), 1.23, 1e-5);
    EXPECT_NEAR(g::angle(at(2), at(1), at(4)), g::angle(at(3), at(1), at(4)), 1e-3);
    EXPECT_NEAR(g::off_plane(at(4), at(1), at(2), at(3)), 0.0, 1e-5);
    EXPECT_EQ(from_line(r.console, " Atom O1    added to C1    in sp2; dist = 1.230").size(), 1u) << joined(r.console);
    EXPECT_EQ(echo_lines(r.lis1), Lines{" $$$-edit: A C1 =O"});

    struct Case {
        std::vector<FragmentAtom> atoms;
        Lines lines;
    };
    const Case refused[] = {
        {carbon_with(3), {" No addition: =O requires at least 2 'free' orbitals"}},
        {carbon_with(1), {" Indeterminate position for =O, no addition"}},
        // an element the bond scheme does not classify (free orbitals -1)
        {{{"C1", 17, 0, 0, 0}, {"C2", 6, 1.76f, 0, 0}},
         {" Warning: addition of =O to a non-carbon atom !", " No addition: =O requires at least 2 'free' orbitals"}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.lines.back());
        r = after_scheme(ed, c.atoms, [&] { ADDO(ed.fragment, ed.CFCOM, 1); });
        EXPECT_EQ(XDATX.NAT, static_cast<int32_t>(c.atoms.size()));
        EXPECT_EQ(from_line(r.console, c.lines.front()), c.lines);
    }

    // an end carbon with a double bond: in the plane of its neighbour and that one's first other
    // neighbour, trans to it
    const std::vector<FragmentAtom> vinyl = {
        {"C1", 6, 1.34f, 0, 0}, {"C2", 6, 0, 0, 0}, {"C3", 6, -0.75f, 1.3f, 0}, {"C4", 6, -0.75f, -1.3f, 0}};
    r = after_scheme(ed, vinyl, [&] { ADDO(ed.fragment, ed.CFCOM, 1); });
    ASSERT_EQ(XDATX.NAT, 5) << joined(r.console);
    EXPECT_NEAR(distance(1, 5), 1.23, 1e-5);
    EXPECT_NEAR(z_of(5), 0.0f, 1e-6);
    EXPECT_NEAR(std::fabs(g::torsion(at(3), at(2), at(1), at(5))), 180.0, 0.01);

    // an end nitrogen (two free orbitals): the warning, then the same placement
    r = after_scheme(ed, {{"N1", 7, 1.47f, 0, 0}, {"C2", 6, 0, 0, 0}, {"C3", 6, -0.75f, 1.3f, 0}}, [&] { ADDO(ed.fragment, ed.CFCOM, 1); });
    EXPECT_EQ(XDATX.NAT, 4);
    EXPECT_TRUE(has(r.console, " Warning: addition of =O to a non-carbon atom !"));
}

TEST(Groups, Nitro) {
    EditSession ed;
    // on a tetrahedral carbon with three neighbours: the nitrogen tetrahedral, the oxygens in the
    // plane of C-N and the carbon's first other bond, 120 degrees at N, the first trans to it
    EditRun r = after_scheme(ed, carbon_with(3), [&] {
        int32_t target = 1;
        ADDNO2(ed.fragment, ed.CFCOM, target);
        EXPECT_EQ(target, 5);
    });
    ASSERT_EQ(XDATX.NAT, 7) << joined(r.console);
    EXPECT_EQ(names(), (Lines{"C1", "C2", "C3", "C4", "N1", "O1", "O2"}));
    EXPECT_NEAR(distance(1, 5), 1.47, 1e-5);
    for (int o : {6, 7}) {
        EXPECT_NEAR(distance(5, o), 1.22, 1e-5);
        EXPECT_NEAR(g::angle(at(1), at(5), at(o)), 120.0, 0.01);
        EXPECT_NEAR(g::off_plane(at(o), at(1), at(5), at(2)), 0.0, 1e-4);
    }
    EXPECT_NEAR(g::angle(at(6), at(5), at(7)), 120.0, 0.01);
    EXPECT_NEAR(std::fabs(g::torsion(at(2), at(1), at(5), at(6))), 180.0, 0.01);
    EXPECT_EQ(r.console.back(), " Oxygens added to nitrogen in planar configuration");

    // on the end of a triple bond the nitrogen goes on the line, where no plane is fixed: the
    // nitrogen goes again, nothing stays added
    r = after_scheme(ed, {{"C1", 6, 0, 0, 0}, {"C2", 6, 1.2f, 0, 0}, {"C3", 6, 2.7f, 0, 0}}, [&] {
        int32_t target = 1;
        ADDNO2(ed.fragment, ed.CFCOM, target);
    });
    EXPECT_EQ(XDATX.NAT, 3);
    EXPECT_EQ(from_line(r.console, " Atom N1    added to C1    in linear conformation; dist = 1.470"),
              (Lines{" Atom N1    added to C1    in linear conformation; dist = 1.470",
                     " Undetermined sp2 orientation, no addition", " Undetermined oxygen positions, nothing added"}));
    EXPECT_EQ(ed.CFCOM.NBATOM(1), 1);  // the bond scheme without the nitrogen

    r = after_scheme(ed, carbon_with(2), [&] {
        int32_t target = 1;
        ADDNO2(ed.fragment, ed.CFCOM, target);
    });
    EXPECT_TRUE(has(r.console, " Indeterminate position for -NO2, no addition"));
    r = after_scheme(ed, {{"C1", 6, 0, 0, 0}}, [&] {
        int32_t target = 1;
        ADDNO2(ed.fragment, ed.CFCOM, target);
    });
    EXPECT_TRUE(has(r.console, " No addition of -NO2: it requires at least 1 'free' orbital"));
    EXPECT_EQ(XDATX.NAT, 1);
}

TEST(Groups, Cyano) {
    EditSession ed;
    // on a tetrahedral carbon: C at 1.5, N at 1.16 beyond it, the three on one line
    EditRun r = command_on(ed, carbon_with(3), "A C1 -CN", &CFADD);
    ASSERT_EQ(XDATX.NAT, 6) << joined(r.console);
    EXPECT_EQ(names(), (Lines{"C1", "C2", "C3", "C4", "C5", "N1"}));
    EXPECT_NEAR(distance(1, 5), 1.5, 1e-5);
    EXPECT_NEAR(distance(5, 6), 1.16, 1e-5);
    EXPECT_NEAR(g::angle(at(1), at(5), at(6)), 180.0, 0.01);
    EXPECT_EQ(from_line(r.console, " Atom C5    added to C1    in sp3; dist = 1.500"),
              (Lines{" Atom C5    added to C1    in sp3; dist = 1.500",
                     " Atom N1    added to C5    in linear conformation; dist = 1.160"}));

    // another element: the warning (it begins without a blank), then the refusal
    r = after_scheme(ed, {{"CL1", 17, 0, 0, 0}, {"C2", 6, 1.76f, 0, 0}}, [&] {
        int32_t target = 1;
        ADDCN(ed.fragment, ed.CFCOM, target);
    });
    EXPECT_EQ(from_line(r.console, "Warning: addition of -CN to a non-carbon atom !"),
              (Lines{"Warning: addition of -CN to a non-carbon atom !",
                     " No addition of -CN: it requires at least 1 'free' orbital"}));
    EXPECT_EQ(XDATX.NAT, 2);
}

// Biphenyl as the library has it: C1-C6 and C7-C12, the rings joined by C1-C7.
std::vector<FragmentAtom> biphenyl() {
    return {{"C1", 6, -0.745f, 0, 0},       {"C2", 6, -1.44f, 1.20378f, 0}, {"C3", 6, -2.83f, 1.20378f, 0},
            {"C4", 6, -3.525f, 0, 0},       {"C5", 6, -2.83f, -1.20378f, 0}, {"C6", 6, -1.44f, -1.20378f, 0},
            {"C7", 6, 0.745f, 0, 0},        {"C8", 6, 1.44f, -1.20378f, 0}, {"C9", 6, 2.83f, -1.20378f, 0},
            {"C10", 6, 3.525f, 0, 0},       {"C11", 6, 2.83f, 1.20378f, 0}, {"C12", 6, 1.44f, 1.20378f, 0}};
}

std::vector<FragmentAtom> naphthalene() {
    return {{"C1", 6, 1.21244f, 1.4f, 0},  {"C2", 6, 2.42487f, 0.7f, 0},   {"C3", 6, 2.42487f, -0.7f, 0},
            {"C4", 6, 1.21244f, -1.4f, 0}, {"C5", 6, -1.21244f, -1.4f, 0}, {"C6", 6, -2.42487f, -0.7f, 0},
            {"C7", 6, -2.42487f, 0.7f, 0}, {"C8", 6, -1.21244f, 1.4f, 0},  {"C9", 6, 0, 0.7f, 0},
            {"C10", 6, 0, -0.7f, 0}};
}

TEST(RingFusion, Refusals) {
    EditSession ed;
    std::vector<FragmentAtom> toluene = benzene();
    toluene.push_back({"C7", 6, 2.89f, 0, 0});
    struct Case {
        const char* line;
        std::vector<FragmentAtom> atoms;
        const char* message;
    };
    const Case cases[] = {
        {"F C1 C2", toluene, " F must be followed by two atom names and one number"},
        {"F C1 C2 6 1", toluene, " F must be followed by two atom names and one number"},
        {"F C1 C2 C3 6", toluene, " F must be followed by two atom names and one number"},
        {"F C1 6", toluene, " F must be followed by two atom names and one number"},
        {"F C1 C2 4", toluene, " Nothing done. Ring size must be 5 or 6"},
        {"F C1 C2 7", toluene, " Nothing done. Ring size must be 5 or 6"},
        {"F XX YY 6", toluene, " XX    : Unknown first atom identification"},
        {"F C1 YY 6", toluene, " YY    : Unknown second atom identification"},
        {"F C7 C1 6", toluene, " C7    : first atom is not in an aromatic ring"},
        {"F C1 C7 6", toluene, " C7    : second atom is not in an aromatic ring"},
        {"F C1 C1 6", toluene, " The two atoms are identical"},
        {"F C1 C3 6", toluene, " The two atoms are not bonded to each other"},
        // the bond joining two rings is typed aromatic, but no ring holds it
        {"F C1 C7 6", biphenyl(), " No aromatic ring found with these two atoms in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const EditRun r = command_on(ed, c.atoms, c.line, &CFFUSE);
        EXPECT_EQ(XDATX.NAT, static_cast<int32_t>(c.atoms.size()));
        EXPECT_TRUE(has(r.console, c.message)) << joined(r.console);
        EXPECT_TRUE(echo_lines(r.lis1).empty());
        for (std::size_t i = 0; i < c.atoms.size(); ++i) EXPECT_EQ(x_of(static_cast<int>(i + 1)), c.atoms[i].x);
    }
}

TEST(RingFusion, PlannedPositionsInTheFrame) {
    EditSession ed;
    // a regular hexagon on the bond from the origin to +x, its ring towards +y
    const float d = 1.395f;
    const float h = d * std::sqrt(3.0f) / 2.0f;
    const std::vector<FragmentAtom> frame = {{"C1", 6, 0, 0, 0},        {"C2", 6, d, 0, 0},
                                             {"C3", 6, 1.5f * d, h, 0}, {"C4", 6, d, 2 * h, 0},
                                             {"C5", 6, 0, 2 * h, 0},    {"C6", 6, -0.5f * d, h, 0}};
    EditRun r = run_in_editor("", [&] {
        set_fragment(ed, frame);
        FUSE6(ed.fragment, 1, 2, d);
        give_back(ed);
    });
    ASSERT_EQ(XDATX.NAT, 10);
    const float expected[4][2] = {{-0.6975f, -1.2081f}, {0, -2.4162f}, {1.395f, -2.4162f}, {2.0925f, -1.2081f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(x_of(7 + k), expected[k][0], 1e-4) << k;
        EXPECT_NEAR(y_of(7 + k), expected[k][1], 1e-4) << k;
    }
    EXPECT_EQ(x_of(1), 0.0f);
    EXPECT_EQ(x_of(2), d);
    EXPECT_EQ(from_line(r.console, " 6-membered aromatic ring added,   new atoms:"),
              (Lines{" 6-membered aromatic ring added,   new atoms:", " C7     C8     C9     C10"}));

    // a bond of 1.50: the fragment moves -0.0525 along it, each bond atom halfway to its place
    std::vector<FragmentAtom> longer = frame;
    longer[1].x = 1.5f;
    run_in_editor("", [&] {
        set_fragment(ed, longer);
        FUSE6(ed.fragment, 1, 2, 1.5f);
        give_back(ed);
    });
    EXPECT_NEAR(x_of(1), -0.02625f, 1e-6);
    EXPECT_NEAR(x_of(2), 1.42125f, 1e-6);
    for (int i = 3; i <= 6; ++i) EXPECT_NEAR(x_of(i), longer[static_cast<std::size_t>(i - 1)].x - 0.0525f, 1e-6);

    // the five-membered ring: a regular pentagon of side 1.42 on the ideal bond, whatever the
    // bond measured (position 1 is 1.42 from the origin, the apex at x = 0.71)
    run_in_editor("", [&] {
        set_fragment(ed, longer);
        FUSE5(ed.fragment, 1, 2, 1.5f);
        give_back(ed);
    });
    ASSERT_EQ(XDATX.NAT, 9);
    const g::V3 origin{0, 0, 0}, ideal2{1.42, 0, 0};
    EXPECT_NEAR(g::dist(at(7), origin), 1.42, 1e-5);
    EXPECT_NEAR(g::dist(at(7), at(8)), 1.42, 1e-5);
    EXPECT_NEAR(g::dist(at(8), at(9)), 1.42, 1e-5);
    EXPECT_NEAR(g::dist(at(9), ideal2), 1.42, 1e-5);
    EXPECT_NEAR(x_of(8), 0.71f, 1e-6);
    EXPECT_NEAR(g::angle(origin, at(7), at(8)), 108.0, 1e-3);

    // a hydrogen 1.08 A out along the outer bisector at C1 lies 0.315 A from position 1 and takes
    // its place, halfway; an atom 0.6 A from position 2 gets the near-contact warning
    std::vector<FragmentAtom> with_h = frame;
    with_h.push_back({"H1", 1, -0.54f, -1.08f * std::sqrt(3.0f) / 2.0f, 0});
    with_h.push_back({"O9", 8, 0, -2.4162f - 0.6f, 0});
    r = run_in_editor("", [&] {
        set_fragment(ed, with_h);
        FUSE6(ed.fragment, 1, 2, d);
        give_back(ed);
    });
    ASSERT_EQ(XDATX.NAT, 11);
    EXPECT_EQ(name_of(7), "H1");
    EXPECT_NEAR(distance(1, 7), 1.2375, 1e-4);
    EXPECT_EQ(count(r.console, " Warning, at least one original atom merged with new one"), 1);
    EXPECT_EQ(count(r.console, " Warning, at least one atom added with some distance .LT. 0.9"), 1);
    EXPECT_EQ(names(), (Lines{"C1", "C2", "C3", "C4", "C5", "C6", "H1", "O9", "C7", "C8", "C9"}));
}

TEST(RingFusion, NaphthaleneFromBenzeneAndItsSharedBond) {
    EditSession ed;
    // benzene + F C1 C2 6: naphthalene, two rings recorded, the old atoms but C1 and C2 as they
    // were with respect to each other, the new ring away from the third atom
    const std::vector<FragmentAtom> ring = benzene();
    EditRun r = command_on(ed, ring, "F C1 C2 6", &CFFUSE);
    ASSERT_EQ(XDATX.NAT, 10) << joined(r.console);
    EXPECT_EQ(ed.CFCOM.NRING, 2);
    EXPECT_EQ(echo_lines(r.lis1), Lines{" $$$-edit: F C1 C2 6"});
    for (int i = 3; i <= 6; ++i) {
        for (int j = i + 1; j <= 6; ++j) {
            const auto& a = ring[static_cast<std::size_t>(i - 1)];
            const auto& b = ring[static_cast<std::size_t>(j - 1)];
            const double d0 = std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y));
            EXPECT_NEAR(distance(i, j), d0, 1e-4) << i << " " << j;
        }
    }
    EXPECT_NEAR(distance(1, 2), (1.39 + 1.395) / 2, 1e-4);
    EXPECT_NEAR(distance(1, 7), 1.395, 2e-3);
    for (int i = 7; i <= 9; ++i) EXPECT_NEAR(distance(i, i + 1), 1.395, 1e-4);
    EXPECT_NEAR(distance(10, 2), 1.395, 2e-3);
    // in the ring plane, the centres of the two rings on either side of the shared bond
    g::V3 old_centre{0, 0, 0}, new_centre{0, 0, 0};
    for (int i = 1; i <= 6; ++i) old_centre = g::add(old_centre, g::scale(at(i), 1.0 / 6));
    for (int i : {1, 2, 7, 8, 9, 10}) new_centre = g::add(new_centre, g::scale(at(i), 1.0 / 6));
    const g::V3 mid = g::scale(g::add(at(1), at(2)), 0.5);
    EXPECT_LT(g::dot(g::sub(new_centre, mid), g::sub(old_centre, mid)), 0.0);
    EXPECT_NEAR(g::dist(old_centre, new_centre), 2.41, 0.01);
    for (int i = 7; i <= 10; ++i) EXPECT_NEAR(z_of(i), 0.0f, 1e-5);

    // the shared bond of naphthalene: the ring listed first holds the third atom, so the new
    // ring falls on the other one: every position merges, nothing is added, the echo stays
    r = command_on(ed, naphthalene(), "F C9 C10 6", &CFFUSE);
    EXPECT_EQ(XDATX.NAT, 10);
    EXPECT_EQ(count(r.console, " Warning, at least one original atom merged with new one"), 4);
    EXPECT_TRUE(has(r.console, " All (new) atoms will overlap, no atoms added"));
    EXPECT_EQ(echo_lines(r.lis1), Lines{" $$$-edit: F C9 C10 6"});

    // F 6 C1 C2 and F C1,C2,6 are the same command; 6.7 counts as 6; a fused biphenyl ring
    // numbers its new atoms from C13
    for (const char* line : {"F 6 C1 C2", "F C1,C2,6", "F C1 C2 6.7"}) {
        command_on(ed, ring, line, &CFFUSE);
        EXPECT_EQ(XDATX.NAT, 10) << line;
    }
    r = command_on(ed, biphenyl(), "F C3 C4 6", &CFFUSE);
    EXPECT_EQ(from_line(r.console, " 6-membered aromatic ring added,   new atoms:"),
              (Lines{" 6-membered aromatic ring added,   new atoms:", " C13    C14    C15    C16"}));
    EXPECT_EQ(XDATX.NAT, 16);
}

}  // namespace
}  // namespace tormex::groups_and_fusion_test
