// Crystal data from a CIF file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "crystal_data/cif_crystal_input.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/registers.hpp"
#include "outside_files_test_support.hpp"

namespace tormex {
namespace {

using test::CrystalRun;
using test::kListingSpool;
using test::kScreenSpool;
using test::spooled;
using Lines = std::vector<std::string>;

// The scale of the fourth decimal, as the reader forms it: one multiplication per digit.
const float kFourthDecimal = 1.0f * 0.1f * 0.1f * 0.1f * 0.1f;

const Lines kReadNote = {" At least some data has been read from the CIF file..."};

// Reads abc.cif with the given text; the screen lines it wrote come back.
Lines read_cif(const CrystalRun& run, const std::string& text, int32_t& KEYCEL) {
    run.write("abc.cif", text);
    CIFCRY(KEYCEL);
    return spooled(kScreenSpool);
}

std::string cell_records(const char* a, const char* b, const char* c, const char* al, const char* be,
                         const char* ga) {
    return std::string("_cell_length_a ") + a + "\n_cell_length_b " + b + "\n_cell_length_c " + c +
           "\n_cell_angle_alpha " + al + "\n_cell_angle_beta " + be + "\n_cell_angle_gamma " + ga + "\n";
}

// A CIF as a refinement program writes it: the cell with its uncertainties (angles first), Z, the
// quoted symbol, the wavelength with its uncertainty and the sum formula; loops and text fields
// are passed over, and the END line of the embedded result file ends the reading, so the cell
// record after it is never seen.
TEST(CifCrystalInput, ReadsTheCrystalDataOfACifFile) {
    CrystalRun run("tx18");
    std::filesystem::copy_file(TORMEX_SOURCE_DIR "/tests/data/cif_sample.cif", run.dir() / "tx18.cif");
    int32_t KEYCEL = 0;
    CIFCRY(KEYCEL);
    EXPECT_EQ(spooled(kScreenSpool), Lines{});
    EXPECT_EQ(spooled(kListingSpool), kReadNote);
    EXPECT_EQ(KEYCEL, 1);
    const float cell[6] = {10.2345f, 11.0330f, 19.9214f, 90.0f, 101.5f, 90.0f};
    const float sd[6] = {12 * kFourthDecimal, 9 * kFourthDecimal, 16 * kFourthDecimal, 0.0f, 3 * 0.1f, 0.0f};
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
        EXPECT_EQ(CRYSA.CELLSD(i), sd[i - 1]) << i;
    }
    EXPECT_FLOAT_EQ(CRYSA.CELLSD(1), 0.0012f);
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSB.SPGR, "P 21/c");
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
        EXPECT_EQ(read_cif(run, "data_x\n_cell_volume 1000\n _cell_length_a 10\n", KEYCEL), Lines{});
        EXPECT_EQ(spooled(kListingSpool), kReadNote);
        EXPECT_EQ(KEYCEL, 0);
        EXPECT_EQ(CRYSA.ZET, 7.0f);
        EXPECT_EQ(CRYSA.NTYPE, 2);
        EXPECT_EQ(CRYSA.CELL(1), 0.0f);  // a name that does not start in column 1 is not one
    }
}

// Values and their uncertainties: the uncertainty digits scale with the last written digit of
// the value; a value without a point may carry one too.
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

// Each cell name fills its own entry, whatever the order of the records; the flag is set once
// all six entries hold positive values.
TEST(CifCrystalInput, CellEntriesByName) {
    {
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_cif(run,
                 "_cell_angle_alpha 80\n_cell_angle_beta 85\n_cell_angle_gamma 95\n"
                 "_cell_length_a 10\n_cell_length_b 11\n",
                 KEYCEL);
        EXPECT_EQ(KEYCEL, 0);  // five records
        const float cell[6] = {10, 11, 0, 80, 85, 95};
        for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
    }
    {
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_cif(run, "_cell_angle_gamma 95\n" + cell_records("10", "11", "12", "80", "85", "95"), KEYCEL);
        EXPECT_EQ(KEYCEL, 1);
        EXPECT_EQ(CRYSA.CELL(3), 12.0f);
    }
}

// A cell record without a positive value (?, 0, a value on the next line) stores nothing and
// does not count towards a complete cell, so an earlier source's value stays.
TEST(CifCrystalInput, CellRecordsWithoutValue) {
    for (const char* missing : {"?", "0", "", "-5"}) {
        SCOPED_TRACE(std::string("'") + missing + "'");
        CrystalRun run;
        CRYSA.CELL(3) = 7.5f;
        CRYSA.CELLSD(3) = 0.5f;
        int32_t KEYCEL = 0;
        EXPECT_EQ(read_cif(run, cell_records("10", "11", missing, "90", "90", "90"), KEYCEL), Lines{});
        EXPECT_EQ(KEYCEL, 0);
        EXPECT_EQ(CRYSA.CELL(3), 7.5f);
        EXPECT_EQ(CRYSA.CELLSD(3), 0.5f);
        EXPECT_EQ(CRYSA.CELL(2), 11.0f);
    }
}

// A cell name met again (a second data block) is ignored, with one warning for the file.
TEST(CifCrystalInput, RepeatedCellRecords) {
    CrystalRun run;
    int32_t KEYCEL = 0;
    const Lines screen = read_cif(
        run, cell_records("10", "11", "12", "90", "91", "90") + "data_second\n" + cell_records("5", "6", "7", "90", "90", "90"),
        KEYCEL);
    EXPECT_EQ(screen, Lines{" Warning, repeated cell records on CIF file ignored"});
    EXPECT_EQ(KEYCEL, 1);
    const float cell[6] = {10, 11, 12, 90, 91, 90};
    for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(CRYSA.CELL(i), cell[i - 1]) << i;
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

// The symbol between single quotes, as written; a later symbol replaces an earlier one whole.
TEST(CifCrystalInput, SpaceGroupSymbol) {
    struct Case {
        const char* records;
        const char* spgr;
    };
    const Case cases[] = {
        {"_symmetry_space_group_name_H-M 'P 21/c'\n", "P 21/c"},
        {"_symmetry_space_group_name_H-M ?\n", "OLD"},
        {"_symmetry_space_group_name_H-M P21/c\n", "OLD"},
        {"_symmetry_space_group_name_H-M 'P 21/c 1 2 3 4567'\n", ""},                // 17 characters
        {"_symmetry_space_group_name_H-M 'P 21/c 1 2 3 456'\n", "P 21/c 1 2 3 456"},  // 16
        {"_symmetry_space_group_name_H-M    'R -3 c :H'\n", "R -3 c :H"},
        {"_symmetry_space_group_name_H-M 'P 21 21 21'\n_symmetry_space_group_name_H-M 'P 1'\n", "P 1"},
        {"_space_group_name_H-M_alt 'P 1'\n", "OLD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        CrystalRun run;
        CRYSB.SPGR = "OLD";
        int32_t KEYCEL = 0;
        read_cif(run, c.records, KEYCEL);
        EXPECT_EQ(CRYSB.SPGR, c.spgr);
    }
}

// The radiation is the nearest of the five; the wavelength stays as written, also when it
// carries an uncertainty. A wavelength record without a positive value names no radiation.
TEST(CifCrystalInput, Wavelength) {
    struct Case {
        const char* value;
        float wave;
        const char* symbol;
    };
    const Case cases[] = {
        {"0.71073", 0.71073f, "MO"},    {"1.5418", 1.5418f, "CU"}, {"0.5594", 0.5594f, "AG"},
        {"150", 150.0f, "AG"},          {"0.71073(2)", 0.71073f, "MO"}, {"1.54184(1)", 1.54184f, "CU"},
        {"?", 0.5f, "  "},              {"", 0.5f, "  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CrystalRun run;
        CRYSA.WAVE = 0.5f;
        int32_t KEYCEL = 0;
        read_cif(run, std::string("_diffrn_radiation_wavelength ") + c.value + "\n", KEYCEL);
        EXPECT_EQ(CRYSA.WAVE, c.wave);
        EXPECT_EQ(CRYSB.WAVEAT, c.symbol);
    }
    // A longer name counts as the name it begins with; a loop header has no value.
    CrystalRun run;
    int32_t KEYCEL = 0;
    read_cif(run, "_diffrn_radiation_wavelength 1.5418\n_diffrn_radiation_wavelength_id\n", KEYCEL);
    EXPECT_EQ(CRYSB.WAVEAT, "CU");
}

// The sum formula: symbols in upper case, counts per formula unit, whole or decimal; the cell
// contents follow when the file also gives Z.
TEST(CifCrystalInput, Formula) {
    struct Case {
        const char* records;
        std::vector<std::string> symbols;
        std::vector<float> counts;
        std::vector<float> cellall;  // empty: not set
    };
    const Case cases[] = {
        {"_chemical_formula_sum 'C12 H10 N2 O'\n_cell_formula_units_Z 4\n", {"C ", "H ", "N ", "O "}, {12, 10, 2, 1},
         {48, 40, 8, 4}},
        {"_chemical_formula_sum 'C12 H10 N2 O'\n", {"C ", "H ", "N ", "O "}, {12, 10, 2, 1}, {}},
        {"_chemical_formula_sum 'C6 H4 Cl2'\n", {"C ", "H ", "CL"}, {6, 4, 2}, {}},
        {"_chemical_formula_sum   Cl3 Fe H18 O21\n_cell_formula_units_Z 6\n", {"CL", "FE", "H ", "O "}, {3, 1, 18, 21},
         {18, 6, 108, 126}},
        {"_cell_formula_units_Z 4\n_chemical_formula_sum 'C38.50 H40 O12.50'\n", {"C ", "H ", "O "}, {38.5f, 40, 12.5f},
         {154, 160, 50}},
        {"_chemical_formula_sum 'C1234567 H2'\n", {"C ", "H "}, {1234567, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        CrystalRun run;
        for (int32_t i = 1; i <= 10; ++i) CRYSA.CELALL(i) = 99.0f;
        int32_t KEYCEL = 0;
        EXPECT_EQ(read_cif(run, c.records, KEYCEL), Lines{});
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

// A formula that cannot be read changes nothing: a value of ?, a value on the next line, or a
// count that is not a number (with a warning).
TEST(CifCrystalInput, FormulaNotRead) {
    struct Case {
        const char* records;
        const char* warning;
    };
    const Case cases[] = {
        {"_chemical_formula_sum ?\n", nullptr},
        {"_chemical_formula_sum '?'\n", nullptr},
        {"_chemical_formula_sum\n 'C6 H6'\n", nullptr},
        {"_chemical_formula_sum 'C6 H2O'\n", " Warning, formula on CIF file not read, count of H2O ?"},
        {"_chemical_formula_sum 'C6 H1.2.3'\n", " Warning, formula on CIF file not read, count of H1.2.3 ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        CrystalRun run;
        CRYSB.CELATY(1) = "SI";
        CRYSA.NTYPE = 1;
        ATOMS.ATCNT(1) = 3.0f;
        int32_t KEYCEL = 0;
        const Lines screen = read_cif(run, std::string(c.records) + "_cell_formula_units_Z 2\n", KEYCEL);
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

// A line whose first word is END, FINISH or STOP ends the reading; the file is still closed
// and the note written.
TEST(CifCrystalInput, EndLineEndsTheReading) {
    for (const char* word : {"end", "FINISH", "Stop"}) {
        SCOPED_TRACE(word);
        CrystalRun run;
        int32_t KEYCEL = 0;
        read_cif(run, std::string("_cell_formula_units_Z 2\n") + word + " of text\n_cell_formula_units_Z 8\n", KEYCEL);
        EXPECT_EQ(CRYSA.ZET, 2.0f);
        EXPECT_EQ(spooled(kListingSpool), kReadNote);
    }
}

}  // namespace
}  // namespace tormex
