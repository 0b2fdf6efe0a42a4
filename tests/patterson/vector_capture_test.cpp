// The cell positions and the distinct interatomic vectors of a heavy-atom set, and the set checked
// against the stored map. The vector list is checked against an independent count: the classes of
// all differences of two cell positions under the Patterson symmetry (every rotation of the group
// with and without inversion, every centring vector, any lattice translation).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "holva_run_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/heavy_light.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_vectors.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "patterson/vector_capture.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"

namespace tormex::vector_capture_test {
namespace {

using test::holva::ELEMA;
using test::holva::PATDAT;

// The run's Patterson vector list: none, so the heavy-light test does not apply.
PatpksRecord PATPKS;

struct V3d {
    double x[3];
};

// Squared length in Angstrom^2 of d taken to its nearest lattice translate component by component;
// exact for the short distances the tests compare with the tolerance.
double reduced_length2(const V3d& v) {
    double d[3];
    for (int i = 0; i < 3; ++i) d[i] = v.x[i] - std::round(v.x[i]);
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r2 += d[i] * CRYSA.RRMAT(i + 1, j + 1) * d[j];
    return r2;
}

// True when v and w are the same vector under the Patterson symmetry, within 0.1 A.
bool patterson_equivalent(const V3d& v, const V3d& w) {
    for (int m = 1; m <= CRYSA.NSYMM; ++m)
        for (int sign = -1; sign <= 1; sign += 2)
            for (int L = 1; L <= CRYSA.NLATT; ++L) {
                V3d d;
                for (int i = 0; i < 3; ++i) {
                    double r = 0.0;
                    for (int k = 0; k < 3; ++k) r += CRYSA.IRSYMM(i + 1, k + 1, m) * v.x[k];
                    d.x[i] = sign * r + CRYSA.TLATT(i + 1, L) - w.x[i];
                }
                if (reduced_length2(d) < 0.01) return true;
            }
    return false;
}

struct Capture {
    std::vector<V3d> cell;
    std::vector<int32_t> atom;
    std::vector<V3d> vectors;
};

Capture capture(const std::vector<V3d>& atoms) {
    HArray<float, 2> X(5, static_cast<int32_t>(std::max<std::size_t>(atoms.size(), 1)));
    for (std::size_t n = 0; n < atoms.size(); ++n)
        for (int i = 0; i < 3; ++i) X(i + 1, static_cast<int32_t>(n) + 1) = static_cast<float>(atoms[n].x[i]);
    // Lists of four columns, so that the capture has to grow them.
    MovecsRecord V;
    V.ASVECT = HArray<float, 2>(kSetVectorValues, 4);
    V.XCELL = HArray<float, 2>(3, 4);
    V.NAXCEL = HArray<int32_t, 1>(4);
    V.NASV = -1;
    V.NPCELL = -1;
    VECCAP(process_crystal(), X, static_cast<int32_t>(atoms.size()), V);
    const HArray<float, 2>& ASVECT = V.ASVECT;
    const HArray<float, 2>& XCELL = V.XCELL;
    const HArray<int32_t, 1>& NAXCEL = V.NAXCEL;
    const int32_t NASV = V.NASV;
    const int32_t NP = V.NPCELL;
    Capture c;
    for (int32_t k = 1; k <= NP; ++k) {
        c.cell.push_back(V3d{{XCELL(1, k), XCELL(2, k), XCELL(3, k)}});
        c.atom.push_back(NAXCEL(k));
    }
    for (int32_t k = 1; k <= NASV; ++k) c.vectors.push_back(V3d{{ASVECT(1, k), ASVECT(2, k), ASVECT(3, k)}});
    return c;
}

// The number of Patterson classes of the differences (off the origin peak) of two cell positions; every
// difference must be in the class of a listed vector and no two listed vectors in one class.
void expect_vector_classes(const Capture& c, const char* what) {
    std::vector<V3d> classes;
    for (const V3d& p : c.cell)
        for (const V3d& q : c.cell) {
            V3d d;
            for (int i = 0; i < 3; ++i) d.x[i] = p.x[i] - q.x[i];
            // the origin peak: a difference of zero or a centring vector
            if (patterson_equivalent(d, V3d{{0.0, 0.0, 0.0}})) continue;
            bool known = false;
            for (const V3d& e : classes) known = known || patterson_equivalent(d, e);
            if (!known) classes.push_back(d);
            bool listed = false;
            for (const V3d& v : c.vectors) listed = listed || patterson_equivalent(d, v);
            EXPECT_TRUE(listed) << what << ": a difference of two cell positions has no listed vector";
        }
    EXPECT_EQ(c.vectors.size(), classes.size()) << what;
    for (std::size_t a = 0; a < c.vectors.size(); ++a)
        for (std::size_t b = a + 1; b < c.vectors.size(); ++b)
            EXPECT_FALSE(patterson_equivalent(c.vectors[a], c.vectors[b])) << what << ": vectors " << a + 1 << ", " << b + 1;
}

// Every pair of cell positions lies farther apart than the tolerance.
void expect_distinct_positions(const Capture& c, const char* what) {
    for (std::size_t a = 0; a < c.cell.size(); ++a)
        for (std::size_t b = a + 1; b < c.cell.size(); ++b) {
            V3d d;
            for (int i = 0; i < 3; ++i) d.x[i] = c.cell[a].x[i] - c.cell[b].x[i];
            EXPECT_GE(reduced_length2(d), 0.01) << what << ": positions " << a + 1 << " and " << b + 1;
        }
}

TEST(VectorCapture, P1TheAtomsAndTheirDifferences) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(10.0, 11.0, 12.0, 90.0, 90.0, 90.0);
    const Capture none = capture({});
    EXPECT_TRUE(none.cell.empty());
    EXPECT_TRUE(none.vectors.empty());

    // atom 4 - atom 3 is the negative of atom 2 - atom 1: one vector for both
    const Capture c = capture({{{0.1, 0.2, 0.3}}, {{0.4, 0.25, 0.1}}, {{0.7, 0.6, 0.5}}, {{0.4, 0.55, 0.7}}});
    ASSERT_EQ(c.cell.size(), 4u);
    EXPECT_EQ(c.atom, (std::vector<int32_t>{1, 2, 3, 4}));
    // the four atoms make a parallelogram: atom 3 - atom 2 is atom 4 - atom 1 as well
    ASSERT_EQ(c.vectors.size(), 4u);
    const double want[4][3] = {{0.3, 0.05, -0.2}, {0.6, 0.4, 0.2}, {0.3, 0.35, 0.4}, {0.0, 0.3, 0.6}};
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.vectors[static_cast<std::size_t>(k)].x[i], want[k][i], 1e-6) << "vector " << k + 1;
    expect_vector_classes(c, "P1");
}

TEST(VectorCapture, P21cGeneralAndSpecialPositions) {
    test::holva::p21c();
    // a general atom (4 positions) and one on the inversion centre (2 positions)
    const Capture c = capture({{{0.13, 0.21, 0.37}}, {{0.0, 0.0, 0.0}}});
    EXPECT_EQ(c.atom, (std::vector<int32_t>{1, 1, 1, 1, 2, 2}));
    expect_distinct_positions(c, "P2_1/c");
    // self vectors: three of the general atom, one of the special; cross: two classes
    EXPECT_EQ(c.vectors.size(), 6u);
    expect_vector_classes(c, "P2_1/c");
    // two atoms at the same place both stay in the cell list
    const Capture twice = capture({{{0.13, 0.21, 0.37}}, {{0.13, 0.21, 0.37}}});
    EXPECT_EQ(twice.cell.size(), 8u);
}

// R-3c on hexagonal axes: the images modulo centring first, atom by atom, then the centring copies.
TEST(VectorCapture, R3cCentringCopiesFollowTheImages) {
    test::set_group({"x,y,z", "-y,x-y,z", "-x+y,-x,z", "y,x,-z+1/2", "x-y,-y,-z+1/2", "-x,-x+y,-z+1/2"}, 2, 7);
    test::set_cell(10.0, 10.0, 25.0, 90.0, 90.0, 120.0);
    // a general atom and one on the two-fold axis (x, 0, 1/4): 36 and 18 positions
    const Capture c = capture({{{0.17, 0.05, 0.11}}, {{0.31, 0.0, 0.25}}});
    ASSERT_EQ(c.cell.size(), 54u);
    std::vector<int32_t> want(12, 1);
    want.insert(want.end(), 6, 2);
    want.insert(want.end(), 24, 1);
    want.insert(want.end(), 12, 2);
    EXPECT_EQ(c.atom, want);
    expect_distinct_positions(c, "R-3c");
    expect_vector_classes(c, "R-3c");
}

// 90 atoms in P1 along a long axis at the places of a Sidon set (all differences distinct):
// 4005 distinct vectors, more than the list held at first, and none is cut.
TEST(VectorCapture, TheVectorListGrowsWithTheSet) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(20000.0, 10.0, 10.0, 90.0, 90.0, 90.0);
    std::vector<V3d> atoms;
    for (int i = 0; i < 90; ++i) atoms.push_back(V3d{{(2.0 * 97 * i + (i * i) % 97) / 40000.0, 0.5, 0.5}});
    const Capture c = capture(atoms);
    EXPECT_EQ(c.cell.size(), 90u);
    ASSERT_EQ(c.vectors.size(), 4005u);
    ASSERT_GT(c.vectors.size(), static_cast<std::size_t>(MAXASV));
    // the last pair's vector is there, at the end of the list
    EXPECT_NEAR(c.vectors.back().x[0], atoms[89].x[0] - atoms[88].x[0], 1e-6);
}

// The set checked against a flat stored map: every vector gets the map value above the zero level,
// also when the set has too many positions for the heavy-light score, which then stays 0.0.
TEST(VectorCapture, CheckAgainstTheStoredMap) {
    test::holva::p21c();
    test::holva::store_map(24, 2, [](double, double, double) { return test::holva::kStoredZeroLevel + 40.0f; });
    ELEMA.NHEAVY = 3;  // more than two heavy atoms per asymmetric unit: the score does not apply
    const FArray<float, 5, 2> X = {0.13f, 0.21f, 0.37f, 1.0f, 0.0f, 0.31f, 0.08f, 0.12f, 1.0f, 0.0f};
    float CONTHL = -1.0f;
    const auto work = std::make_unique<SetEvaluationWork>();
    const MovecsRecord& V = work->vectors;
    VECCHL(X, 2, 4, CONTHL, *work, PATPKS, test::holva::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(CONTHL, 0.0f);
    ASSERT_EQ(V.NPCELL, 8);
    ASSERT_GT(V.NASV, 0);
    const ConstSetVectors vectors(FSpan2<const float>(V.ASVECT.data(), kSetVectorValues, V.NASV));
    for (int32_t v = 1; v <= V.NASV; ++v) EXPECT_FLOAT_EQ(vectors.map_value(v), 40.0f) << "vector " << v;
    // within the limit the score is asked for: here it does not apply, and says so with its floor
    VECCHL(X, 2, 8, CONTHL, *work, PATPKS, test::holva::kNoSymmetryMap, PATDAT, ELEMA);
    EXPECT_EQ(CONTHL, kNoHeavyLightScore);
}

}  // namespace
}  // namespace tormex::vector_capture_test
