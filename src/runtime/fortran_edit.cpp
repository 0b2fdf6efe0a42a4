#include "runtime/fortran_edit.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace tormex {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// |v| = m * 2^q with m odd (v finite and not zero); gives q and m.
int lowest_bit_exponent(double v, std::uint64_t& m) {
    int e = 0;
    const double f = std::frexp(std::fabs(v), &e);  // |v| = f * 2^e, 0.5 <= f < 1
    m = static_cast<std::uint64_t>(std::ldexp(f, 53));  // exact: f has at most 53 bits
    const int tz = std::countr_zero(m);
    m >>= tz;
    return e - 53 + tz;
}

// Whether rounding |v| to p decimals (p < 0: to a multiple of 10^-p) meets an exact half, where
// halves away from zero and the nearest-even rounding of the library differ: 2 * v * 10^p is
// then an odd integer. With v = m * 2^q (m odd) that is q = -(p + 1) for p >= 0, and for p = -n
// q = n - 1 with m a multiple of 5^n.
bool is_rounding_tie(double v, int p) {
    if (v == 0.0 || !std::isfinite(v)) return false;
    std::uint64_t m = 0;
    const int q = lowest_bit_exponent(v, m);
    if (p >= 0) return q == -(p + 1);
    const int n = -p;
    if (q != n - 1 || n > 22) return false;  // 5^23 exceeds every 53-bit m
    std::uint64_t five_n = 1;
    for (int i = 0; i < n; ++i) five_n *= 5;
    return m % five_n == 0;
}

// The exact decimal expansion of |v| split into integer digits and fraction digits: as many
// fraction digits as the binary value has (up to 1074), so nothing is rounded on the way.
void exact_digits(double v, std::string& ip, std::string& fp) {
    int decimals = 0;
    if (v != 0.0) {
        std::uint64_t m = 0;
        decimals = std::max(0, -lowest_bit_exponent(v, m));
    }
    std::string buf(static_cast<std::size_t>(decimals) + 330, '\0');
    const int n = std::snprintf(buf.data(), buf.size(), "%.*f", decimals, std::fabs(v));
    buf.resize(static_cast<std::size_t>(n > 0 ? n : 0));
    const auto dot = buf.find('.');
    ip = buf.substr(0, dot);
    fp = dot == std::string::npos ? std::string() : buf.substr(dot + 1);
}

// Rounds the decimal number ip.fp to d fraction digits, halves away from zero.
void round_digits(std::string& ip, std::string& fp, int d) {
    const std::size_t du = static_cast<std::size_t>(d);
    if (fp.size() < du) fp.append(du - fp.size(), '0');
    bool up = fp.size() > du && fp[du] >= '5';
    fp.resize(du);
    if (!up) return;
    std::string all = ip + fp;
    int k = static_cast<int>(all.size()) - 1;
    while (k >= 0) {
        if (all[static_cast<std::size_t>(k)] == '9') {
            all[static_cast<std::size_t>(k)] = '0';
            --k;
        } else {
            ++all[static_cast<std::size_t>(k)];
            break;
        }
    }
    if (k < 0) all.insert(all.begin(), '1');
    ip = all.substr(0, all.size() - du);
    fp = all.substr(all.size() - du);
}

// [-]ip.fp right-justified in w columns. The leading zero of a value below one gives way when
// the field is too narrow; w asterisks when it still does not fit.
std::string fixed_field(bool neg, std::string_view ip, std::string_view fp, int w) {
    int len = (neg ? 1 : 0) + static_cast<int>(ip.size()) + 1 + static_cast<int>(fp.size());
    bool drop_zero = false;
    if (len > w && ip == "0" && !fp.empty()) {
        drop_zero = true;
        --len;
    }
    if (len > w) return stars(w);
    std::string s(static_cast<std::size_t>(w), ' ');
    char* p = s.data() + (w - len);
    if (neg) *p++ = '-';
    if (!drop_zero) p = std::copy(ip.begin(), ip.end(), p);
    *p++ = '.';
    std::copy(fp.begin(), fp.end(), p);
    return s;
}

// [-]0.digits and the exponent (E+dd, or +ddd beyond 99) right-justified in w columns; the
// leading zero gives way when the field is too narrow.
std::string exponent_field(bool neg, std::string_view digits, int expo, int w) {
    char ex[8];
    const int ae = std::abs(expo);
    char* e = ex;
    if (ae <= 99) *e++ = 'E';
    *e++ = expo < 0 ? '-' : '+';
    if (ae > 99) *e++ = static_cast<char>('0' + ae / 100 % 10);
    *e++ = static_cast<char>('0' + ae / 10 % 10);
    *e++ = static_cast<char>('0' + ae % 10);
    const std::string_view exs(ex, static_cast<std::size_t>(e - ex));
    std::string body = neg ? "-0." : "0.";
    body.append(digits).append(exs);
    if (static_cast<int>(body.size()) > w) body.erase(neg ? 1 : 0, 1);
    return right(body, w);
}

// The longest fraction the fast paths take: beyond it the exact expansion does the work.
constexpr int kFastDecimals = 60;
// Below this magnitude every fixed field of the fast path fits its buffer.
constexpr double kFastFixedLimit = 1e17;

}  // namespace

std::string edit_I(long long value, int w) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    const int len = static_cast<int>(res.ptr - buf);
    if (len > w) return stars(w);
    std::string s(static_cast<std::size_t>(w - len), ' ');
    s.append(buf, static_cast<std::size_t>(len));
    return s;
}

std::string edit_F_exact(double value, int w, int d) {
    d = std::max(d, 0);
    if (std::isnan(value)) return right("NaN", w);
    if (std::isinf(value)) return right(value < 0 ? "-Inf" : "Inf", w);
    std::string ip, fp;
    exact_digits(value, ip, fp);
    round_digits(ip, fp, d);
    std::size_t nz = 0;  // leading zeros of the integer part
    while (nz + 1 < ip.size() && ip[nz] == '0') ++nz;
    const bool neg = std::signbit(value) && value != 0.0;
    return fixed_field(neg, std::string_view(ip).substr(nz), fp, w);
}

// The library's correctly rounded digits; only an exact half, which it rounds to even, goes the
// slow way.
std::string edit_F(double value, int w, int d) {
    if (d < 0 || d > kFastDecimals || !(std::fabs(value) < kFastFixedLimit) || is_rounding_tie(value, d)) {
        return edit_F_exact(value, w, d);
    }
    char buf[96];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, d);
    if (res.ec != std::errc()) return edit_F_exact(value, w, d);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t dot = text.find('.');
    const std::string_view ip = text.substr(0, dot);
    const std::string_view fp = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    return fixed_field(std::signbit(value) && value != 0.0, ip, fp, w);
}

std::string edit_E_exact(double value, int w, int d) {
    d = std::max(d, 0);
    if (std::isnan(value)) return right("NaN", w);
    if (std::isinf(value)) return right(value < 0 ? "-Inf" : "Inf", w);
    const bool neg = std::signbit(value) && value != 0.0;
    std::string digits(static_cast<std::size_t>(d), '0');
    int expo = 0;
    if (value != 0.0) {
        // 0.ddd x 10^expo from the exact expansion, rounded with halves away from zero
        std::string ip, fp;
        exact_digits(value, ip, fp);
        const std::string all = ip + fp;
        const std::size_t first = all.find_first_not_of('0');
        expo = static_cast<int>(ip.size()) - static_cast<int>(first);
        std::string mi = "0", mf = all.substr(first);
        round_digits(mi, mf, d);
        if (mi != "0") {  // rounded up to 1.000: 0.1000 x 10^(expo+1)
            mf = "1" + std::string(static_cast<std::size_t>(d > 0 ? d - 1 : 0), '0');
            ++expo;
        }
        digits = mf;
    }
    return exponent_field(neg, digits, expo, w);
}

// The library gives d.ddd...e+x rounded to d significant digits, which is 0.dddd x 10^(x+1).
// The decimal place of the rounding depends on the exponent before rounding, which is x or, when
// the rounding carried into a new leading digit, x - 1: a half at either place goes the slow way.
std::string edit_E(double value, int w, int d) {
    if (d < 1 || d > kFastDecimals || value == 0.0 || !std::isfinite(value)) return edit_E_exact(value, w, d);
    char buf[96];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, d - 1);
    if (res.ec != std::errc()) return edit_E_exact(value, w, d);
    const std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = text.find('e');
    int x = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), x);
    if (is_rounding_tie(value, d - 1 - x) || is_rounding_tie(value, d - x)) return edit_E_exact(value, w, d);
    char digits[kFastDecimals];
    digits[0] = text[0];
    if (d > 1) std::copy(text.begin() + 2, text.begin() + static_cast<std::ptrdiff_t>(e), digits + 1);  // after "d."
    return exponent_field(std::signbit(value), std::string_view(digits, static_cast<std::size_t>(d)), x + 1, w);
}

std::string edit_A(std::string_view text, int w) {
    if (w <= 0) return {};
    const std::size_t uw = static_cast<std::size_t>(w);
    if (text.size() >= uw) return std::string(text.substr(0, uw));
    return std::string(uw - text.size(), ' ') + std::string(text);
}

std::string edit_free(float value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

std::string edit_free(int value) { return std::to_string(value); }

bool read_F(std::string_view field, int d, float& value) {
    std::string s;
    for (char c : field) {
        if (c != ' ' && c != '\t') s.push_back(c);
    }
    value = 0.0f;
    if (s.empty()) return true;
    std::size_t k = 0;
    std::string mant;
    if (s[k] == '+' || s[k] == '-') mant.push_back(s[k++]);
    std::string intd, fracd;
    bool point = false;
    while (k < s.size() && (std::isdigit(static_cast<unsigned char>(s[k])) || s[k] == '.')) {
        if (s[k] == '.') {
            if (point) return false;
            point = true;
        } else if (point) {
            fracd.push_back(s[k]);
        } else {
            intd.push_back(s[k]);
        }
        ++k;
    }
    if (intd.empty() && fracd.empty()) {
        // a lone sign or point reads as zero only when nothing else follows
        if (k < s.size()) return false;
        value = 0.0f;
        return s == "+" || s == "-" || s == "." || s == "+." || s == "-.";
    }
    int expo = 0;
    if (k < s.size()) {
        char c = s[k];
        if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++k;
        else if (c != '+' && c != '-') return false;
        if (k >= s.size()) return false;
        std::string es;
        if (s[k] == '+' || s[k] == '-') es.push_back(s[k++]);
        if (k >= s.size()) return false;
        while (k < s.size()) {
            if (!std::isdigit(static_cast<unsigned char>(s[k]))) return false;
            es.push_back(s[k++]);
        }
        expo = std::atoi(es.c_str());
    }
    if (!point) expo -= d;  // implied decimal point
    std::string txt = mant + (intd.empty() ? "0" : intd) + "." + (fracd.empty() ? "0" : fracd) +
                      "e" + std::to_string(expo);
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(txt.c_str(), &end);
    if (errno == ERANGE && std::isinf(v)) return false;
    value = v;
    return true;
}

bool read_I(std::string_view field, int& value) {
    std::string s;
    for (char c : field) {
        if (c != ' ' && c != '\t') s.push_back(c);
    }
    value = 0;
    if (s.empty()) return true;
    std::size_t k = 0;
    if (s[0] == '+' || s[0] == '-') k = 1;
    if (k >= s.size()) return false;
    for (std::size_t i = k; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    }
    errno = 0;
    const long long v = std::strtoll(s.c_str(), nullptr, 10);
    if (errno == ERANGE || v > 2147483647LL || v < -2147483648LL) return false;
    value = static_cast<int>(v);
    return true;
}

std::string columns(std::string_view record, int i, int j) {
    std::string out;
    for (int k = i; k <= j; ++k) {
        const std::size_t off = static_cast<std::size_t>(k - 1);
        out.push_back(off < record.size() ? record[off] : ' ');
    }
    return out;
}

}  // namespace tormex
