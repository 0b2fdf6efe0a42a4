/*
 * Joins the names the supervisor knows to the functions that do the work. Two constant tables pair
 * a name with a function's address, and install_program_tables hands them over row by row, then
 * fills the records of service functions that the supervisor's side calls. Two small adapters turn
 * results of the calculation chain and of the model editor into the types those services return.
 * SOLVE repeats the installation before each of its jobs, so installing a name a second time has
 * to succeed as well.
 */
#include "app/program_tables.hpp"

#include <array>
#include <string>

#include "ab_initio/flip_program.hpp"
#include "calculation/atom_set_input.hpp"
#include "calculation/candidate_ranking.hpp"
#include "calculation/qmmain.hpp"
#include "fourier/map_setup.hpp"
#include "fourier/peak_search.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "model_editor/flexible_model.hpp"
#include "model_editor/command_loop.hpp"
#include "model_editor/point_symmetry.hpp"
#include "orientation/orientation_program.hpp"
#include "patterson/holva.hpp"
#include "phase_expansion/gelmor.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/farray.hpp"
#include "supervisor/calculation_dialog.hpp"
#include "supervisor/candidate_chain.hpp"
#include "supervisor/fourier_dialog.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/option_dialogs.hpp"
#include "supervisor/orientation_dialog.hpp"
#include "supervisor/patterson_dialog.hpp"
#include "supervisor/phase_expansion_dialog.hpp"
#include "supervisor/run_preparation.hpp"
#include "supervisor/search_model_preparation.hpp"
#include "supervisor/set_expansion.hpp"
#include "supervisor/structure_factor_dialog.hpp"
#include "supervisor/translation_dialog.hpp"
#include "translation/kimbra.hpp"
#include "translation/verification_program.hpp"
#include "utilities/zebo.hpp"

namespace tormex {

namespace {

struct DialogRow {
    const char* name;
    OptionDialog run;
};

// A main program that lands gets its row here:  {"QMMAIN", &QMMAIN}.
struct ProgramRow {
    const char* word;
    MainProgram run;
};

// The length follows from the rows, unlike that of kProgramRows. A name the supervisor has no
// option for stops the installation with InternalError.
constexpr DialogRow kDialogRows[] = {
    {"QMORIE", &QMORIE}, {"QMKIMB", &QMKIMB}, {"QMTORV", &QMTORV}, {"QMMAIX", &QMMAIX},
    {"QMFCAL", &QMFCAL}, {"QMFFT", &QMFFT},   {"QMHOLV", &QMHOLV}, {"QMPATR", &QMPATR},
    {"QMFOUR", &QMFOUR}, {"QMDP1", &QMDP1},   {"QMR2", &QMR2},   {"QMFLIP", &QMFLIP},
};

// The count 9 is part of the type. A tenth row does not compile until it is raised, and a count
// above the number of rows would leave entries with null pointers at the end, which the
// installation loop would also visit.
constexpr std::array<ProgramRow, 9> kProgramRows = {{{"QMMAIN", &QMMAIN},
                                                     {"VOZO", &VOZO},
                                                     {"ZEBO", &ZEBO},
                                                     {"HOLVA", &HOLVA},
                                                     {"GELMOR", &GELMOR},
                                                     {"ORIENT", &ORIENT},
                                                     {"KIMBRA", &KIMBRA},
                                                     {"DUNSEL", &DUNSEL},
                                                     {"FLIP", &FLIP}}};

// Entry 1 of the calculation chain's candidate-set table, for the supervisor's set expansion.
CandidateSetEntry first_candidate_set() {
    const Atqr2Record& t = ATQR2;
    CandidateSetEntry e;
    e.NPAT = t.NPATS(1);
    e.R2 = t.R2S(1);
    e.FOM = t.PFOMS(1);
    const ConstCandidateAtoms atoms = t.atoms();
    // Clipped to kMaxCandidateAtoms, the last index the loop may use; a count of 0 gives an entry
    // without atoms.
    const int32_t n = t.NATSS(1) < kMaxCandidateAtoms ? t.NATSS(1) : kMaxCandidateAtoms;
    for (int32_t k = 1; k <= n; ++k) {
        // The name comes from ATQC2 and the numbers from ATQR2; nothing but the shared index k
        // ties them together.
        e.atoms.push_back({ATQC2.ATNMS(k), atoms.position(k), atoms.occupancy(k), atoms.b(k)});
    }
    return e;
}

// One edit of the search model, its outcome as the model preparation knows it.
ModelEdit edit_search_model() {
    switch (DOVARA()) {
        case EditOutcome::accepted: return ModelEdit::accepted;
        case EditOutcome::bad_model: return ModelEdit::bad_model;
        case EditOutcome::another_model: return ModelEdit::another_model;
        case EditOutcome::not_edited: return ModelEdit::not_edited;
    }
    // Reached when DOVARA gives a value outside the four above. The switch has no default, so a
    // compiler can point out an outcome added later.
    throw InternalError("DOVARA: an edit outcome without a meaning");
}

}  // namespace

void install_program_tables() {
    for (const DialogRow& row : kDialogRows) {
        // The first refused name throws: the rows before it are then installed, those after it are
        // not.
        if (!install_option_dialog(row.name, row.run)) throw InternalError(std::string("no option has the dialog ") + row.name);
    }
    for (const ProgramRow& row : kProgramRows) {
        if (!install_main_program(row.word, row.run)) throw InternalError(std::string("no main program ") + row.word);
    }
    // The addresses go in by position, so two functions of the same type exchanged here would
    // still compile.
    installed_interpretation_steps = {&TORBON, &GEOFOB, &CLSTRS, &PICTUR, &SCHOUT};
    installed_set_expansion_services = {&QFOMR2, &ATIN7, &WILSIN, &first_candidate_set};
    installed_candidate_chain_services = {&COMPAT};
    installed_flexible_model_program = &ORFLEX;
    installed_search_model_services = {&edit_search_model, &ATSYM1, &ATOMWO};
}

}  // namespace tormex
