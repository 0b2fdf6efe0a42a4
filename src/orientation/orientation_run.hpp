// The run object of the orientation search. ORIENT makes one OrientRun for the run (on the heap:
// the Patterson store is large). Its entry reads what the stages need of the process once, at its
// start, into the settings and the crystal part; the stages never read a register or a process
// buffer. A stage takes the parts it uses: `const` what it only reads (the settings, the crystal's
// cell, the loaded store), non-const what it writes (the work of the current model). The entry
// keeps the words it hands on in the run and writes them (status words, key words) at its end,
// after the copy of the sets for the translation search and before its check that a set was
// written. Nothing of it outlives the run: the next run of the program, in the same process or
// another, starts from a fresh one, reads its own models and loads the map of its own Fourier
// step.
//
//     const auto run = std::make_unique<OrientRun>();
//     run->settings = ...; run->crystal = ...;               // the entry, from the records
//     ORVIN(ICOND, run->SCANDA, run->VECDAT.VMAXIN, run->settings.IPRPAT, MPARIN);
//     READAT(units.models, run->models_open, run->model, run->SCANDA);
//     ORVEC(settings.extended_print, work.model, work.SCANDA.KWVLEN, store.profile, work.VECDAT);
//     ORDEK(store_load_inputs(settings, crystal, heights), store, heights.SINGPK);  // once
//     MORV(scan, work); MAPSIG(settings.extended_print, work); ... SIGSEL(settings, work, DELC);
//     EULOUT(run->settings, run->crystal, *run, IFLEX, written);
#pragma once

#include <cstdint>

#include "kernel/coordinates.hpp"
#include "kernel/search_model.hpp"
#include "orientation/orientation_records.hpp"
#include "orientation/patterson_store.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// The units of the files the stages read and write, from the unit table at the start.
struct OrientUnits {
    int32_t control_data = 0;  // conda
    int32_t models = 0;        // atmod
    int32_t map = 0;           // FMAP
    int32_t sets = 0;          // ATOMS
    int32_t keep = 0;          // ATORI
};

// What the stages read of the process, as values: the register words and switches, and the
// control data's print level of the map store. Read by the entry at the start of the run.
struct OrientSettings {
    bool extended_print = false;  // run switch SWPRI (a PRINT control record)
    int32_t KLAUE = 0;            // Patterson-symmetry code 1..4 of the crystal's Laue class
    int32_t IPRPAT = 0;           // print level of the map store (PRIMAP PATIN: 8)
    int32_t MFLEX = 0;            // search models on atmod, as the start dialog counted them
    int32_t IMAP = 0;             // map type of the run (status word)
    int32_t IRUN = 0;             // run number of the compound
    int32_t MORIE = 0;            // orientations to work through per model (XDATX)
    FStr<6> CCODE;                // compound code
    OrientUnits units;
};

// The crystal data the stages need, copied from the crystal-data record at the start.
struct OrientCrystal {
    CellFrame cell;                    // fractions to Angstrom and back
    float VOLUM = 0.0f;                // cell volume, Angstrom^3
    FArray<float, 6> RCELL;            // reciprocal cell: a*, b*, c* (1/A), angles
    int32_t ILAUE = 0;                 // Laue class
    int32_t IUNIQ = 0;                 // unique axis of 2/m
    int32_t NSYMM = 0;                 // rotations of the space group
    FArray<int32_t, 3, 3, 24> IRSYMM;  // the rotations
};

// The heights of the Patterson peaks that the map store is scaled by: the origin peak of the
// Patterson constants, a whole number taken by the entry at the start, and the single-vector peak
// height, a real computed from it by the load of the map (ORDEK).
struct PattersonHeights {
    int32_t ORIGIN = 0;        // origin-peak height, truncated to a whole number
    float SINGPK = 0.0f;       // single-vector peak height on the stored scale
};

// The work of the search of the current model: what the scan cycles, the significance, region and
// selection steps and the output write. A fresh run holds every value at zero; the entry clears
// the cycle count NRUN and the selection's NRUNS for every model, nothing else between models.
struct ModelSearch {
    SearchModel model;           // the current search model (READAT)
    ScandaRecord SCANDA;         // scan sets, M values, cycle statistics
    VecdatRecord VECDAT;         // the model's vectors and those in use
    PointListRecord points;      // the points of high significance
    SigselState selection;       // the peak selection between its calls
    NeighbourTestState neighbours;
    RotationMap map;             // the rotation map of the current cycle

    int32_t NRUN = 0;            // scan cycle of the current model (0 before the first)
    int32_t ITPL = 0;            // read-out mode of the store in the current cycle (2, 4, 8)
    int32_t cycles = 0;          // scan cycles run: after the fourth the cycle lines leave the screen
    float FACM = 1.0f;           // M factor of MIN with integers, set on cycle 1 of a model
    int32_t NVECS = 0;           // vectors scanned, fixed by the first set of a cycle
};

// What the scan of a cycle reads and never changes: the settings, the crystal's cell and the
// loaded Patterson store.
struct ScanInputs {
    const OrientSettings& settings;
    const CellFrame& cell;
    const PattersonStore& store;
};

// The words the run counts for its hand-over (with the settings' Patterson-symmetry code): the
// number of the model searched last (counted on from the process's), the number of models (the
// count of the model file when it ends before the start dialog's count), the end code of the last
// model set read.
struct OrientHandOver {
    int32_t IFLEX = 0;
    int32_t MFLEX = 0;
    int32_t atom_list_end = 0;
};

struct OrientRun : ModelSearch {
    OrientSettings settings;
    OrientCrystal crystal;
    PattersonHeights heights;
    PattersonStore store;        // the sharpened Patterson map, loaded once (ORDEK)
    bool models_open = false;    // atmod is open on its unit (READAT)
    OrientHandOver hand_over;

    ScanInputs scan_inputs() const { return ScanInputs{settings, crystal.cell, store}; }
};

}  // namespace tormex
