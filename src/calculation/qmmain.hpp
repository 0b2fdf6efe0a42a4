// The main program of the calculation chain and its driver: the control block, the single
// reflection merge of the process, the model of the run and its structure-factor set-up, and the
// choice of the pass.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "calculation/r2_statistics.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/process_state.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

// Values QMMAIN and its driver keep for the whole process, re-entries of the dispatcher included.
struct QmmainState {
    int32_t NCALL = 0;     // QMMAIN has run in this process
    int32_t NCALLI = 0;    // QMMINI has run in this process
    int32_t NCALLM = 0;    // the reflection data have been merged
    int32_t NSET = 0;      // set counter of the atom-set reader
    int32_t NATINP = 0;    // atoms of the set as read
    int32_t NAT10 = 0;     // atoms left out to bring p^2 down
    float ATSCAL = -1.0f;  // scale stored with the atom set, -1 when none
    int32_t IZMAX = 0;     // largest atomic number of the model
};
TORMEX_SAVED(QmmainState, qmmain_state);

// What a structure-factor pass finds beyond the shared records, for the listings and the tests;
// every pass starts it again.
struct FcalcPassState {
    R2Sums sums;            // the R sums of the last set (values after RPR)
    int32_t NSTORED = 0;    // stored reflections met
    int32_t NOUTSIDE = 0;   // of them beyond the sin(theta)/lambda tables, left out
    float SUMFF2 = 0.0f;    // expanded mode: the rest of the cell outside every fragment copy
    float SUMNR2 = 0.0f;    // expanded mode: reflections after expansion
    // general mode: each reflection's normalised observed and calculated intensity, for the
    // figure of the weakest reflections at the road's end
    std::vector<std::pair<float, float>> normalised;
    int32_t NWEAK = 0;     // general mode: reflections of the pass measured below 3 sigma
    float STLTOP = 0.0f;   // the largest sin(theta)/lambda of the stored reflections met
};

// The work of one run of the calculation chain that its steps hand on: the columns beside the
// reflection store that the structure-factor pass of the run fills (the plain column, or the
// expanded one for data expanded to P1) and that the later steps of the same run read (the scale
// search, the difference pass). QMMAIN makes one per call and hands it to its steps by reference;
// nothing of it outlives the call. The store does not change within the call (the merge comes
// before the pass), and each column keeps the store's generation besides and refuses a read once
// the store has changed. A later program reads the structure factors from the file BINFC, never
// from here.
struct QmmainRun {
    RoadAtStart road;  // the road as QMMAIN found it at its start
    CalculatedColumn fc_column;
    ExpandedColumn expanded_column;
    FcalcPassState pass;  // the sums and counts of the run's latest structure-factor pass
};

// Main program QMMAIN, started by the dispatcher when QMSYST is headed by QMMAIN.
void QMMAIN();

// Its driver, on the run that QMMAIN made: on return the program has ended (key word IDOKA 17) or the
// difference-data stage is to run.
void QMMINI(QmmainRun& run);

// Option and sub-option of an OPTION record in the parser registers (nearest integers; the
// second 0 when absent); false when the record holds no number.
bool option_numbers(int32_t& KEYD, int32_t& KEYDS);

// The Wilson and B-value mode after the model set-up, from the mode the run has so far.
int32_t model_wilson_mode(int32_t KEYWIL, float PSQ, int32_t NAT, int32_t IZMAX, int32_t NRECYR, int32_t NRECYS,
                          int32_t KEYD);

// Leaves out the last atoms of a model whose p^2 exceeds 1.2: psq_for(nat) sets the model up with
// its first nat atoms and gives its p^2. Returns the atoms kept (at least 1).
int32_t reduce_model(int32_t NATINP, const std::function<float(int32_t)>& psq_for);

// The scale stored at the end of an atom-set header ("SC=" as its last word, then the scale), or
// -1 when none; from the record in the parser registers.
float header_scale();

}  // namespace tormex
