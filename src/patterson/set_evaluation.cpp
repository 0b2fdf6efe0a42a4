#include "patterson/set_evaluation.hpp"

#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/p1_symmetry_search.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/search_peaks.hpp"
#include "patterson/set_construction.hpp"
#include "runtime/conversions.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// The rows of a candidate set read here: its peak numbers, its key and its first-type count.
constexpr int32_t kCandidatePeakRows = MXHEAV;

// Loads the points of candidate M into XEO: peak numbers up to the first 0 (at most 20); returns
// their number.
int32_t load_points(ImagevRecord& V, FSpan2<const float> XP, int32_t NX, FSpan2<const float> PISET, int32_t M) {
    int32_t loaded = 0;
    for (int32_t N = 1; N <= kCandidatePeakRows; ++N) {
        const int32_t NP = stored_entry_whole_part(PISET(N, M));
        if (NP == 0) break;
        if (NP < 1 || NP > NX) {
            throw InternalError("FIXONE: set " + std::to_string(M) + " names peak " + std::to_string(NP) + " of " +
                                std::to_string(NX));
        }
        KERNAB(XP.col(NP), V.XEO.col(N), kSearchPeakValues);
        loaded = N;
    }
    return loaded;
}

// P1 mode: candidate M is a repeat when an earlier set of the same key (within 0.1) has the same
// code; the walk back ends at the first set of a higher key.
bool repeats_earlier_set(FSpan2<const float> PISET, int32_t M, int32_t MAXPTS) {
    const int32_t code = NQSET(PISET.col(M), MAXPTS);
    for (int32_t M1 = M - 1; M1 >= 1; --M1) {
        if (PISET(kCandidateKeyRow, M1) > PISET(kCandidateKeyRow, M) + 0.1f) return false;
        if (NQSET(PISET.col(M1), MAXPTS) == code) return true;
    }
    return false;
}

// P1 mode, candidate M: its symmetry-independent atoms, stored as they are when they make up the
// whole set under the group's symmetry, the set flagged rejected otherwise.
void store_p1_set(const HolvaCrystal& crystal, const ImagevRecord& V, FSpan2<float> PISET, int32_t M, int32_t MAXPTS,
                  FSpan2<float> X, int32_t& NSTSX) {
    // The P1 search gives its atoms in the layout of a pass set's atoms.
    static_assert(kP1AtomRows == kPassAtomValues && kP1SetAtoms <= MXHEAV);
    FArray<float, kP1AtomRows, kP1SetAtoms> X1;
    int32_t NX1 = 0;
    SYSRCH(crystal, V.XEO, MAXPTS, X1, NX1);
    const ConstPassSet atoms(X1.flat());
    float ATMS = 0.0f;
    for (int32_t k = 1; k <= NX1; ++k) ATMS = ATMS + atoms.weight(k);
    if (NINT(ATMS * static_cast<float>(crystal.NSYMM * crystal.ICENT)) != MAXPTS) {
        PISET(kCandidateFlagRow, M) = kFlagRejected;
        return;
    }
    NSTSX = NSTSX + 1;
    const PassSet set = pass_set(X, NSTSX);
    KERNAB(X1.flat(), set.atom_values(NX1), kPassAtomValues * NX1);
    set.atom_count() = static_cast<float>(NX1);
    set.image_atoms() = ATMS;
    set.score() = PISET(kCandidateKeyRow, M);
    set.source() = source_code(M);
}

// Image mode: the fewest points (largest occupancies first) whose occupancies exceed the best
// atom count found so far, 0 when the whole set does not.
int32_t points_to_reach_best(const ImagevRecord& V, int32_t MAXPTS) {
    FArray<int32_t, MXHEAV> INXEO;
    DETSEQ(INXEO, MAXPTS, V.XEO.flat(), kSearchPeakValues, MAXPTS, kSearchPeakFactorRow, 0);
    const ConstSearchPeaks points(V.XEO);
    float sum = 0.0f;
    for (int32_t N = 1; N <= MAXPTS; ++N) {
        sum = sum + points.multiplicity(INXEO(N));
        if (sum > V.FATSMX - 0.01f) return N;
    }
    return 0;
}

}  // namespace

void FIXONE(ImageSeeking& W, CandidateSets sets, FSpan<const float> PLIM, FSpan2<float> X, int32_t& NSTSX,
            bool P1METH, const ImageMinimumInputs& minima) {
    const FSpan2<const float> XP = sets.XP;
    const int32_t NX = sets.NX;
    const FSpan2<float> PISET = sets.PISET;
    const int32_t NSETS = sets.NSETS;
    ImagevRecord& V = W.V;
    if (XP.rows() != kSearchPeakValues || NX < 0 || NX > XP.cols() || PISET.rows() != kCandidateRows || NSETS < 0 ||
        NSETS > PISET.cols() || PLIM.size() < 3 || X.rows() != kPassSetRows || X.cols() < kPassSets) {
        throw InternalError("FIXONE: tables of the wrong shape");
    }
    KERNZA(0.0f, V.XF.flat(), kPassSetRows);
    if (NSTSX > kPassSets) NSTSX = kPassSets;
    if (NSTSX <= 0) {
        NSTSX = 0;
        V.FATSMX = 0.0f;
    }
    ImageBudget budget;
    for (int32_t M = 1; M <= NSETS; ++M) {
        const int32_t MAXPTS = load_points(V, XP, NX, PISET, M);
        V.MAXPTS = MAXPTS;
        // The seed levels of a set are its first-type points: they head the set.
        V.NPONT1 = seed_levels(PISET(kCandidateSeedRow, M));
        if (MAXPTS == 0) continue;  // an empty set keeps its flag
        if (P1METH) {
            if (NSTSX >= kPassSets) return;
            if (repeats_earlier_set(PISET, M, MAXPTS)) continue;
            store_p1_set(minima.crystal, V, PISET, M, MAXPTS, X, NSTSX);
            if (NSTSX >= kPassSets) return;
            continue;
        }
        // A set whose occupancies cannot reach the best atom count so far is passed over.
        const int32_t reach = points_to_reach_best(V, MAXPTS);
        if (reach == 0) continue;
        V.MINPTS = std::max(reach, 2);
        V.NPONTS = MAXPTS;
        const PassSet image(V.XF.flat());
        image.source() = source_code(M);
        image.atom_count() = 0.0f;
        VIMAGE(W, PLIM, X, NSTSX, budget, minima);
        if (image.atom_count() < 0.1f) PISET(kCandidateFlagRow, M) = kFlagRejected;
        // The call's budget is spent: the remaining sets are not searched and keep their flags.
        if (budget.call_cut) break;
    }
    if (P1METH) return;
    if (NSTSX > 0) SORTIN(V.INX.flat(), kPassSets, NSTSX, X.flat().sub(1, kPassSetRows * kPassSets), kPassSetRows, kPassSets);
}

}  // namespace tormex
