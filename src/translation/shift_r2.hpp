// The R2 test of the shift vectors of a pass (R2KIMB): the whole fragment (all its symmetry
// copies) is placed at each candidate shift, its normalised intensities are compared with the
// observed ones through R2 = sum (Eo^2 - Ec^2)^2 / sum Eo^4, and each shift gets its R2, an R2
// figure of merit Q2 and, far above the best, a mark.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

// The mark added to the R2 of a shift that fails the R2 limit.
inline constexpr float kR2Mark = 999.0f;
// The lowest figure of merit Q2 given.
inline constexpr float kLowestQ2 = -9.99f;

// |F|^2 of the fragment and its copies moved by T, for one reflection: EFST(s) and PHST(s) are
// the amplitude and the phase (degrees, the copy's symmetry translation folded in) of copy s at
// the equivalent index SHKL(., s), s = 1..NSYMM; ICENT 2 adds the inverted copies (twice the
// cosine sum, no sine sum).
float shifted_intensity(FSpan<const float> EFST, FSpan<const float> PHST, FSpan2<const float> SHKL, int32_t NSYMM,
                        int32_t ICENT, const Vec3f& T);

// The R2 values of MPK shifts (at most 50) in ascending order, equal values in list order; the
// lowest; and from ten shifts on the limit above which an R2 is marked: the ninth lowest plus
// twice the standard deviation of the nine lowest.
struct R2Ranking {
    FArray<float, MAXSHF> SORTR2;
    float R2MIN = 0.0f;
    bool limited = false;
    float R2MAX = 0.0f;
};
R2Ranking rank_r2(FSpan<const float> R2, int32_t MPK);

// Q2 = 1 - (R2 - R2MIN) / (0.9 (1 - R2MIN)), at least -9.99: 1.0 for the lowest R2, 0 at R2MIN +
// 0.9 (1 - R2MIN). When the lowest R2 is 1 or more nothing is better than no fragment at all:
// the lowest R2 keeps 1.0 and every higher one gets the lowest figure.
float r2_figure_of_merit(float R2, float R2MIN);

// The R2 test of the shifts 1..min(NPK, 50) of PIEK against the reflection store, from the
// fragment's expanded column, the crystal data of the pass and the normalisation and operators of COTRA (whose equivalent
// amplitudes and phases it fills reflection by reflection): SEDEL2(i, ShiftR2Column::r2) the R2 of
// shift i (999.0 added when it fails the limit), SEDEL2(i, ShiftR2Column::q2) its Q2, 0.0 in both
// beyond the shifts tested. The hand-over's IR2MIN keeps the lowest R2 of the translation search
// in thousandths. A pass without a shift, or without an accepted reflection, leaves SEDEL2 cleared
// and IR2MIN as it stood.
void R2KIMB(const CrysaRecord& crystal, CotraRecord& COTRA, const ExpandedColumn& expanded_column, const PiekRecord& PIEK,
            KimbraHandOver& hand_over, Sedel2& SEDEL2);

}  // namespace tormex
