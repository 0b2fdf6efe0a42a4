// The crystal-data loader: fills CRYSA and CRYSB from the crystal-data file crysda, and finds
// and reads single records of that file for callers that need more (element records,
// scattering factors, symmetry cards).
//
// The file is column-exact: the keyword in columns 1-6, the values from column 11 in fixed
// fields. The data end at the first record that begins "END " or at the end of the file; a
// search runs from the current position to that end and, when the record is not there, once
// more from the start of the file, so records in any order load.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Calls of RDCRYS in this process (the first load prints the cell line).
struct CrystalLoaderState {
    int32_t NPRI = 0;
};
TORMEX_SAVED(CrystalLoaderState, crystal_loader_state);

// Values that routines derive from the crystal data and keep from one call to the next (distance
// bounds, cell terms, rotation copies, the index box) belong to one load: each keeps the load it
// was built from and counts as not built once RDCRYS has loaded the data again.
inline int32_t crystal_data_load() { return crystal_loader_state.NPRI; }
inline bool built_for_loaded_data(int32_t load) { return load == crystal_data_load(); }

// Opens crysda on ICRYS and loads CRYSA and CRYSB completely; the file stays open behind the
// last matrix record. Any failure ends the run: a missing file (key 0), a missing record, a
// compound code other than the run's, a bad symmetry or translation block, a non-numeric field,
// or counts beyond the records' capacity (key -6 with the contents message).
void RDCRYS(int32_t ICRYS);

// Finds the next record whose columns 1-6 equal the first six characters of LLITX (blank
// padded). KEND 1: found, the record in CHIN and the file behind it; -1: not found, the file at
// its start.
void RDCRYB(int32_t ICRYS, std::string_view LLITX, int32_t& KEND);
// The same, the record found also handed back as the 80 columns CHIN holds (blank when none).
void RDCRYB(int32_t ICRYS, std::string_view LLITX, int32_t& KEND, std::string& record);

// Reads N (at most 13) values of the record LLITX into F: up to six from the record itself, the
// rest (scattering-factor records SFAC only) from the record that follows. A record not found,
// more than six values of another record or a value that does not convert ends the run (key
// -2); N above 13 is a caller's error (key -4).
void RDCRYX(int32_t ICRYS, std::string_view LLITX, FSpan<float> F, int32_t N);

}  // namespace tormex
