// The crystal input reader: a complete file, the formula and orientation-matrix records, and the
// faults that end the run.
#include <gtest/gtest.h>

#include <string>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/crystal_input.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/run_end.hpp"

namespace tormex::crystal_input_test {
namespace {

using test::has_line;
using test::Lines;

// Feeds crystal input texts to RDCRIN and checks what it leaves in the shared records, or how the
// run ends. read_crysin writes the text as crysin, opens it on unit 14 and calls the reader inside
// a scripted run, so a fault comes back as an exit status with the console and listing lines. The
// values read are not part of that result: the tests take them from the global records and from
// LINP once the run is over. A complete file, a table of formula records and a table of faulty
// files go through this same path.
FArray<int32_t, 9> LINP;

// The lambda captures nothing, so the matrix and the flags go to objects with static storage that
// outlive the run. No console answers are scripted. The listings are already open on units 7 and 8
// when the body starts, so the input needs a unit of its own.
test::RunResult read_crysin(const test::TempWorkDir& dir, const std::string& text) {
    test::write_file(dir.path() / "crysin", text);
    return test::run_scripted(dir, "", [] {
        int32_t KINQ = 0;
        FILINQ(14, "CRYSIN", Form::Formatted, Access::Input, KINQ);
        RDCRIN(MATRIX.RR, LINP);
    });
}

// A record whose column 72 holds "=".
std::string continued(const std::string& head) { return head + std::string(71 - head.size(), ' ') + "=\n"; }

// Keywords come in either case and with leading blanks, a remark and an empty record stand between
// them, and HKLF closes the file in place of END.
TEST(CrystalInput, CompleteFileIsReadIntoTheRecords) {
    test::TempWorkDir dir;
    const test::RunResult r = read_crysin(dir,
                                          "crysin TEST\n"
                                          "REMARK a remark is passed over\n"
                                          "TITLE  glucose test\n"
                                          "\n"
                                          "CELL 10.1 11.2 12.3 90 101.5 90\n"
                                          "cellsd 0.001 0.002 0.003 0 0.02 0\n"
                                          "   SPGR     P   21/c\n"
                                          "FORMUL C 6 H 12 O 6\n"
                                          "Z 4\n"
                                          "WAVE cu\n"
                                          "ORIN 1 0 0\n"
                                          " 0 1 0\n"
                                          " 0 0 1\n"
                                          "HKLF -4.4\n"
                                          "never read\n");
    // An assertion that stops the test, because after an ended run the records need not hold the
    // values of this file.
    ASSERT_EQ(r.status, kExitNormal);
    const float cell[6] = {10.1f, 11.2f, 12.3f, 90.0f, 101.5f, 90.0f};
    const float sd[6] = {0.001f, 0.002f, 0.003f, 0.0f, 0.02f, 0.0f};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]);
        EXPECT_EQ(CRYSA.CELLSD(i), sd[i - 1]);
    }
    // The three blanks inside the symbol shrink to one and the lower-case c stays, whereas the
    // radiation symbol cu is turned into capitals.
    EXPECT_EQ(CRYSB.SPGR, "P 21/c");
    EXPECT_EQ(CRYSA.NTYPE, 3);
    EXPECT_EQ(CRYSB.CELATY(1), "C ");
    EXPECT_EQ(CRYSB.CELATY(2), "H ");
    EXPECT_EQ(CRYSB.CELATY(3), "O ");
    EXPECT_EQ(CRYSA.CELALL(1), 24.0f);  // per formula unit times Z
    EXPECT_EQ(CRYSA.CELALL(2), 48.0f);
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSB.WAVEAT, "CU");
    EXPECT_EQ(WAVETT.IWAVE, 3);
    EXPECT_EQ(WAVETT.RLAMB3, 1.541838f);
    // The sign and the fraction are both dropped: -4.4 gives 4.
    EXPECT_EQ(SYSTA.key(KeyWord::IHKLF), 4);
    EXPECT_EQ(MATRIX.RR(1, 1), 1.0f);
    EXPECT_EQ(MATRIX.RR(2, 2), 1.0f);
    EXPECT_EQ(MATRIX.RR(3, 3), 1.0f);
    EXPECT_EQ(MATRIX.RR(1, 2), 0.0f);
    for (int k = 1; k <= 9; ++k) EXPECT_EQ(LINP(k), 1) << k;
    EXPECT_TRUE(has_line(r.lis2, " Input from file crysin"));
    EXPECT_TRUE(has_line(r.lis2, " Input TITLE from crysin file:"));
    EXPECT_TRUE(has_line(r.lis2, "  glucose test"));
    EXPECT_TRUE(has_line(r.lis2, "CELL 10.1 11.2 12.3 90 101.5 90"));
    // Reading stops at HKLF, so the record behind it must not show up in the listing.
    EXPECT_FALSE(has_line(r.lis2, "never read"));
    EXPECT_TRUE(test::file_exists(dir.path() / "crysin"));
}

// One form of the FORMUL record and the list it must give. The last type and its count, taken with
// the length of the list, show where the reader stopped and how it paired symbols with numbers.
struct FormulaCase {
    const char* what;
    std::string formula;
    int32_t ntype;
    // Filled with a blank to two characters, as the element field holds it.
    const char* last;
    float last_count;
};

// A zero count drops its own element and those after it: C 10 H 12 N 0 O 2 keeps two types, C and
// H. Symbols and numbers are matched by order, so in C H 10 12 the second symbol takes the second
// number, H 12.
const FormulaCase kFormulaCases[] = {
    {"zero count ends the list", "FORMUL C 10 H 12 N 0 O 2\n", 2, "H ", 12.0f},
    {"symbols and counts pair by order", "FORMUL C H 10 12\n", 2, "H ", 12.0f},
    {"two-letter symbols in any case", "FORMUL cl 2 Br 1 c 4.5\n", 3, "C ", 4.5f},
    {"five types continued by five", continued("FORMUL C 1 H 2 N 3 O 4 S 5") + "  CL 6 BR 7 I 8 P 9 F 10\n", 10, "F ", 10.0f},
    {"continuation without the mark", "FORMUL C 1 H 2\n FE 1\n", 3, "FE", 1.0f},
};

class CrystalInputFormula : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(CrystalInputFormula, TypesAndCounts) {
    const FormulaCase& c = GetParam();
    SCOPED_TRACE(c.what);
    test::TempWorkDir dir;
    // With Z 1 the atoms in the cell equal the counts of the formula, so last_count needs no
    // scaling. The formula text has to bring its own line ends.
    const test::RunResult r = read_crysin(
        dir, "CRYSIN TEST\nCELL 5 5 5 90 90 90\nCELLSD 0 0 0 0 0 0\nSPGR P 1\n" + c.formula + "Z 1\nWAVE MO\nEND\n");
    ASSERT_EQ(r.status, kExitNormal);
    EXPECT_EQ(CRYSA.NTYPE, c.ntype);
    EXPECT_EQ(CRYSB.CELATY(c.ntype), c.last);
    EXPECT_EQ(CRYSA.CELALL(c.ntype), c.last_count);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrystalInputFormula, ::testing::ValuesIn(kFormulaCases));

// Has to stay above kFaultCases: both are initialised at run time in their order of definition,
// and the rows there are built from this string. It stops before FORMUL so that a row can supply,
// spoil or leave out the later records.
const std::string kGoodHead = "CRYSIN TEST\nCELL 5 5 5 90 90 90\nCELLSD 0 0 0 0 0 0\nSPGR P 1\n";

struct FaultCase {
    const char* what;
    std::string text;
    // Compared with whole console lines, so leading blanks count.
    const char* message;
    // A null pointer means that the listing is not checked for this case.
    const char* listing;
};

// Some rows sit just past a limit. Five types continued by six make eleven, one more than the ten
// that are accepted. C 0.2 H 0.2 with Z 2 comes to 0.8 atoms in the cell. In the second ORIN group
// three rows are given in total, but a CELL record splits them.
const FaultCase kFaultCases[] = {
    {"blank first record", "\nCRYSIN TEST\n", " ERROR : ERROR on first record of crysin file", nullptr},
    {"remark first", "REMARK x\nCRYSIN TEST\n", " ERROR : ERROR on first record of crysin file", nullptr},
    {"no WAVE", kGoodHead + "FORMUL C 1\nZ 1\nEND\n", " ERROR : Error on crysin file",
     " Item WAVE   missing, write new crysin"},
    {"no END", kGoodHead + "FORMUL C 1\nZ 1\nWAVE MO\n", " ERROR : Error on crysin file",
     " Incorrect END of crysin file: continue anyhow ...."},
    {"FINISH end", kGoodHead + "FORMUL C 1\nZ 1\nWAVE MO\nFINISH\n", " ERROR : Error on crysin file", nullptr},
    {"continuation of six", "CRYSIN TEST\n" + continued("FORMUL C 1 H 2 N 3 O 4 S 5") + " CL 6 BR 7 I 8 P 9 F 10 B 11\n",
     " ERROR : Too many atom kinds", nullptr},
    {"= not in column 72", kGoodHead + "FORMUL C 1 H 2 =\nZ 1\nWAVE MO\nEND\n",
     " ERROR : This record in crysin file is incorrect", nullptr},
    {"too few atoms", kGoodHead + "FORMUL C 0.2 H 0.2\nZ 2\nWAVE MO\nEND\n", " ERROR : No atoms given in FORMUL ...",
     nullptr},
    {"first count zero", kGoodHead + "FORMUL C 0 H 2\nZ 2\nWAVE MO\nEND\n",
     " ERROR : This record in crysin file is incorrect", nullptr},
    {"cell with five numbers", "CRYSIN TEST\nCELL 5 5 5 90 90\n", " ERROR : This record in crysin file is incorrect",
     nullptr},
    {"unidentified", kGoodHead + "FORMUL C 1\nZ 1\nWAVE MO\nDENSITY 1.2\nEND\n", " ERROR :  Unidentified control card",
     nullptr},
    {"radiation", kGoodHead + "FORMUL C 1\nZ 1\nWAVE W\nEND\n", " Radiation source error (only Cu, Mo, Fe, Ag, Cr)",
     nullptr},
    {"orin of two rows", kGoodHead + "FORMUL C 1\nZ 1\nWAVE MO\nORIN 1 0 0\n 0 1 0\nEND\n",
     "  ORIN matrix must consists of three records ...", nullptr},
    {"second orin group", kGoodHead + "FORMUL C 1\nZ 1\nWAVE MO\nORIN 1 0 0\n 0 1 0\nCELL 5 5 5 90 90 90\nORIN 0 0 1\nEND\n",
     "  ORIN matrix must consists of three records ...", nullptr},
    {"no spgr", "CRYSIN TEST\nCELL 5 5 5 90 90 90\nEND\n", " ERROR :  No spacegroup given on crysin File", nullptr},
    {"no formula", kGoodHead + "END\n", " ERROR :  No cell contents given on crysin File", nullptr},
    {"no Z", kGoodHead + "FORMUL C 1\nWAVE MO\nEND\n", " FORMUL and Z must be given", nullptr},
    {"no cell sd", "CRYSIN TEST\nCELL 5 5 5 90 90 90\nSPGR P 1\nFORMUL C 1\nZ 1\nEND\n",
     " CELL and CELLSD must be given on crysin file", nullptr},
    {"title only", "CRYSIN TEST\nTITLE x\nEND\n", " Empty crysin file: local PGM error?", nullptr},
};

class CrystalInputFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CrystalInputFault, EndsTheRun) {
    const FaultCase& c = GetParam();
    SCOPED_TRACE(c.what);
    test::TempWorkDir dir;
    const test::RunResult r = read_crysin(dir, c.text);
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(has_line(r.console, c.message));
    if (c.listing != nullptr) {
        EXPECT_TRUE(has_line(r.lis2, c.listing));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CrystalInputFault, ::testing::ValuesIn(kFaultCases));

}  // namespace
}  // namespace tormex::crystal_input_test
