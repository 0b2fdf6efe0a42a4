// The input stage of the phase expansion: control data, the head of E100, the run-log entry of
// the difference data, the enantiomorph fixation, the tangent cycles and their E limits, the
// fitting of the packed index into the table ITAB and the loading of the strongest reflections
// of BINDUA as 8-word records behind the address table.
//
// On return (DIFTA): input_record_words = 8; the records at bases MCT, MCT + 8, ..., input_last_base
// (input_last_base = MCT - 8 never:
// an empty table ends the run), words 1-3 h, k, l; 4 NINT(100 E1); 5 NINT(100 E2), negated when
// P1 and P2 differ by less than 5 degrees; 6 P1 in whole degrees after the origin shift, in
// 0..359; 7 NINT(1000 W1); 8 the phase-restriction code (1 general). Words 1..MCT are left for
// the address table. MCT, MCH, MCK, MCTLAT, MAXHKL, I34, I35 hold the packing constants; NREFL1,
// IDC (0 or 1), TO, KORIS, IICENT, IDC3, NC, ESTART, ESTAR1, QEET, MAXT, NGN, NSP, E2ALE, E2CLE,
// E2AGE_sum, E2CGE_sum, E2AG_sum(1) and E2CG_sum(1) as the stage sets them.
#pragma once

#include <cstdint>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// What the input stage writes of the run: the settings it settles (the P1 treatment, STLMAX), the
// crystal data whose operators it refers to a new origin, the atom list of the search for a
// centre, the counts of the input, the reflection table, the saved translations of the operators
// and the count of clamped words. Handed by value: it holds references. The symbolic addition's
// parts and the figures of merit are not the input's.
struct InputResults {
    GelmorSettings& settings;
    CrysaRecord& crystal;
    GelmorAtoms& atoms;
    GelmorInputCounts& input_counts;
    DiftaRecord& DIFTA;
    SavedTranslations& SAVED_TSYMM;
    WordClampCount& clamps;
};

// What the GELMOR block of the control data asks for besides the fields it sets in DIFTA and the
// settings (STLMAX; TORP1 also sets the P1 treatment).
struct InputControl {
    FArray<int32_t, 3> limits;  // control limits h, k, l; 0 or less imposes nothing
    bool torp1 = false;         // a TORP1 record was given
};

// The input stage in three parts, with the loading of the crystal data into the run (by the entry)
// between the first two. First, everything the stage decides starts afresh.
void DIFTIN_start(InputResults parts);

// Second, the GELMOR block of the control data.
InputControl DIFTIN_control(InputResults parts);

// Third, the rest: reads and fits the input of a phase-expansion run into DIFTA, settles the P1
// treatment in the run's settings, and reads the atom list when a centre is searched for; every
// failure ends the run.
void DIFTIN(InputResults parts, const InputControl& control);

// Fitting of the packed index into the address table of at most 32767 words, from the index
// limits in DIFTA.MAXHKL and the lattice type ILATT: chooses MCTLAT and lowers MAXHKL until the
// packing constants (MCK, MCH, I34, I35, MCT, as set_packing_constants sets them) fit.
struct StorageFit {
    bool reduced = false;  // the limits had to be lowered
    float FR = 1.0f;       // the accumulated reduction factor
    int32_t step = 1;      // the step the fitting ended at, 1 to 4
};
StorageFit fit_storage(DiftaRecord& DIFTA, int32_t ILATT);

}  // namespace tormex
