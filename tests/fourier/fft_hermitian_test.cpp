// The transform of Hermitian-symmetric data: its edge cases, FFTW's complex-to-real transform of
// the conjugated coefficients for every half-length up to 128, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fft_test_support.hpp"
#include "fourier/fft_hermitian.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::fft_hermitian_test {
namespace {

using cd = std::complex<double>;

// Columns of NZ = 2N words, one after the other, as the map computation hands them over:
// F(0) and F(N) in the first two words, then F(1) .. F(N-1) as (real, imaginary) pairs.
struct Columns {
    int32_t N, count, T;
    test::Interleaved w;
    Columns(int32_t n, int32_t c) : N(n), count(c), T(2 * n * c), w(2 * n * c) {}
    test::Dim D() const { return test::record(T, 2, T, T, 2 * N); }
    int32_t start(int32_t c) const { return 1 + c * 2 * N; }
    void run() { HERMFT(w.X(), w.Y(), T, N, D()); }
    // F(h) of column c for h = 0..N, from what is stored
    std::vector<cd> coefficients(int32_t c) {
        std::vector<cd> f(static_cast<std::size_t>(N + 1));
        f[0] = w.words(start(c));
        f[static_cast<std::size_t>(N)] = w.words(start(c) + 1);
        for (int32_t k = 1; k < N; ++k) f[static_cast<std::size_t>(k)] = cd(w.point(start(c), k, 2));
        return f;
    }
    std::vector<double> values(int32_t c) {
        std::vector<double> v;
        for (int32_t m = 0; m < 2 * N; ++m) v.push_back(w.words(start(c) + m));
        return v;
    }
};

// x(m) = sum over h = 0..2N-1 of F(h) exp(-2 pi i h m / 2N), with F(2N - h) = conj F(h).
std::vector<double> direct_hermitian(const std::vector<cd>& f) {
    const int32_t n = static_cast<int32_t>(f.size()) - 1;
    std::vector<double> x(static_cast<std::size_t>(2 * n));
    for (int32_t m = 0; m < 2 * n; ++m) {
        cd s = 0.0;
        for (int32_t h = 0; h < 2 * n; ++h) {
            const cd fh = h <= n ? f[static_cast<std::size_t>(h)] : std::conj(f[static_cast<std::size_t>(2 * n - h)]);
            const double a = -M_PI * static_cast<double>((h * m) % (2 * n)) / n;
            s += fh * cd(std::cos(a), std::sin(a));
        }
        x[static_cast<std::size_t>(m)] = s.real();
    }
    return x;
}

double max_abs_diff(const std::vector<double>& a, const std::vector<double>& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

TEST(Hermft, EdgeCases) {
    // N = 1: only point 0, F(0) + F(1) and F(0) - F(1), no complex transform
    Columns one(1, 3);
    for (int32_t c = 0; c < 3; ++c) {
        one.w.words(one.start(c)) = 2.5f + static_cast<float>(c);
        one.w.words(one.start(c) + 1) = 0.75f;
    }
    one.run();
    for (int32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(one.w.words(one.start(c)), 3.25f + static_cast<float>(c));
        EXPECT_EQ(one.w.words(one.start(c) + 1), 1.75f + static_cast<float>(c));
    }

    for (int32_t n : {2, 3, 4, 5, 6, 8, 15, 16, 30, 45, 60}) {
        // F(0) = 1 gives 1 everywhere, F(N) = 1 gives +1, -1, ...: unscaled
        Columns c(n, 2);
        c.w.words(c.start(0)) = 1.0f;
        c.w.words(c.start(1) + 1) = 1.0f;
        c.run();
        for (int32_t m = 0; m < 2 * n; ++m) {
            EXPECT_NEAR(c.w.words(c.start(0) + m), 1.0, test::transform_tolerance(n)) << n << " " << m;
            EXPECT_NEAR(c.w.words(c.start(1) + m), m % 2 == 0 ? 1.0 : -1.0, test::transform_tolerance(n)) << n << " " << m;
        }
        // the middle pair of an even N (its own partner) and every pair of an odd N: one
        // coefficient at a time against the direct sum
        for (int32_t k = 1; k < n; ++k) {
            Columns p(n, 1);
            p.w.set(p.start(0), k, 2, {0.6f, -0.8f});
            const std::vector<cd> f = p.coefficients(0);
            p.run();
            EXPECT_LT(max_abs_diff(p.values(0), direct_hermitian(f)), test::transform_tolerance(n) * 2 * n)
                << "N " << n << " k " << k;
        }
    }
}

// The columns of the map computation (points side by side in one interleaved array) and the same
// columns in two arrays go through different walks; every value must come out the same, bit for
// bit, for every half-length and for columns that go four at a time and one by one.
TEST(Hermft, SameBitsWhateverTheLayout) {
    for (int32_t n : test::lengths_235(128)) {
        Columns c(n, 6);
        std::mt19937 rng(static_cast<uint32_t>(n) * 29u);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int32_t i = 1; i <= c.T + 1; ++i) c.w.words(i) = u(rng);
        // exact zeros of both signs, as conjugated coefficients of amplitude zero leave them
        c.w.words(c.start(1) + 2) = -0.0f;
        c.w.words(c.start(2) + 3) = 0.0f;
        const int32_t T = n * c.count;
        HArray<float, 1> X(T), Y(T);
        for (int32_t i = 1; i <= T; ++i) {
            X(i) = c.w.words(2 * i - 1);
            Y(i) = c.w.words(2 * i);
        }
        c.run();
        HERMFT(X, Y, T, n, test::record(T, 1, T, T, n));
        bool same = true;
        for (int32_t i = 1; i <= T && same; ++i) {
            same = std::memcmp(&X(i), &c.w.words(2 * i - 1), sizeof(float)) == 0 &&
                   std::memcmp(&Y(i), &c.w.words(2 * i), sizeof(float)) == 0;
        }
        EXPECT_TRUE(same) << "half-length " << n;
    }
}

TEST(Hermft, AgainstFftwComplexToRealOfTheConjugate) {
    std::string table = "     N   2N  relative error (2-norm / peak)\n";
    double largest = 0.0, largest_peak = 0.0;
    int32_t at = 0;
    for (int32_t n : test::lengths_235(128)) {
        Columns c(n, 5);  // four columns go together, one alone
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int32_t i = 1; i <= c.T + 1; ++i) c.w.words(i) = u(rng);
        std::vector<std::vector<cd>> f;
        for (int32_t k = 0; k < c.count; ++k) f.push_back(c.coefficients(k));
        c.run();
        test::LineError worst;
        for (int32_t k = 0; k < c.count; ++k) {
            // FFTW's complex-to-real transform has the positive exponent: conjugated input
            std::vector<fftwf_complex> in(static_cast<std::size_t>(n + 1));
            std::vector<float> out(static_cast<std::size_t>(2 * n));
            for (int32_t h = 0; h <= n; ++h) {
                in[static_cast<std::size_t>(h)][0] = static_cast<float>(f[static_cast<std::size_t>(k)][static_cast<std::size_t>(h)].real());
                in[static_cast<std::size_t>(h)][1] = -static_cast<float>(f[static_cast<std::size_t>(k)][static_cast<std::size_t>(h)].imag());
            }
            fftwf_plan plan = fftwf_plan_dft_c2r_1d(2 * n, in.data(), out.data(), FFTW_ESTIMATE);
            fftwf_execute(plan);
            fftwf_destroy_plan(plan);
            const std::vector<double> got = c.values(k);
            const test::LineError e = test::relative_error(got, std::vector<double>(out.begin(), out.end()));
            worst.norm = std::max(worst.norm, e.norm);
            worst.peak = std::max(worst.peak, e.peak);
        }
        char row[96];
        std::snprintf(row, sizeof row, "%6d %4d  %8.2e/%8.2e\n", n, 2 * n, worst.norm, worst.peak);
        table += row;
        EXPECT_LE(worst.norm, test::transform_tolerance(n)) << "half-length " << n;
        if (worst.norm > largest) {
            largest = worst.norm;
            at = n;
        }
        largest_peak = std::max(largest_peak, worst.peak);
    }
    std::printf("%s largest relative error %.3e at N = %d (peak measure up to %.3e)\n", table.c_str(), largest, at,
                largest_peak);
}

// No points, or lines that cannot be walked: refused before any word changes (the pairs of the
// first step would otherwise have been formed already).
TEST(Hermft, RefusedBeforeAnyPointChanges) {
    struct Case {
        const char* what;
        int32_t N;
        test::Dim D;
        const char* message;
    };
    const Case cases[] = {
        {"no points", 0, test::record(24, 2, 24, 24, 8), " Hermitian transform of no points"},
        {"columns past the work area", 4, test::record(32, 2, 32, 32, 8), " FFT lines beyond the work area"},
        {"line step 0", 4, test::record(24, 2, 24, 24, 0), " FFT dimension record with a step below 1"},
    };
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::Interleaved w(24);
        for (int32_t i = 1; i <= 25; ++i) w.words(i) = static_cast<float>(i);
        const std::vector<float> before(w.words.data(), w.words.data() + 25);
        const int status = run_program([&] {
            WR24();
            SYSTB.PROGNM = "VOZO";
            HERMFT(w.X(), w.Y(), 24, c.N, c.D);
        });
        EXPECT_EQ(status, kExitErrorStop) << c.what;
        const std::vector<std::string> report = test::read_lines(dir.path() / "qmstop");
        EXPECT_NE(std::find(report.begin(), report.end(), std::string(" ERROR : ") + c.message), report.end()) << c.what;
        EXPECT_NE(std::find(report.begin(), report.end(), " ERROR STOP IN VOZO" + std::string(21, ' ') + "MODULE HERMFT"),
                  report.end())
            << c.what;
        EXPECT_EQ(std::vector<float>(w.words.data(), w.words.data() + 25), before) << c.what;
    }
}

}  // namespace
}  // namespace tormex::fft_hermitian_test
