#include "phase_expansion/numeric_phases.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "phase_expansion/bindop_file.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/line_printer.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/reference_phase.hpp"
#include "phase_expansion/sign_routines.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symbol_relations.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "phase_expansion/trial_store.hpp"
#include "runtime/angles.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// A store strength at or above this marks a symbol's own entry.
constexpr int32_t kOwnEntryStrength = 32766;
constexpr int32_t kTableItemLength = 25;
constexpr int32_t kTableItemsPerLine = 5;

// Marks after the phase in the table: not accepted, special, in the new basic set, both.
const char* const kMarks[4] = {". ", "S ", "* ", "*S"};

// The values of one reflection that the pass reads from BINDOP.
struct DopItem {
    FArray<int32_t, 3> IHKL;
    float E1 = 0.0f;
    float E2 = 0.0f;
    int32_t IP1 = 0;  // 1..360
    float W1 = 0.0f;
    int32_t IT = 0;
    int32_t IREST = 0;
};

DopItem take_item(const BindopItem& item) {
    DopItem d;
    for (int32_t i = 1; i <= 3; ++i) d.IHKL(i) = NINT(item.index(i));
    d.E1 = item.E1();
    d.E2 = item.E2();
    d.IP1 = NINT(item.P1());
    if (d.IP1 <= 0) d.IP1 += 360;
    d.W1 = item.W1();
    d.IT = INT(item.IT());
    d.IREST = NINT(item.PHREST());
    return d;
}

// The single-letter entries of one chain summed as vectors: the strength s of each (a symbol's
// own entry counts EB and takes the phase of its record) along the phase with the values put in.
struct ChainSum {
    float AEE = 0.0f;
    float BEE = 0.0f;
    int32_t LIBS = 0;  // single-letter entries
    float EEESUM = 0.0f;  // their summed strengths
};

ChainSum sum_chain(const DiftbRecord& DIFTB, int32_t head, int32_t own_phase, FSpan2<const int32_t> ISOL, float EB) {
    const DiftbRecord& S = DIFTB;
    const SincosRecord& T = SINCOS;
    ChainSum c;
    int32_t J = head * S.INCA5;
    for (;;) {
        const auto entry = store_entry(S, J);
        int32_t p = entry.phase();
        float s = static_cast<float>(entry.agreement());
        if (entry.agreement() >= kOwnEntryStrength) {
            s = EB;
            p = own_phase;
        }
        const int32_t code = entry.code();
        // A letter without a value (the analysis found no relation at all) says nothing.
        if (std::abs(code) <= S.JSYMB && ISOL(std::abs(code), 1) != kNoSymbolValue) {
            p = entry_phase(p, code, ISOL);
            c.AEE += T.scaled_cosine(s, p);
            c.BEE += T.scaled_sine(s, p);
            c.LIBS += 1;
            c.EEESUM += s;
        }
        int32_t next = 0;
        if (IITAB5(S, J, next) == 0) break;
        J = next;
    }
    return c;
}

// The symbolic vector joined with the phase of the partial structure: W1 r along IP1, where r is
// the modulus of the symbolic vector, scaled by 2 / IDC3^2 for a general reflection that is not
// of the starting set; the sum is divided by 10. Leaves AEE, BEE, EEE, IPHS and WS in R.
void combine(EpwcoRecord& R, float AEE, float BEE, bool scaled, int32_t IDC3, float E000R) {
    const SincosRecord& T = SINCOS;
    const float r = std::sqrt(AEE * AEE + BEE * BEE);
    float WW = R.W1 / 1000.0f;
    if (scaled) WW = 2.0f * WW / static_cast<float>(IDC3 * IDC3);
    AEE = (AEE + WW * r * static_cast<float>(T.cosine_thousandths(R.IP1))) / 10.0f;
    BEE = (BEE + WW * r * static_cast<float>(T.sine_thousandths(R.IP1))) / 10.0f;
    R.EEE = std::sqrt(AEE * AEE + BEE * BEE);
    // No direction at all: the phase comes out on the real axis.
    if (R.EEE < 0.001f) AEE = 0.1f;
    float PHS = std::atan2(BEE, AEE) * kSymbolDegreesPerRadian;
    if (PHS < 0.0f) PHS += 360.0f;
    R.IPHS = INT(PHS + 0.5f);
    const float th = std::tanh(R.EEE / E000R);
    R.WS = th * th;
}

void print_heading(float ESTAR1, int32_t IDC) {
    aux(" Results from TORMEX.Special (end of GELMOR cycle 0), max. 300 refl. printed");
    aux("");
    aux(" * = accepted for basic set:  W1.gt.0.16, EL.gt." + edit_F(ESTAR1, 4, 2));
    if (IDC != 4) aux(" S = special reflection (two possible phase values)");
    aux("");
}

std::string table_item(const FArray<int32_t, 3>& h, float EL, int32_t IPHS, int32_t LET, float WS) {
    return " " + edit_I(h(1), 3) + edit_I(h(2), 3) + edit_I(h(3), 3) + edit_F(EL, 5, 2) + edit_I(IPHS, 4) +
           kMarks[LET - 1] + edit_F(WS, 4, 2);
}

void report_counts(const FArray<int32_t, 4>& ITYP) {
    aux("");
    aux(" Number of refl. without symbolic phase: " + edit_I(ITYP(1), 11));
    aux(" Number of refl. without single-letter phase: " + edit_I(ITYP(2), 6));
    aux(" Number of refl. with N single-letter phases: " + edit_I(ITYP(3), 6));
    const float average = static_cast<float>(ITYP(4)) / static_cast<float>(std::max(ITYP(3), 1));
    aux(" (N = 1 or more,  average N =  " + edit_F(average, 5, 2) + " )");
}

// The reference values of one reflection from its BINDOP item, which its numeric phase starts from:
// E1 (also EL), E2, the phase IP1 (also the estimate), W1 (also the weight), IT and IREST.
void take_reference(const DopItem& d, EpwcoRecord& R) {
    R.E1 = d.E1;
    R.E2 = d.E2;
    R.IP1 = d.IP1;
    R.W1 = d.W1;
    R.IT = d.IT;
    R.IREST = d.IREST;
    R.EL = d.E1;
    R.WS = d.W1;
    R.IPHS = d.IP1;
}

// What the chains of symbolic phases are valued with in one pass: the store of the chains, the
// values of the symbols (ISOL), the strength EB of a symbol's own entry and E000R.
struct ChainValuation {
    const DiftbRecord* DIFTB = nullptr;
    FSpan2<const int32_t> values;
    float EB = 0.0f;
    float E000R = 0.0f;
};

// What the numeric phase of one reflection adds to the sums of its pass: its kind (1 no symbolic
// phase, 2 no single-letter phase, 3 single-letter phases), and for kind 3 the number of its
// single-letter entries and their summed strengths.
struct NumericPhaseOutcome {
    int32_t kind = 1;
    int32_t letters = 0;
    float strength = 0.0f;
};

// The numeric phase of the record at base K from its chain of symbolic phases, joined with the
// phase of the partial structure and settled by EPW in R (for kind 3; R.EEE is then the
// reliability of the result).
NumericPhaseOutcome numeric_phase_of(const DiftaRecord& D, int32_t K, const ChainValuation& v, EpwcoRecord& R) {
    NumericPhaseOutcome o;
    const auto row = symbolic_row(D, K);
    const int32_t head = row.chain_head();
    if (head <= 0) return o;
    const ChainSum c = sum_chain(*v.DIFTB, head, row.phase(), v.values, v.EB);
    o.kind = 2;
    if (c.LIBS <= 0) return o;
    o.kind = 3;
    o.letters = c.LIBS;
    o.strength = c.EEESUM;
    // The starting set keeps the full weight of its partial-structure phase.
    const bool starting_set = row.in_starting_set();
    combine(R, c.AEE, c.BEE, !starting_set && R.IT == 1, D.IDC3, v.E000R);
    reconcile_phase(R, v.E000R);
    R.WS = std::max(R.WS, R.W1);
    return o;
}

// The trial's consistency (CONS2 before it is made relative), in thousandths:
//   C1EE = 10 sum alpha / sum B
// alpha the reliability of each combined phase, B the strengths of the single-letter entries of
// the chains that were summed; no such entry leaves the divisor 1.
int32_t trial_consistency(float EEESUM, float AB1SUM) {
    if (EEESUM < 0.0001f) EEESUM = 1.0f;
    const float C1EE = 10.0f * AB1SUM / EEESUM;
    return NINT(1000.0f * C1EE);
}

}  // namespace

int32_t entry_phase(int32_t numeric, int32_t code, FSpan2<const int32_t> ISOL) {
    const int32_t value = ISOL(std::abs(code), 1);
    return phase_in_table_range(code > 0 ? numeric + value : numeric - value);
}

namespace {

// What the steps of one numeric-phase pass hand on to each other.
struct NumericPassWork {
    bool trial = false;        // a trial of the sign analysis: its phases go to the trial store
    bool print = false;        // the table of the pass is printed
    float E000R = 0.0f;
    ItemFileReader bindop;      // BINDOP, read here from its start
    TrialPhaseStore* store = nullptr;  // the store of the trials (a trial pass only)
    TrialStoreCalls calls{};    // the trial store's calls
    ChainValuation valuation;   // what the chains are valued with
    float EB = 0.0f;           // strength of a symbol's own entry
    int32_t ISW = 0;           // 1: nothing more is appended to the working list
    int32_t IREFL = 0;         // reflections read from BINDOP
    int32_t NLINPR = 0;        // items of the table printed
    ItemTable table;           // the printed table of the pass
    FArray<int32_t, 4> ITYP{};  // reflections of each kind (1..3), single-letter phases (4)
    float EEESUM = 0.0f;
    float AB1SUM = 0.0f;
    EpwcoRecord R;
};

// Opening: the sums of the pass, the emptied working list, BINDOP and the heading of the table.
void open_numeric_pass(DiftaRecord& D, NumericPassWork& w, int32_t bindop_unit) {
    WR24();
    D.E2AG_sum(7) = 0.0f;
    D.E2CG_sum(7) = 0.0f;
    D.ESTAR1 = D.ESTART(1) + 0.1f;
    // The working list is emptied in every pass; a trial pass appends nothing to it.
    D.ISTO4 = D.MARKA4;
    w.ISW = w.trial ? 1 : 0;
    w.EB = 100.0f * w.E000R;
    w.valuation.EB = w.EB;

    w.bindop = open_bindop(bindop_unit);

    if (w.print) {
        print_heading(D.ESTAR1, D.IDC);
        start_item_table(w.table, " ", "  H  K  L  EL   PL   WS  ", kTableItemsPerLine, kTableItemLength);
    }
}

// One record at base K with its BINDOP item d: the numeric phase, into the record (or the trial
// store), the working list and the table.
void numeric_record(DiftaRecord& D, NumericPassWork& w, int32_t K, const DopItem& d, int32_t& ILINK,
                    SolutionTables parts) {
    TrialPhaseStore* store = w.store;
    const TrialStoreCalls& calls = w.calls;
    EpwcoRecord& R = w.R;
    int32_t LET = 1;
    take_reference(d, R);
    const NumericPhaseOutcome outcome = numeric_phase_of(D, K, w.valuation, R);
    const int32_t KEY = outcome.kind;
    if (KEY == 3) {
        w.ITYP(4) += outcome.letters;
        w.EEESUM += outcome.strength;
        w.AB1SUM += R.EEE;
    }
    if (R.IT == 1) {
        D.E2AG_sum(7) += R.EL * R.EL;
    } else {
        D.E2CG_sum(7) += R.EL * R.EL;
    }
    const WorkingRow row = working_row(D, K);
    if (w.trial) {
        take_trial_phase(*store, ILINK, R.IPHS);
    } else {
        row.weighted_e() = to_word(weighted_hundredths_half_up(R.WS, R.EL), parts.clamps);
        row.phase() = to_word(R.IPHS, parts.clamps);
        row.e1_code() = to_word(hundredths_half_up(R.EL), parts.clamps);
    }
    w.ITYP(KEY) += 1;

    if (R.WS >= kBasicSetWeight && R.EL >= D.ESTAR1 && w.ISW != 1) {
        if (D.ISTO4 + D.INCA4 + 4 > kItabWords) {
            listing(" ******** WARNING: the basic set is not complete");
            w.ISW = 1;
        } else {
            IITAB4(D, d.IHKL, K, parts.clamps);
            LET += 2;
        }
    }
    if (w.trial) {
        calls.reflection(TrialReflection{row.packed_index(), R.EL, R.IPHS, R.WS, d.E1, w.IREFL}, ILINK, parts.figures());
    } else {
        // The symbolic words give way to the triplet sums of the tangent cycles, from 0.
        const TripletRow sums = triplet_row(D, K);
        sums.cos_sum() = 0;
        sums.sin_sum() = 0;
        sums.weight_sum() = 0;
    }

    if (w.print) {
        if (D.IDC != 4 && R.IT != 1) LET += 1;
        if (w.NLINPR < kMaxListedReflections) {
            w.NLINPR += 1;
            LINPRX_add(w.table, table_item(d.IHKL, R.EL, R.IPHS, LET, R.WS));
        }
    }
}

// Closing: <E**2> of the pass over the whole data set, then the trial's consistency and its end
// in the trial store, or the counts and the new basic set.
void close_numeric_pass(DiftaRecord& D, NumericPassWork& w, FSpan2<int32_t> ISOL, int32_t& ILINK,
                        SolutionTables parts) {
    TrialPhaseStore* store = w.store;
    const TrialStoreCalls& calls = w.calls;
    if (w.print) LINPRX_finish(w.table);
    report_clamped_words(parts.clamps, "XXLINK");

    D.E2AG_mean(7) = (D.E2AG_sum(7) + D.E2ALE) / static_cast<float>(std::max(D.NGN, 1));
    D.E2CG_mean(7) = (D.E2CG_sum(7) + D.E2CLE) / static_cast<float>(std::max(D.NSP, 1));

    if (w.trial) {
        ISOL(1, 2) = trial_consistency(w.EEESUM, w.AB1SUM);
        ILINK = end_trial(*store, calls, parts.figures());
        return;
    }

    report_counts(w.ITYP);
    D.MAXA4 = kItabWords - D.INCA4;
    D.basic_set_size = (D.ISTO4 - D.MARKA4) / D.INCA4;
    aux("");
    aux(" Number of refl. in new basic set: " + edit_I(D.basic_set_size, 5));
}

}  // namespace

void numeric_phase_pass(FSpan2<int32_t> ISOL, int32_t& ILINK, TrialPhaseStore* store, const TrialStoreCalls& calls,
                        SolutionTables parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    const bool trial = ILINK != 0;
    if (trial && store == nullptr) throw InternalError("XXLINK: trial " + std::to_string(ILINK) + " without a trial store");
    DiftaRecord& D = DIFTA;
    NumericPassWork w;
    w.trial = trial;
    w.print = !trial && parts.settings.extended_print;
    w.E000R = parts.settings.E000R;
    w.store = store;
    w.calls = calls;
    w.valuation.DIFTB = &parts.DIFTB;
    w.valuation.values = ISOL;
    w.valuation.E000R = w.E000R;
    open_numeric_pass(D, w, parts.settings.units.bindop);

    BindopItem item;
    for (int32_t K = D.MCT; D.record_words > 0 ? K <= D.NCT : K >= D.NCT; K += D.record_words) {
        if (!w.bindop.next(item.values)) break;
        w.IREFL += 1;
        const DopItem d = take_item(item);
        // A trial is judged by the reflections above E1MIN only; the others keep their numbers.
        if (trial && d.E1 <= D.E1MIN) continue;
        numeric_record(D, w, K, d, ILINK, parts);
    }
    close_numeric_pass(D, w, ISOL, ILINK, parts);
}

void XXLINK(FSpan2<int32_t> ISOL, int32_t& ILINK, SolutionTables parts) {
    numeric_phase_pass(ISOL, ILINK, nullptr, TrialStoreCalls{&take_trial_reflection, &discard_trial}, parts);
}

void trial_pass(FSpan2<int32_t> ISOL, int32_t& ILINK, TrialPhaseStore& store, SolutionTables parts) {
    numeric_phase_pass(ISOL, ILINK, &store, TrialStoreCalls{&take_trial_reflection, &discard_trial}, parts);
}

}  // namespace tormex
