// The R2 refinement of the new atom list: BOOTH, the neighbour elements, the trial types, the
// choice of the scale point, the final B, the candidate lists and the pair search as tables of
// cases; the per-reflection sums against a direct recomputation of every alternative; and whole
// refinements on a P2_1/c model whose "observed" amplitudes come from the calculation chain's own
// structure factors: the true model keeps its types, a model with an N and an O swapped is
// repaired by one accepted exchange.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../kernel/crystal_fixtures.hpp"
#include "../kernel/crystal_setup.hpp"
#include "calculation/structure_factor.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/r2_refinement.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::output_r2_refinement_test {
namespace {

TEST(OutputBooth, ParabolaMinimumAndItsLimits) {
    struct Case {
        float R1, R2, R3, X2, DELX, XM, RM;
        const char* what;
    };
    const Case cases[] = {
        {0.30f, 0.25f, 0.28f, 3.0f, 0.75f, 3.09375f, 0.249375f, "minimum inside"},
        {0.26f, 0.25f, 0.20f, 4.0f, 1.0f, 4.0f, 0.25f, "downward parabola, no end taken"},
        {0.24f, 0.25f, 0.26f, 4.0f, 1.0f, 3.0f, 0.24f, "rising line: lower end"},
        {0.26f, 0.25f, 0.24f, 4.0f, 1.0f, 5.0f, 0.24f, "falling line: upper end"},
        {0.25f, 0.25f, 0.25f, 4.0f, 1.0f, 4.0f, 0.25f, "three equal values"},
        {0.50f, 0.30f, 0.20f, 4.0f, 1.0f, 5.0f, 0.20f, "minimum 5.5 cut to X3"},
        {0.20f, 0.30f, 0.50f, 4.0f, 1.0f, 3.0f, 0.20f, "minimum 2.5 cut to X1"},
        {0.26f, 0.25f, 0.252f, 0.6f, 0.15f, 0.65f, 0.249333f, "minimum 0.65 taken"},
        {0.30f, 0.25f, 0.31f, 0.5f, 0.3f, 0.5f, 0.249886f, "minimum 0.486 raised to 0.5, RM of 0.486"},
        {0.30f, 0.25f, 0.28f, 3.0f, 0.0f, 3.0f, 0.25f, "no step: X2 and R2"},
    };
    for (const Case& c : cases) {
        float XM = 0, RM = 0;
        BOOTH(c.R1, c.R2, c.R3, c.X2, c.DELX, XM, RM);
        EXPECT_NEAR(XM, c.XM, 2e-5f) << c.what;
        EXPECT_NEAR(RM, c.RM, 2e-5f) << c.what;
    }
}

TEST(OutputR2Setup, NeighbourAtomicNumbersOfTheCellContents) {
    struct Case {
        std::vector<int32_t> Z, lower, higher;
    };
    const Case cases[] = {
        {{35, 17, 16, 8, 6}, {0, 16, 0, 6, 0}, {0, 0, 17, 0, 8}},
        {{8, 7, 6, 1}, {7, 6, 0, 0}, {0, 8, 7, 0}},      // the element above H gets no lower one
        {{26, 22, 8}, {22, 0, 0}, {0, 26, 0}},           // 4 x 26 <= 5 x 22: Fe and Ti swap
        {{30, 8}, {0, 0}, {0, 0}},                        // Zn and O are too far apart
    };
    for (const Case& c : cases) {
        FArray<int32_t, 10> NCELLZ, NCELL1, NCELL3;
        for (std::size_t i = 0; i < c.Z.size(); ++i) NCELLZ(static_cast<int>(i) + 1) = c.Z[i];
        neighbour_atomic_numbers(NCELLZ, NCELL1, NCELL3);
        for (std::size_t i = 0; i < c.Z.size(); ++i) {
            EXPECT_EQ(NCELL1(static_cast<int>(i) + 1), c.lower[i]) << c.Z[0] << " position " << i + 1;
            EXPECT_EQ(NCELL3(static_cast<int>(i) + 1), c.higher[i]) << c.Z[0] << " position " << i + 1;
        }
        for (std::size_t i = c.Z.size() + 1; i <= 10; ++i) {
            EXPECT_EQ(NCELL1(static_cast<int>(i)), 0);
            EXPECT_EQ(NCELL3(static_cast<int>(i)), 0);
        }
    }
}

TEST(OutputR2Setup, TrialTypesOfTheFirstAndLastAtomsOfARun) {
    // Types: 1 = N (7), 2 = C (6), 3 = O (8). A run of 30 carbon atoms, then two oxygens.
    const FArray<int32_t, 10> IZTYPE = {7, 6, 8, 0, 0, 0, 0, 0, 0, 0};
    const FArray<int32_t, 10> IZTYP1 = {6, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    const FArray<int32_t, 10> IZTYP3 = {8, 7, 0, 0, 0, 0, 0, 0, 0, 0};
    const int32_t NAT = 32;
    HArray<int32_t, 1> IZAT(NAT), ITAT(NAT), ITAT1(NAT), ITAT3(NAT);
    for (int32_t I = 1; I <= 30; ++I) {
        IZAT(I) = 6;
        ITAT(I) = 2;
    }
    for (int32_t I = 31; I <= 32; ++I) {
        IZAT(I) = 8;
        ITAT(I) = 3;
    }
    trial_types(IZAT, ITAT, NAT, IZTYPE, 3, IZTYP1, IZTYP3, ITAT1, ITAT3);
    for (int32_t I = 1; I <= 30; ++I) {
        EXPECT_EQ(ITAT3(I), I <= 26 ? 1 : 0) << I;  // the first 26 may become N
        EXPECT_EQ(ITAT1(I), 0) << I;                // carbon has no lower neighbour here
    }
    EXPECT_EQ(ITAT1(31), 1);  // oxygen may become N
    EXPECT_EQ(ITAT1(32), 1);
    EXPECT_EQ(ITAT3(31), 0);
    // With a lower neighbour for carbon (B, type 4), atoms 22 to 30 of the run get it.
    const FArray<int32_t, 10> IZTYPE2 = {7, 6, 8, 5, 0, 0, 0, 0, 0, 0};
    const FArray<int32_t, 10> IZTYP1b = {6, 5, 7, 0, 0, 0, 0, 0, 0, 0};
    trial_types(IZAT, ITAT, NAT, IZTYPE2, 4, IZTYP1b, IZTYP3, ITAT1, ITAT3);
    for (int32_t I = 1; I <= 30; ++I) EXPECT_EQ(ITAT1(I), I >= 22 ? 4 : 0) << I;
}

// The nine trials from a table of K1 and K1 - K2; increments as the pass makes them.
FArray<double, 4, 9> trials(const std::vector<double>& K1, const std::vector<double>& d) {
    FArray<double, 4, 9> SK;
    for (int k = 1; k <= 9; ++k) {
        SK(1, k) = K1[static_cast<std::size_t>(k - 1)];
        SK(3, k) = d[static_cast<std::size_t>(k - 1)];
        SK(2, k) = SK(1, k) - SK(3, k);
        SK(4, k) = k == 1 ? 99999.0 : SK(3, k) - SK(3, k - 1);
    }
    return SK;
}

TEST(OutputR2Scale, ChoiceOfTheScalePoint) {
    const float BP = 4.0f;
    FArray<float, 9> B9;
    for (int k = 1; k <= 9; ++k) B9(k) = static_cast<float>(k - 5) * 0.03f * BP;
    const std::vector<double> K1 = {1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9};
    struct Case {
        std::vector<double> d;
        float SCALK, B9K;
        const char* what;
    };
    const Case cases[] = {
        {{0.010, 0.008, 0.006, 0.002, -0.006, -0.008, -0.010, -0.012, -0.014}, 1.425f, -0.0225f * BP,
         "sign change between 4 and 5: QQ 0.25"},
        {{0.010, 0.008, -0.006, 0.004, 0.000005, 0.002, 0.003, 0.004, 0.005}, 1.5f, 0.0f,
         "a difference below 0.00001 wins over an earlier sign change"},
        {{0.010, 0.012, 0.005, -0.004, -0.008, -0.010, -0.012, -0.013, -0.014}, 1.1f, -0.12f * BP,
         "growing away from zero between trials 1 and 2: trial 1"},
        {{0.018, 0.016, 0.014, 0.012, 0.010, 0.008, 0.006, 0.004, 0.002}, 1.9f, 0.12f * BP,
         "still falling towards zero at trial 9: trial 9"},
        {{0.010, 0.008, 0.009, 0.011, 0.012, 0.013, 0.014, 0.015, 0.016}, 1.5f, 0.0f, "none: trial 5"},
    };
    for (const Case& c : cases) {
        float SCALK = 0, B9K = 0;
        choose_scale_point(trials(K1, c.d), B9, SCALK, B9K);
        EXPECT_NEAR(SCALK, c.SCALK, 1e-5f) << c.what;
        EXPECT_NEAR(B9K, c.B9K, 1e-5f) << c.what;
    }
    // BP = 0: all trials alike, nothing moves.
    FArray<float, 9> zero;
    const std::vector<double> same(9, 1.25);
    float SCALK = 0, B9K = 1;
    choose_scale_point(trials(same, std::vector<double>(9, 0.003)), zero, SCALK, B9K);
    EXPECT_FLOAT_EQ(SCALK, 1.25f);
    EXPECT_EQ(B9K, 0.0f);
}

TEST(OutputR2FinalB, CommonChangeAndLimitedIndividualChange) {
    struct Case {
        float TEMPAB, BNEWR2, BNEWRD, B9K, BP;
        int32_t NRECYS;
        float BDELR2, B;
        const char* what;
    };
    // XXX and FAC2 as the stage and BP give them.
    auto limits = [](float BP, int32_t NRECYS, float& XXX, float& FAC2) {
        XXX = std::max(0.1f * BP, 0.4f);
        if (NRECYS >= 8) XXX = 0.3f;
        FAC2 = NRECYS >= 8 ? 0.3f : NRECYS >= 5 ? 0.5f : 0.8f;
    };
    const Case cases[] = {
        {3.0f, 4.2f, 0.2f, 0.1f, 3.0f, 4, 0.4f, 3.0f + 0.1f + 0.32f, "Booth 1.0 above the mean, limited to 0.4"},
        {3.0f, 3.2f, 0.2f, 0.1f, 3.0f, 4, 0.0f, 3.1f, "Booth at the mean: the common change only"},
        {3.0f, 3.2f, 0.2f, 0.1f, 3.0f, 5, 0.0f, 3.1f, "stage 5: the common change is B9K"},
        {3.0f, 1.0f, 0.2f, 0.1f, 6.0f, 6, -0.6f, 3.1f - 0.3f, "BP 6: limit 0.6, factor 0.5"},
        {3.0f, 5.0f, 0.2f, -0.2f, 6.0f, 8, 0.3f, 2.8f + 0.09f, "stage 8: limit 0.3, factor 0.3"},
    };
    for (const Case& c : cases) {
        float XXX = 0, FAC2 = 0;
        limits(c.BP, c.NRECYS, XXX, FAC2);
        float BDELR2 = 0;
        const float B = final_temperature_factor(c.TEMPAB, c.BNEWR2, c.BNEWRD, c.B9K, XXX, FAC2, c.NRECYS, BDELR2);
        EXPECT_NEAR(BDELR2, c.BDELR2, 1e-5f) << c.what;
        EXPECT_NEAR(B, c.B, 1e-5f) << c.what;
    }
}

TEST(OutputR2Types, CandidateListsKeepTheFifteenBest) {
    TypeCandidates t;
    for (int32_t i = 1; i <= 15; ++i) EXPECT_TRUE(t.insert(1, i, 2, -0.001f * static_cast<float>(i), 3.0f));
    // Held best first.
    EXPECT_EQ(t.IZZM(1, 1, 1), 15);
    EXPECT_EQ(t.IZZM(1, 1, 15), 1);
    // Equal to entry 15: refused; better: entry 15 falls out.
    EXPECT_FALSE(t.insert(1, 16, 2, -0.001f, 3.0f));
    EXPECT_TRUE(t.insert(1, 17, 2, -0.0015f, 3.0f));
    EXPECT_EQ(t.IZZM(1, 1, 15), 17);
    EXPECT_EQ(t.IZZM(1, 1, 14), 2);
    // Equal R2 changes go behind the ones already there.
    TypeCandidates u;
    u.insert(3, 5, 1, -0.002f, 3.0f);
    u.insert(3, 6, 1, -0.002f, 3.0f);
    EXPECT_EQ(u.IZZM(1, 3, 1), 5);
    EXPECT_EQ(u.IZZM(1, 3, 2), 6);
    EXPECT_EQ(u.IZZM(1, 3, 3), 0);
    EXPECT_FLOAT_EQ(u.FZZM(1, 3, 3), 999.0f);
}

// The side an atom's type change is proposed for. On 110 to 150 reflections the R2-theor. values
// reach 999 and more; the 999 that marks an untried side then won over the tried one, and an atom
// entered a candidate list with type index 0, which the pair search read as IZTYPE(0).
TEST(OutputR2Types, OnlyASideThatWasTriedIsProposed) {
    struct Case {
        int32_t ITAT1;
        float R2MIN1;
        int32_t ITAT3;
        float R2MIN3;
        int32_t side;
        const char* what;
    };
    const Case cases[] = {
        {2, 0.20f, 4, 0.30f, 1, "the lower R2 wins"},
        {2, 0.30f, 4, 0.20f, 3, "the lower R2 wins, heavier side"},
        {2, 0.25f, 4, 0.25f, 3, "a tie goes to the heavier type"},
        {2, 0.20f, 0, 999.0f, 1, "only the lighter side tried"},
        {0, 999.0f, 4, 0.20f, 3, "only the heavier side tried"},
        {2, 1500.0f, 0, 999.0f, 1, "the lighter side's R2 above the untried 999"},
        {2, 999.0f, 0, 999.0f, 1, "the lighter side's R2 equal to the untried 999"},
        {0, 999.0f, 4, 2000.0f, 3, "the heavier side's R2 above the untried 999"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(type_change_side(c.ITAT1, c.R2MIN1, c.ITAT3, c.R2MIN3), c.side) << c.what;
    }
}

TEST(OutputR2Types, SwitchingPairs) {
    // Types: 1 = O (8), 2 = N (7), 3 = C (6).
    const FArray<int32_t, 10> IZTYPE = {8, 7, 6, 0, 0, 0, 0, 0, 0, 0};
    FArray<int32_t, 20> IZAT;
    IZAT.fill(0);
    IZAT(1) = 8;   // O, may go down to N
    IZAT(2) = 7;   // N, may go up to O
    IZAT(3) = 6;   // C, may go up to N
    IZAT(4) = 8;
    IZAT(5) = 7;
    struct Case {
        float lower, higher;
        int32_t higher_atom, higher_type;
        bool pair;
        const char* what;
    };
    const Case cases[] = {
        {-0.003f, 0.002f, 2, 1, true, "-0.003 with +0.002"},
        {-0.001f, 0.001f, 2, 1, true, "sum 0.0 pairs"},
        {-0.001f, 0.0011f, 2, 1, false, "sum above 0"},
        {-0.003f, -0.002f, 3, 2, false, "O to N never pairs with C to N"},
    };
    for (const Case& c : cases) {
        TypeCandidates t;
        t.insert(1, 1, 2, c.lower, 3.0f);
        t.insert(3, c.higher_atom, c.higher_type, c.higher, 3.0f);
        const auto pairs = accept_switching_pairs(t, IZAT, IZTYPE);
        EXPECT_EQ(pairs.size(), c.pair ? 1u : 0u) << c.what;
        EXPECT_EQ(t.IZZM(1, 1, 1) < 0, c.pair) << c.what;
    }
    // Each lower entry in rank order takes the best free fitting higher entry.
    TypeCandidates t;
    t.insert(1, 1, 2, -0.004f, 3.0f);
    t.insert(1, 4, 2, -0.003f, 3.0f);
    t.insert(3, 5, 1, -0.002f, 3.0f);
    t.insert(3, 3, 2, -0.0025f, 3.0f);  // C to N: does not fit an O to N
    t.insert(3, 2, 1, 0.001f, 3.0f);
    const auto pairs = accept_switching_pairs(t, IZAT, IZTYPE);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(t.IZZM(1, 3, pairs[0].second), -5);
    EXPECT_EQ(t.IZZM(1, 3, pairs[1].second), -2);
    EXPECT_EQ(t.IZZM(1, 3, 1), 3);  // never taken
}

// The pass's view of a list in a group of two operators: (ICENT NLATT)^2 is 1 when acentric, 4
// when the inversion is implied.
R2Model two_operator_model(ConstAtomSites sites, FSpan<const int32_t> ITAT, FSpan<const int32_t> ITAT1,
                           FSpan<const int32_t> ITAT3, int32_t NAT, bool acentric) {
    R2Model m;
    m.sites = sites;
    m.ITAT = ITAT;
    m.ITAT1 = ITAT1;
    m.ITAT3 = ITAT3;
    m.NAT = NAT;
    m.BSYMCL = acentric ? 1.0f : 4.0f;
    return m;
}

// The engine's terms of a reflection of the two operators.
PreparedReflection two_operator_terms(FSpan2<const float> HKLX, FSpan<const float> ADTRIG, FSpan<const float> FFF,
                                      float STL2, bool acentric, FSpan<const float> SICO) {
    ReflectionTerms t;
    t.HKLX = HKLX;
    t.ADTRIG = ADTRIG;
    t.NSYMM = 2;
    t.centric = !acentric;
    t.FFF = FFF;
    t.STL2 = STL2;
    t.SICO = SICO;
    return prepare_reflection(t);
}

// Per-reflection sums against a direct structure factor of the list with one atom changed.
TEST(OutputR2Pass, ExchangedSharesEqualADirectRecomputation) {
    FArray<float, SineTable::kSize> SICO;
    SineTable::fill(SICO);
    const int32_t NAT = 3;
    FArray<float, 10, 3> ATXYZ = {0.11f, 0.23f, 0.37f, 1.0f, 2.5f, 0, 0, 0, 0, 0,   //
                                   0.41f, 0.07f, 0.19f, 1.0f, 3.1f, 0, 0, 0, 0, 0,   //
                                   0.73f, 0.52f, 0.86f, 0.5f, 4.0f, 0, 0, 0, 0, 0};
    const FArray<int32_t, 3> ITAT = {1, 2, 3}, ITAT1 = {2, 3, 0}, ITAT3 = {0, 1, 2};
    const FArray<float, 10> FFF = {0.9f, 0.7f, 0.55f, 0, 0, 0, 0, 0, 0, 0};
    // P2_1 (x, y, z and -x, y + 1/2, -z), reflection 2 3 1 at s^2 = 0.04.
    FArray<float, 3, 24> HKLX;
    FArray<float, 24> ADTRIG;
    test::p21_reflection_231(HKLX, ADTRIG);
    FArray<float, 9> EXPB9;
    for (int k = 1; k <= 9; ++k) EXPB9(k) = 1.0f + 0.01f * static_cast<float>(k - 5);
    const float DELB = 0.75f, STL2 = 0.04f;
    const R2Model m = two_operator_model(ATXYZ, ITAT, ITAT1, ITAT3, NAT, true);
    R2Reflection r;
    r.EOBS2 = 1.7f;
    r.Q5 = std::exp(-DELB * STL2);
    r.Q4 = 1.0f / r.Q5;
    r.EXPB9 = EXPB9;
    R2Work w(m);
    R2Sums s(NAT);
    r2_reflection(m, two_operator_terms(HKLX, ADTRIG, FFF, STL2, true, SICO), r, w, s);

    // Direct: every atom with its own type and B, one atom replaced by (type T, B + dB).
    const ConstAtomSites sites = ATXYZ;
    auto direct = [&](int32_t changed, int32_t T, float dB) {
        double A = 0, B = 0;
        for (int32_t I = 1; I <= NAT; ++I) {
            const int32_t type = I == changed ? T : ITAT(I);
            const double b = sites.b(I) + (I == changed ? dB : 0.0f);
            const double f = FFF(type) * sites.occupancy(I) * std::exp(-b * STL2);
            for (int j = 1; j <= 2; ++j) {
                const double phase = 2.0 * M_PI * (ADTRIG(j) + HKLX(1, j) * sites.x(I) + HKLX(2, j) * sites.y(I) +
                                                   HKLX(3, j) * sites.z(I));
                A += f * std::cos(phase);
                B += f * std::sin(phase);
            }
        }
        return A * A + B * B;
    };
    const double ec2 = direct(0, 0, 0.0f);
    EXPECT_NEAR(s.SUMEC4, ec2 * ec2, 2e-3 * ec2 * ec2);
    EXPECT_NEAR(s.SUMEE4, ec2 * 1.7, 2e-3 * ec2);
    for (int32_t I = 1; I <= NAT; ++I) {
        const int32_t types[3] = {ITAT1(I), ITAT(I), ITAT3(I)};
        for (int32_t M = 1; M <= 3; ++M) {
            for (int32_t L = 1; L <= 3; ++L) {
                if (types[M - 1] == 0) {
                    EXPECT_EQ(s.ECI22(L, M, I), 0.0) << I << M << L;
                    EXPECT_EQ(s.ECI4(L, M, I), -1.0E-4) << I << M << L;
                    continue;
                }
                const double e = direct(I, types[M - 1], static_cast<float>(L - 2) * DELB);
                EXPECT_NEAR(s.ECI22(L, M, I), e * 1.7, 2e-3 * (e + 0.01)) << I << M << L;
                EXPECT_NEAR(s.ECI4(L, M, I) + 1.0E-4, e * e, 4e-3 * (e * e + 0.01)) << I << M << L;
            }
        }
    }
    // The B sums use |Ec| |Eo| and |Ec|^2 with the factors of the nine trials.
    const double S1 = std::sqrt(ec2 * 1.7);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_NEAR(s.SK(1, k), S1 * EXPB9(k), 2e-3 * S1);
        EXPECT_NEAR(s.SK(4, k), ec2 * STL2 * EXPB9(k) * EXPB9(k), 2e-3 * ec2 * STL2);
    }
    EXPECT_EQ(s.NREFL, 1);
}

// Sums over several reflections in P2/c (x, y, z and -x, y, 1/2 - z), centric and acentric, for
// seven atoms (more than one group of atoms handled side by side, and a remainder): an atom on the
// two-fold axis, whose two images give one phase; an atom of no type; atoms with both, one or no
// trial type. Every alternative agrees with a direct sum of the changed model, the alternatives
// without a trial type are left untouched, and one work area serving all reflections gives the
// same sums, bit for bit, as a fresh one per reflection.
TEST(OutputR2Pass, AlternativesOfSpecialAndUntypedAtomsOverSeveralReflections) {
    FArray<float, SineTable::kSize> SICO;
    SineTable::fill(SICO);
    constexpr int32_t NAT = 7;
    FArray<float, 10, NAT> ATXYZ = {0.0f,  0.31f, 0.25f, 0.5f, 2.0f, 0, 0, 0, 0, 0,   // on the axis
                                    0.41f, 0.07f, 0.19f, 1.0f, 3.1f, 0, 0, 0, 0, 0,   //
                                    0.73f, 0.52f, 0.86f, 0.8f, 4.0f, 0, 0, 0, 0, 0,   //
                                    0.12f, 0.64f, 0.33f, 1.0f, 2.6f, 0, 0, 0, 0, 0,   // no type
                                    0.58f, 0.91f, 0.05f, 1.0f, 3.4f, 0, 0, 0, 0, 0,   //
                                    0.27f, 0.18f, 0.71f, 1.0f, 2.2f, 0, 0, 0, 0, 0,   //
                                    0.84f, 0.39f, 0.47f, 0.6f, 5.0f, 0, 0, 0, 0, 0};
    const FArray<int32_t, NAT> ITAT = {2, 1, 3, 0, 2, 1, 2}, ITAT1 = {3, 2, 0, 0, 0, 2, 3},
                               ITAT3 = {1, 0, 2, 0, 0, 0, 1};
    const ConstAtomSites sites = ATXYZ;
    struct Refl {
        float h, k, l, STL2, EOBS2;
    };
    const Refl refl[3] = {{2, 3, 1, 0.04f, 1.7f}, {-1, 4, 3, 0.09f, 0.6f}, {3, 1, -2, 0.12f, 2.3f}};
    const float DELB = 0.75f;
    FArray<float, 10> FFF;
    FArray<float, 9> EXPB9;
    for (int k = 1; k <= 9; ++k) EXPB9(k) = 1.0f;
    for (const bool acentric : {false, true}) {
        SCOPED_TRACE(acentric ? "acentric" : "centric");
        const R2Model m = two_operator_model(ATXYZ, ITAT, ITAT1, ITAT3, NAT, acentric);
        R2Work shared(m);
        R2Sums s(NAT), fresh_sums(NAT);
        // Direct sums of |Eci|^2 |Eo|^2 and |Eci|^4 per (L, M, I).
        std::vector<double> e22(9 * NAT, 0.0), e4(9 * NAT, 0.0);
        for (const Refl& x : refl) {
            FArray<float, 3, 24> HKLX;
            HKLX(1, 1) = x.h;
            HKLX(2, 1) = x.k;
            HKLX(3, 1) = x.l;
            HKLX(1, 2) = -x.h;
            HKLX(2, 2) = x.k;
            HKLX(3, 2) = -x.l;
            FArray<float, 24> ADTRIG;
            ADTRIG(2) = 0.5f * x.l;
            // Form factors that fall with s^2, different per reflection.
            FFF(1) = 0.9f - x.STL2;
            FFF(2) = 0.7f - x.STL2;
            FFF(3) = 0.55f - x.STL2;
            R2Reflection r;
            r.EOBS2 = x.EOBS2;
            r.Q5 = std::exp(-DELB * x.STL2);
            r.Q4 = 1.0f / r.Q5;
            r.EXPB9 = EXPB9;
            const PreparedReflection terms = two_operator_terms(HKLX, ADTRIG, FFF, x.STL2, acentric, SICO);
            r2_reflection(m, terms, r, shared, s);
            R2Work fresh(m);
            r2_reflection(m, terms, r, fresh, fresh_sums);

            auto direct = [&](int32_t changed, int32_t T, float dB) {
                double A = 0, B = 0;
                for (int32_t I = 1; I <= NAT; ++I) {
                    const int32_t type = I == changed ? T : ITAT(I);
                    if (type < 1) continue;
                    const double b = sites.b(I) + (I == changed ? dB : 0.0f);
                    const double f = FFF(type) * sites.occupancy(I) * std::exp(-b * x.STL2);
                    for (int j = 1; j <= 2; ++j) {
                        const double phase = 2.0 * M_PI *
                                             (ADTRIG(j) + HKLX(1, j) * sites.x(I) + HKLX(2, j) * sites.y(I) +
                                              HKLX(3, j) * sites.z(I));
                        A += f * std::cos(phase);
                        if (acentric) B += f * std::sin(phase);
                    }
                }
                return m.BSYMCL * (A * A + B * B);
            };
            for (int32_t I = 1; I <= NAT; ++I) {
                const int32_t types[3] = {ITAT1(I), ITAT(I), ITAT3(I)};
                for (int32_t M = 1; M <= 3; ++M) {
                    if (M != 2 && types[M - 1] == 0) continue;
                    for (int32_t L = 1; L <= 3; ++L) {
                        const double e = direct(I, types[M - 1], static_cast<float>(L - 2) * DELB);
                        e22[(I - 1) * 9 + (M - 1) * 3 + (L - 1)] += e * x.EOBS2;
                        e4[(I - 1) * 9 + (M - 1) * 3 + (L - 1)] += e * e;
                    }
                }
            }
        }
        EXPECT_EQ(s.NREFL, 3);
        for (int32_t I = 1; I <= NAT; ++I) {
            const int32_t types[3] = {ITAT1(I), ITAT(I), ITAT3(I)};
            for (int32_t M = 1; M <= 3; ++M) {
                for (int32_t L = 1; L <= 3; ++L) {
                    SCOPED_TRACE(testing::Message() << "atom " << I << " alternative " << L << "," << M);
                    EXPECT_EQ(s.ECI22(L, M, I), fresh_sums.ECI22(L, M, I));
                    EXPECT_EQ(s.ECI4(L, M, I), fresh_sums.ECI4(L, M, I));
                    if (M != 2 && types[M - 1] == 0) {
                        EXPECT_EQ(s.ECI22(L, M, I), 0.0);
                        EXPECT_EQ(s.ECI4(L, M, I), -1.0E-4);
                        continue;
                    }
                    const double d22 = e22[(I - 1) * 9 + (M - 1) * 3 + (L - 1)];
                    const double d4 = e4[(I - 1) * 9 + (M - 1) * 3 + (L - 1)];
                    EXPECT_NEAR(s.ECI22(L, M, I), d22, 2e-3 * (d22 + 0.01));
                    EXPECT_NEAR(s.ECI4(L, M, I) + 1.0E-4, d4, 4e-3 * (d4 + 0.01));
                }
            }
        }
        EXPECT_EQ(s.SUMEC4, fresh_sums.SUMEC4);
    }
}

// ---------------------------------------------------------------------------------------------
// Whole refinements on the P2_1/c crystal data of tests/data (types C, H, N, O).

struct Fixture {
    std::vector<FStr<6>> names;
    std::vector<int32_t> Z;
};

// Twelve atoms of one asymmetric unit: eight C, two N, two O, spread over the cell.
Fixture model() {
    Fixture f;
    const char* n[] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "N1", "N2", "O1", "O2"};
    const int32_t z[] = {6, 6, 6, 6, 6, 6, 6, 6, 7, 7, 8, 8};
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    const AtomSites sites = ATOMX.ATXYZ;
    for (int i = 0; i < 12; ++i) {
        const int32_t I = i + 1;
        f.names.emplace_back(n[i]);
        f.Z.push_back(z[i]);
        for (int p = 1; p <= 3; ++p) sites.coord(p, I) = u(rng);
        sites.occupancy(I) = 1.0f;
        sites.b(I) = 3.0f;
        sites.set_isotropic(I);
        ATOMX.IZAT(I) = z[i];
        ATNAMA.ATNAME(I) = n[i];
    }
    XDATX.NAT = 12;
    return f;
}

// The crystal data, the cell contents by type, and a reflection store of the model's own
// amplitudes (every reflection with h >= 0, k >= 0 up to sin(theta)/lambda 0.5).
// The hand-written P2_1/c crystal data with the element and scattering records that the
// structure-factor set-up reads (an ELEM record followed by its SFAC pair, per type).
void write_crysda() {
    const std::vector<std::string> elements = {
        "ELEM      C        6  12.01100   1.00000   0.70000   0.70000   0.70000",
        "SFAC  C      2.31000  20.84390   1.02000  10.20750   1.58860   0.56870 =",
        "             0.86500  51.65120   0.21560  0.017  0.009      4.60012.01",
        "ELEM      H        1   1.00800   1.00000   0.30000   0.30000   0.30000",
        "SFAC  H      0.48992  20.65930   0.26200   7.74039   0.19677  49.55190 =",
        "             0.04988   2.20159   0.00130  0.000  0.000      0.430 1.01",
        "ELEM      N        7  14.00700   1.00000   0.70000   0.70000   0.70000",
        "SFAC  N     12.21260   0.00570   3.13220   9.89330   2.01250  28.99750 =",
        "             1.16630   0.58260 -11.52900  0.029  0.018      7.52014.01",
        "ELEM      O        8  15.99900   1.00000   0.70000   0.70000   0.70000",
        "SFAC  O      3.04850  13.27710   2.28680   5.70110   1.54630   0.32390 =",
        "             0.86700  32.90890   0.25080  0.047  0.032     11.62016.00"};
    std::vector<std::string> records;
    bool in_sfac = false;
    for (const std::string& r : test::fixture_records("crysda_p21c.txt")) {
        if (r.rfind("ELEM", 0) == 0) continue;
        if (r.rfind("SFAC", 0) == 0) {
            in_sfac = true;
            continue;
        }
        if (in_sfac && r.rfind("      ", 0) == 0) continue;
        in_sfac = false;
        records.push_back(r);
        if (r.rfind("NTYPE", 0) == 0) records.insert(records.end(), elements.begin(), elements.end());
    }
    test::write_records("crysda", records);
}

void set_up_compound() {
    write_crysda();
    SYSTB.CCODE = "ABC12";
    RDCRYS(3);
    Units::instance().close(3, true);
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    CELZAT(TORBFB.ACELTY, TORBFA.NCELTY, TORBFA.NCELLZ);
    SYSTA.key(KeyWord::NTYPEZ) = 4;
    XDATX.STLMAX = 0.5f;
    XDATX.BP = 3.0f;
    XDATX.BR = 3.0f;
    XDATX.BOV = 3.0f;
    XDATX.SCALE = 1.0f;
    XDATX.KEYT = 2;
    model();
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kCrystalData), "CRYSDA", Form::Formatted, Access::Input, KINQ);
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
    struct Refl {
        float code, F;
    };
    std::vector<Refl> refl;
    for (int h = 0; h <= 10; ++h) {
        for (int k = 0; k <= 9; ++k) {
            for (int l = -16; l <= 16; ++l) {
                if (h == 0 && k == 0 && l <= 0) continue;
                if (h == 0 && l < 0) continue;
                const Vec3f hkl = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
                float stl = 0, stl2 = 0;
                HKLSTL(hkl, stl, stl2);
                if (stl > 0.5f) continue;
                if ((k == 0 && l % 2 != 0) || (h == 0 && l == 0 && k % 2 != 0)) continue;  // absent
                for (int p = 1; p <= 3; ++p) FCALCA.HKLX(p, 1) = hkl(p);
                FCALCA.STL = stl;
                FCALCA.STL2 = stl2;
                FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, kMaxAtoms);
                refl.push_back({packed_code(hkl(1), hkl(2), hkl(3)), FCALCA.FP});
            }
        }
    }
    std::sort(refl.begin(), refl.end(), [](const Refl& a, const Refl& b) { return a.code < b.code; });
    int n = 0;
    for (const Refl& r : refl) {
        ++n;
        put_stored_reflection(n, r.code, r.F, 0.01f * r.F + 0.1f);
    }
    close_reflection_store(n);
    XDATX.NREFL = n;
    // The occupancies that FCALCI put in the per-image form go back to the site form.
    HArray<int32_t, 1> mself(kMaxAtoms);
    ATOMOC(2, ATOMX.ATXYZ, mself, XDATX.NAT);
    RECYXX.NRECYR = 7;
    RECYXX.NRECYS = 6;
    RECYXX.NRECYT = 1;
    XDATX.PSQ = 0.95f;
    XDATX.R2X = 0.1f;
}

// A stand-in for the interpretation's name routine: the symbol and the atom number.
void number_name(const FStr<2>& CHEM, int32_t NUMB, int32_t, FSpan<const FStr<6>>, int32_t, FStr<6>& ATNEW) {
    ATNEW = (CHEM(2) == ' ' ? std::string(1, CHEM(1)) : std::string(CHEM.view())) + std::to_string(NUMB);
}
// The program's services with that stand-in naming the re-typed atoms.
InterpretationServices number_naming() {
    InterpretationServices s = program_services();
    s.ATN4CN = &number_name;
    return s;
}

// The lines of the auxiliary listing from line `from` (0-based) on.
std::vector<std::string> aux_lines(std::size_t from = 0) {
    WR24();
    std::vector<std::string> all = test::unit_records(unit::kLis2);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
}

bool has_line_starting(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& l : lines) {
        if (l.rfind(start, 0) == 0) return true;
    }
    return false;
}

// The lines of the auxiliary listing that begin with the text.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines, const std::string& start) {
    std::vector<std::string> v;
    for (const std::string& l : lines) {
        if (l.rfind(start, 0) == 0) v.push_back(l);
    }
    return v;
}

float number_after(const std::string& line, const std::string& key) {
    const std::size_t p = line.find(key);
    return p == std::string::npos ? -999.0f : std::stof(line.substr(p + key.size()));
}

TEST(OutputR2Refinement, TheTrueModelKeepsItsTypesWithR2NearZero) {
    test::TempWorkDir dir;
    set_up_compound();
    const Fixture f = model();
    run_r2_refinement(number_naming());
    const std::vector<std::string> lines = aux_lines();
    const auto r2 = lines_starting(lines, " FCALR2 :  R2 =");
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_LT(number_after(r2[0], "R2 ="), 0.002f) << r2[0];
    EXPECT_GT(XDATX.NREFL, 1000);
    EXPECT_NE(r2[0].find(std::to_string(XDATX.NREFL) + " reflections"), std::string::npos) << r2[0];
    EXPECT_TRUE(has_line_starting(lines, " -------------> none"));
    EXPECT_TRUE(has_line_starting(lines, " FCALR2 finished"));
    EXPECT_TRUE(has_line_starting(lines, " Tab 317-1 [ cy  7  6 1 ]"));
    EXPECT_TRUE(has_line_starting(lines, " Tab 317-2 [ cy  7  6 1 ]"));
    EXPECT_EQ(lines_starting(lines, " $TE SCALE LS-B   7").size(), 1u);
    const ConstAtomSites sites = ATOMX.ATXYZ;
    for (int32_t I = 1; I <= 12; ++I) {
        EXPECT_EQ(ATOMX.IZAT(I), f.Z[static_cast<std::size_t>(I - 1)]) << I;
        EXPECT_EQ(ATNAMA.ATNAME(I), f.names[static_cast<std::size_t>(I - 1)]) << I;
        EXPECT_NEAR(sites.b(I), 3.0f, 0.1f) << I;
        EXPECT_EQ(sites.occupancy(I), 1.0f) << I;  // occupancies back in the site form
    }
    // Stage 6: the first scale-averaging step halves the way to the least-squares scale.
    EXPECT_EQ(fcalr2_state.LSMINB, 1);
    EXPECT_NEAR(XDATX.SCALE, 1.0f, 0.01f);
    EXPECT_EQ(lines_starting(lines, " $TE scale LS+B ").size(), 1u);
}

// The R2 refinement is isotropic: atoms that came anisotropic from the atom file (B22 above zero)
// are marked isotropic while the structure-factor tables are made, so the mean B is that of their
// B and not a B(eq) of the B22 values; the list's B22 column is put back afterwards, and the
// interpretation's peak heights, in a table of their own, are left as they were.
TEST(OutputR2Refinement, AnisotropicAtomsAreTakenIsotropicAndTheirB22ColumnPutBack) {
    test::TempWorkDir dir;
    set_up_compound();
    model();
    const AtomSites sites = ATOMX.ATXYZ;
    for (int32_t I = 1; I <= 12; ++I) {
        sites.bij(Bij::b22, I) = 20.0f + static_cast<float>(I);
        cycle_atom_values.height(I) = 40.0f + static_cast<float>(I);
    }
    run_r2_refinement(number_naming());
    EXPECT_NEAR(XDATX.BP, 3.0f, 1e-4f);  // the mean B the tables are made with
    const auto r2 = lines_starting(aux_lines(), " FCALR2 :  R2 =");
    ASSERT_EQ(r2.size(), 1u);
    EXPECT_LT(number_after(r2[0], "R2 ="), 0.002f) << r2[0];
    for (int32_t I = 1; I <= 12; ++I) {
        EXPECT_EQ(sites.bij(Bij::b22, I), 20.0f + static_cast<float>(I)) << I;
        EXPECT_EQ(cycle_atom_values.height(I), 40.0f + static_cast<float>(I)) << I;
        EXPECT_NEAR(sites.b(I), 3.0f, 0.1f) << I;
    }
}

TEST(OutputR2Refinement, TwoSwappedElementTypesAreRepairedByOneExchange) {
    test::TempWorkDir dir;
    set_up_compound();
    model();
    // N1 (atom 9) written as oxygen, O1 (atom 11) as nitrogen.
    ATOMX.IZAT(9) = 8;
    ATNAMA.ATNAME(9) = "O9";
    ATOMX.IZAT(11) = 7;
    ATNAMA.ATNAME(11) = "N11";
    run_r2_refinement(number_naming());
    const std::vector<std::string> lines = aux_lines();
    // The refinement's own tables, from the scale trials to the end, in the test output.
    bool show = false;
    for (const std::string& l : lines) {
        show = show || l.rfind(" LSCALB results:", 0) == 0;
        if (show) std::cout << l << "\n";
    }
    EXPECT_EQ(lines_starting(lines, "  2 renames accepted").size(), 1u);
    EXPECT_EQ(ATOMX.IZAT(9), 7);
    EXPECT_EQ(ATNAMA.ATNAME(9), "N9");
    EXPECT_EQ(ATOMX.IZAT(11), 8);
    EXPECT_EQ(ATNAMA.ATNAME(11), "O11");
    const Fixture f = [] {
        Fixture g;
        const char* n[] = {"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "N1", "N2", "O1", "O2"};
        for (const char* s : n) g.names.emplace_back(s);
        return g;
    }();
    for (int32_t I : {1, 2, 3, 4, 5, 6, 7, 8, 10, 12}) {
        EXPECT_EQ(ATNAMA.ATNAME(I), f.names[static_cast<std::size_t>(I - 1)]) << I;
    }
    // The pair row: the lower-list atom 9 (Z 8 proposed 7) with the higher-list atom 11.
    const auto head = std::find(lines.begin(), lines.end(), " Atom pairs suitable for switching");
    ASSERT_TRUE(head != lines.end() && head + 2 < lines.end());
    EXPECT_EQ(head[2].substr(0, 12), "   9   8   7") << head[2];
    EXPECT_EQ(head[2].substr(34, 12), "  11   7   8") << head[2];
    // Re-typed B: the B before the final step, plus half of B9K (stage 6), plus 0.2 for the atom
    // that became lighter and minus 0.2 for the one that became heavier.
    const auto te = lines_starting(lines, " $TE LS+B, B9K =");
    ASSERT_EQ(te.size(), 1u);
    const float B9K = std::stof(te[0].substr(25, 6));
    const ConstAtomSites sites = ATOMX.ATXYZ;
    EXPECT_NEAR(sites.b(9), 3.0f + 0.5f * B9K + 0.2f, 0.002f);
    EXPECT_NEAR(sites.b(11), 3.0f + 0.5f * B9K - 0.2f, 0.002f);
    // The renames also reach both listings through the spool.
    const auto renamed = lines_starting(lines, "   9   O9     N9 ");
    EXPECT_EQ(renamed.size(), 1u);
}

TEST(OutputR2Refinement, EntryGateAndCallCounter) {
    test::TempWorkDir dir;
    set_up_compound();
    fcalr2_state.LSMINB = 3;
    RECYXX.NRECYS = 3;
    run_r2_refinement(number_naming());
    EXPECT_EQ(fcalr2_state.LSMINB, 0);
    EXPECT_EQ(fcalr2_state.NCALL, 0);
    fcalr2_state.LSMINB = 2;
    RECYXX.NRECYS = 4;
    XDATX.PSQ = 0.89f;
    run_r2_refinement(number_naming());
    EXPECT_EQ(fcalr2_state.LSMINB, 2);
    EXPECT_EQ(fcalr2_state.NCALL, 0);
    EXPECT_FALSE(has_line_starting(aux_lines(), " Structure factor calculation for FCALR2"));

    // Stage 4 with PSQ 0.9 runs; three calls of one cycle, then a lower cycle number.
    XDATX.PSQ = 0.9f;
    const int32_t cycles[] = {7, 7, 7, 3};
    const int32_t expected_call[] = {1, 2, 3, 1};
    for (int n = 0; n < 4; ++n) {
        const std::size_t seen = aux_lines().size();
        RECYXX.NRECYR = cycles[n];
        XDATX.PSQ = 0.9f;  // each set-up puts the list's own fraction there
        run_r2_refinement(number_naming());
        EXPECT_EQ(fcalr2_state.NCALL, expected_call[n]) << n;
        const std::vector<std::string> lines = aux_lines(seen);
        const std::string head = " ***** FCALR2 *****  subr 317 call" + edit_I(expected_call[n], 2);
        EXPECT_EQ(lines_starting(lines, head).size(), 1u) << n;
        EXPECT_EQ(has_line_starting(lines, " Atomic Z and next LOWER and HIGHER Z :"), expected_call[n] <= 2) << n;
        EXPECT_EQ(has_line_starting(lines, " TEST pointers to CELATY tables:"), expected_call[n] <= 2) << n;
    }
    EXPECT_EQ(fcalr2_state.LSMINB, 2);  // stage 4 never averages the scale
}

TEST(OutputR2Refinement, NothingToRefineLeavesTheListAsItWas) {
    test::TempWorkDir dir;
    set_up_compound();
    // Zero B values are replaced by BR; with no reflection there is nothing else to do.
    close_reflection_store(0);
    const AtomSites sites = ATOMX.ATXYZ;
    sites.b(4) = 0.0f;
    const float scale = XDATX.SCALE;
    run_r2_refinement(number_naming());
    const std::vector<std::string> lines = aux_lines();
    EXPECT_TRUE(has_line_starting(lines, " FCALR2: no usable structure-factor sums (     0 reflections)"));
    EXPECT_TRUE(has_line_starting(lines, " FCALR2 finished"));
    EXPECT_EQ(XDATX.SCALE, scale);
    EXPECT_EQ(sites.b(4), XDATX.BR);
    EXPECT_EQ(sites.b(5), 3.0f);
    // An empty list: no calculated intensity.
    const std::size_t seen = aux_lines().size();
    set_up_compound();
    XDATX.NAT = 0;
    run_r2_refinement(number_naming());
    EXPECT_TRUE(has_line_starting(aux_lines(seen), " FCALR2: no usable structure-factor sums"));
    EXPECT_EQ(XDATX.SCALE, scale);
}

}  // namespace
}  // namespace tormex::output_r2_refinement_test
