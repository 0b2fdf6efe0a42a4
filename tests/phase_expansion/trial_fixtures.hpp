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

inline void record_dafoms(int32_t INCODE, float EL, int32_t IPH, float WS, float E1, int32_t IREFL, int32_t& ILINK,
                          GelmorRun&) {
    dafoms_calls.push_back({INCODE, EL, IPH, WS, E1, IREFL, ILINK});
}

}  // namespace tormex::test
