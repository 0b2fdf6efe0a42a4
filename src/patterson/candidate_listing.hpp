// The candidate sets of one pass of the heavy-atom search (CROS2S): every search peak gets its
// candidate type, the candidates are listed by type, the leading members of every set are fixed in
// advance (the seed) as the pass's seed mode says, and the set construction appends the sets of
// every seed to the candidate-set table.
//
// The seed table of seed mode 3 (the leading members of the best kept sets) is built once per run,
// at the first pass that asks for it, and serves every later pass of that run; it belongs to the
// run's work, so a new run starts without it.
#pragma once

#include <cstdint>
#include <string>

#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/set_construction.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// A kept set scoring below this fraction of the best one ends the seed selection.
inline constexpr float kSeedScoreFraction = 0.666f;

// The seeds of seed mode 3: the leading members of the kept sets taken as seeds, one column each.
struct SeedTable {
    FArray<float, kMaxSetSize, MXSTSP> PISET1;
    int32_t NPI1 = 0;
};

// What the candidate listing of one run carries from pass to pass: the seed table and the work of
// the set construction.
struct CandidateListingRun {
    SeedTable seeds;
    SetConstructionRun sets;
};

// What one pass of the candidate listing did, for the driver's listing.
struct CandidateListing {
    int32_t candidates = 0;  // NET: candidate peaks of the pass
    int32_t seed_mode = 0;   // ICP, 0..3
    int32_t seeds = 0;       // seeds the pass had (N1)
    int32_t seeds_enumerated = 0;  // seeds whose combinations were enumerated
    int32_t sets_kept = 0;   // IPSTS on return
    SetSearchWork work;      // checks made, sets accepted, and the cut when the budget ran out
};

// One pass: XP2(5, NPCT) the search peaks of the cross table, MULORD their multiplicity marks,
// NCOSTA(20) the set-size states (the pass's size becomes 2, searched), PISET(kCandidateRows,
// MXSTSP) the candidate-set table (the previous pass's sets on entry, this pass's on return) with
// IPSTS its count (out), XZ(>= 105, NSTSXZ) the kept sets, best first; run what the listing of the
// run carries. Writes the candidate count line to the listing and to lis2, and a line saying where
// the search was cut when check_budget consistency checks did not finish it.
CandidateListing CROS2S(FSpan2<const float> XP2, FSpan<const int32_t> MULORD, FSpan<int32_t> NCOSTA,
                        FSpan2<float> PISET, int32_t& IPSTS, FSpan2<const float> XZ, int32_t NSTSXZ,
                        CandidateListingRun& run, CrossTables& cross, const PatdatRecord& PATDAT,
                        const ElemaRecord& ELEMA, int64_t check_budget = kConsistencyCheckBudget);

// The listing line of a pass that the budget cut, as CROS2S writes it: the checks made, and the
// level and candidate place of the combination that was not checked any more.
std::string search_cut_line(const SetSearchWork& work);

}  // namespace tormex
