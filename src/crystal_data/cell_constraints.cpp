/*
 * Decides whether the measured cell fits its crystal system and, if so, removes the small
 * deviations that the system forbids. SGCELL compares lengths and angles once, then picks by
 * CRYSA.ISYST the comparisons that count and has the helpers overwrite CELL and CELLSD in place.
 * CRCELL calls it before anything is derived from the cell, so that later formulas may rely on
 * exact equalities and angles.
 */
#include "crystal_data/cell_constraints.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"

namespace tormex {

namespace {

// The comparisons are strict, so a difference equal to the tolerance still passes.
constexpr float kLengthTolerance = 0.1f;
constexpr float kAngleTolerance = 0.2f;
constexpr float kRhombohedralAngleTolerance = 0.5f;

// The standard deviations of the angles stay as they were; volume_sd does not read them in the
// systems that call this.
void set_right_angles(FArray<float, 6>& cell) {
    cell(4) = 90.0f;
    cell(5) = 90.0f;
    cell(6) = 90.0f;
}

// a = b = c = their mean, and the same for their standard deviations.
void average_three_lengths(FArray<float, 6>& cell, FArray<float, 6>& sd) {
    const float mean = (cell(1) + cell(2) + cell(3)) / 3.0f;
    const float mean_sd = (sd(1) + sd(2) + sd(3)) / 3.0f;
    for (int i = 1; i <= 3; ++i) {
        cell(i) = mean;
        sd(i) = mean_sd;
    }
}

// Lengths of 10.02 and 10.08 both become 10.05. The errors are averaged as well, not reduced as
// for a mean of independent values: 0.002 and 0.004 give 0.003.
void average_a_and_b(FArray<float, 6>& cell, FArray<float, 6>& sd) {
    const float mean = (cell(1) + cell(2)) / 2.0f;
    const float mean_sd = (sd(1) + sd(2)) / 2.0f;
    cell(1) = cell(2) = mean;
    sd(1) = sd(2) = mean_sd;
}

}  // namespace

void SGCELL(int32_t& KEND) {
    KEND = 0;
    FArray<float, 6>& cell = CRYSA.CELL;
    FArray<float, 6>& sd = CRYSA.CELLSD;

    // All flags describe the cell as it came in; they are not renewed after a length or angle is
    // replaced.
    const bool a_ne_b = std::fabs(cell(2) - cell(1)) > kLengthTolerance;
    const bool a_ne_c = std::fabs(cell(3) - cell(1)) > kLengthTolerance;
    const bool b_ne_c = std::fabs(cell(3) - cell(2)) > kLengthTolerance;
    const bool alpha_ne_90 = std::fabs(cell(4) - 90.0f) > kAngleTolerance;
    const bool beta_ne_90 = std::fabs(cell(5) - 90.0f) > kAngleTolerance;
    const bool gamma_ne_90 = std::fabs(cell(6) - 90.0f) > kAngleTolerance;
    const bool gamma_ne_120 = std::fabs(cell(6) - 120.0f) > kAngleTolerance;
    const bool any_angle_ne_90 = alpha_ne_90 || beta_ne_90 || gamma_ne_90;

    // In the cases below a return accepts the cell, while a break out of this switch reaches the
    // refusal at the end.
    switch (CRYSA.ISYST) {
        case 2:  // monoclinic: the two angles beside the unique axis are right angles
            switch (CRYSA.IUNIQ) {
                case 1:
                    // This break leaves only the inner switch, which is why the refusal is set
                    // again right after it.
                    if (beta_ne_90 || gamma_ne_90) break;
                    cell(5) = cell(6) = 90.0f;
                    return;
                case 2:
                    if (alpha_ne_90 || gamma_ne_90) break;
                    cell(4) = cell(6) = 90.0f;
                    return;
                case 3:
                    if (alpha_ne_90 || beta_ne_90) break;
                    cell(4) = cell(5) = 90.0f;
                    return;
                // Without a unique axis of 1 to 3 the cell is accepted and its angles stay as
                // given.
                default:
                    return;
            }
            KEND = -1;
            return;
        case 3:  // orthorhombic
            if (any_angle_ne_90) break;
            set_right_angles(cell);
            return;
        case 4:  // tetragonal
            if (any_angle_ne_90 || a_ne_b) break;
            average_a_and_b(cell, sd);
            set_right_angles(cell);
            return;
        case 5: {  // trigonal on rhombohedral axes
            // All three pairs are needed: with a = 10.00, b = 9.92 and c = 10.08 both differ from
            // a by 0.08, but b and c by 0.16, so the cell is refused.
            if (a_ne_b || a_ne_c || b_ne_c) break;
            average_three_lengths(cell, sd);
            if (std::fabs(cell(4) - cell(5)) > kRhombohedralAngleTolerance ||
                std::fabs(cell(4) - cell(6)) > kRhombohedralAngleTolerance ||
                std::fabs(cell(5) - cell(6)) > kRhombohedralAngleTolerance) {
                break;
            }
            // This angle is free, so it takes the mean instead of a fixed value, and its error is
            // kept for the volume error.
            const float angle = (cell(4) + cell(5) + cell(6)) / 3.0f;
            const float angle_sd = (sd(4) + sd(5) + sd(6)) / 3.0f;
            for (int i = 4; i <= 6; ++i) {
                cell(i) = angle;
                sd(i) = angle_sd;
            }
            return;
        }
        case 6:  // trigonal on hexagonal axes
        case 7:  // hexagonal
            // Only a and b are tied; c and its error pass through unchanged.
            if (gamma_ne_120 || alpha_ne_90 || beta_ne_90 || a_ne_b) break;
            average_a_and_b(cell, sd);
            cell(4) = cell(5) = 90.0f;
            cell(6) = 120.0f;
            return;
        case 8:  // cubic
            if (any_angle_ne_90 || a_ne_b || a_ne_c || b_ne_c) break;
            average_three_lengths(cell, sd);
            set_right_angles(cell);
            return;
        default:  // triclinic: no constraint
            return;
    }
    KEND = -1;
}

}  // namespace tormex
