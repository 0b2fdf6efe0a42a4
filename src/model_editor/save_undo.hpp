// The saved copy of the fragment: the initial save of every edit and the commands S and U.
// The copy holds names, atomic numbers and x, y, z only; the bond scheme and the rings are
// recomputed after a restore.
#pragma once

namespace tormex {

struct EditSession;

// The initial save of an edit (while the session's FIRST holds), or the command S, which takes no
// parameter.
void CFSAVE(EditSession& s);

// The command U, which takes no parameter: puts the saved copy back, rebuilds the bond scheme and
// redraws the picture (keeping its scale).
void CFUNDO(EditSession& s);

}  // namespace tormex
