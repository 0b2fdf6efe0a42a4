// Fills the crystal-data record by hand for the tests: a space group from operator texts such as
// "-x,y+1/2,-z" and a cell with its metric tensors.
#pragma once

#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"

namespace tormex::test {

// One coordinate of an operator text: the rotation row and the translation.
inline void parse_operator_row(const std::string& text, int row, int m) {
    // The parse below writes only the axes that the text names, so the row is cleared first;
    // otherwise entries of an earlier group would stay in it.
    for (int k = 1; k <= 3; ++k) CRYSA.IRSYMM(row, k, m) = 0;
    double t = 0.0;
    std::size_t p = 0;
    while (p < text.size()) {
        int sign = 1;
        // Signs and blanks before a term are taken together and each minus flips the sign; a term
        // without a sign counts as positive.
        while (p < text.size() && (text[p] == '+' || text[p] == '-' || text[p] == ' ')) {
            if (text[p] == '-') sign = -sign;
            ++p;
        }
        // Trailing blanks leave no term to read. Without this exit they would reach the throw
        // below as a bad character.
        if (p >= text.size()) break;
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[p])));
        if (c == 'x' || c == 'y' || c == 'z') {
            // The letters x, y, z are consecutive, so the difference gives columns 1 to 3.
            CRYSA.IRSYMM(row, c - 'x' + 1, m) = sign;
            ++p;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            std::size_t used = 0;
            // std::stod stops at the first character that cannot belong to the number and counts
            // from the start of the substring, so p moves on by used. It throws when no number
            // follows, as after the slash in "1/".
            double num = std::stod(text.substr(p), &used);
            p += used;
            if (p < text.size() && text[p] == '/') {
                ++p;
                const double den = std::stod(text.substr(p), &used);
                p += used;
                num /= den;
            }
            // For "-x+1/2" the first pass stores -1 in column 1 and the second adds 1/2 = 0.5
            // here; "1/2-x" gives the same. The sum is not brought into 0..1, so "-1/4" stays
            // -0.25.
            t += sign * num;
        } else {
            throw std::invalid_argument("bad operator text: " + text);
        }
    }
    CRYSA.TSYMM(row, m) = static_cast<float>(t);
}

inline void set_operator(int m, const std::string& xyz) {
    // One empty part is there from the start, so n commas give n + 1 parts; "x,y" gives two and is
    // refused.
    std::vector<std::string> parts(1);
    for (char c : xyz) {
        if (c == ',') parts.emplace_back();
        else parts.back() += c;
    }
    if (parts.size() != 3) throw std::invalid_argument("operator needs three parts: " + xyz);
    for (int row = 1; row <= 3; ++row) parse_operator_row(parts[static_cast<std::size_t>(row - 1)], row, m);
}

// The standard centring vectors of a lattice type 1..7 (R obverse in hexagonal axes).
inline void set_lattice(int ilatt) {
    // Row 0 is a filler so that ilatt, which must be 1..7, can index directly. Vector 1 of each
    // type is zero, the lattice point at the origin.
    static const float vec[8][4][3] = {
        {},
        {{0, 0, 0}},
        {{0, 0, 0}, {0, 0.5f, 0.5f}},
        {{0, 0, 0}, {0.5f, 0, 0.5f}},
        {{0, 0, 0}, {0.5f, 0.5f, 0}},
        {{0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}},
        {{0, 0, 0}, {1.0f / 3, 2.0f / 3, 2.0f / 3}, {2.0f / 3, 1.0f / 3, 1.0f / 3}}};
    // Shorter rows of vec are padded with zero vectors, so the number of real ones must be kept
    // here, in step with vec.
    static const int count[8] = {0, 1, 2, 2, 2, 2, 4, 3};
    CRYSA.ILATT = ilatt;
    CRYSA.NLATT = count[ilatt];
    for (int l = 1; l <= CRYSA.NLATT; ++l)
        for (int j = 1; j <= 3; ++j) CRYSA.TLATT(j, l) = vec[ilatt][l - 1][j - 1];
}

// Operator texts joined by ';' ("x,y,z;-x,y+1/2,-z"), one by one.
inline std::vector<std::string> split_operators(const std::string& joined) {
    // A text without ';' gives a list of one operator.
    std::vector<std::string> list(1);
    for (char c : joined) {
        if (c == ';') list.emplace_back();
        else list.back() += c;
    }
    return list;
}

// A space group from its stored operators (identity first, no inversion), ICENT and lattice.
inline void set_group(const std::vector<std::string>& ops, int icent, int ilatt) {
    CRYSA.NSYMM = static_cast<int32_t>(ops.size());
    for (std::size_t m = 0; m < ops.size(); ++m) set_operator(static_cast<int>(m) + 1, ops[m]);
    CRYSA.ICENT = icent;
    // This sets NLATT, which the products below use, so it has to come before them.
    set_lattice(ilatt);
    // Four operators with icent 2 and lattice type 6 (four vectors) give 4 * 2 * 4 = 32, while
    // NSYMC and ASYMCL are both 8.
    CRYSA.IMULT = CRYSA.NSYMM * icent * CRYSA.NLATT;
    CRYSA.AMULT = static_cast<float>(CRYSA.IMULT);
    CRYSA.NSYMC = icent * CRYSA.NSYMM;
    CRYSA.ASYMC = static_cast<float>(CRYSA.NSYMC);
    CRYSA.ASYMM = static_cast<float>(CRYSA.NSYMM);
    CRYSA.ALATT = static_cast<float>(CRYSA.NLATT);
    CRYSA.ASYMCL = static_cast<float>(icent * CRYSA.NLATT);
}

// Cell, volume, reciprocal cell, metric tensors and conversion matrices (in double, stored as
// reals).
inline void set_cell(double a, double b, double c, double al, double be, double ga) {
    // atan(1) is 45 degrees in radians, so rad is the radians in one degree.
    const double rad = std::atan(1.0) / 45.0;
    const double ca = std::cos(al * rad), cb = std::cos(be * rad), cg = std::cos(ga * rad);
    const double sa = std::sin(al * rad), sb = std::sin(be * rad), sg = std::sin(ga * rad);
    // With three right angles the root is 1 and v = a * b * c. The angles must be able to close a
    // cell, or the root is zero or not a number and spoils the divisions by v.
    const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
    // The reciprocal lengths carry no factor 2 pi: in an orthogonal cell with a = 10, as is 0.1.
    const double as = b * c * sa / v, bs = a * c * sb / v, cs = a * b * sg / v;
    // For al = be = 90 and ga = 120, cgs = (0 + 0.5) / 1 = 0.5, a reciprocal angle of 60 degrees.
    const double cas = (cb * cg - ca) / (sb * sg), cbs = (ca * cg - cb) / (sa * sg),
                 cgs = (ca * cb - cg) / (sa * sb);
    const double cell[6] = {a, b, c, al, be, ga};
    for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = static_cast<float>(cell[i - 1]);
    CRYSA.VOLUM = static_cast<float>(v);
    const double rc[6] = {as, bs, cs, std::acos(cas) / rad, std::acos(cbs) / rad, std::acos(cgs) / rad};
    for (int i = 1; i <= 6; ++i) CRYSA.RCELL(i) = static_cast<float>(rc[i - 1]);
    // Both triangles are filled with single dot products, so a squared length is the full double
    // sum over i and j, with no extra factor 2.
    const double rr[3][3] = {{a * a, a * b * cg, a * c * cb}, {a * b * cg, b * b, b * c * ca},
                             {a * c * cb, b * c * ca, c * c}};
    const double ss[3][3] = {{as * as, as * bs * cgs, as * cs * cbs},
                             {as * bs * cgs, bs * bs, bs * cs * cas},
                             {as * cs * cbs, bs * cs * cas, cs * cs}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            CRYSA.RRMAT(i, j) = static_cast<float>(rr[i - 1][j - 1]);
            CRYSA.SSMAT(i, j) = static_cast<float>(ss[i - 1][j - 1]);
        }
    // MATF2C is given the stored CELL and MATINV the FRAC2C matrix, so this order must stay.
    MATF2C(CRYSA.CELL, CRYSA.FRAC2C);
    float d = 0.0f;
    int32_t kend = 0;
    MATINV(CRYSA.FRAC2C, CRYSA.CART2F, d, kend);
}

// The 24 rotations of the cube as operator texts, identity first.
inline std::vector<std::string> cube_rotations() {
    std::vector<std::string> ops;
    const char* axis[3] = {"x", "y", "z"};
    // The first three orders are cyclic (even), the last three swap two axes (odd), which parity
    // records.
    const int perms[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {1, 0, 2}, {0, 2, 1}, {2, 1, 0}};
    const int parity[6] = {1, 1, 1, -1, -1, -1};
    for (int p = 0; p < 6; ++p)
        for (int signs = 0; signs < 8; ++signs) {
            const int s[3] = {signs & 1 ? -1 : 1, signs & 2 ? -1 : 1, signs & 4 ? -1 : 1};
            // The product is the determinant; only +1 is a proper rotation. That keeps 4 of the 8
            // sign choices per order, 24 in all, and x,y,z comes first because p = 0, signs = 0
            // passes.
            if (parity[p] * s[0] * s[1] * s[2] != 1) continue;
            std::string op;
            // With p = 1 and signs = 3 the first two rows are negated, which gives "-y,-z,x".
            for (int r = 0; r < 3; ++r) op += std::string(r ? "," : "") + (s[r] < 0 ? "-" : "") + axis[perms[p][r]];
            ops.push_back(op);
        }
    return ops;
}

}  // namespace tormex::test
