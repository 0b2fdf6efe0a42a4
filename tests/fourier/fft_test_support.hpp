// What the transform tests share: an interleaved complex work area handed over twice as the map
// computation does, dimension records, the directly summed transform and FFTW's.
#pragma once

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex::test {

using Dim = FArray<int32_t, 5>;

inline Dim record(int32_t d1, int32_t d2, int32_t d3, int32_t d4, int32_t d5) { return Dim{d1, d2, d3, d4, d5}; }

// NSIZE + 1 words: X is words 1..NSIZE, Y words 2..NSIZE + 1, as the map computation passes them.
struct Interleaved {
    HArray<float, 1> words;
    int32_t NSIZE;
    explicit Interleaved(int32_t nsize) : words(nsize + 1), NSIZE(nsize) {}
    FSpan<float> X() { return words.flat().sub(1, NSIZE); }
    FSpan<float> Y() { return words.flat().sub(2, NSIZE); }
    // Point n of the line starting at word s (both counted as the record counts them).
    std::complex<float> point(int32_t s, int32_t n, int32_t sep) {
        const int32_t w = s + n * sep;
        return {words(w), words(w + 1)};
    }
    void set(int32_t s, int32_t n, int32_t sep, std::complex<float> v) {
        const int32_t w = s + n * sep;
        words(w) = v.real();
        words(w + 1) = v.imag();
    }
};

// Lengths up to nmax whose prime factors are 2, 3 and 5.
inline std::vector<int32_t> lengths_235(int32_t nmax) {
    std::vector<int32_t> out;
    for (int32_t n = 1; n <= nmax; ++n) {
        int32_t m = n;
        for (int32_t p : {2, 3, 5}) {
            while (m % p == 0) m /= p;
        }
        if (m == 1) out.push_back(n);
    }
    return out;
}

// The largest relative error (2-norm of the difference over that of the reference) the transform
// may leave on a line of N points (2, 3 and 5 its only prime factors), by the largest of them. About 2.5 times the largest
// measured against FFTW's single-precision transform with the radix constants rounded to the
// nearest float, for every N up to 256 in every layout and direction, complex and Hermitian:
// 1.8e-7 for powers of 2, 1.9e-7 with a factor 3, 2.2e-7 with a factor 5. A radix constant
// written to five or six decimals (3e-5 off) puts a factor-3 or factor-5 length near 1e-4.
inline int32_t largest_factor(int32_t n) { return n % 5 == 0 ? 5 : n % 3 == 0 ? 3 : 2; }
inline double transform_tolerance(int32_t n) { return largest_factor(n) == 5 ? 6e-7 : 5e-7; }

// The transform with the negative exponent, summed directly in double precision.
inline std::vector<std::complex<double>> direct_dft(const std::vector<std::complex<float>>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> f(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> s = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            const double a = -2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
            s += std::complex<double>(x[j]) * std::complex<double>(std::cos(a), std::sin(a));
        }
        f[k] = s;
    }
    return f;
}

// FFTW's single-precision transform of one line; sign FFTW_FORWARD is the negative exponent.
inline std::vector<std::complex<float>> fftw_line(const std::vector<std::complex<float>>& x, int sign) {
    const int n = static_cast<int>(x.size());
    std::vector<std::complex<float>> in(x), out(x.size());
    fftwf_plan plan = fftwf_plan_dft_1d(n, reinterpret_cast<fftwf_complex*>(in.data()),
                                        reinterpret_cast<fftwf_complex*>(out.data()), sign, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);
    return out;
}

// Relative error of a transformed line: the 2-norm of the difference over the 2-norm of the
// reference (the usual measure of a transform's accuracy), and the largest difference over the
// largest magnitude of the reference (the stricter one, for the tables).
struct LineError {
    double norm = 0.0;
    double peak = 0.0;
};
template <class A, class B>
LineError relative_error(const std::vector<A>& got, const std::vector<B>& want) {
    double diff2 = 0.0, ref2 = 0.0, diff_max = 0.0, ref_max = 0.0;
    for (std::size_t k = 0; k < want.size(); ++k) {
        const double d = std::abs(std::complex<double>(got[k]) - std::complex<double>(want[k]));
        const double r = std::abs(std::complex<double>(want[k]));
        diff2 += d * d;
        ref2 += r * r;
        diff_max = std::max(diff_max, d);
        ref_max = std::max(ref_max, r);
    }
    LineError e;
    e.norm = ref2 > 0.0 ? std::sqrt(diff2 / ref2) : std::sqrt(diff2);
    e.peak = ref_max > 0.0 ? diff_max / ref_max : diff_max;
    return e;
}

}  // namespace tormex::test
