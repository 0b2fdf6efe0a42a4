// The values of the automatic R2 mode per atom, for one AUTOFR call: each atom's share of the
// structure factor at the reflection in hand, and after the pass its contribution to R2 and the
// verdict of the deletion step.
//
// The table still lives in slots 7 to 10 of the atom list, where the mode has always kept these
// values (the places of B33, B23, B13 and B12; the mode never runs on an anisotropic model). Its
// accessors name those slots, so the mode's steps read the same floats by name; the table gets
// storage of its own later, a copy of these slots taken at the start of each pass.
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"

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
public:
    // Over the atom list the pass runs on.
    explicit AtomContributions(AtomSites sites) : sites_(sites) {}

    // Per reflection, written by the structure-factor sum: the real part of atom i's share and,
    // for a noncentrosymmetric group only, the imaginary part.
    float& share_re(int32_t i) const { return sites_.param(AtomParam::b23, i); }
    float& share_im(int32_t i) const { return sites_.param(AtomParam::b13, i); }

    // After the pass: the relative contribution CR (with the late-atom penalty), S8, S9 and dR2.
    float& CR(int32_t i) const { return sites_.param(AtomParam::b33, i); }
    float& S8(int32_t i) const { return sites_.param(AtomParam::b23, i); }
    float& S9(int32_t i) const { return sites_.param(AtomParam::b13, i); }
    float& dR2(int32_t i) const { return sites_.param(AtomParam::b12, i); }

    // The two tests the mode makes of S8, each as it is written: the candidates and the spread
    // count an atom when S8 is above zero; the deletion step passes over one below the floor.
    // The analysis leaves S8 at 0 or at the floor and above, where the two agree; they part only
    // for a value in between or a NaN.
    bool assessed(int32_t i) const { return S8(i) > 0.0f; }
    bool below_floor(int32_t i) const { return S8(i) < kContributionFloor; }
    Assessment state(int32_t i) const { return decode_assessment(S8(i), dR2(i)); }

    // The marks as the mode writes them.
    void mark_not_assessed(int32_t i) const {
        CR(i) = 0.0f;
        S8(i) = 0.0f;
    }
    void mark_deleted(int32_t i) const {
        S8(i) = 0.0f;
        S9(i) = 0.0f;
        dR2(i) = kDeletedMark;
    }
    // Before the reduced model's pass.
    void reset_for_reduced_model(int32_t i) const {
        S8(i) = -kContributionFloor;
        S9(i) = 0.0f;
        dR2(i) = 0.0f;
    }

    // The table follows the rows of the atom list. While it lives in the list's own slots these
    // have nothing to do: the list's row copies and clears carry it.
    void start_from(ConstAtomSites, int32_t) {}
    void copy_row(int32_t, int32_t) {}
    void clear_row(int32_t) {}

private:
    AtomSites sites_;
};

}  // namespace tormex
