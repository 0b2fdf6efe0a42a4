/*
 * Prepares measured reflections for charge flipping in P1. The normalisation comes first, since
 * the expansion reads the E it stores in each reflection. The grid is then sized from the same
 * reflections and operations, and the expansion places every distinct half-sphere factor on it.
 * Each term points back to its reflection by list position, so the list must keep its order while
 * the terms are in use.
 */
#include "ab_initio/flip_terms.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <unordered_map>

namespace tormex {

namespace {

// Reflections per shell of the normalisation, and the fewest shells.
constexpr int32_t kPerShell = 200;
constexpr int32_t kFewestShells = 1;

bool same(const Vec3i& a, const Vec3i& b) { return a(1) == b(1) && a(2) == b(2) && a(3) == b(3); }

Vec3i negated(const Vec3i& h) { return Vec3i{-h(1), -h(2), -h(3)}; }

// A key of an index for the look-up of distinct terms (indices stay within +-2^9).
int64_t index_key(const Vec3i& h) {
    // Adding 1024 makes each index non-negative and fits it into 11 bits, so (1, 0, -2) packs
    // 1025, 1024 and 1022. Outside -1024 to 1023 the fields would overlap, and p1_terms could drop
    // a distinct term as a duplicate.
    return (static_cast<int64_t>(h(1) + 1024) << 22) | (static_cast<int64_t>(h(2) + 1024) << 11) |
           static_cast<int64_t>(h(3) + 1024);
}

}  // namespace

Vec3i equivalent_index(const Vec3i& h, const Mat33i& R) {
    Vec3i k;
    // Sums down the columns of R: rows (0 -1 0), (1 -1 0), (0 0 1) take (1, 2, 3) to (2, -3, 3).
    for (int32_t j = 1; j <= 3; ++j) k(j) = h(1) * R(1, j) + h(2) * R(2, j) + h(3) * R(3, j);
    return k;
}

bool in_half_sphere(const Vec3i& h) {
    // Exactly one of h and -h passes, except that (0, 0, 0) fails both ways, which is how p1_terms
    // recognises the origin.
    if (h(3) != 0) return h(3) > 0;
    if (h(1) != 0) return h(1) > 0;
    return h(2) > 0;
}

void normalise(std::vector<UniqueReflection>& reflections, const SymmetryOperators& ops) {
    const int32_t n = static_cast<int32_t>(reflections.size());
    if (n == 0) return;
    for (UniqueReflection& r : reflections) {
        r.epsilon = 0;
        for (const SymmetryOperation& op : ops.ops) {
            if (same(equivalent_index(r.h, op.R), r.h)) ++r.epsilon;
        }
        // Keeps the divisions by epsilon below defined even when the list of operations is empty.
        if (r.epsilon < 1) r.epsilon = 1;
    }
    std::vector<int32_t> order(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    // Sorts positions, not reflections, so the caller's order survives.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return reflections[static_cast<std::size_t>(a)].STL2 < reflections[static_cast<std::size_t>(b)].STL2;
    });
    const int32_t shells = std::max(kFewestShells, n / kPerShell);
    // the mean of F^2 / epsilon and of STL2 in each shell (sums in double: a shell sums hundreds of
    // intensities spanning orders of magnitude)
    std::vector<double> centre(static_cast<std::size_t>(shells)), mean(static_cast<std::size_t>(shells));
    for (int32_t s = 0; s < shells; ++s) {
        // The 64-bit product cannot overflow, and each shell starts where the previous one ends:
        // 401 reflections give 0 to 200 and 200 to 401.
        const int32_t first = static_cast<int32_t>(static_cast<int64_t>(s) * n / shells);
        const int32_t last = static_cast<int32_t>(static_cast<int64_t>(s + 1) * n / shells);
        double i_sum = 0.0, s_sum = 0.0;
        for (int32_t j = first; j < last; ++j) {
            const UniqueReflection& r = reflections[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
            i_sum += static_cast<double>(r.F) * r.F / r.epsilon;
            s_sum += r.STL2;
        }
        const double count = std::max(1, last - first);
        // The floor gives a shell of zero amplitudes E = 0 instead of 0/0.
        mean[static_cast<std::size_t>(s)] = std::max(i_sum / count, 1e-30);
        centre[static_cast<std::size_t>(s)] = s_sum / count;
    }
    for (UniqueReflection& r : reflections) {
        // the shells' means, linear in STL2 between the centres, constant beyond the outer ones
        double m = mean.front();
        if (r.STL2 >= centre.back()) {
            m = mean.back();
        } else if (r.STL2 > centre.front()) {
            // The search stays in bounds because STL2 is below the last centre here.
            std::size_t s = 1;
            while (centre[s] < r.STL2) ++s;
            const double w = (r.STL2 - centre[s - 1]) / std::max(centre[s] - centre[s - 1], 1e-30);
            m = mean[s - 1] + w * (mean[s] - mean[s - 1]);
        }
        const double e = r.F / std::sqrt(r.epsilon * m);
        r.E = static_cast<float>(std::min(e, static_cast<double>(kMaxE)));
    }
}

DensityGrid grid_for(const std::vector<UniqueReflection>& reflections, const SymmetryOperators& ops) {
    Vec3i HMAX{0, 0, 0};
    for (const UniqueReflection& r : reflections) {
        for (const SymmetryOperation& op : ops.ops) {
            const Vec3i k = equivalent_index(r.h, op.R);
            // Equivalents can have larger indices than the reflection itself: a threefold axis can
            // take (3, 2, 0) to (2, -5, 0).
            for (int32_t j = 1; j <= 3; ++j) HMAX(j) = std::max(HMAX(j), std::abs(k(j)));
        }
    }
    return density_grid(HMAX);
}

FlipTerms p1_terms(const std::vector<UniqueReflection>& reflections, const SymmetryOperators& ops,
                   const TermSettings& settings, const DensityGrid& grid) {
    FlipTerms t;
    t.grid = grid;
    // the weak ones: the lowest share of E among the unique reflections
    std::vector<float> e;
    e.reserve(reflections.size());
    for (const UniqueReflection& r : reflections) e.push_back(r.E);
    float weak_below = 0.0f;
    // The share is truncated: 0.25 of 10 reflections gives cut = 2, and the third smallest E
    // becomes the threshold. Ties with it are not weak; a cut of 0 leaves the threshold at 0.
    const std::size_t cut = static_cast<std::size_t>(settings.weak_fraction * static_cast<float>(e.size()));
    if (cut > 0 && cut < e.size()) {
        std::nth_element(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(cut), e.end());
        weak_below = e[cut];
    }
    std::unordered_map<int64_t, int32_t> seen;
    double sum = 0.0;
    for (std::size_t u = 0; u < reflections.size(); ++u) {
        const UniqueReflection& r = reflections[u];
        for (const SymmetryOperation& op : ops.ops) {
            Vec3i k = equivalent_index(r.h, op.R);
            if (!in_half_sphere(k)) k = negated(k);
            if (!in_half_sphere(k)) continue;  // the origin
            // The first reflection to reach an index keeps it; later equivalents and Friedel mates
            // are skipped.
            if (!seen.emplace(index_key(k), static_cast<int32_t>(t.terms.size())).second) continue;
            // The strict bound keeps h and -h on different grid words; l needs no absolute value,
            // being non-negative in the half sphere.
            require(std::abs(k(1)) * 2 < grid.NX && std::abs(k(2)) * 2 < grid.NY && k(3) <= grid.LMAX, "p1_terms",
                    "index " + std::to_string(k(1)) + " " + std::to_string(k(2)) + " " + std::to_string(k(3)) +
                        " beyond the grid");
            FlipTerm f;
            f.h = k;
            f.word = grid.factor_word(k(1), k(2), k(3));
            f.mate_word = k(3) == 0 ? grid.factor_word(-k(1), -k(2), 0) : 0;
            f.amplitude = r.E * std::exp(-settings.B * r.STL2);
            f.weak = r.E < weak_below;
            f.unique = static_cast<int32_t>(u);
            sum += f.amplitude;
            t.terms.push_back(f);
        }
    }
    t.sum_amplitude = static_cast<float>(sum);
    return t;
}

}  // namespace tormex
