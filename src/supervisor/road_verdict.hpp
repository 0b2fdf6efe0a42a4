// The verdict at the end of a structure-solution road (the jobs HOLVA n, ORIENT n, ATSETS and
// NEXT): whether the structure is solved, said plainly in the last lines of the screen and the
// listing, from figures of the final model that tell a right model from a wrong one. R alone does
// not: the heavy atoms of a heavy-atom structure carry it, and a recycling with few reflections
// per atom fits peaks to noise (PT2SYN from every third reflection ends with R 0.168 and 6 of its
// 22 atoms right). The verdict weighs besides R what the rest of the model adds: whether its
// atoms are bonded at sensible distances, whether it calculates the weakest reflections weak,
// whether the data have reflections enough per atom, whether the model is packed more densely
// than atoms can be, and, where a reference set `atlit` is in the folder, the comparison with it.
//
// Each figure has a limit for a solution and, most of them, a wider one beyond which the model is
// wrong. A figure beyond its wider limit, or two beyond their limits for a solution, make the
// structure not solved (exit status 1); one figure beyond its limit for a solution alone makes it
// "probably solved": exit status 0, and the verdict says what to check. The limits lie between
// the right models and the wrong ones of scripts/validate_verdict.py (see docs/validation.md).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/process_state.hpp"

namespace tormex {

// The limits of a solution (beyond one alone: probably solved) and of a wrong model.
inline constexpr float kSolvedFinalR = 0.30f;        // final R at most
inline constexpr float kWrongFinalR = 0.40f;         // final R above: not solved
inline constexpr float kSolvedBestR2 = 0.25f;        // R2 the chain's best set was closed with, at most
inline constexpr float kWrongBestR2 = 0.30f;         // above: not solved
inline constexpr float kSolvedAtomFraction = 0.5f;   // non-H atoms of the formula found, at least
inline constexpr float kSolvedBondedShare = 0.80f;   // atoms bonded at sensible distances, at least
inline constexpr float kWrongBondedShare = 0.65f;    // below: not solved
inline constexpr float kSolvedReflectionsPerAtom = 40.0f;  // reflections per formula atom, at least
inline constexpr float kSolvedWeakRatio = 4.0f;      // weakest fifth, calculated over observed, at most
inline constexpr float kWrongWeakRatio = 6.0f;       // above: not solved
inline constexpr float kWrongVolumePerAtom = 10.0f;  // cell volume per model atom (A^3) below: not solved
inline constexpr float kSolvedCompatFraction = 0.5f; // reference atoms paired by the comparison, at least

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
    float weak_calc = -1.0f;    // the weakest fifth: mean calculated over mean of all; < 0 not formed
    float weak_obs = -1.0f;     // the same of the observed intensities
    float volume_per_atom = 0.0f;  // cell volume over the model's non-H atoms in the cell; 0 not formed
    int32_t compat_paired = -1;    // reference atoms the comparison paired; -1 no comparison
    int32_t compat_reference = 0;  // atoms of the reference set
};

// What the programs of a road leave for its verdict as the road goes: the figures of the latest
// final structure-factor pass (the model the road ends with), and the comparison of that model
// with a reference set.
struct RoadRecord {
    bool under_way = false;       // a road job (HOLVA n, ORIENT n, ATSETS, NEXT) is running
    bool verdict_shown = false;   // its verdict has been given
    bool final_pass = false;      // the figures below have been formed
    int32_t reflections = 0;      // reflections of the final pass
    int32_t atoms = 0;            // non-H atoms of the final model
    int32_t hydrogens = 0;        // atoms the interpretation named H (weak peaks kept once the non-H types are filled)
    int32_t bonded = 0;           // non-H atoms bonded at a sensible distance and too close to none
    float weak_calc = -1.0f;      // <Fc^2> of the weakest fifth of the observed, over <Fc^2> of all
    float weak_obs = -1.0f;       // the same of the observed intensities themselves
    float volume_per_atom = 0.0f; // cell volume over the final model's non-H atoms in the cell
    int32_t compat_paired = -1;   // reference atoms the comparison paired with the model; -1 none
    int32_t compat_reference = 0; // atoms of the reference set
};
TORMEX_SAVED(RoadRecord, road_record);

// The pairs (observed, calculated) of normalised intensities of a final pass, for the figure of
// the weakest reflections.
struct WeakFigure {
    float calc = -1.0f;
    float obs = -1.0f;
};
WeakFigure weakest_reflections(std::vector<std::pair<float, float>>& pairs);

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
    bool solved = false;             // solved or probably solved: the run ends with exit status 0
    std::vector<std::string> lines;  // the closing lines, each within the screen line
};

// The verdict on the figures; `failure`, when not empty, says why the road ended without a final
// model (then it is not solved whatever the figures).
RoadVerdict judge_road(const RoadFigures& f, std::string_view failure = {});

// A road job (HOLVA n, ORIENT n, ATSETS, NEXT) starts: its orderly end gives the verdict on its
// final model, and an error stop before it gives the verdict "not solved" with the stop's message.
void begin_road();

// Whether the run now ending closes a road: the final expansion of a chain's best set, or the
// expansion of the one set of a road without a chain.
bool at_end_of_road();

// At the orderly end of a road's last run: shows the verdict and, for a structure not solved,
// lets the run end with status 1.
void close_road();

// The road gives up (its final expansion failed, or its one set could not be expanded): shows
// the verdict "not solved" with the reason and ends the run with status 1, files in place.
[[noreturn]] void road_not_solved(std::string_view failure);

}  // namespace tormex
