#include "patterson/set_construction.hpp"

#include <algorithm>
#include <string>

#include "kernel/lattice_geometry.hpp"
#include "patterson/consistency_check.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

void require_set(bool ok, const std::string& what) {
    if (!ok) throw InternalError("Set construction: " + what);
}

// Takes up to `times` exclusion offsets off every candidate, stopping at the candidate's open value:
// the exclusions made at the `times` highest levels accepted so far.
void lift_exclusions(ConcomRecord& C, int32_t times) {
    for (int32_t n = 1; n <= C.NET; ++n) {
        for (int32_t k = 1; k <= times; ++k) {
            if (C.NSET(n) > 0) break;
            C.NSET(n) += C.ICD;
        }
    }
}

// P1 method, a new second-level member: the cross-table pairs of heavy candidates (entry 1 left
// out) whose difference vector is the previous second-level candidate's position are negated, so
// that the pair test refuses them until the closing steps. True when the new member comes from the
// same Patterson vector as the previous one: its combinations are all passed over.
bool second_level_skip(FSpan2<const float> XP, FSpan<const int32_t> ICANPK, SetConstructionRun& S,
                       CrossTables& cross, const ElemaRecord& ELEMA) {
    const ConcomRecord& C = cross.CONCOM;
    Cros2Record& T = cross.CROS2;
    const int32_t p = S.last_second;
    const int32_t q = C.NPSET(2);
    const int32_t LTHV = ELEMA.LTHV;
    FArray<float, 3> d;
    for (int32_t M1 = 2; M1 <= T.NPCT; ++M1) {
        if (ICANPK(M1) > LTHV) continue;
        for (int32_t M2 = M1 + 1; M2 <= T.NPCT; ++M2) {
            if (ICANPK(M2) > LTHV) continue;
            float& v = T.P1X2(IPOIN1(M1, M2, T.NPCT));
            if (!(v > 0.0f)) continue;
            VMINV(XP.col(M1), XP.col(M2), d, 3);
            if (ISELFD(d, XP.col(p), kSameVectorDistance) == 1) v = -v;
        }
    }
    const ConstSearchPeaks peaks(XP);
    const bool same_vector = peaks.vector_number(p) == peaks.vector_number(q);
    S.last_second = q;
    return same_vector;
}

// P1 method, after a check that leaves the break level at 3: the open candidates standing on the
// vector between the members of levels 2 and 3 are excluded with one offset (an exclusion of
// level 2, lifted when the stepping goes back to level 2).
void third_level_rule(FSpan2<const float> XP, ConcomRecord& C) {
    FArray<float, 3> v;
    VMINV(XP.col(C.NPSET(2)), XP.col(C.NPSET(3)), v, 3);
    for (int32_t n = 1; n <= C.NET; ++n) {
        if (C.NSET(n) < 0) continue;
        if (ISELFD(XP.col(C.NSET(n)), v, kSameVectorDistance) == 1) C.exclude(n);
    }
}

// The accepted set of CONCOM with its value PSETVL and atom count ATMSVL ranked into the table.
void store_set(SetEnumeration e, float PSETVL, float ATMSVL) {
    SetConstructionRun& S = e.run;
    const ConcomRecord& C = e.cross.CONCOM;
    FArray<float, kCandidateRows>& Q = S.QPSET;
    KERI2F(C.NPSET, Q, C.NEP);
    if (C.NEP < kMaxSetSize) Q(C.NEP + 1) = 0.0f;
    Q(kCandidateAtomsRow) = ATMSVL;
    const float weight = kSetKeyTop - e.in.PATDAT.PLIM;
    Q(kCandidateKeyRow) = PSETVL + weight * std::min(e.in.ELEMA.HEAVYN, ATMSVL);
    EL2AR2(Q, kCandidateRows, kCandidateKeyRow, e.PISET.flat(), MXSTSP, e.NSTS, S.INP2S);
}

template <typename Check>
void enumerate(SetEnumeration e, Check check) {
    const FSpan2<const float> XP = e.XP;
    const int32_t NPKS = e.NPKS;
    const FSpan<const int32_t> MULORD = e.MULORD;
    const FSpan<const int32_t> ICANPK = e.ICANPK;
    const FSpan2<float> PISET = e.PISET;
    int32_t& NSTS = e.NSTS;
    SetSearchWork& work = e.work;
    SetConstructionRun& S = e.run;
    CrossTables& cross = e.cross;
    ConcomRecord& C = cross.CONCOM;
    Cros2Record& CROS2 = cross.CROS2;
    const ElemaRecord& E = e.in.ELEMA;
    require_set(E.NCONS >= 1 && E.NCONS <= kMaxSetSize, "set size " + std::to_string(E.NCONS) + " outside 1..20");
    require_set(C.NET >= 0 && C.NET <= MXPKS, "candidate count " + std::to_string(C.NET) + " outside 0..150");
    require_set(NPKS >= 1 && NPKS <= MXPKS && XP.cols() >= NPKS && ICANPK.size() >= NPKS && MULORD.size() >= NPKS,
            "peak list of " + std::to_string(NPKS) + " entries beyond its tables");
    require_set(PISET.rows() == kCandidateRows && PISET.cols() >= MXSTSP, "candidate-set table of the wrong shape");
    require_set(NSTS >= 0 && NSTS <= MXSTSP, "set count " + std::to_string(NSTS) + " outside the table");
    for (int32_t n = 1; n <= C.NET; ++n)
        require_set(C.NSET(n) >= 1 && C.NSET(n) <= NPKS, "candidate " + std::to_string(C.NSET(n)) + " not an open entry");

    S.QPSET(kCandidateFlagRow) = E.NCONS1 == E.NCONS ? kFlagSeedSizePass : kFlagOtherPass;
    if (C.MINBRK > E.NCONS || C.MINBRK <= 0) C.MINBRK = 1;
    S.QPSET(kCandidateSeedRow) = seed_levels_code(C.MINBRK - 1);
    const bool p1 = e.in.P1METH;
    require_set(CROS2.NPCT == NPKS, "cross table of " + std::to_string(CROS2.NPCT) + " entries");

    if (C.NET >= E.NCONS) {
        C.NEP = E.NCONS;
        S.last_second = C.NSET(2);
        C.IBRK = 1;
        C.IEL(1) = 0;
        bool first = true;
        for (;;) {
            UPSETX(C);
            if (C.IBRK < C.MINBRK && !first) break;
            first = false;
            if (p1 && C.IBRK == 2 && second_level_skip(XP, ICANPK, S, cross, E)) continue;
            if (work.checks >= work.check_budget) {
                work.cut = true;
                work.cut_level = C.IBRK;
                work.cut_place = C.IEL(C.IBRK);
                work.cut_first_place = C.IEL(1);
                work.cut_candidates = C.NET;
                break;
            }
            float PSETVL = 0.0f;
            float ATMSVL = 0.0f;
            bool COOK = false;
            ++work.checks;
            check(ICANPK, NPKS, MULORD, XP, PSETVL, ATMSVL, COOK, cross);
            if (COOK) {
                ++work.accepted;
                store_set(e, PSETVL, ATMSVL);
            }
            if (p1 && C.IBRK == 3) third_level_rule(XP, C);
            if (S.checks.typing.work.cut) {
                work.typing_cut = true;
                break;
            }
        }
    }

    // Closing: every candidate open again, the sets in rank order, the negated pairs restored.
    lift_exclusions(C, C.NEP);
    if (NSTS > 1) SORTIN(S.INP2S, MXSTSP, NSTS, PISET.flat(), kCandidateRows, MXSTSP);
    if (p1) {
        for (int32_t M1 = 2; M1 <= CROS2.NPCT; ++M1)
            for (int32_t M2 = M1 + 1; M2 <= CROS2.NPCT; ++M2) {
                float& v = CROS2.P1X2(IPOIN1(M1, M2, CROS2.NPCT));
                if (v < 0.0f) v = -v;
            }
    }
}

}  // namespace

void UPSETX(ConcomRecord& CONCOM) {
    ConcomRecord& C = CONCOM;
    if (C.IEL(1) == 0) {
        for (int32_t q = 1; q <= C.NEP; ++q) {
            C.IEL(q) = q;
            C.NPSET(q) = C.NSET(q);
        }
        C.IBRK = 1;
        int32_t largest = 0;
        for (int32_t n = 1; n <= C.NET; ++n) largest = std::max(largest, C.NSET(n));
        C.ICD = 1 + largest;
        return;
    }
    require_set(C.IBRK >= 1 && C.IBRK <= C.NEP, "break level " + std::to_string(C.IBRK) + " outside the set");
    for (int32_t I = C.IBRK; I >= 1; --I) {
        if (C.IEL(I) == I + C.NET - C.NEP) continue;
        if (I < C.IBRK) {
            lift_exclusions(C, C.IBRK - I);
            C.IBRK = I;
        }
        int32_t r = C.IEL(I);
        bool advanced = true;
        for (int32_t q = I; q <= C.NEP && advanced; ++q) {
            do {
                r = r + 1;
                if (r > C.NET - C.NEP + q) advanced = false;
            } while (advanced && C.NSET(r) < 0);
            if (advanced) C.IEL(q) = r;
        }
        if (!advanced) continue;
        for (int32_t q = I; q <= C.NEP; ++q) C.NPSET(q) = C.NSET(C.IEL(q));
        return;
    }
    C.IEL(1) = 0;
    C.IBRK = 0;
}

void CONSPN(const CheckedPeaks& peaks, FSpan2<float> PISET, int32_t& NSTS, SetSearchWork& work, SetConstructionRun& run,
            CrossTables& cross, const PassInputs& in) {
    SetCheckWork& checks = run.checks;
    SetEnumeration e{peaks.XP, peaks.NPKS, peaks.MULORD, peaks.ICANPK, PISET, NSTS, work, run, cross, in};
    enumerate(e, [&checks, &in](FSpan<const int32_t> K, int32_t N, FSpan<const int32_t> M, FSpan2<const float> X,
                                float& PSETVL, float& ATMSVL, bool& COOK, CrossTables& tables) {
        CHCKCO(CheckedPeaks{X, N, M, K}, PSETVL, ATMSVL, COOK, checks, tables, in);
    });
}

namespace detail {

void enumerate_sets(SetEnumeration e, ConsistencyCheckFn check) { enumerate(e, check); }

}  // namespace detail

}  // namespace tormex
