// The expansion of one heavy-atom set that the user picks from the last group of Patterson sets
// kept in the back-up file ATOLD (job word ATSETS or NEXT, set word #1 to #5): the set becomes the
// only set of a new ATOMS file, and the run starts over as a phase expansion of that set.
//
// The set goes through the candidate-set table of the calculation chain (its reader and its
// bookkeeping) and the Wilson statistics are cleared; those routines belong to later subsystems,
// so the composition root hands them in through SetExpansionServices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kernel/coordinates.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// One atom of a recorded candidate set: its name and the five values the table keeps.
struct CandidateSetAtom {
    FStr<6> name;
    Fractional position;
    float occupancy = 0.0f;
    float b = 0.0f;  // isotropic B
};

// An entry of the candidate-set table: the set number, R2 and figure of merit it holds, and the
// set's atoms.
struct CandidateSetEntry {
    int32_t NPAT = 0;
    float R2 = 0.0f;
    float FOM = 0.0f;
    std::vector<CandidateSetAtom> atoms;
};

// What the set expansion takes from the calculation chain and the reflection statistics.
struct SetExpansionServices {
    // The candidate-set bookkeeping: key 0 starts a new table (the other arguments unused).
    void (*QFOMR2)(int32_t KEY, int32_t NSET, float A, float B, const FStr<80>& HEAD) = nullptr;
    // Reads the next set of the file open on the atom-set unit into the atom list and records it.
    void (*ATIN7)(int32_t& NSET) = nullptr;
    // The Wilson statistics; key 999 clears their sums.
    void (*WILSIN)(int32_t KEY) = nullptr;
    // Entry 1 of the candidate-set table.
    CandidateSetEntry (*first_candidate_set)() = nullptr;
};
// The wiring of the program, not state of a run: set once before the first run.
extern SetExpansionServices installed_set_expansion_services;

// Saved set number of the expansion, shared by every run of the process: 1 at process start, so
// a first job without a set word takes set 2; each job without a set word takes the set after
// the previous one.
struct SetExpansionState {
    int32_t MSET = 1;
    bool restarted = false;  // the run now starting was restarted by ATSETS for its chosen set
};
TORMEX_SAVED(SetExpansionState, set_expansion_state);

// Writes the chosen set of the last group of Patterson sets as the new ATOMS and restarts the run
// for GELMOR. The group is looked for in ATOLD, else in ATOLDX (where the next job's back-up moves
// it). The model ATOMS held is kept at the end of ATOLD first, unless it holds nothing but sets of
// that group. Never returns: a chain that cannot go on (a set word other than #1 to #5, neither
// file, no group, fewer sets than the set word asks for) ends the run through the error stop,
// before any file is touched. The restarted run keeps ATOLD as it is.
[[noreturn]] void ATSETS();

// The records of the last group of Patterson sets in the atom-set file open for input on `unit`
// (read from its start): from the group's first set header to the END of its last set. Empty
// when the file holds no such group. The unit is left at the end of its scan.
std::vector<std::string> last_group_of_holva_sets(int32_t unit);

}  // namespace tormex
