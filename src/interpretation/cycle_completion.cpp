// The new atom list of a Fourier cycle: the remaining peaks appended with a tentative element
// from the cell contents and the peak order, the secondary atoms of the foregoing cycle merged
// among them, the report on those atoms, the statistics and recycling bookkeeping of the cycle,
// and its close (the next step, the peak list, the caps on the list).
#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/next_cycle_control.hpp"
#include "calculation/recycling_history.hpp"
#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/keyword_values.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {
// A cycle that found no new atom keeps the input model as it came, and the recycling ends.
void keep_input_model_without_atoms(TorbfWork& w) {
    listing(" No peak high enough for an atom: input model kept, recycling ends.");
    aux(" No peak high enough for an atom: input model kept, recycling ends.");
    w.ended_empty = true;
    XDATX.NAT = w.input_nat;
    for (int32_t I = 1; I <= w.input_nat; ++I) {
        copy_site_between(w.input_xyz, I, ATOMX.ATXYZ, I);
        ATOMX.IZAT(I) = w.input_iz(I);
        ATNAMA.ATNAME(I) = w.input_names(I);
    }
    // The table follows the restored rows: loaded again from their slots 6 to 10, which hold the
    // file's values, as at the start of the cycle.
    cycle_atom_values.load_from_sites(ATOMX.ATXYZ, 1, w.input_nat);
    SEARDA.NATSN = w.input_nat;
    SEARDA.NATREC = w.input_nat;
    end_recycling_with_model(w);
}

// The course of the type assignment over the new atoms.
struct TypeAssignment {
    int32_t NTYPEZ = 1;  // types with an element symbol; the last takes all atoms beyond the cell contents
    bool ren98 = false;
    int32_t L = 0;       // the current type: the first that still lacks atoms
    int32_t LH = 0;      // strong peaks that may still be named after the type before hydrogen
    int32_t NATXX = 0;   // hydrogen atoms still allowed once the last type is reached
};

// Quotas of the cell-content types: the atoms each still lacks in the cell, an overdraft carried
// into the next type; and where the assignment starts.
TypeAssignment open_type_quotas(TorbfWork& w) {
    TypeAssignment a;
    a.ren98 = SYSTC.on(RunSwitch::REN98);
    a.NTYPEZ = std::clamp(SYSTA.key(KeyWord::NTYPEZ), 1, 10);
    const int32_t NTYPEZ = a.NTYPEZ;
    for (int N = 1; N <= 10; ++N) w.LCELTY(N) = 0;
    w.LCELTY(NTYPEZ) = 9999;
    if (SYSTC.on(RunSwitch::NOFREE) || a.ren98) {
        for (int N = 1; N <= 10; ++N) TORBFA.NCELIN(N) = 0;
    }
    int32_t L = 0;
    for (int32_t N = 1; N <= NTYPEZ; ++N) {
        w.LCELTY(N) += TORBFA.NCELTY(N) - TORBFA.NCELIN(N);
        if (w.LCELTY(N) < 0) {
            if (N < 10) w.LCELTY(N + 1) += w.LCELTY(N);
            w.LCELTY(N) = 0;
        }
        if (w.LCELTY(N) > 0 && L == 0) L = N;
    }
    a.L = L == 0 ? NTYPEZ : L;
    // When the last type is hydrogen, the first three strong peaks that reach it are still named
    // after the type before: so strong a peak is more likely a heavier atom than hydrogen.
    a.LH = (TORBFB.ACELTY(NTYPEZ) == "H " && NTYPEZ > 1) ? 3 : 0;
    // Hydrogen atoms allowed past the last type: no limit to speak of when the number of peaks
    // was set in advance (NPIC = NATX), else one for every seven atoms the list may hold beyond
    // the original input, plus three, and at least five.
    const int32_t NPC = SEARDA.NPIC - SEARDA.NATX;
    a.NATXX = NPC == 0 ? 99 : std::max((SEARDA.NATX - XDATX.NATS) / 7 + 3, 5);
    return a;
}

// The remaining peaks behind the kept original atoms, highest first, while their integrated
// height reaches 50; each carries its peak number until it is typed. The list is cut to the atoms
// to be considered.
void append_remaining_peaks(const TorbfWork& w, float ZSCAL) {
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    CycleAtomValues& cycle = cycle_atom_values;
    XDATX.NAT = SEARDA.NATSN;
    for (int32_t J = 1; J <= SEARDA.NPIC; ++J) {
        const float h = peaks.value(J);
        if (h <= 0.1f) continue;  // used up or negligible
        const float PEAKI = h * h * ZSCAL;
        if (PEAKI < 50.0f) break;
        if (XDATX.NAT >= kMaxAtoms) break;
        const int32_t I = ++XDATX.NAT;
        atoms.set_position(I, peaks.position(J));
        atoms.occupancy(I) = 1.0f;
        atoms.clear_displacement(I);
        cycle.clear_row(I);
        atoms.b(I) = w.XBTEMP(J);
        cycle.height(I) = h;
        cycle.integral(I) = PEAKI;
        cycle.peak_index(I) = static_cast<float>(J);
    }
    if (XDATX.NAT > SEARDA.NATX) XDATX.NAT = std::max(SEARDA.NATX, 0);
}

// The type the quotas give new atom I, whose site puts LIOCC atoms in the cell, and the atom's
// name; a strong peak (integrated height above 200) in the hydrogen range is named after the type
// before while LH lasts. Returns the type.
int32_t name_new_atom(TorbfWork& w, int32_t I, int32_t LIOCC, TypeAssignment& a) {
    // A type is not filled past the atoms it still lacks: a peak whose site holds more atoms in
    // the cell than its type has left takes the next type that can hold them (a general position
    // of I-43d takes 48 atoms, where the last 16 Cl would have made 48).
    const int32_t LT = type_for_site(w.LCELTY, a.L, a.NTYPEZ, LIOCC);
    int32_t LLL = LT;
    if (cycle_atom_values.integral(I) > 200.0f && a.LH > 0 && LT == a.NTYPEZ) {
        LLL = LT - 1;
        --a.LH;
    }
    ATN4CN(TORBFB.ACELTY(LLL), I, I - 1, ATNAMA.ATNAME, kMaxAtoms, ATNAMA.ATNAME(I));
    return LT;
}

// New atom I takes type LT, and EXPEAK corrects it against the peak height; its row of Table 307
// follows. A peak that carries a secondary atom of the foregoing cycle merges that atom here and
// the new atom keeps its B; a fresh one gets the B of new atoms.
void type_new_atom(TorbfWork& w, int32_t I, int32_t LT, bool ren98, const InterpretationServices& services,
                   const CycleView& o) {
    const AtomSites atoms = ATOMX.ATXYZ;
    const ConstPeakList peaks = ATOMX.ATX4;
    CycleAtomValues& cycle = cycle_atom_values;
    const int32_t J = NINT(cycle.peak_index(I));
    cycle.peak_index(I) = 0.0f;
    // A peak that is the mate of a secondary atom N of the foregoing cycle carries that atom.
    const PeakPartner partner = peak_partner(o, J);
    int32_t KEY = partner.is_mate() ? 2 : 3;
    if (ren98) KEY = 4;
    ATOMX.IZAT(I) = TORBFA.NCELLZ(LT);
    cycle.type(I) = static_cast<float>(LT);
    int32_t IZOLD = 0;
    services.EXPEAK(KEY, I, I - 1, IZOLD);
    if (IZOLD != 0) ++w.IRECY(5);
    if (partner.is_mate()) {
        const int32_t N = partner.atom();
        set_mate(o, N, MateCode::merged);
        const Fractional p = peaks.position(J);
        aux(table307_row(I, ATNAMA.ATNAME(I), J, cycle.integral(I), p(1), p(2), p(3), o.mate_distances(N),
                         o.mate_shifts(N), N, w.ATNAMX(N)));
        if (RECYXX.NRECYR > 2 && ATNAMA.ATNAME(I)(1) != w.ATNAMX(N)(1)) {
            int32_t NLET = 0, IZ = 0;
            ATCHK(ATNAMA.ATNAME(I), NLET, IZ);
            ATCHK(w.ATNAMX(N), NLET, IZ);
        }
    } else {
        aux(table307_row(I, ATNAMA.ATNAME(I), J, cycle.integral(I)));
        atoms.b(I) = XDATX.BR;
    }
}

// New atom I, of type LT with LIOCC positions in the cell, drawn from the quotas. Once the last
// type is reached the hydrogen atoms are counted against NATXX: true when the list ends at I.
bool draw_from_quota(TorbfWork& w, int32_t I, int32_t LT, int32_t LIOCC, TypeAssignment& a) {
    cycle_atom_values.images(I) = static_cast<float>(LIOCC);
    w.LCELTY(LT) -= LIOCC;
    if (ATOMX.IZAT(I) != 1) ++w.NATNOH;
    // An overdraft is carried into the next type; the assignment never moves past the last.
    int32_t& L = a.L;
    while (w.LCELTY(L) <= 0 && L < a.NTYPEZ) {
        ++L;
        w.LCELTY(L) += w.LCELTY(L - 1);
    }
    if (L < a.NTYPEZ) return false;
    // The last type still lacks atoms of its cell contents and the input holds some: no limit.
    if (w.LCELTY(L) > 9999 && TORBFA.NCELIN(L) > 0) return false;
    if (ATOMX.IZAT(I) > 1) return false;
    --a.NATXX;
    return a.NATXX == 0;
}

}  // namespace

void torbf_new_atoms(TorbfWork& w, float ZSCAL, const InterpretationServices& services) {
    const CycleView o;
    TypeAssignment a = open_type_quotas(w);
    append_remaining_peaks(w, ZSCAL);
    if (XDATX.NAT == 0) {
        keep_input_model_without_atoms(w);
        return;
    }
    // Type, name and multiplicity of every new atom, until the hydrogen atoms run out.
    w.NATNOH = SEARDA.NATSN;
    const int32_t last = XDATX.NAT;
    for (int32_t I = SEARDA.NATSN + 1; I <= last; ++I) {
        FArray<int32_t, 1> IOCC;
        ATOMOC(0, FSpan2<float>(ATOMX.ATXYZ.col(I), 10), IOCC, 1);
        const int32_t LIOCC = CRYSA.IMULT / std::max(IOCC(1), 1);
        const int32_t LT = name_new_atom(w, I, LIOCC, a);
        type_new_atom(w, I, LT, a.ren98, services, o);
        if (draw_from_quota(w, I, LT, LIOCC, a)) {
            XDATX.NAT = I;
            break;
        }
    }
}

void torbf_secondary_report(TorbfWork& w) {
    const CycleView o;
    const int32_t n = w.MSGT - w.MSGS;
    if (n > 0) {
        listing("");
        listing(" Of the atoms tentatively added in the forgoing cycle");
        listing(edit_I(n, 5) + " were found at distances larger than 0.23 Angstrom.");
    }
    if (XDATX.NATS >= SEARDA.NATIN) return;
    int32_t m = 0;
    for (int32_t I = XDATX.NATS + 1; I <= SEARDA.NATIN; ++I) {
        const MateWord mate = mate_of(o, I);
        if (mate.is(MateCode::none) || mate.has_mate()) ++m;
    }
    if (m == 0) return;
    listing(" Of the atoms tentatively added in the forgoing cycle");
    listing(edit_I(m, 5) + " is(are) left out: no mate found or too weak to use.");
    aux("");
    aux(" Of the atoms tentatively added in the forgoing cycle");
    aux(" some were found at distances > 0.23 angstrom, and/or");
    aux(" some are left out: no mate found or too weak to use:");
    aux("");
    // The heading names the column by the atom-list slot the integral was once kept in; it is the
    // listing's text, kept as it stands.
    aux(" old No.  old name   PEAK  ATXYZ(8,I)  ATX4(4,J)");
    const PeakList peaks = ATOMX.ATX4;
    for (int32_t I = XDATX.NATS + 1; I <= SEARDA.NATIN; ++I) {
        const MateWord mate = mate_of(o, I);
        if (!(mate.is(MateCode::none) || mate.has_mate())) continue;
        std::string row = edit_I(I, 8) + edit_X(4) + w.ATNAMX(I).str();
        if (mate.has_mate()) {
            const int32_t J = mate.peak();
            // Stale read, kept: row I holds new atom I by now, not the secondary input atom I.
            row += edit_I(J, 7) + edit_X(4) + edit_F(cycle_atom_values.integral(I), 6, 0) +
                   edit_F(peaks.value(J), 13, 5);
        }
        aux(row);
    }
}

void torbf_statistics(TorbfWork& w) {
    const int32_t NAT = XDATX.NAT;
    CycleAtomValues& cycle = cycle_atom_values;
    w.IRECY(6) = w.NQQQ;
    // NAT is at least 1 here: a cycle without a new atom ended before.
    if (NAT > 0) {
        w.IRECY(8) = (w.IRECYD * 15) / NAT;
        const int32_t v = INT((cycle.integral(NAT) - 70.0f) / 50.0f);
        if (v > 0) w.IRECY(7) = v;
    }
    w.IRECYS = 0;
    for (int i = 1; i <= 8; ++i) w.IRECYS += w.IRECY(i);
    NNRECY(99, w.road);
    if (RECYXX.NRECYS > 90) SEARDA.IPRY = 24;
    if (SYSTC.on(RunSwitch::NORECY)) return;

    const float PSQN = known_fraction(XDATX.PSQ);
    int32_t NNNN = 0;
    for (int32_t N = 1; N <= CRYSA.NTYPE; ++N) NNNN += TORBFA.NCELLZ(N) * TORBFA.NCELLZ(N) * TORBFA.NCELTY(N);
    int32_t NNNR = INT(static_cast<float>(NNNN) * PSQN * 1.00001f);
    int32_t N = 1;
    for (;; ++N) {
        if (N > NAT) break;
        const int32_t t = NINT(cycle.type(N));
        if (t < 1 || t > 10 || TORBFA.NCELLZ(t) == 1) break;
        NNNR -= TORBFA.NCELLZ(t) * TORBFA.NCELLZ(t) * NINT(cycle.images(N));
        if (NNNR < 0) break;
    }
    const int32_t NATPSQ = N - 1;
    const int32_t NDIFF = new_atom_allowance(SEARDA.NATX, SEARDA.NATIN);
    const int32_t NATDIF = NDIFF > 30 ? SEARDA.NATIN + NDIFF : NATPSQ;
    int32_t NATREC = std::min({NAT, NATPSQ, w.NATNOH, NATDIF});
    if (w.NATNOH <= NATREC * 20 / 18) NATREC = w.NATNOH;
    if (NATREC < SEARDA.NATIN) NATREC = SEARDA.NATIN;
    SEARDA.NATREC = NATREC;
    if (RECYXX.NRECYR > 3) {
        SYSTA.kstat(StatusWord::NATNOH) = w.NATNOH;
        NNRECY(5, w.road);
    }
}

void torbf_close(TorbfWork& w, const InterpretationServices& services) {
    if (RECYXX.NRECYR >= 13 && w.road.expands_candidate_set) {
        SYSTC.set(RunSwitch::NORECY, true);
        SYSTC.set(RunSwitch::SWRECY, false);
    }
    if (w.road.stage == RoadStage::none) SYSTA.kstat(StatusWord::step_queued_by_program) = 1;
    w.KEYOPT = next_cycle_option(SYSTC.on(RunSwitch::NORECY), SYSTA.kstat(StatusWord::NOPHAS), RECYXX.NRECYR, SYSTA.kstat(StatusWord::KPROG));
    XCONDA(SYSTA.IFILE(unit::kControlData), SYSTA.IFILE(unit::kQueue), CRYSA.ICENT, w.KEYOPT, w.road);
    XDATX.NATL = SEARDA.NATIN;

    // The new list becomes the peak list, with each atom's signed height.
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    CycleAtomValues& cycle = cycle_atom_values;
    float RTYMAX = 0.0f;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        peaks.set_position(I, atoms.position(I));
        peaks.value(I) = closing_peak_value(cycle.height(I), cycle.integral(I));
        const int32_t N = NINT(cycle.type(I));
        if (N >= 1 && N <= 10) {
            RTYMAX = std::max(RTYMAX, w.RCELTY(N));
            cycle.radius(I) = w.RCELTY(N);
        }
    }
    XDATX.NAT = atom_count_cap(XDATX.NAT, w.NATNOH);
    SEARDA.NPIC = XDATX.NAT;
    RTYMAX = 2.0f * RTYMAX;
    if (std::fabs(1.95f - SEARDA.DMAXB) < 0.001f && RTYMAX > SEARDA.DMAXB) {
        SEARDA.DMAXB = RTYMAX;
        if (SEARDA.DMOUT < SEARDA.DMAXB) SEARDA.DMOUT = SEARDA.DMAXB;
    }

    // Atoms beyond 125 % of the cell's sum of Z squared become Q peaks; the list ends with its
    // last atom that passes the height test.
    int32_t NNNN = 0;
    for (int32_t N = 1; N <= CRYSA.NTYPE; ++N) {
        if (TORBFA.NCELLZ(N) != 1) NNNN += TORBFA.NCELLZ(N) * TORBFA.NCELLZ(N) * TORBFA.NCELTY(N);
    }
    int32_t NNNR = 0, ILAST = 1;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        if (ATOMX.IZAT(I) != 1) NNNR += ATOMX.IZAT(I) * ATOMX.IZAT(I) * NINT(cycle.images(I));
        if (NNNR > NNNN * 125 / 100) {
            ATNAMA.ATNAME(I) = surplus_name(ATNAMA.ATNAME(I));
            ATOMX.IZAT(I) = 1;
        }
        if (passes_height_test(cycle.integral(I), RECYXX.NRECYR)) ILAST = I;
    }
    if (XDATX.NAT > 0) XDATX.NAT = ILAST;

    if (RECYXX.NRECYR == 1) aux(" $TEM NRECYR");
    aux("");
    std::string rec = " $TEM NRECYR" + edit_I(RECYXX.NRECYR, 3) + " IRECY(8) IRECYD IRECYS ";
    for (int i = 1; i <= 8; ++i) rec += edit_I(w.IRECY(i), 3);
    aux(rec + edit_I(w.IRECYD, 4) + edit_I(w.IRECYS, 4));

    if (RECYXX.NRECYS >= 7) {
        float SUMB2Z = 0.0f;
        int32_t ISUMZ = 0;
        for (int32_t I = 1; I <= XDATX.NAT; ++I) {
            int32_t IB100 = 0;
            services.EXPEAK(5, I, 0, IB100);
            const float FB100 = static_cast<float>(IB100) / 100.0f;
            float B2Z = static_cast<float>(ATOMX.IZAT(I)) * FB100 * FB100;
            if (IB100 < 0) B2Z = -B2Z;
            SUMB2Z += B2Z;
            ISUMZ += ATOMX.IZAT(I);
        }
        // No atomic number to weight with: no shift, never a NaN in the B values.
        if (ISUMZ > 0) {
            SUMB2Z = SUMB2Z / static_cast<float>(ISUMZ);
            float SUMB2S = std::sqrt(std::fabs(SUMB2Z));
            if (SUMB2Z < 0.0f) SUMB2S = -SUMB2S;
            aux(" $TE AVERAGE B SHIFT IS:" + edit_F(SUMB2S, 7, 3) + " reset !");
            for (int32_t I = 1; I <= XDATX.NAT; ++I) atoms.b(I) -= SUMB2S;
        }
        if (!SYSTC.on(RunSwitch::NORECY) && RECYXX.NRECYS >= 8) aux(" $TEMPPP last line TORBF ");
    }
}

}  // namespace tormex
