#include "crystal_data/space_group_notation.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

namespace tormex {

namespace {

using Directions = std::vector<std::string>;

bool is_plane(char c) { return c == 'M' || c == 'A' || c == 'B' || c == 'C' || c == 'N' || c == 'D' || c == 'E'; }
bool is_axis(char c) { return c == '1' || c == '2' || c == '3' || c == '4' || c == '6'; }
bool is_screw(char n, char s) {
    return (n == '2' && s == '1') || (n == '3' && (s == '1' || s == '2')) || (n == '4' && s >= '1' && s <= '3') ||
           (n == '6' && s >= '1' && s <= '5');
}

// The direction symbols that can begin at position i of t, the longer first.
Directions directions_at(std::string_view t, std::size_t i) {
    Directions out;
    const char c = t[i];
    if (is_plane(c)) return {std::string(1, c)};
    if (c == '-') {
        if (i + 1 < t.size() && is_axis(t[i + 1])) out.emplace_back(t.substr(i, 2));
        return out;
    }
    if (!is_axis(c)) return out;
    Directions rotations;
    if (i + 1 < t.size() && is_screw(c, t[i + 1])) rotations.emplace_back(t.substr(i, 2));
    rotations.emplace_back(1, c);
    for (const std::string& r : rotations) {
        const std::size_t j = i + r.size();
        if (j < t.size() && t[j] == '/') {
            // a slash joins a rotation to the plane normal to it
            if (c != '1' && j + 1 < t.size() && is_plane(t[j + 1])) out.push_back(r + "/" + t[j + 1]);
        } else {
            out.push_back(r);
        }
    }
    return out;
}

bool is_plane_symbol(const std::string& d) { return d.size() == 1 && is_plane(d[0]); }
bool is_threefold(const std::string& d) { return d == "3" || d == "31" || d == "32" || d == "-3"; }
bool is_cubic_three(const std::string& d) { return d == "3" || d == "-3"; }
bool is_fourfold(const std::string& d) { return d[0] == '4' || d.compare(0, 2, "-4") == 0; }
bool is_sixfold(const std::string& d) { return d[0] == '6' || d.compare(0, 2, "-6") == 0; }
// 2, 21, 2/m, 21/c or a plane: what the side directions of the orthorhombic, tetragonal and
// monoclinic symbols hold.
bool is_twofold_or_plane(const std::string& d) { return is_plane_symbol(d) || d[0] == '2'; }
// 2, 2/m or a plane: the side directions of the trigonal, hexagonal and cubic symbols.
bool is_plain_twofold_or_plane(const std::string& d) {
    return is_plane_symbol(d) || d == "2" || (d.size() == 3 && d[0] == '2' && d[1] == '/');
}

// Whether the directions make a Hermann-Mauguin symbol of the given lattice.
bool forms_symbol(char lattice, const Directions& d) {
    switch (d.size()) {
        case 1:
            return lattice != 'R' || d[0] == "3" || d[0] == "-3";
        case 2:
            // cubic short symbols (P 21 3, I a -3) and the rhombohedral ones (R -3 c, R 3 2)
            if ((d[0] == "2" || d[0] == "21") && d[1] == "3") return true;
            if (is_plane_symbol(d[0]) && d[1] == "-3") return true;
            return lattice == 'R' && (d[0] == "3" || d[0] == "-3") && is_plain_twofold_or_plane(d[1]);
        case 3: {
            const int ones = (d[0] == "1") + (d[1] == "1") + (d[2] == "1");
            if (is_cubic_three(d[1])) {
                return (is_fourfold(d[0]) || is_plane_symbol(d[0])) && is_plain_twofold_or_plane(d[2]);
            }
            if (is_threefold(d[0])) {
                return ones == 1 && (d[1] == "1" ? is_plain_twofold_or_plane(d[2]) : is_plain_twofold_or_plane(d[1]));
            }
            if (ones == 2) {
                // a monoclinic symbol written in full, P 1 21/c 1
                for (const std::string& x : d) {
                    if (x != "1") return is_twofold_or_plane(x);
                }
            }
            if (ones != 0) return false;
            if (is_fourfold(d[0])) return is_twofold_or_plane(d[1]) && is_twofold_or_plane(d[2]);
            if (is_sixfold(d[0])) return is_plain_twofold_or_plane(d[1]) && is_plain_twofold_or_plane(d[2]);
            return is_twofold_or_plane(d[0]) && is_twofold_or_plane(d[1]) && is_twofold_or_plane(d[2]);
        }
        default:
            return false;
    }
}

// Splits t from position i into directions that, after those already taken, form a symbol.
bool split(char lattice, std::string_view t, std::size_t i, Directions& taken) {
    if (i == t.size()) return forms_symbol(lattice, taken);
    if (taken.size() == 3) return false;
    for (const std::string& d : directions_at(t, i)) {
        taken.push_back(d);
        if (split(lattice, t, i + d.size(), taken)) return true;
        taken.pop_back();
    }
    return false;
}

// Upper case; a screw axis in parentheses or with an underscore joined; the setting suffix
// dropped; runs of blanks made one, none at either end.
std::string cleaned(std::string_view symbol) {
    std::string s;
    for (std::size_t i = 0; i < symbol.size(); ++i) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(symbol[i])));
        if (c == ':') break;
        const bool after_digit = !s.empty() && std::isdigit(static_cast<unsigned char>(s.back())) != 0;
        if (after_digit && c == '(' && i + 2 < symbol.size() && std::isdigit(static_cast<unsigned char>(symbol[i + 1])) &&
            symbol[i + 2] == ')') {
            s += symbol[i + 1];
            i += 2;
            continue;
        }
        if (after_digit && c == '_' && i + 1 < symbol.size() && std::isdigit(static_cast<unsigned char>(symbol[i + 1]))) {
            continue;
        }
        const bool blank = c == ' ' || c == '\t';
        if (blank && (s.empty() || s.back() == ' ')) continue;
        s += blank ? ' ' : c;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string joined(char lattice, const Directions& d) {
    std::string s(1, lattice);
    for (const std::string& x : d) s += " " + x;
    return s;
}

}  // namespace

std::string interpreter_symbol(std::string_view symbol) {
    const std::string read = symbol_directions(symbol);
    return read.empty() ? cleaned(symbol) : read;
}

std::string symbol_directions(std::string_view symbol) {
    const std::string s = cleaned(symbol);
    if (s.size() < 2 || std::string_view("PABCIFR").find(s[0]) == std::string_view::npos) return "";
    const char lattice = s[0];

    // directions as the blanks separate them, when each is one direction and they form a symbol
    Directions words;
    std::string compact;
    std::size_t i = 1;
    while (i < s.size()) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        const std::size_t end = std::min(s.find(' ', i), s.size());
        words.push_back(s.substr(i, end - i));
        compact += words.back();
        i = end;
    }
    bool each_one = !words.empty();
    for (const std::string& w : words) {
        const Directions at = directions_at(w, 0);
        each_one = each_one && std::find(at.begin(), at.end(), w) != at.end();
    }
    if (each_one && forms_symbol(lattice, words)) return joined(lattice, words);

    Directions taken;
    if (!compact.empty() && split(lattice, compact, 0, taken)) return joined(lattice, taken);
    return "";
}

}  // namespace tormex
