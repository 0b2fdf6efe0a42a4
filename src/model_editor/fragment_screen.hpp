// The character picture of the fragment: atom names written where the atoms project onto the
// screen plane (x to the right, y upwards, z left out), without bond lines, in the screen lines
// 2 to 14; and the printing of the whole screen.
//
// The picture is centred on the x, y extent of the atoms at every drawing; its scale is chosen
// afresh only while SCALED is false (start of an edit, after a rotation or an addition) and kept
// otherwise, so deleting or replacing atoms does not rescale it. A label is placed with its first
// character in columns 1 to 73 and rows 2 to 14, centre column 37 and row 8; a fragment scaled by
// its x extent spans columns 1 to 73 exactly. A spooled line carries 72 characters, so a label
// near the right edge starts early enough to end by column 72. Two labels that meet give one "*".
#pragma once

#include <cstdint>

#include "model_editor/editor_state.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Draws the fragment into the screen's AL(2) to AL(14), at a fresh scale unless SCALED holds,
// and sets SCALED.
void SCFRAG(const EditFragment& frag, EditScreen& scr);

// Places the label STRING with its first character in column IC of line IL, or, when that place
// is taken, blanks the text touching column IC on either side and puts "*" there.
void CURPOS(FSpan<FStr<kScreenWidth>> AL, int32_t IL, int32_t IC, const FStr<6>& STRING);

// Writes the screen to the screen spool: the title, the picture from its first non-blank line
// (line 13 at the latest) to line 13, then each non-blank line of 14 to 19. The first screen of
// the process is preceded by the two lines of the terminal hint.
void XFLUSH(const EditScreen& scr);

}  // namespace tormex
