// Translation consistency of a redundant generator with the stored operator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crystal_data/space_group_translations.hpp"
#include "space_group_test_support.hpp"

namespace tormex::space_group_translations_test {
namespace {

// Builds the operator (rotation rows, translation in twelfths) in a slot of the store.
void put(OperatorStore& s, int slot, const std::vector<int>& r, int t1, int t2, int t3) {
    SGRMAT(s.mat(slot), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8]);
    s(1, 4, slot) = static_cast<float>(t1) / 12.0f;
    s(2, 4, slot) = static_cast<float>(t2) / 12.0f;
    s(3, 4, slot) = static_cast<float>(t3) / 12.0f;
    normalise_translation(s.mat(slot));
}

const std::vector<int> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
const std::vector<int> kMirrorB{1, 0, 0, 0, -1, 0, 0, 0, 1};
const std::vector<int> kTwoB{-1, 0, 0, 0, 1, 0, 0, 0, -1};

TEST(SpaceGroupTranslations, MirrorGlidesAlongA) {
    OperatorStore s;
    put(s, 1, kIdentity, 0, 0, 0);
    // 1/4 and 3/4 along a add up to a whole translation; the y residue is ignored
    put(s, 2, kMirrorB, 9, 0, 0);
    put(s, 3, kMirrorB, 3, 0, 0);
    int32_t ier = -1;
    test::Screen screen;
    SGTRCF(3, s, 3, 2, 1, 3, ier);
    EXPECT_EQ(ier, 0);
    EXPECT_TRUE(screen.take().empty());
    put(s, 2, kMirrorB, 6, 0, 0);
    SGTRCF(3, s, 3, 2, 1, 3, ier);
    EXPECT_EQ(ier, 18);
    EXPECT_EQ(screen.take(),
              (std::vector<std::string>{
                  "     432.0     864.0    1296.0    9    0    0     139.0     139.0",
                  " Operator  3 generates matrix  3 which has a translation conflict  2"}));
}

// Residues of equal rotations (the identity rotation, so that all three axes count) against
// the centring vectors of each lattice.
TEST(SpaceGroupTranslations, ResiduesAgainstTheCentring) {
    struct Case {
        int32_t LCENT;
        int t1, t2, t3;
        int32_t IER;
    };
    const Case cases[] = {
        {5, 6, 6, 6, 0},  {1, 6, 6, 6, 18},  {4, 6, 6, 0, 0},  {2, 6, 6, 0, 18},
        {2, 0, 6, 6, 0},  {3, 6, 0, 6, 0},   {6, 0, 6, 6, 0},  {6, 6, 0, 6, 0},
        {6, 6, 6, 0, 0},  {6, 6, 6, 6, 18},  {7, 0, 0, 0, 0},  {7, 4, 8, 8, 18},
        {1, 0, 0, 0, 0},
    };
    test::Screen screen;
    for (const Case& c : cases) {
        OperatorStore s;
        put(s, 1, kIdentity, 0, 0, 0);
        put(s, 2, kIdentity, c.t1, c.t2, c.t3);
        int32_t ier = -1;
        SGTRCF(2, s, 2, 1, c.LCENT, 3, ier);
        EXPECT_EQ(ier, c.IER) << c.LCENT << ": " << c.t1 << " " << c.t2 << " " << c.t3;
        EXPECT_EQ(screen.take().size(), c.IER ? 2u : 0u);
    }
}

// In the third symmetry direction of the higher Laue classes the x and y residues merge.
TEST(SpaceGroupTranslations, ThirdDirectionMergesXAndY) {
    OperatorStore s;
    put(s, 1, kIdentity, 0, 0, 0);
    put(s, 2, kIdentity, 6, 6, 0);
    int32_t ier = -1;
    test::Screen screen;
    SGTRCF(4, s, 2, 1, 1, 5, ier);
    EXPECT_EQ(ier, 0);
    SGTRCF(3, s, 2, 1, 1, 5, ier);  // not the third direction
    EXPECT_EQ(ier, 18);
    SGTRCF(4, s, 2, 1, 1, 3, ier);  // orthorhombic
    EXPECT_EQ(ier, 18);
    put(s, 2, kIdentity, 3, 6, 0);
    SGTRCF(4, s, 2, 1, 1, 5, ier);
    EXPECT_EQ(ier, 18);
}

// Opposite rotations compare with the identity's diagonal: only a component along which the
// candidate's own diagonal element is -1 is ignored.
TEST(SpaceGroupTranslations, OppositeRotations) {
    OperatorStore s;
    put(s, 1, kIdentity, 0, 0, 0);
    put(s, 2, kTwoB, 0, 0, 0);
    put(s, 3, kMirrorB, 0, 6, 0);
    int32_t ier = -1;
    test::Screen screen;
    SGTRCF(2, s, 3, 2, 1, 2, ier);
    EXPECT_EQ(ier, 0);
    put(s, 3, kMirrorB, 6, 0, 0);
    SGTRCF(2, s, 3, 2, 1, 2, ier);
    EXPECT_EQ(ier, 18);
    // two twofold axes about b: residues along a and c never count
    put(s, 3, kTwoB, 6, 0, 6);
    SGTRCF(2, s, 3, 2, 1, 2, ier);
    EXPECT_EQ(ier, 0);
}

}  // namespace
}  // namespace tormex::space_group_translations_test
