// The Hall symbols of CIF files read into their groups: cross-checked against gemmi's reading of
// every Hall symbol of its space-group table (all settings and origin choices, the origin shifts
// in parentheses among them), and the texts that are no Hall symbol refused.
#include <gtest/gtest.h>

#include <gemmi/symmetry.hpp>

#include <array>
#include <set>
#include <string>

#include "crystal_data/hall_symbol.hpp"
#include "crystal_data/space_group_file_check.hpp"

namespace tormex::hall_symbol_test {
namespace {

int32_t wrap24(int v) { return ((v % 24) + 24) % 24; }

OperatorSet gemmi_group(const std::string& hall) {
    OperatorSet out;
    const gemmi::GroupOps g = gemmi::symops_from_hall(hall.c_str());
    for (const gemmi::Op& op : g) {
        GroupOperator o;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) o.R[static_cast<std::size_t>(i * 3 + j)] = op.rot[i][j] / gemmi::Op::DEN;
            o.t[static_cast<std::size_t>(i)] = wrap24(op.tran[i]);
        }
        out.insert(o);
    }
    return out;
}

TEST(HallSymbol, EverySymbolOfTheTableGivesGemmisGroup) {
    int checked = 0;
    for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
        const std::string hall = sg.hall;
        SCOPED_TRACE(hall + " (" + sg.xhm() + ")");
        OperatorSet ours;
        ASSERT_TRUE(hall_symbol_group(hall, ours));
        EXPECT_EQ(ours, gemmi_group(hall));
        // as CIFs write them too: another letter case, more blanks
        std::string lower;
        for (const char c : hall) lower += c == ' ' ? std::string("  ") : std::string(1, static_cast<char>(std::tolower(c)));
        OperatorSet again;
        ASSERT_TRUE(hall_symbol_group(lower, again));
        EXPECT_EQ(again, ours);
        ++checked;
    }
    EXPECT_GE(checked, 500);
}

TEST(HallSymbol, TextsThatAreNoHallSymbol) {
    for (const char* text : {"", "P", "Q 2", "-P 5", "P 2q", "P 2 2 2 2 2", "P 2yy", "P 21x x", "P 3 2'1",
                             "-P 2ybc (x,y,z+1/4)", "P 2 (0 0)", "P 2 (0 0 1", "P 2 (0 0 1) 2", "P 3*1",
                             "P 2x 2 2 3 4 6"}) {
        SCOPED_TRACE(text);
        OperatorSet g;
        EXPECT_FALSE(hall_symbol_group(text, g));
        EXPECT_TRUE(g.empty());
    }
}

}  // namespace
}  // namespace tormex::hall_symbol_test
