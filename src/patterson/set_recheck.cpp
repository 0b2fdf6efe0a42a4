#include "patterson/set_recheck.hpp"

#include <string>

#include "patterson/holva_setup.hpp"
#include "patterson/holva_work.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/vector_capture.hpp"

namespace tormex {

namespace {

constexpr int32_t kSetWeightRow = 100;    // the weight of the heavy-light score in the figure of merit
constexpr float kNoScore = 0.00005f;      // a heavy-light score below this was not computed
constexpr float kContentTolerance = 0.01f;
constexpr float kLeadingFraction = 0.8f;  // of the leading figure of merit, to be exceeded
constexpr float kScoreFactor = 0.5f;      // share of score x weight added to the figure of merit

// Puts the last heavy type of the pass back on every way out.
struct RestoreLastType {
    int32_t LTHVV;
    ~RestoreLastType() { ELEMA.LTHV = LTHVV; }
};

}  // namespace

void recheck_kept_sets(FSpan2<float> XZ, int32_t NSTSXZ, const SetScoreCheck& check) {
    if (NSTSXZ <= 0) return;
    const ElemaRecord& E = ELEMA;
    if (E.NHEAVY > 2) return;
    if (XZ.rows() != kSetRows || NSTSXZ > XZ.cols() || XZ.cols() > MXSTSX)
        throw InternalError("DISCAB: " + std::to_string(NSTSXZ) + " sets in a table of " + std::to_string(XZ.rows()) +
                            " x " + std::to_string(XZ.cols()));
    auto atoms_of = [&](int32_t N) {
        const int32_t NH = static_cast<int32_t>(XZ(NXPT, N));
        if (NH < 1 || NH > MXHEAV)
            throw InternalError("DISCAB: set " + std::to_string(N) + " of " + std::to_string(NH) + " atoms");
        return NH;
    };
    auto weight_sum = [&](int32_t N, int32_t NH) {
        float ATOMS = 0.0f;
        for (int32_t J = 1; J <= NH; ++J) ATOMS += XZ(5 * J - 1, N);
        return ATOMS;
    };
    // A set of MXHEAV atoms keeps its last atom in the rows of the score and its weight: it is not
    // checked.
    auto has_score_rows = [](int32_t NH) { return NH < MXHEAV; };

    const int32_t NH1 = atoms_of(1);
    if (weight_sum(1, NH1) < E.HEAVYN - kContentTolerance) return;
    if (!has_score_rows(NH1) || XZ(kSetMinxRow, 1) > kNoScore) return;
    const RestoreLastType restore{E.LTHV};
    ELEMA.LTHV = E.LTHEAV;
    const float FOM1 = XZ(NXVL, 1);
    bool M1DONE = false;
    // Returns false when the leading set gets no score again: then nothing is changed.
    auto test_set = [&](int32_t M, int32_t MH) {
        const float CONTHL = check(FSpan2<const float>(XZ.col(M).sub(1, 5 * MH), 5), MH);
        if (CONTHL < kNoScore && M == 1) return false;
        XZ(kSetMinxRow, M) = CONTHL;
        // FOM = FOM + 0.5 x heavy-light score x the set's weight (row 100)
        XZ(NXVL, M) = XZ(NXVL, M) + CONTHL * XZ(kSetWeightRow, M) * kScoreFactor;
        M1DONE = true;
        return true;
    };
    for (int32_t N = 2; N <= NSTSXZ; ++N) {
        const int32_t NH = atoms_of(N);
        const float FOM = XZ(NXVL, N);
        const bool tested = has_score_rows(NH) && XZ(kSetMinxRow, N) < kNoScore &&
                            weight_sum(N, NH) > E.HEAVYN - kContentTolerance && FOM > kLeadingFraction * FOM1;
        if (!tested) continue;
        if (!M1DONE && !test_set(1, NH1)) return;
        test_set(N, NH);
    }
    FArray<int32_t, MXSTSX> INXZ;
    DETSEQ(INXZ, NSTSXZ, XZ.flat(), kSetRows, NSTSXZ, NXVL, 0);
    SORTIN(INXZ, MXSTSX, NSTSXZ, XZ.flat(), kSetRows, XZ.cols());
}

void DISCAB(FSpan2<float> XZ, int32_t NSTSXZ, int32_t NPMAX, SetEvaluationWork& work, PatpksRecord& PATPKS) {
    recheck_kept_sets(XZ, NSTSXZ, [NPMAX, &work, &PATPKS](FSpan2<const float> X, int32_t NX) {
        float CONTHL = 0.0f;
        VECCHL(X, NX, NPMAX, CONTHL, work, PATPKS);
        return CONTHL;
    });
}

}  // namespace tormex
