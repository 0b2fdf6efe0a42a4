#include <gtest/gtest.h>

#include <memory>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "test_support.hpp"

namespace tormex::word_store_test {
namespace {

TEST(WordStore, ValuesOutside16BitsAreClampedAndCountedNeverWrapped) {
    reset_process_state();
    const auto run = std::make_unique<GelmorRun>();
    struct Case {
        int32_t v, limit;
        int16_t stored;
        int32_t clamped;
    };
    const Case cases[] = {{0, kWordClampLimit, 0, 0},          {32765, kWordClampLimit, 32765, 0},
                          {32766, kWordClampLimit, 32765, 1},  {-40000, kWordClampLimit, -32765, 1},
                          {32767, 32767, 32767, 0},            {32800, 32767, 32767, 1},
                          {70000, 32767, 32767, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(to_word(c.v, run->clamps, c.limit), c.stored) << c.v;
        EXPECT_EQ(take_clamped_words(run->clamps), c.clamped) << c.v;
    }
}

// Two runs side by side: the values one run had to clamp never show in the other's count, and a
// new run starts from none.
TEST(WordStore, EachRunCountsItsOwnClamps) {
    const auto first = std::make_unique<GelmorRun>();
    const auto second = std::make_unique<GelmorRun>();
    EXPECT_EQ(to_word(40000, first->clamps), kWordClampLimit);
    EXPECT_EQ(to_word(100, second->clamps), 100);
    EXPECT_EQ(to_word(-40000, first->clamps), -kWordClampLimit);
    EXPECT_EQ(to_word(32800, second->clamps, 32767), 32767);
    EXPECT_EQ(take_clamped_words(second->clamps), 1);
    EXPECT_EQ(take_clamped_words(first->clamps), 2);
    EXPECT_EQ(take_clamped_words(first->clamps), 0);  // taken: the count starts again
    const auto third = std::make_unique<GelmorRun>();
    EXPECT_EQ(take_clamped_words(third->clamps), 0);
}

}  // namespace
}  // namespace tormex::word_store_test
