// The commands E and Q that end an edit: the hydrogen atoms are removed, the user accepts the
// result or refuses it and chooses to go on editing, to give up the model or to take another one
// from the model library.
#pragma once

#include <cstdint>

namespace tormex {

struct EditCommand;
struct EditFragment;
struct EditScreen;

// How an edit ended. The NAT that the editor hands back tells the same (above 1 accepted, 0 bad
// model, negative another model) except where it cannot: another model when no atom is left keeps
// its meaning here. A fragment
// too large for the editor is not edited at all: it comes back as it went in.
enum class EditOutcome { accepted, bad_model, another_model, not_edited };

// KEY 2: the command carried a parameter and was refused, nothing changed. Otherwise the
// hydrogens (atomic number 1) are removed and the question asked: KEY 1 to go on editing, KEY 0
// with the outcome when the edit ends. A result of fewer than two atoms is not accepted. The end
// of the console input ends the edit as a bad model.
void CFEXIT(const EditCommand& cmd, EditFragment& frag, EditScreen& scr, int32_t& KEY, EditOutcome& outcome);

// The end of the console input during an edit: the edit ends as a bad model, with a screen line
// and the decision in the listing.
EditOutcome end_edit_at_end_of_input();

}  // namespace tormex
