// A stand-in for the figure-of-merit store of the trials: it records every call it receives.
#pragma once

#include <cstdint>
#include <vector>

#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/trial_store.hpp"

namespace tormex::test {

// One call to the figure-of-merit store, as its seven arguments.
struct DafomsCall {
    int32_t INCODE;
    float EL;
    int32_t IPH;
    float WS, E1;
    int32_t IREFL, ILINK;
};
inline std::vector<DafomsCall> dafoms_calls;

// A trial reflection is recorded with the solution in ILINK, a discard as (0, 0.0, 0, 0.0, 0.0, 0, -1).
inline void record_reflection(const TrialReflection& r, int32_t solution, FigureTables) {
    dafoms_calls.push_back({r.packed_index, r.E, r.phase, r.weight, r.E1, r.number, solution});
}
inline void record_discard(FigureTables) { dafoms_calls.push_back({0, 0.0f, 0, 0.0f, 0.0f, 0, -1}); }

}  // namespace tormex::test
