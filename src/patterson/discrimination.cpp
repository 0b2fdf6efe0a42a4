#include "patterson/discrimination.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/image_seeking.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/set_vectors.hpp"
#include "patterson/type_combinations.hpp"
#include "patterson/vector_capture.hpp"
#include "patterson/vector_fit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr float AMI1 = 0.3f;           // the normalised mean ratio must exceed it
constexpr float AMI2 = 1.9f;           // cap of the normalised ratios
constexpr float kFullCredit = 1.3f;    // ratio credited in full up to here
constexpr float kExcessCredit = 0.1f;  // share of the ratio beyond kFullCredit that is credited
constexpr float kHeavyLightShare = 0.5f;
constexpr float kRejectedFom = -2.0f;

constexpr float kSamePosition = 1.0e-4f;  // fractional; positions a whole cell apart are the same

bool same_position(float a, float b) {
    const float d = a - b;
    return std::fabs(d - std::nearbyint(d)) < kSamePosition;
}

// Two candidate sets of other peaks can give the same image: the store keeps such a set once.
// True when a stored set holds the same atoms, in any order, each at the same place (up to whole
// cells) with the same atomic number.
bool already_stored(ConstKeptSet S, int32_t NH, FSpan2<const float> XZ, int32_t NMODXZ) {
    for (int32_t k = 1; k <= NMODXZ; ++k) {
        const ConstKeptSet stored = kept_set(XZ, k);
        if (stored.atoms() != NH) continue;
        bool all = true;
        for (int32_t a = 1; a <= NH && all; ++a) {
            bool found = false;
            for (int32_t b = 1; b <= NH && !found; ++b) {
                found = S.atomic_number(a) == stored.atomic_number(b) && same_position(S.x(a), stored.x(b)) &&
                        same_position(S.y(a), stored.y(b)) && same_position(S.z(a), stored.z(b));
            }
            all = found;
        }
        if (all) return true;
    }
    return false;
}

}  // namespace

float assignment_fom(float AMINM, float SUMINW, float CONTHL) {
    // FOM = 0.5 SUMINW CONTHL + (min(AMINM, 1.3) + 0.1 max(AMINM - 1.3, 0)) SUMINW, when AMINM > 0.3;
    // else -2.
    if (!(AMINM > AMI1)) return kRejectedFom;
    float AM1 = AMINM;
    float AM2 = 0.0f;
    if (AM1 > kFullCredit) {
        AM1 = kFullCredit;
        AM2 = (AMINM - kFullCredit) * kExcessCredit;
    }
    return kHeavyLightShare * SUMINW * CONTHL + (AM1 + AM2) * SUMINW;
}

FArray<int32_t, 10> least_type_counts(FSpan<const int32_t> NCONST, int32_t LTHV, bool P1METH, int32_t ICENT,
                                      int32_t NSYMM) {
    FArray<int32_t, 10> LCONST;
    const bool halved = P1METH && !(ICENT == 1 && NSYMM == 1);
    for (int32_t M = 1; M <= LTHV; ++M) LCONST(M) = halved ? (NCONST(M) + 1) / 2 : NCONST(M);
    return LCONST;
}

namespace {

// True when the type assignment IZCOMB(1, 1..NX) (minus the atomic numbers) gives one of the heavy
// types 1..LTHV-1 fewer atoms than LCONST asks.
bool short_of_a_type(const FArray<int32_t, 2, MXHEAV>& IZCOMB, int32_t NX, int32_t LTHV,
                     const FArray<int32_t, 10>& LCONST, const ElemaRecord& ELEMA) {
    FArray<int32_t, 10> NZCONS;
    for (int32_t N = 1; N <= NX; ++N)
        for (int32_t M = 1; M <= LTHV; ++M)
            if (ELEMA.NCELLZ(M) == -IZCOMB(1, N)) ++NZCONS(M);
    bool short_of_type = false;
    for (int32_t M = 1; M <= LTHV - 1; ++M) short_of_type = short_of_type || NZCONS(M) < LCONST(M);
    return short_of_type;
}

// What the vector checks of one set's assignments share: the overlap table of its vectors, built at
// the first assignment that needs it, and the running count of the checks.
struct VectorChecks {
    OverlapTable table;
    int32_t NT = 0;
    bool OVTABL = false;
    int32_t MSUM = 0;
};

// The fit of one type assignment: the normalised mean and smallest ratios of the vectors' map
// values to their expected heights (capped at AMI2), and its FOM.
struct AssignmentScore {
    float AMINM = 0.0f;
    float AMINM1 = 0.0f;
    float COMVAL = 0.0f;
    int32_t skipped = 0;  // vectors without an expected height
};

// The assignment IZAT(1..NX) of the set whose vectors and cell positions `vectors` holds, of total
// weight SUMINW and heavy-light score CONTHL, with the crystal data and the map's peak profile of in.
AssignmentScore score_assignment(const EvaluationInputs& in, VectorChecks& C, MovecsRecord& vectors,
                                 const FArray<int32_t, MXHEAV>& IZAT, float SUMINW, float CONTHL,
                                 const PatdatRecord& PATDAT) {
    AssignmentScore r;
    const int32_t NASV = vectors.NASV;
    const int32_t NP = vectors.NPCELL;
    if (NASV == 0) {
        // no vector to check: the ratio of a perfect fit, also as the smallest ratio;
        // FOM = AMINM SUMINW + 0.5 SUMINW CONTHL
        r.AMINM = std::min(1.0f, AMI2);
        r.AMINM1 = r.AMINM;
        r.COMVAL = r.AMINM * SUMINW + kHeavyLightShare * SUMINW * CONTHL;
        return r;
    }
    const FSpan2<float> ASVECT = FSpan2<float>(vectors.ASVECT.data(), kSetVectorValues, NASV);
    if (!C.OVTABL) {
        const CellPositions cells{FSpan2<const float>(vectors.XCELL.data(), 3, NP), vectors.NAXCEL.flat(), NP};
        OVLWGT(in.profile, ASVECT, NASV, cells, C.table, C.NT);
        C.OVTABL = true;
    }
    OVLWBT(ASVECT, NASV, C.table, C.NT, IZAT.flat());
    ISFP(ASVECT, NASV, C.MSUM, r.AMINM, r.AMINM1, r.skipped);
    const auto NLATT = static_cast<float>(in.crystal.NLATT);
    r.AMINM = r.AMINM / PATDAT.SCPAT * NLATT;
    r.AMINM1 = r.AMINM1 / PATDAT.SCPAT * NLATT;
    r.AMINM1 = std::min(r.AMINM1, AMI2);
    r.AMINM = std::min(r.AMINM, AMI2);
    r.COMVAL = assignment_fom(r.AMINM, SUMINW, CONTHL);
    return r;
}

}  // namespace

SetFit fit_candidate_set(FSpan2<float> X, int32_t NX, SetEvaluationWork& work, PatdatRecord& PATDAT,
                         const EvaluationInputs& in, int64_t budget) {
    const ElemaRecord& ELEMA = in.ELEMA;
    require(NX >= 1 && NX <= MXHEAV && X.rows() >= 5 && X.cols() >= NX, "ATIFCO",
            "a set of " + std::to_string(NX) + " atoms in a table of " + std::to_string(X.cols()));
    const int32_t LTHV = ELEMA.LTHV;
    require(LTHV >= 1 && LTHV <= 10, "ATIFCO", "heavy types 1.." + std::to_string(LTHV));
    require(PATDAT.SCPAT > 0.0f, "ATIFCO", "no expected height per unit product of atomic numbers");
    SetFit fit;
    PATDAT.AMI1 = AMI1;
    PATDAT.AMI2 = AMI2;
    const int32_t NPMAX = 4 * in.crystal.NLATT;
    VECCHL(X, NX, NPMAX, fit.CONTHL, work, PATDAT, in);
    MovecsRecord& vectors = work.vectors;

    // bins: the heavy types, by minus their atomic number, holding their atoms in the cell
    FArray<int32_t, 2, 10> IZPOT;
    const int32_t NZP = LTHV;
    for (int32_t M = 1; M <= LTHV; ++M) {
        IZPOT(1, M) = -ELEMA.NCELLZ(M);
        IZPOT(2, M) = ELEMA.NCELTY(M);
    }
    const FArray<int32_t, 10> LCONST =
        least_type_counts(ELEMA.NCONST, LTHV, in.P1METH, in.crystal.ICENT, in.crystal.NSYMM);
    // items: the atoms, each taking the nearest whole number of w x IMULT positions in the cell
    FArray<int32_t, 2, MXHEAV> IZCOMB;
    for (int32_t N = 1; N <= NX; ++N) IZCOMB(2, N) = NINT(X(4, N) * static_cast<float>(in.crystal.IMULT));

    VectorChecks checks;
    int32_t INIT = 0;
    FArray<int32_t, MXHEAV> IZAT;
    while (true) {
        bool COVERF = false;
        bool READY = false;
        COMBIS(IZCOMB.mat(), NX, INIT, IZPOT.mat(), NZP, COVERF, READY);
        require(!COVERF, "ATIFCO", "too many atoms for the combination search");
        if (READY) break;
        if (fit.assignments == budget) {
            fit.cut = true;
            listing(" Types: search cut after " + std::to_string(fit.assignments) + " type assignments, set of " +
                    std::to_string(NX) + " atoms");
            break;
        }
        ++fit.assignments;
        if (LTHV > 1 && short_of_a_type(IZCOMB, NX, LTHV, LCONST, ELEMA)) continue;
        for (int32_t N = 1; N <= NX; ++N) IZAT(N) = -IZCOMB(1, N);
        float SUMINW = 0.0f;
        INTWGT(vectors.NAXCEL.flat(), vectors.NPCELL, IZAT.flat().sub(1, NX), NX, SUMINW);
        if (AMI2 * SUMINW < fit.VALX) continue;
        const AssignmentScore score = score_assignment(in, checks, vectors, IZAT, SUMINW, fit.CONTHL, PATDAT);
        if (score.COMVAL > fit.VALX) {
            fit.accepted = true;
            fit.VALX = score.COMVAL;
            fit.SUMIW = SUMINW;
            fit.AMINMM = score.AMINM;
            fit.AMIM1 = score.AMINM1;
            fit.skipped_vectors = score.skipped;
            for (int32_t N = 1; N <= NX; ++N) X(5, N) = static_cast<float>(IZAT(N));
        }
    }
    return fit;
}

int32_t DISCRX(FSpan2<const float> X, int32_t NMODX, FSpan2<float> XZ, int32_t& NMODXZ, SetEvaluationWork& work,
               PatdatRecord& PATDAT, const EvaluationInputs& in) {
    const int32_t ISQ = NXVL;
    int32_t NEWXZ = 0;
    if (NMODX <= 0) return NEWXZ;
    require(X.rows() == kPassSetRows && X.cols() >= NMODX && NMODX <= MXSTSX, "DISCRX",
            std::to_string(NMODX) + " kept sets in a table of " + std::to_string(X.cols()));
    require(XZ.rows() == kSetRows && XZ.cols() >= MXSTSX && NMODXZ >= 0 && NMODXZ <= MXSTSX, "DISCRX",
            "a store of the wrong shape or count");
    FArray<int32_t, MXSTSX> INXZ;
    if (NMODXZ > 0) DETSEQ(INXZ.flat(), NMODXZ, XZ.flat().sub(1, kSetRows * MXSTSX), kSetRows, NMODXZ, ISQ, 0);
    FArray<float, kSetRows> X1Z;
    const KeptSet entry(X1Z.flat());
    for (int32_t M = 1; M <= NMODX; ++M) {
        const ConstPassSet set = pass_set(X, M);
        const int32_t NH = set.atoms();
        require(NH >= 1 && NH <= MXHEAV, "DISCRX", "kept set " + std::to_string(M) + " of " + std::to_string(NH) + " atoms");
        X1Z.fill(0.0f);
        for (int32_t N = 1; N <= NH; ++N) {
            for (int32_t i = 1; i <= 3; ++i) entry.coord(i, N) = set.coord(i, N);
            entry.weight(N) = set.weight(N);
        }
        // A set without an accepted assignment has the FOM -1 and is not stored.
        const SetFit fit = fit_candidate_set(entry.atom_rows(NH), NH, work, PATDAT, in);
        const float VAL1X = fit.VALX;
        if (VAL1X < kStoreLeastFom) continue;
        if (already_stored(entry, NH, XZ, NMODXZ)) continue;
        ++NEWXZ;
        entry.atom_count() = static_cast<float>(NH);
        entry.image_atoms() = set.image_atoms();
        entry.image_sum() = set.image_sum();
        entry.source() = set.source();
        entry.score() = VAL1X;
        // a set of MXHEAV atoms holds its last atom where the figures would stand
        if (entry.has_figures()) {
            entry.min_av() = fit.AMINMM;
            entry.minx() = fit.CONTHL;
            entry.min1() = fit.AMIM1;
            entry.weight_sum() = fit.SUMIW;
        }
        EL2AR2(X1Z.flat(), kSetRows, ISQ, XZ.flat().sub(1, kSetRows * MXSTSX), MXSTSX, NMODXZ, INXZ.flat());
    }
    SORTIN(INXZ.flat(), MXSTSX, NMODXZ, XZ.flat().sub(1, kSetRows * MXSTSX), kSetRows, MXSTSX);
    return NEWXZ;
}

}  // namespace tormex
