// The key convention of the routines called along a pass over the reflections: below 0 the
// start, 0 one reflection, above 0 the end.
#pragma once

#include <cstdint>

namespace tormex {

inline void pass_step(int32_t KEY, void (*start)(), void (*one)(), void (*end)()) {
    if (KEY < 0) {
        start();
    } else if (KEY == 0) {
        one();
    } else {
        end();
    }
}

}  // namespace tormex
