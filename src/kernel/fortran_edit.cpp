/*
 * Converts numbers to fixed-width text fields and back, in the manner of the Fortran I, F, E and A
 * edit descriptors. The numeric output routines build the shortest text they allow for and pass it
 * to right, which pads on the left; a number that does not fit becomes a field of asterisks.
 * edit_F and edit_E round on decimal digits taken from exact_digits, so ties go away from zero.
 * The readers return false for a malformed field and take a blank one as zero.
 */
#include "kernel/fortran_edit.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tormex {

namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

std::string right(const std::string& s, int w) {
    // Tested before the subtraction below, which would wrap for a text longer than the field: 123
    // in width 2 gives "**".
    if (static_cast<int>(s.size()) > w) return stars(w);
    return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// The exact decimal expansion of |v| split into integer digits and fraction digits.
void exact_digits(double v, std::string& ip, std::string& fp) {
    char buf[512];
    // 160 places hold any value widened from float exactly, since the smallest, 2^-149, has 149
    // fraction digits; a double with more is rounded there. The largest double needs 309 + 1 + 160
    // characters, which fits the buffer.
    std::snprintf(buf, sizeof buf, "%.160f", std::fabs(v));
    const std::string s(buf);
    const auto dot = s.find('.');
    ip = s.substr(0, dot);
    fp = dot == std::string::npos ? std::string() : s.substr(dot + 1);
}

// Rounds the decimal number ip.fp to d fraction digits, halves away from zero.
void round_digits(std::string& ip, std::string& fp, int d) {
    const std::size_t du = static_cast<std::size_t>(d);
    if (fp.size() < du) fp.append(du - fp.size(), '0');
    // The first dropped digit decides alone, because five or more there means at least half: 0.125
    // to two places gives 0.13.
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
    // The carry ran through every digit, so the number grows by one: 9.96 to one place goes from
    // 99 to 00 to 100. Splitting from the end then gives 10 and 0.
    if (k < 0) all.insert(all.begin(), '1');
    ip = all.substr(0, all.size() - du);
    fp = all.substr(all.size() - du);
}

}  // namespace

std::string edit_I(long long value, int w) { return right(std::to_string(value), w); }

std::string edit_F(double value, int w, int d) {
    if (std::isnan(value)) return right("NaN", w);
    if (std::isinf(value)) return right(value < 0 ? "-Inf" : "Inf", w);
    std::string ip, fp;
    exact_digits(value, ip, fp);
    round_digits(ip, fp, d);
    // strip leading zeros of the integer part
    std::size_t nz = 0;
    while (nz + 1 < ip.size() && ip[nz] == '0') ++nz;
    ip = ip.substr(nz);
    // The sign comes from the value before rounding, so -0.04 with d = 1 prints as -0.0, while a
    // negative zero prints without a sign.
    const bool neg = std::signbit(value) && value != 0.0;
    std::string body = ip + "." + fp;
    std::string s = (neg ? "-" : "") + body;
    if (static_cast<int>(s.size()) <= w) return right(s, w);
    // the leading zero of a value below one is optional
    if (ip == "0" && d > 0) {
        // -0.25 with w = 4 and d = 2 becomes "-.25". With d = 0 only a bare point would remain,
        // hence the test on d.
        s = (neg ? "-" : "") + std::string(".") + fp;
        if (static_cast<int>(s.size()) <= w) return right(s, w);
    }
    return stars(w);
}

std::string edit_E(double value, int w, int d) {
    if (std::isnan(value)) return right("NaN", w);
    if (std::isinf(value)) return right(value < 0 ? "-Inf" : "Inf", w);
    const bool neg = std::signbit(value) && value != 0.0;
    std::string digits;
    int expo = 0;
    if (value == 0.0) {
        digits = std::string(static_cast<std::size_t>(d), '0');
    } else {
        // 0.ddd x 10^expo from the exact expansion, rounded with halves away from zero
        std::string ip, fp;
        exact_digits(value, ip, fp);
        std::string all = ip + fp;
        std::size_t first = all.find_first_not_of('0');
        if (first == std::string::npos) {
            digits = std::string(static_cast<std::size_t>(d), '0');
        } else {
            // Counts the places from the first nonzero digit to the decimal point: 1234.5 gives 4
            // - 0 = 4, and 0.0078125 gives 1 - 3 = -2, printed as 0.78125E-02 with d = 5.
            expo = static_cast<int>(ip.size()) - static_cast<int>(first);
            std::string mant = all.substr(first);
            std::string mi = "0", mf = mant;
            round_digits(mi, mf, d);
            if (mi != "0") {  // rounded up to 1.000: 0.1000 x 10^(expo+1)
                mf = "1" + std::string(static_cast<std::size_t>(d > 0 ? d - 1 : 0), '0');
                ++expo;
            }
            digits = mf;
        }
    }
    std::string ex;
    const int ae = std::abs(expo);
    // A three-digit exponent drops the letter E, so the exponent part stays four characters wide:
    // E+05 but +101.
    if (ae <= 99) {
        char b[16];
        std::snprintf(b, sizeof b, "E%c%02d", expo < 0 ? '-' : '+', ae);
        ex = b;
    } else {
        char b[16];
        std::snprintf(b, sizeof b, "%c%03d", expo < 0 ? '-' : '+', ae);
        ex = b;
    }
    std::string s = (neg ? "-" : "") + std::string("0.") + digits + ex;
    if (static_cast<int>(s.size()) <= w) return right(s, w);
    s = (neg ? "-" : "") + std::string(".") + digits + ex;
    if (static_cast<int>(s.size()) <= w) return right(s, w);
    return stars(w);
}

// Unlike the numeric fields, a text that is too long keeps its first w characters instead of
// turning into asterisks.
std::string edit_A(std::string_view text, int w) {
    if (w <= 0) return {};
    const std::size_t uw = static_cast<std::size_t>(w);
    if (text.size() >= uw) return std::string(text.substr(0, uw));
    return std::string(uw - text.size(), ' ') + std::string(text);
}

std::string edit_free(float value) {
    char buf[64];
    // Nine significant digits are enough to read the same float back.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(value));
    return buf;
}

std::string edit_free(int value) { return std::to_string(value); }

// Blanks are dropped wherever they stand, so "1 2" reads as 12. On failure value stays 0.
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
    // Applies only without a written point: "12345" with d = 3 reads as 12.345.
    if (!point) expo -= d;  // implied decimal point
    // The number is rebuilt because strtof does not take D or Q exponents or one without a letter.
    std::string txt = mant + (intd.empty() ? "0" : intd) + "." + (fracd.empty() ? "0" : fracd) +
                      "e" + std::to_string(expo);
    errno = 0;
    char* end = nullptr;
    const float v = std::strtof(txt.c_str(), &end);
    // Only overflow fails; a value too small for a float is accepted as strtof returns it.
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
    // A lone sign is refused here, while read_F takes it as zero.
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

// Columns count from 1 and j is included. Places past the end of the record come back blank, so
// the readers take a short record's missing fields as zero.
std::string columns(std::string_view record, int i, int j) {
    std::string out;
    for (int k = i; k <= j; ++k) {
        const std::size_t off = static_cast<std::size_t>(k - 1);
        out.push_back(off < record.size() ? record[off] : ' ');
    }
    return out;
}

}  // namespace tormex
