// Fixtures of the R2 test and the placing: the fragment's structure factors per rotation part
// put in the expanded column as the structure-factor step puts them, the reflection store, and the
// structure factor of the whole placed fragment summed atom by atom (point atoms of unit weight),
// against the crystal data loaded in CRYSA.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kimbra_run_support.hpp"
#include "pass_test_support.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex::test::translation {

using Index3 = std::array<int, 3>;
inline constexpr double kTwoPi = 6.283185307179586;

// h R_s: the index times the rotation of stored operator s.
inline Index3 equivalent(const Index3& h, int s) {
    Index3 g{};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) g[c] += h[r] * CRYSA.IRSYMM(r + 1, c + 1, s);
    return g;
}

inline Index3 opposite(const Index3& g) { return {-g[0], -g[1], -g[2]}; }

// Point atoms of unit weight.
inline std::complex<double> fragment_factor(const Index3& g, const std::vector<Atom>& frag) {
    std::complex<double> f;
    for (const Atom& a : frag) f += std::polar(1.0, kTwoPi * (g[0] * double(a.x) + g[1] * double(a.y) + g[2] * double(a.z)));
    return f;
}

// One BINFC2 item as the structure-factor step writes it: epsilon (-999 when not calculated), the
// normalising sums, and per operator the amplitude and phase at h R_s, a repeat of an earlier
// equivalent k (equal or opposite index) written as -k with the phase of k, negated for the
// opposite.
inline std::vector<float> binfc2_item(const Index3& h, const std::vector<Atom>& frag, float SF2, bool calculated) {
    const int NSYMM = CRYSA.NSYMM;
    std::vector<float> item(static_cast<std::size_t>(2 * NSYMM + 3), 0.0f);
    item[0] = calculated ? 1.0f : -999.0f;
    item[1] = SF2;
    for (int s = 1; s <= NSYMM; ++s) {
        const Index3 g = equivalent(h, s);
        float& amp = item[static_cast<std::size_t>(2 * s + 1)];
        float& phase = item[static_cast<std::size_t>(2 * s + 2)];
        bool repeat = false;
        for (int k = 1; k < s && !repeat; ++k) {
            const Index3 gk = equivalent(h, k);
            if (gk != g && gk != opposite(g)) continue;
            repeat = true;
            amp = -static_cast<float>(k);
            phase = std::max(item[static_cast<std::size_t>(2 * k + 2)], 0.0001f);
            if (gk != g) phase = -phase;
        }
        if (repeat) continue;
        const std::complex<double> f = fragment_factor(g, frag);
        amp = static_cast<float>(std::abs(f));
        double p = amp <= 0.001f ? 0.0 : std::arg(f) * 180.0 / 3.141592653589793;
        if (p < 0.0) p += 360.0;
        phase = static_cast<float>(p);
    }
    return item;
}

// The items into the run's expanded column beside the store, as the structure-factor step leaves
// them (after the store is closed: the column goes with the store it was started for).
inline void write_binfc2(const std::vector<std::vector<float>>& items) {
    BufbufRecord& B = BUFBUF;
    B.NITFC2 = 2 * CRYSA.NSYMM + 3;
    ExpandedColumn& expanded_column = kimbra_run().expanded_column;
    expanded_column.start(B.NITFC2);
    for (const std::vector<float>& item : items) {
        FArray<float, 51> v;
        for (std::size_t i = 0; i < item.size(); ++i) v(static_cast<int>(i) + 1) = item[i];
        expanded_column.append(v);
    }
}

inline void fill_store(const std::vector<Index3>& refl, const std::vector<float>& fobs) {
    clear_reflection_store();
    for (std::size_t n = 0; n < refl.size(); ++n) {
        const Index3& h = refl[n];
        put_stored_reflection(static_cast<int32_t>(n) + 1, packed_code(float(h[0]), float(h[1]), float(h[2])), fobs[n], 1.0f);
    }
    close_reflection_store(static_cast<int32_t>(refl.size()));
}

inline double stl2(const Index3& h) {
    double q = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) q += h[i] * double(CRYSA.SSMAT(i + 1, j + 1)) * h[j];
    return q / 4.0;
}

// F of the whole structure: every operator (and its inverted copy in a centrosymmetric group)
// applied to the fragment moved by T, point atoms of unit weight.
inline std::complex<double> placed_factor(const Index3& h, const std::vector<Atom>& frag, const Vec3f& T) {
    std::complex<double> f;
    const int copies = CRYSA.ICENT;
    for (int s = 1; s <= CRYSA.NSYMM; ++s) {
        for (int sign = 1; sign >= (copies == 2 ? -1 : 1); sign -= 2) {
            for (const Atom& a : frag) {
                const double x[3] = {double(a.x) + T(1), double(a.y) + T(2), double(a.z) + T(3)};
                double hx = 0.0;
                for (int r = 0; r < 3; ++r) {
                    double p = CRYSA.TSYMM(r + 1, s);
                    for (int c = 0; c < 3; ++c) p += CRYSA.IRSYMM(r + 1, c + 1, s) * x[c];
                    hx += h[r] * sign * p;
                }
                f += std::polar(1.0, kTwoPi * hx);
            }
        }
    }
    return f;
}

inline std::vector<Index3> some_reflections() {
    std::vector<Index3> refl;
    for (int h = -2; h <= 3; ++h)
        for (int k = 0; k <= 3; ++k)
            for (int l = -2; l <= 2; ++l)
                if (h != 0 || k != 0 || l != 0) refl.push_back({h, k, l});
    return refl;
}

}  // namespace tormex::test::translation
