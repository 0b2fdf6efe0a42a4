#include "orientation/orientation_program.hpp"

#include <string>

#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_output.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/peak_selection.hpp"
#include "orientation/regions.hpp"
#include "orientation/scan_cycles.hpp"
#include "orientation/search_model.hpp"
#include "orientation/significance.hpp"
#include "orientation/vector_set.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr int32_t kMaxRefinementPasses = 2;

void model_report(int32_t IFLEX, int32_t MFLEX) {
    WR24();
    aux("");
    aux("");
    aux(" --------------------------------");
    screen(" Model" + edit_I(IFLEX, 4) + " (out of" + edit_I(MFLEX, 4) + ") completed");
    WR24();
    aux(" --------------------------------");
    aux("");
}

}  // namespace

void scan_model_cycles(int32_t MPARIN, void (*cycle)()) {
    cycle();
    MAPSIG();
    if (MPARIN < 1) {
        REGION();
        cycle();
        MAPSIG();
    }
    float DELC = 0.0f;
    SIGSEL(DELC);
    for (int32_t pass = 1; pass <= kMaxRefinementPasses && DELC >= kRefinementThreshold; ++pass) {
        cycle();
        MAPSIG();
        SIGSEL(DELC);
    }
}

void run_orientation_search(void (*cycle)()) {
    KEPROG("ORIENT");
    KERASE("ATORI");
    KERASE("ATTRA");
    KERASE("ATVEC");
    // Each run reads its own model file and loads the map of its own Fourier step: a run earlier
    // in the process (a restarted job) left its files closed and its map behind.
    READAT_STATE = ReadatState{};
    ORVEC_STATE = OrvecState{};
    forget_patterson_store();

    int32_t MPARIN = 0;
    ORVIN(MPARIN);
    OrientationSetsWritten run;
    for (;;) {
        READAT();
        const int32_t end = SYSTA.key(KeyWord::atom_list_end);
        if (end >= 5 || end == -1) {
            SYSTA.kstat(StatusWord::MFLEX) = SYSTA.kstat(StatusWord::IFLEX);
            break;
        }
        const int32_t IFLEX = ++SYSTA.kstat(StatusWord::IFLEX);
        SYSTA.key(KeyWord::NRUNS) = 0;
        SYSTA.key(KeyWord::NRUN) = 0;
        ORVEC();
        ORDEK();
        scan_model_cycles(MPARIN, cycle);
        EULOUT(run);
        model_report(IFLEX, SYSTA.kstat(StatusWord::MFLEX));
        if (IFLEX >= SYSTA.kstat(StatusWord::MFLEX)) break;
    }
    FILCLO(SYSTA.IFILE(unit::kRotationMap), Disposition::Delete);
    // The keep file of the translation search, made once from every set of the run.
    write_orientation_sets_copy(run);
    if (run.sets == 0) KERROR(" No significant orientation for any search model", 0, "ORIENT");
    KEPROX();
}

void ORIENT() { run_orientation_search(&MORV); }

}  // namespace tormex
