// Symmetry images of a fractional position under the operators of the loaded crystal data, and the
// removal of list entries that are images of one another (also after a permissible change of
// origin or a shift along a free polar direction).
//
// An operation is named by four counters: the stored operator NS, whether its translation is
// added (ITS 1) or left out (0, the Patterson symmetry), the centring vector NLT (0 when centring
// is not in use) and the inversion INV (0 not in use, +1 as stored, -1 inverted through the
// origin). The image of X is s (R X + t + c); images are not reduced into the cell. The fixed
// order of the operations is, innermost first: inversion, centring vector, operator.
#pragma once

#include <cstdint>

#include "patterson/holva_crystal.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The one enumeration of images that runs in the process at a time (SYMOPN). The caller's 4-word
// point block says whether an enumeration is running (word 1 the marker 101.0) or a new one starts
// at the next call (word 1 below 100.0, the position in words 1 to 3).
struct SymmetryEnumeration {
    Vec3f X;       // the position being enumerated
    int32_t NS = 0;
    int32_t ITS = 0;
    int32_t NLT = 0;
    int32_t INV = 0;
    bool FIRST = false;  // the rotation of operator NS is to be formed afresh
    bool SMOD = false;
    Vec3f XINTRM;  // R X + t of the current operator
    Vec3f XEQL;    // the current image
};
// Process state, not a run's: one enumeration at a time for every program of the process (the
// translation programs enumerate through it as well); a HOLVA run restarts it at its start.
TORMEX_SAVED(SymmetryEnumeration, symopn_state);

// Word 1 of a point block while its enumeration runs.
inline constexpr float kEnumerationMarker = 101.0f;

// Back to the state of a fresh process; the Patterson program calls it when a run starts.
void reset_symmetry_enumeration();

// One operation of an enumeration, by its four counters.
struct ImageOperation {
    int32_t NS = 0;
    int32_t ITS = 0;
    int32_t NLT = 0;
    int32_t INV = 0;
};

// XEQ = image of X under the operation op = (NS, ITS, NLT, INV). With FIRST the rotation part R X
// (+ t) is formed into the caller's work vector XS; without it XS must still hold that of the same
// operator, and INV -1 negates the image the previous call left in XEQ. X, XEQ and XS are distinct
// arrays.
void SYMEQU(const HolvaCrystal& crystal, ImageOperation op, bool FIRST, FSpan<const float> X, FSpan<float> XEQ,
            FSpan<float> XS);
// The same on the whole crystal data (the translation programs hold them so).
void SYMEQU(const CrysaRecord& crystal, ImageOperation op, bool FIRST, FSpan<const float> X, FSpan<float> XEQ,
            FSpan<float> XS);

// Steps the counters to the next operation of the fixed order; SMOD true when NS changed, ALLSEQ
// true when NS has passed NSYMM.
void NEXSYM(int32_t& NS, int32_t& NLT, int32_t& INV, int32_t NSYMM, int32_t NLATT, bool& SMOD, bool& ALLSEQ);

// The next image of the position of the point block XDATAS(4); ALLSEQ true with the last one,
// which also leaves the block idle with its position. PATSYM: rotations without translations,
// each followed by its inverted image; ENANTI: the inverted images added; TLATTI: every centring
// vector applied. The switches are read when an enumeration starts.
void SYMOPN(const HolvaCrystal& crystal, FSpan<float> XDATAS, FSpan<float> XEQ, bool PATSYM, bool ENANTI, bool TLATTI, bool& ALLSEQ);

// XEQ(1..3, 1..NEQP) = the images of X in enumeration order (image 1 is X), at most NXQ of them,
// without the enantiomorph images (the inversion enters through PATSYM or a centrosymmetric
// group). XEQ holds at least 3 NXQ values.
void ALLEQP(const HolvaCrystal& crystal, FSpan<const float> X, FSpan<float> XEQ, int32_t NXQ, bool PATSYM, bool TLATTI, int32_t& NEQP);

// The permissible origins of the structure and the freedom of its origin, as the origin record of
// the Patterson programs holds them: NOR shifts ORIG(1..3, 1..NOR); IDDPOL 0 fixed, 1 free along
// the polar axis RVPOL (a unit vector along a cell axis, or (1, 1, 1) for the body diagonal), 2
// free within the plane normal to RVPOL, 3 free in all directions.
struct OriginChoices {
    int32_t NOR = 0;
    FSpan2<const float> ORIG;
    int32_t IDDPOL = 0;
    FSpan<const float> RVPOL;
};

// XSHFD = XSH moved along the free directions IDD/RV so that it agrees with X there; XSHFD may be
// the same array as XSH.
void POLASH(FSpan<const float> XSH, FSpan<const float> X, int32_t IDD, FSpan<const float> RV, FSpan<float> XSHFD);

// What two positions are the same under: the operators of the crystal data, the permitted origins,
// which images count (PATSYM the Patterson symmetry, ENANTI the inverted images added, TLATTI
// every centring vector applied; see SYMOPN) and the distance DMAX (Angstrom) within which an
// image meets a position.
struct ImageEquivalence {
    const HolvaCrystal& crystal;
    const OriginChoices& origins;
    bool PATSYM = false;
    bool ENANTI = false;
    bool TLATTI = true;
    float DMAX = 0.0f;
};

// 1 when X1, shifted to origin NOR1 (0: no shift, no polar shift), has an image within eq.DMAX
// (modulo lattice translations) of one of X(1..3, 1..N1), X a list of 5-value entries; else 0. An
// origin number above the NOR of the origin choices counts as no match.
int32_t IEQUX(const ImageEquivalence& eq, FSpan<const float> X1, FSpan<const float> X, int32_t N1, int32_t NOR1);

// Removes in place every entry of the 5-value list X(5, NR) equivalent under eq to an earlier kept
// entry (the centring always applied, whatever eq.TLATTI) and, when NOR > 0, under any of the
// origins 1..NOR; the kept entries close up in their order and NR becomes their number.
void DELXEQ(const ImageEquivalence& eq, FSpan<float> X, int32_t& NR, int32_t NOR);

}  // namespace tormex
