// The values of the automatic R2 mode per atom, for one AUTOFR call: each atom's share of the
// structure factor at the reflection in hand, and after the pass its contribution to R2 and the
// verdict of the deletion step.
//
// The table is work of one call: AUTOFR creates it, hands it to the steps of its passes, and it
// ends with the call. It keeps its own rows, one per position of the atom list it runs on (row i
// is atom i), so the list's displacement slots hold what the file gave them while the mode runs.
// The rows follow the list: the mode loads them where a pass starts on a freshly read list
// (start_pass), and moves a row wherever the list moves one (copy_row, in the compaction after
// the deletions).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The state of an atom after the contribution analysis and the deletion step.
enum class Assessment : uint8_t { assessed, not_assessed, deleted };

// S8 never falls below the floor for an assessed atom; the reduced model's pass starts from its
// negative, which no test counts as assessed.
inline constexpr float kContributionFloor = 1.0e-6f;
// dR2 of a deleted atom.
inline constexpr float kDeletedMark = -999.0f;

// The state the marks give: assessed when S8 is above zero, deleted when not and dR2 holds the
// deletion mark, otherwise not assessed (also the reduced model's reset, S8 = -floor).
inline Assessment decode_assessment(float S8, float dR2) {
    if (S8 > 0.0f) return Assessment::assessed;
    if (dR2 == kDeletedMark) return Assessment::deleted;
    return Assessment::not_assessed;
}

class AtomContributions {
    // The columns of a row. The shares are contiguous over the atoms: the structure-factor sum
    // writes them atom after atom for every reflection.
    enum Column : int32_t { kShareRe = 1, kShareIm, kCR, kS8, kS9, kDR2, kColumns = kDR2 };

public:
    // Rows for atoms 1..capacity (the atom list's capacity unless a test asks for fewer), all 0.
    explicit AtomContributions(int32_t capacity = kMaxAtoms) : v_(capacity, static_cast<int32_t>(kColumns)) {}

    // The rows the table holds.
    int32_t capacity() const { return v_.extent(1); }

    // Per reflection, written by the structure-factor sum: the real part of atom i's share and,
    // for a noncentrosymmetric group only, the imaginary part.
    float& share_re(int32_t i) { return v_(i, kShareRe); }
    float& share_im(int32_t i) { return v_(i, kShareIm); }
    float share_re(int32_t i) const { return v_(i, kShareRe); }
    float share_im(int32_t i) const { return v_(i, kShareIm); }
    // The shares of atoms i..i+3, side by side in memory, for the sums that read four at a time.
    const float* share_re_of_four(int32_t i) const { return four(i, kShareRe); }
    const float* share_im_of_four(int32_t i) const { return four(i, kShareIm); }

    // After the pass: the relative contribution CR (with the late-atom penalty), S8, S9 and dR2.
    float& CR(int32_t i) { return v_(i, kCR); }
    float& S8(int32_t i) { return v_(i, kS8); }
    float& S9(int32_t i) { return v_(i, kS9); }
    float& dR2(int32_t i) { return v_(i, kDR2); }
    float CR(int32_t i) const { return v_(i, kCR); }
    float S8(int32_t i) const { return v_(i, kS8); }
    float S9(int32_t i) const { return v_(i, kS9); }
    float dR2(int32_t i) const { return v_(i, kDR2); }

    // The two tests the mode makes of S8, each as it is written: the candidates and the spread
    // count an atom when S8 is above zero; the deletion step passes over one below the floor.
    // The analysis leaves S8 at 0 or at the floor and above, where the two agree; they part only
    // for a value in between or a NaN.
    bool assessed(int32_t i) const { return S8(i) > 0.0f; }
    bool below_floor(int32_t i) const { return S8(i) < kContributionFloor; }
    Assessment state(int32_t i) const { return decode_assessment(S8(i), dR2(i)); }

    // The marks as the mode writes them.
    void mark_not_assessed(int32_t i) {
        CR(i) = 0.0f;
        S8(i) = 0.0f;
    }
    void mark_deleted(int32_t i) {
        S8(i) = 0.0f;
        S9(i) = 0.0f;
        dR2(i) = kDeletedMark;
    }
    // Before the reduced model's pass.
    void reset_for_reduced_model(int32_t i) {
        S8(i) = -kContributionFloor;
        S9(i) = 0.0f;
        dR2(i) = 0.0f;
    }

    // Every row to 0 where a pass starts. A centrosymmetric group's sum writes no imaginary
    // share and the sums without each atom read it all the same: it is 0, as the share of an
    // atom in such a group is.
    void start_pass() { v_.fill(0.0f); }
    // Row `from` onto row `to`, as the list copies its atom `from` onto `to`.
    void copy_row(int32_t from, int32_t to) {
        for (int32_t k = 1; k <= kColumns; ++k) v_(to, k) = v_(from, k);
    }
    // Row i to 0, as the list clears its atom i.
    void clear_row(int32_t i) {
        for (int32_t k = 1; k <= kColumns; ++k) v_(i, k) = 0.0f;
    }

private:
    const float* four(int32_t i, Column c) const {
        static_cast<void>(v_(i + 3, c));  // the last of the four is checked too
        return &v_(i, c);
    }

    HArray<float, 2> v_;  // v_(i, column) of atom i
};

}  // namespace tormex
