// SOLVE's space-group step (`tormex CODE SOLVE GROUP`): the search for the space group from the
// data (src/space_group_search) in a process of its own, after the crystal data of the stated
// group are written and before the road is chosen. When it chooses a group other than the stated
// one it has written that group into crysin and removed crysda; SOLVE then runs the crystal data
// again, and the road in the group chosen.
#pragma once

#include <string>
#include <vector>

#include "solve/job_process.hpp"

namespace tormex {

// What the step came to.
struct GroupStepEnd {
    JobOutcome outcome;
    bool answered = false;           // the step came to its end and gave its findings
    std::vector<std::string> lines;  // the search's lines for the summary
    std::string chosen;              // the group chosen, as crystallographers write it; empty: none
    bool stated_kept = false;        // the stated group stands: its crystal data are kept
    std::string failure;             // why none was chosen
};

// The step for the compound code (in capitals).
GroupStepEnd run_group_step(const std::string& code);

}  // namespace tormex
