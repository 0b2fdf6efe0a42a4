// Records of the geometric checks and the fragments: the Fourier program's overlay of the blank
// record, which the peak search, the interpretation, the geometry step, the clustering, the
// pictures and the structure output share, and the angle record of one centre atom.
#pragma once

#include <cstdint>

#include "kernel/blank_record.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The tables of the Fourier program in the blank record, from its first word in this order.
// Each routine gives them its own meaning between its calls: IFRAG contact counts (geometry) or
// fragment numbers (clustering); ISYM the mate table of the interpretation, the first angle slot
// of an atom (geometry) or the self-bond codes (clustering); IDUM/DUM one atom's contacts and
// distances, or the clustering's work tables; IBOND/JBOND the contact blocks and the angles.
struct FourierOverlay {
    static constexpr int kAtoms = 1020;
    static constexpr int kBonds = 10200;
    static constexpr int kIfrag = 1;
    static constexpr int kIsym = kIfrag + kAtoms;
    static constexpr int kIdum = kIsym + kAtoms;
    static constexpr int kDum = kIdum + kAtoms;
    static constexpr int kIbond = kDum + kAtoms;
    static constexpr int kJbond = kIbond + kBonds;
    static constexpr int kXxxgeo = kJbond + kBonds;
    static constexpr int kXxxgeoWords = BlankRecord::kWords - kXxxgeo + 1;  // 135520

    FSpan<int32_t> IFRAG = BLANK.view<int32_t>(kIfrag, kAtoms);
    FSpan<int32_t> ISYM = BLANK.view<int32_t>(kIsym, kAtoms);  // also JCON
    FSpan<int32_t> IDUM = BLANK.view<int32_t>(kIdum, kAtoms);
    FSpan<float> DUM = BLANK.view<float>(kDum, kAtoms);
    FSpan<int32_t> IBOND = BLANK.view<int32_t>(kIbond, kBonds);
    FSpan<int32_t> JBOND = BLANK.view<int32_t>(kJbond, kBonds);
    FSpan<float> XXXGEO = BLANK.view<float>(kXxxgeo, kXxxgeoWords);
};
inline FourierOverlay fourier_overlay() { return FourierOverlay{}; }

// The angles at one centre atom: first neighbour, second neighbour and the angle in whole degrees
// (1 to 180) of entry M. Written by the geometry step, read by the geometric check.
struct XxangRecord {
    FArray<int32_t, 64> KANG;
    FArray<int32_t, 64> LANG;
    FArray<int32_t, 64> KLANG;
};
TORMEX_SAVED(XxangRecord, XXANG);

// The code of a bond of fragment n between atom I and an image of atom J, as the structure output
// decodes it: n = code / 250000, min(I, J) = (code mod 250000) / 500, max(I, J) = code mod 500.
int32_t self_bond_code(int32_t NOFRAG, int32_t I, int32_t J);

// A Patterson peak reduced into -0.5..0.5 against the first lattice translation (XS) and its
// vector length: the shortest over all lattice translations.
float patterson_vector(FSpan<const float> peak, FSpan<float> XS);

}  // namespace tormex
