// The translation search KIMBRA: places every oriented fragment that the orientation search left
// in the cell, pass by pass (fragment and control data, its structure factors expanded to P1, the
// symmetry set-up, the translation-function coefficients and map, the screening, contact check
// and R2 test of the shifts, the placements), and after the last orientation set lists every
// placement with a combined figure of merit and fixes the limit the verification uses.
#pragma once

#include <cstdint>

#include "runtime/fstr.hpp"

namespace tormex {

// The translation search; each call makes a run object of its own (KimbraRun), so a second
// translation search in one process is a search of its own.
void KIMBRA();

// The table position (1..22) of a space-group symbol among the enantiomorphous groups, after the
// blank removal of the translation search (0: not among them), and its partner's position.
int32_t enantiomorph_entry(const FStr<16>& SPGR);
int32_t enantiomorph_partner(int32_t I);

// One row of the summary tables: Q2 against the lowest R2 of the run and FOMQ = FOM sqrt(Q2).
struct PlacementFigures {
    float Q2 = 0.0f;
    int32_t IFOMQ = 0;
};
PlacementFigures placement_figures(float R2, float FOM, float R2MIN);

// The summary of every placement of ATTRA after the last orientation set (Table 801-1) and, with
// 198 placements or more, the FOMQ limit that keeps about 180 of them for the verification
// (Table 801-2), left in the status word IFOMAX; 0 there lets every placement go on.
void kimbra_final_selection();

}  // namespace tormex
