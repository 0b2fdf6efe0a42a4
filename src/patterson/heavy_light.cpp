#include "patterson/heavy_light.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/image_minimum.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/patterson_vectors.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/set_vectors.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

constexpr float DMAXP = 0.2f;  // two images of one peak closer than this (A) count as one
constexpr float DMAX = 0.8f;   // a vector this close (A) to a list vector stands on its peak
constexpr float kVectorNumberMark = 0.01f;   // peak number + this: a list vector's peak code
constexpr float kCandidateNumberMark = 0.1f; // list vector number + this in a candidate row

// A list vector's number K in a candidate row (0: none), and back.
float candidate_vector_code(int32_t K) { return static_cast<float>(K) + kCandidateNumberMark; }
int32_t candidate_vector(float code) { return INT(code); }
constexpr float kUnevaluated = -100.0f;      // value of a list vector that gives no candidate
constexpr int32_t kPatternImages = 48;       // Patterson-symmetry images of a peak
constexpr int32_t kPositionImages = 16;      // space-group images of a light-atom position
constexpr int32_t kCentringVectors = 4;
constexpr int32_t kScoreRow = kHeavyLightRowLength;  // the candidate's score
constexpr int32_t kMinimumRow = 20;                  // the minimum-function value at the candidate
constexpr int32_t kStartRow = 21;                    // the start value of the score
constexpr int32_t kPositionRow = 17;                 // rows 17-19: the candidate's position

int32_t list_peak(const HeavyLightList& L, int32_t n) { return ConstHeavyLightVectors(L.V).peak(n); }

FSpan<const float> list_vector(const HeavyLightList& L, int32_t n) {
    return ConstHeavyLightVectors(L.V).vector(n);
}

// The first list vector, in list order, whose peak still has more than PLIMHL available and that
// lies within DMAX of one of VML(., 1..NLATT); 0 when none.
int32_t matching_list_vector(const HeavyLightList& L, FSpan<const float> VVP, FSpan2<const float> VML,
                             int32_t NLATT) {
    for (int32_t K = 1; K <= L.NV; ++K) {
        if (!(VVP(list_peak(L, K)) > L.PLIMHL)) continue;
        for (int32_t l = 1; l <= NLATT; ++l)
            if (ISELFD(list_vector(L, K), VML.col(l), DMAX) == 1) return K;
    }
    return 0;
}

// The cell contents of the heavy-atom table with the symmetry counts of the crystal data.
CellComposition cell_composition(const HolvaCrystal& C, const ElemaRecord& E) {
    return CellComposition{E.NCELTY, E.NCELLZ, C.NLATT, C.ICENT, C.NSYMM};
}

// VML(., 1) = A - B and its centring copies in VML(., 2..NLATT).
void vector_with_centring_copies(const HolvaCrystal& C, FSpan<const float> A, FSpan<const float> B, FSpan2<float> VML) {
    VMINV(A, B, VML.col(1), 3);
    for (int32_t l = 2; l <= C.NLATT; ++l) VPLUSV(VML.col(1), C.TLATT.col(l), VML.col(l), 3);
}

// Steps 1 to 5 of the list: the Patterson heights to map scale (once per run, into the list's
// copy), the light atoms that count, the height limit, and the distinct images of every peak high
// enough.
void build_list(const HolvaCrystal& C, HeavyLightList& L, const PatpksRecord& PATPKS, const PatdatRecord& PATDAT,
                const ElemaRecord& ELEMA) {
    const ElemaRecord& E = ELEMA;
    const PatpksRecord& P = PATPKS;
    const ConstPattersonVectors peaks(P.VP);
    const float PATAD = PATDAT.PATAD;
    const bool rescaled = std::fabs(P.SC2DEK - 1.0f) > 0.0001f;
    for (int32_t N = 2; N <= P.NVPS; ++N) L.heights(N) = rescaled ? P.SC2DEK * peaks.height(N) + P.PATADD : peaks.height(N);
    const LightAtomsSought light = light_atoms_sought(cell_composition(C, E), E.NELMS, E.LTHEAV);
    L.NUXM = light.NUXM;
    L.LL = light.LL;
    if (L.LL == 0) return;  // no light type counts: the list stays empty
    L.PLIMHL = static_cast<float>(C.ICENT) * (PATDAT.PLIMC(E.LTHEAV, L.LL) - PATAD);

    FSpan2<float> V = L.V;
    const HeavyLightVectors vectors(L.V);
    L.NV = 0;
    int32_t NVQ = kHeavyLightVectors;
    L.NEQV = 1;
    FArray<float, 3, kPatternImages> images;
    for (int32_t M = 2; M <= P.NVPS; ++M) {
        if (L.heights(M) >= PATAD + L.PLIMHL) {
            ALLEQP(C, peaks.vector(M), images, kPatternImages, true, false, L.NEQV);
            NVQ -= L.NEQV;
            for (int32_t k = 1; k <= L.NEQV; ++k) {
                L.NV += 1;
                for (int i = 1; i <= 3; ++i) vectors.coord(i, L.NV) = images(i, k);
                vectors.value(L.NV) = 0.001f;
                vectors.peak_code(L.NV) = static_cast<float>(M) + kVectorNumberMark;
                vectors.clear_flag(L.NV);
            }
        }
        if (NVQ < L.NEQV || M == P.NVPS) {
            DELIP2(V, L.NV, L.VVP1, P.NVPS, DMAXP);
            NVQ = kHeavyLightVectors - L.NV;
            if (NVQ < L.NEQV) break;
        }
    }
    for (int32_t M = 2; M <= P.NVPS; ++M) L.VVP1(M) /= static_cast<float>(L.NEQV);
}

// Whether the test applies to this set at all (the entry tests, in their order).
bool heavy_light_applies(const HolvaCrystal& C, int32_t NHX, int32_t NX, const PatpksRecord& PATPKS,
                         const ElemaRecord& ELEMA) {
    const ElemaRecord& E = ELEMA;
    if (E.NHEAVY > 2) return false;
    if (E.LTHEAV == E.NELMS) return false;
    if (NHX < NINT(static_cast<float>(C.IMULT) * E.HEAVYN)) return false;
    if (E.LTHEAV != E.LTHV) return false;
    if (PATPKS.NVPS <= 0) return false;
    if (NX > MXHH || NX < 2) return false;
    const float Z1 = static_cast<float>(E.NCELLZ(1));
    const float ZV = static_cast<float>(E.NCELLZ(E.LTHV));
    return !(0.7f * Z1 * Z1 > ZV * ZV);
}


// The height still available on every peak of the list, VVP(2..NVPS): its share of the peak above
// the map-file zero, less what the NASV heavy-heavy vectors ASVXX of the set explain (a vector on
// the peak takes its map value, at most the pair height of the lightest heavy type of the pass).
void available_heights(const HeavyLightList& L, const SetGeometry& set, FSpan<float> VVP, const PatdatRecord& PATDAT,
                       const EvaluationInputs& in) {
    const HolvaCrystal& C = in.crystal;
    const FSpan2<const float> ASVXX = set.ASVXX;
    const int32_t NASV = set.NASV;
    const PatpksRecord& PATPKS = in.PATPKS;
    const ElemaRecord& ELEMA = in.ELEMA;
    const ElemaRecord& E = ELEMA;
    const PatdatRecord& D = PATDAT;
    const PatpksRecord& P = PATPKS;
    for (int32_t M = 2; M <= P.NVPS; ++M) VVP(M) = L.VVP1(M) * (L.heights(M) - P.PATADD);
    const float PHT = static_cast<float>(C.ICENT) * (D.PLIMC(E.LTHV, E.LTHV) - D.PATAD);
    const ConstSetVectors vectors(ASVXX);
    for (int32_t NA = 1; NA <= NASV; ++NA) {
        for (int32_t N = 1; N <= L.NV; ++N) {
            const int32_t M = list_peak(L, N);
            if (VVP(M) >= L.PLIMHL && ISELFD(list_vector(L, N), ASVXX.col(NA).sub(1, 3), DMAXP) == 1) {
                VVP(M) -= std::min(L.VVP1(M) * vectors.map_value(NA), PHT);
                break;
            }
        }
    }
}

// Every list vector whose peak still has more than PLIMHL available gives a trial position, the
// first heavy atom less the vector; the vector's value becomes that position's value above PATAD,
// the least minimum function over the NX heavy atoms of the set (with L2L also the light-atom
// value of the symmetry minimum, scaled by Z(1)/Z(LL)), kUnevaluated for the others.
// Gives INDXV(1..NHIGV), the vectors by falling value, NHIGV the trial positions above 0.3 PLIMHL
// (at most MXUX).
struct TrialPositions {
    FArray<int32_t, MXUX> INDXV;
    int32_t NHIGV = 0;
};
TrialPositions rate_trial_positions(HeavyLightList& L, FSpan2<const float> X, int32_t NX, FSpan<const float> VVP,
                                    bool L2L, const PatdatRecord& PATDAT, const EvaluationInputs& in) {
    TrialPositions trials;
    FArray<int32_t, MXUX>& INDXV = trials.INDXV;
    const ElemaRecord& E = in.ELEMA;
    const PatdatRecord& D = PATDAT;
    const FSpan<const float> heavy = X.flat().sub(1, 3 * NX);
    const FSpan<const float> X1 = X.col(1);
    Vec3f R1;
    int32_t NHIGV = 0;
    const HeavyLightVectors vectors(L.V);
    for (int32_t N = 1; N <= L.NV; ++N) {
        vectors.value(N) = kUnevaluated;
        if (!(VVP(list_peak(L, N)) > L.PLIMHL)) continue;
        VMINV(X1, list_vector(L, N), R1, 3);
        float PR1 = SMINF(in.crystal, R1, PlacedMembers{heavy, NX, 1, 0}, in.map) - D.PATAD;
        if (L2L) {
            int32_t NEMIN = 0;
            float SPM = SSMINF(R1, 0, true, NEMIN, in.symmetry);
            SPM = (SPM - D.PATAD) * static_cast<float>(E.NCELLZ(1)) / static_cast<float>(E.NCELLZ(L.LL));
            PR1 = std::min(PR1, SPM);
        }
        vectors.value(N) = PR1;
        if (NHIGV < MXUX && vectors.value(N) > 0.3f * L.PLIMHL) NHIGV += 1;
    }
    if (NHIGV > 0) DETSEQ(INDXV, NHIGV, L.V.flat(), kHeavyLightValues, L.NV, kHeavyLightValueRow, 0);
    trials.NHIGV = NHIGV;
    return trials;
}

// What the candidates of one set share: the list, the set's NX heavy positions X, the heights still
// available, the trial vectors INDXV(1..NHIGV) by falling value, and the candidate table UX with
// its count NUX and rank list INDX.
struct CandidateSearch {
    const HolvaCrystal& crystal;
    HeavyLightList& L;
    FSpan2<const float> X;
    int32_t NX;
    FSpan<const float> VVP;
    const FArray<int32_t, MXUX>& INDXV;
    int32_t NHIGV;
    FSpan2<float> UX;
    int32_t& NUX;
    FArray<int32_t, MXUX>& INDX;
};

// The candidate row L.UUX of trial position R1 from list vector N: the list vectors from the other
// heavy positions to R1 (rows 2..NX; in a set of seven positions or more one may be missing), and
// its score: the mean of the least available height of those peaks (at least the trial value PR1)
// and of PR1 for the missing ones. False when it fails on the way (its score then kUnevaluated or
// not written).
bool score_candidate(CandidateSearch& S, int32_t N, FSpan<const float> R1, float PR1) {
    HeavyLightList& L = S.L;
    FSpan<float> UUX = L.UUX;
    FArray<float, 3, kCentringVectors> VML;
    const int32_t NX = S.NX;
    UUX(1) = candidate_vector_code(N);
    UUX(kScoreRow) = kUnevaluated;
    int32_t NOV2R1 = 0;
    for (int32_t M = 2; M <= NX; ++M) {
        vector_with_centring_copies(S.crystal, S.X.col(M), R1, VML);
        const int32_t K = matching_list_vector(L, S.VVP, VML, S.crystal.NLATT);
        UUX(M) = candidate_vector_code(K);
        if (K == 0) {
            NOV2R1 += 1;
            if (static_cast<float>(NOV2R1) / static_cast<float>(NX) > 0.15f || PR1 < L.PLIMHL) return false;
        }
    }
    UUX(kStartRow) = VALMAX;
    float PMIN = VALMAX;
    for (int32_t M = 1; M <= NX; ++M) {
        const int32_t K = candidate_vector(UUX(M));
        if (K > 0) PMIN = std::min(PMIN, S.VVP(list_peak(L, K)));
    }
    if (PMIN < PR1) PMIN = PR1;
    PMIN = (PR1 * static_cast<float>(NOV2R1) + PMIN * static_cast<float>(NX - NOV2R1)) / static_cast<float>(NX);
    if (PMIN < L.PLIMHL) return false;
    UUX(kScoreRow) = PMIN;
    return true;
}

// The candidate stands for all its images: R1 becomes the first of them in the order of x, y, z
// (each reduced into the cell), and the trial vectors after place IN that lead to one of its
// other images are flagged (row 1 made negative by whole cells), so that they are passed over.
void flag_images(CandidateSearch& S, int32_t IN, FSpan<float> R1) {
    HeavyLightList& L = S.L;
    const HeavyLightVectors vectors(L.V);
    FArray<float, 3, kPositionImages> R1EQ;
    FArray<float, 3, kCentringVectors> VML;
    int32_t NEQR = 0;
    ALLEQP(S.crystal, R1, R1EQ.flat(), kPositionImages, false, false, NEQR);
    for (int32_t I = 1; I <= NEQR; ++I)
        for (int i = 1; i <= 3; ++i) {
            float r = R1EQ(i, I) - ANINT(R1EQ(i, I));
            if (r < 0.0f) r += 1.0f;
            R1EQ(i, I) = r;
        }
    for (int i = 1; i <= 3; ++i) R1(i) = R1EQ(i, 1);
    for (int32_t I = 2; I <= NEQR; ++I) {
        bool smaller = true;
        for (int i = 1; i <= 3; ++i) {
            const float d = R1EQ(i, I) - R1(i);
            if (std::fabs(d) > 0.0000001f) {
                smaller = d < 0.0f;
                break;
            }
        }
        if (smaller)
            for (int i = 1; i <= 3; ++i) R1(i) = R1EQ(i, I);
    }
    for (int32_t I = 2; I <= NEQR; ++I) {
        vector_with_centring_copies(S.crystal, S.X.col(1), R1EQ.col(I), VML);
        for (int32_t IK = IN + 1; IK <= S.NHIGV; ++IK) {
            const int32_t K = S.INDXV(IK);
            if (vectors.flagged(K)) continue;
            for (int32_t l = 1; l <= S.crystal.NLATT; ++l)
                if (ISELFD(list_vector(L, K), VML.col(l), DMAX) == 1) {
                    vectors.flag(K);
                    break;
                }
        }
    }
}

// Candidate IN of the trial vectors, list vector N: scored, its images flagged, and kept in the
// table (ranked by score) when it scores above the limit.
void take_candidate(CandidateSearch& S, int32_t IN, int32_t N) {
    HeavyLightList& L = S.L;
    Vec3f R1;
    VMINV(S.X.col(1), list_vector(L, N), R1, 3);
    const float PR1 = ConstHeavyLightVectors(L.V).value(N);
    if (!score_candidate(S, N, R1, PR1)) return;
    flag_images(S, IN, R1);
    FSpan<float> UUX = L.UUX;
    for (int i = 1; i <= 3; ++i) UUX(kPositionRow + i - 1) = R1(i);
    UUX(kMinimumRow) = PR1;
    if (UUX(kScoreRow) > L.PLIMHL) EL2AR2(UUX, kHeavyLightRowLength, kScoreRow, S.UX.flat(), MXUX, S.NUX, S.INDX);
}

// The heights of the heavy-light vectors of the best NUX candidates (at most NUXM, NUX lowered to
// it), each peak used up by the better candidates first, on the map-file scale per atom pair:
//   SUM = sum over the candidates j and their vectors of min(score j, available height of the peak)
//         x IMULT / (SCPAT x NLATT), doubled in a non-centrosymmetric group.
float used_up_heights(CandidateSearch S, FSpan<float> VVP, const PatdatRecord& PATDAT) {
    const HolvaCrystal& C = S.crystal;
    const HeavyLightList& L = S.L;
    const FSpan2<const float> UX = S.UX;
    const int32_t NX = S.NX;
    int32_t& NUX = S.NUX;
    NUX = std::min(NUX, L.NUXM);
    float SUM = 0.0f;
    for (int32_t IJ = 1; IJ <= NUX; ++IJ) {
        const int32_t J = S.INDX(IJ);
        const float PMINJ = UX(kScoreRow, J);
        for (int32_t I = 1; I <= NX; ++I) {
            const int32_t K = candidate_vector(UX(I, J));
            if (K <= 0) continue;
            const int32_t M = list_peak(L, K);
            const float P1 = std::min(PMINJ, std::max(VVP(M), 0.0f));
            VVP(M) -= PMINJ;
            SUM += P1;
        }
    }
    SUM = SUM * static_cast<float>(C.IMULT) / (PATDAT.SCPAT * static_cast<float>(C.NLATT));
    if (C.ICENT == 1) SUM *= 2.0f;
    return SUM;
}
}  // namespace

void DELIP2(FSpan2<float> V, int32_t& NV, FSpan<float> VVP, int32_t NAV, float DMAX) {
    if (NV < 0 || NV > V.cols() || V.rows() != 5 || NAV < 0 || NAV > VVP.size())
        throw InternalError("DELIP2: " + std::to_string(NV) + " vectors in a list of " + std::to_string(V.cols()) +
                            ", " + std::to_string(NAV) + " peaks in a table of " + std::to_string(VVP.size()));
    for (int32_t M = 1; M <= NAV; ++M) VVP(M) = 0.0f;
    if (NV == 0) return;
    const HeavyLightVectors vectors(V);
    auto peak_of = [&](int32_t n) {
        const int32_t M = vectors.peak(n);
        if (M < 1 || M > NAV)
            throw InternalError("DELIP2: vector " + std::to_string(n) + " of peak " + std::to_string(M) +
                                " outside 1.." + std::to_string(NAV));
        return M;
    };
    int32_t N11 = 1;
    VVP(peak_of(1)) += 1.0f;
    for (int32_t N2 = 2; N2 <= NV; ++N2) {
        const int32_t M2 = peak_of(N2);
        bool duplicate = false;
        for (int32_t N1 = 1; N1 <= N11 && !duplicate; ++N1)
            duplicate = vectors.peak(N1) == M2 && ISELFD(vectors.vector(N2), vectors.vector(N1), DMAX) == 1;
        if (duplicate) continue;
        N11 += 1;
        vectors.copy(N2, N11);
        VVP(M2) += 1.0f;
    }
    NV = N11;
}

LightAtomsSought light_atoms_sought(const CellComposition& cell, int32_t NELMS, int32_t LTHEAV) {
    const FSpan<const int32_t> NCELTY = cell.NCELTY, NCELLZ = cell.NCELLZ;
    const int32_t NLATT = cell.NLATT, ICENT = cell.ICENT, NSYMM = cell.NSYMM;
    LightAtomsSought r;
    if (LTHEAV < 1 || LTHEAV >= NELMS || NLATT < 1 || ICENT * NSYMM < 1) return r;
    const float limit = 0.7f * static_cast<float>(NCELLZ(LTHEAV + 1));
    for (int32_t L = LTHEAV + 1; L <= NELMS; ++L) {
        if (static_cast<float>(NCELLZ(L)) > limit) {
            r.LL = L;
            r.NUXM += NCELTY(L);
        }
    }
    r.NUXM = std::min(r.NUXM / NLATT, MXVHL);
    r.NUXM = std::min(r.NUXM / (ICENT * NSYMM), MXUX);
    return r;
}

float heavy_light_weight(const CellComposition& cell, int32_t LTHV, int32_t LL, int32_t NX, int32_t NV, int32_t NUXM,
                         int32_t& IH) {
    const FSpan<const int32_t> NCELTY = cell.NCELTY, NCELLZ = cell.NCELLZ;
    const int32_t NLATT = cell.NLATT, ICENT = cell.ICENT, NSYMM = cell.NSYMM;
    IH = 0;
    if (NLATT < 1 || LTHV < 1) return 0.0f;
    int32_t ISUMH = 0;
    for (int32_t I = 1; I <= LTHV; ++I) {
        const int32_t ICELH = std::min(NCELTY(I) / NLATT, NX - IH);
        if (ICELH <= 0) break;
        IH += ICELH;
        ISUMH += ICELH * NCELLZ(I);
    }
    // No heavy type holds a whole atom per lattice point: there is nothing to normalise by.
    if (IH == 0) return 0.0f;
    const int32_t ILMAX = std::min(NV * ICENT / IH, NUXM * ICENT * NSYMM);
    int32_t IL = NX - IH;
    int32_t ISUML = IL * NCELLZ(LTHV);
    for (int32_t I = LTHV + 1; I <= LL; ++I) {
        // The light atoms stop at the limit; positions of the set beyond it add none (and take
        // none away).
        const int32_t ICELL = std::min(NCELTY(I) / NLATT, ILMAX - IL);
        if (ICELL <= 0) break;
        IL += ICELL;
        ISUML += ICELL * NCELLZ(I);
    }
    return static_cast<float>(ISUMH * ISUML);
}

void XHELIV(const SetGeometry& set, float& AMINHL, FSpan2<float> UX, int32_t& NUX, HeavyLightList& L,
            const PatdatRecord& PATDAT, const EvaluationInputs& in) {
    const FSpan2<const float> X = set.X;
    const int32_t NHX = set.NHX;
    const FSpan2<const float> ASVXX = set.ASVXX;
    const int32_t NASV = set.NASV;
    const PatpksRecord& PATPKS = in.PATPKS;
    const HolvaCrystal& C = in.crystal;
    const ElemaRecord& E = in.ELEMA;
    const ElemaRecord& ELEMA = in.ELEMA;
    const PatdatRecord& D = PATDAT;
    if (X.rows() != 3 || NHX < 0 || NHX > X.cols() || ASVXX.rows() != kSetVectorValues || NASV < 0 ||
        NASV > ASVXX.cols() || UX.rows() != kHeavyLightRowLength || UX.cols() < MXUX || C.NLATT < 1 ||
        C.NLATT > kCentringVectors)
        throw InternalError("XHELIV: " + std::to_string(NHX) + " positions in " + std::to_string(X.cols()) + ", " +
                            std::to_string(NASV) + " vectors in " + std::to_string(ASVXX.cols()) +
                            ", candidate table of " + std::to_string(UX.cols()));
    if (PATPKS.NVPS > MXPKS) throw InternalError("XHELIV: " + std::to_string(PATPKS.NVPS) + " Patterson peaks");
    NUX = 0;
    AMINHL = 0.0f;
    const int32_t NX = NHX / C.NLATT;
    auto finish = [&] { AMINHL = std::max(AMINHL, kNoHeavyLightScore); };
    if (!heavy_light_applies(C, NHX, NX, PATPKS, ELEMA)) return finish();
    bool L2L = NHX < C.IMULT;
    if (L.FIRST) {
        L.FIRST = false;
        L.UUX.fill(0.0f);
        build_list(C, L, PATPKS, PATDAT, ELEMA);
    }
    // The weight depends on the set's heavy positions per lattice point: formed for every set.
    int32_t IH = 0;
    L.SUMIW = L.LL == 0 ? 0.0f
                        : heavy_light_weight(cell_composition(C, E), E.LTHV, L.LL, NX, L.NV, L.NUXM, IH);
    if (L.SUMIW <= 0.0f || !(D.SCPAT > 0.0f)) return finish();

    FArray<float, MXPKS> VVP;
    available_heights(L, set, VVP, PATDAT, in);
    if (E.NCELLZ(L.LL) >= 20) L2L = true;
    const TrialPositions trials = rate_trial_positions(L, X, NX, VVP, L2L, PATDAT, in);
    const FArray<int32_t, MXUX>& INDXV = trials.INDXV;
    const int32_t NHIGV = trials.NHIGV;
    if (NHIGV == 0) return finish();

    FArray<int32_t, MXUX> INDX;
    CandidateSearch S{C, L, X, NX, VVP, INDXV, NHIGV, UX, NUX, INDX};
    for (int32_t IN = 1; IN <= NHIGV; ++IN) {
        const int32_t N = INDXV(IN);
        // A vector flagged by an earlier candidate is an image of it.
        if (!HeavyLightVectors(L.V).flagged(N)) take_candidate(S, IN, N);
        HeavyLightVectors(L.V).clear_flag(N);
    }
    if (NUX == 0) return finish();
    AMINHL = used_up_heights(S, VVP, PATDAT) / L.SUMIW;
    finish();
}

}  // namespace tormex
