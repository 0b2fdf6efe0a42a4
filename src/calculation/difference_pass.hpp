// The difference-structure pass: one walk through the reflection store in step with the
// structure factors of the model, handing each reflection to the consumer of the option (the
// normalised difference data, the Fourier or the Patterson coefficients).
#pragma once

#include <cstdint>

#include "calculation/qmmain.hpp"

namespace tormex {

// One pass, driven by the option (status word KEYD) and its sub-option (KEYDS); options 1 and 3 read
// the structure factors that the pass of the same run left in its columns.
void DICALC(const QmmainRun& run);

// What the calculation chain leaves open for the pass of options 2, 3 and 4: the structure
// factors of the pass (options 2 and 3), the tables of the model (option 2), the map type, and
// the coefficient file opened for output.
void open_coefficient_pass();

// After the pass of options 2 and 3: the hand-over files of the phase expansion are gone.
void delete_phase_expansion_files();

}  // namespace tormex
