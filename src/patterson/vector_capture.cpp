/*
 * Turns a set of atoms into the list of its cell positions and the list of its distinct
 * interatomic vectors, then reads the Patterson map at those vectors and scores the set. VECCHL
 * drives the work: VECCAP empties and refills the record, the map values are written beside the
 * vectors, and the score is computed last from both lists. The lists keep spare columns, so the
 * counts NASV and NPCELL, not the array extents, say how much is valid.
 */
#include "patterson/vector_capture.hpp"

#include <algorithm>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "patterson/heavy_light.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_vectors.hpp"
#include "patterson/symmetry_images.hpp"

namespace tormex {

void grow_columns(HArray<float, 2>& A, int32_t ncol) {
    const int32_t have = A.extent(2);
    if (ncol <= have) return;
    const int32_t rows = A.extent(1);
    // At least doubling the capacity keeps repeated appends cheap: with 8 columns held, a request
    // for 9 makes 16. The row count is unchanged, so the old values can be copied as one block.
    // The storage is replaced, so views taken earlier no longer hold.
    HArray<float, 2> grown(rows, std::max(ncol, 2 * have));
    std::copy(A.data(), A.data() + A.size(), grown.data());
    A = std::move(grown);
}

void grow_columns(HArray<int32_t, 1>& A, int32_t n) {
    const int32_t have = A.extent(1);
    if (n <= have) return;
    HArray<int32_t, 1> grown(std::max(n, 2 * have));
    std::copy(A.data(), A.data() + A.size(), grown.data());
    A = std::move(grown);
}

namespace {

// Appends a position of atom J to the cell list.
void append_position(FSpan<const float> V, int32_t J, HArray<float, 2>& XCELL, int32_t& NP, HArray<int32_t, 1>& NAXCEL) {
    ++NP;
    grow_columns(XCELL, NP);
    grow_columns(NAXCEL, NP);
    for (int32_t i = 1; i <= 3; ++i) XCELL(i, NP) = V(i);
    NAXCEL(NP) = J;
}

// Appends the vector A - B to the vector list; rows 4 and 5 start at zero.
void append_vector(FSpan<const float> A, FSpan<const float> B, HArray<float, 2>& ASVECT, int32_t& NASV) {
    ++NASV;
    grow_columns(ASVECT, NASV);
    const SetVectors vectors(ASVECT);
    for (int32_t i = 1; i <= 3; ++i) vectors.coord(i, NASV) = A(i) - B(i);
    vectors.expected(NASV) = 0.0f;
    vectors.map_value(NASV) = 0.0f;
}

// Entries FIRST..NASV of the vector list freed of vectors equivalent under the Patterson symmetry
// (centring included) to an earlier one of the same range; NASV follows.
void reduce_vectors(const HolvaCrystal& crystal, HArray<float, 2>& ASVECT, int32_t FIRST, int32_t& NASV) {
    int32_t NR = NASV - FIRST + 1;
    if (NR <= 0) return;
    const OriginChoices no_origins{};
    // Only the block from FIRST on is handed over; with five values per vector, FIRST = 3 starts
    // at element 11. NR comes back as the number kept.
    DELXEQ(ImageEquivalence{crystal, no_origins, true, false, true, kCaptureTolerance},
           ASVECT.flat().sub(kSetVectorValues * (FIRST - 1) + 1, kSetVectorValues * NR), NR, 0);
    NASV = FIRST - 1 + NR;
}

}  // namespace

void VECCAP(const HolvaCrystal& crystal, FSpan2<const float> X, int32_t NX, MovecsRecord& V) {
    HArray<float, 2>& ASVECT = V.ASVECT;
    int32_t& NASV = V.NASV;
    HArray<float, 2>& XCELL = V.XCELL;
    int32_t& NP = V.NPCELL;
    HArray<int32_t, 1>& NAXCEL = V.NAXCEL;
    if (NX < 0 || NX > X.cols() || X.rows() < 3)
        throw InternalError("VECCAP: " + std::to_string(NX) + " atoms in a table of " + std::to_string(X.cols()));
    NASV = 0;
    NP = 0;
    FArray<float, 3, MXXEQ> XEQ;
    FArray<float, 3> XEQT;
    for (int32_t J = 1; J <= NX; ++J) {
        int32_t NEQP = 0;
        ALLEQP(crystal, X.col(J).sub(1, 3), XEQ.flat(), MXXEQ, false, false, NEQP);
        // the images distinct modulo centring, kept in XEQ(., 1..kept)
        int32_t kept = 0;
        for (int32_t N = 1; N <= NEQP; ++N) {
            bool same = false;
            // An image is dropped when some centring translation brings it onto one already kept.
            // The first has nothing to be compared with, so the loop is skipped for N = 1.
            for (int32_t L = 1; L <= crystal.NLATT && !same && N > 1; ++L) {
                for (int32_t i = 1; i <= 3; ++i) XEQT(i) = XEQ(i, N) + crystal.TLATT(i, L);
                for (int32_t k = 1; k <= kept && !same; ++k) same = ISELFD(XEQ.col(k), XEQT.flat(), kCaptureTolerance) == 1;
            }
            if (same) continue;
            ++kept;
            if (kept != N)
                for (int32_t i = 1; i <= 3; ++i) XEQ(i, kept) = XEQ(i, N);
            append_position(XEQ.col(kept), J, XCELL, NP, NAXCEL);
        }
        // self vectors (the atom itself left out), reduced as a block; then the cross vectors
        const int32_t self_start = NASV + 1;
        for (int32_t N = 2; N <= kept; ++N) append_vector(X.col(J).sub(1, 3), XEQ.col(N), ASVECT, NASV);
        reduce_vectors(crystal, ASVECT, self_start, NASV);
        // K starts above J so that each pair of atoms is used once; the reversed vectors add
        // nothing in a Patterson map, which is centrosymmetric.
        for (int32_t K = J + 1; K <= NX; ++K)
            for (int32_t N = 1; N <= kept; ++N) append_vector(X.col(K).sub(1, 3), XEQ.col(N), ASVECT, NASV);
    }
    // The self vectors were reduced one atom at a time; this pass also removes repeats among the
    // cross vectors and between different atoms.
    if (NASV > 0) reduce_vectors(crystal, ASVECT, 1, NASV);
    // the centring copies of every position not yet listed
    const int32_t NP1 = NP;
    for (int32_t N1 = 1; N1 <= NP1; ++N1) {
        for (int32_t L = 2; L <= crystal.NLATT; ++L) {
            for (int32_t i = 1; i <= 3; ++i) XEQT(i) = XCELL(i, N1) + crystal.TLATT(i, L);
            bool listed = false;
            for (int32_t k = 1; k <= NP && !listed; ++k)
                listed = ISELFD(FSpan<const float>(&XCELL(1, k), 3), XEQT.flat(), kCaptureTolerance) == 1;
            if (!listed) append_position(XEQT.flat(), NAXCEL(N1), XCELL, NP, NAXCEL);
        }
    }
}

void VECCHL(FSpan2<const float> X, int32_t NX, int32_t NPMAX, float& CONTHL, SetEvaluationWork& work,
            const PatdatRecord& PATDAT, const EvaluationInputs& in) {
    if (NX < 0 || NX > MXHEAV) throw InternalError("VECCHL: a set of " + std::to_string(NX) + " atoms");
    MovecsRecord& V = work.vectors;
    VECCAP(in.crystal, X, NX, V);
    const SetVectors vectors(V.ASVECT);
    for (int32_t NV = 1; NV <= V.NASV; ++NV) {
        float FUNF = 0.0f;
        GRDOUT(in.map, FSpan<const float>(&vectors.coord(1, NV), 3), FUNF);
        vectors.map_value(NV) = FUNF - PATDAT.PATAD;
    }
    CONTHL = 0.0f;
    // A set with too many positions keeps the score 0.0, but its map values are already filled in.
    if (V.NPCELL <= NPMAX) {
        // The spans cover just the filled columns and point into V, so the lists must not grow
        // while the set is in use.
        const SetGeometry set{FSpan2<const float>(V.XCELL.data(), 3, V.NPCELL), V.NPCELL,
                              FSpan2<const float>(V.ASVECT.data(), kSetVectorValues, V.NASV), V.NASV};
        XHELIV(set, CONTHL, work.UX.mat(), work.NUX, work.heavy_light, PATDAT, in);
    }
}

}  // namespace tormex
