// The transforms of the charge flipping's grid beside the direct sums: the synthesis of a random
// set of factors (the l = 0 plane complete and Hermitian) against rho(x) = sum F(h) exp(-2 pi i h.x)
// over the whole sphere, the analysis of a random density against F(h) = sum rho(x)
// exp(+2 pi i h.x), on grids whose lengths have the factors 2, 3 and 5, and the grid choice.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "ab_initio/density_transform.hpp"

namespace tormex::density_transform_test {
namespace {

using cd = std::complex<double>;
constexpr double kTwoPi = 6.28318530717958647692;

struct Factors {
    DensityGrid g;
    std::vector<cd> f;  // by (h, k, l) over the full box of the grid's indices, l from -LMAX
    int hx, ky;
    cd& at(int h, int k, int l) {
        return f[static_cast<std::size_t>(((l + g.LMAX) * (2 * ky + 1) + (k + ky)) * (2 * hx + 1) + (h + hx))];
    }
};

// Random factors of a real density: F(-h) = conj F(h), F(000) real, |h| within the grid.
Factors random_factors(const DensityGrid& g, unsigned seed) {
    Factors F{g, {}, (g.NX - 1) / 2, (g.NY - 1) / 2};
    F.f.assign(static_cast<std::size_t>((2 * F.hx + 1) * (2 * F.ky + 1) * (2 * g.LMAX + 1)), 0.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int l = -g.LMAX; l <= g.LMAX; ++l) {
        for (int k = -F.ky; k <= F.ky; ++k) {
            for (int h = -F.hx; h <= F.hx; ++h) {
                const bool first = l > 0 || (l == 0 && (h > 0 || (h == 0 && k >= 0)));
                if (!first) continue;
                const cd v = (h == 0 && k == 0 && l == 0) ? cd(u(rng), 0.0) : cd(u(rng), u(rng));
                F.at(h, k, l) = v;
                F.at(-h, -k, -l) = std::conj(v);
            }
        }
    }
    return F;
}

void put(const Factors& F, std::vector<float>& a) {
    const DensityGrid& g = F.g;
    a.assign(static_cast<std::size_t>(g.points()), 0.0f);
    Factors& f = const_cast<Factors&>(F);
    for (int l = 0; l <= g.LMAX; ++l) {
        for (int k = -F.ky; k <= F.ky; ++k) {
            for (int h = -F.hx; h <= F.hx; ++h) {
                const int w = g.factor_word(h, k, l);
                a[static_cast<std::size_t>(w - 1)] = static_cast<float>(f.at(h, k, l).real());
                a[static_cast<std::size_t>(w)] = static_cast<float>(f.at(h, k, l).imag());
            }
        }
    }
}

double direct_density(Factors& F, int x, int y, int z) {
    const DensityGrid& g = F.g;
    cd s = 0.0;
    for (int l = -g.LMAX; l <= g.LMAX; ++l) {
        for (int k = -F.ky; k <= F.ky; ++k) {
            for (int h = -F.hx; h <= F.hx; ++h) {
                const double t = static_cast<double>(h) * x / g.NX + static_cast<double>(k) * y / g.NY +
                                 static_cast<double>(l) * z / g.NZ;
                s += F.at(h, k, l) * std::polar(1.0, -kTwoPi * t);
            }
        }
    }
    return s.real();
}

class DensityTransform : public ::testing::TestWithParam<DensityGrid> {};

TEST_P(DensityTransform, SynthesisIsTheDirectSum) {
    const DensityGrid g = GetParam();
    Factors F = random_factors(g, 7u);
    std::vector<float> a;
    put(F, a);
    synthesise(g, FSpan<float>(a.data(), static_cast<int>(a.size())));
    double worst = 0.0, largest = 0.0;
    for (int y = 0; y < g.NY; ++y) {
        for (int x = 0; x < g.NX; ++x) {
            for (int z = 0; z < g.NZ; ++z) {
                const double d = direct_density(F, x, y, z);
                largest = std::max(largest, std::fabs(d));
                worst = std::max(worst, std::fabs(d - a[static_cast<std::size_t>(g.point_word(x, y, z) - 1)]));
            }
        }
    }
    EXPECT_LT(worst, 2e-6 * largest * std::sqrt(static_cast<double>(g.points()))) << "largest " << largest;
}

TEST_P(DensityTransform, AnalysisIsTheDirectSum) {
    const DensityGrid g = GetParam();
    std::vector<float> a(static_cast<std::size_t>(g.points()));
    std::mt19937 rng(11u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (float& v : a) v = u(rng);
    const std::vector<float> rho = a;
    analyse(g, FSpan<float>(a.data(), static_cast<int>(a.size())));
    double worst = 0.0;
    for (int l = 0; l <= g.LMAX; ++l) {
        for (int k = -(g.NY - 1) / 2; k <= (g.NY - 1) / 2; ++k) {
            for (int h = -(g.NX - 1) / 2; h <= (g.NX - 1) / 2; ++h) {
                cd s = 0.0;
                for (int y = 0; y < g.NY; ++y) {
                    for (int x = 0; x < g.NX; ++x) {
                        for (int z = 0; z < g.NZ; ++z) {
                            const double t = static_cast<double>(h) * x / g.NX + static_cast<double>(k) * y / g.NY +
                                             static_cast<double>(l) * z / g.NZ;
                            s += static_cast<double>(rho[static_cast<std::size_t>(g.point_word(x, y, z) - 1)]) *
                                 std::polar(1.0, kTwoPi * t);
                        }
                    }
                }
                const int w = g.factor_word(h, k, l);
                const cd got(a[static_cast<std::size_t>(w - 1)], a[static_cast<std::size_t>(w)]);
                worst = std::max(worst, std::abs(got - s));
            }
        }
    }
    EXPECT_LT(worst, 2e-6 * g.points());
}

// Grids with lengths of the factors 2, 3 and 5 in turn on each axis, and LMAX = NZ/2 - 1.
INSTANTIATE_TEST_SUITE_P(Grids, DensityTransform,
                         ::testing::Values(DensityGrid{6, 10, 8, 3}, DensityGrid{10, 4, 12, 5}, DensityGrid{8, 9, 6, 2},
                                           DensityGrid{5, 6, 10, 3}));

TEST(DensityTransform, GridHoldsTheIndicesOnLengthsOfTwoThreeAndFive) {
    EXPECT_EQ(transform_length(1), 2);
    EXPECT_EQ(transform_length(21), 24);
    EXPECT_EQ(transform_length(49), 50);
    EXPECT_EQ(transform_length(95), 96);
    EXPECT_EQ(transform_length(13), 16);
    EXPECT_EQ(transform_length(27), 30);
    const DensityGrid g = density_grid(Vec3i{10, 11, 15});
    EXPECT_EQ(g.NX, 24);
    EXPECT_EQ(g.NY, 24);
    EXPECT_EQ(g.NZ, 32);
    EXPECT_EQ(g.LMAX, 15);
}

}  // namespace
}  // namespace tormex::density_transform_test
