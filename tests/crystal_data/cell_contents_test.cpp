// Cell contents: the formula and Z dialogs with scripted answers, and the derived quantities.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "crystal_data/cell_contents_dialog.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/element_tables.hpp"
#include "crystal_data/radiation.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/run_end.hpp"

namespace tormex::cell_contents_test {
namespace {

using test::has_line;
using test::Lines;

// Runs CRATOM on global records that prepare fills, then checks which formula and Z it accepts,
// what it prints and the cell contents, density, F(000) and absorption it derives. Each test makes
// a work directory, calls prepare, calls run with the console answers, and then reads the returned
// RunResult and the same globals. Answers are used up in order, so an added or dropped prompt
// shifts the ones after it. Source picks the start: no formula, a found formula that needs
// confirming unless the run is fully automatic, or one taken without a question.
enum class Source { None, OutsideFile, CrystalInput };

// The state CRATOM finds: a cell of 1000 A^3, multiplicity 4, molybdenum radiation, and a
// formula with Z as the input step left them (glucose, Z 4) unless no source gave one.
void prepare(Source source, bool fully_automatic = false, int32_t z = 4) {
    CRYSA.VOLUM = 1000.0f;
    CRYSA.IMULT = 4;
    FStr<2> mo = "MO";
    int32_t nend = 0;
    WAVELN(mo, nend);
    // KICRIN is what separates the two sources that have a formula: 0 makes CRATOM take it
    // unasked, -1 makes it ask unless FULAUT is set.
    SYSTA.key(KeyWord::KICRIN) = source == Source::CrystalInput ? 0 : -1;
    SYSTC.set(RunSwitch::FULAUT, fully_automatic);
    // Returns without clearing NUMATO or IFORM, so the Source::None tests rely on the records
    // holding no formula at this point.
    if (source == Source::None) return;
    ATOMS.NUMATO = 3;
    const char* symbols[3] = {"C ", "H ", "O "};
    const float counts[3] = {6.0f, 12.0f, 6.0f};
    for (int k = 1; k <= 3; ++k) {
        CRYSB.CELATY(k) = symbols[k - 1];
        ATOMS.ATCNT(k) = counts[k - 1];
    }
    ATOMS.IFORM = z;
}

test::RunResult run(const test::TempWorkDir& dir, const std::string& answers) {
    // CRATOM has to run in this process, because the tests read ATOMS, CRYSA and CRYSB after the
    // call returns.
    return test::run_scripted(dir, answers, [] { CRATOM(); });
}

// Scattering factor at zero angle for atomic number z. The nine coefficients come in two calls,
// five and then four; at zero angle the exponentials are 1, so the four amplitudes at the odd
// places and the constant in place 9 simply add up.
float zero_angle(int32_t z) {
    FArray<float, 9> f;
    CDSFC0(z, f.flat().sub(1, 5));
    CDSFC1(z, f.flat().sub(6, 4));
    return f(1) + f(3) + f(5) + f(7) + f(9);
}

// Expected text for glucose in the 1000 A^3 cell. The prediction counts only the 12 atoms that are
// not hydrogen: 1000 / 18 / 12 = 4.63. The last line is the Z prompt, so comparing the whole block
// also fixes the order.
const Lines kDensityBlock = {
    " For  3 formula units per cell,  Dcalc is: 0.897",
    " For  4 formula units per cell,  Dcalc is: 1.197",
    " For  6 formula units per cell,  Dcalc is: 1.795",
    " For  8 formula units per cell,  Dcalc is: 2.393",
    " For  9 formula units per cell,  Dcalc is: 2.692",
    " The multiplicity of the general position is:  4",
    " Prediction based on volume considerations (18 A**3 /atom) is: Z =  4.63",
    " Enter Z = number of formula units in the whole unit cell:",
};

// The lines that follow the first occurrence of first in lines.
Lines block_from(const Lines& lines, const std::string& first, std::size_t n) {
    // A match with fewer than n lines after it counts as not found. The empty result then fails
    // the comparison in the caller instead of reading past the end.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first && i + n <= lines.size()) return Lines(lines.begin() + static_cast<long>(i),
                                                                     lines.begin() + static_cast<long>(i + n));
    return {};
}

TEST(CellContents, GlucoseAtTheConsoleWithRefusedAnswers) {
    test::TempWorkDir dir;
    prepare(Source::None);
    // Five formulas are refused before one is accepted: unpaired, eleven types, a count too small,
    // and two bad symbols. The accepted "C H O 6 12 6" shows that symbols and numbers need not
    // alternate. The last four lines answer the Z prompt.
    const test::RunResult r = run(dir,
                                  "C 6 H\n"
                                  "C 1 H 1 N 1 O 1 S 1 P 1 F 1 B 1 K 1 I 1 U 1\n"
                                  "C 0.0005\n"
                                  "CL2 5\n"
                                  "XX 1\n"
                                  "C H O 6 12 6\n"
                                  "4 X\n"
                                  "0\n"
                                  "-2\n"
                                  "3.995\n");
    ASSERT_EQ(r.status, kExitNormal);
    const Lines& c = r.console;
    EXPECT_TRUE(has_line(c, " Enter the molecular formula: Atom Nr Atom Nr  ...."));
    EXPECT_TRUE(has_line(c, " Error detected, you entered 2 symbols and 1 numbers."));
    EXPECT_TRUE(has_line(c, " Error detected, you entered11 symbols and11 numbers."));
    EXPECT_TRUE(has_line(c, " Error detected, zero or negative number    0.00"));
    EXPECT_TRUE(has_line(c, " Illegal atom symbol: CL2    Please, try again"));
    EXPECT_TRUE(has_line(c, " Illegal atom symbol: XX     Please, try again"));
    EXPECT_TRUE(has_line(c, " Error detected, zero or negative number   -2.00"));
    // One prompt for each of the answers "4 X", "0", "-2" and "3.995"; the formula is not asked
    // for again after a refused Z.
    EXPECT_EQ(test::count_lines(c, " Enter Z = number of formula units in the whole unit cell:"), 4);
    EXPECT_EQ(block_from(c, kDensityBlock[0], kDensityBlock.size()), kDensityBlock);
    EXPECT_FALSE(has_line(c, " For 12 formula units per cell,  Dcalc is: 3.590"));

    EXPECT_EQ(ATOMS.IFORM, 4);  // 3.995 + 0.01, truncated
    EXPECT_EQ(ATOMS.NUMATO, 3);
    EXPECT_EQ(CRYSA.NTYPE, 3);
    EXPECT_EQ(CRYSB.CELATY(2), "H ");
    EXPECT_EQ(ATOMS.IATNO(3), 8);
    // Atoms in the whole cell, count times Z: 6 * 4 = 24 carbon atoms.
    EXPECT_EQ(ATOMS.IATCEL(1), 24);
    EXPECT_EQ(ATOMS.IATCEL(2), 48);
    EXPECT_NEAR(CRYSA.AMOLW, 180.157f, 0.001f);
    // Cell mass over volume gives about 1.197, the same value as the line for 4 formula units in
    // kDensityBlock.
    EXPECT_NEAR(ATOMS.DCALC, 1.6605655 * 4 * 180.1572 / 1000.0, 1e-4);
    // F(000) is Z times the sum of count times zero-angle factor. The expected value uses the
    // fitted coefficients rather than atomic numbers, since carbon sums to 5.9992 and not to
    // exactly 6.
    const double f000 = 4.0 * (6 * zero_angle(6) + 12 * zero_angle(1) + 6 * zero_angle(8));
    EXPECT_NEAR(ATOMS.F0002, f000, 1e-3);
    EXPECT_NEAR(zero_angle(6), 5.9992f, 1e-4f);
    // the linear absorption coefficient is the density times the mass-weighted mu/rho
    double weighted = 0.0;
    for (int k = 1; k <= 3; ++k) weighted += ATOMS.ATWT(k) * ATOMS.IATCEL(k) * ATOMS.ABSCO(k);
    // IATCEL counts atoms in the whole cell, so the divisor must be the mass of all four formula
    // units, not of one.
    EXPECT_NEAR(ATOMS.ABSLIN, ATOMS.DCALC * weighted / (4 * 180.1572), 1e-4);
    // The first index is the coefficient, 1 to 9, and the second is the atom type in formula
    // order.
    EXPECT_EQ(ATOMS.SCTCOF(1, 1), 2.3100f);
    EXPECT_EQ(ATOMS.SCTCOF(9, 1), 0.2156f);
    EXPECT_EQ(ATOMS.ABSCO(1), 0.535f);  // carbon, molybdenum radiation
}

TEST(CellContents, FoundFormulaConfirmedWithY) {
    test::TempWorkDir dir;
    prepare(Source::OutsideFile);
    const test::RunResult r = run(dir, "YES\n7\ny\n");
    ASSERT_EQ(r.status, kExitNormal);
    const Lines shown = {" The molecular formula was found to be",
                         " C     6.00  H    12.00  O     6.00",
                         " with   4 formula units in the whole unit cell:",
                         " shall I retain this information? Y or N"};
    EXPECT_EQ(block_from(r.console, shown[0], 4), shown);
    EXPECT_EQ(test::count_lines(r.console, shown[0]), 3);  // YES and a number ask again
    EXPECT_TRUE(has_line(r.console, " Valid molecular formula and Z retained."));
    // Confirming keeps Z together with the formula, so no Z prompt may follow.
    EXPECT_FALSE(has_line(r.console, " Enter Z = number of formula units in the whole unit cell:"));
    EXPECT_EQ(ATOMS.IFORM, 4);
    EXPECT_EQ(ATOMS.IATCEL(2), 48);
}

TEST(CellContents, FoundFormulaRejectedWithN) {
    test::TempWorkDir dir;
    prepare(Source::OutsideFile);
    // Rejecting drops Z as well, so both are entered anew. 3.98 + 0.01 = 3.99 truncates to 3, just
    // below the margin that lets 3.995 become 4.
    const test::RunResult r = run(dir, "n\nC 6 D 12 O 6\n3.98\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " Previous molecular formula and Z rejected."));
    EXPECT_TRUE(has_line(r.console, " Enter the molecular formula: Atom Nr Atom Nr  ...."));
    // deuterium counts as hydrogen for the prediction
    EXPECT_TRUE(has_line(r.console, " Prediction based on volume considerations (18 A**3 /atom) is: Z =  4.63"));
    EXPECT_EQ(ATOMS.IFORM, 3);
    EXPECT_EQ(CRYSB.CELATY(2), "D ");
    // Deuterium shares atomic number 1 with hydrogen but keeps its own atomic weight.
    EXPECT_EQ(ATOMS.IATNO(2), 1);
    EXPECT_EQ(ATOMS.ATWT(2), 2.0141f);
}

TEST(CellContents, FoundFormulaKeptWithoutQuestionInAFullyAutomaticRun) {
    test::TempWorkDir dir;
    prepare(Source::OutsideFile, true);
    // no console input at all: a question would end the run
    const test::RunResult r = run(dir, "");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_FALSE(has_line(r.console, " shall I retain this information? Y or N"));
    EXPECT_EQ(ATOMS.IFORM, 4);
    EXPECT_EQ(ATOMS.IATCEL(3), 24);
}

TEST(CellContents, CrystalInputFormulaIsTakenWithoutQuestion) {
    test::TempWorkDir dir;
    prepare(Source::CrystalInput);
    const test::RunResult r = run(dir, "");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_FALSE(has_line(r.console, " shall I retain this information? Y or N"));
    EXPECT_NEAR(CRYSA.AMOLW, 180.157f, 0.001f);
}

TEST(CellContents, ChlorineInEitherCaseAndSmallCounts) {
    test::TempWorkDir dir;
    prepare(Source::None);
    // Ten types is the largest formula accepted here, as eleven are refused above. Cl and CL are
    // both stored as CL but stay separate entries.
    const test::RunResult r = run(dir, "Cl 2 CL 1 C 0.4 H 1 N 1 O 1 S 1 P 1 F 1 B 1\n2\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_EQ(ATOMS.NUMATO, 10);
    EXPECT_EQ(CRYSB.CELATY(1), "CL");
    EXPECT_EQ(CRYSB.CELATY(2), "CL");
    EXPECT_EQ(ATOMS.IATNO(1), 17);
    EXPECT_EQ(ATOMS.ATCNT(3), 0.4f);
    EXPECT_EQ(ATOMS.IATCNT(3), 0);
    // The cell count has to come from the real count, 0.4 * 2 = 0.8, which gives 1; the
    // whole-number IATCNT is 0 and would lose the atom.
    EXPECT_EQ(ATOMS.IATCEL(3), 1);  // 0.8 in the cell
}

TEST(CellContents, ElementWithoutItsOwnAbsorptionIsNoted) {
    test::TempWorkDir dir;
    prepare(Source::None);
    const test::RunResult r = run(dir, "PO 1 O 2\n4\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.lis2, " No mu/rho in the file for PO (approximation used)"));
    float bismuth = 0.0f;
    int32_t kend = 0;
    // The approximation for PO is the value of the element before it, atomic number 83, for the
    // same molybdenum radiation that prepare selects.
    CDABSC(83, 2, bismuth, kend);
    EXPECT_EQ(ATOMS.ABSCO(1), bismuth);
}

TEST(CellContents, HydrogenAloneShowsNoPrediction) {
    test::TempWorkDir dir;
    prepare(Source::None);
    const test::RunResult r = run(dir, "H 2\n1\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " The multiplicity of the general position is:  4"));
    // The prediction divides by the number of atoms other than hydrogen, which is zero here, so
    // the line has to be left out.
    for (const std::string& l : r.console) EXPECT_EQ(l.find("Prediction"), std::string::npos) << l;
    EXPECT_EQ(ATOMS.IFORM, 1);
    EXPECT_TRUE(std::isfinite(ATOMS.DCALC));
}

TEST(CellContents, FoundSymbolsWithoutTypesAreNoFormula) {
    test::TempWorkDir dir;
    prepare(Source::OutsideFile, true);
    // Symbols, counts and Z from prepare stay in place; only the number of types is zero. That
    // alone makes CRATOM ask for formula and Z, even in a fully automatic run.
    ATOMS.NUMATO = 0;
    const test::RunResult r = run(dir, "C 6 H 12 O 6\n4\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " Enter the molecular formula: Atom Nr Atom Nr  ...."));
    EXPECT_EQ(ATOMS.NUMATO, 3);
    EXPECT_NEAR(CRYSA.AMOLW, 180.157f, 0.001f);
    EXPECT_TRUE(std::isfinite(ATOMS.ABSLIN));
}

TEST(CellContents, FoundZBelowOneIsAskedFor) {
    test::TempWorkDir dir;
    prepare(Source::CrystalInput, false, 0);
    // The single answer goes to the Z prompt: the formula itself is kept, as the unchanged molar
    // mass confirms.
    const test::RunResult r = run(dir, "2\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_TRUE(has_line(r.console, " Enter Z = number of formula units in the whole unit cell:"));
    EXPECT_EQ(ATOMS.IFORM, 2);
    EXPECT_NEAR(CRYSA.AMOLW, 180.157f, 0.001f);
}

TEST(CellContents, FoundZBelowOneEndsAFullyAutomaticRun) {
    test::TempWorkDir dir;
    prepare(Source::OutsideFile, true, 0);
    // With FULAUT set, a Z of 0 stops the run with an error instead of bringing up the prompt.
    const test::RunResult r = run(dir, "");
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, " ERROR : Z missing"));
}

TEST(CellContents, EndOfConsoleInputEndsTheRun) {
    test::TempWorkDir dir;
    prepare(Source::None);
    // The formula is accepted, and the input then runs out at the Z prompt, which must end the run
    // rather than ask forever.
    const test::RunResult r = run(dir, "C 6\n");
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, " ERROR :  End of console input"));
}

}  // namespace
}  // namespace tormex::cell_contents_test
