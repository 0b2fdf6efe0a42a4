// Set construction of the heavy-atom search: the combinations of NEP candidates, taken in
// lexicographic order of their places in the candidate list of CONCOM, each judged by the
// consistency check, the accepted ones ranked into the candidate-set table (CONSPN), and the step
// from one combination to the next with the break level and the exclusion marks (UPSETX).
//
// The candidate-set table holds kCandidateRows reals per set, at most MXSTSP sets:
//   rows 1..NEP        the members (search-peak entries) as reals, level by level;
//   row NEP + 1        0.0, the end mark (for a set of kMaxSetSize members row 21 takes its place);
//   rows NEP + 2..20   no meaning;
//   row 21             the atom count of the set (capped site weights);
//   row 22             the ranking key: set value + (kSetKeyTop - PLIM) min(HEAVYN, atom count);
//   row 23             the seed levels the set was built on (MINBRK - 1);
//   row 24             the set's flag, in a row of its own so that a set of 19 or 20 members keeps
//                      its end mark and its 20th member: kFlagSeedSizePass or kFlagOtherPass when
//                      stored, kFlagRejected once the scoring rejects it, kFlagSeedTaken once the
//                      candidate listing takes its leading members as a seed.
//
// Work is bounded: one pass of the search makes at most check_budget consistency checks (the
// SetSearchWork handed to every enumeration of the pass counts them). When the budget is spent
// the enumeration stops where it stands, takes its marks back, ranks the sets found so far and
// reports where it stopped; the sets go on as in an uncut pass. A pass whose typing has spent its
// own budget ends the same way.
#pragma once

#include <cstdint>

#include "patterson/consistency_check.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/pass_inputs.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

inline constexpr int32_t MXSTSP = 140;            // sets the candidate-set table holds
inline constexpr int32_t kCandidateAtomsRow = 21;  // atom count
inline constexpr int32_t kCandidateKeyRow = 22;    // ranking key
inline constexpr int32_t kCandidateSeedRow = 23;   // seed levels
inline constexpr int32_t kCandidateFlagRow = 24;   // flag
inline constexpr int32_t kCandidateRows = 24;      // reals per set

// Flag values of a candidate set.
inline constexpr float kFlagSeedSizePass = -1.0f;  // found in a pass whose size is the seed size
inline constexpr float kFlagOtherPass = 1.0f;      // found in any other pass
inline constexpr float kFlagRejected = 0.0f;       // rejected by the scoring
inline constexpr float kFlagSeedTaken = 1.0f;      // its leading members serve as a seed

// The seed levels of a candidate set (row kCandidateSeedRow): a whole number as a real, and back
// to the nearest whole number.
inline float seed_levels_code(int32_t levels) { return static_cast<float>(levels); }
inline int32_t seed_levels(float code) { return NINT(code); }

// A height above any Patterson height: one unit of atom count in the key outweighs any set value.
inline constexpr float kSetKeyTop = 30254.0f;

// Two positions within this distance (Angstrom) count as one in the P1-method rules.
inline constexpr float kSameVectorDistance = 0.35f;

// Consistency checks one pass of the set search may make: with the typing's propagation over 150
// candidates a check costs some tens of microseconds in an optimised build, so a pass stays within
// seconds.
inline constexpr int64_t kConsistencyCheckBudget = 200000;

// The work of one pass of the set search, handed to each enumeration of the pass: the budget,
// what has been done, and where the search was cut when the budget ran out.
struct SetSearchWork {
    int64_t check_budget = kConsistencyCheckBudget;
    int64_t checks = 0;       // consistency checks made
    int64_t accepted = 0;     // sets the check accepted (stored or dropped by the rank rule)
    bool cut = false;         // the budget ran out
    bool typing_cut = false;  // the typing's own budget ran out (the typing lists that itself)
    int32_t cut_level = 0;    // level whose new member was not checked any more
    int32_t cut_place = 0;    // that member's place in the candidate list
    int32_t cut_first_place = 0;  // the place of level 1 at the cut
    int32_t cut_candidates = 0;   // NET of the enumeration that was cut
};

// What the set construction of one run carries from one enumeration to the next: the set being
// stored (its flag and seed rows are written once per enumeration, the rest per set, never
// cleared), the rank list of the table, the last second-level candidate of the P1 rules, and the
// consistency check's running values and typing.
struct SetConstructionRun {
    FArray<float, kCandidateRows> QPSET;
    FArray<int32_t, MXSTSP> INP2S;
    int32_t last_second = 0;
    SetCheckWork checks;
};

// The enumeration of one candidate list, held in CONCOM (NSET(1..NET) open, MINBRK set): every
// combination of NCONS candidates that keeps places 1..MINBRK-1 (the first combination always
// checked) goes through the consistency check; the accepted sets are ranked into
// PISET(kCandidateRows, MXSTSP) behind the NSTS held (NSTS in and out). `peaks`: the search-peak
// list XP(5, NPKS), its multiplicity marks MULORD and type bounds ICANPK. The work counts the checks
// against the budget of the pass and receives the cut. On return every candidate is open again,
// the held sets stand in rank order, and in the P1 method the cross table is as it was. run: what
// the set construction of the run carries.
void CONSPN(const CheckedPeaks& peaks, FSpan2<float> PISET, int32_t& NSTS, SetSearchWork& work, SetConstructionRun& run,
            CrossTables& cross, const PassInputs& in);

// The next combination of CONCOM: the first (places 1..NEP) when IEL(1) is 0; otherwise the
// highest level at or below IBRK that can advance moves to its next open candidate and the levels
// above it to the following open ones, the exclusions of the levels left behind taken back.
// When no level can advance, IEL(1) = 0 and IBRK = 0.
void UPSETX(ConcomRecord& CONCOM);

// One enumeration as CONSPN hands it on: the search-peak list XP(5, NPKS) with its multiplicity
// marks and type bounds, the candidate-set table PISET with its count NSTS, the work of the pass,
// what the set construction of the run carries, the cross tables and the pass's inputs.
struct SetEnumeration {
    FSpan2<const float> XP;
    int32_t NPKS = 0;
    FSpan<const int32_t> MULORD;
    FSpan<const int32_t> ICANPK;
    FSpan2<float> PISET;
    int32_t& NSTS;
    SetSearchWork& work;
    SetConstructionRun& run;
    CrossTables& cross;
    const PassInputs& in;
};

namespace detail {

// A consistency check with the interface of CHCKCO, working on the search's CONCOM. CONSPN runs the same core
// with a direct call of CHCKCO; this entry lets the tests of the stepping and the ranking run it
// with checks of their own.
using ConsistencyCheckFn = void (*)(FSpan<const int32_t> ICANPK, int32_t NPKS, FSpan<const int32_t> MULORD,
                                    FSpan2<const float> XP, float& PSETVL, float& ATMSVL, bool& COOK,
                                    CrossTables& cross);

void enumerate_sets(SetEnumeration e, ConsistencyCheckFn check);

}  // namespace detail

}  // namespace tormex
