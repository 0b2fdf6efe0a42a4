// Helpers of the space-group tests: interpreting a symbol with the screen output captured, the
// dialog's unpacking of the summary, and the full group expanded in 24ths of the cell edges.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_symbol.hpp"
#include "runtime/fstr.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::test {

// The screen as a test sees it: a working directory of its own, the spooler set up (its banner
// and opening blank line left behind), and the screen lines that each flush brings to the
// console.
class Screen {
public:
    Screen() {
        WR24();
        WR24();
        seen_ = console_.lines().size();
    }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The screen lines written since the last call.
    std::vector<std::string> take() {
        WR24();
        const std::vector<std::string> all = console_.lines();
        std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    // Interprets a symbol and returns the screen lines it produced.
    std::vector<std::string> interpret(const std::string& symbol) {
        CRSPGR(FStr<16>(symbol));
        return take();
    }

private:
    TempWorkDir dir_;
    ScriptedConsole console_;
    std::size_t seen_ = 0;
};

// What the space-group dialog does right after the interpreter returns.
inline void unpack_summary() {
    int32_t m = SPACE.NPOL;
    SPACE.NPOL = m / 10000;
    m = m - 10000 * SPACE.NPOL;
    SPACE.NSYS = m / 1000;
    SPACE.MULTIP = m - 1000 * SPACE.NSYS;
}

// One operator of the full group: rotation rows (9 integers) and translation in 24ths, 0..23.
using Op24 = std::array<int, 12>;

inline int wrap24(int v) { return ((v % 24) + 24) % 24; }

inline int to24(float v) { return wrap24(static_cast<int>(std::lround(v * 24.0f))); }

// The full group of SPACE: every stored operator with every centring vector, and with the
// inversion when the group is centrosymmetric.
inline std::set<Op24> full_group() {
    std::set<Op24> g;
    for (int n = 1; n <= SPACE.NSYM; ++n)
        for (int c = 1; c <= SPACE.NCV; ++c)
            for (int s = 1; s >= (SPACE.NCENT == 1 ? -1 : 1); s -= 2) {
                Op24 op{};
                for (int i = 1; i <= 3; ++i) {
                    for (int j = 1; j <= 3; ++j) op[(i - 1) * 3 + (j - 1)] = s * SPACE.JRT(i, j, n);
                    op[8 + i] = wrap24(s * 2 * SPACE.JRT(i, 4, n) + to24(SPACE.CEN(i, c)));
                }
                g.insert(op);
            }
    return g;
}

// An operator written as a coordinate triplet, e.g. "-x,y+1/2,-z+1/2".
inline std::string triplet(const Op24& op) {
    std::string out;
    const char* xyz = "xyz";
    for (int i = 0; i < 3; ++i) {
        std::string part;
        for (int j = 0; j < 3; ++j) {
            const int v = op[i * 3 + j];
            if (v == 0) continue;
            if (v < 0) part += "-";
            else if (!part.empty()) part += "+";
            part += xyz[j];
        }
        int t = op[9 + i];
        if (t != 0) {
            int num = t, den = 24;
            for (int f : {2, 2, 2, 3})
                if (num % f == 0 && den % f == 0) {
                    num /= f;
                    den /= f;
                }
            part += "+" + std::to_string(num) + "/" + std::to_string(den);
        }
        out += (i ? "," : "") + part;
    }
    return out;
}

// Operator from a triplet of the simple form the tests use ("-x,y+1/2,-z+1/2", "x-y,x,z+1/6").
inline Op24 parse_triplet(const std::string& text) {
    Op24 op{};
    int row = 0;
    std::size_t k = 0;
    while (row < 3 && k <= text.size()) {
        int sign = 1;
        while (k < text.size() && text[k] != ',') {
            const char c = text[k];
            if (c == '-') sign = -1;
            else if (c == '+') sign = 1;
            else if (c >= 'x' && c <= 'z') {
                op[row * 3 + (c - 'x')] = sign;
                sign = 1;
            } else if (c >= '0' && c <= '9') {
                int num = 0;
                while (k < text.size() && text[k] >= '0' && text[k] <= '9') num = num * 10 + (text[k++] - '0');
                int den = 1;
                if (k < text.size() && text[k] == '/') {
                    ++k;
                    den = 0;
                    while (k < text.size() && text[k] >= '0' && text[k] <= '9') den = den * 10 + (text[k++] - '0');
                }
                op[9 + row] = wrap24(sign * num * 24 / den);
                sign = 1;
                continue;
            }
            ++k;
        }
        ++row;
        ++k;
    }
    return op;
}

// The stored operator n of SPACE as a triplet (translations from twelfths).
inline std::string stored_triplet(int n) {
    Op24 op{};
    for (int i = 1; i <= 3; ++i) {
        for (int j = 1; j <= 3; ++j) op[(i - 1) * 3 + (j - 1)] = SPACE.JRT(i, j, n);
        op[8 + i] = 2 * SPACE.JRT(i, 4, n);
    }
    return triplet(op);
}

inline std::vector<std::string> stored_triplets() {
    std::vector<std::string> v;
    for (int n = 1; n <= SPACE.NSYM; ++n) v.push_back(stored_triplet(n));
    return v;
}

}  // namespace tormex::test
