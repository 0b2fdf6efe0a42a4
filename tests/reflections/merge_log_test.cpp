// The merge's run-log entries, written only when the data changed, and the maximum indices that
// hold for every equivalent setting of the crystal system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader_fixtures.hpp"
#include "reflections/merge_log.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::merge_log_test {
namespace {

std::vector<std::string> log_entries() {
    FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    return test::read_lines("qmlog");
}

TEST(MergeLog, EntriesAreWrittenOnlyWhenTheDataChange) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    const Vec3f hmax = {12, 13, 25};
    const Vec3f hmin = {-12, 0, -25};
    const Vec3f hklmax = {12, 13, 25};
    LOGMER(1234, hmax, hmin, hklmax, 0.65432f, 1.2345678f, 3.456f);
    auto log = log_entries();
    const std::vector<std::string> want = {
        "QMMAIN   0  NREF   1234    HMAX    12.  13.  25. HMIN -12.   0. -25.",
        "QMMAIN   0  STLMAX 0.65432 HKLMAX  12.  13.  25.",
        "QMMAIN   0  SCALE      1.2345678 BOV    3.45600               MERBSC",
    };
    for (const auto& w : want) EXPECT_TRUE(test::has_line(log, w)) << w;
    const auto size = log.size();

    // the same data again: nothing new
    LOGMER(1234, hmax, hmin, hklmax, 0.65432f, 1.2346f, 3.4564f);
    EXPECT_EQ(log_entries().size(), size);

    // a change of the scale in the fourth decimal, of B in the third or of the count adds all three
    struct Change {
        int32_t n;
        float scale, bov;
    };
    const Change changes[] = {{1234, 1.2347f, 3.456f}, {1234, 1.2347f, 3.457f}, {1235, 1.2347f, 3.457f}};
    std::size_t expect = size;
    for (const Change& c : changes) {
        LOGMER(c.n, hmax, hmin, hklmax, 0.65432f, c.scale, c.bov);
        log = log_entries();
        expect += 3;
        EXPECT_EQ(log.size(), expect) << c.n << " " << c.scale << " " << c.bov;
    }
}

struct MaxCase {
    int32_t isyst;
    Vec3f hmax, hmin;
    float hkmax;
    Vec3f want;
    float want_hkmax;
};

TEST(IndexMaxima, EquivalentAxesShareTheirMaximum) {
    const MaxCase cases[] = {
        // orthorhombic and lower: each axis its own maximum, HKMAX untouched even above 99
        {3, {20, 25, 30}, {-21, -3, 0}, 120, {21, 25, 30}, 120},
        {0, {5, 6, 7}, {-8, 0, 0}, 11, {8, 6, 7}, 11},
        // tetragonal: h and k share the larger one, l keeps its own
        {4, {20, 25, 9}, {-20, -24, -9}, 40, {25, 25, 9}, 40},
        // hexagonal axes: the largest |h + k| counts for h and k
        {6, {19, 18, 10}, {-15, -17, -10}, 30, {30, 30, 10}, 30},
        {7, {19, 18, 10}, {-15, -17, -10}, 130, {99, 99, 10}, 99},
        // cubic and rhombohedral: one value for all three
        {8, {10, 12, 14}, {-3, -2, -1}, 20, {14, 14, 14}, 20},
        {5, {10, 16, 14}, {-3, -2, -1}, 20, {16, 16, 16}, 20},
    };
    for (const MaxCase& c : cases) {
        float hkmax = c.hkmax;
        Vec3f out;
        HKLSYX(c.isyst, c.hmax, c.hmin, hkmax, out);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(out(i), c.want(i)) << "system " << c.isyst << " axis " << i;
        EXPECT_EQ(hkmax, c.want_hkmax) << "system " << c.isyst;
    }
}

}  // namespace
}  // namespace tormex::merge_log_test
