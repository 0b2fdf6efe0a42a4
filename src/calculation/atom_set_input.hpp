// The atom-set input of the calculation chain (the next set of an open atom file becomes the
// current atom list, peaks removed) and the short excerpt of an atom list that the listings show
// for every cycle.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved working values of the set reader.
struct Atin7State {
    FStr<80> CHIN2;  // the set's header record
    FStr<80> CHIN3;  // the record after it
    int32_t NTV = 0;
    int32_t NATQ = 0;
    int32_t NATH = 0;
};
TORMEX_SAVED(Atin7State, atin7_state);

// Reads the next set of the file open on unit IFILE(2) into the atom list. NSET in: sets read so
// far; out: NSET + 1, or -NSET when the file holds no further set (the list is then unchanged).
void ATIN7(int32_t& NSET);

// Prints the first N atoms of ATN/ATX with run and cycle. LISX: 24 listing spool, 9 (or 6) screen
// spool, 7 the main listing through the listing spool, 8 lis2 directly; any other value ends the
// process with stop code 201 before anything is written.
void AT123P(std::string_view INOUT, std::string_view FINAM, int32_t LISX, FSpan<const FStr<6>> ATN,
            ConstAtomSites ATX, int32_t N);

}  // namespace tormex
