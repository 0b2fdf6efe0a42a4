/*
 * The running trial is written straight into slot JSOL and judged there by end_trial. Acceptance
 * just advances JSOL, which keeps the phases; rejection leaves it, so the next trial overwrites
 * them. A series begins with reset_trials, and each trial is a run of take_trial_phase calls
 * closed by end_trial.
 */
#include "phase_expansion/trial_store.hpp"

#include <cstdlib>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The integer mean difference of the running trial from slot I is below the threshold for the
// first accepted slot that it repeats.
bool repeats_an_accepted_trial(Phcom2State& s, Phc2pcRecord& r) {
    for (int32_t I = 1; I <= s.JSOL - 1; ++I) {
        int32_t sum = 0;
        for (int32_t J = 1; J <= s.NPH; ++J) {
            int32_t d = std::abs(r.IPH(J, I) - r.IPH(J, s.JSOL));
            // The difference is taken round the circle: 350 against 10 counts as 20.
            if (d > 180) d = 360 - d;
            sum += d;
        }
        r.IDIF(I) = sum;
    }
    for (int32_t I = 1; I <= s.JSOL - 1; ++I) {
        // Needs NPH above 0, which end_trial checks first. The mean is truncated: with 3 phases
        // and MAXDIF 10, a sum of 29 gives 9, a repeat, while 30 gives 10 and passes.
        const int32_t MDIF = r.IDIF(I) / s.NPH;
        if (MDIF < s.MAXDIF) return true;
    }
    return false;
}

}  // namespace

void reset_trials(TrialPhaseStore& store, const GelmorSettings& settings, const CrysaRecord& crystal) {
    Phcom2State& s = store.PHCOM2;
    Phc2pcRecord& r = store.PHC2PC;
    s.MAXDIF = (settings.treat_as_p1 || crystal.ICENT == 1) ? 10 : 15;
    r.IPH.fill(0);
    r.IDIF.fill(0);
    s.NPH = 0;
    s.JSOL = 1;
    s.JLINK = 0;
}

void take_trial_phase(TrialPhaseStore& store, int32_t trial, int32_t IPHS) {
    Phcom2State& s = store.PHCOM2;
    // JSOL is 26 after 25 acceptances, one past the last column of IPH.
    if (s.JSOL > kTrialSlots) KERROR(" To much solutions stored", 0, "PHCOM2");
    s.JLINK = trial;
    ++s.NPH;
    if (s.NPH > kTrialPhases) {
        // NPH is held at the limit so that it remains a valid row bound for the comparison.
        s.NPH = kTrialPhases;
        return;
    }
    store.PHC2PC.IPH(s.NPH, s.JSOL) = IPHS;
}

int32_t end_trial(TrialPhaseStore& store, const TrialStoreCalls& calls, FigureTables figures) {
    Phcom2State& s = store.PHCOM2;
    Phc2pcRecord& r = store.PHC2PC;
    bool accepted = true;
    if (s.JLINK != 1) {
        if (s.NPH == 0) {
            accepted = false;
        } else {
            accepted = !repeats_an_accepted_trial(s, r);
        }
    }
    int32_t outcome = kTrialRepeated;
    if (accepted) {
        ++s.JSOL;
        outcome = s.JLINK;
    } else {
        // the figure-of-merit store forgets the trial and its slot stays free
        calls.discard(figures);
    }
    s.NPH = 0;
    s.JLINK = 0;
    r.IDIF.fill(0);
    return outcome;
}

}  // namespace tormex
