// Symbolic triplet relations of the symbolic addition.
//
// Both routines look for relations H3 = H1' + H2, where H1' is a symmetry equivalent of H1 or of
// its Friedel mate and H2 an entry of the working list, through the packed index and its address
// table (one look-up shared with the tangent stage's triplet pass).
//
// GENERB answers for one candidate of the primary set whether a relation already ties it to the
// symbols chosen so far (so that its phase would follow from them). GENERC accumulates, for every
// entry of the current stretch of the working list and every earlier entry, the relations in the
// store DIFTB.ITAB5: per third reflection and per symbolic phase code one entry of the summed
// w cos(phi)/1000, w sin(phi)/1000 and w/1000.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;
struct DiftaRecord;
struct DiftbRecord;
struct GelmorSettings;
struct WordClampCount;

// Most entries the store holds (entry 0 is never used).
inline constexpr int32_t kStoreEntryLimit = 9999;

// Entries generated so far in the current pass of the symbolic addition. A pass starts with the
// call of GENERC whose stretch begins at the first symbol (ISTA42 = ISTA4); the call for the
// secondary set of the same pass goes on counting.
struct GenercState {
    int32_t NUMB = 0;
};

// ISW = -1 when some equivalent of the candidate IHKL (or of its Friedel mate), added to a symbol
// entry of the working list (ISTA4..ISTO4), gives the candidate itself (its record at base IR1)
// or a symbol reflection, the partner included; else 0. Phases and weights play no part.
void GENERB(const GelmorSettings& settings, const CrysaRecord& crystal, const DiftaRecord& DIFTA, const DiftbRecord& DIFTB,
            FSpan<const int32_t> IHKL, int32_t IR1, int32_t& ISW);

// Generates the symbolic relations of the stretch ISTA42..ISTO4 of the working list with every
// earlier entry into the chains of ITAB5 (new entries, word 6 of a third reflection's record that
// gets its first entry, ISTO5), counting the entries of the pass in state (the run's GENERC_STATE). Stops
// the generation with two storage lines and a stop line when the store is full; always ends with
// the line " Total number of phases with symbols:".
void GENERC(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, DiftbRecord& DIFTB,
            GenercState& state, WordClampCount& clamps);

}  // namespace tormex
