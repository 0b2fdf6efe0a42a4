// The vector set of a placed model: the vectors of each operation with their weights and order,
// the length test at the nearest lattice image, the pair flags, and when the search vectors are to
// be chosen anew.
#include <gtest/gtest.h>

#include <vector>

#include "translation/model_vectors.hpp"
#include "translation/verification_records.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::model_vectors_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;

struct Atom {
    float x, y, z;
    int32_t z_number;
};

struct Vector {
    float x, y, z, w;
    bool operator==(const Vector&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Vector& v) {
    return o << "(" << v.x << ", " << v.y << ", " << v.z << "; " << v.w << ")";
}

// Runs VECCAL on the atoms with every pair allowed except those named, and gives the vectors.
std::vector<Vector> vectors(const std::vector<Atom>& atoms, float VMIN, bool& ASYMNW,
                            const std::vector<int>& forbidden_pairs = {}) {
    const int32_t NAT = static_cast<int32_t>(atoms.size());
    FArray<float, 3, MAXAA> XYZ;
    FArray<int32_t, MAXAA> IZ;
    for (int32_t n = 1; n <= NAT; ++n) {
        const Atom& a = atoms[static_cast<size_t>(n - 1)];
        XYZ(1, n) = a.x;
        XYZ(2, n) = a.y;
        XYZ(3, n) = a.z;
        IZ(n) = a.z_number;
    }
    FArray<bool, MAXVEC> L;
    L.fill(true);
    for (int p : forbidden_pairs) L(p) = false;
    VECCAL(CRYSA, {XYZ, IZ, NAT, L, VMIN}, dunsel_run().scoring.VCTSET, dunsel_run().scoring.vectors, ASYMNW);
    std::vector<Vector> v;
    for (int32_t n = 1; n <= dunsel_run().scoring.VCTSET.NASV; ++n)
        v.push_back({dunsel_run().scoring.VCTSET.ASVECT(VectorRow::x, n), dunsel_run().scoring.VCTSET.ASVECT(VectorRow::y, n),
                     dunsel_run().scoring.VCTSET.ASVECT(VectorRow::z, n), dunsel_run().scoring.VCTSET.ASVECT(VectorRow::base_weight, n)});
    return v;
}

std::vector<int32_t> ends(int32_t nsmax) {
    std::vector<int32_t> e;
    for (int32_t s = 1; s <= nsmax; ++s) e.push_back(dunsel_run().scoring.VCTSET.IPOASV(s));
    return e;
}

// In P-1 the second operation is the inversion: its vectors are x_K + x_J for K >= J, an atom with
// its own image weighing Z squared; every weight is doubled.
TEST(ModelVectors, InversionPairsAndWeights) {
    reset_process_state();
    new_dunsel_run();
    p1bar();
    cubic_cell(8.0);
    bool ASYMNW = false;
    const std::vector<Vector> v = vectors({{0.125f, 0.25f, 0.5f, 6}, {0.375f, 0.25f, 0.25f, 8}}, 0.7f, ASYMNW);
    const std::vector<Vector> expected = {
        {0.25f, 0.0f, -0.25f, 96.0f},  // identity: x2 - x1, 6 x 8 doubled
        {0.25f, 0.5f, 1.0f, 36.0f},    // inversion, atom 1 with its own image: 36 / 2 x 2
        {0.5f, 0.5f, 0.75f, 96.0f},    // inversion, x2 + x1
        {0.75f, 0.5f, 0.5f, 64.0f},    // inversion, atom 2 with its own image
    };
    EXPECT_EQ(v, expected);
    EXPECT_EQ(ends(2), (std::vector<int32_t>{1, 4}));
    EXPECT_TRUE(ASYMNW) << "the first vector set of the run";
}

// In P21 one atom gives no intramolecular vector, and for the screw axis the single vector x - r,
// stored as the plain difference, with weight Z squared / 2.
TEST(ModelVectors, OneAtomAndPlainDifferences) {
    reset_process_state();
    new_dunsel_run();
    p21();
    cubic_cell(8.0);
    bool ASYMNW = false;
    const std::vector<Vector> v = vectors({{0.75f, 0.125f, 0.875f, 8}}, 0.7f, ASYMNW);
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], (Vector{1.5f, -0.5f, 1.75f, 32.0f})) << "not reduced into the cell";
    EXPECT_EQ(ends(2), (std::vector<int32_t>{0, 1}));
}

// The length is taken at the nearest lattice image; a vector exactly VMIN long is dropped, and so
// is one that a lattice translation makes zero.
TEST(ModelVectors, LengthTest) {
    struct Case {
        const char* what;
        std::vector<Atom> atoms;
        float VMIN;
        size_t expected;
    };
    // Cell of 8 A: 0.125 along a is 1 A.
    const Case cases[] = {
        {"exactly VMIN is dropped", {{0.1875f, 0.25f, 0.25f, 6}, {0.3125f, 0.25f, 0.25f, 6}}, 1.0f, 0},
        {"just longer is kept", {{0.1875f, 0.25f, 0.25f, 6}, {0.3125f, 0.25f, 0.25f, 6}}, 0.999f, 1},
        {"nearest image: 0.875 apart along a is 1 A", {{0.0625f, 0.25f, 0.25f, 6}, {0.9375f, 0.25f, 0.25f, 6}}, 1.0f, 0},
        {"nearest image is long enough", {{0.0625f, 0.25f, 0.25f, 6}, {0.9375f, 0.25f, 0.25f, 6}}, 0.9f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        new_dunsel_run();
        p1();
        cubic_cell(8.0);
        bool ASYMNW = false;
        EXPECT_EQ(vectors(c.atoms, c.VMIN, ASYMNW).size(), c.expected);
    }
    // P-1: an atom at x = 1/2 lies a lattice translation from its own inverted image.
    reset_process_state();
    new_dunsel_run();
    p1bar();
    cubic_cell(8.0);
    bool ASYMNW = false;
    const std::vector<Vector> v = vectors({{0.5f, 0.0f, 0.0f, 6}, {0.25f, 0.25f, 0.25f, 6}}, 0.7f, ASYMNW);
    for (const Vector& e : v) EXPECT_FALSE(e.x == 1.0f && e.y == 0.0f && e.z == 0.0f) << e;
    EXPECT_EQ(ends(2), (std::vector<int32_t>{1, 3}));
}

// A pair whose flag is off gives no vector under any operation; each atom with its own image still
// does. Order: by operation, then J, then K.
TEST(ModelVectors, PairFlagsAndOrder) {
    reset_process_state();
    new_dunsel_run();
    p21c();
    set_cell(9.0, 10.0, 11.0, 90.0, 100.0, 90.0);
    const std::vector<Atom> atoms = {{0.10f, 0.20f, 0.30f, 6}, {0.20f, 0.25f, 0.35f, 7}, {0.31f, 0.11f, 0.27f, 8}};
    bool ASYMNW = false;
    // Pair 2 is (1, 3).
    const std::vector<Vector> v = vectors(atoms, 0.7f, ASYMNW, {2});
    // Operation 1: (1,2), (2,3); others: (1,1), (1,2), (2,2), (2,3), (3,3) each when long enough.
    EXPECT_EQ(dunsel_run().scoring.VCTSET.IPOASV(1), 2);
    for (int32_t s = 2; s <= 4; ++s)
        EXPECT_LE(dunsel_run().scoring.VCTSET.IPOASV(s) - dunsel_run().scoring.VCTSET.IPOASV(s - 1), 5) << "operation " << s;
    EXPECT_EQ(v[0], (Vector{0.20f - 0.10f, 0.25f - 0.20f, 0.35f - 0.30f, 84.0f}));
    // No vector of any operation pairs atom 1 with atom 3 (weight 6 x 8 doubled).
    for (const Vector& e : v) EXPECT_NE(e.w, 96.0f) << e;
    // The weights of operation 2 follow J then K: 6x6/2, 6x7, 7x7/2, 7x8, 8x8/2, all doubled.
    std::vector<float> w;
    for (int32_t n = dunsel_run().scoring.VCTSET.IPOASV(1) + 1; n <= dunsel_run().scoring.VCTSET.IPOASV(2); ++n)
        w.push_back(dunsel_run().scoring.VCTSET.ASVECT(VectorRow::base_weight, n));
    EXPECT_EQ(w, (std::vector<float>{36, 84, 49, 112, 64}));
}

// The search vectors are chosen anew on the first vector set of the run and whenever an
// operation's count of vectors changes; an equal layout leaves the flag as it came.
TEST(ModelVectors, NewLayoutFlag) {
    reset_process_state();
    new_dunsel_run();
    p21();
    cubic_cell(10.0);
    const std::vector<Atom> first = {{0.1f, 0.1f, 0.1f, 6}, {0.2f, 0.1f, 0.1f, 6}};
    const std::vector<Atom> moved = {{0.3f, 0.2f, 0.4f, 6}, {0.4f, 0.2f, 0.4f, 6}};
    const std::vector<Atom> closer = {{0.3f, 0.2f, 0.4f, 6}, {0.35f, 0.2f, 0.4f, 6}};  // 0.5 A: no vector
    bool ASYMNW = false;
    vectors(first, 0.7f, ASYMNW);
    EXPECT_TRUE(ASYMNW);
    ASYMNW = false;
    vectors(moved, 0.7f, ASYMNW);
    EXPECT_FALSE(ASYMNW) << "same counts";
    vectors(closer, 0.7f, ASYMNW);
    EXPECT_TRUE(ASYMNW) << "operation 1 lost its vector";
    EXPECT_EQ(dunsel_run().scoring.VCTSET.IPOASV(1), 0);
}

TEST(ModelVectors, NearestImageDistance) {
    reset_process_state();
    new_dunsel_run();
    p1();
    cubic_cell(8.0);
    bool changed = true;
    float d2 = -1.0f;
    const Vec3f x = {0.9375f, 0.5f, 0.0f}, y = {0.0f, 0.5f, 0.0f};
    EXPECT_EQ(ISELFG(CRYSA, dunsel_run().scoring.vectors, x, y, changed, 0.5f, d2), 1);
    EXPECT_FALSE(changed);
    EXPECT_EQ(d2, 0.25f);
    d2 = -1.0f;
    const Vec3f far = {0.25f, 0.5f, 0.0f};
    EXPECT_EQ(ISELFG(CRYSA, dunsel_run().scoring.vectors, far, y, changed, 0.5f, d2), 0);
    EXPECT_EQ(d2, -1.0f) << "rejected on one axis before the distance is formed";
}

}  // namespace
}  // namespace tormex::model_vectors_test
