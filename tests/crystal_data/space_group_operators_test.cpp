// Operators in working form: codes, products, storage in twelfths.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "crystal_data/space_group_operators.hpp"

namespace tormex::space_group_operators_test {
namespace {

using Rot = std::array<int, 9>;

// Takes the rotation part row by row and returns the code SGRMAT leaves in row 5, column 1 of the
// slot.
float code_of(const Rot& r) {
    OperatorStore s;
    SGRMAT(s.mat(1), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    return s(5, 1, 1);
}

// Row-major matrix product a * b; the sums need c to start at zero.
Rot multiply(const Rot& a, const Rot& b) {
    Rot c{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) c[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return c;
}

// Closes a set of rotation parts under multiplication.
std::set<Rot> closure(std::vector<Rot> gens) {
    // Starts from the identity and multiplies by the generators on the right until a whole pass
    // adds nothing. This ends only if the generators make a finite group; inverses then come by
    // themselves, as powers.
    std::set<Rot> g{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    bool grown = true;
    while (grown) {
        grown = false;
        const std::vector<Rot> now(g.begin(), g.end());
        for (const Rot& a : now)
            for (const Rot& b : gens)
                if (g.insert(multiply(a, b)).second) grown = true;
    }
    return g;
}

TEST(SpaceGroupOperators, RotationAndTranslationCodes) {
    EXPECT_EQ(code_of({1, 0, 0, 0, 1, 0, 0, 0, 1}), 193.0f);
    EXPECT_EQ(code_of({-1, 0, 0, 0, -1, 0, 0, 0, -1}), -193.0f);
    EXPECT_EQ(code_of({1, 0, 0, 0, -1, 0, 0, 0, 1}), 139.0f);  // mirror normal to b

    OperatorStore s;
    SGRMAT(s.mat(2), 1, 0, 0, 0, 1, 0, 0, 0, 1);
    // SGRMAT also sets the corner element to 1 and clears the translation and its code, so a
    // translation has to be written after it.
    EXPECT_EQ(s(4, 4, 2), 1.0f);
    EXPECT_EQ(s(1, 4, 2), 0.0f);
    EXPECT_EQ(s(5, 2, 2), 0.0f);
    s(1, 4, 2) = 0.5f;
    s(3, 4, 2) = 1.25f;  // reduced into [0, 1)
    normalise_translation(s.mat(2));
    EXPECT_EQ(s(3, 4, 2), 0.25f);
    // In twelfths the translation is (6, 0, 3), and 6 * 144 + 3 = 867. The code follows a changed
    // translation only once normalise_translation has run.
    EXPECT_EQ(s(5, 2, 2), 867.0f);
    s(2, 4, 2) = -0.25f;
    normalise_translation(s.mat(2));
    EXPECT_EQ(s(2, 4, 2), 0.75f);
}

// The codes tell every rotation part of the orthogonal (48) and the hexagonal (24) families
// apart, and -R has the code of R negated.
TEST(SpaceGroupOperators, RotationCodesAreDistinctAndOdd) {
    // A threefold axis, a fourfold axis and the inversion: 24 rotations, doubled to 48.
    const std::set<Rot> cubic = closure({{0, 0, 1, 1, 0, 0, 0, 1, 0},
                                         {0, -1, 0, 1, 0, 0, 0, 0, 1},
                                         {-1, 0, 0, 0, -1, 0, 0, 0, -1}});
    // A sixfold axis, a twofold axis across it and the inversion: 12 rotations, doubled to 24.
    const std::set<Rot> hexagonal = closure({{1, -1, 0, 1, 0, 0, 0, 0, 1},
                                             {0, 1, 0, 1, 0, 0, 0, 0, -1},
                                             {-1, 0, 0, 0, -1, 0, 0, 0, -1}});
    ASSERT_EQ(cubic.size(), 48u);
    ASSERT_EQ(hexagonal.size(), 24u);
    for (const std::set<Rot>* family : {&cubic, &hexagonal}) {
        std::set<float> codes;
        for (const Rot& r : *family) {
            const float c = code_of(r);
            // With a code of 0, R and -R could not be told apart.
            EXPECT_NE(c, 0.0f);
            codes.insert(c);
            Rot neg = r;
            for (int& v : neg) v = -v;
            EXPECT_EQ(code_of(neg), -c);
        }
        // The set drops repeated codes, so equal sizes mean that no two rotation parts share one.
        EXPECT_EQ(codes.size(), family->size());
    }
}

// SGMTML takes the operator applied first, then the second, then the slot for the result, and sets
// both codes of that slot.
TEST(SpaceGroupOperators, ProductAppliesTheFirstFactorFirst) {
    OperatorStore s;
    SGRMAT(s.mat(1), 0, -1, 0, 1, 0, 0, 0, 0, 1);  // (-y, x, z)
    SGRMAT(s.mat(2), 1, 0, 0, 0, -1, 0, 0, 0, 1);  // (x, -y, z + 1/2)
    s(3, 4, 2) = 0.5f;
    normalise_translation(s.mat(2));
    // slot 2 after slot 1: (-y, -x, z + 1/2)
    SGMTML(s, 1, s, 2, s, 3);
    const int want[3][3] = {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(s(i, j, 3), static_cast<float>(want[i - 1][j - 1]));
    EXPECT_EQ(s(3, 4, 3), 0.5f);
    EXPECT_EQ(s(5, 2, 3), 6.0f);
    EXPECT_EQ(s(5, 1, 3), code_of({0, -1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(s(4, 4, 3), 1.0f);
    // the other order: (y, x, z + 1/2)
    SGMTML(s, 2, s, 1, s, 4);
    // These elements are -1 in slot 3, so exchanged factors would show.
    EXPECT_EQ(s(1, 2, 4), 1.0f);
    EXPECT_EQ(s(2, 1, 4), 1.0f);

    // a translation that sums to a whole cell edge becomes 0, not 1
    SGRMAT(s.mat(5), -1, 0, 0, 0, -1, 0, 0, 0, 1);  // 2_1 along c
    s(3, 4, 5) = 0.5f;
    normalise_translation(s.mat(5));
    SGMTML(s, 5, s, 5, s, 6);
    // 1/2 + 1/2 wraps to 0, and both codes become those of the identity; a sum left at 1 would
    // hide that the two operators are the same.
    EXPECT_EQ(s(3, 4, 6), 0.0f);
    EXPECT_EQ(s(5, 1, 6), 193.0f);
    EXPECT_EQ(s(5, 2, 6), 0.0f);
}

// Negative translations are moved up by a cell: -1/4 is -3 twelfths, which gives 9. Thirds and
// sixths have no exact float value, so the result has to be the nearest whole twelfth.
TEST(SpaceGroupOperators, TranslationsInTwelfths) {
    EXPECT_EQ(translation_twelfths(0.5f), 6);
    EXPECT_EQ(translation_twelfths(5.0f / 6.0f), 10);
    EXPECT_EQ(translation_twelfths(-0.25f), 9);
    EXPECT_EQ(translation_twelfths(-1.0f / 3.0f), 8);
    EXPECT_EQ(translation_twelfths(1.0f / 3.0f), 4);
    EXPECT_EQ(translation_twelfths(0.0f), 0);
}

}  // namespace
}  // namespace tormex::space_group_operators_test
