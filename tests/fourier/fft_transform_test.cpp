// The complex transform from its entry: against FFTW for every length up to 256 in the layouts of
// the map computation, its edge cases, the lines of one call against each line alone, and the
// records it refuses.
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
#include "fourier/fft_complex.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::fft_transform_test {
namespace {

using cf = std::complex<float>;

// A layout of several lines in one interleaved work area, as the map computation lays them out.
struct Layout {
    const char* name;
    int32_t N;
    int32_t T;      // words of the data
    test::Dim D;
    std::vector<int32_t> starts;  // first word of every line
};

// Passes along y: contiguous lines of N complex points, one after the other.
Layout first_series(int32_t n, int32_t lines) {
    const int32_t T = 2 * n * lines;
    Layout l{"y lines", n, T, test::record(T, 2, T, T, 2 * n), {}};
    for (int32_t t = 0; t < lines; ++t) l.starts.push_back(1 + t * 2 * n);
    return l;
}

// Passes along x: points NZ words apart, one block per y of the pass, the first MH3 + 1 complex
// columns of a block are lines.
Layout second_series(int32_t nx, int32_t nz, int32_t mh3, int32_t ys) {
    const int32_t T = nx * nz * ys;
    Layout l{"x lines", nx, T, test::record(T, nz, nz * nx, 2 * (mh3 + 1), 2), {}};
    for (int32_t b = 0; b < ys; ++b) {
        for (int32_t c = 0; c <= mh3; ++c) l.starts.push_back(1 + b * nz * nx + 2 * c);
    }
    return l;
}

std::vector<cf> line_of(test::Interleaved& w, const Layout& l, int32_t s) {
    std::vector<cf> v;
    for (int32_t k = 0; k < l.N; ++k) v.push_back(w.point(s, k, l.D(2)));
    return v;
}

void fill_random(test::Interleaved& w, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int32_t i = 1; i <= w.NSIZE + 1; ++i) w.words(i) = u(rng);
}

// Transforms every line of the layout (backward: real and imaginary parts handed over swapped,
// which turns the exponent positive) and gives the largest relative errors against FFTW.
test::LineError error_against_fftw(const Layout& l, bool backward, uint32_t seed) {
    test::Interleaved w(l.T);
    fill_random(w, seed);
    std::vector<std::vector<cf>> before;
    for (int32_t s : l.starts) before.push_back(line_of(w, l, s));
    if (backward) {
        CMPLFT(w.Y(), w.X(), l.T, l.N, l.D);
    } else {
        CMPLFT(w.X(), w.Y(), l.T, l.N, l.D);
    }
    test::LineError worst;
    for (std::size_t i = 0; i < l.starts.size(); ++i) {
        const auto want = test::fftw_line(before[i], backward ? FFTW_BACKWARD : FFTW_FORWARD);
        const test::LineError e = test::relative_error(line_of(w, l, l.starts[i]), want);
        worst.norm = std::max(worst.norm, e.norm);
        worst.peak = std::max(worst.peak, e.peak);
    }
    return worst;
}

// Relative error: 2-norm of the difference over the 2-norm of FFTW's line, held to the tolerance of
// the length's largest prime factor; the table also shows the largest difference over the largest
// magnitude, and the largest error of each factor.
TEST(FftTransform, AgainstFftwEveryLengthUpTo256) {
    std::string table =
        "     N  relative error (2-norm / peak)\n"
        "           y lines fwd        y lines bwd        x lines fwd        x lines bwd\n";
    double largest = 0.0, largest_peak = 0.0;
    int32_t at = 0, at_peak = 0;
    double by_factor[6] = {};
    for (int32_t n : test::lengths_235(256)) {
        // five lines: four go together, one alone; the x passes with five columns and two blocks
        const Layout ly = first_series(n, 5);
        const Layout lx = second_series(n, 12, 4, 2);
        const auto u = static_cast<uint32_t>(n);
        const test::LineError e[4] = {error_against_fftw(ly, false, 11u * u), error_against_fftw(ly, true, 13u * u),
                                      error_against_fftw(lx, false, 17u * u), error_against_fftw(lx, true, 19u * u)};
        char row[160];
        std::snprintf(row, sizeof row, "%6d  %8.2e/%8.2e  %8.2e/%8.2e  %8.2e/%8.2e  %8.2e/%8.2e\n", n, e[0].norm,
                      e[0].peak, e[1].norm, e[1].peak, e[2].norm, e[2].peak, e[3].norm, e[3].peak);
        table += row;
        for (const test::LineError& v : e) {
            EXPECT_LE(v.norm, test::transform_tolerance(n)) << "length " << n;
            double& worst = by_factor[test::largest_factor(n)];
            worst = std::max(worst, v.norm);
            if (v.norm > largest) {
                largest = v.norm;
                at = n;
            }
            if (v.peak > largest_peak) {
                largest_peak = v.peak;
                at_peak = n;
            }
        }
    }
    std::printf("%s largest relative error %.3e at N = %d (peak measure %.3e at N = %d)\n"
                " largest by largest prime factor of N: 2 %.3e, 3 %.3e, 5 %.3e\n",
                table.c_str(), largest, at, largest_peak, at_peak, by_factor[2], by_factor[3], by_factor[5]);
}

TEST(FftTransform, EdgeCasesOfOneLine) {
    for (int32_t n : {1, 2, 3, 4, 5, 8, 12, 30, 60, 64, 90, 96, 100, 120, 128, 150, 250}) {
        // a 1 at point 1: F(k) = cos(2 pi k/N) - i sin(2 pi k/N), the exponent is negative
        test::Interleaved w(2 * n);
        const Layout l = first_series(n, 1);
        w.set(1, std::min(1, n - 1), 2, 1.0f);
        CMPLFT(w.X(), w.Y(), l.T, n, l.D);
        for (int32_t k = 0; k < n; ++k) {
            const double a = n == 1 ? 0.0 : 2.0 * M_PI * k / n;
            const cf got = w.point(1, k, 2);
            EXPECT_NEAR(got.real(), std::cos(a), test::transform_tolerance(n)) << n << " " << k;
            EXPECT_NEAR(got.imag(), -std::sin(a), test::transform_tolerance(n)) << n << " " << k;
        }
        // all ones: F(0) = N and nothing else, unscaled
        test::Interleaved ones(2 * n);
        for (int32_t k = 0; k < n; ++k) ones.set(1, k, 2, 1.0f);
        CMPLFT(ones.X(), ones.Y(), l.T, n, l.D);
        EXPECT_EQ(ones.point(1, 0, 2), cf(static_cast<float>(n), 0.0f)) << n;
        for (int32_t k = 1; k < n; ++k) EXPECT_LT(std::abs(ones.point(1, k, 2)), test::transform_tolerance(n) * n) << n;
    }
    // N = 1 leaves everything as it was
    test::Interleaved w(6);
    fill_random(w, 5);
    const std::vector<float> before(w.words.data(), w.words.data() + 7);
    CMPLFT(w.X(), w.Y(), 6, 1, test::record(6, 2, 6, 6, 2));
    EXPECT_EQ(std::vector<float>(w.words.data(), w.words.data() + 7), before);
}

// The words that belong to no line (columns beyond MH(3), the space between) keep their values.
TEST(FftTransform, WordsOutsideTheLinesUntouched) {
    const Layout l = second_series(30, 16, 3, 3);
    test::Interleaved w(l.T);
    fill_random(w, 3);
    const std::vector<float> before(w.words.data(), w.words.data() + l.T + 1);
    CMPLFT(w.X(), w.Y(), l.T, l.N, l.D);
    std::vector<bool> used(static_cast<std::size_t>(l.T + 2), false);
    for (int32_t s : l.starts) {
        for (int32_t k = 0; k < l.N; ++k) used[static_cast<std::size_t>(s + k * l.D(2))] = used[static_cast<std::size_t>(s + k * l.D(2) + 1)] = true;
    }
    int32_t changed_outside = 0;
    for (int32_t i = 1; i <= l.T + 1; ++i) {
        if (!used[static_cast<std::size_t>(i)] && w.words(i) != before[static_cast<std::size_t>(i - 1)]) ++changed_outside;
    }
    EXPECT_EQ(changed_outside, 0);
}

// Four lines at a time or one by one, interleaved or in two arrays: every line gets exactly the
// values it gets when transformed alone.
TEST(FftTransform, LinesOfOneCallBitForBitAsAlone) {
    for (int32_t n : {8, 12, 60, 96, 120, 243, 250}) {
        for (const Layout& l : {first_series(n, 7), second_series(n, 16, 6, 2)}) {
            test::Interleaved w(l.T);
            fill_random(w, static_cast<uint32_t>(n));
            std::vector<std::vector<cf>> alone;
            for (int32_t s : l.starts) {
                const std::vector<cf> x = line_of(w, l, s);
                HArray<float, 1> X(n), Y(n);
                for (int32_t k = 1; k <= n; ++k) {
                    X(k) = x[static_cast<std::size_t>(k - 1)].real();
                    Y(k) = x[static_cast<std::size_t>(k - 1)].imag();
                }
                CMPLFT(X, Y, n, n, test::record(n, 1, n, 1, 1));
                std::vector<cf> v;
                for (int32_t k = 1; k <= n; ++k) v.emplace_back(X(k), Y(k));
                alone.push_back(v);
            }
            CMPLFT(w.X(), w.Y(), l.T, l.N, l.D);
            for (std::size_t i = 0; i < l.starts.size(); ++i) {
                EXPECT_EQ(line_of(w, l, l.starts[i]), alone[i]) << l.name << " N " << n << " line " << i;
            }
        }
    }
}

// The last stage writes its results straight into natural order: every word must come out as the
// stages followed by the exchanges of the digit reversal leave it, bit for bit, for lines that go
// four at a time and one by one, interleaved and in two arrays, and the words between the lines
// untouched.
TEST(FftTransform, BitForBitAsTheStagesFollowedByTheDigitReversal) {
    for (int32_t n : test::lengths_235(256)) {
        FftFactors f;
        SRFP(n, kFftPmax, kFftTwoGroup, f.FACTOR, f.SYM, f.PSYM, f.UNSYM);
        for (const Layout& l : {first_series(n, 7), second_series(n, 16, 6, 2)}) {
            test::Interleaved got(l.T), want(l.T);
            fill_random(got, 7u * static_cast<uint32_t>(n));
            std::memcpy(want.words.data(), got.words.data(), sizeof(float) * static_cast<std::size_t>(l.T + 1));
            CMPLFT(got.X(), got.Y(), l.T, n, l.D);
            MDFTKD(n, f.FACTOR, l.D, want.X(), want.Y(), l.T);
            DIPRP(n, f.SYM, f.PSYM, f.UNSYM, l.D, want.X(), want.Y(), l.T);
            EXPECT_EQ(std::memcmp(got.words.data(), want.words.data(), sizeof(float) * static_cast<std::size_t>(l.T + 1)), 0)
                << l.name << " N " << n;
        }
        // five lines in two arrays, one word apart point by point
        const int32_t T = 5 * n;
        HArray<float, 1> gx(T), gy(T), wx(T), wy(T);
        std::mt19937 rng(static_cast<uint32_t>(n));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int32_t i = 1; i <= T; ++i) {
            gx(i) = wx(i) = u(rng);
            gy(i) = wy(i) = u(rng);
        }
        const test::Dim D = test::record(T, 1, T, T, n);
        CMPLFT(gx, gy, T, n, D);
        MDFTKD(n, f.FACTOR, D, wx, wy, T);
        DIPRP(n, f.SYM, f.PSYM, f.UNSYM, D, wx, wy, T);
        EXPECT_EQ(std::memcmp(gx.data(), wx.data(), sizeof(float) * static_cast<std::size_t>(T)), 0) << "split N " << n;
        EXPECT_EQ(std::memcmp(gy.data(), wy.data(), sizeof(float) * static_cast<std::size_t>(T)), 0) << "split N " << n;
    }
}

// Records whose lines cannot be walked inside the arrays end the run before any point moves.
TEST(FftTransform, RecordsThatCannotBeWalkedAreRefused) {
    struct Case {
        const char* what;
        int32_t NSIZE;
        test::Dim D;
        const char* message;
    };
    // N = 6 points; the work area has 48 words besides the imaginary parts' extra word
    const Case cases[] = {
        {"block step 0 (a walk without end)", 48, test::record(48, 2, 0, 48, 12), " FFT dimension record with a step below 1"},
        {"line step 0", 48, test::record(48, 2, 48, 48, 0), " FFT dimension record with a step below 1"},
        {"lines past NSIZE", 48, test::record(60, 2, 60, 60, 12), " FFT lines beyond the work area"},
        {"extent cutting a line", 48, test::record(6, 2, 48, 1, 12), " FFT lines cut by the extent of the record"},
        {"overlapping lines", 48, test::record(48, 2, 48, 20, 4), " FFT lines sharing words"},
        {"odd point spacing over one storage", 48, test::record(48, 3, 48, 1, 1), " FFT real and imaginary parts sharing words"},
        {"NSIZE beyond the arrays", 60, test::record(48, 2, 48, 48, 12), " FFT work area shorter than its size"},
    };
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        HArray<float, 1> words(49);
        for (int32_t i = 1; i <= 49; ++i) words(i) = static_cast<float>(i);
        const std::vector<float> before(words.data(), words.data() + 49);
        const int status = run_program([&] {
            WR24();
            SYSTB.PROGNM = "VOZO";
            CMPLFT(words.flat().sub(1, 48), words.flat().sub(2, 48), c.NSIZE, 6, c.D);
        });
        EXPECT_EQ(status, kExitErrorStop) << c.what;
        const std::vector<std::string> report = test::read_lines(dir.path() / "qmstop");
        ASSERT_GE(report.size(), 6u) << c.what;
        EXPECT_EQ(report[3], std::string(" ERROR : ") + c.message) << c.what;
        const std::string stop_line = " ERROR STOP IN VOZO" + std::string(21, ' ') + "MODULE CMPLFT";
        EXPECT_NE(std::find(report.begin(), report.end(), stop_line), report.end()) << c.what;
        EXPECT_NE(std::find(report.begin(), report.end(), " ERROR NUMBER   200"), report.end()) << c.what;
        EXPECT_EQ(std::vector<float>(words.data(), words.data() + 49), before) << c.what;
    }
}

}  // namespace
}  // namespace tormex::fft_transform_test
