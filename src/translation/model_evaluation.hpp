// The evaluation of one placed model of the translation verification: the model back in
// fractional coordinates, its vector-length window, translation matrices, vector set, overlap
// weights and search vectors, its image-seeking value and the combined figure of merit
// CFOM = 10 F_D F_K q, a line in the auxiliary listing, and the model with a remark of its scores
// as one set of the scratch file ATOMK, which the ranking reads back.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

// Evaluates model NOMODL (1 for the first of a run, then consecutive, at most 197) of the atoms of
// the atom list (names for ATOMK; the settings of in: its unit and the compound code; the crystal
// data and the stored map with its peak profile of in) into the scoring parts W: CARXIN(3, NAT)
// its Cartesian coordinates about the centroid (Angstrom), XYZTN the negative centroid
// (fractional). NOMODL -1 on return: the model cannot be evaluated (the window
// refused it and said why) and nothing was written. Gives NOMODL when this call put the progress
// line on the screen, else 0 (LLMOD). A model whose scores or header numbers would not keep to their
// fields in ATOMK and in the ranked ATOMS (CFOM of 10 or more, MOD above 999, OR or TR of 100 or
// more) is refused the same way, with the listing saying which.
int32_t REFMOD(const ModelEvaluationInputs& in, const FragmentAtoms& atoms, ModelScoring& W, int32_t& NOMODL,
               FSpan2<const float> CARXIN, FSpan<const float> XYZTN);

// Writes one atom set to the formatted unit IUNIT: "ATOMS" and the compound code, the 80-character
// remark REMARK (ten words of eight), NAT atom records "ATOM  " name x y z (3F10.5) with the name
// ATNAME(min(I, NNAMS)) (ATNAME(1) when NNAMS < 1), then "END" and an empty record.
void ATMOUT(int32_t IUNIT, const FStr<6>& CCODE, const FStr<80>& REMARK, FSpan<const FStr<6>> ATNAME,
            int32_t NNAMS, FSpan2<const float> XYZ, int32_t NAT);

}  // namespace tormex
