// What the measured intensities say of the crystal's symmetry before any phase is known: how well
// the equivalents of a Laue group agree, which lattice centring leaves its reflections absent,
// which reflections a space group extinguishes and how strong they are, and whether the
// normalised amplitudes are distributed as those of a centrosymmetric structure.
//
//     std::vector<MeasuredReflection> measured = ...;        // every record of the file
//     const MergeFigure m = merge_figure(measured, laue);    // R(merge) of the Laue group
//     const std::vector<MeasuredReflection> u = merged(measured, laue);
//     const AbsenceCount c = absences_of(u, group, lattice);  // what the group extinguishes
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "crystal_data/space_group_file_check.hpp"
#include "reflections/absence_report.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// A reflection as measured (or merged): its indices, I and sigma(I), and (sin(theta)/lambda)^2.
struct MeasuredReflection {
    Vec3i h;
    float I = 0.0f;
    float sigma = 0.0f;
    float STL2 = 0.0f;
    float ratio() const { return sigma > 0.0f ? std::max(I, 0.0f) / sigma : 0.0f; }  // I/sigma(I), 0 for I < 0
};

// A rotation row by row, as GroupOperator holds it; a point group as the set of its rotations.
using Rotation = std::array<int32_t, 9>;
using RotationSet = std::set<Rotation>;

// The distinct rotations of a group.
RotationSet rotations_of(const OperatorSet& g);

// The group of the rotations with the centring vectors (24ths) as pure translations, each
// operator without a translation of its own: the Laue group with its lattice as
// laue_group_of gives it, for a set of rotations that holds the inversion.
OperatorSet with_centring(const RotationSet& rotations, const std::vector<std::array<int32_t, 3>>& centring);

// The Laue groups within a Laue group: every subgroup that holds the inversion, the larger first
// (the group itself first, the inversion alone last).
std::vector<RotationSet> laue_subgroups(const RotationSet& laue);

// How the equivalents of a Laue group agree: R(merge) = sum |I - <I>| / sum I over the sets of
// equivalents measured more than once (Friedel mates are equivalents: the Laue group holds the
// inversion), and how many such sets and measurements there are.
struct MergeFigure {
    double R = 0.0;
    int32_t sets = 0;
    int32_t measurements = 0;
};
MergeFigure merge_figure(const std::vector<MeasuredReflection>& measured, const RotationSet& laue);

// One reflection per set of equivalents of the Laue group (indexed by the largest of them): the
// mean I, sigma(mean I) = sqrt(sum sigma^2) / n. Reflections without a sigma above 0 are left out.
std::vector<MeasuredReflection> merged(const std::vector<MeasuredReflection>& measured, const RotationSet& laue);

// Whether a lattice of these centring vectors (24ths) extinguishes h.
bool extinguished_by_centring(const Vec3i& h, const std::vector<std::array<int32_t, 3>>& centring);

// The reflections that a rotation of the Laue group other than the identity leaves as they are:
// the only ones a screw axis or glide plane of a group of its class can extinguish.
std::vector<MeasuredReflection> fixed_by_rotations(const std::vector<MeasuredReflection>& reflections, const RotationSet& laue);

// The I/sigma(I) of reflections that something extinguishes, with the merge's rule of what is
// strong (AbsenceTally): several above 3 sigma and their mean above 3, or a tenth above 5 sigma.
using AbsenceCount = AbsenceTally::Condition;

// What a group's screw axes and glide planes extinguish (an operator (R, t) with h R = h and h.t
// not whole) among the reflections its lattice leaves (those of fixed_by_rotations suffice): in all, and by the rotation of the operator that does (the first that does), so that a
// short row (0k0) is judged on its own and not drowned by a zone.
struct GroupAbsences {
    AbsenceCount all;
    std::vector<AbsenceCount> by_rotation;
    // Whether the reflections of some operator are strong: the group cannot be the crystal's.
    bool violated() const;
};
GroupAbsences absences_of(const std::vector<MeasuredReflection>& reflections, const OperatorSet& group);

// The mean |E^2 - 1| of normalised amplitudes: 0.968 for a centrosymmetric structure, 0.736 for
// another, with atoms of equal weight at random.
inline constexpr float kCentricE2 = 0.968f;
inline constexpr float kAcentricE2 = 0.736f;

}  // namespace tormex
