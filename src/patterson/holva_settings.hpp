// What the stages of HOLVA read of the process, as values. The program's entry reads them from the
// registers into its run: the units and the Patterson-symmetry code once the crystal data are read,
// the P1 method (and with it the read-out mode of the set search) once the heavy-atom table has
// decided it, the map type and extended print as the map is stored. Each field has that one
// writer, and no stage reads a register.
//
//     run.settings = read_holva_settings();              // the units, the compound code, the
//                                                        // Patterson constants
//     start_from_crystal_data(run.settings, run.crystal) // KLAUE, the P1 method; the crystal data
//     ELEMS(...); settle_p1_method(...)                  // P1METH, search_readout
//     PATTIN(...)                                        // IMAP, extended_print, the map unit
//     SYMMPK(...), PROSPK(...)                           // each with the stored map in its own mode
#pragma once

#include <cstdint>

#include "calculation/patterson_coefficients.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The units of the files the stages open, from the unit table.
struct HolvaUnits {
    int32_t crystal_data = 0;  // crysda: the element radii and the origin shifts
    int32_t map = 0;           // FMAP, the sharpened Patterson map
    int32_t atoms = 0;         // ATOMS: the Patterson vectors in, the kept sets out
    int32_t control = 0;       // CONDA, the control data that the hand-over of a single set rewrites
    int32_t run_log = 0;       // the run log
};

// Read-out modes of the stored map (map_readout.hpp) in HOLVA's two stages: the symmetry map and
// its peaks read by the three-point rule; the set search by the largest of the grid points around
// a vector, or along a polar axis (not in the P1 method) by the four-point rule.
inline constexpr int32_t kSymmetryMapReadout = 10;
inline constexpr int32_t kSearchReadoutPlain = 2;
inline constexpr int32_t kSearchReadoutPolar = 4;

// The read-out mode of the set search for the polar code IPOLA of the crystal data.
constexpr int32_t set_search_readout(int32_t IPOLA, bool P1METH) {
    return IPOLA != 0 && !P1METH ? kSearchReadoutPolar : kSearchReadoutPlain;
}

struct HolvaSettings {
    HolvaUnits units;
    FStr<6> CCODE;                // compound code (named when crysda is missing)
    int32_t IMAP = 0;             // map type of the run (status word): the stored map must be one
    bool extended_print = false;  // run switch SWPRI (a PRINT record) as the map is stored
    int32_t KLAUE = 0;            // Patterson-symmetry code of the crystal's Laue class
    // The P1 method: the Patterson peaks interpreted directly, without a symmetry map (space group
    // P1, or chosen by the heavy-atom table for a monoclinic structure without a centre).
    bool P1METH = false;
    int32_t search_readout = kSearchReadoutPlain;  // read-out mode of the set search
    // The Patterson constants of the coefficients the map was made from: the single-peak and
    // origin heights and the peak shape.
    SingpRecord patterson_constants;
};

}  // namespace tormex
