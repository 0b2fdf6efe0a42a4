// The run object of the translation search for the tests of its steps: one per test, made afresh
// wherever a test starts a fresh process (the step functions take it as KIMBRA hands it to them).
#pragma once

#include <memory>

#include "translation/coefficients.hpp"
#include "translation/contact_check.hpp"
#include "translation/fragment_input.hpp"
#include "translation/kimbra.hpp"
#include "translation/map_peaks.hpp"
#include "translation/model_factors.hpp"
#include "translation/placement.hpp"
#include "translation/polar_sums.hpp"
#include "translation/shift_r2.hpp"
#include "translation/shift_screening.hpp"
#include "translation/symmetry_setup.hpp"
#include "translation/translation_map.hpp"
#include "translation/translation_records.hpp"

namespace tormex::test::translation {

inline std::unique_ptr<KimbraRun>& kimbra_run_slot() {
    static std::unique_ptr<KimbraRun> run;
    return run;
}

// A fresh run for the test, in place of the one before.
inline KimbraRun& new_kimbra_run() {
    kimbra_run_slot() = std::make_unique<KimbraRun>();
    return *kimbra_run_slot();
}

// The run of the current test.
inline KimbraRun& kimbra_run() {
    if (!kimbra_run_slot()) new_kimbra_run();
    return *kimbra_run_slot();
}

// The steps of a pass as the entry runs them, each on its own: the run reads the process records
// before the step and writes its hand-over after it, so that a test sets and reads the records
// around a step. FCALIN is followed by the fragment's structure-factor tables, as in a pass, and
// the translation map by the map words handed to the Fourier transform first.
template <class Step>
void at_edges(KimbraRun& run, Step step) {
    read_process_records(run);
    // the crystal data the test loaded, as the entry takes them after loading them
    run.crystal = CRYSA;
    step();
    write_hand_over(run);
}
inline void entry_FCALIN(KimbraRun& run, int32_t KEY, int32_t KSPGR) {
    at_edges(run, [&] {
        if (KEY == kEnantiomorphPass) {
            FCALIN_other_hand(run.settings, run.atoms, run.COTRA, run.hand_over);
        } else {
            FCALIN(run.settings, run.crystal, KSPGR == 1, run.atoms, run.scale, run.COTRA, run.hand_over);
        }
        fragment_tables(run.atoms, run.scale);
    });
}
inline void entry_FCALCX(KimbraRun& run) {
    at_edges(run, [&] { FCALCX(run.settings, run.crystal, run.atoms, run.scale, run.expanded_column); });
}
inline void entry_KIMBIN(KimbraRun& run) {
    at_edges(run, [&] { KIMBIN(run.settings, run.crystal, run.scale, run.COTRA, run.PIEK, run.hand_over); });
}
inline int32_t entry_COTRA1(KimbraRun& run) {
    int32_t accepted = 0;
    at_edges(run, [&] { accepted = COTRA1(run.settings, run.crystal, run.scale, run.expanded_column, run.COTRA); });
    return accepted;
}
inline void entry_D3FOUR(KimbraRun& run) {
    at_edges(run, [&] {
        const CrysaRecord map_cell = translation_map_cell(run.crystal, run.COTRA);
        D3FOUR(run.settings, map_cell, run.COTRA, run.SEARTA, run.PIEK, run.hand_over);
    });
}
inline void entry_D12FOU(KimbraRun& run) { at_edges(run, [&] { D12FOU(run.settings, run.crystal, run.COTRA, run.PIEK); }); }
inline void entry_COTRA3(KimbraRun& run) { at_edges(run, [&] { COTRA3(run.settings, run.crystal, run.atoms, run.COTRA, run.PIEK); }); }
inline void entry_DISCHK(KimbraRun& run, FSpan<int32_t> ISAME, int32_t MXP2) {
    at_edges(run, [&] { DISCHK(run.settings, run.crystal, run.atoms, run.COTRA, run.PIEK, ISAME, MXP2); });
}
inline void entry_R2KIMB(KimbraRun& run, Sedel2& SEDEL2) {
    at_edges(run, [&] { R2KIMB(run.crystal, run.COTRA, run.expanded_column, run.PIEK, run.hand_over, SEDEL2); });
}
inline void entry_SHIFTR(KimbraRun& run, Sedel2& SEDEL2) {
    at_edges(run, [&] { SHIFTR(run.settings, run.hand_over, run.atoms, run.PIEK, run.placements, SEDEL2); });
}
inline void entry_SEART(KimbraRun& run) { at_edges(run, [&] { SEART(run.settings, run.crystal, run.SEARTA, run.PIEK, run.hand_over); }); }
inline FourierMap entry_translation_map_transform(KimbraRun& run) {
    FourierMap map;
    at_edges(run, [&] {
        const CrysaRecord map_cell = translation_map_cell(run.crystal, run.COTRA);
        map = translation_map_transform(run.settings, map_cell, run.COTRA);
    });
    return map;
}

}  // namespace tormex::test::translation
