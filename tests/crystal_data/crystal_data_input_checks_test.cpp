// The values the crystal-data program takes from the crystal input, SHELX and CIF files are
// checked where they are read: a letter in a number, a count, Z or a cell value that the
// crystal-data file cannot hold end the run with a message naming the file and the item, and no
// file of the user's changes. A job whose files give no cell says which file lacks what.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"

namespace tormex::crystal_data_input_checks_test {
namespace {

using test::Lines;

struct InputCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // name, text
    std::vector<std::string> lines;                          // on the console, in this order
    friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

// The crystal-data program of the compound TEST run as the crystal-data job runs it (fully
// automatic), in a directory holding the files of the case.
test::RunResult run_job(const test::TempWorkDir& dir) {
    return test::run_scripted(dir, "", [] {
        SYSTC.set(RunSwitch::FULAUT, true);
        CRYSDA();
    });
}

std::string crysin(const std::string& cell, const std::string& formula, const std::string& z) {
    return "CRYSIN TEST\nCELL " + cell + "\nCELLSD 0.001 0.002 0.003 0 0.02 0\nSPGR P 21/C\nFORMUL " + formula +
           "\nZ " + z + "\nWAVE MO\nEND\n";
}

const std::string kCell = "10.1 11.2 12.3 90 101.5 90";

class UnusableInput : public ::testing::TestWithParam<InputCase> {};

TEST_P(UnusableInput, EndsTheJobNamingTheItemAndChangesNoFile) {
    const InputCase& c = GetParam();
    test::TempWorkDir dir;
    for (const auto& [name, text] : c.files) test::write_file(dir.path() / name, text);
    const test::RunResult r = run_job(dir);
    EXPECT_EQ(r.status, kExitErrorStop);
    auto at = r.console.begin();
    for (const std::string& line : c.lines) {
        at = std::find(at, r.console.end(), line);
        ASSERT_NE(at, r.console.end()) << line << "\n" << ::testing::PrintToString(r.console);
    }
    EXPECT_FALSE(test::file_exists(dir.path() / "crysda"));
    EXPECT_FALSE(test::file_exists(dir.path() / "crysnw"));
    for (const auto& [name, text] : c.files) {
        std::ifstream in(dir.path() / name, std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, text) << name;
    }
    if (std::none_of(c.files.begin(), c.files.end(), [](const auto& f) { return f.first == "crysin"; })) {
        EXPECT_FALSE(test::file_exists(dir.path() / "crysin"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CrystalInput, UnusableInput,
    ::testing::Values(
        InputCase{"LetterInCell", {{"crysin", crysin("10.1 11.2 1O.3 90 101.5 90", "C 6 H 12", "4")}},
                  {" ERROR : CRYSIN CELL: value is not a number", " CELL = 1O.3"}},
        InputCase{"LetterInCellsd",
                  {{"crysin", "CRYSIN TEST\nCELL " + kCell + "\nCELLSD 0.001 O.002 0 0 0 0\nSPGR P 21/C\nFORMUL C 6\nZ 4\nEND\n"}},
                  {" ERROR : CRYSIN CELLSD: value is not a number"}},
        InputCase{"LetterInZ", {{"crysin", crysin(kCell, "C 6 H 12", "4x")}}, {" ERROR : CRYSIN Z: value is not a number"}},
        InputCase{"LetterInACount", {{"crysin", crysin(kCell, "C 6 H 1Z", "4")}},
                  {" ERROR : CRYSIN FORMUL: value is not a number", " FORMUL = 1Z"}},
        InputCase{"ZeroZ", {{"crysin", crysin(kCell, "C 6 H 12", "0")}},
                  {" ERROR : Z on crysin file is wrong: Z must be at least 1", " Z =       0.00"}},
        InputCase{"NegativeZ", {{"crysin", crysin(kCell, "C 6 H 12", "-2")}},
                  {" ERROR : Z on crysin file is wrong: Z must be at least 1", " Z =      -2.00"}},
        InputCase{"ZBelowOne", {{"crysin", crysin(kCell, "C 6 H 12", "0.5")}},
                  {" ERROR : Z on crysin file is wrong: Z must be at least 1"}},
        InputCase{"ZAbove9999", {{"crysin", crysin(kCell, "C 6 H 12", "10000")}}, {" ERROR : CRYSIN Z: Z above 9999"}},
        InputCase{"CountAbove9999", {{"crysin", crysin(kCell, "C 6 H 10000", "4")}},
                  {" ERROR : CRYSIN FORMUL: count of H above 9999"}},
        InputCase{"CellLengthTooLong", {{"crysin", crysin("10.1 11.2 12345.6 90 101.5 90", "C 6", "4")}},
                  {" ERROR : CRYSIN CELL c: cell length too large"}},
        InputCase{"CellAngleTooWide", {{"crysin", crysin("10.1 11.2 12.3 90 190 90", "C 6", "4")}},
                  {" ERROR : CRYSIN CELL beta: cell angle of 180 or more"}},
        // each count and Z fit, but the atoms of a type in the cell do not fit their field
        InputCase{"CellContentsTooMany", {{"crysin", crysin(kCell, "C 9999 H 12", "9999")}},
                  {" ERROR : Crystal data do not fit the crysda file: CELLCO count of C"}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ShelxFile, UnusableInput,
    ::testing::Values(
        InputCase{"LetterInCell", {{"test.ins", "CELL 0.71073 10 1O.5 12 90 90 90\nSFAC C\nUNIT 4\n"}},
                  {" ERROR : test.ins CELL record: value is not a number", " CELL record = 1O.5"}},
        InputCase{"ShortCell", {{"test.ins", "CELL 0.71073 10 11 12\nSFAC C\nUNIT 4\n"}},
                  {" ERROR : test.ins CELL record: 7 numbers expected"}},
        InputCase{"LetterInZerr", {{"test.res", "CELL 0.71073 10 11 12 90 90 90\nZERR 4 0.0O1 0 0 0 0 0\n"}},
                  {" ERROR : test.res ZERR record: value is not a number"}},
        InputCase{"LetterInUnit", {{"test.ins", "CELL 0.71073 10 11 12 90 90 90\nSFAC C H\nUNIT 24 3O\n"}},
                  {" ERROR : test.ins UNIT record: value is not a number", " UNIT record = 3O"}},
        InputCase{"UnitAbove9999PerFormulaUnit",
                  {{"test.ins", "CELL 0.71073 10 11 12 90 90 90\nZERR 4 0 0 0 0 0 0\nSFAC C\nUNIT 40004\n"}},
                  {" ERROR : test.ins UNIT record: count of C above 9999"}},
        InputCase{"UnitAboveTheCellField", {{"test.ins", "CELL 0.71073 10 11 12 90 90 90\nZERR 200 0 0 0 0 0 0\nSFAC C\nUNIT 1000000\n"}},
                  {" ERROR : test.ins UNIT record: count of C above 999999 in the cell"}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// The files are there but give no complete cell: the job says which file lacks what, instead of
// saying that no file is there, and ends through the error stop (status 1).
INSTANTIATE_TEST_SUITE_P(
    NoCell, UnusableInput,
    ::testing::Values(
        InputCase{"CifWithFiveCellItems",
                  {{"test.cif", "data_test\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n"
                                "_cell_angle_alpha 90\n_cell_angle_beta 90\n"}},
                  {" ERROR : test.cif: no complete cell found"}},
        InputCase{"ShelxFileWithoutCell", {{"test.ins", "TITL x\nSFAC C\nUNIT 4\n"}},
                  {" ERROR : test.ins: no CELL record found"}},
        InputCase{"BothFiles",
                  {{"test.res", "TITL x\n"}, {"test.cif", "data_test\n_chemical_formula_sum 'C6 H6'\n"}},
                  {" test.res: no CELL record found", " test.cif: no complete cell found",
                   " ERROR : test.res: no CELL record found"}}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

// A CIF whose crystal data the crystal-data file cannot hold (the volume of this cell): the job
// ends naming the field, no crystal input is made, and the crystal-data file of an earlier run
// stays as it was, byte for byte.
TEST(CrystalDataFiles, KeptOnlyWhenTheCrystalDataFileIsWholeAndReadsBack) {
    test::TempWorkDir dir;
    const std::string cif =
        "data_test\n_cell_length_a 9000\n_cell_length_b 9000\n_cell_length_c 9000\n_cell_angle_alpha 90\n"
        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_name_H-M_alt P-1\n_cell_formula_units_Z 2\n"
        "_chemical_formula_sum 'C6 H6'\n_diffrn_radiation_wavelength 0.71073\n";
    const std::string earlier = "CRYSDA    TEST   an earlier crystal-data file\nEND\nEND\n";
    test::write_file(dir.path() / "test.cif", cif);
    test::write_file(dir.path() / "crysda", earlier);
    const test::RunResult r = run_job(dir);
    EXPECT_EQ(r.status, kExitErrorStop);
    EXPECT_TRUE(test::has_line(r.console, " ERROR : Crystal data do not fit the crysda file: VOLUM cell volume"))
        << ::testing::PrintToString(r.console);
    std::ifstream in(dir.path() / "crysda", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), earlier);
    EXPECT_FALSE(test::file_exists(dir.path() / "crysin"));
    EXPECT_FALSE(test::file_exists(dir.path() / "crysnw"));
    EXPECT_EQ(test::read_lines(dir.path() / "test.cif").size(), 11u);
}

// The same CIF with a cell the file can hold: crystal-data file and crystal input are made and
// the crystal data read back from them.
TEST(CrystalDataFiles, MadeFromACifThatFits) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "test.cif",
                     "data_test\n_cell_length_a 9\n_cell_length_b 9\n_cell_length_c 9\n_cell_angle_alpha 90\n"
                     "_cell_angle_beta 90\n_cell_angle_gamma 90\n_space_group_name_H-M_alt P-1\n"
                     "_cell_formula_units_Z 2\n_chemical_formula_sum 'C6 H6'\n_diffrn_radiation_wavelength 0.71073\n");
    const test::RunResult r = run_job(dir);
    EXPECT_EQ(r.status, kExitNormal) << ::testing::PrintToString(r.console);
    EXPECT_TRUE(test::has_line(test::read_lines(dir.path() / "crysin"), "SPGR      P -1"));
    EXPECT_EQ(CRYSB.SPGR, "P -1");
    EXPECT_EQ(CRYSA.CELL(1), 9.0f);
    EXPECT_EQ(CRYSA.ZET, 2.0f);
}

}  // namespace
}  // namespace tormex::crystal_data_input_checks_test
