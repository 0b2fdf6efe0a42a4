// Distances modulo lattice translations, symmetry images, lock-in onto special positions and the
// folding of Patterson vectors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "crystal_setup.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::lattice_geometry_test {
namespace {

using V3 = Vec3f;
using test::set_cell;
using test::set_group;

void expect_near3(FSpan<const float> got, const V3& want, float tol) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(got(i), want(i), tol) << "component " << i;
}

TEST(LatticeGeometry, DistsqReducesToTheNearestTranslate) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(10, 10, 10, 90, 90, 90);
    const V3 x = {0.1f, 0.0f, 0.0f};
    V3 z{9, 9, 9};
    float d2 = -1.0f;
    DISTSQ(x, x, 3.0f, z, d2);
    EXPECT_EQ(z, (V3{0, 0, 0}));
    EXPECT_EQ(d2, 0.0f);

    const V3 y = {0.9f, 0.0f, 0.0f};
    DISTSQ(x, y, 3.0f, z, d2);
    expect_near3(z, {-0.2f, 0, 0}, 1e-6f);
    EXPECT_NEAR(d2, 4.0f, 1e-4f);

    // a raw difference of exactly 0.5 goes to -0.5, of -0.5 to 0.5
    const V3 o = {0.0f, 0.0f, 0.0f};
    const V3 half = {0.5f, -0.5f, 0.0f};
    DISTSQ(o, half, 20.0f, z, d2);
    EXPECT_EQ(z(1), -0.5f);
    EXPECT_EQ(z(2), 0.5f);
    EXPECT_FLOAT_EQ(d2, 50.0f);

    // far pair: exactly 9999.9, the quadratic form is never formed
    const V3 far = {0.0f, 0.4f, 0.0f};
    DISTSQ(o, far, 3.0f, z, d2);
    EXPECT_EQ(d2, 9999.9f);
    // near pair beyond DMAX, every component inside its bound: the true squared distance
    const V3 diag = {0.1f, 0.1f, 0.1f};
    DISTSQ(o, diag, 1.5f, z, d2);
    EXPECT_NEAR(d2, 3.0f, 1e-5f);
    EXPECT_GT(d2, 1.5f * 1.5f);
}

TEST(LatticeGeometry, DistsqInAnObliqueCell) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(5, 6, 7, 90, 90, 120);
    const V3 a = {0.95f, 0.0f, 0.0f};
    const V3 b = {0.05f, 0.1f, 0.0f};
    V3 z{};
    float d2 = 0.0f;
    DISTSQ(a, b, 5.0f, z, d2);
    expect_near3(z, {0.1f, 0.1f, 0.0f}, 1e-6f);
    // |0.1 a + 0.1 b|^2 = 0.25 + 0.36 + 2*0.01*5*6*cos(120)
    EXPECT_NEAR(d2, 0.25f + 0.36f - 0.3f, 1e-5f);
}

TEST(LatticeGeometry, IselfdAndIselfx) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(10, 10, 10, 90, 90, 90);
    const V3 x = {0.1f, 0.2f, 0.3f};
    EXPECT_EQ(ISELFD(x, x, 0.0f), 1);  // DMAX 0 and equal positions
    V3 y = {0.1f, 0.2f, 0.31f};
    EXPECT_EQ(ISELFD(x, y, 0.0f), 0);
    V3 t = {1.1f, -0.8f, 2.3f};  // a translate of x
    EXPECT_EQ(ISELFD(x, t, 0.01f), 1);

    // ISELFX: 0 leaves Y alone, 1 moves it next to X
    V3 far = {0.6f, 0.2f, 0.3f};
    const V3 far_before = far;
    EXPECT_EQ(ISELFX(x, far, 1.0f), 0);
    EXPECT_EQ(far, far_before);
    V3 near = {1.12f, -0.79f, 2.3f};
    EXPECT_EQ(ISELFX(x, near, 1.0f), 1);
    expect_near3(near, {0.12f, 0.21f, 0.3f}, 1e-5f);
    for (int i = 1; i <= 3; ++i) EXPECT_LE(std::fabs(near(i) - x(i)), 0.5f);
}

TEST(LatticeGeometry, BoundsAreKeptForNearlyTheSameDmax) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(10, 10, 10, 90, 90, 90);
    const V3 x = {0.0f, 0.0f, 0.0f};
    const V3 y = {0.100004f, 0.0f, 0.0f};  // 1.00004 Angstrom away
    EXPECT_EQ(ISELFD(x, y, 1.0f), 0);
    // 1.00005 differs from 1.0 by less than 0.0001: the bounds of 1.0 stay in use
    EXPECT_EQ(ISELFD(x, y, 1.00005f), 0);
    lattice_geometry_state = LatticeGeometryState{};  // bounds as at the first call
    EXPECT_EQ(ISELFD(x, y, 1.00005f), 1);
    // each routine keeps its own bounds
    V3 z{};
    float d2 = 0.0f;
    DISTSQ(x, y, 2.0f, z, d2);
    EXPECT_EQ(ISELFD(x, y, 1.00005f), 1);
}

TEST(LatticeGeometry, SymmetryImages) {
    set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 4);  // C 2/c
    set_cell(10, 11, 12, 90, 100, 90);
    const V3 x = {0.1f, 0.2f, 0.3f};
    V3 xs{};
    SYMOP1(1, x, xs);
    EXPECT_EQ(xs, x);
    SYMOP1(2, x, xs);
    expect_near3(xs, {-0.1f, 0.7f, 0.2f}, 1e-6f);
    V3 inplace = x;
    SYMOP1(2, inplace, inplace);
    EXPECT_EQ(inplace, xs);

    V3 xst{};
    SYMOP2(1, 2, xs, xst);
    expect_near3(xst, {0.4f, 1.2f, 0.2f}, 1e-6f);
    for (int ic : {2, 0, -1}) {
        SYMOP2(ic, 2, xs, xst);
        expect_near3(xst, {0.6f, -0.2f, -0.2f}, 1e-6f);
    }

    // the loop over IS, IC, IL gives the eight positions of the general position of C2/c
    std::set<std::array<long, 3>> seen;
    for (int is = 1; is <= CRYSA.NSYMM; ++is) {
        SYMOP1(is, x, xs);
        for (int ic = 1; ic <= CRYSA.ICENT; ++ic)
            for (int il = 1; il <= CRYSA.NLATT; ++il) {
                SYMOP2(ic, il, xs, xst);
                std::array<long, 3> key{};
                for (int i = 0; i < 3; ++i) {
                    float f = xst(i + 1) - std::floor(xst(i + 1));
                    key[static_cast<std::size_t>(i)] = std::lround(f * 1000.0f) % 1000;
                }
                seen.insert(key);
            }
    }
    EXPECT_EQ(seen.size(), 8u);

    // the rotations are copied at the first call; the translations are read at every call
    test::set_operator(2, "x,-y,z+1/4");
    SYMOP1(2, x, xs);
    expect_near3(xs, {-0.1f, 0.2f, -0.05f}, 1e-6f);  // old rotation, new translation
}

TEST(LatticeGeometry, LockinGeneralAndSpecialPositions) {
    set_group({"x,y,z"}, 2, 1);  // P-1
    set_cell(10, 10, 10, 90, 90, 90);
    const V3 general = {0.2f, 0.3f, 0.4f};
    V3 out{};
    float dist = -1.0f;
    int32_t npos = 0;
    LOCKIN(general, 0.5f, out, dist, npos);
    EXPECT_EQ(npos, 1);
    EXPECT_EQ(out, general);
    EXPECT_EQ(dist, 0.0f);

    const V3 near_centre = {0.001f, 0.0f, 0.0f};
    LOCKIN(near_centre, 0.5f, out, dist, npos);
    EXPECT_EQ(npos, 2);
    expect_near3(out, {0, 0, 0}, 1e-7f);
    EXPECT_NEAR(dist, 0.01f, 1e-6f);

    // the inversion is used only when the structure in CRYSA is centrosymmetric now
    CRYSA.ICENT = 1;
    LOCKIN(near_centre, 0.5f, out, dist, npos);
    EXPECT_EQ(npos, 1);

    // near the twofold axis of P2 at x = 1/2, z = 0, reached through a lattice translation
    set_group({"x,y,z", "-x,y,-z"}, 1, 1);
    const V3 near_axis = {0.501f, 0.3f, 0.002f};
    LOCKIN(near_axis, 0.5f, out, dist, npos);
    EXPECT_EQ(npos, 2);
    expect_near3(out, {0.5f, 0.3f, 0.0f}, 1e-6f);
    EXPECT_NEAR(dist, std::sqrt(0.01f * 0.01f + 0.02f * 0.02f), 1e-5f);

    // near the origin of P222 with a centring: four images, then no more
    set_group({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 1, 6);
    const V3 near_origin = {0.001f, -0.001f, 0.002f};
    LOCKIN(near_origin, 0.5f, out, dist, npos);
    EXPECT_EQ(npos, 4);
    expect_near3(out, {0, 0, 0}, 1e-7f);
}

TEST(LatticeGeometry, LockinWithTooManyImagesIsAnErrorStop) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // translations of 1/24 along a, with the inversion: far more than 48 images within 100 A
    std::vector<std::string> ops;
    for (int k = 0; k < 24; ++k) ops.push_back("x+" + std::to_string(k) + "/24,y,z");
    set_group(ops, 2, 1);
    set_cell(5, 5, 5, 90, 90, 90);
    const int status = run_program([] {
        const Vec3f at = {0.013f, 0.2f, 0.3f};
        Vec3f out;
        float dist = 0.0f;
        int32_t npos = 0;
        LOCKIN(at, 100.0f, out, dist, npos);
    });
    EXPECT_EQ(status, kExitErrorStop);
    const std::string text = console.output();
    EXPECT_NE(text.find(" ERROR : Program symm. error?"), std::string::npos) << text;
    EXPECT_NE(text.find("LOCKIN"), std::string::npos);
    EXPECT_NE(text.find("150"), std::string::npos);
}

TEST(LatticeGeometry, PattersonFolding) {
    struct Case {
        int32_t code;
        V3 in;
        V3 out;
    };
    const Case cases[] = {
        {3, {-0.2f, 0.3f, -0.4f}, {0.2f, 0.3f, 0.4f}},
        {-2, {0.2f, -0.3f, -0.4f}, {0.8f, 0.3f, 0.4f}},
        {-2, {-0.2f, 0.3f, -0.4f}, {0.8f, 0.3f, 0.6f}},
        {1, {-0.1f, 0.2f, 0.3f}, {0.1f, -0.2f, -0.3f}},
        {0, {-0.1f, 0.2f, 0.3f}, {0.1f, -0.2f, -0.3f}},
        {7, {-0.1f, 0.2f, 0.3f}, {0.1f, -0.2f, -0.3f}},
        {1, {0.1f, -0.2f, 0.3f}, {0.1f, -0.2f, 0.3f}},
        {2, {-0.1f, -0.2f, 0.3f}, {0.1f, 0.2f, -0.3f}},
        {4, {-0.1f, 0.2f, -0.3f}, {0.1f, -0.2f, 0.3f}},
    };
    for (const auto& c : cases) {
        SYSTA.key(KeyWord::KLAUE) = c.code;
        float x = c.in(1), y = c.in(2), z = c.in(3);
        SYMM(x, y, z);
        EXPECT_NEAR(x, c.out(1), 1e-6f) << "code " << c.code;
        EXPECT_NEAR(y, c.out(2), 1e-6f) << "code " << c.code;
        EXPECT_NEAR(z, c.out(3), 1e-6f) << "code " << c.code;
    }
}

}  // namespace
}  // namespace tormex::lattice_geometry_test
