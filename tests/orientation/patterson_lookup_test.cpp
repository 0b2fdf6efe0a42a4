// The Patterson value at a vector: reduction and folding, the three retrieval modes on small
// hand-made stores (grid points, half-way points, faces, the cell of a negative whole coordinate,
// indices beyond the box), and a cross-check of the three modes against the whole, unfolded map
// (trilinear interpolation for the eight-point mode) for every Patterson-symmetry code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <utility>

#include "fourier/map_file.hpp"
#include "orientation/patterson_lookup.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/patterson_store_support.hpp"

namespace tormex::patterson_lookup_test {
namespace {

using namespace test::orient;

// A store of a 16-point grid on every axis for code KLAUE, every entry `fill`, read in mode ITPL.
struct HandStore {
    DekdatRecord D;
    HArray<int16_t, 1> ITAB;
    explicit HandStore(int32_t KLAUE, int16_t fill = 0, int N = 16) : D(patterson_store_box(N, N, N, KLAUE).D), ITAB(D.NUMXYZ) {
        for (int i = 1; i <= D.NUMXYZ; ++i) ITAB(i) = fill;
    }
    void set(int ix, int iy, int iz, int16_t v) { ITAB(stored_map_address(D, ix, iy, iz)) = v; }
    float at(float x, float y, float z, int32_t ITPL) {
        const FArray<float, 3> arg{x, y, z};
        return patterson_store_lookup(D, ITAB.flat(), arg.flat(), ITPL);
    }
};

// Stored values that differ from point to point, for the folding tests.
int16_t varied(int ix, int iy, int iz) { return static_cast<int16_t>(1000 + 37 * ix + 11 * iy * iy + 5 * iz + 3 * iy * iz); }

TEST(PattersonLookup, VectorsEqualModuloCellAndPattersonSymmetryReadTheSame) {
    reset_process_state();
    for (int32_t KLAUE = 1; KLAUE <= 4; ++KLAUE) {
        HandStore s(KLAUE);
        for (int iz = s.D.IS(3); iz <= s.D.LXYZ(3); ++iz)
            for (int iy = s.D.IS(2); iy <= s.D.LXYZ(2); ++iy)
                for (int ix = 0; ix <= s.D.LXYZ(1); ++ix) s.set(ix, iy, iz, varied(ix, iy, iz));
        for (int32_t mode : {2, 4, 8}) {
            SCOPED_TRACE("KLAUE " + std::to_string(KLAUE) + " mode " + std::to_string(mode));
            // (1.25, -0.75, 2.0) is (0.25, 0.25, 0.0) moved by whole cells
            EXPECT_EQ(s.at(1.25f, -0.75f, 2.0f, mode), s.at(0.25f, 0.25f, 0.0f, mode));
            // the centre of symmetry, present in every code
            EXPECT_EQ(s.at(0.13f, -0.21f, 0.34f, mode), s.at(-0.13f, 0.21f, -0.34f, mode));
        }
    }
    // the mirrors of the codes that have them
    HandStore two(2), three(3), four(4);
    for (HandStore* s : {&two, &three, &four})
        for (int iz = s->D.IS(3); iz <= s->D.LXYZ(3); ++iz)
            for (int iy = s->D.IS(2); iy <= s->D.LXYZ(2); ++iy)
                for (int ix = 0; ix <= s->D.LXYZ(1); ++ix) s->set(ix, iy, iz, varied(ix, iy, iz));
    // the box folds by its own code, whatever a register holds
    SYSTA.key(KeyWord::KLAUE) = 1;
    EXPECT_EQ(two.at(0.13f, -0.21f, -0.34f, 8), two.at(0.13f, 0.21f, -0.34f, 8));
    EXPECT_EQ(four.at(0.13f, -0.21f, -0.34f, 8), four.at(0.13f, -0.21f, 0.34f, 8));
    EXPECT_EQ(three.at(-0.13f, 0.21f, -0.34f, 8), three.at(0.13f, 0.21f, 0.34f, 8));
}

TEST(PattersonLookup, GridPointsInTheInterpolatingModes) {
    reset_process_state();
    HandStore s(1);
    for (int iz = -8; iz <= 8; ++iz)
        for (int iy = -8; iy <= 8; ++iy)
            for (int ix = 0; ix <= 8; ++ix) s.set(ix, iy, iz, varied(ix, iy, iz));
    struct Point {
        int ix, iy, iz;
    };
    for (const Point p : {Point{3, 5, 2}, Point{3, -5, -2}, Point{0, -7, 4}, Point{6, 0, -8}}) {
        SCOPED_TRACE(std::to_string(p.ix) + ", " + std::to_string(p.iy) + ", " + std::to_string(p.iz));
        const float x = p.ix / 16.0f, y = p.iy / 16.0f, z = p.iz / 16.0f;
        // eight points: the grid point's own value
        EXPECT_EQ(s.at(x, y, z, 8), varied(p.ix, p.iy, p.iz) / 99.0f);
        // four points: the value, or the mean with its three neighbours one step up if that is higher
        const int iy = p.iy, iz = p.iz;
        const float own = varied(p.ix, iy, iz) / 99.0f;
        const float mean = (own + varied(p.ix + 1, iy, iz) / 99.0f + varied(p.ix, iy + 1, iz) / 99.0f +
                            varied(p.ix, iy, iz + 1) / 99.0f) /
                           4.0f;
        if (p.ix < 8 && iy < 8 && iz < 8) {
            EXPECT_FLOAT_EQ(s.at(x, y, z, 4), std::max(own, mean));
        }
    }
    // a grid point below higher neighbours one step up reads their mean; above them, itself
    HandStore q(3);
    q.set(4, 4, 4, 99);
    for (auto [x, y, z] : {std::tuple{5, 4, 4}, std::tuple{4, 5, 4}, std::tuple{4, 4, 5}}) q.set(x, y, z, 297);
    EXPECT_FLOAT_EQ(q.at(0.25f, 0.25f, 0.25f, 4), 2.5f);
    q.set(4, 4, 4, 990);
    EXPECT_FLOAT_EQ(q.at(0.25f, 0.25f, 0.25f, 4), 10.0f);
}

TEST(PattersonLookup, FourPointModeHalfWayBetweenGridPoints) {
    reset_process_state();
    // t = (2.5, 3.5, 4.5): nearest (3, 4, 5), far (2, 3, 4), all distances 0.5
    const float x = 2.5f / 16, y = 3.5f / 16, z = 4.5f / 16;
    struct Row {
        int16_t N, X, Y, Z;
        float expected;
    };
    for (const Row r : {Row{0, 99, 99, 99, 1.5f}, Row{297, 0, 0, 0, 0.75f}}) {
        HandStore s(3);
        s.set(3, 4, 5, r.N);
        s.set(2, 4, 5, r.X);
        s.set(3, 3, 5, r.Y);
        s.set(3, 4, 4, r.Z);
        EXPECT_FLOAT_EQ(s.at(x, y, z, 4), r.expected);
    }
}

TEST(PattersonLookup, LargestOfEightCornersOfTheCell) {
    reset_process_state();
    HandStore s(1, 99);
    // t = (2.25, -3.0, 1.5): the cell 2..3, -4..-3, 1..2
    s.set(3, -4, 2, 500);
    s.set(2, -2, 1, 900);  // outside the cell
    EXPECT_FLOAT_EQ(s.at(2.25f / 16, -3.0f / 16, 1.5f / 16, 2), 500 / 99.0f);
    s.set(3, -4, 2, 99);
    EXPECT_FLOAT_EQ(s.at(2.25f / 16, -3.0f / 16, 1.5f / 16, 2), 1.0f);
    // a coordinate folded onto the upper face (y = -0.5 turned by the centre of symmetry to +0.5,
    // t = 8 = LXYZ) takes the cell 7..8; unfolded, -0.5 takes the cell -8..-7
    s.set(2, 7, 1, 400);
    EXPECT_FLOAT_EQ(s.at(-2.25f / 16, 0.5f, -1.5f / 16, 2), 400 / 99.0f);
    EXPECT_FLOAT_EQ(s.at(2.25f / 16, 0.5f, 1.5f / 16, 2), 1.0f);
    s.set(3, -7, 2, 300);
    EXPECT_FLOAT_EQ(s.at(2.25f / 16, 0.5f, 1.5f / 16, 2), 300 / 99.0f);
    // the store's values are never negative, so no mode gives a negative value
    for (int32_t mode : {2, 4, 8}) EXPECT_GE(s.at(0.3f, -0.2f, 0.1f, mode), 0.0f);
}

TEST(PattersonLookup, FoldedHalfCellCoordinateOnTheUpperFace) {
    reset_process_state();
    // code 3 folds y = -0.5 to +0.5, t = 8 on an axis whose box ends at 8: nearest 8, far 7,
    // distance 0.01 in the interpolating modes
    HandStore s(3);
    s.set(4, 8, 4, 990);
    s.set(4, 7, 4, 1980);
    EXPECT_NEAR(s.at(0.25f, -0.5f, 0.25f, 8), 0.99f * 10.0f + 0.01f * 20.0f, 1e-4);
    EXPECT_NEAR(s.at(0.25f, -0.5f, 0.25f, 4), 0.99f * 10.0f + 0.01f * 20.0f, 1e-4);
}

TEST(PattersonLookup, IndicesBeyondTheBoxAreHeldOnItsFace) {
    reset_process_state();
    // a 120-point grid keeps 36 steps on each side; a vector of 50 steps lies beyond the box
    HandStore s(1, 0, 120);
    ASSERT_EQ(s.D.LXYZ(2), 36);
    s.set(35, 36, -36, 700);
    for (int32_t mode : {2, 4, 8}) {
        SCOPED_TRACE(mode);
        const float v = s.at(50.0f / 120, 50.0f / 120, -50.0f / 120, mode);
        EXPECT_TRUE(std::isfinite(v));
        if (mode == 2) {
            EXPECT_FLOAT_EQ(v, 700 / 99.0f);
        }
    }
}

// ---- Cross-check ------------------------------------------------------------------------------

constexpr int kNX = 24, kNY = 30, kNZ = 36;
constexpr int kCommon = 360;  // multiple of the three grid counts

// cos(2 pi m / 360), made from the smaller of m and -m modulo 360, so that the map has the
// symmetry of its terms to the last bit
double cosine(long m) {
    long r = ((m % kCommon) + kCommon) % kCommon;
    r = std::min(r, kCommon - r);
    return std::cos(2.0 * std::numbers::pi * static_cast<double>(r) / kCommon);
}

// A Patterson function with exactly the symmetry of code KLAUE, in steps of 1/360 per axis.
float patterson(int KLAUE, int ix, int iy, int iz) {
    const long x = 15L * ix, y = 12L * iy, z = 10L * iz;  // 360/24, 360/30, 360/36
    double v = 200.0;
    switch (KLAUE) {
        case 1:
            v += 120 * cosine(2 * x + y - z) + 90 * cosine(x - 2 * y + 3 * z) + 60 * cosine(3 * x + y + 2 * z);
            break;
        case 2:  // mirror across y
            v += 120 * cosine(2 * x - z) * cosine(y) + 90 * cosine(x + 2 * z) * cosine(2 * y) + 60 * cosine(3 * x - 2 * z);
            break;
        case 3:
            v += 120 * cosine(x) * cosine(2 * y) * cosine(z) + 90 * cosine(2 * x) * cosine(y) + 60 * cosine(3 * z) * cosine(x);
            break;
        default:  // 4: mirror across z
            v += 120 * cosine(2 * x - y) * cosine(z) + 90 * cosine(x + 2 * y) * cosine(2 * z) + 60 * cosine(3 * y - x);
            break;
    }
    return static_cast<float>(v);
}

// The component reduced into [-0.5, 0.5) as single-precision arithmetic gives it, and its grid
// coordinate: the reference starts from the same position, and interpolates the whole map.
double grid_coordinate(float a, int N) {
    float r = std::fmod(a, 1.0f);
    if (r >= 0.5f) r = r - 1.0f;
    if (r < -0.5f) r = r + 1.0f;
    return static_cast<double>(static_cast<float>(N) * r);
}

TEST(PattersonLookup, ModesAgreeWithTheWholeUnfoldedMap) {
    for (int32_t KLAUE = 1; KLAUE <= 4; ++KLAUE) {
        SCOPED_TRACE("KLAUE " + std::to_string(KLAUE));
        test::TempWorkDir dir;
        fresh_run();
        crystal(9.0f, 10.0f, 11.0f);
        const auto rho = [KLAUE](int x, int y, int z) { return patterson(KLAUE, x, y, z); };
        map_file(kNX, kNY, kNZ, rho, KLAUE);
        const auto run = std::make_unique<OrientRun>();
        const PattersonStore& S = run->store;
        load_patterson_store(store_inputs(), run->store);
        const float VMAXDE = S.layout.VDUMMY;
        ASSERT_GT(VMAXDE, 10.0f);

        // the whole map on the stored scale: the whole numbers the writer packs, coded and over 99
        const auto g = [&](int ix, int iy, int iz) {
            const float p = packed_map_value(rho(mod(ix, kNX), mod(iy, kNY), mod(iz, kNZ)));
            return expected_code(p) / 99.0;
        };
        std::mt19937 rng(20261216u + static_cast<unsigned>(KLAUE));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        int tested = 0, off = 0;
        while (tested < 600) {
            const double c[3] = {u(rng) * VMAXDE, u(rng) * VMAXDE, u(rng) * VMAXDE};
            if (c[0] * c[0] + c[1] * c[1] + c[2] * c[2] >= static_cast<double>(VMAXDE) * VMAXDE) continue;
            ++tested;
            const FArray<float, 3> arg{static_cast<float>(c[0] / 9.0), static_cast<float>(c[1] / 10.0),
                                       static_cast<float>(c[2] / 11.0)};
            float got = 0.0f;
            RDOUT(S, 8, arg.flat(), got);
            const double t[3] = {grid_coordinate(arg(1), kNX), grid_coordinate(arg(2), kNY), grid_coordinate(arg(3), kNZ)};
            int i0[3];
            double w[3];
            for (int k = 0; k < 3; ++k) {
                i0[k] = static_cast<int>(std::floor(t[k]));
                w[k] = t[k] - i0[k];
            }
            double want = 0.0;
            for (int dz = 0; dz <= 1; ++dz)
                for (int dy = 0; dy <= 1; ++dy)
                    for (int dx = 0; dx <= 1; ++dx)
                        want += (dx ? w[0] : 1 - w[0]) * (dy ? w[1] : 1 - w[1]) * (dz ? w[2] : 1 - w[2]) *
                                g(i0[0] + dx, i0[1] + dy, i0[2] + dz);
            if (std::fabs(got - want) > 1e-6 * std::fabs(want) && ++off <= 5) {
                ADD_FAILURE() << "vector (" << arg(1) << ", " << arg(2) << ", " << arg(3) << "): " << got
                              << " instead of " << want;
            }

            // The coarser modes on the same whole map: the largest corner of the cell, and the
            // four-point value of the nearest point and its far neighbours, not below their mean.
            double largest = 0.0;
            for (int dz = 0; dz <= 1; ++dz)
                for (int dy = 0; dy <= 1; ++dy)
                    for (int dx = 0; dx <= 1; ++dx) largest = std::max(largest, g(i0[0] + dx, i0[1] + dy, i0[2] + dz));
            int n[3], f[3];
            double d[3];
            for (int k = 0; k < 3; ++k) {
                const bool low = w[k] < 0.5;
                n[k] = low ? i0[k] : i0[k] + 1;
                f[k] = low ? i0[k] + 1 : i0[k];
                d[k] = low ? w[k] : 1.0 - w[k];
            }
            const double N = g(n[0], n[1], n[2]), X = g(f[0], n[1], n[2]), Y = g(n[0], f[1], n[2]),
                         Z = g(n[0], n[1], f[2]);
            const double four = std::max((1 - d[0] - d[1] - d[2]) * N + d[0] * X + d[1] * Y + d[2] * Z, (N + X + Y + Z) / 4);
            for (auto [mode, expected] : {std::pair{2, largest}, std::pair{4, four}}) {
                RDOUT(S, mode, arg.flat(), got);
                if (std::fabs(got - expected) > 1e-6 * std::fabs(expected) && ++off <= 5) {
                    ADD_FAILURE() << "mode " << mode << ", vector (" << arg(1) << ", " << arg(2) << ", " << arg(3)
                                  << "): " << got << " instead of " << expected;
                }
            }
        }
        EXPECT_EQ(off, 0);
    }
}

}  // namespace
}  // namespace tormex::patterson_lookup_test
