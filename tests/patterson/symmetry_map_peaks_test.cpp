// The peaks of the symmetry map: the neighbour test with its rule for equal values, the limits of
// the search, the bounded ranked list, and the quarter-step refinement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/harker_table.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_peaks.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "holva_run_records.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"
#include "test_stored_map.hpp"

namespace tormex::symmetry_map_peaks_test {
namespace {

using test::holva::PATDAT;

// A small stored grid: values in stored units (99 to 1.0), 0 where nothing is set and outside.
struct SmallGrid {
    GridBox box;
    std::map<std::tuple<int, int, int>, int> stored;
    SmallGrid(int lo, int hi, float divisions) {
        for (int I = 1; I <= 3; ++I) {
            box.ISS(I) = lo;
            box.LXYZS(I) = hi;
            box.GTXYZS(I) = divisions;
        }
    }
    void set(int x, int y, int z, int v) { stored[{x, y, z}] = v; }
    float value(int x, int y, int z) const {
        for (int I = 1; I <= 3; ++I) {
            const int i = I == 1 ? x : I == 2 ? y : z;
            if (i < box.ISS(I) || i > box.LXYZS(I)) return 0.0f;
        }
        const auto it = stored.find({x, y, z});
        return it == stored.end() ? 0.0f : static_cast<float>(it->second) / 99.0f;
    }
};

struct Found {
    int32_t NO = 0;
    std::vector<float> XP = std::vector<float>(5 * kMaxMapPeaks, -7.0f);
    float operator()(int i, int n) const { return XP[static_cast<std::size_t>(5 * (n - 1) + i - 1)]; }
    // Grid indices of peak n (the refinement below leaves the grid point).
    std::tuple<int, int, int> point(int n, float divisions) const {
        return {NINT((*this)(1, n) * divisions), NINT((*this)(2, n) * divisions), NINT((*this)(3, n) * divisions)};
    }
};

// The search with a refinement that keeps the grid point and its value.
Found search(const SmallGrid& g, float PLEVEL, int32_t NPEAKS = kMaxMapPeaks) {
    Found f;
    const GridValue value = [&g](int32_t x, int32_t y, int32_t z) { return g.value(x, y, z); };
    const PeakRefinement keep = [&g](FSpan<const float> X, FSpan<const float>, FSpan<float> XMAX, float& SMAX) {
        for (int I = 1; I <= 3; ++I) XMAX(I) = X(I);
        SMAX = g.value(NINT(X(1) * g.box.GTXYZS(1)), NINT(X(2) * g.box.GTXYZS(2)), NINT(X(3) * g.box.GTXYZS(3)));
    };
    grid_peak_search(g.box, value, NPEAKS, PLEVEL, keep, f.NO, FSpan2<float>(f.XP.data(), 5, kMaxMapPeaks));
    return f;
}

using Point = std::tuple<int, int, int>;

// The value of an operation whose Harker vectors were all passed over.
constexpr float kPassedOver = 30254.0f;

std::vector<Point> points(const Found& f, float divisions) {
    std::vector<Point> p;
    for (int n = 1; n <= f.NO; ++n) p.push_back(f.point(n, divisions));
    return p;
}

TEST(SymmetryMapPeaks, NeighbourTestAndEqualValues) {
    struct Case {
        const char* what;
        std::vector<std::pair<Point, int>> set;  // stored values on a box 0..6 (search 1..5)
        float PLEVEL;
        std::vector<Point> peaks;
    };
    const std::vector<Case> cases = {
        {"a value equal to the level is examined", {{{3, 3, 3}, 99}}, 1.0f, {{3, 3, 3}}},
        {"a value below it is not", {{{3, 3, 3}, 99}}, 1.0101f, {}},
        {"a higher face neighbour", {{{3, 3, 3}, 500}, {{3, 3, 2}, 501}}, 1.0f, {{3, 3, 2}}},
        {"a higher edge neighbour", {{{3, 3, 3}, 500}, {{2, 4, 3}, 501}}, 1.0f, {{2, 4, 3}}},
        {"a higher corner neighbour is not consulted", {{{3, 3, 3}, 500}, {{4, 4, 4}, 900}}, 1.0f,
         {{4, 4, 4}, {3, 3, 3}}},
        {"equal values on a row: the later point", {{{2, 3, 3}, 500}, {{3, 3, 3}, 500}}, 1.0f, {{3, 3, 3}}},
        {"equal values on a row whose later point is the outer layer: the earlier",
         {{{5, 3, 3}, 500}, {{6, 3, 3}, 500}}, 1.0f, {{5, 3, 3}}},
        {"equal values in a column: the later z", {{{3, 3, 3}, 500}, {{3, 3, 4}, 500}}, 1.0f, {{3, 3, 4}}},
        {"equal values one y and one x back: the later point (y + 1, x - 1)", {{{3, 3, 3}, 500}, {{2, 4, 3}, 500}},
         1.0f, {{2, 4, 3}}},
        {"the outer layer is never a peak", {{{0, 3, 3}, 900}, {{3, 6, 3}, 900}, {{3, 3, 6}, 900}}, 1.0f, {}},
        {"P at the lowest x and Q = P + (-1, 0, +1) equal: neither", {{{1, 3, 3}, 500}, {{0, 3, 4}, 500}}, 1.0f,
         {}},
        {"a plateau of four gives its last point", {{{2, 2, 2}, 300}, {{3, 2, 2}, 300}, {{2, 3, 2}, 300}, {{3, 3, 2}, 300}},
         1.0f, {{3, 3, 2}}},
    };
    for (const Case& c : cases) {
        SmallGrid g(0, 6, 12.0f);
        for (const auto& [p, v] : c.set) g.set(std::get<0>(p), std::get<1>(p), std::get<2>(p), v);
        const Found f = search(g, c.PLEVEL);
        EXPECT_EQ(points(f, 12.0f), c.peaks) << c.what;
        for (int n = 1; n <= f.NO; ++n) EXPECT_EQ(f(5, n), 0.0f) << c.what;
    }
}

TEST(SymmetryMapPeaks, BoxesOfFewPointsAndNegativeIndices) {
    // an axis of two points leaves nothing to search on it
    SmallGrid two(0, 6, 12.0f);
    two.box.LXYZS(1) = 1;
    two.set(0, 3, 3, 900);
    two.set(1, 3, 3, 800);
    EXPECT_EQ(search(two, 1.0f).NO, 0);

    // an axis of one point is searched on it, its neighbours along the axis read 0
    SmallGrid flat(0, 6, 12.0f);
    flat.box.LXYZS(3) = 0;
    flat.set(3, 3, 0, 900);
    EXPECT_EQ(points(search(flat, 1.0f), 12.0f), (std::vector<Point>{{3, 3, 0}}));

    // indices below 0 and beyond the cell edge keep index / divisions
    SmallGrid wide(-4, 16, 12.0f);
    wide.set(-2, 1, 0, 900);
    wide.set(14, 3, 2, 800);
    const Found f = search(wide, 1.0f);
    ASSERT_EQ(f.NO, 2);
    EXPECT_EQ(f(1, 1), -2.0f / 12.0f);
    EXPECT_EQ(f(1, 2), 14.0f / 12.0f);
    EXPECT_EQ(f(4, 1), 900.0f / 99.0f);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(f(i, 3), -7.0f) << "columns after NO are left as they were";
}

// Isolated peaks on every second point: more than the list holds.
TEST(SymmetryMapPeaks, BoundedRankedList) {
    SmallGrid g(0, 14, 16.0f);
    std::vector<std::pair<int, Point>> made;  // stored value, point, in scan order
    int k = 0;
    for (int z = 1; z <= 13; z += 2)
        for (int y = 1; y <= 13; y += 2)
            for (int x = 1; x <= 13; x += 2) {
                const int v = 1000 + (k * 151) % 343;  // 343 distinct values
                g.set(x, y, z, v);
                made.push_back({v, {x, y, z}});
                ++k;
            }
    std::vector<std::pair<int, Point>> ranked = made;
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Point> highest;
    for (int n = 0; n < kMaxMapPeaks; ++n) highest.push_back(ranked[static_cast<std::size_t>(n)].second);

    for (int32_t NPEAKS : {250, 400}) {
        const Found f = search(g, 1.0f, NPEAKS);
        EXPECT_EQ(f.NO, kMaxMapPeaks) << NPEAKS;
        EXPECT_EQ(points(f, 16.0f), highest) << "the 250 highest, highest first, for NPEAKS " << NPEAKS;
    }
    const Found three = search(g, 1.0f, 3);
    EXPECT_EQ(points(three, 16.0f), std::vector<Point>(highest.begin(), highest.begin() + 3));
}

TEST(SymmetryMapPeaks, EqualHeightsInTheOrderFound) {
    // three isolated peaks, found in the order a, b, c: heights 3, 5, 3
    SmallGrid g(0, 8, 12.0f);
    const Point a{2, 2, 2}, b{6, 2, 2}, c{2, 6, 2};
    g.set(2, 2, 2, 300);
    g.set(6, 2, 2, 500);
    g.set(2, 6, 2, 300);
    EXPECT_EQ(points(search(g, 1.0f, 3), 12.0f), (std::vector<Point>{b, a, c}));
    // a full list gives its lowest peak up to a later one as high
    EXPECT_EQ(points(search(g, 1.0f, 2), 12.0f), (std::vector<Point>{b, c}));
}

// A symmetry map of `divisions` per cell edge over the box lo..hi, behind NUMXYZ stored Patterson
// values, every point 0; SYMDEK its layout.
void small_symmetry_map(SymdekRecord& SYMDEK, std::array<int, 3> lo, std::array<int, 3> hi, int divisions,
                        int NUMXYZ) {
    SymdekRecord& S = SYMDEK;
    for (int I = 1; I <= 3; ++I) {
        S.ISS(I) = lo[static_cast<std::size_t>(I - 1)];
        S.LXYZS(I) = hi[static_cast<std::size_t>(I - 1)];
        S.NUMS(I) = S.LXYZS(I) - S.ISS(I) + 1;
        S.NXYZS(I) = divisions;
        S.GTXYZS(I) = static_cast<float>(divisions);
        S.FSTPSY(I) = 1.0f / S.GTXYZS(I);
    }
    S.NUSXY = S.NUMS(1) * S.NUMS(2);
    S.NUSXYZ = S.NUSXY * S.NUMS(3);
    S.NUMSC = S.ISS(1) + S.NUMS(1) * S.ISS(2) + S.NUSXY * S.ISS(3) - NUMXYZ - 1;
    for (int k = 1; k <= S.NUSXYZ; ++k) test::stored_map.table.flat()(NUMXYZ + k) = 0;
}

// The value at a point is its own code; outside the box on any one axis nothing is read, though
// the address would fall on a stored point of the next row, column or layer.
TEST(SymmetryMapPeaks, StoredGridReadOut) {
    SymdekRecord SYMDEK;  // the layout of a run's symmetry map
    small_symmetry_map(SYMDEK, {-2, -1, 0}, {3, 2, 1}, 8, 1000);
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    auto code = [](int x, int y, int z) { return static_cast<int16_t>(100 * (z + 1) + 10 * (y + 2) + (x + 3)); };
    for (int z = 0; z <= 1; ++z)
        for (int y = -1; y <= 2; ++y)
            for (int x = -2; x <= 3; ++x) ITAB(symmetry_map_address(SYMDEK, x, y, z)) = code(x, y, z);
    EXPECT_EQ(symmetry_map_address(SYMDEK, -2, -1, 0), 1001) << "the first point right behind the Patterson values";
    for (int z = 0; z <= 1; ++z)
        for (int y = -1; y <= 2; ++y)
            for (int x = -2; x <= 3; ++x)
                EXPECT_EQ(DKMAP(SYMDEK, ITAB, x, y, z), static_cast<float>(code(x, y, z)) / 99.0f);
    const std::vector<Point> outside = {{4, 0, 0}, {-3, 0, 0}, {0, 3, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -1}, {4, 2, 1}};
    for (const auto& [x, y, z] : outside) EXPECT_EQ(DKMAP(SYMDEK, ITAB, x, y, z), 0.0f) << x << ", " << y << ", " << z;
    const GridBox box = symmetry_map_box(SYMDEK);
    EXPECT_EQ(box.ISS(1), -2);
    EXPECT_EQ(box.LXYZS(2), 2);
    EXPECT_EQ(box.GTXYZS(3), 8.0f);
}

// The peaks of the stored symmetry map refined by the symmetry minimum function of the stored
// Patterson map. On a flat Patterson map every quarter-step point has the same value, so the first
// of them, half a step below the grid point on every axis, is taken; the height is the value of the
// lowest operation (P2_1/c: the operations of weight 2 bring 65 to 25 + 40 / 1.5).
TEST(SymmetryMapPeaks, PeaksOfTheStoredSymmetryMap) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work
    HAMAWT(process_crystal(), symmetry_map.SELFWT);
    SYSTA.key(KeyWord::KLAUE) = 1;
    SYSTA.key(KeyWord::ITPL) = 10;
    PATDAT.PATAD = 25.0f;
    test::stored_map.layout = stored_map_layout(20, 20, 20, 1);
    test::stored_map.table.flat().sub(1, test::stored_map.layout.NUMXYZ).fill(static_cast<int16_t>(99 * 65));
    small_symmetry_map(symmetry_map.SYMDEK, {5, 6, 7}, {10, 11, 12}, 40, test::stored_map.layout.NUMXYZ);
    const Point first{7, 8, 9}, second{9, 10, 10}, low{9, 7, 8};
    for (const auto& [p, v] : std::vector<std::pair<Point, int>>{{first, 99 * 150}, {second, 99 * 120}, {low, 99 * 49}}) {
        const auto& [x, y, z] = p;
        test::stored_map.table.flat()(symmetry_map_address(symmetry_map.SYMDEK, x, y, z)) = static_cast<int16_t>(v);
    }
    std::vector<float> XP(5 * kMaxMapPeaks, -7.0f);
    int32_t NO = -1;
    PEAKHG(symmetry_map, 250, 50.0f, NO, FSpan2<float>(XP.data(), 5, kMaxMapPeaks), PATDAT);
    ASSERT_EQ(NO, 2) << "a point below the level is no peak";
    const float step = 1.0f / 40.0f;
    const float height = 25.0f + 40.0f / 1.5f;
    for (const auto& [n, p] : std::vector<std::pair<int, Point>>{{1, first}, {2, second}}) {
        const auto& [x, y, z] = p;
        const float* peak = &XP[static_cast<std::size_t>(5 * (n - 1))];
        EXPECT_FLOAT_EQ(peak[0], static_cast<float>(x) / 40.0f - 0.5f * step) << n;
        EXPECT_FLOAT_EQ(peak[1], static_cast<float>(y) / 40.0f - 0.5f * step) << n;
        EXPECT_FLOAT_EQ(peak[2], static_cast<float>(z) / 40.0f - 0.5f * step) << n;
        EXPECT_NEAR(peak[3], height, 1e-4f) << n << ": equal heights in the order found";
        EXPECT_EQ(peak[4], 0.0f) << n;
    }
    EXPECT_EQ(XP[10], -7.0f) << "columns after NO are left as they were";
}

// Two heavy atoms in P2_1/c: their Patterson map (the cross vectors of all cell positions, no
// origin peak) stored, the symmetry map computed from it, and its highest peak lies on one of the
// atoms, within 0.3 A of a position that the symmetry or an origin shift makes equivalent.
TEST(SymmetryMapPeaks, HighestPeakOnAHeavyAtomOfATwoAtomStructure) {
    test::set_cell(10, 12, 11, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work
    SymdekRecord& SYMDEK = symmetry_map.SYMDEK;
    HAMAWT(process_crystal(), symmetry_map.SELFWT);
    SYSTA.key(KeyWord::KLAUE) = 2;
    SYSTA.key(KeyWord::ITPL) = 10;
    PATDAT.PATAD = 25.0f;
    const std::vector<Vec3f> atoms = {{0.12f, 0.17f, 0.31f}, {0.37f, 0.08f, 0.22f}};
    auto images = [](const Vec3f& a) {
        return std::vector<Vec3f>{{a(1), a(2), a(3)},
                                  {-a(1), a(2) + 0.5f, -a(3) + 0.5f},
                                  {-a(1), -a(2), -a(3)},
                                  {a(1), -a(2) + 0.5f, a(3) + 0.5f}};
    };
    std::vector<Vec3f> cell;
    for (const Vec3f& a : atoms)
        for (const Vec3f& p : images(a)) cell.push_back(p);
    const double edges[3] = {10, 12, 11};
    auto squared = [&](const double* d) {
        double r2 = 0;
        for (int i = 0; i < 3; ++i) {
            const double f = d[i] - std::round(d[i]);
            r2 += f * f * edges[i] * edges[i];
        }
        return r2;
    };
    // Gaussian vector peaks of 0.7 A, 100 above the zero level for one pair
    const int N = 24;
    test::stored_map.layout = stored_map_layout(N, N, N, 2);
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    for (int iz = test::stored_map.layout.IS(3); iz <= test::stored_map.layout.LXYZ(3); ++iz)
        for (int iy = test::stored_map.layout.IS(2); iy <= test::stored_map.layout.LXYZ(2); ++iy)
            for (int ix = test::stored_map.layout.IS(1); ix <= test::stored_map.layout.LXYZ(1); ++ix) {
                double P = 0;
                for (std::size_t a = 0; a < cell.size(); ++a)
                    for (std::size_t b = 0; b < cell.size(); ++b) {
                        if (a == b) continue;
                        const double d[3] = {double(ix) / N - (cell[a](1) - cell[b](1)),
                                             double(iy) / N - (cell[a](2) - cell[b](2)),
                                             double(iz) / N - (cell[a](3) - cell[b](3))};
                        P += 100.0 * std::exp(-squared(d) / (0.7 * 0.7));
                    }
                ITAB(stored_map_address(test::stored_map.layout, ix, iy, iz)) =
                    static_cast<int16_t>(std::lround(99.0 * std::min(25.0 + P, 305.6)));
            }
    const FArray<float, 6> ASY{0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
    ASSERT_TRUE(symmetry_map_layout(ASY, test::stored_map.layout.NXYZ, test::stored_map.layout.NUMXYZ,
                                    kStoredMapCapacity, SYMDEK));
    for (int k = 1; k <= SYMDEK.NUSXYZ; ++k) ITAB(test::stored_map.layout.NUMXYZ + k) = kSymmetryMapEmpty;
    const float PLIM = 60.0f;
    compute_symmetry_map(SYMDEK, process_symmetry_minimum(symmetry_map, PATDAT), PLIM, ITAB);

    std::vector<float> XP(5 * kMaxMapPeaks, 0.0f);
    int32_t NO = 0;
    PEAKHG(symmetry_map, 250, PLIM, NO, FSpan2<float>(XP.data(), 5, kMaxMapPeaks), PATDAT);
    ASSERT_GE(NO, 2);
    for (int n = 2; n <= NO; ++n) EXPECT_LE(XP[static_cast<std::size_t>(5 * n - 2)], XP[static_cast<std::size_t>(5 * n - 7)]);
    // the distance (A) of peak n from the nearest equivalent of an atom, origin shifts by halves
    auto distance = [&](int n, const Vec3f& a) {
        const float* x = &XP[static_cast<std::size_t>(5 * (n - 1))];
        double best = 1e9;
        for (const Vec3f& p : images(a))
            for (int shift = 0; shift < 8; ++shift) {
                const double d[3] = {x[0] - (p(1) + 0.5 * (shift & 1)), x[1] - (p(2) + 0.5 * ((shift >> 1) & 1)),
                                     x[2] - (p(3) + 0.5 * ((shift >> 2) & 1))};
                best = std::min(best, squared(d));
            }
        return std::sqrt(best);
    };
    EXPECT_LT(std::min(distance(1, atoms[0]), distance(1, atoms[1])), 0.3)
        << "first peak " << XP[0] << ", " << XP[1] << ", " << XP[2] << " height " << XP[3];
    // the other atom is among the leading peaks too
    for (const Vec3f& a : atoms) {
        double nearest = 1e9;
        for (int n = 1; n <= std::min(NO, 8); ++n) nearest = std::min(nearest, distance(n, a));
        EXPECT_LT(nearest, 0.3) << "atom " << a(1) << ", " << a(2) << ", " << a(3);
    }
}

// ---- the refinement --------------------------------------------------------------------------------

// An operation whose value falls off quadratically from its own centre, in fractions of the cell.
struct Bump {
    float top;
    float cx, cy, cz;
    float fall = 10000.0f;
    float at(FSpan<const float> X) const {
        const float dx = X(1) - cx, dy = X(2) - cy, dz = X(3) - cz;
        return top - fall * (dx * dx + dy * dy + dz * dz);
    }
};

struct Refined {
    float x, y, z, SMAX;
    int calls;
};

Refined refine(const std::vector<Bump>& ops, FArray<float, 3> X, float step) {
    FArray<float, 3> STEPX{step, step, step};
    FArray<float, 5> XMAX{-1.0f, -1.0f, -1.0f, 44.0f, 55.0f};
    float SMAX = -1.0f;
    int calls = 0;
    const OperationValue value = [&](FSpan<const float> at, int32_t NS) {
        ++calls;
        return ops.at(static_cast<std::size_t>(NS - 2)).at(at);
    };
    quarter_step_refinement(X, STEPX, static_cast<int32_t>(ops.size()) + 1, value, XMAX, SMAX);
    EXPECT_EQ(XMAX(4), 44.0f) << "rows 4 and 5 of the record are the caller's";
    EXPECT_EQ(XMAX(5), 55.0f);
    return {XMAX(1), XMAX(2), XMAX(3), SMAX, calls};
}

TEST(SymmetryMapPeaks, RefinementOnTheQuarterStepGrid) {
    const float s = 1.0f / 16.0f;  // grid step; quarter steps are exact
    const float x = 5 * s, y = 3 * s, z = 9 * s;
    struct Case {
        const char* what;
        std::vector<Bump> ops;
        float dx, dy, dz;  // refined offset in grid steps
        float SMAX;
    };
    const std::vector<Case> cases = {
        {"one operation off the grid point", {{200, x + 0.25f * s, y - 0.5f * s, z}}, 0.25f, -0.5f, 0.0f, 200.0f},
        {"a centre beyond half a step stops at the half step", {{200, x + 1.0f * s, y, z - 0.75f * s}}, 0.5f, 0.0f,
         -0.5f, 0.0f},
        {"the smallest operation decides: two centres either side meet in the middle",
         {{200, x + 0.5f * s, y, z}, {200, x - 0.5f * s, y, z}}, 0.0f, 0.0f, 0.0f, 0.0f},
        {"the lower of two operations", {{300, x + 0.25f * s, y, z}, {150, x, y + 0.25f * s, z}}, 0.0f, 0.25f, 0.0f,
         0.0f},
    };
    for (const Case& c : cases) {
        const Refined r = refine(c.ops, {x, y, z}, s);
        EXPECT_EQ(r.x, x + c.dx * s) << c.what;
        EXPECT_EQ(r.y, y + c.dy * s) << c.what;
        EXPECT_EQ(r.z, z + c.dz * s) << c.what;
        if (c.SMAX > 0.0f) {
            EXPECT_FLOAT_EQ(r.SMAX, c.SMAX) << c.what;
        }
        EXPECT_EQ(r.calls, 13 * static_cast<int>(c.ops.size())) << c.what << ": 13 evaluations per operation";
    }
    // the second bump case: the value at the half-step point
    const Refined edge = refine({{200, x + 1.0f * s, y, z - 0.75f * s}}, {x, y, z}, s);
    EXPECT_FLOAT_EQ(edge.SMAX, 200.0f - 10000.0f * (0.25f * s * s + 0.0625f * s * s));
}

// Of equal sub-grid values the first in the order z, y, x (x fastest) from -1/2 step wins.
TEST(SymmetryMapPeaks, RefinementTiesTakeTheFirst) {
    const float s = 1.0f / 16.0f;
    FArray<float, 3> STEPX{s, s, s};
    FArray<float, 3> X{4 * s, 4 * s, 4 * s};
    FArray<float, 5> XMAX;
    float SMAX = 0.0f;
    // flat along x, highest at the grid point along y and z
    const OperationValue value = [&](FSpan<const float> at, int32_t) {
        return 100.0f - 10000.0f * ((at(2) - X(2)) * (at(2) - X(2)) + (at(3) - X(3)) * (at(3) - X(3)));
    };
    quarter_step_refinement(X, STEPX, 2, value, XMAX, SMAX);
    EXPECT_EQ(XMAX(1), X(1) - 0.5f * s);
    EXPECT_EQ(XMAX(2), X(2));
    EXPECT_EQ(XMAX(3), X(3));
    EXPECT_EQ(SMAX, 100.0f);
}

// No sub-grid value above 0, or only the mark of operations passed over: the grid point with
// height 0, whatever an earlier call chose.
TEST(SymmetryMapPeaks, RefinementWithoutAValueKeepsTheGridPoint) {
    const float s = 1.0f / 16.0f;
    const float x = 5 * s, y = 3 * s, z = 9 * s;
    const Refined first = refine({{200, x + 0.5f * s, y + 0.5f * s, z + 0.5f * s}}, {x, y, z}, s);
    ASSERT_EQ(first.x, x + 0.5f * s) << "an earlier call that moved the peak";
    struct Case {
        const char* what;
        std::vector<Bump> ops;
    };
    const std::vector<Case> cases = {
        {"all values below 0", {{-5, x + 0.5f * s, y, z}}},
        {"all values 0", {{0, x, y, z}}},
        {"every operation passed over (30254 everywhere)", {{kPassedOver, x, y, z, 0.0f}, {kPassedOver, x, y, z, 0.0f}}},
    };
    for (const Case& c : cases) {
        const Refined r = refine(c.ops, {x, y, z}, s);
        EXPECT_EQ(r.x, x) << c.what;
        EXPECT_EQ(r.y, y) << c.what;
        EXPECT_EQ(r.z, z) << c.what;
        EXPECT_EQ(r.SMAX, 0.0f) << c.what;
    }
}

TEST(SymmetryMapPeaks, RefinementNeedsAnOperationBesidesTheFirst) {
    FArray<float, 3> X{0.1f, 0.2f, 0.3f}, STEPX{0.05f, 0.05f, 0.05f};
    FArray<float, 5> XMAX;
    float SMAX = 0.0f;
    const OperationValue value = [](FSpan<const float>, int32_t) { return 1.0f; };
    EXPECT_THROW(quarter_step_refinement(X, STEPX, 1, value, XMAX, SMAX), InternalError);
    EXPECT_THROW(quarter_step_refinement(X, STEPX, 49, value, XMAX, SMAX), InternalError);
}

}  // namespace
}  // namespace tormex::symmetry_map_peaks_test
