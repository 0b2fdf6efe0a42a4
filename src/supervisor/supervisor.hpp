// The supervisor QMSTAR: the run that precedes the main programs of every run. It resets the run
// state, runs the start dialog, makes sure crystal data are there, runs the question dialog of
// the chosen option (which writes control data into conda) and turns conda into the queue.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The option table: the words a job or the console may choose, in this order. Slots holding
// $QXR$$ are fillers.
inline constexpr int32_t kOptionCount = 35;
inline constexpr FArray<FStr<6>, kOptionCount> LITA = {
    "ORIENT", "KIMBRA", "GELMOR", "QMMAIN", "FCALC",  "FFT",    "HOLVA",  "PATTER", "VOZO",
    "TORP1",  "CRYSDA", "FLIP",   "$QXR$$", "$QXR$$", "$QXR$$", "EULER",  "AT2X",   "X2AT",
    "FR2HKL", "SHAT",   "ORFLEX", "ZEBO",   "TRAMOL", "INVERT", "RIDORE", "SHELIN", "R2",
    "NOFREE", "NORECY", "ATMOD",  "$QXR$$", "ATSETS", "NEXT",   "$QXR$$", "$QXR$$"};

// Option indices the supervisor and the start dialog treat specially.
inline constexpr int32_t kOptionHolva = 7;
inline constexpr int32_t kOptionCrysda = 11;
inline constexpr int32_t kOptionFlip = 12;
inline constexpr int32_t kOptionZebo = 22;
inline constexpr int32_t kOptionAtmod = 30;

// Saved state of the supervisor, for the whole process.
struct SupervisorState {
    int32_t NCALL = 0;   // supervisor runs in this process
    int32_t KPROG = 0;   // index of the current dialog
    int32_t KPROG2 = 0;  // index with which the last dialog was entered
    FStr<8> word8;       // the option word of a utility option record
};
TORMEX_SAVED(SupervisorState, supervisor_state);

void QMSTAR();

}  // namespace tormex
