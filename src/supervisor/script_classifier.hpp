// The line classifier of the help and dialog script: what kind of line the record CHIN holds,
// which columns of it are shown, and which end token it carries.
#pragma once

#include <cstdint>

namespace tormex {

// Kinds of a script line (KEND of CHINLI).
inline constexpr int32_t kLineIgnored = 1;      // blank or comment ("++") line
inline constexpr int32_t kLineText = 2;
inline constexpr int32_t kLineLabel = 3;
inline constexpr int32_t kLineAnswerTable = 4;  // "+A" line
inline constexpr int32_t kLineDataRequest = 6;  // "+D" line

// End tokens (LEND of CHINLI): 1 or 2 none, 3 a label to continue with, 4 A, 5 C, 6 D, 7 Q.
inline constexpr int32_t kTokenLabel = 3;
inline constexpr int32_t kTokenA = 4;
inline constexpr int32_t kTokenC = 5;
inline constexpr int32_t kTokenD = 6;
inline constexpr int32_t kTokenQ = 7;

// Classifies the script line in columns 1..72 of SYSTB.CHIN. KEND: the kind; L3..L4: the
// columns of the text to show (L3 = 0: none); LEND: the end token. Label, table and
// data-request lines and lines with an end token are left parsed in the parser registers
// (without their "$"): FNUM(1) is the label of a label line, FNUM(NFNUM) the target of a label
// token. A line that breaks the script syntax ends the run through the error stop (key -4).
void CHINLI(int32_t& KEND, int32_t& L3, int32_t& L4, int32_t& LEND);

}  // namespace tormex
