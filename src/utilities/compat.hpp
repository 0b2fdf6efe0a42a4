// The comparison of the model (ATOMS) with a reference set of the same compound (ATLIT) over
// the origin shifts the space group permits, the inversion of a non-centrosymmetric structure
// and a free shift along a single polar axis. The report goes to its own listing lis6; the
// figure-of-merit table also to lis2 and lis3, and the test record " $TE COMPAT  IPAT=" to lis2.
//
// The two atom lists of the comparison live in a record of their own, not over the current atom
// list: the current list, NAT and KEYT are as the caller left them when COMPAT returns. Whatever
// runs next reads its atom file again anyway.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t kCompareAtoms = 510;     // capacity of each list (508 atoms read)
inline constexpr int32_t kCompareCandidates = 32;  // candidates of the pair tables
inline constexpr int32_t kCompareOrigins = 16;     // origin shifts that fit the candidates twice

// The reference set (AT...) and the model (OT...): coordinates, occupancy (divided by the site
// multiplicity) and displacement values, atomic numbers and names.
struct CompareAtomsRecord {
    FArray<float, 10, kCompareAtoms> ATXYZ;
    FArray<int32_t, kCompareAtoms> IZAT;
    FArray<FStr<6>, kCompareAtoms> ATNAME;
    FArray<float, 10, kCompareAtoms> OTXYZ;
    FArray<int32_t, kCompareAtoms> IZOT;
    FArray<FStr<6>, kCompareAtoms> OTNAME;
};
TORMEX_SAVED(CompareAtomsRecord, COMPARE_ATOMS);

// The work record of the comparison.
struct Blank7Record {
    FArray<float, 3, 32> ORGVEC;                             // permitted origin shifts
    int32_t NORIG = 0;
    float DMAX = 0.0f;                                       // pairing distance 0.4 A
    float DMAX2 = 0.0f;
    FArray<int32_t, 32> NSUM;                                // paired model atoms (or hits) per candidate
    FArray<float, 32> DSUM;                                  // hit weight sums of the polar comparison
    FArray<float, 3, 32> PSHIF;                              // accepted polar shifts
    FArray<int32_t, 32> ISHIF;                               // origin candidate of each accepted shift
    FArray<float, 32> ZSHIF;                                 // window weight of each accepted shift
    float ZSUMA = 0.0f;                                      // sum of occupancy x Z^2 of the reference
    FArray<int32_t, 32, kCompareAtoms> ISC;                  // reference partner of model atom IO
    FArray<float, 32, kCompareAtoms> DSC;                    // its distance
    FArray<int32_t, 3> IP;                                   // polar directions
    FArray<float, 3, 32, kCompareAtoms> DELXYZ;              // polar difference of each hit
    FArray<int32_t, 32, kCompareAtoms> IZXYZ;                // weight of each hit
    FArray<float, 3, kCompareAtoms> XR;                      // reference coordinates
    Vec3f XS, XS1, XS2, XS3, XSHIFT;
    float ZFAMA = 0.0f;                                      // sum of Z of the reference
    float ZFAMB = 0.0f;                                      // sum of Z^2 of the reference
};
TORMEX_SAVED(Blank7Record, BLANK7);

struct CompxRecord {
    int32_t NOT = 0;  // model atoms
};
TORMEX_SAVED(CompxRecord, COMPX);

// ---- Arithmetic of the comparison (pure functions) ---------------------------------------------

// The symmetry and metric that the pairing needs, copied from the crystal data.
struct PairingGeometry {
    int32_t NSYMM = 1;
    FArray<float, 3, 3, 24> R;  // rotations as reals
    FArray<float, 3, 24> T;
    int32_t NLATT = 1;
    FArray<float, 3, 4> TLATT;
    Mat33f RRMAT;   // direct metric, A^2
    Vec3f RCELL;    // reciprocal axis lengths
};
PairingGeometry pairing_geometry();  // from CRYSA

// Pairs every model atom (its position in X, IO = 1..NOT, moved by the origin shift ORG) with the
// nearest reference atom XR(1..3, IA), IA = 1..NAT, over the images R x + t, each with the hands
// IC1..IC2 (1 as it is, 2 inverted through the origin) and the centring vectors, less the polar
// shift PSH, within DMAX (A; squared distance at most DMAX2). PARTNER(IO) is the reference atom
// (0 none) and DIST(IO) the distance; of equal distances the one met last wins. Gives the number
// of paired model atoms.
int32_t pair_candidate(const PairingGeometry& g, ConstAtomSites X, int32_t NOT, FSpan2<const float> XR, int32_t NAT,
                       FSpan<const float> ORG, int32_t IC1, int32_t IC2, FSpan<const float> PSH, float DMAX, float DMAX2,
                       FSpan<int32_t> PARTNER, FSpan<float> DIST);

// Weight of a pair of deviation d (A): 1 up to 0.3, falling as the square of a line to 0 at 0.4.
float pair_weight(float d);

// The origin choice and the figures of merit over the candidates 1..JORP of the pair tables.
struct CompareFigures {
    int32_t JBEST = 1, NBEST = 0, NBEST3 = 0, IZ4BES = 0;
    float WBEST = 0.0f, DBEST = 0.0f, DISSD = 0.0f, ZBEST = 0.0f, ZMAX = 0.0f;  // ZBEST, ZMAX as fractions
    float WSUM3 = 0.0f, WSUM4 = 0.0f, ZFOMA = 0.0f, ZFOMB = 0.0f, ZFOM = 0.0f;  // in percent; ZBESTP too
    float ZBESTP = 0.0f;
};
CompareFigures compare_figures(int32_t JORP, FSpan<const int32_t> NSUM, FSpan2<const int32_t> ISC,
                               FSpan2<const float> DSC, FSpan<const int32_t> IZOT, ConstAtomSites OTXYZ,
                               int32_t NOT, int32_t NAT, float ZSUMA, float ZFAMA, float ZFAMB);

// The polar shift search over the hits of one origin candidate: DELTA(n) the difference along the
// polar axis (fraction, in [0, 1)) and W(n) the weight of hit n = 1..NHIT, on an axis of length
// CELLP (A). Appends accepted shifts (value, window weight) while fewer than ROOM are held;
// WENDO is the greatest window weight accepted so far in the comparison.
struct PolarShift {
    float shift;
    float weight;
};
void polar_shift_windows(FSpan<const float> DELTA, FSpan<const int32_t> W, int32_t NHIT, float CELLP, int32_t ROOM,
                         float& WENDO, std::vector<PolarShift>& accepted);

// Bins of the polar axis: about 0.2 A each, at most 498 (an axis of 99.7 A or more gets wider
// bins instead of overrunning the histogram).
int32_t polar_bins(float CELLP);

// Squared distance (A^2) between fractional positions X and Y taken to the nearest lattice
// translate; 9999.9 as soon as a component exceeds DMAX times its reciprocal axis length.
float reduced_distance2(const PairingGeometry& g, FSpan<const float> X, FSpan<const float> Y, float DMAX);

// ---- Routines --------------------------------------------------------------------------------

// COMPAT is declared with the utility program (zebo.hpp).
// IPAT: the set under expansion, which the listings and the result line name.
void COMPOR(int32_t IPAT);
void COMPRI(int32_t JORP, int32_t IPAT);
void COMPOL(int32_t IPAT);
void SHIFTP(int32_t JOR, int32_t& JORP, float& WENDO);
void SHIFT1(int32_t JOR, int32_t& JORP, float& WENDO);

}  // namespace tormex
