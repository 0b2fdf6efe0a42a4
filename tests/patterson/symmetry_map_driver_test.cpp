// The candidate list of the heavy-atom search: repeated symmetry-map peaks removed under the space
// group, the permitted origin shifts and the inversion, within one grid-cell diagonal; and the P1
// list of Patterson vectors with their images, on the stored scale, within its 250 entries.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/holva.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "holva_test_support.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"

namespace tormex::symmetry_map_driver_test {
namespace {

using test::holva::PATDAT;

// The permitted origin shifts of the structure under test, as GETOVC gives them to a run.
OrignsRecord ORIGNS;
// The Patterson vector list of the structure under test, as PATHVY gives it to a run.
PatpksRecord PATPKS;

// P2_1 2_1 2_1: no inversion, no polar axis, the eight origins at the halves.
void p212121_with_origins(int32_t NOR) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 1);
    ORIGNS = OrignsRecord{};
    ORIGNS.NOR = NOR;
    for (int32_t k = 1; k <= NOR; ++k)
        for (int32_t i = 1; i <= 3; ++i) ORIGNS.ORIG(i, k) = ((k - 1) >> (i - 1) & 1) ? 0.5f : 0.0f;
}

TEST(SymmetryMapDriver, GridCellDiagonal) {
    struct Case {
        double a, b, c, beta;
        FArray<int32_t, 3> NXYZ;
        float diagonal;
    };
    const std::vector<Case> cases = {
        {10, 10, 10, 90, {80, 80, 80}, 0.216506f},                       // sqrt(3 x 0.125^2)
        {10, 12, 11, 90, {40, 48, 22}, std::sqrt(0.0625f + 0.0625f + 0.25f)},  // steps 0.25, 0.25, 0.5
        {10, 12, 11, 105, {40, 48, 22}, std::sqrt(0.0625f + 0.0625f + 0.25f)},  // the angle is not used
    };
    for (const Case& c : cases) {
        test::set_cell(c.a, c.b, c.c, 90, c.beta, 90);
        EXPECT_NEAR(grid_cell_diagonal(process_crystal(), c.NXYZ), c.diagonal, 1e-5f) << c.a << " " << c.b << " " << c.c << " " << c.beta;
    }
    FArray<int32_t, 3> none{80, 0, 80};
    EXPECT_THROW(grid_cell_diagonal(process_crystal(), none), InternalError);
}

// Two or three peaks, the first at A; which survive DELPKO (tagged by their heights).
TEST(SymmetryMapDriver, RepeatedPeaksAreRemoved) {
    const float A[3] = {0.11f, 0.23f, 0.37f};
    struct Case {
        const char* what;
        int32_t NOR;
        int32_t grid;    // intervals on each 10 A edge
        float B[3];      // the second peak
        bool removed;
    };
    const std::vector<Case> cases = {
        {"an origin shift (1/2, 0, 1/2)", 8, 80, {A[0] + 0.5f, A[1], A[2] + 0.5f}, true},
        {"the same shift when only the zero origin is permitted", 1, 80, {A[0] + 0.5f, A[1], A[2] + 0.5f}, false},
        {"no origin record at all: no shift", 0, 80, {A[0] + 0.5f, A[1], A[2] + 0.5f}, false},
        {"the inversion (the other hand)", 8, 80, {-A[0], -A[1], -A[2]}, true},
        {"the inversion and an origin shift", 8, 80, {-A[0], 0.5f - A[1], 0.5f - A[2]}, true},
        {"an operation of the group", 8, 80, {0.5f - A[0], -A[1], A[2] + 0.5f}, true},
        {"an operation, a shift and a lattice repeat", 8, 80, {-A[0] + 1.0f, A[1] + 0.5f + 0.5f, -A[2]}, true},
        {"0.20 A away: within the diagonal 0.2165 A", 8, 80, {A[0] + 0.020f, A[1], A[2]}, true},
        {"0.23 A away: beyond the diagonal 0.2165 A", 8, 80, {A[0] + 0.023f, A[1], A[2]}, false},
        {"0.23 A away on a grid of 40: within 0.433 A", 8, 40, {A[0] + 0.023f, A[1], A[2]}, true},
        {"a quarter shift is not permitted", 8, 80, {A[0] + 0.25f, A[1], A[2]}, false},
    };
    for (const Case& c : cases) {
        p212121_with_origins(c.NOR);
        FArray<float, 5, 3> XP;
        XP.fill(-1.0f);
        for (int i = 1; i <= 3; ++i) {
            XP(i, 1) = A[i - 1];
            XP(i, 2) = c.B[i - 1];
        }
        SearchPeaks(XP).height(1) = 90.0f;
        SearchPeaks(XP).height(2) = 80.0f;
        SearchPeaks(XP).multiplicity(1) = SearchPeaks(XP).multiplicity(2) = 0.0f;
        int32_t NP = 2;
        const FArray<int32_t, 3> NXYZ{c.grid, c.grid, c.grid};
        DELPKO(process_crystal(), XP, NP, NXYZ, ORIGNS);
        EXPECT_EQ(NP, c.removed ? 1 : 2) << c.what;
        EXPECT_EQ(SearchPeaks(XP).height(1), 90.0f) << c.what << ": the first peak stays";
    }
}

// The kept peaks close up in order with all five values; a later peak repeating a kept one that
// was itself not the first is removed too.
TEST(SymmetryMapDriver, KeptPeaksCloseUpInOrder) {
    p212121_with_origins(8);
    const std::vector<std::vector<float>> peaks = {
        {0.11f, 0.23f, 0.37f, 90, 0},  {0.61f, 0.23f, 0.37f, 85, 0},  // shift (1/2, 0, 0)
        {0.30f, 0.05f, 0.15f, 80, 0},  {-0.30f, -0.05f, -0.15f, 75, 0},  // inversion of the third
        {0.20f, 0.40f, 0.10f, 70, 0},  {0.80f, 0.40f, 0.90f, 65, 0},  // -x, 1/2 + y, 1/2 - z, shifted (0, 1/2, 1/2)
    };
    FArray<float, 5, 6> XP;
    for (std::size_t n = 0; n < peaks.size(); ++n)
        for (int i = 0; i < 5; ++i) XP(i + 1, static_cast<int>(n) + 1) = peaks[n][static_cast<std::size_t>(i)];
    int32_t NP = 6;
    const FArray<int32_t, 3> NXYZ{80, 80, 80};
    DELPKO(process_crystal(), XP, NP, NXYZ, ORIGNS);
    ASSERT_EQ(NP, 3);
    const float kept[3] = {90, 80, 70};
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(SearchPeaks(XP).height(n), kept[n - 1]) << "entry " << n;
    EXPECT_EQ(XP(1, 3), 0.20f);
    EXPECT_EQ(XP(2, 3), 0.40f);
    EXPECT_EQ(XP(3, 3), 0.10f);
}

struct Candidates {
    FArray<float, 5, kCandidatePeaks> XP;
    int32_t NOP = -1;
};

// The P1 list from vectors (x, y, z, height in map-file units), the first one the origin.
Candidates p1_list(const std::vector<std::vector<float>>& vectors, float SC2DEK = 0.5f, float PATADD = 25.0f) {
    FArray<float, 4, MXPP> VP;
    for (std::size_t n = 0; n < vectors.size(); ++n)
        for (int i = 0; i < 4; ++i) VP(i + 1, static_cast<int>(n) + 1) = vectors[n][static_cast<std::size_t>(i)];
    Candidates c;
    c.XP.fill(-9.0f);
    vector_image_candidates(process_crystal(), VP, static_cast<int32_t>(vectors.size()), SC2DEK, PATADD, c.XP, c.NOP);
    return c;
}

// Space group P1: v and -v for each vector, on the stored scale; the origin and a vector at
// (1/2, 0, 0), each its own inverse, once after the final compaction.
TEST(SymmetryMapDriver, P1ListOfVectorsAndTheirInverses) {
    test::set_cell(10, 11, 12, 90, 90, 90);
    test::set_group({"x,y,z"}, 1, 1);
    const Candidates c = p1_list({{0, 0, 0, kOriginVectorHeight}, {0.1f, 0.2f, 0.3f, 100}, {0.5f, 0, 0, 50}});
    ASSERT_EQ(c.NOP, 4);
    struct Entry {
        float x, y, z, h, n;
    };
    const Entry expected[4] = {{0, 0, 0, 30254.0f, 1.01f},
                               {0.1f, 0.2f, 0.3f, 75.0f, 2.01f},
                               {-0.1f, -0.2f, -0.3f, 75.0f, 2.01f},
                               {0.5f, 0, 0, 50.0f, 3.01f}};
    for (int n = 1; n <= 4; ++n) {
        const Entry& e = expected[n - 1];
        EXPECT_FLOAT_EQ(std::abs(c.XP(1, n)), std::abs(e.x)) << n;  // -0 and 0 alike
        EXPECT_FLOAT_EQ(c.XP(2, n), e.y) << n;
        EXPECT_FLOAT_EQ(c.XP(3, n), e.z) << n;
        EXPECT_FLOAT_EQ(c.XP(4, n), e.h) << n << ": height on the stored scale";
        EXPECT_FLOAT_EQ(c.XP(5, n), e.n) << n;
    }
    EXPECT_EQ(c.XP(4, 7), -9.0f) << "nothing written past the six images entered";

    const Candidates none = p1_list({});
    EXPECT_EQ(none.NOP, 0);
}

// The images R v and -R v of every operation in stored order, translations left out, at most 12.
TEST(SymmetryMapDriver, P1ImagesWithoutTranslationsAndAtMostTwelve) {
    test::set_cell(10, 11, 12, 90, 90, 90);
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        std::vector<std::vector<float>> images;  // of v = (0.1, 0.2, 0.3)
    };
    const std::vector<Case> cases = {
        {"P2_1: the screw translation is not applied",
         {"x,y,z", "-x,y+1/2,-z"},
         {{0.1f, 0.2f, 0.3f}, {-0.1f, -0.2f, -0.3f}, {-0.1f, 0.2f, -0.3f}, {0.1f, -0.2f, 0.3f}}},
        {"P422: eight operators, cut at twelve images",
         {"x,y,z", "-x,-y,z", "-y,x,z", "y,-x,z", "-x,y,-z", "x,-y,-z", "y,x,-z", "-y,-x,-z"},
         {{0.1f, 0.2f, 0.3f},
          {-0.1f, -0.2f, -0.3f},
          {-0.1f, -0.2f, 0.3f},
          {0.1f, 0.2f, -0.3f},
          {-0.2f, 0.1f, 0.3f},
          {0.2f, -0.1f, -0.3f},
          {0.2f, -0.1f, 0.3f},
          {-0.2f, 0.1f, -0.3f},
          {-0.1f, 0.2f, -0.3f},
          {0.1f, -0.2f, 0.3f},
          {0.1f, -0.2f, -0.3f},
          {-0.1f, 0.2f, 0.3f}}},
    };
    for (const Case& k : cases) {
        test::set_group(k.ops, 1, 1);
        // the origin's images, all at the origin, end up as one entry
        const Candidates c = p1_list({{0, 0, 0, kOriginVectorHeight}, {0.1f, 0.2f, 0.3f, 40}});
        ASSERT_EQ(c.NOP, 1 + static_cast<int32_t>(k.images.size())) << k.what;
        EXPECT_FLOAT_EQ(c.XP(5, 1), 1.01f) << k.what;
        for (int n = 2; n <= c.NOP; ++n) {
            for (int i = 1; i <= 3; ++i)
                EXPECT_FLOAT_EQ(c.XP(i, n), k.images[static_cast<std::size_t>(n - 2)][static_cast<std::size_t>(i - 1)])
                    << k.what << ", image " << n - 1;
            EXPECT_FLOAT_EQ(c.XP(4, n), 45.0f) << k.what;
            EXPECT_FLOAT_EQ(c.XP(5, n), 2.01f) << k.what;
        }
    }
}

// 128 vectors in P1: the list fills to 250, is compacted when the next two images no longer fit,
// and takes no further vector once it stays full.
TEST(SymmetryMapDriver, P1ListCapacity) {
    test::set_cell(10, 11, 12, 90, 90, 90);
    test::set_group({"x,y,z"}, 1, 1);
    struct Case {
        const char* what;
        bool half_vector;   // vector 2 at (1/2, 0, 0), its own inverse
        int32_t NOP;
        float last_vector;  // the vector number of the last entry
    };
    const std::vector<Case> cases = {
        {"only the origin repeats: compacted after vector 125 to 249, then full", false, 249, 125.01f},
        {"the origin and (1/2, 0, 0) repeat: 248 after vector 125, vector 126 fills the list", true, 250, 126.01f},
    };
    for (const Case& k : cases) {
        std::vector<std::vector<float>> vectors = {{0, 0, 0, kOriginVectorHeight}};
        for (int n = 2; n <= 128; ++n) {
            // distinct general vectors on a grid of 0.35 A steps, none near another's inverse
            const float x = 0.02f + 0.035f * static_cast<float>(n % 12), y = 0.03f + 0.035f * static_cast<float>(n / 12);
            vectors.push_back({x, y, 0.21f, 200.0f - static_cast<float>(n)});
        }
        if (k.half_vector) vectors[1] = {0.5f, 0.0f, 0.0f, 198.0f};
        const Candidates c = p1_list(vectors);
        EXPECT_EQ(c.NOP, k.NOP) << k.what;
        EXPECT_FLOAT_EQ(c.XP(5, c.NOP), k.last_vector) << k.what;
        int origin_entries = 0;
        for (int n = 1; n <= c.NOP; ++n) origin_entries += c.XP(5, n) == 1.01f ? 1 : 0;
        EXPECT_EQ(origin_entries, 1) << k.what << ": the origin once after the compaction";
    }
}

// The run's list in the P1 method: the vector list of the run with its scale.
TEST(SymmetryMapDriver, P1MethodTakesTheRunsVectorList) {
    reset_process_state();
    test::set_cell(10, 11, 12, 90, 90, 90);
    test::set_group({"x,y,z"}, 1, 1);
    SYSTC.set(RunSwitch::P1METH, true);
    PATPKS.NVPS = 2;
    PATPKS.VP(1, 1) = PATPKS.VP(2, 1) = PATPKS.VP(3, 1) = 0.0f;
    PATPKS.VP(4, 1) = kOriginVectorHeight;
    PATPKS.VP(1, 2) = 0.25f;
    PATPKS.VP(2, 2) = 0.1f;
    PATPKS.VP(3, 2) = 0.4f;
    PATPKS.VP(4, 2) = 600.0f;
    PATPKS.SC2DEK = 0.2f;
    PATPKS.PATADD = 25.0f;
    FArray<float, 5, kCandidatePeaks> XP;
    int32_t NOP = 0;
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work
    SYMMPK(XP, NOP, ORIGNS, PATPKS, symmetry_map, PATDAT);
    EXPECT_EQ(NOP, 3);
    EXPECT_FLOAT_EQ(SearchPeaks(XP).height(1), 30254.0f);
    EXPECT_FLOAT_EQ(SearchPeaks(XP).height(2), 145.0f);
    EXPECT_FLOAT_EQ(XP(1, 3), -0.25f);
    FArray<float, 5, 100> small;
    EXPECT_EQ(symmetry_map.SELFWT.NSSY, 0) << "the P1 method makes no symmetry map";
    EXPECT_THROW(SYMMPK(small, NOP, ORIGNS, PATPKS, symmetry_map, PATDAT), InternalError)
        << "a list shorter than 250 entries is refused";
    reset_process_state();
}

// HOLVA on a Patterson map with nothing but its origin peak: the symmetry map has no peak at the
// level, and the run stops before the set search.
TEST(SymmetryMapDriver, HolvaStopsWithoutSymmetryMapPeaks) {
    namespace ht = test::holva;
    test::TempWorkDir dir;
    reset_process_state();
    SINGP.SINGPK = 250.0f;
    SINGP.ORIGIN = 2400.0f;
    SINGP.PATP = {0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f};
    test::write_file("atoms",
                     "ATOMS HOLV1 peaks\nATOM   Q  1   0.00000 0.00000 0.00000 Peakheight     999.\n"
                     "ATOM   Q  2   0.50000 0.30000 0.20000 Peakheight     600.\nEND\n");
    test::write_file("qmsyst", "HOLVA\nSTOP\n");
    const ht::HolvaRun r = ht::run_holva_body([] {
        ht::holva_crystal_data("P 21/C", "HG 1 C 20 H 20", "4");
        ht::holva_map_file(20, 20, 20, [](int x, int y, int z) {
            const auto near = [](int i) { return std::min(i, 20 - i); };
            const int o = near(x) + near(y) + near(z);
            return (o < 3 ? 6000.0f / static_cast<float>(1 + o) : 0.0f) + 10.0f;
        });
        HOLVA();
    });
    EXPECT_EQ(r.status, 1) << ht::joined_lines(r.console);
    EXPECT_TRUE(ht::has_line(r.console, " ERROR : No peaks found in the symmetry map")) << ht::joined_lines(r.console);
    EXPECT_TRUE(ht::has_line(r.console, " Calculate symmetry map")) << ht::joined_lines(r.console);
    reset_process_state();
}

}  // namespace
}  // namespace tormex::symmetry_map_driver_test
