// The space-group symbol check with its normalisation, rhombohedral groups on rhombohedral axes,
// and the dialog with scripted answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crystal_data/space_group_dialog.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/run_end.hpp"
#include "space_group_test_support.hpp"

namespace tormex::space_group_dialog_test {
namespace {

using test::has_line;
using test::Lines;

using Cell = std::array<float, 6>;
// The six numbers are a, b, c and then the angles alpha, beta, gamma. The check compares the cell
// only with R symbols, so kCubic merely fills the place for the others.
constexpr Cell kCubic = {10, 10, 10, 90, 90, 90};
constexpr Cell kHexagonal = {10, 10, 20, 90, 90, 120};
constexpr Cell kRhombohedral = {8, 8, 8, 75, 75, 75};

// CELL counts from 1 and the array from 0, hence the i - 1. CELLSD is not touched here; the dialog
// runs set it themselves.
void set_cell(const Cell& cell) {
    for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = cell[i - 1];
}

// One call of SGTEST and what it must leave behind. kend is 0 for an accepted symbol, 1 for a
// rejected one and -1 for an R symbol accepted on rhombohedral axes: "R 3" gives 0 with kHexagonal
// but -1 with kRhombohedral.
struct CheckCase {
    const char* typed;
    Cell cell;
    int32_t kend;
    // A null pointer leaves the stored symbol uncompared; it is used where the text is refused for
    // its length or for an illegal character.
    const char* symbol;  // the normalised symbol (16 characters) when checked that far
    Lines messages;
};

TEST(SpaceGroupCheck, NormalisationAndRejections) {
    const CheckCase cases[] = {
        {"p21/c", kCubic, 0, "P 21/C", {}},
        {"P   21   21   21", kCubic, 0, "P 21 21 21", {}},
        {"   P 21/C", kCubic, 0, "P 21/C", {}},
        {"P 21/n 21/n 21/n 2", kCubic, 1, nullptr, {" Error detected, too many characters given"}},
        {"P2/M 2/M 2/M 2/M", kCubic, 1, nullptr, {" Error detected, too many characters given"}},
        {"P 21/e", kCubic, 1, nullptr, {" Error detected, illegal character: e"}},
        {"P 7", kCubic, 1, nullptr, {" Error detected, illegal character: 7"}},
        {"G 2", kCubic, 1, nullptr, {" Error detected, illegal character: G"}},
        {"P 2.4", kCubic, 1, nullptr, {" Error detected, illegal character: ."}},
        {"P 5", kCubic, 1, "P 5", {" Error detected, inpossible number:          5"}},
        {"M 2", kCubic, 1, "M 2", {" Error detected, incorrect lattice symbol given: M"}},
        {"P", kCubic, 1, "P", {" Error detected, only lattice given"}},
        {"P 2 2 2 2", kCubic, 1, "P 2 2 2 2", {" Error detected, more than four items entered"}},
        {"P 21/MM", kCubic, 1, "P 21/MM", {" Error detected, literal item too long: 21/MM"}},
        {"P 1/M", kCubic, 1, "P 1/M", {" Error detected, illegal symmetry item: 1/M"}},
        {"R -3 2/m", kHexagonal, 0, "R -3 M", {" Non-standard space group-symbol changed into R -3 M"}},
        {"R 3 1", kHexagonal, 0, "R 3", {" Non-standard space group-symbol changed into R 3"}},
        {"R 3 2 1",
         kHexagonal,
         1,
         "R 3 2 1",
         {" Illegal rhombohedral space-group symbol detected: R 3 2 1", " Standard rhombohedral space-group symbols are:",
          " R 3    R -3     R 3 2    R 3 m    R 3 c     R -3 m    R -3 c"}},
        {"R-3m", kHexagonal, 1, "R -3M", {" Error detected, illegal symmetry item: -3M"}},
        {"R 3", kHexagonal, 0, "R 3", {}},
        {"R 3", {10, 12, 10, 75, 75, 75}, 1, "R 3", {" Error: cell and R-sp.group incompatible"}},
        {"R 3", {8, 8, 9.5f, 75, 75, 75}, 1, "R 3", {" Error: cell and R-sp.group incompatible"}},
        // differences of exactly 1 still count as equal; the hexagonal test needs less than 1
        {"R 3", {8, 9, 9, 75, 76, 76}, -1, "R 3", {}},
        {"R 3", {10, 10, 20, 89, 89, 119}, 1, "R 3", {" Error: cell and R-sp.group incompatible"}},
        {"R 3", kRhombohedral, -1, "R 3", {}},
    };
    test::Screen screen;
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.typed);
        set_cell(c.cell);
        // Cleared for each case, so that a symbol stored by the case before cannot satisfy the
        // comparison below.
        CRYSB.SPGR = "";
        SYSTB.CHIN = c.typed;
        // No case expects 99, so a path through SGTEST that forgets to set the result shows up as
        // a failure.
        int32_t kend = 99;
        SGTEST(9, kend);
        EXPECT_EQ(kend, c.kend);
        if (c.symbol != nullptr) {
            EXPECT_EQ(CRYSB.SPGR, c.symbol);
        }
        // The whole list is compared, order included. A case with an empty list therefore also
        // demands that nothing is printed.
        EXPECT_EQ(screen.take(), c.messages);
    }
}

TEST(SpaceGroupCheck, RhombohedralGroupsOnRhombohedralAxes) {
    // npol_packed holds three values in one number: 10000 times the polar code, 1000 times the
    // crystal system, and the multiplicity. 85003 is polar code 8, system 5, multiplicity 3. A
    // centre doubles the operators, so the row with icen 1 and neqv 6 ends in 12, and with no
    // polar direction it reads 5012.
    struct Row { int32_t nrsg; int32_t laue, icen, neqv, npol_packed; int32_t mirror_first; };
    // mirror_first: the first operator in slot 4 as (row 1 column 2, translation of row 1)
    const Row rows[] = {
        {1, 6, 0, 3, 85003, 0}, {3, 6, 1, 3, 5006, 0}, {5, 7, 0, 6, 5006, -1},
        {6, 7, 0, 6, 85006, 1}, {7, 7, 0, 6, 85006, 7}, {8, 7, 1, 6, 5012, 1}, {10, 7, 1, 6, 5012, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.nrsg);
        SPACE = SpaceRecord{};
        // A stale centring vector, planted after the reset. SETRSG has to overwrite it, which the
        // CEN check below confirms; without this line that check would pass on an untouched
        // record.
        SPACE.CEN(1, 2) = 0.5f;
        SETRSG(row.nrsg);
        EXPECT_EQ(SPACE.LAUE(), row.laue);
        EXPECT_EQ(SPACE.ICEN(), row.icen);
        EXPECT_EQ(SPACE.NEQV(), row.neqv);
        EXPECT_EQ(SPACE.NPOL, row.npol_packed);
        // 0 means no unique axis. The field doubles as an error flag, values from 4 up standing
        // for a rejected symbol, so this also shows that the setting was accepted.
        EXPECT_EQ(SPACE.NAXIS, 0);
        EXPECT_EQ(SPACE.LATCEN(), 1);
        EXPECT_EQ(SPACE.NCV, 1);
        EXPECT_EQ(SPACE.CEN(1, 2), 0.0f);
        // the threefold about [111]: z, x, y
        EXPECT_EQ(SPACE.JRT(1, 3, 2), 1);
        EXPECT_EQ(SPACE.JRT(2, 1, 2), 1);
        EXPECT_EQ(SPACE.JRT(3, 2, 2), 1);
        // Groups with three operators fill slots 1 to 3 only, so slot 4 is looked at just for
        // those with six.
        if (row.neqv == 6) {
            if (row.mirror_first == -1) {  // twofold -y, -x, -z
                EXPECT_EQ(SPACE.JRT(1, 2, 4), -1);
                EXPECT_EQ(SPACE.JRT(3, 3, 4), -1);
            } else if (row.mirror_first == 1) {  // mirror y, x, z
                EXPECT_EQ(SPACE.JRT(1, 2, 4), 1);
                EXPECT_EQ(SPACE.JRT(1, 4, 4), 0);
            } else {  // glide y+1/2, x+1/2, z+1/2
                EXPECT_EQ(SPACE.JRT(1, 2, 4), 1);
                // Column 4 of JRT is the translation in twelfths, so 6 is the 1/2 of the glide.
                // The next check takes row 3 of the last operator, to show that the half is
                // carried through all the way to slot 6.
                EXPECT_EQ(SPACE.JRT(1, 4, 4), 6);
                EXPECT_EQ(SPACE.JRT(3, 4, 6), 6);
            }
        }
    }
}

// The dialog in a run of its own: the cell, the symbol found in a file (blank for none) and
// where it came from.
test::RunResult dialog(const test::TempWorkDir& dir, const Cell& cell, const char* found, bool crystal_input,
                       const std::string& answers) {
    // The setup runs inside the scripted run, just ahead of SPGRIN, and the answers are fed as
    // terminal lines. The tests read the global records afterwards, so they see the state in which
    // the dialog ended.
    return test::run_scripted(dir, answers, [&] {
        set_cell(cell);
        for (int i = 1; i <= 6; ++i) CRYSA.CELLSD(i) = 0.0f;
        CRYSB.SPGR = found;
        // With 0 the symbol counts as crystal input and is taken without a question; with -1 the
        // user is asked to confirm it.
        SYSTA.key(KeyWord::KICRIN) = crystal_input ? 0 : -1;
        SPGRIN(CifBlockRead{});
    });
}

TEST(SpaceGroupDialog, FoundSymbolConfirmed) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, {10, 11, 12, 90, 100, 90}, "P 21/c", false, "YES\ny\n");
    ASSERT_EQ(r.status, kExitNormal);
    // Expected twice because "YES" is not accepted as a reply to the Y or N question, which is
    // then put again; the single letter "y" is accepted in lower case.
    EXPECT_EQ(test::count_lines(r.console, " Space-group symbol was found to be " + std::string(14, ' ') + "P 21/c"), 2);
    EXPECT_TRUE(has_line(r.console, " Space-group symbol retained: P 21/c"));
    EXPECT_EQ(CRYSB.SPGR, "P 21/C");
    EXPECT_EQ(CRYSA.ISYST, 2);
    EXPECT_EQ(CRYSA.IUNIQ, 2);
    // Two operators, doubled by the centre of symmetry, on a primitive lattice: 2 x 2 x 1 = 4.
    EXPECT_EQ(CRYSA.IMULT, 4);
    EXPECT_EQ(SPACE.NPOL, 0);
    EXPECT_EQ(SPACE.NEQV(), 2);
    EXPECT_EQ(CRYSA.CELL(4), 90.0f);
}

TEST(SpaceGroupDialog, FoundSymbolRejectedThenTyped) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, {10, 11, 12, 90, 90, 90}, "P 21/c", false, "n\nh\nP 21/e\nP 2 -2 2\nP 21 21 21\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " Previous space-group symbol rejected: P 21/c"));
    EXPECT_TRUE(has_line(r.console, " As in Intl. Tables. Separate directions by blanks."));
    // read as a symbol of the e glide (C m c e), which the interpreter has not
    EXPECT_TRUE(has_line(r.console, " Error detected, illegal character: E"));
    // After "n" four lines remain: the help request, two refused symbols and the good one. Each
    // takes one prompt. The error above names "E" although "e" was typed, so the dialog turns the
    // line into upper case before the check; SGTEST called directly reports "e".
    EXPECT_EQ(test::count_lines(r.console, " Give the space group symbol (30 characters max.) or H (help) or Q"), 4);
    EXPECT_TRUE(has_line(r.lis2, " Space group entered from terminal: P 21 21 21"));
    EXPECT_EQ(CRYSB.SPGR, "P 21 21 21");
    EXPECT_EQ(CRYSA.ISYST, 3);
    EXPECT_EQ(CRYSA.IMULT, 4);
}

TEST(SpaceGroupDialog, CrystalInputSymbolTakenWithoutQuestion) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, kRhombohedral, "r 3", true, "");
    // The script is empty, so the run can only end normally if nothing is asked.
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_FALSE(has_line(r.console, " Shall I retain this information? Y or N"));
    EXPECT_EQ(CRYSB.SPGR, "R 3");
    EXPECT_EQ(CRYSA.ISYST, 5);
    EXPECT_EQ(CRYSA.IMULT, 3);
    // By now the packed number has been taken apart: 85003 has become NPOL 8, ISYST 5 and IMULT 3.
    EXPECT_EQ(SPACE.NPOL, 8);
}

TEST(SpaceGroupDialog, RefusedCellOffersAnotherGroup) {
    test::TempWorkDir dir;
    // P 4 needs a = b, but the cell has 10 and 12. The unknown reply "x" and the help request "h"
    // each bring the question back, which makes three with the final "Y"; P 2 2 2 then fits the
    // right-angled cell.
    const test::RunResult r = dialog(dir, {10, 12, 15, 90, 90, 90}, "P 4", true, "x\nh\nY\nP 2 2 2\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_EQ(test::count_lines(r.console, " Do you wish to supply another space group? (Y, N, H, Q)"), 3);
    EXPECT_TRUE(has_line(r.console, " Please, try:"));
    EXPECT_EQ(CRYSB.SPGR, "P 2 2 2");
    EXPECT_EQ(CRYSA.CELL(1), 10.0f);  // the refused tetragonal cell was left alone
}

TEST(SpaceGroupDialog, RefusedCellAndNEndsTheRun) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, {10, 12, 15, 90, 90, 90}, "P 4", true, "N\n");
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, " ERROR : CELL and SPGR incompatible"));
}

// End of input at this question gives the same error stop as a refusal, since the cell and symbol
// still contradict each other.
TEST(SpaceGroupDialog, RefusedCellAndEndOfInputEndsTheRunAsQ) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, {10, 12, 15, 90, 90, 90}, "P 4", true, "");
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, " ERROR : CELL and SPGR incompatible"));
}

TEST(SpaceGroupDialog, QAtTheSymbolPromptQuits) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, kCubic, "", false, "q\n");
    // Leaving at the symbol prompt is a normal end, unlike leaving after a refused cell, and no
    // lis2 file is left in the work directory.
    EXPECT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " bye-bye from TORMEX"));
    EXPECT_FALSE(test::file_exists(dir.path() / "lis2"));
}

// End of input here acts like "q", so a script that runs out cannot keep the prompt repeating.
TEST(SpaceGroupDialog, EndOfInputAtTheSymbolPromptQuits) {
    test::TempWorkDir dir;
    const test::RunResult r = dialog(dir, kCubic, "", false, "");
    EXPECT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " bye-bye from TORMEX"));
}

}  // namespace
}  // namespace tormex::space_group_dialog_test
