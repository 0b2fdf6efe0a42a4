// The verdict at the end of a structure-solution road (the jobs HOLVA n and ORIENT n): whether the
// structure is solved, said plainly in the last lines of the screen and the listing, from the
// figures the road has computed: the conventional R of the final model, the R2 of the best
// candidate set as the chain closed and chose it, and the atoms of the final model against those
// the formula puts in the asymmetric unit. A road that found no solution ends with exit status 1,
// its files left in place for a look.
//
// The limits lie between the structures the roads solve and those they do not (real data: the
// solved ones end with R 0.11 to 0.21, their best set closed with R2 0.03 to 0.16; the search
// models that put no fragment on the true sites end with R 0.46 to 0.56 and a best set of R2
// 0.36 to 0.54).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tormex {

// A structure counts as solved when its final R is at most this,
inline constexpr float kSolvedFinalR = 0.30f;
// the best set of a chain over candidate sets was closed with an R2 of at most this,
inline constexpr float kSolvedBestR2 = 0.25f;
// and the final model holds at least this fraction of the atoms the formula expects.
inline constexpr float kSolvedAtomFraction = 0.5f;

// The figures the verdict is formed from.
struct RoadFigures {
    float final_r = 0.0f;    // conventional R of the final structure factors; 0 or less: none
    float final_r2 = 0.0f;   // R2 of the final model
    int32_t atoms = 0;       // atoms of the final model
    int32_t formula_atoms = 0;  // non-H atoms of the asymmetric unit by the formula
    int32_t best_set = 0;    // the chain's best set, 0 without a chain
    int32_t sets = 0;        // sets in the chain
    float best_r2 = 0.0f;    // the R2 the best set was closed with
};

struct RoadVerdict {
    bool solved = false;
    std::vector<std::string> lines;  // the closing lines, each within the screen line
};

// The verdict on the figures; `failure`, when not empty, says why the road ended without a final
// model (then it is not solved whatever the figures).
RoadVerdict judge_road(const RoadFigures& f, std::string_view failure = {});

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
