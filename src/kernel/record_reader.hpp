// Readers that bring keyword records into the parser registers: one record from a file or the
// console (KERINA), the class of a parsed record (KERINC), the next record that matters to the
// caller (KERIFF), and a checked console answer (KETERM).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Reads one record from unit IRD (5: the console) into CHIN and parses it with the keyword list
// L of LMAX entries. LEND: 0 a record was read, 4/5/6 its first word is END/FINISH/STOP,
// -1 end of data (end of file, or a blank console line; CHIN is then blank and every register
// at its reset value). A unit of 0 or less stops the process at once with code 27; a read that
// fails other than by end of file ends the run through the error stop (key 199).
void KERINA(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND);

// Class of the record last parsed, from its first word: 0 data, 1 empty, 2 REMARK (echoed to
// unit IPRX when IPRX > 0), 3 TITLE, 4 END, 5 FINISH, 6 STOP, 7 BATCH (echoed to the auxiliary
// listing while extended print is on), 9 PRINT (switches extended print on, then is echoed).
void KERINC(int32_t IPRX, int32_t& LEND);

// Reads records as KERINA does, passing over empty, REMARK and PRINT records. LEND: -1 end of
// data, 0 data record, 3 TITLE, 4 END, 5 FINISH, 6 STOP, 7 BATCH.
void KERIFF(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND);

// Reads one console answer that must hold KNUM numbers and KLIT words (a negative count: any
// number of them). KEND: -1 empty answer, -3 wrong counts (both with a message on the screen
// spool; the caller asks again), 99 accepted, or for an accepted answer of a single character
// that character's class (Y 35, N 24, Q 27, H 18, R 28, a digit its value).
void KETERM(int32_t KNUM, int32_t KLIT, int32_t& KEND);

}  // namespace tormex
