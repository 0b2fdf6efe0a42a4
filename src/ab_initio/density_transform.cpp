#include "ab_initio/density_transform.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "fourier/fft_complex.hpp"
#include "fourier/fft_hermitian.hpp"

namespace tormex {

namespace {

// The two views of an interleaved complex array as the transform takes them: real parts from
// word 1, imaginary parts from word 2. Handed over exchanged, the transform's negative exponent
// becomes the positive one (it then works on i conj(z) and gives i conj of the transform with the
// opposite sign, which the exchanged views read back as that transform).
struct ComplexViews {
    FSpan<float> re, im;
    int32_t NSIZE;
};
ComplexViews complex_views(FSpan<float> a) {
    const int32_t n = a.size();
    return {a.sub(1, n - 1), a.sub(2, n - 1), n - 1};
}

enum class Sign { negative, positive };

void lines(FSpan<float> a, int32_t N, const FArray<int32_t, 5>& D, Sign sign) {
    const ComplexViews v = complex_views(a);
    if (sign == Sign::negative) {
        CMPLFT(v.re, v.im, v.NSIZE, N, D);
    } else {
        CMPLFT(v.im, v.re, v.NSIZE, N, D);
    }
}

// The lines along y: every word pair of a section starts one.
void y_lines(const DensityGrid& g, FSpan<float> a, Sign sign) {
    const int32_t D1 = g.points(), section = g.NX * g.NZ;
    lines(a, g.NY, {D1, section, D1, section, 2}, sign);
}

// The lines along x of l = 0 .. LMAX in every section.
void x_lines(const DensityGrid& g, FSpan<float> a, Sign sign) {
    const int32_t D1 = g.points();
    lines(a, g.NX, {D1, g.NZ, g.NX * g.NZ, 2 * (g.LMAX + 1), 2}, sign);
}

// The real lines along z (NZ = 2N points) into their halves X(0 .. N - 1), X(N) dropped: the pairs
// z(n) = x(2n) + i x(2n + 1) are transformed as N complex points, Z = sum z(n) exp(+2 pi i n k / N),
// and each half is taken apart, X(k) = E(k) + w^k O(k) with E(k) = (Z(k) + conj Z(N - k)) / 2,
// O(k) = (Z(k) - conj Z(N - k)) / 2i and w = exp(i pi / N).
void z_halves(const DensityGrid& g, FSpan<float> a) {
    const int32_t N = g.NZ / 2, D1 = g.points();
    lines(a, N, {D1, 2, D1, D1, g.NZ}, Sign::positive);
    std::vector<float> wr(static_cast<std::size_t>(N) / 2 + 1), wi(wr.size());
    for (std::size_t k = 0; k < wr.size(); ++k) {
        const double t = M_PI * static_cast<double>(k) / N;
        wr[k] = static_cast<float>(std::cos(t));
        wi[k] = static_cast<float>(std::sin(t));
    }
    require(D1 == a.size() && g.NZ % 2 == 0, "z_halves", "a grid of " + std::to_string(D1) + " points");
    float* const all = a.data();
    for (int32_t line = 0; line < g.NX * g.NY; ++line) {
        float* const z = all + static_cast<std::ptrdiff_t>(line) * g.NZ;
        // k = 0: E = Re Z(0), O = Im Z(0); X(0) = E + O (X(N) = E - O is dropped).
        z[0] = z[0] + z[1];
        z[1] = 0.0f;
        for (int32_t k = 1; 2 * k <= N; ++k) {
            const int32_t m = N - k;
            const float zr = z[2 * k], zi = z[2 * k + 1], mr = z[2 * m], mi = z[2 * m + 1];
            const float er = 0.5f * (zr + mr), ei = 0.5f * (zi - mi);
            // O = (Z(k) - conj Z(m)) / 2i
            const float orr = 0.5f * (zi + mi), oi = -0.5f * (zr - mr);
            const float c = wr[static_cast<std::size_t>(k)], s = wi[static_cast<std::size_t>(k)];
            const float tr = c * orr - s * oi, ti = c * oi + s * orr;
            z[2 * k] = er + tr;
            z[2 * k + 1] = ei + ti;
            if (m != k) {
                // X(N - k) = conj(E(k) - w^k O(k))
                z[2 * m] = er - tr;
                z[2 * m + 1] = -(ei - ti);
            }
        }
    }
}

}  // namespace

void put_factor(const DensityGrid& g, FSpan<float> a, const Vec3i& h, std::complex<double> v, Placing how) {
    auto put = [&](const Vec3i& k, std::complex<double> x) {
        const int32_t w = g.factor_word(k(1), k(2), k(3));
        if (how == Placing::add) {
            a(w) += static_cast<float>(x.real());
            a(w + 1) += static_cast<float>(x.imag());
        } else {
            a(w) = static_cast<float>(x.real());
            a(w + 1) = static_cast<float>(x.imag());
        }
    };
    const Vec3i m{-h(1), -h(2), -h(3)};
    if (h(3) > 0) {
        put(h, v);
    } else if (h(3) < 0) {
        put(m, std::conj(v));
    } else {
        put(h, v);
        put(m, std::conj(v));
    }
}

int32_t transform_length(int32_t n) {
    for (int32_t m = n < 2 ? 2 : n;; ++m) {
        if (m % 2 != 0) continue;
        int32_t r = m;
        for (int32_t p : {2, 3, 5}) {
            while (r % p == 0) r /= p;
        }
        if (r == 1) return m;
    }
}

DensityGrid density_grid(const Vec3i& HMAX) {
    DensityGrid g;
    g.NX = transform_length(2 * HMAX(1) + 1);
    g.NY = transform_length(2 * HMAX(2) + 1);
    g.NZ = transform_length(2 * HMAX(3) + 2);
    g.LMAX = HMAX(3);
    return g;
}

void synthesise(const DensityGrid& g, FSpan<float> a) {
    require(a.size() == g.points() && g.NZ % 2 == 0 && 2 * g.LMAX < g.NZ, "synthesise",
            "factors of l up to " + std::to_string(g.LMAX) + " on " + std::to_string(g.NZ) + " points along z");
    y_lines(g, a, Sign::negative);
    x_lines(g, a, Sign::negative);
    const ComplexViews v = complex_views(a);
    const int32_t D1 = g.points();
    HERMFT(v.re, v.im, v.NSIZE, g.NZ / 2, FArray<int32_t, 5>{D1, 2, D1, D1, g.NZ});
}

void analyse(const DensityGrid& g, FSpan<float> a) {
    require(a.size() == g.points() && g.NZ % 2 == 0 && 2 * g.LMAX < g.NZ, "analyse",
            "factors of l up to " + std::to_string(g.LMAX) + " on " + std::to_string(g.NZ) + " points along z");
    z_halves(g, a);
    x_lines(g, a, Sign::positive);
    y_lines(g, a, Sign::positive);
}

}  // namespace tormex
