// The read-out of the stored Patterson map. A map with the symmetry of each Patterson-symmetry
// code is stored in its box; at random vectors of any size the read-out must give what a direct
// reading of the whole periodic grid gives (trilinear, the largest value around, the three-point
// rule), which holds the reduction, the fold, the refolding of points outside the box and the
// address arithmetic to account. Then the figures of the edges: points on the grid, the clamp at
// the end of the box, the search ranges of the maximum mode, half-way points.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "kernel/lattice_geometry.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/registers.hpp"

namespace tormex::map_readout_test {
namespace {

// The read-outs in the mode given, folded by the Patterson-symmetry code the test has set in the
// key word KLAUE (as a run sets it before its stages read the map).
float stored_map_readout(const DekdatRecord& D, FSpan<const int16_t> ITAB, FSpan<const float> ARG, int32_t ITPL) {
    return tormex::stored_map_readout(StoredMapReadout{D, ITAB, SYSTA.key(KeyWord::KLAUE), ITPL}, ARG);
}
float stored_map_grdout(const DekdatRecord& D, FSpan<const int16_t> ITAB, FSpan<const float> ARG, int32_t ITPL) {
    return tormex::stored_map_grdout(StoredMapReadout{D, ITAB, SYSTA.key(KeyWord::KLAUE), ITPL}, ARG);
}

int mod(int i, int n) { return ((i % n) + n) % n; }

// The sign changes of the Patterson symmetry that each code folds by (with the lattice).
std::vector<std::array<int, 3>> sign_group(int KLAUE) {
    switch (KLAUE) {
        case 2: return {{1, 1, 1}, {-1, -1, -1}, {-1, 1, -1}, {1, -1, 1}};
        case 3: {
            std::vector<std::array<int, 3>> g;
            for (int a : {1, -1})
                for (int b : {1, -1})
                    for (int c : {1, -1}) g.push_back({a, b, c});
            return g;
        }
        case 4: return {{1, 1, 1}, {-1, -1, -1}, {-1, -1, 1}, {1, 1, -1}};
        default: return {{1, 1, 1}, {-1, -1, -1}};
    }
}

// A whole periodic grid of stored values with the symmetry of a code (values drawn at random per
// orbit of grid points), and the same map in the stored box.
struct SymmetricMap {
    int N[3];
    std::vector<int16_t> grid;  // x fastest
    DekdatRecord D;
    HArray<int16_t, 1> ITAB;

    SymmetricMap(int NX, int NY, int NZ, int KLAUE, unsigned seed) : N{NX, NY, NZ} {
        SYSTA.key(KeyWord::KLAUE) = KLAUE;
        grid.assign(static_cast<std::size_t>(NX) * NY * NZ, 0);
        std::mt19937 rng(seed);
        std::uniform_int_distribution<int> value(2000, 20000);
        std::vector<bool> set(grid.size(), false);
        for (int k = 0; k < NZ; ++k)
            for (int j = 0; j < NY; ++j)
                for (int i = 0; i < NX; ++i) {
                    if (set[index(i, j, k)]) continue;
                    const int16_t v = static_cast<int16_t>(value(rng));
                    for (const auto& s : sign_group(KLAUE)) {
                        const std::size_t at = index(s[0] * i, s[1] * j, s[2] * k);
                        grid[at] = v;
                        set[at] = true;
                    }
                }
        D = stored_map_layout(NX, NY, NZ, KLAUE);
        ITAB = HArray<int16_t, 1>(D.NUMXYZ);
        for (int iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
            for (int iy = D.IS(2); iy <= D.LXYZ(2); ++iy)
                for (int ix = D.IS(1); ix <= D.LXYZ(1); ++ix) ITAB(stored_map_address(D, ix, iy, iz)) = at(ix, iy, iz);
    }
    std::size_t index(int i, int j, int k) const {
        return static_cast<std::size_t>(mod(i, N[0])) + N[0] * (mod(j, N[1]) + static_cast<std::size_t>(N[1]) * mod(k, N[2]));
    }
    int16_t at(int i, int j, int k) const { return grid[index(i, j, k)]; }
    float height(int i, int j, int k) const { return at(i, j, k) / 99.0f; }
    FSpan<const int16_t> table() const { return ITAB.flat(); }

    // Direct readings of the periodic grid at a vector in grid steps.
    float trilinear(const double (&T)[3]) const {
        int i0[3];
        double w[3];
        for (int a = 0; a < 3; ++a) {
            i0[a] = static_cast<int>(std::floor(T[a]));
            w[a] = T[a] - i0[a];
        }
        double v = 0.0;
        for (int c = 0; c < 8; ++c) {
            double weight = 1.0;
            int idx[3];
            for (int a = 0; a < 3; ++a) {
                const int up = (c >> a) & 1;
                idx[a] = i0[a] + up;
                weight *= up ? w[a] : 1.0 - w[a];
            }
            v += weight * height(idx[0], idx[1], idx[2]);
        }
        return static_cast<float>(v);
    }
    // The largest value at the grid points within 1.05 steps on every axis.
    float largest(const double (&T)[3]) const {
        float best = -100.0f;
        for (int k = static_cast<int>(std::floor(T[2])) - 2; k <= T[2] + 2; ++k)
            for (int j = static_cast<int>(std::floor(T[1])) - 2; j <= T[1] + 2; ++j)
                for (int i = static_cast<int>(std::floor(T[0])) - 2; i <= T[0] + 2; ++i)
                    if (std::fabs(i - T[0]) < 1.05 && std::fabs(j - T[1]) < 1.05 && std::fabs(k - T[2]) < 1.05)
                        best = std::max(best, height(i, j, k));
        return best;
    }
    // The nearest grid point plus, per axis, the parabola through it and its two neighbours.
    float three_point(const double (&T)[3]) const {
        int p[3];
        double d[3];
        for (int a = 0; a < 3; ++a) {
            p[a] = static_cast<int>(std::floor(T[a] + 0.5));
            d[a] = T[a] - p[a];
        }
        const double F2 = height(p[0], p[1], p[2]);
        double v = -2.0 * F2;
        for (int a = 0; a < 3; ++a) {
            int up[3] = {p[0], p[1], p[2]}, down[3] = {p[0], p[1], p[2]};
            ++up[a];
            --down[a];
            const double Fu = height(up[0], up[1], up[2]), Fd = height(down[0], down[1], down[2]);
            v += F2 + d[a] * (Fu - Fd) / 2.0 + d[a] * d[a] * (Fu + Fd - 2.0 * F2) / 2.0;
        }
        return static_cast<float>(v);
    }
};

// Whether the folded vector reaches the end of the box on some axis, where the read-out is held
// inside it instead of reading across, or lies near a bound of the maximum mode's ranges.
bool at_an_edge(const SymmetricMap& m, const float (&v)[3]) {
    float r[3];
    for (int a = 0; a < 3; ++a) {
        r[a] = std::fmod(v[a], 1.0f);
        if (r[a] >= 0.5f) r[a] -= 1.0f;
        if (r[a] < -0.5f) r[a] += 1.0f;
    }
    SYMM(r[0], r[1], r[2]);
    for (int a = 0; a < 3; ++a) {
        const double T = m.N[a] * static_cast<double>(r[a]);
        const double frac = T - std::floor(T);
        if (T >= m.D.LXYZ(a + 1) - 1e-3) return true;
        if (std::fabs(frac - 0.05) < 1e-3 || std::fabs(frac - 0.95) < 1e-3) return true;
    }
    return false;
}

TEST(StoredMapReadout, EveryModeAgreesWithTheWholePeriodicGrid) {
    struct Grid {
        int NX, NY, NZ;
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-2.5f, 2.5f);
    for (int KLAUE : {1, 2, 3, 4, -2}) {
        for (const Grid& g : {Grid{12, 10, 9}, Grid{9, 11, 16}}) {
            SCOPED_TRACE(testing::Message() << g.NX << "x" << g.NY << "x" << g.NZ << " KLAUE " << KLAUE);
            const SymmetricMap m(g.NX, g.NY, g.NZ, KLAUE, 11u + static_cast<unsigned>(KLAUE + 10 * g.NX));
            int compared = 0, off[4] = {0, 0, 0, 0};
            for (int n = 0; n < 400; ++n) {
                const float v[3] = {any(rng), any(rng), any(rng)};
                if (at_an_edge(m, v)) continue;
                ++compared;
                const double T[3] = {g.NX * static_cast<double>(v[0]), g.NY * static_cast<double>(v[1]),
                                     g.NZ * static_cast<double>(v[2])};
                const FSpan<const float> ARG(v, 3);
                const float tri = stored_map_readout(m.D, m.table(), ARG, 1);
                const float big = stored_map_readout(m.D, m.table(), ARG, 2);
                const float quad = stored_map_grdout(m.D, m.table(), ARG, kReadoutQuadratic);
                const float four = stored_map_readout(m.D, m.table(), ARG, 4);
                if (std::fabs(tri - m.trilinear(T)) > 2e-3f) ++off[0];
                if (big != m.largest(T)) ++off[1];
                if (std::fabs(quad - m.three_point(T)) > 2e-3f) ++off[2];
                // mode 3 is mode 2; other modes pass from GRDOUT to the read-out unchanged
                if (stored_map_readout(m.D, m.table(), ARG, 3) != big ||
                    stored_map_grdout(m.D, m.table(), ARG, 4) != four ||
                    stored_map_grdout(m.D, m.table(), ARG, 2) != big)
                    ++off[3];
            }
            EXPECT_GT(compared, 300);
            EXPECT_EQ(off[0], 0) << "trilinear";
            EXPECT_EQ(off[1], 0) << "largest around";
            EXPECT_EQ(off[2], 0) << "three-point rule";
            EXPECT_EQ(off[3], 0) << "modes passed on";
        }
    }
}

// A map that is 25.0 everywhere reads 25.0 in every mode; vectors that differ by whole cells, or
// that the fold maps onto each other, read the same.
TEST(StoredMapReadout, FlatMapAndEquivalentVectors) {
    const DekdatRecord D = stored_map_layout(48, 48, 48, 1);
    HArray<int16_t, 1> flat(D.NUMXYZ);
    for (int i = 1; i <= D.NUMXYZ; ++i) flat(i) = 2475;
    SYSTA.key(KeyWord::KLAUE) = 1;
    const float v[3] = {0.137f, -0.41f, 0.33f};
    for (int ITPL : {1, 2, 3, 4, kReadoutQuadratic}) {
        EXPECT_FLOAT_EQ(stored_map_grdout(D, flat.flat(), FSpan<const float>(v, 3), ITPL), 25.0f) << ITPL;
    }
    const SymmetricMap m(48, 48, 48, 1, 3u);
    // (1.25, -0.75, 0.5) is (0.25, 0.25, -0.5) in the cell; (0.31, 0.2, -0.4) is read as its
    // negative and as its copies in other cells
    const float a[3] = {1.25f, -0.75f, 0.5f}, b[3] = {0.25f, 0.25f, -0.5f};
    const float p[3] = {0.31f, 0.2f, -0.4f}, q[3] = {-1.31f, 1.8f, 0.4f}, r[3] = {2.31f, -0.8f, 0.6f};
    for (int ITPL : {1, 2, 4, kReadoutQuadratic}) {
        EXPECT_EQ(stored_map_grdout(m.D, m.table(), FSpan<const float>(a, 3), ITPL),
                  stored_map_grdout(m.D, m.table(), FSpan<const float>(b, 3), ITPL))
            << ITPL;
        const float fp = stored_map_grdout(m.D, m.table(), FSpan<const float>(p, 3), ITPL);
        EXPECT_NEAR(fp, stored_map_grdout(m.D, m.table(), FSpan<const float>(q, 3), ITPL), 1e-3f) << ITPL;
        EXPECT_NEAR(fp, stored_map_grdout(m.D, m.table(), FSpan<const float>(r, 3), ITPL), 1e-3f) << ITPL;
    }
}

// The figures at grid points and the ends of the box.
TEST(StoredMapReadout, GridPointsAndTheEndOfTheBox) {
    const SymmetricMap m(48, 48, 48, 1, 5u);
    // on a grid point, either side of the origin: its own value when interpolated (mode 4 takes
    // the larger of it and a mean)
    for (const std::array<int, 3>& p : {std::array<int, 3>{0, -12, 0}, {5, 12, -7}, {23, -23, 23}, {0, 0, 0}}) {
        const float v[3] = {p[0] / 48.0f, p[1] / 48.0f, p[2] / 48.0f};
        for (int ITPL : {1, kReadoutQuadratic}) {
            EXPECT_FLOAT_EQ(stored_map_grdout(m.D, m.table(), FSpan<const float>(v, 3), ITPL), m.height(p[0], p[1], p[2]))
                << p[0] << " " << p[1] << " " << p[2] << " mode " << ITPL;
        }
    }
    // mode 1, half-way along x on grid planes of y and z: the mean of the two points
    const float half[3] = {5.5f / 48.0f, 3.0f / 48.0f, -2.0f / 48.0f};
    EXPECT_NEAR(stored_map_readout(m.D, m.table(), FSpan<const float>(half, 3), 1),
                0.5f * (m.height(5, 3, -2) + m.height(6, 3, -2)), 1e-4f);
    // mode 4 never falls below the mean of its four points
    const float some[3] = {5.3f / 48.0f, 3.2f / 48.0f, -2.1f / 48.0f};
    const float mean4 = 0.25f * (m.height(5, 3, -2) + m.height(6, 3, -2) + m.height(5, 4, -2) + m.height(5, 3, -3));
    EXPECT_GE(stored_map_readout(m.D, m.table(), FSpan<const float>(some, 3), 4), mean4 - 1e-4f);

    // a component folded to 0.5 on an axis stored from 0 (KLAUE 3, 48 points) is read 0.01 step
    // inside: index 24 with weight 0.99 and 23 with 0.01 (trilinear); the three-point rule takes
    // the back neighbour 25 from the fold, which is 23 again
    const SymmetricMap q(48, 48, 48, 3, 9u);
    const float edge[3] = {0.5f, 3.0f / 48.0f, 2.0f / 48.0f};
    const float f24 = q.height(24, 3, 2), f23 = q.height(23, 3, 2);
    EXPECT_NEAR(stored_map_readout(q.D, q.table(), FSpan<const float>(edge, 3), 1), 0.99f * f24 + 0.01f * f23, 2e-3f);
    const float fm = 1.0f - (23.99f - 23.0f);
    EXPECT_NEAR(stored_map_grdout(q.D, q.table(), FSpan<const float>(edge, 3), kReadoutQuadratic),
                f24 + fm * fm * (2.0f * f23 - 2.0f * f24) / 2.0f, 2e-3f);
}

// The three-point rule takes the upper grid point as the nearest half-way: along x the values 0,
// 0, 0, 8 at 3, 4, 5, 6 (above a flat 50) give, at 4.5, the parabola through 4, 5, 6 (49.0), not
// the one through 3, 4, 5 (50.0).
TEST(StoredMapReadout, HalfWayTakesTheUpperPoint) {
    const DekdatRecord D = stored_map_layout(20, 20, 20, 3);
    SYSTA.key(KeyWord::KLAUE) = 3;
    HArray<int16_t, 1> ITAB(D.NUMXYZ);
    for (int i = 1; i <= D.NUMXYZ; ++i) ITAB(i) = 4950;
    ITAB(stored_map_address(D, 6, 5, 5)) = 4950 + 8 * 99;
    const float v[3] = {4.5f / 20.0f, 5.0f / 20.0f, 5.0f / 20.0f};
    EXPECT_FLOAT_EQ(stored_map_grdout(D, ITAB.flat(), FSpan<const float>(v, 3), kReadoutQuadratic), 49.0f);
}

// The maximum mode's ranges along x: 0.03 steps above index 5 searches 4 to 6, 0.5 steps 5 to 6,
// 0.97 steps 5 to 7; one spike shows which indices were searched.
TEST(StoredMapReadout, MaximumModeSearchRanges) {
    const DekdatRecord D = stored_map_layout(48, 48, 48, 3);
    SYSTA.key(KeyWord::KLAUE) = 3;
    struct Case {
        float steps;
        int spike;
        bool seen;
    };
    const Case cases[] = {{5.03f, 4, true},  {5.03f, 6, true},  {5.03f, 7, false}, {5.5f, 4, false}, {5.5f, 5, true},
                          {5.5f, 6, true},   {5.5f, 7, false},  {5.97f, 4, false}, {5.97f, 7, true},
                          {0.02f, 1, true},  {0.02f, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.steps << " steps, spike at " << c.spike);
        HArray<int16_t, 1> ITAB(D.NUMXYZ);
        for (int i = 1; i <= D.NUMXYZ; ++i) ITAB(i) = 2475;
        ITAB(stored_map_address(D, c.spike, 10, 10)) = 9900;
        const float v[3] = {c.steps / 48.0f, 10.0f / 48.0f, 10.0f / 48.0f};
        EXPECT_FLOAT_EQ(stored_map_readout(D, ITAB.flat(), FSpan<const float>(v, 3), 2), c.seen ? 100.0f : 25.0f);
    }
}

// No map stored, a vector that is not a number, a code the box was not laid out for: a value,
// never a read outside the box.
TEST(StoredMapReadout, DegenerateCallsReadInsideTheBox) {
    const DekdatRecord none;
    HArray<int16_t, 1> empty(1);
    const float v[3] = {0.1f, 0.2f, 0.3f};
    for (int ITPL : {1, 2, 4, kReadoutQuadratic}) {
        EXPECT_EQ(stored_map_grdout(none, empty.flat(), FSpan<const float>(v, 3), ITPL), 0.0f);
    }
    const SymmetricMap m(12, 10, 9, 3, 1u);
    const float nan[3] = {std::nanf(""), 0.2f, INFINITY};
    SYSTA.key(KeyWord::KLAUE) = 1;  // folds into y < 0, which a KLAUE 3 box does not hold
    const float neg[3] = {0.1f, -0.3f, -0.2f};
    for (int ITPL : {1, 2, 4, kReadoutQuadratic}) {
        EXPECT_TRUE(std::isfinite(stored_map_grdout(m.D, m.table(), FSpan<const float>(nan, 3), ITPL))) << ITPL;
        EXPECT_TRUE(std::isfinite(stored_map_grdout(m.D, m.table(), FSpan<const float>(neg, 3), ITPL))) << ITPL;
    }
}

}  // namespace
}  // namespace tormex::map_readout_test
