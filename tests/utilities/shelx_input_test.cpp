// SHELX instruction files into the atom file, free-variable codes, the SHELX reflection file,
// and the small atom-set options (shift, selection by run, Euler rotation of a search model).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/matrix_vector.hpp"
#include "runtime/farray.hpp"
#include "utilities/atom_set_options.hpp"
#include "utilities/shelx_instructions.hpp"
#include "utilities/shelx_reflections.hpp"
#include "utility_fixtures.hpp"

namespace tormex::shelx_input_test {
namespace {

using Lines = std::vector<std::string>;

// Deck for the X2AT test. O1 runs over two lines through the closing "=", and its occupancy code
// 21 points at the second FVAR value, 0.6. H1 and H2 have negative U values that refer back to an
// earlier atom, N1 starts one column late and gives no U, and Q1 stands behind END, so it must not
// become an atom.
const Lines kIns = {
    "TITL abc12 in P21/c",
    "CELL 1.54184 10.123 8.456 15.789 90 98.76 90",
    "LATT 1",
    "SYMM -X, 1/2+Y, 1/2-Z",
    "SFAC C H N O",
    "UNIT 80 64 8 8",
    "SADI_RES 0.02 C1 C2 C1 C3",
    "RIGU_* C1 > O1",
    "REM a remark",
    "   text that continues the remark",
    "FVAR 1.0 0.6",
    "C1    1    0.100000    0.200000    0.300000    11.00000    0.05000",
    "H1    2    0.150000    0.250000    0.350000    11.00000   -1.20000",
    "AFIX 0",
    "O1    4    0.500000    0.250000    0.125000    21.00000    0.05000    0.04000 =",
    "         0.03000    0.00100   -0.00200    0.00300",
    "H2    2    0.550000    0.300000    0.150000   -21.00000   -1.50000",
    " N1   3    0.200000    0.400000    0.600000    10.50000",
    "S1    2    0.300000    0.300000    0.300000    11.00000    0.04000",
    "HKLF 4",
    "END",
    "Q1    1    0.1 0.1 0.1 11.0 0.05",
};

// Columns are counted from 1 and both ends belong to the field, as in the fixed-column records: 53
// to 62 are ten characters. The line must reach column from - 1, else substr throws; a field
// without a number reads as 0.
float number_at(const std::string& line, int from, int to) { return std::strtof(line.substr(from - 1, to - from + 1).c_str(), nullptr); }

// Nine records are expected: the header, six atoms, one BIJ line for the only anisotropic atom,
// and END. SHELX gives U and the atom file B = 8 pi^2 U, so a U of 0.05 becomes 78.9568 * 0.05 =
// 3.94784.
TEST(ShelxInput, InstructionFileBecomesTheAtomFile) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("abc12.ins", kIns);
    // An atom file is already there, so that the run has to move its set to atold before writing
    // the new one; the C9 check further down depends on it.
    test::write_records("atoms", {"ATOMS ABC12 before", "ATOM C9 0.1 0.1 0.1", "END"});
    test::ScriptedConsole console;
    ASSERT_EQ(test::run_zebo("X2AT"), -1) << console.output();
    const Lines atoms = test::file_records("atoms");
    ASSERT_EQ(atoms.size(), 9U) << testing::PrintToString(atoms);
    EXPECT_EQ(atoms[0], "ATOMS     ABC12");
    EXPECT_EQ(atoms[1], "ATOM C1        0.10000   0.20000   0.30000   1.00000   3.94784");
    // A U of -1.2 means 1.2 times the U of the preceding non-hydrogen atom, here C1: 1.2 * 3.94784
    // = 4.73741.
    EXPECT_EQ(atoms[2], "ATOM H1        0.15000   0.25000   0.35000   1.00000   4.73741");
    EXPECT_EQ(atoms[3].substr(0, 52), "ATOM O1        0.50000   0.25000   0.12500   0.60000");
    // In the monoclinic cell B(eq) is not the plain mean of the three diagonal terms, which would
    // be 3.15827: the beta angle of 98.76 and the 13 term raise it to 3.22468. It is compared as a
    // number, because the last printed digit depends on rounding.
    EXPECT_NEAR(number_at(atoms[3], 53, 62), 3.22468f, 2e-5f);  // B(eq)
    // The six values keep the SHELX order 11, 22, 33, 23, 13, 12, each multiplied by 8 pi^2: 0.001
    // gives 0.07896 and -0.002 gives -0.15791.
    EXPECT_EQ(atoms[4], "BIJ            3.94784   3.15827   2.36871   0.07896  -0.15791   0.23687");
    // Code -21 stands for one minus the second free variable, 1 - 0.6 = 0.4, the complement of the
    // 0.6 on O1.
    EXPECT_EQ(atoms[5].substr(0, 52), "ATOM H2        0.55000   0.30000   0.15000   0.40000");
    // H2 rides on O1, the last non-hydrogen atom before it, with factor 1.5. As O1 is anisotropic,
    // its B(eq) is the base.
    EXPECT_NEAR(number_at(atoms[5], 53, 62), 1.5f * number_at(atoms[3], 53, 62), 2e-5f);
    // Code 10.5 is a fixed occupancy of 0.5. The record ends there, so B is written as zero and
    // the atom is still accepted.
    EXPECT_EQ(atoms[6], "ATOM N1        0.20000   0.40000   0.60000   0.50000   0.00000");
    // The scattering factor number of S1 points at H in SFAC, yet the atom gets the marker X,
    // along with the console message checked below.
    EXPECT_EQ(atoms[7], "ATOM S1        0.30000   0.30000   0.30000   1.00000   3.15827    X");
    EXPECT_EQ(atoms[8], "END");
    EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), " ATOM S1     not found in crysda file, ISFAC = X was assigned"));
    EXPECT_TRUE(test::has_line(test::file_records("atold"), "ATOM C9 0.1 0.1 0.1"));
    EXPECT_TRUE(test::has_line(test::file_records("lis1"), " AT2X: Number of atoms input is    6"));
}

// Each case has one defect, and the run must end with 1, show its message and leave the old atom
// set as it was.
TEST(ShelxInput, RefusedFilesLeaveTheAtomFileAlone) {
    struct Case {
        const char* how;
        const char* file;
        Lines records;
        const char* message;
    };
    const Case cases[] = {
        {"only instructions", "abc12.ins", {"TITL x", "FVAR 1.0", "END"}, " ERROR : No atoms found"},
        {"empty file", "abc12.ins", {}, " ERROR : No atoms found"},
        {"no element", "abc12.ins", {"CB1   1    0.1 0.2 0.3", "END"}, " ERROR : Error in SHELX atom record"},
        {"SFAC with a point", "abc12.ins", {"C1    1.0  0.1 0.2 0.3", "END"}, " ERROR : Error in SHELX atom record"},
        {"two coordinates", "abc12.ins", {"C1    1    0.1 0.2", "END"}, " ERROR : Error in SHELX atom record"},
        {"name into column 5", "abc12.ins", {"C1234 1    0.1 0.2 0.3", "END"}, " ERROR : Error in SHELX atom record"},
        {"free variable not given", "abc12.ins", {"FVAR 1.0 0.6", "C1    1    0.1 0.2 0.3 31.0", "END"},
         " ERROR : Error in SHELX atom record"},
        {"FVAR after its atom", "abc12.ins", {"C1    1    0.1 0.2 0.3 21.0", "FVAR 1.0 0.6", "END"},
         " ERROR : Error in SHELX atom record"},
        {"code -15", "abc12.ins", {"C1    1    0.1 0.2 0.3 -15.0", "END"}, " ERROR : Error in SHELX atom record"},
        // a word among the numbers would move the numbers after it into the wrong parameters
        {"exponent form", "abc12.ins", {"TITL x", "C1    1    0.1 0.2 0.3 11.0 2.5E-3", "END"},
         " abc12.ins line 2: 2.5E-3 is not a number (atom C1)"},
        {"word on a continuation line", "abc12.ins", {"C1    1    0.1 0.2 0.3 11.0 0.01 =", "  0.02 n/a", "END"},
         " abc12.ins line 2: n/a is not a number (atom C1)"},
        // a count that leaves a parameter unsaid would read it as zero
        {"one Uij short", "abc12.ins", {"C1    1    0.1 0.2 0.3 11.0 0.01 =", "  0.02 0.03 0 0", "END"},
         " abc12.ins line 2: 9 parameters, 3 to 5 or 10 expected (atom C1)"},
        {"a number after U", "abc12.ins", {"C1    1    0.1 0.2 0.3 11.0 0.01 2.5", "END"},
         " abc12.ins line 1: 6 parameters, 3 to 5 or 10 expected (atom C1)"},
        {"result file only", "abc12.res", {"C1    1    0.1 0.2 0.3", "END"}, " Shelx file abc12.ins should be used as input file,"},
        {"coordinate file only", "xyzn", {"C1    1    0.1 0.2 0.3", "END"}, " Parameter file xyzn  is obsolete!"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::prepare_compound();
        // The file name changes with the case: the last two offer abc12.res or xyzn and no
        // abc12.ins, and each has its own message.
        test::write_records(c.file, c.records);
        test::write_records("atoms", {"ATOMS ABC12 kept", "ATOM C9 0.1 0.1 0.1", "END"});
        test::ScriptedConsole console;
        EXPECT_EQ(test::run_zebo("X2AT"), 1) << c.how;
        EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), c.message)) << c.how << "\n" << console.output();
        // The records are compared as written, so a run that rewrote the same set in its own
        // format would fail here too.
        EXPECT_EQ(test::file_records("atoms"), (Lines{"ATOMS ABC12 kept", "ATOM C9 0.1 0.1 0.1", "END"})) << c.how;
        // The program runs inside the test process, so whatever state a refused run leaves behind
        // must be cleared before the next case starts.
        reset_process_state();
    }
}

TEST(ShelxInput, FreeVariableCodes) {
    // The third variable is itself a code for a fixed value: 10.5 counts as 0.5, which is why 31
    // and -31 both give 0.5.
    const FArray<float, 3> fv = {1.0f, 0.6f, 10.5f};
    struct Case {
        float code;
        bool ok;
        float value;
    };
    // The split is at the nearest multiple of ten: 19.5 is 20 - 0.5 and gives -0.5 * 0.6 = -0.3,
    // while 15 still belongs to 10 and gives 5. Small codes such as -1.2 and 0.25 pass through
    // unchanged. Refused are -15, -7, and 41, which would need a fourth variable.
    const Case cases[] = {{21.0f, true, 0.6f},   {-21.0f, true, 0.4f},  {20.5f, true, 0.3f},  {-20.5f, true, 0.2f},
                          {11.0f, true, 1.0f},   {10.5f, true, 0.5f},   {10.0f, true, 0.0f},  {15.0f, true, 5.0f},
                          {19.5f, true, -0.3f},  {-15.0f, false, 0.0f}, {-1.2f, true, -1.2f}, {31.0f, true, 0.5f},
                          {-31.0f, true, 0.5f},  {41.0f, false, 0.0f},  {-7.0f, false, 0.0f}, {0.25f, true, 0.25f}};
    for (const Case& c : cases) {
        // No case expects -99, so a call that returns true without setting the value fails the
        // comparison.
        float v = -99.0f;
        EXPECT_EQ(shelx_parameter_value(c.code, fv, v), c.ok) << c.code;
        if (c.ok) {
            EXPECT_NEAR(v, c.value, 1e-6f) << c.code;
        }
    }
}

// The output holds F squared and its sigma, 2 * F * sigma(F). A field without a decimal point has
// two implied decimals: 1000 and 100 are F = 10.00 and sigma 1.00, giving 100.00 and 20.00.
TEST(ShelxReflections, ConversionFromTheOwnReflectionFile) {
    test::TempWorkDir dir;
    test::prepare_compound();
    // This file competes with frefb. Its reflection 99 99 99 must not turn up in the result, which
    // shows that frefb was the one read.
    test::write_records("fref", {"FREF ABC12", " 99 99 99 0    1.00  0.10"});
    // The first two reflections differ in l and in the flag behind it, 0 or 2; with equal F and
    // sigma, the flagged one comes out with sigma 36.11 instead of 20.00. The last has explicit
    // decimal points, and its intensity of 160000 is too wide for two decimals in an eight-column
    // field, so it is written with one.
    test::write_records("frefb", {"FREFB ABC12 header", "  1  2  3 0     1000   100", "  1  2  4 2     1000   100",
                                  "  2  0  0 2       50   100", "  3  0  0 0        0     0",
                                  " -1 -2 -3 0   400.00  1.00", "E"});
    test::write_records("abc12.hkl", {"   1   1   1   10.00    1.00", "   0   0   0    0.00    0.00"});
    test::ScriptedConsole console;
    ASSERT_EQ(test::run_zebo("FR2HKL"), -1) << console.output();
    EXPECT_EQ(test::file_records("abc12.hkl"),
              (Lines{"   1   2   3  100.00   20.00", "   1   2   4  100.00   36.11", "   2   0   0    0.25   10.00",
                     "   3   0   0    0.00    0.00", "  -1  -2  -3160000.0  800.00", "   0   0   0    0.00    0.00"}));
    // An hkl file already in place is kept under the added ending .bak and not overwritten.
    EXPECT_EQ(test::file_records("abc12.hkl.bak"), (Lines{"   1   1   1   10.00    1.00", "   0   0   0    0.00    0.00"}));
    EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), " Input data file: frefb  Header: FREFB ABC12 header"))
        << console.output();
}

TEST(ShelxReflections, HeaderAndFileErrors) {
    struct Case {
        const char* how;
        Lines records;
        const char* message;
    };
    // The first four cases fail at the header or before it. The last has a good header and fails
    // only at its first reflection.
    const Case cases[] = {
        {"wrong type", {"FRAF ABC12", "E"}, " ERROR : File name and header inconsistent"},
        {"other compound", {"FREFA XYZ", "E"}, " ERROR : Input file has incorrect CCODE"},
        {"no compound", {"FREFA", "E"}, " ERROR : Input file has incorrect CCODE"},
        {"empty", {}, " ERROR :  Empty frefa file"},
        {"letters in a field", {"FREF ABC12", "  1  x  3 0     1000   100", "E"},
         " ERROR :  Incorrect reflection record on frefa file"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::prepare_compound();
        test::write_records("frefa", c.records);
        test::ScriptedConsole console;
        EXPECT_EQ(test::run_zebo("FR2HKL"), 1) << c.how;
        EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), c.message)) << c.how << "\n" << console.output();
        // This matters most for the bad reflection, which is found after the header has been
        // accepted: even then no output file may remain.
        EXPECT_FALSE(test::file_exists("abc12.hkl")) << c.how;
        reset_process_state();
    }
    // With no reflection file of any kind in the directory, the message speaks of fref in general
    // and not of one particular file.
    test::TempWorkDir dir;
    test::prepare_compound();
    test::ScriptedConsole console;
    EXPECT_EQ(test::run_zebo("FR2HKL"), 1);
    EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), " ERROR : No fref file found"));
}

TEST(AtomSetOptions, ShiftOfTheAtomSet) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atoms", {"ATOMS ABC12 one", "ATOM C1 0.8 0.2 0.3 1.0 3.0", "ATOM O1 0.5 0.25 0.125 1.0 3.94784",
                                  "BIJ 3.94784 3.15827 2.36871 0.07896 -0.15791 0.23687", "END", "ATOMS ABC12 two",
                                  "ATOM C2 0.1 0.1 0.1", "END"});
    // The first answer has only two numbers and is refused with a count of what was supplied. The
    // second is taken although a word stands before its three numbers.
    test::ScriptedConsole console("0.5 0.5\nshift 0.4 0 -0.5\n");
    ASSERT_EQ(test::run_zebo("SHAT"), -1) << console.output();
    const Lines atoms = test::file_records("atoms");
    // Only the first of the two sets is shifted and written: header, REMARK, C1, O1, BIJ and END
    // make six records.
    ASSERT_EQ(atoms.size(), 6U) << testing::PrintToString(atoms);
    EXPECT_EQ(atoms[1], "REMARK Shift vector:     0.40    0.00   -0.50");
    // The sum is not brought back into the cell: 0.8 + 0.4 stays 1.2, and 0.3 - 0.5 stays -0.2.
    EXPECT_NE(atoms[2].find("1.20000"), std::string::npos) << atoms[2];
    EXPECT_NE(atoms[2].find("-0.20000"), std::string::npos) << atoms[2];
    // A translation does not change the displacement parameters, so the BIJ record must still
    // follow its atom.
    EXPECT_EQ(atoms[4].substr(0, 3), "BIJ");
    EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), " but you supplied:  0 literal(s) and  2 number(s). Please, try again"));
    EXPECT_TRUE(test::has_line(test::file_records("lis1"), " Shift vector applied:   0.4000  0.0000 -0.5000"));
}

// When input ends at the question, the run has to stop with 1 instead of asking forever, and the
// atoms keep their places.
TEST(AtomSetOptions, ShiftQuestionEndsWithTheConsoleInput) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atoms", {"ATOMS ABC12", "ATOM C1 0.8 0.2 0.3", "END"});
    test::ScriptedConsole console("");
    EXPECT_EQ(test::run_zebo("SHAT"), 1);
    EXPECT_EQ(test::file_records("atoms"), (Lines{"ATOMS ABC12", "ATOM C1 0.8 0.2 0.3", "END"}));
}

// The back-up file has sets from runs 1, 3 and 5. Run 5 occurs twice, so a run number alone need
// not settle the choice, and there is no run 4.
const Lines kAtold = {
    "ATOLD ABC12 back-up file (= ATOMS OLD)", "First set appended by program GELMOR   RUN   1", " ",
    "ATOMS ABC12 first", "ATOM C1 0.1 0.1 0.1", "END", "",
    "Next file appended by program QMMAIN   RUN   3", " ", "ATOMS ABC12 run three", "REMARK the third run",
    "ATOM C3 0.3 0.3 0.3", "ATOM O3 0.3 0.3 0.4", "END", "",
    "Next file appended by program VOZO     RUN   5", " ", "ATOMS ABC12 run five a", "ATOM C5 0.5 0.5 0.5", "END", "",
    "Next file appended by program VOZO     RUN   5", " ", "ATOMS ABC12 run five b", "ATOM N5 0.5 0.5 0.6", "END",
    "FINISH",
};

TEST(AtomSetOptions, SelectionByRun) {
    // first_atom is used only when a set is selected, and an empty screen_line skips the screen
    // check.
    struct Case {
        const char* answers;
        bool selected;
        const char* first_atom;
        const char* screen_line;
    };
    // Refusing both sets of run 5 leads to the end of the file, and run 4 finds nothing. In the
    // third case x is no run number and 3.2 leads to run 3. In the fourth, N passes over the first
    // set of run 5 and Y takes the second, with N5. Q at the question leaves without a selection.
    const Case cases[] = {
        {"5\nN\nN\n", false, "", " End of the atold file"},
        {"4\n", false, "", " No success"},
        {"x\n3.2\nYES\nY\nGELMOR\n", true, "ATOM  C3", " Do you want this atom set ?(Y/N,Q)"},
        {"5\nN\nY\nQ\n", true, "ATOM  N5", "  ATOMS ABC12 run five b"},
        {"3\nQ\n", false, "", ""},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::prepare_compound();
        test::write_records("atold", kAtold);
        test::write_records("atoms", {"ATOMS ABC12 current", "ATOM C0 0.0 0.0 0.1", "END"});
        test::write_records("conda", {"CONDA ABC12", "PROGRAM ZEBO SELECT", "PROGRAM QMMAIN", "FINISH"});
        test::ScriptedConsole console(c.answers);
        // The run ends with -1 in all five cases: choosing nothing is a normal end, not an error.
        ASSERT_EQ(test::run_zebo("ZEBO", "SELECT"), -1) << c.answers << console.output();
        const Lines atoms = test::file_records("atoms");
        if (c.selected) {
            ASSERT_GE(atoms.size(), 3U);
            EXPECT_NE(atoms[0].find("generated by program SELECT"), std::string::npos) << atoms[0];
            bool found = false;
            // rfind with position 0 tests only the start of the line. The two blanks in "ATOM  C3"
            // are those of the newly written record; the back-up file has one.
            for (const std::string& a : atoms) found = found || a.rfind(c.first_atom, 0) == 0;
            EXPECT_TRUE(found) << c.answers << testing::PrintToString(atoms);
            EXPECT_EQ(test::file_records("qmsyst"), (Lines{"STOP"}));
        } else {
            EXPECT_EQ(atoms, (Lines{"ATOMS ABC12 current", "ATOM C0 0.0 0.0 0.1", "END"})) << c.answers;
        }
        if (std::string(c.answers).find("GELMOR") != std::string::npos) {
            EXPECT_TRUE(test::has_line(atoms, "REMARK the third run"));
        }
        if (*c.screen_line != 0) {
            EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), c.screen_line)) << c.answers << console.output();
        }
        // The current set was backed up behind a line naming SELECT.
        EXPECT_TRUE(test::has_line(test::file_records("atold"), "ATOM C0 0.0 0.0 0.1")) << c.answers;
        reset_process_state();
    }
}

TEST(AtomSetOptions, EulerRotationOfASearchModel) {
    // With a unit matrix for the conversion, the fractional result must equal the rotated
    // Cartesian vector, so both can be checked against the same numbers.
    const Mat33f unit = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    struct Case {
        float a, b, c;
        Vec3f expected;  // rotated Cartesian coordinates of (1, 2, 3)
    };
    // An angle a of 90 turns (x, y, z) into (x, z, -y), and b of 90 turns it into (-z, y, x). With
    // b = 0 the first and third rotations share the x axis and add up, so 30 and 60 give the same
    // result as a single 90.
    const Case cases[] = {{0, 0, 0, {1, 2, 3}}, {90, 0, 0, {1, 3, -2}}, {0, 90, 0, {-3, 2, 1}}, {30, 0, 60, {1, 3, -2}}};
    for (const Case& c : cases) {
        Mat33f R;
        MATABC(c.a, c.b, c.c, R);
        Vec3f rot;
        const Vec3f f = euler_fractional(R, unit, Vec3f{1, 2, 3}, rot);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(rot(i), c.expected(i), 1e-5f) << c.a << " " << c.b << " " << c.c;
            EXPECT_NEAR(f(i), c.expected(i), 1e-5f);
        }
    }

    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atmod", {"ATMOD CART model", "ATOM C1 1.0 2.0 3.0", "ATOM O1 0.0 0.0 1.5", "END"});
    test::write_records("atoms", {"ATOMS ABC12 earlier", "ATOM C9 0.1 0.1 0.1", "END"});
    // Two numbers are too few for three angles, so the question comes again and the second line is
    // used.
    test::ScriptedConsole console("90 0\n90 0 0\n");
    ASSERT_EQ(test::run_zebo("EULER"), -1) << console.output();
    const Lines atoms = test::file_records("atoms");
    // (1, 2, 3) becomes (1, 3, -2); fractional with the cell's Cartesian-to-fractional matrix.
    const float x = 0.09878494520f * 1.0f + 0.01522210740f * -2.0f;
    // Only x mixes two Cartesian components, because beta is the one oblique angle: x = 0.09878 -
    // 0.03044 = 0.0683, y = 0.3548 and z = -0.1282.
    const float y = 0.11825922420f * 3.0f;
    const float z = 0.06408276230f * -2.0f;
    char expect[64];
    std::snprintf(expect, sizeof expect, "ATOM   C1      %8.4f%8.4f%8.4f", x, y, z);
    EXPECT_TRUE(test::has_line(atoms, expect)) << testing::PrintToString(atoms);
    EXPECT_TRUE(test::has_line(atoms, "REMARK  ABC =   90.00   0.00   0.00"));
    EXPECT_TRUE(test::has_line(test::file_records("atold"), "ATOM C9 0.1 0.1 0.1"));

    // the files of the model preparation and of the library carry CART behind the model code
    for (const char* header : {"ATMOD ABC12 CART       0 RUN   3 MOD  1 SYMX 6",
                               "ATMOD BENZEN   1.000 CART     0.000   0.000   0.000   0.00   0.00   0.00"}) {
        // Adds the header to any failure message in this pass, since both headers go through the
        // same checks.
        SCOPED_TRACE(header);
        reset_process_state();
        test::TempWorkDir dir3;
        test::prepare_compound();
        test::write_records("atmod", {header, "ATOM  C1        1.00000  2.00000  3.00000", "END"});
        test::ScriptedConsole console3("90 0 0\n");
        ASSERT_EQ(test::run_zebo("EULER"), -1) << console3.output();
        // Atom and angles are those of the first model, so the same expected record applies; only
        // the header differs.
        EXPECT_TRUE(test::has_line(test::file_records("atoms"), expect)) << testing::PrintToString(test::file_records("atoms"));
    }

    // a model in the fractional coordinates of its own cell is no Cartesian model
    reset_process_state();
    test::TempWorkDir dir2;
    test::prepare_compound();
    test::write_records("atmod", {"ATMOD ABC12 MCELL 10 10 10 90 90 90", "ATOM C1 0.1 0.2 0.3", "END"});
    test::ScriptedConsole console2("0 0 0\n");
    EXPECT_EQ(test::run_zebo("EULER"), 1);
    EXPECT_TRUE(test::has_line(test::trimmed(console2.lines()), " ERROR : No CART or CARTX on atmod header"));
    // No atom file was put into this directory, so one found here could only come from the refused
    // run.
    EXPECT_FALSE(test::file_exists("atoms"));
}

}  // namespace
}  // namespace tormex::shelx_input_test
