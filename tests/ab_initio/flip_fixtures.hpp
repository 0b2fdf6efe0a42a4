// Small calculated structures for the tests of the charge flipping: random atoms in an orthogonal
// cell, the unique reflections of a group to a resolution with their amplitudes and true phases,
// and the phase error of a set of phases against the true ones over the permitted changes of
// origin and hand.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "ab_initio/density_transform.hpp"
#include "ab_initio/flip_terms.hpp"

namespace tormex::test::flip {

using cd = std::complex<double>;
constexpr double kTwoPi = 6.28318530717958647692;

inline SymmetryOperation operation(std::initializer_list<int> rows, std::initializer_list<float> t) {
    SymmetryOperation op;
    auto r = rows.begin();
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) op.R(i, j) = *r++;
    }
    auto u = t.begin();
    for (int i = 1; i <= 3; ++i) op.t(i) = *u++;
    return op;
}

// The operations as the program takes them from the crystal data: the stored ones, and in a
// centrosymmetric group their products with the inversion.
inline SymmetryOperators group(std::vector<SymmetryOperation> stored, bool centrosymmetric) {
    SymmetryOperators g;
    g.centrosymmetric = centrosymmetric;
    g.ops = stored;
    if (centrosymmetric) {
        for (const SymmetryOperation& op : stored) {
            SymmetryOperation m;
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j) m.R(i, j) = -op.R(i, j);
                m.t(i) = -op.t(i);
            }
            g.ops.push_back(m);
        }
    }
    return g;
}

inline SymmetryOperators p1() { return group({operation({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0})}, false); }
inline SymmetryOperators p21_c() {
    return group({operation({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), operation({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0.5f})}, true);
}
inline SymmetryOperators p21_n() {
    return group({operation({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), operation({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0.5f, 0.5f, 0.5f})},
                 true);
}
inline SymmetryOperators p212121() {
    return group({operation({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), operation({-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5f, 0, 0.5f}),
                  operation({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 0.5f, 0.5f}), operation({1, 0, 0, 0, -1, 0, 0, 0, -1}, {0.5f, 0.5f, 0})},
                 false);
}
// P3_1 on hexagonal axes: x, y, z; -y, x - y, z + 1/3; -x + y, -x, z + 2/3.
inline SymmetryOperators p31() {
    return group({operation({1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}), operation({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 1.0f / 3}),
                  operation({-1, 1, 0, -1, 0, 0, 0, 0, 1}, {0, 0, 2.0f / 3})},
                 false);
}

struct Structure {
    double a = 7.0, b = 8.0, c = 9.0;  // orthogonal cell, or hexagonal (a = b, gamma 120)
    std::vector<std::array<double, 3>> atoms;
    SymmetryOperators ops;
    double B = 3.0;  // of every atom
    bool hexagonal = false;
};

// n carbon atoms at random places at least 1.3 A apart, images included.
inline Structure random_structure(const SymmetryOperators& ops, int n, unsigned seed, double a = 7.0, double b = 8.0,
                                  double c = 9.0) {
    Structure s{a, b, c, {}, ops, 3.0};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    auto images = [&](const std::array<double, 3>& x) {
        std::vector<std::array<double, 3>> v;
        for (const SymmetryOperation& op : ops.ops) {
            std::array<double, 3> y{};
            for (int i = 0; i < 3; ++i) {
                y[i] = op.t(i + 1);
                for (int j = 0; j < 3; ++j) y[i] += op.R(i + 1, j + 1) * x[j];
            }
            v.push_back(y);
        }
        return v;
    };
    while (static_cast<int>(s.atoms.size()) < n) {
        const std::array<double, 3> x{u(rng), u(rng), u(rng)};
        bool apart = true;
        std::vector<std::array<double, 3>> all = images(x);
        for (const auto& other : s.atoms) {
            for (const auto& y : images(other)) all.push_back(y);
        }
        for (std::size_t i = 0; i < all.size() && apart; ++i) {
            for (std::size_t j = i + 1; j < all.size() && apart; ++j) {
                double d2 = 0.0;
                const double e[3] = {a, b, c};
                for (int k = 0; k < 3; ++k) {
                    double d = all[i][k] - all[j][k];
                    d -= std::round(d);
                    d2 += d * d * e[k] * e[k];
                }
                if (d2 < 1.3 * 1.3) apart = false;
            }
        }
        if (apart) s.atoms.push_back(x);
    }
    return s;
}

inline double stl2(const Structure& s, const Vec3i& h) {
    if (s.hexagonal) {
        return (4.0 * (h(1) * h(1) + h(2) * h(2) + h(1) * h(2)) / (3.0 * s.a * s.a) + h(3) * h(3) / (s.c * s.c)) / 4.0;
    }
    return (h(1) * h(1) / (s.a * s.a) + h(2) * h(2) / (s.b * s.b) + h(3) * h(3) / (s.c * s.c)) / 4.0;
}

// F(h) = sum over atoms and operations of f exp(2 pi i h.(R x + t)), f = 6 exp(-(B + 2) s^2).
inline cd factor(const Structure& s, const Vec3i& h) {
    const double f = 6.0 * std::exp(-(s.B + 2.0) * stl2(s, h));
    cd sum = 0.0;
    for (const auto& x : s.atoms) {
        for (const SymmetryOperation& op : s.ops.ops) {
            double t = 0.0;
            for (int i = 1; i <= 3; ++i) {
                double y = op.t(i);
                for (int j = 1; j <= 3; ++j) y += op.R(i, j) * x[static_cast<std::size_t>(j - 1)];
                t += h(i) * y;
            }
            sum += f * std::polar(1.0, kTwoPi * t);
        }
    }
    return sum;
}

// The unique reflections to d_min (one of each set of equivalents and Friedel mates, the absent
// ones left out) with F, and the true phases beside them.
struct Data {
    std::vector<UniqueReflection> reflections;
    std::vector<double> phases;
};

inline Data calculated_data(const Structure& s, double d_min) {
    Data d;
    const double widen = s.hexagonal ? 1.2 : 1.0;  // a* of a hexagonal cell is 2 / (a root 3)
    const int H = static_cast<int>(widen * s.a / d_min), K = static_cast<int>(widen * s.b / d_min),
              L = static_cast<int>(s.c / d_min);
    std::map<std::tuple<int, int, int>, bool> seen;
    for (int h = -H; h <= H; ++h) {
        for (int k = -K; k <= K; ++k) {
            for (int l = -L; l <= L; ++l) {
                const Vec3i v{h, k, l};
                if (!in_half_sphere(v) || stl2(s, v) > 0.25 / (d_min * d_min)) continue;
                if (seen.count({h, k, l})) continue;
                bool absent = false;
                for (const SymmetryOperation& op : s.ops.ops) {
                    const Vec3i e = equivalent_index(v, op.R);
                    seen[{e(1), e(2), e(3)}] = true;
                    seen[{-e(1), -e(2), -e(3)}] = true;
                    if (e(1) == h && e(2) == k && e(3) == l) {
                        const double t = h * op.t(1) + k * op.t(2) + l * op.t(3);
                        if (std::fabs(t - std::round(t)) > 1e-6) absent = true;
                    }
                }
                if (absent) continue;
                const cd f = factor(s, v);
                UniqueReflection r;
                r.h = v;
                r.F = static_cast<float>(std::abs(f));
                r.STL2 = static_cast<float>(stl2(s, v));
                d.reflections.push_back(r);
                d.phases.push_back(std::arg(f));
            }
        }
    }
    return d;
}

// The weighted mean phase error (degrees, weights E^2) of `phases` against the true ones after a
// change of origin s (fractions of the edges) and of hand.
inline double phase_error_at(const Data& d, const std::vector<double>& phases, const std::array<double, 3>& s, int hand) {
    double sum = 0.0, w = 0.0;
    for (std::size_t u = 0; u < d.reflections.size(); ++u) {
        const Vec3i& h = d.reflections[u].h;
        const double shift = kTwoPi * (h(1) * s[0] + h(2) * s[1] + h(3) * s[2]);
        const double e = std::remainder(hand * phases[u] - d.phases[u] - shift, kTwoPi);
        const double weight = d.reflections[u].E * d.reflections[u].E;
        sum += weight * std::fabs(e);
        w += weight;
    }
    return sum / w * 180.0 / M_PI;
}

// The least of that error over the changes of origin given (each axis: its permitted steps, 0
// for an axis along which any origin is permitted) and over both hands when `hands`. The free
// axes are searched by the synthesis of E^2 exp(i (phase - true phase)) and a finer look around
// its top.
inline double phase_error(const Data& d, const std::vector<double>& phases, const std::array<int, 3>& steps, bool hands) {
    double best = 1e9;
    Vec3i HMAX{0, 0, 0};
    for (const UniqueReflection& r : d.reflections) {
        for (int j = 1; j <= 3; ++j) HMAX(j) = std::max(HMAX(j), std::abs(r.h(j)));
    }
    Vec3i fine;
    for (int j = 1; j <= 3; ++j) fine(j) = 2 * HMAX(j);
    DensityGrid g = density_grid(fine);
    g.LMAX = HMAX(3);
    auto count = [](int n) { return n == 0 ? 1 : n; };
    for (int hand : {1, -1}) {
        if (hand < 0 && !hands) continue;
        for (int i = 0; i < count(steps[0]); ++i) {
            for (int j = 0; j < count(steps[1]); ++j) {
                for (int k = 0; k < count(steps[2]); ++k) {
                    const int at[3] = {i, j, k};
                    std::array<double, 3> s{};
                    for (int e = 0; e < 3; ++e) {
                        if (steps[static_cast<std::size_t>(e)] != 0) s[static_cast<std::size_t>(e)] = static_cast<double>(at[e]) / steps[static_cast<std::size_t>(e)];
                    }
                    const bool any_free = steps[0] == 0 || steps[1] == 0 || steps[2] == 0;
                    if (any_free) {
                        // the free axes: the top of the synthesis of E^2 exp(i (hand phase - true phase - fixed shift))
                        HArray<float, 1> a(g.points());
                        for (std::size_t u = 0; u < d.reflections.size(); ++u) {
                            Vec3i h = d.reflections[u].h;
                            const double fixed = kTwoPi * (h(1) * s[0] + h(2) * s[1] + h(3) * s[2]);
                            for (int e = 1; e <= 3; ++e) {
                                if (steps[static_cast<std::size_t>(e - 1)] != 0) h(e) = 0;
                            }
                            const double E = d.reflections[u].E;
                            if (h(1) != 0 || h(2) != 0 || h(3) != 0) {
                                put_factor(g, a.flat(), h, std::polar(E * E, hand * phases[u] - d.phases[u] - fixed), Placing::add);
                            }
                        }
                        synthesise(g, a.flat());
                        int top = 1;
                        for (int p = 1; p <= g.points(); ++p) {
                            if (a(p) > a(top)) top = p;
                        }
                        const int z = (top - 1) % g.NZ, x = ((top - 1) / g.NZ) % g.NX, y = (top - 1) / (g.NZ * g.NX);
                        const double found[3] = {static_cast<double>(x) / g.NX, static_cast<double>(y) / g.NY,
                                                 static_cast<double>(z) / g.NZ};
                        for (int e = 0; e < 3; ++e) {
                            if (steps[static_cast<std::size_t>(e)] == 0) s[static_cast<std::size_t>(e)] = found[e];
                        }
                    }
                    // a finer look around the top of the free axes: quarter steps each way
                    const int n[3] = {g.NX, g.NY, g.NZ};
                    for (int dx = -2; dx <= 2; ++dx) {
                        for (int dy = -2; dy <= 2; ++dy) {
                            for (int dz = -2; dz <= 2; ++dz) {
                                const int dd[3] = {dx, dy, dz};
                                std::array<double, 3> t = s;
                                bool used = true;
                                for (int e = 0; e < 3; ++e) {
                                    if (steps[static_cast<std::size_t>(e)] != 0) {
                                        used = used && dd[e] == 0;
                                    } else {
                                        t[static_cast<std::size_t>(e)] += 0.25 * dd[e] / n[e];
                                    }
                                }
                                if (used) best = std::min(best, phase_error_at(d, phases, t, hand));
                            }
                        }
                    }
                }
            }
        }
    }
    return best;
}

}  // namespace tormex::test::flip
