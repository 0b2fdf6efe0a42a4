// The view of the fragment: its best view when an edit starts, and the commands X, Y and Z that
// turn it about the screen's horizontal, vertical and viewing axes. The orientation lives in the
// coordinates themselves, so it is saved, undone and handed back together with them.
#pragma once

#include <cstdint>

namespace tormex {

struct EditCommand;
struct EditFragment;
struct EditScreen;

// Turns the fragment so that its longest interatomic vector (the first pair among equals) runs
// along +x from its first atom, and the main direction in which the other atoms lie off that line
// points along +y. A fragment without two separate atoms is left as it is.
void BESTVW(EditFragment& frag);

// The commands X, Y, Z: exactly one word and one number, an angle of at least 0.9 degrees in
// magnitude; turns the whole fragment (ROTATE with the command letter), redraws it with a fresh
// scale and sets KEYR to 1. A refused command writes why and leaves KEYR 0.
void CFROTA(const EditCommand& cmd, EditFragment& frag, EditScreen& scr, int32_t& KEYR);

}  // namespace tormex
