// Space-group symbols as files write them, read in the interpreter's form.
#include <gtest/gtest.h>

#include <gemmi/symmetry.hpp>

#include <cctype>
#include <string>

#include "crystal_data/space_group_notation.hpp"

namespace tormex::space_group_notation_test {
namespace {

// Compact symbols need the directions of a Hermann-Mauguin symbol to be split: digits that could
// be a screw axis or two directions (P3121, P4212, P31c, R32, P4132) are the cases that a
// simple rule gets wrong.
TEST(SpaceGroupNotation, CifNotationsInTheInterpretersForm) {
    struct Case {
        const char* written;
        const char* read;
    };
    const Case cases[] = {
        // as the interpreter writes them already, or with other blanks and case
        {"P 21/c", "P 21/C"},
        {"  p   21/c ", "P 21/C"},
        {"P 1 21/n 1", "P 1 21/N 1"},
        {"R -3 c", "R -3 C"},
        // blanks left out
        {"P-1", "P -1"},
        {"P1", "P 1"},
        {"P21/c", "P 21/C"},
        {"C2/c", "C 2/C"},
        {"Cc", "C C"},
        {"P21", "P 21"},
        {"P212121", "P 21 21 21"},
        {"P21212", "P 21 21 2"},
        {"P2221", "P 2 2 21"},
        {"Pna21", "P N A 21"},
        {"Pbca", "P B C A"},
        {"Fdd2", "F D D 2"},
        {"Cmce", "C M C E"},
        {"P121/c1", "P 1 21/C 1"},
        {"I41/a", "I 41/A"},
        {"I41/amd", "I 41/A M D"},
        {"P4212", "P 4 21 2"},
        {"P42212", "P 42 21 2"},
        {"P41212", "P 41 21 2"},
        {"P-421c", "P -4 21 C"},
        {"P4/nmm", "P 4/N M M"},
        {"P42/n", "P 42/N"},
        {"I-42d", "I -4 2 D"},
        {"P31", "P 31"},
        {"P3121", "P 31 2 1"},
        {"P3112", "P 31 1 2"},
        {"P321", "P 3 2 1"},
        {"P31c", "P 3 1 C"},
        {"P-3m1", "P -3 M 1"},
        {"P-31c", "P -3 1 C"},
        {"R3", "R 3"},
        {"R32", "R 3 2"},
        {"R-3c", "R -3 C"},
        {"R3m", "R 3 M"},
        {"P6122", "P 61 2 2"},
        {"P63/mmc", "P 63/M M C"},
        {"P-62c", "P -6 2 C"},
        {"P63", "P 63"},
        {"P23", "P 2 3"},
        {"I213", "I 21 3"},
        {"Pa-3", "P A -3"},
        {"P432", "P 4 3 2"},
        {"P4132", "P 41 3 2"},
        {"F4132", "F 41 3 2"},
        {"I-43d", "I -4 3 D"},
        {"Fm-3m", "F M -3 M"},
        {"Ia-3d", "I A -3 D"},
        // screw axes in parentheses or with an underscore
        {"P2(1)/c", "P 21/C"},
        {"P 2(1)/n", "P 21/N"},
        {"P2(1)2(1)2(1)", "P 21 21 21"},
        {"P6(3)/mmc", "P 63/M M C"},
        {"P4(2)/n", "P 42/N"},
        {"P2_1/c", "P 21/C"},
        // setting suffixes
        {"R -3 c :H", "R -3 C"},
        {"R 3 :R", "R 3"},
        {"F d d d :2", "F D D D"},
        {"P 4/n m m:1", "P 4/N M M"},
        // blanks that split no direction
        {"P 212121", "P 21 21 21"},
        // what is no symbol stays as written, for the interpreter to refuse
        {"P 5", "P 5"},
        {"Q21/c", "Q21/C"},
        {"P21/q", "P21/Q"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(interpreter_symbol(c.written), c.read) << "'" << c.written << "'";
    }
}

// Every symbol of gemmi's table (559 settings) written without blanks, as users type them and
// files write them (Pna21, P21/c, R-3c, I-43d, C2/c), is read as gemmi reads it: into the symbol
// of the entry gemmi finds for it. A compact symbol that could be split two ways would read as
// one of them only, so this also shows that none of them is ambiguous.
TEST(SpaceGroupNotation, CompactSymbolsReadAsGemmiReadsThem) {
    int read = 0;
    for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
        const std::string hm = sg.hm;
        // the table's special entries (P 21212(a), C 2 2 2a): a digit followed by a letter
        bool special = false;
        for (std::size_t i = 1; i < hm.size(); ++i) {
            const auto before = static_cast<unsigned char>(hm[i - 1]), at = static_cast<unsigned char>(hm[i]);
            special = special || (std::isdigit(before) != 0 && std::isalpha(at) != 0);
        }
        if (special || hm.find('(') != std::string::npos) continue;
        std::string compact;
        for (char c : hm)
            if (c != ' ') compact += c;
        const gemmi::SpaceGroup* found = gemmi::find_spacegroup_by_name(compact);
        ASSERT_NE(found, nullptr) << compact;
        std::string gemmis = found->hm;
        for (char& c : gemmis) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(interpreter_symbol(compact), gemmis) << compact;
        ++read;
    }
    EXPECT_GT(read, 500);
}

}  // namespace
}  // namespace tormex::space_group_notation_test
