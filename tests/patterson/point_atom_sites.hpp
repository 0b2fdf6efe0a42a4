// Heavy-atom sites of a known structure for the image-search tests: the stored Patterson map of
// point atoms at those sites, the symmetry images of a site, and the test whether a found set of
// positions is the structure (up to one permitted origin shift, each atom any of its images).
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/stored_map_fixtures.hpp"

namespace tormex::test::holva {

// R Y + t of every stored operator, each followed by its negative in a centrosymmetric group.
inline std::vector<Vec3f> symmetry_images(const Vec3f& Y) {
    std::vector<Vec3f> out;
    for (int m = 1; m <= CRYSA.NSYMM; ++m) {
        Vec3f p;
        for (int r = 1; r <= 3; ++r) {
            float s = CRYSA.TSYMM(r, m);
            for (int c = 1; c <= 3; ++c) s += static_cast<float>(CRYSA.IRSYMM(r, c, m)) * Y(c);
            p(r) = s;
        }
        out.push_back(p);
        if (CRYSA.ICENT == 2) out.push_back(Vec3f{-p(1), -p(2), -p(3)});
    }
    return out;
}

// The run's stored map (N^3 grid, Patterson code KLAUE): every vector between the cell images of
// the atoms as a Gaussian peak of width sigma (A) on the zero level, of height h times the weights
// of its two atoms (1 for atoms past the weights given).
inline void store_point_atom_map(const std::vector<Vec3f>& atoms, int N, int KLAUE,
                                 const std::vector<double>& weights = {}, double h = 40.0, double sigma = 0.5) {
    std::vector<std::pair<Vec3f, double>> cell;
    for (std::size_t k = 0; k < atoms.size(); ++k)
        for (const Vec3f& p : symmetry_images(atoms[k])) cell.emplace_back(p, k < weights.size() ? weights[k] : 1.0);
    std::vector<std::pair<Vec3f, double>> vectors;
    for (const auto& [p, wp] : cell)
        for (const auto& [q, wq] : cell) vectors.emplace_back(Vec3f{p(1) - q(1), p(2) - q(2), p(3) - q(3)}, wp * wq);
    store_map(N, KLAUE, [&](double x, double y, double z) {
        double sum = kStoredZeroLevel;
        const double at[3] = {x, y, z};
        for (const auto& [v, w] : vectors) {
            double d2 = 0.0;
            for (int i = 0; i < 3; ++i) {
                double d = at[i] - v(i + 1);
                d -= std::floor(d + 0.5);
                d *= CRYSA.CELL(i + 1);
                d2 += d * d;
            }
            if (d2 < 25.0) sum += h * w * std::exp(-d2 / (2 * sigma * sigma));
        }
        return static_cast<float>(sum);
    });
}

// Distance (A, orthogonal cell) from p to the nearest image of site x moved by the shift o.
inline double distance_to_image(const float* p, const Vec3f& x, const float* o) {
    double best = std::numeric_limits<double>::infinity();
    for (const Vec3f& img : symmetry_images(x)) {
        double q = 0.0;
        for (int i = 1; i <= 3; ++i) {
            double d = static_cast<double>(p[i - 1]) - (img(i) + o[i - 1]);
            d -= std::nearbyint(d);
            d *= CRYSA.CELL(i);
            q += d * d;
        }
        best = std::min(best, std::sqrt(q));
    }
    return best;
}

// The largest distance of the positions (x, y, z at stride 4 from at) to the sites, atom k to site
// k, under the best of the permitted origin shifts of ORIGNS: small when the positions are the
// structure seen from one origin.
inline double worst_site_distance(const float* at, const std::vector<Vec3f>& sites) {
    double best = std::numeric_limits<double>::infinity();
    for (int o = 1; o <= std::max(1, ORIGNS.NOR); ++o) {
        const float shift[3] = {ORIGNS.ORIG(1, o), ORIGNS.ORIG(2, o), ORIGNS.ORIG(3, o)};
        double worst = 0.0;
        for (std::size_t k = 0; k < sites.size(); ++k) worst = std::max(worst, distance_to_image(at + 4 * k, sites[k], shift));
        best = std::min(best, worst);
    }
    return best;
}

}  // namespace tormex::test::holva
