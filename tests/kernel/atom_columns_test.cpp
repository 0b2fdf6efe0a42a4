// The named views of the atom list and the peak list: each name reaches its slot of the storage,
// the row operations touch what they say, the three tests of anisotropy keep the thresholds of the
// routines that make them, and a view of the wrong shape or an atom beyond it is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "crystal_setup.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"

namespace tormex::atom_columns_test {
namespace {

// A routine that takes the view is called as before: with the record's array, an FSpan2 of ten
// rows, or a writable view where a constant one is asked for; never the other way round.
static_assert(std::is_convertible_v<FArray<float, 10, 7>&, AtomSites>);
static_assert(std::is_convertible_v<const FArray<float, 10, 7>&, ConstAtomSites>);
static_assert(std::is_convertible_v<FSpan2<float>, AtomSites>);
static_assert(std::is_convertible_v<FSpan2<float>, ConstAtomSites>);
static_assert(std::is_convertible_v<AtomSites, ConstAtomSites>);
static_assert(!std::is_convertible_v<ConstAtomSites, AtomSites>);
static_assert(!std::is_convertible_v<FSpan2<const float>, AtomSites>);
static_assert(!std::is_convertible_v<const FArray<float, 10, 7>&, AtomSites>);
static_assert(!std::is_convertible_v<FArray<float, 4, 7>&, AtomSites>);  // a peak list is no atom list
static_assert(std::is_convertible_v<FArray<float, 4, 7>&, PeakList>);
static_assert(!std::is_convertible_v<FArray<float, 10, 7>&, PeakList>);

constexpr int kAtoms = 4;
constexpr int kAtom = 3;

// Each name with the slot it must reach.
struct Named {
    std::string name;
    int slot;
    std::function<float&(const AtomSites&)> at;
};

std::vector<Named> names_of_atom(int i) {
    std::vector<Named> v = {
        {"x", 1, [i](const AtomSites& s) -> float& { return s.x(i); }},
        {"y", 2, [i](const AtomSites& s) -> float& { return s.y(i); }},
        {"z", 3, [i](const AtomSites& s) -> float& { return s.z(i); }},
        {"occupancy", 4, [i](const AtomSites& s) -> float& { return s.occupancy(i); }},
        {"b", 5, [i](const AtomSites& s) -> float& { return s.b(i); }},
    };
    for (int k = 1; k <= 3; ++k)
        v.push_back({"coord " + std::to_string(k), k, [i, k](const AtomSites& s) -> float& { return s.coord(k, i); }});
    const std::pair<Bij, const char*> bij[] = {{Bij::b11, "b11"}, {Bij::b22, "b22"}, {Bij::b33, "b33"},
                                               {Bij::b23, "b23"}, {Bij::b13, "b13"}, {Bij::b12, "b12"}};
    const int bij_slot[] = {5, 6, 7, 8, 9, 10};
    for (int n = 0; n < 6; ++n) {
        const Bij k = bij[n].first;
        v.push_back({bij[n].second, bij_slot[n], [i, k](const AtomSites& s) -> float& { return s.bij(k, i); }});
    }
    const AtomParam params[] = {AtomParam::x,   AtomParam::y,   AtomParam::z,   AtomParam::occupancy,
                                AtomParam::b,   AtomParam::b22, AtomParam::b33, AtomParam::b23,
                                AtomParam::b13, AtomParam::b12};
    for (int n = 0; n < 10; ++n) {
        const AtomParam p = params[n];
        v.push_back({"param " + std::to_string(n + 1), n + 1,
                     [i, p](const AtomSites& s) -> float& { return s.param(p, i); }});
        v.push_back({"params(i) " + std::to_string(n + 1), n + 1,
                     [i, n](const AtomSites& s) -> float& { return s.params(i)(n + 1); }});
    }
    return v;
}

TEST(AtomColumns, EachNameReachesItsSlot) {
    FArray<float, 10, kAtoms> A;
    const AtomSites S = A;
    for (const Named& n : names_of_atom(kAtom)) {
        // through the name, read in the table; through the table, read by the name
        A.fill(0.0f);
        n.at(S) = 7.5f;
        for (int k = 1; k <= 10; ++k)
            for (int i = 1; i <= kAtoms; ++i)
                EXPECT_EQ(A(k, i), k == n.slot && i == kAtom ? 7.5f : 0.0f)
                    << n.name << " wrote slot " << k << " of atom " << i;
        A(n.slot, kAtom) = -2.25f;
        EXPECT_EQ(n.at(S), -2.25f) << n.name;
    }
    // the constant view reaches the same storage
    for (int k = 1; k <= 10; ++k) A(k, kAtom) = static_cast<float>(k);
    const ConstAtomSites C = S;
    const ConstAtomSites R = static_cast<const FArray<float, 10, kAtoms>&>(A);
    EXPECT_EQ(&C.b(kAtom), &A(5, kAtom));
    EXPECT_EQ(&R.bij(Bij::b12, kAtom), &A(10, kAtom));
    EXPECT_EQ(C.capacity(), kAtoms);
    EXPECT_EQ(C.raw().data(), A.data());
    // positions in both directions
    EXPECT_EQ(C.position(kAtom), (Fractional{1.0f, 2.0f, 3.0f}));
    S.set_position(2, Fractional{0.125f, -0.5f, 2.0f});
    EXPECT_EQ(A(1, 2), 0.125f);
    EXPECT_EQ(A(2, 2), -0.5f);
    EXPECT_EQ(A(3, 2), 2.0f);
    EXPECT_EQ(A(4, 2), 0.0f);
}

TEST(AtomColumns, RowOperationsTouchWhatTheySay) {
    FArray<float, 10, kAtoms> A;
    const AtomSites S = A;
    for (int i = 1; i <= kAtoms; ++i)
        for (int k = 1; k <= 10; ++k) A(k, i) = static_cast<float>(10 * i + k);
    const FArray<float, 10, kAtoms> before = A;

    S.copy_site(4, 2);
    for (int i = 1; i <= kAtoms; ++i)
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(A(k, i), before(k, i == 2 ? 4 : i)) << k << " " << i;

    A = before;
    S.clear_displacement(3);
    for (int i = 1; i <= kAtoms; ++i)
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(A(k, i), i == 3 && k >= 5 ? 0.0f : before(k, i)) << k << " " << i;

    A = before;
    S.set_isotropic(1);
    EXPECT_EQ(A(6, 1), kIsotropicMark);
    EXPECT_FALSE(S.anisotropic(1) || S.anisotropic_as_read(1) || S.anisotropic_for_file(1));
    for (int k = 1; k <= 10; ++k) {
        if (k == 6) continue;
        EXPECT_EQ(A(k, 1), before(k, 1)) << k;
    }
}

// The three tests on their boundary values; the first two also against the routines that make
// them today (ATBETA converts an atom when it is anisotropic, ATOMST counts an atom as
// anisotropic as read).
TEST(AtomColumns, AnisotropyTestsAtTheirThresholds) {
    const float up = std::numeric_limits<float>::infinity();
    const float b_big = 20.0f;
    struct Case {
        float b, b22;
        bool anisotropic, as_read, for_file;
    } cases[] = {
        {b_big, kIsotropicMark, false, false, false},
        {b_big, -0.0f, false, false, false},
        {b_big, 0.0f, false, false, false},
        {b_big, std::numeric_limits<float>::denorm_min(), true, false, false},
        {b_big, 1.0E-6f, true, false, false},
        {b_big, std::nextafter(1.0E-6f, up), true, true, false},
        {b_big, 1.0E-5f, true, true, false},
        {b_big, std::nextafter(1.0E-5f, up), true, true, true},
        {1.0E-5f, b_big, true, true, false},  // the file test asks for B11 as well
        {std::nextafter(1.0E-5f, up), b_big, true, true, true},
        {b_big, b_big, true, true, true},
    };
    test::set_cell(10, 12, 14, 90, 100, 90);
    for (const Case& c : cases) {
        FArray<float, 10, 1> A;
        A(4, 1) = 1.0f;
        A(5, 1) = c.b;
        A(6, 1) = c.b22;
        const ConstAtomSites S = A;
        const std::string what = "b " + std::to_string(c.b) + " b22 " + std::to_string(c.b22);
        EXPECT_EQ(S.anisotropic(1), c.anisotropic) << what;
        EXPECT_EQ(S.anisotropic_as_read(1), c.as_read) << what;
        EXPECT_EQ(S.anisotropic_for_file(1), c.for_file) << what;

        FArray<float, 10, 1> beta = A;
        ATBETA(beta, 1);
        EXPECT_EQ(beta(5, 1) != A(5, 1), c.anisotropic) << "ATBETA, " << what;
        FArray<float, 10, 1> read = A;
        int32_t KEYT = 0;
        ATOMST(0, read, 1, KEYT);
        EXPECT_EQ(KEYT == 3, c.as_read) << "ATOMST, " << what;
    }
}

TEST(AtomColumns, ViewsOfTheWrongShapeOrBeyondTheListAreRefused) {
    // the leading dimension is checked where the view is made, in every build
    FArray<float, 4, 10> peaks;
    FArray<float, 10, 4> atoms;
    HArray<float, 2> wide(11, 3);
    EXPECT_THROW(AtomSites{FSpan2<float>(peaks)}, InternalError);
    EXPECT_THROW(ConstAtomSites{FSpan2<float>(wide)}, InternalError);
    EXPECT_THROW(ConstAtomSites{wide}, InternalError);
    EXPECT_THROW(PeakList{FSpan2<float>(atoms)}, InternalError);
    EXPECT_NO_THROW(AtomSites{FSpan2<float>(atoms)});
    EXPECT_NO_THROW(PeakList{FSpan2<float>(peaks)});
    // an atom outside the view, as every index is checked
    const AtomSites S = FSpan2<float>(atoms).cols_from(2);  // atoms 2..4 of the table: three
    const PeakList P = peaks;
    test::expect_each_is_an_internal_error({
        {"atom 0", [&] { (void)S.x(0); }},
        {"atom 4 of 3", [&] { (void)S.b(4); }},
        {"a fourth coordinate", [&] { (void)S.coord(4, 1); }},
        {"the ten values of atom 4 of 3", [&] { (void)S.params(4); }},
        {"a copy onto atom 4 of 3", [&] { S.copy_site(1, 4); }},
        {"peak 11 of 10", [&] { (void)P.value(11); }},
    });
}

TEST(PeakList, NamesAndTheMarkOfAUsedPeak) {
    FArray<float, 4, 5> X;
    const PeakList P = X;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(&P.coord(k, 2), &X(k, 2));
    EXPECT_EQ(&P.value(2), &X(4, 2));
    P.set_position(5, Fractional{0.5f, 0.25f, -0.125f});
    EXPECT_EQ(ConstPeakList(P).position(5), (Fractional{0.5f, 0.25f, -0.125f}));
    EXPECT_EQ(X(4, 5), 0.0f);

    // open: above 0.1, as the pairing, the satellites, the new atoms and the first peak test it;
    // the loops that pass over `<= 0.1` agree on every value but NaN
    const float up = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        bool open;
    } cases[] = {{0.1f, false}, {std::nextafter(0.1f, up), true}, {0.0f, false}, {-0.0f, false},
                 {-52.006f, false}, {52.006f, true}, {-0.5f, false}};
    for (const Case& c : cases) {
        X(4, 1) = c.value;
        EXPECT_EQ(P.open(1), c.open) << c.value;
        EXPECT_EQ(!P.open(1), X(4, 1) <= 0.1f) << c.value;
        EXPECT_EQ(P.magnitude(1), std::fabs(c.value)) << c.value;
        // taken: negative whatever it was, the magnitude kept, and never open again
        P.take(1);
        EXPECT_TRUE(std::signbit(X(4, 1))) << c.value;
        EXPECT_EQ(P.magnitude(1), std::fabs(c.value)) << c.value;
        EXPECT_FALSE(P.open(1)) << c.value;
        P.take(1);
        EXPECT_EQ(X(4, 1), -std::fabs(c.value)) << c.value;
    }
}

}  // namespace
}  // namespace tormex::atom_columns_test
