// The look at the crystal data before SOLVE chooses a road: in a process of its own, it loads
// crysda as every program does, asks for the reflection file the merge would read and for a search
// fragment in the folder, and measures the heavy atoms' share of the Patterson (heavy_atom_rule.hpp).
// It is the one place of SOLVE that reads the program's records; what it found comes back as a
// value.
#pragma once

#include <string>

#include "solve/heavy_atom_rule.hpp"

namespace tormex {

// What the look found; loaded is false when the crystal data could not be read.
struct CrystalDataLook {
    bool loaded = false;
    bool reflections = false;  // a reflection file the merge reads, or a CIF with reflections
    bool fragment = false;     // a search fragment atmod
    HeavyAtomShare share;
};

// The look for the compound code (in capitals, as the crystal data hold it).
CrystalDataLook look_at_crystal_data(const std::string& code);

}  // namespace tormex
