// The run object of the orientation search. ORIENT makes one OrientRun for the run (on the heap:
// the Patterson store is large) and hands it to every step; a step takes `OrientRun&` and reads
// and writes the records it needs there. Nothing of it outlives the run: the next run of the
// program, in the same process or another, starts from a fresh one, reads its own models and
// loads the map of its own Fourier step.
//
//     const auto run = std::make_unique<OrientRun>();
//     ORVIN(*run, MPARIN);
//     READAT(*run);          // the next search model into run->model
//     ORVEC(*run);           // its vector set into run->VECDAT
//     ORDEK(*run);           // the Patterson map into run->store, once
//     MORV(*run); MAPSIG(*run); ... SIGSEL(*run, DELC); EULOUT(*run, sets);
#pragma once

#include <cstdint>

#include "kernel/search_model.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/patterson_store.hpp"

namespace tormex {

struct OrientRun {
    SearchModel model;           // the current search model (READAT)
    ScandaRecord SCANDA;         // scan sets, M values, cycle statistics
    VecdatRecord VECDAT;         // the model's vectors and those in use
    PointListRecord points;      // the points of high significance
    SigselState selection;       // the peak selection between its calls
    NeighbourTestState neighbours;
    RotationMap map;             // the rotation map of the current cycle
    PattersonStore store;        // the sharpened Patterson map, loaded once (ORDEK)

    bool models_open = false;    // atmod is open on its unit (READAT)
    bool profile_ready = false;  // the peak profile and the Patterson heights are set (ORVEC)
    int32_t cycles = 0;          // scan cycles run: after the fourth the cycle lines leave the screen
    float FACM = 1.0f;           // M factor of MIN with integers, set on cycle 1 of a model
    int32_t NVECS = 0;           // vectors scanned, fixed by the first set of a cycle
};

}  // namespace tormex
