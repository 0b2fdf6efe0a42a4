#include "crystal_data/radiation.hpp"

#include "crystal_data/crystal_data_work.hpp"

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

}  // namespace tormex
