// The verdict at the end of a structure-solution road (the jobs HOLVA n, ORIENT n, ATSETS and
// NEXT): whether the structure is solved, said plainly in the last lines of the screen and the
// listing, from figures of the final model that tell a right model from a wrong one. R alone does
// not: the heavy atoms of a heavy-atom structure carry it, and a recycling with few reflections
// per atom fits peaks to noise (PT2SYN from every third reflection ends with R 0.168 and 6 of its
// 22 atoms right). Nor does R alone tell a wrong model from a right one on noisy or twinned data,
// or with an element of the formula given wrong: there R is high while the model is right.
//
// The figures fall in three kinds, and the kind says how far one figure alone may go:
//  - the fit of the model to the data: the final R, the R2 the chain's best set was closed with,
//    and the weak reflections (how the observed intensities rank where the model calculates
//    weakest). Noise, twinning and a wrong element raise them on right models, so beyond their
//    limits of a solution they count together as one figure out of line; only the final R and
//    the weak reflections both beyond their wider limits make a model not solved (the model
//    then fits the data no better than a wrong one: R above 0.40 and the reflections it
//    calculates weakest observed at random);
//  - the model itself: its non-H atoms against the formula's (at least half, at most half as
//    many again), its atoms bonded at sensible distances, its packing, and, where a reference set
//    `atlit` is in the folder, the comparison with it. Beyond its wider limit one of them makes the
//    structure not solved;
//  - the data: the reflections per formula atom and the completeness of the data. Data that
//    hold under half the reflections within their resolution judge no model: the recycling fits
//    peaks to the gaps as readily as to atoms, and every other figure looks right (BR4SYN from
//    1500 of its 4377 reflections ends with half its atoms false, R 0.25, 85 to 90 % bonded), so
//    that completeness below 50 % makes a structure not solved; else a data figure beyond its
//    limit only counts as out of line.
// Two figures out of line (the fit counting once) make the structure not solved (exit status 1);
// one alone makes it "probably solved" (exit status 3) with a line that says what to look at;
// none, solved (exit status 0). The limits lie between the right models and the wrong ones of
// scripts/validate_verdict.py (see docs/validation.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "supervisor/road_state.hpp"

namespace tormex {

// The limits of each figure: the limit of a solution (beyond it the figure is out of line) and,
// where the figure has one, the wider limit (see above for what it does by kind). Fractions are
// shares (0.80 for 80 %).
struct FigureLimits {
    float solved;
    float wrong;  // NaN: none
};
inline constexpr float kNoLimit = __builtin_nanf("");
inline constexpr FigureLimits kFinalRLimits{0.30f, 0.40f};         // final R, at most
inline constexpr FigureLimits kBestR2Limits{0.25f, kNoLimit};      // the best set's R2, at most
inline constexpr FigureLimits kWeakRankLimits{0.21f, 0.33f};       // the weak reflections' rank, at most
inline constexpr FigureLimits kAtomShareLimits{0.5f, 0.5f};        // non-H atoms over the formula's, at least
inline constexpr FigureLimits kAtomExcessLimits{1.5f, 2.0f};       // non-H atoms over the formula's, at most
inline constexpr FigureLimits kBondedShareLimits{0.80f, 0.65f};    // atoms bonded at sensible distances, at least
inline constexpr FigureLimits kReflectionsPerAtomLimits{40.0f, kNoLimit};  // reflections per formula atom, at least
inline constexpr FigureLimits kCompletenessLimits{0.85f, 0.50f};   // unique reflections over the possible, at least
inline constexpr FigureLimits kVolumePerAtomLimits{kNoLimit, 10.0f};  // cell volume per model atom (A^3), at least
inline constexpr FigureLimits kCompatShareLimits{0.5f, 0.5f};      // reference atoms paired by COMPAT, at least
// Reflections measured below 3 sigma, as a share of all, from which the verdict calls the data
// weak where the fit is out of line.
inline constexpr float kWeakDataShare = 0.30f;

// The figures the verdict is formed from. A figure that was not formed keeps its default and is
// neither judged nor shown.
struct RoadFigures {
    float final_r = 0.0f;       // conventional R of the final structure factors; 0 or less: none
    int32_t atoms = 0;          // non-H atoms of the final model
    int32_t formula_atoms = 0;  // non-H atoms of the asymmetric unit by the formula
    int32_t best_set = 0;       // the chain's best set, 0 without a chain
    int32_t sets = 0;           // sets in the chain
    float best_r2 = 0.0f;       // the R2 the best set was closed with
    int32_t bonded = -1;        // non-H atoms bonded at sensible distances; -1 not formed
    int32_t reflections = 0;    // reflections of the final structure factors; 0 not formed
    float weak_rank = -1.0f;    // the weak reflections' rank (0 to 1); < 0 not formed
    float completeness = -1.0f; // the data's completeness (0 to 1); < 0 not formed
    float weak_data = -1.0f;    // share of the data below 3 sigma; < 0 not formed
    float volume_per_atom = 0.0f;  // cell volume over the model's non-H atoms in the cell; 0 not formed
    int32_t compat_paired = -1;    // reference atoms the comparison paired; -1 no comparison
    int32_t compat_reference = 0;  // atoms of the reference set
    std::string absent_types;      // formula elements heavier than O with no atom in the model
};

// The figures of the road: those of the model it ends with, its comparison with a reference set
// and its chain's best set (at the final expansion), as the road holds them, and nothing else.
RoadFigures figures_of_the_road(const RoadState& road);

// The figure of the weak reflections, from each reflection's (observed, calculated) normalised
// intensity: over the fifth of the reflections that the model calculates weakest, the mean rank
// of their observed intensity among all the observed (0 the weakest, 1 the strongest; ties share
// their mean rank). A right model on good data gives about 0.10 (its weakest fifth is the
// observed weakest), a model unrelated to the structure 0.50. The reflections are chosen by the
// model, so the errors of the measurement do not choose them: noise moves the figure little,
// where the weakest fifth of the observed, chosen by the measurement, collects the reflections
// measured too low. Fewer than 50 reflections give no figure (-1).
float weak_reflection_rank(const std::vector<std::pair<float, float>>& pairs);

// Of the non-H atoms 1..NAT of ATOMX: how many, and how many are bonded to another non-H atom
// (or a symmetry image) at a distance within 0.4 A of their covalent radii' sum with none closer
// than 0.5 A below it.
struct BondFigures {
    int32_t atoms = 0;
    int32_t hydrogens = 0;
    int32_t bonded = 0;
};
BondFigures bonded_atoms();

enum class Outcome { solved, probably_solved, not_solved };

struct RoadVerdict {
    Outcome outcome = Outcome::not_solved;
    bool solved = false;             // solved or probably solved: the road found its model
    std::vector<std::string> lines;  // the closing lines, each within the screen line
};

// The verdict on the figures; `failure`, when not empty, says why the road ended without a final
// model (then it is not solved whatever the figures).
RoadVerdict judge_road(const RoadFigures& f, std::string_view failure = {});

// Whether the run now ending closes a road: the final expansion of a chain's best set, or the
// expansion of the one set of a road without a chain.
bool at_end_of_road();

// At the orderly end of a road's last run: shows the verdict and sets the run's exit status: 1
// for a structure not solved, 3 for one probably solved. A road job (HOLVA n, ORIENT n, ATSETS,
// NEXT; RoadState::begin_job) ends here with the verdict on its final model, and an error stop
// before it gives the verdict "not solved" with the stop's message.
void close_road();

// The road gives up (its final expansion failed, or its one set could not be expanded): shows
// the verdict "not solved" with the reason and ends the run with status 1, files in place.
[[noreturn]] void road_not_solved(std::string_view failure);

}  // namespace tormex
