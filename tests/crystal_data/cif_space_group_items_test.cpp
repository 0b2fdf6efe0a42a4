// The space-group items of a CIF (the Hermann-Mauguin symbols under their older and current
// names, the Hall symbols, the operator loops and the LATT and SYMM records of the result file it
// holds) must give one group: the crystal-data job, run as a user runs it, stops naming each item
// with the group it gives when two disagree, and checks the symbol it takes against them as it
// does against a SHELX file's records. The reproducer is a shared CIF whose older symbol was
// changed to P 1 while everything else still says R -3 c; the same file as published passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex::cif_space_group_items_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool contains(const Lines& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

std::string spgr_of_crysin() {
    for (const std::string& l : test::read_lines("crysin")) {
        if (l.compare(0, 4, "SPGR") == 0) {
            std::string s = l.substr(10);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        }
    }
    return "";
}

const char* const kItemsDiffer = " ERROR : Space-group items of the CIF file give different groups";

TEST(CifSpaceGroupItems, SharedCifWithOneSymbolChangedStopsNamingEachItem) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    std::string cif = test::file_bytes(data / "cod2240189-r-3c" / "2240189.cif");
    const std::string from = "_symmetry_space_group_name_H-M   'R -3 c :H'";
    const std::size_t at = cif.find(from);
    ASSERT_NE(at, std::string::npos);
    cif.replace(at, from.size(), "_symmetry_space_group_name_H-M   'P 1'");
    test::write_file("cod.cif", cif);

    EXPECT_EQ(test::run_tormex("cod CRYSDA"), 1);
    const Lines console = test::read_lines("console.txt");
    for (const std::string& line : Lines{" cod.cif: its space-group items give different groups:",
                                         "  P 1        _symmetry_space_group_name_H-M 'P 1'",
                                         "  R -3 C     _space_group_name_H-M_alt 'R -3 c :H'",
                                         "  R -3 C     _symmetry_space_group_name_Hall '-R 3 2\"c'",
                                         "  R -3 C     _space_group_name_Hall '-R 3 2\"c'",
                                         "  R -3 C     _space_group_symop_operation_xyz (36 operators)",
                                         "  R -3 C     _shelx_res_file (LATT 3, 5 SYMM records)", kItemsDiffer,
                                         " Correct the CIF file and call again"}) {
        EXPECT_TRUE(contains(console, line)) << line << "\n" << joined(console);
    }
    EXPECT_FALSE(fs::exists("crysda"));
    EXPECT_FALSE(fs::exists("crysin"));
    EXPECT_EQ(test::file_bytes("cod.cif"), cif);
}

TEST(CifSpaceGroupItems, SharedCifAsPublishedGivesOneGroup) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    fs::create_symlink(data / "cod2240189-r-3c" / "2240189.cif", "cod.cif");
    EXPECT_EQ(test::run_tormex("cod CRYSDA"), 0) << test::file_bytes("console.txt");
    EXPECT_EQ(spgr_of_crysin(), "R -3 C");
}

// A small CIF of a monoclinic or tetragonal compound with the given space-group items.
std::string cif_with(const std::string& items, bool tetragonal = false) {
    return std::string("data_fz\n_cell_length_a 10\n_cell_length_b ") + (tetragonal ? "10" : "11") +
           "\n_cell_length_c 12\n_cell_angle_alpha 90\n_cell_angle_beta " + (tetragonal ? "90" : "95") +
           "\n_cell_angle_gamma 90\n_cell_formula_units_Z 4\n_diffrn_radiation_wavelength 0.71073\n"
           "_chemical_formula_sum 'C6 H6'\n" +
           items;
}

const std::string kLoopP21c =
    "loop_\n_space_group_symop_operation_xyz\n'x, y, z'\n'-x, y+1/2, -z+1/2'\n'-x, -y, -z'\n'x, -y-1/2, z-1/2'\n";

struct Row {
    const char* name;
    std::string cif;
    std::string answers;  // the console input
    int status;
    const char* spgr;  // the symbol written to crysin (nullptr: none written)
    Lines lines;       // lines the console must show
    Lines absent = {};  // lines it must not show
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class CifItems : public ::testing::TestWithParam<Row> {};

TEST_P(CifItems, CrystalDataJob) {
    const Row& r = GetParam();
    if (test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    test::write_file("fz.cif", r.cif);
    EXPECT_EQ(test::run_tormex("fz CRYSDA", r.answers), r.status) << test::file_bytes("console.txt");
    const Lines console = test::read_lines("console.txt");
    for (const std::string& line : r.lines) EXPECT_TRUE(contains(console, line)) << line << "\n" << joined(console);
    for (const std::string& line : r.absent) EXPECT_FALSE(contains(console, line)) << line << "\n" << joined(console);
    if (r.spgr != nullptr) {
        EXPECT_EQ(spgr_of_crysin(), r.spgr);
    } else {
        EXPECT_FALSE(fs::exists("crysin"));
        EXPECT_FALSE(fs::exists("crysda"));
    }
}

const Lines kNoWarning = {" Warning, fz.cif: _space_group_name_Hall not understood,", kItemsDiffer};

INSTANTIATE_TEST_SUITE_P(
    CifSpaceGroupItems, CifItems,
    ::testing::Values(
        Row{"AllAgree",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_H-M_alt 'P 1 21/c 1'\n"
                     "_space_group_name_Hall '-P 2ybc'\n" + kLoopP21c +
                     "_shelx_res_file\n;\nTITL fz\nLATT 1\nSYMM -X, 0.5+Y, 0.5-Z\nHKLF 4\nEND\n;\n"),
            "", 0, "P 21/C", {}, kNoWarning},
        Row{"HallOfAnotherGroup",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_Hall '-P 2yn'\n"), "", 1, nullptr,
            {" fz.cif: its space-group items give different groups:",
             "  P 21/C     _symmetry_space_group_name_H-M 'P 21/c'", "  P 21/N     _space_group_name_Hall '-P 2yn'",
             kItemsDiffer}},
        Row{"CurrentSymbolOfAnotherGroup",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_H-M_alt 'P 21/n'\n"), "", 1,
            nullptr, {"  P 21/N     _space_group_name_H-M_alt 'P 21/n'", kItemsDiffer}},
        Row{"OperatorLoopOfAnotherGroup",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\nloop_\n_symmetry_equiv_pos_as_xyz\nx,y,z\n-x,-y,-z\n"),
            "", 1, nullptr, {"  P -1       _symmetry_equiv_pos_as_xyz (2 operators)", kItemsDiffer}},
        Row{"ResultFileRecordsOfAnotherGroup",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\n"
                     "_shelx_res_file\n;\nTITL fz\nLATT -1\nSYMM -X, 0.5+Y, -Z\nHKLF 4\nEND\n;\n"),
            "", 1, nullptr, {"  P 21       _shelx_res_file (LATT -1, 1 SYMM record)", kItemsDiffer}},
        // the same group with its origin elsewhere, and the enantiomorph, are the same group
        Row{"HallWithAnotherOrigin",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_Hall '-P 2ybc (0 0 3)'\n"), "", 0,
            "P 21/C", {" Symbol P 21/C gives the operators of fz.cif with another origin"}, kNoWarning},
        Row{"HallOfTheEnantiomorph",
            cif_with("_symmetry_space_group_name_H-M 'P 41'\n_space_group_name_Hall 'P 4cw'\n", true), "", 0,
            "P 41", {" Symbol P 41 gives the enantiomorph of the group of fz.cif"}, kNoWarning},
        Row{"HallNotUnderstood",
            cif_with("_symmetry_space_group_name_H-M 'P 21/c'\n_space_group_name_Hall '-P 2ybc (x,y,z+1/4)'\n"), "",
            0, "P 21/C",
            {" Warning, fz.cif: _space_group_name_Hall not understood,",
             " not compared with the other space-group items"}},
        // without a Hermann-Mauguin symbol the group of the Hall symbol is taken, in its setting
        Row{"SymbolFromTheHallSymbol", cif_with("_space_group_name_Hall '-P 2ybc'\n"), "", 0, "P 21/C",
            {" Space group from fz.cif, _space_group_name_Hall '-P 2ybc': P 21/C"}},
        // a setting no symbol gives (the origin moved): asked; the typed symbol is checked against
        // the Hall symbol, as against a SHELX file's records: refused, asked again
        Row{"TypedSymbolCheckedAgainstTheHallSymbol", cif_with("_space_group_name_Hall '-P 2ybc (0 0 3)'\n"),
            "P 21/n\nP 21/c\n", 0, "P 21/C",
            {" P 21/C gives the operators of fz.cif with another origin", " An empty line takes P 21/C",
             " Symbol P 21/N does not give the operators of fz.cif",
             " (_space_group_name_Hall '-P 2ybc (0 0 3)'): P 21/C does"}}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::cif_space_group_items_test
