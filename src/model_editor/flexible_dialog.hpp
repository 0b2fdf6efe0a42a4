// The flexible-model dialog and the reader of kept models (PREMOD).
//
// The dialog call (unit 1) reads the search model from atmod, asks for the minimum non-bonded
// distance, the rotation bonds by the names of their two atoms, the step of each (or that the
// program computes the steps) and its total rotation, finds for every bond the atoms on either
// side, cuts the model into rigid fragments and fills the run's MOLEC and MOLECA. The re-read call (any
// other unit) reads one kept model back from that unit: its fixed-bond count, fixing sequence and
// torsions, then its atom set; both calls end by fixing the next bond while bonds remain.
//
// Behaviour chosen where the questions leave room:
// - A bond is refused, and the same bond number asked again, when its two atoms are one atom or
//   lie closer than 0.1 A, when it was given before (in either order), when one of its atoms ends
//   three rotation bonds already, and when it lies in a ring. After the tenth bond the list ends.
// - A step of 0 degrees or less is refused with the bond named and asked again, and so is an own
//   maximal displacement of 0 or less: neither would bring the generator to an end.
// - A step or total rotation given as a word ("NaN", "full") is refused and asked again, and so
//   is a negative total rotation; 0 (or a total below 0.001) stays a full turn.
// - A total rotation beyond a full turn is taken as a full turn; with given steps a full turn
//   ends half a step short of 360 degrees, as a computed step does, so the unturned model comes
//   once (a 120-degree step gives 0, 120 and 240).
// - Every side pattern of the bonds makes one fragment. When the bonds, taken in their order,
//   leave a bond whose two fragments are numbered already, the fragments are numbered from the
//   fragment beyond the second atom of the first bond outwards instead; rotation bonds that do
//   not cut the model into a tree of rigid parts end the run.
// - A model of fewer than two atoms is refused before the Cartesian test divides by the count.
// - At the end of the console input the question for an atom takes it as Q; any other question
//   ends the run through the error stop.
// - Lines longer than the console line are broken at a word, so that no figure is lost.
#pragma once

#include <cstdint>

namespace tormex {

struct FlexibleDialogState;
struct MolecRecord;
struct MolecaRecord;

// IUNIT 1: the dialog call; any other unit: the re-read call from that open unit. Both fill the
// model m and its names; the dialog call also the dialog's answers.
void PREMOD(MolecRecord& m, MolecaRecord& moleca, FlexibleDialogState& s, int32_t IUNIT);

}  // namespace tormex
