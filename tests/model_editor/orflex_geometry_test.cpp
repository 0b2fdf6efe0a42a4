// The geometry of the torsion stages: the length of a vector, the turn of one direction onto
// another, the frame of a bond with its axis along +z, and the choice of the next bond with its
// computed step.
#include <gtest/gtest.h>

#include <cmath>

#include "model_editor/flexible_records.hpp"
#include "kernel/matrix_vector.hpp"
#include "model_editor/torsion_geometry.hpp"
#include "orflex_support.hpp"

namespace tormex::orflex_geometry_test {
namespace {

using namespace test::flex;

TEST(TorsionGeometry, LengthAndTurnOfOneDirectionOntoAnother) {
    const Vec3f v = {3.0f, 4.0f, 12.0f};
    float R = 0.0f;
    LENG(v, R);
    EXPECT_EQ(R, 13.0f);

    // X onto Y about X x Y: rows (0, 0, -1), (0, 1, 0), (1, 0, 0), and T X = Y.
    const Vec3f X = {1.0f, 0.0f, 0.0f}, Y = {0.0f, 0.0f, 1.0f};
    Vec3f V = {0.0f, -1.0f, 0.0f};
    Mat33f T;
    SETMAT(X, Y, V, T);
    const float expected[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(T(i, j), expected[i - 1][j - 1], 1e-7) << i << "," << j;

    // A turn between two slanted directions, about a long axis that SETMAT normalises in place.
    const Vec3f A = {1.0f, 2.0f, 2.0f}, B = {-2.0f, 1.0f, 0.5f};
    Vec3f axis;
    VECAXB(A, B, axis);
    const Vec3f given = axis;
    SETMAT(A, B, axis, T);
    float la = 0, lb = 0;
    LENG(A, la);
    LENG(B, lb);
    for (int i = 1; i <= 3; ++i) {
        const double image = double(T(i, 1)) * A(1) + double(T(i, 2)) * A(2) + double(T(i, 3)) * A(3);
        EXPECT_NEAR(image / la, B(i) / lb, 1e-6) << i;
    }
    float lv = 0;
    LENG(axis, lv);
    EXPECT_NEAR(lv, 1.0f, 1e-6);
    EXPECT_NEAR(axis(1) * given(2), axis(2) * given(1), 1e-5);  // same direction
}

TEST(TorsionGeometry, NoDirectionNoTurn) {
    OrflexRun fx;
    // Each vector that SETMAT needs, too short: the error stop names the routine.
    const Vec3f none = {0.0f, 0.00005f, 0.0f}, x = {1.0f, 0.0f, 0.0f}, z = {0.0f, 0.0f, 1.0f};
    const Vec3f axes[3][3] = {{none, z, {0, 1, 0}}, {x, none, {0, 1, 0}}, {x, z, none}};
    for (const auto& c : axes) {
        test::TempWorkDir dir;
        const FlexRun r = run_in_process(fx, "", [&] {
            Vec3f V = c[2];
            Mat33f T;
            SETMAT(c[0], c[1], V, T);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.console, " ERROR :  No rotation angle")) << joined(r.console);
        EXPECT_TRUE(holds(r.console, "SETMAX")) << joined(r.console);
    }
}

// Atoms of a bond frame fixture: the bond from atom 1 to atom 2 in any direction, with two more
// atoms off the axis.
void put_atoms(OrflexRun& fx, const std::vector<Point>& xs) {
    MolecRecord& m = fx.MOLEC;
    m.NATOMS = static_cast<int32_t>(xs.size());
    for (int32_t n = 1; n <= m.NATOMS; ++n)
        for (int i = 1; i <= 3; ++i) m.XO(i, n) = static_cast<float>(xs[static_cast<std::size_t>(n - 1)][i - 1]);
}

TEST(TorsionGeometry, BondFrameInEveryDirection) {
    OrflexRun fx;
    struct Case {
        const char* what;
        Point second;  // the second bond atom; the first is at (0.3, -0.2, 0.5)
    };
    const Case cases[] = {
        {"slanted", {1.1, 0.6, 1.4}},
        {"along +z", {0.3, -0.2, 2.0}},
        {"along -z (turned, no stop)", {0.3, -0.2, -1.0}},
        {"along x", {1.8, -0.2, 0.5}},
    };
    for (const Case& c : cases) {
        reset_process_state();
        fx = OrflexRun{};
        put_atoms(fx, {{0.3, -0.2, 0.5}, c.second, {-0.7, 0.9, 0.1}, {1.5, 1.7, -0.8}});
        const MolecRecord before = fx.MOLEC;
        FArray<float, 3, kFlexAtoms> XZ;
        ROTL2Z(1, 2, fx.MOLEC.XO, fx.MOLEC.NATOMS, XZ);
        EXPECT_TRUE(fx.MOLEC.XO == before.XO) << c.what;
        const double d = dist(c.second, {0.3, -0.2, 0.5});
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(XZ(i, 1), 0.0f) << c.what;
        EXPECT_NEAR(XZ(1, 2), 0.0, 1e-5) << c.what;
        EXPECT_NEAR(XZ(2, 2), 0.0, 1e-5) << c.what;
        EXPECT_NEAR(XZ(3, 2), d, 1e-5) << c.what;
        for (int a = 1; a <= 4; ++a)
            for (int b = a + 1; b <= 4; ++b) {
                const Point pa = {XZ(1, a), XZ(2, a), XZ(3, a)}, pb = {XZ(1, b), XZ(2, b), XZ(3, b)};
                const Point qa = {before.XO(1, a), before.XO(2, a), before.XO(3, a)};
                const Point qb = {before.XO(1, b), before.XO(2, b), before.XO(3, b)};
                EXPECT_NEAR(dist(pa, pb), dist(qa, qb), 2e-5) << c.what << " " << a << "-" << b;
            }
    }
}

// A chain of three rotation bonds A-B (bond 1), B-C (bond 2), C-D (bond 3) with one atom beyond A
// and one beyond D: atoms 1 X, 2 A, 3 B, 4 C, 5 D, 6 Y on a zigzag in the xy plane, X farther
// from the axis of A-B than Y from that of C-D.
void chain_of_three(OrflexRun& fx, bool first_named_first = true) {
    MolecRecord& m = fx.MOLEC;
    put_atoms(fx, {{-1.5, -2.6, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.8, 0.0}, {3.0, 0.0, 0.0}, {4.5, 0.8, 0.0}, {5.4, 1.6, 0.9}});
    m.NFRAGS = 4;
    const int32_t ends[3][2] = {{2, 3}, {3, 4}, {4, 5}};
    for (int32_t L = 1; L <= 3; ++L) {
        const bool swap = !first_named_first && L == 1;
        m.first_end(L) = ends[L - 1][swap ? 1 : 0];
        m.second_end(L) = ends[L - 1][swap ? 0 : 1];
        // atoms up to the first end lie on the side named first
        for (int32_t N = 1; N <= 6; ++N) m.IAPRT(N, L) = (N <= ends[L - 1][0]) != swap ? 1 : 0;
    }
    m.DISPMX = 0.5f;
    for (int32_t L = 1; L <= 3; ++L) m.total_rotation(L) = 360.0f * kTorsionRadiansPerDegree;
}

// The squared distance of atom p from the line through atoms a and b, in double precision.
double reach2(const std::vector<Point>& xs, int a, int b, int p) {
    const Point u = sub(xs[b - 1], xs[a - 1]), v = sub(xs[p - 1], xs[a - 1]);
    const Point c = cross(u, v);
    return dot(c, c) / dot(u, u);
}

TEST(TorsionGeometry, NextBondAndItsStep) {
    OrflexRun fx;
    const std::vector<Point> xs = {{-1.5, -2.6, 0.0}, {0.0, 0.0, 0.0}, {1.5, 0.8, 0.0},
                                   {3.0, 0.0, 0.0},   {4.5, 0.8, 0.0}, {5.4, 1.6, 0.9}};
    // The middle bond has end atoms of both outer bonds on both sides and waits; of the outer
    // bonds the one whose free side reaches least far is fixed: C-D, whose free side holds Y.
    const double reach_x = reach2(xs, 2, 3, 1), reach_y = reach2(xs, 4, 5, 6);
    ASSERT_LT(reach_y, reach_x);
    for (bool in_order : {true, false}) {
        reset_process_state();
        fx = OrflexRun{};
        chain_of_three(fx, in_order);
        ROTSTP(fx.MOLEC);
        const MolecRecord& m = fx.MOLEC;
        EXPECT_EQ(m.NBFIXD, 1);
        EXPECT_EQ(m.ISEQR(1), 3) << "named in order: " << in_order;
        EXPECT_EQ(m.ISEQR(3), 1);  // the bond that stood first moves to the chosen bond's place
        EXPECT_EQ(m.ISEQR(2), 2);
        // the step moves an atom at the reach by DISPMX
        EXPECT_NEAR(m.DROT(3), 0.5 / std::sqrt(reach_y), 2e-6);
        EXPECT_FLOAT_EQ(m.TRANGL(3), 360.0f * kTorsionRadiansPerDegree - 0.5f * m.DROT(3));
        EXPECT_EQ(m.DROT(1), 0.0f);  // nothing but the chosen bond changes
        EXPECT_EQ(m.DROT(2), 0.0f);
    }
    // After C-D, the middle bond is still blocked on one side only (by A): its free side reaches
    // D and Y; A-B is blocked by B on its second side and reaches X on its first.
    reset_process_state();
    fx = OrflexRun{};
    chain_of_three(fx);
    ROTSTP(fx.MOLEC);
    ROTSTP(fx.MOLEC);
    const MolecRecord& m = fx.MOLEC;
    const double reach_middle = std::max(reach2(xs, 3, 4, 5), reach2(xs, 3, 4, 6));
    EXPECT_EQ(m.ISEQR(2), reach_middle < reach_x ? 2 : 1);
    EXPECT_EQ(m.NBFIXD, 2);
    // The last bond follows, and a second call for another kept model gives the same range (the
    // range comes from the total rotation each time, not from the last call's range).
    ROTSTP(fx.MOLEC);
    EXPECT_EQ(m.NBFIXD, 3);
    const float range = m.TRANGL(m.ISEQR(3));
    fx.MOLEC.NBFIXD = 2;
    ROTSTP(fx.MOLEC);
    EXPECT_EQ(m.TRANGL(m.ISEQR(3)), range);
}

TEST(TorsionGeometry, EqualReachesTakeTheLowerBond) {
    OrflexRun fx;
    // Two bonds, the second a copy of the first moved by 4 A (exact in single precision), each
    // blocked on its first side by the other: both reach alike, and bond 1 is fixed first.
    reset_process_state();
    fx = OrflexRun{};
    MolecRecord& m = fx.MOLEC;
    put_atoms(fx, {{0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.0, 1.25, 0.5}, {0.0, 4.0, 0.0}, {1.5, 4.0, 0.0}, {2.0, 5.25, 0.5}});
    m.NFRAGS = 3;
    m.first_end(1) = 1;
    m.second_end(1) = 2;
    m.first_end(2) = 4;
    m.second_end(2) = 5;
    for (int32_t N = 1; N <= 6; ++N) {
        m.IAPRT(N, 1) = N == 2 || N == 3 ? 0 : 1;
        m.IAPRT(N, 2) = N == 5 || N == 6 ? 0 : 1;
    }
    m.DISPMX = 0.5f;
    m.total_rotation(1) = m.total_rotation(2) = 90.0f * kTorsionRadiansPerDegree;
    ROTSTP(fx.MOLEC);
    EXPECT_EQ(m.ISEQR(1), 1);
    EXPECT_EQ(m.ISEQR(2), 2);
    // a range below a full turn is lowered by half a step as well
    EXPECT_FLOAT_EQ(m.TRANGL(1), 90.0f * kTorsionRadiansPerDegree - 0.5f * m.DROT(1));
}

TEST(TorsionGeometry, NoBondToFixIsAnErrorStop) {
    OrflexRun fx;
    // The same bond given twice (which the dialog refuses): each blocks the other on both sides.
    test::TempWorkDir dir;
    const FlexRun r = run_in_process(fx, "", [&] {
        MolecRecord& m = fx.MOLEC;
        put_atoms(fx, {{0.0, 0.0, 0.0}, {1.5, 0.0, 0.0}, {2.0, 1.25, 0.5}});
        m.NFRAGS = 3;
        for (int32_t L = 1; L <= 2; ++L) {
            m.first_end(L) = 1;
            m.second_end(L) = 2;
            for (int32_t N = 1; N <= 3; ++N) m.IAPRT(N, L) = N == 1 ? 1 : 0;
        }
        ROTSTP(fx.MOLEC);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.console, " ERROR : No rotation bond can be fixed next")) << joined(r.console);
}

TEST(TorsionGeometry, ComputedStepBounds) {
    // DISPMX / reach, in radians, held to 1..120 degrees; a side on the axis gets 120 degrees.
    struct Case {
        float DL;
        float expected;
    };
    const Case cases[] = {
        {6.25f, 0.2f},                  // 0.5 A at 2.5 A from the axis
        {0.25f, 1.0f},                  // 0.5 A at 0.5 A: one radian
        {0.01f, 120.0f * kTorsionRadiansPerDegree},        // 5 radians held to 120 degrees
        {0.0f, 120.0f * kTorsionRadiansPerDegree},         // no reach at all
        {10000.0f, 1.0f * kTorsionRadiansPerDegree},       // 0.005 radians held to 1 degree
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(computed_rotation_step(0.5f, c.DL), c.expected) << c.DL;
}

}  // namespace
}  // namespace tormex::orflex_geometry_test
