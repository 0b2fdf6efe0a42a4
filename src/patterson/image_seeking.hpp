// Image seeking of one candidate heavy-atom set: for every pair of its points the relative
// positions the symmetry minimum function supports (the pair vectors, VIMAGE), then a depth-first
// search for images (COIMAG): all points placed around one view point (SELVWP) so that every two
// placed points are joined by a pair vector (the ring test VECRIN). The combinations of view
// vectors come one per call from USET1G; a complete image becomes its atoms (VEC2FP), is scored
// and enters the ranked table of kept sets.
//
// The working storage of the search is an ImageSeeking that the run owns and hands to every
// routine here by reference. Positions are fractional; values are on the stored map's scale.
#pragma once

#include <cstdint>

#include "patterson/holva_setup.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/pair_vectors.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t MXVC = 190;  // pair vectors of one set (20 x 19 / 2)
inline constexpr int32_t MXVW = 132;  // view vectors of the view point
// Pair vectors and placed points must coincide within this (Angstrom) modulo the lattice.
inline constexpr float kRingTolerance = 0.8f;

// The work one set may cost: every combination of view vectors the search tests counts as one
// image, complete or not. A set that reaches it keeps the images scored so far and its search
// stops with a listing line; a call of the evaluation that reaches its own limit searches no
// further set. Depth first, the first images of a set are built from its best pair vectors.
inline constexpr int64_t kImagesPerSet = 400000;
inline constexpr int64_t kImagesPerCall = 4000000;

// What is left of the image budgets of one evaluation call; created by the caller of VIMAGE.
struct ImageBudget {
    int64_t per_set = kImagesPerSet;   // images one set may try
    int64_t left = kImagesPerCall;     // images the rest of the call may try
    int64_t tried = 0;                 // images the current set has tried
    bool set_cut = false;              // the current set's search was cut
    bool call_cut = false;             // the call's budget is spent
};

// Working storage of the image search. FATSMX, MINPTS and INX carry over from set to set within
// one evaluation call; everything else describes the current set.
struct ImagevRecord {
    float FATSMX = 0.0f;      // largest atom count of an image scored since the kept table was empty
    int32_t MINPTS = 0;       // fewest points an image of the current set may be built from (>= 2)
    int32_t MAXPTS = 0;       // points of the current set
    int32_t NPONTS = 0;       // points taking part in the search
    int32_t NPONT1 = 0;       // points of the first type, at the head of the set (0: one type)
    FArray<float, kSearchPeakValues, MXHEAV> XEO;  // the points, as the search peaks they are
    int32_t NVEC = 0;                 // pair vectors
    FArray<float, kPairVectorValues, MXVC> VEC;  // point 1 to a position of point 2 (PairVectors)
    FArray<int32_t, 2, MXVC> NP1P2;   // first point; second point, negative for the inverted hand
    int32_t NVWP = 0;                 // the view point
    int32_t NVVW = 0;                 // view vectors
    FArray<float, kPairVectorValues, MXVW> VECVWP;  // the view point to a position of a point
    FArray<int32_t, MXVW> IVWP;       // the point it reaches, signed as NP1P2
    FArray<int32_t, MXVW> IVP;        // block ends of the view vectors, one block per other point
    FArray<int32_t, MXHEAV> IMPNTS;   // per depth: signed number of the point placed there
    FArray<float, 3, MXHEAV> VECIM;   // per depth: vector from the view point to that point
    FArray<float, kPassSetRows> XF;   // the image being scored, as a kept-set column
    FArray<int32_t, kPassSets> INX;   // ranking of the kept table: column of the k-th best set
};

// The enumerator's largest combination size, fixed by the starting call of an enumeration.
struct ImageEnumeration {
    int32_t MXI = 0;
};

// The ring test's values per depth of the image being built, and its coincidence tolerance.
struct RingTestValues {
    FArray<float, MXHEAV> VALIMN;
    FArray<float, MXHEAV> SUMIMN;
    float DMAX = 0.0f;
};

// The image search's work for one run: made afresh with the run, so that the bound FATSMX and the
// ranking carry over only within the run's evaluation calls.
struct ImageSeeking {
    ImagevRecord V;
    ImageEnumeration enumeration;
    RingTestValues ring;
};

// What the combinations are drawn from: NP blocks (block k: elements IP(k-1)+1..IP(k)), and their
// bounds: every combination can still grow to MI elements, none exceeds min(MAXI, NP).
struct BlockCombinations {
    FSpan<const int32_t> IP;
    int32_t NP = 0;
    int32_t MI = 0;
    int32_t MAXI = 0;
};

// The next combination of at most one element per block of `blocks`, depth first, in I (0 on
// entry starts a new enumeration; 0 on return: none left). BRI true on entry rejects the newest
// element: it is replaced, never extended. Only ISET(I) and the mark ISET(I+1) change.
void USET1G(ImageEnumeration& E, const BlockCombinations& blocks, FSpan<int32_t> ISET, int32_t& I, bool& BRI);

// The view point (the point in the fewest pair vectors, lowest number on a tie, points in no pair
// vector never) and its view vectors in one block per other point, into V. NVIEW and NDELP
// are 0 here (no view point imposed, no point removed); READY comes back false.
void SELVWP(ImagevRecord& V, int32_t NVIEW, int32_t NDELP, bool& READY);

// Ring test of the point placed at depth NI against the points at depths 1..NI-1: each pair must
// have a pair vector of value above 0 that coincides with the difference of their image positions
// within 0.8 A modulo the lattice. VALUIM and SUMVIM: lowest and sum of the values met so far
// (PVECVJ the view vector's, PVECJJ the point's height, then the best closing pair vectors).
void VECRIN(ImageSeeking& W, int32_t NI, float PVECVJ, float PVECJJ, float& VALUIM, float& SUMVIM, bool& RING);

// The atoms of a complete image in increasing point number into XF(1..4 n): the view point at its
// own position, every placed point at the view point plus its image vector (first depth that
// places it), each with its site occupancy; gives ATMS, the sum of those occupancies.
float VEC2FP(FSpan2<const float> XEO, int32_t NXEO, FSpan2<const float> VECIM, int32_t NVWP,
             FSpan<const int32_t> IMPNTS, int32_t NIP, FSpan<float> XF);

// The admissible positions one pair of points keeps in a set of NPONTS (2..20) points: the pair
// vectors of all pairs then stay within MXVC (190 / pairs, at most 20).
int32_t pair_alternatives(int32_t NPONTS);

// The pair vectors of the set loaded in W.V (thresholds PLIM(1..3) by the types of the two
// points; the origin scan over the stored map of `minima`), then the image search into the kept
// table X(85, 30) with NSTSX columns in use. A set of fewer than two points has no pair and yields
// no image.
void VIMAGE(ImageSeeking& W, FSpan<const float> PLIM, FSpan2<float> X, int32_t& NSTSX, ImageBudget& budget,
            const ImageMinimumInputs& minima);

// The image search of the set whose pair vectors W.V holds; PLIM the weight threshold of the
// score. Complete images are scored, tested against the kept sets for duplicates and ranked in.
void COIMAG(ImageSeeking& W, float PLIM, FSpan2<float> X, int32_t& NSTSX, ImageBudget& budget);

}  // namespace tormex
