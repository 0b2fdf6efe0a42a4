/*
 * Turns the text of a Hall symbol into the operators of its group. The text is upper-cased, a
 * bracketed origin shift is cut off its end, and the rest is split into words: the first gives the
 * centring vectors and the inversion, and read_matrix makes one generator of each later one. The
 * words must be taken from left to right, because an axis left out or given as a quote mark
 * depends on the order and axis before it. group_closure multiplies the generators out, and a
 * given shift is applied to the finished operators. The result set is cleared at the start and
 * stays empty on failure.
 */
#include "crystal_data/hall_symbol.hpp"

#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace tormex {

namespace {

using Matrix = std::array<int32_t, 9>;
using Shift = std::array<int32_t, 3>;  // 24ths

// Each order 1, 2, 3, 4 and 6 divides 24, so the screw shift screw * kDen / N has no remainder: 31
// gives 8, 63 gives 12.
constexpr int32_t kDen = 24;

// The remainder in C++ keeps the sign of v, hence the second step: -2 gives -2, then 22. Results
// lie in 0..23.
int32_t wrap(int32_t v) { return ((v % kDen) + kDen) % kDen; }

// Centring vectors besides the origin, in 24ths.
bool centring_of(char L, std::vector<Shift>& c) {
    // P leaves the list empty, so it adds no generator. Only upper-case letters match; the caller
    // has converted the text.
    switch (L) {
        case 'P': return true;
        case 'A': c = {{0, 12, 12}}; return true;
        case 'B': c = {{12, 0, 12}}; return true;
        case 'C': c = {{12, 12, 0}}; return true;
        case 'I': c = {{12, 12, 12}}; return true;
        case 'R': c = {{16, 8, 8}, {8, 16, 16}}; return true;
        case 'S': c = {{8, 8, 16}, {16, 16, 8}}; return true;
        case 'T': c = {{8, 16, 8}, {16, 8, 16}}; return true;
        case 'F': c = {{0, 12, 12}, {12, 0, 12}, {12, 12, 0}}; return true;
        default: return false;
    }
}

// The proper rotation of order N about a principal axis (0 x, 1 y, 2 z).
bool principal_rotation(int32_t N, int axis, Matrix& R) {
    // rows of the rotation about z; the others are the same with the axes turned
    static constexpr Matrix kZ[4] = {
        {-1, 0, 0, 0, -1, 0, 0, 0, 1},  // 2
        {0, -1, 0, 1, -1, 0, 0, 0, 1},  // 3
        {0, -1, 0, 1, 0, 0, 0, 0, 1},   // 4
        {1, -1, 0, 1, 0, 0, 0, 0, 1},   // 6
    };
    int which = 0;
    switch (N) {
        case 1: R = {1, 0, 0, 0, 1, 0, 0, 0, 1}; return true;
        case 2: which = 0; break;
        case 3: which = 1; break;
        case 4: which = 2; break;
        case 6: which = 3; break;
        default: return false;
    }
    // coordinate i of the rotation about `axis` is coordinate p(i) of the rotation about z,
    // with p cyclic so that `axis` plays the part of z
    const int shift = (2 - axis + 3) % 3;
    // For axis 0 the shift is 2, so row and column 0 come from row and column 2 of the z matrix:
    // the two-fold diag(-1, -1, 1) becomes diag(1, -1, -1).
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R[static_cast<std::size_t>(i * 3 + j)] = kZ[which][static_cast<std::size_t>(((i + shift) % 3) * 3 + (j + shift) % 3)];
    return true;
}

// The two-folds ' and " normal to the axis before them (0 x, 1 y, 2 z).
Matrix diagonal_twofold(bool double_prime, int before) {
    // Indexed by the principal axis, whose coordinate changes sign in both tables. For z, ' gives
    // (-y, -x, -z) and " gives (y, x, -z).
    static constexpr Matrix kPrime[3] = {
        {-1, 0, 0, 0, 0, -1, 0, -1, 0},
        {0, 0, -1, 0, -1, 0, -1, 0, 0},
        {0, -1, 0, -1, 0, 0, 0, 0, -1},
    };
    static constexpr Matrix kDoublePrime[3] = {
        {-1, 0, 0, 0, 0, 1, 0, 1, 0},
        {0, 0, 1, 0, -1, 0, 1, 0, 0},
        {0, 1, 0, 1, 0, 0, 0, 0, -1},
    };
    return double_prime ? kDoublePrime[before] : kPrime[before];
}

// Letters add to what t already holds, so AB gives (12, 12, 0). The sum may pass 23 here;
// read_matrix wraps it at the end.
bool translation_of(char c, Shift& t) {
    switch (c) {
        case 'A': t[0] += 12; return true;
        case 'B': t[1] += 12; return true;
        case 'C': t[2] += 12; return true;
        case 'N': t[0] += 12; t[1] += 12; t[2] += 12; return true;
        case 'U': t[0] += 6; return true;
        case 'V': t[1] += 6; return true;
        case 'W': t[2] += 6; return true;
        case 'D': t[0] += 6; t[1] += 6; t[2] += 6; return true;
        default: return false;
    }
}

// One matrix symbol; `position` counts from 0, `before_N` and `before_axis` describe the one
// before it (-1 for none).
bool read_matrix(const std::string& s, int position, int32_t before_N, int before_axis, GroupOperator& op,
                 int32_t& N, int& axis) {
    std::size_t at = 0;
    const bool improper = at < s.size() && s[at] == '-';
    if (improper) ++at;
    if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) return false;
    N = s[at++] - '0';
    int32_t screw = 0;
    char axis_symbol = 0;
    Shift t{};
    for (; at < s.size(); ++at) {
        const char c = s[at];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // One screw digit at most, from 1 to N - 1: 31 and 32 pass, 33 and 30 do not, and a 1
            // takes none.
            if (screw != 0 || c == '0' || c - '0' >= N) return false;
            screw = c - '0';
        } else if (c == 'X' || c == 'Y' || c == 'Z' || c == '\'' || c == '"' || c == '*') {
            if (axis_symbol != 0) return false;
            axis_symbol = c;
        } else if (!translation_of(c, t)) {
            return false;
        }
    }
    // Where no default applies the symbol stays 0, and then only the order 1 is accepted below.
    // before_N carries no sign, so a -3 before counts as 3.
    if (axis_symbol == 0) {
        if (position == 0) {
            axis_symbol = 'Z';
        } else if (position == 1 && N == 2) {
            if (before_N == 2 || before_N == 4) axis_symbol = 'X';
            if (before_N == 3 || before_N == 6) axis_symbol = '\'';
        } else if (position == 2 && N == 3) {
            axis_symbol = '*';
        }
    }
    Matrix R{};
    // Stays -1 for the body diagonal and for a 1 without an axis, which tells the caller to keep
    // the earlier principal axis.
    axis = -1;
    if (axis_symbol == 'X' || axis_symbol == 'Y' || axis_symbol == 'Z') {
        axis = axis_symbol - 'X';
        if (!principal_rotation(N, axis, R)) return false;
        // a screw axis moves along its own axis
        t[static_cast<std::size_t>(axis)] += screw * kDen / N;
    } else if (axis_symbol == '\'' || axis_symbol == '"') {
        // normal to the principal axis before it; after the body diagonal (P 3* 2), to z
        if (N != 2 || screw != 0) return false;
        R = diagonal_twofold(axis_symbol == '"', before_axis < 0 ? 2 : before_axis);
        axis = before_axis;
    } else if (axis_symbol == '*') {
        if (N != 3 || screw != 0) return false;
        // Takes (x, y, z) to (z, x, y).
        R = {0, 0, 1, 1, 0, 0, 0, 1, 0};
    } else if (N == 1) {
        if (screw != 0) return false;
        R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    } else {
        return false;
    }
    // The minus applies to the rotation part alone; the translation keeps the sign it was read
    // with.
    for (std::size_t k = 0; k < 9; ++k) op.R[k] = improper ? -R[k] : R[k];
    for (std::size_t i = 0; i < 3; ++i) op.t[i] = wrap(t[i]);
    return true;
}

// The origin shift "(0 0 1)" in twelfths, as 24ths; false for any other change of basis.
bool read_origin_shift(const std::string& text, Shift& v) {
    std::vector<std::string> words;
    std::string w;
    for (const char c : text) {
        if (c == ' ' || c == ',') {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) words.push_back(w);
    if (words.size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& s = words[i];
        std::size_t at = s[0] == '-' || s[0] == '+' ? 1 : 0;
        if (at >= s.size()) return false;
        int32_t n = 0;
        for (; at < s.size(); ++at) {
            // The limit is tested before the next digit is added, so n never exceeds 10009 and
            // cannot overflow. A letter, as in x-y, also fails here.
            if (!std::isdigit(static_cast<unsigned char>(s[at])) || n > 1000) return false;
            n = n * 10 + (s[at] - '0');
        }
        // A twelfth is two 24ths: -1 becomes -2 and wraps to 22.
        v[i] = wrap((s[0] == '-' ? -n : n) * 2);
    }
    return true;
}

}  // namespace

bool hall_symbol_group(std::string_view symbol, OperatorSet& group) {
    group.clear();
    std::string text;
    for (const char c : symbol) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Shift origin{};
    bool shifted = false;
    if (const std::size_t open = text.find('('); open != std::string::npos) {
        const std::size_t close = text.find(')', open);
        if (close == std::string::npos || text.find_first_not_of(' ', close + 1) != std::string::npos) return false;
        if (!read_origin_shift(text.substr(open + 1, close - open - 1), origin)) return false;
        shifted = true;
        text.erase(open);
    }
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t from = text.find_first_not_of(" \t", at);
        if (from == std::string::npos) break;
        // The last word has no blank after it; the minimum turns npos into the text length, which
        // also ends the loop.
        const std::size_t to = std::min(text.find_first_of(" \t", from), text.size());
        words.push_back(text.substr(from, to - from));
        at = to;
    }
    if (words.size() < 2 || words.size() > 5) return false;

    std::string lattice = words.front();
    const bool centric = !lattice.empty() && lattice[0] == '-';
    if (centric) lattice.erase(0, 1);
    std::vector<Shift> centring;
    if (lattice.size() != 1 || !centring_of(lattice[0], centring)) return false;

    std::vector<GroupOperator> generators;
    for (const Shift& c : centring) {
        GroupOperator op;
        op.R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        op.t = c;
        generators.push_back(op);
    }
    if (centric) {
        GroupOperator op;
        op.R = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
        generators.push_back(op);
    }
    int32_t before_N = -1;
    int before_axis = -1;
    for (std::size_t k = 1; k < words.size(); ++k) {
        GroupOperator op;
        int32_t N = 0;
        int axis = -1;
        if (!read_matrix(words[k], static_cast<int>(k - 1), before_N, before_axis, op, N, axis)) return false;
        generators.push_back(op);
        before_N = N;
        // In P 2 2 3 the last word is a body diagonal, so before_axis stays 0 from the second.
        if (axis >= 0) before_axis = axis;
    }
    OperatorSet g = group_closure(generators);
    if (g.empty()) return false;
    if (!shifted) {
        group = std::move(g);
        return true;
    }
    // The operators stand at the origin V: in the cell's own coordinates x = x' + V, so (R, t)
    // becomes (R, t + V - R V).
    for (const GroupOperator& op : g) {
        // With V = (0, 0, 2), an operator that turns z into -z gains 2 + 2 = 4 along z, while one
        // that keeps z gains nothing.
        GroupOperator moved = op;
        for (std::size_t i = 0; i < 3; ++i) {
            int32_t t = op.t[i] + origin[i];
            for (std::size_t j = 0; j < 3; ++j) t -= op.R[i * 3 + j] * origin[j];
            moved.t[i] = wrap(t);
        }
        group.insert(moved);
    }
    return true;
}

}  // namespace tormex
