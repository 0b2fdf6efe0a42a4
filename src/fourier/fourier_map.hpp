// A computed map in memory: what the transform leaves and what the peak search and every other map
// reader take. The map file holds the same values rounded to 16 bits; the map in memory is where a
// program reads them, at any grid size.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;

// What the transform of a map takes from the program that asks for it: the crystal data whose
// operators expand the coefficients (for a translation map, its own cell in P1), the map type
// (the translation phases of the equivalents, the packing scale, the header) and the half-map
// flag (the sections stored, the header).
struct MapTerms {
    const CrysaRecord& crystal;
    int32_t IMAP = 0;
    int32_t IHALF = 0;
};

struct FourierMap {
    float SCALOR = 0.0f;  // packing scale: RHO holds the map values times SCALOR
    int32_t IMAP = 0;     // map type
    int32_t IHALF = 0;    // half-map flag: sections 0 .. first_sections_stored - 1 and NY - 1 are set
    // RHO(z, x, y), z fastest: the order in which the transform leaves the sections. Before the
    // last transforms the same storage holds, section by section, the complex coefficients
    // (l, h) of the y-lines.
    HArray<float, 3> RHO;

    int32_t NX() const { return RHO.extent(2); }
    int32_t NY() const { return RHO.extent(3); }
    int32_t NZ() const { return RHO.extent(1); }
    // Sections y0 + 1 .. y0 + n as one run of words.
    FSpan<float> sections(int32_t y0, int32_t n) {
        return RHO.flat().sub(y0 * NX() * NZ() + 1, n * NX() * NZ());
    }
};

}  // namespace tormex
