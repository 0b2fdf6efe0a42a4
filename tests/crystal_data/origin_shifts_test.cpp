// Permitted origin shifts of interpreted space groups.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "crystal_data/origin_shifts.hpp"
#include "space_group_test_support.hpp"

namespace tormex::origin_shifts_test {
namespace {

using Vec = std::array<float, 3>;
constexpr float T = 1.0f / 3.0f;

// The symbol is interpreted first because ORIGIN takes no symbol and works from the records this
// leaves. Vector k is column k of the 1-based array, and only the first nor columns are returned,
// in stored order.
std::vector<Vec> origin_shifts_of(test::Screen& screen, const char* symbol) {
    screen.interpret(symbol);
    EXPECT_LT(SPACE.NAXIS, 4) << symbol;
    test::unpack_summary();
    FArray<float, 3, 8> orig;
    // No expected component is negative, so a column counted in nor but never filled shows up as
    // -9.
    orig.fill(-9.0f);
    int32_t nor = 0;
    ORIGIN(orig, nor);
    std::vector<Vec> v;
    for (int k = 1; k <= nor; ++k) v.push_back({orig(1, k), orig(2, k), orig(3, k)});
    return v;
}

TEST(OriginShifts, StandardSettings) {
    struct Case {
        const char* symbol;
        std::vector<Vec> want;
    };
    // Shifts are distinct only modulo the F centring: (0,0,1/2) plus (1/2,0,1/2) is (1/2,0,0), so
    // that one is not listed again.
    const std::vector<Vec> f_centred = {{0, 0, 0}, {0, 0, 0.5f}, {0.25f, 0.25f, 0.25f},
                                        {0.25f, 0.25f, 0.75f}};
    // The order within each list counts too, with z running fastest. A free axis gives no entries
    // of its own: P 2 has none with y = 1/2, and in C 2 the centring (1/2,1/2,0) with y free makes
    // (1/2,0,0) equal to the origin.
    const Case cases[] = {
        {"P 1", {{0, 0, 0}}},
        {"P -1",
         {{0, 0, 0}, {0, 0, 0.5f}, {0, 0.5f, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0}, {0.5f, 0, 0.5f},
          {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0.5f}}},
        {"P 2", {{0, 0, 0}, {0, 0, 0.5f}, {0.5f, 0, 0}, {0.5f, 0, 0.5f}}},
        {"C 2", {{0, 0, 0}, {0, 0, 0.5f}}},
        {"P 3", {{0, 0, 0}, {T, 2 * T, 0}, {2 * T, T, 0}}},
        {"R 3", {{0, 0, 0}}},
        {"R 3 R", {{0, 0, 0}}},
        {"P -6",
         {{0, 0, 0}, {0, 0, 0.5f}, {T, 2 * T, 0}, {T, 2 * T, 0.5f}, {2 * T, T, 0},
          {2 * T, T, 0.5f}}},
        {"I -4", {{0, 0, 0}, {0, 0, 0.5f}, {0, 0.5f, 0.25f}, {0, 0.5f, 0.75f}}},
        {"F M -3 M", {{0, 0, 0}, {0, 0, 0.5f}}},
        {"F 2 2 2", f_centred},
        {"F 2 3", f_centred},
        {"F -4 3 M", f_centred},
        {"F -4 3 C", f_centred},
    };
    test::Screen screen;
    for (const Case& c : cases) {
        const std::vector<Vec> got = origin_shifts_of(screen, c.symbol);
        // Fatal on purpose, since the loop below indexes the expected list by the size of the
        // found one.
        ASSERT_EQ(got.size(), c.want.size()) << c.symbol;
        for (std::size_t k = 0; k < got.size(); ++k)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(got[k][i], c.want[k][i], 1.0e-6f)
                    << c.symbol << " vector " << k + 1 << " component " << i + 1;
    }
}

// More than eight classes cannot come from an interpreted group; a record that claims no polar
// axis for the group P1 has 64 of them: eight are kept and the loss is reported.
TEST(OriginShifts, MoreThanEightClassesKeepEight) {
    test::Screen screen;
    screen.interpret("P 1");
    test::unpack_summary();
    SPACE.NPOL = 0;
    FArray<float, 3, 8> orig;
    int32_t nor = 0;
    ORIGIN(orig, nor);
    EXPECT_EQ(nor, 8);
    // Quarter steps on three axes give 4 x 4 x 4 = 64 shifts; the first four have y = 0, the next
    // four y = 1/4.
    EXPECT_EQ(orig(3, 8), 0.75f);  // grid order: (0, 1/4, 3/4) is the eighth
    EXPECT_EQ(orig(2, 8), 0.25f);
    EXPECT_EQ(screen.take(),
              std::vector<std::string>{
                  " ORIGIN:  64 classes of origin shifts found, only the first 8 are kept"});
}

}  // namespace
}  // namespace tormex::origin_shifts_test
