// The interpretation's tables in the blank record. OverlayWords fixes where they lie: six blocks
// from the first word, four of one word per atom and two of ten. Each routine lays its own view
// over the blocks, with members named for what the words hold in that routine.
//
// A meaning lasts only as long as the routine that gives it, which sets the words before it reads
// them; the next routine lays another meaning over the same words. Data pass from one routine to
// another through these words in two places only, and both sides name the same offset there:
//   - the geometry step writes each atom's contacts and the geometric check reads them while the
//     step runs (both through GeometryView);
//   - the clustering writes each atom's fragment number and the codes of the bonds of a fragment
//     to its own images; the pictures read the fragment numbers and the structure output reads
//     both (kFragmentNumbers, kSelfBondCodes).
#pragma once

#include <cstdint>

#include "kernel/atom_list.hpp"
#include "kernel/blank_record.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct OverlayWords {
    static constexpr int32_t kAtoms = 1020;   // words of a block of one word per atom
    static constexpr int32_t kBonds = 10200;  // words of a block of ten words per atom

    // The blocks in order from the first word, under the names the Fourier program gives them.
    static constexpr int32_t kIfrag = 1;
    static constexpr int32_t kIsym = kIfrag + kAtoms;
    static constexpr int32_t kIdum = kIsym + kAtoms;
    static constexpr int32_t kDum = kIdum + kAtoms;
    static constexpr int32_t kIbond = kDum + kAtoms;
    static constexpr int32_t kJbond = kIbond + kBonds;
    static constexpr int32_t kEnd = kJbond + kBonds;  // first word behind the blocks

    // Handed over from the clustering to the pictures and the structure output.
    static constexpr int32_t kFragmentNumbers = kIfrag;
    static constexpr int32_t kSelfBondCodes = kIsym;

    // The pictures' coordinate tables, over the contact blocks: three reals per atom, then four.
    static constexpr int32_t kPicturePoints = kIbond;
    static constexpr int32_t kPictureAxes = kPicturePoints + 3 * kAtoms;
};
static_assert(OverlayWords::kPictureAxes + 4 * OverlayWords::kAtoms <= OverlayWords::kJbond,
              "the pictures' tables stay within the contact blocks");
static_assert(OverlayWords::kEnd - 1 <= BlankRecord::kWords, "the blocks lie inside the blank record");
static_assert(OverlayWords::kAtoms >= kMaxAtoms, "a block holds a word for every atom of the list");

// The interpretation of one cycle (TORBF and its phases): the mate of each input atom and what
// took each peak, with the distance and shift to the mate and the atom's number after the
// compaction. All of it is set at the cycle's start or by the phase that writes it.
struct CycleView {
    // LW(I): the mate word of input atom I (MateWord).
    FSpan<int32_t> mates = BLANK.view<int32_t>(OverlayWords::kIfrag, OverlayWords::kAtoms);
    // JCON(J): what took peak J (PeakPartner).
    FSpan<int32_t> partners = BLANK.view<int32_t>(OverlayWords::kIsym, OverlayWords::kAtoms);
    // XDUM(I), DUM(I): the shift of input atom I towards its mate and its distance from it (A).
    FSpan<float> mate_shifts = BLANK.view<float>(OverlayWords::kIdum, OverlayWords::kAtoms);
    FSpan<float> mate_distances = BLANK.view<float>(OverlayWords::kDum, OverlayWords::kAtoms);
    // IBOND(I): the number of input atom I after the compaction (0 when it was dropped).
    FSpan<int32_t> new_numbers = BLANK.view<int32_t>(OverlayWords::kIbond, OverlayWords::kAtoms);
};

// The geometry step (TORBB's tables) and the geometric check's contact mode, which reads the
// contacts of the atom the step has just found.
struct GeometryView {
    // IFRAG(I): the contacts of atom I; cut to the nine that get angles once those are stored.
    FSpan<int32_t> contact_counts = BLANK.view<int32_t>(OverlayWords::kIfrag, OverlayWords::kAtoms);
    // ISYM(I): the slot of atom I's first angle in `angles`, 0 when it has none.
    FSpan<int32_t> first_angle_slots = BLANK.view<int32_t>(OverlayWords::kIsym, OverlayWords::kAtoms);
    // IDUM(n), DUM(n): contact n of the atom at hand, nearest first, and its distance (A).
    FSpan<int32_t> contact_atoms = BLANK.view<int32_t>(OverlayWords::kIdum, OverlayWords::kAtoms);
    FSpan<float> contact_distances = BLANK.view<float>(OverlayWords::kDum, OverlayWords::kAtoms);
    // IBOND: ten words per atom, the contacts that got angles; JBOND: the angles in whole degrees
    // (0 = none computed), atom after atom, pair after pair.
    FSpan<int32_t> contact_blocks = BLANK.view<int32_t>(OverlayWords::kIbond, OverlayWords::kBonds);
    FSpan<int32_t> angles = BLANK.view<int32_t>(OverlayWords::kJbond, OverlayWords::kBonds);
};

// The clustering (CLSTRS). Its fragment numbers and self-bond codes are what it leaves for the
// pictures and the structure output; the two marks are its own.
struct ClusterView {
    // IFRAG(I): the fragment of atom I (0 none; negative while the fragment is still growing from it).
    FSpan<int32_t> fragment_numbers = BLANK.view<int32_t>(OverlayWords::kFragmentNumbers, OverlayWords::kAtoms);
    // ISYM(k): the code of the k-th bond of a fragment to its own image (self_bond_code), SIZEX.NNA of them.
    FSpan<int32_t> self_bond_codes = BLANK.view<int32_t>(OverlayWords::kSelfBondCodes, OverlayWords::kAtoms);
    // LW(I): 1 when atom I came within reach of an earlier fragment of four or more atoms without
    // joining it.
    FSpan<int32_t> near_earlier_fragment = BLANK.view<int32_t>(OverlayWords::kIdum, OverlayWords::kAtoms);
    // LR(I): 1 when atom I came within reach of the fragment now growing.
    FSpan<int32_t> near_this_fragment = BLANK.view<int32_t>(OverlayWords::kDum, OverlayWords::kAtoms);
};

// The pictures of one fragment (PICTUR): the clustering's fragment numbers pick its members.
struct PictureView {
    FSpan<int32_t> fragment_numbers = BLANK.view<int32_t>(OverlayWords::kFragmentNumbers, OverlayWords::kAtoms);
    // XA(3, I): atom I in the picture frame; XB(4, K): member K on the principal axes, then its atom number.
    FSpan2<float> points{BLANK.view<float>(OverlayWords::kPicturePoints, 3 * OverlayWords::kAtoms), 3};
    FSpan2<float> axis_coordinates{BLANK.view<float>(OverlayWords::kPictureAxes, 4 * OverlayWords::kAtoms), 4};
};

// The structure output (SCHOUT): the clustering's fragment numbers (the "$" column of the atom
// records) and self-bond codes (the pairs through which a cluster joins its own image).
struct OutputView {
    FSpan<int32_t> fragment_numbers = BLANK.view<int32_t>(OverlayWords::kFragmentNumbers, OverlayWords::kAtoms);
    FSpan<int32_t> self_bond_codes = BLANK.view<int32_t>(OverlayWords::kSelfBondCodes, OverlayWords::kAtoms);
};

}  // namespace tormex
