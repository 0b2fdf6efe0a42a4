// The crystal data as a HOLVA run's entry hands them to its stages, taken from the crystal-data
// record as a test has set it up (a test loads or builds the record, then calls the stages).
#pragma once

#include "kernel/crystal_data_record.hpp"
#include "patterson/holva_crystal.hpp"

namespace tormex {

// The part of the loaded crystal data that the stages read, copied afresh at every call: a stage
// input that holds the reference sees the record as the test last set it, as it would see it in
// a run.
inline const HolvaCrystal& process_crystal() {
    static HolvaCrystal crystal;
    crystal = holva_crystal_of(CRYSA);
    return crystal;
}

}  // namespace tormex
