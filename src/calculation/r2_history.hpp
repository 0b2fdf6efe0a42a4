// The R2 history of a run read back from the model history ATTEM: the R2 that every Fourier
// cycle's set header carries, and the positioning on the set of one cycle for the copy-back of
// the best model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tormex {

// KEY 0: fills RECYXX.R2CYC (all 39 places -1 first) from the "R2X=" headers of run IRUN in
// ATTEM (cycles 1 to 20, values above -0.001 and at most 9.999) and prints the history to lis2;
// KEND is the cycle of the last header taken, 0 when none (or no ATTEM). KEY > 0: KEND 1 when
// the header of run IRUN's set of cycle KEY - 1 with "R2X=" was found; ATTEM is then open on
// IATT and its next record is that header. A header of the run with a higher cycle met first is
// an error stop (823). XDATX.R2X is not changed.
void GETR2X(int32_t KEY, int32_t IATT, int32_t IRUN, int32_t& KEND);

// The run field of a set header: " RUN" and the number in four columns, with one blank more
// before a number of four or more digits, so that the number is always a word of its own.
std::string run_field(int32_t IRUN);

// The run number of a set header in the parser registers: the number after the word RUN, or the
// digits of a word "RUNnnnn" written without a blank; false when there is none.
bool header_run_number(int32_t& IRUN);

}  // namespace tormex
