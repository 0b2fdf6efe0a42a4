// Numeric phases from the chosen values of the symbols, XXLINK.
//
// With the symbols valued, every reflection whose chain in the store holds single-letter phases
// gets a numeric phase: the letters of the chain are replaced by their values, the entries are
// summed as vectors with the phase of the partial structure, and the reference-phase rule EPW
// settles phase, weight and E. The final pass writes the results into the reflection table,
// clears what the symbolic addition kept in words 4 to 6, rebuilds the working list as the new
// basic set of the tangent refinement and reports. The per-reflection values of the partial
// structure are read again from BINDOP.
//
// A trial pass serves the trial solutions of a small partial structure: it leaves the reflection
// records alone (the working list is emptied all the same and stays empty), hands the phase of
// every reflection whose E1 lies above E1MIN, whatever its weight, to the trial store PHCOM2 and
// to the figures of merit, and returns how well the symbolic phases agree under the
// trial's values: 1000 times the summed reliability of the combined phases over the summed
// strength of the single-letter entries, times 10. Reflections at or below E1MIN still count in
// the running number handed with each reflection, so the rows of every trial stay in step.
#pragma once

#include <cstdint>

#include "phase_expansion/solution_parts.hpp"
#include "phase_expansion/trial_store.hpp"
#include "runtime/farray.hpp"

namespace tormex {


// Lowest weight of a reflection of the new basic set; its E must reach ESTART(1) + 0.1.
inline constexpr float kBasicSetWeight = 0.16f;
// Reflections listed in the table of the final pass.
inline constexpr int32_t kMaxListedReflections = 300;

// The phase of one single-letter entry with its symbol's value put in: the numeric part plus the
// value of symbol |code| (minus it for a negated letter), brought into 1..360 (0 is 360).
int32_t entry_phase(int32_t numeric, int32_t code, FSpan2<const int32_t> ISOL);

// ISOL(10, 2): ISOL(I, 1) the value in degrees of symbol I = 1..JSYMB. ILINK = 0 runs the final
// pass. ILINK >= 1 runs the trial pass of trial ILINK, which needs the store of the trials: on
// return ISOL(1, 2) is the trial's consistency figure and ILINK what the trial store returned when
// it closed the trial (ILINK itself when the trial is new, 2000 when it repeats an accepted one).
void XXLINK(FSpan2<int32_t> ISOL, int32_t& ILINK, SolutionTables parts);

// The trial pass of trial ILINK (>= 1) with the store of the series of trials it belongs to.
void trial_pass(FSpan2<int32_t> ISOL, int32_t& ILINK, TrialPhaseStore& store, SolutionTables parts);

// XXLINK with the trial store (null for the final pass) and the figure-of-merit store of the trial
// pass given: `calls.reflection` receives every reflection of the trial, `calls.discard` the
// trial store's discard call. XXLINK and trial_pass pass the real one.
void numeric_phase_pass(FSpan2<int32_t> ISOL, int32_t& ILINK, TrialPhaseStore* store, const TrialStoreCalls& calls,
                        SolutionTables parts);

}  // namespace tormex
