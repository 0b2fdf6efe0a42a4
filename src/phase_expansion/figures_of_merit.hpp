// Figures of merit of the trial solutions of a small partial structure, DAFOMS.
//
// When the known part scatters little, the symbolic addition tries up to 25 candidate solutions.
// Each trial hands its numeric phases here, reflection by reflection, into one slot of a solution
// table; a trial that repeats an accepted one is discarded and its slot refilled by the next. The
// final call tests every stored solution against the weakest reflections of the data (the list
// that the calculation chain appended to E100): the PSI0 figure (triplets whose sum is a weakest
// reflection, K among the strongest reflections of the table) and the negative-quartet figures
// NQEST and NQC (quartets whose three cross terms are weakest reflections). COMFOM then combines
// them with the consistency figures of the symbolic addition and names the best solution.
#pragma once
#include <cstdint>

#include "phase_expansion/trial_store.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

struct DiftaRecord;
struct DiftbRecord;
struct GelmorSettings;

inline constexpr int32_t kFomReflections = 4000;  // reflections of the table the figures can address
inline constexpr int32_t kFomRows = 1000;         // rows kept per solution
inline constexpr int32_t kFomSlots = kTrialSlots; // solutions kept, 25
inline constexpr int32_t kWeakest = 100;          // weakest reflections read from E100
inline constexpr int32_t kStrongest = 100;        // strongest reflections marked in slot 1
inline constexpr int32_t kPhaseNumberFactor = 370;  // slot 1 packs phase + 370 * reflection number
inline constexpr int32_t kPsi0HitLimit = 5000;    // PSI0 generation stops above this many hits
inline constexpr int32_t kPsi0MinHits = 10;       // MINTRI: hits a weakest reflection needs
inline constexpr int32_t kQuartetLimit = 500;     // quartet generation stops above this many
inline constexpr int32_t kFewestQuartets = 5;     // fewer negative quartets give no quartet figure

// The items of a row of the solution table, ITAB25(item, row, slot).
inline constexpr int32_t kFomPackedIndex = 1;  // the packed index of the reflection
inline constexpr int32_t kFomE = 2;            // E in thousandths
inline constexpr int32_t kFomPhase = 3;        // the phase in degrees
inline constexpr int32_t kFomWeight = 4;       // the weight in thousandths

// The E and the weight of the solution table in thousandths: the nearest integer of 1000 times
// the value, and back.
inline int32_t fom_thousandths(float value) { return NINT(value * 1000.0f); }
inline float fom_value(int32_t code) { return static_cast<float>(code) / 1000.0f; }

// The phase of a row of slot 1 while the slot is open: the phase packed with the reflection number
// as phase + kPhaseNumberFactor * number, and the two taken apart again when the slot closes.
struct PhaseAndNumber {
    int32_t phase = 0;
    int32_t number = 0;
};
inline int32_t pack_phase_and_number(int32_t phase, int32_t number) { return phase + kPhaseNumberFactor * number; }
inline PhaseAndNumber unpack_phase_and_number(int32_t packed) {
    const int32_t number = packed / kPhaseNumberFactor;
    return {packed - kPhaseNumberFactor * number, number};
}

// The solution table and the work of the two figures; each GELMOR run holds its own.
struct DafopcRecord {
    // ITAB25(item, row, slot), the items named above: the E is negated in slot 1 for a marked
    // strongest reflection until the PSI0 stage; the phase of slot 1, while open, is phase +
    // 370 * reflection number.
    FArray<int32_t, 4, kFomRows, kFomSlots> ITAB25;
    // IREFN(row, slot): the reflection number that row holds in that slot. Rows of every slot are
    // compared with slot 1 through it, so a slot whose rows are shifted against slot 1 is noticed.
    FArray<int32_t, kFomRows, kFomSlots> IREFN;
    FArray<int32_t, 4, kWeakest> IWEAK;      // h, k, l, parity code 0..7 of the weakest reflections
    FArray<float, 4, kFomSlots> DIF;         // PSI0 work sums per slot
    FArray<float, 4, kWeakest, kFomSlots> WEAKR;  // PSI0 sums per weakest reflection and slot
    // ITAD(n + 2), n = -1..4000: the row of slot 1 holding reflection n, 0 when absent. Entries
    // n = -1 and 0 stay 0, so a failed look-up (-1) maps to "not in the table". Use itad(n).
    FArray<int32_t, kFomReflections + 2> ITAD;
    FArray<float, 3, kFomSlots> QEST;        // negative-quartet sums per slot
    FArray<int32_t, kWeakest> KARR;          // PSI0 hits per weakest reflection
    FArray<int32_t, 3> IH, IK, IL, IHPK, IHKL, IHPL, IKPL, IHML;  // triples of one relation
    FArray<int32_t, 3, 48> ICODEH;           // equivalents of the first weakest reflection of a quartet
    FArray<float, kFomSlots> P1SOL, P2SOL, Q1SOL, Q2SOL;
    FArray<int32_t, kFomSlots> IP1SOL, IP2SOL, IQ1SOL, IQ2SOL;
    FArray<int32_t, kFomSlots> IPQSOL;

    int32_t& itad(int32_t n) { return ITAD(n + 2); }
    int32_t itad(int32_t n) const { return ITAD(n + 2); }
};

// Values DAFOMS keeps between its calls within one run.
struct DafomsState {
    // The figure-of-merit state of the run, handed to the process as a status word at its end:
    // 0 until the first call, which initialises the pass; then 1, raised by each VOKA message
    // (at most 5 of them).
    int32_t state = 0;
    bool FIRST = false;   // the pass is initialised
    int32_t KBMAX = 0;    // most solutions of the pass, 1..25
    float E1100 = 0.0f;   // E1 above which a reflection of slot 1 is marked strongest
    int32_t NREFL = 0;    // reflections of the phase-expansion table, at most 4000
    int32_t NNSYMM = 0;   // operators used (1 for data expanded to P1)
    int32_t IICENT = 0;   // 1 non-centrosymmetric (also P1-expanded), 2 centrosymmetric
    int32_t IBEST = 0;    // slot being filled; at the final call the solutions stored
    int32_t IOLD = 0;     // solution number the open slot receives
    int32_t IKEND = 0;    // rows in the open slot
    int32_t IREF = 0;     // rows of slot 1
    int32_t IRED = 0;     // strongest reflections marked in slot 1
    int32_t N100 = 0;     // weakest reflections of the final call
    bool PSIZ = true;     // the PSI0 figure was possible in this run
    bool LAUEP = false;   // the Laue class of the run's data merges parity groups (not P1-expanded,
                          // Laue class above mmm)
};

// The figures of merit of one pass (DAFOMS), a function per call. The solution table and the values
// kept between calls are the run's (DAFOPC, DAFOMS_STATE); a run opens one pass, hands it the
// reflections of its trials (as TrialReflection), and closes it with the choice.

// Opens the pass: the most solutions (at most 25 kept), the E1 above which a reflection counts
// among the strongest, the number of reflections of the table (more than 4000 ends the run). The
// state word goes from 0 to 1.
void open_figures_of_merit(int32_t most_solutions, float E1_strongest, int32_t reflections, FigureTables figures);

// A reflection of trial solution `solution` (> 0): a new solution number closes the open slot.
void take_trial_reflection(const TrialReflection& reflection, int32_t solution, FigureTables figures);

// Forgets the solution just delivered: its slot is refilled by the next.
void discard_trial(FigureTables figures);

// The final call: the figures of every stored solution; gives the best slot, or 0 when no choice
// could be made.
int32_t choose_solution(FigureTables figures);

// A reflection, discard or final call before the pass was opened is a fault of the caller.

// The two evaluation stages of the final call. Both read the run's solution table, the weakest
// reflections and DAFOMS_STATE (IREF, IBEST, N100, NNSYMM, IICENT, LAUEP).
// PSI0: returns NREL, the triplet relationships found (0 when the figure is not possible, which
// also lowers PSIZ); leaves the relative PSI0 figure of every slot in P1SOL (1 = best).
int32_t psi0_stage(const DiftaRecord& DIFTA, const CrysaRecord& crystal, DafopcRecord& T, DafomsState& S);
// Negative quartets: returns NEGQ; with 5 or more leaves the relative figure of every slot in
// Q1SOL (1 = best), with fewer writes its message and leaves Q1SOL unchanged.
int32_t negative_quartet_stage(const DiftaRecord& DIFTA, const CrysaRecord& crystal, DafopcRecord& T, const DafomsState& S);

}  // namespace tormex
