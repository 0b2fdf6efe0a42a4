// The control-data reader: every main program takes its block of keyword records out of the
// control-data file conda through RDCOND.
//
// The file is a header "CONDA <compound code> ...", an optional TITLE record, then one block per
// main program, each opened by "PROGRAM <name>", in the order in which the programs run, and
// closed by FINISH (or STOP). The file is consumed while it is read: once a program's block has
// been read, that block and everything in front of it are removed, the rest is written back
// behind the header, and the file is deleted when nothing but the header and its closing
// records is left.
#pragma once

#include <cstdint>

#include "kernel/record_reader.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of RDCOND, process-wide: a block opened by one call stays open for the next call
// of any program until the call that meets its end.
struct ControlDataState {
    FStr<6> PROLD;     // blank: no block open; "$DUMMY": a block is open
    int32_t NCH = 0;   // records held in XCH80 for the write-back, header included
    int32_t NCHA = 0;  // how many of them are the header or a FINISH or STOP record
    int32_t KDAT = 0;  // 0 when the block was found, 1 once its heading line is written
    int32_t N295 = 0;  // block-not-found messages written in this process (never reset)
};
TORMEX_SAVED(ControlDataState, control_data_state);

// IRDX: the unit of conda (4). L(1): the caller's program name as in its PROGRAM record;
// L(2..LMAX): its keywords. KEND, on a call while no block is open: 1 block found (the PROGRAM
// record stands in the parser registers), -1 no block for L(1) (file closed unchanged), -2 no
// file or nothing behind its header (the file is then deleted). On a call while a block is open:
// n >= 1, the index in L of the next keyword record (parsed, in CHIN); 0 at the end of the block
// (the file has been written back or deleted).
void RDCOND(int32_t IRDX, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& KEND);
// RDCOND with the record it leaves in the parser registers as a value (a keyword record of the
// block by its index KEND, or the PROGRAM record of a block found).
ParsedRecord read_control_record(int32_t IRDX, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& KEND);

}  // namespace tormex
