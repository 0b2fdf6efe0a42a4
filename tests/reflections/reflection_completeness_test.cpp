// The reflections a space group allows within a resolution, against cctbx's complete set of the
// same symmetry (non-anomalous, absences left out), for groups of every lattice and Laue class the
// shared data and the examples hold and a few more. The count is the verdict's measure of the
// data's completeness: the store holds the same unique reflections (one code per set of
// equivalents), so that complete data give exactly 100 %.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "reflections/reflection_completeness.hpp"
#include "test_support.hpp"

namespace tormex::reflection_completeness_test {
namespace {

struct Group {
    const char* spgr;  // as crysin takes it
    const char* hall_free;  // the symbol cctbx takes
    const char* cell;
};

const Group kGroups[] = {
    {"P -1", "P -1", "7.95 8.98 11.37 106.97 91.96 103.46"},
    {"P 21/C", "P 1 21/c 1", "10.65 11.03 19.92 90 98.94 90"},
    {"P 21 21 2", "P 21 21 2", "19.68 37.02 4.77 90 90 90"},
    {"P 21 21 21", "P 21 21 21", "7.72 11.07 20.94 90 90 90"},
    {"P N A 21", "P n a 21", "10.2 12.7 7.4 90 90 90"},
    {"C 2/C", "C 1 2/c 1", "18.1 7.3 15.2 90 104.2 90"},
    {"P 3 1 C", "P 3 1 c", "12.51 12.51 24.56 90 90 120"},
    {"R -3 C", "R -3 c :H", "16.19 16.19 11.24 90 90 120"},
    {"I -4 3 D", "I -4 3 d", "25.48 25.48 25.48 90 90 90"},
    {"P 41 21 2", "P 41 21 2", "8.3 8.3 21.7 90 90 90"},
    {"P 63/M", "P 63/m", "9.1 9.1 6.6 90 90 120"},
};

constexpr float kStl = 0.4537f;  // no reflection of these cells lies on the sphere

TEST(ReflectionCompleteness, PossibleReflectionsAsCctbxCountsThem) {
    std::string groups;
    for (const Group& g : kGroups) groups += std::string(g.hall_free) + ";" + g.cell + "\n";
    const std::optional<std::string> out = test::run_python_text(R"(
import sys
from cctbx import crystal, miller
for line in sys.argv[1].strip().split("\n"):
    symbol, cell = line.split(";")
    cs = crystal.symmetry(unit_cell=[float(v) for v in cell.split()], space_group_symbol=symbol)
    s = miller.build_set(cs, anomalous_flag=False, d_min=1.0 / (2.0 * float(sys.argv[2])))
    s = s.select(~s.sys_absent_flags().data())
    print("COUNT", symbol.replace(" ", "_"), s.size())
)",
                                                                  {groups, std::to_string(kStl)});
    if (!out) return;
    std::map<std::string, int> reference;
    test::read_tagged_lines(*out, [&](const std::string& tag, std::istringstream& rest, const std::string&) {
        std::string symbol;
        int n = 0;
        if (tag == "COUNT" && rest >> symbol >> n) reference[symbol] = n;
    });
    ASSERT_EQ(reference.size(), std::size(kGroups)) << *out;
    for (const Group& g : kGroups) {
        SCOPED_TRACE(g.spgr);
        std::string symbol = g.hall_free;
        for (char& c : symbol) if (c == ' ') c = '_';
        int32_t ours = -1;
        test::TempWorkDir dir;
        test::run_listed("", [&] {
            test::run_crystal_data_in_process("TEST", g.cell, g.spgr, "C 10 H 10 O 2", "4", true);
            ours = possible_reflections(kStl);
        });
        EXPECT_EQ(ours, reference[symbol]);
    }
}

TEST(ReflectionCompleteness, NoSphereNoReflections) {
    int32_t none = -1;
    test::TempWorkDir dir;
    test::run_listed("", [&] {
        test::run_crystal_data_in_process("TEST", "10 11 12 90 90 90", "P 21 21 21", "C 10 H 10 O 2", "4", true);
        none = possible_reflections(0.0f);
    });
    EXPECT_EQ(none, 0);
}

}  // namespace
}  // namespace tormex::reflection_completeness_test
