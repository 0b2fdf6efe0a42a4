// The named views of HOLVA's vector and scan tables: the Patterson vector list, the heavy-light
// list with the flag its first row carries, the origin scan's result records and the scored sets
// of a pass. Every value of a table holds its own row number, so a name that reaches another row
// shows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "patterson/heavy_light.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/patterson_vectors.hpp"
#include "patterson/scan_records.hpp"
#include "runtime/farray.hpp"

namespace tormex::table_views_test {
namespace {

// Value (r, n) = 100 n + r.
template <int R, int C>
void number_rows(FArray<float, R, C>& t) {
    for (int n = 1; n <= C; ++n)
        for (int r = 1; r <= R; ++r) t(r, n) = static_cast<float>(100 * n + r);
}

float at(int32_t row, int32_t n) { return static_cast<float>(100 * n + row); }

TEST(TableViews, PattersonVectorsAndScanRecordsNameTheirRows) {
    FArray<float, kPattersonVectorValues, MXPP> VP;
    number_rows(VP);
    const ConstPattersonVectors vectors(VP);
    EXPECT_EQ(vectors.height(7), at(4, 7));
    const FSpan<const float> v = vectors.vector(7);
    ASSERT_EQ(v.size(), 3);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(v(i), at(i, 7)) << "component " << i;
    PattersonVectors(VP).height(2) = -1.0f;
    EXPECT_EQ(VP(4, 2), -1.0f);

    FArray<float, kScanRecordLength, kOriginScanRecords> XOUT;
    number_rows(XOUT);
    const ConstScanRecords records(XOUT);
    EXPECT_EQ(records.height(3), at(4, 3));
    EXPECT_EQ(records.hand(3), at(5, 3));
    const FSpan<const float> p = records.position_span(3);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(p(i), at(i, 3)) << "component " << i;
    // The hand of a record: +1 the position as given, -1 its inverse.
    XOUT(kScanHandRow, 1) = 1.0f;
    XOUT(kScanHandRow, 2) = -1.0f;
    EXPECT_TRUE(records.given_hand(1));
    EXPECT_FALSE(records.given_hand(2));
}

TEST(TableViews, HeavyLightVectorsNameTheirRowsAndCarryTheFlagOnRowOne) {
    FArray<float, kHeavyLightValues, 8> V;
    number_rows(V);
    const HeavyLightVectors list(V);
    EXPECT_EQ(list.peak_code(5), at(4, 5));
    EXPECT_EQ(list.value(5), at(5, 5));
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(list.vector(5)(i), at(i, 5)) << "component " << i;
    V(kHeavyLightPeakRow, 5) = 12.01f;
    EXPECT_EQ(list.peak(5), 12);

    // Copying a vector takes all its rows.
    list.copy(6, 2);
    for (int32_t r = 1; r <= kHeavyLightValues; ++r) EXPECT_EQ(V(r, 2), at(r, 6)) << "row " << r;

    // The flag: whole cells off row 1 until it is negative, and back above the mark; x stays the
    // same modulo the cell.
    struct Case {
        float x;
        float flagged_x;
        float freed_x;
    };
    const Case cases[] = {{0.25f, -0.75f, 0.25f}, {1.5f, -0.5f, 0.5f}, {0.0f, -1.0f, 1.0f}, {-0.25f, -0.25f, 0.75f}};
    for (const Case& c : cases) {
        const std::string what = "x " + std::to_string(c.x);
        V(1, 1) = c.x;
        EXPECT_EQ(list.flagged(1), c.x <= 0.0f) << what;
        list.flag(1);
        EXPECT_TRUE(list.flagged(1)) << what;
        EXPECT_EQ(V(1, 1), c.flagged_x) << what;
        list.clear_flag(1);
        EXPECT_FALSE(list.flagged(1)) << what;
        EXPECT_EQ(V(1, 1), c.freed_x) << what;
        EXPECT_GT(V(1, 1), kUnflaggedVector) << what;
    }
}

TEST(TableViews, PassSetNamesItsRows) {
    FArray<float, kPassSetRows, kPassSets> X;
    number_rows(X);
    const ConstPassSet set = pass_set(X, 4);
    for (int32_t k = 1; k <= MXHEAV; ++k) {
        SCOPED_TRACE("atom " + std::to_string(k));
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(set.coord(i, k), at(4 * k - 4 + i, 4));
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(set.position_span(k)(i), at(4 * k - 4 + i, 4));
        EXPECT_EQ(set.weight(k), at(4 * k, 4));
    }
    const struct {
        const char* name;
        float value;
        int32_t row;
    } rows[] = {{"atoms", set.atom_count(), 81},
                {"image atoms", set.image_atoms(), 82},
                {"score", set.score(), 83},
                {"image sum", set.image_sum(), 84},
                {"source", set.source(), 85}};
    for (const auto& r : rows) EXPECT_EQ(r.value, at(r.row, 4)) << r.name;
    EXPECT_EQ(set.atom_values(3).size(), 12);
    EXPECT_EQ(set.atom_values(3)(12), at(12, 4));
    // The table is sorted by the score: the key row the sorting names is the score's.
    pass_set(X, 2).score() = -3.0f;
    EXPECT_EQ(X(NXFVAL, 2), -3.0f);
}

}  // namespace
}  // namespace tormex::table_views_test
