// Independent cross-check of the space-group interpreter and the origin shifts against the
// space-group table of gemmi (every entry whose symbol the interpreter's characters can write).
#include <gtest/gtest.h>

#include <gemmi/symmetry.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal_data/origin_shifts.hpp"
#include "crystal_data/site_multiplicities.hpp"
#include "space_group_test_support.hpp"

namespace tormex::space_group_crosscheck_test {
namespace {

using test::Op24;
using test::wrap24;

// gemmi's group, expanded: every symmetry operator with every centring vector, in 24ths.
struct ReferenceGroup {
    std::set<Op24> ops;
    std::vector<Op24> sym;             // symmetry operators without centring
    std::set<std::array<int, 3>> cen;  // centring vectors
};

ReferenceGroup reference_group(const gemmi::SpaceGroup& sg) {
    const gemmi::GroupOps g = sg.operations();
    ReferenceGroup r;
    for (const auto& c : g.cen_ops) r.cen.insert({wrap24(c[0]), wrap24(c[1]), wrap24(c[2])});
    for (const gemmi::Op& op : g.sym_ops) {
        Op24 o{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) o[i * 3 + j] = op.rot[i][j] / gemmi::Op::DEN;
            o[9 + i] = wrap24(op.tran[i]);
        }
        r.sym.push_back(o);
        for (const auto& c : r.cen) {
            Op24 oc = o;
            for (int i = 0; i < 3; ++i) oc[9 + i] = wrap24(o[9 + i] + c[i]);
            r.ops.insert(oc);
        }
    }
    return r;
}

// The group after moving the origin to X (24ths): t' = t + (R - I) X.
std::set<Op24> shifted(const std::set<Op24>& ops, const std::array<int, 3>& X) {
    std::set<Op24> out;
    for (Op24 o : ops) {
        for (int i = 0; i < 3; ++i) {
            int d = -X[i];
            for (int j = 0; j < 3; ++j) d += o[i * 3 + j] * X[j];
            o[9 + i] = wrap24(o[9 + i] + d);
        }
        out.insert(o);
    }
    return out;
}

// The origin shift (24ths) that turns the reference group into ours, if there is one.
bool find_origin_shift(const std::set<Op24>& ref, const std::set<Op24>& ours,
                       std::array<int, 3>& found) {
    if (ref.size() != ours.size()) return false;
    std::vector<Op24> probe(ref.begin(), ref.end());
    for (int a = 0; a < 24; ++a)
        for (int b = 0; b < 24; ++b)
            for (int c = 0; c < 24; ++c) {
                const std::array<int, 3> X{a, b, c};
                bool ok = true;
                // a cheap test on a few operators before the whole set
                for (std::size_t k = 0; k < probe.size() && k < 4 && ok; ++k) {
                    Op24 o = probe[k * (probe.size() / 4 + 1) % probe.size()];
                    for (int i = 0; i < 3; ++i) {
                        int d = -X[i];
                        for (int j = 0; j < 3; ++j) d += o[i * 3 + j] * X[j];
                        o[9 + i] = wrap24(o[9 + i] + d);
                    }
                    ok = ours.count(o) != 0;
                }
                if (ok && shifted(ref, X) == ours) {
                    found = X;
                    return true;
                }
            }
    return false;
}

// The polar directions of the 32 point groups, as International Tables (Vol. A) give them: the
// ten polar classes have directions that no symmetry operation reverses; the other 22 have none.
enum class Polar {
    None,
    Every,         // 1: every direction
    TwofoldAxis,   // 2, mm2: the twofold axis
    MirrorPlane,   // m: every direction in the mirror plane
    MainAxis,      // 3, 3m, 4, 4mm, 6, 6mm: the three-, four- or sixfold axis
};

const std::map<std::string, Polar>& polar_directions() {
    static const std::map<std::string, Polar> table = {
        {"1", Polar::Every},       {"-1", Polar::None},      {"2", Polar::TwofoldAxis},
        {"m", Polar::MirrorPlane}, {"2/m", Polar::None},     {"222", Polar::None},
        {"mm2", Polar::TwofoldAxis}, {"mmm", Polar::None},   {"4", Polar::MainAxis},
        {"-4", Polar::None},       {"4/m", Polar::None},     {"422", Polar::None},
        {"4mm", Polar::MainAxis},  {"-42m", Polar::None},    {"4/mmm", Polar::None},
        {"3", Polar::MainAxis},    {"-3", Polar::None},      {"32", Polar::None},
        {"3m", Polar::MainAxis},   {"-3m", Polar::None},     {"6", Polar::MainAxis},
        {"-6", Polar::None},       {"6/m", Polar::None},     {"622", Polar::None},
        {"6mm", Polar::MainAxis},  {"-62m", Polar::None},    {"6/mmm", Polar::None},
        {"23", Polar::None},       {"m-3", Polar::None},     {"432", Polar::None},
        {"-43m", Polar::None},     {"m-3m", Polar::None},
    };
    return table;
}

// The polar code the record should carry for a table entry (x 1, y 2, z 4, the body diagonal of
// rhombohedral axes 8): the textbook directions of its point group, placed by the symbol. In a
// monoclinic or orthorhombic symbol the three fields after the lattice letter stand for the
// directions a, b, c; the twofold axis is the field that holds a 2 or 21, the mirror plane is
// normal to the field that holds a mirror or glide letter. -1 for a point group not in the table.
int reference_polar_code(const gemmi::SpaceGroup& sg) {
    const auto it = polar_directions().find(sg.point_group_hm());
    if (it == polar_directions().end()) return -1;
    std::istringstream symbol(sg.hm);
    std::string lattice;
    symbol >> lattice;
    std::vector<std::string> fields;
    for (std::string f; symbol >> f;) fields.push_back(f);
    switch (it->second) {
        case Polar::None: return 0;
        case Polar::Every: return 1 + 2 + 4;
        case Polar::MainAxis: return sg.ext == 'R' ? 8 : 4;
        case Polar::TwofoldAxis:
            for (std::size_t i = 0; i < fields.size() && i < 3; ++i)
                if (fields[i][0] == '2') return 1 << i;
            return -1;
        case Polar::MirrorPlane:
            for (std::size_t i = 0; i < fields.size() && i < 3; ++i)
                if (std::string("mabcnde").find(fields[i][0]) != std::string::npos) return 7 & ~(1 << i);
            return -1;
    }
    return -1;
}

int reference_laue(const gemmi::SpaceGroup& sg, const ReferenceGroup& r) {
    using L = gemmi::Laue;
    const bool rhombohedral_axes = sg.ext == 'R';
    switch (sg.laue_class()) {
        case L::L1: return 1;
        case L::L2m: return 2;
        case L::Lmmm: return 3;
        case L::L4m: return 4;
        case L::L4mmm: return 5;
        case L::L3: return rhombohedral_axes ? 6 : 8;
        case L::L3m: {
            if (rhombohedral_axes) return 7;
            // -3m1 holds the twofold axis along a, (x-y, -y, -z), or the mirror normal to it
            for (const Op24& o : r.sym) {
                const std::array<int, 9> two{1, -1, 0, 0, -1, 0, 0, 0, -1};
                bool plus = true, minus = true;
                for (int k = 0; k < 9; ++k) {
                    plus = plus && o[k] == two[k];
                    minus = minus && o[k] == -two[k];
                }
                if (plus || minus) return 9;
            }
            return 10;
        }
        case L::L6m: return 11;
        case L::L6mmm: return 12;
        case L::Lm3: return 13;
        case L::Lm3m: return 14;
    }
    return 0;
}

int reference_system(const gemmi::SpaceGroup& sg) {
    using C = gemmi::CrystalSystem;
    switch (sg.crystal_system()) {
        case C::Triclinic: return 1;
        case C::Monoclinic: return 2;
        case C::Orthorhombic: return 3;
        case C::Tetragonal: return 4;
        case C::Trigonal: return sg.ext == 'R' ? 5 : 6;
        case C::Hexagonal: return 7;
        case C::Cubic: return 8;
    }
    return 0;
}

// Monoclinic unique axis from the reference operators: the axis whose diagonal element differs
// in sign from the other two in the twofold rotation or the mirror.
int reference_unique_axis(const ReferenceGroup& r) {
    for (const Op24& o : r.sym) {
        const int d[3] = {o[0], o[4], o[8]};
        for (int i = 0; i < 3; ++i)
            if (d[i] != d[(i + 1) % 3] && d[(i + 1) % 3] == d[(i + 2) % 3]) return i + 1;
    }
    return 0;
}

// Permitted origin shifts enumerated independently from the reference operators on the grid of
// 24ths: every X with (R - I) X a centring translation for every operator R (the inverted ones
// included), projected along the polar directions, reduced modulo the projected centring
// vectors; one representative per class, the first in grid order (x slowest).
std::vector<std::array<int, 3>> reference_origin_shifts(const ReferenceGroup& r, int polar) {
    auto project = [polar](std::array<int, 3> v) {
        if (polar == 8) {
            v = {wrap24(v[0] - v[2]), wrap24(v[1] - v[2]), 0};
        } else {
            if (polar & 1) v[0] = 0;
            if (polar & 2) v[1] = 0;
            if (polar & 4) v[2] = 0;
        }
        return v;
    };
    std::set<std::array<int, 3>> permitted;
    for (int a = 0; a < 24; ++a)
        for (int b = 0; b < 24; ++b)
            for (int c = 0; c < 24; ++c) {
                const int X[3] = {a, b, c};
                bool ok = true;
                for (const Op24& o : r.sym) {
                    std::array<int, 3> d{};
                    for (int i = 0; i < 3; ++i) {
                        int s = -X[i];
                        for (int j = 0; j < 3; ++j) s += o[i * 3 + j] * X[j];
                        d[i] = wrap24(s);
                    }
                    if (!r.cen.count(d)) {
                        ok = false;
                        break;
                    }
                }
                if (ok) permitted.insert(project({a, b, c}));
            }
    std::vector<std::array<int, 3>> cen;
    for (const auto& c : r.cen) cen.push_back(project(c));
    std::vector<std::array<int, 3>> reps;
    std::set<std::array<int, 3>> covered;
    for (const auto& x : permitted) {  // grid order: x slowest, z fastest
        if (covered.count(x)) continue;
        reps.push_back(x);
        for (const auto& c : cen)
            covered.insert({wrap24(x[0] + c[0]), wrap24(x[1] + c[1]), wrap24(x[2] + c[2])});
    }
    return reps;
}

std::string shifts_text(const std::vector<std::array<int, 3>>& v) {
    std::ostringstream s;
    for (const auto& x : v) s << " (" << x[0] << "," << x[1] << "," << x[2] << ")/24";
    return s.str();
}

std::string group_text(const std::set<Op24>& g) {
    std::string s;
    for (const Op24& o : g) s += "  " + test::triplet(o) + "\n";
    return s;
}

enum class Outcome { Equal, EqualAfterShift, Rejected, Mismatch };

struct Reviewed {
    Outcome outcome;
    int error;  // for Rejected
    const char* reason;
};

// Entries whose outcome is not plain equality, each reviewed, with the reason.
const std::map<std::string, Reviewed>& reviewed_entries() {
    // The table's extra entries for origin-shifted descriptions end in a letter that has no
    // place in the symbol grammar; the field it closes repeats a rotation already in the group,
    // so the rest of that field is not read and the group comes out at the standard origin.
    const char* const shifted_alternative =
        "origin-shifted alternative: its trailing letter is not read, standard origin";
    static const std::map<std::string, Reviewed> list = {
        {"C 2 2 2a", {Outcome::EqualAfterShift, 0, shifted_alternative}},
        {"F 2 2 2a", {Outcome::EqualAfterShift, 0, shifted_alternative}},
        {"I 2 2 2a", {Outcome::EqualAfterShift, 0, shifted_alternative}},
        {"P 42 21 2a", {Outcome::EqualAfterShift, 0, shifted_alternative}},
        {"I 2 3a", {Outcome::EqualAfterShift, 0, shifted_alternative}},
        // A non-standard name of group 64 among the extra entries: the centring rule of the
        // lattice analysis for an A lattice with one b- and one a-glide puts the mirror at
        // z = 1/4; the same group with the origin at (0, 1/4, 1/4), also a centre of symmetry.
        {"A b a m", {Outcome::EqualAfterShift, 0,
                     "non-standard name; mirror at z = 1/4, origin shifted by (0, 1/4, 1/4)"}},
    };
    return list;
}

std::string entry_key(const gemmi::SpaceGroup& sg) {
    std::string k = sg.hm;
    if (sg.ext) k += std::string(":") + sg.ext;
    return k;
}

// The symbol as the interpreter reads it: upper case, " R" for rhombohedral axes, " H" for
// hexagonal axes of an R lattice.
std::string entry_symbol(const gemmi::SpaceGroup& sg) {
    std::string s = sg.hm;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (sg.ext == 'R') s += " R";
    if (sg.ext == 'H') s += " H";
    return s;
}

bool expressible(const std::string& symbol) {
    static const std::string alphabet = " CBAPFIRMND123456-/H.";
    return std::all_of(symbol.begin(), symbol.end(),
                       [](char c) { return alphabet.find(c) != std::string::npos; });
}

TEST(SpaceGroupCrossCheck, EveryTableEntryAgainstGemmi) {
    test::Screen screen;
    int n_equal = 0, n_shift = 0, n_rejected = 0, n_mismatch = 0, n_skipped = 0;
    int n_origin_checked = 0;
    int n_short_forms = 0;
    int n_first_origin_choice = 0;
    std::map<int, int> rejected_by_error;
    std::set<int> standard_numbers_checked;
    std::set<std::string> seen_reviewed;
    std::set<std::string> point_groups_met;
    std::ostringstream report;
    std::vector<std::string> failures;

    for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
        const std::string key = entry_key(sg);
        const std::string symbol = entry_symbol(sg);
        if (!expressible(symbol)) {
            ++n_skipped;
            report << "  not expressible: " << key << "\n";
            continue;
        }
        const std::vector<std::string> lines = screen.interpret(symbol);
        Outcome outcome = Outcome::Equal;
        int error = -1;
        std::string detail;
        ReferenceGroup ref = reference_group(sg);
        if (SPACE.NAXIS >= 4) {
            outcome = Outcome::Rejected;
            for (const std::string& l : lines)
                if (l.rfind(" Error no.", 0) == 0) error = std::stoi(l.substr(10, 3));
            detail = "rejected with error " + std::to_string(error);
        } else {
            test::unpack_summary();
            const std::set<Op24> ours = test::full_group();
            std::array<int, 3> X{};
            if (ours != ref.ops) {
                if (find_origin_shift(ref.ops, ours, X)) {
                    outcome = Outcome::EqualAfterShift;
                    detail = "equal after origin shift (" + std::to_string(X[0]) + "," +
                             std::to_string(X[1]) + "," + std::to_string(X[2]) + ")/24";
                } else {
                    outcome = Outcome::Mismatch;
                    detail = "groups differ\n ours:\n" + group_text(ours) + " gemmi:\n" +
                             group_text(ref.ops);
                }
            }
            // the summary and the record's codes
            const bool centro = sg.operations().is_centrosymmetric();
            std::set<std::array<int, 3>> our_cen;
            for (int c = 1; c <= SPACE.NCV; ++c)
                our_cen.insert({test::to24(SPACE.CEN(1, c)), test::to24(SPACE.CEN(2, c)),
                                test::to24(SPACE.CEN(3, c))});
            std::ostringstream bad;
            if (SPACE.MULTIP != sg.operations().order())
                bad << " multiplicity " << SPACE.MULTIP << " vs " << sg.operations().order();
            if ((SPACE.NCENT == 1) != centro) bad << " centrosymmetry " << SPACE.NCENT;
            if (our_cen != ref.cen || SPACE.NCV != static_cast<int>(ref.cen.size()))
                bad << " centring vectors";
            if (SPACE.NSYS != reference_system(sg))
                bad << " system " << SPACE.NSYS << " vs " << reference_system(sg);
            if (SPACE.LAUENO != reference_laue(sg, ref))
                bad << " Laue class " << SPACE.LAUENO << " vs " << reference_laue(sg, ref);
            point_groups_met.insert(sg.point_group_hm());
            if (SPACE.NPOL != reference_polar_code(sg))
                bad << " polar code " << SPACE.NPOL << " vs " << reference_polar_code(sg) << " ("
                    << sg.point_group_hm() << ")";
            const int axis = SPACE.NSYS == 2 ? reference_unique_axis(ref) : 0;
            if (SPACE.NAXIS != axis) bad << " unique axis " << SPACE.NAXIS << " vs " << axis;
            if (!bad.str().empty()) {
                outcome = Outcome::Mismatch;
                detail += " summary:" + bad.str();
            }
            // permitted origin shifts, for every setting the interpreter matches exactly
            if (outcome == Outcome::Equal) {
                FArray<float, 3, 8> orig;
                int32_t nor = 0;
                ORIGIN(orig, nor);
                std::vector<std::array<int, 3>> got;
                for (int k = 1; k <= nor; ++k)
                    got.push_back({test::to24(orig(1, k)), test::to24(orig(2, k)),
                                   test::to24(orig(3, k))});
                const auto want = reference_origin_shifts(ref, reference_polar_code(sg));
                ++n_origin_checked;
                if (got != want) {
                    outcome = Outcome::Mismatch;
                    detail = "origin shifts differ\n ours: " + shifts_text(got) +
                             "\n independent: " + shifts_text(want);
                } else if (sg.is_reference_setting() && sg.ext != '1' && sg.ext != 'R') {
                    standard_numbers_checked.insert(sg.number);
                }
            }
            // a monoclinic symbol with unique axis b reads the same in its short form
            const std::string hm = symbol;
            if (outcome == Outcome::Equal && hm.size() > 6 && hm.compare(1, 3, " 1 ") == 0 &&
                hm.compare(hm.size() - 2, 2, " 1") == 0) {
                const std::set<Op24> full = test::full_group();
                const std::string short_form = hm.substr(0, 2) + hm.substr(4, hm.size() - 6);
                screen.interpret(short_form);
                if (SPACE.NAXIS >= 4 || test::full_group() != full) {
                    outcome = Outcome::Mismatch;
                    detail = "\"" + short_form + "\" differs from \"" + symbol + "\"";
                }
                ++n_short_forms;
            }
            // an R symbol on hexagonal axes reads the same without its trailing H
            if (sg.ext == 'H' && outcome == Outcome::Equal) {
                const std::set<Op24> with_h = test::full_group();
                std::string plain = symbol.substr(0, symbol.size() - 2);
                screen.interpret(plain);
                if (SPACE.NAXIS >= 4 || test::full_group() != with_h) {
                    outcome = Outcome::Mismatch;
                    detail = "\"" + plain + "\" differs from \"" + symbol + "\"";
                }
            }
        }

        // an origin shift is expected where the entry is the first origin choice
        if (outcome == Outcome::EqualAfterShift && sg.ext == '1') {
            ++n_shift;
            ++n_first_origin_choice;
            continue;
        }
        switch (outcome) {
            case Outcome::Equal: ++n_equal; break;
            case Outcome::EqualAfterShift: ++n_shift; break;
            case Outcome::Rejected: ++n_rejected; ++rejected_by_error[error]; break;
            case Outcome::Mismatch: ++n_mismatch; break;
        }
        const auto it = reviewed_entries().find(key);
        if (outcome == Outcome::Equal) {
            if (it != reviewed_entries().end())
                failures.push_back(key + ": reviewed as an exception but now equal");
            continue;
        }
        report << "  " << key << " (\"" << symbol << "\"): " << detail << "\n";
        if (it == reviewed_entries().end()) {
            failures.push_back(key + " (\"" + symbol + "\"): " + detail);
            continue;
        }
        seen_reviewed.insert(key);
        const Reviewed& r = it->second;
        if (r.outcome != outcome || (outcome == Outcome::Rejected && r.error != error))
            failures.push_back(key + ": outcome differs from the reviewed one: " + detail);
    }

    std::printf("gemmi table: %zu entries\n", std::size(gemmi::spacegroup_tables::main));
    std::printf("  equal: %d\n  equal after an origin shift: %d (first origin choice: %d)\n"
                "  rejected: %d\n  mismatched: %d\n  not expressible: %d\n",
                n_equal, n_shift, n_first_origin_choice, n_rejected, n_mismatch, n_skipped);
    for (const auto& [e, n] : rejected_by_error) std::printf("    error %d: %d\n", e, n);
    std::printf("  monoclinic short forms checked: %d\n", n_short_forms);
    std::printf("  origin shifts checked: %d settings, %zu of the 230 standard settings\n",
                n_origin_checked, standard_numbers_checked.size());
    std::printf("%s", report.str().c_str());

    for (const auto& [key, r] : reviewed_entries())
        if (!seen_reviewed.count(key) && r.outcome != Outcome::Equal)
            failures.push_back(key + ": on the reviewed list but not met");
    for (const std::string& f : failures) ADD_FAILURE() << f;
    EXPECT_EQ(standard_numbers_checked.size(), 230u);
    EXPECT_EQ(point_groups_met.size(), polar_directions().size()) << "point groups whose polar code was checked";
}

// The site multiplicities of every group the interpreter takes, against the Wyckoff tables of
// cctbx. Compared are the orders of the site-symmetry groups (the general multiplicity over a
// site's), which depend neither on the setting nor on the origin or the cell, so one reference
// per space-group number serves every entry of the table. The warning about Z, which lists the
// special multiplicities, fits the console line for every group.
TEST(SpaceGroupCrossCheck, SiteMultiplicitiesAgainstCctbx) {
    const std::optional<std::string> out = test::run_python_text(
        "from cctbx import sgtbx\n"
        "for n in range(1, 231):\n"
        "    info = sgtbx.space_group_info(n)\n"
        "    table = info.wyckoff_table()\n"
        "    order = info.group().order_z()\n"
        "    sites = {order // table.position(k).multiplicity() for k in range(table.size())}\n"
        "    print(n, *sorted(sites))\n");
    if (!out) return;
    std::map<int, std::set<int>> reference;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream items(line);
        int number = 0;
        items >> number;
        for (int order; items >> order;) reference[number].insert(order);
    }
    ASSERT_EQ(reference.size(), 230u) << *out;

    test::Screen screen;
    std::set<int> numbers;
    for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
        const std::string symbol = entry_symbol(sg);
        if (!expressible(symbol)) continue;
        screen.interpret(symbol);
        if (SPACE.NAXIS >= 4) continue;
        const std::vector<GroupOperator24> group = full_group_of_space();
        const auto M = static_cast<int32_t>(group.size());
        const std::vector<int32_t> multiplicities = site_multiplicities(group);
        std::set<int> orders;
        for (int32_t m : multiplicities) {
            EXPECT_EQ(M % m, 0) << entry_key(sg) << ": multiplicity " << m;
            orders.insert(M / m);
        }
        EXPECT_EQ(orders, reference[sg.number]) << entry_key(sg) << " (\"" << symbol << "\")";
        for (int32_t Z = 1; Z <= M; ++Z) {
            for (const std::string& l : z_site_warning(Z, multiplicities)) EXPECT_LE(l.size(), 72u) << l;
        }
        numbers.insert(sg.number);
    }
    EXPECT_EQ(numbers.size(), 230u);
}

}  // namespace
}  // namespace tormex::space_group_crosscheck_test
