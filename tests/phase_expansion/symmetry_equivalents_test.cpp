/*
 * Checks the symmetry equivalents that SYMEQ forms for one reflection, and the small codes that
 * phase_shift_code gives their phase shifts. A helper runs SYMEQ with the operators of the current
 * run and returns the number of classes; the triples, packed indices and codes are then read from
 * the columns of a KladRecord. The first tests use hand-worked triples, and the parameterised one
 * compares whole lists with those printed by a cctbx script. All of them work on the shared run,
 * so each sets box and group before it asks for equivalents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "test_support.hpp"

namespace tormex::symmetry_equivalents_test {
namespace {

using Triple = std::array<int32_t, 3>;

Triple column(const KladRecord& K, int32_t j) { return {K.ICODE(1, j), K.ICODE(2, j), K.ICODE(3, j)}; }

// The representative of {h, -h}: the larger of the two triples.
Triple friedel_class(Triple t) {
    const Triple m = {-t[0], -t[1], -t[2]};
    // Arrays compare element by element, so (-1, 0, -1) and (1, 0, 1) both give (1, 0, 1).
    return std::max(t, m);
}

// SYMEQ of one triple; Friedel mates when `friedel`.
int32_t equivalents(const Triple& h, bool friedel, KladRecord& K) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // N goes in as the request, 2 with mates and 1 without, and comes back as the number of
    // classes. Equivalents stand in columns 1 to N, their mates in N + 1 to 2N.
    int32_t N = friedel ? 2 : 1;
    const CrysaRecord& crystal = test::gelmor_run().crystal;
    SYMEQ(DIFTA, symmetry_operators(crystal, test::gelmor_run().settings.treat_as_p1), FSpan<const int32_t>(h.data(), 3), N, K);
    return N;
}

class SymmetryEquivalents : public ::testing::Test {
protected:
    void SetUp() override {
        reset_process_state();
        test::set_primitive_box(8, 8, 8);
    }
};

TEST(PhaseShiftCode, TwelfthsOfACycleAndTheirTolerances) {
    struct Case {
        float s;
        int32_t code;
    };
    // Whole cycles drop out: -2.5 is half a cycle, code 5, and -0.25 is three quarters, code 7. A
    // fraction without a code gives 0, as 1/12 does. The tolerance depends on the side: -0.005
    // still counts as zero shift, 0.995 does not.
    const Case cases[] = {
        {0.0f, 1},    {-0.005f, 1}, {0.9995f, 1}, {0.995f, 0},   {1.0f / 12, 0}, {1.0f / 6, 2},
        {0.25f, 3},   {1.0f / 3, 4}, {0.5f, 5},   {-0.5f, 5},    {2.0f / 3, 6},  {0.75f, 7},
        {5.0f / 6, 8}, {-0.25f, 7}, {-2.5f, 5},   {3.25f, 3},    {-0.02f, 0},    {-1.0f / 6, 8},
    };
    for (const Case& c : cases) EXPECT_EQ(phase_shift_code(c.s), c.code) << c.s;
}

TEST_F(SymmetryEquivalents, ScrewTranslationsGiveTheirSpecialPhases) {
    // A twofold screw along c with translation t: (h, k, l) -> (-h, -k, l), shift -l t.
    struct Case {
        const char* op;
        int32_t l;
        int32_t code;
    };
    // With t = 1/3, l = 1 shifts by -1/3, which is 2/3 of a cycle and code 6; l = 2 shifts by
    // -2/3, which is 1/3 and code 4.
    const Case cases[] = {{"-x,-y,z+1/2", 1, 5}, {"-x,-y,z+1/2", 2, 1}, {"-x,-y,z+1/3", 1, 6},
                          {"-x,-y,z+1/3", 2, 4}, {"-x,-y,z+1/4", 1, 7}, {"-x,-y,z+3/4", 1, 3},
                          {"-x,-y,z+1/6", 1, 8}};
    for (const Case& c : cases) {
        test::set_group({"x,y,z", c.op}, 1, 1);
        test::take_crystal();
        KladRecord K;
        ASSERT_EQ(equivalents({1, 2, c.l}, false, K), 2) << c.op;
        EXPECT_EQ(column(K, 1), (Triple{1, 2, c.l}));
        EXPECT_EQ(K.ISHIFT(1), 1) << "identity";
        EXPECT_EQ(column(K, 2), (Triple{-1, -2, c.l}));
        EXPECT_EQ(K.ISHIFT(2), c.code) << c.op << " l=" << c.l;
    }
}

TEST_F(SymmetryEquivalents, DistinctUpToSignFriedelHalfAndPackedIndices) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::load_gelmor_p21();
    KladRecord K;
    // General reflection: two equivalents, the second shifted by -k/2 cycles.
    ASSERT_EQ(equivalents({1, 3, 2}, true, K), 2);
    EXPECT_EQ(column(K, 2), (Triple{-1, 3, -2}));
    // -k/2 with k = 3 is -1.5 cycles, so half a cycle remains.
    EXPECT_EQ(K.ISHIFT(2), 5);
    for (int32_t j = 1; j <= 2; ++j) {
        const Triple t = column(K, j);
        EXPECT_EQ(K.ICODE(4, j), DIFTA.MCH * t[0] + DIFTA.MCK * t[1] + t[2]) << j;
        // The packed index is linear in h, k and l, so it changes sign with the triple and row 4
        // can be tested like the indices.
        for (int32_t c = 1; c <= 4; ++c) EXPECT_EQ(K.ICODE(c, 2 + j), -K.ICODE(c, j)) << "Friedel column " << j;
    }
    // On the screw axis the operator gives H itself, in the plane h0l the Friedel mate of H: one
    // class each.
    EXPECT_EQ(equivalents({0, 3, 0}, false, K), 1);
    EXPECT_EQ(equivalents({1, 0, 1}, true, K), 1);
    // With a single class the mates begin at column 2.
    EXPECT_EQ(column(K, 2), (Triple{-1, 0, -1}));

    // Data expanded to P1: H alone, then -H.
    test::gelmor_run().settings.treat_as_p1 = true;
    ASSERT_EQ(equivalents({1, 3, 2}, true, K), 1);
    EXPECT_EQ(K.ISHIFT(1), 1);
    EXPECT_EQ(column(K, 2), (Triple{-1, -3, -2}));
}

TEST_F(SymmetryEquivalents, AnEquivalentOutsideTheBoxDoesNotHideOneInside) {
    // P4 with the fourfold before the twofold, box 2 1 1: for (-2, 1, -1) the fourfold gives
    // (1, 2, -1), outside the box, whose packed index equals that of the twofold's (2, -1, -1).
    test::set_primitive_box(2, 1, 1);
    // The order matters: the fourfold's triple must already be listed when the twofold's comes up
    // with the same packed index.
    test::set_group({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, 1, 1);
    test::take_crystal();
    KladRecord K;
    ASSERT_EQ(equivalents({-2, 1, -1}, false, K), 4);
    std::set<Triple> got;
    for (int32_t j = 1; j <= 4; ++j) got.insert(column(K, j));
    EXPECT_EQ(got, (std::set<Triple>{{-2, 1, -1}, {1, 2, -1}, {2, -1, -1}, {-1, -2, -1}}));
    // The two indices are MCH + 2 MCK - 1 and 2 MCH - MCK - 1, which agree when MCH is 3 MCK.
    EXPECT_EQ(std::abs(K.ICODE(4, 2)), std::abs(K.ICODE(4, 3))) << "the aliasing the test relies on";
}

// ---- Cross-check against cctbx -----------------------------------------------------------------

const char* const kScript = TORMEX_SOURCE_DIR "/tests/phase_expansion/cctbx_symmetry_equivalents.py";

int32_t code_of_degrees(int32_t a) {
    // The degrees of the codes tested above: 60 is a sixth of a cycle, code 2.
    static const std::map<int32_t, int32_t> code = {{0, 1},   {60, 2},  {90, 3},  {120, 4},
                                                    {180, 5}, {240, 6}, {270, 7}, {300, 8}};
    const auto it = code.find(a);
    return it == code.end() ? 0 : it->second;
}

class CctbxEquivalents : public ::testing::TestWithParam<const char*> {};

TEST_P(CctbxEquivalents, SameClassesAndPhaseShifts) {
    reset_process_state();
    test::set_primitive_box(6, 6, 6);
    const std::optional<std::string> out = test::run_python_reference(kScript, {GetParam(), "6"});
    if (!out) return;
    // The script's text is a GROUP line with the operator count, an OP record per operator (nine
    // rotation elements, then three translations), and R records: a reflection, a count n, and n
    // equivalents with their shifts in degrees.
    std::istringstream in(*out);
    std::string tag;
    int32_t nsmx = 0;
    in >> tag >> nsmx;
    ASSERT_EQ(tag, "GROUP");
    ASSERT_LE(nsmx, 24);
    CRYSA.NSYMM = nsmx;
    for (int32_t m = 1; m <= nsmx; ++m) {
        in >> tag;
        ASSERT_EQ(tag, "OP");
        for (int32_t i = 1; i <= 3; ++i)
            for (int32_t k = 1; k <= 3; ++k) in >> CRYSA.IRSYMM(i, k, m);
        for (int32_t i = 1; i <= 3; ++i) {
            double t = 0;
            in >> t;
            CRYSA.TSYMM(i, m) = static_cast<float>(t);
        }
    }
    // The helper reads the operators from the run's crystal, so this call has to follow the
    // filling of CRYSA.
    test::take_crystal();
    int32_t checked = 0;
    KladRecord K;
    while (in >> tag) {
        ASSERT_EQ(tag, "R");
        Triple h;
        int32_t n = 0;
        in >> h[0] >> h[1] >> h[2] >> n;
        // Shifts are kept under the signed triple, because a mate has the opposite shift: 60
        // degrees becomes 300.
        std::map<Triple, int32_t> shift_of;
        std::set<Triple> reference;
        for (int32_t e = 0; e < n; ++e) {
            Triple t;
            int32_t a = 0;
            in >> t[0] >> t[1] >> t[2] >> a;
            shift_of[t] = a;
            reference.insert(friedel_class(t));
        }
        const std::string where = std::to_string(h[0]) + " " + std::to_string(h[1]) + " " + std::to_string(h[2]);
        const int32_t N = equivalents(h, true, K);
        std::set<Triple> got;
        for (int32_t j = 1; j <= N; ++j) {
            const Triple t = column(K, j);
            got.insert(friedel_class(t));
            const auto it = shift_of.find(t);
            ASSERT_NE(it, shift_of.end()) << where << ": equivalent not in cctbx's list";
            EXPECT_EQ(K.ISHIFT(j), code_of_degrees(it->second)) << where << " -> " << t[0] << " " << t[1] << " " << t[2];
            for (int32_t c = 1; c <= 3; ++c) ASSERT_EQ(K.ICODE(c, N + j), -t[static_cast<std::size_t>(c - 1)]);
        }
        // The set merges equal classes, so a repeated one makes it smaller than N; the next
        // comparison finds missing classes.
        ASSERT_EQ(static_cast<int32_t>(got.size()), N) << where << ": a class listed twice";
        ASSERT_EQ(got, reference) << where;
        ++checked;
    }
    // Output that ends early would leave the loop without a failure; this count catches it.
    EXPECT_GT(checked, 500);
}

INSTANTIATE_TEST_SUITE_P(Groups, CctbxEquivalents,
                         ::testing::Values("P 1 21/c 1", "P 21 21 2", "P 3 1 c", "R -3 c :H", "I -4 3 d", "P 61",
                                           "P 41 21 2"));

}  // namespace
}  // namespace tormex::symmetry_equivalents_test
