// The set-up of a run of the translation verification DUNSEL: its block of the control data (no
// keywords of its own), the Patterson-symmetry code of the stored map from the crystal data (which
// the entry loads behind the control data), and the run constants of the vector evaluation with their explanation on the auxiliary listing.
#pragma once

#include <cstdint>

namespace tormex {

struct ConvarRecord;
struct DunselSettings;
struct ImsefuRecord;
struct VerificationMapScale;

// The Patterson-symmetry code 1..4 (key word KLAUE) from the Laue class and, for 2/m, the unique
// axis (1 a, 2 b, 3 c): 1 the centre of symmetry alone, 2 the point group 2/m with the twofold
// axis along b, 3 mmm, 4 2/m with the twofold axis along c. With the unique axis a the twofold
// lies along a, which no code folds, so the map is kept with the centre alone (code 1).
int32_t verification_symmetry_code(int32_t ILAUE, int32_t IUNIQ);

// Takes the DUNSEL block out of conda (a card of another word ends the run in the control-data
// reader; an absent block or file is no error) and sets MSUM = 200; the units are those of the
// settings. The entry loads the crystal data next (read_crystal_data) and sets the map's KLAUE
// from them (verification_symmetry_code).
void PRETRA(const DunselSettings& settings, ImsefuRecord& IMSEFU);

// The run constants: the map packing scale SCADEK 0.2, VMIN 0.7, VMAX 10.0 and FRACM 0.3, with
// their explanation on lis2.
void CONTRA(VerificationMapScale& map, ConvarRecord& CONVAR);

}  // namespace tormex
