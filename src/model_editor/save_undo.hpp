// The saved copy of the fragment: the initial save of every edit and the commands S and U.
// The copy holds names, atomic numbers and x, y, z only; the bond scheme and the rings are
// recomputed after a restore.
#pragma once

namespace tormex {

struct CfcomRecord;
struct EditCommand;
struct EditFragment;
struct EditScreen;
struct SavedFragment;

// The initial save of an edit, as it begins.
void save_initial(const EditFragment& frag, SavedFragment& saved);

// The command S, which takes no parameter.
void CFSAVE(const EditCommand& cmd, const EditFragment& frag, SavedFragment& saved);

// The command U, which takes no parameter: puts the saved copy back, rebuilds the bond scheme and
// redraws the picture (keeping its scale).
void CFUNDO(const EditCommand& cmd, const SavedFragment& saved, EditFragment& frag, CfcomRecord& c, EditScreen& scr);

}  // namespace tormex
