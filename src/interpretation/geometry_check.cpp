// The geometric figure of badness of a new atom list: penalties for bad distances, angles and
// crowding between light atoms are recorded while the geometry tables are made, and before the
// list is written the worst atoms, weighed against their peak heights, are demoted to Q peaks
// (during recycling) or reported.
#include "interpretation/geometry_check.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fourier/fourier_records.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

// Scores the light atoms by their contacts and angles and deals with the worst one at a time.
// GEOFOB is the way in and its arguments choose the stage: contacts and angles are recorded atom
// by atom, then a negative KEYGEO has evaluate combine the records into a figure per atom. The
// atom with the highest figure is demoted or reported, its records are withdrawn and the sums are
// made afresh, until no figure reaches 0.9 or enough atoms are demoted. The records stay in this
// saved state between calls, so a new list must be preceded by the call with both arguments zero.
TORMEX_SAVED_LOCAL(GeofobState, geofob_state);

namespace {

// Values strictly between MIN and MAX are not penalised; the X limits are where a penalty reaches
// 1, as (1.2 - 1.1) / 0.1 at D = 1.1 or (139 - 126) / 13 at 139 degrees.
constexpr float DMIN = 1.2f, DMAX = 1.57f, DMINX = 1.1f, DMAXX = 1.7f;
constexpr float EMIN = 103.0f, EMAX = 126.0f, EMINX = 90.0f, EMAXX = 139.0f;
constexpr float WANG = 0.5f;

bool light(int32_t i) { return ATOMX.IZAT(i) <= 9; }

void record_contacts(GeofobState& g, int32_t I) {
    if (!light(I)) return;
    // The contacts of atom I, as the geometry step has just found them.
    const GeometryView v;
    const int32_t M = v.contact_counts(I);
    if (g.LFOB < GeofobState::kPenalties) {
        for (int32_t n = 1; n <= M; ++n) {
            const int32_t J = v.contact_atoms(n);
            const float D = v.contact_distances(n);
            // A pair is taken from its lower-numbered atom only, so a contact found from both ends
            // is not penalised twice.
            if (!light(J) || J < I || (DMIN < D && D < DMAX)) continue;
            const float FOB = distance_penalty(D, g.DELMIN, g.DELMAX);
            if (FOB >= 0.1f && g.LFOB < GeofobState::kPenalties) {
                ++g.LFOB;
                // Row 1 is 0 for a distance and an atom number for an angle, which is how evaluate
                // tells them apart; a 0 in row 2 marks a withdrawn record.
                g.IFOB(1, g.LFOB) = 0;
                g.IFOB(2, g.LFOB) = I;
                g.IFOB(3, g.LFOB) = J;
                g.AFOB(g.LFOB) = FOB;
            }
        }
    }
    // Five contacts or more make a crowded atom: slot 1 holds the atom, slots 2 to 10 up to nine
    // contacts. Unused slots must be 0 because withdraw counts the others.
    if (M >= 5 && g.LFOBC < GeofobState::kCrowded) {
        ++g.LFOBC;
        for (int k = 1; k <= 10; ++k) g.IFOBC(k, g.LFOBC) = 0;
        g.IFOBC(1, g.LFOBC) = I;
        for (int32_t k = 1; k <= std::min<int32_t>(M, 9); ++k) g.IFOBC(k + 1, g.LFOBC) = v.contact_atoms(k);
    }
}

void record_angles(GeofobState& g, int32_t m, int32_t I) {
    if (!light(I) || g.LFOB >= GeofobState::kPenalties) return;
    for (int32_t n = 1; n <= std::min<int32_t>(m, 64); ++n) {
        const float ANG = static_cast<float>(XXANG.KLANG(n));
        const int32_t K = XXANG.KANG(n);
        const int32_t J = XXANG.LANG(n);
        if ((EMIN < ANG && ANG < EMAX) || !light(K) || !light(J)) continue;
        const float FOB = angle_penalty(ANG, g.ELMIN, g.ELMAX);
        if (FOB >= 0.1f && g.LFOB < GeofobState::kPenalties) {
            ++g.LFOB;
            g.IFOB(1, g.LFOB) = K;
            g.IFOB(2, g.LFOB) = I;
            g.IFOB(3, g.LFOB) = J;
            // The 0.1 threshold applies before the weight, so an angle at 139 degrees has FOB = 1
            // and is stored as 0.5.
            g.AFOB(g.LFOB) = WANG * FOB;
        }
    }
}

bool in_list(int32_t i) { return i >= 1 && i <= kMaxAtoms; }

// Adds in quadrature: 0.6 and then 0.8 give 1.0, whatever their order.
void combine(HArray<float, 1>& w, int32_t i, float a) { w(i) = std::sqrt(w(i) * w(i) + a * a); }

void withdraw(GeofobState& g, int32_t I) {
    bool any = false;
    for (int32_t n = 1; n <= g.LFOB; ++n) {
        if (g.IFOB(1, n) == I || g.IFOB(2, n) == I || g.IFOB(3, n) == I) g.IFOB(2, n) = 0;
        if (g.IFOB(2, n) != 0) any = true;
    }
    if (!any) g.LFOB = 0;
    any = false;
    for (int32_t n = 1; n <= g.LFOBC; ++n) {
        if (g.IFOBC(1, n) == I) {
            g.IFOBC(1, n) = 0;
        } else if (g.IFOBC(1, n) != 0) {
            int live = 0;
            for (int k = 2; k <= 10; ++k) {
                if (g.IFOBC(k, n) == I) g.IFOBC(k, n) = 0;
                if (g.IFOBC(k, n) != 0) ++live;
            }
            // The centre stops being crowded when four or fewer stored contacts remain, so a
            // record of five ends with the first one withdrawn.
            if (live <= 4) g.IFOBC(1, n) = 0;
        }
        if (g.IFOBC(1, n) != 0) any = true;
    }
    if (!any) g.LFOBC = 0;
}

void evaluate(GeofobState& g, float ZSCAL) {
    const int32_t NAT = XDATX.NAT;
    if (NAT <= 5) return;
    // The limit on demotions is a quarter of the atoms after NATS, rounded up, or later a quarter
    // of the whole list, rounded down: NAT = 40 and NATS = 10 give 33 / 4 = 8, then 10.
    g.MSKIP = RECYXX.NRECYR <= 1 ? (NAT - XDATX.NATS + 3) / 4 : NAT / 4;
    // Without a peak-height scale (a difference map) the penalties are taken as they stand.
    const float SCFOB = ZSCAL > 0.0f ? std::sqrt(600.0f / ZSCAL) : 0.0f;
    g.NSKIP = 0;
    g.NSKIPT = 0;
    HArray<float, 1> WFOB(kMaxAtoms), WFOBA(kMaxAtoms), WFOBC(kMaxAtoms);
    // Each pass ends the loop or withdraws the chosen atom, whose figure is then 0, so no atom is
    // chosen twice.
    for (;;) {
        for (int32_t i = 1; i <= kMaxAtoms; ++i) WFOB(i) = WFOBA(i) = WFOBC(i) = 0.0f;
        if (g.LFOB + g.LFOBC == 0) break;
        for (int32_t n = 1; n <= g.LFOB; ++n) {
            const int32_t K = g.IFOB(1, n), I = g.IFOB(2, n), J = g.IFOB(3, n);
            if (I == 0 || J == 0) continue;
            if (!in_list(I) || !in_list(J) || (K != 0 && !in_list(K))) continue;
            if (!light(I)) {
                g.IFOB(2, n) = 0;
                continue;
            }
            const float a = g.AFOB(n);
            if (K == 0) {
                combine(WFOB, I, a);
                combine(WFOB, J, a);
            } else {
                combine(WFOBA, I, a);
                combine(WFOBA, K, a);
                combine(WFOBA, J, a);
            }
        }
        for (int32_t n = 1; n <= g.LFOBC; ++n) {
            const int32_t C = g.IFOBC(1, n);
            if (C == 0) continue;
            if (!in_list(C) || !light(C)) {
                g.IFOBC(1, n) = 0;
                continue;
            }
            // Crowding counts add up plainly, one for the centre and one for each stored contact,
            // and are not combined in quadrature.
            WFOBC(C) += 1.0f;
            for (int k = 2; k <= 10; ++k) {
                if (in_list(g.IFOBC(k, n))) WFOBC(g.IFOBC(k, n)) += 1.0f;
            }
        }
        int32_t I = 0;
        float XMAX = 0.0f;
        const ConstPeakList peaks = ATOMX.ATX4;
        for (int32_t i = 1; i <= std::min(NAT, kMaxAtoms); ++i) {
            if (!light(i)) continue;
            // The new list's signed height, as the cycle's close left it.
            const float XX = badness_figure(WFOB(i) + WFOBA(i) + WFOBC(i), SCFOB, peaks.value(i), i);
            if (XX > XMAX) {
                XMAX = XX;
                I = i;
            }
        }
        if (I == 0 || XMAX < 0.9f) break;
        WR24();
        const FStr<6> name = ATNAMA.ATNAME(I);
        const std::string who = edit_I(I, 4) + " " + edit_A(name.view(), 6);
        // Atoms up to NATSN can be demoted only from NRECYR = 2 on; before that, or without
        // recycling, they are just reported.
        if (SYSTC.on(RunSwitch::SWRECY) && (I > SEARDA.NATSN || RECYXX.NRECYR >= 2)) {
            if (name(1) != 'Q') aux(" Bad geometry: atom" + who + " GEOFOB =" + edit_F(XMAX, 6, 2) + " atom rejected :Q");
            if (I <= SEARDA.NATSN) {
                ++g.NSKIP;
                listing(" Bad geometry: atom" + who + " is rejected !");
            }
            ATNAMA.ATNAME(I) = q_peak_name(name);
            ATOMX.IZAT(I) = 1;
            // The range counted grows with each atom counted: with NATREC = 20 and two already
            // counted, atom 22 counts as well.
            if (I <= SEARDA.NATREC + g.NSKIPT) ++g.NSKIPT;
        } else {
            if (I <= SEARDA.NATREC * 10 / 11 || I <= SEARDA.NATSN) {
                listing(" Bad geometry for atom" + who + "  but atom is retained !");
            }
            aux(" Bad geometry: atom" + who + " GEOFOB =" + edit_F(XMAX, 6, 2) + " atom retained !!");
        }
        // Tested after an atom has been handled, so the worst atom is dealt with even when MSKIP
        // is 0.
        if (g.NSKIPT >= g.MSKIP) break;
        withdraw(g, I);
    }
    if (g.NSKIPT > g.NSKIP) listing(" Nr of peaks not output because of bad geometry:" + edit_I(g.NSKIPT, 4));
    SYSTA.key(KeyWord::rejected_carried_atoms) = g.NSKIP;
}

}  // namespace

// The 1.35 split lies inside the unpenalised range, so each side measures from its own limit;
// values inside that range come out negative. The cap of 1.4 keeps one very bad distance from
// outweighing everything else.
float distance_penalty(float D, float DELMIN, float DELMAX) {
    return D <= 1.35f ? std::min(1.4f, (DMIN - D) / DELMIN) : std::min(1.4f, (D - DMAX) / DELMAX);
}

float angle_penalty(float ANG, float ELMIN, float ELMAX) {
    return ANG > 115.0f ? std::min(1.4f, (ANG - EMAX) / ELMAX) : std::min(1.4f, (EMIN - ANG) / ELMIN);
}

// A greater height lowers the figure: penalties of 1.2 with SCFOB = 2 and height 4 give 0.6, below
// the 0.9 limit. The first nine atoms are further favoured, atom 3 keeping only 0.3 of its figure.
float badness_figure(float penalties, float SCFOB, float height, int32_t i) {
    // A peak without a height, or a map without a scale, leaves the penalties unweighted.
    float XX = (SCFOB > 0.0f && height > 0.0f) ? penalties * SCFOB / height : penalties;
    if (i <= 9) XX = XX * static_cast<float>(i) / 10.0f;
    return XX;
}

FStr<6> q_peak_name(const FStr<6>& name) {
    FStr<6> q = name;
    q(1) = 'Q';
    int32_t KEND = 0;
    KERC2I(q(2), KEND);
    // A second character that is not a digit belongs to the old element symbol and is closed up,
    // so CL12 becomes Q12, while C12 needs only its first letter changed.
    if (KEND < 0 || KEND > 9) {
        for (int k = 2; k <= 5; ++k) q(k) = q(k + 1);
        q(6) = ' ';
    }
    return q;
}

void GEOFOB(int32_t KEYGEO, int32_t IGEO, float ZSCAL) {
    GeofobState& g = geofob_state;
    if (KEYGEO == 0 && IGEO == 0) {
        g.CONT = false;
        return;
    }
    // With REN98 on nothing is recorded, and the closing call only sets the count of rejected
    // atoms to 0.
    if (SYSTC.on(RunSwitch::REN98)) {
        if (KEYGEO < 0) SYSTA.key(KeyWord::rejected_carried_atoms) = 0;
        return;
    }
    // The first call after a reset clears the records; evaluation leaves CONT set, so later calls
    // would add to the old ones.
    if (!g.CONT) {
        g.CONT = true;
        g.IFOB = {};
        g.AFOB = {};
        g.IFOBC = {};
        g.LFOB = 0;
        g.LFOBC = 0;
        g.DELMIN = DMIN - DMINX;
        g.DELMAX = DMAXX - DMAX;
        g.ELMIN = EMIN - EMINX;
        g.ELMAX = EMAXX - EMAX;
    }
    if (KEYGEO == 0) {
        if (IGEO >= 1 && IGEO <= kMaxAtoms) record_contacts(g, IGEO);
    } else if (KEYGEO > 0) {
        if (IGEO >= 1 && IGEO <= kMaxAtoms) record_angles(g, KEYGEO, IGEO);
    } else {
        evaluate(g, ZSCAL);
    }
}

}  // namespace tormex
