// The chain over candidate solution sets, ATPATS: when a road ends with several candidate sets
// (the heavy-atom sets of the Patterson interpretation, ranked by R2; the placed and verified
// fragments of the vector search), each set is expanded in a run of its own, restarted through
// RESTRT, and the set whose expansion reached the lowest R2 is expanded once more to the end.
//
// Files: ATPAT holds the candidate sets ("ATOMS " header, records, END; FINISH at the end; a
// "REMARK BpBr=" record carries the set's Bp and Br in columns 14-31); ATPATX collects the model
// of every closed set; ATRES holds the model of the best set so far; ATOLD gets every closed
// model appended as well.
#pragma once

#include <cstdint>
#include <functional>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

// Bookkeeping of the chain over the placed and verified models of the vector search: column J
// belongs to the set with TV number J. Rows 1 to 5 (MOD, OR, TR, TV, FOM) come from the set's
// header as the set reader ATIN7 reads it; row 6 is 1000 times the R2 its expansion reached (0
// until the set is closed). LASTV is the TV number of the set under expansion (0 none).
struct OrflesRecord {
    int32_t LASTV = 0;
    FArray<int32_t, 6, 50> NORFLX;
};
TORMEX_SAVED(OrflesRecord, ORFLES);

// The services of later subsystems that the chain calls; the composition root installs them
// before the first run. A chain that meets one not installed stops with an internal error.
struct CandidateChainServices {
    void (*COMPAT)() = nullptr;  // compares the model in ATOMS with the reference set ATLIT, if any
};
// The wiring of the program, not state of a run.
extern CandidateChainServices installed_candidate_chain_services;

// The chain's answers to the programs' reports (the dispatcher calls them). Neither returns:
// every path restarts the run or ends it. Once the final expansion has begun, either ends the road
// not solved: only a program that gives that expansion up reports again.
//
// The chain starts: over the sets ranked in ATPAT, or on the fragment road over the verified
// models in ATVEC (the road's count of them), and restarts the run for the first set.
[[noreturn]] void begin_chain(const SetsReady& sets);
// The set under expansion is closed (its model in ATOMS): the chain goes on with the next set, or
// with the final expansion of the best one.
[[noreturn]] void take_closed_set(const ClosedSet& set);

// Runs a main program (the dispatcher's step) and answers the report to the road it makes, if it
// makes one: the chain restarts the run, or the road ends with its verdict. Returns when the
// program returns.
void run_on_the_road(const std::function<void()>& program);

}  // namespace tormex
