// The editor's vector routines and the turn about a coordinate axis.
#include <gtest/gtest.h>

#include <cmath>

#include "editor_test_support.hpp"
#include "model_editor/vector_geometry.hpp"

namespace tormex::vector_geometry_test {
namespace {

using namespace test::editor;

// Checks the vector routines on small inputs whose answers can be worked out by hand. Every
// routine hands its result back through an argument, so the tests pass a variable in and compare
// it afterwards. Angles come in two units: DETANG and ROTATE work in radians, CALANG answers in
// degrees. The ROTATE tests work on the shared ATOMX.ATXYZ, so each setup calls
// reset_process_state before set_fragment, and coordinates are read back by 1-based atom number.
constexpr float kPi = 3.1415927f;

// T1 acts as the sine side and T2 as the cosine side, so (1, 0) gives pi/2 and (-1, 1) gives 7
// pi/4 rather than -pi/4.
TEST(VectorGeometry, DetangIsThePolarAngleWithAnAxisBand) {
    struct Case {
        float T1, T2, expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.0f},
        {1.0f, 1.0f, kPi / 4.0f},
        {1.0f, 0.0f, kPi / 2.0f},
        {0.0f, -1.0f, kPi},
        {-1.0f, 0.0f, 3.0f * kPi / 2.0f},
        {-1.0f, 1.0f, 7.0f * kPi / 4.0f},
        {0.0f, 0.0f, 0.0f},
        // on the band's edge the axis rule holds, not arctan(100000)
        {1.0f, 0.00001f, kPi / 2.0f},
        {-1.0f, -0.00001f, 3.0f * kPi / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.T1 << ", " << c.T2);
        // Starts outside the range of valid answers, so a call that leaves ANG unwritten fails
        // even where 0 is expected.
        float ANG = -1.0f;
        DETANG(c.T1, c.T2, ANG);
        EXPECT_FLOAT_EQ(ANG, c.expected);
    }
    // just below the first axis: close to 2 pi, never negative
    float ANG = 0.0f;
    DETANG(-1.0e-6f, 1.0f, ANG);
    EXPECT_GT(ANG, 6.28f);
    // The true value is 2 pi - 1e-6, only about two float steps below 2 pi, so the bound leaves
    // room for rounding.
    EXPECT_LT(ANG, 2.0f * kPi + 1.0e-6f);
    // exactly pi/2 inside the band, where atan2 would differ
    DETANG(1.0f, 0.000009f, ANG);
    EXPECT_EQ(ANG, kPi / 2.0f);
}

TEST(VectorGeometry, AnglesAtAnAtomStayDefined) {
    struct Case {
        const char* what;
        std::vector<FragmentAtom> atoms;  // the vertex is atom 1
        float expected;
    };
    // Height of an equilateral triangle of side 1: C3 at (0.5, h) is at distance 1 from both C1
    // and C2.
    const float h = std::sqrt(3.0f) / 2.0f;
    const Case cases[] = {
        {"vertex between the ends", {{"C1", 6, 0, 0, 0}, {"C2", 6, -1, 0, 0}, {"C3", 6, 2, 0, 0}}, 180.0f},
        {"vertex at one end", {{"C1", 6, 0, 0, 0}, {"C2", 6, 1, 0, 0}, {"C3", 6, 2, 0, 0}}, 0.0f},
        {"equilateral", {{"C1", 6, 0, 0, 0}, {"C2", 6, 1, 0, 0}, {"C3", 6, 0.5f, h, 0}}, 60.0f},
        {"right angle", {{"C1", 6, 0, 0, 0}, {"C2", 6, 0, 0, 1.5f}, {"C3", 6, 0, 2, 0}}, 90.0f},
        // rounding drives the cosine past -1: held there
        {"nearly straight", {{"C1", 6, 0.1f, 0.1f, 0.1f}, {"C2", 6, 1000.1f, 0.1f, 0.1f}, {"C3", 6, -0.9f, 0.1f, 0.1f}}, 180.0f},
        {"an end on the vertex", {{"C1", 6, 1, 1, 1}, {"C2", 6, 1, 1, 1}, {"C3", 6, 2, 1, 1}}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        EditSession ed;
        set_fragment(ed, c.atoms);
        float ANG = -1.0f;
        CALANG(ed.fragment, 1, 2, 3, ANG);
        EXPECT_FALSE(std::isnan(ANG));
        // Tight near 180 degrees, where arccos is steep: a cosine of -1 + 6e-8 is already about
        // 0.02 degrees off and would fail.
        EXPECT_NEAR(ANG, c.expected, 0.01f);
    }
}

TEST(VectorGeometry, DistancesSumsAndScales) {
    // B - A is (3, 4, 0), so the distance is exactly 5.
    const Vec3f A = {1.0f, 2.0f, 3.0f};
    const Vec3f B = {4.0f, 6.0f, 3.0f};
    float D = 0.0f;
    CARDIS(A, B, D);
    EXPECT_FLOAT_EQ(D, 5.0f);
    float E = 0.0f;
    CARDIS(B, A, E);
    EXPECT_EQ(D, E);
    CARDIS(A, A, D);
    EXPECT_EQ(D, 0.0f);

    Vec3f V = B;
    VECAMB(V, A, V);  // the result may be an operand
    EXPECT_EQ(V, (Vec3f{3.0f, 4.0f, 0.0f}));
    float L = 0.0f;
    VECLEN(V, L);
    EXPECT_FLOAT_EQ(L, 5.0f);
    // Undoes the subtraction above, again in place; these small integers are exact in float, so B
    // must return exactly.
    VECAPB(V, A, V);
    EXPECT_EQ(V, B);
    float S = 0.0f;
    VECDOT(A, B, S);
    EXPECT_FLOAT_EQ(S, 4.0f + 12.0f + 9.0f);
    VECSCL(V, -1.0f);
    EXPECT_EQ(V, (Vec3f{-4.0f, -6.0f, -3.0f}));
    VECSCL(V, 0.0f);
    VECLEN(V, L);
    EXPECT_EQ(L, 0.0f);
}

TEST(VectorGeometry, RotateTurnsClockwiseSeenFromTheAxisTip) {
    struct Case {
        char axis;
        FragmentAtom from;
        float x, y, z;
    };
    // A quarter turn about Z takes +x to -y. Y has two cases because +x goes to +z but +z goes to
    // -x, which pins both signs of the sine.
    const Case cases[] = {
        {'Z', {"C1", 6, 1, 0, 0}, 0, -1, 0},
        {'Y', {"C1", 6, 1, 0, 0}, 0, 0, 1},
        {'Y', {"C1", 6, 0, 0, 1}, -1, 0, 0},
        {'X', {"C1", 6, 0, 1, 0}, 0, 0, -1},
        // only an upper-case Y or Z names its axis; anything else turns about x
        {'y', {"C1", 6, 0, 1, 0}, 0, 0, -1},
        {' ', {"C1", 6, 0, 1, 0}, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis '" << c.axis << "'");
        reset_process_state();
        set_fragment({c.from});
        ROTATE(c.axis, kPi / 2.0f, ATOMX.ATXYZ, 1);
        EXPECT_NEAR(x_of(1), c.x, 1e-6f);
        EXPECT_NEAR(y_of(1), c.y, 1e-6f);
        EXPECT_NEAR(z_of(1), c.z, 1e-6f);
    }
}

TEST(VectorGeometry, RotateTouchesOnlyTheCoordinatesOfItsPoints) {
    reset_process_state();
    set_fragment({{"C1", 6, 1.5f, -2.0f, 0.25f}, {"C2", 6, 0.3f, 0.7f, -1.1f}, {"C3", 6, 9, 9, 9}});
    for (int i = 1; i <= 3; ++i) {
        for (int k = 4; k <= 10; ++k) ATOMX.ATXYZ(k, i) = 100.0f + k;  // sentinels
    }
    // A copy by value, taken after the sentinels are set, so later turns of ATXYZ leave it
    // unchanged.
    const auto before = ATOMX.ATXYZ;
    ROTATE('X', 0.7f, ATOMX.ATXYZ, 0);
    EXPECT_EQ(ATOMX.ATXYZ, before);
    ROTATE('Z', 0.0f, ATOMX.ATXYZ, 2);
    EXPECT_EQ(ATOMX.ATXYZ, before);  // the unit matrix

    // Opposite turns cancel only to within rounding, hence the tolerance for rows 1 to 3, while
    // the sentinel rows must match exactly.
    ROTATE('X', 0.7f, ATOMX.ATXYZ, 2);
    ROTATE('X', -0.7f, ATOMX.ATXYZ, 2);
    for (int i = 1; i <= 3; ++i) {
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(ATOMX.ATXYZ(k, i), before(k, i), 2e-6f);
        for (int k = 4; k <= 10; ++k) EXPECT_EQ(ATOMX.ATXYZ(k, i), before(k, i));
    }
    EXPECT_EQ(x_of(3), 9.0f);  // beyond NVEC
}

}  // namespace
}  // namespace tormex::vector_geometry_test
