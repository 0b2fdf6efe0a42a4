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

struct CrysaRecord;
struct FragmentAtoms;
struct KimbraHandOver;
struct KimbraRun;
struct KimbraUnits;
struct PassScale;

// The edges of the run. At its start the entry reads what the stages need of the process records
// into the run: the settings (units, extended print, the compound, the data's limits and merge
// scale), the atom list, the scale of the data and the words the passes hand on. At its end, and
// before the chain over the orientation sets, it writes the atom list and those words back.
KimbraUnits kimbra_units();
void read_process_records(KimbraRun& run);
void write_hand_over(const KimbraRun& run);

// The status word IMAP the run hands on: the last of its stages that the run reached (the
// translation map of a pass, the translation function of a pass's set-up), or the word as the run
// found it.
int32_t handed_map_type(const KimbraHandOver& h);

// The structure-factor tables of the run's fragment (the engine's FCALCI, which reads the atom
// count, the temperature-factor model and the B values from the process records): the scale of
// the pass and the fragment handed to it, the scattering fractions taken back into the scale. The
// tables change the atom list in place (occupancies per site, the atom types).
void fragment_tables(FragmentAtoms& atoms, PassScale& scale);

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

// The summary of every placement of ATTRA after the last orientation set (Table 801-1) against the
// lowest R2 of the search R2MIN and the highest figure of merit of a pass's first placement
// IFOMAX, and, with 198 placements or more, the FOMQ limit that keeps about 180 of them for the
// verification (Table 801-2). Gives the limit (the entry leaves it in the status word IFOMAX); 0
// lets every placement go on.
[[nodiscard]] int32_t kimbra_final_selection(float R2MIN, int32_t IFOMAX);

}  // namespace tormex
