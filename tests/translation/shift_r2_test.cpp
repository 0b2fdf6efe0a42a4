// The R2 test of shift vectors: R2 against the whole placed fragment summed atom by atom, the
// pairing of the expanded column's items with the reflection store, the caps, the limit and
// figure of merit, the lowest R2 of the search, empty passes and a column longer than the store.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <set>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/shared_records.hpp"
#include "fragment_data_support.hpp"
#include "pass_test_support.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "translation/shift_r2.hpp"
#include "translation/translation_records.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::shift_r2_test {
namespace {

using namespace test;
using namespace test::translation;

// The normalisation and limits of the pass.
struct Scaling {
    float SCX = 1.0f;
    float BOVX = 0.0f;
    float EMIN = 0.0f;
    float SMAX = 2.0f;
    float SF2 = 1.0f;
};

void set_scaling(const Scaling& s) {
    kimbra_run().COTRA.SCX = s.SCX;
    kimbra_run().COTRA.BOVX = s.BOVX;
    kimbra_run().COTRA.EMIN = s.EMIN;
    kimbra_run().COTRA.SMAX = s.SMAX;
}

// R2 of the fragment placed at T, summed in double precision over the reflections that are
// calculated, within SMAX and not below EMIN.
double reference_r2(const std::vector<Index3>& refl, const std::vector<float>& fobs, const std::set<std::size_t>& skipped,
                    const std::vector<Atom>& frag, const Scaling& sc, const Vec3f& T) {
    double num = 0.0;
    double den = 0.0;
    for (std::size_t n = 0; n < refl.size(); ++n) {
        if (skipped.count(n)) continue;
        const double s2 = stl2(refl[n]);
        if (std::sqrt(s2) > sc.SMAX) continue;
        const double norm = std::exp(sc.BOVX * s2) / std::sqrt(double(CRYSA.ALATT) * sc.SF2);
        const double eo = std::min(sc.SCX * fobs[n] * norm, 3.0);
        if (eo < sc.EMIN) continue;
        const double ec2 = std::min(std::norm(placed_factor(refl[n], frag, T)) * norm * norm, 9.0);
        num += (eo * eo - ec2) * (eo * eo - ec2);
        den += eo * eo * eo * eo;
    }
    return num / den;
}

// The R2 test as KIMBRA calls it, with what it leaves behind.
struct R2Run {
    PassRun run;
    Sedel2 SEDEL2;
    int32_t kstat15 = 0;
    bool binfc2_left = true;
    std::vector<double> reference;
};

const std::vector<Atom> kFragment = {
    {"C1", 0.11f, 0.07f, 0.21f}, {"C2", 0.23f, 0.12f, 0.17f}, {"O3", 0.05f, 0.19f, 0.31f}, {"N4", 0.18f, 0.02f, 0.09f}};

// The intensity of the moved copies reads its copies without a check of each: with views of
// exactly NSYMM copies on the heap (where the test build's address checks see every word beyond)
// it gives the sum written out, for every kind of centre; a count beyond any view is refused.
TEST(ShiftR2, ShiftedIntensityStaysWithinItsCopies) {
    const Vec3f T = {0.13f, -0.41f, 0.77f};
    for (const int32_t NSYMM : {1, 2, 4}) {
        std::vector<float> amplitude, phase, hkl;
        for (int32_t s = 1; s <= NSYMM; ++s) {
            amplitude.push_back(1.5f * static_cast<float>(s));
            phase.push_back(-40.0f + 77.0f * static_cast<float>(s));
            for (const float h : {static_cast<float>(s), static_cast<float>(2 - s), static_cast<float>(3 * s - 5)}) {
                hkl.push_back(h);
            }
        }
        const FSpan<const float> E(amplitude.data(), NSYMM), P(phase.data(), NSYMM);
        const FSpan2<const float> H(hkl.data(), 3, NSYMM);
        for (const int32_t ICENT : {0, 1, 2}) {
            double a = 0.0, b = 0.0;
            for (int32_t s = 0; s < NSYMM; ++s) {
                const double hT = hkl[3 * s] * T(1) + hkl[3 * s + 1] * T(2) + hkl[3 * s + 2] * T(3);
                const double phi = (360.0 * hT + phase[static_cast<std::size_t>(s)]) * M_PI / 180.0;
                a += amplitude[static_cast<std::size_t>(s)] * std::cos(phi);
                if (ICENT == 1) b += amplitude[static_cast<std::size_t>(s)] * std::sin(phi);
            }
            if (ICENT == 2) a *= 2.0;
            EXPECT_NEAR(shifted_intensity(E, P, H, NSYMM, ICENT, T), a * a + b * b, 1e-3 * (1.0 + a * a + b * b))
                << NSYMM << " copies, ICENT " << ICENT;
        }
        EXPECT_THROW(shifted_intensity(E, P, H, NSYMM + 1, 1, T), InternalError);
        EXPECT_THROW(shifted_intensity(E, P, FSpan2<const float>(hkl.data(), 2, NSYMM), NSYMM, 1, T), InternalError);
    }
}

TEST(ShiftR2, AgreesWithTheWholePlacedFragmentSummedAtomByAtom) {
    // A fragment placed at T0 gives the observed amplitudes (with some noise); the R2 of every
    // shift must be that of the whole structure computed atom by atom, in a group with a screw
    // axis and in a centrosymmetric one (the repeats of (0 k 0) and (h 0 l) included).
    const Vec3f T0 = {0.31f, 0.0f, 0.27f};
    const std::vector<Vec3f> shifts = {{0.05f, 0.4f, 0.1f}, {0.31f, 0.0f, 0.27f}, {0.2f, 0.3f, 0.6f}, {0.7f, 0.1f, 0.4f},
                                       {0.33f, 0.0f, 0.25f}, {0.9f, 0.5f, 0.1f}, {0.45f, 0.25f, 0.75f}, {0.6f, 0.6f, 0.6f},
                                       {0.12f, 0.85f, 0.33f}, {0.5f, 0.5f, 0.5f}};
    for (const char* spgr : {"P 21", "P 21/C"}) {
        SCOPED_TRACE(spgr);
        TempWorkDir dir;
        const std::vector<Index3> refl = some_reflections();
        const std::set<std::size_t> skipped = {2, 17, 40};
        Scaling sc;
        sc.SCX = 1.3f;
        sc.BOVX = 1.5f;
        sc.EMIN = 0.5f;
        sc.SMAX = 0.22f;
        R2Run r;
        r.run = run_pass("8.5 9.5 10.5 90 97 90", spgr, "4", "", [&] {
            sc.SF2 = static_cast<float>(CRYSA.ICENT * CRYSA.NSYMM * kFragment.size());
            std::vector<float> fobs;
            std::vector<std::vector<float>> items;
            for (std::size_t n = 0; n < refl.size(); ++n) {
                const double s2 = stl2(refl[n]);
                const double noise = 1.0 + 0.15 * std::sin(1.7 * double(n));
                fobs.push_back(static_cast<float>(std::abs(placed_factor(refl[n], kFragment, T0)) * std::exp(-sc.BOVX * s2) /
                                                  sc.SCX * noise));
                items.push_back(binfc2_item(refl[n], kFragment, sc.SF2, skipped.count(n) == 0));
            }
            // an item left out still pairs the next one with its own reflection: the one after a
            // skipped item is made far too strong if it were paired with the skipped one's place
            fobs[2] = 1000.0f;
            fill_store(refl, fobs);
            write_binfc2(items);
            set_scaling(sc);
            std::vector<Peak> peaks;
            for (const Vec3f& t : shifts) peaks.push_back({100, t(1), t(2), t(3)});
            set_peaks(peaks);
            for (const Vec3f& t : shifts) r.reference.push_back(reference_r2(refl, fobs, skipped, kFragment, sc, t));
            entry_R2KIMB(kimbra_run(), r.SEDEL2);
            r.kstat15 = SYSTA.kstat(StatusWord::IR2MIN);
        });
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_FALSE(file_exists("binfc2")) << "deleted after the test";
        std::vector<float> r2;
        for (int i = 1; i <= 10; ++i) {
            const float marked = r.SEDEL2(i, ShiftR2Column::r2);
            const float v = marked > kR2Mark ? marked - kR2Mark : marked;
            r2.push_back(v);
            EXPECT_NEAR(v, r.reference[static_cast<std::size_t>(i - 1)], 1e-5)
                << "shift " << i;
        }
        // the placed fragment's own shift is the best, with Q2 = 1
        EXPECT_EQ(std::min_element(r2.begin(), r2.end()) - r2.begin(), 1);
        EXPECT_FLOAT_EQ(r.SEDEL2(2, ShiftR2Column::q2), 1.0f);
        EXPECT_EQ(r.kstat15, NINT(1000.0f * r2[1]));
        // ten shifts: the limit from the nine lowest marks the others above it
        const R2Ranking rank = rank_r2(FArray<float, 10>{r2[0], r2[1], r2[2], r2[3], r2[4], r2[5], r2[6], r2[7], r2[8], r2[9]}, 10);
        ASSERT_TRUE(rank.limited);
        int marked = 0;
        for (int i = 1; i <= 10; ++i) {
            const bool mark = r.SEDEL2(i, ShiftR2Column::r2) > kR2Mark;
            EXPECT_EQ(mark, r2[static_cast<std::size_t>(i - 1)] > rank.R2MAX) << "shift " << i;
            EXPECT_FLOAT_EQ(r.SEDEL2(i, ShiftR2Column::q2),
                            r2_figure_of_merit(r2[static_cast<std::size_t>(i - 1)], rank.R2MIN));
            marked += mark ? 1 : 0;
        }
        EXPECT_LE(marked, 1) << "at least the nine best stay";
        EXPECT_TRUE(holds(r.run.lis1, " Limitation for R2: max =")) << joined(r.run.lis1);
    }
}

// One strong reflection (observed E 5, calculated E^2 400) and one with no fragment
// contribution (observed E 1): R2 = (0 + 1) / (81 + 1) with both caps, nothing like it without.
std::vector<std::vector<float>> capped_items() {
    return {{1.0f, 1.0f, 0.0f, 10.0f, 0.0f, 10.0f, 0.0f}, {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}};
}

R2Run capped_run(int32_t npk, int32_t kstat_before, const Scaling& sc) {
    R2Run r;
    r.run = run_pass("8.5 9.5 10.5 90 97 90", "P 21", "2", "", [&] {
        fill_store({{1, 2, 3}, {2, 1, 1}}, {5.0f, 1.0f});
        write_binfc2(capped_items());
        set_scaling(sc);
        std::vector<Peak> peaks(static_cast<std::size_t>(npk), Peak{100, 0, 0, 0});
        set_peaks(peaks);
        SYSTA.kstat(StatusWord::IR2MIN) = kstat_before;
        entry_R2KIMB(kimbra_run(), r.SEDEL2);
        r.kstat15 = SYSTA.kstat(StatusWord::IR2MIN);
        r.binfc2_left = file_exists("binfc2");
    });
    return r;
}

TEST(ShiftR2, CapsAndTheLowestR2OfTheSearch) {
    struct Case {
        int32_t before;
        int32_t after;
    };
    // R2 = 1/82: 12 thousandths
    const Case cases[] = {{0, 12}, {-5, 12}, {30, 12}, {5, 5}, {12, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        TempWorkDir dir;
        const R2Run r = capped_run(1, c.before, Scaling{});
        ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
        EXPECT_NEAR(r.SEDEL2(1, ShiftR2Column::r2), 1.0f / 82.0f, 1e-6f);
        EXPECT_FLOAT_EQ(r.SEDEL2(1, ShiftR2Column::q2), 1.0f);
        EXPECT_EQ(r.kstat15, c.after);
        EXPECT_FALSE(r.binfc2_left);
    }
}

TEST(ShiftR2, TablesOfTheListings) {
    TempWorkDir dir;
    const R2Run r = capped_run(7, 0, Scaling{});
    ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
    const Lines table = {"", " R2 for all shift vectors", "  nr  R2    nr  R2    ......",
                         "   1 0.012   2 0.012   3 0.012   4 0.012   5 0.012", "   6 0.012   7 0.012"};
    for (const Lines* listing : {&r.run.lis1, &r.run.lis2}) {
        auto at = std::search(listing->begin(), listing->end(), table.begin(), table.end());
        EXPECT_NE(at, listing->end()) << joined(*listing);
    }
    EXPECT_TRUE(has(r.run.lis1, " Calculate  R2  values for all  shift vectors"));
    EXPECT_TRUE(has(r.run.lis1, " R2 used for output selection."));
    EXPECT_EQ(after(r.run.lis2, " R2 sorted increasing ...", 3),
              (Lines{"      R2        R2        R2        R2        R2", "     0.012     0.012     0.012     0.012     0.012",
                     "     0.012     0.012"}));
    EXPECT_EQ(after(r.run.lis2, " Average of    observed", 2), (Lines{" EOBS**2         5.0000", " EFS**2          4.5000 for first shift only"}));
    EXPECT_FALSE(holds(r.run.lis1, "Limitation for R2")) << "seven shifts: no limit";
    for (int i = 1; i <= 7; ++i) EXPECT_LT(r.SEDEL2(i, ShiftR2Column::r2), kR2Mark);
}

TEST(ShiftR2, APassWithoutShiftsOrAcceptedReflections) {
    Scaling strict;
    strict.EMIN = 3.5f;  // above the cap of the observed E: nothing is accepted
    struct Case {
        const char* what;
        int32_t npk;
        Scaling sc;
    };
    const Case cases[] = {{"no shift", 0, Scaling{}}, {"no accepted reflection", 3, strict}};
    for (const Case& c : cases) {
        for (int32_t before : {0, 250}) {
            SCOPED_TRACE(std::string(c.what) + ", lowest R2 before " + std::to_string(before));
            TempWorkDir dir;
            const R2Run r = capped_run(c.npk, before, c.sc);
            ASSERT_EQ(r.run.status, 0) << joined(r.run.console);
            EXPECT_EQ(r.kstat15, before) << "the lowest R2 of the search stays";
            for (int i = 1; i <= MAXSHF; ++i) {
                EXPECT_EQ(r.SEDEL2(i, ShiftR2Column::r2), 0.0f);
                EXPECT_EQ(r.SEDEL2(i, ShiftR2Column::q2), 0.0f);
            }
            EXPECT_EQ(after(r.run.lis1, " R2 for all shift vectors", 2),
                      (Lines{"  nr  R2    nr  R2    ......", " R2 used for output selection."}));
            EXPECT_EQ(has(r.run.lis1, " No reflection accepted: no R2 for the shift vectors"), c.npk > 0);
            EXPECT_FALSE(r.binfc2_left);
            EXPECT_FALSE(holds(r.run.lis2, "nan")) << joined(r.run.lis2);
        }
    }
}

TEST(ShiftR2, RankingLimitAndFigureOfMerit) {
    const FArray<float, 10> r2 = {0.30f, 0.10f, 0.20f, 0.25f, 0.15f, 0.35f, 0.40f, 0.45f, 0.50f, 0.90f};
    const R2Ranking ten = rank_r2(r2, 10);
    const float sorted[] = {0.10f, 0.15f, 0.20f, 0.25f, 0.30f, 0.35f, 0.40f, 0.45f, 0.50f, 0.90f};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(ten.SORTR2(i), sorted[i - 1]);
    EXPECT_EQ(ten.R2MIN, 0.10f);
    ASSERT_TRUE(ten.limited);
    // the nine lowest: mean 0.3, standard deviation sqrt(0.15 / 9)
    EXPECT_NEAR(ten.R2MAX, 0.5f + 2.0f * std::sqrt(0.15f / 9.0f), 2e-6f);
    const R2Ranking nine = rank_r2(r2, 9);
    EXPECT_FALSE(nine.limited) << "nine shifts: no limit";

    struct Case {
        float R2;
        float R2MIN;
        float Q2;
    };
    const Case cases[] = {
        {0.25f, 0.25f, 1.0f},                        // the lowest
        {0.25f + 0.9f * 0.75f, 0.25f, 0.0f},         // the zero of the figure
        {0.40f, 0.25f, 1.0f - 0.15f / 0.675f},       // between
        {9.0f, 0.25f, -9.99f},                       // far above: the lowest figure
        {1.0f, 1.0f, 1.0f},                          // no better than no fragment: the lowest keeps 1
        {1.2f, 1.0f, -9.99f},
        {1.3f, 1.3f, 1.0f},
        {1.4f, 1.3f, -9.99f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.R2) + " of " + std::to_string(c.R2MIN));
        EXPECT_NEAR(r2_figure_of_merit(c.R2, c.R2MIN), c.Q2, 2e-6f);
    }
}

TEST(ShiftR2, AnExpandedColumnLongerThanTheStoreEndsTheRun) {
    TempWorkDir dir;
    R2Run r;
    r.run = run_pass("8.5 9.5 10.5 90 97 90", "P 21", "2", "", [&] {
        fill_store({{1, 2, 3}}, {5.0f});
        write_binfc2(capped_items());
        set_scaling(Scaling{});
        set_peaks({{100, 0, 0, 0}});
        entry_R2KIMB(kimbra_run(), r.SEDEL2);
    });
    EXPECT_EQ(r.run.status, 1);
    EXPECT_TRUE(holds(r.run.lis1, "R2KIMB")) << joined(r.run.lis1);
    EXPECT_TRUE(holds(r.run.lis1, "ERROR NUMBER   -2")) << joined(r.run.lis1);
}

}  // namespace
}  // namespace tormex::shift_r2_test
