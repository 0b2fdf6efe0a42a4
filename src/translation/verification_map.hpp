// The sharpened Patterson map of the translation verification: the map file FMAP that the Fourier
// program wrote for the orientation search, loaded once per run of DUNSEL into the 16-bit values
// of the run's stored map over the part of the cell that the Patterson symmetry (key word KLAUE)
// leaves unique, and the value of that store at any vector.
//
// A map value v is stored as the nearest integer of 99 (SCADEK v + 25), cut to 0 .. 30254, so a
// stored integer over 99 is the scaled map plus 25 (0 to 305.6). The box along each axis of N
// grid points runs from IS to L = (N + 1) div 2, IS = -L on an axis the folding keeps both signs
// of, else 0; grid point (ix, iy, iz) is element ix + NUM(1) iy + NUMXY iz - NUMC of the table,
// by the layout of the run's stored map.
#pragma once

#include <cstdint>

#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;
struct VerificationMapScale;

// Loads FMAP from unit IFMAP into the table of map and its layout, makes the single-vector peak
// height m.SINGPK (a real; m.loaded), lists the scale and the value statistics on lis2 and deletes
// the map file. KSTOP = 1 when the file is missing (the table cleared) or the box holds more than
// 300000 values (the file left in place; the layout stands); KSTOP is not touched otherwise. The
// profile of map is left as it is. Reads the code m.KLAUE, the scale m.SCADEK and the origin height m.ORIGIN
// and the cell volume of the crystal data. A half map written for the monoclinic class with the
// unique axis a gets the sections it lacks from those it holds by the crystal's twofold axis. A
// damaged or short file, or a half axis above 100000 grid steps, ends the run.
void TRADEK(const CrysaRecord& crystal, int32_t IFMAP, VerificationMapScale& m, StoredMap& map, int32_t& KSTOP);

// The Patterson value at ARG(1..3) (fractional, any size and sign): reduced into -0.5 .. 0.5 per
// component, folded into the box by SYMMV with the code of the box (D.KLAUE) and interpolated trilinearly between the eight grid
// points of its grid cell; at a component that lands exactly on the upper face L the value is
// taken 0.01 grid step below it. A component that is not a number reads as 0; no map stored
// gives 0.
float verification_map_value(const DekdatRecord& D, FSpan<const int16_t> ITAB, FSpan<const float> ARG);

// The same on the run's stored map.
void RDFUN(const StoredMap& map, FSpan<const float> ARG, float& FUNF);

// Folds a vector in place by the Patterson-symmetry code KLAUE: 1 x < 0 changes every sign; 2 y
// made non-negative, then x < 0 changes x and z; 3 all made non-negative; 4 z made non-negative,
// then x < 0 changes x and y.
void SYMMV(int32_t KLAUE, float& X, float& Y, float& Z);

}  // namespace tormex
