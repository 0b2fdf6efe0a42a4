// The fragments of a new atom list: the integer sort, the symmetry image of an atom next to
// another, the principal axes of a symmetric 3x3 matrix, the clustering over cell edges and
// symmetry images with its self-bond codes, and the line-printer pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "checks_support.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "test_support.hpp"

namespace tormex::checks_fragments_test {
namespace {

// The position of peak J in the peak list (ATX4).
void put_peak(int32_t J, float x, float y, float z) { PeakList(ATOMX.ATX4).set_position(J, Fractional(x, y, z)); }
Fractional peak_at(int32_t J) { return ConstPeakList(ATOMX.ATX4).position(J); }

TEST(ChecksSort, AscendingInPlaceForEveryGapSequence) {
    FArray<int32_t, 2> two = {9, 4};
    ISORT(two, 2);
    EXPECT_EQ(two(1), 4);
    EXPECT_EQ(two(2), 9);
    FArray<int32_t, 5> same = {3, 3, 3, 3, 3};
    ISORT(same, 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(same(i), 3);
    FArray<int32_t, 1> one = {7};
    ISORT(one, 1);
    EXPECT_EQ(one(1), 7);
    std::mt19937 gen(22);
    std::uniform_int_distribution<int32_t> dist(-1000, 1000);
    for (int M : {3, 4, 5, 8, 9, 17, 100, 1000, 10200}) {
        HArray<int32_t, 1> a(M);
        std::vector<int32_t> ref;
        for (int i = 1; i <= M; ++i) {
            a(i) = dist(gen);
            ref.push_back(a(i));
        }
        std::sort(ref.begin(), ref.end());
        ISORT(a.flat(), M);
        for (int i = 1; i <= M; ++i) ASSERT_EQ(a(i), ref[static_cast<std::size_t>(i - 1)]) << M << " " << i;
    }
    // Bond codes of the clustering: the same first atom comes together, by second atom, then distance.
    auto code = [](int i, int j, int d) { return (i * 512 + j) * 8192 + d; };
    FArray<int32_t, 6> codes = {code(3, 1, 1400), code(1, 2, 1500), code(3, 1, 1300), code(1, 3, 900),
                                code(2, 1, 1500), code(1, 2, 1450)};
    ISORT(codes, 6);
    const int32_t want[6] = {code(1, 2, 1450), code(1, 2, 1500), code(1, 3, 900), code(2, 1, 1500),
                             code(3, 1, 1300), code(3, 1, 1400)};
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(codes(i), want[i - 1]);
}

class ChecksImage : public ::testing::Test {
protected:
    void SetUp() override {
        test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);  // P21/c
        test::set_cell(10, 10, 10, 90, 90, 90);
        test::set_search_defaults();
    }
};

TEST_F(ChecksImage, ShiftsTowardsTheFirstAtomAndTestsTheWindow) {
    FArray<int32_t, 3> IB;
    FArray<float, 3> XS, X1;
    put_peak(1, 0.25f, 0.3f, 0.4f);
    EXPECT_EQ(JSYMM(1, 1, 1, IB, XS, X1), 0);
    for (int L = 1; L <= 3; ++L) {
        EXPECT_EQ(IB(L), 5);
        EXPECT_EQ(X1(L), 0.0f);
        EXPECT_EQ(XS(L), peak_at(1)(L));
    }
    struct Case {
        float x2;    // x of the candidate (identity operator, same y and z)
        int result;  // window 2.8 A = 0.28 of the 10 A axis
        int ib;
        float x1;
        float xs;
    };
    const Case cases[] = {
        {0.75f, 1, 5, -0.5f, 0.75f},   // an exact half is not shifted
        {1.0f, 0, 4, 0.25f, 0.0f},     // -0.75: one cell towards atom 1
        {0.15f, 0, 5, 0.1f, 0.15f},    // inside, unshifted
        {1.85f, 1, 3, 0.4f, -0.15f},   // -1.6: two cells down
        {-1.35f, 1, 7, -0.4f, 0.65f},  // +1.6: two cells up
    };
    for (const Case& c : cases) {
        put_peak(2, c.x2, 0.3f, 0.4f);
        EXPECT_EQ(JSYMM(1, 2, 1, IB, XS, X1), c.result) << c.x2;
        EXPECT_EQ(IB(1), c.ib) << c.x2;
        EXPECT_NEAR(X1(1), c.x1, 1e-6f) << c.x2;
        EXPECT_NEAR(XS(1), c.xs, 1e-6f) << c.x2;
    }
    // The screw image of (0.25, 0.3, 0.4) is (-0.25, 0.8, 0.1): a half along x, outside the window.
    put_peak(2, 0.25f, 0.3f, 0.4f);
    EXPECT_EQ(JSYMM(1, 2, 2, IB, XS, X1), 1);
    EXPECT_NEAR(X1(1), 0.5f, 1e-6f);
    // The same image next to (0.25, 0.75, 0.1): found at once.
    put_peak(1, -0.2f, 0.75f, 0.1f);
    EXPECT_EQ(JSYMM(1, 2, 2, IB, XS, X1), 0);
    EXPECT_NEAR(X1(1), 0.05f, 1e-6f);
    EXPECT_NEAR(X1(2), -0.05f, 1e-6f);
    EXPECT_NEAR(X1(3), 0.0f, 1e-6f);
}

// The image is moved next to the coordinate as steps of one cell in single precision move it, to
// the last bit (the recycling's later choices follow those bits), without taking the steps: a
// coordinate of 2e7 once made them run for ever.
TEST(ChecksImageShift, AsStepsOfOneCellWithoutTakingThem) {
    const auto by_steps = [](float A, float& XS) {
        int32_t n = 0;
        float X1 = A - XS;
        while (std::fabs(X1) > 0.5f) {
            if (X1 > 0.0f) {
                XS += 1.0f;
                ++n;
            } else {
                XS -= 1.0f;
                --n;
            }
            X1 = A - XS;
        }
        return n;
    };
    const auto same = [&](float A, float XS) {
        float stepped = XS, moved = XS;
        const int32_t n = by_steps(A, stepped);
        ASSERT_EQ(move_next_to(A, moved), n) << A << " " << XS;
        ASSERT_EQ(moved, stepped) << A << " " << XS;  // bit for bit
    };
    std::mt19937 gen(31);
    std::uniform_real_distribution<float> inside(-1.5f, 2.5f), out(-120.0f, 120.0f), expo(-20.0f, 12.0f);
    for (int i = 0; i < 200000; ++i) {
        same(inside(gen), out(gen));
        same(out(gen), inside(gen));
        // magnitudes from 1e-6 to 4000 on either side, where the steps cross many binades
        const float tiny = std::copysign(std::exp2(expo(gen)), inside(gen));
        same(inside(gen), tiny);
        same(tiny, inside(gen) * 100.0f);
    }
    for (float h : {0.5f, 1.5f, -0.5f, -2.5f, 0.49999997f, 0.50000006f}) same(0.0f, h), same(h, 0.0f);
    same(0.1f, 50000.3f);  // fifty thousand steps, through five binades
    same(-7.3f, -60000.2f);
    // far out (only garbage gets there) the move is made at once
    float XS = 2.0e7f;
    EXPECT_EQ(move_next_to(0.25f, XS), -20000000);
    EXPECT_EQ(XS, 0.0f);
    XS = std::nanf("");
    EXPECT_EQ(move_next_to(0.25f, XS), 0);
    EXPECT_EQ(cells_to_within_half(INFINITY), 0.0f);
}

TEST_F(ChecksImage, FarOutAndNaNEndAtOnce) {
    FArray<int32_t, 3> IB;
    FArray<float, 3> XS, X1;
    put_peak(1, 0.25f, 0.3f, 0.4f);
    put_peak(2, 2.0e7f, 0.3f, 0.4f);
    EXPECT_EQ(JSYMM(1, 2, 1, IB, XS, X1), 0);  // 2e7 cells away from atom 1, in single precision
    EXPECT_EQ(IB(1), 5 - 20000000);
    EXPECT_EQ(X1(1), 0.25f);
    put_peak(2, std::nanf(""), 0.3f, 0.4f);  // no contact: a NaN distance passes every "farther than" test
    EXPECT_EQ(JSYMM(1, 2, 1, IB, XS, X1), 1);
}

TEST_F(ChecksImage, TheWindowFollowsTheBondLimitOfTheCall) {
    FArray<int32_t, 3> IB;
    FArray<float, 3> XS, X1;
    put_peak(1, 0.1f, 0.1f, 0.1f);
    put_peak(2, 0.4f, 0.1f, 0.1f);  // 3.0 A along a
    EXPECT_EQ(JSYMM(1, 2, 1, IB, XS, X1), 1);  // window 2.8 A
    SEARDA.DMAXB = 3.1f;                       // raised by a later interpretation of the process
    EXPECT_EQ(JSYMM(1, 2, 1, IB, XS, X1), 0);
    // When the first axis fails, the later axes keep what they held.
    IB(2) = 99;
    X1(3) = 42.0f;
    put_peak(2, 0.5f, 0.1f, 0.1f);
    EXPECT_EQ(JSYMM(1, 2, 1, IB, XS, X1), 1);
    EXPECT_EQ(IB(2), 99);
    EXPECT_EQ(X1(3), 42.0f);
}

struct EigenCase {
    const char* what;
    float b[9];  // by columns
    int ind[3];
    float v1[3];  // expected first column of V, or NaN to skip
};

TEST(ChecksEigen, CasesOfTheJacobiSweeps) {
    const float nan = std::nanf("");
    const EigenCase cases[] = {
        {"diag(3,1,2)", {3, 0, 0, 0, 1, 0, 0, 0, 2}, {1, 3, 2}, {1, 0, 0}},
        {"diag(1,3,2)", {1, 0, 0, 0, 3, 0, 0, 0, 2}, {2, 3, 1}, {1, 0, 0}},
        {"pair 2 1", {2, 1, 0, 1, 2, 0, 0, 0, 1}, {1, 3, 2}, {0.7071068f, 0.7071068f, 0}},
        {"diag(1,1,2)", {1, 0, 0, 0, 1, 0, 0, 0, 2}, {3, 2, 1}, {0.8823529f, 0.4705882f, 0}},
        {"three equal", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 2, 1}, {nan, nan, nan}},
        {"negative diagonal", {-1, 0, 0, 0, -2, 0, 0, 0, -3}, {1, 2, 3}, {1, 0, 0}},
        {"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 2, 1}, {nan, nan, nan}},
    };
    for (const EigenCase& c : cases) {
        FArray<float, 3, 3> B, V;
        FArray<int32_t, 3> IND;
        for (int k = 0; k < 9; ++k) B.flat()(k + 1) = c.b[k];
        EIGEN(B, V, IND);
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(IND(k), c.ind[k - 1]) << c.what << " IND(" << k << ")";
        for (int k = 1; k <= 3; ++k) {
            if (!std::isnan(c.v1[k - 1])) {
                EXPECT_NEAR(V(k, 1), c.v1[k - 1], 2e-5f) << c.what << " V(" << k << ",1)";
            }
        }
        // Orthonormal columns, right-handed.
        const float det = V(1, 1) * (V(2, 2) * V(3, 3) - V(3, 2) * V(2, 3)) -
                          V(1, 2) * (V(2, 1) * V(3, 3) - V(3, 1) * V(2, 3)) +
                          V(1, 3) * (V(2, 1) * V(3, 2) - V(3, 1) * V(2, 2));
        EXPECT_NEAR(det, 1.0f, 1e-5f) << c.what;
    }
    // The zero matrix ends as a rotation that is not the unit matrix.
    FArray<float, 3, 3> B, V;
    FArray<int32_t, 3> IND;
    EIGEN(B, V, IND);
    EXPECT_LT(V(1, 1), 0.9999f);
    // The pair matrix: eigenvalues 3, 1, 1 on the diagonal in that order.
    B = {2, 1, 0, 1, 2, 0, 0, 0, 1};
    EIGEN(B, V, IND);
    EXPECT_NEAR(B(1, 1), 3.0f, 1e-5f);
    EXPECT_NEAR(B(2, 2), 1.0f, 1e-5f);
    EXPECT_NEAR(B(3, 3), 1.0f, 1e-5f);
}

TEST(ChecksEigen, AxesOfAScatterMatrixAgreeWithTheEigenvalues) {
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int trial = 0; trial < 50; ++trial) {
        FArray<float, 3, 3> A, B, V;
        for (int i = 1; i <= 3; ++i)
            for (int j = i; j <= 3; ++j) A(i, j) = A(j, i) = u(gen);
        for (int i = 1; i <= 3; ++i) A(i, i) += 10.0f;  // a positive scatter matrix
        B = A;
        FArray<int32_t, 3> IND;
        EIGEN(B, V, IND);
        for (int k = 1; k <= 3; ++k) {
            // A v = lambda v for every column, lambda the diagonal of the rotated matrix.
            for (int i = 1; i <= 3; ++i) {
                const float Av = A(i, 1) * V(1, k) + A(i, 2) * V(2, k) + A(i, 3) * V(3, k);
                EXPECT_NEAR(Av, B(k, k) * V(i, k), 2e-3f) << trial;
            }
        }
        EXPECT_GE(B(IND(1), IND(1)), B(IND(2), IND(2)));
        EXPECT_GE(B(IND(2), IND(2)), B(IND(3), IND(3)));
    }
}

// ---- Clustering ---------------------------------------------------------------------------

class ChecksClusters : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    void SetUp() override {
        test::open_check_listings();
        test::set_search_defaults();
    }
    void atoms(const std::vector<std::array<float, 3>>& xyz) {
        XDATX.NAT = static_cast<int32_t>(xyz.size());
        SEARDA.NPIC = XDATX.NAT;
        for (int32_t i = 1; i <= XDATX.NAT; ++i) {
            const std::array<float, 3>& at = xyz[static_cast<std::size_t>(i - 1)];
            put_peak(i, at[0], at[1], at[2]);
            AtomSites(ATOMX.ATXYZ).set_position(i, peak_at(i));
            cycle_atom_values.radius(i) = 0.77f;
        }
    }
    FSpan<int32_t> IFRAG() { return ClusterView{}.fragment_numbers; }
    FSpan<int32_t> ISYM() { return ClusterView{}.self_bond_codes; }
};

TEST_F(ChecksClusters, AFourRingOverACellCornerIsJoinedIntoOne) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10, 10, 10, 90, 90, 90);
    // A square ring of 1.3 A sides whose atoms lie in four cells around the corner (0, 0).
    atoms({{0.97f, 0.97f, 0.5f}, {0.10f, 0.97f, 0.5f}, {0.10f, 0.10f, 0.5f}, {0.97f, 0.10f, 0.5f}, {0.5f, 0.5f, 0.5f}});
    CLSTRS();
    EXPECT_EQ(SIZEX.NFRAG, 1);
    EXPECT_EQ(SIZEX.NOFRAG, 1);
    EXPECT_EQ(SIZEX.KFRAG(1), 4);
    EXPECT_EQ(SEARDA.MCON, 8);
    EXPECT_EQ(SIZEX.NNA, 0);
    const int want_frag[5] = {1, 1, 1, 1, 0};  // the lone atom is in no fragment
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(IFRAG()(i), want_frag[i - 1]) << i;
    // Every member now stands next to atom 1: the ring is connected in the stored coordinates.
    const float want[4][2] = {{0.97f, 0.97f}, {1.10f, 0.97f}, {1.10f, 1.10f}, {0.97f, 1.10f}};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_NEAR(peak_at(i)(1), want[i - 1][0], 1e-6f) << i;
        EXPECT_NEAR(peak_at(i)(2), want[i - 1][1], 1e-6f) << i;
    }
    EXPECT_FLOAT_EQ(ConstAtomSites(ATOMX.ATXYZ).x(2), 0.10f);  // the atom parameters are not moved
}

TEST_F(ChecksClusters, AChainBondedToItsOwnTranslateGivesSelfBondCodes) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(3.9, 10, 10, 90, 90, 90);
    // Three atoms per repeat of an endless chain along a.
    atoms({{0.0f, 0.5f, 0.5f}, {0.3333f, 0.5f, 0.5f}, {0.6667f, 0.5f, 0.5f}});
    CLSTRS();
    EXPECT_EQ(SIZEX.NFRAG, 1);
    EXPECT_EQ(SIZEX.KFRAG(1), 3);
    EXPECT_EQ(SEARDA.MCON, 4);  // bonds 1-2 and 1-3'; the bond 2-3 is one to the fragment's translate
    ASSERT_EQ(SIZEX.NNA, 1);
    const int32_t code = ISYM()(1);
    EXPECT_EQ(code, 251003);
    EXPECT_EQ(code / 250000, 1);
    EXPECT_EQ((code % 250000) / 500, 2);
    EXPECT_EQ(code % 500, 3);
    EXPECT_NEAR(peak_at(3)(1), -0.3333f, 1e-6f);  // atom 3 joined atom 1 across the cell edge
}

TEST_F(ChecksClusters, AnAtomBondedOnlyThroughTheInversionMovesToItsImage) {
    test::set_group({"x,y,z"}, 2, 1);  // P-1
    test::set_cell(10, 10, 10, 90, 90, 90);
    atoms({{0.1f, 0.1f, 0.1f}, {0.8f, 0.9f, 0.9f}, {0.25f, 0.1f, 0.1f}, {0.6f, 0.6f, 0.6f}});
    CLSTRS();
    EXPECT_EQ(SIZEX.NFRAG, 1);
    EXPECT_EQ(SIZEX.KFRAG(1), 3);
    // Atom 2's inverted image (-0.8, -0.9, -0.9) lies one cell below (0.2, 0.1, 0.1).
    for (int L = 1; L <= 3; ++L) EXPECT_NEAR(peak_at(2)(L), L == 1 ? 0.2f : 0.1f, 1e-6f) << L;
    EXPECT_EQ(IFRAG()(2), 1);
    EXPECT_EQ(IFRAG()(4), 0);
    // Atom 3 is bonded to atom 2's image (0.5 A) and to atom 1 (1.5 A): plain bonds 1-2, 1-3, 2-3.
    EXPECT_EQ(SEARDA.MCON, 6);
}

TEST_F(ChecksClusters, NoStartingAtomAndTheTwentyFragmentWarning) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(60, 60, 60, 90, 90, 90);
    atoms({{0.5f, 0.5f, 0.5f}});
    CLSTRS();
    EXPECT_EQ(SIZEX.NFRAG, 0);
    EXPECT_EQ(SEARDA.MCON, 0);
    // Twenty-one pairs far apart: the twenty-first shares number 20, and the warning comes once.
    std::vector<std::array<float, 3>> xyz;
    for (int p = 0; p < 21; ++p) {
        const float x = 0.05f + 0.1f * static_cast<float>(p % 10);
        const float y = 0.2f + 0.3f * static_cast<float>(p / 10);
        xyz.push_back({x, y, 0.5f});
        xyz.push_back({x + 0.022f, y, 0.5f});  // 1.32 A
    }
    atoms(xyz);
    CLSTRS();
    CLSTRS();
    EXPECT_EQ(SIZEX.NFRAG, 20);
    EXPECT_EQ(SIZEX.NOFRAG, 20);
    EXPECT_EQ(SIZEX.KFRAG(20), 2);
    EXPECT_EQ(IFRAG()(41), 20);
    EXPECT_EQ(IFRAG()(39), 20);
    EXPECT_EQ(SEARDA.MCON, 42);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), " Warning: 20 or more fragments"), 1);
}

TEST_F(ChecksClusters, AnAtomNearAnEarlierFragmentRestartsOnTheWholeList) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(20, 20, 20, 90, 90, 90);
    // Fragment A (atoms 1-4) and fragment B (5-8); atom 6 lies 2.5 A from atom 4 without a bond
    // and belongs to B; atom 9, cut off by the interpretation, bonds the two.
    atoms({{0.100f, 0.5f, 0.5f}, {0.165f, 0.5f, 0.5f}, {0.230f, 0.5f, 0.5f}, {0.295f, 0.5f, 0.5f},
           {0.480f, 0.5f, 0.5f}, {0.420f, 0.5f, 0.5f}, {0.545f, 0.5f, 0.5f}, {0.610f, 0.5f, 0.5f},
           {0.3575f, 0.5f, 0.5f}});
    XDATX.NAT = 8;
    SEARDA.NPIC = 9;
    CLSTRS();
    EXPECT_EQ(XDATX.NAT, 9);
    EXPECT_EQ(SIZEX.NFRAG, 1);
    EXPECT_EQ(SIZEX.KFRAG(1), 9);
}

// ---- Pictures -----------------------------------------------------------------------------

TEST_F(ChecksClusters, PicturesOfARingOnItsThreePlanes) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10, 10, 10, 90, 90, 90);
    // A flat hexagon of 1.4 A in the plane z = 0.5.
    std::vector<std::array<float, 3>> xyz;
    for (int k = 0; k < 6; ++k) {
        const double t = k * std::atan(1.0) * 4 / 3;
        xyz.push_back({static_cast<float>(0.5 + 0.14 * std::cos(t)), static_cast<float>(0.5 + 0.14 * std::sin(t)), 0.5f});
    }
    atoms(xyz);
    CLSTRS();
    ASSERT_EQ(SIZEX.KFRAG(1), 6);
    SIZEX.NOFRAG = 1;
    SEARDA.IPRY = 24;
    PICTUR(3);
    const auto lis1 = test::listing_lines("lis1");
    EXPECT_EQ(test::count_lines(lis1, " Cluster   1"), 3);
    EXPECT_TRUE(test::has_line(lis1, "+                  Plot on least squares plane,   scale  =  2.50  cm /A"));
    EXPECT_TRUE(test::has_line(lis1, "+                  Plot on plane orthogonal to l.s. plane"));
    EXPECT_TRUE(test::has_line(lis1, "+                  Plot on most squares plane"));
    EXPECT_TRUE(test::has_line(lis1, " " + std::string(72, '+')));
    // In the least-squares plane every atom has its own place: all six labels, no star. The
    // first picture ends where the second heading block begins.
    std::string first;
    bool in_first = false;
    for (const std::string& l : lis1) {
        if (l.find("Plot on least squares plane") != std::string::npos) in_first = true;
        else if (l.find(std::string(72, '+')) != std::string::npos && in_first) break;
        else if (in_first) first += l + "\n";
    }
    for (char d = '1'; d <= '6'; ++d) EXPECT_NE(first.find(d), std::string::npos) << d;
    EXPECT_EQ(first.find('*'), std::string::npos);
    for (const std::string& l : lis1) EXPECT_LE(l.size(), 124u);
    // The pictures reach both listings whole, wider than the 72 characters of a spooled line.
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), " Cluster   1"), 3);
}

TEST_F(ChecksClusters, NoPicturesForSmallFragmentsOrWithoutAUnit) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10, 10, 10, 90, 90, 90);
    atoms({{0.5f, 0.5f, 0.5f}, {0.63f, 0.5f, 0.5f}, {0.76f, 0.5f, 0.5f}, {0.89f, 0.5f, 0.5f}});
    CLSTRS();
    SIZEX.NOFRAG = 1;
    SEARDA.IPRY = 0;
    PICTUR(2);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), "Cluster"), 0);
    SEARDA.IPRY = 8;
    SIZEX.KFRAG(1) = 3;
    PICTUR(2);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis2"), "Cluster"), 0);
    SIZEX.KFRAG(1) = 4;
    PICTUR(1);
    const auto lis2 = test::listing_lines("lis2");
    EXPECT_EQ(test::count_lines(lis2, "Cluster"), 1);
    EXPECT_EQ(test::count_lines(test::listing_lines("lis1"), "Cluster"), 0);
}

}  // namespace
}  // namespace tormex::checks_fragments_test
