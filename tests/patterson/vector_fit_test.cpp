// Expected heights of the vectors of a set from the peak profile (the overlap table and its
// re-weighting per assignment), the total weight of an assignment, and the statistic of the worst
// ratios of map value to expected height.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_vectors.hpp"
#include "patterson/vector_capture.hpp"
#include "patterson/vector_fit.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"
#include "process_crystal.hpp"
#include "test_stored_map.hpp"

namespace tormex::vector_fit_test {
namespace {

// The peak profile of the test's stored map.
ProfixRecord& profile() { return test::stored_map.profile; }

// A Gaussian peak profile of width sigma (Angstrom) out to the squared radius rmax2.
void gaussian_profile(float sigma, float rmax2) {
    profile().DEL = 0.01f;
    for (int32_t I = 1; I <= 50; ++I)
        profile().TAB(I) = static_cast<float>(std::exp(-(I - 1) * 0.01 / (2.0 * sigma * sigma)));
    profile().RMAX2 = rmax2;
    profile().RMAX = std::sqrt(rmax2);
}

// The profile read between its table entries, as a peak's height at squared distance r2.
double profile_at(double r2) {
    const double G = r2 / profile().DEL + 1.0;
    const int IG = static_cast<int>(G);
    return profile().TAB(IG) + (G - IG) * (profile().TAB(IG + 1) - profile().TAB(IG));
}

TEST(VectorFit, TotalWeightIsTheSquareOfTheSummedAtomicNumbers) {
    const std::vector<int32_t> atoms = {1, 1, 1, 1};
    const std::vector<int32_t> Z = {26};
    float SUMINW = -1.0f;
    INTWGT(FSpan<const int32_t>(atoms.data(), 4), 4, FSpan<const int32_t>(Z.data(), 1), 1, SUMINW);
    EXPECT_EQ(SUMINW, 10816.0f);
    const std::vector<int32_t> two = {1, 2, 2};
    const std::vector<int32_t> Z2 = {80, 35};
    INTWGT(FSpan<const int32_t>(two.data(), 3), 3, FSpan<const int32_t>(Z2.data(), 2), 2, SUMINW);
    EXPECT_EQ(SUMINW, 150.0f * 150.0f);
    INTWGT(FSpan<const int32_t>(two.data(), 3), 0, FSpan<const int32_t>(Z2.data(), 2), 2, SUMINW);
    EXPECT_EQ(SUMINW, 0.0f);
}

// Two atoms 2.5 A apart along a of a cubic P1 cell of 8 A (eighths and sixteenths are exact): a
// vector on the pair's difference, one exactly at the profile radius, one inside it, and the
// negative of the difference.
TEST(VectorFit, ExpectedHeightsFromTheOverlapTable) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(8.0, 8.0, 8.0, 90.0, 90.0, 90.0);
    gaussian_profile(0.5f, 0.25f);
    const FArray<float, 3, 2> XCELL = {0.0f, 0.0f, 0.0f, 0.3125f, 0.0f, 0.0f};
    const FArray<int32_t, 2> NAXCEL = {1, 2};
    FArray<float, kSetVectorValues, 4> ASVECT = {0.3125f, 0, 0, 0, 0, 0.375f, 0, 0, 0, 0, 0.34375f, 0, 0, 0, 0, -0.3125f, 0, 0, 0, 0};
    OverlapTable table;
    int32_t NT = -1;
    OVLWGT(profile(), ASVECT, 4, CellPositions{XCELL, NAXCEL, 2}, table, NT);
    ASSERT_EQ(NT, 3);
    const FArray<int32_t, 2> IZAT = {26, 8};
    const SetVectors vectors(ASVECT);
    vectors.expected(2) = 99.0f;  // overwritten with the new height
    OVLWBT(ASVECT, 4, table, NT, IZAT);
    EXPECT_EQ(vectors.expected(1), 208.0f);
    EXPECT_EQ(vectors.expected(2), 0.0f) << "a difference exactly at the profile radius adds nothing";
    // 1/32 of 8 A off: squared distance 0.0625, between TAB(7) and TAB(8)
    const float inside = profile().TAB(7) + 0.25f * (profile().TAB(8) - profile().TAB(7));
    EXPECT_FLOAT_EQ(vectors.expected(3), inside * 208.0f);
    EXPECT_LT(vectors.expected(3), 208.0f * profile().TAB(7));
    EXPECT_GT(vectors.expected(3), 208.0f * profile().TAB(8));
    EXPECT_EQ(vectors.expected(4), 208.0f) << "the negative of the difference is met through the pair in the other order";
    // no entries: every expected height is zero
    OVLWBT(ASVECT, 4, OverlapTable{}, 0, IZAT);
    for (int32_t I = 1; I <= 4; ++I) EXPECT_EQ(vectors.expected(I), 0.0f);
}

// Five heavy atoms on general positions of R-3c: 180 positions in the cell and more than 4000
// overlap entries, far more than a table of 1800 held. Every expected height equals a direct sum
// over all ordered pairs of cell positions of the profile at the distance of their difference from
// the vector, times the product of the atomic numbers. (Below the profile radius the nearest
// lattice translate is found component by component: the fractional components are then small.)
TEST(VectorFit, ExpectedHeightsOfAnR3cSetAgreeWithADirectSumOverAllPairs) {
    test::set_group({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z+1/2", "x-y,-y,-z+1/2", "-x,-x+y,-z+1/2"}, 2, 7);
    test::set_cell(10.0, 10.0, 25.0, 90.0, 90.0, 120.0);
    gaussian_profile(0.45f, 0.48f);
    constexpr int32_t NX = 5;
    FArray<float, 5, NX> X;
    for (int32_t a = 1; a <= NX; ++a) {
        X(1, a) = 0.017f + 0.071f * static_cast<float>(a);
        X(2, a) = 0.05f + 0.113f * static_cast<float>(a * a) / 7.0f;
        X(3, a) = 0.011f + 0.029f * static_cast<float>(a);
    }
    MovecsRecord V;
    VECCAP(process_crystal(), X, NX, V);
    ASSERT_EQ(V.NPCELL, 36 * NX);
    const int32_t NASV = V.NASV;
    const int32_t NP = V.NPCELL;
    const FSpan2<float> ASVECT(V.ASVECT.data(), kSetVectorValues, NASV);
    const FSpan2<const float> XCELL(V.XCELL.data(), 3, NP);
    OverlapTable table;
    int32_t NT = 0;
    OVLWGT(profile(), ASVECT, NASV, CellPositions{XCELL, V.NAXCEL.flat(), NP}, table, NT);
    EXPECT_GT(NT, 1800) << "the set needs more entries than the old fixed table held";
    const FArray<int32_t, NX> IZAT = {78, 80, 26, 53, 35};
    OVLWBT(ASVECT, NASV, table, NT, IZAT);

    std::vector<double> want(static_cast<std::size_t>(NASV), 0.0);
    for (int32_t N1 = 1; N1 <= NP; ++N1)
        for (int32_t N2 = 1; N2 <= NP; ++N2) {
            if (N1 == N2) continue;
            const double ZZ = double(IZAT(V.NAXCEL(N1))) * IZAT(V.NAXCEL(N2));
            for (int32_t I = 1; I <= NASV; ++I) {
                double d[3];
                for (int i = 0; i < 3; ++i) {
                    d[i] = double(XCELL(i + 1, N1)) - XCELL(i + 1, N2) - ASVECT(i + 1, I);
                    d[i] -= std::round(d[i]);
                }
                double r2 = 0.0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) r2 += d[i] * CRYSA.RRMAT(i + 1, j + 1) * d[j];
                if (r2 < profile().RMAX2) want[static_cast<std::size_t>(I - 1)] += profile_at(r2) * ZZ;
            }
        }
    for (int32_t I = 1; I <= NASV; ++I) {
        const double w = want[static_cast<std::size_t>(I - 1)];
        ASSERT_GT(w, 0.0) << "vector " << I << " has a pair of its own";
        EXPECT_NEAR(SetVectors(ASVECT).expected(I), w, 2e-4 * w) << "vector " << I;
    }
}

// A vector table of the map values over the expected heights given.
FArray<float, 5, 200> ratios_table(const std::vector<float>& expected, const std::vector<float>& values) {
    FArray<float, kSetVectorValues, 200> A;
    const SetVectors vectors(A);
    for (std::size_t k = 0; k < expected.size(); ++k) {
        vectors.expected(static_cast<int32_t>(k) + 1) = expected[k];
        vectors.map_value(static_cast<int32_t>(k) + 1) = values[k];
    }
    return A;
}

TEST(VectorFit, WorstRatiosAndTheirCount) {
    struct Case {
        int32_t NASV;
        int32_t MSUM;
    };
    // the count: a quarter of the vectors, at least 1, at most 20
    for (const Case c : {Case{3, 1}, Case{10, 2}, Case{200, 20}, Case{1, 1}}) {
        std::vector<float> expected(static_cast<std::size_t>(c.NASV)), values(static_cast<std::size_t>(c.NASV));
        for (int32_t k = 0; k < c.NASV; ++k) {
            expected[static_cast<std::size_t>(k)] = 100.0f;
            values[static_cast<std::size_t>(k)] = static_cast<float>(10 + (k * 37) % c.NASV);  // ratios 0.1 and up
        }
        const FArray<float, 5, 200> A = ratios_table(expected, values);
        int32_t MSUM = 0;
        float AMINM = 0.0f;
        float AMINM1 = 0.0f;
        int32_t skipped = -1;
        ISFP(A, c.NASV, MSUM, AMINM, AMINM1, skipped);
        EXPECT_EQ(MSUM, c.MSUM) << c.NASV << " vectors";
        EXPECT_EQ(skipped, 0);
        // the worst ratios are those of the values 10, 11, ...: their mean
        float want = 0.0f;
        for (int32_t k = 0; k < c.MSUM; ++k) want += static_cast<float>(10 + k) / 100.0f;
        EXPECT_FLOAT_EQ(AMINM, want / static_cast<float>(c.MSUM)) << c.NASV << " vectors";
        EXPECT_FLOAT_EQ(AMINM1, 0.1f);
    }
}

TEST(VectorFit, UnsupportedVectorsCountAsZeroAndVectorsWithoutExpectedHeightAreLeftOut) {
    // vector 2 stands at 0.1 on the map: ratio 0, the worst; vector 4 has no expected height: left
    // out and counted, never divided by
    const FArray<float, 5, 200> A = ratios_table({100, 100, 50, 0, 200, 100, 100, 100, 100},
                                                 {80, 0.1f, 60, 90, 150, 90, 95, 99, 70});
    int32_t MSUM = 0;
    float AMINM = 0.0f;
    float AMINM1 = -1.0f;
    int32_t skipped = 0;
    ISFP(A, 9, MSUM, AMINM, AMINM1, skipped);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(MSUM, 2);
    EXPECT_EQ(AMINM1, 0.0f);
    EXPECT_FLOAT_EQ(AMINM, 0.35f);  // (0 + 0.7) / 2
    EXPECT_TRUE(std::isfinite(AMINM));
    // a count given on entry is used as it is
    MSUM = 4;
    ISFP(A, 9, MSUM, AMINM, AMINM1, skipped);
    EXPECT_EQ(MSUM, 4);
    EXPECT_FLOAT_EQ(AMINM, (0.0f + 0.7f + 0.75f + 0.8f) / 4.0f);
}

}  // namespace
}  // namespace tormex::vector_fit_test
