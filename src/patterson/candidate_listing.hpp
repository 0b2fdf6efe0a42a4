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
#include "patterson/pass_inputs.hpp"
#include "patterson/search_peak_table.hpp"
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

// What the candidate listing of one run carries from pass to pass: the seed table, the work of
// the set construction and the consistency checks a pass may make.
struct CandidateListingRun {
    SeedTable seeds;
    SetConstructionRun sets;
    int64_t check_budget = kConsistencyCheckBudget;
};

// The tables the passes of one set search share: the search peaks of the cross table (5 x MXPKS,
// the columns the cross table covers in use) with their multiplicity marks, the state of every set
// size, and the candidate sets of the last pass with their number.
struct SearchPassTables {
    FArray<float, kSearchPeakValues, MXPKS> XP2;
    FArray<int32_t, MXPKS> MULORD;
    FArray<int32_t, MXHEAV> NCOSTA;
    FArray<float, kCandidateRows, MXSTSP> PISET;
    int32_t NSETS = 0;  // candidate sets of the last pass in PISET (IPSTS)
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

// One pass on the pass's inputs `in` (its set size and types in ELEMA): of the tables, XP2 the
// search peaks of the cross table (cross.CROS2.NPCT of them) and MULORD their multiplicity marks
// are read; NCOSTA the set-size states (the pass's size becomes 2, searched); PISET the
// candidate-set table (the previous pass's sets on entry, this pass's on return) with NSETS its
// count. XZ(>= 105, NSTSXZ) the kept sets, best first; run what the listing of the run carries.
// Writes the candidate count line to the listing and to lis2, and a line saying where the search
// was cut when run.check_budget consistency checks did not finish it.
CandidateListing CROS2S(SearchPassTables& tables, FSpan2<const float> XZ, int32_t NSTSXZ, CandidateListingRun& run,
                        CrossTables& cross, const PassInputs& in);

// The listing line of a pass that the budget cut, as CROS2S writes it: the checks made, and the
// level and candidate place of the combination that was not checked any more.
std::string search_cut_line(const SetSearchWork& work);

}  // namespace tormex
