// BINDOP, the work file of one phase-expansion run: QMOP writes an item per reflection of the
// table, in the order of the table, and the enantiomorph discrimination, the numeric phases and
// the tangent cycles each read it again from its start. Every pass works the file through a
// writer or reader with a buffer of its own.
#pragma once

#include <cstdint>

#include "kernel/item_files.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kBindopValues = 9;  // h, k, l, E1, E2, P1, W1, IT, PHREST
inline constexpr const char* kBindopName = "BINDOP";

// One item as QMOP writes it, every value a real; a reader converts what it takes as it needs.
struct BindopItem {
    FArray<float, kBindopValues> values;

    float index(int32_t i) const { return values(i); }  // h, k, l for i = 1, 2, 3
    float E1() const { return values(4); }
    float E2() const { return values(5); }
    float P1() const { return values(6); }
    float W1() const { return values(7); }
    float IT() const { return values(8); }
    float PHREST() const { return values(9); }
};

// BINDOP on the given unit, opened for reading from its start.
inline ItemFileReader open_bindop(int32_t unit) {
    ItemFileReader reader;
    reader.open(unit, kBindopName, kBindopValues);
    return reader;
}

}  // namespace tormex
