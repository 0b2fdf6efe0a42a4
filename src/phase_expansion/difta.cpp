/*
 * Stores integers in 16-bit words by clamping them to a symmetric limit and counting each clamp,
 * so that a stage can report how many values were changed; reporting also resets the counter, so
 * the next count starts from zero.
 */
#include "phase_expansion/difta.hpp"

#include <string>

#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

int16_t to_word(int32_t v, WordClampCount& clamps, int32_t limit) {
    if (v > limit) {
        ++clamps.clamped;
        return static_cast<int16_t>(limit);
    }
    if (v < -limit) {
        ++clamps.clamped;
        return static_cast<int16_t>(-limit);
    }
    return static_cast<int16_t>(v);
}

int32_t take_clamped_words(WordClampCount& clamps) {
    const int32_t n = clamps.clamped;
    clamps.clamped = 0;
    return n;
}

void report_clamped_words(WordClampCount& clamps, const char* stage) {
    const int32_t n = take_clamped_words(clamps);
    if (n > 0) listing(edit_I(n, 6) + " values clamped to 16 bits in " + std::string(stage));
}

}  // namespace tormex
