// The limit heights of the heavy-atom set search: the first call's fraction from the peak list,
// the self- and cross-vector limits of a pass, the peaks that reach the limit, and the report of
// changed values only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "search_listing_support.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/limit_values.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::limit_values_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The state and the type symbols a run hands to every call; every test starts with fresh ones.
TORMEX_SAVED_LOCAL(LimitValueState, limits);
TORMEX_SAVED_LOCAL(ElembRecord, ELEMB);

using test::holva::HolvaRun;
using test::holva::Lines;

struct Type {
    const char* symbol;
    int32_t Z;
};

// The heavy-atom table and the stored-map constants of a run: types by falling Z, the first
// `heavy` of them heavy and all of these taking part.
void set_types(const std::vector<Type>& types, int32_t heavy, float HEAVYN, float SCPAT, float PLIM) {
    ELEMA.NELMS = static_cast<int32_t>(types.size());
    for (std::size_t t = 0; t < types.size(); ++t) {
        ELEMA.NCELLZ(t + 1) = types[t].Z;
        ELEMB.ACELTY(t + 1) = types[t].symbol;
    }
    ELEMA.LTHEAV = heavy;
    ELEMA.LTHV = heavy;
    ELEMA.LT1 = 0;
    ELEMA.HEAVYN = HEAVYN;
    PATDAT.PATAD = 25.0f;
    PATDAT.SCPAT = SCPAT;
    PATDAT.PLIM = PLIM;
}

// Peaks of the given heights and multiplicity factors, 5 values each.
struct Peaks {
    std::vector<float> v;
    Peaks(const std::vector<float>& heights, const std::vector<float>& factors) {
        for (std::size_t n = 0; n < heights.size(); ++n) {
            v.insert(v.end(), {0.1f, 0.2f, 0.3f, heights[n], n < factors.size() ? factors[n] : 1.0f});
        }
    }
    FSpan2<const float> table() const { return FSpan2<const float>(v.data(), 5, static_cast<int>(v.size() / 5)); }
    int32_t count() const { return static_cast<int32_t>(v.size() / 5); }
};

HolvaRun with_listings(const std::function<void()>& body) { return test::holva::run_with_listings(body); }

float fracin() { return SYSTA.key_real(KeyWord::FRACIN); }

// Direct interpretation of the Patterson peaks: Hg and Cl heavy, carbon light, two heavy atoms
// (at least 11 peaks make up the atoms of the walk). The 11th peak, 30.6, is below the first
// limit 25 + 1.25 x 0.4 x 13.6 = 31.8 and becomes PLIM; the fraction 0.8 (30.6 - 25) / 13.6 follows.
TEST(LimitValues, FirstCallFractionFromThePeaksAndItsLimits) {
    test::TempWorkDir dir;
    set_types({{"HG", 80}, {"CL", 17}, {"C", 6}}, 2, 2.0f, 0.01f, 26.0f);
    SYSTC.set(RunSwitch::P1METH, true);
    // the fifth values are vector numbers + 0.01: each counts as one atom
    const Peaks peaks({90, 80, 70, 60, 55, 50, 45, 40, 35, 32, 30.6f, 30, 29}, {2.01f, 3.01f, 4.01f, 5.01f, 6.01f, 7.01f,
                                                                                 8.01f, 9.01f, 10.01f, 11.01f, 12.01f,
                                                                                 13.01f, 14.01f});
    int32_t NP3 = -1;
    const HolvaRun r = with_listings([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT, ELEMA); });
    ASSERT_EQ(r.status, 0) << test::holva::joined_lines(r.console);

    const float FRAC = 0.8f * 5.6f / 13.6f;
    EXPECT_NEAR(fracin(), FRAC, 1e-6f) << "FRACIN was 0 and takes the fraction";
    // self vectors with the heaviest type: 25 + 1.25 FRAC 0.01 Z(1) Z(i)
    EXPECT_NEAR(PATDAT.PLIMS(1), 51.35294f, 2e-4f);
    EXPECT_NEAR(PATDAT.PLIMS(2), 30.6f, 2e-4f);
    EXPECT_NEAR(PATDAT.PLIMS(3), 26.97647f, 2e-4f) << "a light type still has a self-vector limit";
    EXPECT_NEAR(PATDAT.PLIMC(1, 1), 46.08235f, 2e-4f);
    EXPECT_NEAR(PATDAT.PLIMC(1, 2), 29.48f, 2e-4f);
    EXPECT_EQ(PATDAT.PLIMC(2, 1), PATDAT.PLIMC(1, 2));
    EXPECT_NEAR(PATDAT.PLIMC(2, 2), 25.95200f, 2e-4f);
    for (auto [i, j] : std::vector<std::pair<int, int>>{{1, 3}, {3, 1}, {2, 3}, {3, 3}, {4, 4}, {10, 10}})
        EXPECT_EQ(PATDAT.PLIMC(i, j), -1.0f) << "no limit for the pair " << i << ", " << j;
    EXPECT_EQ(PATDAT.PLIM, PATDAT.PLIMC(2, 2)) << "the lowest limit computed";
    EXPECT_TRUE(NP3 == 10 || NP3 == 11) << "the cut lies at the walk's own peak, 30.6: " << NP3;

    const Lines want = {"",
                        " Limit P(Patterson) = 0.33 x P(theoretical)",
                        " Limit value selfvector  of atoms  HG      51.4",
                        " Limit value crossvector of atoms  HG HG   46.1",
                        " Limit value crossvector of atoms  HG CL   29.5",
                        " Limit value selfvector  of atoms  CL      30.6",
                        " Limit value crossvector of atoms  CL CL   26.0",
                        " Limit value selfvector  of atoms  C       27.0"};
    EXPECT_EQ(r.lis2, want);
}

// With the symmetry map the first limit comes from the lightest heavy pair with the fraction 0.3,
// and a walk that ends on a lower peak cannot give less than 0.3. A peak on a special position
// counts as the fraction of an atom that it stands for, a factor above 1 as one atom; the walk
// never takes PLIM below its value on entry.
TEST(LimitValues, FirstCallWalkWithTheSymmetryMap) {
    struct Case {
        const char* what;
        float plim_in;
        std::vector<float> factors;  // of the peaks 90, 80, 70, 60, 55, 50, 45, 43, 41, 39
        float plim;                  // PLIM after the call, before the limits of the types lower it
        float frac;
    };
    // HEAVYN 2: ATSMIN 8 atoms. Expected lightest heavy pair 25 + 0.1 x 17 x 17 = 53.9; first
    // limit 25 + 28.9 x 0.375 = 35.8375.
    const std::vector<Case> cases = {
        {"the walk's peak is above the first limit", 30.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 35.8375f, 0.3f},
        {"a high PLIM on entry is kept, the fraction follows it", 50.0f, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 50.0f,
         0.8f * 25.0f / 28.9f},
    };
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        set_types({{"HG", 80}, {"CL", 17}}, 2, 2.0f, 0.1f, c.plim_in);
        const Peaks peaks({90, 80, 70, 60, 55, 50, 45, 43, 41, 39}, c.factors);
        int32_t NP3 = 0;
        // FRACIN left at a value that neither side touches, so PLIMS follows the walk's fraction
        SYSTA.set_key_real(KeyWord::FRACIN, 0.01f);
        ASSERT_EQ(with_listings([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT,
                                             ELEMA); }).status, 0);
        EXPECT_NEAR(PATDAT.PLIMS(2) - 25.0f, 1.25f * c.frac * 28.9f, 2e-4f) << c.what;
        EXPECT_EQ(fracin(), 0.01f) << c.what << ": FRACIN of exactly 0.01 is neither read nor written";
        EXPECT_NEAR(PATDAT.PLIM, std::min(c.plim, PATDAT.PLIMC(2, 2)), 2e-4f) << c.what;
    }
}

// Which peaks the walk counts shows in PLIM when the walk ends below the first limit and the
// fraction is raised back to 0.3 (P1 method: first limit 25 + 0.5 x 13.6 = 31.8).
TEST(LimitValues, WalkCountsAtomsByTheirMultiplicityFactors) {
    struct Case {
        const char* what;
        std::vector<float> factors;
        float frac;  // 0.8 (height of the walk's last peak - 25) / 13.6
    };
    // heights 60 .. of the peaks; the walk stops where 11 atoms are reached
    const std::vector<float> heights = {60, 55, 50, 45, 40, 36, 34, 33.5f, 33, 32.5f, 31.5f, 31, 30.5f, 30, 29.5f};
    const std::vector<float> whole(15, 1.0f);
    std::vector<float> halves = whole;
    halves[0] = halves[1] = 0.5f;  // two half atoms: the walk goes one peak further
    std::vector<float> above_one = whole;
    above_one[0] = 3.0f;  // counts as 1
    const std::vector<Case> cases = {{"whole atoms: peak 11", whole, 0.8f * 6.5f / 13.6f},
                                     {"two half atoms: peak 12", halves, 0.8f * 6.0f / 13.6f},
                                     {"a factor above 1 counts 1", above_one, 0.8f * 6.5f / 13.6f}};
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        set_types({{"HG", 80}, {"CL", 17}, {"C", 6}}, 2, 2.0f, 0.01f, 26.0f);
        SYSTC.set(RunSwitch::P1METH, true);
        const Peaks peaks(heights, c.factors);
        int32_t NP3 = 0;
        ASSERT_EQ(with_listings([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT,
                                             ELEMA); }).status, 0);
        EXPECT_NEAR(fracin(), c.frac, 1e-6f) << c.what;
    }
    // fewer atoms than the walk needs: PLIM stays at the first limit, the fraction at 0.8 x 0.5
    reset_process_state();
    test::TempWorkDir dir;
    set_types({{"HG", 80}, {"CL", 17}, {"C", 6}}, 2, 2.0f, 0.01f, 26.0f);
    SYSTC.set(RunSwitch::P1METH, true);
    const Peaks few({60, 55, 50}, {});
    int32_t NP3 = 0;
    ASSERT_EQ(with_listings([&] { PATHLI(limits, ELEMB, few.table(), few.count(), NP3, PATDAT, ELEMA); }).status, 0);
    EXPECT_NEAR(fracin(), 0.4f, 1e-6f);
    EXPECT_EQ(NP3, 3);
}

// The search list ends before the first peak below the self-vector limit of the lightest type
// taking part; the first peak always stays.
TEST(LimitValues, PeaksThatReachTheLimit) {
    struct Case {
        const char* what;
        std::vector<float> heights;
        int32_t NP3;
    };
    // FRACIN 0.5: PLIMS(CL) = 25 + 1.25 x 0.5 x 0.1 x 289 = 43.0625
    const std::vector<Case> cases = {
        {"no peak", {}, 0},
        {"one peak below the limit", {30}, 1},
        {"first below at 4, a higher one after it", {90, 50, 43.1f, 43.0f, 60}, 3},
        {"a peak at the limit stays", {90, 43.0625f, 43.0625f}, 3},
        {"all above", {90, 80, 70}, 3},
        {"second below", {44, 20, 90}, 1},
    };
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        set_types({{"HG", 80}, {"CL", 17}, {"C", 6}}, 2, 2.0f, 0.1f, 30.0f);
        SYSTA.set_key_real(KeyWord::FRACIN, 0.5f);
        const Peaks peaks(c.heights, {});
        int32_t NP3 = -1;
        ASSERT_EQ(with_listings([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT,
                                             ELEMA); }).status, 0);
        EXPECT_EQ(PATDAT.PLIMS(2), 43.0625f) << c.what;
        EXPECT_EQ(NP3, c.NP3) << c.what;
    }
}

// A later pass that searches the types after the heaviest group (LT1 = 2, LTHV = 4) keeps the
// self-vector limits of types 1 and 2 and computes only the pairs with a type after LT1; the
// report shows only what changed. A second call with the same inputs reports nothing.
TEST(LimitValues, LaterPassRecomputesOnlyTheLighterTypes) {
    test::TempWorkDir dir;
    // types U 92, HG 80, BR 35, CL 17 heavy, O 8 light; SCPAT 0.01
    set_types({{"U", 92}, {"HG", 80}, {"BR", 35}, {"CL", 17}, {"O", 8}}, 4, 4.0f, 0.01f, 30.0f);
    SYSTA.set_key_real(KeyWord::FRACIN, 0.5f);
    const Peaks peaks({200, 150, 100}, {});
    int32_t NP3 = 0;
    Lines first, later, again;
    float plims1 = 0, plims2 = 0, plim = 0;
    const HolvaRun r = with_listings([&] {
        first = test::holva::lis2_of([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT, ELEMA); });
        plims1 = PATDAT.PLIMS(1);
        plims2 = PATDAT.PLIMS(2);
        plim = PATDAT.PLIM;
        ELEMA.LT1 = 2;
        SYSTA.set_key_real(KeyWord::FRACIN, 0.4f);
        later = test::holva::lis2_of([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT, ELEMA); });
        again = test::holva::lis2_of([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT, ELEMA); });
    });
    ASSERT_EQ(r.status, 0) << test::holva::joined_lines(r.console);
    EXPECT_EQ(first.size(), 2u + 5u + 10u) << test::holva::joined_lines(first);

    EXPECT_EQ(PATDAT.PLIMS(1), plims1) << "type 1 is not recomputed with the new fraction";
    EXPECT_EQ(PATDAT.PLIMS(2), plims2);
    EXPECT_FLOAT_EQ(PATDAT.PLIMS(3), 25.0f + 0.5f * 0.01f * 35 * 35);
    EXPECT_FLOAT_EQ(PATDAT.PLIMS(5), 25.0f + 0.5f * 0.01f * 8 * 8) << "the light type has a self limit";
    for (auto [i, j] : std::vector<std::pair<int, int>>{{1, 1}, {1, 2}, {2, 1}, {2, 2}, {1, 5}, {5, 5}})
        EXPECT_EQ(PATDAT.PLIMC(i, j), -1.0f) << i << ", " << j;
    const std::vector<std::pair<int, int>> computed = {{1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 3}, {3, 4}, {4, 4}};
    for (auto [i, j] : computed) {
        EXPECT_FLOAT_EQ(PATDAT.PLIMC(i, j), 25.0f + 0.4f * 0.01f * static_cast<float>(ELEMA.NCELLZ(i) * ELEMA.NCELLZ(j)))
            << i << ", " << j;
        EXPECT_EQ(PATDAT.PLIMC(j, i), PATDAT.PLIMC(i, j));
    }
    EXPECT_LE(PATDAT.PLIM, plim) << "PLIM only falls after the first call";
    const Lines want = {"",
                        " Limit P(Patterson) = 0.40 x P(theoretical)",
                        " Limit value crossvector of atoms  U  BR   37.9",
                        " Limit value crossvector of atoms  U  CL   31.3",
                        " Limit value crossvector of atoms  HG BR   36.2",
                        " Limit value crossvector of atoms  HG CL   30.4",
                        " Limit value selfvector  of atoms  BR      31.1",
                        " Limit value crossvector of atoms  BR BR   29.9",
                        " Limit value crossvector of atoms  BR CL   27.4",
                        " Limit value selfvector  of atoms  CL      26.4",
                        " Limit value crossvector of atoms  CL CL   26.2",
                        " Limit value selfvector  of atoms  O       25.3"};
    EXPECT_EQ(later, want);
    EXPECT_TRUE(again.empty()) << "unchanged inputs report nothing: " << test::holva::joined_lines(again);
}

// The fraction and the reported values belong to a run: the next run, with records and a state of
// its own, gives the first run's figures from the same inputs and reports them again.
TEST(LimitValues, SecondRunStartsFromTheFirstRunsFigures) {
    test::TempWorkDir dir;
    const Peaks peaks({90, 80, 70, 60, 55, 50, 45, 40, 35, 32, 30.6f, 30, 29}, {});
    struct Figures {
        float fracin, plim, plims1, plimc12;
        Lines lis2;
    };
    // a run as far as the limits: its records set afresh, then the first call
    auto run = [&] {
        set_types({{"HG", 80}, {"CL", 17}, {"C", 6}}, 2, 2.0f, 0.01f, 26.0f);
        SYSTC.set(RunSwitch::P1METH, true);
        SYSTA.set_key_real(KeyWord::FRACIN, 0.0f);
        int32_t NP3 = 0;
        const Lines l = test::holva::lis2_of([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT,
                                                          ELEMA); });
        return Figures{fracin(), PATDAT.PLIM, PATDAT.PLIMS(1), PATDAT.PLIMC(1, 2), l};
    };
    Figures first, carried, second;
    const HolvaRun r = with_listings([&] {
        first = run();
        // within the same run the first call's fraction stays and nothing is reported again
        carried = run();
        test::holva::fresh_run_records();  // what every run has: its records afresh
        limits = LimitValueState{};        // and a state of its own
        second = run();
    });
    ASSERT_EQ(r.status, 0) << test::holva::joined_lines(r.console);
    EXPECT_FALSE(first.lis2.empty());
    EXPECT_TRUE(carried.lis2.empty()) << test::holva::joined_lines(carried.lis2);
    EXPECT_EQ(second.fracin, first.fracin);
    EXPECT_EQ(second.plim, first.plim);
    EXPECT_EQ(second.plims1, first.plims1);
    EXPECT_EQ(second.plimc12, first.plimc12);
    EXPECT_EQ(second.lis2, first.lis2);
}

// No expected height above the offset: the run ends with a message instead of dividing by zero.
TEST(LimitValues, NoScaleEndsTheRun) {
    test::TempWorkDir dir;
    set_types({{"HG", 80}, {"C", 6}}, 1, 1.0f, 0.0f, 30.0f);
    const Peaks peaks({200, 150}, {});
    int32_t NP3 = 0;
    const HolvaRun r = with_listings([&] { PATHLI(limits, ELEMB, peaks.table(), peaks.count(), NP3, PATDAT, ELEMA); });
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(test::holva::any_holds(r.console, "No positive Patterson height scale")) << test::holva::joined_lines(r.console);
}

}  // namespace
}  // namespace tormex::limit_values_test
