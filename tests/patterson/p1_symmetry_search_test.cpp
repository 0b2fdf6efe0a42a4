// The repeat code of a partial P1 set and the origin-shift pairing of a P1 set under one
// symmetry operation of the true group.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/p1_symmetry_search.hpp"
#include "process_crystal.hpp"

namespace tormex::p1_symmetry_search_test {
namespace {

TEST(RepeatCode, EntriesAboveTenCountAThousandfold) {
    struct Case {
        std::vector<float> rset;
        int32_t n;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {{3.0f, 12.0f, 0.0f}, 3, 12003},
        {{10.4f}, 1, 10},
        {{10.6f}, 1, 11000},
        {{10.0f, 11.0f}, 2, 11010},
        {{5.0f, 7.0f, 99.0f}, 2, 12},  // entries after N are not coded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NQSET(FSpan<const float>(c.rset.data(), static_cast<int>(c.rset.size())), c.n), c.code)
            << "first entry " << c.rset[0];
    }
}

// A P1 set of five rows per atom (the rows after z are not read) and a result table of 4 x 20
// filled with a mark.
struct P1Set {
    std::vector<float> x;
    std::vector<float> xx = std::vector<float>(4 * 20, -9.0f);
    explicit P1Set(const std::vector<std::vector<float>>& atoms) {
        for (const auto& a : atoms) x.insert(x.end(), {a[0], a[1], a[2], 77.0f, 88.0f});
    }
    int32_t n() const { return static_cast<int32_t>(x.size() / 5); }
    FSpan2<const float> atoms() const { return FSpan2<const float>(x.data(), 5, n()); }
    FSpan2<float> result() { return FSpan2<float>(xx.data(), 4, 20); }
};

void expect_atom(P1Set& s, int k, float x, float y, float z, float w) {
    const FSpan2<float> xx = s.result();
    EXPECT_NEAR(xx(1, k), x, 1e-5f) << "atom " << k;
    EXPECT_NEAR(xx(2, k), y, 1e-5f) << "atom " << k;
    EXPECT_NEAR(xx(3, k), z, 1e-5f) << "atom " << k;
    EXPECT_EQ(xx(4, k), w) << "atom " << k;
}

TEST(P1SymmetrySearch, SpaceGroupP1ReturnsTheSetUnchanged) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z"}, 1, 1);
    P1Set s({{0.1f, 0.2f, 0.3f}, {0.7f, 0.05f, 0.9f}});
    int32_t NX = -1;
    SYSRCH(process_crystal(), s.atoms(), s.n(), s.result(), NX);
    ASSERT_EQ(NX, 2);
    expect_atom(s, 1, 0.1f, 0.2f, 0.3f, 1.0f);
    expect_atom(s, 2, 0.7f, 0.05f, 0.9f, 1.0f);
    EXPECT_EQ(s.xx[8], -9.0f);  // nothing written after the set
}

// In P-1 the search pairs atoms a and b under an inversion centre and finds the third atom 0.1 A
// from another centre: that atom comes back once with weight 0.5 on the centre. b is stored one
// cell up in y, so the partners meet across a lattice translation; the mean residual shift must
// take only the part left after whole cells (the third atom's residual is 0.02 in x, not 1.02,
// and nothing in y).
TEST(P1SymmetrySearch, InversionPairsAtomsAndPutsAnAtomOnTheCentre) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,-y,-z"}, 2, 1);  // ICENT 2: the inversion is the operation searched
    CRYSA.NSYMM = 1;
    P1Set s({{0.2f, 0.3f, 0.15f}, {0.0f, 0.8f, 0.25f}, {0.61f, 0.05f, 0.2f}});
    int32_t NX = 0;
    SYSRCH(process_crystal(), s.atoms(), s.n(), s.result(), NX);
    ASSERT_EQ(NX, 2);
    expect_atom(s, 1, -0.1f, 0.25f, 0.05f, 1.0f);
    expect_atom(s, 2, 0.5f, -0.5f, 0.0f, 0.5f);
    // the weights account for all three atoms
    EXPECT_EQ((s.result()(4, 1) + s.result()(4, 2)) * CRYSA.NSYMM * CRYSA.ICENT, 3.0f);
}

// In P2_1 (b unique) the screw axis leaves y unchanged: a pair must already differ by 1/2 in y.
// Atoms 1 and 2 pair after an origin shift in x and z; atom 3 meets nothing and is not returned.
TEST(P1SymmetrySearch, ScrewAxisPairsOnlyAtomsHalfACellApartAlongIt) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    P1Set s({{0.1f, 0.2f, 0.3f}, {0.3f, 0.7f, 0.9f}, {0.4f, 0.1f, 0.6f}});
    int32_t NX = 0;
    SYSRCH(process_crystal(), s.atoms(), s.n(), s.result(), NX);
    ASSERT_EQ(NX, 1);
    expect_atom(s, 1, 0.1f, 0.7f, 0.3f, 1.0f);
}

// With no pair agreeing along the screw axis nothing pairs: NX comes back 0, whatever it held
// before, so the scorer rejects the set instead of reading the previous set's atoms.
TEST(P1SymmetrySearch, NoPairingReturnsNoAtoms) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    P1Set s({{0.1f, 0.2f, 0.3f}, {0.3f, 0.5f, 0.9f}});
    int32_t NX = 7;
    SYSRCH(process_crystal(), s.atoms(), s.n(), s.result(), NX);
    EXPECT_EQ(NX, 0);
}

// In C2 the second atom meets the image of the first only with the centring vector (1/2, 1/2, 0).
TEST(P1SymmetrySearch, CentringVectorTakesPartInThePairing) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 4);
    // image of (0.1, 0.2, 0.3) with centring: (0.4, 0.7, -0.3); atom 2 is (0.4, 0.7, -0.3) + (0.2, 0, 0.4)
    P1Set s({{0.1f, 0.2f, 0.3f}, {0.6f, 0.7f, 0.1f}});
    int32_t NX = 0;
    SYSRCH(process_crystal(), s.atoms(), s.n(), s.result(), NX);
    ASSERT_EQ(NX, 1);
    expect_atom(s, 1, 0.5f, 0.7f, -0.1f, 1.0f);
}

// The atoms come back four values each, as a pass set holds them: a table of another layout is a
// fault of the caller, not a place to write into by another stride.
TEST(P1SymmetrySearch, AResultTableOfAnotherLayoutIsRefused) {
    P1Set s({{0.1f, 0.2f, 0.3f}, {0.7f, 0.05f, 0.9f}});
    FArray<float, 5, 20> wide;
    int32_t NX = 0;
    EXPECT_THROW(SYSRCH(process_crystal(), s.atoms(), s.n(), wide, NX), InternalError);
}

}  // namespace
}  // namespace tormex::p1_symmetry_search_test
