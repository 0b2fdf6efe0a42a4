// The fragment editor: one edit of the fragment in the current atom list (Cartesian, Angstrom),
// command line by command line at the console, until an exit command ends it.
//
// A command is one console line; the first three characters of its first word choose it, in the
// order H, DEL, D, R, S, U, Z, Y, X, F, A, G, Q, E (every word but DEL is one letter, so DELETE
// selects DEL, while HELP, ADD, EXIT and DE are no commands); the next three words and the
// numbers of the line are its parameters. A blank line, or one without a word, prints the screen
// again. The additions A and F are refused while the fragment holds more than 117 atoms, so that
// the atoms they add (at most four) fit the editor's 123.
//
// An edit takes at most kMaxEditCommands command lines: the next one ends the run through the
// error stop ("Too many answers: 1000 editor commands, an input without end"). The bounds of the
// console count answers that miss their question (in a row, and in the run) and one line repeated
// in a row; commands that are all taken, in a cycle (S, then Y 10), pass them, and an input that
// cycles so would keep the editor repainting its screen into the listings for ever. A fragment of
// 123 atoms is built in a few hundred commands.
#pragma once

#include <cstdint>

#include "kernel/search_model.hpp"
#include "model_editor/exit_dialog.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

struct EditCommand;
struct EditFragment;

// One edit. A fragment of more than 123 atoms is not edited: the editor says so and returns it
// unchanged (not_edited). On return the atom list holds the edited fragment and NAT the outcome
// as the model preparation reads it: 2 or more accepted, 0 a bad model, negative (minus the atom
// count) another model; the value returned says the same, also where NAT cannot (another model
// with no atom left). Each edit works in a session of its own (EditSession), begun with no bond
// scheme, no rings and no picture scale.
EditOutcome DOVARA();
inline constexpr int32_t kMaxEditCommands = 1000;

// The edit's fragment from the atom list (its first kEditorAtoms rows, all that an edit can
// reach), as an edit begins; and the fragment back into the atom list with NAT atoms, as it ends.
void read_edit_fragment(EditFragment& frag);
void hand_over_edit_fragment(const EditFragment& frag, int32_t NAT);

// The command H: three help pages, with a wait for a console line after the first two. Any
// parameter refuses it.
void CFHELP(const EditCommand& cmd);

// The symmetry code of the current atom list, as model_symmetry gives it, the atoms turned in
// place: the service of the model preparation after the edit.
void ATSYM1(int32_t& ISM);

// The edited model handed to the orientation search: writes ATXYZ(1..3, 1..NAT), ATNAME on unit
// IATMOD as write_search_model does, headed by the compound code and the run number of the
// registers, model MOD and point symmetry ISM, with the work line CHOUT as its remark when CHOUT
// is not blank (CHOUT is blanked then).
void ATOMWO(int32_t IATMOD, ConstAtomListCartesianSites ATXYZ, FSpan<const FStr<6>> ATNAME, int32_t NAT, int32_t MOD, int32_t ISM);

}  // namespace tormex
