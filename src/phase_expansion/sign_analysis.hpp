// Sign analysis of the symbol relations, SYMANA: every symbol takes either the base phase KEY or
// KEY + 180, and all 2^JSYMB sign combinations are scored at once against the summed relations by
// the Walsh-Hadamard transform SYMAN; the best combinations become the solutions of the table KB10.
//
// A sign combination is an integer x in 0 .. 2^JSYMB - 1; symbol I takes KEY + 180 when the bit
// KSY(I) = 2^(JSYMB - I) is set in x (symbol 1, A, is the highest bit). KAAA(1) = JSYMB and
// KAAA(2 + m) holds the summed signed weight of the relations that link the symbol set m; after
// the transform KAAA(2 + x) is the score of combination x.
//
// Column n of KB10 (15 x 25) is the n-th solution: rows 1..10 the symbol values in degrees (rows
// beyond JSYMB copy KB unchanged), row 11 the rank of the combination in the candidate list,
// row 12 the score in tenths of a percent (score * 100 / 3200); rows 13..15 are not written here.
//
// No relation weight at all: when the table holds no weight (every entry 0 after the one-symbol
// evidence is added), the analysis says nothing about the symbols. It writes the error lines
// " ***** ERROR: no symbol relations; rerun GELMOR" into the listing and stores NO solution:
// KBMAXX = 0 and KB10 stays cleared. The caller (SYMREL) then gives the symbols no value, see
// kNoSymbolValue in symbol_relations.hpp. A table with weight always yields KBMAXX >= 1.
//
// This build scores for a partial structure that scatters well (IPSQ of DIFTA = 0): one solution,
// the best combination, where among equal scores the combination with the larger bit mask wins.
// The candidate series for a small partial structure, with its comparison of solutions by letter
// shares, is not part of it: SYMANA called with IPSQ /= 0 ends through an internal error rather
// than give a solution it has not judged. The candidate list of that series is here already
// (collect_candidates), since its bound and its order are fixed by the scores alone.
#pragma once

#include <cstdint>

#include "phase_expansion/sign_routines.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kScoreNorm = 32001;       // summed magnitude of the normalised weights
inline constexpr int32_t kMaxCandidates = 200;     // entries of the candidate list
inline constexpr int32_t kBelowAnyScore = -32100;  // start of the search for the best score

// KEY in (0 or 90); KB in/out (10): the one-symbol evidence on entry, the values of the last
// combination decoded on return; KAAA in/out (1025): relation sums in, scores out; KSY in (10)
// the bit values of the symbols; KB10 out (15, 25), cleared on entry; KBMAXX out, the number of
// solutions stored. Reads JSYMB of DIFTB and IPSQ of DIFTA.
void SYMANA(int32_t KEY, FSpan<int32_t> KB, FSpan<int32_t> KAAA, FSpan<const int32_t> KSY,
            FSpan2<int32_t> KB10, int32_t& KBMAXX);

// The candidate threshold KMIN: 70 % of the best score KMAX, never more than 15680 (70 % of 22400).
int32_t candidate_threshold(int32_t KMAX);

// The candidate list of a series: every table index I = 2 .. KX whose score KAAA(I) exceeds KMIN,
// in descending order of score, equal scores in ascending order of I, at most 200 of them (a
// candidate that does not beat the 200th is dropped, one that does pushes the 200th out).
// K10 (2 x 200): K10(1, j) the score, K10(2, j) the index; returns the number of entries held.
int32_t collect_candidates(FSpan<const int32_t> KAAA, int32_t KX, int32_t KMIN, FSpan2<int32_t> K10);

// The symbol values of combination x: KB(I) = KEY + 180 when bit KSY(I) is set in x, else KEY,
// for I = 1 .. JSYMB; KB beyond JSYMB is left alone.
void decode_combination(int32_t x, int32_t KEY, int32_t JSYMB, FSpan<const int32_t> KSY, FSpan<int32_t> KB);

}  // namespace tormex
