// The Ridorer analysis: the observed pairs and the merge of their equivalents, the pair table,
// the statistics and the decision lines, and the whole option on calculated data of a model and
// of its inverse.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kernel/program_frame.hpp"
#include "kernel/reflection_codes.hpp"
#include "reflections/reflection_store.hpp"
#include "ridorer_fixtures.hpp"
#include "runtime/conversions.hpp"
#include "utilities/ridorer_statistics.hpp"

namespace tormex::ridorer_test {
namespace {

using test::has_line;
using test::trimmed;

std::vector<std::string> lis3_lines() { return trimmed(test::read_lines("lis3")); }

bool contains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines) {
        if (l.find(part) != std::string::npos) return true;
    }
    return false;
}

// The last line of lis3 that holds the coefficient of the strongest pairs.
std::string last_result_line() {
    std::string found;
    for (const std::string& l : lis3_lines()) {
        if (l.find("pairs,  B =") != std::string::npos) found = l;
    }
    return found;
}

// Runs MERBIB in this process on the reflection file of the working folder.
int run_merbib() {
    try {
        MERBIB();
        WR24();
    } catch (const RunEnd& e) {
        return e.status;
    }
    Units::instance().sync_all();
    return -1;
}

TEST(RidorerPairs, EquivalentsOfEachMemberAreMergedIntoOnePair) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 21");
    ASSERT_EQ(CRYSA.ICENT, 1);
    // (1,2,3) and (-1,2,-3) are the same member, (-1,-2,-3) its Friedel opposite; (1,0,3) is
    // centric, (0,1,0) absent, (2,1,1) has no opposite, (100,1,1) is beyond the packed range;
    // (3,1,2) and (-3,-1,-2) are JC = 2 measurements with sigma 2 and 4 and small amplitudes.
    test::write_fref({test::fref_record(1, 2, 3, 0, 10.0f, 0.5f), test::fref_record(-1, 2, -3, 0, 12.0f, 0.5f),
                      test::fref_record(-1, -2, -3, 0, 11.0f, 0.4f), test::fref_record(1, 0, 3, 0, 5.0f, 0.2f),
                      test::fref_record(0, 1, 0, 0, 9.0f, 0.2f), test::fref_record(2, 1, 1, 0, 7.0f, 0.3f),
                      test::fref_record(100, 1, 1, 0, 7.0f, 0.3f), test::fref_record(3, 1, 2, 2, 0.5f, 2.0f),
                      test::fref_record(-3, -1, -2, 2, 3.0f, 4.0f)});
    ASSERT_EQ(run_merbib(), -1);
    const RidorrRecord& r = RIDORR;
    // Stored measurements: everything accepted but the centric reflection, with its signed code.
    EXPECT_FLOAT_EQ(r.FBINX(1, 1), 40403.0f);
    EXPECT_FLOAT_EQ(r.FBINX(1, 2), 40403.0f);
    EXPECT_FLOAT_EQ(r.FBINX(1, 3), -40403.0f);
    EXPECT_FLOAT_EQ(r.FBINX(1, 4), 80201.0f);
    EXPECT_FLOAT_EQ(r.FBINX(1, 5), 120202.0f);
    EXPECT_FLOAT_EQ(r.FBINX(1, 6), -120202.0f);
    EXPECT_FLOAT_EQ(r.FBINX(2, 7), -1.0f);
    // The pairs, ascending in the code.
    const float f0 = std::sqrt(122.0f);
    EXPECT_FLOAT_EQ(r.FOBSAB(1, 1), 40403.0f);
    EXPECT_FLOAT_EQ(r.FOBSAB(2, 1), f0);
    EXPECT_NEAR(r.FOBSAB(3, 1), 22.0f / std::pow(2.0f, 1.5f) / (2.0f * f0), 1e-6);
    EXPECT_FLOAT_EQ(r.FOBSAB(4, 1), 11.0f);
    EXPECT_NEAR(r.FOBSAB(5, 1), 0.4f, 1e-6);
    // JC = 2: sigma at least A/2 = 1.5, F squared at least (A/4)^2 = 0.5625.
    EXPECT_FLOAT_EQ(r.FOBSAB(1, 2), 120202.0f);
    EXPECT_FLOAT_EQ(r.FOBSAB(2, 2), 0.75f);
    EXPECT_NEAR(r.FOBSAB(3, 2), 2.0f / 1.5f, 1e-5);
    EXPECT_FLOAT_EQ(r.FOBSAB(4, 2), 3.0f);
    EXPECT_NEAR(r.FOBSAB(5, 2), 4.0f / 6.0f, 1e-5);
    EXPECT_FLOAT_EQ(r.FOBSAB(2, 3), -999.0f);

    const auto lis1 = trimmed(test::read_lines("lis1"));
    EXPECT_TRUE(has_line(lis1, " Number of reflections from input file" + std::string(28, ' ') + "     7")) << "NREF";
    EXPECT_TRUE(has_line(lis1, " Warning:       1 reflections left out, an index beyond 99:"));
    EXPECT_TRUE(has_line(lis1, "          h up to  100"));
    EXPECT_TRUE(has_line(lis1, " Number of reflections stored" + std::string(37, ' ') + "     6"));
    EXPECT_TRUE(has_line(lis1, " For   2 JC=2 -reflections, av SIG =  3.00"));
    EXPECT_TRUE(has_line(lis1, std::string(35, ' ') + "Number of Ridorer pairs found:      2"));
    EXPECT_TRUE(has_line(lis3_lines(), "     2 Ridorer pairs"));
    EXPECT_GT(XDATX.STLMAX, 0.0f);
}

TEST(RidorerPairs, ManyPairsAreMergedOverSeveralBlocksOfCodes) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 1", "30 30 30 90 90 90");
    // Every triple of -12..12 but 000 in P1: the reference members fill 13 x 25 x 25 codes, more
    // than one block of 6000.
    std::vector<std::string> recs;
    for (int h = -12; h <= 12; ++h)
        for (int k = -12; k <= 12; ++k)
            for (int l = -12; l <= 12; ++l) {
                if (h == 0 && k == 0 && l == 0) continue;
                recs.push_back(test::fref_record(h, k, l, 0, 20.0f + 0.5f * h + 0.25f * k + 0.05f * l, 0.5f));
            }
    test::write_fref(recs);
    ASSERT_EQ(run_merbib(), -1);
    const RidorrRecord& r = RIDORR;
    int n = 0;
    float last = -1.0f;
    bool ordered = true, values = true;
    while (r.FOBSAB(2, n + 1) > -1.0f) {
        ++n;
        const float code = r.FOBSAB(1, n);
        if (!(code > last)) ordered = false;
        last = code;
        FArray<float, 3> h0;
        HKLC1U(code, h0);
        const float fp = 20.0f + 0.5f * h0(1) + 0.25f * h0(2) + 0.05f * h0(3);
        const float fm = 20.0f - 0.5f * h0(1) - 0.25f * h0(2) - 0.05f * h0(3);
        if (std::fabs(r.FOBSAB(2, n) - fp) > 1e-4f || std::fabs(r.FOBSAB(4, n) - fm) > 1e-4f) values = false;
    }
    EXPECT_EQ(n, (25 * 25 * 25 - 1) / 2);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(values);
}

TEST(RidorerPairs, CentrosymmetricGroupAndNoPairsStopOrEndTheStepQuietly) {
    {
        test::TempWorkDir dir;
        test::prepare_compound();  // P21/c
        test::ScriptedConsole console;
        EXPECT_EQ(run_merbib(), 1);
        EXPECT_TRUE(has_line(trimmed(console.lines()), " ERROR :  Space group is centrosymmetric, no further calculations"));
    }
    reset_process_state();
    for (int queued = 0; queued <= 1; ++queued) {
        test::TempWorkDir dir;
        test::make_crystal_data("P 21");
        test::write_fref({test::fref_record(2, 1, 1, 0, 7.0f, 0.3f)});
        SYSTA.kstat(StatusWord::step_queued_by_program) = queued;
        test::ScriptedConsole console;
        const int status = run_merbib();
        const auto screen = trimmed(console.lines());
        if (queued == 1) {
            EXPECT_EQ(status, -1);
            EXPECT_EQ(SYSTA.key(KeyWord::IDOKA), 17);
            EXPECT_TRUE(has_line(screen, std::string(14, ' ') + "The Ridorer coefficient can not be calculated."));
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_TRUE(has_line(screen, " ERROR :  No Ridorer pairs found, no further calculations"));
        }
        reset_process_state();
    }
}

TEST(RidorerPairs, TheMergedReflectionStoreIsLeftAsItWas) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 21");
    put_stored_reflection(1, 40403.0f, 33.0f, 0.5f);
    close_reflection_store(1);
    test::write_fref({test::fref_record(1, 2, 3, 0, 10.0f, 0.5f), test::fref_record(-1, -2, -3, 0, 11.0f, 0.4f)});
    ASSERT_EQ(run_merbib(), -1);
    ASSERT_EQ(stored_reflection_count(), 1);
    EXPECT_FLOAT_EQ(stored_reflection(1).HCODE, 40403.0f);
    EXPECT_FLOAT_EQ(stored_reflection(1).FOBS, 33.0f);
    EXPECT_FLOAT_EQ(stored_reflection(1).SIG, 0.5f);
}

TEST(RidorerPairTable, SortKeepsTheLargestKeysEarlierArrivalFirst) {
    FArray<float, 2, 3> B;
    int32_t M = 0;
    auto put = [&](float key, float tag) {
        const FArray<float, 2> A = {key, tag};
        SORTP(A, 2, B, 3, M);
    };
    put(5.0f, 1.0f);
    put(7.0f, 2.0f);
    put(5.0f, 3.0f);  // equal key: behind the first 5
    EXPECT_EQ(M, 3);
    EXPECT_EQ(B(2, 1), 2.0f);
    EXPECT_EQ(B(2, 2), 1.0f);
    EXPECT_EQ(B(2, 3), 3.0f);
    put(5.0f, 4.0f);  // full, equal to the last: dropped
    EXPECT_EQ(B(2, 3), 3.0f);
    put(6.0f, 5.0f);  // full, larger than the last: the last falls out
    EXPECT_EQ(M, 3);
    EXPECT_EQ(B(2, 1), 2.0f);
    EXPECT_EQ(B(2, 2), 5.0f);
    EXPECT_EQ(B(2, 3), 1.0f);
}

TEST(RidorerStatistics, CoefficientProbabilityBatchesAndVerdict) {
    struct Plan {
        int n;
        std::vector<int> sizes;
    };
    const Plan plans[] = {{25, {25}},
                          {31, {12, 19}},
                          {60, {11, 19, 30}},
                          {99, {11, 18, 28, 42}},
                          {100, {11, 18, 29, 42}},
                          {200, {13, 22, 35, 52, 78}},
                          {231, {15, 25, 40, 60, 90}},
                          {5000, {15, 25, 40, 60, 90}}};
    for (const Plan& p : plans) {
        FArray<int32_t, 5> size, end;
        const int32_t k = ridorer_batch_plan(p.n, size, end);
        ASSERT_EQ(k, static_cast<int32_t>(p.sizes.size())) << p.n;
        int32_t sum = 0;
        for (int32_t j = 1; j <= k; ++j) {
            EXPECT_EQ(size(j), p.sizes[static_cast<std::size_t>(j - 1)]) << p.n << " batch " << j;
            sum += size(j);
            EXPECT_EQ(end(j), sum);
        }
    }
    const RidorerCoefficient all_positive = ridorer_coefficient(10.0f, 10.0f, 4.0f);
    EXPECT_EQ(all_positive.B, 1.0f);
    EXPECT_EQ(all_positive.SIG, 0.0f);
    const RidorerCoefficient mixed = ridorer_coefficient(2.0f, 10.0f, 16.0f);
    EXPECT_FLOAT_EQ(mixed.B, 0.2f);
    EXPECT_FLOAT_EQ(mixed.SIG, 0.8f * 4.0f / 10.0f);
    EXPECT_NEAR(ridorer_probability(0.0f), 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(ridorer_probability(-4.25f), 1.0f);
    EXPECT_NEAR(ridorer_probability(1.0f), 0.8413f, 2e-3);

}

// The decision from the figures shown beside it: F and sig(B)/2, P, and the s.u. of F that the
// pairs' calculated differences allow (SFSIG); the s.u. of F shown is the larger of the two.
TEST(RidorerDecision, VerdictFollowsTheFiguresShownBesideIt) {
    using V = RidorerVerdict;
    struct Case {
        const char* what;
        float F, SF, P, SFSIG;
        V v;
    };
    const Case cases[] = {
        {"every pair agrees", 0.0f, 0.0f, 1.0f, 0.05f, V::AgreesSure},
        {"every pair disagrees", 1.0f, 0.0f, 1.0f, 0.05f, V::InvertSure},
        {"ccdc1979688 as published", 0.105f, 0.005f, 1.0f, 0.057f, V::AgreesSure},
        {"ccdc1979688 inverted", 0.895f, 0.005f, 1.0f, 0.057f, V::InvertSure},
        {"within 3 s.u. of 0", 0.14f, 0.05f, 1.0f, 0.05f, V::AgreesSure},
        {"3 s.u. interval in the first quarter", 0.2f, 0.01f, 1.0f, 0.005f, V::AgreesSure},
        // the same F with the s.u. that the signal allows: 0.20(5) is no clear 0
        {"the signal's s.u. takes it out of the first quarter", 0.2f, 0.01f, 1.0f, 0.05f, V::UndeterminedMixed},
        {"3 s.u. interval leaves the first quarter", 0.2f, 0.02f, 1.0f, 0.05f, V::UndeterminedMixed},
        {"sucrose: F = 0.41(3), P = 0.999", 0.41f, 0.03f, 0.999f, 0.05f, V::UndeterminedMixed},
        {"sucrose with its weak signal", 0.41f, 0.03f, 0.999f, 0.35f, V::UndeterminedSignal},
        {"its mirror: F = 0.59(3)", 0.59f, 0.03f, 0.999f, 0.05f, V::UndeterminedMixed},
        {"every pair agrees, differences far below errors", 0.0f, 0.0f, 1.0f, 0.5f, V::UndeterminedSignal},
        {"every pair disagrees, differences far below errors", 1.0f, 0.0f, 1.0f, 0.3f, V::UndeterminedSignal},
        {"sure figures, signal only for a weak claim", 0.15f, 0.05f, 1.0f, 0.15f, V::AgreesInspect},
        {"sure inverse figures, signal only for a weak claim", 0.85f, 0.05f, 1.0f, 0.1f, V::InvertAnyhow},
        {"F = 0.25(12), P = 0.98", 0.25f, 0.12f, 0.98f, 0.08f, V::AgreesInspect},
        {"F = 0.75(15), P = 0.96", 0.75f, 0.15f, 0.96f, 0.08f, V::InvertAnyhow},
        {"F = 0.80(20), P = 0.93", 0.8f, 0.2f, 0.93f, 0.08f, V::InvertAdvised},
        {"B = 0: F = 0.5(2), P = 0.5", 0.5f, 0.2f, 0.5f, 0.05f, V::UndeterminedMixed},
        {"F = 0.40(30), P = 0.63", 0.4f, 0.3f, 0.63f, 0.05f, V::UndeterminedMixed},
        {"F = 0.10(35): both hands within 3 s.u.", 0.1f, 0.35f, 0.6f, 0.05f, V::UndeterminedMixed},
    };
    const std::string undetermined = " The data do not determine the absolute structure: ";
    for (const Case& c : cases) {
        const float B = 1.0f - 2.0f * c.F, SIG = 2.0f * c.SF;
        const V v = ridorer_verdict(B, SIG, c.P, c.SFSIG);
        EXPECT_EQ(v, c.v) << c.what;
        const std::vector<std::string> text = ridorer_verdict_text(v, c.SFSIG);
        ASSERT_FALSE(text.empty()) << c.what;
        std::string all;
        for (const std::string& l : text) {
            EXPECT_LE(l.size(), 72u) << c.what << ": " << l;
            all += l + "\n";
        }
        const bool agrees = all.find("are in agreement with") != std::string::npos;
        const bool inverts = all.find("have to be inverted") != std::string::npos;
        const bool neither = all.find(undetermined) != std::string::npos;
        EXPECT_EQ(agrees, v == V::AgreesSure || v == V::AgreesInspect) << c.what << "\n" << all;
        EXPECT_EQ(inverts, v == V::InvertSure || v == V::InvertAnyhow || v == V::InvertAdvised) << c.what << "\n" << all;
        EXPECT_EQ(neither, v == V::UndeterminedSignal || v == V::UndeterminedMixed) << c.what << "\n" << all;
        EXPECT_EQ(ridorer_verdict_inverts(v), v == V::InvertSure || v == V::InvertAnyhow) << c.what;
    }
    EXPECT_EQ(ridorer_verdict_text(V::UndeterminedSignal, 0.35f),
              (std::vector<std::string>{"", " The data do not determine the absolute structure: the Friedel",
                                        " signal is too weak, it cannot give F an s.u. below 0.350.", ""}));
    EXPECT_EQ(ridorer_verdict_text(V::UndeterminedSignal, 500.0f)[2],
              " signal is too weak, it cannot give F an s.u. below 9.999.");
    EXPECT_EQ(ridorer_verdict_text(V::UndeterminedMixed, 0.0f),
              (std::vector<std::string>{"", " The data do not determine the absolute structure: F is not",
                                        " clearly near 0 or 1 (a twin of both hands, or too little signal).", ""}));
    // F's s.u.: sig(B)/2, never below the s.u. the signal allows.
    EXPECT_FLOAT_EQ(ridorer_flack(-0.99f, 0.0f, 0.02f).F, 0.995f);
    EXPECT_FLOAT_EQ(ridorer_flack(-0.99f, 0.0f, 0.02f).SF, 0.02f);
    EXPECT_FLOAT_EQ(ridorer_flack(0.2f, 0.1f, 0.02f).SF, 0.05f);
    // The s.u. the signal allows: 1/(2 sqrt(sum w dFc^2)).
    EXPECT_FLOAT_EQ(ridorer_signal_su(100.0f), 0.05f);
    EXPECT_FLOAT_EQ(ridorer_signal_su(1.0f), 0.5f);
    EXPECT_GE(ridorer_signal_su(0.0f), 0.3f);
}

// Fills the pair table with n pairs of dFc = +-d, dFo = sign * d, var 1, keys decreasing.
void fill_pairs(int n, const std::function<float(int)>& sign) {
    RidorrRecord& r = RIDORR;
    r.MPAIR = n;
    r.DFCMAX = 0.0f;
    for (int i = 1; i <= n; ++i) {
        const float dfc = 2.0f - 0.001f * static_cast<float>(i);
        const float dfo = sign(i) * dfc;
        r.PAIRS(1, i) = dfc * dfo;
        r.PAIRS(2, i) = packed_code(static_cast<float>(i % 20), 1.0f, 2.0f);
        r.PAIRS(3, i) = dfc;
        r.PAIRS(4, i) = dfo;
        r.PAIRS(5, i) = 1.0f;
        r.PAIRS(6, i) = 100.0f;
        if (dfc > r.DFCMAX) r.DFCMAX = dfc;
    }
}

int run_ridorx() {
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    try {
        RIDORX();
        WR24();
    } catch (const RunEnd& e) {
        return e.status;
    }
    Units::instance().sync_all();
    return -1;
}

TEST(RidorerStatistics, AllPairsAgreeingGiveTheFirstDecisionAndTheResultLines) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    fill_pairs(25, [](int) { return 1.0f; });
    ASSERT_EQ(run_ridorx(), -1);
    const auto lis3 = lis3_lines();
    // B, its probability and F with one s.u.: sig(B) is 0 when every sign agrees, and B takes the
    // s.u. that the pairs' signal allows, as F does (once B stood with 0.000 beside F's 0.050)
    EXPECT_TRUE(has_line(lis3, "    25 pairs,  B =  1.000(0.101)  P =  1.000")) << test::file_bytes("lis3");
    EXPECT_TRUE(has_line(lis3, " Slope (dFo=B*dFc) B= 1.000(0.000)"));
    const auto screen = trimmed(console.lines());
    EXPECT_TRUE(has_line(screen, " The Ridorer coefficient for the strongest  25 Ridorer pairs is"));
    EXPECT_TRUE(has_line(screen, "    B =  1.000(0.101)   and its probability is  1.000"));
    EXPECT_TRUE(has_line(screen, "    B =  1.000(0.101) corresponds to F =  0.000(0.050)"));
    EXPECT_TRUE(has_line(screen, "    (the s.u. is the least that the Friedel signal of the pairs"));
    EXPECT_TRUE(has_line(screen, " The atomic parameters of the structure are in agreement with"));
    EXPECT_TRUE(has_line(screen, " its absolute configuration."));
    const auto lis1 = trimmed(test::read_lines("lis1"));
    // Table 517.3: sig(B) floored, ratio limited; Table 517.4: one batch, ratio B / (0.002 B).
    EXPECT_TRUE(has_line(lis1, "   25   1.000  0.000   999.99 1.000      1.000  0.000   999.99"));
    EXPECT_TRUE(has_line(lis1, "   25   1.000  0.000  500.00  1.000     25   1.000  0.000  500.00  1.000"));
    const auto lis2 = trimmed(test::read_lines("lis2"));
    EXPECT_TRUE(contains(lis2, " Table 517.1    Statistics of the first 50  Ridorer pairs"));
    EXPECT_TRUE(contains(lis2, " Table 517.2    Statistics for   25 pairs in batches of 25"));
}

TEST(RidorerStatistics, HalfAndHalfGivesNoDecisionAndTheCaution) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTA.kstat(StatusWord::step_queued_by_program) = 1;
    fill_pairs(230, [](int i) { return i % 2 == 0 ? 1.0f : -1.0f; });
    ASSERT_EQ(run_ridorx(), -1);
    const auto screen = trimmed(console.lines());
    EXPECT_TRUE(has_line(screen, " Be careful !"));
    EXPECT_TRUE(has_line(screen, " After refinement of the structure,you are welcome to recall RIDORER !"));
    EXPECT_FALSE(contains(screen, "this will be done now!!"));
    // 230 pairs: Table 517.3 rows after 200 only in lis2; Table 517.4 in five batches.
    const auto lis1 = trimmed(test::read_lines("lis1"));
    const auto lis2 = trimmed(test::read_lines("lis2"));
    EXPECT_TRUE(contains(lis1, " ----------cumulative--------------    -------- 5 individual batches----"));
    bool row225_in_lis1 = false, row225_in_lis2 = false;
    for (const auto& l : lis1) row225_in_lis1 |= l.rfind("  225 ", 0) == 0;
    for (const auto& l : lis2) row225_in_lis2 |= l.rfind("  225 ", 0) == 0;
    EXPECT_FALSE(row225_in_lis1);
    EXPECT_TRUE(row225_in_lis2);
    EXPECT_TRUE(contains(lis3_lines(), "   100 pairs,  B ="));
}

// The figures of sucrose (light atoms, Mo data): 60 of 100 like pairs agree, so B = 0.2 with a
// small s.u., that is F = 0.40(3): a twin of both hands or noise, not one hand. Then every pair
// disagrees, but the calculated differences are a tenth of their errors: the signs of dFo are
// noise whatever they are, and the model stays as it is. B shows no probability beside a verdict
// that decides nothing (once "its probability is 1.000" stood above "The data do not determine
// the absolute structure"), and its s.u. is F's doubled.
TEST(RidorerStatistics, FiguresThatCannotTellTheHandGiveNoVerdict) {
    struct Case {
        const char* what;
        std::function<float(int)> sign;
        float var;
        const char* coefficient;
        const char* figures;
        const char* reason;
        bool caution;
    };
    const Case cases[] = {
        {"sucrose-like", [](int i) { return i % 5 == 0 || i % 5 == 2 ? -1.0f : 1.0f; }, 1.0f, "    B =  0.200(0.051)",
         "    B =  0.200(0.051) corresponds to F =  0.400(0.026)",
         " clearly near 0 or 1 (a twin of both hands, or too little signal).", false},
        // F and its s.u. agree with the reason: once "F = 1.000(0.000)" stood above it; B is less
        // than its s.u. from 0, which the caution line says
        {"weak signal", [](int) { return -1.0f; }, 400.0f, "    B = -1.000(1.026)",
         "    B = -1.000(1.026) corresponds to F =  1.000(0.513)",
         " signal is too weak, it cannot give F an s.u. below 0.513.", true},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        fill_pairs(100, c.sign);
        for (int i = 1; i <= 100; ++i) {
            RIDORR.PAIRS(5, i) = c.var;
            RIDORR.PAIRS(1, i) = RIDORR.PAIRS(3, i) * RIDORR.PAIRS(4, i) / c.var;
        }
        ASSERT_EQ(run_ridorx(), -1) << c.what << "\n" << console.output();
        const auto screen = trimmed(console.lines());
        EXPECT_TRUE(has_line(screen, c.coefficient)) << c.what << "\n" << console.output();
        EXPECT_TRUE(has_line(screen, c.figures)) << c.what << "\n" << console.output();
        EXPECT_FALSE(contains(screen, "probability")) << c.what;
        EXPECT_TRUE(has_line(screen, " The data do not determine the absolute structure: " +
                                         std::string(c.reason[1] == 'c' ? "F is not" : "the Friedel")))
            << c.what << "\n" << console.output();
        EXPECT_TRUE(has_line(screen, c.reason)) << c.what << "\n" << console.output();
        EXPECT_FALSE(contains(screen, "in agreement with")) << c.what;
        EXPECT_FALSE(contains(screen, "inverted")) << c.what;
        EXPECT_FALSE(test::file_exists("atold")) << c.what;  // INVERT was not called
        EXPECT_EQ(contains(screen, " Be careful !"), c.caution) << c.what;
        reset_process_state();
    }
}

TEST(RidorerStatistics, VanishingDifferencesGiveNoCoefficient) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    fill_pairs(30, [](int) { return 1.0f; });
    for (int i = 1; i <= 30; ++i) {
        RIDORR.PAIRS(1, i) = 0.0f;
        RIDORR.PAIRS(3, i) = 0.0f;
    }
    RIDORR.DFCMAX = 0.0f;
    ASSERT_EQ(run_ridorx(), -1);
    EXPECT_TRUE(contains(trimmed(console.lines()), "no Ridorer coefficient"));
    EXPECT_TRUE(has_line(lis3_lines(), "     0 pairs,  no Ridorer coefficient"));
}

// ---- The driver ----------------------------------------------------------------------------------

TEST(RidorerDriver, ModelFromTheInstructionFileOnlyWhenTheUserAsks) {
    const std::string ins =
        "TITL abc12\nCELL 1.54178 10 8 15 90 98 90\nZERR 2 0 0 0 0 0 0\nLATT -1\nSYMM -X, 0.5+Y, -Z\n"
        "SFAC C  H  N  O  Cl\nUNIT 40 32 4 4 2\nFVAR 1.00000\n"
        "CL1   5    0.120000    0.250000    0.310000    11.00000    0.04000\n"
        "C1    1    0.310000    0.110000    0.150000    11.00000    0.04500\nHKLF 4\n \nEND\n";
    struct Case {
        const char* what;
        bool queued, with_ins, with_atoms;
        int status;
        const char* screen_line;
    };
    const Case cases[] = {
        {"user, instruction file", false, true, true, 1, " ERROR :  No Ridorer pairs found, no further calculations"},
        {"queued, instruction file", true, true, true, -1, "              The Ridorer coefficient can not be calculated."},
        {"user, no files", false, false, false, 1, " ERROR :  atoms file missing"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::make_crystal_data("P 21");
        test::write_fref({test::fref_record(2, 1, 1, 0, 7.0f, 0.3f)});  // no pair
        if (c.with_ins) test::write_file("abc12.ins", ins);
        if (c.with_atoms) test::write_atoms({"O1 0.5 0.5 0.5 1.0 3.0"});
        const std::string atoms = test::file_bytes("atoms");
        SYSTA.kstat(StatusWord::step_queued_by_program) = c.queued ? 1 : 0;
        test::ScriptedConsole console;
        EXPECT_EQ(test::run_zebo("RIDORE"), c.status) << c.what << "\n" << console.output();
        const auto screen = trimmed(console.lines());
        EXPECT_TRUE(has_line(screen, c.screen_line)) << c.what << "\n" << console.output();
        EXPECT_EQ(has_line(screen, " XXX  Use SHELX file abc12.ins as input for RIDORER."), !c.queued) << c.what;
        EXPECT_EQ(has_line(screen, " Transform abc12.ins file to the atoms file"), !c.queued && c.with_ins) << c.what;
        EXPECT_EQ(has_line(screen, " No abc12.ins file present: use atoms file"), !c.queued && !c.with_ins) << c.what;
        const bool rebuilt = test::file_bytes("atoms").find("0.12000") != std::string::npos;
        EXPECT_EQ(rebuilt, !c.queued && c.with_ins) << c.what << "\n" << test::file_bytes("atoms");
        if (c.queued) {
            EXPECT_EQ(test::file_bytes("atoms"), atoms) << c.what;
        }
        reset_process_state();
    }
}

// ---- The whole option on calculated data ---------------------------------------------------------

const std::vector<std::string> kModel = {
    "CL1  0.1200 0.2500 0.3100 1.0 3.0", "C1   0.3100 0.1100 0.1500 1.0 3.5", "C2   0.4500 0.6200 0.2200 1.0 3.5",
    "N1   0.2300 0.4100 0.6400 1.0 3.2", "O1   0.6600 0.3500 0.4300 1.0 4.0", "O2   0.8100 0.7700 0.9100 1.0 4.0"};

// Reflection file of the model's own Fc(h) and Fc(-h) (F rounded to 0.01 by the file's layout),
// sigma(F) = 0.05. With a relative error, sigma(F) = error F + 0.05 and F carries a deviate of
// that size from a fixed pseudo-random sequence, the same in every run.
void write_calculated_data(float error = 0.0f) {
    std::vector<std::array<int, 3>> hkls;
    for (int h = -6; h <= 6; ++h)
        for (int k = 1; k <= 6; ++k)
            for (int l = -8; l <= 8; ++l) hkls.push_back({h, k, l});
    const auto fc = test::model_pair_amplitudes(hkls, 0.9f);
    uint32_t state = 12345u;
    auto normal = [&state]() {  // sum of twelve uniform deviates less 6
        float sum = 0.0f;
        for (int j = 0; j < 12; ++j) {
            state = state * 1664525u + 1013904223u;
            sum += static_cast<float>(state >> 8) / 16777216.0f;
        }
        return sum - 6.0f;
    };
    auto observed = [&](float f) {
        const float sig = error * f + 0.05f;
        return std::pair<float, float>{error > 0.0f ? f + sig * normal() : f, sig};
    };
    std::vector<std::string> recs;
    for (const auto& p : fc) {
        const auto [fp, sp] = observed(p.fp);
        const auto [fm, sm] = observed(p.fm);
        recs.push_back(test::fref_record(p.h, p.k, p.l, 0, fp, sp));
        recs.push_back(test::fref_record(-p.h, -p.k, -p.l, 0, fm, sm));
    }
    test::write_fref(recs);
}

// A light-atom model (C, N, O) and amplitudes measured to 3 % and to 10 %: the Friedel
// differences of the model are a small fraction of their errors, so the observed ones are mostly
// noise. With 3 % the coefficient still comes out positive with P = 1.000 but F near 0.4, the
// figures that the user saw on sucrose; with 10 % the signal cannot give F an s.u. below 0.3.
// Either way the data decide nothing and the model stays as it is, in process and through the
// command.
TEST(RidorerOption, LightAtomsWithNoisyDataGetNoVerdict) {
    struct Case {
        float error;  // relative error of an amplitude
        const char* reason;
    };
    const Case cases[] = {{0.03f, " clearly near 0 or 1 (a twin of both hands, or too little signal)."},
                          {0.10f, " signal is too weak, it cannot give F an s.u. below 0.458."}};
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::make_crystal_data("P 21");
        test::write_atoms({kModel.begin() + 1, kModel.end()});  // without the chlorine atom
        write_calculated_data(c.error);
        const std::string model = test::file_bytes("atoms");
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("RIDORE"), -1) << console.output();
        const auto screen = trimmed(console.lines());
        std::string figures;
        for (const std::string& l : screen)
            if (l.find("corresponds to F =") != std::string::npos) figures = l;
        std::printf("error %4.2f: %s  %s\n", c.error, last_result_line().c_str(), figures.c_str());
        EXPECT_TRUE(contains(screen, " The data do not determine the absolute structure: ")) << console.output();
        EXPECT_TRUE(has_line(screen, c.reason)) << console.output();
        EXPECT_FALSE(contains(screen, "in agreement with")) << console.output();
        EXPECT_FALSE(contains(screen, "have to be inverted")) << console.output();
        EXPECT_EQ(test::file_bytes("atoms"), model);
        EXPECT_FALSE(test::file_exists("abc12.res"));
        reset_process_state();

        // The same files through the command, as a user runs the option.
        if (test::require_program("tormex").empty()) continue;
        EXPECT_EQ(test::run_tormex("ABC12 ZEBO", "RIDORE\nQ\n"), 0) << test::file_bytes("console.txt");
        const auto command_screen = trimmed(test::read_lines("console.txt"));
        EXPECT_TRUE(contains(command_screen, " The data do not determine the absolute structure: "))
            << test::file_bytes("console.txt");
        EXPECT_TRUE(has_line(command_screen, c.reason)) << test::file_bytes("console.txt");
        EXPECT_FALSE(contains(command_screen, "in agreement with")) << test::file_bytes("console.txt");
        EXPECT_FALSE(contains(command_screen, "have to be inverted")) << test::file_bytes("console.txt");
        EXPECT_EQ(test::file_bytes("atoms"), model);
        EXPECT_FALSE(test::file_exists("abc12.res"));
    }
}

TEST(RidorerOption, CalculatedDataOfTheModelAndOfItsInverse) {
    test::TempWorkDir dir;
    test::make_crystal_data("P 21");
    test::write_atoms(kModel);
    write_calculated_data();
    const std::string model = test::file_bytes("atoms");

    {
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("RIDORE"), -1) << console.output();
        const auto screen = trimmed(console.lines());
        EXPECT_TRUE(has_line(screen, " No abc12.ins file present: use atoms file"));
        EXPECT_TRUE(has_line(screen, " The atomic parameters of the structure are in agreement with"));
        EXPECT_EQ(last_result_line(), "   100 pairs,  B =  1.000(0.004)  P =  1.000") << test::file_bytes("lis3");
        EXPECT_EQ(test::file_bytes("atoms"), model);  // the model is not touched
        EXPECT_FALSE(test::file_exists("abc12.res"));
    }

    // The inverse (through the origin, then anywhere: P21 is polar along y only) says the opposite
    // and is inverted back by the decision.
    {
        std::vector<std::string> inverse;
        for (const std::string& a : kModel) {
            char name[8];
            float x, y, z, o, b;
            ASSERT_EQ(std::sscanf(a.c_str(), "%7s %f %f %f %f %f", name, &x, &y, &z, &o, &b), 6);
            inverse.push_back(std::string(name) + " " + std::to_string(1.0f - x) + " " + std::to_string(0.5f - y) + " " +
                              std::to_string(1.0f - z) + " 1.0 " + std::to_string(b));
        }
        test::write_atoms(inverse);
    }
    {
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("RIDORE"), -1) << console.output();
        const auto screen = trimmed(console.lines());
        EXPECT_EQ(last_result_line(), "   100 pairs,  B = -1.000(0.004)  P =  1.000") << test::file_bytes("lis3");
        // the s.u. of B and F is the least that the calculated differences allow, never 0
        EXPECT_TRUE(has_line(screen, "    B = -1.000(0.004) corresponds to F =  1.000(0.002)")) << console.output();
        EXPECT_TRUE(has_line(screen, " this will be done now!!"));
        EXPECT_TRUE(contains(screen, " Inversion point: "));
        EXPECT_TRUE(test::file_exists("abc12.res"));
        EXPECT_TRUE(test::file_exists("atold"));
    }
    // A second analysis in the same process, on the model the decision wrote back; the
    // resolution of the merged data of the process is kept.
    XDATX.STLMAX = 0.8f;
    {
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("RIDORE"), -1) << console.output();
        EXPECT_EQ(last_result_line(), "   100 pairs,  B =  1.000(0.004)  P =  1.000") << test::file_bytes("lis3");
    }
    EXPECT_EQ(XDATX.STLMAX, 0.8f);
    const auto lis2 = trimmed(test::read_lines("lis2"));
    EXPECT_TRUE(has_line(lis2, " SUBROUTINE FCALCB"));
    EXPECT_TRUE(contains(lis2, " Number of Ridorer pairs selected:"));
    EXPECT_TRUE(contains(lis2, " Table TABDFC  =  Statistics sorted on decreasing |dFc|"));
    EXPECT_TRUE(contains(lis3_lines(), " pairs,  Av. dFc dFo SIG:"));
}

}  // namespace
}  // namespace tormex::ridorer_test
