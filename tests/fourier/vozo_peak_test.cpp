// The peak search of the Fourier program: its helpers, the fit and the search over map files
// written by the map writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_test_support.hpp"
#include "fourier/peak_finding.hpp"
#include "fourier/peak_helpers.hpp"
#include "fourier/peak_search.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/blank_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::vozo_peak_test {
namespace {

TEST(VozoPeakHelpers, SortOrdersByFallingKeyWithTheFixedOrderOfEqualKeys) {
    FArray<float, 4, 6> X;
    const float keys[5] = {5, 3, 3, 9, 3};
    // Two records: exchanged when out of order, left when equal (and the passes end).
    X(1, 1) = 1.0f;
    X(4, 1) = 1.0f;
    X(1, 2) = 2.0f;
    X(4, 2) = 3.0f;
    SORT(X, 6, 2, 4);
    EXPECT_EQ(X(1, 1), 2.0f);
    EXPECT_EQ(X(1, 2), 1.0f);
    X(4, 1) = X(4, 2) = 3.0f;
    SORT(X, 6, 2, 4);
    EXPECT_EQ(X(1, 1), 2.0f);
    EXPECT_EQ(X(1, 2), 1.0f);
    for (int i = 1; i <= 5; ++i) {
        X(1, i) = static_cast<float>(i);  // a..e as 1..5
        X(4, i) = keys[i - 1];
    }
    X(4, 6) = 100.0f;  // beyond NAT: untouched
    SORT(X, 6, 5, 4);
    const float order[5] = {4, 1, 3, 2, 5};  // d, a, c, b, e
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(X(1, i), order[i - 1]) << i;
    EXPECT_EQ(X(4, 6), 100.0f);
    // The peak list's sort makes the same exchanges as SORT on the value row: a list of repeated
    // and falling values, sorted both ways, agrees entry by entry.
    FArray<float, 4, 40> rows, peaks;
    std::mt19937 rng(5);
    for (int i = 1; i <= 40; ++i) {
        for (int k = 1; k <= 3; ++k) rows(k, i) = static_cast<float>(rng() % 1000) / 1000.0f;
        rows(4, i) = static_cast<float>(rng() % 7);
    }
    peaks = rows;
    SORT(rows, 40, 37, 4);
    SORT(peaks, 37);
    const PeakList sorted(peaks);
    for (int i = 1; i <= 40; ++i) {
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(sorted.coord(k, i), rows(k, i)) << i;
        EXPECT_EQ(sorted.value(i), rows(4, i)) << i;
    }
    struct Inc {
        int nat, first;
    };
    for (const Inc& c : {Inc{2, 1}, Inc{4, 1}, Inc{5, 2}, Inc{9, 4}, Inc{16, 5}, Inc{17, 8}, Inc{24, 11}, Inc{70, 35},
                         Inc{128, 47}, Inc{129, 64}, Inc{200, 95}, Inc{1020, 383}}) {
        EXPECT_EQ(sort_first_increment(c.nat), c.first) << c.nat;
    }
}

TEST(VozoPeakHelpers, OperationNumberingAndFreshMatrices) {
    test::set_group({"x,y,z", "-x,y+1/2,-z", "x+1/2,-y,z", "-x+1/2,-y+1/2,-z"}, 2, 4);
    FArray<float, 3> p = {0.1f, 0.2f, 0.3f}, q;
    OPER1(1, q, p);
    EXPECT_FLOAT_EQ(q(1), 0.1f);
    OPER1(9, q, p);  // first inverted operation with centring vector 1
    EXPECT_FLOAT_EQ(q(1), -0.1f);
    EXPECT_FLOAT_EQ(q(2), -0.2f);
    OPER1(6, q, p);  // operator 2 with centring vector 2 (1/2, 1/2, 0)
    EXPECT_FLOAT_EQ(q(1), -0.1f + 0.5f);
    EXPECT_FLOAT_EQ(q(2), 0.2f + 0.5f + 0.5f);
    EXPECT_FLOAT_EQ(q(3), -0.3f);
    p = {0.9f, 0.0f, 0.0f};
    OPER1(3, q, p);
    EXPECT_FLOAT_EQ(q(1), 1.4f);
    // A first call in P1, then the whole group: the copies follow the operators.
    test::set_group({"x,y,z"}, 1, 1);
    OPER1(1, q, p);
    test::set_group({"x,y,z", "-x,-y,z"}, 1, 1);
    OPER1(2, q, p);
    EXPECT_FLOAT_EQ(q(1), -0.9f);
}

TEST(VozoPeakHelpers, ExtrapolationAndFitOfAParaboloid) {
    float m = 0, pl = 0;
    EXTPOL(1, 4, 1, m, pl);
    EXPECT_EQ(m, 0.0f);
    EXPECT_EQ(pl, 0.0f);
    EXTPOL(3, 4, 5, m, pl);
    EXPECT_EQ(m, 2.0f);
    EXPECT_EQ(pl, 5.0f);
    // f = 1000 - 50 ((u - 0.3)^2 + (v + 0.2)^2 + (w - 0.1)^2) on the 19 points: the shifts are exact.
    FArray<float, 19> B;
    for (int e = 1; e <= 19; ++e) {
        const float u = static_cast<float>(kPeakNeighbours(1, e)), v = static_cast<float>(kPeakNeighbours(2, e)),
                    w = static_cast<float>(kPeakNeighbours(3, e));
        B(e) = 1000.0f - 50.0f * ((u - 0.3f) * (u - 0.3f) + (v + 0.2f) * (v + 0.2f) + (w - 0.1f) * (w - 0.1f));
    }
    const PeakFit f = peak_fit(B);
    EXPECT_NEAR(f.DELTAX, 0.3f, 1e-4f);
    EXPECT_NEAR(f.DELTAY, -0.2f, 1e-4f);
    EXPECT_NEAR(f.DELTAZ, 0.1f, 1e-4f);
    EXPECT_NEAR(f.BINT, 1000.0f, 1e-2f);
    // A flat block: F = 0 and no gradient, no shift and no NaN.
    for (int e = 1; e <= 19; ++e) B(e) = 7.0f;
    const PeakFit flat = peak_fit(B);
    EXPECT_EQ(flat.DELTAX, 0.0f);
    EXPECT_FALSE(std::isnan(flat.H0));
}

// A map file in the working directory from values rho(x, y, z) (map[(x*NY + y)*NZ + z]), packed
// with scale 1, then positioned for the peak search.
struct MapFixture {
    test::TempWorkDir dir;
    int NX, NY, NZ;
    MapFixture(int nx, int ny, int nz, int imap) : NX(nx), NY(ny), NZ(nz) {
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        test::set_group({"x,y,z"}, 1, 1);
        test::set_cell(10, 10, 10, 90, 90, 90);
        SYSTA.kstat(StatusWord::IMAP) = imap;
    }
    void write(const std::vector<float>& map) {
        test::write_test_map(NX, NY, NZ, SYSTA.kstat(StatusWord::IMAP), [&](int x, int y, int z) {
            return map[static_cast<std::size_t>((x * NY + y) * NZ + z)];
        });
    }
    // The peak search over the map written: symmetry merge distance, atoms to find, peaks wanted.
    void search(float dmpic, int32_t natx, int32_t npic) {
        SEARDA.DMPIC = dmpic;
        SEARDA.NATX = natx;
        SEARDA.NPIC = npic;
        PKSRCH(ATOMX.ATX4, kMaxAtoms, read_map(17, "test"));
    }
};

// The ring of three sections: a 3 x 3 x 2 map (value 100 y + 10 z + x + 1 at grid point x, y, z).
// Each section fills one slot of (3 + 2) x (2 + 2) words: its rows of z, each row followed by copies
// of its first two values, then copies of its first two rows; the first call after a full ring
// fills the second slot, the next the third, and the one after wraps to the first.
TEST(VozoPeakHelpers, SectionsFillTheRingWithWrapCopies) {
    const int NX = 3, NY = 3, NZ = 2, W = NX + 2, S = W * (NZ + 2);
    MapFixture m(NX, NY, NZ, 2);
    std::vector<float> map(static_cast<std::size_t>(NX * NY * NZ));
    for (int x = 0; x < NX; ++x)
        for (int y = 0; y < NY; ++y)
            for (int z = 0; z < NZ; ++z) map[static_cast<std::size_t>((x * NY + y) * NZ + z)] = 100.0f * y + 10.0f * z + x + 1;
    m.write(map);
    FourierMap fm = read_map(17, "test");
    HArray<int16_t, 1> ring(3 * S);
    int32_t MAX = S;
    const int32_t ends[3] = {2 * S, 3 * S, S};
    for (int y = 0; y < NY; ++y) {
        RDSECT(MAX, W, NZ, 3 * S, fm, y, ring.flat());
        EXPECT_EQ(MAX, ends[y]) << y;
        const int base = ends[y] - S;
        // stored row r (1 .. NZ + 2) holds z = (r - 1) mod NZ; word c (1 .. NX + 2) of it x = (c - 1) mod NX
        for (int r = 1; r <= NZ + 2; ++r)
            for (int c = 1; c <= NX + 2; ++c) {
                const int z = (r - 1) % NZ, x = (c - 1) % NX;
                EXPECT_EQ(ring(base + (r - 1) * W + c), 100 * y + 10 * z + x + 1) << "section " << y << " row " << r
                                                                                  << " word " << c;
            }
    }
    // A map in memory goes into the ring packed as the map file would hold it: to the nearest
    // integer, halves away from zero, cut at +-32767.
    fm.RHO(1, 1, 1) = 40000.6f;
    fm.RHO(1, 2, 1) = -2.5f;
    fm.RHO(2, 3, 1) = 7.49f;
    MAX = 0;
    RDSECT(MAX, W, NZ, 3 * S, fm, 0, ring.flat());
    EXPECT_EQ(ring(1), 32767);
    EXPECT_EQ(ring(2), -3);
    EXPECT_EQ(ring(W + 3), 7);
}

TEST(VozoPeakSearch, SingleMaximumAtTheOrigin) {
    {
        MapFixture m(12, 12, 12, 2);
        std::vector<float> map(12 * 12 * 12, 0.0f);
        map[0] = 500.0f;
        m.write(map);
        m.search(0.85f, 5, 3);
        EXPECT_EQ(SEARDA.NPIC, 1);
        EXPECT_EQ(XDATX.LEVEL, -300);
        const PeakList peaks(ATOMX.ATX4);
        EXPECT_NEAR(peaks.coord(1, 1), 1.0f, 1e-6f);
        EXPECT_NEAR(peaks.coord(2, 1), 0.0f, 1e-6f);
        EXPECT_NEAR(peaks.coord(3, 1), 1.0f, 1e-6f);
        EXPECT_NEAR(peaks.value(1), 500.0f, 1e-3f);
    }
}

TEST(VozoPeakSearch, FlatMapGivesNoPeak) {
    {
        MapFixture m(10, 10, 10, 2);
        m.write(std::vector<float>(1000, -250.0f));
        m.search(0.85f, 5, 4);
        EXPECT_EQ(SEARDA.NPIC, 0);
        EXPECT_EQ(XDATX.LEVEL, -300);
    }
}

// The oracle of the random-map test, written here on its own. A grid point is a peak candidate
// when it stands above its 18 neighbours: the offsets of -1, 0 or 1 along each axis with one or
// two of them non-zero (the six faces and twelve edges of the cube around it, not its corners).
std::vector<std::array<int, 3>> filter_neighbours() {
    std::vector<std::array<int, 3>> n;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) {
                const int moved = (dx != 0) + (dy != 0) + (dz != 0);
                if (moved == 1 || moved == 2) n.push_back({dx, dy, dz});
            }
    return n;
}

// Its position: the vertex of the least-squares fit of a + b u + c v + d w - (e / 2)(u^2 + v^2 + w^2)
// to the point and its neighbours (u, v, w the offsets in grid steps), solved from the normal
// equations; where the vertex lies more than one step away along an axis (or e is 0) the peak
// stays on its grid point. Shifts in grid steps.
std::array<double, 3> fitted_shift(const std::vector<std::array<int, 3>>& offsets, const std::vector<double>& values) {
    double N[5][6] = {};
    for (std::size_t k = 0; k < offsets.size(); ++k) {
        const double u = offsets[k][0], v = offsets[k][1], w = offsets[k][2];
        const double row[5] = {1.0, u, v, w, -0.5 * (u * u + v * v + w * w)};
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) N[r][c] += row[r] * row[c];
            N[r][5] += row[r] * values[k];
        }
    }
    for (int c = 0; c < 5; ++c) {  // Gauss-Jordan with partial pivoting
        int piv = c;
        for (int r = c + 1; r < 5; ++r)
            if (std::fabs(N[r][c]) > std::fabs(N[piv][c])) piv = r;
        for (int k = 0; k < 6; ++k) std::swap(N[c][k], N[piv][k]);
        for (int r = 0; r < 5; ++r) {
            if (r == c) continue;
            const double f = N[r][c] / N[c][c];
            for (int k = c; k < 6; ++k) N[r][k] -= f * N[c][k];
        }
    }
    const double b = N[1][5] / N[1][1], c = N[2][5] / N[2][2], d = N[3][5] / N[3][3], e = N[4][5] / N[4][4];
    if (e == 0.0 || std::fabs(b) > std::fabs(e) || std::fabs(c) > std::fabs(e) || std::fabs(d) > std::fabs(e))
        return {0.0, 0.0, 0.0};
    return {b / e, c / e, d / e};
}

// A map of distinct values in random order: the peaks listed are exactly the candidates of the
// oracle's filter, each at the oracle's fitted position within 1/1000 of a grid step (a peak
// search shifted by a step fails by a whole step).
TEST(VozoPeakSearch, CandidatesOfRandomMapsAreThe19PointMaxima) {
    const int NX = 16, NY = 18, NZ = 20;
    const int n[3] = {NX, NY, NZ};
    MapFixture m(NX, NY, NZ, 2);
    std::mt19937 rng(7);
    std::vector<float> map(static_cast<std::size_t>(NX * NY * NZ));
    // distinct integers: no ties after packing
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<float>(i);
    std::shuffle(map.begin(), map.end(), rng);
    m.write(map);
    const auto v = [&](int a, int b, int c) {
        return map[static_cast<std::size_t>((((a + NX) % NX) * NY + (b + NY) % NY) * NZ + (c + NZ) % NZ)];
    };
    const std::vector<std::array<int, 3>> neighbours = filter_neighbours();
    ASSERT_EQ(neighbours.size(), 18u);
    std::vector<std::array<int, 3>> fit_points = neighbours;
    fit_points.push_back({0, 0, 0});
    std::vector<std::array<double, 3>> expected;  // fractional positions
    for (int x = 0; x < NX; ++x)
        for (int y = 0; y < NY; ++y)
            for (int z = 0; z < NZ; ++z) {
                bool above = true;
                for (const auto& o : neighbours) above = above && v(x + o[0], y + o[1], z + o[2]) < v(x, y, z);
                if (!above) continue;
                std::vector<double> values;
                for (const auto& o : fit_points) values.push_back(v(x + o[0], y + o[1], z + o[2]));
                const std::array<double, 3> shift = fitted_shift(fit_points, values);
                expected.push_back({(x + shift[0]) / NX, (y + shift[1]) / NY, (z + shift[2]) / NZ});
            }
    m.search(0.001f, 500, 900);  // no merge: every candidate stays
    EXPECT_EQ(SEARDA.NPIC, static_cast<int>(expected.size()));
    const PeakList peaks(ATOMX.ATX4);
    int found = 0;
    double worst = 0.0;  // of the matched peaks, grid steps
    for (const auto& e : expected) {
        for (int i = 1; i <= SEARDA.NPIC; ++i) {
            double off = 0.0;
            for (int a = 0; a < 3; ++a) {
                double d = peaks.coord(a + 1, i) - e[static_cast<std::size_t>(a)];
                d -= std::round(d);
                off = std::max(off, std::fabs(d) * n[a]);
            }
            if (off <= 1e-3) {
                ++found;
                worst = std::max(worst, off);
                break;
            }
        }
    }
    std::printf("  random map %dx%dx%d: %zu maxima of the 19-point filter, %d peaks, %d at the fitted position "
                "(largest offset %.1e step)\n",
                NX, NY, NZ, expected.size(), SEARDA.NPIC, found, worst);
    EXPECT_EQ(found, static_cast<int>(expected.size()));
}

TEST(VozoPeakSearch, GaussianPeaksAtOffGridPositions) {
    const int NX = 30, NY = 36, NZ = 40;
    MapFixture m(NX, NY, NZ, 4);
    const float centres[4][3] = {{0.213f, 0.347f, 0.581f}, {0.702f, 0.118f, 0.263f}, {0.455f, 0.809f, 0.904f},
                                 {0.931f, 0.566f, 0.052f}};
    std::vector<test::Gaussian> peaks;
    for (const auto& c : centres) peaks.push_back({c[0], c[1], c[2], 3000.0f});
    std::vector<float> map(static_cast<std::size_t>(NX * NY * NZ), 0.0f);
    for (int x = 0; x < NX; ++x)
        for (int y = 0; y < NY; ++y)
            for (int z = 0; z < NZ; ++z)
                map[static_cast<std::size_t>((x * NY + y) * NZ + z)] = test::gaussian_density(peaks, 0.45f, NX, NY, NZ, x, y, z);
    m.write(map);
    m.search(0.85f, 4, 4);
    ASSERT_EQ(SEARDA.NPIC, 4);
    const int n[3] = {NX, NY, NZ};
    const PeakList found(ATOMX.ATX4);
    for (const auto& c : centres) {
        float best = 1e9f;
        for (int i = 1; i <= 4; ++i) {
            float worst_axis = 0.0f;
            for (int a = 0; a < 3; ++a) {
                float d = found.coord(a + 1, i) - c[a];
                d -= std::round(d);
                worst_axis = std::max(worst_axis, std::fabs(d) * static_cast<float>(n[a]));
            }
            best = std::min(best, worst_axis);
        }
        std::printf("  Gaussian at %.3f %.3f %.3f found within %.3f grid step\n", c[0], c[1], c[2], best);
        // a quarter of a step along every axis: a search shifted by one step fails
        EXPECT_LT(best, 0.25f);
    }
}

// A list at its length limit: 2197 single-point spikes of distinct heights, more than the 1020
// places of the list, with 600 atoms to find (a list of 1019 and one spare place). The spikes come
// in the order of the map, not of their height, so the list fills, is cut and refills many times;
// every higher spike must still displace the lowest entry, and the list ends with exactly the 1019
// highest spikes.
TEST(VozoPeakSearch, AFullListKeepsTheHighestPeaks) {
    const int NX = 39, NY = 39, NZ = 40, step = 3;
    MapFixture m(NX, NY, NZ, 2);
    std::vector<float> map(static_cast<std::size_t>(NX * NY * NZ), 0.0f);
    std::vector<std::array<int, 3>> spikes;
    for (int x = 0; x < NX; x += step)
        for (int y = 0; y < NY; y += step)
            for (int z = 0; z + step <= NZ; z += step) spikes.push_back({x, y, z});
    ASSERT_EQ(spikes.size(), 2197u);
    std::vector<int> height(spikes.size());
    for (std::size_t i = 0; i < spikes.size(); ++i) height[i] = static_cast<int>(i) + 1;
    std::shuffle(height.begin(), height.end(), std::mt19937(11));
    for (std::size_t i = 0; i < spikes.size(); ++i)
        map[static_cast<std::size_t>((spikes[i][0] * NY + spikes[i][1]) * NZ + spikes[i][2])] =
            10.0f * static_cast<float>(height[i]);
    m.write(map);
    m.search(0.001f, 600, 1019);
    ASSERT_EQ(SEARDA.NPIC, 1019);
    const int lowest_kept = static_cast<int>(spikes.size()) - 1019 + 1;
    const PeakList peaks(ATOMX.ATX4);
    int kept_right = 0;
    for (int i = 1; i <= SEARDA.NPIC; ++i) {
        // the spike at this position (on the grid: a lone spike has no shift)
        const int gx = static_cast<int>(std::lround(peaks.coord(1, i) * NX)) % NX;
        const int gy = static_cast<int>(std::lround(peaks.coord(2, i) * NY)) % NY;
        const int gz = static_cast<int>(std::lround(peaks.coord(3, i) * NZ)) % NZ;
        const float v = map[static_cast<std::size_t>((gx * NY + gy) * NZ + gz)];
        if (v >= 10.0f * static_cast<float>(lowest_kept)) ++kept_right;
        if (i > 1) {
            EXPECT_GE(peaks.value(i - 1), peaks.value(i));
        }
    }
    EXPECT_EQ(kept_right, 1019);
}

TEST(VozoPeakSearch, CountsOfPeaksWithoutAPeaksValue) {
    struct Case {
        int natxx, nattr, natin, nattha, natx, npic;
    };
    // O8 N8 C40 H48, 4 positions, 12 atoms in; with 2 H; Pt4 Cl8 N8 C48 with one Pt in.
    for (const Case& c : {Case{14, 56, 12, 0, 17, 23}, Case{26, 56 + 48, 14, 0, 29, 30}, Case{17, 68, 1, 17, 20, 31}}) {
        int32_t natx = 0, npic = 0;
        peak_counts(c.natxx, c.nattr, c.natin, c.nattha, natx, npic);
        EXPECT_EQ(natx, c.natx) << c.natxx;
        EXPECT_EQ(npic, c.npic) << c.natxx;
    }
}

}  // namespace
}  // namespace tormex::vozo_peak_test
