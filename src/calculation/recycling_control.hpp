// What the calculation chain's driver does after a structure-factor pass of a recycling cycle:
// the model as it now stands back into ATOMS and onto the model history ATTEM, the decision
// whether R2 still improves (with the copy-back of the best model when it does not), the closing
// control data and queue, and the hand-over to the difference-data stage with the reroute of a
// phase-expansion cycle whose known part is already too strong.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calculation/qmmain.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Where the driver goes after the model output of a cycle.
enum class AfterOutput { Ended, Decide, HandOver };

// The model output of a cycle, after the pass of the run (the scale search of option 1 reads the
// run's calculated column). automatic: the pass was the automatic R2 mode (only then does a
// recycling closed by an earlier QMMAIN skip the output and the decision, and only then can the
// pass itself have ended the program).
AfterOutput cycle_model_output(const QmmainRun& run, bool automatic);

// The header of a cycle's set in ATOMS, 72 characters at most.
std::string cycle_set_header(std::string_view CCODE, int32_t IPAT, int32_t IRUN, int32_t NRECYR, float R2X,
                             float SCALE);

// The recycling stop decision. Returns true when the recycling goes on (the hand-over follows),
// false when the program has ended (closing control data written).
bool recycling_decision(const QmmainRun& run);

// Smoothed R2 of the history R2CYC(1..NCY): running means of up to four recorded (> 0) cycles;
// -1 where a value in the window is missing.
void smooth_r2_history(FSpan<const float> R2CYC, int32_t NCY, FSpan<float> R2CYCA);

// Lowest recorded R2 among cycles 3..NCY (the earliest on a tie); NR2MIN = NCY when none.
void lowest_r2(FSpan<const float> R2CYC, int32_t NCY, float& R2MIN, int32_t& NR2MIN);

// The first of the seven continue tests that holds (1..7), 0 when none holds: the recycling stops.
int32_t continue_test(FSpan<const float> R2CYC, FSpan<const float> R2CYCA, int32_t NCY, float R2X, float R2MIN,
                      int32_t NRECYR);

// The three closing texts of the chain: A a candidate set given up, B the chain's chosen best set
// (its data come from XCONDA), C a single model.
enum class ClosingCase { A, B, C };
struct ClosingRecords {
    std::vector<std::string> queue;
    std::vector<std::string> conda;  // header first
};
ClosingRecords closing_records(ClosingCase c, std::string_view CCODE);

// Writes the closing control data and queue of a case and ends the program.
void write_closing_control(ClosingCase c, const RoadAtStart& at_start);

// Reroute of a phase-expansion cycle: the threshold on the integer part of 100 p^2 for a model of
// NAT atoms, and the test itself (always true from 100 atoms on).
int32_t reroute_threshold(int32_t NAT);
bool known_part_too_strong(int32_t NAT, float PSQX);

// E(000) of the part of the cell contents not yet in the model: n_t atoms of atomic number Z_t
// per type. Negative when the model holds, by Z cubed, all of the cell or more.
float missing_part_e000(FSpan<const float> missing, FSpan<const int32_t> IZ, int32_t NTYPE, float ALATT);

// The hand-over to the difference-data stage (item files opened, option 1 rerouted when the known
// part is too strong, E(000) of the rest, map type).
void hand_over_to_difference_stage();

}  // namespace tormex
