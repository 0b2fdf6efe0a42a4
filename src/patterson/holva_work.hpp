// The work of one HOLVA run: its capacities, the tables that its steps hand on, and what its set
// search carries from pass to pass. HOLVA() makes one run and hands it to its steps by reference; a step that needs
// only the capacities includes this header, never the program's driver.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "patterson/holva_crystal.hpp"
#include "patterson/holva_settings.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/holva_tables.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/set_search.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Capacities of the program (MXPKS, the peaks that enter the set search, comes with the cross table;
// MXSTSX and the rows of a kept set with the kept sets; MXPEAK with the work tables).
inline constexpr int32_t NUMTAB = kStoredMapCapacity;  // 16-bit words of the stored map's table

// The stored map's words that the run hands on at its end: its single-vector and origin heights
// (whole numbers, as its peak shape stood when the map was stored) and its scale; none when the
// run did not store the map.
struct HolvaStoredMapWords {
    bool stored = false;
    int32_t SINGPK = 0;
    int32_t ORIGIN = 0;
    float SCADEK = 0.0f;
};

// One run of HOLVA: made afresh by each run, so nothing of an earlier run's work is seen.
struct HolvaWork {
    HolvaSettings settings;  // what the stages read of the process, read by the entry
    HolvaCrystal crystal;    // the crystal data the stages read, copied by the entry once they are loaded
    HolvaTables tables;
    ElemaRecord ELEMA;    // the heavy-atom table and the set search's pass (ELEMS, EVALUX)
    ElembRecord ELEMB;    // the element symbol of each atom type (ELEMS)
    OrignsRecord ORIGNS;  // the permitted origin shifts and the polar freedom (GETOVC)
    PatpksRecord PATPKS;  // the Patterson vector list read from ATOMS (PATHVY)
    PatdatRecord PATDAT;  // the stored map's scale, the expected heights and the limits (PREDEK, PATHLI)
    SetSearchRun search;  // what the set search carries from pass to pass
    SymmetryMapWork symmetry_map;  // the symmetry map's layout and Harker table (SYMMPK)
    // The stored Patterson map (PATTIN, its peak profile from the Patterson constants, the origin
    // peak removed by REMORI) with the symmetry map behind its values (SYMMPK); read const by the
    // symmetry map's peaks and the set search.
    StoredMap stored_map;
    HolvaStoredMapWords stored_map_words;
};

}  // namespace tormex
