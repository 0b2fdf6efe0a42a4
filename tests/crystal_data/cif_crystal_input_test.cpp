// Crystal data from a CIF file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "crystal_data/cif_crystal_input.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "outside_files_test_support.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"

namespace tormex::cif_crystal_input_test {
namespace {

using test::CrystalRun;
using test::kListingSpool;
using test::kScreenSpool;
using test::spooled;
using Lines = std::vector<std::string>;

// The scale of the fourth decimal, as the reader forms it: one multiplication per digit.
const float kFourthDecimal = 1.0f * 0.1f * 0.1f * 0.1f * 0.1f;

const Lines kReadNote = {" At least some data has been read from the CIF file..."};

// Reads abc.cif with the given items in a block named like the compound; the screen lines it
// wrote come back.
Lines read_cif(const CrystalRun& run, const std::string& items, int32_t& KEYCEL) {
    run.write("abc.cif", "data_abc\n" + items);
    CIFCRY(KEYCEL);
    return spooled(kScreenSpool);
}

std::string cell_items(const char* a, const char* b, const char* c, const char* al, const char* be, const char* ga) {
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + al + "\n_cell_angle_beta " + be + "\n_cell_angle_gamma " + ga + "\n";
}

// A CIF as a refinement program writes it, read by the CIF grammar: the block named like the
// compound is read, not the first one; a value on the line after its name, a value past column
// 80, a compact symbol under the current name, the wavelength in a loop; the END line inside the
// embedded result file is text, so Z after it is still read.
TEST(CifCrystalInput, ReadsTheCrystalDataOfACifFile) {
    CrystalRun run("tx18");
    std::filesystem::copy_file(TORMEX_SOURCE_DIR "/tests/data/cif_sample.cif", run.dir() / "tx18.cif");
    int32_t KEYCEL = 0;
    CIFCRY(KEYCEL);
    EXPECT_EQ(spooled(kScreenSpool), Lines{" tx18.cif: data block tx18 read; not read: other_compound"});
    EXPECT_EQ(spooled(kListingSpool), (Lines{" tx18.cif: data block tx18 read; not read: other_compound",
                                             kReadNote[0]}));
    EXPECT_EQ(KEYCEL, 1);
    const float cell[6] = {10.2345f, 11.0330f, 19.9214f, 90.0f, 101.5f, 90.0f};
    const float sd[6] = {12 * kFourthDecimal, 9 * kFourthDecimal, 16 * kFourthDecimal, 0.0f, 3 * 0.1f, 0.0f};
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
        EXPECT_EQ(CRYSA.CELLSD(i), sd[i - 1]) << i;
    }
    EXPECT_FLOAT_EQ(CRYSA.CELLSD(1), 0.0012f);
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSB.SPGR, "P 21/C");
    EXPECT_EQ(CRYSA.WAVE, 0.71073f);
    EXPECT_EQ(CRYSB.WAVEAT, "MO");
    EXPECT_EQ(WAVETT.IWAVE, 2);
    ASSERT_EQ(CRYSA.NTYPE, 4);
    const char* symbol[4] = {"C ", "H ", "N ", "O "};
    const float count[4] = {12, 10, 2, 1};
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(CRYSB.CELATY(i), symbol[i - 1]);
        EXPECT_EQ(ATOMS.ATCNT(i), count[i - 1]);
        EXPECT_EQ(CRYSA.CELALL(i), 4 * count[i - 1]);
    }
    EXPECT_TRUE(test::file_exists(run.dir() / "tx18.cif"));
}

// Of several blocks the one that holds the cell (journals put an empty global block first), of
// several with a cell the one named like the compound code (in any case); the screen and the
// listing name the block read and the others. (A choice no rule makes is an unusable CIF, below.)
TEST(CifCrystalInput, TheDataBlockThatHoldsTheCell) {
    struct Case {
        const char* text;
        float a;           // the cell edge taken; -1: none
        const char* line;  // the line naming the blocks, or nullptr
    };
    const Case cases[] = {
        {"data_global\n_journal_name_full 'Acta Cryst. E'\n_publ_contact_author_name 'A. Author'\n"
         "data_s1\n_cell_length_a 6\n",
         6.0f, " abc.cif: data block s1 read; not read: global"},
        {"data_first\n_cell_length_a 5\ndata_ABC\n_cell_length_a 6\n", 6.0f,
         " abc.cif: data block ABC read; not read: first"},
        // named like the compound but without a cell: the one with the cell is read
        {"data_abc\n_journal_name_full 'Acta Cryst. E'\ndata_xtal\n_cell_length_a 7\n", 7.0f,
         " abc.cif: data block xtal read; not read: abc"},
        {"data_abcd\n_cell_length_a 5\n", 5.0f, nullptr},
        {"data_global\n_journal_name_full x\ndata_abc\n_journal_name_full y\n", -1.0f,
         " abc.cif: data block abc read; not read: global"},
        {"# no block at all\n", -1.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CrystalRun run;
        CRYSA.CELL(1) = -1.0f;
        run.write("abc.cif", c.text);
        int32_t KEYCEL = 0;
        CIFCRY(KEYCEL);
        EXPECT_EQ(CRYSA.CELL(1), c.a);
        const Lines named = c.line ? Lines{c.line} : Lines{};
        Lines listed = named;
        listed.push_back(kReadNote[0]);
        EXPECT_EQ(spooled(kScreenSpool), named);
        EXPECT_EQ(spooled(kListingSpool), listed);
    }
}

// No file: nothing changes and nothing is written. A file without any of the names changes
// nothing either, but the listing still tells that it was read.
TEST(CifCrystalInput, MissingFileAndFileWithoutNames) {
    {
        CrystalRun run;
        CRYSA.ZET = 7.0f;
        int32_t KEYCEL = 3;
        CIFCRY(KEYCEL);
        EXPECT_EQ(KEYCEL, 3);
        EXPECT_EQ(CRYSA.ZET, 7.0f);
        EXPECT_EQ(spooled(kScreenSpool), Lines{});
        EXPECT_EQ(spooled(kListingSpool), Lines{});
    }
    {
        CrystalRun run;
        CRYSA.ZET = 7.0f;
        CRYSA.NTYPE = 2;
        int32_t KEYCEL = 0;
        EXPECT_EQ(read_cif(run, "_cell_volume 1000\n_cell_length_a_extra 10\n", KEYCEL), Lines{});
        EXPECT_EQ(spooled(kListingSpool), kReadNote);
        EXPECT_EQ(KEYCEL, 0);
        EXPECT_EQ(CRYSA.ZET, 7.0f);
        EXPECT_EQ(CRYSA.NTYPE, 2);
        EXPECT_EQ(CRYSA.CELL(1), 0.0f);  // a longer name is another item
    }
}

// Values and their uncertainties: the uncertainty digits scale with the last written digit of
// the value; a value without a point may carry one too; quotes and text fields hold values too.
TEST(CifCrystalInput, ValuesWithUncertainties) {
    struct Case {
        const char* value;
        float cell;
        float sd;
    };
    const Case cases[] = {
        {"10.2345(12)", 10.2345f, 12 * kFourthDecimal},
        {"101.5(3)", 101.5f, 3 * 0.1f},
        {"90", 90.0f, 0.0f},
        {"90.00", 90.0f, 0.0f},
        {"95(1)", 95.0f, 1.0f},
        {"3327(30)", 3327.0f, 30.0f},
        {"'12.5(2)'", 12.5f, 2 * 0.1f},
        {"\n;\n 13.25\n;", 13.25f, 0.0f},
        {"1.25e1", 12.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_cif(run, std::string("_cell_length_b ") + c.value + "\n", KEYCEL);
        EXPECT_EQ(CRYSA.CELL(2), c.cell);
        EXPECT_EQ(CRYSA.CELLSD(2), c.sd);
        EXPECT_EQ(KEYCEL, 0);
    }
}

// Each cell name fills its own entry, whatever the order of the items; the flag is set once
// all six entries hold positive values. Current (DDLm) names with a point count as the same.
TEST(CifCrystalInput, CellEntriesByName) {
    {
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_cif(run,
                 "_cell_angle_alpha 80\n_cell_angle_beta 85\n_cell_angle_gamma 95\n"
                 "_cell_length_a 10\n_cell_length_b 11\n",
                 KEYCEL);
        EXPECT_EQ(KEYCEL, 0);  // five items
        const float cell[6] = {10, 11, 0, 80, 85, 95};
        for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
    }
    {
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_cif(run,
                 "_cell.angle_gamma 95\n_CELL_LENGTH_A 10\n_cell.length_b 11\n_cell_length_c 12\n"
                 "_cell_angle_alpha 80\n_cell_angle_beta 85\n",
                 KEYCEL);
        EXPECT_EQ(KEYCEL, 1);
        const float cell[6] = {10, 11, 12, 80, 85, 95};
        for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
    }
}

// A cell item without a positive value (?, ., 0, negative) stores nothing and does not count
// towards a complete cell, so an earlier source's value stays.
TEST(CifCrystalInput, CellItemsWithoutValue) {
    for (const char* missing : {"?", ".", "0", "-5"}) {
        SCOPED_TRACE(missing);
        CrystalRun run;
        CRYSA.CELL(3) = 7.5f;
        CRYSA.CELLSD(3) = 0.5f;
        int32_t KEYCEL = 0;
        EXPECT_EQ(read_cif(run, cell_items("10", "11", missing, "90", "90", "90"), KEYCEL), Lines{});
        EXPECT_EQ(KEYCEL, 0);
        EXPECT_EQ(CRYSA.CELL(3), 7.5f);
        EXPECT_EQ(CRYSA.CELLSD(3), 0.5f);
        EXPECT_EQ(CRYSA.CELL(2), 11.0f);
    }
}

// Z below 0.1 (a ? included) is reset to 1.0 with a warning showing the value read.
TEST(CifCrystalInput, Z) {
    struct Case {
        const char* z;
        float zet;
        const char* warning;
    };
    const Case cases[] = {
        {"4", 4.0f, nullptr},
        {"'8'", 8.0f, nullptr},
        {"0", 1.0f, " Warning, ZET from CIF reset to 1.0; was: 0.00"},
        {"?", 1.0f, " Warning, ZET from CIF reset to 1.0; was: 0.00"},
        {"0.08", 1.0f, " Warning, ZET from CIF reset to 1.0; was: 0.08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        CrystalRun run;
        int32_t KEYCEL = 0;
        const Lines screen = read_cif(run, std::string("_cell_formula_units_Z ") + c.z + "\n", KEYCEL);
        EXPECT_EQ(CRYSA.ZET, c.zet);
        EXPECT_EQ(screen, c.warning ? Lines{c.warning} : Lines{});
    }
}

// The symbol under its older name or its current one (the older wins when both stand), quoted
// or not, in the interpreter's form; ? changes nothing, a symbol too long for the record blanks it.
TEST(CifCrystalInput, SpaceGroupSymbol) {
    struct Case {
        const char* items;
        const char* spgr;
    };
    const Case cases[] = {
        {"_symmetry_space_group_name_H-M 'P 21/c'\n", "P 21/C"},
        {"_symmetry_space_group_name_H-M P2(1)/c\n", "P 21/C"},
        {"_space_group_name_H-M_alt 'P 21 21 2'\n", "P 21 21 2"},
        {"_space_group.name_H-M_alt Pna21\n", "P N A 21"},
        {"_space_group_name_H-M_alt 'R -3 c :H'\n", "R -3 C"},
        {"_symmetry_space_group_name_H-M 'P -1'\n_space_group_name_H-M_alt 'P 1'\n", "P -1"},
        {"_symmetry_space_group_name_H-M ?\n", "OLD"},
        {"_symmetry_space_group_name_H-M 'P 21/c 1 2 3 4567'\n", ""},
        {"_symmetry_space_group_name_H-M\n;\nI -4 3 d\n;\n", "I -4 3 D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CrystalRun run;
        CRYSB.SPGR = "OLD";
        int32_t KEYCEL = 0;
        read_cif(run, c.items, KEYCEL);
        EXPECT_EQ(CRYSB.SPGR, c.spgr);
    }
}

// The radiation is the nearest of the five; the wavelength stays as written, also when it
// carries an uncertainty. A wavelength far from every tube line is taken with one warning. A
// wavelength item without a positive value names no radiation.
TEST(CifCrystalInput, Wavelength) {
    struct Case {
        const char* value;
        float wave;
        const char* symbol;
        const char* warning;
    };
    const Case cases[] = {
        {"0.71073", 0.71073f, "MO", nullptr},
        {"1.5418", 1.5418f, "CU", nullptr},
        {"0.5594", 0.5594f, "AG", nullptr},
        {"0.71073(2)", 0.71073f, "MO", nullptr},
        {"1.54184(1)", 1.54184f, "CU", nullptr},
        {"1.3414", 1.3414f, "CU", " Warning, wavelength 1.34140 far from tube lines; CU radiation taken"},
        {"150", 150.0f, "AG", " Warning, wavelength 150.00000 far from tube lines; AG radiation taken"},
        {"1.0e20", 1.0e20f, "AG", " Warning, wavelength 0.100E+21 far from tube lines; AG radiation taken"},
        {"?", 0.5f, "  ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CrystalRun run;
        CRYSA.WAVE = 0.5f;
        int32_t KEYCEL = 0;
        const Lines screen = read_cif(run, std::string("_diffrn_radiation_wavelength ") + c.value + "\n", KEYCEL);
        EXPECT_EQ(CRYSA.WAVE, c.wave);
        EXPECT_EQ(CRYSB.WAVEAT, c.symbol);
        EXPECT_EQ(screen, c.warning ? Lines{c.warning} : Lines{});
    }
}

// The sum formula: symbols in upper case, counts per formula unit, whole or decimal; the cell
// contents follow when the file also gives Z.
TEST(CifCrystalInput, Formula) {
    struct Case {
        const char* items;
        std::vector<std::string> symbols;
        std::vector<float> counts;
        std::vector<float> cellall;  // empty: not set
    };
    const Case cases[] = {
        {"_chemical_formula_sum 'C12 H10 N2 O'\n_cell_formula_units_Z 4\n", {"C ", "H ", "N ", "O "}, {12, 10, 2, 1},
         {48, 40, 8, 4}},
        {"_chemical_formula_sum 'C12 H10 N2 O'\n", {"C ", "H ", "N ", "O "}, {12, 10, 2, 1}, {}},
        {"_chemical_formula_sum 'C6 H4 Cl2'\n", {"C ", "H ", "CL"}, {6, 4, 2}, {}},
        {"_chemical_formula_sum\n;\nCl3 Fe H18 O21\n;\n_cell_formula_units_Z 6\n", {"CL", "FE", "H ", "O "},
         {3, 1, 18, 21}, {18, 6, 108, 126}},
        {"_cell_formula_units_Z 4\n_chemical_formula_sum 'C38.50 H40 O12.50'\n", {"C ", "H ", "O "}, {38.5f, 40, 12.5f},
         {154, 160, 50}},
        {"_chemical_formula_sum 'C9999 H2'\n", {"C ", "H "}, {9999, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CrystalRun run;
        for (int32_t i = 1; i <= 10; ++i) CRYSA.CELALL(i) = 99.0f;
        int32_t KEYCEL = 0;
        EXPECT_EQ(read_cif(run, c.items, KEYCEL), Lines{});
        ASSERT_EQ(CRYSA.NTYPE, static_cast<int32_t>(c.symbols.size()));
        for (int32_t i = 1; i <= CRYSA.NTYPE; ++i) {
            EXPECT_EQ(CRYSB.CELATY(i).str(), c.symbols[i - 1]) << i;
            EXPECT_EQ(ATOMS.ATCNT(i), c.counts[i - 1]) << i;
            EXPECT_EQ(CRYSA.CELALL(i), c.cellall.empty() ? 99.0f : c.cellall[i - 1]) << i;
        }
        EXPECT_TRUE(CRYSB.CELATY(CRYSA.NTYPE + 1).is_blank());
    }
}

// A formula replaces an earlier source's formula as a whole: a one-letter symbol does not keep
// the second letter of the symbol before it, and the types beyond the new ones are cleared.
TEST(CifCrystalInput, FormulaReplacesAnEarlierOne) {
    CrystalRun run;
    const char* earlier[5] = {"CL", "CU", "NI", "OS", "FE"};
    for (int32_t i = 1; i <= 5; ++i) {
        CRYSB.CELATY(i) = earlier[i - 1];
        CRYSA.CELALL(i) = 8.0f;
    }
    CRYSA.NTYPE = 5;
    int32_t KEYCEL = 0;
    read_cif(run, "_chemical_formula_sum 'C6 Cl2 N'\n_cell_formula_units_Z 2\n", KEYCEL);
    EXPECT_EQ(CRYSA.NTYPE, 3);
    const char* now[5] = {"C ", "CL", "N ", "  ", "  "};
    const float cellall[5] = {12, 4, 2, 0, 0};
    for (int32_t i = 1; i <= 5; ++i) {
        EXPECT_EQ(CRYSB.CELATY(i).str(), now[i - 1]) << i;
        EXPECT_EQ(CRYSA.CELALL(i), cellall[i - 1]) << i;
    }
}

// A formula that cannot be read changes nothing: a value of ?, or a count that is not a number
// (with a warning).
TEST(CifCrystalInput, FormulaNotRead) {
    struct Case {
        const char* items;
        const char* warning;
    };
    const Case cases[] = {
        {"_chemical_formula_sum ?\n", nullptr},
        {"_chemical_formula_sum '?'\n", nullptr},
        {"_chemical_formula_sum 'C6 H2O'\n", " Warning, formula on CIF file not read, count of H2O ?"},
        {"_chemical_formula_sum 'C6 H1.2.3'\n", " Warning, formula on CIF file not read, count of H1.2.3 ?"},
        {"_chemical_formula_sum 'C6 (H2O)2'\n", " Warning, formula on CIF file not read, count of (H2O)2 ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        CrystalRun run;
        CRYSB.CELATY(1) = "SI";
        CRYSA.NTYPE = 1;
        ATOMS.ATCNT(1) = 3.0f;
        int32_t KEYCEL = 0;
        const Lines screen = read_cif(run, std::string(c.items) + "_cell_formula_units_Z 2\n", KEYCEL);
        EXPECT_EQ(screen, c.warning ? Lines{c.warning} : Lines{});
        EXPECT_EQ(CRYSA.NTYPE, 1);
        EXPECT_EQ(CRYSB.CELATY(1), "SI");
        EXPECT_EQ(ATOMS.ATCNT(1), 3.0f);
        EXPECT_EQ(CRYSA.CELALL(1), 0.0f);
    }
}

// More than ten elements: the first ten are taken, with one warning.
TEST(CifCrystalInput, AtMostTenFormulaElements) {
    CrystalRun run;
    int32_t KEYCEL = 0;
    const Lines screen = read_cif(run, "_chemical_formula_sum 'C2 H3 N4 O5 F6 S7 P8 Cl9 Br10 I11 Si12 Se13'\n", KEYCEL);
    EXPECT_EQ(screen, Lines{" Warning, more than ten atom species on CIF file"});
    EXPECT_EQ(CRYSA.NTYPE, 10);
    EXPECT_EQ(CRYSB.CELATY(10), "I ");
    EXPECT_EQ(ATOMS.ATCNT(10), 11.0f);
}

// A CIF the parser refuses, and a value that cannot be used, end the run through the error
// stop (never an exception of the parser) with a message naming the file and the item.
struct UnusableCase {
    std::string text;
    std::vector<std::string> lines;  // on the console, in this order
    friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.lines.front(); }
};

class UnusableCif : public ::testing::TestWithParam<UnusableCase> {};

TEST_P(UnusableCif, IsAnErrorStopNamingFileAndItem) {
    const UnusableCase& c = GetParam();
    test::TempWorkDir dir;
    test::write_file(dir.path() / "test.cif", c.text);
    const test::RunResult r = test::run_scripted(dir, "", [] {
        int32_t KEYCEL = 0;
        CIFCRY(KEYCEL);
    });
    EXPECT_EQ(r.status, kExitErrorStop);
    auto at = r.console.begin();
    for (const std::string& line : c.lines) {
        at = std::find(at, r.console.end(), line);
        ASSERT_NE(at, r.console.end()) << line << "\n" << ::testing::PrintToString(r.console);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CifCrystalInput, UnusableCif,
    ::testing::Values(
        UnusableCase{"data_test\n_cell_length_a 10\nEND of text\n", {" ERROR : test.cif:3:1: parse error"}},
        // several blocks and no rule that picks one: the blocks are listed
        UnusableCase{"data_first\n_cell_length_a 5\ndata_second\n_cell_length_a 6\ndata_third\n_cell_length_a 7\n",
                     {" test.cif: data blocks first, second, third", " with a cell: first, second, third",
                      " Of several blocks the one with the cell is read, or of several with",
                      " a cell the one named like the compound code: data_test",
                      " ERROR : Which data block of the CIF file to read is not clear"}},
        UnusableCase{"data_global\n_journal_name_full x\ndata_other\n_journal_name_full y\n",
                     {" test.cif: data blocks global, other", " none of them holds a cell",
                      " ERROR : Which data block of the CIF file to read is not clear"}},
        UnusableCase{"_cell_length_a 10\n", {" ERROR : test.cif:1:1: expected block header (data_)"}},
        UnusableCase{"data_test\n_cell_length_a 10\n_cell_length_a 11\n",
                     {" ERROR : test.cif:3 in data_test: duplicate tag _cell_length_a"}},
        UnusableCase{"data_test\nloop_\n_refln_index_h\n_refln_index_k\n1 2 3\n",
                     {" ERROR : test.cif:2:1: Wrong number of values in the loop"}},
        UnusableCase{std::string("data_test\n_cell_length_a 1\0 0\n", 30), {" ERROR : test.cif:2: NUL byte"}},
        UnusableCase{"data_test\n_cell_length_a 10.5x\n",
                     {" ERROR : test.cif _cell_length_a: value is not a number", " _cell_length_a = 10.5x"}},
        UnusableCase{"data_test\n_cell_angle_beta '95.1(2'\n",
                     {" ERROR : test.cif _cell_angle_beta: value is not a number"}},
        UnusableCase{"data_test\n_cell_length_b 12345.6\n",
                     {" ERROR : test.cif _cell_length_b: cell length too large"}},
        UnusableCase{"data_test\n_cell_angle_gamma 185\n",
                     {" ERROR : test.cif _cell_angle_gamma: cell angle of 180 or more"}},
        UnusableCase{"data_test\n_cell_length_c 10.0(1234567)\n",
                     {" ERROR : test.cif _cell_length_c: standard deviation out of range"}},
        UnusableCase{"data_test\n_cell_formula_units_Z 4x\n",
                     {" ERROR : test.cif _cell_formula_units_Z: value is not a number"}},
        UnusableCase{"data_test\n_cell_formula_units_Z 10000\n",
                     {" ERROR : test.cif _cell_formula_units_Z: Z above 9999"}},
        UnusableCase{"data_test\n_chemical_formula_sum 'C10000 H2'\n",
                     {" ERROR : test.cif _chemical_formula_sum: count of C above 9999"}},
        UnusableCase{"data_test\n_diffrn_radiation_wavelength 0.7l073\n",
                     {" ERROR : test.cif _diffrn_radiation_wavelength: value is not a number"}}));

// A byte-order mark and Windows line ends are read.
TEST(CifCrystalInput, ByteOrderMarkAndWindowsLineEnds) {
    CrystalRun run;
    run.write("abc.cif", "\xEF\xBB\xBF" "data_abc\r\n_cell_length_a 10.5\r\n_symmetry_space_group_name_H-M\r\n;\r\nP -1\r\n;\r\n");
    int32_t KEYCEL = 0;
    CIFCRY(KEYCEL);
    EXPECT_EQ(CRYSA.CELL(1), 10.5f);
    EXPECT_EQ(CRYSB.SPGR, "P -1");
}

}  // namespace
}  // namespace tormex::cif_crystal_input_test
