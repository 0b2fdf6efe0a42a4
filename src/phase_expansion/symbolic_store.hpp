// The store of the symbolic addition, DIFTB, and the symbol letters, KLADC, with the set-up DACOP
// that clears them and fixes the limits of the working list for a run that needs symbols.
//
// The store holds 5-word entries; entry n (n >= 1) at base J = 5n occupies ITAB5(J+1..J+5), entry 0
// is never used, so at most 9999 entries fit:
//   J+1 strength: 32767 marks a symbol's own entry; otherwise the summed w cos(phi)/1000 while
//       relations accumulate, then A (the evaluated agreement) once the chain is evaluated
//   J+2 the summed w sin(phi)/1000, then the numeric part of the phase in whole degrees 0..360
//   J+3 the summed weight w/1000, then B (the evaluated strength, at least 1)
//   J+4 link: entries forward to the next entry of the same reflection, 0 for the last
//   J+5 the symbolic phase code (balanced base 21, at most two signed letters)
// The entries of one reflection form a chain; word 6 of the reflection's record in ITAB holds the
// number of the chain's head, 0 for none.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DiftaRecord;

inline constexpr int32_t kStoreWords = 50000;   // words of ITAB5
inline constexpr int32_t kSymbolMarker = 32767;  // first word of a symbol's own entry
inline constexpr int32_t kMaxSymbols = 10;       // letters A..J
inline constexpr int32_t kMaxSolutions = 25;     // columns of the solution tables

struct DiftbRecord {
    FArray<int16_t, kStoreWords> ITAB5;
    int32_t ISTO5 = 0;   // base of the last stored entry; 0: store empty
    int32_t INCA5 = 0;   // words per entry (5)
    int32_t ISTA4 = 0;   // working-list base of the first symbol's entry
    int32_t ISTA42 = 0;  // working-list base of the first entry whose relations are generated next
    int32_t MAXA4N = 0;  // end of the room for the basic set with numeric phases
    int32_t JSYMB = 0;   // symbols assigned, 0..10
    float FAK = 0.0f;    // scale of the alpha estimate of an entry
    float FAKWS = 0.0f;  // weight sum of the temporarily accepted reflections
    bool REDUS = false;  // a reduction of the symbols is pending
    int32_t KBMAX = 0;   // solutions kept in the solution tables
    // Column j is solution j: rows 1..10 the values in degrees of symbols 1..10, rows 11..13 the
    // solution's number and its two figures.
    FArray<int32_t, 15, kMaxSolutions> KB10X;
    FArray<int32_t, 15, kMaxSolutions> KB10XX;
};

// CHAR(1..10) the letters A..J of symbols 1..10, CHAR(11) "-" before a negated letter, CHAR(12) blank.
// A table of constants, the same for every run.
struct KladcRecord {
    FArray<char, 12> CHAR;
};
inline const KladcRecord KLADC{{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', '-', ' '}};

// Clears the store, sets the entry length, and fixes MAXA4N, MAXT and the new end
// MAXA4 of the working list from the starting-set size, IDC and the room left; lists the limits in
// the auxiliary listing.
// MAXA4 is never set beyond the last 4-word entry that fits ITAB (base 59872).
void DACOP(DiftaRecord& DIFTA, DiftbRecord& DIFTB);

}  // namespace tormex
