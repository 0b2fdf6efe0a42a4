// The store of the symmetry map: its layout behind the stored Patterson map, the address of a
// grid point, the encoding of the values and the choice of the grid that fits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <algorithm>
#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/harker_table.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_cell.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "holva_run_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/run_state.hpp"
#include "runtime/spool.hpp"
#include "kernel/file_fixtures.hpp"
#include "symmetry_map_test_support.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"
#include "test_stored_map.hpp"

namespace tormex::symmetry_map_test {
namespace {

using test::holva::PATDAT;

class SymmetryMapTest : public ::testing::Test {
protected:
    void SetUp() override { reset_process_state(); }
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work, fresh for every test
};

const FArray<float, 6> kHalfBox = {0.0f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f};
const FArray<int32_t, 3> kGrid40 = {40, 40, 40};

TEST_F(SymmetryMapTest, AddressesOfTheBlockBehindThePattersonMap) {
    const int32_t NUMXYZ = 21 * 41 * 41;
    SymdekRecord S;
    ASSERT_TRUE(symmetry_map_layout(kHalfBox, kGrid40, NUMXYZ, 300000, S));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(S.ISS(i), -2);
        EXPECT_EQ(S.NUMS(i), 45);
    }
    EXPECT_EQ(S.NUSXY, 2025);
    EXPECT_EQ(S.NUSXYZ, 91125);
    struct Case {
        int ix, iy, iz;
        int32_t element;
    } cases[] = {{-2, -2, -2, NUMXYZ + 1},
                 {-1, -2, -2, NUMXYZ + 2},
                 {-2, -1, -2, NUMXYZ + 46},
                 {-2, -2, -1, NUMXYZ + 2026},
                 {42, 42, 42, NUMXYZ + 91125}};
    for (const Case& c : cases)
        EXPECT_EQ(symmetry_map_address(S, c.ix, c.iy, c.iz), c.element) << c.ix << " " << c.iy << " " << c.iz;
}

TEST_F(SymmetryMapTest, ValuesAreHeldAsNinetyNineTimesTheValueWithinZeroAndTheEmptyMark) {
    struct Case {
        float v;
        int16_t element;
        float back;
    } cases[] = {{100.0f, 9900, 100.0f},   {25.0f, 2475, 25.0f},   {0.004f, 0, 0.0f},  {0.006f, 1, 1.0f / 99.0f},
                 {-3.0f, 0, 0.0f},        {305.59f, 30253, 30253.0f / 99.0f},     {305.6f, 30254, 30254.0f / 99.0f},
                 {400.0f, 30254, 30254.0f / 99.0f}, {1.0e9f, 30254, 30254.0f / 99.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(symmetry_map_code(c.v), c.element) << c.v;
        EXPECT_FLOAT_EQ(symmetry_map_value(symmetry_map_code(c.v)), c.back) << c.v;
    }
    EXPECT_FLOAT_EQ(symmetry_map_value(kSymmetryMapEmpty), 305.6f - 0.4f / 99.0f);
}

// The grid is made coarser only as far as needed: 2.0, 1.9, ..., 1.0 times the Patterson grid.
TEST_F(SymmetryMapTest, GridFactorFallsInStepsOfATenthDownToOne) {
    struct Case {
        const char* what;
        int32_t free;  // elements behind the stored Patterson map
        bool fits;
        int32_t grid, iss, lxyzs, nums;
    } cases[] = {
        {"factor 2", 91125, true, 80, -2, 42, 45},
        {"factor 1.9", 91124, true, 76, -2, 40, 43},
        {"factor 1.0, the last", 25 * 25 * 25, true, 40, -2, 22, 25},
        // 0.9 times the grid would fit (23^3 points), but no factor below 1.0 is tried
        {"nothing fits", 25 * 25 * 25 - 1, false, 40, -2, 22, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SymdekRecord S;
        const int32_t NUMXYZ = 300000 - c.free;
        EXPECT_EQ(symmetry_map_layout(kHalfBox, kGrid40, NUMXYZ, 300000, S), c.fits);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(S.NXYZS(i), c.grid);
            EXPECT_EQ(S.GTXYZS(i), static_cast<float>(c.grid));
            EXPECT_FLOAT_EQ(S.FSTPSY(i), 1.0f / static_cast<float>(c.grid));
            EXPECT_EQ(S.ISS(i), c.iss);
            EXPECT_EQ(S.LXYZS(i), c.lxyzs);
            EXPECT_EQ(S.NUMS(i), c.nums);
        }
        EXPECT_EQ(S.NUSXYZ, c.nums * c.nums * c.nums);
        if (c.fits) {
            EXPECT_EQ(symmetry_map_address(S, c.iss, c.iss, c.iss), NUMXYZ + 1);
        }
    }
}

// Two grid points beyond the box on each side: bounds on grid points and between them.
TEST_F(SymmetryMapTest, BlockCoversTheBoxWithTwoGridPointsToSpare) {
    struct Case {
        float from, to;
        int32_t iss, lxyzs;
    } cases[] = {
        {0.0f, 10.0f / 80, -2, 12},        // lower bound on grid point 0, upper on 10
        {10.0f / 80, 20.0f / 80, 7, 22},   // lower bound on grid point k: k - 3
        {1.0f / 80, 20.5f / 80, -2, 23},   // upper bound half-way: 20.5 steps give 23
        {0.0f, 0.0f, -2, 2},              // a free axis: one section, and its margins
    };
    for (const Case& c : cases) {
        const FArray<float, 6> box = {c.from, c.to, 0.0f, 0.5f, 0.0f, 0.5f};
        SymdekRecord S;
        ASSERT_TRUE(symmetry_map_layout(box, kGrid40, 1000, 300000, S));
        EXPECT_EQ(S.NXYZS(1), 80);
        EXPECT_EQ(S.ISS(1), c.iss) << c.from << " " << c.to;
        EXPECT_EQ(S.LXYZS(1), c.lxyzs) << c.from << " " << c.to;
        EXPECT_EQ(S.NUMS(1), c.lxyzs - c.iss + 1);
    }
}

TEST_F(SymmetryMapTest, BlockIsListedAndMarkedEmptyBehindThePattersonMap) {
    test::TempWorkDir dir;
    test::set_cell(12, 16, 20, 90, 90, 90);
    test::stored_map.layout = stored_map_layout(40, 40, 40, 1);
    const int32_t NUMXYZ = test::stored_map.layout.NUMXYZ;
    ASSERT_EQ(NUMXYZ, 21 * 41 * 41);
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    ITAB.fill(7);
    WR24();
    const std::size_t seen = test::unit_records(unit::kLis2).size();
    SYSTOP(symmetry_map.SYMDEK, kHalfBox);
    const std::vector<std::string> want = {
        "",
        " Subroutine SYSTOP",
        " Stepsizes of patterson:    0.30 0.40 0.50 (Angstrom)",
        " Stepsizes of symmetry-map: 0.15 0.20 0.25 (Angstrom)",
        " Stored block: NGRID / cell edges :  80  80  80",
        " Stored block starting grid points:  -2  -2  -2",
        " Stored block: nr of points stored:  45  45  45",
        " Address  for symmetry-map:  IADR =   2025 * IZ + 45 * IY + IX - -39444",
    };
    const std::vector<std::string> all = test::unit_records(unit::kLis2);
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end()), want);
    EXPECT_EQ(symmetry_map.SYMDEK.NUSXYZ, 91125);
    EXPECT_EQ(symmetry_map_address(symmetry_map.SYMDEK, -2, -2, -2), NUMXYZ + 1);
    EXPECT_EQ(ITAB(NUMXYZ), 7);
    EXPECT_EQ(ITAB(NUMXYZ + 1), kSymmetryMapEmpty);
    EXPECT_EQ(ITAB(NUMXYZ + 91125), kSymmetryMapEmpty);
    EXPECT_EQ(ITAB(NUMXYZ + 91126), 7);
}

// P1: the table holds only the identity's operation; no pass runs and nothing is marked neutral.
TEST_F(SymmetryMapTest, NoOperationLeavesTheBlockEmpty) {
    test::TempWorkDir dir;
    test::set_cell(12, 16, 20, 90, 90, 90);
    test::set_group({"x,y,z"}, 1, 1);
    SYSTA.key(KeyWord::KLAUE) = 1;
    SYSTA.key(KeyWord::ITPL) = 10;
    test::stored_map.layout = stored_map_layout(20, 20, 20, 1);
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    ITAB.sub(1, test::stored_map.layout.NUMXYZ).fill(int16_t{99 * 40});
    SYSTOP(symmetry_map.SYMDEK, kHalfBox);
    HAMAWT(process_crystal(), symmetry_map.SELFWT);
    ASSERT_EQ(symmetry_map.SELFWT.NSSY, 1);
    PATDAT.PATAD = 25.0f;
    PATDAT.PLIM = 60.0f;
    SYMMAP(symmetry_map, PATDAT);
    const FSpan<int16_t> block = ITAB.sub(test::stored_map.layout.NUMXYZ + 1, symmetry_map.SYMDEK.NUSXYZ);
    EXPECT_EQ(std::count(block.begin(), block.end(), kSymmetryMapEmpty), symmetry_map.SYMDEK.NUSXYZ);
}

TEST_F(SymmetryMapTest, ABlockThatFitsWithNoGridEndsTheRun) {
    test::TempWorkDir dir;
    test::set_cell(12, 16, 20, 90, 90, 90);
    test::stored_map.layout = stored_map_layout(40, 40, 40, 1);
    test::stored_map.layout.NUMXYZ = 300000 - 25 * 25 * 25 + 1;  // a Patterson map that leaves too little room
    test::ScriptedConsole console;
    int status = -1;
    try {
        SYSTOP(symmetry_map.SYMDEK, kHalfBox);
    } catch (const RunEnd& e) {
        status = e.status;
    }
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_NE(console.output().find("Symmetry map storage problems:"), std::string::npos) << console.output();
}

// ---- The symmetry map of a synthetic Patterson map ---------------------------------------------

struct PointAtom {
    Vec3f x;
    float Z;
};

float reduced(float v) { return v - std::nearbyint(v); }

// The Patterson map of point atoms (Gaussian peaks of 0.5 A, height Z1 Z2 / 64 per pair of
// positions in the cell, no origin peak) on an NX x NY x NZ grid, stored as the loader stores it.
void store_synthetic_patterson(const std::vector<PointAtom>& atoms, int32_t N, int32_t KLAUE) {
    std::vector<Vec3f> pos;
    std::vector<float> z;
    for (const PointAtom& a : atoms)
        for (int s = 1; s <= CRYSA.NSYMM; ++s)
            for (int e = 1; e >= (CRYSA.ICENT == 2 ? -1 : 1); e -= 2)
                for (int l = 1; l <= CRYSA.NLATT; ++l) {
                    Vec3f p;
                    for (int i = 1; i <= 3; ++i) {
                        float v = CRYSA.TSYMM(i, s);
                        for (int j = 1; j <= 3; ++j) v += static_cast<float>(CRYSA.IRSYMM(i, j, s)) * a.x(j);
                        p(i) = static_cast<float>(e) * v + CRYSA.TLATT(i, l);
                    }
                    pos.push_back(p);
                    z.push_back(a.Z);
                }
    SYSTA.key(KeyWord::KLAUE) = KLAUE;
    SYSTA.key(KeyWord::ITPL) = 10;
    test::stored_map.layout = stored_map_layout(N, N, N, KLAUE);
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    const double sigma2 = 2.0 * 0.5 * 0.5;
    for (int iz = test::stored_map.layout.IS(3); iz <= test::stored_map.layout.LXYZ(3); ++iz)
        for (int iy = test::stored_map.layout.IS(2); iy <= test::stored_map.layout.LXYZ(2); ++iy)
            for (int ix = test::stored_map.layout.IS(1); ix <= test::stored_map.layout.LXYZ(1); ++ix) {
                const float u[3] = {static_cast<float>(ix) / N, static_cast<float>(iy) / N, static_cast<float>(iz) / N};
                double v = 25.0;
                for (std::size_t p = 0; p < pos.size(); ++p)
                    for (std::size_t q = 0; q < pos.size(); ++q) {
                        if (p == q) continue;
                        double d2 = 0.0;
                        for (int i = 1; i <= 3; ++i) {
                            const double w = reduced(u[i - 1] - (pos[p](i) - pos[q](i))) * CRYSA.CELL(i);
                            d2 += w * w;
                        }
                        if (d2 < 9.0) v += z[p] * z[q] / 64.0 * std::exp(-d2 / sigma2);
                    }
                ITAB(stored_map_address(test::stored_map.layout, ix, iy, iz)) =
                    static_cast<int16_t>(std::min(30254L, std::lround(99.0 * v)));
            }
}

// Distance (A) from p to the nearest copy of site under the sign changes that leave the symmetry
// map unchanged and the shifts of half a cell.
float copy_distance(const Vec3f& p, const Vec3f& site, const std::vector<Vec3f>& signs) {
    float best = 1e9f;
    for (const Vec3f& s : signs)
        for (int h = 0; h < 8; ++h) {
            float d2 = 0.0f;
            for (int i = 1; i <= 3; ++i) {
                const float shift = (h >> (i - 1)) & 1 ? 0.5f : 0.0f;
                const float w = reduced(s(i) * site(i) + shift - p(i)) * CRYSA.CELL(i);
                d2 += w * w;
            }
            best = std::min(best, std::sqrt(d2));
        }
    return best;
}

const std::vector<Vec3f> kHalfShifts = {{0, 0, 0},    {0.5f, 0, 0},    {0, 0.5f, 0},    {0, 0, 0.5f},
                                         {0.5f, 0.5f, 0}, {0.5f, 0, 0.5f}, {0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};

struct SyntheticCase {
    const char* name;
    std::vector<std::string> ops;
    int icent;
    int ilatt;
    int ilaue;
    int klaue;
    std::vector<PointAtom> atoms;
    std::vector<Vec3f> origins;  // the permissible origin shifts
    std::vector<Vec3f> signs;    // sign changes of the coordinates that leave the map unchanged
    float single_pair;           // the value the function gives at the heaviest site (0: not looked at)
};

TEST_F(SymmetryMapTest, MapIsTheMinimumOverAllOperationsAndItsHighestPointsAreThePlantedSites) {
    const std::vector<SyntheticCase> cases = {
        // the weight-1 operation 2x reads one pair Z^2 / 64 = 100 above the zero level
        {"P2_1/c",
         {"x,y,z", "-x,y+1/2,-z+1/2"},
         2,
         1,
         2,
         2,
         {{{0.15f, 0.10f, 0.30f}, 80.0f}, {{0.07f, 0.21f, 0.12f}, 50.0f}},
         kHalfShifts,
         {{1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, 1}},
         125.0f},
        // a light atom beside the heavy one: its cross peaks (two pairs of 25) stay below the
        // heavy atom's single pair
        {"P-1",
         {"x,y,z"},
         2,
         1,
         1,
         1,
         {{{0.12f, 0.31f, 0.22f}, 80.0f}, {{0.35f, 0.05f, 0.40f}, 20.0f}},
         kHalfShifts,
         {{1, 1, 1}, {-1, -1, -1}},
         125.0f},
        // C-centred: operation 2x is left out where 2x lies at the centring vector. On the line
        // x = 0, z = 1/4 the vector of operation 2 lies at the origin and the other two
        // operations read the same vector, so that line carries the Harker peaks of operation 4
        // as false maxima: only the minimum itself is compared here.
        {"C2/c",
         {"x,y,z", "-x,y,-z+1/2"},
         2,
         4,
         2,
         2,
         {{{0.13f, 0.09f, 0.31f}, 56.0f}, {{0.06f, 0.19f, 0.11f}, 40.0f}},
         // the shifts by (0, 1/2, 0) and the like are these plus the centring vector
         {{0, 0, 0}, {0.5f, 0, 0}, {0, 0, 0.5f}, {0.5f, 0, 0.5f}},
         {{1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, 1}},
         0.0f},
    };
    for (const SyntheticCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        symmetry_map = SymmetryMapWork{};
        test::TempWorkDir dir;
        test::set_cell(10, 12, 14, 90, 90, 90);
        test::set_group(c.ops, c.icent, c.ilatt);
        CRYSA.ILAUE = c.ilaue;
        CRYSA.IUNIQ = 2;
        store_synthetic_patterson(c.atoms, 40, c.klaue);
        std::vector<float> orig;
        for (const Vec3f& o : c.origins) orig.insert(orig.end(), o.begin(), o.end());
        const Vec3f no_polar;
        const OriginChoices origins{static_cast<int32_t>(c.origins.size()),
                                    FSpan2<const float>(orig.data(), 3, static_cast<int32_t>(c.origins.size())), 0,
                                    no_polar};
        FArray<float, 6> ASY;
        ASYMS(process_crystal(), origins, ASY);
        SYSTOP(symmetry_map.SYMDEK, ASY);
        HAMAWT(process_crystal(), symmetry_map.SELFWT);
        PATDAT.PATAD = 25.0f;
        PATDAT.PLIM = 60.0f;
        SYMMAP(symmetry_map, PATDAT);

        // Every grid point holds the weighted minimum over all operations, or the neutral value
        // where no operation could be evaluated.
        const test::holva::BlockBesideMinimum block = test::holva::symmetry_map_beside_minimum(symmetry_map);
        const FSpan<int16_t> ITAB = test::stored_map.table.flat();
        const int neutral = block.neutral;
        const auto& points = block.values;
        float top = -1.0f;
        Vec3f top_at;
        for (const auto& [value, X] : points)
            if (value > top) top = value, top_at = X;
        EXPECT_EQ(block.mismatches, 0);
        // P-1 has points whose one Harker vector 2x is a lattice vector; P2_1/c has none
        if (c.ops.size() == 1) {
            EXPECT_GT(neutral, 0);
            EXPECT_EQ(ITAB(symmetry_map_address(symmetry_map.SYMDEK, 0, 0, 0)), symmetry_map_code(PATDAT.PLIM));
        } else {
            EXPECT_EQ(neutral, 0);
        }

        if (c.single_pair == 0.0f) continue;
        // The highest point is the heavy site; away from it, the highest point is the second
        // site (P2_1/c) or lies below the heavy site's single pair (P-1).
        const Vec3f& heavy = c.atoms[0].x;
        EXPECT_LT(copy_distance(top_at, heavy, c.signs), 0.3f) << top_at(1) << " " << top_at(2) << " " << top_at(3);
        int32_t NEMIN = 0;
        EXPECT_NEAR(SSMINF(symmetry_map, heavy, 0, true, NEMIN, PATDAT), c.single_pair, 6.0f);

        float second = -1.0f;
        Vec3f second_at;
        for (const auto& [value, X] : points)
            if (copy_distance(X, heavy, c.signs) > 1.0f && value > second) second = value, second_at = X;
        if (c.ops.size() == 2) {
            EXPECT_LT(copy_distance(second_at, c.atoms[1].x, c.signs), 0.3f)
                << second_at(1) << " " << second_at(2) << " " << second_at(3);
        }
        EXPECT_LT(second, top - 20.0f);
    }
}

}  // namespace
}  // namespace tormex::symmetry_map_test
