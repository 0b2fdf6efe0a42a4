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
// kNoSymbolValue in symbol_relations.hpp. With IPSQ = 0 a table with weight always yields
// KBMAXX >= 1; in a series a table whose best score is not positive gives no candidate at all.
//
// With a partial structure that scatters well (IPSQ of DIFTA = 0) one solution is stored: the best
// combination, where among equal scores the combination with the larger bit mask wins. With a
// small partial structure (IPSQ = 1) the combinations scoring above 70 % of the best (candidate_
// threshold) form a candidate series of at most 200, best first, and up to 25 of them are stored,
// each one only when PHCOM1 finds it different from every solution stored before it; with another
// non-zero IPSQ the first candidate alone is stored.
//
// The letter statistics PHCOM1 judges by are made once per analysis of the symbolic phases (from
// the store as it stands at the first comparison) in the record that SYMREL makes and hands to both
// sign analyses, so that no analysis judges by the letter shares of an earlier run.
#pragma once

#include <cstdint>

#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct DiftaRecord;
struct GelmorSettings;

// What the sign analysis reads of the run: extended print of the settings, IPSQ and the chains of
// the reflection table, and the symbolic store (JSYMB and its entries). It writes none of them.
struct SignAnalysisInputs {
    const GelmorSettings& settings;
    const DiftaRecord& DIFTA;
    const DiftbRecord& DIFTB;
};

inline constexpr int32_t kScoreNorm = 32001;       // summed magnitude of the normalised weights
inline constexpr int32_t kMaxCandidates = 200;     // entries of the candidate list
inline constexpr int32_t kBelowAnyScore = -32100;  // start of the search for the best score

// The letter statistics of the symbolic phases and the solutions accepted in the current series.
// Made by each analysis of the symbolic phases (SYMREL) and handed to both its sign analyses, so
// that the second keeps the statistics the first made from the store.
struct LetterStatistics {
    bool FIRST = false;                     // the statistics below exist
    FArray<int32_t, kMaxSymbols> KLET;      // occurrences of letters 1..10 in the symbolic phases
    FArray<float, kMaxSymbols> PLET;        // their shares in percent of the letters of 1..JSYMB
    float PMAX = 0.0f;                      // the largest share, truncated to whole percent
    int32_t NSYMB = 0;                      // reflections with at least one symbolic phase
    FArray<int32_t, 11, kMaxSolutions> KACC;  // rows 1..JSYMB the values, row 11 the rank
    int32_t JACC = 0;                       // solutions accepted in the series
};

// Equality test of the candidate KB (values of symbols 1..JSYMB in degrees) of rank J, ICOM = -J on
// entry; J = 1 starts a new series and is always accepted. On return ICOM = +J when the candidate
// differs from every accepted solution and is accepted, -J when it equals one of them. Two
// solutions are equal when the summed letter shares of the symbols they differ in stay below PMAX.
// The first call with statistics L not yet made makes the statistics from ITAB, ITAB5 and JSYMB, writes the frequency
// table into the auxiliary listing (and, with extended print, the equality limit). More than 25
// accepted solutions in a series stop the run ("Too many solutions").
// A store without any letter gives every share 0 and PMAX 0: no two solutions count as equal.
void PHCOM1(const SignAnalysisInputs& in, FSpan<const int32_t> KB, int32_t& ICOM, LetterStatistics& L);

// KEY in (0 or 90); KB in/out (10): the one-symbol evidence on entry, the values of the last
// combination decoded on return; KAAA in/out (1025): relation sums in, scores out; KSY in (10)
// the bit values of the symbols; KB10 out (15, 25), cleared on entry; letters the statistics
// PHCOM1 compares the series with (IPSQ = 1). Reads JSYMB of DIFTB and IPSQ of DIFTA. Gives
// KBMAXX, the number of solutions stored.
int32_t SYMANA(const SignAnalysisInputs& in, int32_t KEY, FSpan<int32_t> KB, FSpan<int32_t> KAAA,
               FSpan<const int32_t> KSY, FSpan2<int32_t> KB10, LetterStatistics& letters);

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
