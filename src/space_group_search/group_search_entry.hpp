// The space-group step of SOLVE in the process that runs it: loads the crystal data as every
// program does, reads every reflection of the compound's file as measured, searches for the group
// (group_search.hpp), and when it chooses one other than the stated group writes that group into
// the crystal input crysin and removes crysda, so that the crystal-data program, run next, writes
// the crystal data of the group chosen with everything else as it was. It writes no listing: what
// it found comes back as a value for SOLVE's summary.
#pragma once

#include <string>

#include "space_group_search/group_search.hpp"

namespace tormex {

// The step for the compound code (in capitals, as the crystal data hold it). A failure to read
// the crystal data or the reflections ends the run through the error stop.
GroupSearchOutcome find_space_group(const std::string& code);

}  // namespace tormex
