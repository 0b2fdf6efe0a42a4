// SOLVE: one command from the crystal input and the reflections to a judged structure.
//
// `tormex CODE SOLVE` runs whole jobs of the program one after another, each in a process of its
// own (job_process.hpp), and asks nothing at the console:
//   1. the crystal data (CODE CRYSDA) when crysda is not in the folder yet; a failure ends SOLVE
//      with the job's status, and no road runs;
//   2. a look at the crystal data: the reflections must be there, and the heavy-atom rule
//      (heavy_atom_rule.hpp) measures the heavy atoms' share of the Patterson; with GROUP, the
//      space group from the data first, and the crystal data again in the group it finds;
//   3. the road: the fragment road (ORIENT 5) when a search fragment atmod is in the folder, the
//      heavy-atom road (HOLVA 5) where the share reaches its limit, else the road from the data
//      alone (FLIP);
//   4. the road from the data alone after a first road that did not end solved or probably solved.
// Its summary (the road taken and why, each road's verdict line, status, CPU time and peak memory,
// where the listing of a first road went) goes to the screen and to the end of lis1, the listing of
// the last job, and ends with the last road's verdict. The exit status is that of the last job.
#pragma once

#include <functional>
#include <string>

namespace tormex {

// What SOLVE needs of the program above it: one whole job from its job record.
struct SolveServices {
    // Runs the job of a record ("CODE WORD [n]") in this process as the command `tormex CODE WORD
    // [n]` runs it once the record is written, and gives its exit status.
    std::function<int(const std::string& record)> run_job;
};

// What the command asks for beyond its road: `tormex CODE SOLVE GROUP` takes the stated space
// group for its Laue class and lattice only and finds the group from the data (group_step.hpp)
// before the road, which then runs in the group found.
struct SolveRequest {
    bool find_group = false;
};

// Runs SOLVE for the compound code as given on the command line; gives the exit status.
int SOLVE(const std::string& code, const SolveServices& services, const SolveRequest& request = {});

}  // namespace tormex
