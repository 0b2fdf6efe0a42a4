/*
 * Asks FILTES about each of the seven kinds in turn; a KINQ other than -1 means found.
 */
#include "kernel/reflection_files.hpp"

#include "runtime/file_layer.hpp"

namespace tormex {

int32_t first_reflection_file() {
    for (int32_t id = 1; id <= 7; ++id) {
        int32_t kinq = -1;
        FILTES(XHKL(id).view(), kinq);
        if (kinq != -1) return id;
    }
    return 0;
}

}  // namespace tormex
