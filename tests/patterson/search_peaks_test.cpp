// The peak list of the set search: multiplicity factors and the lock-in of peaks onto special
// positions, and the one-atom start sets taken from the peaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "search_listing_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/search_peaks.hpp"
#include "process_crystal.hpp"

namespace tormex::search_peaks_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

using test::holva::HolvaRun;
using test::holva::Lines;

struct Peak {
    float x, y, z, height, fifth;
};

// A peak table of 5 x capacity values with the given peaks in front and a mark behind them.
struct PeakTable {
    std::vector<float> v;
    PeakTable(const std::vector<Peak>& peaks, int capacity) : v(static_cast<std::size_t>(5 * capacity), -7.0f) {
        for (std::size_t n = 0; n < peaks.size(); ++n) {
            const Peak& p = peaks[n];
            std::copy_n(std::vector<float>{p.x, p.y, p.z, p.height, p.fifth}.begin(), 5, v.begin() + static_cast<long>(5 * n));
        }
    }
    FSpan2<float> table() { return FSpan2<float>(v.data(), 5, static_cast<int>(v.size() / 5)); }
    float operator()(int i, int n) const { return v[static_cast<std::size_t>(5 * (n - 1) + i - 1)]; }
};

HolvaRun with_listings(const std::function<void()>& body) { return test::holva::run_with_listings(body); }

// A twofold axis along b in a 10 A cubic cell: the axis runs through (0, y, 0) and (1/2, y, 1/2).
void twofold_axis() {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 1);
}

TEST(LockIn, FactorsAndMovesOntoSpecialPositions) {
    test::TempWorkDir dir;
    twofold_axis();
    // heights and fifth values as the symmetry map leaves them: the fifth value is overwritten
    PeakTable X1({{0.2f, 0.3f, 0.1f, 200.0f, 0.0f},     // general position
                  {0.03f, 0.3f, 0.0f, 190.0f, 0.0f},    // 0.3 A off the axis: moved, reported
                  {0.005f, 0.4f, 0.0f, 180.0f, 0.0f},   // 0.05 A off the axis: moved silently
                  {0.5f, 0.1f, 0.47f, 170.0f, 0.0f},    // off the axis at (1/2, y, 1/2) by 0.3 A
                  {0.04f, 0.2f, 0.0f, 160.0f, 0.0f},    // 0.4 A from its image (0.8 A apart): general
                  {0.01f, 0.3f, 0.0f, 150.0f, 0.0f}},   // beyond NX: neither changed nor copied
                 8);
    PeakTable X2({}, 8);
    const std::vector<float> sixth(X1.v.begin() + 25, X1.v.begin() + 30);
    const HolvaRun r = with_listings([&] { OCCUPA(process_crystal(), false, X1.table(), X2.table(), 5); });
    ASSERT_EQ(r.status, 0) << test::holva::joined_lines(r.console);

    struct Want {
        float x, y, z, factor;
    };
    const std::vector<Want> want = {{0.2f, 0.3f, 0.1f, 1.0f},
                                    {0.0f, 0.3f, 0.0f, 0.5f},
                                    {0.0f, 0.4f, 0.0f, 0.5f},
                                    {0.5f, 0.1f, 0.5f, 0.5f},
                                    {0.04f, 0.2f, 0.0f, 1.0f}};
    const std::vector<float> heights = {200, 190, 180, 170, 160};
    for (int n = 1; n <= 5; ++n) {
        const Want& w = want[static_cast<std::size_t>(n - 1)];
        EXPECT_NEAR(X1(1, n), w.x, 1e-6f) << "peak " << n;
        EXPECT_NEAR(X1(2, n), w.y, 1e-6f) << "peak " << n;
        EXPECT_NEAR(X1(3, n), w.z, 1e-6f) << "peak " << n;
        EXPECT_EQ(SearchPeaks(X1.table()).height(n), heights[static_cast<std::size_t>(n - 1)]) << "the height is never changed";
        EXPECT_FLOAT_EQ(SearchPeaks(X1.table()).multiplicity(n), w.factor) << "peak " << n;
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(X2(i, n), X1(i, n)) << "the search list holds the treated peak " << n;
    }
    EXPECT_EQ(std::vector<float>(X1.v.begin() + 25, X1.v.begin() + 30), sixth);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(X2(i, 6), -7.0f) << "nothing copied after NX";

    // the reported lines number the peak in the list, on the listing spool (both listings)
    const Lines report = {" Atom   2 locked in: peak shifted over  0.30 Angstrom",
                          " Peak xyz:  0.03000  0.30000  0.00000 LOCKED xyz:  0.00000  0.30000  0.00000",
                          " Atom   4 locked in: peak shifted over  0.30 Angstrom",
                          " Peak xyz:  0.50000  0.10000  0.47000 LOCKED xyz:  0.50000  0.10000  0.50000"};
    EXPECT_EQ(r.lis1, report);
    EXPECT_EQ(r.lis2, report);
}

// Patterson peaks interpreted directly: an exact copy, even on a special position; no peaks:
// nothing read or written.
TEST(LockIn, DirectInterpretationCopiesAndNoPeaksTouchNothing) {
    test::TempWorkDir dir;
    twofold_axis();
    PeakTable X1({{0.03f, 0.3f, 0.0f, 190.0f, 3.01f}, {0.2f, 0.3f, 0.1f, 180.0f, 7.01f}}, 4);
    const std::vector<float> before = X1.v;
    PeakTable X2({}, 4), Y2({}, 4);
    Lines copied;
    std::vector<float> X1_after_copy, X2_after_copy, X1_after_none, Y2_after_none;
    const HolvaRun r = with_listings([&] {
        copied = test::holva::lis2_of([&] { OCCUPA(process_crystal(), true, X1.table(), X2.table(), 2); });
        X1_after_copy = X1.v;
        X2_after_copy = X2.v;
        OCCUPA(process_crystal(), false, X1.table(), Y2.table(), 0);
        X1_after_none = X1.v;
        Y2_after_none = Y2.v;
        // more peaks than the tables hold is the caller's fault, stopped before anything is written
        OCCUPA(process_crystal(), false, X1.table(), Y2.table(), 5);
    });
    EXPECT_EQ(X1_after_copy, before);
    EXPECT_EQ(std::vector<float>(X2_after_copy.begin(), X2_after_copy.begin() + 10),
              std::vector<float>(before.begin(), before.begin() + 10));
    EXPECT_TRUE(copied.empty()) << test::holva::joined_lines(copied);
    EXPECT_EQ(X1_after_none, before);
    EXPECT_EQ(Y2_after_none, std::vector<float>(20, -7.0f));
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(test::holva::any_holds(r.console, "OCCUPA")) << test::holva::joined_lines(r.console);
    EXPECT_EQ(X1.v, before);
}

// ---- one-atom start sets ---------------------------------------------------------------------------

struct StartSets {
    std::vector<float> X = std::vector<float>(static_cast<std::size_t>(kPassSetRows * kPassSets), 0.0f);
    int32_t NSETSX = -1;
    float operator()(int row, int set) const { return X[static_cast<std::size_t>(kPassSetRows * (set - 1) + row - 1)]; }
    // The height of each set, in rank order (the peak's height is its y coordinate here).
    std::vector<float> ys() const {
        std::vector<float> y;
        for (int s = 1; s <= NSETSX; ++s) y.push_back((*this)(2, s));
        return y;
    }
};

StartSets start_sets(std::vector<Peak> peaks, int32_t NP, float PLIM, float HEAVYN) {
    PATDAT.PLIM = PLIM;
    PATDAT.PATAD = 25.0f;
    ELEMA.HEAVYN = HEAVYN;
    PeakTable XP(peaks, 150);
    StartSets s;
    POS1S(XP.table(), NP, FSpan2<float>(s.X.data(), kPassSetRows, kPassSets), s.NSETSX, PATDAT, ELEMA);
    return s;
}

// Peaks tagged by their y = their height / 1000, so the order of the sets shows which peaks entered.
std::vector<Peak> tagged(const std::vector<std::pair<float, float>>& height_weight) {
    std::vector<Peak> p;
    for (auto [h, w] : height_weight) p.push_back({0.1f, h / 1000.0f, 0.3f, h, w});
    return p;
}

std::vector<float> tags(const std::vector<float>& heights) {
    std::vector<float> t;
    for (float h : heights) t.push_back(h / 1000.0f);
    return t;
}

TEST(OneAtomStarts, HeightLimitAfterTheFirstWholeAtom) {
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> peaks;  // height, weight
        float HEAVYN;
        std::vector<float> kept;  // heights of the sets, in rank order
    };
    // PLIM 100, PATAD 25
    const std::vector<Case> cases = {
        {"first whole peak 150 lowers the limit to 87.5; 87.5 still enters, 87.4 ends the scan",
         {{150, 1}, {120, 1}, {87.5f, 1}, {87.4f, 1}, {95, 1}}, 2.0f, {150, 120, 87.5f}},
        {"first whole peak 250 leaves the limit at 100 (halfway is 137.5)",
         {{250, 1}, {100, 1}, {99.9f, 1}, {140, 1}}, 2.0f, {250, 100}},
        {"half atoms only with HEAVYN 2: every peak whatever its height",
         {{90, 0.5f}, {60, 0.5f}, {40, 0.5f}, {30, 0.5f}}, 2.0f, {90, 60, 40, 30}},
        {"a peak for more than the heavy-atom content is passed over; a half atom that is the whole content "
         "ends the search for a limit",
         {{200, 1}, {150, 0.5f}, {120, 0.5f}, {80, 0.5f}, {110, 0.5f}}, 0.5f, {150, 120}},
        {"once the limit holds, a low peak ends the scan even when its weight would pass it over",
         {{150, 1}, {80, 3}, {140, 1}}, 2.0f, {150}},
        {"the weight decides before the height: 0.5 at 300 ranks after 1.0 at 60",
         {{300, 0.5f}, {60, 1}}, 2.0f, {60, 300}},
        {"no qualifying peak", {{300, 3}, {200, 2.001f}}, 2.0f, {}},
    };
    for (const Case& c : cases) {
        reset_process_state();
        const StartSets s = start_sets(tagged(c.peaks), static_cast<int32_t>(c.peaks.size()), 100.0f, c.HEAVYN);
        EXPECT_EQ(s.ys(), tags(c.kept)) << c.what;
    }
}

TEST(OneAtomStarts, SetLayout) {
    const StartSets s = start_sets({{0.11f, 0.22f, 0.33f, 150.0f, 0.5f}, {0.4f, 0.5f, 0.6f, 140.0f, 1.0f}}, 2, 100.0f, 2.0f);
    ASSERT_EQ(s.NSETSX, 2);
    // the whole atom ranks first: 140 + 30154 against 150 + 15077
    const std::vector<std::vector<float>> want = {{0.4f, 0.5f, 0.6f, 1.0f, 1.0f, 1.0f, 30294.0f},
                                                  {0.11f, 0.22f, 0.33f, 0.5f, 1.0f, 0.5f, 15227.0f}};
    for (int set = 1; set <= 2; ++set) {
        const std::vector<float>& w = want[static_cast<std::size_t>(set - 1)];
        for (int row = 1; row <= 4; ++row) EXPECT_EQ(s(row, set), w[static_cast<std::size_t>(row - 1)]) << set << ", " << row;
        for (int row = 5; row <= 80; ++row) EXPECT_EQ(s(row, set), 0.0f) << set << ", " << row;
        EXPECT_EQ(s(81, set), w[4]) << "one atom";
        EXPECT_EQ(s(82, set), w[5]) << "the weight again";
        EXPECT_EQ(s(83, set), w[6]) << "the ranking key";
        EXPECT_EQ(s(84, set), 0.0f);
        EXPECT_EQ(s(85, set), 0.0f);
    }
}

// More than 30 qualifying peaks: the 30 highest keys stay, a later peak as high as the lowest kept
// takes its place, and of equal keys the earlier ranks first.
TEST(OneAtomStarts, BoundedRankedTable) {
    std::vector<std::pair<float, float>> peaks;
    for (int k = 0; k < 30; ++k) peaks.emplace_back(100.0f - static_cast<float>(k), 0.5f);  // 100 .. 71
    peaks[6].first = peaks[5].first;                                                          // 95 twice
    peaks.emplace_back(60.0f, 0.5f);   // below the lowest: dropped
    peaks.emplace_back(71.0f, 0.5f);   // equal to the lowest: replaces it
    std::vector<Peak> p = tagged(peaks);
    p[6].x = 0.7f;   // the second 95
    p[31].x = 0.9f;  // the later 71
    const StartSets s = start_sets(p, static_cast<int32_t>(p.size()), 100.0f, 2.0f);
    ASSERT_EQ(s.NSETSX, 30);
    EXPECT_EQ(s(2, 6), 0.095f);
    EXPECT_EQ(s(1, 6), 0.1f) << "the earlier of two equal keys first";
    EXPECT_EQ(s(1, 7), 0.7f);
    EXPECT_EQ(s(2, 30), 0.071f);
    EXPECT_EQ(s(1, 30), 0.9f) << "the later peak of the lowest key took its place";
    EXPECT_EQ(s(2, 29), 0.072f);
}

// In P1 the driver offers only the first peak.
TEST(OneAtomStarts, OnlyTheFirstPeakOffered) {
    const std::vector<Peak> p = tagged({{200, 1}, {190, 1}});
    EXPECT_EQ(start_sets(p, 1, 100.0f, 2.0f).ys(), tags({200}));
    EXPECT_EQ(start_sets(p, 1, 100.0f, 0.5f).NSETSX, 0) << "a first peak of weight at or above HEAVYN + 0.001";
}

// The names of the peak tables reach their rows: the height (the key the peaks are ranked by) in
// row 4; the multiplicity factor, or in the P1 method the vector's number, in row 5. A table of
// another row count is refused where the view is made.
TEST(SearchPeakTable, EveryNameReachesItsRow) {
    FArray<float, kSearchPeakValues, 3> XP;
    for (int n = 1; n <= 3; ++n)
        for (int r = 1; r <= kSearchPeakValues; ++r) XP(r, n) = static_cast<float>(10 * n + r);
    const ConstSearchPeaks peaks(XP);
    for (int n = 1; n <= 3; ++n) {
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(peaks.coord(i, n), static_cast<float>(10 * n + i));
        EXPECT_EQ(peaks.height(n), static_cast<float>(10 * n + 4));
        EXPECT_EQ(peaks.multiplicity(n), static_cast<float>(10 * n + 5));
        EXPECT_EQ(peaks.vector_code(n), peaks.multiplicity(n)) << "one row, two stages";
        EXPECT_EQ(peaks.peak(n)(kSearchPeakHeightRow), peaks.height(n));
        EXPECT_EQ(peaks.peak(n)(kSearchPeakFactorRow), peaks.multiplicity(n));
    }
    SearchPeaks(XP).height(2) = -1.0f;
    EXPECT_EQ(XP(4, 2), -1.0f);
    FArray<float, 4, 3> four;
    EXPECT_THROW(ConstSearchPeaks(FSpan2<const float>(four.flat(), 4)), InternalError);
}

}  // namespace
}  // namespace tormex::search_peaks_test
