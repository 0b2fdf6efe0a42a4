#include "crystal_data/space_group_file_check.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "crystal_data/cif_crystal_input.hpp"
#include "crystal_data/hall_symbol.hpp"
#include "crystal_data/shelx_crystal_input.hpp"
#include "crystal_data/space_group_notation.hpp"
#include "crystal_data/space_group_dialog.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_symbol.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kDen = 24;  // translations in 24ths: halves, thirds, quarters, sixths, eighths

int32_t wrap(int32_t v) { return ((v % kDen) + kDen) % kDen; }

// a after b: x -> Ra (Rb x + tb) + ta.
GroupOperator product(const GroupOperator& a, const GroupOperator& b) {
    GroupOperator c;
    for (int i = 0; i < 3; ++i) {
        int32_t t = a.t[i];
        for (int j = 0; j < 3; ++j) {
            int32_t r = 0;
            for (int k = 0; k < 3; ++k) r += a.R[i * 3 + k] * b.R[k * 3 + j];
            c.R[i * 3 + j] = r;
            t += a.R[i * 3 + j] * b.t[j];
        }
        c.t[i] = wrap(t);
    }
    return c;
}

GroupOperator identity() {
    GroupOperator op;
    op.R = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return op;
}

int32_t determinant(const std::array<int32_t, 9>& R) {
    return R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
           R[2] * (R[3] * R[7] - R[4] * R[6]);
}

// The full group of base operators, centring vectors and, when centric, the inversion.
OperatorSet expand(const std::vector<GroupOperator>& base, const std::vector<std::array<int32_t, 3>>& centring,
                   bool centric) {
    OperatorSet g;
    for (const GroupOperator& op : base)
        for (const auto& c : centring)
            for (int32_t s = 1; s >= (centric ? -1 : 1); s -= 2) {
                GroupOperator o;
                for (int k = 0; k < 9; ++k) o.R[k] = s * op.R[k];
                for (int i = 0; i < 3; ++i) o.t[i] = wrap(s * op.t[i] + c[i]);
                g.insert(o);
            }
    return g;
}

// What no origin shift changes: each rotation R with the sum of R^k t over k = 0..n-1 (n the
// order of R), n times the screw or glide part, since that sum of (R - I) X is (R^n - I) X = 0.
std::set<std::pair<std::array<int32_t, 9>, std::array<int32_t, 3>>> intrinsic_parts(const OperatorSet& g) {
    std::set<std::pair<std::array<int32_t, 9>, std::array<int32_t, 3>>> parts;
    for (const GroupOperator& op : g) {
        GroupOperator power = op;  // R^k with the sum of R^j t, j < k, as its translation
        for (int k = 1; k < 6 && power.R != identity().R; ++k) power = product(op, power);
        parts.insert({op.R, power.t});
    }
    return parts;
}

bool closed(const OperatorSet& g) {
    for (const GroupOperator& a : g)
        for (const GroupOperator& b : g)
            if (g.count(product(a, b)) == 0) return false;
    return true;
}

// Centring vectors (24ths) of SHELX lattice code 1..7: P, I, R obverse, F, A, B, C.
std::vector<std::array<int32_t, 3>> centring_of_latt(int32_t n) {
    std::vector<std::array<int32_t, 3>> c = {{0, 0, 0}};
    switch (n) {
        case 2: c.push_back({12, 12, 12}); break;
        case 3: c.insert(c.end(), {{16, 8, 8}, {8, 16, 16}}); break;
        case 4: c.insert(c.end(), {{0, 12, 12}, {12, 0, 12}, {12, 12, 0}}); break;
        case 5: c.push_back({0, 12, 12}); break;
        case 6: c.push_back({12, 0, 12}); break;
        case 7: c.push_back({12, 12, 0}); break;
        default: break;
    }
    return c;
}

constexpr std::string_view kLatticeLetters = "PIRFABC";

// One term of a SYMM component after its sign: a coordinate letter or a number (0.5, .5, 1/2).
bool read_term(std::string_view s, std::size_t& at, int32_t sign, std::array<int32_t, 3>& row, double& t,
               bool& has_coordinate) {
    const char c = s[at];
    if (c == 'X' || c == 'Y' || c == 'Z') {
        row[static_cast<std::size_t>(c - 'X')] += sign;
        has_coordinate = true;
        ++at;
        return true;
    }
    auto number = [&](double& v) {
        const std::size_t from = at;
        while (at < s.size() && (std::isdigit(static_cast<unsigned char>(s[at])) || s[at] == '.')) ++at;
        if (at == from) return false;
        const std::string text(s.substr(from, at - from));
        char* end = nullptr;
        v = std::strtod(text.c_str(), &end);
        return end == text.c_str() + text.size();
    };
    double v = 0.0;
    if (!number(v)) return false;
    if (at < s.size() && s[at] == '/') {
        ++at;
        double d = 0.0;
        if (!number(d) || d == 0.0) return false;
        v /= d;
    }
    t += sign * v;
    return true;
}

// One component ("0.5-X", "-X+Y", "Z+ 0.50000" with its blank removed).
bool read_component(std::string_view s, std::array<int32_t, 3>& row, int32_t& twenty_fourths) {
    if (s.empty()) return false;
    double t = 0.0;
    bool has_coordinate = false;
    std::size_t at = 0;
    while (at < s.size()) {
        int32_t sign = 1;
        bool signed_term = false;
        while (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            if (s[at] == '-') sign = -sign;
            signed_term = true;
            ++at;
        }
        if (at == s.size()) return false;
        if (at > 0 && !signed_term) return false;  // two terms without a sign between them
        if (!read_term(s, at, sign, row, t, has_coordinate)) return false;
    }
    for (int32_t r : row)
        if (r < -1 || r > 1) return false;
    const double x = t * kDen;
    if (!has_coordinate || std::fabs(x - std::nearbyint(x)) > 0.05) return false;
    twenty_fourths = wrap(static_cast<int32_t>(std::lround(x)));
    return true;
}

std::string without_blanks(std::string_view text) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t') s += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The group of LATT and SYMM records; a fault (a record not understood, records that make no
// group) leaves it unusable and says so in `fault`.
FileGroup records_group(const ShelxSymmetry& s, std::string& fault) {
    FileGroup g;
    g.file = s.file;
    g.latt_given = s.latt_given;
    g.from_records = true;
    for (const std::string& text : s.SYMM) g.SYMM.push_back(without_blanks(text));
    const auto not_usable = [&](const std::string& why) {
        g.ops.clear();
        fault = why;
        return g;
    };
    const int32_t latt = static_cast<int32_t>(std::lround(s.LATT));
    if ((s.latt_given && !s.latt_number) || static_cast<float>(latt) != s.LATT || latt == 0 || std::abs(latt) > 7) {
        return not_usable(" Warning, LATT record of " + g.file + " not understood");
    }
    g.LATT = latt;
    std::vector<GroupOperator> base = {identity()};
    for (const std::string& text : g.SYMM) {
        GroupOperator op;
        if (!read_symm_operator(text, op)) {
            return not_usable(" Warning, SYMM record of " + g.file + " not understood: " + text.substr(0, 20));
        }
        base.push_back(op);
    }
    g.ops = expand(base, centring_of_latt(std::abs(latt)), latt > 0);
    if (g.ops.size() > 192 || !closed(g.ops)) {
        return not_usable(" Warning, the LATT and SYMM records of " + g.file + " make no group");
    }
    g.usable = true;
    return g;
}

// Whether two groups are each other's enantiomorphs (P 41 and P 43): the same rotations with
// the translations turned round, which the inversion of a solved structure may choose between.
bool enantiomorphs(const OperatorSet& a, const OperatorSet& b) {
    OperatorSet mirrored;
    for (GroupOperator op : b) {
        for (int32_t& t : op.t) t = wrap(-t);
        mirrored.insert(op);
    }
    return compare_groups(a, mirrored) != GroupMatch::Different;
}

// The SHELX lattice code of a full group from its pure translations (1 P .. 7 C, positive), 0
// for another centring.
int32_t lattice_code_of(const OperatorSet& g) {
    std::set<std::array<int32_t, 3>> translations;
    for (const GroupOperator& op : g) {
        if (op.R == identity().R) translations.insert(op.t);
    }
    for (int32_t n = 1; n <= 7; ++n) {
        const std::vector<std::array<int32_t, 3>> c = centring_of_latt(n);
        if (std::set<std::array<int32_t, 3>>(c.begin(), c.end()) == translations) return n;
    }
    return 0;
}

// ---- the symbols tried ------------------------------------------------------------------------

struct Candidate {
    std::string symbol;
    int32_t NRSG = 0;  // > 0: a rhombohedral group on rhombohedral axes, set up by SETRSG
};

enum class Family { Triclinic, Monoclinic, Orthorhombic, Tetragonal, Trigonal, RhombohedralAxes, Hexagonal, Cubic };

// The order of the proper part of a rotation, from its trace.
int32_t rotation_order(const GroupOperator& op) {
    const int32_t d = determinant(op.R);
    const int32_t trace = d * (op.R[0] + op.R[4] + op.R[8]);
    switch (trace) {
        case 3: return 1;
        case -1: return 2;
        case 0: return 3;
        case 1: return 4;
        case 2: return 6;
        default: return 0;
    }
}

Family family_of(const OperatorSet& g) {
    std::set<std::array<int32_t, 9>> proper[7];
    bool cyclic_threefold = false;
    for (const GroupOperator& op : g) {
        const int32_t n = rotation_order(op);
        if (n <= 0) continue;
        std::array<int32_t, 9> p = op.R;
        const int32_t d = determinant(op.R);
        for (int32_t& v : p) v *= d;
        proper[n].insert(p);
        if (n == 3 && (p == std::array<int32_t, 9>{0, 0, 1, 1, 0, 0, 0, 1, 0} ||
                       p == std::array<int32_t, 9>{0, 1, 0, 0, 0, 1, 1, 0, 0})) {
            cyclic_threefold = true;
        }
    }
    if (proper[3].size() >= 8) return Family::Cubic;
    if (!proper[6].empty()) return Family::Hexagonal;
    if (!proper[3].empty()) return cyclic_threefold ? Family::RhombohedralAxes : Family::Trigonal;
    if (!proper[4].empty()) return Family::Tetragonal;
    if (proper[2].size() >= 3) return Family::Orthorhombic;
    if (proper[2].size() == 1) return Family::Monoclinic;
    return Family::Triclinic;
}

using Fields = std::vector<std::string>;

const Fields kPlanes = {"M", "A", "B", "C", "N", "D"};

// r/p for every rotation r and plane p.
Fields with_planes(const Fields& rotations) {
    Fields f;
    for (const std::string& r : rotations)
        for (const std::string& p : kPlanes) f.push_back(r + "/" + p);
    return f;
}

Fields joined(std::initializer_list<Fields> parts) {
    Fields f;
    for (const Fields& p : parts) f.insert(f.end(), p.begin(), p.end());
    return f;
}

std::vector<Candidate> candidates(Family family, char L) {
    const std::string l(1, L);
    std::vector<Candidate> out;
    auto add = [&out](std::string s) { out.push_back({std::move(s), 0}); };
    const Fields twofold = joined({{"2", "21"}, kPlanes});  // a rotation or a plane along one direction
    switch (family) {
        case Family::Triclinic:
            add(l + " 1");
            add(l + " -1");
            break;
        case Family::Monoclinic: {
            const Fields x = joined({twofold, with_planes({"2", "21"})});
            for (const std::string& f : x) add(l + " " + f);  // b unique, the usual short form
            for (const std::string& f : x) {
                add(l + " 1 " + f + " 1");
                add(l + " " + f + " 1 1");
                add(l + " 1 1 " + f);
            }
            break;
        }
        case Family::Orthorhombic:
            for (const std::string& a : twofold)
                for (const std::string& b : twofold)
                    for (const std::string& c : twofold) add(l + " " + a + " " + b + " " + c);
            break;
        case Family::Tetragonal:
            for (const std::string& f : joined({{"4", "41", "42", "43", "-4"}, with_planes({"4", "41", "42", "43"})})) {
                add(l + " " + f);
                for (const std::string& a : twofold)
                    for (const std::string& b : twofold) add(l + " " + f + " " + a + " " + b);
            }
            break;
        case Family::Trigonal:
            if (L == 'R') {
                for (const char* s : {"R 3", "R -3", "R 3 2", "R 3 M", "R 3 C", "R -3 M", "R -3 C"}) add(s);
                break;
            }
            for (const char* f : {"3", "31", "32", "-3"}) {
                add(l + " " + f);
                for (const char* x : {"2", "M", "C"}) {
                    add(l + " " + f + " " + x + " 1");
                    add(l + " " + f + " 1 " + x);
                }
            }
            break;
        case Family::RhombohedralAxes:
            for (const Candidate& c : std::vector<Candidate>{{"R 3", 1}, {"R -3", 3}, {"R 3 2", 5}, {"R 3 M", 6},
                                                             {"R 3 C", 7}, {"R -3 M", 8}, {"R -3 C", 10}}) {
                out.push_back(c);
            }
            break;
        case Family::Hexagonal:
            for (const char* f : {"6", "61", "62", "63", "64", "65", "-6", "6/M", "63/M"}) {
                add(l + " " + f);
                for (const char* a : {"2", "M", "C"})
                    for (const char* b : {"2", "M", "C"}) add(l + " " + f + " " + a + " " + b);
            }
            break;
        case Family::Cubic:
            for (const char* f : {"2", "21", "M", "N", "A", "D", "4", "41", "42", "43", "-4"})
                for (const char* three : {"3", "-3"}) {
                    add(l + " " + f + " " + three);
                    for (const char* x : {"2", "M", "N", "C", "D"}) add(l + " " + f + " " + three + " " + x);
                }
            break;
    }
    return out;
}

// Trial interpretations: what the interpreter writes about a candidate it refuses is no message
// for the user, so the screen spool is cut back to where it stood after each trial, and SPACE
// comes back as it was at the end.
class Trials {
public:
    Trials() : space_(SPACE) { WR24(); }
    Trials(const Trials&) = delete;
    Trials& operator=(const Trials&) = delete;
    ~Trials() { SPACE = space_; }

    GroupMatch run(const Candidate& c, const OperatorSet& target) {
        OperatorSet group;
        if (!interpret(c, group)) return GroupMatch::Different;
        return compare_groups(group, target);
    }

    // The full group of a candidate symbol; false when the interpreter refuses it.
    bool interpret(const Candidate& c, OperatorSet& group) {
        silently([&c] {
            if (c.NRSG > 0) {
                SETRSG(c.NRSG);
            } else {
                CRSPGR(FStr<16>(c.symbol));
            }
        });
        if (c.NRSG == 0 && SPACE.NAXIS >= 4) return false;
        group = space_record_group();
        return true;
    }

    // The group a Hermann-Mauguin symbol as a file writes it gives, checked and interpreted as
    // the dialog takes a symbol (a rhombohedral one by the cell); false when it is refused.
    // `shown` is the symbol in the form the check leaves it. The record and the symbol in use
    // stay as they were.
    bool symbol_group(const std::string& text, OperatorSet& group, std::string& shown) {
        const FStr<80> chin = SYSTB.CHIN;
        const FStr<16> spgr = CRYSB.SPGR;
        int32_t KEND = 1;
        silently([&] {
            SYSTB.CHIN = interpreter_symbol(text);
            SGTEST(unit::kScreenSpool, KEND);
            if (KEND == 0) CRSPGR(CRYSB.SPGR);
        });
        shown = CRYSB.SPGR.trimmed();
        SYSTB.CHIN = chin;
        CRYSB.SPGR = spgr;
        if (KEND == 1 || (KEND == 0 && SPACE.NAXIS >= 4)) return false;
        group = space_record_group();
        return true;
    }

private:
    // Runs a trial with what it writes on the screen spool taken back.
    template <class Trial>
    void silently(const Trial& trial) {
        Units& u = Units::instance();
        const int kept = u.position(unit::kScreenSpool);
        trial();
        if (u.position(unit::kScreenSpool) > kept) {
            while (u.position(unit::kScreenSpool) > kept) u.backspace(unit::kScreenSpool);
            u.endfile(unit::kScreenSpool);
        }
    }

    SpaceRecord space_;
};

// What the file says, for the messages: "LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z", with the first SYMM
// record only when there are more ("and 4 more"); `brief` gives only the count of them.
std::string records_text(const FileGroup& g, bool brief) {
    if (!g.described.empty()) return g.described;
    std::string s;
    if (g.latt_given) s = "LATT " + std::to_string(g.LATT);
    const std::size_t n = g.SYMM.size();
    if (n == 0) return s;
    if (!s.empty()) s += ", ";
    if (brief) return s + std::to_string(n) + " SYMM record" + (n > 1 ? "s" : "");
    s += "SYMM " + g.SYMM.front();
    if (n > 1) s += " and " + std::to_string(n - 1) + " more";
    return s;
}

constexpr std::size_t kLine = 72;

}  // namespace

OperatorSet group_closure(const std::vector<GroupOperator>& generators) {
    constexpr std::size_t kMost = 192;
    OperatorSet g = {identity()};
    std::vector<GroupOperator> fresh = {identity()};
    while (!fresh.empty()) {
        std::vector<GroupOperator> next;
        for (const GroupOperator& a : fresh)
            for (const GroupOperator& b : generators) {
                const GroupOperator c = product(b, a);
                if (!g.insert(c).second) continue;
                if (g.size() > kMost) return {};
                next.push_back(c);
            }
        fresh = std::move(next);
    }
    return g;
}

bool read_symm_operator(std::string_view text, GroupOperator& op) {
    const std::string s = without_blanks(text);
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = s.find(',', from);
        if ((i < 2) != (comma != std::string::npos)) return false;
        const std::string_view part = std::string_view(s).substr(from, i < 2 ? comma - from : std::string::npos);
        std::array<int32_t, 3> row{};
        if (!read_component(part, row, op.t[static_cast<std::size_t>(i)])) return false;
        for (int j = 0; j < 3; ++j) op.R[static_cast<std::size_t>(i * 3 + j)] = row[static_cast<std::size_t>(j)];
        from = comma + 1;
    }
    return std::abs(determinant(op.R)) == 1;
}

FileGroup shelx_file_group() {
    const ShelxSymmetry& s = SHELX_SYMMETRY;
    if (s.file.empty() || !s.given) return FileGroup{};
    std::string fault;
    FileGroup g = records_group(s, fault);
    if (!fault.empty()) {
        screen(fault);
        screen(" The space-group symbol is not checked against " + g.file);
    }
    return g;
}

OperatorSet space_record_group() {
    std::vector<GroupOperator> base;
    for (int32_t n = 1; n <= SPACE.NSYM; ++n) {
        GroupOperator op;
        for (int i = 1; i <= 3; ++i) {
            for (int j = 1; j <= 3; ++j) op.R[static_cast<std::size_t>((i - 1) * 3 + j - 1)] = SPACE.JRT(i, j, n);
            op.t[static_cast<std::size_t>(i - 1)] = wrap(2 * SPACE.JRT(i, 4, n));
        }
        base.push_back(op);
    }
    std::vector<std::array<int32_t, 3>> centring;
    for (int32_t m = 1; m <= std::max(SPACE.NCV, 1); ++m) {
        std::array<int32_t, 3> c{};
        for (int k = 1; k <= 3; ++k)
            c[static_cast<std::size_t>(k - 1)] = wrap(static_cast<int32_t>(std::lround(SPACE.CEN(k, m) * kDen)));
        centring.push_back(c);
    }
    return expand(base, centring, SPACE.NCENT == 1);
}

GroupMatch compare_groups(const OperatorSet& a, const OperatorSet& b) {
    if (a.size() != b.size()) return GroupMatch::Different;
    if (a == b) return GroupMatch::Same;
    if (intrinsic_parts(a) != intrinsic_parts(b)) return GroupMatch::Different;
    // Moving the origin to X turns t into t + (R - I) X. One operator of a per rotation settles it
    // (b holds every centring of each): (R - I) X must be one of the differences t' - t to the
    // operators of b with that rotation. Rotations whose R - I pins X most are tried first.
    struct Constraint {
        std::array<int32_t, 9> M;                     // R - I
        std::vector<bool> allowed = std::vector<bool>(kDen * kDen * kDen, false);  // t' - t, at 576 d1 + 24 d2 + d3
        std::array<std::array<bool, kDen>, 3> row{};  // the values each component of t' - t takes
        bool row_ok(int i, int32_t x, int32_t y, int32_t z) const {
            return row[static_cast<std::size_t>(i)][static_cast<std::size_t>(wrap(M[i * 3] * x + M[i * 3 + 1] * y + M[i * 3 + 2] * z))];
        }
    };
    std::vector<Constraint> constraints;
    std::set<std::array<int32_t, 9>> seen;
    for (const GroupOperator& op : a) {
        if (!seen.insert(op.R).second || op.R == identity().R) continue;
        Constraint c;
        c.M = op.R;
        for (int i = 0; i < 3; ++i) c.M[static_cast<std::size_t>(i * 4)] -= 1;
        for (const GroupOperator& other : b) {
            if (other.R != op.R) continue;
            const std::array<int32_t, 3> d = {wrap(other.t[0] - op.t[0]), wrap(other.t[1] - op.t[1]), wrap(other.t[2] - op.t[2])};
            c.allowed[static_cast<std::size_t>((d[0] * kDen + d[1]) * kDen + d[2])] = true;
            for (int i = 0; i < 3; ++i) c.row[static_cast<std::size_t>(i)][static_cast<std::size_t>(d[static_cast<std::size_t>(i)])] = true;
        }
        constraints.push_back(std::move(c));
    }
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const Constraint& x, const Constraint& y) { return determinant(x.M) != 0 && determinant(y.M) == 0; });
    // A component of (R - I) X that depends on x alone (or on x and y) must already be one of
    // those the differences take: shifts that fail it are passed over before z (or y) is tried.
    const auto rows_hold = [&](int32_t x, int32_t y, bool with_y) {
        for (const Constraint& c : constraints)
            for (int i = 0; i < 3; ++i) {
                if (c.M[static_cast<std::size_t>(i * 3 + 2)] != 0) continue;
                if (!with_y && c.M[static_cast<std::size_t>(i * 3 + 1)] != 0) continue;
                if (!c.row_ok(i, x, y, 0)) return false;
            }
        return true;
    };
    for (int32_t x = 0; x < kDen; ++x) {
        if (!rows_hold(x, 0, false)) continue;
        for (int32_t y = 0; y < kDen; ++y) {
            if (!rows_hold(x, y, true)) continue;
            for (int32_t z = 0; z < kDen; ++z) {
                bool all = true;
                for (std::size_t n = 0; n < constraints.size() && all; ++n) {
                    const Constraint& c = constraints[n];
                    const int32_t d = (wrap(c.M[0] * x + c.M[1] * y + c.M[2] * z) * kDen +
                                       wrap(c.M[3] * x + c.M[4] * y + c.M[5] * z)) * kDen +
                                      wrap(c.M[6] * x + c.M[7] * y + c.M[8] * z);
                    all = c.allowed[static_cast<std::size_t>(d)];
                }
                if (all) return GroupMatch::SameAfterOriginShift;
            }
        }
    }
    return GroupMatch::Different;
}

namespace {

// The first symbol that gives the group's operators, and the first that gives them with the
// origin moved (empty when none does).
struct SymbolsOfGroup {
    std::string same;
    std::string shifted;
};

SymbolsOfGroup symbols_of_group(const FileGroup& g) {
    SymbolsOfGroup found;
    if (!g.usable) return found;
    const char L = kLatticeLetters[static_cast<std::size_t>(std::abs(g.LATT) - 1)];
    const std::vector<Candidate> list = candidates(family_of(g.ops), L);
    Trials trials;
    for (const Candidate& c : list) {
        const GroupMatch m = trials.run(c, g.ops);
        if (m == GroupMatch::Same) {
            found.same = c.symbol;
            return found;
        }
        if (m == GroupMatch::SameAfterOriginShift && found.shifted.empty()) found.shifted = c.symbol;
    }
    return found;
}

}  // namespace

std::string symbol_of_group(const FileGroup& g) {
    const SymbolsOfGroup found = symbols_of_group(g);
    return found.same.empty() ? found.shifted : found.same;
}

bool lattice_only(const FileGroup& g) { return g.from_records && g.SYMM.empty() && std::abs(g.LATT) != 1; }

std::string symbol_in_setting(const FileGroup& g) {
    // A centring without other operators is no group a file means: its SYMM records are missing.
    if (lattice_only(g)) return "";
    return symbols_of_group(g).same;
}

FileGroup cif_file_group(const CifBlockRead& cif) {
    using Kind = CifSymmetryItem::Kind;
    struct ItemGroup {
        const CifSymmetryItem* item;
        FileGroup group;
        std::string symbol;  // the symbol the group is shown by, once it is needed
    };
    std::vector<ItemGroup> groups;
    {
        Trials trials;
        for (const CifSymmetryItem& item : cif.items) {
            FileGroup g;
            g.file = cif.file;
            std::string symbol;
            std::string fault;
            switch (item.kind) {
                case Kind::HermannMauguin:
                    g.usable = trials.symbol_group(item.text, g.ops, symbol);
                    g.described = item.name + " '" + item.text + "'";
                    break;
                case Kind::Hall:
                    g.usable = hall_symbol_group(item.text, g.ops);
                    g.described = item.name + " '" + item.text + "'";
                    break;
                case Kind::Operators: {
                    std::vector<GroupOperator> base;
                    for (const std::string& text : item.operators) {
                        GroupOperator op;
                        if (!read_symm_operator(text, op)) break;
                        base.push_back(op);
                    }
                    g.ops = expand(base, {{0, 0, 0}}, false);
                    g.usable = base.size() == item.operators.size() && !base.empty() && g.ops.size() <= 192 &&
                               g.ops.count(identity()) == 1 && closed(g.ops);
                    g.described = item.name + " (" + std::to_string(item.operators.size()) + " operators)";
                    break;
                }
                case Kind::ShelxRecords:
                    g = records_group(item.records, fault);
                    g.described = item.name + " (" + records_text(g, true) + ")";
                    break;
            }
            if (!g.usable) {
                screen(" Warning, " + cif.file + ": " + item.name + " not understood,");
                screen(" not compared with the other space-group items");
                continue;
            }
            if (item.kind != Kind::ShelxRecords) g.LATT = lattice_code_of(g.ops);
            groups.push_back({&item, std::move(g), symbol});
        }
    }
    if (groups.empty()) return FileGroup{};
    const OperatorSet& first = groups.front().group.ops;
    bool one_group = true;
    for (const ItemGroup& other : groups) {
        if (compare_groups(first, other.group.ops) == GroupMatch::Different && !enantiomorphs(first, other.group.ops)) {
            one_group = false;
        }
    }
    if (!one_group) {
        screen(" " + cif.file + ": its space-group items give different groups:");
        for (ItemGroup& g : groups) {
            if (g.symbol.empty()) g.symbol = symbol_of_group(g.group);
            if (g.symbol.empty()) g.symbol = "?";
            std::string line = "  " + g.symbol + std::string(g.symbol.size() < 10 ? 10 - g.symbol.size() : 0, ' ') + " " +
                               g.group.described;
            if (line.size() > kLine) line = line.substr(0, kLine);
            screen(line);
        }
        SYSTB.CHOUT = " Correct the CIF file and call again";
        KERROR("Space-group items of the CIF file give different groups", 0, "SPGRIN");
    }
    // the symbol of the compound is checked against an item that gives the operators themselves
    // when there is one
    for (ItemGroup& g : groups) {
        if (g.item->kind != Kind::HermannMauguin) return std::move(g.group);
    }
    return std::move(groups.front().group);
}

bool symbol_gives_file_group(const FileGroup& g, bool binding, std::string& right_symbol) {
    right_symbol.clear();
    if (!g.usable) return true;
    const std::string symbol = CRYSB.SPGR.trimmed();
    if (lattice_only(g)) {
        // the file's SYMM records are missing: the symbol is held to the lattice and the centre
        const OperatorSet s = space_record_group();
        const bool centric = std::any_of(s.begin(), s.end(), [](const GroupOperator& op) {
            return op.R == std::array<int32_t, 9>{-1, 0, 0, 0, -1, 0, 0, 0, -1};
        });
        if (lattice_code_of(s) == std::abs(g.LATT) && centric == (g.LATT > 0)) return true;
        screen(" Symbol " + symbol + " does not give the lattice of " + g.file + " (LATT " + std::to_string(g.LATT) + ")");
        if (binding) return false;
        screen(" The symbol of the crystal input stands");
        return true;
    }
    const GroupMatch m = compare_groups(space_record_group(), g.ops);
    if (m == GroupMatch::Same) return true;
    if (m == GroupMatch::SameAfterOriginShift) {
        const std::string line = " Symbol " + symbol + " gives the operators of " + g.file;
        if (line.size() + 20 <= kLine) {
            screen(line + " with another origin");
        } else {
            screen(line);
            screen(" with another origin");
        }
        return true;
    }
    // Of two enantiomorphs (P 41 and P 43) the data cannot tell which is the crystal's: the choice
    // belongs to the solution, and the inversion of a structure changes it.
    if (enantiomorphs(space_record_group(), g.ops)) {
        screen(" Symbol " + symbol + " gives the enantiomorph of the group of " + g.file);
        return true;
    }
    const std::string found = symbol_of_group(g);
    right_symbol = found;
    const std::string tail = found.empty() ? "no symbol found that does" : found + " does";
    screen(" Symbol " + symbol + " does not give the operators of " + g.file);
    std::string second = " (" + records_text(g, false) + "): " + tail;
    if (second.size() > kLine) second = " (" + records_text(g, true) + "): " + tail;
    screen(second);
    if (binding) return false;
    screen(" The symbol of the crystal input stands");
    return true;
}


OperatorSet laue_group_of(const OperatorSet& g) {
    std::vector<std::array<int32_t, 3>> centring;
    std::vector<GroupOperator> rotations;
    std::set<std::array<int32_t, 9>> seen;
    for (const GroupOperator& op : g) {
        if (op.R == identity().R) centring.push_back(op.t);
        if (!seen.insert(op.R).second) continue;
        GroupOperator r;
        r.R = op.R;
        rotations.push_back(r);
    }
    return expand(rotations, centring, true);
}

bool enantiomorphic(const OperatorSet& a, const OperatorSet& b) {
    return compare_groups(a, b) != GroupMatch::Different || enantiomorphs(a, b);
}

std::string lattice_letters_of(const OperatorSet& laue) {
    switch (family_of(laue)) {
        case Family::Monoclinic:
        case Family::Orthorhombic: return "PABCIF";
        case Family::Tetragonal: return "PI";
        case Family::Trigonal: return "PR";
        case Family::Cubic: return "PIF";
        default: return "P";
    }
}

std::vector<std::array<int32_t, 3>> centring_of_letter(char L) {
    const std::size_t at = kLatticeLetters.find(L);
    return centring_of_latt(at == std::string_view::npos ? 1 : static_cast<int32_t>(at) + 1);
}

std::vector<GroupOfClass> groups_of_laue_class(const OperatorSet& laue) {
    std::vector<GroupOfClass> found;
    const int32_t latt = lattice_code_of(laue);
    if (latt == 0) return found;
    const Family family = family_of(laue);
    // the rhombohedral groups on hexagonal axes are those of the trigonal family's letter R
    const char L = kLatticeLetters[static_cast<std::size_t>(latt - 1)];
    // Of the symbols that give one group, the one of most planes, then of most bars, then of most
    // fields other than 1 names it as tables do: P M M M rather than P 2 2 M, P -3 1 M rather
    // than P -3 1 2, I M -3 M rather than I M 3 M, I 4 3 2 rather than I 4 3 (P 21/C stays
    // short). Where a centring makes two axes or glides alike (2 and 21 along every axis of I,
    // b and c across a), the symbol tried first names the group: I 2 2 21 for I 21 21 21,
    // I 41/A B D for I 41/A C D.
    const auto planes = [](const std::string& symbol) {
        int32_t planes = 0, bars = 0, fields = 0;
        std::istringstream words(symbol.substr(1));
        for (std::string w; words >> w;) {
            planes += static_cast<int32_t>(std::count_if(w.begin(), w.end(), [](char x) { return std::string_view("MABCNDE").find(x) != std::string_view::npos; }));
            bars += static_cast<int32_t>(std::count(w.begin(), w.end(), '-'));
            fields += w != "1" ? 1 : 0;
        }
        return std::array<int32_t, 3>{planes, bars, fields};
    };
    // Many symbols give one set of operators (P 21/C, P 1 21/C 1): a set met before is known at
    // once, and only a new one is compared, with the groups of its intrinsic parts, origin by origin.
    std::map<OperatorSet, std::size_t> met;
    std::vector<std::set<std::pair<std::array<int32_t, 9>, std::array<int32_t, 3>>>> parts;
    Trials trials;
    for (const Candidate& c : candidates(family, L)) {
        GroupOfClass g;
        // a symbol of no space group (P 41/M) may still be interpreted: its operators make no group
        if (!trials.interpret(c, g.ops) || laue_group_of(g.ops) != laue) continue;
        std::size_t at = found.size();
        if (const auto seen = met.find(g.ops); seen != met.end()) {
            at = seen->second;
        } else {
            if (!closed(g.ops)) continue;
            const auto intrinsic = intrinsic_parts(g.ops);
            for (std::size_t i = 0; i < found.size() && at == found.size(); ++i) {
                if (parts[i] == intrinsic && compare_groups(found[i].ops, g.ops) != GroupMatch::Different) at = i;
            }
            met.emplace(g.ops, at);
            if (at == found.size()) parts.push_back(intrinsic);
        }
        if (at < found.size()) {
            if (planes(c.symbol) > planes(found[at].symbol)) found[at] = GroupOfClass{c.symbol, std::move(g.ops)};
            continue;
        }
        g.symbol = c.symbol;
        found.push_back(std::move(g));
    }
    return found;
}

}  // namespace tormex
