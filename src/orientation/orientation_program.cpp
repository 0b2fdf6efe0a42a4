/*
 * Drives the orientation search over the search models of one run. Process registers and crystal
 * data are first copied into an OrientRun, which the later steps share; then each model is read,
 * given its vector set and Patterson store, scanned in cycles and passed to EULOUT. After the loop
 * the sets are copied to the keep file and the counters go back to the registers for the programs
 * that follow. The setup order matters, because each step reads fields filled by the one before.
 */
#include "orientation/orientation_program.hpp"

#include <memory>
#include <string>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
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
#include "patterson/patterson_heights.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

// Upper bound on the repeats after the first SIGSEL, which holds even if DELC stays at or above
// the threshold.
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

// Extended print is switched on by a PRINT record wherever the program reads records: in the
// control data and in the model file. The settings follow it after each such read.
void follow_extended_print(OrientSettings& settings) { settings.extended_print = SYSTC.on(RunSwitch::SWPRI); }

OrientUnits orientation_units() {
    OrientUnits u;
    u.control_data = SYSTA.IFILE(unit::kControlData);
    u.models = SYSTA.IFILE(unit::kSearchModels);
    u.map = SYSTA.IFILE(unit::kMap);
    u.sets = SYSTA.IFILE(unit::kOrientationSets);
    u.keep = SYSTA.IFILE(unit::kOrientationKeep);
    return u;
}

OrientCrystal orientation_crystal() {
    OrientCrystal c;
    c.cell = crystal_cell_frame();
    c.VOLUM = CRYSA.VOLUM;
    c.RCELL = CRYSA.RCELL;
    c.ILAUE = CRYSA.ILAUE;
    c.IUNIQ = CRYSA.IUNIQ;
    c.NSYMM = CRYSA.NSYMM;
    c.IRSYMM = CRYSA.IRSYMM;
    return c;
}

}  // namespace

// Built anew for each model, so a PRINT record met in the model file reaches the map loading.
// KLAUE, IPRPAT and ORIGIN must already have been set by start_orientation_run.
StoreLoadInputs store_load_inputs(const OrientSettings& settings, const OrientCrystal& crystal,
                                  const PattersonHeights& heights) {
    StoreLoadInputs in;
    in.map_unit = settings.units.map;
    in.IMAP = settings.IMAP;
    in.KLAUE = settings.KLAUE;
    in.IPRPAT = settings.IPRPAT;
    in.extended_print = settings.extended_print;
    in.ORIGIN = heights.ORIGIN;
    in.VOLUM = crystal.VOLUM;
    in.RCELL = crystal.RCELL;
    in.ILAUE = crystal.ILAUE;
    in.IUNIQ = crystal.IUNIQ;
    return in;
}

// Reads CRYSA, so RDCRYS has to come first. It also has to precede ORVIN, which needs the unit
// numbers and may raise the IPRPAT taken here to 8.
void read_process_records(OrientSettings& settings, OrientCrystal& crystal) {
    OrientSettings& s = settings;
    s.units = orientation_units();
    s.extended_print = SYSTC.on(RunSwitch::SWPRI);
    s.KLAUE = orientation_symmetry_code(CRYSA.ILAUE, CRYSA.IUNIQ);
    s.IPRPAT = SYSTA.key(KeyWord::IPRPAT);
    s.MFLEX = SYSTA.kstat(StatusWord::MFLEX);
    s.IMAP = SYSTA.kstat(StatusWord::IMAP);
    s.IRUN = SYSTA.kstat(StatusWord::IRUN);
    s.MORIE = road().fragment().sets;
    s.CCODE = SYSTB.CCODE;
    crystal = orientation_crystal();
}

void take_patterson_constants(PattersonHeights& heights, PattersonStore& store) {
    heights.ORIGIN = INT(SINGP.ORIGIN);
    store.profile = PPROFI(SINGP.PATP);
}

// Gives the number of scan sets read from the control data; 0 makes scan_model_cycles call REGION
// for each model.
int32_t start_orientation_run(OrientRun& run) {
    OrientSettings& s = run.settings;
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    read_process_records(run.settings, run.crystal);
    take_patterson_constants(run.heights, run.store);
    run.hand_over.IFLEX = SYSTA.kstat(StatusWord::IFLEX);
    run.hand_over.MFLEX = s.MFLEX;

    int32_t MPARIN = 0;
    ORVIN(s.units.control_data, run.SCANDA, run.VECDAT.VMAXIN, s.IPRPAT, MPARIN);
    follow_extended_print(s);
    return MPARIN;
}

int32_t read_next_model(OrientRun& run) {
    const int32_t end = READAT(run.settings.units.models, run.models_open, run.model, run.SCANDA);
    run.hand_over.atom_list_end = end;
    follow_extended_print(run.settings);
    return end;
}

void prepare_model_search(const OrientSettings& settings, const OrientCrystal& crystal, ModelSearch& work,
                          PattersonHeights& heights, PattersonStore& store) {
    ORVEC(settings.extended_print, work.model, work.SCANDA.KWVLEN, store.profile, work.VECDAT);
    ORDEK(store_load_inputs(settings, crystal, heights), store, heights.SINGPK);
}

// Without control-data sets the first cycle is followed by REGION and a second cycle before
// SIGSEL. With the refinement passes that makes at most 1 + 1 + 2 = 4 cycles, or 3 when sets were
// given. MAPSIG follows each cycle so that SIGSEL works on the latest results.
void scan_model_cycles(const ScanInputs& in, ModelSearch& work, int32_t MPARIN, ScanCycleFunction cycle) {
    const OrientSettings& settings = in.settings;
    cycle(in, work);
    MAPSIG(settings.extended_print, work);
    if (MPARIN < 1) {
        REGION(settings, work);
        cycle(in, work);
        MAPSIG(settings.extended_print, work);
    }
    float DELC = 0.0f;
    SIGSEL(settings, work, DELC);
    // SIGSEL sets DELC anew in each pass, so refinement stops early once the value falls below
    // kRefinementThreshold.
    for (int32_t pass = 1; pass <= kMaxRefinementPasses && DELC >= kRefinementThreshold; ++pass) {
        cycle(in, work);
        MAPSIG(settings.extended_print, work);
        SIGSEL(settings, work, DELC);
    }
}

void run_orientation_search(ScanCycleFunction cycle) {
    KEPROG("ORIENT");
    // Erased before any input is read, so a run that ends early cannot leave files of an earlier
    // run to be taken for its own.
    KERASE("ATORI");
    KERASE("ATTRA");
    KERASE("ATVEC");
    // Each run reads its own model file and loads the map of its own Fourier step into a run
    // object of its own.
    const auto run = std::make_unique<OrientRun>();

    const int32_t MPARIN = start_orientation_run(*run);
    OrientationSetsWritten written;
    OrientHandOver& h = run->hand_over;
    for (;;) {
        const int32_t end = read_next_model(*run);
        // No further model was read. IFLEX rises only after a successful read, so it still numbers
        // the last finished model: starting from 0 with MFLEX = 5 and three models in the file,
        // the fourth read sets MFLEX to 3.
        if (end >= 5 || end == -1) {
            h.MFLEX = h.IFLEX;
            break;
        }
        const int32_t IFLEX = ++h.IFLEX;
        // These counters belong to one model and must start from zero, since the run object is
        // reused for the next.
        run->NRUN = 0;
        run->selection.NRUNS = 0;
        prepare_model_search(run->settings, run->crystal, *run, run->heights, run->store);
        scan_model_cycles(run->scan_inputs(), *run, MPARIN, cycle);
        // The returned count is not needed: the totals gather in written, and a model without a
        // significant orientation does not stop the loop.
        EULOUT(run->settings, run->crystal, *run, IFLEX, written);
        model_report(IFLEX, h.MFLEX);
        // Tested after the model is done, so at least one read is tried and none is made beyond
        // model MFLEX.
        if (IFLEX >= h.MFLEX) break;
    }
    // The keep file of the translation search, made once from every set of the run.
    write_orientation_sets_copy(run->settings.units, written);
    // Comes before the check for an empty result, so the registers hold the final counters when
    // KERROR is called.
    write_hand_over(*run);
    if (written.sets == 0) KERROR(" No significant orientation for any search model", 0, "ORIENT");
    KEPROX();
}

void write_hand_over(const OrientRun& run) {
    const OrientHandOver& h = run.hand_over;
    SYSTA.kstat(StatusWord::IFLEX) = h.IFLEX;
    SYSTA.kstat(StatusWord::MFLEX) = h.MFLEX;
    SYSTA.key(KeyWord::atom_list_end) = h.atom_list_end;
    SYSTA.key(KeyWord::KLAUE) = run.settings.KLAUE;
}

void ORIENT() { run_orientation_search(&MORV); }

}  // namespace tormex
