// The space group from the data: the group stated for a compound taken as a statement of its Laue
// class and lattice only, and the group found from the measured intensities and their phases in
// P1 (G. M. Sheldrick, Acta Cryst. A71 (2015) 3, sections 2 and 3).
//
//   1. The Laue group: the stated one, or the largest of its Laue subgroups whose equivalents merge
//      well (R(merge) within kMergeMargin of that of the Friedel mates alone, or at most
//      kMergeLimit); a group whose equivalents were never measured twice stands as stated.
//   2. The lattice: of the centrings the Laue group's crystal family takes, the one that
//      extinguishes most among those whose extinguished reflections are weak (the merge's rule
//      for strong absences); the stated one where the data hold none of its reflections.
//   3. The candidates: every space group of that Laue class and lattice in a setting of the cell
//      as it stands; a group whose screw axes or glide planes extinguish strong reflections is
//      ruled out (the same rule, operator by operator). The mean |E^2 - 1| is shown beside them.
//   4. The phases: charge flipping in P1 from the random starts of FLIP (the same recipe and
//      seeds); for the candidates left, in the order of the choice, the origin that fits the P1
//      factors best to their operators and their agreement there (FLIP's origin search), the best
//      of the converged starts. A second start converges only where the first leaves the choice
//      unclear (kNearAgreement).
//   5. The choice: of the candidates whose every operator agrees (the weakest at least
//      kLeastAgreement, the limit FLIP holds its own starts to), the one that extinguishes most of
//      the measured reflections (the weak classes of the data explained: a group that leaves them
//      unexplained fits the heavy atoms' pseudo-symmetry, not the crystal, as I m -3 m agrees 0.147
//      with the P1 phases of i-43d and P 3 1 m 0.266 with those of p31c); of those with the same
//      absences (P m m n and P m n 21), the one of most operators; then the one whose weakest
//      operator agrees best (I 2 2 2 and I 21 21 21, decided by the map). Of two enantiomorphs
//      (P 31 and P 32), whose figures are the same, the first tried stands for both: the absolute
//      structure decides between them, as it does for the stated group.
// No start that converges, or no candidate whose operators all agree, and no group is chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ab_initio/flip_run.hpp"
#include "crystal_data/space_group_file_check.hpp"
#include "space_group_search/symmetry_of_data.hpp"

namespace tormex {

// The equivalents of a Laue group merge well when their R(merge) is at most kMergeLimit or within
// kMergeMargin of that of the Friedel mates alone. Equivalents of a true operation differ by the
// errors of measurement and absorption (R 0.02 to 0.10 on the shared structures); those of a
// false one are unrelated intensities (R about 0.5 for exponentially distributed ones).
inline constexpr double kMergeLimit = 0.15;
inline constexpr double kMergeMargin = 0.10;
// Starts that converge at most: a second is flipped when the first leaves the choice unclear, a
// group tried before the one chosen having come within kNearAgreement of kLeastAgreement. FLIP's
// road flips till two starts are solutions.
inline constexpr int32_t kEnoughStarts = 2;
inline constexpr float kNearAgreement = 0.05f;

struct GroupSearchInput {
    OperatorSet stated;            // the full group the crystal data state
    std::string stated_symbol;     // its symbol as they name it
    std::vector<MeasuredReflection> measured;  // every reflection of the file, with STL2
    int32_t starts = kDefaultStarts;           // P1 starts at most
};

// One candidate group and what the data and the phases said of it.
struct CandidateGroup {
    GroupOfClass group;
    int32_t order = 0;              // its rotations: the order of its point group
    GroupAbsences absences;
    bool phased = false;            // judged by the phases (not ruled out by its absences)
    float agreement = 0.0f;         // of its operators with the P1 factors at the origin found
    float weakest = 0.0f;           // of its operator that agrees least there
    bool agrees() const { return phased && weakest >= kLeastAgreement; }
};

struct GroupSearchOutcome {
    std::vector<std::string> lines;  // what the screen and the listing show, in order
    std::string chosen;              // the symbol of the group chosen (empty: none)
    bool stated_kept = false;        // the chosen group is the stated one (or its enantiomorph)
    std::string failure;             // why no group was chosen
    // The figures behind the lines.
    RotationSet laue;
    char lattice = 'P';
    float mean_E2 = 0.0f;            // mean |E^2 - 1|
    int32_t converged = 0;           // P1 starts that converged
    std::vector<CandidateGroup> candidates;  // as the table lists them, the chosen first
};

// The search on values.
GroupSearchOutcome search_space_group(const GroupSearchInput& input);

// A symbol as crystallographers write it: the letters after the lattice in lower case ("P 21/c").
std::string written_symbol(const std::string& symbol);

}  // namespace tormex
