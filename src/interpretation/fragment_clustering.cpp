// The fragments of a new atom list: atoms are joined into bonded fragments through any symmetry
// image, each joining atom is moved to the image through which it joined, and the bonds of a
// fragment to its own images are recorded for the structure output.
#include <algorithm>
#include <cmath>

#include "fourier/fourier_records.hpp"
#include "fourier/peak_helpers.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "interpretation/overlay_views.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

// The 20-fragment warning is written once in a process.
TORMEX_SAVED_LOCAL(bool, clstrs_ISWFRM);

namespace {

constexpr int32_t kShared = 20;  // clusters after the twentieth share its number
constexpr int32_t kSelfBonds = 1020;

struct ClusterPass {
    int32_t KOUNT = 0;
    bool new_number = false;
};

// Steps 5 to 7: grows the cluster that starts at II to completion.
void grow_cluster(int32_t II, ClusterPass& c, float DFRG2, float DMAXB2) {
    const ClusterView v;
    FSpan<int32_t> IFRAG = v.fragment_numbers, ISYM = v.self_bond_codes, LR = v.near_this_fragment;
    const int32_t NAT = XDATX.NAT;
    const int32_t NOFRAG = SIZEX.NOFRAG;
    const PeakList peaks = ATOMX.ATX4;
    FArray<int32_t, 3> IB;
    Fractional XS, XSTOR;
    FracDelta X1;
    int32_t I = II;
    while (I != 0) {
        for (int32_t J = II; J <= NAT; ++J) {
            if (IFRAG(J) < 0) continue;
            bool JMOVE = false;
            for (int32_t K = 1; K <= CRYSA.IMULT; ++K) {
                if (K == 1 && J == I) continue;
                if (JSYMM(I, J, K, IB, XS.span(), X1.span()) == 1) continue;
                const float DIST2 = QUAD2(X1);
                if (DIST2 > DFRG2) continue;
                LR(J) = 1;
                // After an empty cycle, or without a cycle (a difference map), the input atoms'
                // radii are their file's B33 (stale, kept).
                const float rsum = cycle_atom_values.radius(J) + cycle_atom_values.radius(I);
                if (DIST2 > DMAXB2 || DIST2 > rsum * rsum) continue;
                if (J == I && DIST2 < 0.04f) continue;
                if (IFRAG(J) == 0) {
                    JMOVE = true;
                    XSTOR = XS;
                    IFRAG(J) = NOFRAG;
                    ++c.KOUNT;
                    SEARDA.MCON += 2;
                    continue;
                }
                if (K == 1 && IB(1) == 5 && IB(2) == 5 && IB(3) == 5) {
                    SEARDA.MCON += 2;
                    continue;
                }
                // The code holds atom numbers below 500 only: a longer list keeps no code that
                // would read back as another pair of atoms.
                if (std::max(I, J) >= 500) continue;
                if (SIZEX.NNA == kSelfBonds - 1) {
                    aux("");
                    aux(" CLUSTER " + edit_I(NOFRAG, 3) + " BONDS " + edit_I(kSelfBonds - 1, 4) + " TIMES TO ITSELF");
                }
                if (SIZEX.NNA <= kSelfBonds - 1) ++SIZEX.NNA;
                ISYM(SIZEX.NNA) = self_bond_code(NOFRAG, I, J);
            }
            if (JMOVE) peaks.set_position(J, XSTOR);
        }
        IFRAG(I) = -IFRAG(I);
        I = 0;
        for (int32_t n = 1; n <= NAT; ++n) {
            if (IFRAG(n) == NOFRAG) {
                I = n;
                break;
            }
        }
    }
}

// Step 8: true when an atom that came near an earlier fragment of four or more atoms without
// being bonded to it belongs to this one, which asks for the clustering of the whole list.
bool restart_wanted(const ClusterPass& c) {
    const ClusterView v;
    FSpan<int32_t> IFRAG = v.fragment_numbers, LW = v.near_earlier_fragment, LR = v.near_this_fragment;
    const int32_t NOFRAG = SIZEX.NOFRAG;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        const bool here = IFRAG(I) == NOFRAG || IFRAG(I) == -NOFRAG;
        if (c.KOUNT >= 4 && here && LW(I) == 1) return true;
        if (c.KOUNT >= 4 && !here && LW(I) == 0) LW(I) = LR(I);
        LR(I) = 0;
    }
    return false;
}

}  // namespace

int32_t self_bond_code(int32_t NOFRAG, int32_t I, int32_t J) {
    return 250000 * NOFRAG + 500 * std::min(I, J) + std::max(I, J);
}

void CLSTRS() {
    WR24();
    const float DFRG = std::max(2.8f, SEARDA.DMAXB);
    const float DFRG2 = DFRG * DFRG;
    const float DMAXB2 = SEARDA.DMAXB * SEARDA.DMAXB;
    const ClusterView v;
    FSpan<int32_t> IFRAG = v.fragment_numbers, LW = v.near_earlier_fragment, LR = v.near_this_fragment;
    XDATX.NAT = std::clamp<int32_t>(XDATX.NAT, 0, kMaxAtoms);
    bool restart = true;
    while (restart) {
        restart = false;
        SIZEX.NNA = 0;
        SEARDA.MCON = 0;
        for (int32_t I = 1; I <= XDATX.NAT; ++I) IFRAG(I) = LW(I) = LR(I) = 0;
        SIZEX.NFRAG = 0;
        SIZEX.NOFRAG = 0;
        for (int32_t II = 1; II <= XDATX.NAT - 1 && !restart; ++II) {
            if (IFRAG(II) != 0) continue;
            ClusterPass c;
            if (SIZEX.NOFRAG < kShared) {
                ++SIZEX.NOFRAG;
                ++SIZEX.NFRAG;
                c.new_number = true;
            }
            if (!clstrs_ISWFRM && SIZEX.NOFRAG == kShared) {
                aux(" Warning: 20 or more fragments ");
                clstrs_ISWFRM = true;
            }
            IFRAG(II) = SIZEX.NOFRAG;
            c.KOUNT = 1;
            grow_cluster(II, c, DFRG2, DMAXB2);
            // The whole list is clustered again only when it is longer than the list in use
            // (after a Fourier-map interpretation, the weak peaks it cut off).
            if (XDATX.NAT < SEARDA.NPIC && SEARDA.NPIC <= kMaxAtoms && restart_wanted(c)) {
                XDATX.NAT = SEARDA.NPIC;
                restart = true;
                break;
            }
            if (c.KOUNT == 1) {
                IFRAG(II) = 0;
                if (c.new_number) {
                    --SIZEX.NFRAG;
                    --SIZEX.NOFRAG;
                }
            } else {
                SIZEX.KFRAG(SIZEX.NOFRAG) = c.KOUNT;
            }
        }
    }
    for (int32_t I = 1; I <= XDATX.NAT; ++I) IFRAG(I) = std::abs(IFRAG(I));
}

}  // namespace tormex
