// Combination and trial of the candidate solutions of a small partial structure, SOLCOM.
//
// The sign analyses deliver the candidate values of the symbols in one or two lists: the
// symmetrical solutions (0 or 180 degrees per symbol) in KB10X and the antisymmetrical ones (90
// or 270) in KB10XX. With the kinds of ambiguity IDC 2 and 3 every solution of the one list is
// combined with every solution of the other into one phase per symbol, (p + (IDC - 1) q) / IDC
// (p = 0 with q = 270 counts as 360, so 0 and 270 give 315 with IDC 2, not 135), and the
// combinations are tried in descending order of their joint figure CONS1; with any other IDC the
// solutions of KB10X are tried in their order. Each trial is a trial pass of the numeric phases
// (XXLINK), whose phases the trial store judges: a trial that repeats an accepted one is dropped.
// At most 25 accepted solutions replace the contents of KB10X, with their figures relative to a
// reference, and are listed in the auxiliary listing.
//
// Columns of KB10X on return (1 .. KBMAX1; every other column 0):
//   rows 1..10  the phases of symbols 1..10 in degrees (0 beyond JSYMB)
//   row 11      the solution's number before the trials (combination number, or its column)
//   row 12      CONS1 in tenths of a percent of the reference: the first solution of the list, or
//               the sum of the figures of the two first solutions of the two lists
//   row 13      CONS2, the figure of the trial pass, in tenths of a percent of the largest of them
//   rows 14, 15 0
// A reference of 0 makes the relative figure 1000 for a figure of 0 (equal to the reference) and 0
// for any other, so that the first solution, or the solution with the largest trial figure, still
// stands at 1000.
#pragma once

#include <cstdint>

#include "phase_expansion/solution_parts.hpp"
#include "phase_expansion/trial_store.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kMaxCombinations = 625;  // 25 x 25
inline constexpr int32_t kCombinationRows = 12;

// The combinations in the order they are formed, and the same sorted by descending CONS1. Rows:
// 1..10 the combined phases, 11 the combination number, 12 the combined relative CONS1. Work of
// one call of SOLCOM, made afresh by the trial of the combinations.
struct SolcpcRecord {
    FArray<int32_t, kCombinationRows, kMaxCombinations> KBTEMP;
    FArray<int32_t, kCombinationRows, kMaxCombinations> KBORD;
};

// The trial pass SOLCOM makes once per trial; SOLCOM passes the real one, a test its own. Called
// with ILINK = the trial's number; ISOL(1, 2) returns the trial's figure and ILINK the trial's
// number when it was accepted (anything else when it repeated an earlier one).
struct SolcomCalls {
    void (*XXLINK)(FSpan2<int32_t> ISOL, int32_t& ILINK, TrialPhaseStore& store, SolutionTables parts);
};

// One list of solutions of a sign analysis with its count: columns 1 .. count of table (15, 25).
struct SolutionList {
    int32_t count = 0;
    FSpan2<const int32_t> table;
};

// KBMAX1: the solutions in KB10X, which receives the accepted solutions; gives their number
// (0 .. 25). The antisymmetrical list KB10XX is read only on the combination path, and its count
// is the least number of columns tried on the other. KB10X, KB10XX (15, 25); IDC the kind of
// ambiguity; JSYMB 1 .. 10.
int32_t solcom_steps(int32_t KBMAX1, FSpan2<int32_t> KB10X, const SolutionList& antisymmetrical, int32_t IDC,
                     int32_t JSYMB, const SolcomCalls& calls, SolutionTables parts);

// The real calls.
SolcomCalls solcom_calls();

void SOLCOM(int32_t& KBMAX1, int32_t KBMAX2, FSpan2<int32_t> KB10X, FSpan2<const int32_t> KB10XX, int32_t IDC,
            int32_t JSYMB, SolutionTables parts);

}  // namespace tormex
