#include "ab_initio/charge_flipping.hpp"

#include <cmath>
#include <numeric>
#include <random>

namespace tormex {

namespace {

// A phase in [0, 2 pi) from 24 bits of the generator: the same numbers on every machine.
float random_phase(std::mt19937& rng) {
    constexpr float kTurn = 6.28318530717958647692f;
    return static_cast<float>(rng() >> 8) * (kTurn / 16777216.0f);
}

}  // namespace

FlipStart::FlipStart(const FlipTerms& terms, uint32_t seed) {
    const std::size_t n = terms.terms.size();
    re.resize(n);
    im.resize(n);
    scratch.resize(n);
    std::mt19937 rng(seed);
    for (std::size_t i = 0; i < n; ++i) {
        const float phi = random_phase(rng);
        re[i] = terms.terms[i].amplitude * std::cos(phi);
        im[i] = terms.terms[i].amplitude * std::sin(phi);
    }
    grid.resize(terms.grid.points());
}

float density_sigma(const FlipStart& start) {
    // in double: tens of thousands of squares of values that span two orders of magnitude
    double sum = 0.0;
    for (std::size_t i = 0; i < start.re.size(); ++i) {
        sum += static_cast<double>(start.re[i]) * start.re[i] + static_cast<double>(start.im[i]) * start.im[i];
    }
    return static_cast<float>(std::sqrt(2.0 * sum));
}

FlipFigures flip_cycle(const FlipTerms& terms, const FlipSettings& settings, FlipStart& s) {
    const DensityGrid& g = terms.grid;
    const int32_t points = g.points();
    require(s.grid.size() == static_cast<std::size_t>(points) && s.re.size() == terms.terms.size(), "flip_cycle",
            "a start made for other terms");
    FlipFigures fig;
    float* const a = s.grid.data();
    s.grid.fill(0.0f);
    // Every word below lies in the grid: p1_terms placed each term inside it.
    const std::size_t n = terms.terms.size();
    for (std::size_t i = 0; i < n; ++i) {
        const FlipTerm& t = terms.terms[i];
        a[t.word - 1] = s.re[i];
        a[t.word] = s.im[i];
        if (t.mate_word > 0) {
            a[t.mate_word - 1] = s.re[i];
            a[t.mate_word] = -s.im[i];
        }
    }
    a[0] = s.F000;
    fig.sigma = density_sigma(s);
    fig.delta = settings.delta_over_sigma * fig.sigma;

    synthesise(g, s.grid.flat());
    const float delta = fig.delta;
    for (int32_t p = 0; p < points; ++p) {
        if (a[p] < delta) a[p] = -a[p];
    }
    analyse(g, s.grid.flat());

    const float scale = 1.0f / static_cast<float>(points);
    double sum_g = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const FlipTerm& t = terms.terms[i];
        const float gr = a[t.word - 1] * scale, gi = a[t.word] * scale;
        const float mag = std::sqrt(gr * gr + gi * gi);
        s.scratch[i] = mag;
        sum_g += mag;
    }
    const double c = sum_g > 0.0 ? terms.sum_amplitude / sum_g : 0.0;
    double misfit = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const FlipTerm& t = terms.terms[i];
        const float gr = a[t.word - 1] * scale, gi = a[t.word] * scale;
        const float mag = s.scratch[i];
        misfit += std::fabs(t.amplitude - c * mag);
        if (t.weak) {
            // i G: the phase turned by pi/2, the amplitude the flipped density gave
            s.re[i] = -gi;
            s.im[i] = gr;
        } else if (mag > 0.0f) {
            s.re[i] = t.amplitude * gr / mag;
            s.im[i] = t.amplitude * gi / mag;
        }
    }
    s.F000 = a[0] * scale;
    fig.F000 = s.F000;
    fig.R = terms.sum_amplitude > 0.0f ? static_cast<float>(misfit / terms.sum_amplitude) : 0.0f;
    ++s.cycles;
    return fig;
}

void ConvergenceWatch::add(float R) {
    ++cycles_;
    if (static_cast<int32_t>(last_.size()) == kWindow) last_.erase(last_.begin());
    last_.push_back(R);
    smoothed_ = std::accumulate(last_.begin(), last_.end(), 0.0f) / static_cast<float>(last_.size());
    history_.push_back(smoothed_);
    if (converged()) {
        if (smoothed_ >= threshold_) {
            // the fall has not held: a swing of the level, no convergence
            converged_at_ = 0;
            below_ = 0;
        } else if (cycles_ >= converged_at_ + kPolish) {
            settled_ = history_[history_.size() - 1 - kWindow] - smoothed_ <= kSettled;
        }
        return;
    }
    if (cycles_ < kSettle) return;
    // The level and its noise from the smoothed values of cycle kSettle up to kLag cycles ago,
    // the fall being measured against what came before it; until those are enough, the highest
    // smoothed value since kSettle, as the cycles of a fast fall leave no more.
    const std::size_t first = kSettle - 1, last = history_.size() > static_cast<std::size_t>(kLag) ? history_.size() - kLag : 0;
    double level = 0.0, noise = 0.0;
    if (last >= first + kLevelCycles) {
        double sum = 0.0, squares = 0.0;
        for (std::size_t c = first; c < last; ++c) {
            sum += history_[c];
            squares += static_cast<double>(history_[c]) * history_[c];
        }
        const double n = static_cast<double>(last - first);
        level = sum / n;
        noise = std::sqrt(std::max(0.0, squares / n - level * level));
    } else {
        level = *std::max_element(history_.begin() + static_cast<std::ptrdiff_t>(first), history_.end());
    }
    level_ = static_cast<float>(level);
    const double fall = std::max(static_cast<double>(kFall) * level, kNoise * noise);
    if (smoothed_ < level - fall) {
        if (++below_ == kHold) {
            converged_at_ = cycles_ - kHold + 1;
            threshold_ = static_cast<float>(level - fall);
            settled_ = false;
        }
        return;
    }
    below_ = 0;
}

}  // namespace tormex
