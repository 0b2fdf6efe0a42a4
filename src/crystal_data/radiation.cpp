/*
 * Fills WAVETT from the radiation table by symbol, and compares the wavelength of the input files
 * with the mean held there, so WAVETT must be set before that comparison.
 */
#include "crystal_data/radiation.hpp"

#include "crystal_data/crystal_data_work.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"

namespace tormex {

void WAVELN(FStr<2>& WAVEAT, int32_t& NEND) {
    using namespace radiation_table;
    for (int32_t i = 1; i <= kCount; ++i) {
        if (WAVEAT == RADTN(i)) {
            WAVETT.RLAMB1 = RLAM1(i);
            WAVETT.RLAMB2 = RLAM2(i);
            WAVETT.RLAMB3 = RLAM3(i);
            WAVETT.RLAMB4 = RLAM4(i);
            WAVETT.IWAVE = i;
            WAVEAT = RADTN(i);
            NEND = 0;
            return;
        }
    }
    NEND = -1;
}

float wavelength_of_the_files() {
    // The negated test also catches NaN, which counts as none.
    if (!(CRYSA.WAVE > 0.0f)) return 0.0f;
    return edit_F(CRYSA.WAVE, 10, 5) == edit_F(WAVETT.RLAMB3, 10, 5) ? 0.0f : CRYSA.WAVE;
}

}  // namespace tormex
