// The two evaluation stages of the figures of merit on small tables: the PSI0 sums against a
// direct reference in groups with and without phase shifts (also with rows that another solution
// holds out of step), the equivalents tried past a missing partner, special strongest
// reflections, the ten-hit rule, ties, the negative-quartet search (parity rule, odd 2L, the
// Laue-class switch), the quartet sums, too few quartets, and the figures of a perfect solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fom_fixtures.hpp"
#include "gelmor_fixtures.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/sine_table.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::fom_stages_test {
namespace {

using test::FomRow;
using test::FomWeak;
using test::Hkl;

int count_lines(const std::vector<std::string>& lines, const std::string& text) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

float table_cos(int32_t phi) { return static_cast<float>(SINCOS.ISCT(450 - phi)) / 1000.0f; }
float table_sin(int32_t phi) { return static_cast<float>(SINCOS.ISCT(phi)) / 1000.0f; }
// The length of (cos, sin) from the table: the quartet stage takes |E4| through it.
float table_norm(int32_t phi) {
    return std::sqrt(table_sin(phi) * table_sin(phi) + table_cos(phi) * table_cos(phi));
}

void load_p1_or_p21(bool p21) {
    if (p21) {
        test::load_gelmor_p21();
    } else {
        test::load_gelmor_p1();
    }
}

struct FomStages : test::ListingStageTest {
    static std::vector<std::string> lis1() {
        lis2();
        return test::file_records("lis1");
    }
};

// ---------------------------------------------------------------------------------------------
// PSI0

// Random tables in three groups: P1 (sine terms), P-1 (cosine terms only) and P4_1 (phase shifts
// of 90 and 270 degrees, so the phase of an equivalent's opposite must carry the opposite shift).
TEST_F(FomStages, Psi0SumsMatchADirectReference) {
    struct Group {
        const char* name;
        std::vector<std::string> ops;
        int icent, ilaue;
        bool centric_phases;
        int32_t box, nrows, nmarked;
    };
    const Group groups[] = {
        {"P1", {"x,y,z"}, 1, 1, false, 3, 100, 25},
        {"P-1", {"x,y,z"}, 2, 1, true, 3, 100, 25},
        {"P41", {"x,y,z", "-y,x,z+1/4", "-x,-y,z+1/2", "y,-x,z+3/4"}, 1, 4, false, 4, 60, 15},
    };
    for (const Group& g : groups) {
        SCOPED_TRACE(g.name);
        reset_process_state();
        test::TempWorkDir case_dir;
        test::open_listings();
        test::load_gelmor_group(g.ops, g.icent, g.ilaue, 3, 1);
        test::set_primitive_box(g.box, g.box, g.box);
        std::mt19937 rng(1234);
        std::uniform_int_distribution<int32_t> index(-g.box, g.box), deg(0, 359), coin(0, 1);
        std::uniform_real_distribution<float> e(0.5f, 3.0f);
        // Distinct reflections, no two of one orbit: the table rows (the first ones marked
        // strongest), then 12 weakest.
        std::set<Hkl> taken;
        std::vector<FomRow> rows;
        std::vector<FomWeak> weak;
        const int32_t nslots = 3;
        const std::size_t nrows = static_cast<std::size_t>(g.nrows);
        while (rows.size() < nrows || weak.size() < 12) {
            const Hkl h = {index(rng), index(rng), index(rng)};
            if (h == Hkl{0, 0, 0} || taken.count(h) != 0) continue;
            const int32_t H[3] = {h[0], h[1], h[2]};
            for (const test::Equivalent& q : test::equivalents_of(H)) {
                taken.insert({q.h[0], q.h[1], q.h[2]});
                taken.insert({-q.h[0], -q.h[1], -q.h[2]});
            }
            if (rows.size() < nrows) {
                std::vector<int32_t> phases;
                for (int32_t j = 0; j < nslots; ++j) phases.push_back(g.centric_phases ? 180 * coin(rng) : deg(rng));
                const bool marked = rows.size() < static_cast<std::size_t>(g.nmarked);
                rows.push_back({h, NINT(1000.0f * e(rng)) / 1000.0f, marked, phases});
            } else {
                weak.push_back({h});
            }
        }
        test::load_fom_table(rows, weak, nslots);
        // Slot 2 holds another reflection in row 5, slot 3 none in row 9: their terms are left out.
        const bool shifted_rows = std::string(g.name) == "P1";
        std::set<std::pair<int32_t, int32_t>> left_out;
        if (shifted_rows) {
            test::gelmor_run().DAFOPC.IREFN(5, 2) = 999;
            test::gelmor_run().DAFOPC.IREFN(9, 3) = 0;
            left_out = {{5, 2}, {9, 3}};
        }
        const test::Psi0Reference ref = test::psi0_reference(rows, weak, nslots, left_out);

        const int32_t NREL = psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE);
        int32_t hits = 0;
        for (std::size_t i = 0; i < weak.size(); ++i) {
            const int32_t w = static_cast<int32_t>(i) + 1;
            ASSERT_EQ(test::gelmor_run().DAFOPC.KARR(w), ref.hits[i]) << "weak " << w;
            hits += ref.hits[i];
            for (int32_t j = 1; j <= nslots; ++j) {
                const std::array<double, 4>& s = ref.sums[i][static_cast<std::size_t>(j - 1)];
                const double tol = 0.002 * s[2] + 1e-4;
                const double first = ref.hits[i] >= kPsi0MinHits ? std::hypot(s[0], s[1]) : s[0];
                EXPECT_NEAR(test::gelmor_run().DAFOPC.WEAKR(1, w, j), first, tol) << "weak " << w << " slot " << j;
                EXPECT_NEAR(test::gelmor_run().DAFOPC.WEAKR(2, w, j), s[1], tol) << "weak " << w << " slot " << j;
                EXPECT_NEAR(test::gelmor_run().DAFOPC.WEAKR(3, w, j), s[2], tol) << "weak " << w << " slot " << j;
                EXPECT_NEAR(test::gelmor_run().DAFOPC.WEAKR(4, w, j), s[3], tol) << "weak " << w << " slot " << j;
                if (g.centric_phases) {
                    EXPECT_EQ(test::gelmor_run().DAFOPC.WEAKR(2, w, j), 0.0f);
                }
            }
        }
        // Some weakest reflections take part in the figure (their first sum becomes the modulus).
        ASSERT_GT(*std::max_element(ref.hits.begin(), ref.hits.end()), kPsi0MinHits - 1);
        EXPECT_EQ(NREL, hits);
        // Every mark of a strongest reflection is gone.
        for (int32_t r = 1; r <= g.nrows; ++r) EXPECT_GT(test::gelmor_run().DAFOPC.ITAB25(kFomE, r, 1), 0) << r;
        const std::vector<std::string> l1 = lis1();
        EXPECT_EQ(count_lines(l1, " Rows holding another reflection than solution 1 (not used):    2"),
                  shifted_rows ? 1 : 0);
        const std::string took_part = " The  12 weakest reflections take part in" + edit_I(hits, 5);
        EXPECT_EQ(count_lines(l1, took_part + " triplet relationships."), 1);
    }
}

// One strongest K = (1 0 0) and one weakest H = (2 1 0): H - K = (1 1 0) is not in the table,
// H + K = (3 1 0) is (entered as its opposite -3 -1 0 in slot terms of the second slot). The
// opposite of K still closes a triplet; a single hit is too few for the figure.
TEST_F(FomStages, Psi0GoesOnPastAMissingPartnerAndNeedsTenHits) {
    test::load_gelmor_p1();
    test::set_primitive_box(4, 4, 4);
    const std::vector<FomRow> rows = {
        {{1, 0, 0}, 2.0f, true, {30, 200}},
        {{-3, -1, 0}, 1.5f, false, {260, 10}},
    };
    test::load_fom_table(rows, {{{2, 1, 0}}}, 2);
    EXPECT_EQ(psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), 0);
    DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    EXPECT_EQ(DAFOPC.KARR(1), 1);
    // Slot 1: -30 - 260 = -290 -> 70 degrees; slot 2: -200 - 10 = -210 -> 150 degrees.
    const int32_t phi[2] = {70, 150};
    for (int32_t j = 1; j <= 2; ++j) {
        const float ec = 3.0f * table_cos(phi[j - 1]);
        const float es = 3.0f * table_sin(phi[j - 1]);
        EXPECT_FLOAT_EQ(DAFOPC.WEAKR(1, 1, j), ec) << j;
        EXPECT_FLOAT_EQ(DAFOPC.WEAKR(2, 1, j), es) << j;
        EXPECT_FLOAT_EQ(DAFOPC.WEAKR(3, 1, j), std::sqrt(es * es + ec * ec)) << j;
    }
    EXPECT_EQ(DAFOPC.ITAB25(kFomE, 1, 1), 2000);
    EXPECT_FALSE(test::gelmor_run().DAFOMS_STATE.PSIZ);
    const std::vector<std::string> l2 = lis2();
    EXPECT_EQ(count_lines(l2, " Sory, PSIzero FOM not possible, there are not enough hits (10) per weak refl."), 1);
    EXPECT_EQ(count_lines(lis1(), " The   1 weakest reflections take part in    1 triplet relationships."), 1);
}

// In P2_1 the strongest reflection 1 0 1 is special (its equivalent -1 0 -1 is its opposite): it
// takes part in no triplet although H - K and H + K are in the table, as they are in P1; its mark
// is removed all the same.
TEST_F(FomStages, Psi0SkipsASpecialStrongestReflection) {
    const std::vector<FomRow> rows = {
        {{1, 0, 1}, 2.0f, true, {0}},
        {{1, 2, 1}, 1.5f, false, {0}},
        {{3, 2, 3}, 1.5f, false, {0}},
    };
    struct Case {
        bool p21;
        int32_t hits;
    };
    for (const Case c : {Case{true, 0}, Case{false, 2}}) {
        SCOPED_TRACE(c.p21);
        // Two hits are too few for the figure: the stage reports no relations either way.
        load_p1_or_p21(c.p21);
        test::set_primitive_box(4, 4, 4);
        test::load_fom_table(rows, {{{2, 2, 2}}}, 1);
        EXPECT_EQ(psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), 0);
        EXPECT_EQ(test::gelmor_run().DAFOPC.KARR(1), c.hits);
        EXPECT_EQ(test::gelmor_run().DAFOPC.ITAB25(kFomE, 1, 1), 2000);
    }
}

// Ten strongest K; H2 = 4 4 4 finds all ten partners H2 - K, H1 = -4 -4 4 only nine. Slot 1 has
// every phase 0 (all terms in step, one per K: PSI(1) = PSI(2) = 1), slots 2 and 3 equal varied
// phases: they tie for the smallest PSI(2), the later slot is listed first, and both get the
// relative figure 1.
TEST_F(FomStages, Psi0TenHitsTiesAndRelativeFigures) {
    test::load_gelmor_p1();
    test::set_primitive_box(6, 6, 6);
    const std::vector<Hkl> strong = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1},
                                     {0, 1, 1}, {1, 1, 1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}};
    const Hkl H1 = {-4, -4, 4}, H2 = {4, 4, 4};
    std::vector<FomRow> rows;
    int32_t p = 0;
    const auto varied = [&p] {
        p = (p + 97) % 360;
        return p;
    };
    for (const Hkl& k : strong) {
        const int32_t v = varied();
        rows.push_back({k, 2.0f, true, {0, v, v}});
    }
    for (std::size_t n = 0; n < strong.size(); ++n) {
        const Hkl& k = strong[n];
        const int32_t v = varied();
        rows.push_back({{H2[0] - k[0], H2[1] - k[1], H2[2] - k[2]}, 1.0f, false, {0, v, v}});
        if (n == 9) continue;  // H1 - (0 0 2) is left out
        const int32_t w = varied();
        rows.push_back({{H1[0] - k[0], H1[1] - k[1], H1[2] - k[2]}, 1.0f, false, {0, w, w}});
    }
    test::load_fom_table(rows, {{H1}, {H2}}, 3);
    EXPECT_EQ(psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), 19);
    DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    EXPECT_EQ(DAFOPC.KARR(1), 9);
    EXPECT_EQ(DAFOPC.KARR(2), 10);
    EXPECT_TRUE(test::gelmor_run().DAFOMS_STATE.PSIZ);
    EXPECT_EQ(DAFOPC.IP2SOL(1), 3);
    EXPECT_EQ(DAFOPC.IP2SOL(2), 2);
    EXPECT_EQ(DAFOPC.IP2SOL(3), 1);
    EXPECT_FLOAT_EQ(DAFOPC.DIF(2, 3), DAFOPC.DIF(2, 2));
    // Slot 1: only H2 counts, ten terms of E E = 2 in step, one per K: both figures 20/20.
    EXPECT_NEAR(DAFOPC.DIF(1, 1), 1.0f, 1e-4f);
    EXPECT_NEAR(DAFOPC.DIF(2, 1), 1.0f, 1e-4f);
    EXPECT_EQ(DAFOPC.P1SOL(2), 1.0f);
    EXPECT_EQ(DAFOPC.P1SOL(3), 1.0f);
    EXPECT_FLOAT_EQ(DAFOPC.P1SOL(1), DAFOPC.DIF(2, 2) / DAFOPC.DIF(2, 1));
    EXPECT_LT(DAFOPC.P1SOL(1), 1.0f);
    const std::vector<std::string> l2 = lis2();
    EXPECT_EQ(count_lines(l2, " PSIzero FOM for the  3 best solutions (with old solution numbers)"), 1);
    EXPECT_EQ(count_lines(l2, "    (for   1 weak reflections and number of hits per reflection is  10.0):"), 1);
    EXPECT_EQ(count_lines(l2, "                    PSI(1)           PSI(2)"), 1);
    EXPECT_EQ(count_lines(l2, "  3. solution: " + edit_F(DAFOPC.DIF(1, 1), 9, 4) + " -  1   " +
                                  edit_F(DAFOPC.DIF(2, 1), 9, 4) + " -  1"),
              1);
}

// Every reflection of the box 4 4 4 (one of each Friedel pair): 100 of them are the weakest,
// the other 264 the rows, of which the 100 shortest are marked. The hits pass 5000 within the first strongest
// reflections: the generation stops before the next one, whose number and the last equivalent
// tried are listed, and every mark is removed all the same.
TEST_F(FomStages, Psi0StopsAfterTheStrongestReflectionThatPassesTheHitLimit) {
    test::load_gelmor_p1();
    test::set_primitive_box(4, 4, 4);
    std::vector<FomRow> rows;
    std::vector<FomWeak> weak;
    for (int32_t h = 0; h <= 4; ++h) {
        for (int32_t k = -4; k <= 4; ++k) {
            for (int32_t l = -4; l <= 4; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                if (weak.size() < 100 && (h + 2 * k + 3 * l) % 3 == 0) {
                    weak.push_back({{h, k, l}});
                } else {
                    rows.push_back({{h, k, l}, 1.5f, false, {(7 * h + 11 * k + 13 * l + 360) % 360}});
                }
            }
        }
    }
    // The shortest first, so that the strongest reflections find many partners inside the box.
    const auto norm = [](const Hkl& h) { return h[0] * h[0] + h[1] * h[1] + h[2] * h[2]; };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const FomRow& a, const FomRow& b) { return norm(a.h) < norm(b.h); });
    for (std::size_t n = 0; n < 100; ++n) rows[n].strongest = true;
    ASSERT_EQ(weak.size(), 100u);
    ASSERT_EQ(rows.size(), 264u);
    test::load_fom_table(rows, weak, 1);
    // The hits of each strongest row alone, from the reference with only that row marked.
    std::vector<int32_t> per_row;
    for (std::size_t n = 0; n < 100; ++n) {
        std::vector<FomRow> one = rows;
        for (std::size_t m = 0; m < one.size(); ++m) one[m].strongest = m == n;
        const test::Psi0Reference ref = test::psi0_reference(one, weak, 1);
        per_row.push_back(std::accumulate(ref.hits.begin(), ref.hits.end(), 0));
    }
    int32_t expected = 0;
    std::size_t stop = 0;
    while (stop < per_row.size() && expected <= kPsi0HitLimit) expected += per_row[stop++];
    ASSERT_LT(stop, 100u);
    EXPECT_EQ(psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), expected);
    for (int32_t r = 1; r <= 264; ++r) EXPECT_GT(test::gelmor_run().DAFOPC.ITAB25(kFomE, r, 1), 0) << r;
    const Hkl& last = rows[stop - 1].h;  // the opposite of the last strongest one is tried last
    const std::string stopped = " PSI0 generation is stopped at refl. No." + edit_I(static_cast<int32_t>(stop) + 1, 3);
    EXPECT_EQ(count_lines(lis2(), stopped + "  " + edit_I(-last[0], 4) + edit_I(-last[1], 4) + edit_I(-last[2], 4)), 1);
}

// ---------------------------------------------------------------------------------------------
// Negative quartets

// One quartet H, K, L, -(H+K+L) per family; the weakest list holds its cross terms H+K, H+L,
// K+L in that order. The phases of H, K, L are varied; the fourth gets the phase that makes the
// invariant of slot j equal to invariant[j - 1].
struct QuartetFamily {
    Hkl H, K, L;
};
void load_quartets(const std::vector<QuartetFamily>& families, const std::vector<int32_t>& invariant,
                   std::vector<FomWeak> extra_weak = {}) {
    std::vector<FomRow> rows;
    std::vector<FomWeak> weak;
    int32_t p = 11;
    for (const QuartetFamily& f : families) {
        std::vector<int32_t> ph[3];
        std::vector<int32_t> fourth;
        for (std::size_t j = 0; j < invariant.size(); ++j) {
            int32_t sum = 0;
            for (auto& v : ph) {
                p = (p + 131) % 360;
                v.push_back(p);
                sum += p;
            }
            fourth.push_back(((invariant[j] - sum) % 360 + 720) % 360);
        }
        const Hkl F = {-(f.H[0] + f.K[0] + f.L[0]), -(f.H[1] + f.K[1] + f.L[1]), -(f.H[2] + f.K[2] + f.L[2])};
        rows.push_back({f.H, 1.5f, false, ph[0]});
        rows.push_back({f.K, 2.0f, false, ph[1]});
        rows.push_back({f.L, 1.2f, false, ph[2]});
        rows.push_back({F, 1.1f, false, fourth});
        weak.push_back({{f.H[0] + f.K[0], f.H[1] + f.K[1], f.H[2] + f.K[2]}});
        weak.push_back({{f.H[0] + f.L[0], f.H[1] + f.L[1], f.H[2] + f.L[2]}});
        weak.push_back({{f.K[0] + f.L[0], f.K[1] + f.L[1], f.K[2] + f.L[2]}});
    }
    for (const FomWeak& w : extra_weak) weak.push_back(w);
    test::load_fom_table(rows, weak, static_cast<int32_t>(invariant.size()));
}

const std::vector<QuartetFamily> kFiveFamilies = {
    {{1, 1, 0}, {0, -1, 2}, {2, 0, 2}},   {{-2, 1, 1}, {1, 3, 0}, {0, -2, -1}}, {{3, -1, 2}, {-1, 0, -3}, {1, 2, 0}},
    {{0, 3, -2}, {2, -2, 1}, {-3, 0, 1}}, {{-2, -3, 1}, {3, 1, 1}, {1, 0, -2}},
};

// The third cross term K+L differs from H+K + H+L by 2H: its parity code is the exclusive or of
// the first two. Only the parity codes are varied; the indices form one genuine quartet.
TEST_F(FomStages, QuartetParityRule) {
    struct Case {
        int32_t g1, g2, g3;
        int32_t quartets;
    };
    const Case cases[] = {{1, 2, 3, 1}, {5, 6, 3, 1}, {4, 4, 0, 1}, {1, 3, 2, 1},
                          {1, 2, 0, 0}, {4, 4, 4, 0}, {1, 3, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.g1) + " " + std::to_string(c.g2) + " " + std::to_string(c.g3));
        reset_process_state();
        test::TempWorkDir case_dir;
        test::open_listings();
        test::load_gelmor_p1();
        test::set_primitive_box(6, 6, 6);
        load_quartets({kFiveFamilies[0]}, {180});
        test::gelmor_run().DAFOPC.IWEAK(4, 1) = c.g1;
        test::gelmor_run().DAFOPC.IWEAK(4, 2) = c.g2;
        test::gelmor_run().DAFOPC.IWEAK(4, 3) = c.g3;
        EXPECT_EQ(negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), c.quartets);
    }
}

// Without the Laue-class switch a triple that passes the parity rule but has an odd component of
// 2L takes L halved toward zero (-3 -> -1); with it that triple is skipped and the parity codes
// are not looked at.
TEST_F(FomStages, QuartetOddTwoLAndTheLaueSwitch) {
    test::load_gelmor_p1();
    test::set_primitive_box(6, 6, 6);
    // H+K = 1 0 2, H+L = 3 1 0, K+L = 2 -1 -1: 2L = 4 0 -3, L = 2 0 -1, K = 0 -1 0, H = 1 1 1,
    // -(H+K+L) = -3 0 0. Codes 1, 2, 3 pass the rule although the indices do not fit them.
    const std::vector<FomRow> rows = {
        {{1, 1, 1}, 1.5f, false, {10}}, {{0, -1, 0}, 2.0f, false, {20}},
        {{2, 0, -1}, 1.2f, false, {30}}, {{-3, 0, 0}, 1.1f, false, {40}},
    };
    const std::vector<FomWeak> odd = {{{1, 0, 2}, 1}, {{3, 1, 0}, 2}, {{2, -1, -1}, 3}};
    struct Case {
        bool laue;
        int32_t quartets;
    };
    for (const Case c : {Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.laue);
        test::load_fom_table(rows, odd, 1);
        test::gelmor_run().DAFOMS_STATE.LAUEP = c.laue;
        EXPECT_EQ(negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), c.quartets);
        if (c.quartets == 1) {
            const FArray<int32_t, 3>& IL = test::gelmor_run().DAFOPC.IL;
            const Hkl L = {IL(1), IL(2), IL(3)};
            EXPECT_EQ(L, (Hkl{2, 0, -1}));
            const float E4 = 1.5f * 2.0f * 1.2f * 1.1f * table_norm(100);
            EXPECT_NEAR(test::gelmor_run().DAFOPC.QEST(2, 1), E4, 1e-5f);
            EXPECT_NEAR(test::gelmor_run().DAFOPC.QEST(1, 1), E4 * table_cos(100), 1e-5f);
            EXPECT_NEAR(test::gelmor_run().DAFOPC.QEST(3, 1), E4 * 80.0f, 1e-3f);
        }
    }
    // A genuine quartet whose codes break the rule: found only with the switch.
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.laue);
        load_quartets({kFiveFamilies[0]}, {180});
        test::gelmor_run().DAFOPC.IWEAK(4, 3) = 5;
        test::gelmor_run().DAFOMS_STATE.LAUEP = c.laue;
        EXPECT_EQ(negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), c.quartets);
    }
}

// In P2_1 a weakest reflection h 0 l is special (its equivalent is its opposite): as a first or
// second cross term it starts no quartet. The same genuine quartets are found in P1, and in P2_1
// when their cross terms are general.
TEST_F(FomStages, QuartetSkipsASpecialWeakReflection) {
    struct Case {
        const char* what;
        bool p21;
        std::size_t family;
        bool found;
    };
    // Family 0 has H+K = 1 0 2, family 1 has H+L = -2 -1 0: special in P2_1 only in the first.
    const Case cases[] = {
        {"P1, 1 0 2", false, 0, true}, {"P21, 1 0 2", true, 0, false}, {"P21, general", true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load_p1_or_p21(c.p21);
        test::set_primitive_box(6, 6, 6);
        load_quartets({kFiveFamilies[c.family]}, {180});
        const int32_t NEGQ = negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE);
        if (c.found) {
            EXPECT_GE(NEGQ, 1);
        } else {
            EXPECT_EQ(NEGQ, 0);
        }
    }
}

// Four quartets are too few: the message, no figures (Q1SOL untouched); the sums are there. With
// five, a solution whose invariants are all 180 degrees gets the figure 1 and the others a small
// positive share; a solution none of whose rows hold solution 1's reflections has no weight.
TEST_F(FomStages, QuartetFiguresFewQuartetsPerfectSolutionAndEmptySlot) {
    test::load_gelmor_p1();
    test::set_primitive_box(6, 6, 6);
    const std::vector<QuartetFamily> four(kFiveFamilies.begin(), kFiveFamilies.begin() + 4);
    load_quartets(four, {180, 150});
    DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    for (int32_t j = 1; j <= 2; ++j) DAFOPC.Q1SOL(j) = -5.0f;
    EXPECT_EQ(negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), 4);
    EXPECT_EQ(DAFOPC.Q1SOL(1), -5.0f);
    EXPECT_EQ(DAFOPC.Q1SOL(2), -5.0f);
    const float E4 = 1.5f * 2.0f * 1.2f * 1.1f;
    EXPECT_NEAR(DAFOPC.QEST(1, 1), -4.0f * E4, 1e-4f);
    EXPECT_NEAR(DAFOPC.QEST(3, 1), 0.0f, 1e-4f);
    EXPECT_NEAR(DAFOPC.QEST(1, 2), 4.0f * E4 * table_norm(150) * table_cos(150), 1e-4f);
    EXPECT_NEAR(DAFOPC.QEST(3, 2), 4.0f * E4 * table_norm(150) * 30.0f, 1e-3f);
    EXPECT_EQ(count_lines(lis2(), " Sorry, Negative Quartet FOM not possible, there are only 4 hits"), 1);

    load_quartets(kFiveFamilies, {180, 150, 180, 90});
    for (int32_t r = 1; r <= 20; ++r) DAFOPC.IREFN(r, 4) = 0;
    EXPECT_EQ(negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE), 5);
    // Slot 2: NQEST + 1 = cos 150 + 1, NQC / 180 = 30 / 180; slots 1 and 3 floored at 0.0001.
    const float q1 = table_cos(150) + 1.0f;
    const float q2 = 30.0f / 180.0f;
    EXPECT_EQ(DAFOPC.QEST(1, 1), 0.0001f);
    EXPECT_EQ(DAFOPC.QEST(2, 1), 0.0001f);
    EXPECT_NEAR(DAFOPC.QEST(1, 2), q1, 1e-5f);
    EXPECT_NEAR(DAFOPC.QEST(2, 2), q2, 1e-5f);
    EXPECT_FLOAT_EQ(DAFOPC.Q1SOL(1), 1.0f);
    EXPECT_FLOAT_EQ(DAFOPC.Q1SOL(3), 1.0f);
    EXPECT_NEAR(DAFOPC.Q1SOL(2), (0.0001f / q2 + 0.0001f / q1) / 2.0f, 1e-7f);
    EXPECT_GT(DAFOPC.Q1SOL(2), 0.0f);
    EXPECT_EQ(DAFOPC.Q1SOL(4), 0.1111f);
    EXPECT_EQ(DAFOPC.IQ2SOL(1), 3);  // of equal values the later solution first
    EXPECT_EQ(DAFOPC.IQ2SOL(2), 1);
    EXPECT_EQ(DAFOPC.IQ2SOL(4), 4);
    const std::vector<std::string> l2 = lis2();
    EXPECT_EQ(count_lines(l2, " negative quartets: zero QUEST error"), 1);
    EXPECT_EQ(count_lines(l2, " The  15 weakest reflections take part in   5 negative quartets."), 1);
    EXPECT_EQ(count_lines(l2, "  4. solution:    2.0000 -  4      1.0000 -  4"), 1);
    EXPECT_EQ(count_lines(lis1(), " The  15 weakest reflections take part in    5 negative quartets."), 1);
}

}  // namespace
}  // namespace tormex::fom_stages_test
