// The run of FLIP on values: the job, the crystal data and the measured reflections in, the ranked
// atom sets (or why there are none) out. The program's entry (FLIP) reads these values from the
// process at its start and turns the outcome into the hand-over to the chain or the error stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ab_initio/charge_flipping.hpp"
#include "ab_initio/flip_atoms.hpp"
#include "ab_initio/flip_terms.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Starts of a FLIP job without a number (the most a job takes: kMostFlipStarts).
inline constexpr int32_t kDefaultStarts = 4;
// A converged start whose factors obey one of the group's operations less than this is no
// solution: the density lacks that operation (a wrong group, or a density that has collapsed into
// a few peaks of the P1 cell, which fits the flipping as well). The operations of the right group
// agree 0.21 to 0.55 on the shared structures, those of a wrong one about 0.02.
inline constexpr float kLeastAgreement = 0.15f;

// What the run takes of the job: its starts, and the compound code and run number the sets'
// headers carry.
struct FlipJob {
    int32_t starts = kDefaultStarts;
    FStr<6> CCODE;
    int32_t IRUN = 0;
};

// The crystal data as the stages read them: the group's operations (with the inverted ones in a
// centrosymmetric group) and the formula's atoms per asymmetric unit.
struct FlipCrystal {
    SymmetryOperators ops;
    std::vector<TypeQuota> quotas;
};

// What the run came to: the records of each ranked set, best first (each set its header, a remark,
// its atoms, END and an empty line), or, when no set came, the message of the stop and the line
// that explains it (empty when none does).
struct FlipOutcome {
    std::vector<std::vector<std::string>> sets;
    std::string failure;
    std::string explanation;
    bool failed() const { return !failure.empty(); }
};

// How the flipping takes the amplitudes of these reflections (their blur from their resolution).
TermSettings flip_term_settings(const std::vector<UniqueReflection>& reflections);

// One start flipped in P1 from the random phases of seed `number` until its R has fallen and
// settled or the cycles run out: its factors at the end, the cycle of its convergence (0: none),
// its R before the fall and at the end, and the lines of its smoothed R for the listing.
struct P1StartRun {
    FlipStart start;
    int32_t converged_at = 0;
    float level = 0.0f;
    float final_R = 0.0f;
    std::vector<std::string> trace;
    P1StartRun(const FlipTerms& terms, int32_t number) : start(terms, static_cast<uint32_t>(number)) {}
};
P1StartRun flip_start_in_p1(int32_t number, const FlipTerms& terms);

// Charge flipping from the reflections (unique, with their F and sin^2(theta)/lambda^2) to the
// ranked sets. Writes the table of starts and the sets to the listing.
FlipOutcome run_flip(const FlipJob& job, const FlipCrystal& crystal, std::vector<UniqueReflection> reflections);

}  // namespace tormex
