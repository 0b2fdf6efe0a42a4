// A crystal-data job whose CIF cannot give the crystal data, run as a user runs it with no one at
// the console (standard input closed): the job says what was missing, leaves no crystal-data
// file and no crystal input, and leaves the CIF as it was. A run that ends through the error stop
// exits with status 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct JobCase {
    const char* name;
    std::string cif;
    const char* line;     // the console line that says what was missing
    bool error_stop;      // the job ends through the error stop (status 1)
    friend void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kCell =
    "data_fz\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 90\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n";
const std::string kSymbol = "_space_group_name_H-M_alt P2(1)/c\n";
const std::string kZ = "_cell_formula_units_Z 4\n";
const std::string kFormula = "_chemical_formula_sum 'C6 H6'\n";

int tormex_without_console(const std::string& args) {
    const std::string command =
        std::string("'") + TORMEX_BIN_DIR + "/tormex' " + args + " <&- >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class CifJobWithoutConsoleEndToEnd : public ::testing::TestWithParam<JobCase> {};

TEST_P(CifJobWithoutConsoleEndToEnd, SaysWhatWasMissingAndWritesNoCrystalData) {
    const JobCase& c = GetParam();
    test::TempWorkDir dir;
    test::write_file(dir.path() / "fz.cif", c.cif);
    const int status = tormex_without_console("fz CRYSDA");
    const Lines console = test::read_lines(dir.path() / "console.txt");
    std::string shown;
    for (const std::string& l : console) shown += l + "\n";
    EXPECT_NE(std::find(console.begin(), console.end(), c.line), console.end()) << shown;
    // the quit at the end of the console input sets no status here: the supervisor's exit says it
    if (c.error_stop) {
        EXPECT_EQ(status, 1) << shown;
    }
    EXPECT_FALSE(test::file_exists(dir.path() / "crysda"));
    EXPECT_FALSE(test::file_exists(dir.path() / "crysin"));
    EXPECT_EQ(contents(dir.path() / "fz.cif"), c.cif);
}

INSTANTIATE_TEST_SUITE_P(
    Cif, CifJobWithoutConsoleEndToEnd,
    ::testing::Values(
        JobCase{"NoCompleteCell", "data_fz\n_cell_length_a 10\n_cell_length_b 11\n" + kSymbol + kZ + kFormula,
                " ERROR : fz.cif: no complete cell found", true},
        // the parser's message names the line where the loop begins
        JobCase{"NotACif", kCell + "loop_\n_a\n_b\n1 2 3\n", " ERROR : fz.cif:9:1: Wrong number of values in the loop",
                true},
        JobCase{"LetterInACellValue", std::string(kCell).replace(kCell.find("11\n"), 2, "1l.0") + kSymbol + kZ + kFormula,
                " ERROR : fz.cif _cell_length_b: value is not a number", true},
        JobCase{"NoSpaceGroup", kCell + kZ + kFormula, " No space-group symbol in the crystal input files", false},
        JobCase{"NoFormula", kCell + kSymbol + kZ, " No chemical formula in the crystal input files", false},
        JobCase{"NoZ", kCell + kSymbol + kFormula, " ERROR : Z missing", true}),
    [](const ::testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex
