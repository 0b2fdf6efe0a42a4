// The merged reflection store and the walk over it: each stored reflection once, in the store's
// order, with its indices kept as integers; the end taken from the count the store was closed
// with, whatever lies beyond it; a store that grows to any number of entries; and the check that
// leaves out a reflection whose look-ups would fall beyond the filled tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "kernel/crystal_setup.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/farray.hpp"
#include "test_support.hpp"

namespace tormex::reflection_store_test {
namespace {

struct Entry {
    std::array<float, 3> hkl;
    float F;
    float sigma;
};

// An orthogonal cell 2 x 4 x 5: (sin(theta)/lambda)^2 = (h^2/4 + k^2/16 + l^2/25) / 4.
void small_cell() { test::set_cell(2, 4, 5, 90, 90, 90); }

float expected_stl2(const std::array<float, 3>& h) {
    return (h[0] * h[0] / 4.0f + h[1] * h[1] / 16.0f + h[2] * h[2] / 25.0f) / 4.0f;
}

void fill_store(const std::vector<Entry>& entries) {
    int32_t n = 0;
    for (const Entry& e : entries) {
        ++n;
        put_stored_reflection(n, packed_code(e.hkl[0], e.hkl[1], e.hkl[2]), e.F, e.sigma);
    }
    close_reflection_store(n);
}

std::vector<int32_t> visited() {
    std::vector<int32_t> v;
    for (const StoredReflection& r : stored_reflections()) v.push_back(r.n);
    return v;
}

TEST(ReflectionStoreWalk, VisitsEveryStoredReflectionOnceInOrderDecoded) {
    small_cell();
    const std::vector<Entry> entries = {
        {{1, 0, 0}, 12.5f, 0.5f}, {{-2, 3, 1}, 0.0f, 0.25f}, {{0, -4, 7}, 3.0f, 1.5f}};
    fill_store(entries);
    EXPECT_EQ(stored_reflection_count(), 3);

    std::vector<int32_t> seen;
    for (const StoredReflection& r : stored_reflections()) {
        seen.push_back(r.n);
        const Entry& e = entries.at(static_cast<size_t>(r.n - 1));
        EXPECT_EQ(r.HCODE, packed_code(e.hkl[0], e.hkl[1], e.hkl[2]));
        EXPECT_EQ(r.FOBS, e.F);
        EXPECT_EQ(r.SIG, e.sigma);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.HKL(i), e.hkl[static_cast<size_t>(i - 1)]) << r.n;
        EXPECT_NEAR(r.STL2, expected_stl2(e.hkl), 1e-6f) << r.n;
        EXPECT_EQ(r.STL, std::sqrt(r.STL2)) << r.n;
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{1, 2, 3}));
}

// What lies beyond the count is no reflection, even where it looks like one: entries put after
// the close, and the entries of a longer store closed again shorter.
TEST(ReflectionStoreWalk, TheCountEndsTheWalkWhateverLiesBeyondIt) {
    small_cell();
    fill_store({{{1, 0, 0}, 1.0f, 0.1f}, {{0, 1, 0}, 2.0f, 0.1f}, {{0, 0, 1}, 3.0f, 0.1f}});
    put_stored_reflection(4, packed_code(1, 1, 1), 9.0f, 0.5f);
    put_stored_reflection(5, packed_code(2, 1, 1), 8.0f, 0.5f);
    EXPECT_EQ(stored_reflection_count(), 3);
    EXPECT_EQ(visited(), (std::vector<int32_t>{1, 2, 3}));
    close_reflection_store(5);
    EXPECT_EQ(visited(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    close_reflection_store(2);
    EXPECT_EQ(visited(), (std::vector<int32_t>{1, 2}));
    close_reflection_store(0);
    EXPECT_EQ(stored_reflections().size(), 0);
    EXPECT_TRUE(visited().empty());
    // a count set past the entries the store holds is cut at its last entry
    XBINX.NSTORED = XBINX.entries() + 7;
    EXPECT_EQ(stored_reflection_count(), XBINX.entries());
    EXPECT_EQ(static_cast<int32_t>(visited().size()), XBINX.entries());
}

TEST(ReflectionStoreWalk, AFreshOrClearedStoreHasNothingToVisit) {
    EXPECT_EQ(stored_reflection_count(), 0);
    EXPECT_EQ(stored_reflections().size(), 0);
    EXPECT_EQ(XBINX.entries(), 0);
    small_cell();
    fill_store({{{1, 0, 0}, 1.0f, 0.1f}, {{0, 1, 0}, 2.0f, 0.1f}});
    EXPECT_EQ(stored_reflections().size(), 2);
    clear_reflection_store();
    EXPECT_EQ(XBINX.entries(), 0);
    EXPECT_TRUE(visited().empty());
}

// A count beyond the entries put, or below zero, is a fault of the program, not a shorter walk.
TEST(ReflectionStoreWalk, ClosingBeyondTheEntriesPutIsAnInternalError) {
    small_cell();
    fill_store({{{1, 0, 0}, 1.0f, 0.1f}});
    const int32_t entries = XBINX.entries();
    EXPECT_THROW(close_reflection_store(entries + 1), InternalError);
    EXPECT_THROW(close_reflection_store(-1), InternalError);
    EXPECT_THROW(put_stored_reflection(0, 0.0f, 1.0f, 0.1f), InternalError);
    EXPECT_EQ(stored_reflection_count(), 1);
    clear_reflection_store();
    EXPECT_THROW(close_reflection_store(1), InternalError);
}

// The store has no fixed capacity: 250 000 entries, put one by one as the merge puts them, keep
// every value through each growth and are walked in full.
TEST(ReflectionStoreWalk, GrowsToTakeMoreThanAHundredThousandEntries) {
    small_cell();
    const auto triple = [](int32_t n) {
        // distinct triples over -99..99 in l, -62..62 in k, then h
        const int32_t l = n % 199 - 99;
        const int32_t k = (n / 199) % 125 - 62;
        const int32_t h = n / (199 * 125) - 5;
        return std::array<int32_t, 3>{h, k, l};
    };
    constexpr int32_t kEntries = 250000;
    for (int32_t n = 1; n <= kEntries; ++n) {
        const auto t = triple(n);
        put_stored_reflection(n, packed_code(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])),
                              static_cast<float>(n), 0.5f);
    }
    close_reflection_store(kEntries);
    ASSERT_EQ(stored_reflection_count(), kEntries);
    int32_t visits = 0;
    int32_t wrong = 0;
    for (const StoredReflection& r : stored_reflections()) {
        ++visits;
        const auto t = triple(visits);
        const bool same = r.n == visits && r.FOBS == static_cast<float>(visits) && r.IHKL(1) == t[0] &&
                          r.IHKL(2) == t[1] && r.IHKL(3) == t[2];
        if (!same && ++wrong <= 5) ADD_FAILURE() << "entry " << r.n << " F " << r.FOBS;
    }
    EXPECT_EQ(visits, kEntries);
    EXPECT_EQ(wrong, 0);
}

// The indices kept as integers are those the code unpacks to, at the edges of the packed range
// and for negative indices in every position.
TEST(ReflectionStoreWalk, IntegerIndicesAgreeWithTheDecodedCode) {
    small_cell();
    const std::vector<std::array<int32_t, 3>> cases = {
        {0, 0, 0},   {1, 0, 0},     {-1, 0, 0},   {0, -1, 0},      {0, 0, -1},    {-2, 3, 1},
        {99, 99, 99}, {-99, -99, -99}, {99, -99, 99}, {-99, 99, -99}, {37, -58, -99}, {-1, -1, 98}};
    int32_t n = 0;
    for (const auto& c : cases) {
        put_stored_reflection(++n, packed_code(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])),
                              1.0f, 0.1f);
    }
    close_reflection_store(n);
    for (const StoredReflection& r : stored_reflections()) {
        const auto& c = cases.at(static_cast<size_t>(r.n - 1));
        Vec3f decoded;
        HKLC1U(r.HCODE, decoded);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(r.IHKL(i), c[static_cast<size_t>(i - 1)]) << "entry " << r.n << " index " << i;
            EXPECT_EQ(static_cast<float>(r.IHKL(i)), decoded(i)) << "entry " << r.n << " index " << i;
            EXPECT_EQ(r.HKL(i), decoded(i)) << "entry " << r.n << " index " << i;
        }
    }
}

// A copy of the record holds entries of its own: a test keeps the store of one job and puts it
// back after a fresh process state.
TEST(ReflectionStoreWalk, ACopyOfTheStoreKeepsItsEntries) {
    small_cell();
    fill_store({{{1, 0, 0}, 4.0f, 0.1f}, {{-2, 3, 1}, 5.0f, 0.2f}});
    const XbinxRecord kept(XBINX);
    put_stored_reflection(1, packed_code(7, 7, 7), 9.0f, 0.9f);
    clear_reflection_store();
    XBINX = kept;
    ASSERT_EQ(stored_reflection_count(), 2);
    EXPECT_EQ(stored_reflection(1).FOBS, 4.0f);
    EXPECT_EQ(stored_reflection(1).IHKL(1), 1);
    EXPECT_EQ(stored_reflection(2).SIG, 0.2f);
    EXPECT_EQ(stored_reflection(2).IHKL(1), -2);
}

TEST(ReflectionStoreWalk, FillsTheReflectionRecordInTwoSteps) {
    small_cell();
    fill_store({{{-2, 3, 1}, 7.0f, 0.75f}});
    const StoredReflection r = stored_reflection(1);
    FcalcaRecord f;
    for (int i = 1; i <= 3; ++i) f.HKLX(i, 1) = 99.0f;
    f.STL = -1.0f;
    r.load_values(f);
    EXPECT_EQ(f.HCODE, packed_code(-2, 3, 1));
    EXPECT_EQ(f.FOBS, 7.0f);
    EXPECT_EQ(f.SIG, 0.75f);
    EXPECT_EQ(f.HKLX(1, 1), 99.0f);  // the indices wait for the second step
    EXPECT_EQ(f.STL, -1.0f);
    r.load_index(f);
    EXPECT_EQ(f.HKLX(1, 1), -2.0f);
    EXPECT_EQ(f.HKLX(2, 1), 3.0f);
    EXPECT_EQ(f.HKLX(3, 1), 1.0f);
    EXPECT_EQ(f.STL, r.STL);
    EXPECT_EQ(f.STL2, r.STL2);
}

TEST(ReflectionStoreWalk, TheTableCheckLeavesOutWhatTheFilledPointsCannotServe) {
    small_cell();
    // sin(theta)/lambda: (0 0 0) 0, (1 0 0) 0.25 (point 101, interpolation reads 102),
    // (4 0 0) 1.0 (point 401), (5 0 0) 1.25 (beyond the last point of any table)
    fill_store({{{0, 0, 0}, 1.0f, 0.1f}, {{1, 0, 0}, 1.0f, 0.1f}, {{4, 0, 0}, 1.0f, 0.1f}, {{5, 0, 0}, 1.0f, 0.1f}});
    struct Case {
        int32_t ismax;
        std::vector<int32_t> kept;
    };
    const std::vector<Case> cases = {
        {1, {}}, {2, {1}}, {101, {1}}, {102, {1, 2}}, {401, {1, 2}}, {402, {1, 2, 3}}, {kTableSteps, {1, 2, 3}},
        {kTableSteps + 100, {1, 2, 3}}};
    for (const Case& c : cases) {
        std::vector<int32_t> kept;
        for (const StoredReflection& r : stored_reflections()) {
            if (r.inside_tables(c.ismax)) kept.push_back(r.n);
        }
        EXPECT_EQ(kept, c.kept) << "ismax " << c.ismax;
    }
}

// The columns beside the store hold the values of a pass by entry; an entry beyond them is never
// read as a value, and a start empties them.
TEST(ReflectionStoreColumns, ValuesByEntry) {
    small_cell();
    fill_store({{{1, 0, 0}, 1.0f, 0.1f}, {{0, 1, 0}, 2.0f, 0.1f}});
    CalculatedColumn fc_column;
    EXPECT_EQ(fc_column.count(), 0);
    EXPECT_THROW(fc_column.append(1.0f, 0.0f), InternalError) << "filled without a start";
    fc_column.start();
    fc_column.append(12.5f, 270.0f);
    fc_column.append(-999.0f, 0.0f);
    ASSERT_EQ(fc_column.count(), 2);
    EXPECT_EQ(fc_column.value(1).FP, 12.5f);
    EXPECT_EQ(fc_column.value(1).PHIP, 270.0f);
    EXPECT_EQ(fc_column.value(2).FP, -999.0f);
    EXPECT_THROW(fc_column.value(3), InternalError);
    EXPECT_THROW(fc_column.value(0), InternalError);
    fc_column.start();
    EXPECT_EQ(fc_column.count(), 0);

    ExpandedColumn expanded_column;
    EXPECT_EQ(expanded_column.count(), 0);
    expanded_column.start(5);
    EXPECT_EQ(expanded_column.NIT(), 5);
    FArray<float, 51> first, second;
    const float a[] = {2.0f, 30.0f, 10.0f, 8.0f, 45.0f, 99.0f};
    const float b[] = {1.0f, 20.0f, 5.0f, 6.0f, 90.0f};
    for (int i = 1; i <= 6; ++i) first(i) = a[i - 1];
    for (int i = 1; i <= 5; ++i) second(i) = b[i - 1];
    expanded_column.append(first);
    expanded_column.append(second);
    ASSERT_EQ(expanded_column.count(), 2);
    FArray<float, 51> item;
    item(6) = -1.0f;
    ASSERT_TRUE(expanded_column.item(1, item));
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(item(i), first(i)) << i;
    EXPECT_EQ(item(6), -1.0f) << "only the item's length is copied";
    ASSERT_TRUE(expanded_column.item(2, item));
    EXPECT_EQ(item(5), 90.0f);
    EXPECT_FALSE(expanded_column.item(3, item));
    EXPECT_EQ(item(5), 90.0f) << "an entry beyond the column leaves the item as it was";
    EXPECT_THROW(expanded_column.start(52), InternalError);
    EXPECT_THROW(expanded_column.start(0), InternalError);
}

// A column never outlives the reflections it was computed for: after any change of the store
// (emptied, an entry put, closed again, even with the same reflections) a read or a further entry
// is refused, whatever the column holds, until the column is started again for the store as it
// now stands. A copy of the store put back (a test keeping one job's records) is the store the
// column was computed for.
TEST(ReflectionStoreColumns, NoReadOnceTheStoreChanged) {
    const std::vector<Entry> reflections = {{{1, 0, 0}, 1.0f, 0.1f}, {{0, 1, 0}, 2.0f, 0.1f}};
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"emptied", [] { clear_reflection_store(); }},
        {"an entry put", [] { put_stored_reflection(1, packed_code(0, 0, 1), 3.0f, 0.1f); }},
        {"closed again", [] { close_reflection_store(2); }},
        {"merged again alike", [&reflections] { fill_store(reflections); }},
    };
    FArray<float, 51> item;
    for (const Change& c : changes) {
        small_cell();
        fill_store(reflections);
        CalculatedColumn fc_column;
        ExpandedColumn expanded_column;
        fc_column.start();
        expanded_column.start(3);
        for (int n = 1; n <= 2; ++n) {
            fc_column.append(10.0f * static_cast<float>(n), 0.0f);
            item(1) = static_cast<float>(n);
            expanded_column.append(item);
        }
        ASSERT_EQ(fc_column.count(), 2);
        ASSERT_EQ(expanded_column.count(), 2);
        c.apply();
        EXPECT_THROW(fc_column.count(), InternalError) << c.what;
        EXPECT_THROW(fc_column.value(1), InternalError) << c.what;
        EXPECT_THROW(fc_column.append(1.0f, 0.0f), InternalError) << c.what;
        EXPECT_THROW(expanded_column.count(), InternalError) << c.what;
        EXPECT_THROW(expanded_column.item(1, item), InternalError) << c.what;
        EXPECT_THROW(expanded_column.append(item), InternalError) << c.what;
        fc_column.start();
        fc_column.append(5.0f, 90.0f);
        EXPECT_EQ(fc_column.value(1).FP, 5.0f) << c.what;
        expanded_column.start(3);
        EXPECT_EQ(expanded_column.count(), 0) << c.what;
    }

    small_cell();
    fill_store(reflections);
    const XbinxRecord kept(XBINX);
    CalculatedColumn fc_column;
    fc_column.start();
    fc_column.append(7.0f, 45.0f);
    clear_reflection_store();
    XBINX = kept;
    ASSERT_EQ(fc_column.count(), 1);
    EXPECT_EQ(fc_column.value(1).PHIP, 45.0f);
}

}  // namespace
}  // namespace tormex::reflection_store_test
