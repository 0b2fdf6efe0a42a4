// Reduction of the ambiguity choices: the table of every candidate offered for a symbol, with what
// its reflection record held before it became one, and the reduction that drops the symbols the
// secondary set hardly uses, gives their records back their old state, numbers the remaining
// symbols afresh and fills the freed letters with candidates held in reserve.
#pragma once

#include <cstdint>
#include <string>

#include "phase_expansion/symbol_candidates.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct DiftaRecord;
struct DiftbRecord;
struct WordClampCount;

inline constexpr int32_t kMaxSymbolCandidates = 15;  // candidates stored between two resets

// The candidate table, kept from one reset to the next; one per run, in the run's record.
struct RedsymState {
    bool FIRST = false;  // false until the first call after a reset has started the table
    int32_t NSYMB = 0;   // candidates stored (columns of ISTOR1)
    // Column i is candidate i in the order of storing: the caller's ISTOR (the record's words, W1
    // in place of word 4, then h, k, l) and the base of its record, marked once the candidate is
    // dropped; SymbolCandidate names the rows.
    FArray<int32_t, kCandidateWords, kMaxSymbolCandidates> ISTOR1;
    int32_t ISMAX = 0;  // use count at or below which a symbol is dropped
    int32_t KTEST = 0;  // reductions since the last reset
};

// Starts the candidate table afresh: the next offer or reduction begins it at column 1.
void reset_symbol_candidates(RedsymState& S);

// Stores the offer ISTOR(1..10) of the reflection whose record is at base K as the next candidate
// of the run's candidate table S (GelmorRun::reduction).
void offer_symbol_candidate(FSpan<const int32_t> ISTOR, int32_t K, RedsymState& S);

// Reduces the symbols: uses(i), i = 1..JSYMB, is the use count of symbol i. Writes the working
// list and the symbolic store. True when the reduction is final, false when the caller should
// accept the secondary set once more and reduce again.
bool reduce_symbols(FSpan<const int32_t> uses, DiftaRecord& DIFTA, DiftbRecord& DIFTB, RedsymState& S,
                    WordClampCount& clamps);

// Gives the reflection whose record is at base K its own store entry as symbol n: the next entry
// after ISTO5 with the marker, link 0 and the code n of the single letter, and its number in word 6
// of the record.
void append_own_entry(DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps, int32_t K, int32_t n);

// The table line of symbol n in the lists of the symbols: h, k, l, E and the letter.
std::string symbol_line(FSpan<const int32_t> IHKL, float E, int32_t n);

}  // namespace tormex
