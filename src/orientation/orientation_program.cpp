#include "orientation/orientation_program.hpp"

#include <memory>
#include <string>

#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_output.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/peak_selection.hpp"
#include "orientation/regions.hpp"
#include "orientation/scan_cycles.hpp"
#include "orientation/search_model.hpp"
#include "orientation/significance.hpp"
#include "orientation/vector_set.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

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

void scan_model_cycles(OrientRun& run, int32_t MPARIN, void (*cycle)(OrientRun&)) {
    cycle(run);
    MAPSIG(run);
    if (MPARIN < 1) {
        REGION(run);
        cycle(run);
        MAPSIG(run);
    }
    float DELC = 0.0f;
    SIGSEL(run, DELC);
    for (int32_t pass = 1; pass <= kMaxRefinementPasses && DELC >= kRefinementThreshold; ++pass) {
        cycle(run);
        MAPSIG(run);
        SIGSEL(run, DELC);
    }
}

void run_orientation_search(void (*cycle)(OrientRun&)) {
    KEPROG("ORIENT");
    KERASE("ATORI");
    KERASE("ATTRA");
    KERASE("ATVEC");
    // Each run reads its own model file and loads the map of its own Fourier step into a run
    // object of its own.
    const auto run = std::make_unique<OrientRun>();

    int32_t MPARIN = 0;
    ORVIN(*run, MPARIN);
    OrientationSetsWritten written;
    for (;;) {
        READAT(*run);
        const int32_t end = SYSTA.key(KeyWord::atom_list_end);
        if (end >= 5 || end == -1) {
            SYSTA.kstat(StatusWord::MFLEX) = SYSTA.kstat(StatusWord::IFLEX);
            break;
        }
        const int32_t IFLEX = ++SYSTA.kstat(StatusWord::IFLEX);
        SYSTA.key(KeyWord::NRUNS) = 0;
        SYSTA.key(KeyWord::NRUN) = 0;
        ORVEC(*run);
        ORDEK(*run);
        scan_model_cycles(*run, MPARIN, cycle);
        EULOUT(*run, written);
        model_report(IFLEX, SYSTA.kstat(StatusWord::MFLEX));
        if (IFLEX >= SYSTA.kstat(StatusWord::MFLEX)) break;
    }
    // The keep file of the translation search, made once from every set of the run.
    write_orientation_sets_copy(written);
    if (written.sets == 0) KERROR(" No significant orientation for any search model", 0, "ORIENT");
    KEPROX();
}

void ORIENT() { run_orientation_search(&MORV); }

}  // namespace tormex
