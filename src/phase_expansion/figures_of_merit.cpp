#include "phase_expansion/figures_of_merit.hpp"

#include <algorithm>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/parity_groups.hpp"
#include "phase_expansion/solution_ranking.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/fstr.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr const char* kDafomsName = "DAFOMS";
constexpr int32_t kFewestWeakest = 10;   // a weakest list of this many or fewer gives no choice
constexpr int32_t kLastVokaState = 5;    // the solution-count message is written while the state is at most this
constexpr int32_t kWeakestPerLine = 10;  // weakest reflections per line of the extended listing
constexpr int32_t kRowsPerLine = 12;     // rows of slot 1 per line of the extended listing

void initialise(int32_t INCODE, float EL, int32_t IPH, FigureTables run) {
    DafomsState& S = run.S;
    DafopcRecord& T = run.T;
    S.FIRST = true;
    S.KBMAX = std::min(INCODE, kFomSlots);
    const bool expanded = run.settings.treat_as_p1;
    S.LAUEP = !expanded && run.crystal.ILAUE > 3;
    S.E1100 = EL;
    S.NREFL = IPH;
    if (S.NREFL > kFomReflections) KERROR("Reduce number of reflections to MAXADR (= 4000)", 0, kDafomsName);
    S.NNSYMM = expanded ? 1 : run.crystal.NSYMM;
    S.IICENT = expanded ? 1 : run.crystal.ICENT;
    S.IBEST = 1;
    S.IOLD = 1;
    S.IKEND = 0;
    S.IREF = 0;
    S.IRED = 0;
    T.ITAB25.fill(0);
    T.IREFN.fill(0);
    T.WEAKR.fill(0.0f);
    T.QEST.fill(0.0f);
    T.IWEAK.fill(0);
    T.IHKL.fill(0);
    T.ITAD.fill(0);
}

// Slot 1 closes when the second solution arrives: the reflection numbers packed into its phases
// come out, and the table of which row holds which reflection is built from them. IREF counts the
// rows of slot 1 as they are stored, so a first solution that ran past the table size (its open
// row count then starts again) still has all its rows unpacked.
void close_first_slot(FigureTables run) {
    const DafomsState& S = run.S;
    DafopcRecord& T = run.T;
    for (int32_t r = 1; r <= S.IREF; ++r) {
        const PhaseAndNumber unpacked = unpack_phase_and_number(T.ITAB25(kFomPhase, r, 1));
        const int32_t n = unpacked.number;
        T.ITAB25(kFomPhase, r, 1) = unpacked.phase;
        // Entries -1 and 0 must stay 0: a failed look-up maps to "not in the table".
        if (n >= 1 && n <= kFomReflections) T.itad(n) = r;
    }
}

void reflection_call(const TrialReflection& reflection, int32_t ILINK, FigureTables run) {
    const int32_t INCODE = reflection.packed_index;
    const float EL = reflection.E;
    const int32_t IPH = reflection.phase;
    const float WS = reflection.weight;
    const float E1 = reflection.E1;
    const int32_t IREFL = reflection.number;
    DafomsState& S = run.S;
    DafopcRecord& T = run.T;
    if (ILINK != S.IOLD) {
        if (S.IBEST == 1) close_first_slot(run);
        S.IBEST += 1;
        if (S.IBEST <= S.KBMAX) {
            S.IKEND = 0;
            S.IOLD = ILINK;
        } else {
            int32_t& state = S.state;
            if (state <= kLastVokaState) {
                state += 1;
                aux("");
                aux(" VOKA error ... after quartet problems");
                aux("");
            }
            S.IOLD += 1;
            S.IKEND = 0;
            return;
        }
    }
    if (S.IKEND >= kFomRows) return;
    if (S.IKEND >= S.NREFL) {
        listing(" too many symbols. Scaling error ?? Try to go on");
        S.IOLD += 1;
        S.IKEND = 0;
        return;
    }
    // The callers never deliver more than 25 distinct solutions; a slot past the table is not kept.
    if (S.IBEST > kFomSlots) return;
    S.IKEND += 1;
    const int32_t r = S.IKEND;
    const int32_t s = S.IBEST;
    T.ITAB25(kFomPackedIndex, r, s) = INCODE;
    T.ITAB25(kFomE, r, s) = fom_thousandths(EL);
    T.ITAB25(kFomWeight, r, s) = fom_thousandths(WS);
    T.ITAB25(kFomPhase, r, s) = IPH;
    T.IREFN(r, s) = IREFL;
    if (s == 1) {
        S.IREF = r;
        T.ITAB25(kFomPhase, r, 1) = pack_phase_and_number(IPH, IREFL);
        if (S.IRED < kStrongest && E1 > S.E1100) {
            S.IRED += 1;
            T.ITAB25(kFomE, r, 1) = -T.ITAB25(kFomE, r, 1);
        }
    }
}

// The open slot is refilled from row 1 by the next solution. Its rows forget their reflections,
// so that rows the next solution does not reach again are not taken for rows of slot 1.
void discard_call(FigureTables run) {
    DafomsState& S = run.S;
    if (S.IBEST >= 1 && S.IBEST <= kFomSlots) {
        for (int32_t r = 1; r <= kFomRows; ++r) run.T.IREFN(r, S.IBEST) = 0;
    }
    S.IOLD += 1;
    S.IKEND = 0;
}

void header_lines(const DafomsState& S) {
    listing(" Psi0 FOM and negative quartet FOM:");
    aux("");
    aux(" Psi0 FOM and negative quartet FOM:");
    aux(" Number of reflections stored in table:  " + edit_I(S.IREF, 4));
    aux(" Number of reflections in reduced table: " + edit_I(S.IRED, 4) + "  (= strongest refl.)");
}

// The next record of E100, also kept as the last input record; the file was left open behind its
// header by the input stage. A file that ends here, or a field that is not a number, is damage the
// run cannot go on with.
FStr<80> read_e100_record(const GelmorUnits& units) {
    std::string record;
    if (!Units::instance().read_record(units.e100, record)) {
        KERROR("Error reading E100 file", 0, kDafomsName);
    }
    keep_as_last_record(record);
    return FStr<80>(record);
}

// The count record and the weakest reflections with their parity codes. False when the list is
// too short to choose by (a blank count, as with "END" in place of the list, counts 0).
bool read_weakest(FigureTables run) {
    DafomsState& S = run.S;
    DafopcRecord& T = run.T;
    const bool extended = run.settings.extended_print;
    const FStr<80> head = read_e100_record(run.settings.units);
    if (extended) aux(head.view());
    int count = 0;
    if (!read_I(columns(head.view(), 6, 8), count)) KERROR("Error reading E100 file", 0, kDafomsName);
    S.N100 = count;
    if (S.N100 <= kFewestWeakest) return false;
    S.N100 = std::min(S.N100, kWeakest);
    for (int32_t i = 1; i <= S.N100; ++i) {
        const FStr<80> record = read_e100_record(run.settings.units);
        const std::string_view rec = record.view();
        for (int c = 1; c <= 3; ++c) {
            int v = 0;
            if (!read_I(columns(rec, 4 * c - 3, 4 * c), v)) KERROR("Error reading E100 file", 0, kDafomsName);
            T.IWEAK(c, i) = v;
            T.IHKL(c) = v;
        }
        // Data expanded to P1 pair by the eight triclinic parity groups, as the origin stage groups
        // them: a higher class's merged groups would let the quartet search pair reflections
        // whose half-sum is no reflection.
        T.IWEAK(4, i) = IGROUP(T.IHKL, run.settings.treat_as_p1 ? 1 : run.crystal.ILAUE, run.crystal.IUNIQ) - 1;
    }
    return true;
}

void extended_listing(FigureTables run) {
    const DiftaRecord& DIFTA = run.DIFTA;
    const DafomsState& S = run.S;
    DafopcRecord& T = run.T;
    aux("    (G = parity group)");
    aux("   H  K  L G");
    std::string line;
    for (int32_t i = 1; i <= S.N100; ++i) {
        line += " " + edit_I(T.IWEAK(1, i), 3) + edit_I(T.IWEAK(2, i), 3) + edit_I(T.IWEAK(3, i), 3) +
                edit_I(T.IWEAK(4, i), 2);
        if (i % kWeakestPerLine == 0 || i == S.N100) {
            aux(line);
            line.clear();
        }
    }
    aux(" The table of " + edit_I(S.IREF, 4) + " reflections is reduced to" + edit_I(S.IRED, 4) +
        " strongest reflections (min E1 = " + edit_F(S.E1100, 5, 3) + ")");
    aux(" The " + edit_I(S.IREF, 4) + " strongest reflections:");
    aux("   No   H  K  L");
    for (int32_t r = 1; r <= S.IREF; ++r) {
        if ((r - 1) % kRowsPerLine == 0) line = edit_I(r, 5);
        XUNPAK(DIFTA, T.ITAB25(kFomPackedIndex, r, 1), T.IHKL);
        line += " " + edit_I(T.IHKL(1), 3) + edit_I(T.IHKL(2), 3) + edit_I(T.IHKL(3), 3);
        if (r % kRowsPerLine == 0 || r == S.IREF) aux(line);
    }
}

// The best slot, or 0 when no choice could be made.
int32_t final_call(FigureTables run) {
    int32_t ILINK = 0;
    DafomsState& S = run.S;
    DafopcRecord& T = run.T;
    // The last slot counts when it holds a row: a slot filled up to the table size keeps its rows
    // although its open row count started again, a discarded one has forgotten them.
    if (S.IBEST >= 1 && (S.IBEST > kFomSlots || T.IREFN(1, S.IBEST) == 0)) S.IBEST -= 1;
    S.IBEST = std::min(S.IBEST, kFomSlots);
    header_lines(S);
    if (S.IBEST == 1) return 1;
    if (!read_weakest(run)) return ILINK;
    if (run.settings.extended_print) extended_listing(run);
    T.ICODEH.fill(0);
    const int32_t NREL = psi0_stage(run.DIFTA, run.crystal, T, S);
    const int32_t NEGQ = negative_quartet_stage(run.DIFTA, run.crystal, T, S);
    if (NEGQ < kFewestQuartets) {
        if (!S.PSIZ) return ILINK;
        for (int32_t j = 1; j <= S.IBEST; ++j) T.Q1SOL(j) = 0.0f;
    }
    T.IPQSOL(1) = NREL;
    T.IPQSOL(2) = NEGQ;
    COMFOM(run.DIFTB, T.P1SOL, T.Q1SOL, T.IPQSOL, S.IBEST);
    ILINK = T.IPQSOL(1);
    aux(" Combined FOM: best solution is solution No. " + edit_I(ILINK, 3));
    S.FIRST = false;
    return ILINK;
}

// A call inside the pass finds it opened.
void require_open_pass(const DafomsState& S, const char* call) {
    if (S.state == 0 || !S.FIRST) throw InternalError(std::string("DAFOMS: ") + call + " before the pass was opened");
}

}  // namespace

void open_figures_of_merit(int32_t most_solutions, float E1_strongest, int32_t reflections, FigureTables run) {
    DafomsState& S = run.S;
    if (S.state == 0) S.state = 1;
    initialise(most_solutions, E1_strongest, reflections, run);
}

void take_trial_reflection(const TrialReflection& reflection, int32_t solution, FigureTables run) {
    require_open_pass(run.S, "a trial reflection");
    reflection_call(reflection, solution, run);
}

void discard_trial(FigureTables run) {
    require_open_pass(run.S, "a discard");
    discard_call(run);
}

int32_t choose_solution(FigureTables run) {
    require_open_pass(run.S, "the final call");
    return final_call(run);
}

}  // namespace tormex
