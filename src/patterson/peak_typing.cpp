#include "patterson/peak_typing.hpp"

#include <string>

#include "patterson/search_peak_table.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Type values run from 1 to the non-heavy mark LTHV + 1 <= kMaxHeavyTypes + 1.
using TypeCounters = FArray<int32_t, kMaxHeavyTypes + 1>;

// The heavy types of the pass, checked against the counters' room.
int32_t heavy_types(const char* who, const ElemaRecord& ELEMA) {
    const int32_t LTHV = ELEMA.LTHV;
    if (LTHV < 1 || LTHV > kMaxHeavyTypes)
        throw InternalError(std::string(who) + ": " + std::to_string(LTHV) + " heavy types, room for 1 to " +
                            std::to_string(kMaxHeavyTypes));
    return LTHV;
}

// The cross table must cover the peaks typed, or a pair would be read from another pair's place.
void check_peaks(const char* who, int32_t NPKS, const Cros2Record& CROS2) {
    if (NPKS < 0 || NPKS > MXPKS || NPKS > CROS2.NPCT)
        throw InternalError(std::string(who) + ": " + std::to_string(NPKS) + " peaks, the cross table covers " +
                            std::to_string(CROS2.NPCT) + " (at most " + std::to_string(MXPKS) + ")");
}

// The cross-table value of peaks N and M.
float pair_value(const Cros2Record& CROS2, int32_t N, int32_t M) { return CROS2.P1X2(IPOIN1(N, M, CROS2.NPCT)); }

// The lightest type that the member of level NN may be given.
int32_t lightest_allowed_type(int32_t NN, int32_t LTHV, const PassInputs& in) {
    const ElemaRecord& ELEMA = in.ELEMA;
    if (in.P1METH && NN == 1) return 1;
    if (ELEMA.LT1 < LTHV && NN <= ELEMA.NCONS1) return ELEMA.LT1;
    return LTHV;
}

// The derived typings have used up the pass's budget: the typing stops, once said in the listing.
bool budget_spent(TypingWorkRecord& work, int32_t NN, int32_t NEP) {
    if (work.cut) return true;
    if (work.derived_typings < work.budget) return false;
    work.cut = true;
    listing(" Typing: search cut after " + std::to_string(work.derived_typings) + " derived typings, level " +
            std::to_string(NN) + " of " + std::to_string(NEP));
    return true;
}

}  // namespace

int32_t NATYOK(int32_t N, int32_t I, FSpan<const int32_t> ICANPK, int32_t NP, FSpan<const int32_t> NCONST, int32_t LT) {
    if (LT < 1 || LT > kMaxHeavyTypes)
        throw InternalError("NATYOK: " + std::to_string(LT) + " heavy types, room for 1 to " +
                            std::to_string(kMaxHeavyTypes));
    TypeCounters NPTY;
    KERNZI(0, NPTY, NPTY.flat().size());
    for (int32_t M = 1; M <= NP; ++M) {
        if (M == N) continue;
        const int32_t t = ICANPK(M);
        if (t < 1) throw InternalError("NATYOK: peak " + std::to_string(M) + " has the type bound " + std::to_string(t));
        // Any bound beyond the heavy types is the non-heavy mark and plays no part.
        NPTY(t > LT ? LT + 1 : t) += 1;
    }
    TypeCounters NCTY;
    for (int32_t II = I; II >= ICANPK(N) && II >= 1; --II) {
        KERNAI(NPTY, NCTY, NPTY.flat().size());
        NCTY(II) += 1;
        bool ok = true;
        for (int32_t J = 1; J <= LT; ++J) {
            if (NCTY(J) < NCONST(J)) {
                ok = false;
                break;
            }
            // What type J has beyond its number may fill places of the next lighter type.
            if (J < LT) {
                NCTY(J + 1) += NCTY(J) - NCONST(J);
                NCTY(J) = NCONST(J);
            }
        }
        if (ok) return II;
    }
    return 0;
}

int32_t TSTATY(int32_t N, int32_t I, int32_t NP, FSpan<const int32_t> ICANPK, FSpan<int32_t> ICCPK,
               const Cros2Record& CROS2, const PassInputs& in) {
    const PatdatRecord& PATDAT = in.PATDAT;
    const ElemaRecord& ELEMA = in.ELEMA;
    const int32_t LTHV = ELEMA.LTHV;
    const int32_t non_heavy = LTHV + 1;
    KERNAI(ICANPK, ICCPK, NP);
    for (int32_t M = 1; M <= NP; ++M) {
        if (M == N || ICCPK(M) > LTHV) continue;
        const float V = pair_value(CROS2, N, M);
        int32_t J = 1;
        while (J <= LTHV && !(V > PATDAT.PLIMC(I, J))) ++J;
        if (J > LTHV) ICCPK(M) = non_heavy;
        else if (ICCPK(M) < J) ICCPK(M) = J;  // a bound is only ever demoted
    }
    return NATYOK(N, I, ICCPK, NP, ELEMA.NCONST, LTHV);
}

int32_t ATYPKS(const TypeTrial& trial, int32_t NPKS, FSpan<const int32_t> ICANPK, FSpan<int32_t> ICCPK,
               TypingWorkRecord& work, const Cros2Record& CROS2, const PassInputs& in) {
    const ElemaRecord& ELEMA = in.ELEMA;
    const int32_t N = trial.N, I = trial.I, NCYCLE = trial.NCYCLE;
    int32_t NHT = TSTATY(N, I, NPKS, ICANPK, ICCPK, CROS2, in);
    if (NCYCLE == 0 || ELEMA.NCONS < 3 || NHT != I) return NHT;
    const int32_t LTHV = ELEMA.LTHV;
    FArray<int32_t, MXPKS> ICCDY;
    for (int32_t cycle = 1; cycle <= NCYCLE; ++cycle) {
        bool changed = false;
        for (int32_t M = 1; M <= NPKS; ++M) {
            const int32_t J1 = ICCPK(M);
            if (M == N || J1 > LTHV) continue;
            // Types of M from the lightest up: a trial that confirms its type raises MJ, a trial
            // that no type satisfies settles M at the heaviest type confirmed so far.
            int32_t MJ = LTHV + 1;
            int32_t MHT = LTHV + 1;
            for (int32_t J = LTHV; J >= J1; --J) {
                if (J > MHT) continue;
                MHT = TSTATY(M, J, NPKS, ICCPK, ICCDY, CROS2, in);
                work.derived_typings += 1;
                if (MHT == J) MJ = J;
                if (MHT == 0) {
                    ICCPK(M) = MJ;
                    changed = true;
                    break;
                }
            }
        }
        if (!changed) return NHT;
        NHT = NATYOK(N, I, ICCPK, NPKS, ELEMA.NCONST, LTHV);
        if (NHT == 0) return NHT;
    }
    return NHT;
}

void SELCPK(FSpan2<const float> XP2, int32_t NPKS, FSpan<int32_t> ICANPK, PeakTyping& typing,
            const Cros2Record& CROS2, const PassInputs& in) {
    const PatdatRecord& PATDAT = in.PATDAT;
    const int32_t LTHV = heavy_types("SELCPK", in.ELEMA);
    check_peaks("SELCPK", NPKS, CROS2);
    // A new search pass: the typing's work count starts again.
    typing.work.derived_typings = 0;
    typing.work.cut = false;

    // Height bound: the heaviest type whose self limit the peak value exceeds.
    KERNZI(0, ICANPK, ICANPK.size());
    const ConstSearchPeaks peaks(XP2);
    for (int32_t N = 1; N <= NPKS; ++N) {
        int32_t t = 1;
        while (t <= LTHV && !(peaks.height(N) > PATDAT.PLIMS(t))) ++t;
        ICANPK(N) = t;  // LTHV + 1 when no limit is exceeded
    }

    // Consistency: the heaviest type from the height bound whose trial passes; the bounds are
    // replaced in place, so later trials see them.
    FArray<int32_t, MXPKS> ICCPK;
    for (int32_t N = 1; N <= NPKS; ++N) {
        const int32_t height_bound = ICANPK(N);
        if (height_bound > LTHV) continue;
        int32_t bound = LTHV + 1;
        for (int32_t IT = height_bound; IT <= LTHV; ++IT) {
            const int32_t NHT = ATYPKS(TypeTrial{N, IT, 0}, NPKS, ICANPK, ICCPK, typing.work, CROS2, in);
            if (NHT == IT) {
                bound = IT;
                break;
            }
        }
        ICANPK(N) = bound;
    }
}

void TSTPKS(int32_t NP2, FSpan<const int32_t> ICANPK, int32_t NPKS, bool& COOK, PeakTyping& run, CrossTables& cross,
            const PassInputs& in) {
    const ElemaRecord& ELEMA = in.ELEMA;
    COOK = false;
    const int32_t LTHV = heavy_types("TSTPKS", ELEMA);
    check_peaks("TSTPKS", NPKS, cross.CROS2);
    ConcomRecord& C = cross.CONCOM;
    if (C.NEP < 1 || C.NEP > kMaxSetSize || C.IBRK < 1 || C.IBRK > NP2 || NP2 > C.NEP || C.NET > MXPKS)
        throw InternalError("TSTPKS: levels " + std::to_string(C.IBRK) + " to " + std::to_string(NP2) +
                            " of a set of " + std::to_string(C.NEP));
    const int32_t non_heavy = LTHV + 1;
    auto& ICAPKL = run.table.ICAPKL;

    int32_t scan = 1;
    if (C.IBRK == 1) {
        KERNZI(non_heavy, ICAPKL.col(1), NPKS);
        for (int32_t NO = 1; NO <= C.NET; ++NO) {
            const int32_t e = C.NSET(NO);
            if (e < 1 || e > NPKS)
                throw InternalError("TSTPKS: candidate " + std::to_string(NO) + " holds " + std::to_string(e) +
                                    " at the start of a set");
            ICAPKL(e, 1) = ICANPK(e);
        }
    } else {
        scan = C.IEL(C.IBRK - 1) + 1;
    }

    FArray<int32_t, MXPKS> ICCPK;
    for (int32_t NN = C.IBRK; NN <= NP2; ++NN) {
        if (budget_spent(run.work, NN, C.NEP)) return;  // rejected at level NN: IBRK names it
        const int32_t N = C.NPSET(NN);
        const int32_t NI = C.IEL(NN);
        if (N < 1 || N > NPKS || NI < 1 || NI > C.NET)
            throw InternalError("TSTPKS: level " + std::to_string(NN) + " holds peak " + std::to_string(N) +
                                " at place " + std::to_string(NI));
        // Candidates passed over before the member cannot join a set with these members.
        for (int32_t NO = scan; NO <= NI - 1; ++NO)
            if (C.NSET(NO) > 0) ICAPKL(C.NSET(NO), NN) = non_heavy;

        const FSpan<const int32_t> typing = ICAPKL.col(NN).sub(1, NPKS);
        const int32_t LTN = lightest_allowed_type(NN, LTHV, in);
        bool OKF = false;
        int32_t NHT = non_heavy;
        for (int32_t I = LTN; I >= ICAPKL(N, NN); --I) {
            if (I > NHT) continue;
            NHT = ATYPKS(TypeTrial{N, I, 1}, NPKS, typing, ICCPK, run.work, cross.CROS2, in);
            if (NHT == 0) break;
            if (NHT < I) continue;
            const int32_t capacity_break = NRATY(NHT, ELEMA.NCONST, LTHV, C.NPSET, NN, ICCPK, NPKS);
            if (capacity_break <= NN || NHT < I) continue;
            if (NN == C.NEP) {
                COOK = true;
                return;
            }
            if (OKF) {
                ICAPKL(N, NN + 1) = I;  // a heavier type accepted as well
                continue;
            }
            // The lightest accepted type: its derived typing is the typing of the next level,
            // and the candidates it rules out are excluded (one offset more for those already out).
            OKF = true;
            KERNAI(ICCPK, ICAPKL.col(NN + 1), NPKS);
            ICAPKL(N, NN + 1) = I;
            for (int32_t NO = 1; NO <= C.NET; ++NO) {
                const int32_t e = C.NSET(NO);
                if (e <= 0 || ICAPKL(e, NN + 1) == non_heavy) C.exclude(NO);
            }
            C.IBRK = NN + 1;
        }
        if (!OKF) return;
        scan = NI + 1;
    }
    C.IBRK = NP2 + 1;
}

}  // namespace tormex
