#include "phase_expansion/trial_store.hpp"

#include <cstdlib>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Reject the running trial: the figure-of-merit store forgets it and its slot stays free.
void reject_trial(int32_t& ILINK, const TrialStoreCalls& calls, FigureWork figures) {
    ILINK = kTrialRepeated;
    calls.discard(figures);
}

// The integer mean difference of the running trial from slot I is below the threshold for the
// first accepted slot that it repeats.
bool repeats_an_accepted_trial(Phcom2State& s, Phc2pcRecord& r) {
    for (int32_t I = 1; I <= s.JSOL - 1; ++I) {
        int32_t sum = 0;
        for (int32_t J = 1; J <= s.NPH; ++J) {
            int32_t d = std::abs(r.IPH(J, I) - r.IPH(J, s.JSOL));
            if (d > 180) d = 360 - d;
            sum += d;
        }
        r.IDIF(I) = sum;
    }
    for (int32_t I = 1; I <= s.JSOL - 1; ++I) {
        const int32_t MDIF = r.IDIF(I) / s.NPH;
        if (MDIF < s.MAXDIF) return true;
    }
    return false;
}

}  // namespace

void PHCOM2(int32_t IPHS, int32_t& ILINK, TrialPhaseStore& store, const TrialStoreCalls& calls, FigureWork figures) {
    Phcom2State& s = store.PHCOM2;
    Phc2pcRecord& r = store.PHC2PC;

    if (ILINK == 0) {
        s.MAXDIF = (figures.settings.treat_as_p1 || figures.crystal.ICENT == 1) ? 10 : 15;
        r.IPH.fill(0);
        r.IDIF.fill(0);
        s.NPH = 0;
        s.JSOL = 1;
        s.JLINK = 0;
        return;
    }

    if (ILINK != kEndOfTrial) {
        if (s.JSOL > kTrialSlots) KERROR(" To much solutions stored", 0, "PHCOM2");
        s.JLINK = ILINK;
        ++s.NPH;
        if (s.NPH > kTrialPhases) {
            s.NPH = kTrialPhases;
            return;
        }
        r.IPH(s.NPH, s.JSOL) = IPHS;
        return;
    }

    bool accepted = true;
    if (s.JLINK != 1) {
        if (s.NPH == 0) {
            accepted = false;
        } else {
            accepted = !repeats_an_accepted_trial(s, r);
        }
    }
    if (accepted) {
        ++s.JSOL;
        ILINK = s.JLINK;
    } else {
        reject_trial(ILINK, calls, figures);
    }
    s.NPH = 0;
    s.JLINK = 0;
    r.IDIF.fill(0);
}

}  // namespace tormex
