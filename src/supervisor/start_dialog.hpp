// The start dialog QMSTIN: the start of every supervisor run. It settles the job words (from the
// job record qmjob, or by asking at the console), checks the compound code, and then prepares the
// run (run_preparation.hpp), which gives the option index.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// LITA: the option table of LITAM words. KPROG: the index in LITA of the chosen program or
// option. Every other outcome ends the run (or restarts it).
void QMSTIN(FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KPROG);

// The dialog of the start (after the job record has been read): settles QMJOBX.LITJ so that
// LITJ(1) is the compound code CCODE and LITJ(2) the program or option word.
void settle_job_words(FSpan<const FStr<6>> LITA, int32_t LITAM);

}  // namespace tormex
