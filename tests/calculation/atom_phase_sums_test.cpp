// Each atom's weighted phase sums from the engine's loop: against a direct sum in double, for a
// list long enough to be taken four atoms at a time and a remainder, with an atom of no type and an
// atom marked anisotropic (read with its B as isotropic); F is the sum of the shares times the form
// factors in the order of the list, and a centric sum leaves the sine parts at 0.
#include <gtest/gtest.h>

#include <cmath>

#include "calculation/atom_phase_sums.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"

namespace tormex::atom_phase_sums_test {
namespace {

TEST(AtomPhaseSums, SharesAgreeWithADirectSumAndAddUpToF) {
    FArray<float, SineTable::kSize> SICO;
    SineTable::fill(SICO);
    constexpr int32_t NAT = 7;
    FArray<float, 10, NAT> ATXYZ = {0.11f, 0.23f, 0.37f, 1.0f, 2.5f, 0, 0, 0, 0, 0,   //
                                    0.41f, 0.07f, 0.19f, 0.5f, 3.1f, 0, 0, 0, 0, 0,   //
                                    0.73f, 0.52f, 0.86f, 1.0f, 4.0f, 0, 0, 0, 0, 0,   // no type
                                    0.12f, 0.64f, 0.33f, 1.0f, 2.6f, 0, 0, 0, 0, 0,   //
                                    0.58f, 0.91f, 0.05f, 0.8f, 3.4f, 0, 0, 0, 0, 0,   // anisotropic mark
                                    0.27f, 0.18f, 0.71f, 1.0f, 2.2f, 0, 0, 0, 0, 0,   //
                                    0.84f, 0.39f, 0.47f, 0.6f, 5.0f, 0, 0, 0, 0, 0};
    const AtomSites sites = ATXYZ;
    for (int32_t I = 1; I <= NAT; ++I) sites.set_isotropic(I);
    sites.bij(Bij::b22, 5) = 0.01f;
    ASSERT_TRUE(sites.anisotropic(5));
    const FArray<int32_t, NAT> ITAT = {1, 2, 0, 3, 1, 2, 3};
    // P2_1 (x, y, z and -x, y + 1/2, -z), reflection 2 3 1.
    FArray<float, 3, 24> HKLX;
    FArray<float, 24> ADTRIG;
    test::p21_reflection_231(HKLX, ADTRIG);
    const FArray<float, 10> FFF = {0.9f, 0.7f, 0.55f, 0, 0, 0, 0, 0, 0, 0};
    const float STL2 = 0.04f;
    for (const bool centric : {false, true}) {
        SCOPED_TRACE(centric ? "centric" : "acentric");
        ReflectionTerms t;
        t.HKLX = HKLX;
        t.ADTRIG = ADTRIG;
        t.NSYMM = 2;
        t.centric = centric;
        t.FFF = FFF;
        t.STL2 = STL2;
        t.SICO = SICO;
        const PreparedReflection r = prepare_reflection(t);
        AtomPhaseSums phases(NAT);
        // Stale values that the sum must overwrite (an atom of no type, the sine parts of a
        // centric sum).
        for (int32_t I = 1; I <= NAT; ++I) {
            phases.cos_part(I) = 99.0f;
            phases.sin_part(I) = 99.0f;
        }
        float FAP = 0.0f, FBP = 0.0f;
        sum_with_atom_phase_sums(ATXYZ, ITAT, NAT, r, phases, FAP, FBP);

        float fap = 0.0f, fbp = 0.0f;
        for (int32_t I = 1; I <= NAT; ++I) {
            SCOPED_TRACE(testing::Message() << "atom " << I);
            if (ITAT(I) < 1) {
                EXPECT_EQ(phases.cos_part(I), 0.0f);
                EXPECT_EQ(phases.sin_part(I), 0.0f);
                continue;
            }
            double c = 0.0, s = 0.0;
            for (int32_t j = 1; j <= 2; ++j) {
                const double phase = 2.0 * M_PI *
                                     (ADTRIG(j) + HKLX(1, j) * sites.x(I) + HKLX(2, j) * sites.y(I) +
                                      HKLX(3, j) * sites.z(I));
                c += std::cos(phase);
                s += std::sin(phase);
            }
            const double w = sites.occupancy(I) * std::exp(-static_cast<double>(sites.b(I)) * STL2);
            EXPECT_NEAR(phases.cos_part(I), w * c, 2e-3);
            EXPECT_NEAR(phases.sin_part(I), centric ? 0.0 : w * s, 2e-3);
            fap += phases.cos_part(I) * FFF(ITAT(I));
            fbp += phases.sin_part(I) * FFF(ITAT(I));

            // The atom alone gives the same share, bit for bit, as in the list's groups of four.
            AtomPhaseSums alone(1);
            FArray<float, 10, 1> one;
            for (int32_t k = 1; k <= 10; ++k) one(k, 1) = ATXYZ(k, I);
            const FArray<int32_t, 1> type = {ITAT(I)};
            float a = 0.0f, b = 0.0f;
            sum_with_atom_phase_sums(one, type, 1, r, alone, a, b);
            EXPECT_EQ(alone.cos_part(1), phases.cos_part(I));
            EXPECT_EQ(alone.sin_part(1), phases.sin_part(I));
        }
        EXPECT_EQ(FAP, fap);
        EXPECT_EQ(FBP, centric ? 0.0f : fbp);
        // The list's F agrees with the engine's sum with individual temperature factors, every
        // atom isotropic.
        sites.bij(Bij::b22, 5) = 0.0f;
        float FAPI = 0.0f, FBPI = 0.0f;
        sum_individual(ATXYZ, ITAT, NAT, r, FAPI, FBPI);
        sites.bij(Bij::b22, 5) = 0.01f;
        EXPECT_NEAR(FAP, FAPI, 1e-5f);
        EXPECT_NEAR(FBP, FBPI, 1e-5f);
    }
}

}  // namespace
}  // namespace tormex::atom_phase_sums_test
