/*
 * Turns phased structure factors into a density map and gives the peaks found in it element types
 * and names. phased_map spreads each unique reflection over its symmetry equivalents, synthesises
 * the density in place in the map's own array and rescales it. The peak search runs between the
 * two halves, in the caller, which can size it with atoms_of_quotas. named_atoms then relies on
 * types_by_height, so the peaks must arrive by falling height.
 */
#include "ab_initio/flip_atoms.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numeric>

#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

constexpr double kMapTwoPi = 6.28318530717958647692;

}  // namespace

FourierMap phased_map(const std::vector<UniqueReflection>& reflections, const std::vector<PhasedReflection>& phases,
                      const SymmetryOperators& ops, float B) {
    require(phases.size() == reflections.size(), "phased_map", "a phase for every reflection");
    // a grid of a third of the resolution: half again the points the indices need
    Vec3i HMAX{0, 0, 0};
    // The range is taken over the equivalents, since an operation that mixes indices can give one
    // larger than any in the unique set.
    for (const UniqueReflection& r : reflections) {
        for (const SymmetryOperation& op : ops.ops) {
            const Vec3i k = equivalent_index(r.h, op.R);
            for (int32_t j = 1; j <= 3; ++j) HMAX(j) = std::max(HMAX(j), std::abs(k(j)));
        }
    }
    Vec3i fine;
    // Integer form of 1.5 HMAX rounded up: HMAX 11 gives 34 / 2 = 17, and density_grid then takes
    // 36 points along x, the first allowed length from 35.
    for (int32_t j = 1; j <= 3; ++j) fine(j) = (3 * HMAX(j) + 1) / 2;
    DensityGrid g = density_grid(fine);
    // density_grid set LMAX to the enlarged index; the true largest l spares synthesise the x
    // lines that hold no factors, while the grid stays fine.
    g.LMAX = HMAX(3);
    FourierMap map;
    map.RHO.resize(g.NZ, g.NX, g.NY);
    float* const a = map.RHO.data();
    // Phases are paired with reflections by position, so both lists must be in the same order.
    for (std::size_t u = 0; u < reflections.size(); ++u) {
        const UniqueReflection& r = reflections[u];
        const double amplitude = r.E * std::exp(-B * r.STL2) * phases[u].fom;
        for (const SymmetryOperation& op : ops.ops) {
            const Vec3i k = equivalent_index(r.h, op.R);
            const double t = static_cast<double>(r.h(1)) * op.t(1) + static_cast<double>(r.h(2)) * op.t(2) +
                             static_cast<double>(r.h(3)) * op.t(3);
            // an equivalent that coincides with one put before is put again with the same value
            if (k(1) != 0 || k(2) != 0 || k(3) != 0) {
                put_factor(g, map.RHO.flat(), k, std::polar(amplitude, static_cast<double>(phases[u].phase) - kMapTwoPi * t),
                           Placing::set);
            }
        }
    }
    synthesise(g, map.RHO.flat());
    const float* const top = std::max_element(a, a + g.points());
    const float scale = *top > 0.0f ? kMapTop / *top : 1.0f;
    // F(000) was left out, which only shifts the density by a constant; a map without a positive
    // value keeps its scale.
    for (int32_t p = 0; p < g.points(); ++p) a[p] *= scale;
    map.SCALOR = 1.0f;
    map.IMAP = 0;
    map.IHALF = 0;
    return map;
}

int32_t atoms_of_quotas(const std::vector<TypeQuota>& quotas) {
    int32_t n = 0;
    for (const TypeQuota& q : quotas) {
        if (q.Z <= 1 || q.per_unit <= 0.0f) continue;
        // A quota of 0.3 rounds to 0 but still counts as one atom.
        n += std::max(1, NINT(q.per_unit));
    }
    return n;
}

std::vector<int32_t> types_by_height(int32_t peaks, const std::vector<TypeQuota>& quotas) {
    std::vector<int32_t> order;
    for (int32_t t = 0; t < static_cast<int32_t>(quotas.size()); ++t) {
        if (quotas[static_cast<std::size_t>(t)].Z > 1 && quotas[static_cast<std::size_t>(t)].per_unit > 0.0f) order.push_back(t);
    }
    // Only the indices are sorted, so they stay valid for the caller's quotas; types of equal Z
    // keep their given order.
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return quotas[static_cast<std::size_t>(a)].Z > quotas[static_cast<std::size_t>(b)].Z;
    });
    std::vector<int32_t> types;
    // Without a usable type the list stays empty whatever the number of peaks, and order.back()
    // below is never reached.
    if (order.empty()) return types;
    for (int32_t t : order) {
        const int32_t n = std::max(1, NINT(quotas[static_cast<std::size_t>(t)].per_unit));
        // With S 1, O 1, C 2, six peaks become S O C C C C, and three become S O C.
        for (int32_t i = 0; i < n && static_cast<int32_t>(types.size()) < peaks; ++i) types.push_back(t);
    }
    while (static_cast<int32_t>(types.size()) < peaks) types.push_back(order.back());
    return types;
}

std::vector<FlipAtom> named_atoms(const std::vector<Fractional>& positions, const std::vector<float>& heights,
                                  const std::vector<TypeQuota>& quotas) {
    const std::vector<int32_t> types = types_by_height(static_cast<int32_t>(positions.size()), quotas);
    std::vector<int32_t> numbers(quotas.size(), 0);
    std::vector<FlipAtom> atoms;
    // Runs over the types, so no usable quota gives no atoms; heights must be as long as
    // positions.
    for (std::size_t i = 0; i < types.size(); ++i) {
        const std::size_t t = static_cast<std::size_t>(types[i]);
        const int32_t number = ++numbers[t];
        std::string name(quotas[t].symbol.view());
        while (!name.empty() && name.back() == ' ') name.pop_back();
        name += std::to_string(number);
        atoms.push_back({FStr<6>(name), positions[i], heights[i]});
    }
    return atoms;
}

}  // namespace tormex
