#include "patterson/candidate_listing.hpp"

#include <algorithm>
#include <string>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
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
        const int32_t p = stored_entry_nearest(T.PISET1(I, N));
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

namespace {

// How a pass fixes the leading members of its sets: the first level the enumeration may change
// (MINBRK) and the seed mode.
struct SeedPlan {
    int32_t MINBRK = 1;
    int32_t ICP = kNoSeedLoop;
};

// The seed plan of a pass of NCONS atoms whose heaviest group holds NCONS1 of them.
SeedPlan seed_plan(const ElemaRecord& E, bool p1) {
    SeedPlan plan;
    plan.MINBRK = E.NCONS1 + 1;
    if (plan.MINBRK > E.NCONS) plan.MINBRK = 1;
    if (p1 && E.NCONS >= 2 && plan.MINBRK == 1) plan.MINBRK = 2;
    plan.ICP = kKeptSetSeeds;
    if (plan.MINBRK == 1 || (p1 && plan.MINBRK == 2)) plan.ICP = kNoSeedLoop;
    else if (plan.MINBRK == 2) plan.ICP = kHeavyPeakSeed;
    else if (p1 && plan.MINBRK == 3) plan.ICP = kP1SecondSeed;
    return plan;
}

// The candidate list of CONCOM: the peaks by their type bound ICANP1, types 1..LTHV, within a type
// by entry number. Gives the candidates up to the end of the heaviest group (LT1) for the seed
// modes that seed with its peaks, else 0.
int32_t list_candidates_by_type(ConcomRecord& C, FSpan<const int32_t> ICANP1, int32_t NPKS, const ElemaRecord& E,
                                int32_t ICP) {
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
    return NT1;
}

// The number of seeds of a seed mode: the kept-set seeds (their table built at the first pass that
// asks for them), every peak of the heaviest group, or every one after the first.
int32_t seed_count(int32_t ICP, int32_t NT1, SeedTable& T, FSpan2<float> PISET, FSpan2<const float> XZ,
                   int32_t NSTSXZ, int32_t MINBRK) {
    if (ICP == kKeptSetSeeds) {
        if (T.NPI1 == 0) build_seed_table(T, PISET, XZ, NSTSXZ, MINBRK);
        return T.NPI1;
    }
    if (ICP == kHeavyPeakSeed) return NT1;
    return NT1 - 1;
}

// Seed N (2 on) of the heavy-peak modes: the seed peak goes to the end of the list, the next one
// takes its place. False when the P1 method's second member comes from the same Patterson vector
// as the first: the seed is passed over.
bool next_heavy_peak_seed(ConcomRecord& C, int32_t ICP, const ConstSearchPeaks& peaks) {
    const int32_t q = C.NSET(C.MINBRK - 1);
    for (int32_t k = C.MINBRK - 1; k <= C.NET - 1; ++k) C.NSET(k) = C.NSET(k + 1);
    C.NSET(C.NET) = q;
    return !(ICP == kP1SecondSeed && peaks.vector_number(C.NSET(C.MINBRK - 1)) == peaks.vector_number(q));
}

// The type bounds of one seed's enumeration: a peak of the heaviest group outside the seed places
// enters as the next lighter type.
void seed_type_bounds(const ConcomRecord& C, FSpan<const int32_t> ICANP1, int32_t NPKS, int32_t LT1,
                      FSpan<int32_t> ICANPK) {
    for (int32_t e = 1; e <= NPKS; ++e) ICANPK(e) = ICANP1(e);
    for (int32_t I = C.MINBRK; I <= C.NET; ++I) {
        const int32_t e = C.NSET(I);
        if (ICANP1(e) <= LT1) ICANPK(e) = LT1 + 1;
    }
}

// The enumerations of a pass with a seed loop: one per seed placed (out.seeds of them), each over
// the type bounds of its seed, until the pass's budget or its typing's runs out.
void enumerate_seeds(const SeedPlan& plan, FSpan<const int32_t> ICANP1, SearchPassTables& tables,
                     CandidateListingRun& run, CrossTables& cross, const PassInputs& in, CandidateListing& out) {
    const int32_t N1 = out.seeds;
    ConcomRecord& C = cross.CONCOM;
    const int32_t NPKS = cross.CROS2.NPCT;
    const ConstSearchPeaks peaks(tables.XP2);
    FArray<int32_t, MXPKS> ICANPK;
    for (int32_t N = 1; N <= N1; ++N) {
        if (out.work.cut || out.work.typing_cut) break;
        if (plan.ICP == kKeptSetSeeds) {
            if (!place_kept_seed(run.seeds, N, C)) continue;
        } else if (N > 1 && !next_heavy_peak_seed(C, plan.ICP, peaks)) {
            continue;
        }
        seed_type_bounds(C, ICANP1, NPKS, in.ELEMA.LT1, ICANPK);
        out.seeds_enumerated = out.seeds_enumerated + 1;
        CONSPN(CheckedPeaks{tables.XP2, NPKS, tables.MULORD, ICANPK}, tables.PISET, tables.NSETS, out.work, run.sets, cross,
               in);
    }
}

}  // namespace

CandidateListing CROS2S(SearchPassTables& tables, FSpan2<const float> XZ, int32_t NSTSXZ, CandidateListingRun& run,
                        CrossTables& cross, const PassInputs& in) {
    ConcomRecord& C = cross.CONCOM;
    const Cros2Record& CROS2 = cross.CROS2;
    const ElemaRecord& E = in.ELEMA;
    CandidateListing out;
    out.work.check_budget = run.check_budget;

    const int32_t NPKS = CROS2.NPCT;
    require_listing(NPKS >= 1 && NPKS <= MXPKS, "search-peak list of " + std::to_string(NPKS) + " entries beyond its tables");
    require_listing(E.NCONS >= 1 && E.NCONS <= kMaxSetSize && tables.NCOSTA.flat().size() >= E.NCONS,
            "set size " + std::to_string(E.NCONS) + " outside 1..20");
    require_listing(E.LTHV >= 1 && E.LTHV <= kMaxHeavyTypes, "heavy types " + std::to_string(E.LTHV) + " outside 1..10");
    require_listing(NSTSXZ >= 0 && (NSTSXZ == 0 || (XZ.rows() >= kSetSourceRow && XZ.cols() >= NSTSXZ)),
            "kept-set table of the wrong shape");

    FArray<int32_t, MXPKS> ICANP1;
    SELCPK(tables.XP2, NPKS, ICANP1, run.sets.checks.typing, CROS2, in);

    const SeedPlan plan = seed_plan(E, in.P1METH);
    C.MINBRK = plan.MINBRK;
    out.seed_mode = plan.ICP;
    const int32_t NT1 = list_candidates_by_type(C, ICANP1, NPKS, E, plan.ICP);
    out.candidates = C.NET;
    const std::string count_line = edit_I(C.NET, 4) + " peaks selected for atoms search";
    listing(count_line);
    aux(count_line);

    tables.NSETS = 0;
    if (plan.ICP == kNoSeedLoop) {
        out.seeds = 1;
        out.seeds_enumerated = 1;
        CONSPN(CheckedPeaks{tables.XP2, NPKS, tables.MULORD, ICANP1}, tables.PISET, tables.NSETS, out.work, run.sets, cross,
               in);
    } else {
        const int32_t N1 = seed_count(plan.ICP, NT1, run.seeds, tables.PISET, XZ, NSTSXZ, C.MINBRK);
        out.seeds = std::max(N1, 0);
        enumerate_seeds(plan, ICANP1, tables, run, cross, in, out);
    }
    tables.NCOSTA(E.NCONS) = 2;
    out.sets_kept = tables.NSETS;
    if (out.work.cut) {
        const std::string cut_line = search_cut_line(out.work);
        listing(cut_line);
        aux(cut_line);
    }
    return out;
}

}  // namespace tormex
