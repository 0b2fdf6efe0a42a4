// Every shared structure's CIF gives its crystal data without a question: the first crystal-data
// job of the compound, with standard input closed, beside the CIF (and the reflection file when
// the structure has one) named after the compound code, writes the crystal-data file with the
// published space group and cell. The table of what was found is printed, a row per structure,
// one case each.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "test_support.hpp"

namespace tormex::shared_structures_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

struct Structure {
    const char* name;
    const char* code;
    const char* folder;
    const char* cif;
    const char* hkl;   // nullptr: the reflections are inside the CIF only
    const char* spgr;  // the published group in the interpreter's form
    double cell[6];    // the cell the CIF gives
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.name; }
};

// Runs the tormex command in the current directory with standard input closed; the exit status.
int tormex_without_console(const std::string& args) {
    const std::string command =
        std::string("'") + TORMEX_BIN_DIR + "/tormex' " + args + " <&- >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string record(const Lines& lines, const std::string& keyword) {
    for (const std::string& l : lines) {
        if (l.compare(0, 10, (keyword + std::string(10, ' ')).substr(0, 10)) == 0) return l;
    }
    return "";
}

std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

class SharedStructureCifEndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(SharedStructureCifEndToEnd, FirstCrystalDataJobTakesSpaceGroupAndCellFromTheCif) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    fs::copy_file(data / s.folder / s.cif, dir.path() / (std::string(s.code) + ".cif"));
    if (s.hkl != nullptr) fs::copy_file(data / s.folder / s.hkl, dir.path() / (std::string(s.code) + ".hkl"));

    EXPECT_EQ(tormex_without_console(std::string(s.code) + " CRYSDA"), 0);
    const Lines console = test::read_lines(dir.path() / "console.txt");
    for (const std::string& line : console) {
        EXPECT_EQ(line.find("Give the space group symbol"), std::string::npos) << joined(console);
    }
    const Lines crysda = test::read_lines(dir.path() / "crysda");
    ASSERT_FALSE(crysda.empty()) << joined(console);
    EXPECT_TRUE(test::file_exists(dir.path() / "crysin"));

    const std::string spgr(rtrim_view(columns(record(crysda, "SPGR"), 11, 26)));
    EXPECT_EQ(spgr, s.spgr);
    const std::string cell = record(crysda, "CELL");
    std::string found;
    for (int i = 1; i <= 6; ++i) {
        float v = 0.0f;
        ASSERT_TRUE(read_F(columns(cell, 1 + 10 * i, 10 + 10 * i), 5, v)) << cell;
        EXPECT_NEAR(v, s.cell[i - 1], 1.0e-4) << "cell entry " << i;
        found += edit_F(v, 10, 4);
    }
    std::printf("\n code    space group found   cell found in crysda\n %-7s %-19s%s\n\n", s.code, spgr.c_str(),
                found.c_str());
}

// The seven structures of the shared data (the held-out ones are never used here).
INSTANTIATE_TEST_SUITE_P(
    SharedStructures, SharedStructureCifEndToEnd,
    ::testing::Values(
        Structure{"gaal_p21c", "gaal", "gaal-p21c", "p21c.cif", "p21c.hkl", "P 21/C", {10.5086, 20.9035, 20.5072, 90, 94.13, 90}},
        Structure{"ntd51a_p21c", "ntd51a", "ntd51a-p21c", "DK_NTD51a-final.cif", "P21c.hkl", "P 21/C",
                  {10.6456, 11.0330, 19.9214, 90, 98.938, 90}},
        Structure{"ntd106c_p_1", "ntd106", "ntd106c-p-1", "P-1.cif", "DK_NTD106c_0m.hkl", "P -1",
                  {7.9492, 8.9757, 11.3745, 106.974, 91.963, 103.456}},
        Structure{"ccdc1979688_p21212", "ccdc", "ccdc1979688-p21212", "1979688.cif", nullptr, "P 21 21 2",
                  {19.6780, 37.0229, 4.7720, 90, 90, 90}},
        Structure{"p31c", "p31c", "p31c", "p31c.cif", nullptr, "P 3 1 C", {12.507, 12.507, 24.561, 90, 90, 120}},
        Structure{"i_43d", "i43d", "i-43d", "I-43d.cif", nullptr, "I -4 3 D", {25.480, 25.480, 25.480, 90, 90, 90}},
        Structure{"cod2240189_r_3c", "rm3c", "cod2240189-r-3c", "2240189.cif", "2240189.hkl", "R -3 C",
                  {16.1930, 16.1930, 11.2421, 90, 90, 120}}),
    [](const ::testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::shared_structures_end_to_end_test
