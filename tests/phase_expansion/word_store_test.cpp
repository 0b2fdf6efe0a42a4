#include <gtest/gtest.h>

#include "phase_expansion/difta.hpp"
#include "test_support.hpp"

namespace tormex::word_store_test {
namespace {

TEST(WordStore, ValuesOutside16BitsAreClampedAndCountedNeverWrapped) {
    reset_process_state();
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
        EXPECT_EQ(to_word(c.v, c.limit), c.stored) << c.v;
        EXPECT_EQ(take_clamped_words(), c.clamped) << c.v;
    }
}

}  // namespace
}  // namespace tormex::word_store_test
