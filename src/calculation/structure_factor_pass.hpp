// The plain structure-factor pass over the reflection store: per stored reflection the structure
// factor of the current model, the R sums, the Wilson statistics and its amplitude and phase in
// the run's calculated column beside the store (and, where a later program reads it, in the
// structure-factor file BINFC); for data expanded to P1 one item of the run's expanded column
// (and of BINFC2): the epsilon factor, the summed f^2 and one pair per symmetry equivalent.
#pragma once

#include <cstdint>

#include "calculation/qmmain.hpp"
#include "calculation/r2_statistics.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex {

// Item value of a reflection left out of the pass (beyond the tables): readers skip an
// amplitude below -990.
inline constexpr float kLeftOutAmplitude = -999.0f;

// Whether the general pass of this run writes the structure-factor file BINFC besides the
// calculated column of the store: only when a later program reads it, that is with option 0
// (the run's product, kept) and option 1 (read by the coefficient run of option 2 after the phase
// expansion). The steps of the same run read the column.
bool structure_factor_file_kept();

// One pass for the atom set in the list (and, in an expanded R2-only run, for every further set
// of the atom file), its values into the run's calculated column (the expanded column for data
// expanded to P1), started afresh by each set. NSET: the set counter of the atom-set reader;
// KEYAUT 1 when the automatic mode calls.
void FCALC(QmmainRun& run, int32_t& NSET, int32_t KEYAUT);

// The figures of the model in ATOMX that a road's verdict weighs, from the latest general pass:
// its R and reflections, the atoms and their bonds, the weak reflections, the completeness of the
// data and the share measured below 3 sigma, the packing, and the elements of the formula heavier
// than O of which the model has no atom.
FinalModelFigures final_model_figures(const FcalcPassState& st);

}  // namespace tormex
