// The history of the R2-driven Fourier recycling: cycles and stages of the strategy, the kind of
// the starting model, the R2 of every cycle of every candidate set tried in the process, the best
// set so far, the early drop of a later set that stays clearly worse, and a summary per set.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

// What the peak interpretation of the last Fourier cycle reports to the history: the atoms it
// accepted for the model. The peak-search record itself belongs to the Fourier program, which the
// calculation chain does not see; the interpretation stores the count here as well.
struct PeakCountsRecord {
    int32_t NATREC = 0;
};
TORMEX_SAVED(PeakCountsRecord, PEAKCT);

// Private state of NNRECY, kept for the whole process (re-entries of the dispatcher included).
struct NnrecyState {
    FArray<float, 50, 39> R2MUL;  // R2 of set s at cycle n
    FArray<int32_t, 39> MUL2NA;   // atoms of the current set per cycle
    FArray<float, 39> PSMUL2;     // p^2 of the current set per cycle
    FArray<float, 39> R1MUL2;     // conventional R of the current set per cycle
    FArray<float, 39> R2EMU2;     // estimated R2 of the current set per cycle
    int32_t LAST = 0;             // row of R2MUL used by the current set
    int32_t NRSTAR = 4;           // first cycle at which a later set is compared with the best
    int32_t IBEST = 0;
    float R2BEST = 0.0f;
    int32_t NRBEST = 0;
    float R2LAST = 0.0f;
    int32_t NRLAST = 0;
    float R2BES1 = 0.0f;
    int32_t NCALL = 0;
    int32_t NCALL1 = 0;
    int32_t NCALL2 = 0;
    int32_t NS = 0;
    int32_t NT = 0;
    bool full_warned = false;  // the warning that the set table is full has been written
    bool dropped = false;      // the current set was dropped: it stays dropped to its end
};
TORMEX_SAVED(NnrecyState, nnrecy_state);

// KEY 0 opens the recycling or its next cycle; -1 classifies the model and chooses the first
// stage; 1 records the cycle (and may drop a later candidate set); 99 ends the recycling at stage
// 13 or from cycle 17 on; 5 moves early to stage 4; 90 ends the recycling of the set. Any other
// key acts as 0. at_start: the road as the calling program found it (its set under expansion is
// the set the table records).
void NNRECY(int32_t KEY, const RoadAtStart& at_start);

// The stage after a KEY 1 call that did not drop, from the stage at entry and the counts; the
// same stage when nothing changes. NRECYT is the count of cycles in the stage after the call.
struct StageStep {
    int32_t NRECYS;
    int32_t NRECYT;
    bool changed;
};
StageStep stage_after_record(int32_t NS, int32_t NRECYS, int32_t NRECYT, float R2X, int32_t NATL);

// The stage and count when KEY 0 opens a further cycle: NS the stage at entry, NRECYT_raised the
// count of cycles in the stage already raised by one.
StageStep stage_after_next_cycle(int32_t NS, int32_t NRECYT_raised, int32_t NATREC, int32_t NAT, int32_t NATL,
                                 int32_t NATS);

// Kind of the starting model at its first classification: 1 heavy-atom start, 2 partial model,
// 3 large part known.
int32_t model_kind(int32_t IZMAX, int32_t NAT, float PSQ, int32_t NATSYM);

// Kind of the chain's chosen best set in its final continuation.
int32_t final_set_kind(int32_t NAT, int32_t NATSYM);

// The smoothed R2 ("R2av") of a row at cycle n, from its R2 at n, n-1 and n-2 and the start
// cycle of the comparison.
float smoothed_set_r2(int32_t n, int32_t NRSTAR, float r2_n, float r2_n1, float r2_n2);

// Whether a later candidate set is dropped at cycle n (R2X the cycle's R2, R2LAST and R2BES1 the
// smoothed values of the set and of the best set, best_at_n the best set's R2 at cycle n).
bool drop_later_set(int32_t n, int32_t NRSTAR, float R2X, float R2LAST, float R2BES1, float best_at_n);

}  // namespace tormex
