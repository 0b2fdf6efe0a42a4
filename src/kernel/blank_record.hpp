// The blank record: one process-wide work area of 160000 four-byte words.
//
// Every main program, and the routines it calls, lays its own tables over this area for as long
// as it runs (merge tables, FFT work arrays, the stored Patterson map, peak and bond tables ...).
// Nothing in it passes from one main program to the next: an overlay reads only what it wrote
// through its own view. The area is zero at process start and never cleared as a whole during a
// run.
//
// It is held as raw bytes, so that the typed views (words, reals, 16-bit values) each create
// their own objects in it rather than punning through unrelated types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

struct BlankRecord {
    static constexpr int kWords = 160000;
    static constexpr std::size_t kBytes = static_cast<std::size_t>(kWords) * 4;

    // A 1-based view of n elements of type T whose first element starts at word `first_word`
    // (1-based). The view must lie inside the record.
    template <typename T>
    FSpan<T> view(int first_word, int n) {
        static_assert(sizeof(T) <= 8 && alignof(T) <= 8, "an overlay holds words, halves or reals");
        const std::size_t start = static_cast<std::size_t>(first_word - 1) * 4;
        if (first_word < 1 || n < 0 || start + static_cast<std::size_t>(n) * sizeof(T) > kBytes) {
            bounds_failure("blank record", first_word, kWords);
        }
        return FSpan<T>(reinterpret_cast<T*>(bytes + start), n);
    }

    // The whole record as 32-bit integers, as 32-bit reals and as 16-bit values.
    FSpan<int32_t> words() { return view<int32_t>(1, kWords); }
    FSpan<float> reals() { return view<float>(1, kWords); }
    FSpan<int16_t> halves() { return view<int16_t>(1, 2 * kWords); }

    alignas(8) unsigned char bytes[kBytes] = {};
};

inline BlankRecord BLANK;
inline const Registration BLANK_registration("BLANK", [] { std::memset(BLANK.bytes, 0, BlankRecord::kBytes); });

}  // namespace tormex
