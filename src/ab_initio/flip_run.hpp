// The run of FLIP on values: the job, the crystal data and the measured reflections in, the ranked
// atom sets (or why there are none) out. The program's entry (FLIP) reads these values from the
// process at its start and turns the outcome into the hand-over to the chain or the error stop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ab_initio/flip_atoms.hpp"
#include "ab_initio/flip_terms.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Starts of a FLIP job without a number (the most a job takes: kMostFlipStarts).
inline constexpr int32_t kDefaultStarts = 4;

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

// Charge flipping from the reflections (unique, with their F and sin^2(theta)/lambda^2) to the
// ranked sets. Writes the table of starts and the sets to the listing.
FlipOutcome run_flip(const FlipJob& job, const FlipCrystal& crystal, std::vector<UniqueReflection> reflections);

}  // namespace tormex
