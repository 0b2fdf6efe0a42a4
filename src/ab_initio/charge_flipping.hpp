// Charge flipping (Oszlanyi & Suto, Acta Cryst. A60 (2004) 134; A61 (2005) 147; review A64
// (2008) 123): from random phases, cycle after cycle, the density of the current factors is
// flipped in sign wherever it lies below delta = k sigma(rho), the flipped density is analysed
// again, and the new factors take the measured amplitudes with the phases the analysis gave; the
// weakest reflections keep the analysis's amplitude and have their phases turned by pi/2, and F(000)
// takes its value freely. Factors the data do not hold are zero. The R of the amplitudes of the
// flipped density against the measured ones stays near its first level for many cycles and then
// falls sharply when the phases find the structure: the watch over that figure stops a start.
//
//     FlipStart s(terms, seed);                  // random phases
//     ConvergenceWatch watch;
//     while (!watch.done() && s.cycles() < limit) watch.add(flip_cycle(terms, settings, s).R);
#pragma once

#include <cstdint>
#include <vector>

#include "ab_initio/flip_terms.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct FlipSettings {
    float delta_over_sigma = 1.2f;  // k of the threshold delta = k sigma(rho)
};

// The current factors of one start: one complex value per term of the half sphere, F(000), and
// the grid the cycle works in.
struct FlipStart {
    std::vector<float> re, im;
    float F000 = 0.0f;
    int32_t cycles = 0;
    HArray<float, 1> grid;
    std::vector<float> scratch;  // the amplitudes of the analysis, per term

    // Random phases from `seed` (the same seed gives the same start), the measured amplitudes and
    // F(000) = 0.
    FlipStart(const FlipTerms& terms, uint32_t seed);
};

// The figures of one cycle.
struct FlipFigures {
    float R = 0.0f;      // sum | A - c |G| | / sum A over the terms, c = sum A / sum |G|
    float sigma = 0.0f;  // sigma(rho) of the density flipped
    float delta = 0.0f;  // its threshold
    float F000 = 0.0f;   // F(000) of the flipped density (its total charge), on the scale of the factors
};

// One cycle: synthesis of the current factors, the flip below delta, analysis, the new factors.
FlipFigures flip_cycle(const FlipTerms& terms, const FlipSettings& settings, FlipStart& start);

// sigma(rho) of the density that factors give on the grid: the root of the sum of |F|^2 over the
// whole sphere but F(000) (each term of the half sphere stands for two), on the unscaled
// synthesis.
float density_sigma(const FlipStart& start);

// The watch over the R of the cycles. R is smoothed over kWindow cycles. From cycle kSettle on (the
// first cycles of random phases fall towards it) its level is the mean of the smoothed values up
// to kLag cycles before the current one, with their spread as the noise (data of low resolution
// swing widely); until kLevelCycles such values are there, the level is the highest smoothed value
// since kSettle (a fast fall leaves no more). A smoothed R below the level by a share kFall of it,
// and by kNoise times the noise, for kHold cycles in a row marks the convergence at the first of
// them. The start then goes on for at least kPolish cycles, until its smoothed R falls no more
// than kSettled over kWindow cycles, and is done; a smoothed R back above the mark in those cycles
// was a swing, not the convergence, and the watch goes on as before.
class ConvergenceWatch {
public:
    static constexpr int32_t kWindow = 10;
    static constexpr int32_t kSettle = 20;
    static constexpr int32_t kLag = 30;
    static constexpr int32_t kLevelCycles = 20;
    static constexpr float kFall = 0.1f;
    static constexpr float kNoise = 5.0f;
    static constexpr int32_t kHold = 5;
    static constexpr int32_t kPolish = 20;
    static constexpr float kSettled = 0.005f;

    void add(float R);
    bool converged() const { return converged_at_ > 0; }
    bool done() const { return converged() && settled_; }
    int32_t converged_at() const { return converged_at_; }  // the cycle, 0 while not converged
    float level() const { return level_; }                  // the level before the fall
    float smoothed() const { return smoothed_; }            // the smoothed R of the last cycle
    int32_t cycles() const { return cycles_; }

private:
    std::vector<float> last_;     // the last kWindow values
    std::vector<float> history_;  // the smoothed R of every cycle
    int32_t cycles_ = 0;
    int32_t converged_at_ = 0;
    int32_t below_ = 0;           // cycles below the level in a row
    float level_ = 0.0f;
    float smoothed_ = 0.0f;
    float threshold_ = 0.0f;      // the mark the smoothed R fell below
    bool settled_ = false;
};

}  // namespace tormex
