#include "patterson/set_recheck.hpp"

#include <string>

#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/vector_capture.hpp"

namespace tormex {

namespace {

constexpr float kContentTolerance = 0.01f;
constexpr float kLeadingFraction = 0.8f;  // of the leading figure of merit, to be exceeded
constexpr float kScoreFactor = 0.5f;      // share of score x weight added to the figure of merit

// Puts the last heavy type of the pass back on every way out.
struct RestoreLastType {
    ElemaRecord& ELEMA;
    int32_t LTHVV;
    ~RestoreLastType() { ELEMA.LTHV = LTHVV; }
};

}  // namespace

void recheck_kept_sets(FSpan2<float> XZ, int32_t NSTSXZ, const SetScoreCheck& check, ElemaRecord& ELEMA) {
    if (NSTSXZ <= 0) return;
    const ElemaRecord& E = ELEMA;
    if (E.NHEAVY > 2) return;
    if (XZ.rows() != kSetRows || NSTSXZ > XZ.cols() || XZ.cols() > MXSTSX)
        throw InternalError("DISCAB: " + std::to_string(NSTSXZ) + " sets in a table of " + std::to_string(XZ.rows()) +
                            " x " + std::to_string(XZ.cols()));
    auto atoms_of = [&](int32_t N) {
        const int32_t NH = kept_set(XZ, N).atoms();
        if (NH < 1 || NH > MXHEAV)
            throw InternalError("DISCAB: set " + std::to_string(N) + " of " + std::to_string(NH) + " atoms");
        return NH;
    };
    auto heavy_content = [&](int32_t N, int32_t NH) {
        const ConstKeptSet set = kept_set(XZ, N);
        float ATOMS = 0.0f;
        for (int32_t J = 1; J <= NH; ++J) ATOMS += set.weight(J);
        return ATOMS;
    };

    const int32_t NH1 = atoms_of(1);
    const KeptSet lead = kept_set(XZ, 1);
    if (heavy_content(1, NH1) < E.HEAVYN - kContentTolerance) return;
    // A set of MXHEAV atoms keeps its last atom in the rows of the score and its weight: it is not
    // checked.
    if (!lead.has_figures() || lead.has_minx()) return;
    const RestoreLastType restore{ELEMA, E.LTHV};
    ELEMA.LTHV = E.LTHEAV;
    const float FOM1 = lead.score();
    bool M1DONE = false;
    // Returns false when the leading set gets no score again: then nothing is changed.
    auto test_set = [&](int32_t M, int32_t MH) {
        const KeptSet set = kept_set(XZ, M);
        const float CONTHL = check(set.atom_rows(MH), MH);
        if (CONTHL < kNoMinx && M == 1) return false;
        set.minx() = CONTHL;
        // FOM = FOM + 0.5 x heavy-light score x the set's weight sum (row 100)
        set.score() = set.score() + CONTHL * set.weight_sum() * kScoreFactor;
        M1DONE = true;
        return true;
    };
    for (int32_t N = 2; N <= NSTSXZ; ++N) {
        const int32_t NH = atoms_of(N);
        const ConstKeptSet set = kept_set(XZ, N);
        const float FOM = set.score();
        const bool tested = set.has_figures() && set.awaits_minx() &&
                            heavy_content(N, NH) > E.HEAVYN - kContentTolerance && FOM > kLeadingFraction * FOM1;
        if (!tested) continue;
        if (!M1DONE && !test_set(1, NH1)) return;
        test_set(N, NH);
    }
    FArray<int32_t, MXSTSX> INXZ;
    DETSEQ(INXZ, NSTSXZ, XZ.flat(), kSetRows, NSTSXZ, NXVL, 0);
    SORTIN(INXZ, MXSTSX, NSTSXZ, XZ.flat(), kSetRows, XZ.cols());
}

void DISCAB(FSpan2<float> XZ, int32_t NSTSXZ, int32_t NPMAX, SetEvaluationWork& work, const PatdatRecord& PATDAT,
            ElemaRecord& ELEMA, const EvaluationInputs& in) {
    recheck_kept_sets(XZ, NSTSXZ, [NPMAX, &work, &PATDAT, &in](FSpan2<const float> X, int32_t NX) {
        float CONTHL = 0.0f;
        VECCHL(X, NX, NPMAX, CONTHL, work, PATDAT, in);
        return CONTHL;
    }, ELEMA);
}

}  // namespace tormex
