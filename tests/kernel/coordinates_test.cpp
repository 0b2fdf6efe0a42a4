// Coordinates by frame: the conversions give the bits of the matrix routines they stand for, on
// the matrices of the right frame, and the typed lattice routines give the bits of the untyped
// ones. A Cartesian vector does not reach a metric routine.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "crystal_setup.hpp"
#include "fourier/peak_helpers.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/farray.hpp"

namespace tormex::coordinates_test {
namespace {

// No frame turns into another frame or into a bare view.
static_assert(!std::is_convertible_v<Fractional, FSpan<const float>>);
static_assert(!std::is_convertible_v<Cartesian, FSpan<const float>>);
static_assert(!std::is_convertible_v<FracDelta, FSpan<float>>);
static_assert(!std::is_convertible_v<Cartesian, Fractional>);
static_assert(!std::is_convertible_v<Fractional, Cartesian>);
static_assert(!std::is_convertible_v<Fractional, FracDelta>);
static_assert(!std::is_convertible_v<Vec3f, Fractional>);
static_assert(!std::is_convertible_v<FSpan<const float>, Fractional>);

// The metric routines take a difference of fractional positions and nothing else.
template <class T>
concept MetricTakes = requires(const T& t) { length2(t); };
template <class T>
concept Quad2Takes = requires(const T& t) { QUAD2(t); };
template <class T>
concept DistsqTakes = requires(const T& t, FracDelta& z, float& d) { DISTSQ(t, t, 1.0f, z, d); };
static_assert(MetricTakes<FracDelta> && !MetricTakes<Cartesian> && !MetricTakes<Fractional>);
static_assert(Quad2Takes<FracDelta> && !Quad2Takes<Cartesian> && !Quad2Takes<Fractional>);
static_assert(DistsqTakes<Fractional> && !DistsqTakes<Cartesian>);

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// The three components of a result and of its reference, bit for bit.
template <class A>
void expect_same_bits(const A& got, FSpan<const float> want, const std::string& what) {
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(bits(got(i)), bits(want(i))) << what << " component " << i;
}

struct Cell {
    double a, b, c, al, be, ga;
};
const Cell kCells[] = {
    {10, 10, 10, 90, 90, 90},                  // cubic
    {5.123, 7.31, 11.93, 90, 104.57, 90},      // monoclinic
    {4.98, 6.71, 8.33, 81.2, 76.4, 69.9},      // triclinic
    {12.31, 12.31, 30.7, 90, 90, 120},         // hexagonal
    {3.217, 45.7, 120.43, 90, 90, 90},         // long axes
    {7.77, 9.01, 6.02, 111.3, 98.6, 101.9},    // obtuse triclinic
};
const Fractional kPoints[] = {
    {0.0f, 0.0f, 0.0f},         {0.1234f, -0.4567f, 0.789f}, {1.5f, 2.25f, -3.125f},
    {-0.33333f, 0.66667f, 0.5f}, {0.999f, 1.0e-7f, -0.0f},    {-17.3f, 0.03125f, 41.9f},
};

std::string cell_name(const Cell& c) {
    return std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c) + " " +
           std::to_string(c.al) + " " + std::to_string(c.be) + " " + std::to_string(c.ga);
}

TEST(Coordinates, ConversionsAreTheMatrixRoutinesOnTheMatricesOfTheirFrame) {
    for (const Cell& cell : kCells) {
        test::set_cell(cell.a, cell.b, cell.c, cell.al, cell.be, cell.ga);
        const std::string name = cell_name(cell);
        for (const Fractional& f : kPoints) {
            const Cartesian c = orthogonalise(f);
            Vec3f want;
            MAT6XV(CRYSA.FRAC2C, f.span(), want);
            expect_same_bits(c, want, "orthogonalise in " + name);
            const Fractional back = fractionalise(c);
            MAT6XV(CRYSA.CART2F, c.span(), want);
            expect_same_bits(back, want, "fractionalise in " + name);

            // the frame itself: the way back, and the length the metric gives
            const double scale = 1.0 + std::max({std::fabs(f(1)), std::fabs(f(2)), std::fabs(f(3))});
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(back(i), f(i), 4e-6 * scale) << name << " component " << i;
            const FracDelta d(f(1), f(2), f(3));
            const double c2 = double(c(1)) * c(1) + double(c(2)) * c(2) + double(c(3)) * c(3);
            EXPECT_NEAR(length2(d), c2, 1e-5 * (1.0 + c2)) << name;
        }
        // a along x, b in the x,y plane
        const Cartesian ea = orthogonalise(Fractional{1.0f, 0.0f, 0.0f});
        const Cartesian eb = orthogonalise(Fractional{0.0f, 1.0f, 0.0f});
        EXPECT_NEAR(ea(1), cell.a, 1e-4 * cell.a) << name;
        EXPECT_EQ(ea(2), 0.0f) << name;
        EXPECT_EQ(ea(3), 0.0f) << name;
        EXPECT_EQ(eb(3), 0.0f) << name;
        EXPECT_GT(eb(2), 0.0f) << name;
    }
}

TEST(Coordinates, Length2IsTheMetricProductThatDistsqForms) {
    test::set_group({"x,y,z"}, 1, 1);
    for (const Cell& cell : kCells) {
        test::set_cell(cell.a, cell.b, cell.c, cell.al, cell.be, cell.ga);
        const std::string name = cell_name(cell);
        for (const Fractional& x : kPoints) {
            for (const Fractional& y : kPoints) {
                const FracDelta d = y - x;
                for (int i = 1; i <= 3; ++i) EXPECT_EQ(bits(d(i)), bits(y(i) - x(i))) << name;
                float q = 0.0f;
                VMATV1(d.span(), CRYSA.RRMAT, d.span(), q);
                EXPECT_EQ(bits(length2(d)), bits(q)) << name;
                EXPECT_EQ(bits(QUAD2(d)), bits(q)) << name;
                // the squared distance of a pair is the length of the reduced difference
                FracDelta z;
                float dist2 = 0.0f;
                DISTSQ(x, y, 1000.0f, z, dist2);
                EXPECT_EQ(bits(length2(z)), bits(dist2)) << name;
            }
        }
    }
}

// Each typed routine against its untyped self, on a centred group with inversion (P 21/c in a
// C-centred setting: every operator, centring vector and inversion is used).
TEST(Coordinates, TypedLatticeRoutinesGiveTheBitsOfTheUntypedOnes) {
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 4);
    test::set_cell(7.77, 9.01, 6.02, 90, 98.6, 90);
    const Fractional points[] = {{0.1234f, -0.4567f, 0.789f}, {0.001f, 0.4997f, 0.5003f}, {0.5f, 0.0f, 0.0f},
                                 {-0.33333f, 0.66667f, 0.5f}, {1.5f, 2.25f, -3.125f}};
    for (const Fractional& x : points) {
        Vec3f ux;
        for (int i = 1; i <= 3; ++i) ux(i) = x(i);
        for (const Fractional& y : points) {
            Vec3f uy;
            for (int i = 1; i <= 3; ++i) uy(i) = y(i);
            for (float dmax : {0.5f, 3.0f, 40.0f}) {
                const std::string what = "dmax " + std::to_string(dmax);
                EXPECT_EQ(ISELFD(x, y, dmax), ISELFD(ux, uy, dmax)) << what;

                Fractional ty = y;
                Vec3f uty = uy;
                EXPECT_EQ(ISELFX(x, ty, dmax), ISELFX(ux, uty, dmax)) << what;
                expect_same_bits(ty, uty, "ISELFX " + what);

                FracDelta z;
                Vec3f uz;
                float d2 = 0.0f, ud2 = 0.0f;
                DISTSQ(x, y, dmax, z, d2);
                DISTSQ(ux, uy, dmax, uz, ud2);
                EXPECT_EQ(bits(d2), bits(ud2)) << what;
                if (ud2 != 9999.9f) expect_same_bits(z, uz, "DISTSQ " + what);
            }
        }
        for (int is = 1; is <= CRYSA.NSYMM; ++is) {
            Fractional xs;
            Vec3f uxs;
            SYMOP1(is, x, xs);
            SYMOP1(is, ux, uxs);
            expect_same_bits(xs, uxs, "SYMOP1 " + std::to_string(is));
            for (int ic = 1; ic <= CRYSA.ICENT; ++ic)
                for (int il = 1; il <= CRYSA.NLATT; ++il) {
                    Fractional xst;
                    Vec3f uxst;
                    SYMOP2(ic, il, xs, xst);
                    SYMOP2(ic, il, uxs, uxst);
                    expect_same_bits(xst, uxst, "SYMOP2 " + std::to_string(ic) + " " + std::to_string(il));
                }
        }
        for (int j = 1; j <= CRYSA.NSYMM * CRYSA.NLATT * CRYSA.ICENT; ++j) {
            Fractional xn;
            Vec3f uxn;
            OPER1(j, xn, x);
            OPER1(j, uxn, ux);
            expect_same_bits(xn, uxn, "OPER1 " + std::to_string(j));
        }
        for (float dmax : {0.05f, 0.5f}) {
            Fractional out;
            Vec3f uout;
            float dist = -1.0f, udist = -2.0f;
            int32_t npos = 0, unpos = -1;
            LOCKIN(x, dmax, out, dist, npos);
            LOCKIN(ux, dmax, uout, udist, unpos);
            EXPECT_EQ(npos, unpos);
            EXPECT_EQ(bits(dist), bits(udist));
            expect_same_bits(out, uout, "LOCKIN");
        }
    }
    // the point beside the inversion centre at 0, 1/2, 1/2 does lock in
    Fractional out;
    float dist = 0.0f;
    int32_t npos = 0;
    LOCKIN(points[1], 0.5f, out, dist, npos);
    EXPECT_GT(npos, 1);
}

}  // namespace
}  // namespace tormex::coordinates_test
