// Analysis of the symbolic phases, SYMREL: the chains of evaluated estimates in the store ITAB5
// of DIFTB are turned into relations among the symbols, the relations into sign analyses
// (SYMANA), and the best combinations into one value in degrees per symbol.
//
// Relations come from three comparisons over the reflections that have a chain:
//   - a reflection of the starting set (word 7 > 0, word 2 < 0): every estimate of its chain
//     against the known phase (word 3);
//   - any other reflection: every pair of estimates of its chain (the second after the first
//     in chain order), and a one-letter first estimate against the phase the partial structure
//     gives the reflection (the own-phase test, only for words 2 >= 3).
// They are summed into the relation table KAAA by symbol-set mask (the symmetrical part: is a
// symbol 0 or 180), the two-symbol sums KBB (the antisymmetrical part: is it +90 or -90), and
// the one-symbol evidence IXI and IXXI of the two parts.
//
// The kind of ambiguity IDC of DIFTA decides the analyses and the value of symbol J from the best
// symmetrical solution s (0 or 180) and the best antisymmetrical one a (90 or 270):
//   IDC 1: a;   IDC 2: (s + a) / 2;   IDC 3: (s + 2a) / 3;   IDC 4: s
// where s = 0 with a = 270 counts as s = 360 (0 and 270 give 315, not 135).
//
// Symbols without a value. When an analysis that IDC needs found no relation weight at all (and
// the partial structure scatters well, IPSQ = 0), the symbols get no value: every ISOL(J, 1),
// J = 1 .. JSYMB, is kNoSymbolValue, and the error lines of SYMANA stand in the listing. It is all
// or none: either every symbol has a value in 0 .. 360 or none has. The numeric pass that follows
// (XXLINK) must then keep the partial-structure phase of every reflection and pass over the
// single-letter estimates, as it does for a reflection without a chain. The report line prints
// "  ?" for such a symbol.
//
// A small partial structure (IPSQ of DIFTA = 1, only with IDC 2 or 4) is not valued from the best
// solutions alone. The sign analyses give candidate series; an analysis that did not run or found
// nothing counts as one solution (its column of the cleared table, all 0), and KBMAX of DIFTB =
// min(KBMAX1 x KBMAX2, 25). The figures of merit are opened for KBMAX solutions, SOLCOM combines
// and tries the candidates (its trials feed the figures of merit) and leaves the accepted ones in
// columns 1, 2, ... of KB10X, and the closing call of the figures of merit names the best column
// (at least 1). ISOL(1, 2) returns that column and ISOL(J, 1) its values; the report's title
// names the figures of merit, and the line " ***** Origin fixed *****" is left out.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "phase_expansion/sign_analysis.hpp"

namespace tormex {

struct DiftaRecord;
struct FigureTables;
struct SolutionTables;

// ISOL(J, 1) of a symbol that has no value (see above).
inline constexpr int32_t kNoSymbolValue = -1;

// ISOL out, int32 (10, 2): ISOL(J, 1) = the value of symbol J in whole degrees for J = 1 .. JSYMB
// (or kNoSymbolValue); with IPSQ = 1 also ISOL(1, 2) = the chosen column of KB10X; every other
// element is left as it was. Sets FAK of DIFTB to 2 / E000R (and KBMAX with IPSQ = 1) and fills
// the solution tables KB10X, KB10XX of DIFTB; reads ITAB and ITAB5 only.
void SYMREL(FSpan2<int32_t> ISOL, SolutionTables parts);

// The figures of merit and the trials of a small partial structure; SYMREL passes the real ones, a
// test its own.
struct SymrelCalls {
    void (*open_figures)(int32_t most_solutions, float E1_strongest, int32_t reflections, FigureTables figures);
    void (*SOLCOM)(int32_t& KBMAX1, int32_t KBMAX2, FSpan2<int32_t> KB10X, FSpan2<const int32_t> KB10XX, int32_t IDC,
                   int32_t JSYMB, SolutionTables parts);
    int32_t (*choose_solution)(FigureTables figures);
};

// SYMREL through the given calls.
void symrel_steps(FSpan2<int32_t> ISOL, const SymrelCalls& calls, SolutionTables parts);

// The real calls.
SymrelCalls symrel_calls();

// The relation sums of one analysis, made afresh by every SYMREL call.
struct SymbolRelationSums {
    FArray<int32_t, 10> KSY;                 // bit value of symbol I: 2^(JSYMB - I)
    int32_t KMAX = 0;                        // 2^JSYMB
    FArray<int32_t, kScoreWords> KAAA;       // KAAA(1) = JSYMB, KAAA(2 + m) the sum of mask m
    FArray<int32_t, 110> KBB;                // KBB(10a + b): symbols a and b equal (> 0) or opposite
    FArray<int32_t, 10> IXI;                 // symbol at 0 (> 0) or 180 (< 0)
    FArray<int32_t, 10> IXXI;                // symbol at +90 (> 0) or -90 (< 0)
    int32_t IC123 = 0;                       // relations of a one-letter with a two-letter estimate
};

// Sets up the sums for JSYMB symbols (bit values, KAAA(1), everything else cleared) and scans the
// reflection table: the relation step of SYMREL on its own. FAK of DIFTB must already hold the
// alpha scale of the analysis; reads IDC of DIFTA, ITAB and ITAB5.
void scan_symbol_relations(const DiftaRecord& DIFTA, const DiftbRecord& DIFTB, int32_t JSYMB,
                           SymbolRelationSums& sums);

// The number of candidate solutions the two analyses give together, for the trials of a small
// partial structure: an analysis that did not run, or found nothing, counts as one solution, and
// at most 25 are tried (KBMAX of DIFTB).
int32_t solution_count(int32_t KBMAX1, int32_t KBMAX2);

}  // namespace tormex
