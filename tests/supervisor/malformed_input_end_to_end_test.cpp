// The tormex command on input files whose values cannot be used: letters where numbers stand,
// counts and cell values the crystal-data file cannot hold, a Z below 1, CIFs that are not CIFs
// or lack an item, atom records with a word among their numbers or values out of range, SHELX
// atom records with a word among their numbers, reflection files without usable intensities or
// sigmas. Each row writes the user's files, runs the real command as a user runs it without a
// console (only the answers the row gives), and checks the exit status, the lines that say what
// is wrong, the files left, and that no input file changed. A good file of each kind runs too,
// so that a row fails for its fault and not for its fixture. (Links, damaged bytes and compound
// codes have their own table.) Several rows were found by scripts/mutate_inputs.py: before their
// mend those runs hung, crashed or ended with status 0 on wrong data.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "line_checks.hpp"
#include "test_support.hpp"

namespace tormex::malformed_input_end_to_end_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Replaces the first `from` in `text` (which must hold it) by `to`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "the fixture holds no \"" << from << "\"";
    else text.replace(at, from.size(), to);
    return text;
}

std::string example_file(const char* name) {
    return file_bytes(fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182" / name);
}

using Files = std::map<std::string, std::string>;

struct Row {
    const char* name;
    Files inputs;              // the user's files, written before the run
    const char* args;          // the command's words
    std::string answers;       // the console input
    int status;
    Lines lines;               // lines the console must show, each somewhere
    std::vector<const char*> made;    // files the run must leave
    std::vector<const char*> absent;  // files the run must not leave
    const char* first_job = nullptr;  // a job run before, which must succeed (the crystal data)
    std::string first_answers = {};   // the console input of that job
    Lines listed = {};                // lines the listing lis1 must hold, each somewhere
    std::vector<const char*> rewritten = {};  // inputs the job rewrites by design (the model of VOZO)
    std::vector<std::pair<const char*, std::string>> holding = {};  // files that must hold a line
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class MalformedInputEndToEnd : public ::testing::TestWithParam<Row> {};

TEST_P(MalformedInputEndToEnd, Run) {
    const Row& r = GetParam();
    if (require_program("tormex").empty()) return;
    TempWorkDir dir;
    for (const auto& [name, bytes] : r.inputs) write_file(name, bytes);
    if (r.first_job != nullptr) {
        ASSERT_EQ(run_tormex(r.first_job, r.first_answers), 0) << joined(read_lines("console.txt"));
    }
    const int status = run_tormex(r.args, r.answers);
    const Lines console = read_lines("console.txt");
    EXPECT_EQ(status, r.status) << joined(console);
    for (const std::string& line : r.lines) EXPECT_TRUE(contains(console, line)) << line << "\n" << joined(console);
    for (const std::string& line : r.listed) {
        EXPECT_TRUE(fs::exists("lis1") && contains(read_lines("lis1"), line)) << line << "\n" << joined(console);
    }
    for (const char* f : r.made) EXPECT_TRUE(fs::is_regular_file(f)) << f << " not made\n" << joined(console);
    for (const char* f : r.absent) EXPECT_FALSE(fs::exists(f)) << f << " left\n" << joined(console);
    for (const auto& [name, bytes] : r.inputs) {
        if (std::find(r.rewritten.begin(), r.rewritten.end(), name) != r.rewritten.end()) continue;
        EXPECT_EQ(file_bytes(name), bytes) << name << " changed";
    }
    for (const auto& [name, line] : r.holding) {
        EXPECT_TRUE(fs::exists(name) && contains(read_lines(name), line)) << name << " lacks: " << line;
    }
    for (const char* model : {"atoms", "attem"}) {
        // nothing that did not fit reaches the atom files (a header's R2 of 10 or more once did)
        if (!fs::exists(model)) continue;
        const std::string text = file_bytes(model);
        EXPECT_EQ(text.find("**"), std::string::npos) << model << "\n" << text;
        for (const char* bad : {"nan", "NaN", "inf", "Inf"}) EXPECT_EQ(text.find(bad), std::string::npos) << model;
    }
    if (fs::exists("crysda")) {
        // nothing that did not fit reaches the crystal-data file (the unit "cm**-1" is text)
        const std::string crysda = edited(file_bytes("crysda"), "cm**-1", "");
        EXPECT_EQ(crysda.find("**"), std::string::npos) << crysda;
        for (const char* bad : {"nan", "NaN", "inf", "Inf"}) EXPECT_EQ(crysda.find(bad), std::string::npos) << crysda;
    }
}

// ---- Fixtures ----------------------------------------------------------------------------------
const std::string kCrysin = example_file("crysin");
const std::string kHkl = example_file("cu3182.hkl");

Files crysin_with(const std::string& from, const std::string& to) {
    return {{"crysin", edited(kCrysin, from, to)}, {"cu3182.hkl", kHkl}};
}

const std::string kIns =
    "TITL fz in P2(1)/c\nCELL 0.71073 10.0 11.0 12.0 90 95.0 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\n"
    "LATT 1\nSYMM -X, 0.5+Y, 0.5-Z\nSFAC C H N O\nUNIT 24 40 4 8\nEND\n";
const std::string kCif =
    "data_fz\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
    "_cell_angle_beta 95\n_cell_angle_gamma 90\n_diffrn_radiation_wavelength 0.71073\n"
    "_space_group_name_H-M_alt 'P 21/c'\n_cell_formula_units_Z 4\n_chemical_formula_sum 'C6 H6'\n";
const std::string kAtoms =
    "ATOMS     CU3182\nATOM      O1     0.1234  0.2345  0.0456  1.0  3.0\n"
    "ATOM      C2     0.2134  0.3345  0.0556  1.0  3.0\n"
    "BIJ       C2     0.0100  0.0110  0.0120  0.0010  0.0020  0.0030\nEND\n";

Files ins(const std::string& text) { return {{"fz.ins", text}}; }
// The partial model of the example: C14C on its fifth line, "ATOM C14C ... 1.0000   1.6581".
const std::string kPartialModel = example_file("atoms");
const std::string kC14 = "ATOM C14      0.20230   0.27730   0.90351   1.0000   0.8685";
std::string repeated(const std::string& text, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += text;
    return r;
}
Files model_with(const std::string& from, const std::string& to) {
    return {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atoms", edited(kPartialModel, from, to)}};
}

// The example's reflection file with the intensity or the sigma of every data record (F8.2 in
// columns 13-20 and 21-28) set by `field`; the end record 0 0 0 stays.
std::string hkl_with(const std::function<void(std::string& value, std::string& sigma)>& field) {
    std::string out;
    std::size_t at = 0;
    while (at < kHkl.size()) {
        const std::size_t end = std::min(kHkl.find('\n', at), kHkl.size());
        std::string line = kHkl.substr(at, end - at);
        if (line.size() >= 28 && line.compare(0, 12, "   0   0   0") != 0) {
            std::string value = line.substr(12, 8), sigma = line.substr(20, 8);
            field(value, sigma);
            line = line.substr(0, 12) + value + sigma + line.substr(28);
        }
        out += line + "\n";
        at = end + 1;
    }
    return out;
}
// The example's reflections with one more far beyond the form-factor tables: 20 0 0 at
// sin(theta)/lambda 1.388 (a = 7.2057 A).
const std::string kHklOneFar = edited(kHkl, "   0   0   0    0.00    0.00", "  20   0   0  100.00   10.00\n   0   0   0    0.00    0.00");
Files reflections(const std::string& hkl) { return {{"crysin", kCrysin}, {"cu3182.hkl", hkl}, {"atoms", kPartialModel}}; }

// The example with its cell edge c doubled and every l of its reflection file doubled: 165
// records then have an l beyond 99 (up to 108), as a cell edge of 82 A at 0.7 A gives.
Files long_cell_reflections() {
    std::string hkl;
    std::size_t at = 0;
    while (at < kHkl.size()) {
        const std::size_t end = std::min(kHkl.find('\n', at), kHkl.size());
        std::string line = kHkl.substr(at, end - at);
        if (line.size() >= 12) {
            char l[8];
            std::snprintf(l, sizeof l, "%4d", 2 * std::stoi(line.substr(8, 4)));
            line.replace(8, 4, l);
        }
        hkl += line + "\n";
        at = end + 1;
    }
    return {{"crysin", edited(kCrysin, "  41.23460", "  82.46920")}, {"cu3182.hkl", hkl}, {"atoms", kPartialModel}};
}

// SHELX instructions with atoms for X2AT; its crystal data come from the same file.
const std::string kInsAtoms = edited(kIns, "END\n", "FVAR 1.0\nC1    1 0.1 0.3 0.2 11.0 0.05\n"
                                                      "O2    4 0.3 0.2 0.1 11.0 0.04 =\n    0.05 0.06 0.001 0.002 0.003\nEND\n");
Files cif(const std::string& text) { return {{"fz.cif", text}}; }
Files atoms(const std::string& text) {
    return {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atoms", text}};
}

// The back-up file with a group of two ranked heavy-atom sets, as the chain over candidate sets
// leaves it for a later ATSETS job (the Cu site of set 1 on its line 7). The rows that read it run
// no crystal-data job first: that job, like every other, would move atold on to atoldx.
const std::string kAtold =
    "ATOLD CU3182 back-up file (= ATOMS OLD)\n\n"
    "First set appended by program QMMAIN   RUN   2\n\n"
    "ATOMS CU3182 < PAT.R2 0 RUN   2 PAT=  1 R2= 0.600 FOM= 1.000\n"
    "REMARK BpBr=    1.5000   2.5000\n"
    "ATOM   CU1     0.04520  0.18342  0.14542   1.0000   2.6732\nEND\n\n"
    "ATOMS CU3182 < PAT.R2 0 RUN   2 PAT=  2 R2= 0.650 FOM= 0.900\n"
    "ATOM   CU1     0.14520  0.28342  0.24542   1.0000   2.6732\nEND\n\nFINISH\n";
Files atold(const std::string& text) { return {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atold", text}}; }
const char* const kNoSetWord = " ERROR : ATSETS: #9 is no set word; the set words are #1 to #5";
// The library's benzene as a search model, an occupancy after C3's coordinates (line 7).
const std::string kAtmod =
    "ATMOD BENZEN   1.000 CART\nREMARK benzene\nREMARK regular hexagon\nREMARK C-C 1.390 A\n"
    "ATOM  C1        1.39000  0.00000  0.00000\nATOM  C2        0.69500  1.20378  0.00000\n"
    "ATOM  C3       -0.69500  1.20378  0.00000  1.0000\nATOM  C4       -1.39000  0.00000  0.00000\n"
    "ATOM  C5       -0.69500 -1.20378  0.00000\nATOM  C6        0.69500 -1.20378  0.00000\nEND\n";

const char* const kSymbol = "P 21/C\n";  // a SHELX file has no symbol: the one answer
const std::vector<const char*> kNoCrystalData = {"crysda", "crysin"};
// The FCALC dialog's answers: default parameters, the atom file as it is, no expansion.
const char* const kFcalcAnswers = "Y\nY\nN\n";
const char* const kErrorStop = " ERROR STOP IN QMSTART    SUBPGM QMSTIN MODULE CRYSDA";

INSTANTIATE_TEST_SUITE_P(
    Input, MalformedInputEndToEnd,
    ::testing::Values(
        // Crystal input CRYSIN (the crystal-data file is never written)
        Row{"CrysinLetterInCell", crysin_with("  11.07920", "  11.0792O"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN CELL: value is not a number", kErrorStop}, {}, {"crysda"}},
        Row{"CrysinLetterInZ", crysin_with("Z                  8", "Z                  B"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN Z: value is not a number"}, {}, {"crysda"}},
        Row{"CrysinLetterInFormula", crysin_with("N      4.00", "N      4.O0"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN FORMUL: value is not a number"}, {}, {"crysda"}},
        Row{"CrysinZZero", crysin_with("Z                  8", "Z                  0"), "cu3182 CRYSDA", "", 1,
            {" ERROR : Z on crysin file is wrong: Z must be at least 1"}, {}, {"crysda"}},
        Row{"CrysinZNegative", crysin_with("Z                  8", "Z                 -4"), "cu3182 CRYSDA", "", 1,
            {" ERROR : Z on crysin file is wrong: Z must be at least 1"}, {}, {"crysda"}},
        Row{"CrysinCountAbove9999", crysin_with("C     17.00", "C  12000.00"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN FORMUL: count of C above 9999"}, {}, {"crysda"}},
        Row{"CrysinCellTooLong", crysin_with("  41.23460", "  99999.99"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN CELL c: cell length too large"}, {}, {"crysda"}},
        Row{"CrysinNegativeStandardDeviation", crysin_with("   0.00160", "  -0.00160"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN CELLSD c: standard deviation out of range"}, {}, {"crysda"}},
        Row{"CrysinGood", {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}}, "cu3182 CRYSDA", "", 0, {}, {"crysda"}, {}},

        // SHELX instruction file (a new CRYSIN is made only with a crystal-data file that reads back)
        Row{"ShelxLetterInCell", ins(edited(kIns, "11.0 12.0", "11.0 l2.0")), "fz CRYSDA", kSymbol, 1,
            {" ERROR : fz.ins CELL record: value is not a number", " CELL record = L2.0"}, {}, kNoCrystalData},
        Row{"ShelxLetterInUnit", ins(edited(kIns, "UNIT 24 40", "UNIT 24 4O")), "fz CRYSDA", kSymbol, 1,
            {" ERROR : fz.ins UNIT record: value is not a number", " UNIT record = 4O"}, {}, kNoCrystalData},
        Row{"ShelxLetterInZerr", ins(edited(kIns, "ZERR 4 ", "ZERR X ")), "fz CRYSDA", kSymbol, 1,
            {" ERROR : fz.ins ZERR record: value is not a number"}, {}, kNoCrystalData},
        Row{"ShelxWithoutCell", ins(edited(kIns, "CELL 0.71073 10.0 11.0 12.0 90 95.0 90\n", "")), "fz CRYSDA",
            kSymbol, 1, {" ERROR : fz.ins: no CELL record found"}, {}, kNoCrystalData},
        Row{"ShelxGood", ins(kIns), "fz CRYSDA", kSymbol, 0, {}, {"crysda", "crysin"}, {}},

        // CIF (no console at all)
        Row{"CifNoCompleteCell", cif(edited(kCif, "_cell_length_c 12\n", "")), "fz CRYSDA", "", 1,
            {" ERROR : fz.cif: no complete cell found", " Six cell constants are needed: a, b, c, alpha, beta, gamma"},
            {}, kNoCrystalData},
        Row{"CifLoopOfWrongLength", cif(kCif + "loop_\n_a\n_b\n1 2 3\n"), "fz CRYSDA", "", 1,
            {" ERROR : fz.cif:12:1: Wrong number of values in the loop"}, {}, kNoCrystalData},
        Row{"CifUnterminatedString", cif(edited(kCif, "'C6 H6'", "'C6 H6")), "fz CRYSDA", "", 1,
            {" ERROR : fz.cif:11:29: unterminated 'string'"}, {}, kNoCrystalData},
        Row{"CifLetterInCell", cif(edited(kCif, "_cell_length_b 11", "_cell_length_b 1l.0")), "fz CRYSDA", "", 1,
            {" ERROR : fz.cif _cell_length_b: value is not a number"}, {}, kNoCrystalData},
        Row{"CifZAbove9999", cif(edited(kCif, "_Z 4", "_Z 12000")), "fz CRYSDA", "", 1,
            {" ERROR : fz.cif _cell_formula_units_Z: Z above 9999"}, {}, kNoCrystalData},
        // the cell fits its fields but not the volume: CRYSIN and the crystal-data file both go
        Row{"CifCellTooLargeForTheFile",
            cif(edited(edited(edited(kCif, "_length_a 10", "_length_a 9999"), "_length_b 11", "_length_b 9999"),
                       "_length_c 12", "_length_c 9999")),
            "fz CRYSDA", "", 1, {" ERROR : Crystal data do not fit the crysda file: VOLUM cell volume"}, {},
            kNoCrystalData},
        Row{"CifNoSpaceGroup", cif(edited(kCif, "_space_group_name_H-M_alt 'P 21/c'\n", "")), "fz CRYSDA", "", 1,
            {" No space-group symbol in the crystal input files", " ERROR : the job FZ CRYSDA ended without its work:"},
            {}, kNoCrystalData},
        Row{"CifNoFormula", cif(edited(kCif, "_chemical_formula_sum 'C6 H6'\n", "")), "fz CRYSDA", "", 1,
            {" No chemical formula in the crystal input files", " ERROR :  End of console input"},
            {}, kNoCrystalData},
        Row{"CifNoZ", cif(edited(kCif, "_cell_formula_units_Z 4\n", "")), "fz CRYSDA", "", 1, {" ERROR : Z missing"},
            {}, kNoCrystalData},
        Row{"CifWavelengthFarFromTubeLines", cif(edited(kCif, "0.71073", "150.0")), "fz CRYSDA", "", 0,
            {" Warning, wavelength 150.00000 far from tube lines; AG radiation taken"}, {"crysda", "crysin"}, {}},
        Row{"CifGood", cif(kCif), "fz CRYSDA", "", 0, {}, {"crysda", "crysin"}, {}},

        // Atom file of the structure-factor job: a word among the numbers of an ATOM or BIJ record
        Row{"AtomsLetterInCoordinate", atoms(edited(kAtoms, "0.2134", "0.2l34")), "cu3182 FCALC", kFcalcAnswers, 1,
            {" ATOM C2: 0.2l34 is not a number", " ERROR : Data on atoms card not correct"}, {}, {},
            "cu3182 CRYSDA"},
        Row{"AtomsLetterInAnisotropicParameter", atoms(edited(kAtoms, "0.0110", "O.0110")), "cu3182 FCALC",
            kFcalcAnswers, 1, {" BIJ C2: O.0110 is not a number", " ERROR : Data on atoms card not correct"}, {}, {},
            "cu3182 CRYSDA"},
        Row{"AtomsGood", atoms(kAtoms), "cu3182 FCALC", kFcalcAnswers, 0, {}, {"lis2"}, {},
            "cu3182 CRYSDA"},

        // Atom values out of range. A coordinate of 2e7 made the fragment clustering of VOZO step
        // one cell at a time for ever; an occupancy of 99999 crashed the compaction of the list
        // after the deletions of the automatic R2 mode.
        Row{"AtomsCoordinateFarOutsideTheCell", model_with("0.12730  ", "20000000.0"), "cu3182 VOZO", "", 1,
            {" ATOM C11C: coordinate 20000000.0 more than 99 cells out", " ERROR : Data on atoms card not correct"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"AtomsOccupancyFarAboveOne", model_with("1.0000   1.6581", "99999.   1.6581"), "cu3182 VOZO", "", 1,
            {" ATOM C14C: occupancy 99999. above 10", " ERROR : Data on atoms card not correct"}, {}, {},
            "cu3182 CRYSDA"},
        Row{"AtomsNegativeOccupancy", model_with("1.0000   1.6581", "-0.500   1.6581"), "cu3182 FCALC",
            kFcalcAnswers, 1, {" ATOM C14C: occupancy -0.500 below 0"}, {}, {}, "cu3182 CRYSDA"},
        Row{"AtomsBFarTooLarge", model_with("1.0000   1.6581", "1.0000   1658.1"), "cu3182 FCALC", kFcalcAnswers,
            1, {" ATOM C14C: B 1658.1 above 999"}, {}, {}, "cu3182 CRYSDA"},
        Row{"AtomsAnisotropicValueOutOfRange", atoms(edited(kAtoms, "0.0020", "-500.0")), "cu3182 FCALC",
            kFcalcAnswers, 1, {" BIJ C2: -500.0 outside -99 to 999"}, {}, {}, "cu3182 CRYSDA"},
        // found by the mutation runs: a BIJ record without a name (as X2AT writes it) took a word
        // among its numbers and read the numbers after it into the wrong parameters; an atom
        // written fifty times gave an R2 of 10 or more and a header "R2X=******" in ATTEM
        Row{"AtomsLetterInNamelessAnisotropicRecord", atoms(edited(edited(kAtoms, "C2     0.0100", "       0.0100"), "0.0110", "0.01l0")),
            "cu3182 FCALC", kFcalcAnswers, 1, {" BIJ C2: 0.01l0 is not a number"}, {}, {}, "cu3182 CRYSDA"},
        Row{"AtomsOneAtomFiftyTimes", model_with("ATOM C14 ", repeated(kC14 + "\n", 49) + "ATOM C14 "), "cu3182 VOZO", "",
            0, {}, {"attem"}, {}, "cu3182 CRYSDA", "", {}, {"atoms"}},
        // an anisotropic tensor that is not positive definite made the structure factors overflow:
        // FCALC ended with status 0 and "Conventional R-factor = NaN"
        Row{"AtomsAnisotropicNotPositiveDefinite", atoms(edited(kAtoms, "0.0030", "500.00")), "cu3182 FCALC",
            kFcalcAnswers, 1, {" BIJ C2: anisotropic values not positive definite"}, {}, {}, "cu3182 CRYSDA"},
        // taken, with a warning, once for the three reads of the job
        Row{"AtomsOccupancyAboveOne", model_with("1.0000   1.6581", "3.0000   1.6581"), "cu3182 FCALC",
            kFcalcAnswers, 0, {" Warning ATOM C14C: occupancy 3.0000 above 1 (over a full site)"}, {"lis2"}, {},
            "cu3182 CRYSDA"},
        Row{"AtomsNegativeB", model_with("1.0000   1.6581", "1.0000  -1.6581"), "cu3182 FCALC", kFcalcAnswers, 0,
            {" Warning ATOM C14C: B -1.6581 below 0 read as no B"}, {"lis2"}, {}, "cu3182 CRYSDA"},
        // the reader's rule, said in the listing
        Row{"AtomsOccupancyZero", model_with("1.0000   1.6581", "0.0000   1.6581"), "cu3182 FCALC", kFcalcAnswers,
            0, {}, {"lis2"}, {}, "cu3182 CRYSDA", "", {" ATOM C14C: occupancy 0 read as 1, a full site"}},

        // A sign apart from its digits, or a name run into the first number, kept the count of
        // numbers and moved those after it one parameter on (z read from the occupancy): VOZO,
        // ATSETS and ORIENT ran on with status 0. Refused with the file, line and record.
        Row{"AtomsNameRunIntoTheFirstNumber", model_with("ATOM C11C     0.12730 ", "ATOM C110.12730 "), "cu3182 VOZO", "",
            1,
            {" atoms line 2: ATOM C110.12730 0.11640 0.86156 1.0000 0.9633",
             " ATOM C110.12730: a decimal point in the name (a number run into it?)",
             " ERROR : Data on atoms card not correct"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"AtomsSignApartFromItsDigits", model_with("0.10190   0.02620", "0.10190   -      "), "cu3182 VOZO", "", 1,
            {" atoms line 3: ATOM C12C 0.10190 - 0.88477 1.0000 1.3265",
             " ATOM C12C: sign - apart from its digits (a number left out?)"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"AtoldNameRunIntoTheFirstNumber", atold(edited(kAtold, "CU1     0.04520", "CU10.04520     ")),
            "cu3182 ATSETS '#1'", "", 1,
            {" atold line 7: ATOM CU10.04520 0.18342 0.14542 1.0000 2.6732",
             " ATOM CU10.04520: a decimal point in the name (a number run into it?)"},
            {}, {"atoms"}},
        Row{"AtmodSignApartFromItsDigits",
            {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atmod", edited(kAtmod, "-0.69500  1.20378", "-0.69500  +      ")}},
            "cu3182 ORIENT 1", "", 1,
            {" atmod line 7: ATOM C3 -0.69500 + 0.00000 1.0000", " ATOM C3: sign + apart from its digits (a number left out?)"},
            {}, {}, "cu3182 CRYSDA"},

        // A decimal comma was read as a separator: "1,5" gave two numbers, the second the next
        // parameter (in atmod C3 stood at (-0.336, 1.000, 5.000) A and ORIENT ran on, in atoms the
        // occupancy took the z value). Refused in every atom file with the file, line and record.
        Row{"AtomsDecimalComma", model_with("0.10190   0.02620", "0.10190   0,02620"), "cu3182 VOZO", "", 1,
            {" atoms line 3: ATOM C12C 0.10190 0,02620 0.88477 1.0000 1.3265",
             " ATOM C12C: decimal comma in 0,02620: write a point"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"AtmodDecimalComma",
            {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atmod", edited(kAtmod, "-0.69500  1.20378", "-0.33635  1,5    ")}},
            "cu3182 ORIENT 1", "", 1,
            {" atmod line 7: ATOM C3 -0.33635 1,5 0.00000 1.0000",
             " ATOM C3: decimal comma in 1,5: write a point"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"AtlitDecimalComma",
            {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atoms", kPartialModel},
             {"atlit", edited(edited(kPartialModel, "ATOMS CU3182", "ATLIT CU3182"), "0.86156", "0,86156")}},
            "cu3182 ZEBO COMPAT", "", 1,
            {" atlit line 2: ATOM C11C 0.12730 0.11640 0,86156 1.0000 0.9633",
             " ATOM C11C: decimal comma in 0,86156: write a point"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"AtoldDecimalComma", atold(edited(kAtold, "CU1     0.04520", "CU1     0,04520")), "cu3182 ATSETS '#1'", "", 1,
            {" atold line 7: ATOM CU1 0,04520 0.18342 0.14542 1.0000 2.6732",
             " ATOM CU1: decimal comma in 0,04520: write a point"},
            {}, {"atoms"}},

        // The set word of ATSETS: any word but #1 to #5 expanded set 2 without a word, and HOLVA
        // took a word where the number of solutions stands as none. Refused before any file is
        // touched (atold stays as it was).
        Row{"AtsetsSetWordBeyondFive", atold(kAtold), "cu3182 ATSETS '#9'", "", 1, {kNoSetWord}, {}, {"atoms"}},
        Row{"AtsetsSetWordZero", atold(kAtold), "cu3182 ATSETS '#0'", "", 1,
            {" ERROR : ATSETS: #0 is no set word; the set words are #1 to #5"}, {}, {"atoms"}},
        Row{"AtsetsSetWordNotASetWord", atold(kAtold), "cu3182 ATSETS foo", "", 1,
            {" ERROR : ATSETS: foo is no set word; the set words are #1 to #5"}, {}, {"atoms"}},
        Row{"AtsetsSetNumberWithoutMark", atold(kAtold), "cu3182 ATSETS 3", "", 1,
            {" ERROR : ATSETS: 3 is no set word; the set words are #1 to #5"}, {}, {"atoms"}},
        Row{"HolvaWordForTheNumberOfSolutions", atoms(kPartialModel), "cu3182 HOLVA X", "Y\n", 1,
            {" HOLVA X: X is not a number of solutions", " Give the maximum number of solutions, 1 to 55, or none"}, {},
            {"atold"}, "cu3182 CRYSDA"},
        // The number of starts of the road from the data alone: a word, or one beyond 1 to 20, is
        // refused before any file is touched.
        Row{"FlipWordForTheNumberOfStarts", atoms(kPartialModel), "cu3182 FLIP X", "", 1,
            {" FLIP X: X is not a number of starts", " Give the number of starts, 1 to 20, or none"}, {}, {"atold"},
            "cu3182 CRYSDA"},
        Row{"FlipStartsBeyondTheirRange", atoms(kPartialModel), "cu3182 FLIP 25", "", 1,
            {" FLIP 25: the number of starts is 1 to 20"}, {}, {"atold"}, "cu3182 CRYSDA"},
        // The heavy-atom job wrote its Patterson peaks over the user's model and kept no copy (the
        // copy keeps the 80 columns of a record).
        Row{"HolvaKeepsTheModelInAtold", atoms(kPartialModel), "cu3182 HOLVA 5", "Y\n", 1,
            {" ERROR :  No heavy atom structure. Do not use HOLVA",
             " Next: a fragment search, ORIENT, with a library model; see README.md"},
            {"atold"}, {}, "cu3182 CRYSDA", "",
            {" The model in atoms is kept in atold; VOZO writes a new atoms file."}, {"atoms"},
            {{"atold", kPartialModel.substr(0, std::min<std::size_t>(kPartialModel.find('\n'), 80))}}},

        // SHELX atom records read by ZEBO X2AT: a word among the numbers was skipped and the next
        // numbers moved into the wrong parameters, with status 0.
        Row{"ShelxAtomNaNAmongNumbers", ins(edited(kInsAtoms, "0.1 0.3 0.2", "0.1 NaN 0.3 0.2")), "fz ZEBO X2AT",
            "", 1, {" fz.ins line 9: NaN is not a number (atom C1)", " ERROR : Error in SHELX atom record"}, {},
            {"atoms"}, "fz CRYSDA", kSymbol},
        Row{"ShelxAtomQuestionMarkOnContinuation", ins(edited(kInsAtoms, "0.05 0.06", "? 0.06")), "fz ZEBO X2AT", "",
            1, {" fz.ins line 11: ? is not a number (atom O2)"}, {}, {"atoms"}, "fz CRYSDA", kSymbol},
        // one Uij short: it was read as zero
        Row{"ShelxAtomParameterShort", ins(edited(kInsAtoms, "0.002 0.003", "0.002")), "fz ZEBO X2AT", "", 1,
            {" fz.ins line 11: 9 parameters, 3 to 5 or 10 expected (atom O2)"}, {}, {"atoms"}, "fz CRYSDA", kSymbol},
        Row{"ShelxAtomsGood", ins(kInsAtoms), "fz ZEBO X2AT", "", 0, {}, {"atoms"}, {}, "fz CRYSDA", kSymbol},

        // Reflection files whose values cannot all be used, read by the merge of the calculation
        // job: all ended with status 0 and no word before, the first one with an R of 0.7 from
        // nothing, and a NaN in the first record was called a wrong header.
        Row{"HklEveryIntensityZero", reflections(hkl_with([](std::string& v, std::string&) { v = "    0.00"; })),
            "cu3182 FCALC", kFcalcAnswers, 1, {" ERROR : Reflection file: no intensity above 0, no data"}, {}, {},
            "cu3182 CRYSDA"},
        Row{"HklEverySigmaZero", reflections(hkl_with([](std::string&, std::string& s) { s = "    0.00"; })),
            "cu3182 FCALC", kFcalcAnswers, 0,
            {" Warning: no sigma in the reflection file is above 0;",
             " sigma(F) is taken as F/100: every reflection counts as observed"},
            {"lis2"}, {}, "cu3182 CRYSDA"},
        Row{"HklEverySigmaNegative", reflections(hkl_with([](std::string&, std::string& s) { s[1] = '-'; })),
            "cu3182 FCALC", kFcalcAnswers, 0, {" Warning: no sigma in the reflection file is above 0;"}, {"lis2"}, {},
            "cu3182 CRYSDA"},
        Row{"HklNaNInTheFirstRecord", reflections(edited(kHkl, "  -9  -4   1  242.67", "  -9  -4   1     NaN")),
            "cu3182 FCALC", kFcalcAnswers, 1,
            {" Reflection record 1: NaN is not a number", " ERROR : Reflection record with a field that is not a number"},
            {}, {}, "cu3182 CRYSDA"},
        // found by the mutation runs: an F^2 of 1e38 gave R2 = NaN with status 0; a blank record in
        // the middle ended the data unsaid
        Row{"HklIntensityBeyondAnyMeasurement", reflections(edited(kHkl, "  -9  -4   3  105.08", "  -9  -4   3    1e38")),
            "cu3182 FCALC", kFcalcAnswers, 1,
            {" Reflection record 3: 1e38 is beyond any F**2 measured",
             " ERROR : Reflection record with a value beyond any measurement"},
            {}, {}, "cu3182 CRYSDA"},
        Row{"HklBlankRecordInTheMiddle", reflections(edited(kHkl, "  -9  -4   5  405.81   21.36\n", "\n")),
            "cu3182 FCALC", kFcalcAnswers, 0,
            {" Warning: the reflection data end at record 5 (h=k=l=0);", " the   15696 records after it are not read"},
            {"lis2"}, {}, "cu3182 CRYSDA"},
        Row{"HklGood", reflections(kHkl), "cu3182 FCALC", kFcalcAnswers, 0, {}, {"lis2"}, {}, "cu3182 CRYSDA"},
        // One reflection beyond the form-factor tables stopped the job with "STLMAX = 1.388 Max =
        // 1.249 . ??DATA ERROR??": the stop names it and the limit and says how to cut the data,
        // and the job so cut runs.
        Row{"HklReflectionBeyondTheFormFactorTables", reflections(kHklOneFar), "cu3182 FCALC", kFcalcAnswers, 1,
            {" Reflection   20    0    0 (number  15701 read) at sin(th)/lambda 1.388",
             " lies beyond the form-factor tables, which end at 1.247;",
             "       1 of   15701 reflections are beyond it.",
             " Cut the data: put STLMAX 1.24 in the file condat",
             " (first record: CONDAT CU3182) and run the job again.",
             " ERROR : Reflections beyond the form-factor tables: cut the data"},
            {}, {}, "cu3182 CRYSDA", "", {" lies beyond the form-factor tables, which end at 1.247;"}},
        Row{"HklCutAtTheFormFactorTables",
            {{"crysin", kCrysin}, {"cu3182.hkl", kHklOneFar}, {"atoms", kPartialModel},
             {"condat", "CONDAT CU3182\nSTLMAX 1.24\nEND\n"}},
            "cu3182 FCALC", kFcalcAnswers, 0, {" CONDAT: STLMAX =   1.24000"}, {"lis2"}, {}, "cu3182 CRYSDA"},

        // The messages that did not say what was wrong, and the reflections left out unsaid.

        // a tiny edge was refused only as its reciprocal, "RCELL b*", that did not fit the file
        Row{"CrysinCellTooShort", crysin_with("  11.07920", "   0.00100"), "cu3182 CRYSDA", "", 1,
            {" ERROR : CRYSIN CELL b: cell length below 1 A", " CELL b = 0.00100"}, {}, {"crysda"}},

        // A run log that is no log (empty, all NUL bytes, or text without its header) stopped
        // every job with "ERROR NUMBER -4" alone: now the lines say what is wrong and what to do,
        // and the log stays as it is.
        Row{"QmlogEmpty", {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"qmlog", ""}}, "cu3182 CRYSDA", "", 1,
            {" The run log qmlog is damaged: it holds no readable line",
             " It is kept as it is. Rename it (to qmlog.old, say) and run again:"},
            {}, {"crysda"}},
        Row{"QmlogAllNul", {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"qmlog", std::string(40, '\0') + "\n"}},
            "cu3182 CRYSDA", "", 1, {" The run log qmlog is damaged: it holds no readable line"}, {}, {"crysda"}},
        Row{"QmlogJunk", {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"qmlog", "some words\nof another file\n"}},
            "cu3182 CRYSDA", "", 1,
            {" The run log qmlog is damaged: its first line is no QMLOG header",
             " a new log is then started, which knows no earlier runs."},
            {}, {"crysda"}},

        // the refusals named neither the atom nor the reason: a legal SHELX label that does not
        // begin with an element symbol (the element is read from the name), a free-variable code
        // without its FVAR value, a name without a whole SFAC number
        Row{"ShelxAtomNameWithoutElement", ins(edited(kInsAtoms, "O2    4", "X000  4")), "fz ZEBO X2AT", "", 1,
            {" fz.ins line 10: atom X000 refused:", "   X at the start of the name is no element symbol",
             "   (the element of an atom is read from its name: begin the name",
             "   with its element symbol)", " ERROR : Error in SHELX atom record"},
            {}, {"atoms"}, "fz CRYSDA", kSymbol},
        Row{"ShelxAtomCodeWithoutFreeVariable", ins(edited(kInsAtoms, "0.1 11.0 0.04", "0.1 31.0 0.04")), "fz ZEBO X2AT",
            "", 1,
            {" fz.ins line 11: atom O2 refused:", "   parameter 4 = 31.000: a free-variable code that cannot",
             "   be resolved (1 FVAR values given)"},
            {}, {"atoms"}, "fz CRYSDA", kSymbol},
        Row{"ShelxAtomWithoutSfacNumber", ins(edited(kInsAtoms, "C1    1 0.1", "C1    1.0 0.1")), "fz ZEBO X2AT", "", 1,
            {" fz.ins line 9: atom C1 refused:", "   no whole SFAC number after the name"}, {}, {"atoms"}, "fz CRYSDA",
            kSymbol},

        // an index beyond the store's 99 was left out with a bare count on the screen (and in the
        // Ridorer analysis and FCALG only a line in the listing): how many, how far and why
        Row{"HklIndexBeyond99", long_cell_reflections(), "cu3182 FCALC", kFcalcAnswers, 0,
            {" Warning:     165 reflections left out, an index beyond 99:", "          l up to  108",
             " the reflection store holds indices from -99 to 99 only"},
            {"lis2"}, {}, "cu3182 CRYSDA", "", {" Warning:     165 reflections left out, an index beyond 99:"}},
        // tab-separated records were called an "Incorrect header record" and no more
        Row{"HklTabSeparated", reflections("-9\t-4\t1\t242.67\t16.53\n-9\t-4\t2\t323.65\t19.38\n0\t0\t0\t0\t0\n"),
            "cu3182 FCALC", kFcalcAnswers, 1,
            {" Reflection file, record 1: -9 -4 1 242.67 16.53",
             " The record holds tab characters: the SHELX layout needs fixed",
             " ERROR : Incorrect header record"},
            {}, {}, "cu3182 CRYSDA"},

        // An empty atmod in the preparation of a search model stopped with "File error reading
        // atoms or atmod file": it holds no model, a new one is asked for, and the file stays.
        Row{"AtmodEmptyInTheAtmodJob", {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"atmod", ""}}, "cu3182 ATMOD", "Q\n", 1,
            {" File atmod is empty: it holds no model to use", " Can you supply the atomic parameters now (at the"},
            {}, {}, "cu3182 CRYSDA"}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::malformed_input_end_to_end_test
