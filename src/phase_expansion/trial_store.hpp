// The store of the phase sets of the trial solutions, PHCOM2. When the symbols are valued by
// figures of merit every candidate solution is tried, and the numeric phases of each trial are
// handed over one by one; at the end of a trial they are compared, position by position, with
// those of every trial accepted so far, and a trial whose integer mean difference from one of
// them lies below MAXDIF degrees is rejected as a repeat, so that no solution is counted twice.
//
// Accepted trials occupy slots 1, 2, ... in order of acceptance (at most 25 per reset); the
// running trial is written into the next free slot and, when rejected, leaves it free for the next.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;
struct DafopcRecord;
struct DafomsState;
struct DiftaRecord;
struct DiftbRecord;
struct GelmorSettings;

// The tables of a run the figures of merit write: their solution table and the values kept between
// calls; the reflection table, the symbolic store's consistency figures, the settings and the
// crystal data they read (const references). Handed by value: it holds references.
struct FigureTables {
    DafopcRecord& T;
    DafomsState& S;
    const DiftaRecord& DIFTA;
    const DiftbRecord& DIFTB;
    const GelmorSettings& settings;
    const CrysaRecord& crystal;
};

inline constexpr int32_t kTrialPhases = 1000;  // phases kept per trial
inline constexpr int32_t kTrialSlots = 25;     // trials accepted per reset
inline constexpr int32_t kTrialRepeated = 2000;  // ILINK returned for a rejected trial

struct Phc2pcRecord {
    FArray<int32_t, kTrialPhases, kTrialSlots> IPH;  // IPH(n, s): n-th phase (degrees) of slot s
    FArray<int32_t, kTrialSlots> IDIF;                // summed differences from each accepted slot
};

// Values kept between the calls. A fresh store starts as a reset with the centrosymmetric
// threshold would leave it, so that a stray first call finds a valid slot.
struct Phcom2State {
    int32_t MAXDIF = 15;  // rejection threshold in degrees
    int32_t NPH = 0;      // phases handed over for the running trial, at most 1000
    int32_t JSOL = 1;     // slot of the running trial = accepted trials + 1
    int32_t JLINK = 0;    // number of the running trial, 0 before its first phase
};

// The store of one series of trials: SOLCOM makes it and hands it to every trial pass.
struct TrialPhaseStore {
    Phc2pcRecord PHC2PC;
    Phcom2State PHCOM2;
};

// One reflection of a trial solution as the numeric-phase pass delivers it.
struct TrialReflection {
    int32_t packed_index = 0;  // INCODE
    float E = 0.0f;            // EL
    int32_t phase = 0;         // IPH, whole degrees
    float weight = 0.0f;       // WS
    float E1 = 0.0f;
    int32_t number = 0;        // IREFL: its number in the table
};

// The figure-of-merit store that keeps the reflections of the trials in step with these slots:
// it receives every reflection of a trial, and on a rejected trial it is told to forget what the
// trial stored. The caller hands in the real one.
struct TrialStoreCalls {
    void (*reflection)(const TrialReflection& reflection, int32_t solution, FigureTables figures);
    void (*discard)(FigureTables figures);
};

// The store is used through three calls: a reset, a phase of the running trial, its end.
//
// A new series of trials: all slots cleared; the threshold is 10 degrees for data treated as P1
// or a non-centrosymmetric structure (of the settings and crystal data), else 15.
void reset_trials(TrialPhaseStore& store, const GelmorSettings& settings, const CrysaRecord& crystal);

// IPHS (whole degrees) is the next phase of trial `trial` (a trial's number, never 0); phases past
// the 1000th are counted but not kept. A phase after 25 accepted trials ends the run through the
// error stop.
void take_trial_phase(TrialPhaseStore& store, int32_t trial, int32_t IPHS);

// The end of the running trial: returns the trial's number when it is accepted, kTrialRepeated
// when it repeats an accepted one (then the discard call tells the figure-of-merit store, kept in
// step through figures).
//
// The trial's number is taken from every phase call and forgotten at the end of the trial, so a
// trial that handed over no phase is never judged under an earlier trial's number: it cannot be
// the trial numbered 1 (always accepted), has nothing to compare, and is rejected as a repeat,
// with the discard call, which keeps the slots here and in the figure-of-merit store in step.
int32_t end_trial(TrialPhaseStore& store, const TrialStoreCalls& calls, FigureTables figures);

}  // namespace tormex
