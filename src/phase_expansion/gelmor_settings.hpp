// The settings part of a GELMOR run: the units of its files and the values of the process its
// stages read. A stage that only reads them takes `const GelmorSettings&`, never the whole run.
#pragma once

#include <cstdint>

#include "runtime/fstr.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// The units of the files a run reads and writes; the entry takes them from the process, a stage
// test may leave the usual numbers.
struct GelmorUnits {
    int32_t crystal_data = unit::kCrystalData;  // CRYSDA
    int32_t control_data = unit::kControlData;  // CONDA
    int32_t run_log = unit::kRunLog;            // QMLOG
    int32_t atoms = unit::kAtoms;               // ATOMS, read by the search for a centre
    int32_t e100 = unit::kE100;                 // E100, its head by the input, its list by the figures
    int32_t bindua = unit::kBindua;             // BINDUA, the difference data read in
    int32_t bindop = unit::kSlot13;             // BINDOP, the work file of the origin fixation
    int32_t bindif = unit::kBindif;             // BINDIF, the refined phases written out
};

// The values of the process that the stages read, taken by the entry at the start of a run. The
// input stage settles the two the GELMOR block may change (the P1 treatment and STLMAX); from then
// on every stage reads them here.
struct GelmorSettings {
    GelmorUnits units;
    FStr<6> CCODE;                // the compound, as the head of E100 must name it
    bool extended_print = false;  // PRINT: as the records read so far left it
    bool treat_as_p1 = false;     // the data are treated as expanded to P1 (TORP1, or the data say so)
    float STLMAX = 0.0f;          // the sin(theta)/lambda limit of the reflections read in
    float E000R = 0.0f;           // reference magnitude of the normalised amplitudes
    float PSQ = 0.0f;             // scattering fraction of the known atoms
    float R2X = 0.0f;             // R2 of the known atoms
};

}  // namespace tormex
