/*
 * Looks for a centre of symmetry by trial: the atom list is expanded to the positions in the cell,
 * and position 1 is paired in turn with each position of similar atomic number, itself included.
 * Each pairing fixes a trial centre, which the other positions must then confirm by finding
 * partners. The number of positions is checked before the expansion because the work record has
 * fixed arrays. The first trial that holds ends the search and sets KEY.
 */
#include "phase_expansion/centre_search.hpp"

#include <cmath>
#include <cstdlib>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Brings a coordinate into (-0.5, 0.5].
float fold_half(float v) {
    while (v > 0.5f) v -= 1.0f;
    while (v <= -0.5f) v += 1.0f;
    // The lower end is excluded: -0.5 becomes 0.5, while 0.5 stays.
    return v;
}

// Expands the atom list over the centring vectors and the first NSLOC operators into XY, NIZ.
void expand_positions(const CrysaRecord& crystal, const GelmorAtoms& atoms, int32_t NSLOC, Locpc1Record& w) {
    int32_t K = 1;
    for (int32_t LA = 1; LA <= atoms.NAT; ++LA) {
        for (int32_t LL = 1; LL <= crystal.NLATT; ++LL) {
            for (int32_t LS = 1; LS <= NSLOC; ++LS) {
                for (int i = 1; i <= 3; ++i) {
                    float v = crystal.TSYMM(i, LS) + crystal.TLATT(i, LL);
                    for (int j = 1; j <= 3; ++j) {
                        v += static_cast<float>(crystal.IRSYMM(i, j, LS)) * atoms.ATXYZ(j, LA);
                    }
                    w.XY(i, K) = fold_half(v);
                }
                w.NIZ(K) = atoms.IZAT(LA);
                ++K;
            }
        }
    }
}

// The first unpaired position LR of similar atomic number at the image SYMXYZ of position LC;
// 0 when there is none.
int32_t partner_of(int32_t LC, int32_t N, const Locpc1Record& w) {
    // LC is itself still unpaired here, so a position lying on the centre can be its own partner.
    for (int32_t LR = 1; LR <= N; ++LR) {
        if (w.NDEL(LR) != 0 || std::abs(w.NIZ(LR) - w.NIZ(LC)) > 2) continue;
        bool near = true;
        for (int i = 1; i <= 3 && near; ++i) {
            // A difference near 1 is a match across the cell edge, since positions one whole cell
            // apart are equivalent.
            const float DIST = std::abs(w.SYMXYZ(i) - w.XY(i, LR));
            near = DIST <= w.DLIM(i) || DIST >= w.DLIM(i + 3);
        }
        if (near) return LR;
    }
    return 0;
}

// Trial with partner L of position 1: true when every position pairs; CENTER then holds the
// mean of the pair midpoints.
bool trial_holds(int32_t L, int32_t N, FSpan<float> CENTER, Locpc1Record& w) {
    for (int i = 1; i <= 3; ++i) {
        // The sum is twice the centre and is defined modulo 1, so it is folded to one
        // representative: 0.4 + 0.45 = 0.85 becomes -0.15.
        float c = w.XY(i, 1) + w.XY(i, L);
        if (c > 0.7f) c -= 1.0f;
        if (c <= -0.3f) c += 1.0f;
        w.CEN2(i) = c;
        CENTER(i) = c;
    }
    // J counts two positions per pair, also for a position paired with itself, so dividing the
    // summed pairs by J gives the mean midpoint: sums of 0.20 and 0.22 give 0.42 / 4 = 0.105.
    int32_t J = 2;
    for (int32_t k = 1; k <= N; ++k) w.NDEL(k) = 0;
    w.NDEL(1) = 1;
    w.NDEL(L) = 1;
    for (int32_t LC = 1; LC <= N; ++LC) {
        if (w.NDEL(LC) != 0) continue;
        for (int i = 1; i <= 3; ++i) w.SYMXYZ(i) = w.CEN2(i) - w.XY(i, LC);
        const int32_t LR = partner_of(LC, N, w);
        if (LR == 0) return false;
        J += 2;
        for (int i = 1; i <= 3; ++i) {
            float s = w.XY(i, LR) + w.XY(i, LC);
            // Each sum is brought next to the trial sum before it is added; with CEN2 = 0.02, a
            // sum of -0.97 becomes 0.03. Without this, whole cell lengths would distort the mean.
            if (s - w.CEN2(i) < -0.1f) s += 1.0f;
            if (s - w.CEN2(i) > 0.1f) s -= 1.0f;
            CENTER(i) += s;
        }
        w.NDEL(LC) = 1;
        w.NDEL(LR) = 1;
    }
    for (int i = 1; i <= 3; ++i) CENTER(i) /= static_cast<float>(J);
    return true;
}

}  // namespace

void LOCCEN(const DiftaRecord& DIFTA, const GelmorSettings& settings, const CrysaRecord& crystal, GelmorAtoms& atoms,
            int32_t& KEY, FSpan<float> CENTER) {
    WR24();
    if (KEY > 0 || DIFTA.IICENT == 2) return;
    const int32_t NSLOC = settings.treat_as_p1 ? 1 : crystal.NSYMM;
    aux("");
    if (NSLOC != crystal.NSYMM) {
        aux(" Search for LOCCEN in triclinic symmetry:");
        aux(" Results correct only after execution of program EXPAND");
    } else {
        aux(" Search for LOCCEN (symm.center in model struct.?))");
    }
    const int32_t IATOMS = settings.units.atoms;
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR("No ATOMS file found", 0, "LOCCEN");
    ATOMIN(IATOMS, atoms.ATXYZ, atoms.ATNAME, atoms.IZAT, kMaxAtoms, atoms.NAT, atoms.KEYT);
    FILCLO(IATOMS, Disposition::Keep);

    const int32_t N = atoms.NAT * NSLOC * crystal.NLATT;
    // For example, 30 atoms with 8 operators and 2 centring vectors make 480 positions, which ends
    // the search with KEY unchanged.
    if (N > kMaxCentrePositions) {
        const std::string lines[] = {" No search for LOCCEN: too many atoms in the unit cell",
                                     " Allowed: maximum 400 , input (symmetry inluded):" + edit_I(N, 5),
                                     " If enantiomorph problem: do supply a LOCCEN card"};
        for (const std::string& l : lines) listing(l);
        WR24();
        for (const std::string& l : lines) aux(l);
        return;
    }
    Locpc1Record w;
    for (int i = 1; i <= 3; ++i) {
        // An axis of 10 Angstrom gives the limits 0.02 and 0.98.
        w.DLIM(i) = 0.2f / crystal.CELL(i);
        w.DLIM(i + 3) = 1.0f - w.DLIM(i);
    }
    expand_positions(crystal, atoms, NSLOC, w);
    for (int32_t L = 1; L <= N; ++L) {
        if (std::abs(w.NIZ(L) - w.NIZ(1)) > 2) continue;
        if (!trial_holds(L, N, CENTER, w)) continue;
        listing(" Center of symmetry found at " + edit_F(CENTER(1), 7, 4) + edit_F(CENTER(2), 7, 4) +
                edit_F(CENTER(3), 7, 4));
        KEY = 1;
        return;
    }
    aux(" No center of symmetry found");
}

}  // namespace tormex
