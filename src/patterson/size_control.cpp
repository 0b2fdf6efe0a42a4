#include "patterson/size_control.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/fraction_limit.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Pairs the fraction limit aims at: the P1 method has many more candidate pairs.
constexpr int32_t kWantedPairs = 1000;
constexpr int32_t kWantedPairsP1 = 2000;


bool is_open(FSpan<const int32_t> NCOSTA, int32_t n) { return NCOSTA(n) == kSizeOpen; }

// The largest open size from `top` down to `bottom`, 0 when there is none.
int32_t largest_open(FSpan<const int32_t> NCOSTA, int32_t top, int32_t bottom) {
    for (int32_t n = top; n >= bottom; --n)
        if (is_open(NCOSTA, n)) return n;
    return 0;
}

// The smallest open size from `bottom` up to `top`, 0 when there is none.
int32_t smallest_open(FSpan<const int32_t> NCOSTA, int32_t bottom, int32_t top) {
    for (int32_t n = bottom; n <= top; ++n)
        if (is_open(NCOSTA, n)) return n;
    return 0;
}

// Division of a first pass of S atoms: the heaviest types filled to their counts per asymmetric unit
// one after the other, the last heavy type taking what remains. Returns the last type.
int32_t divide_first(ElemaRecord& E, int32_t S) {
    int32_t L = 1;
    E.NCONST(1) = 0;
    for (int32_t J = 1; J <= S; ++J) {
        ++E.NCONST(L);
        if (J < S && L < E.LTHEAV && E.NCONST(L) == E.NASYMP(L)) {
            ++L;
            E.NCONST(L) = 0;
        }
    }
    return L;
}

// Division of a later pass of at most MAXC and (where a type boundary allows it) at least MINC atoms;
// sets NCONS and returns the last type. At a complete type below the last heavy type, once MINC
// atoms are placed, the next type enters only when all of its atoms fit beside the J already placed
// (J + NASYMP(L + 1) <= MAXC); otherwise the division ends at that boundary, walking back to an open
// size.
int32_t divide_later(ElemaRecord& E, FSpan<const int32_t> NCOSTA, int32_t MAXC, int32_t MINC) {
    int32_t L = 1;
    E.NCONS = 0;
    E.NCONST(1) = 0;
    for (int32_t J = 1; J <= MAXC; ++J) {
        ++E.NCONS;
        ++E.NCONST(L);
        if (J == MAXC) return L;
        if (E.NCONST(L) != E.NASYMP(L)) continue;
        if (L < E.LTHEAV) {
            if (J < MINC || J + E.NASYMP(L + 1) <= MAXC) {
                ++L;
                E.NCONST(L) = 0;
                continue;
            }
        } else if (J < MINC) {
            continue;
        }
        break;
    }
    // Ends at MINC at the latest, which is open; the bounds keep a broken state table from running
    // off the types.
    while (E.NCONS > 1 && !is_open(NCOSTA, E.NCONS)) {
        --E.NCONS;
        if (E.NCONST(L) == 0 && L > 1) --L;
        --E.NCONST(L);
    }
    return L;
}

// The first call of a run: the open sizes settled, the first size and its division. False when the
// search ends at once (no size above 1), with NCONS 1.
bool first_call(const HolvaCrystal& C, ElemaRecord& E, FSpan<int32_t> NCOSTA, bool p1meth) {
    const int32_t I1 = C.ICENT * C.NSYMM == 1 ? 3 : 2;
    if (const int32_t top = largest_open(NCOSTA, MXHEAV, I1); top > 0)
        for (int32_t n = I1; n <= top; ++n) NCOSTA(n) = kSizeOpen;

    // A translation in the second operation makes a pair of images of one atom look like a set of
    // two: the P1 method then searches even sizes only.
    if (p1meth && C.ICENT * C.NSYMM != 1 && C.NSYMM >= 2) {
        for (int32_t axis = 1; axis <= 3; ++axis) {
            if (std::fabs(C.TSYMM(axis, 2)) > 0.1f) {
                for (int32_t n = 1; n <= MXHEAV; n += 2)
                    if (is_open(NCOSTA, n)) NCOSTA(n) = kSizeClosed;
                break;
            }
        }
    }

    const int32_t MXHVY = largest_open(NCOSTA, MXHEAV, 1);
    if (MXHVY <= 1) {
        E.NCONS = 1;
        E.NCONST(1) = 1;
        E.LTHV = 1;
        return false;
    }

    // The first target: the heaviest group of types, ending before a type whose pair height falls
    // below 0.6 of the type before it.
    E.NCONS1 = 0;
    E.LT1 = 0;
    int32_t NHVY = std::min(E.NASYMP(1), MXHVY);
    bool group_ends = false;
    bool full = false;
    for (int32_t I = 2; I <= E.LTHEAV; ++I) {
        const int32_t z2 = E.NCELLZ(I) * E.NCELLZ(I);
        const int32_t z2_before = E.NCELLZ(I - 1) * E.NCELLZ(I - 1);
        if (static_cast<float>(z2) < 0.6f * static_cast<float>(z2_before)) {
            E.LT1 = I - 1;
            group_ends = true;
            break;
        }
        NHVY = std::min(NHVY + E.NASYMP(I), MXHVY);
        if (NHVY == MXHVY) {
            full = true;
            break;
        }
    }
    if (!group_ends && !full && p1meth) {
        NHVY = 1;
        E.LT1 = 1;
        group_ends = true;
    }
    if (group_ends) {
        E.NCONS1 = NHVY;
        if (NHVY == 1) NHVY = std::min(E.NHEAVY, MXHVY);
        if (p1meth && NHVY == 2) NHVY = std::min(E.NHEAVY, MXHVY);
    }
    NHVY = std::max(NHVY, 2);

    // The first open size from NHVY down. In P1 the sizes 1 and 2 come searched from the start; a
    // target of 2 then has no open size below it, and the first pass takes the smallest open size
    // above it instead (MXHVY is one).
    int32_t S = largest_open(NCOSTA, NHVY, 2);
    if (S == 0) S = smallest_open(NCOSTA, NHVY + 1, MXHVY);
    E.NCONS = S;
    const int32_t L = divide_first(E, S);
    if (E.NCONS1 > E.NCONS && E.NCONS < NHVY) {
        E.NCONS1 = E.NCONS;
        E.LT1 = L;
    }
    E.LTHV = L;
    NCOSTA(S) = kSizeChosen;
    return true;
}

// The stop test when the search steps below a searched size: FRACIN raised towards what the best
// set's score leads one to expect for the chosen division; true when that score is good enough to
// end the search. best is the first set of the kept-set table.
bool stop_test(const ElemaRecord& E, ConstKeptSet best, float VALMOX, float FRAC, float& FRACIN,
               const SizeControlInputs& in) {
    const HolvaCrystal& C = in.crystal;
    const bool p1meth = in.P1METH;
    const PatdatRecord& PATDAT = in.PATDAT;
    const int32_t IMULTP = p1meth ? C.NLATT : C.IMULT;
    const int32_t NHVYCL = NINT(E.HEAVYN * static_cast<float>(IMULTP));
    int64_t weighted = 0;  // sum of J(M) Z(M)
    int32_t placed = 0;
    for (int32_t M = 1; M <= E.LTHV; ++M) {
        const int32_t J = std::min(E.NCONST(M) * IMULTP, NHVYCL - placed);
        placed += J;
        weighted += static_cast<int64_t>(J) * E.NCELLZ(M);
    }
    const float SUMINW = static_cast<float>(weighted) * static_cast<float>(weighted);
    // No heavy atom in the cell by the count: nothing to compare the score with.
    if (!(SUMINW > 0.0f)) return false;

    float VALMX1 = VALMOX;
    // The figures are stored for sets of fewer than 20 atoms only; a MinAv of 0 says nothing.
    if (best.has_figures() && best.min_av() > 0.0f) VALMX1 = VALMOX * best.min1() / best.min_av();
    FRACIN = std::min(1.2f, std::max(FRAC, 0.667f * VALMX1 / SUMINW));
    return VALMOX > PATDAT.AMI2 * SUMINW;
}

// A new fraction limit once a lighter type than before takes part: FRACIN lowered in steps of 0.1
// while no limit can be given and FRACIN is above 0.29.
void adjust_fraction(SizeControlState& s, const ElemaRecord& E, bool p1meth, const FractionLimitQuery& fraction_limit) {
    if (E.LTHV <= s.LTFRA) return;
    s.LTFRA = E.LTHV;
    if (E.NCONS <= 1) return;
    const int32_t IFPL = p1meth ? kWantedPairsP1 : kWantedPairs;
    float FRACIN = s.FRACIN;
    float FRACN = fraction_limit(FRACIN, FRACIN + 0.4f, IFPL);
    while (FRACN < 0.001f && FRACIN > 0.29f) {
        FRACIN -= 0.1f;
        FRACN = fraction_limit(FRACIN, FRACIN + 0.4f, IFPL);
    }
    if (FRACN > 0.001f) FRACIN = FRACN;
    s.FRACIN = FRACIN;
    s.FRAC = FRACIN;
}

}  // namespace

FractionLimitQuery fraction_limit_of(const Cros2Record& CROS2, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    return [&CROS2, &PATDAT, &ELEMA](float F1, float F2, int32_t IFPL) {
        float FRAC = 0.0f;
        FRALIM(F1, F2, IFPL, FRAC, CROS2, PATDAT, ELEMA);
        return FRAC;
    };
}

bool EVALUX(SizeControlState& s, FSpan2<const float> XZ, int32_t NSTSXZ, int32_t NEWXZ, FSpan<int32_t> NCOSTA,
            ElemaRecord& ELEMA, const SizeControlInputs& in) {
    const PatdatRecord& PATDAT = in.PATDAT;
    const FractionLimitQuery& fraction_limit = in.fraction_limit;
    ElemaRecord& E = ELEMA;
    bool READY = false;
    if (NCOSTA.size() != MXHEAV)
        throw InternalError("EVALUX: states of " + std::to_string(NCOSTA.size()) + " set sizes, not " +
                            std::to_string(MXHEAV));
    if (XZ.rows() != kSetRows || NSTSXZ < 0 || NSTSXZ > XZ.cols())
        throw InternalError("EVALUX: " + std::to_string(NSTSXZ) + " kept sets in a table of " +
                            std::to_string(XZ.rows()) + " x " + std::to_string(XZ.cols()));
    if (E.LTHEAV < 1 || E.LTHEAV > 10)
        throw InternalError("EVALUX: a heavy-atom table of " + std::to_string(E.LTHEAV) + " heavy types");
    for (int32_t n = 1; n <= MXHEAV; ++n)
        if (NCOSTA(n) < kSizeClosed || NCOSTA(n) > kSizeSearched)
            throw InternalError("EVALUX: state " + std::to_string(NCOSTA(n)) + " of set size " + std::to_string(n));
    const bool p1meth = in.P1METH;

    if (s.FIRST) {
        s.FIRST = false;
        s.FRAC = s.FRACIN;
        s.LTFRA = 0;
        E.NCONS = 0;
        READY = !first_call(in.crystal, E, NCOSTA, p1meth);
        adjust_fraction(s, E, p1meth, fraction_limit);
        return READY;
    }

    // A pass without a useful set: no larger set is worth a search.
    if (NEWXZ == 0)
        for (int32_t n = std::max(E.NCONS, 1); n <= MXHEAV; ++n)
            if (NCOSTA(n) != kSizeSearched) NCOSTA(n) = kSizeClosed;
    READY = false;

    // MXCDON the largest searched size; MAXC the largest open size and MINC the smallest open size of
    // the run of sizes below it down to the nearest searched size (closed sizes passed over).
    int32_t MXCDON = 0;
    int32_t MAXC = 1;
    int32_t MINC = 21;
    for (int32_t J = MXHEAV; J >= 1; --J) {
        const bool searched = NCOSTA(J) == kSizeSearched;
        if (searched && MXCDON == 0) MXCDON = J;
        if (is_open(NCOSTA, J)) {
            if (MAXC == 1) MAXC = J;
            MINC = J;
        }
        if (MAXC != 1 && (MAXC < MXCDON || searched)) break;
    }
    if (MAXC == 1) {
        E.NCONS = 1;
        MINC = 1;
    }

    const ConstKeptSet best(NSTSXZ > 0 ? XZ.col(1) : FSpan<const float>());
    const float VALMOX = NSTSXZ > 0 ? best.score() : 0.0f;
    const int32_t Z1 = E.NCELLZ(1);
    const float IMULT = static_cast<float>(in.crystal.IMULT);
    if (E.NCONS == 1 && NSTSXZ > 0 && VALMOX > PATDAT.AMI2 * static_cast<float>(Z1 * Z1) * IMULT * IMULT) {
        // The best set stands: no one-atom start positions.
        E.NCONS = 2;
        READY = true;
        return READY;
    }

    E.LTHV = divide_later(E, NCOSTA, MAXC, MINC);
    NCOSTA(E.NCONS) = kSizeChosen;
    if (E.NCONS == 1) {
        READY = true;
        return READY;
    }
    if (MXCDON > E.NCONS && NSTSXZ > 0 && best.atoms() >= E.NCONS)
        READY = stop_test(E, best, VALMOX, s.FRAC, s.FRACIN, in);
    adjust_fraction(s, E, p1meth, fraction_limit);
    return READY;
}

}  // namespace tormex
