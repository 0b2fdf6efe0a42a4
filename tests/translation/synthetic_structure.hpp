// A synthetic crystal for the tests of the whole translation path: a rigid fragment (a six-ring
// of C with two O on it, turned by a fixed rotation, its centroid at the origin) placed at a known
// shift t0, and further C and O atoms at seeded random places at least 1.1 A from every atom and
// symmetry image; the observed amplitudes are the calculated |F| of the whole structure with the
// form factors of the structure-factor tables (no displacement), so that the normalisation of the
// search is exact.
#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "translation/synthetic_pass.hpp"

namespace tormex::test::translation {

struct SiteAtom {
    std::string name;
    int32_t Z = 6;
    Point x;  // fractional
};

// The fragment in fractional coordinates of the loaded cell, centroid at the origin: a ring of six
// C (1.39 A) with O on two of them (1.36 A out), turned about x, y and z by 30, 50 and 70 degrees.
inline std::vector<SiteAtom> ring_fragment() {
    std::vector<std::array<double, 3>> cart;
    std::vector<SiteAtom> atoms;
    for (int i = 0; i < 6; ++i) {
        const double a = i * M_PI / 3.0;
        cart.push_back({1.39 * std::cos(a), 1.39 * std::sin(a), 0.0});
        atoms.push_back({"C" + std::to_string(i + 1), 6, {}});
    }
    for (int i : {0, 2}) {
        const double a = i * M_PI / 3.0;
        cart.push_back({2.75 * std::cos(a), 2.75 * std::sin(a), 0.0});
        atoms.push_back({"O" + std::to_string(i + 1), 8, {}});
    }
    std::array<double, 3> centroid = {0, 0, 0};
    for (const auto& c : cart)
        for (int k = 0; k < 3; ++k) centroid[static_cast<std::size_t>(k)] += c[static_cast<std::size_t>(k)] / cart.size();
    const auto turn = [](std::array<double, 3> v, int axis, double deg) {
        const double t = deg * M_PI / 180.0, c = std::cos(t), s = std::sin(t);
        const int i = (axis + 1) % 3, j = (axis + 2) % 3;
        const double a = v[static_cast<std::size_t>(i)], b = v[static_cast<std::size_t>(j)];
        v[static_cast<std::size_t>(i)] = c * a - s * b;
        v[static_cast<std::size_t>(j)] = s * a + c * b;
        return v;
    };
    for (std::size_t n = 0; n < cart.size(); ++n) {
        std::array<double, 3> v;
        for (int k = 0; k < 3; ++k) v[static_cast<std::size_t>(k)] = cart[n][static_cast<std::size_t>(k)] - centroid[static_cast<std::size_t>(k)];
        v = turn(turn(turn(v, 0, 30.0), 1, 50.0), 2, 70.0);
        for (int i = 1; i <= 3; ++i) {
            double f = 0.0;
            for (int k = 1; k <= 3; ++k) f += CRYSA.CART2F(i, k) * v[static_cast<std::size_t>(k - 1)];
            atoms[n].x[static_cast<std::size_t>(i - 1)] = f;
        }
    }
    return atoms;
}

// The squared distance in A^2 between two fractional positions, nearest lattice image.
inline double distance2(const Point& a, const Point& b) {
    double d[3];
    for (int i = 0; i < 3; ++i) {
        d[i] = a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)];
        d[i] -= std::floor(d[i] + 0.5);
    }
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s += d[i] * CRYSA.RRMAT(i + 1, j + 1) * d[j];
    return s;
}

// The asymmetric unit: the fragment shifted by t0, then `carbons` C and `oxygens` O at random.
inline std::vector<SiteAtom> synthetic_structure(const std::vector<SiteAtom>& fragment, const Point& t0, int carbons,
                                                 int oxygens, unsigned seed) {
    std::vector<SiteAtom> asym;
    for (SiteAtom a : fragment) {
        for (int k = 0; k < 3; ++k) a.x[static_cast<std::size_t>(k)] += t0[static_cast<std::size_t>(k)];
        asym.push_back(a);
    }
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int n = 0; n < carbons + oxygens;) {
        const Point p = {u(rng), u(rng), u(rng)};
        std::vector<Point> sites;
        for (const SiteAtom& a : asym) sites.push_back(a.x);
        sites.push_back(p);
        const std::vector<Point> all = all_positions(sites);
        bool clear = true;
        for (std::size_t i = 0; i < all.size() && clear; ++i)
            for (std::size_t j = i + 1; j < all.size() && clear; ++j) clear = distance2(all[i], all[j]) >= 1.21;
        if (!clear) continue;
        const bool carbon = n < carbons;
        asym.push_back({std::string(carbon ? "C" : "O") + std::to_string(100 + n), carbon ? 6 : 8, p});
        ++n;
    }
    return asym;
}

// The form factor of atomic number Z at sin(theta)/lambda s, interpolated in the table of the
// structure-factor set-up as the fragment's copies are.
inline double form_factor(int32_t Z, float s) {
    int32_t t = 0;
    for (int32_t k = 1; k <= CRYSA.NTYPE; ++k)
        if (CRYSA.IZTYPE(k) == Z) t = k;
    const float S = 400.0f * s + 1.0f;
    const int32_t IS = static_cast<int32_t>(S);
    const float del = S - static_cast<float>(IS);
    return FCALX.FF(IS, t) + (FCALX.FF(IS + 1, t) - FCALX.FF(IS, t)) * del;
}

// The calculated amplitudes of the structure for the unique reflections up to smax, in the store.
inline void observed_from_structure(const std::vector<SiteAtom>& asym, float smax) {
    std::vector<Point> x;
    std::vector<int32_t> z;
    for (const SiteAtom& a : asym) {
        const std::vector<Point> images = all_positions({a.x});
        x.insert(x.end(), images.begin(), images.end());
        z.insert(z.end(), images.size(), a.Z);
    }
    std::vector<Observed> obs;
    for (const Vec3f& hkl : unique_reflections(smax)) {
        float s = 0.0f, s2 = 0.0f;
        HKLSTL(hkl, s, s2);
        const double h[3] = {hkl(1), hkl(2), hkl(3)};
        std::complex<double> F = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double t = 2.0 * M_PI * (h[0] * x[n][0] + h[1] * x[n][1] + h[2] * x[n][2]);
            F += form_factor(z[n], s) * std::complex<double>(std::cos(t), std::sin(t));
        }
        const float f = static_cast<float>(std::abs(F));
        obs.push_back({hkl, f, 0.01f * f + 0.01f});
    }
    store_reflections(obs);
}

// The atoms file of the pass: the fragment at the origin under the orientation search's header.
inline std::string fragment_atoms_file(const std::vector<SiteAtom>& fragment, const std::string& header) {
    std::string text = header;
    for (const SiteAtom& a : fragment) {
        std::string name = a.name;
        name.resize(6, ' ');
        text += "ATOM   " + name + "  " + edit_F(a.x[0], 9, 5) + edit_F(a.x[1], 9, 5) + edit_F(a.x[2], 9, 5) + "\n";
    }
    return text + "END\n";
}

}  // namespace tormex::test::translation
