// Run preparation, the second half of the start dialog: run number, listings, user defaults,
// back-up of the old atom sets, the option words that hand the run on, the search-model count
// for ORIENT, the initial queue, the run entry in the run log, the crystal data and the start of
// the control data conda.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// Saved state of the run preparation, for the whole process.
struct RunPreparationState {
    int32_t L192 = unit::kScreenSpool;  // unit of the automatic-run line: the screen, then the listing
    int32_t MFLAT = 0;                  // atoms of the search model being counted
    bool listings_started = false;      // lis1 and lis2 of this process are open
    bool crystal_data_loaded = false;   // the crystal data of this process are in memory
    int32_t runs_prepared = 0;          // supervisor runs of this process prepared so far
};
TORMEX_SAVED(RunPreparationState, run_preparation_state);

// Prepares the run for the settled job words; KPROG: the option index (1 to 35). The options and
// job words that end or hand on the run do not come back.
void prepare_run(FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KPROG);

// Counts and vets the search models of atmod for ORIENT (the file is open on IFILE(1)).
void count_search_models();

// The flexible-model program that the job word ORFLEX hands the run to. It lies above the
// supervisor, so the composition root installs it; it ends the run and never returns. Without
// one the job ends through the error stop. The wiring of the program, set once before the first run.
using FlexibleModelProgram = void (*)();
extern FlexibleModelProgram installed_flexible_model_program;

}  // namespace tormex
