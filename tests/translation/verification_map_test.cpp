// The verification's Patterson map: the load of the map file into the 16-bit store over the box
// of the Patterson symmetry, its layout, values and refusals, the half map of the monoclinic class
// with the unique axis a, and the value at a vector by folding and trilinear interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/registers.hpp"
#include "translation/verification_control.hpp"
#include "translation/verification_map.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_support.hpp"
#include "translation/dunsel_run_support.hpp"

namespace tormex::verification_map_test {
namespace {

using namespace test::verification;
using Rho = std::function<float(int, int, int)>;

constexpr double kTwoPi = 6.283185307179586;

struct Loaded {
    RunResult run;
    int32_t KSTOP = -5;
    DekdatRecord D;
    std::vector<int16_t> ITAB;  // the store's elements 1..NUMXYZ
    float SINGPK = 0.0f;
    bool fmap_left = false;
};

// TRADEK on a map file written from rho, with the code KLAUE, SCADEK 0.2 and the origin height
// 50; `before` runs after the map file is written (to change the crystal, say).
Loaded load(int NX, int NY, int NZ, int32_t KLAUE, const Rho& rho, int32_t ihalf = 0,
            const std::function<void()>& before = {}) {
    test::TempWorkDir dir;
    Loaded l;
    l.run = run_with_crystal(Crystal{}, [&] {
        if (rho) map_file(NX, NY, NZ, rho, ihalf);
        if (before) before();
        VerificationMapScale m;
        m.KLAUE = KLAUE;
        m.SCADEK = 0.2f;
        m.ORIGIN = 50.0f;
        int32_t KSTOP = 0;
        const auto map = std::make_unique<StoredMap>();
        TRADEK(CRYSA, SYSTA.IFILE(unit::kMap), m, *map, KSTOP);
        l.KSTOP = KSTOP;
        l.D = map->layout;
        l.SINGPK = m.SINGPK;
        // a map that was loaded has its single-vector height
        if (KSTOP == 0) {
            EXPECT_TRUE(m.loaded);
        }
        if (KSTOP == 0) {
            const FSpan<const int16_t> t = map->values();
            l.ITAB.assign(t.begin(), t.begin() + map->layout.NUMXYZ);
        }
    });
    l.fmap_left = test::file_exists("fmap");
    return l;
}

int16_t at(const Loaded& l, int ix, int iy, int iz) {
    return l.ITAB[static_cast<std::size_t>(stored_map_address(l.D, ix, iy, iz) - 1)];
}

TEST(VerificationMap, LayoutOfTheStore) {
    struct Row {
        int NX, NY, NZ;
        int32_t KLAUE;
        FArray<int32_t, 3> LXYZ, IS, NUM;
        int32_t NUMXY, NUMXYZ, NUMC;
    };
    const Row rows[] = {
        {10, 10, 10, 1, {5, 5, 5}, {0, -5, -5}, {6, 11, 11}, 66, 726, -361},
        {10, 10, 10, 3, {5, 5, 5}, {0, 0, 0}, {6, 6, 6}, 36, 216, -1},
        {10, 10, 10, 2, {5, 5, 5}, {0, 0, -5}, {6, 6, 11}, 36, 396, -181},
        {10, 9, 10, 4, {5, 5, 5}, {0, -5, 0}, {6, 11, 6}, 66, 396, -31},
    };
    const Rho flat = [](int, int, int) { return 0.0f; };
    for (const Row& r : rows) {
        const Loaded l = load(r.NX, r.NY, r.NZ, r.KLAUE, flat);
        ASSERT_EQ(l.KSTOP, 0) << joined(l.run.console);
        EXPECT_TRUE(l.D.LXYZ == r.LXYZ) << r.KLAUE;
        EXPECT_TRUE(l.D.IS == r.IS) << r.KLAUE;
        EXPECT_TRUE(l.D.NUM == r.NUM) << r.KLAUE;
        EXPECT_EQ(l.D.NUMXY, r.NUMXY) << r.KLAUE;
        EXPECT_EQ(l.D.NUMXYZ, r.NUMXYZ) << r.KLAUE;
        EXPECT_EQ(l.D.NUMC, r.NUMC) << r.KLAUE;
        EXPECT_EQ(l.D.GTXYZ(2), static_cast<float>(r.NY));
        EXPECT_FALSE(l.fmap_left) << "the map file is consumed";
    }
}

// Every element of the box holds the file's value at its grid point modulo the cell: both ends
// of an axis kept with both signs (even and odd grids), and the half of the edge.
TEST(VerificationMap, EveryStoredPointHoldsItsGridPoint) {
    const Rho rho = [](int x, int y, int z) { return static_cast<float>(3 * x + 17 * y + 29 * z - 200); };
    const int grids[][3] = {{10, 10, 10}, {10, 9, 11}, {7, 12, 9}};
    for (const auto& g : grids) {
        for (int32_t KLAUE = 1; KLAUE <= 4; ++KLAUE) {
            const Loaded l = load(g[0], g[1], g[2], KLAUE, rho);
            ASSERT_EQ(l.KSTOP, 0);
            int wrong = 0;
            for (int iz = l.D.IS(3); iz <= l.D.LXYZ(3); ++iz)
                for (int iy = l.D.IS(2); iy <= l.D.LXYZ(2); ++iy)
                    for (int ix = 0; ix <= l.D.LXYZ(1); ++ix) {
                        const int32_t want = expected_code(rho(mod(ix, g[0]), mod(iy, g[1]), mod(iz, g[2])));
                        if (at(l, ix, iy, iz) != want && ++wrong <= 3) {
                            ADD_FAILURE() << "grid " << g[0] << "x" << g[1] << "x" << g[2] << " KLAUE " << KLAUE << " at ("
                                          << ix << "," << iy << "," << iz << "): " << at(l, ix, iy, iz) << " not " << want;
                        }
                    }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(VerificationMap, ValuesScaleAndStatistics) {
    // 1404 is packed to 30274 and cut to 30254, -125 and below store 0, 0 stores 2475
    const Rho rho = [](int x, int y, int z) {
        if (x == 1 && y == 1 && z == 1) return 1404.0f;
        if (x == 2 && y == 1 && z == 1) return 1403.0f;
        if (x == 3 && y == 1 && z == 1) return -125.0f;
        if (x == 4 && y == 1 && z == 1) return -300.0f;
        return 0.0f;
    };
    const Loaded l = load(10, 10, 10, 3, rho);
    ASSERT_EQ(l.KSTOP, 0);
    EXPECT_EQ(at(l, 1, 1, 1), 30254);
    EXPECT_EQ(at(l, 2, 1, 1), 30254);
    EXPECT_EQ(at(l, 3, 1, 1), 0);
    EXPECT_EQ(at(l, 4, 1, 1), 0);
    EXPECT_EQ(at(l, 0, 0, 0), 2475);
    EXPECT_TRUE(has(l.run.lis2, " Largest scaled Patterson value is:                30274")) << joined(l.run.lis2);
    // (212 x 2475 + 2 x 30254) / 216, cut
    EXPECT_TRUE(has(l.run.lis2, "                     averaged value is:             2709")) << joined(l.run.lis2);
    EXPECT_TRUE(has(l.run.lis2, " IHALF, FFTSC =  0   1.00000"));
    EXPECT_TRUE(has(l.run.lis2, " Patterson grid X * Y * Z =  10 * 10 * 10"));
    // 0.2 x scale x volume x origin x 18 / volume
    EXPECT_FLOAT_EQ(l.SINGPK, 180.0f);
    EXPECT_TRUE(has(l.run.lis2, " Single-vector peak-height is approximately       180.00"));

    const Loaded low = load(10, 10, 10, 3, [](int, int, int) { return -125.0f; });
    EXPECT_TRUE(has(low.run.lis2, " Largest scaled Patterson value is:                    0"));
    EXPECT_TRUE(has(low.run.lis2, "                     averaged value is:                0"));
}

TEST(VerificationMap, NoMapFileBypasses) {
    const Loaded l = load(10, 10, 10, 1, Rho{});
    EXPECT_EQ(l.run.status, 0);
    EXPECT_EQ(l.KSTOP, 1);
    const long at1 = position(l.run.lis1, " Patterson file (FMAP, output ORIENT) not found:");
    ASSERT_GE(at1, 0) << joined(l.run.lis1);
    EXPECT_EQ(rtrim(l.run.lis1[static_cast<std::size_t>(at1) + 1]), " DUNSEL is bypassed.");
    EXPECT_FALSE(holds(l.run.lis2, "IHALF, FFTSC"));
}

// 32 x 125 x 75 stored points fill the store exactly; one more x index does not fit.
TEST(VerificationMap, CapacityOfTheStore) {
    const Rho flat = [](int, int, int) { return 1.0f; };
    const Loaded full = load(62, 124, 74, 1, flat);
    EXPECT_EQ(full.KSTOP, 0);
    EXPECT_EQ(full.D.NUMXYZ, 300000);
    EXPECT_EQ(full.ITAB.back(), expected_code(1.0));

    const Loaded over = load(64, 124, 74, 1, flat);
    EXPECT_EQ(over.run.status, 0);
    EXPECT_EQ(over.KSTOP, 1);
    EXPECT_EQ(over.D.NUMXYZ, 309375);
    EXPECT_TRUE(over.fmap_left) << "a refused map file stays";
    const long at1 = position(over.run.lis1, " Storage problems in TRADEK: Patterson map is too large :");
    ASSERT_GE(at1, 0) << joined(over.run.lis1);
    EXPECT_EQ(rtrim(over.run.lis1[static_cast<std::size_t>(at1) + 1]), " DUNSEL is impossible: full STOP.");
}

// The half map of the monoclinic class with the unique axis a: the store holds y of both signs,
// and the sections the file lacks come from the twofold along a, so the store equals that of the
// full map. A half map the crystal does not account for leaves those sections empty.
TEST(VerificationMap, HalfMapOfTheUniqueAxisA) {
    const Rho rho = [](int x, int y, int z) {
        const double fx = x / 12.0, fy = y / 14.0, fz = z / 10.0;
        return static_cast<float>(std::lround(300.0 * std::cos(kTwoPi * (fy + fz)) +
                                              200.0 * std::cos(kTwoPi * fx) * std::cos(kTwoPi * (2 * fy - fz)) +
                                              50.0 * std::cos(kTwoPi * 2 * fx)));
    };
    const auto unique_a = [] {
        CRYSA.ILAUE = 2;
        CRYSA.IUNIQ = 1;
    };
    const int32_t KLAUE = verification_symmetry_code(2, 1);
    const Loaded full = load(12, 14, 10, KLAUE, rho, 0, unique_a);
    const Loaded half = load(12, 14, 10, KLAUE, rho, -1, unique_a);
    ASSERT_EQ(full.KSTOP, 0);
    ASSERT_EQ(half.KSTOP, 0);
    EXPECT_FALSE(holds(half.run.console, "NYM gt NYHALF")) << joined(half.run.console);
    EXPECT_TRUE(half.ITAB == full.ITAB);
    EXPECT_NE(at(full, 3, -4, 2), 0);  // a point of a section the half map lacks

    const Loaded other = load(12, 14, 10, 1, rho, -1);
    EXPECT_TRUE(holds(other.run.console, "Please tell QXR: NYM gt NYHALF")) << joined(other.run.console);
    EXPECT_EQ(at(other, 3, -4, 2), 0);
    EXPECT_EQ(at(other, 3, 4, 2), at(full, 3, 4, 2));
}

// ---- The value at a vector -------------------------------------------------------------------

// The store of a fresh run laid out for KLAUE on an NX x NY x NZ grid with the stored integers
// s(ix, iy, iz) at every box point (indices as they stand in the box).
void fill_store(int NX, int NY, int NZ, int32_t KLAUE, const std::function<int16_t(int, int, int)>& s) {
    reset_process_state();
    SYSTA.key(KeyWord::KLAUE) = KLAUE;
    StoredMap& map = test::translation::new_dunsel_run().stored_map;
    map.layout = stored_map_layout(NX, NY, NZ, KLAUE);
    const DekdatRecord& D = map.layout;
    const FSpan<int16_t> t = map.table.flat();
    for (int iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
        for (int iy = D.IS(2); iy <= D.LXYZ(2); ++iy)
            for (int ix = 0; ix <= D.LXYZ(1); ++ix) t(stored_map_address(D, ix, iy, iz)) = s(ix, iy, iz);
}

// The run's store at (x, y, z).
float value_at(float x, float y, float z) {
    const float a[3] = {x, y, z};
    float f = -1.0f;
    RDFUN(test::translation::dunsel_run().stored_map, FSpan<const float>(a, 3), f);
    return f;
}

TEST(VerificationMap, SymmetryFolding) {
    struct Row {
        int32_t KLAUE;
        float in[3], out[3];
    };
    const Row rows[] = {
        {1, {-0.5f, 0.1f, 0.2f}, {0.5f, -0.1f, -0.2f}}, {1, {0.0f, -0.2f, 0.1f}, {0.0f, -0.2f, 0.1f}},
        {2, {-0.1f, -0.2f, 0.3f}, {0.1f, 0.2f, -0.3f}}, {2, {0.1f, -0.2f, -0.3f}, {0.1f, 0.2f, -0.3f}},
        {3, {-0.1f, -0.2f, -0.3f}, {0.1f, 0.2f, 0.3f}}, {4, {-0.1f, 0.2f, -0.3f}, {0.1f, -0.2f, 0.3f}},
        {4, {0.1f, 0.2f, -0.3f}, {0.1f, 0.2f, 0.3f}},
    };
    for (const Row& r : rows) {
        float x = r.in[0], y = r.in[1], z = r.in[2];
        SYMMV(r.KLAUE, x, y, z);
        EXPECT_EQ(x, r.out[0]) << r.KLAUE;
        EXPECT_EQ(y, r.out[1]) << r.KLAUE;
        EXPECT_EQ(z, r.out[2]) << r.KLAUE;
    }
}

// The grid cell and the weights: at the upper face, at a half step, on a grid point.
TEST(VerificationMap, GridCellOfAVector) {
    // values that grow along x by 100 stored units per step, and by 7 along y, 3 along z
    fill_store(10, 12, 10, 1, [](int x, int y, int z) { return static_cast<int16_t>(5000 + 100 * x + 7 * y + 3 * z); });
    const auto q = [](int x, int y, int z) { return static_cast<float>(5000 + 100 * x + 7 * y + 3 * z) / 99.0f; };
    // folded to (0.5, -0.1, -0.2): x = 5 on 10 points lies on the face and is read 0.01 below it;
    // y = -1.2 steps and z = -2 steps
    const float face = value_at(-0.5f, 0.1f, 0.2f);
    const float fy = 0.2f;
    const float expected_face = 0.99f * ((1 - fy) * q(5, -1, -2) + fy * q(5, -2, -2)) +
                                0.01f * ((1 - fy) * q(4, -1, -2) + fy * q(4, -2, -2));
    EXPECT_NEAR(face, expected_face, 1e-4);
    // x = 0.25 on 10 points is half-way: the mean of x = 2 and 3; y = -0.25 on 12 points is the
    // grid point -3 exactly
    EXPECT_NEAR(value_at(0.25f, -0.25f, 0.0f), 0.5f * (q(2, -3, 0) + q(3, -3, 0)), 1e-4);
    // the origin and a grid point read their stored values
    EXPECT_FLOAT_EQ(value_at(0.0f, 0.0f, 0.0f), 5000.0f / 99.0f);
    EXPECT_FLOAT_EQ(value_at(0.2f, 0.25f, 0.3f), q(2, 3, 3));

    fill_store(10, 10, 10, 1, [](int, int, int) { return static_cast<int16_t>(2475); });
    EXPECT_FLOAT_EQ(value_at(0.123f, -0.377f, 0.41f), 25.0f);
}

// Whole cells leave the value unchanged: 1, 2, -3 read as 0, 0.75 as -0.25, -0.75 as 0.25, and
// 0.5 as -0.5.
TEST(VerificationMap, WholeCellTranslations) {
    fill_store(10, 12, 9, 1, [](int x, int y, int z) { return static_cast<int16_t>(1000 + 37 * x + 11 * y * y + 5 * z); });
    const float pairs[][6] = {
        {1.0f, 2.0f, -3.0f, 0.0f, 0.0f, 0.0f},     {0.75f, 0.1f, 0.2f, -0.25f, 0.1f, 0.2f},
        {-0.75f, 0.1f, 0.2f, 0.25f, 0.1f, 0.2f},   {0.3f, 0.5f, 0.1f, 0.3f, -0.5f, 0.1f},
        {2.3f, -1.45f, 3.05f, 0.3f, -0.45f, 0.05f},
    };
    for (const auto& p : pairs) {
        EXPECT_NEAR(value_at(p[0], p[1], p[2]), value_at(p[3], p[4], p[5]), 2e-4) << p[0] << " " << p[1] << " " << p[2];
    }
}

// Against an independent trilinear interpolation of the unfolded periodic grid, for random
// vectors of any size, on grids of even and odd counts, for each symmetry code with a map that
// has that symmetry.
TEST(VerificationMap, AgreesWithInterpolationOfTheWholeCell) {
    struct Code {
        int32_t KLAUE;
        std::function<double(double, double, double)> f;
    };
    const Code codes[] = {
        {1, [](double x, double y, double z) {
             return 100 * std::cos(kTwoPi * (x + 2 * y - z)) + 60 * std::cos(kTwoPi * (2 * x - y)) +
                    40 * std::cos(kTwoPi * (y + 3 * z));
         }},
        {2, [](double x, double y, double z) {
             return 100 * std::cos(kTwoPi * (x + z)) * std::cos(kTwoPi * 2 * y) + 60 * std::cos(kTwoPi * (2 * x - z)) +
                    40 * std::cos(kTwoPi * y);
         }},
        {3, [](double x, double y, double z) {
             return 100 * std::cos(kTwoPi * x) * std::cos(kTwoPi * 2 * y) + 60 * std::cos(kTwoPi * z) * std::cos(kTwoPi * y) +
                    40 * std::cos(kTwoPi * 2 * x) * std::cos(kTwoPi * 3 * z);
         }},
        {4, [](double x, double y, double z) {
             return 100 * std::cos(kTwoPi * (x + 2 * y)) * std::cos(kTwoPi * z) + 60 * std::cos(kTwoPi * (2 * x - y)) +
                    40 * std::cos(kTwoPi * 2 * z);
         }},
    };
    const int grids[][3] = {{10, 9, 12}, {8, 11, 7}};
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> any(-2.0f, 2.0f);
    for (const Code& c : codes) {
        for (const auto& g : grids) {
            const int NX = g[0], NY = g[1], NZ = g[2];
            const auto s = [&](int x, int y, int z) {
                const double v = c.f(mod(x, NX) / double(NX), mod(y, NY) / double(NY), mod(z, NZ) / double(NZ));
                return static_cast<int16_t>(std::lround(99.0 * (0.2 * v + 25.0)));
            };
            fill_store(NX, NY, NZ, c.KLAUE, s);
            for (int k = 0; k < 300; ++k) {
                const float a[3] = {any(rng), any(rng), any(rng)};
                double t[3];
                int i0[3];
                const int n[3] = {NX, NY, NZ};
                for (int j = 0; j < 3; ++j) {
                    const double u = a[j] - std::floor(static_cast<double>(a[j]));
                    t[j] = u * n[j];
                    i0[j] = static_cast<int>(std::floor(t[j]));
                    t[j] -= i0[j];
                }
                double expected = 0.0;
                for (int dz = 0; dz <= 1; ++dz)
                    for (int dy = 0; dy <= 1; ++dy)
                        for (int dx = 0; dx <= 1; ++dx) {
                            const double w = (dx ? t[0] : 1 - t[0]) * (dy ? t[1] : 1 - t[1]) * (dz ? t[2] : 1 - t[2]);
                            expected += w * s(i0[0] + dx, i0[1] + dy, i0[2] + dz) / 99.0;
                        }
                EXPECT_NEAR(value_at(a[0], a[1], a[2]), expected, 2e-3)
                    << "KLAUE " << c.KLAUE << " grid " << NX << " " << NY << " " << NZ << " at " << a[0] << " " << a[1]
                    << " " << a[2];
            }
        }
    }
}

}  // namespace
}  // namespace tormex::verification_map_test
