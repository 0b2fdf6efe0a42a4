#include "reflections/absence_report.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "crystal_data/input_checks.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kDen = 24;  // translations in 24ths
constexpr std::array<char, 3> kIndex = {'h', 'k', 'l'};

// c * letter as a term of a sum: "h", "-h", "2h"; `first` drops the plus sign.
std::string term(int32_t c, char letter, bool first) {
    std::string s;
    if (c < 0) s = "-";
    else if (!first) s = "+";
    if (std::abs(c) != 1) s += std::to_string(std::abs(c));
    return s + letter;
}

// The index triples H with H.M = 0, each index as integer coefficients of the free indices: the
// indices are solved for from l back to h, so that h stays free where it can.
using Coefficients = std::array<std::array<int32_t, 3>, 3>;  // [index][free index]
bool solve_zone(const std::array<std::array<int32_t, 3>, 3>& M, Coefficients& c, std::array<bool, 3>& free) {
    // equation j: sum_i H_i M(i, j) = 0
    std::array<std::array<double, 3>, 3> a{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) a[j][i] = M[i][j];
    std::array<int, 3> pivot_row = {-1, -1, -1};
    int row = 0;
    for (int col = 2; col >= 0 && row < 3; --col) {
        int p = -1;
        for (int r = row; r < 3; ++r)
            if (std::fabs(a[r][col]) > 1e-9 && (p < 0 || std::fabs(a[r][col]) > std::fabs(a[p][col]))) p = r;
        if (p < 0) continue;
        std::swap(a[p], a[row]);
        const double d = a[row][col];
        for (double& v : a[row]) v /= d;
        for (int r = 0; r < 3; ++r) {
            if (r == row) continue;
            const double f = a[r][col];
            for (int i = 0; i < 3; ++i) a[r][i] -= f * a[row][i];
        }
        pivot_row[col] = row++;
    }
    for (int i = 0; i < 3; ++i) {
        free[i] = pivot_row[i] < 0;
        c[i] = {0, 0, 0};
        if (free[i]) {
            c[i][i] = 1;
            continue;
        }
        for (int f = 0; f < 3; ++f) {
            if (f == i || pivot_row[f] >= 0) continue;
            const double v = -a[pivot_row[i]][f];
            if (std::fabs(v - std::nearbyint(v)) > 1e-6) return false;
            c[i][f] = static_cast<int32_t>(std::lround(v));
        }
    }
    return true;
}

// The zone as a triple of index expressions: "h0l", "h-hl", "00l"; with commas in brackets when an
// index is a sum ("(h,k,-h-k)").
std::string zone_text(const Coefficients& c) {
    std::array<std::string, 3> parts;
    bool simple = true;
    for (int i = 0; i < 3; ++i) {
        std::string s;
        for (int f = 0; f < 3; ++f)
            if (c[i][f] != 0) s += term(c[i][f], kIndex[f], s.empty());
        if (s.empty()) s = "0";
        if (s.size() > 2 || (s.size() == 2 && s[0] != '-')) simple = false;
        parts[i] = s;
    }
    if (simple) return parts[0] + parts[1] + parts[2];
    return "(" + parts[0] + "," + parts[1] + "," + parts[2] + ")";
}

// The condition sum_f a_f f not a multiple of 24, in lowest terms: "l odd", "h+l odd",
// "l not 4n", "2h+l not 4n".
std::string parity_text(std::array<int32_t, 3> a) {
    int32_t g = kDen;
    for (int32_t v : a) g = std::gcd(g, std::abs(v));
    int32_t n = kDen / g;
    int terms = 0;
    for (int32_t& v : a) {
        v = ((v / g) % n + n) % n;
        if (2 * v > n) v -= n;
        if (v != 0) ++terms;
    }
    if (terms == 1) {
        // a single index: c f is a multiple of n when f is one of n / gcd(c, n)
        for (int32_t& v : a)
            if (v != 0) {
                n /= std::gcd(std::abs(v), n);
                v = 1;
            }
    }
    const int first = static_cast<int>(std::find_if(a.begin(), a.end(), [](int32_t v) { return v != 0; }) - a.begin());
    if (first < 3 && a[static_cast<std::size_t>(first)] < 0)
        for (int32_t& v : a) v = -v;
    std::string s;
    for (int f = 0; f < 3; ++f)
        if (a[static_cast<std::size_t>(f)] != 0) s += term(a[static_cast<std::size_t>(f)], kIndex[static_cast<std::size_t>(f)], s.empty());
    return s + (n == 2 ? " odd" : " not " + std::to_string(n) + "n");
}

// Whether J (2..NSYMM) extinguishes H, as the merge's filter tests it: 1 when J leaves H
// unchanged, -1 when (centrosymmetric) it turns H into -H, 0 when it does not extinguish H.
int32_t extinguishes(const Vec3i& I, FSpan<const float> HKL, int32_t J) {
    Vec3i V;
    for (int j = 1; j <= 3; ++j) {
        V(j) = 0;
        for (int i = 1; i <= 3; ++i) V(j) += I(i) * CRYSA.IRSYMM(i, j, J);
    }
    const bool same = V(1) == I(1) && V(2) == I(2) && V(3) == I(3);
    const bool opposite = V(1) == -I(1) && V(2) == -I(2) && V(3) == -I(3);
    if (!same && !(CRYSA.ICENT != 1 && opposite)) return 0;
    const float T = HKL(1) * CRYSA.TSYMM(1, J) + HKL(2) * CRYSA.TSYMM(2, J) + HKL(3) * CRYSA.TSYMM(3, J);
    if (std::fmod(std::fabs(T) + 0.01f, 1.0f) < 0.02f) return 0;
    return same ? 1 : -1;
}

// Strong: at least three of them above 3 sigma(I), and I > 3 sigma(I) on average or a tenth of
// them above 5 sigma(I). Reflections that are truly absent scatter about 0, with now and then a
// strong one from multiple diffraction (a few of hundreds, or one or two of a short row); those
// that a wrong group calls absent are about as strong as the rest of the data.
constexpr int32_t kSeveral = 3;
constexpr double kMeanLimit = 3.0;

}  // namespace

std::string lattice_condition(int32_t ILATT) {
    switch (ILATT) {
        case 2: return "hkl: k+l odd";
        case 3: return "hkl: h+l odd";
        case 4: return "hkl: h+k odd";
        case 5: return "hkl: h+k+l odd";
        case 6: return "hkl: h,k,l mixed";
        case 7: return "hkl: -h+k+l not 3n";
        default: return "";
    }
}

std::string screw_glide_condition(int32_t J) {
    // J itself, or in a centrosymmetric group J times the inversion (J given negative)
    const int32_t sign = J < 0 ? -1 : 1;
    J = std::abs(J);
    std::array<std::array<int32_t, 3>, 3> M{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = sign * CRYSA.IRSYMM(i + 1, j + 1, J) - (i == j ? 1 : 0);
    Coefficients c{};
    std::array<bool, 3> free{};
    std::array<int32_t, 3> a{};
    bool any = false;
    if (solve_zone(M, c, free)) {
        for (int f = 0; f < 3; ++f) {
            if (!free[f]) continue;
            for (int i = 0; i < 3; ++i) a[f] += c[i][f] * NINT(kDen * CRYSA.TSYMM(i + 1, J));
            if (a[f] % kDen != 0) any = true;
        }
    }
    if (!any) return "operator " + std::to_string(J);
    return zone_text(c) + ": " + parity_text(a);
}

int32_t extinguishing_operator(FSpan<const float> HKL) {
    const Vec3i I = {NINT(HKL(1)), NINT(HKL(2)), NINT(HKL(3))};
    for (int32_t J = 2; J <= CRYSA.NSYMM && J <= 24; ++J) {
        const bool translated = std::fabs(CRYSA.TSYMM(1, J)) >= 0.01f || std::fabs(CRYSA.TSYMM(2, J)) >= 0.01f ||
                                std::fabs(CRYSA.TSYMM(3, J)) >= 0.01f;
        if (!translated) continue;
        if (const int32_t how = extinguishes(I, HKL, J); how != 0) return how * J;
    }
    return 0;
}

bool AbsenceTally::Condition::strong() const {
    return above3 >= kSeveral && (sum > kMeanLimit * count || 10 * above5 >= count);
}

AbsenceTally::Condition& AbsenceTally::condition(const std::string& text) {
    for (Condition& c : conditions_)
        if (c.text == text) return c;
    conditions_.push_back(Condition{text});
    return conditions_.back();
}

void AbsenceTally::add(FSpan<const float> HKL, bool lattice, float F, float SIG) {
    if (!(SIG > 0.0f) || !std::isfinite(F)) return;
    std::string text;
    if (lattice) {
        text = lattice_condition(CRYSA.ILATT);
    } else {
        const int32_t J = extinguishing_operator(HKL);
        if (J == 0) return;
        // J at 2 J - 1, J times the inversion at 2 J
        const auto slot = static_cast<std::size_t>(2 * std::abs(J) - (J > 0 ? 2 : 1));
        if (by_operator_.size() <= slot) by_operator_.resize(slot + 1);
        std::string& known = by_operator_[slot];
        if (known.empty()) known = screw_glide_condition(J);
        text = known;
    }
    // F and sigma(F) stand for I = F^2 and sigma(I) = 2 F sigma(F)
    condition(text).add(std::max(F, 0.0f) / (2.0f * SIG));
}

void AbsenceTally::Condition::add(float ratio) {
    count += 1;
    sum += ratio;
    if (ratio > 3.0f) above3 += 1;
    if (ratio > 5.0f) above5 += 1;
    largest = std::max(largest, ratio);
}

void AbsenceTally::report() const {
    for (const Condition& c : conditions_) {
        if (!c.strong()) continue;
        std::string largest = fits_field(c.largest, 9, 1) ? edit_F(c.largest, 9, 1) : edit_E(c.largest, 9, 2);
        largest.erase(0, largest.find_first_not_of(' '));
        const std::string lines[2] = {
            " Warning, " + CRYSB.SPGR.trimmed() + " makes " + c.text + " absent, but",
            " " + std::to_string(c.above3) + " of " + std::to_string(c.count) +
                " measured have I > 3 sigma(I); largest I/sigma " + largest,
        };
        for (const std::string& line : lines) {
            screen(line);
            listing(line);
        }
    }
}

}  // namespace tormex
