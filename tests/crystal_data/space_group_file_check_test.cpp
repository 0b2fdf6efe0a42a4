// The space group of a SHELX file's LATT and SYMM records, and the search for the symbol that
// gives it: the SYMM reader, the file group with its warnings, and, for every entry of gemmi's
// space-group table, the symbol found for its operators (an independent description of each group
// in each setting), interpreted again and compared with gemmi's operators.
#include <gtest/gtest.h>

#include <gemmi/symmetry.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "crystal_data/shelx_crystal_input.hpp"
#include "crystal_data/space_group_file_check.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_symbol.hpp"
#include "outside_files_test_support.hpp"
#include "space_group_test_support.hpp"

namespace tormex::space_group_file_check_test {
namespace {

using Lines = std::vector<std::string>;
using test::CrystalRun;
using test::kScreenSpool;
using test::spooled;

GroupOperator op_of(std::array<int32_t, 9> R, std::array<int32_t, 3> t) { return GroupOperator{R, t}; }

TEST(SpaceGroupFileCheck, ReadsSymmOperators) {
    struct Case {
        const char* text;
        bool ok;
        GroupOperator op;
    };
    const Case cases[] = {
        {"-X, 0.5+Y, 0.5-Z", true, op_of({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 12, 12})},
        {"1/2-x,1/2+y,1/2-z", true, op_of({-1, 0, 0, 0, 1, 0, 0, 0, -1}, {12, 12, 12})},
        {"-Y, X-Y, Z", true, op_of({0, -1, 0, 1, -1, 0, 0, 0, 1}, {0, 0, 0})},
        {"Y, X, -Z+ 0.50000", true, op_of({0, 1, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 12})},
        {"X+0.33333,Y+.66667,Z-1/3", true, op_of({1, 0, 0, 0, 1, 0, 0, 0, 1}, {8, 16, 16})},
        {"1/4+X, 3/4-Y, -Z+1/8", true, op_of({1, 0, 0, 0, -1, 0, 0, 0, -1}, {6, 18, 3})},
        {"+X,-(Y),Z", false, {}},     // brackets are no part of an operator
        {"X,Y", false, {}},           // two components
        {"X,Y,Z,X", false, {}},       // four
        {"2X,Y,Z", false, {}},        // a coefficient
        {"X+X,Y,Z", false, {}},       // the same coordinate twice
        {"0.5,Y,Z", false, {}},       // no coordinate
        {"X+0.3,Y,Z", false, {}},     // not a multiple of 1/24
        {"X,Y,Y", false, {}},         // no rotation (determinant 0)
        {"X Y Z", false, {}},         // no commas
        {"X,Y,Z+", false, {}},        // a sign without a term
        {"X,Y,Z+1/0", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GroupOperator op;
        EXPECT_EQ(read_symm_operator(c.text, op), c.ok);
        if (c.ok) {
            EXPECT_EQ(op, c.op);
        }
    }
}

// Reads abc.ins with the given text and returns its group; the screen lines go to `lines`.
FileGroup group_of(const CrystalRun& run, const std::string& text, Lines& lines) {
    run.write("abc.ins", text);
    int32_t KEYCEL = 0;
    RESRD(KEYCEL);
    FileGroup g = shelx_file_group();
    lines = spooled(kScreenSpool);
    return g;
}

TEST(SpaceGroupFileCheck, GroupOfTheFile) {
    const std::string cell = "TITL t\nCELL 0.71073 10 11 12 90 95 90\n";
    struct Case {
        const char* name;
        std::string records;
        bool usable;
        std::size_t order;
        Lines lines;
    };
    const std::string not_checked = " The space-group symbol is not checked against abc.ins";
    const Case cases[] = {
        {"P21/n", "LATT 1\nSYMM 0.5-X, 0.5+Y, 0.5-Z\n", true, 4, {}},
        {"SYMM without LATT is centric P", "SYMM -X, 0.5+Y, 0.5-Z\n", true, 4, {}},
        {"C2/c", "LATT 7\nSYMM -X, Y, 0.5-Z\n", true, 8, {}},
        {"R3c, LATT -3", "LATT -3\nSYMM -Y,X-Y,Z\nSYMM -X+Y,-X,Z\nSYMM -Y,-X,0.5+Z\nSYMM X,X-Y,0.5+Z\nSYMM -X+Y,Y,0.5+Z\n",
         true, 18, {}},
        {"lower case, last LATT wins", "latt 2\nlatt -1\nsymm -x,y,-z\n", true, 2, {}},
        {"no symmetry records", "SFAC C\nUNIT 4\n", false, 0, {}},
        {"REM LATT is no record", "REM LATT 3\n", false, 0, {}},
        {"LATT 9", "LATT 9\n", false, 0, {" Warning, LATT record of abc.ins not understood", not_checked}},
        {"LATT word", "LATT P\n", false, 0, {" Warning, LATT record of abc.ins not understood", not_checked}},
        {"LATT 1.5", "LATT 1.5\n", false, 0, {" Warning, LATT record of abc.ins not understood", not_checked}},
        {"SYMM unreadable", "LATT 1\nSYMM 2X, Y, Z\n", false, 0,
         {" Warning, SYMM record of abc.ins not understood: 2X,Y,Z", not_checked}},
        {"no group", "LATT -1\nSYMM X, Y, Z+1/3\n", false, 0,
         {" Warning, the LATT and SYMM records of abc.ins make no group", not_checked}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrystalRun run;
        Lines lines;
        const FileGroup g = group_of(run, cell + c.records + "END\n", lines);
        EXPECT_EQ(g.usable, c.usable);
        EXPECT_EQ(g.ops.size(), c.order);
        EXPECT_EQ(lines, c.lines);
        if (c.usable) {
            EXPECT_EQ(g.file, "abc.ins");
        }
    }
}

// RESRD forgets the records of an earlier file, and a run without any SHELX file has none.
TEST(SpaceGroupFileCheck, RecordsOfOneReadingOnly) {
    {
        CrystalRun run;
        Lines lines;
        EXPECT_TRUE(group_of(run, "LATT 1\nSYMM -X,Y,-Z\n", lines).usable);
    }
    CrystalRun run;
    int32_t KEYCEL = 0;
    RESRD(KEYCEL);
    EXPECT_FALSE(shelx_file_group().usable);
    EXPECT_TRUE(SHELX_SYMMETRY.SYMM.empty());
}

TEST(SpaceGroupFileCheck, OriginShiftIsToldApart) {
    // P 21 21 21 at the standard origin and moved by (1/4, 1/4, 1/4)
    OperatorSet standard, moved;
    for (const char* t : {"x,y,z", "1/2-x,-y,1/2+z", "-x,1/2+y,1/2-z", "1/2+x,1/2-y,-z"}) {
        GroupOperator op;
        ASSERT_TRUE(read_symm_operator(t, op));
        standard.insert(op);
    }
    for (const char* t : {"x,y,z", "-x,1/2-y,1/2+z", "1/2-x,1/2+y,-z", "1/2+x,-y,1/2-z"}) {
        GroupOperator op;
        ASSERT_TRUE(read_symm_operator(t, op));
        moved.insert(op);
    }
    EXPECT_EQ(compare_groups(standard, standard), GroupMatch::Same);
    EXPECT_EQ(compare_groups(standard, moved), GroupMatch::SameAfterOriginShift);
    // P 21/c and P 21/n: no origin turns one into the other
    test::Screen screen;
    screen.interpret("P 21/C");
    const OperatorSet p21c = space_record_group();
    screen.interpret("P 21/N");
    EXPECT_EQ(compare_groups(p21c, space_record_group()), GroupMatch::Different);
    screen.interpret("P 2/C");
    EXPECT_EQ(compare_groups(p21c, space_record_group()), GroupMatch::Different);
}

std::string entry_key(const gemmi::SpaceGroup& sg) {
    std::string k = sg.hm;
    if (sg.ext) k += std::string(":") + sg.ext;
    return k;
}

// The symbol as the interpreter reads it (upper case; " R" for rhombohedral axes), empty when the
// symbol grammar has no such symbol (the e glide, the setting suffixes of the origin choices and
// the cell choices of the table).
std::string entry_symbol(const gemmi::SpaceGroup& sg) {
    std::string s = sg.hm;
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (s.find_first_not_of(" CBAPFIRMND123456-/") != std::string::npos) return "";
    if (sg.ext == 'R') s += " R";
    return s;
}

// The file group as a SHELX file of the entry would give it: gemmi's operators with its centring.
FileGroup file_group_of(const gemmi::SpaceGroup& sg) {
    FileGroup g;
    g.usable = true;
    g.file = "table.ins";
    const gemmi::GroupOps ops = sg.operations();
    const char lattice = sg.ext == 'R' ? 'P' : sg.hm[0];
    g.LATT = static_cast<int32_t>(std::string("PIRFABC").find(lattice)) + 1;
    for (const gemmi::Op& op : ops.sym_ops)
        for (const auto& c : ops.cen_ops) {
            GroupOperator o;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) o.R[i * 3 + j] = op.rot[i][j] / gemmi::Op::DEN;
                o.t[i] = test::wrap24(op.tran[i] + c[i]);
            }
            g.ops.insert(o);
        }
    return g;
}

// Every table entry: the symbol found gives the entry's operators, exactly or with the origin
// moved; the search writes nothing to the screen and leaves SPACE as it was. Entries whose own
// symbol the interpreter reads must all be found; for the others (e glides, cell choices) the
// table says how many are.
TEST(SpaceGroupFileCheck, SymbolFoundForEveryTableEntry) {
    test::Screen screen;
    screen.interpret("P 1");
    const OperatorSet before = space_record_group();
    int expressible = 0, found_exact = 0, found_same_symbol = 0, found_shifted = 0, other_found = 0, other = 0;
    std::vector<std::string> failures, not_found;
    const auto start = std::chrono::steady_clock::now();
    for (const gemmi::SpaceGroup& sg : gemmi::spacegroup_tables::main) {
        const std::string key = entry_key(sg);
        const std::string own = entry_symbol(sg);
        const FileGroup g = file_group_of(sg);
        const std::string found = symbol_of_group(g);
        const Lines lines = screen.take();
        if (!lines.empty()) failures.push_back(key + ": the search wrote " + lines.front());
        if (space_record_group() != before) failures.push_back(key + ": SPACE changed");
        if (found.empty()) {
            if (own.empty()) ++other;
            else failures.push_back(key + ": no symbol found");
            if (own.empty()) not_found.push_back(key);
            continue;
        }
        // a group on rhombohedral axes is set up from its table; the interpreter reads it with " R"
        screen.interpret(sg.ext == 'R' ? found + " R" : found);
        const GroupMatch m = compare_groups(space_record_group(), g.ops);
        if (m == GroupMatch::Different) failures.push_back(key + ": " + found + " gives another group");
        screen.interpret("P 1");
        if (own.empty()) {
            ++other_found;
            continue;
        }
        ++expressible;
        if (m == GroupMatch::Same) ++found_exact;
        if (m == GroupMatch::SameAfterOriginShift) ++found_shifted;
        if (found == own) ++found_same_symbol;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    std::printf("\n Table entries the interpreter can write: %d, symbol found for all: %d the same operators,"
                " %d with the origin moved; %d found as the entry's own symbol\n"
                " Other entries (e glides, cell and origin choices): %d found, %d not found (%.1f s)\n",
                expressible, found_exact, found_shifted, found_same_symbol, other_found, other, seconds);
    std::string none;
    for (const std::string& k : not_found) none += " " + k;
    std::printf(" Not found:%s\n\n", none.c_str());
    EXPECT_GT(expressible, 400);
}

}  // namespace
}  // namespace tormex::space_group_file_check_test
