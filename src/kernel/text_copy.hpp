// Copying a text file of 80-column records from one type word to another, keeping histories:
// a new output file receives a header chosen by its type word; an existing one is continued
// behind its last set (an END record is added when the last record is not END, and its first
// FINISH record and all behind it are replaced), after lines that say who appended the copy.
// The copy always ends with a FINISH record.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/process_state.hpp"

namespace tormex {

// Sets appended to ATPATX in this process.
struct TextCopyState {
    int32_t IPATX = 0;
};
TORMEX_SAVED(TextCopyState, text_copy_state);

// Copies FIN (on unit IIN) to FOUT (on unit IOUT). Units must lie in 1..29, must differ, and may
// not be the console (5, 6); both type words must be given; otherwise the process stops with
// stop code 62. A missing input leaves everything untouched. On return the output is closed and
// the input stays connected, rewound.
void COPY80(int32_t IIN, std::string_view FIN, int32_t IOUT, std::string_view FOUT);

// Before a program writes a new ATOMS over one that is there (the user's model, or the result of
// an earlier job), the old one is appended to the back-up file ATOLD, as every job that replaces
// a model keeps it; the listing says so. IATOMS is the unit the program writes ATOMS on: on return
// it stays connected to ATOMS, rewound. Nothing happens when there is no ATOMS.
void keep_atoms_in_atold(int32_t IATOMS);

}  // namespace tormex
