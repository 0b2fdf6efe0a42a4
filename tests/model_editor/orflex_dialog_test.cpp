// The flexible-model dialog: the questions and the answers they take, the refused bonds, the sides
// of each bond, the rigid fragments with their links, and the limits of the model file.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model_editor/flexible_dialog.hpp"
#include "model_editor/flexible_records.hpp"
#include "orflex_support.hpp"

namespace tormex::orflex_dialog_test {
namespace {

using namespace test::flex;

// A centre P (C1-C2) with an arm Q (O1-O2) on C1 and an arm R (N1-N2) on C2, all in one plane.
Model three_parts() {
    return {{"C1", {0.0, 0.0, 0.0}},   {"C2", {1.5, 0.0, 0.0}},  {"O1", {-1.0, -1.1, 0.0}},
            {"O2", {-2.5, -1.1, 0.0}}, {"N1", {2.5, -1.1, 0.0}}, {"N2", {4.0, -1.1, 0.0}}};
}

// A zigzag chain of n carbon atoms C1..Cn, 1.5 A bonds.
Model chain(int n) {
    Model m;
    for (int i = 0; i < n; ++i) m.push_back({"C" + std::to_string(i + 1), {1.3 * i, i % 2 == 0 ? 0.0 : 0.75, 0.0}});
    return m;
}

// The dialog call on `model` with the console answering `answers`; the run's MOLEC afterwards.
FlexRun dialog(OrflexRun& fx, const Model& model, const std::string& answers) {
    test::TempWorkDir dir;
    test::write_file("atmod", atmod_text(model));
    return run_in_process(fx, answers, [&] { PREMOD(fx.MOLEC, fx.MOLECA, fx.dialog, 1); });
}

int32_t atom_number(const OrflexRun& fx, const std::string& name) {
    for (int32_t n = 1; n <= fx.MOLEC.NATOMS; ++n)
        if (fx.MOLECA.ATNAME(n).trimmed() == name) return n;
    return 0;
}

std::vector<int32_t> sides(const OrflexRun& fx, int32_t L) {
    std::vector<int32_t> v;
    for (int32_t n = 1; n <= fx.MOLEC.NATOMS; ++n) v.push_back(fx.MOLEC.IAPRT(n, L));
    return v;
}

std::vector<int32_t> links(const OrflexRun& fx, const std::string& name) {
    const int32_t n = atom_number(fx, name);
    return {fx.MOLEC.MPRT(1, n), fx.MOLEC.MPRT(2, n), fx.MOLEC.MPRT(3, n), fx.MOLEC.MPRT(4, n)};
}

TEST(FlexibleDialog, FragmentsOfTwoArmsAndTheirLinks) {
    OrflexRun fx;
    // Bonds C1-O1 and C2-N1: P becomes fragment 1, R fragment 2 (its bond's ends exchanged, since
    // P is numbered by then), Q fragment 3.
    const FlexRun r = dialog(fx, three_parts(), "Y\nC1\nO1\nY\nN\n30\n0\nC2\nN1\nY\nN\n60\n180\nQ\n");
    ASSERT_EQ(r.status, 0) << joined(r.console);
    const MolecRecord& m = fx.MOLEC;
    EXPECT_EQ(m.NFRAGS, 3);
    EXPECT_EQ(m.NBFIXD, 1);
    EXPECT_EQ(m.ISEQR(1), 1);
    EXPECT_EQ(sides(fx, 1), (std::vector<int32_t>{1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(sides(fx, 2), (std::vector<int32_t>{1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(m.first_end(1), atom_number(fx, "C1"));
    EXPECT_EQ(m.second_end(1), atom_number(fx, "O1"));
    EXPECT_EQ(m.first_end(2), atom_number(fx, "N1"));
    EXPECT_EQ(m.second_end(2), atom_number(fx, "C2"));
    EXPECT_EQ(links(fx, "C1"), (std::vector<int32_t>{1, 3, 0, 0}));
    EXPECT_EQ(links(fx, "C2"), (std::vector<int32_t>{1, 2, 0, 0}));
    EXPECT_EQ(links(fx, "O1"), (std::vector<int32_t>{3, 1, 0, 0}));
    EXPECT_EQ(links(fx, "O2"), (std::vector<int32_t>{3, 0, 0, 0}));
    EXPECT_EQ(links(fx, "N1"), (std::vector<int32_t>{2, 1, 0, 0}));
    EXPECT_EQ(links(fx, "N2"), (std::vector<int32_t>{2, 0, 0, 0}));
    // steps and ranges as given; a full turn of given steps ends half a step short of 360
    EXPECT_FLOAT_EQ(m.DROT(1), 30.0f * kTorsionRadiansPerDegree);
    EXPECT_FLOAT_EQ(m.TRANGL(1), 360.0f * kTorsionRadiansPerDegree - 15.0f * kTorsionRadiansPerDegree);
    EXPECT_FLOAT_EQ(m.DROT(2), 60.0f * kTorsionRadiansPerDegree);
    EXPECT_FLOAT_EQ(m.TRANGL(2), 180.0f * kTorsionRadiansPerDegree);
    EXPECT_EQ(m.DLIM, 2.7f);
    EXPECT_TRUE(has(r.lis1, " The minimum distance between nonbonded atoms (which are not involved"));
    EXPECT_TRUE(has(r.lis1, " in a bond-angle) is 2.70 Angstrom)"));
    EXPECT_TRUE(has(r.lis1, " The rotation stepsize around the bond between atoms C1    and O1"));
    EXPECT_TRUE(has(r.lis1, " is  30.0 degrees"));
    EXPECT_TRUE(has(r.lis1, " The total rotation around the bond between atoms C2    and N1"));
    EXPECT_TRUE(has(r.lis1, " is 180.0 degrees"));
    EXPECT_TRUE(has(r.console, " Rotation-bond 1 : C1    -O1"));
    EXPECT_TRUE(has(r.console, " Give the first atom of rotation bond  3"));
    EXPECT_TRUE(has(r.console, " (or Q if bond 2 was the last one)"));
    for (const std::string& l : r.lis1) EXPECT_LE(l.size(), 72u) << l;
}

TEST(FlexibleDialog, SidesFollowTheOrderOfTheNamesAndReachASecondMolecule) {
    OrflexRun fx;
    // O1 named first: the Q arm is the side marked 1. Two atoms of a second molecule take the side
    // of the atom nearest to them (N2) for both bonds.
    Model m = three_parts();
    m.push_back({"F1", {9.0, 0.0, 0.0}});
    m.push_back({"F2", {9.0, 1.5, 0.0}});
    const FlexRun r = dialog(fx, m, "Y\nO1\nC1\nY\nN\n30\n0\nC2\nN1\nY\nN\n30\n0\nQ\n");
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(sides(fx, 1), (std::vector<int32_t>{0, 0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(sides(fx, 2), (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(fx.MOLEC.fragment_of(atom_number(fx, "F1")), fx.MOLEC.fragment_of(atom_number(fx, "N2")));
    EXPECT_EQ(fx.MOLEC.fragment_of(atom_number(fx, "F2")), fx.MOLEC.fragment_of(atom_number(fx, "N2")));
}

TEST(FlexibleDialog, AnswersEachQuestionTakes) {
    OrflexRun fx;
    // y and n count as Y and N; YES and an empty line draw " Give Y or N" (the empty line also the
    // console's own line); an own limit; a name not in the model; totals of 0 and 0.0005 are a
    // full turn, 1 stays 1; a total of -90 or NaN is refused and asked again (both were once taken
    // as a full turn without a word).
    const FlexRun r = dialog(fx, three_parts(),
                         "YES\n\nn\n3.1\nC1\nX9\nO1\ny\nn\n10\n-90\nNaN\n0\nC2\nN1\nY\nN\n10\n0.0005\n"
                         "O1\nO2\nY\nN\n10\n1\nN1\nN2\nY\nN\n10\n0\nq\n");
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.console, " The total rotation must be 0 (a full turn) or positive: rotation bond 1"));
    EXPECT_TRUE(has(r.console, " NaN is not a number of degrees"));
    EXPECT_EQ(fx.MOLEC.NFRAGS, 5);
    EXPECT_EQ(fx.MOLEC.DLIM, 3.1f);
    EXPECT_TRUE(has(r.console, " Give Y or N"));
    EXPECT_TRUE(has(r.console, " Your input line is empty"));
    EXPECT_TRUE(has(r.console, " Atom X9     not present on atom file. Please try again"));
    EXPECT_TRUE(has(r.lis1, " in a bond-angle) is 3.10 Angstrom)"));
    const std::vector<float> totals = {360.0f, 360.0f, 1.0f, 360.0f};
    for (int32_t L = 1; L <= 4; ++L) EXPECT_FLOAT_EQ(fx.MOLEC.total_rotation(L), totals[L - 1] * kTorsionRadiansPerDegree) << L;
    EXPECT_EQ(std::count(r.lis1.begin(), r.lis1.end(), " is 360.0 degrees"), 3);
    EXPECT_TRUE(has(r.lis1, " is   1.0 degrees"));
}

TEST(FlexibleDialog, LongBondsAsk) {
    OrflexRun fx;
    struct Case {
        double length;
        bool asked;
    };
    for (const Case c : {Case{1.79, false}, Case{1.81, true}}) {
        const Model m = {{"C1", {0.0, 0.0, 0.0}}, {"C2", {c.length, 0.0, 0.0}}, {"C3", {-1.0, 1.2, 0.0}}};
        // a long bond answered N is asked again with the same number, then taken
        const std::string answers = c.asked ? "Y\nC1\nC2\nY\nN\nC1\nC2\nY\nY\nN\n30\n0\nQ\n" : one_bond_answers("C1", "C2", "30", "0");
        const FlexRun r = dialog(fx, m, answers);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(holds(r.console, " This is rather long. Is it OK? (Y/N)"), c.asked) << c.length;
        if (c.asked) {
            EXPECT_TRUE(has(r.console, " The distance between atom C1     and atom C2     is:  1.81"));
        }
        EXPECT_EQ(fx.MOLEC.NFRAGS, 2) << c.length;
    }
}

TEST(FlexibleDialog, RefusedBondsAreAskedAgain) {
    OrflexRun fx;
    // Benzene with a methyl on C1: a ring bond is refused (the two ring lines), the exocyclic bond
    // taken. Before it: the same atom twice, then a step of 0 (refused with the bond named).
    const Model toluene = {{"C1", {1.39, 0.0, 0.0}},      {"C2", {0.695, 1.20378, 0.0}}, {"C3", {-0.695, 1.20378, 0.0}},
                           {"C4", {-1.39, 0.0, 0.0}},     {"C5", {-0.695, -1.20378, 0.0}},
                           {"C6", {0.695, -1.20378, 0.0}}, {"C7", {2.89, 0.0, 0.0}}};
    const FlexRun r = dialog(fx, toluene, "Y\nC1\nC2\nY\nC7\nC7\nC1\nC7\nY\nN\n0\n30\n0\nC7\nC1\nQ\n");
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.console, " Rotation bond within a ring system"));
    EXPECT_TRUE(has(r.console, " This rotation bond between atom C1     and atom C2"));
    EXPECT_TRUE(has(r.console, " cannot be used by ORFLEX"));
    EXPECT_TRUE(has(r.console, " The two atoms of a rotation bond must be apart"));
    EXPECT_TRUE(has(r.console, " The step must be positive: rotation bond 1 (C1    -C7    )"));
    // the same bond once more, in the other order, is refused; Q then ends with one bond
    EXPECT_TRUE(has(r.console, " This bond is rotation bond 1 already"));
    EXPECT_EQ(fx.MOLEC.NFRAGS, 2);
    EXPECT_EQ(fx.MOLEC.first_end(1), 1);
    EXPECT_EQ(fx.MOLEC.second_end(1), 7);
    EXPECT_FLOAT_EQ(fx.MOLEC.DROT(1), 30.0f * kTorsionRadiansPerDegree);
    EXPECT_EQ(sides(fx, 1), (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 0}));
}

TEST(FlexibleDialog, AtMostThreeBondsAtAnAtomAndTenInAll) {
    OrflexRun fx;
    // A centre C1 with four arms: three bonds end at C1 and a fourth is refused; its links name
    // the three arms in bond order.
    const Model star = {{"C1", {0.0, 0.0, 0.0}},  {"N1", {1.5, 0.0, 0.0}},  {"N2", {-1.5, 0.0, 0.0}},
                        {"N3", {0.0, 1.5, 0.0}},  {"N4", {0.0, -1.5, 0.0}}, {"O1", {2.5, 1.1, 0.0}},
                        {"O2", {-2.5, 1.1, 0.0}}, {"O3", {1.1, 2.5, 0.0}},  {"O4", {-1.1, -2.5, 0.0}}};
    std::string answers = "Y\n";
    for (const char* arm : {"N1", "N2", "N3"}) answers += std::string("C1\n") + arm + "\nY\nN\n30\n0\n";
    answers += "N4\nC1\nQ\n";
    const FlexRun r = dialog(fx, star, answers);
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.console, " Atom C1     ends three rotation bonds already"));
    EXPECT_EQ(fx.MOLEC.NFRAGS, 4);
    const std::vector<int32_t> x = links(fx, "C1");
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ((std::vector<int32_t>{x[1], x[2], x[3]}),
              (std::vector<int32_t>{fx.MOLEC.fragment_of(2), fx.MOLEC.fragment_of(3), fx.MOLEC.fragment_of(4)}));

    // Eleven bonds along a chain of fourteen atoms: after the tenth the list ends by itself.
    std::string chain_answers = "Y\n";
    for (int b = 2; b <= 12; ++b) {
        chain_answers += "C" + std::to_string(b) + "\nC" + std::to_string(b + 1) + "\nY\nN\n90\n0\n";
    }
    const FlexRun c = dialog(fx, chain(14), chain_answers);
    ASSERT_EQ(c.status, 0) << joined(c.console);
    EXPECT_TRUE(has(c.console, " At most 10 rotation bonds"));
    EXPECT_EQ(fx.MOLEC.NFRAGS, 11);
    std::vector<int32_t> fragments;
    for (int32_t n = 1; n <= 14; ++n) fragments.push_back(fx.MOLEC.fragment_of(n));
    EXPECT_EQ(std::set<int32_t>(fragments.begin(), fragments.end()).size(), 11u);
}

TEST(FlexibleDialog, EveryPatternOfSidesIsAFragment) {
    OrflexRun fx;
    // A chain of four parts with bonds 1 and 2 named left to right and bond 3 right to left: the
    // left end lies on the first-named sides of bonds 1 and 2, the right end on that of bond 3
    // alone, and the two ends stay two fragments.
    const FlexRun a = dialog(fx, chain(6), "Y\nC1\nC2\nY\nN\n90\n0\nC3\nC4\nY\nN\n90\n0\nC6\nC5\nY\nN\n90\n0\nQ\n");
    ASSERT_EQ(a.status, 0) << joined(a.console);
    EXPECT_NE(fx.MOLEC.fragment_of(1), fx.MOLEC.fragment_of(6));
    std::set<int32_t> all;
    for (int32_t n = 1; n <= 6; ++n) all.insert(fx.MOLEC.fragment_of(n));
    EXPECT_EQ(all.size(), 4u);

    // Bonds named outer first: C2-C1, C4-C5, then C3-C4 joins two pieces that are numbered
    // already; the fragments are then numbered outwards from the piece beyond C1.
    const FlexRun b = dialog(fx, chain(6), "Y\nC2\nC1\nY\nN\n90\n0\nC4\nC5\nY\nN\n90\n0\nC3\nC4\nY\nN\n90\n0\nQ\n");
    ASSERT_EQ(b.status, 0) << joined(b.console);
    const std::vector<int32_t> expected = {4, 1, 1, 3, 2, 2};
    for (int32_t n = 1; n <= 6; ++n) EXPECT_EQ(fx.MOLEC.fragment_of(n), expected[static_cast<std::size_t>(n - 1)]) << n;
    for (int32_t L = 1; L <= 3; ++L) EXPECT_EQ(fx.MOLEC.fragment_of(fx.MOLEC.first_end(L)), L) << L;
    EXPECT_EQ(links(fx, "C3"), (std::vector<int32_t>{1, 3, 0, 0}));
    EXPECT_EQ(links(fx, "C4"), (std::vector<int32_t>{3, 2, 1, 0}));
}

TEST(FlexibleDialog, DuplicateNamesTakeTheFirstAtom) {
    OrflexRun fx;
    Model m = three_parts();
    m[4].name = "C1";  // N1 renamed C1: the second atom of that name
    const FlexRun r = dialog(fx, m, one_bond_answers("C1", "O1", "30", "0"));
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(fx.MOLEC.first_end(1), 1);
}

TEST(FlexibleDialog, ComputedSteps) {
    OrflexRun fx;
    // N for the first bond, then Y: the maximal displacement is asked once (an own value), the
    // steps of both bonds are left to the step rule, which fixes the bond whose free side reaches
    // least far first: N2 lies nearer the axis C2-N1 than O2 the axis C1-O1.
    Model m = three_parts();
    m[5].x = {4.0, -1.4, 0.0};
    const FlexRun r = dialog(fx, m, "Y\nC1\nO1\nY\nN\n30\n0\nC2\nN1\nY\nY\nN\n0\n0.6\n0\nQ\n");
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(fx.dialog.CALROT);
    EXPECT_FALSE(fx.dialog.FIRST);
    EXPECT_EQ(fx.MOLEC.DISPMX, 0.6f);
    EXPECT_TRUE(has(r.console, " The maximal displacement must be positive"));
    EXPECT_TRUE(has(r.lis1, " of an atom by one step is not more than 0.60 Angstrom"));
    EXPECT_EQ(fx.MOLEC.NBFIXD, 1);
    EXPECT_EQ(fx.MOLEC.ISEQR(1), 2);
    const Point p2 = {1.5, 0.0, 0.0}, r1 = {2.5, -1.1, 0.0}, r2 = {4.0, -1.4, 0.0};
    const Point c = cross(sub(r1, p2), sub(r2, p2));
    const double reach = std::sqrt(dot(c, c) / dot(sub(r1, p2), sub(r1, p2)));
    EXPECT_NEAR(fx.MOLEC.DROT(2), 0.6 / reach, 1e-5);
    EXPECT_FLOAT_EQ(fx.MOLEC.TRANGL(2), 360.0f * kTorsionRadiansPerDegree - 0.5f * fx.MOLEC.DROT(2));
}

TEST(FlexibleDialog, ModelFileLimits) {
    OrflexRun fx;
    // 98 atoms are read, 99 stop the run; a model that is not Cartesian, a model of one atom and
    // a missing atmod end the run with their messages.
    struct Case {
        const char* what;
        std::string atmod;  // empty: no file
        const char* message;
    };
    auto many = [](int n) {
        Model m;
        // rows of ten atoms in a chain, the rows too far apart to bond
        for (int i = 0; i < n; ++i) m.push_back({"C" + std::to_string(i + 1), {1.6 * (i % 10), 2.0 * (i / 10), 0.0}});
        return atmod_text(m);
    };
    const Case cases[] = {
        {"99 atoms", many(99), " ERROR : Too many atoms"},
        {"fractional", atmod_text({{"C1", {0.1, 0.2, 0.3}}, {"C2", {0.2, 0.25, 0.3}}, {"C3", {0.15, 0.1, 0.2}}}),
         " ERROR :  No Cartesian coordinates"},
        {"one atom", atmod_text({{"C1", {1.0, 2.0, 3.0}}}), " ERROR :  A flexible model needs at least two atoms"},
        {"no file", "", " ERROR : atmod not found"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        if (!c.atmod.empty()) test::write_file("atmod", c.atmod);
        const FlexRun r = run_in_process(fx, "Y\nQ\n", [&] { PREMOD(fx.MOLEC, fx.MOLECA, fx.dialog, 1); });
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_TRUE(has(r.console, c.message)) << c.what << "\n" << joined(r.console);
    }
    test::TempWorkDir dir;
    test::write_file("atmod", many(98));
    const FlexRun r = run_in_process(fx, one_bond_answers("C1", "C2", "90", "0"), [&] { PREMOD(fx.MOLEC, fx.MOLECA, fx.dialog, 1); });
    EXPECT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(fx.MOLEC.NATOMS, 98);
}

TEST(FlexibleDialog, NoBondOrNoAnswer) {
    OrflexRun fx;
    // Q (or q) for the first atom ends the run at the end step; so does the end of the console
    // input at an atom question. At any other question the end of the input is an error stop.
    for (const char* answers : {"Y\nq\n", "Y\n"}) {
        const FlexRun r = dialog(fx, three_parts(), answers);
        EXPECT_EQ(r.status, 0) << answers;
        EXPECT_TRUE(holds(r.lis2, " End of program")) << answers;
        EXPECT_EQ(fx.MOLEC.NFRAGS, 0) << answers;
    }
    const FlexRun r = dialog(fx, three_parts(), "Y\nC1\nO1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.console, " ERROR : The console input ended inside the ORFLEX dialog")) << joined(r.console);
}

TEST(FlexibleDialog, EachRunAnswersForItself) {
    // The dialog's answers belong to the run: a second run of the same process, with a run object
    // of its own, is asked about computed steps again and keeps its own model.
    test::TempWorkDir dir;
    test::write_file("atmod", atmod_text(three_parts()));
    const std::string computed = "Y\nC1\nO1\nY\nY\nY\n0\nQ\n";
    OrflexRun fx;
    OrflexRun second;
    second.MOLEC.DISPMX = 0.5f;  // the program's defaults, as the first run has them
    second.MOLEC.DLIM = 2.7f;
    second.MOLEC.BONDMX = 1.8f;
    const FlexRun r = run_in_process(fx, computed + "Y\nC2\nN1\nY\nN\n30\n0\nQ\n", [&] {
        PREMOD(fx.MOLEC, fx.MOLECA, fx.dialog, 1);
        FILCLO(unit::kFlexibleModel, Disposition::Keep);
        PREMOD(second.MOLEC, second.MOLECA, second.dialog, 1);
    });
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(std::count(r.console.begin(), r.console.end(), " Do you want calculation of stepsize? (Y/N)"), 2);
    EXPECT_TRUE(fx.dialog.CALROT);
    EXPECT_FALSE(second.dialog.CALROT);
    EXPECT_EQ(second.MOLEC.first_end(1), 2);  // C2, with N1 across
    EXPECT_FLOAT_EQ(second.MOLEC.DROT(1), 30.0f * kTorsionRadiansPerDegree);
    EXPECT_EQ(fx.MOLEC.first_end(1), 1);
    const Lines registered = process_state_names();
    for (const char* name : {"MOLEC", "MOLECA", "flexible_dialog_state", "final_check_state"}) {
        EXPECT_FALSE(has(registered, name)) << name;
    }
}

}  // namespace
}  // namespace tormex::orflex_dialog_test
