// Search models from the model libraries: the selection SELORB of one model of the user's library
// oruser or the system library orbase into a new search-model file atmod, and the online
// preparation ORBAX of atmod as a run of its own.
//
// Library format (oruser and orbase alike): entries of a header record "ATMOD " (the model code
// as its second word, the model number as its first number, the kind MCELL with the six numbers
// of the model cell, or CART for Cartesian coordinates in Angstrom), REMARK and ATOM records, and
// "END"; "FINISH" after the last entry; records between entries are passed over.
//
// The system library is the file orbase of the working directory when there is one, else the
// library installed with the program, looked for where an installed or copied program finds it:
// in the folder the environment variable TORMEX_LIBRARY names, beside the program
// (share/tormex/orbase beside its bin folder, as the build and `cmake --install` lay it out),
// and under the install prefix the build was configured with. The program never copies the
// library into the working directory, so an orbase found there is the user's own and is never
// deleted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// The unit of the library being read; outside the 20 slots of the unit table.
inline constexpr int32_t IORB = unit::kModelLibrary;

// Saved state of SELORB.
struct ModelSelectionState {
    int32_t ITRY = 0;     // unsuccessful search attempts in this call
    FStr<6> ORB;          // the library being read: ORUSER or ORBASE
    bool ASKED = false;   // the model has been asked for in this attempt
    bool SWIF = false;    // true: search by number; false: by code
    int32_t ITEST = 0;    // the requested number in thousandths
    FStr<6> LTEST;        // the requested code
    std::string installed_library;  // set by tests; empty: beside the running program
};
TORMEX_SAVED(ModelSelectionState, model_selection_state);

// The environment variable that names a folder holding the system library.
inline constexpr const char* kLibraryVariable = "TORMEX_LIBRARY";

// A place the installed system library is looked for: what it is, for the messages, and the
// path of the library there (empty when the place is not given, as an unset variable).
struct ModelLibraryPlace {
    std::string what;
    std::string path;
};
// The places in the order they are looked in (the library a test gives is the only one).
std::vector<ModelLibraryPlace> model_library_places();

// The path of the installed system library: the first place that holds it; empty when none does.
std::string installed_model_library();

// Asks at the console for a model code or number, finds the first matching entry of oruser,
// then of orbase, and writes it as the only set of a new atmod, which is left open at its start
// on unit IFILE(1). A quit (Q, or the end of the console input) ends the run through KEPROZ;
// a third unsuccessful search, a missing orbase or a foreign record in the entry end it through
// the error stop, and atmod is then left as it was.
void SELORB();

// The online preparation of a search-model file as a run of its own: the orientation dialog in
// its preparation mode, then the end of the run. Never returns.
[[noreturn]] void ORBAX(int32_t& KP2);

// A text file that replaces an existing one whole, written so that an error never leaves it
// half written: the records go to a scratch file on UNIT; the commit writes them to a work file
// beside the target, renames it over the target and leaves the target open at its start for
// input on UNIT. Until the commit the target stays as it was.
void begin_file_replacement(int32_t UNIT);
void commit_file_replacement(int32_t UNIT, std::string_view type_word, std::string_view routine);

}  // namespace tormex
