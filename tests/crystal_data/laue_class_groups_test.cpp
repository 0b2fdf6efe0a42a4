// The space groups of a Laue class and lattice, as the search for the space group from the data
// takes them (groups_of_laue_class), beside cctbx's table of settings
// (tests/crystal_data/laue_class_groups.py): for every class, the same groups, each once whatever
// its origin, in the cell's axes as they stand; and the names tables give them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal_data/space_group_file_check.hpp"
#include "space_group_test_support.hpp"
#include "test_support.hpp"

namespace tormex::laue_class_groups_test {
namespace {

struct ReferenceGroup {
    std::string name;
    OperatorSet ops;
};

struct ReferenceClass {
    OperatorSet laue;
    std::vector<ReferenceGroup> groups;
};

OperatorSet read_ops(std::istringstream& words) {
    OperatorSet ops;
    for (std::string w; words >> w;) {
        GroupOperator op;
        EXPECT_TRUE(read_symm_operator(w, op)) << w;
        ops.insert(op);
    }
    return ops;
}

// What no origin shift changes (each rotation with n times its screw or glide part, n its order):
// groups that differ in it are different groups, and only those alike in it need the search over
// origins of compare_groups.
std::set<std::pair<std::array<int32_t, 9>, std::array<int32_t, 3>>> intrinsic(const OperatorSet& g) {
    std::set<std::pair<std::array<int32_t, 9>, std::array<int32_t, 3>>> parts;
    for (const GroupOperator& op : g) {
        std::array<int32_t, 9> power = op.R;
        std::array<int32_t, 3> sum = op.t;
        for (int k = 1; k < 6 && power != std::array<int32_t, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}; ++k) {
            std::array<int32_t, 9> next{};
            std::array<int32_t, 3> moved{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    for (int m = 0; m < 3; ++m) next[i * 3 + j] += op.R[i * 3 + m] * power[m * 3 + j];
                    moved[i] += op.R[i * 3 + j] * sum[j];
                }
            for (int i = 0; i < 3; ++i) sum[i] = test::wrap24(moved[i] + op.t[i]);
            power = next;
        }
        parts.insert({op.R, sum});
    }
    return parts;
}

// A group with what no origin shift changes of it, worked out once.
struct Compared {
    const OperatorSet* ops;
    std::set<std::pair<std::array<int32_t, 9>, std::array<int32_t, 3>>> parts;
    explicit Compared(const OperatorSet& g) : ops(&g), parts(intrinsic(g)) {}
    bool same(const Compared& o) const {
        return ops->size() == o.ops->size() && parts == o.parts && compare_groups(*ops, *o.ops) != GroupMatch::Different;
    }
};

// The classes as the reference lists them, by the symbol given for each.
std::map<std::string, ReferenceClass> reference_classes(const std::vector<std::string>& symbols) {
    std::map<std::string, ReferenceClass> classes;
    const std::optional<std::string> report =
        test::run_python_reference(test::test_script("crystal_data/laue_class_groups.py"), symbols);
    if (!report) return classes;
    ReferenceClass* current = nullptr;
    test::read_tagged_lines(*report, [&](const std::string& tag, std::istringstream& rest, const std::string&) {
        std::string word;
        if (tag == "CLASS") {
            rest >> word;
            std::replace(word.begin(), word.end(), '_', ' ');
            current = &classes[word];
        } else if (tag == "OPS" && current != nullptr) {
            current->laue = read_ops(rest);
        } else if (tag == "GROUP" && current != nullptr) {
            ReferenceGroup g;
            rest >> g.name >> word;
            g.ops = read_ops(rest);
            current->groups.push_back(g);
        }
    });
    return classes;
}

TEST(LaueClassGroups, EveryGroupOfEachClassInTheCellsSettingAsCctbxTabulatesIt) {
    test::Screen screen;
    // each class by a group of it, with the symbols tables give some of its groups
    const std::map<std::string, std::vector<std::string>> classes = {
        {"P -1", {"P 1", "P -1"}},
        {"P 1 2/m 1", {"P 21/C", "P 2/M", "P 21/N", "P C"}},
        {"P 1 1 2/m", {"P 1 1 21/A", "P 1 1 2/M"}},
        {"P 2/m 1 1", {"P 21/B 1 1"}},
        {"C 1 2/m 1", {"C 2/C", "C 2/M", "C C"}},
        {"I 1 2/m 1", {"I 2/A"}},
        {"P m m m", {"P M M M", "P 21 21 21", "P 21 21 2", "P N M A", "P B C A", "P M N 21", "P M M N"}},
        {"C m m m", {"C M C M", "C M C A", "C 2 2 21"}},
        {"A m m m", {"A M M 2"}},
        {"I m m m", {"I M M M", "I 2 2 2", "I B A 2"}},
        {"F m m m", {"F D D D", "F D D 2", "F 2 2 2"}},
        {"P 4/m", {"P 4/N", "P 42/M", "P -4"}},
        {"I 4/m", {"I 41/A", "I -4"}},
        {"P 4/m m m", {"P 4/M M M", "P 41 21 2", "P -4 21 C", "P 42/N C M"}},
        {"I 4/m m m", {"I 4/M M M", "I 41/A M D", "I -4 2 D"}},
        {"P -3", {"P 31", "P -3"}},
        {"R -3 :H", {"R 3", "R -3"}},
        {"R -3 :R", {"R 3", "R -3"}},
        {"P -3 1 m", {"P -3 1 M", "P 3 1 C", "P 31 1 2"}},
        {"P -3 m 1", {"P -3 M 1", "P 3 2 1", "P 32 2 1", "P -3 C 1"}},
        {"R -3 m :H", {"R -3 M", "R -3 C", "R 3 2", "R 3 C"}},
        {"R -3 m :R", {"R -3 M", "R -3 C"}},
        {"P 6/m", {"P 63/M", "P 65"}},
        {"P 6/m m m", {"P 6/M M M", "P 63/M M C", "P 61 2 2", "P -6 C 2"}},
        {"P m -3", {"P M -3", "P A -3", "P 21 3"}},
        {"F m -3", {"F D -3", "F 2 3"}},
        {"I m -3", {"I A -3", "I 21 3"}},
        {"P m -3 m", {"P M -3 M", "P N -3 N", "P 43 3 2", "P -4 3 N"}},
        {"F m -3 m", {"F M -3 M", "F D -3 C", "F 41 3 2"}},
        {"I m -3 m", {"I M -3 M", "I A -3 D", "I -4 3 D", "I 4 3 2"}},
    };
    std::vector<std::string> symbols;
    for (const auto& [symbol, names] : classes) symbols.push_back(symbol);
    const std::map<std::string, ReferenceClass> reference = reference_classes(symbols);
    if (reference.empty()) return;
    ASSERT_EQ(reference.size(), classes.size());
    for (const auto& [symbol, names] : classes) {
        SCOPED_TRACE(symbol);
        const ReferenceClass& r = reference.at(symbol);
        ASSERT_FALSE(r.groups.empty());
        EXPECT_EQ(laue_group_of(r.groups.front().ops), r.laue);
        const std::vector<GroupOfClass> ours = groups_of_laue_class(r.laue);
        std::vector<Compared> our_groups, tabulated;
        for (const GroupOfClass& o : ours) our_groups.emplace_back(o.ops);
        for (const ReferenceGroup& g : r.groups) tabulated.emplace_back(g.ops);
        // every tabulated setting is one of ours (origin choices and repeats of one group alike)
        for (std::size_t i = 0; i < r.groups.size(); ++i) {
            const auto same = [&](const Compared& o) { return o.same(tabulated[i]); };
            EXPECT_EQ(std::count_if(our_groups.begin(), our_groups.end(), same), 1) << r.groups[i].name;
        }
        // and each of ours is tabulated, under the symbol our interpreter gives it
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const auto same = [&](const Compared& t) { return t.same(our_groups[i]); };
            EXPECT_TRUE(std::any_of(tabulated.begin(), tabulated.end(), same)) << ours[i].symbol;
            EXPECT_EQ(laue_group_of(ours[i].ops), r.laue) << ours[i].symbol;
        }
        for (const std::string& name : names) {
            EXPECT_TRUE(std::any_of(ours.begin(), ours.end(), [&](const GroupOfClass& o) { return o.symbol == name; }))
                << "no group named " << name;
        }
    }
}

}  // namespace
}  // namespace tormex::laue_class_groups_test
