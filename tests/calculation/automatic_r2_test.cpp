// The automatic R2 mode's arithmetic: the deletion limits and the tested range of a call, the
// intensity statistics, the criteria, the limit of the cycle, the deletion iterations with their
// budget and ties, the compaction of the list, and the closing control data; and the ranking of
// heavy-atom candidate sets (combined figure, ranks, header columns, the tables' capacity).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calculation/atom_contributions.hpp"
#include "calculation/automatic_r2.hpp"
#include "calculation/candidate_ranking.hpp"
#include "calculation/recycling_control.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::automatic_r2_test {
namespace {

TEST(AutomaticR2, StartValueOfTheDeletionLimit) {
    struct Case {
        int32_t nat, nrecyr, nrecys, expected;
    } cases[] = {
        // first cycle: by the size of the model
        {4, 1, 1, 0}, {5, 1, 1, 1}, {9, 1, 1, 3}, {10, 1, 1, 3}, {19, 1, 1, 6}, {20, 1, 1, 6}, {40, 1, 1, 11},
        {96, 1, 1, 25}, {100, 1, 1, 25},
        // later cycles: by the stage
        {30, 2, 3, 8}, {30, 2, 4, 6}, {30, 2, 6, 4}, {30, 2, 8, 3}, {30, 2, 10, 2}, {30, 2, 12, 0}, {300, 5, 12, 0},
        {300, 5, 4, 25},
        // the stage counts only from the second cycle on
        {30, 1, 10, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(deletion_start_limit(c.nat, c.nrecyr, c.nrecys), c.expected)
            << "NAT " << c.nat << " NRECYR " << c.nrecyr << " NRECYS " << c.nrecys;
    }
}

TEST(AutomaticR2, TestedRange) {
    struct Case {
        int32_t nat, nats, nrecyr, nrecys;
        int32_t natfix, istart, istore, istorm;
    } cases[] = {
        {12, 2, 1, 1, 2, 3, 3, 2},        // two fixed input atoms form the group
        {12, 2, 2, 3, 0, 1, 2, 1},        // from stage 3 on nothing is fixed
        {12, 4, 1, 1, 0, 1, 2, 1},        // more than three input atoms: none fixed
        {12, 3, 4, 1, 0, 1, 2, 1},        // after cycle 3 none fixed
        {700, 0, 1, 1, 0, 200, 200, 199}, // at most 501 atoms one by one
        {1, 0, 1, 1, 0, 1, 2, 1},         // one atom: the group is that atom
    };
    for (const Case& c : cases) {
        const TestedRange t = tested_range(c.nat, c.nats, c.nrecyr, c.nrecys);
        EXPECT_EQ(t.NATFIX, c.natfix) << c.nat << " " << c.nats;
        EXPECT_EQ(t.ISTART, c.istart) << c.nat << " " << c.nats;
        EXPECT_EQ(t.ISTORE, c.istore) << c.nat << " " << c.nats;
        EXPECT_EQ(t.ISTORM, c.istorm) << c.nat << " " << c.nats;
    }
    const TestedRange big = tested_range(700, 0, 1, 1);
    EXPECT_EQ(700 - big.ISTORE + 1, 501);
}

TEST(AutomaticR2, IntensityStatisticsAndTwinning) {
    EXPECT_TRUE(twinning_suspected(0.649f));
    EXPECT_FALSE(twinning_suspected(0.650f));
    EXPECT_FALSE(twinning_suspected(0.736f));
    EXPECT_FLOAT_EQ(expected_e2_minus_1(1), 0.736f);
    EXPECT_FLOAT_EQ(expected_e2_minus_1(2), 0.968f);
}

// Two atoms of one reflection by hand: sums of the model, of the model without each atom and of
// the group, with the floor for a model that scatters nothing.
TEST(AutomaticR2, NormalisedSumsOfOneReflection) {
    AtomContributions parts(4);
    parts.share_re(1) = 3.0f;
    parts.share_re(2) = 1.0f;
    parts.share_im(1) = 0.0f;
    parts.share_im(2) = 2.0f;
    HArray<AutofrSums, 1> store(1);
    AutofrSums& S = store(1);
    const float fap = 4.0f, fbp = 2.0f, asymcl = 2.0f, eta = 10.0f, fosc = 5.0f;
    const float fp = asymcl * std::sqrt(fap * fap + fbp * fbp);
    add_normalised_sums(parts, fap, fbp, fp, asymcl, eta, fosc, 1, 2, 2, S);
    const double eo2 = 25.0 / 10.0;
    const double fps2 = static_cast<double>(fp) * fp / 10.0;
    EXPECT_NEAR(S.RDEN2C, eo2 * eo2, 1e-6);
    EXPECT_NEAR(S.RNUM2C, fps2 * fps2 - 2.0 * fps2 * eo2, 1e-4);
    EXPECT_NEAR(pass_r2(S), (eo2 - fps2) * (eo2 - fps2) / (eo2 * eo2), 1e-5);
    // without atom 1 (slot 1, the group): A = 1, B = 2
    const double w1 = 4.0 * (1.0 + 4.0) / 10.0;
    EXPECT_NEAR(pass_r2_without(S, 1), (eo2 - w1) * (eo2 - w1) / (eo2 * eo2), 1e-5);
    // without atom 2: A = 3, B = 0
    const double w2 = 4.0 * 9.0 / 10.0;
    EXPECT_NEAR(pass_r2_without(S, 2), (eo2 - w2) * (eo2 - w2) / (eo2 * eo2), 1e-5);
    EXPECT_EQ(S.ATTOT(3), 0.0);
    EXPECT_FLOAT_EQ(S.SUME2, 2.5f);
    EXPECT_FLOAT_EQ(S.SUME1, 1.5f);
    // an atom that carries the whole structure factor: removed, the model keeps the floor
    HArray<AutofrSums, 1> store2(1);
    AutofrSums& T = store2(1);
    AtomContributions alone(4);
    alone.share_re(1) = 4.0f;
    add_normalised_sums(alone, 4.0f, 0.0f, 8.0f, 2.0f, 10.0f, 0.0f, 1, 2, 1, T);
    EXPECT_NEAR(T.ATFP4(1), 1.0e-12, 1e-15);
}

// The sums without each atom are taken four atoms at a time where four remain: every slot must
// get exactly what the atom alone adds (a call whose range holds that one atom), the floor
// included, whatever its place among the four.
TEST(AutomaticR2, NormalisedSumsFourAtATimeEqualOneAtATime) {
    const int32_t nat = 11;
    AtomContributions parts(nat);
    for (int32_t i = 1; i <= nat; ++i) {
        parts.share_re(i) = 0.37f * static_cast<float>(i % 5) - 0.6f;
        parts.share_im(i) = 0.21f * static_cast<float>(i % 3) - 0.15f;
    }
    // atom 7 carries the whole structure factor: removed, the model falls to the floor
    const float fap = parts.share_re(7), fbp = parts.share_im(7);
    const float asymcl = 2.0f, eta = 1.7f, fosc = 1.3f;
    const float fp = asymcl * std::sqrt(fap * fap + fbp * fbp);
    HArray<AutofrSums, 1> store(2);
    AutofrSums& all = store(1);
    add_normalised_sums(parts, fap, fbp, fp, asymcl, eta, fosc, 1, 2, nat, all);
    for (int32_t j = 2; j <= nat; ++j) {
        AutofrSums& one = store(2);
        one = AutofrSums{};
        add_normalised_sums(parts, fap, fbp, fp, asymcl, eta, fosc, 1, j, j, one);
        EXPECT_EQ(all.ATFP4(j), one.ATFP4(j)) << j;
        EXPECT_EQ(all.ATFPO(j), one.ATFPO(j)) << j;
        EXPECT_EQ(all.ATTOT(j), one.ATTOT(j)) << j;
    }
    EXPECT_EQ(all.ATFP4(7), static_cast<double>(1.0e-6f * 1.0e-6f));
}

// Relative contributions from made-up sums: dR2 of each slot over the R2 expected for one carbon.
TEST(AutomaticR2, RelativeContributions) {
    HArray<AutofrSums, 1> store(1);
    AutofrSums& S = store(1);
    S.RDEN2C = 100.0;
    S.RNUM2C = -60.0;
    S.SFPS4 = 50.0;
    S.TERM3 = -110.0;
    const double attot[] = {-50.0, -70.0, -60.0};  // atom 1 lowers R2, atom 2 spoils it, atom 3 neutral
    for (int j = 1; j <= 3; ++j) {
        S.ATTOT(j) = attot[j - 1];
        S.ATFP4(j) = 45.0;
        S.ATFPO(j) = attot[j - 1] - 45.0;
    }
    FArray<float, 10, 3> atx;
    const AtomSites sites(atx);
    AtomContributions parts(3);
    FArray<int32_t, 3> iz = {6, 6, 8};
    for (int j = 1; j <= 3; ++j) sites.occupancy(j) = 1.0f;
    const float exprc = 0.1f;
    const ContributionStats st = relative_contributions(atx, iz, 1, 3, 0, S, exprc, parts);
    EXPECT_FLOAT_EQ(parts.dR2(1), -0.1f);
    EXPECT_FLOAT_EQ(parts.dR2(2), 0.1f);
    EXPECT_NEAR(parts.CR(1), -1.0f, 1e-6);  // as much as one expected carbon
    EXPECT_NEAR(parts.CR(2), 1.0f, 1e-6);
    EXPECT_NEAR(parts.CR(3), 0.0f, 1e-6);
    EXPECT_EQ(st.NAVCR, 3);
    EXPECT_NEAR(st.AVCR, 0.0f, 1e-6);
    EXPECT_NEAR(st.SDCR, std::sqrt(2.0f / 3.0f), 1e-5);
    // a slot without occupancy is left out and can never be chosen
    sites.occupancy(3) = 0.0f;
    const ContributionStats st2 = relative_contributions(atx, iz, 1, 3, 0, S, exprc, parts);
    EXPECT_EQ(st2.NAVCR, 2);
    EXPECT_EQ(st2.unassessed, std::vector<int32_t>{3});
    EXPECT_EQ(parts.S8(3), 0.0f);
}

TEST(AutomaticR2, AcceptanceCriteria) {
    struct Case {
        float avcr, sdcr;
        int32_t nrecyr;
        float psq;
        int32_t natres, nat;
        float r2, r2e;
        float crtes1, crtest;
        bool penalty;
    } cases[] = {
        // early cycle, mean below 0: min(mean + 2 s.d., 0.25)
        {-1.0f, 0.3f, 1, 0.5f, 10, 20, 0.30f, 0.25f, -0.4f, -0.4f, false},
        {-0.5f, 0.6f, 1, 0.5f, 10, 20, 0.30f, 0.25f, 0.25f, 0.25f, false},
        // early cycle, mean above 0: up to 0.75
        {0.2f, 0.4f, 2, 0.5f, 10, 20, 0.30f, 0.25f, 0.75f, 0.75f, false},
        // R2 far above its estimate: the light-atom criterion drops to mean + 0.1 s.d. / BADR2
        {-1.0f, 0.5f, 1, 0.5f, 10, 20, 0.50f, 0.25f, -0.8f, 0.0f, false},
        // later cycle: at most 0.5, never below -0.5, and 0.5 p^2 for a nearly complete model
        {-1.0f, 0.1f, 5, 0.5f, 10, 20, 0.30f, 0.25f, -0.8f, -0.5f, false},
        {-1.0f, 0.8f, 5, 0.96f, 1, 120, 0.30f, 0.25f, 0.5f, 0.5f, true},
        {-1.0f, 0.8f, 1, 0.96f, 10, 20, 0.30f, 0.25f, 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        const Criteria k = acceptance_criteria(c.avcr, c.sdcr, c.nrecyr, c.psq, c.natres, c.nat, c.r2, c.r2e);
        EXPECT_NEAR(k.CRTES1, c.crtes1, 1e-5) << c.avcr << " " << c.sdcr << " " << c.nrecyr;
        EXPECT_NEAR(k.CRTEST, c.crtest, 1e-5) << c.avcr << " " << c.sdcr << " " << c.nrecyr;
        EXPECT_EQ(k.penalty, c.penalty);
        EXPECT_LE(k.CRTES1, k.CRTEST);
    }
    // the penalty: 31 positions, 0.04 s.d. more at each
    AtomContributions parts(120);
    penalise_last_atoms(parts, 120, 1.0f);
    EXPECT_EQ(parts.CR(89), 0.0f);
    EXPECT_NEAR(parts.CR(90), 0.04f, 1e-6);
    EXPECT_NEAR(parts.CR(120), 1.24f, 1e-5);
}

TEST(AutomaticR2, DeletionLimitOfTheCycle) {
    struct Case {
        int32_t ndelm7, ndelmc, nat, nrecyr;
        float psq, r2, r2e;
        std::vector<int32_t> after;  // the seven test-record values
    } cases[] = {
        // no atom beyond its criterion: a start value of 5 becomes 2
        {5, 0, 12, 1, 0.5f, 0.3f, 0.3f, {5, 5, 5, 5, 0, 0, 2}},
        // start value 1 and any cut: 0
        {1, 0, 12, 1, 0.5f, 0.3f, 0.3f, {1, 1, 1, 1, 0, 0, 0}},
        // R2 above its estimate raises the count, the atoms beyond their criterion bound it
        {6, 9, 30, 1, 0.9f, 0.6f, 0.2f, {6, 13, 13, 13, 9, 9, 6}},
        {6, 3, 30, 1, 0.9f, 0.6f, 0.2f, {6, 13, 13, 13, 3, 3, 4}},
        // a late cycle with few deletions allowed by the fraction rule: 0, then half the start
        {4, 9, 100, 9, 0.9f, 0.3f, 0.3f, {4, 4, 4, 0, 0, 0, 2}},
        // two thirds of the list at most
        {25, 25, 12, 1, 0.5f, 2.0f, 0.2f, {25, 25, 8, 8, 8, 8, 16}},
    };
    for (const Case& c : cases) {
        const DeletionLimit d = deletion_limit(c.ndelm7, c.ndelmc, c.nat, c.nrecyr, c.psq, c.r2, c.r2e);
        std::vector<int32_t> got;
        for (int k = 1; k <= 7; ++k) got.push_back(d.after(k));
        EXPECT_EQ(got, c.after) << c.ndelm7 << " " << c.ndelmc << " " << c.nat;
        EXPECT_EQ(d.NDELM, c.after.back());
        EXPECT_LE(d.NDELM, c.ndelm7);
    }
    // p^2 of 0: the steps that divide by it are left out
    const DeletionLimit g = deletion_limit(5, 5, 30, 1, 0.0f, 0.9f, 0.1f);
    EXPECT_TRUE(g.psq_guard);
    EXPECT_EQ(g.NDELM, 5);
}

// A list of assessed atoms with their relative contributions.
struct Made {
    FArray<int32_t, 8> iz;
    AtomContributions parts{8};
    Made(std::initializer_list<std::pair<int32_t, float>> atoms) {
        int32_t j = 0;
        for (const auto& [z, cr] : atoms) {
            ++j;
            iz(j) = z;
            parts.CR(j) = cr;
            parts.S8(j) = 0.01f;
        }
    }
};

std::vector<int32_t> deleted_of(const DeletionResult& r) {
    std::vector<int32_t> v;
    for (const Deletion& d : r.deleted) v.push_back(d.IAD);
    return v;
}

TEST(AutomaticR2, DeletionIterations) {
    {  // the worst first, stopping below the criterion
        Made m({{6, -1.0f}, {6, 0.9f}, {6, 0.3f}, {6, 1.2f}, {6, -0.8f}});
        const DeletionResult r = choose_deletions(m.iz, 5, 1, 5, 0.5f, m.parts);
        EXPECT_EQ(deleted_of(r), (std::vector<int32_t>{4, 2}));
        EXPECT_EQ(m.parts.dR2(4), -999.0f);
        EXPECT_EQ(m.parts.S8(2), 0.0f);
        EXPECT_EQ(m.parts.dR2(3), 0.0f);
    }
    {  // the limit bounds the count
        Made m({{6, 2.0f}, {6, 1.0f}, {6, 3.0f}});
        EXPECT_EQ(deleted_of(choose_deletions(m.iz, 3, 1, 1, 0.5f, m.parts)), (std::vector<int32_t>{3}));
    }
    {  // ties: the earlier atom wins
        Made m({{6, -1.0f}, {6, 0.8f}, {6, 0.8f}});
        EXPECT_EQ(deleted_of(choose_deletions(m.iz, 3, 1, 1, 0.5f, m.parts)), (std::vector<int32_t>{2}));
    }
    {  // the atoms before ISTART are never deleted
        Made m({{6, 3.0f}, {6, 0.8f}, {6, -1.0f}});
        EXPECT_EQ(deleted_of(choose_deletions(m.iz, 3, 2, 2, 0.5f, m.parts)), (std::vector<int32_t>{2}));
    }
    {  // a light atom between the two criteria stays: the heavy-atom criterion stops the deletions
        Made m({{6, -1.0f}, {8, 0.3f}, {6, -0.9f}});
        EXPECT_TRUE(choose_deletions(m.iz, 3, 1, 3, 0.5f, m.parts).deleted.empty());
    }
    {  // an atom exactly at the criterion is deleted
        Made m({{6, -1.0f}, {6, 0.5f}});
        EXPECT_EQ(deleted_of(choose_deletions(m.iz, 2, 1, 1, 0.5f, m.parts)), (std::vector<int32_t>{2}));
    }
    {  // a heavy atom (Z over 1.44 times the mean) is judged by CR / sqrt(Z / mean Z)
        Made m({{6, -1.0f}, {6, -1.0f}, {6, -1.0f}, {35, 0.6f}});
        // mean Z 13.25, sqrt(35 / 13.25) = 1.625: 0.6 becomes 0.37, below 0.5
        EXPECT_TRUE(choose_deletions(m.iz, 4, 1, 2, 0.5f, m.parts).deleted.empty());
    }
    {  // 90 % of the summed Z^2 at most: deleting the iron would pass it
        Made m({{26, 2.0f}, {6, -1.0f}});
        const DeletionResult r = choose_deletions(m.iz, 2, 1, 1, 0.5f, m.parts);
        EXPECT_TRUE(r.deleted.empty());
        EXPECT_TRUE(r.budget_stop);
        EXPECT_EQ(m.parts.dR2(1), 0.0f);
    }
}

TEST(AutomaticR2, CompactionKeepsTheOrder) {
    XDATX.NAT = 6;
    const AtomSites sites(ATOMX.ATXYZ);
    AtomContributions parts;
    const char* names[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
    for (int i = 1; i <= 6; ++i) {
        ATNAMA.ATNAME(i) = names[i - 1];
        ATOMX.IZAT(i) = 6;
        sites.x(i) = 0.1f * static_cast<float>(i);
        // the list's displacement values and the table's row of each atom, all told apart
        for (const Bij k : {Bij::b33, Bij::b23, Bij::b13, Bij::b12}) {
            sites.bij(k, i) = 100.0f * static_cast<float>(i) + static_cast<float>(static_cast<int32_t>(k));
        }
        const float f = static_cast<float>(i);
        parts.share_re(i) = f + 0.1f;
        parts.share_im(i) = f + 0.2f;
        parts.CR(i) = f + 0.3f;
        parts.S8(i) = f + 0.4f;
        parts.S9(i) = f + 0.5f;
        parts.dR2(i) = f + 0.6f;
    }
    // An atom kept whose R2 change lies below the deletion mark (an atom of a huge occupancy)
    // stays, and the compaction ends: it once ran past the int range on such a list.
    parts.dR2(4) = -5000.0f;
    parts.dR2(5) = -999.0f;
    // two neighbours and the last one; a position outside the list is passed over
    const std::vector<Deletion> gone = {{3, 0.9f}, {2, 0.8f}, {6, 0.7f}, {7, 0.6f}};
    EXPECT_EQ(compact_atom_list(6, gone, parts), 3);
    std::vector<std::string> left;
    for (int i = 1; i <= 3; ++i) left.push_back(std::string(ATNAMA.ATNAME(i).trimmed()));
    EXPECT_EQ(left, (std::vector<std::string>{"C1", "C4", "C5"}));
    EXPECT_FLOAT_EQ(sites.x(2), 0.4f);
    EXPECT_FLOAT_EQ(parts.dR2(2), -5000.0f);
    EXPECT_FLOAT_EQ(parts.dR2(3), -999.0f);
    // each kept atom's row of the table and its list values went with it, each to its own place
    const int from[] = {1, 4, 5};
    for (int i = 1; i <= 3; ++i) {
        const float f = static_cast<float>(from[i - 1]);
        EXPECT_FLOAT_EQ(parts.share_re(i), f + 0.1f) << i;
        EXPECT_FLOAT_EQ(parts.share_im(i), f + 0.2f) << i;
        EXPECT_FLOAT_EQ(parts.CR(i), f + 0.3f) << i;
        EXPECT_FLOAT_EQ(parts.S8(i), f + 0.4f) << i;
        EXPECT_FLOAT_EQ(parts.S9(i), f + 0.5f) << i;
        for (const Bij k : {Bij::b33, Bij::b23, Bij::b13, Bij::b12}) {
            EXPECT_EQ(sites.bij(k, i), 100.0f * f + static_cast<float>(static_cast<int32_t>(k))) << i;
        }
    }
    EXPECT_EQ(compact_atom_list(3, {}, parts), 3);
}

TEST(AutomaticR2, ClosingControlData) {
    const AutofrClosing r = autofr_closing_records("ABC12");
    EXPECT_EQ(r.conda, (std::vector<std::string>{"CONDA  ABC12  generated by AUTOFR", "PROGRAM  VOZO", "PROGRAM QMMAIN ",
                                                 "OPTION 0 FCALC", "PROGRAM  ZEBO AT2X", "FINISH"}));
    EXPECT_EQ(r.queue, (std::vector<std::string>{"VOZO", "QMMAIN", "ZEBO", "STOP"}));
}

// ---- Ranking of the candidate sets ------------------------------------------------------------

TEST(CandidateRanking, CombinedFigureAndRanks) {
    EXPECT_NEAR(combined_figure(0.5f, 1.0f, 0.30f), 2.357f, 5e-4);
    EXPECT_NEAR(combined_figure(0.5f, 0.8f, 0.25f), 2.530f, 5e-4);
    EXPECT_NEAR(combined_figure(0.0f, 0.0f, 0.0f), 0.1f, 1e-6);  // floors: never 0, never a division by 0
    FArray<float, 51> q;
    q(1) = 2.357f;
    q(2) = 2.530f;
    q(3) = 1.0f;
    q(4) = 2.530f;
    FArray<int32_t, 51> LL, LLL;
    rank_by_figure(q, 4, LL, LLL);
    EXPECT_EQ(LLL(1), 2);  // equal figures: the lower input number first
    EXPECT_EQ(LLL(2), 4);
    EXPECT_EQ(LLL(3), 1);
    EXPECT_EQ(LLL(4), 3);
    EXPECT_EQ(LL(2), 1);
    EXPECT_EQ(LL(3), 4);
}

TEST(CandidateRanking, SetsToExpand) {
    FArray<int32_t, 51> LL;
    for (int i = 1; i <= 51; ++i) LL(i) = 52 - i;  // the input order reversed
    EXPECT_EQ(sets_to_expand(LL, 51, 1, 1), 10);   // at most 10 of 51
    FArray<int32_t, 51> L2;
    L2(1) = 1;
    L2(2) = 3;
    L2(3) = 2;
    L2(4) = 4;
    EXPECT_EQ(sets_to_expand(L2, 4, 1, 1), 3);
    EXPECT_EQ(sets_to_expand(L2, 4, 4, 1), 4);
    EXPECT_EQ(sets_to_expand(L2, 1, 1, 1), 1);
}

TEST(CandidateRanking, RankedHeaderColumns) {
    const std::string h = ranked_set_header("ABC123", 12, 1, 0.312f, 1.0f);
    EXPECT_EQ(h, "ATOMS ABC123 < PAT.R2 0 RUN  12 PAT=  1 R2= 0.312 FOM= 1.000");
    EXPECT_EQ(h.substr(36, 3), "  1");
    EXPECT_EQ(h.substr(43, 6), " 0.312");
    EXPECT_EQ(h.substr(54, 6), " 1.000");
}

// An R2 of 10 or more (a model of many doubled atoms) once gave "R2=******" in the set headers of
// ATOMS: it reads 9.99, as no R2 does, and NaN too.
TEST(CandidateRanking, HeadersHoldNoAsterisks) {
    for (const float r2 : {9.99f, 12.5f, 1.0e30f, std::nanf("")}) {
        EXPECT_EQ(ranked_set_header("ABC123", 12, 1, r2, 1.0f).substr(43, 6), " 9.990") << r2;
        EXPECT_EQ(cycle_set_header("ABC123", 0, 12, 2, r2, 1.5f), "ATOMS ABC123 < QMMAIN 0  RUN  12 CY=  2  R2= 9.990  SC=  1.500000")
            << r2;
    }
}

void parse_header(const std::string& record) {
    SYSTB.CHIN = record;
    KERINB(set_header_keywords(), 10);
}

TEST(CandidateRanking, SetNumbersFromHeaders) {
    struct Case {
        const char* record;
        int32_t npat;
        float fom, r2;
    } cases[] = {
        {"ATOMS ABC123 < PAT.R2 0 RUN  12 PAT=  3 R2= 0.312 FOM= 0.870", 3, 0.87f, 0.312f},  // ranked file
        {"REMARK Model PAT   2 FOM= 0.650", 2, 0.65f, 0.0f},                                 // HOLVA's remark
        {"REMARK Model PAT   2 FOM= 0.010", 0, 0.0f, 0.0f},  // a figure of exactly 0.01 is not accepted
        {"ATOMS ABC123 HOLVA", 0, 0.0f, 0.0f},               // fewer than two numbers
        {"REMARK PAT 4 PAT= 5 FOM= 0.5", 4, 0.5f, 0.0f},     // the first form wins
    };
    for (const Case& c : cases) {
        parse_header(c.record);
        const SetHeaderValues v = set_header_values();
        EXPECT_EQ(v.NPAT, c.npat) << c.record;
        EXPECT_FLOAT_EQ(v.FOM, c.fom) << c.record;
        EXPECT_FLOAT_EQ(v.R2, c.r2) << c.record;
    }
}

// Recording through the operation: 51 sets fit, a 52nd does not; 513 atoms of all sets together.
TEST(CandidateRanking, TablesHoldFiftyOneSetsAndFiveHundredThirteenAtoms) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTA.kstat(StatusWord::KEYD) = 7;
    QMJOBX.LITJ(2) = "HOLVA";
    const auto record = [](int32_t nset, int32_t nat) {
        XDATX.NAT = nat;
        for (int i = 1; i <= nat; ++i) {
            ATNAMA.ATNAME(i) = "FE" + std::to_string(i);
            AtomSites(ATOMX.ATXYZ).x(i) = 0.01f * static_cast<float>(nset);
        }
        SYSTB.CHIN = "ATOMS ABC123 HOLVA";
        QFOMR2(1, nset, 0.0f, 0.0f, FStr<80>("REMARK Model PAT " + std::to_string(nset) + " FOM= 0.5"));
    };
    for (int32_t n = 1; n <= 51; ++n) record(n, 2);
    EXPECT_EQ(qfomr2_state.MSET, 51);
    EXPECT_EQ(qfomr2_state.K, 102);
    EXPECT_EQ(ATQR2.NPATS(51), 51);
    EXPECT_FLOAT_EQ(ATQR2.XYZ(1, 101), 0.51f);
    record(52, 2);
    EXPECT_TRUE(qfomr2_state.FULL);
    EXPECT_EQ(qfomr2_state.MSET, 51);
    record(53, 2);  // one warning line only
    QFOMR2(2, 52, 0.5f, 0.3f, FStr<80>());  // a result without a place: nothing written
    WR24();
    Units& u = Units::instance();
    u.rewind(unit::kLis2);
    std::string rec;
    int warnings = 0;
    while (u.read_record(unit::kLis2, rec)) {
        if (rec.find("do not fit the tables") != std::string::npos) ++warnings;
    }
    EXPECT_EQ(warnings, 1);
    // atoms: a new pass whose sets hold 200 atoms each: the third does not fit
    QFOMR2(0, 0, 0.0f, 0.0f, FStr<80>());
    record(1, 200);
    record(2, 200);
    EXPECT_FALSE(qfomr2_state.FULL);
    record(3, 200);
    EXPECT_TRUE(qfomr2_state.FULL);
    EXPECT_EQ(qfomr2_state.K, 400);
    EXPECT_EQ(qfomr2_state.MSET, 2);
}

TEST(CandidateRanking, NothingRecordedOutsideAHeavyAtomPass) {
    test::TempWorkDir dir;  // the set-up writes its note into lis3
    SYSTA.kstat(StatusWord::KEYD) = 7;
    QMJOBX.LITJ(2) = "R2";
    XDATX.NAT = 1;
    SYSTB.CHIN = "ATOMS ABC123 < PAT.R2 0 RUN  12 PAT=  1 R2= 0.312 FOM= 1.000";
    QFOMR2(1, 1, 0.0f, 0.0f, FStr<80>());
    EXPECT_EQ(qfomr2_state.ISTOP, 1);
    EXPECT_EQ(qfomr2_state.MSET, 0);
    QMJOBX.LITJ(2) = "HOLVA";  // switched off until a reset
    QFOMR2(1, 1, 0.0f, 0.0f, FStr<80>());
    EXPECT_EQ(qfomr2_state.MSET, 0);
    QFOMR2(0, 0, 0.0f, 0.0f, FStr<80>());
    QFOMR2(1, 1, 0.0f, 0.0f, FStr<80>());
    EXPECT_EQ(qfomr2_state.MSET, 1);
    EXPECT_EQ(ATQR2.NPATS(1), 1);
}

}  // namespace
}  // namespace tormex::automatic_r2_test
