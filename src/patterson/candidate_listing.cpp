#include "patterson/candidate_listing.hpp"

#include <algorithm>
#include <string>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

void require_listing(bool ok, const std::string& what) {
    if (!ok) throw InternalError("CROS2S: " + what);
}

// Seed modes: how the leading members of the sets are fixed.
enum SeedMode : int32_t {
    kNoSeedLoop = 0,      // one enumeration (at most the first peak fixed, P1 method)
    kHeavyPeakSeed = 1,   // every peak of the heaviest group in turn the one seed member
    kP1SecondSeed = 2,    // P1 method: the first peak fixed, every further heavy peak the second
    kKeptSetSeeds = 3,    // the leading members of the best kept sets
};

// Seed table of mode 3: the kept sets from the best down to the first scoring below the fraction
// of the best; a set is taken once, when it was built from a candidate set still flagged as found
// in the seed-size pass, whose flag then says it is taken.
void build_seed_table(SeedTable& T, FSpan2<float> PISET, FSpan2<const float> XZ, int32_t NSTSXZ, int32_t MINBRK) {
    for (int32_t n = 1; n <= NSTSXZ; ++n) {
        const float best = kept_set(XZ, 1).score();
        const ConstKeptSet set = kept_set(XZ, n);
        if (!(best > 0.0f) || set.score() / best < kSeedScoreFraction) break;
        const int32_t c = set.candidate();
        if (!set.from_candidate() || c > MXSTSP) continue;
        if (!(PISET(kCandidateFlagRow, c) < -0.1f)) continue;
        PISET(kCandidateFlagRow, c) = kFlagSeedTaken;
        T.NPI1 = T.NPI1 + 1;
        for (int32_t I = 1; I <= MINBRK - 1; ++I) T.PISET1(I, T.NPI1) = PISET(I, c);
    }
}

// Puts the members of seed N at places 1..MINBRK-1 of the candidate list, each by an exchange with
// the place it holds; false when a member is not among the candidates of the pass.
bool place_kept_seed(const SeedTable& T, int32_t N, ConcomRecord& C) {
    for (int32_t I = 1; I <= C.MINBRK - 1; ++I) {
        const int32_t p = NINT(T.PISET1(I, N));
        int32_t J = I;
        while (J <= C.NET && C.NSET(J) != p) ++J;
        if (J > C.NET) return false;
        C.NSET(J) = C.NSET(I);
        C.NSET(I) = p;
    }
    return true;
}

}  // namespace

std::string search_cut_line(const SetSearchWork& work) {
    return " Set search cut after " + std::to_string(work.checks) + " checks: level" + edit_I(work.cut_level, 3) +
           " at candidate" + edit_I(work.cut_place, 4) + " of" + edit_I(work.cut_candidates, 4);
}

CandidateListing CROS2S(FSpan2<const float> XP2, FSpan<const int32_t> MULORD, FSpan<int32_t> NCOSTA,
                        FSpan2<float> PISET, int32_t& IPSTS, FSpan2<const float> XZ, int32_t NSTSXZ,
                        CandidateListingRun& run, CrossTables& cross, const PatdatRecord& PATDAT,
                        const ElemaRecord& ELEMA, int64_t check_budget) {
    ConcomRecord& C = cross.CONCOM;
    const Cros2Record& CROS2 = cross.CROS2;
    const ElemaRecord& E = ELEMA;
    SeedTable& T = run.seeds;
    CandidateListing out;
    out.work.check_budget = check_budget;

    const int32_t NPKS = CROS2.NPCT;
    require_listing(NPKS >= 1 && NPKS <= MXPKS && XP2.rows() == kSearchPeakValues && XP2.cols() >= NPKS &&
                        MULORD.size() >= NPKS,
            "search-peak list of " + std::to_string(NPKS) + " entries beyond its tables");
    require_listing(E.NCONS >= 1 && E.NCONS <= kMaxSetSize && NCOSTA.size() >= E.NCONS,
            "set size " + std::to_string(E.NCONS) + " outside 1..20");
    require_listing(E.LTHV >= 1 && E.LTHV <= kMaxHeavyTypes, "heavy types " + std::to_string(E.LTHV) + " outside 1..10");
    require_listing(PISET.rows() == kCandidateRows && PISET.cols() >= MXSTSP, "candidate-set table of the wrong shape");
    require_listing(NSTSXZ >= 0 && (NSTSXZ == 0 || (XZ.rows() >= kSetSourceRow && XZ.cols() >= NSTSXZ)),
            "kept-set table of the wrong shape");
    const ConstSearchPeaks peaks(XP2);

    FArray<int32_t, MXPKS> ICANP1;
    FArray<int32_t, MXPKS> ICANPK;
    SELCPK(XP2, NPKS, ICANP1, run.sets.checks.typing, CROS2, PATDAT, ELEMA);

    const bool p1 = SYSTC.on(RunSwitch::P1METH);
    C.MINBRK = E.NCONS1 + 1;
    if (C.MINBRK > E.NCONS) C.MINBRK = 1;
    if (p1 && E.NCONS >= 2 && C.MINBRK == 1) C.MINBRK = 2;
    int32_t ICP = kKeptSetSeeds;
    if (C.MINBRK == 1 || (p1 && C.MINBRK == 2)) ICP = kNoSeedLoop;
    else if (C.MINBRK == 2) ICP = kHeavyPeakSeed;
    else if (p1 && C.MINBRK == 3) ICP = kP1SecondSeed;
    out.seed_mode = ICP;

    // The candidates by type, within a type by entry number.
    C.NET = 0;
    int32_t NT1 = 0;
    for (int32_t L = 1; L <= E.LTHV; ++L) {
        for (int32_t n = 1; n <= NPKS; ++n) {
            if (ICANP1(n) != L) continue;
            C.NET = C.NET + 1;
            C.NSET(C.NET) = n;
        }
        if (L == E.LT1 && (ICP == kHeavyPeakSeed || ICP == kP1SecondSeed)) NT1 = C.NET;
    }
    out.candidates = C.NET;
    const std::string count_line = edit_I(C.NET, 4) + " peaks selected for atoms search";
    listing(count_line);
    aux(count_line);

    if (ICP == kNoSeedLoop) {
        IPSTS = 0;
        out.seeds = 1;
        out.seeds_enumerated = 1;
        CONSPN(XP2, NPKS, MULORD, ICANP1, PISET, IPSTS, out.work, run.sets, cross, PATDAT, ELEMA);
    } else {
        int32_t N1 = 0;
        if (ICP == kKeptSetSeeds) {
            if (T.NPI1 == 0) build_seed_table(T, PISET, XZ, NSTSXZ, C.MINBRK);
            N1 = T.NPI1;
        } else if (ICP == kHeavyPeakSeed) {
            N1 = NT1;
        } else {
            N1 = NT1 - 1;
        }
        out.seeds = std::max(N1, 0);
        IPSTS = 0;
        for (int32_t N = 1; N <= N1; ++N) {
            if (out.work.cut || out.work.typing_cut) break;
            if (ICP == kKeptSetSeeds) {
                if (!place_kept_seed(T, N, C)) continue;
            } else if (N > 1) {
                // the seed peak goes to the end of the list, the next one takes its place
                const int32_t q = C.NSET(C.MINBRK - 1);
                for (int32_t k = C.MINBRK - 1; k <= C.NET - 1; ++k) C.NSET(k) = C.NSET(k + 1);
                C.NSET(C.NET) = q;
                if (ICP == kP1SecondSeed && NINT(peaks.vector_code(C.NSET(C.MINBRK - 1))) == NINT(peaks.vector_code(q)))
                    continue;
            }
            // a peak of the heaviest group outside the seed places enters as the next lighter type
            for (int32_t e = 1; e <= NPKS; ++e) ICANPK(e) = ICANP1(e);
            for (int32_t I = C.MINBRK; I <= C.NET; ++I) {
                const int32_t e = C.NSET(I);
                if (ICANP1(e) <= E.LT1) ICANPK(e) = E.LT1 + 1;
            }
            out.seeds_enumerated = out.seeds_enumerated + 1;
            CONSPN(XP2, NPKS, MULORD, ICANPK, PISET, IPSTS, out.work, run.sets, cross, PATDAT, ELEMA);
        }
    }
    NCOSTA(E.NCONS) = 2;
    out.sets_kept = IPSTS;
    if (out.work.cut) {
        const std::string cut_line = search_cut_line(out.work);
        listing(cut_line);
        aux(cut_line);
    }
    return out;
}

}  // namespace tormex
