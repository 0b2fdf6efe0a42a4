/*
 * Adds up n Z^2 in one pass over the atom types, once for all and once for the heavy ones, and
 * divides the two sums.
 */
#include "solve/heavy_atom_rule.hpp"

namespace tormex {

HeavyAtomShare heavy_atom_share(FSpan<const int32_t> atomic_numbers, FSpan<const float> atoms_per_cell,
                                FSpan<const FStr<2>> symbols) {
    HeavyAtomShare s;
    // sum n Z^2 over the heavy types and over all
    double heavy = 0.0;
    double all = 0.0;
    for (int t = 1; t <= atomic_numbers.size(); ++t) {
        const int32_t Z = atomic_numbers(t);
        if (Z < 1) continue;
        // One Si among 30 C gives 196 / (196 + 30 * 36) = 0.154.
        const double weight = static_cast<double>(atoms_per_cell(t)) * Z * Z;
        all += weight;
        if (Z >= kLightestHeavyZ) {
            heavy += weight;
            s.heavy_types += (s.heavy_types.empty() ? "" : " ") + symbols(t).trimmed();
        }
    }
    s.share = all > 0.0 ? static_cast<float>(heavy / all) : 0.0f;
    return s;
}

}  // namespace tormex
