/*
 * Steps the recycling through its numbered stages and measures each later candidate set against
 * the best one so far. NNRECY notes the stage and count at entry in NS and NT and passes control
 * to the step its key selects; small functions without state decide the next stage, the kind of
 * model and the drop. A cycle has to be opened with key 0 before key 1 records it, because the
 * record is filed under the row and cycle number that key 0 set. Both RECYXX and nnrecy_state
 * carry over from call to call.
 */
#include "calculation/recycling_history.hpp"

#include <algorithm>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

// These bounds must match the dimensions of R2MUL and of the per-cycle arrays in NnrecyState,
// since record_cycle and summary_to use them to keep indices in range.
constexpr int32_t kSets = 50;
constexpr int32_t kCycles = 39;

// The trace line reads from old to new: NS and NT are the values at entry, RECYXX those after the
// step, so RECYXX must be updated before the call.
void cycle_record(int32_t KEY, bool at_start) {
    const NnrecyState& st = nnrecy_state;
    aux("");
    aux("");
    std::string line = " $TE NNRECY(" + edit_I(KEY, 2) + ")  cy-R" + edit_I(RECYXX.NRECYR, 3) + "  -S -T =" +
                       edit_I(st.NS, 3) + edit_I(st.NT, 2) + " ===>" + edit_I(RECYXX.NRECYS, 3) +
                       edit_I(RECYXX.NRECYT, 2);
    if (at_start) {
        aux(line);
        return;
    }
    aux(line + edit_X(3) + edit_F(XDATX.R2X, 7, 3));
    aux("");
}

void summary_to(int32_t unit, int32_t set) {
    const NnrecyState& st = nnrecy_state;
    // At most ten cycles are shown: NRECYR = 15 gives 6 to 15, NRECYR = 4 gives 1 to 4. The cap
    // keeps the index inside the arrays when cycles went on unrecorded.
    const int32_t last = std::min(RECYXX.NRECYR, kCycles);
    const int32_t i1 = std::max(1, last - 9);
    std::string ncy = " Ncy ", nat = " NAT ", psq = " PSQ ", r1x = " R1X ", r2e = " R2E ", r2x = " R2X ";
    for (int32_t n = i1; n <= last; ++n) {
        ncy += edit_I(n, 6);
        nat += edit_I(st.MUL2NA(n), 6);
        psq += edit_F(st.PSMUL2(n), 6, 3);
        r1x += edit_F(st.R1MUL2(n), 6, 3);
        r2e += edit_F(st.R2EMU2(n), 6, 3);
        r2x += edit_F(st.LAST >= 1 && st.LAST <= kSets ? st.R2MUL(st.LAST, n) : -1.0f, 6, 3);
    }
    put_line(unit, "");
    put_line(unit, " NNRECY summary   IRUN=" + edit_I(SYSTA.kstat(StatusWord::IRUN), 3) + " IPAT=" + edit_I(set, 3));
    put_line(unit, "");
    for (const std::string* row : {&ncy, &nat, &psq, &r1x, &r2e, &r2x}) put_line(unit, *row);
    put_line(unit, "");
}

void set_end_report(int32_t set) {
    NnrecyState& st = nnrecy_state;
    if (set == 1) {
        screen("");
        screen(" First set: AtSET= 1  R2av=" + edit_F(st.R2BEST, 5, 3) + "  (Nr cy:" + edit_I(st.NRBEST, 2) + ")");
        // Only a strictly lower R2LAST replaces the reference, so on a tie the earlier set stays.
        // IBEST != set keeps a set that ends twice from being announced twice.
        screen("");
    } else if (set > 1 && !st.dropped && st.IBEST != set && st.R2LAST < st.R2BEST) {
        // The lowest smoothed R2 of the sets so far, the reference of the drop test; the chain's
        // own choice, by the R2 of each model as it is closed, may differ, and says so at its end.
        screen("");
        screen(" Lowest R2av now: AtSET=" + edit_I(set, 2) + " R2av=" + edit_F(st.R2LAST, 5, 3) +
               "   (was: AtSET=" + edit_I(st.IBEST, 2) + " R2av=" + edit_F(st.R2BEST, 5, 3) + ")");
        screen("");
        st.R2BEST = st.R2LAST;
        st.IBEST = set;
        st.NRBEST = st.NRLAST;
    }
    WR24();
    summary_to(unit::kLis2, set);
    summary_to(unit::kLis3, set);
}

// Can run more than once for one set, for example at a drop and again with key 90; the summary is
// then written again.
void end_recycling(int32_t set) {
    SYSTC.set(RunSwitch::SWRECY, false);
    SYSTC.set(RunSwitch::NORECY, true);
    set_end_report(set);
}

void first_call(const RoadAtStart& at_start) {
    NnrecyState& st = nnrecy_state;
    st.NCALL1 = 0;
    st.NCALL2 = 0;
    const RoadWords& w = at_start.words;
    aux(" $TE!NNRECY :MPAT IPAT MORIE IORIE !!!!" + edit_I(w.MPAT, 3) + edit_I(w.IPAT, 3) + edit_I(w.MORIE, 3) +
        edit_I(w.IORIE, 3));
    // the kind of the starting model by the road: heavy atoms of a heavy-atom job, a placed fragment
    const bool heavy_atom_job = at_start.stage == RoadStage::heavy_atom_sets;
    const bool fragment_road = at_start.fragment.sets > 0;
    if (heavy_atom_job) aux(" $TE!NNRECY : HOLVA called");
    if (fragment_road) aux(" $TE!NNRECY : ORIENT called");
    // Provisional, with a placed fragment overriding a heavy-atom job: the first key -1 call
    // replaces the value through model_kind.
    RECYXX.NRECYX = 0;
    if (heavy_atom_job) RECYXX.NRECYX = 1;
    if (fragment_road) RECYXX.NRECYX = 2;
    aux(" $TE!NNRECY A: NRECYX =" + edit_I(RECYXX.NRECYX, 1));
}

void open_cycle(int32_t set) {
    NnrecyState& st = nnrecy_state;
    if (RECYXX.NRECYR == 0) {
        RECYXX.NRECY = 1;
        RECYXX.NRECYR = 1;
        RECYXX.NRECYS = 1;
        RECYXX.NRECYT = 1;
        aux("");
        aux(" $TE NNRECY    start" + edit_X(30) + "    R2X");
        cycle_record(0, true);
        aux("");
        aux(" $TE-NNRECY(0) cy-R -S -T   NATS NATL -REC  NAT   PSQ   R2X");
        // Without a set number the next row is taken, so the row just used is not overwritten.
        // R2MUL itself is not cleared, because later sets are compared with the rows of earlier
        // ones.
        st.LAST = set > 0 ? set : st.LAST + 1;
        st.dropped = false;
        for (int32_t n = 1; n <= 21; ++n) {
            st.MUL2NA(n) = 0;
            st.PSMUL2(n) = 0.0f;
            st.R2EMU2(n) = 0.0f;
            st.R1MUL2(n) = 0.0f;
        }
        return;
    }
    // Raised before the decision, because stage_after_next_cycle expects the count with the new
    // cycle already in it.
    RECYXX.NRECYR += 1;
    RECYXX.NRECYT += 1;
    const StageStep step =
        stage_after_next_cycle(st.NS, RECYXX.NRECYT, PEAKCT.NATREC, XDATX.NAT, XDATX.NATL, XDATX.NATS);
    RECYXX.NRECYS = step.NRECYS;
    RECYXX.NRECYT = step.NRECYT;
    cycle_record(0, false);
}

void classify(bool at_final_expansion) {
    NnrecyState& st = nnrecy_state;
    if (st.NCALL1 != 1) {
        st.NCALL1 = 1;
        aux(" $TE!NNRECY :NAT " + edit_I(XDATX.NAT, 6));
        aux(" $TE!NNRECY :PSQ " + edit_F(XDATX.PSQ, 6, 3));
        aux(" $TE!NNRECY :NATSYM" + edit_I(CRYSA.NATSYM, 4));
        aux(" $TE!NNRECY :NRECYX" + edit_I(RECYXX.NRECYX, 6));
        int32_t izmax = 1;
        for (int32_t i = 1; i <= XDATX.NAT && i <= kMaxAtoms; ++i) izmax = std::max(izmax, ATOMX.IZAT(i));
        RECYXX.NRECYX = model_kind(izmax, XDATX.NAT, XDATX.PSQ, CRYSA.NATSYM);
        aux(" $TE!NNRECY B: NRECYX =" + edit_I(RECYXX.NRECYX, 1));
    }
    // The final classification happens once per process and overrides the first; after it, later
    // calls leave here and no longer touch the stage.
    if (st.NCALL2 == 1) return;
    if (at_final_expansion) {
        st.NCALL2 = 1;
        RECYXX.NRECYX = final_set_kind(XDATX.NAT, CRYSA.NATSYM);
        aux(" $TE!NNRECY C: NRECYX =" + edit_I(RECYXX.NRECYX, 1));
    }
    // Only a recycling still in stage 1 is moved on; kind 1 stays there and goes through the early
    // stages.
    if (RECYXX.NRECYS == 1) {
        if (RECYXX.NRECYX == 2) RECYXX.NRECYS = 3;
        if (RECYXX.NRECYX == 3) RECYXX.NRECYS = 5;
    }
}

// KEY 1. Returns false when the set was dropped (the call has then ended).
void record_cycle(int32_t set) {
    NnrecyState& st = nnrecy_state;
    if (RECYXX.NRECYR <= 0 || st.LAST <= 0) return;
    const int32_t n = RECYXX.NRECYR;
    if (st.LAST > kSets || n > kCycles) {
        // The table holds 50 sets of 39 cycles; a run beyond it goes on unrecorded.
        if (!st.full_warned) {
            st.full_warned = true;
            aux(" NNRECY: the recycling table is full (50 sets, 39 cycles); further cycles are not recorded");
        }
        return;
    }
    st.R2MUL(st.LAST, n) = XDATX.R2X;
    st.MUL2NA(n) = XDATX.NAT;
    st.PSMUL2(n) = XDATX.PSQ;
    st.R2EMU2(n) = XDATX.R2EX;
    st.R1MUL2(n) = XDATX.R1X;
    // A dropped set stays dropped: the passes that follow the drop (the closing structure factors)
    // are recorded and end its recycling again, but are neither tested nor reported again, so that
    // one set is stopped once and never comes back as the set of lowest R2av.
    if (st.dropped) {
        SYSTC.set(RunSwitch::SWRECY, false);
        SYSTC.set(RunSwitch::NORECY, true);
        return;
    }
    st.R2LAST = XDATX.R2X;
    st.NRLAST = n;
    auto r2 = [&](int32_t row, int32_t c) { return c >= 1 ? st.R2MUL(row, c) : -1.0f; };
    if (set == 1) {
        // Cycle 3 of the first set can bring the start of the comparison forward from cycle 4 to 3
        // for the later sets; nothing here moves it back.
        if (n == 3 && XDATX.PSQ > 0.9f) st.NRSTAR = 3;
        // R2BEST follows the latest cycle of the first set, not its lowest. It is the plain R2 up
        // to cycle NRSTAR + 2 and the weighted mean after that, so from cycle 7 when NRSTAR is 4.
        st.R2BEST = XDATX.R2X;
        if (n > st.NRSTAR + 2) st.R2BEST = (5.0f * r2(1, n) + 4.0f * r2(1, n - 1) + 3.0f * r2(1, n - 2)) / 12.0f;
        st.NRBEST = n;
        st.IBEST = 1;
    } else if (set > 1 && n >= st.NRSTAR && st.IBEST >= 1) {
        // A best set that ended earlier takes part in every later cycle with its last R2.
        if (n > st.NRBEST && st.NRBEST >= 1) st.R2MUL(st.IBEST, n) = st.R2MUL(st.IBEST, st.NRBEST);
        auto av = [&](int32_t row) {
            return smoothed_set_r2(n, st.NRSTAR, r2(row, n), r2(row, n - 1), r2(row, n - 2));
        };
        st.R2BES1 = av(st.IBEST);
        st.R2LAST = av(st.LAST);
        if (drop_later_set(n, st.NRSTAR, XDATX.R2X, st.R2LAST, st.R2BES1, st.R2MUL(st.IBEST, n))) {
            // Both figures are the R2av the test compares: the reference set's at this same cycle
            // (its last cycle carried on where it ended earlier), not the R2av it ended with.
            screen(" Stop : R2av=" + edit_F(st.R2LAST, 5, 3) + " in cycle" + edit_I(n, 3) + " against R2av=" +
                   edit_F(st.R2BES1, 5, 3) + " of AtSET=" + edit_I(st.IBEST, 2) + " there");
            // Both marks must precede end_recycling: its report could otherwise adopt the dropped
            // set, whose R2LAST may still lie below the stored R2BEST.
            st.dropped = true;
            st.R2LAST = 99.9f;
            end_recycling(set);
            return;
        }
    }
    const StageStep step = stage_after_record(st.NS, RECYXX.NRECYS, RECYXX.NRECYT, XDATX.R2X, XDATX.NATL);
    if (step.changed) {
        RECYXX.NRECYS = step.NRECYS;
        RECYXX.NRECYT = step.NRECYT;
        cycle_record(1, false);
    }
    aux(" $TE-NNRECY(" + edit_I(1, 2) + ") " + edit_I(RECYXX.NRECYR, 3) + edit_I(RECYXX.NRECYS, 3) +
        edit_I(RECYXX.NRECYT, 3) + "  " + edit_I(XDATX.NATS, 5) + edit_I(XDATX.NATL, 5) + edit_I(PEAKCT.NATREC, 5) +
        edit_I(XDATX.NAT, 5) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3));
}

}  // namespace

StageStep stage_after_next_cycle(int32_t NS, int32_t NRECYT, int32_t NATREC, int32_t NAT, int32_t NATL,
                                 int32_t NATS) {
    if (NS == 1) return {2, 1, true};
    if (NS == 2) {
        // Before any interpretation has counted atoms, or without atoms, the quotient is 0.
        const float F = NAT > 0 ? static_cast<float>(NATREC) / static_cast<float>(NAT) : 0.0f;
        // Count 1 always stays and count 4 always leaves. Example at count 2: NATREC = 30, NAT =
        // 40, NATL = 12 and NATS = 8 give F = 0.75, no condition holds, and the stage goes
        // straight to 4, passing over 3.
        const bool stay = NRECYT == 1 || (NATL <= 9 && NRECYT == 2) || (F <= 0.7f && NRECYT <= 3) ||
                          (NATS <= 5 && NRECYT <= 3);
        if (stay) return {2, NRECYT, false};
        return {4, 1, true};
    }
    if (NRECYT >= 3) return {NS + 1, 1, true};
    return {NS, NRECYT, false};
}

StageStep stage_after_record(int32_t NS, int32_t NRECYS, int32_t NRECYT, float R2X, int32_t NATL) {
    if (NRECYS <= 3 || (NRECYS == 4 && NRECYT <= 2)) return {NRECYS, NRECYT, false};
    // A high R2 or a small NATL holds the stage, each only up to its own count. Stage 5 at count 2
    // with R2X = 0.35 and NATL = 14 meets neither condition and goes on to 6.
    if ((NRECYS == 4 || NRECYS == 5) && ((R2X > 0.4f && NRECYT <= 4) || (NATL <= 10 && NRECYT <= 2))) {
        return {NRECYS, NRECYT, false};
    }
    int32_t next;
    // From stage 6 on every record moves the stage: 6, 8, 10, 12, then by twos up to 22, then 99.
    if (NS <= 5) {
        next = NRECYS + 1;
    } else if (NS <= 7) {
        next = 8;
    } else if (NS <= 9) {
        next = 10;
    } else if (NS <= 11) {
        next = 12;
    } else if (NS <= 20) {
        next = NS + 2;
    } else {
        next = 99;
    }
    // The count is 0 because the next key 0 call raises it to 1 before using it.
    return {next, 0, true};
}

int32_t model_kind(int32_t IZMAX, int32_t NAT, float PSQ, int32_t NATSYM) {
    int32_t kind = 2;
    // Kind 3 is tested last and overrides a heavy-atom start. With NATSYM = 10, seven atoms
    // already exceed the limit of 6.9999999 and give kind 3.
    if (IZMAX > 10 && NAT < 10) kind = 1;
    // The factor is the single-precision 0.7 (just below 0.7), the product exact.
    if (PSQ > 0.9f || static_cast<double>(NAT) > static_cast<double>(0.7f) * NATSYM) kind = 3;
    return kind;
}

int32_t final_set_kind(int32_t NAT, int32_t NATSYM) {
    // Exactly half counts as a large part: 20 atoms of 40 are not below 20, so the kind is 3.
    return static_cast<double>(NAT) < static_cast<double>(0.5f) * NATSYM ? 2 : 3;
}

// The weights favour the newest cycle and sum to the divisor, so a constant R2 is unchanged.
// Values 0.30, 0.33, 0.36 from newest to oldest give (1.50 + 1.32 + 1.08) / 12 = 0.325.
float smoothed_set_r2(int32_t n, int32_t NRSTAR, float r2_n, float r2_n1, float r2_n2) {
    if (n <= NRSTAR) return r2_n;
    if (n == NRSTAR + 1) return (4.0f * r2_n + 3.0f * r2_n1) / 7.0f;
    return (5.0f * r2_n + 4.0f * r2_n1 + 3.0f * r2_n2) / 12.0f;
}

bool drop_later_set(int32_t n, int32_t NRSTAR, float R2X, float R2LAST, float R2BES1, float best_at_n) {
    if (n == NRSTAR) return R2X - 0.05f > 1.3f * best_at_n;
    if (n == NRSTAR + 1) return R2LAST - 0.02f > 1.2f * R2BES1;
    if (n == NRSTAR + 2) return R2LAST > 1.1f * R2BES1;
    return R2LAST > R2BES1;
}

void NNRECY(int32_t KEY, const RoadAtStart& at_start) {
    NnrecyState& st = nnrecy_state;
    st.NCALL += 1;
    if (st.NCALL == 1) first_call(at_start);
    SYSTC.set(RunSwitch::NOFREE, true);
    // Taken before the switch, since the steps change RECYXX while the stage decisions and the
    // trace still need the values at entry.
    st.NS = RECYXX.NRECYS;
    st.NT = RECYXX.NRECYT;
    WR24();
    switch (KEY) {
        case -1:
            classify(at_start.at_final_expansion);
            return;
        case 1:
            record_cycle(at_start.set_under_expansion);
            return;
        case 5: {
            const int32_t natnoh = SYSTA.kstat(StatusWord::NATNOH);
            // Integer division rounds the tenth down: natnoh = 45 asks for 41 atoms, natnoh = 9
            // for all 9. An R2 below 0.25 is enough by itself.
            if (RECYXX.NRECYS < 4 && (PEAKCT.NATREC >= natnoh - natnoh / 10 || XDATX.R2X < 0.25f)) {
                RECYXX.NRECYS = 4;
                RECYXX.NRECYT = 0;
                cycle_record(5, false);
            }
            return;
        }
        case 99:
            // Recorded cycles step from stage 12 to 14, so by that route the stage test first
            // holds at 14; the cycle limit ends slower runs.
            if (RECYXX.NRECYS >= 13 || RECYXX.NRECYR >= 17) {
                RECYXX.NRECYS = 99;
                RECYXX.NRECYT = 1;
                end_recycling(at_start.set_under_expansion);
            }
            return;
        case 90:
            end_recycling(at_start.set_under_expansion);
            return;
        default:
            open_cycle(at_start.set_under_expansion);
            return;
    }
}

}  // namespace tormex
