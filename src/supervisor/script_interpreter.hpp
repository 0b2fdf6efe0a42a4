// The interpreter of the help and dialog script: the one routine through which the supervisor's
// dialogs ask their questions.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Shows the script from the start label AKEY within the label range [AKEYB, AKEYM) of the file
// QMHELP (loaded once and kept while the same range is asked), reads the answers at the console
// and follows the script's branches. LITA(1..LITAM) is the caller's keyword list. The call ends:
// - at a section ending with C, or by a quit back past the first level: KEND 0; LIT(1) is "Q"
//   after the user's quit, else the first word of the last answer read (blank if none);
// - at an accepted answer word: KEND its position in LITA (0 if absent), LIT(1) the word;
// - at an answered data request: KEND the position of the data keyword in LITA; CHIN and the
//   parser registers hold the user's line (its values).
// A call with the same start label as the call before goes on at the current dialog level.
// At the end of the console input an answer is taken as Q; where the script refuses Q the next
// read ends the run through the error stop. Faults of the script end the run through the error
// stop.
void QMHELP(float AKEY, float AKEYB, float AKEYM, FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KEND);

}  // namespace tormex
