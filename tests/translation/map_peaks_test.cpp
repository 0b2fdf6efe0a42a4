// The peak search of the translation map on small maps of isolated maxima: the fit of a
// candidate, the candidate test, the merge rules, the list cut at 100, the lower thresholds, the
// ring limit, and the hand-over to kimbra_run().PIEK.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/peak_finding.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "translation/map_peaks.hpp"
#include "translation/translation_test_support.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::map_peaks_test {
namespace {

using namespace test;
using namespace test::translation;

// The 19 values of the fit table from the values at the offsets (dx, dy, dz).
FArray<float, 19> fit_values(const std::function<float(int, int, int)>& v) {
    FArray<float, 19> B;
    for (int e = 1; e <= 19; ++e) B(e) = v(kPeakNeighbours(1, e), kPeakNeighbours(2, e), kPeakNeighbours(3, e));
    return B;
}

// A maximum of 100 with the given values on the faces towards +x, -x and the other four, and on
// the edges with dx = +1, -1 and 0.
std::function<float(int, int, int)> around(float xp, float xm, float face, float ep, float em, float e0) {
    return [=](int dx, int dy, int dz) {
        const int n = std::abs(dx) + std::abs(dy) + std::abs(dz);
        if (n == 0) return 100.0f;
        if (n == 1) return dx > 0 ? xp : dx < 0 ? xm : face;
        return dx > 0 ? ep : dx < 0 ? em : e0;
    };
}

TEST(TranslationPeaks, FitOfACandidate) {
    struct Row {
        const char* what;
        std::function<float(int, int, int)> v;
        float DELTAX, height;
    };
    const Row rows[] = {
        {"flat: F is 0, no shift", [](int, int, int) { return 100.0f; }, 0.0f, 100.0f},
        {"fitted top above 1.05 times the grid value: capped", around(100, 100, 100, 60, 60, 60), 0.0f, 105.0f},
        {"a shift beyond one step: none, the grid value", around(99, 10, 50, 90, 5, 30), 0.0f, 100.0f},
        {"a shift, the fitted top below the grid value", around(90, 70, 60, 50, 30, 40), 10.0f / (3560.0f / 63.0f), 100.0f},
        {"a shift, the fitted top above the grid value", around(100, 60, 80, 70, 40, 60), 16.0f / (2840.0f / 63.0f),
         2140.0f / 21.0f + 8.0f * 16.0f / (2840.0f / 63.0f)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const TranslationPeakFit f = translation_peak_fit(fit_values(r.v));
        EXPECT_NEAR(f.DELTAX, r.DELTAX, 1e-5);
        EXPECT_EQ(f.DELTAY, 0.0f);
        EXPECT_EQ(f.DELTAZ, 0.0f);
        EXPECT_NEAR(f.height, r.height, 1e-3);
    }
}

// A primitive cubic cell of edge a, one operator; `centred` adds (1/2, 1/2, 0).
CrysaRecord cubic_cell(float a, bool centred = false) {
    CrysaRecord c;
    c.CELL = {a, a, a, 90, 90, 90};
    RCELLR(c.CELL, c.VOLUM, c.RCELL);
    CELLRR(c.CELL, c.RRMAT);
    c.NSYMM = 1;
    c.IRSYMM = {};
    for (int i = 1; i <= 3; ++i) c.IRSYMM(i, i, 1) = 1;
    c.TSYMM = {};
    c.TLATT = {};
    c.NLATT = centred ? 2 : 1;
    c.IMULT = c.NLATT;
    if (centred) {
        c.TLATT(1, 2) = 0.5f;
        c.TLATT(2, 2) = 0.5f;
    }
    return c;
}

struct Spike {
    int x, y, z;
    float v;
};

FourierMap spike_map(int NX, int NY, int NZ, float background, const std::vector<Spike>& spikes) {
    FourierMap m;
    m.SCALOR = 1.0f;
    m.IMAP = kMapTranslation;
    m.IHALF = 0;
    m.RHO.resize(NZ, NX, NY);
    m.RHO.fill(background);
    for (const Spike& s : spikes) m.RHO(s.z + 1, s.x + 1, s.y + 1) = s.v;
    return m;
}

struct Found {
    int32_t NPIC = 0;
    std::vector<FArray<float, 4>> peaks;
};

// The search of the map in the map cell it is handed. The process's crystal data are another
// crystal (twice the edge, a two-fold axis along z): the merge window and the lattice translations
// are the map cell's, whatever the process holds.
Found search(const CrysaRecord& map_cell, const FourierMap& m) {
    CRYSA = cubic_cell(2.0f * map_cell.CELL(1));
    CRYSA.NSYMM = 2;
    CRYSA.IRSYMM(1, 1, 2) = -1;
    CRYSA.IRSYMM(2, 2, 2) = -1;
    CRYSA.IRSYMM(3, 3, 2) = 1;
    kimbra_run().SEARTA.DMPIC = 0.5f;
    kimbra_run().SEARTA.NPIC = 50;
    kimbra_run().SEARTA.NSIZE = 50;
    HArray<float, 2> X(4, kTranslationPeakListSize);
    PKSRT(map_cell, kimbra_run().SEARTA, X, kTranslationPeakListSize, m);
    Found f;
    f.NPIC = kimbra_run().SEARTA.NPIC;
    for (int i = 1; i <= f.NPIC; ++i) f.peaks.push_back({X(1, i), X(2, i), X(3, i), X(4, i)});
    return f;
}

bool at(const FArray<float, 4>& p, int x, int y, int z, int N) {
    return std::fabs(p(1) - x / static_cast<float>(N)) < 1e-6f && std::fabs(p(2) - y / static_cast<float>(N)) < 1e-6f &&
           std::fabs(p(3) - z / static_cast<float>(N)) < 1e-6f;
}

// A 4 A cell on a 32-point grid (steps of 0.125 A): the merge window is 0.5 A along each axis and
// 0.5 A^2 in all. Isolated maxima have no fitted shift.
TEST(TranslationPeaks, CandidatesAndTheirMerge) {
    struct Row {
        const char* what;
        std::vector<Spike> spikes;
        std::vector<Spike> expected;  // positions and heights of the list, highest first
    };
    const Row rows[] = {
        {"a maximum in section 0 is found once", {{5, 0, 5, 100}}, {{5, 0, 5, 100}}},
        {"equal height within the window: the candidate is dropped",
         {{10, 5, 7, 100}, {13, 6, 7, 100}}, {{10, 5, 7, 100}}},
        {"a higher candidate takes the listed peak's place", {{10, 5, 7, 100}, {13, 6, 7, 120}}, {{13, 6, 7, 120}}},
        {"higher than two listed peaks: the second keeps it, the first its position with height 0",
         {{10, 5, 7, 80}, {16, 5, 7, 90}, {13, 6, 7, 100}}, {{13, 6, 7, 100}, {13, 6, 7, 0}}},
        {"a replaced peak, then one at least as high: dropped, the replaced entry at height 0",
         {{10, 5, 7, 80}, {16, 5, 7, 120}, {13, 6, 7, 100}}, {{16, 5, 7, 120}, {13, 6, 7, 0}}},
        {"outside the window: both stay", {{10, 5, 7, 100}, {20, 5, 7, 90}}, {{10, 5, 7, 100}, {20, 5, 7, 90}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempWorkDir dir;
        fresh_translation_run();
        const Found f = search(cubic_cell(4.0f), spike_map(32, 32, 32, 0.0f, r.spikes));
        ASSERT_EQ(f.NPIC, static_cast<int32_t>(r.expected.size()));
        for (std::size_t i = 0; i < r.expected.size(); ++i) {
            const Spike& e = r.expected[i];
            EXPECT_TRUE(at(f.peaks[i], e.x, e.y, e.z, 32)) << i;
            EXPECT_FLOAT_EQ(f.peaks[i](4), e.v) << i;
        }
    }
}

// Two equal neighbours along x: only the lower x is a candidate, its top shifted towards the other.
TEST(TranslationPeaks, EqualNeighboursAlongX) {
    TempWorkDir dir;
    fresh_translation_run();
    const Found f = search(cubic_cell(4.0f), spike_map(32, 32, 32, 0.0f, {{10, 5, 7, 100}, {11, 5, 7, 100}}));
    ASSERT_EQ(f.NPIC, 1);
    EXPECT_GT(f.peaks[0](1), 10.0f / 32.0f);
    EXPECT_LT(f.peaks[0](1), 10.5f / 32.0f);
}

// A half map (sections 0 to NY - NY/2 + 1 and NY - 1 stored): the centres are the sections 0 to
// NY/2, the last stored section standing before section 0.
TEST(TranslationPeaks, HalfMapSearchedToItsMiddleSection) {
    TempWorkDir dir;
    fresh_translation_run();
    FourierMap m = spike_map(32, 8, 32, 0.0f, {{10, 4, 7, 100}, {20, 5, 7, 90}, {5, 0, 20, 80}});
    m.IHALF = -1;
    const Found f = search(cubic_cell(4.0f), m);
    ASSERT_EQ(f.NPIC, 2);
    EXPECT_FLOAT_EQ(f.peaks[0](1), 10.0f / 32.0f);
    EXPECT_FLOAT_EQ(f.peaks[0](2), 4.0f / 8.0f);
    EXPECT_FLOAT_EQ(f.peaks[1](2), 0.0f);
    EXPECT_FLOAT_EQ(f.peaks[0](4), 100.0f);
    EXPECT_FLOAT_EQ(f.peaks[1](4), 80.0f);
}

// With the centring (1/2, 1/2, 0) of the 4/mmm map cell two maxima related by it are one peak.
TEST(TranslationPeaks, MaximaRelatedByTheCentring) {
    for (bool centred : {true, false}) {
        SCOPED_TRACE(centred);
        TempWorkDir dir;
        fresh_translation_run();
        const Found f =
            search(cubic_cell(4.0f, centred), spike_map(32, 32, 32, 0.0f, {{4, 4, 4, 90}, {20, 20, 4, 100}}));
        ASSERT_EQ(f.NPIC, centred ? 1 : 2);
        EXPECT_TRUE(at(f.peaks[0], 20, 20, 4, 32));
    }
}

// 120 maxima, found in the order of falling height: at the hundredth the list is cut to 50 and
// the threshold rises to the 50th height plus 0.5, truncated; the later maxima fall below it.
TEST(TranslationPeaks, ListCutAtTheHundredthEntry) {
    TempWorkDir dir;
    fresh_translation_run();
    std::vector<Spike> spikes;
    int i = 0;
    for (int y : {1, 4})
        for (int z = 1; z < 30 && i < 120; z += 3)
            for (int x = 1; x < 30 && i < 120; x += 3) spikes.push_back({x, y, z, 1000.0f - 5.0f * static_cast<float>(++i)});
    ASSERT_EQ(spikes.size(), 120u);
    const Found f = search(cubic_cell(30.0f), spike_map(30, 6, 30, 0.0f, spikes));
    ASSERT_EQ(f.NPIC, 50);
    EXPECT_EQ(kimbra_run().SEARTA.LEVEL, 750);
    EXPECT_FLOAT_EQ(f.peaks.front()(4), 995.0f);
    EXPECT_FLOAT_EQ(f.peaks.back()(4), 750.0f);
}

// Fewer than 50 maxima: the whole map again at -100 and at -200; a maximum below 0 keeps its
// grid value as its height.
TEST(TranslationPeaks, LowerThresholdsForTooFewMaxima) {
    TempWorkDir dir;
    fresh_translation_run();
    std::vector<Spike> spikes = {{2, 2, 2, 50}, {6, 2, 10, 50}, {10, 6, 2, 50}, {2, 10, 6, 50}, {12, 12, 12, 50},
                                 {6, 12, 2, -150}, {12, 2, 6, -150}, {2, 6, 12, -150}};
    const Found f = search(cubic_cell(8.0f), spike_map(16, 16, 16, -300.0f, spikes));
    ASSERT_EQ(f.NPIC, 8);
    EXPECT_EQ(kimbra_run().SEARTA.LEVEL, -300);
    EXPECT_FLOAT_EQ(f.peaks[4](4), 50.0f);
    EXPECT_FLOAT_EQ(f.peaks[5](4), -150.0f);
}

TEST(TranslationPeaks, SectionsTooLargeForTheRing) {
    TempWorkDir dir;
    fresh_translation_run();
    const BodyRun r = run_body([] {
        search(cubic_cell(40.0f), spike_map(120, 2, 120, 0.0f, {}));
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has_line(r.lis1, "!  ERROR STOP IN                          MODULE PKSRT"));
    EXPECT_TRUE(has_line(r.lis1, "!  ERROR NUMBER   940"));
}

// The map file FMAPT on its unit, as the transform leaves it.
void translation_map_file(const FourierMap& m) {
    const int32_t unit = SYSTA.IFILE(unit::kMap);
    int32_t KINQ = 0;
    FILINQ(unit, "FMAPT", Form::Unformatted, Access::Output, KINQ);
    FFTDA.SCALEW = 1.0f;
    FFTDA.XLMAX = {1.0f, 1.0f, 1.0f};
    const int NX = m.NX(), NY = m.NY(), NZ = m.NZ();
    write_map_header(unit, 1.0f, kMapTranslation, 0, NX, NZ, NY);
    HArray<float, 1> x(NX * NZ);
    for (int y = 1; y <= NY; ++y) {
        for (int ix = 1; ix <= NX; ++ix)
            for (int iz = 1; iz <= NZ; ++iz) x(iz + NZ * (ix - 1)) = m.RHO(iz, ix, y);
        OUTPUT(x.flat(), NZ, NX, 1, y - 1, NY, 0);
    }
}

// The hand-over: peaks down to half the highest, the end mark behind them, the map file gone;
// with extended print the table of the peaks.
TEST(TranslationPeaks, HandOverToThePeakList) {
    struct Row {
        const char* what;
        float background;
        std::vector<Spike> spikes;
        int32_t NPK;
    };
    const Row rows[] = {
        {"down to half the highest", 0.0f, {{4, 4, 4, 100}, {10, 4, 4, 80}, {4, 10, 4, 49}, {10, 10, 10, 30}}, 2},
        {"no maximum at all", 0.0f, {}, 0},
        {"the highest below 0", -300.0f, {{4, 4, 4, -150}, {10, 10, 10, -180}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempWorkDir dir;
        fresh_translation_run();
        CRYSA = cubic_cell(8.0f);
        SYSTC.set(RunSwitch::SWPRI, true);
        kimbra_run().PIEK.RHO.fill(1.0f);
        translation_map_file(spike_map(16, 16, 16, r.background, r.spikes));
        entry_SEART(kimbra_run());
        EXPECT_EQ(kimbra_run().PIEK.NPK, r.NPK);
        EXPECT_FLOAT_EQ(kimbra_run().PIEK.RHO(r.NPK + 1), -9999.0f);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(kimbra_run().PIEK.SH(i, r.NPK + 1), 0.0f);
        EXPECT_EQ(kimbra_run().SEARTA.NSIZE, 50);
        EXPECT_FLOAT_EQ(kimbra_run().SEARTA.DMPIC, 0.5f);
        EXPECT_FALSE(Units::instance().connected(SYSTA.IFILE(unit::kMap)));
        EXPECT_FALSE(file_exists("fmapt"));
        const Lines lis2 = listing_lines("lis2");
        EXPECT_TRUE(has_line(lis2, " Untransformed peaks from 3D Fourier map"));
        EXPECT_TRUE(has_line(lis2, "   PEAK       HEIGHT             X         Y         Z"));
        if (r.NPK == 2) {
            EXPECT_FLOAT_EQ(kimbra_run().PIEK.RHO(1), 100.0f);
            EXPECT_FLOAT_EQ(kimbra_run().PIEK.RHO(2), 80.0f);
            EXPECT_FLOAT_EQ(kimbra_run().PIEK.SH(1, 2), 10.0f / 16.0f);
            EXPECT_TRUE(has_line(lis2, "     1         100.           0.2500    0.2500    0.2500"));
            EXPECT_TRUE(has_line(lis2, "     2          80.           0.6250    0.2500    0.2500"));
        }
    }
}

}  // namespace
}  // namespace tormex::map_peaks_test
