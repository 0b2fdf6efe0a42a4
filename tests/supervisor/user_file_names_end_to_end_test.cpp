// The tormex command on the user's files as they are named and as they come from SHELX: input
// files whose names differ from the program's in letter case only (ZZULI2.ins for the compound
// zzuli2) are read and the main listing says so; two such names, or none at all, stop the run
// with the names; and a Z that the sites of the space group cannot make up (Z = 3 in P 21) is
// warned of. Each row writes the user's files, runs the real command in a folder of its own with
// only the answers it gives, and checks the exit status, the lines of the console and of lis1,
// text that must appear nowhere, the files made, and that every input file is unchanged.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "line_checks.hpp"
#include "test_support.hpp"

namespace tormex::user_file_names_end_to_end_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

struct Row {
    const char* name;
    Files inputs;                   // the user's files
    const char* args;               // the command's words
    const char* answers;            // the console input
    int status;
    Lines shown;                    // a run of console lines
    Lines listed;                   // lines lis1 must hold, each somewhere
    std::vector<const char*> nowhere;  // text that no console or lis1 line may hold
    std::vector<const char*> made;     // files the run must leave
    const char* first_job = nullptr;   // a job run before, which must succeed (the crystal data)
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class UserFilesEndToEnd : public ::testing::TestWithParam<Row> {};

TEST_P(UserFilesEndToEnd, Run) {
    const Row& r = GetParam();
    if (require_program("tormex").empty()) return;
    TempWorkDir dir;
    for (const auto& [name, bytes] : r.inputs) write_file(name, bytes);
    if (r.first_job != nullptr) {
        ASSERT_EQ(run_tormex(r.first_job, ""), 0) << joined(read_lines("console.txt"));
    }
    const int status = run_tormex(r.args, r.answers);
    const Lines console = read_lines("console.txt");
    const Lines lis1 = fs::exists("lis1") ? read_lines("lis1") : Lines{};
    EXPECT_EQ(status, r.status) << joined(console);
    EXPECT_TRUE(has_run(console, r.shown)) << joined(console);
    for (const std::string& line : r.listed) EXPECT_TRUE(contains(lis1, line)) << line << "\n" << joined(console);
    for (const char* text : r.nowhere) {
        for (const Lines* lines : {&console, &lis1}) {
            for (const std::string& l : *lines) {
                EXPECT_EQ(l.find(text), std::string::npos) << l;
            }
        }
    }
    for (const char* f : r.made) EXPECT_TRUE(fs::is_regular_file(f)) << f << " not made\n" << joined(console);
    if (r.status != 0) {
        EXPECT_FALSE(fs::exists("crysda"));  // a failed job leaves no crystal data
    }
    for (const auto& [name, bytes] : r.inputs) EXPECT_EQ(file_bytes(name), bytes) << name << " changed";
}

// ---- Fixtures ----------------------------------------------------------------------------------

// A SHELX instruction file of the compound: cell, Z, lattice and symmetry records, formula.
std::string shelx_file(const char* zerr, const char* latt, const char* symm) {
    std::string text = "TITL zzuli2\nCELL 0.71073 10.5086 20.9035 20.5072 90 94.13 90\n";
    text += std::string("ZERR ") + zerr + " 0.0003 0.0005 0.0005 0 0.001 0\nLATT " + latt + "\n";
    if (*symm != '\0') text += std::string("SYMM ") + symm + "\n";
    return text + "SFAC C H O\nUNIT 40 48 8\nEND\n";
}

const std::string kP21c = shelx_file("4", "1", "-X, 0.5+Y, 0.5-Z");
const char* const kP21cAnswer = "P 21/C\n";  // a SHELX file gives no symbol
const char* const kP21cListed = " Cell  10.509  20.903  20.507  90.00  94.13  90.00  SpGr P 21/C";

// The crystal data of the same compound as a CIF, with its symbol.
const std::string kCrystalCif =
    "data_zzuli2\n_cell_length_a 10.5086(3)\n_cell_length_b 20.9035(5)\n_cell_length_c 20.5072(5)\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 94.130(1)\n_cell_angle_gamma 90\n_cell_formula_units_Z 4\n"
    "_symmetry_space_group_name_H-M 'P 21/c'\n_diffrn_radiation_wavelength 0.71073\n"
    "_chemical_formula_sum 'C20 H24 O4'\n";

std::string example_file(const char* name) {
    return file_bytes(fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182" / name);
}

const std::string kCrysin = example_file("crysin");
const std::string kHkl = example_file("cu3182.hkl");
const std::string kAtoms = example_file("atoms");

// The example's reflections as a CIF _refln loop of F^2 values.
std::string reflection_cif() {
    std::string text = "data_cu3182\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n"
                       "_refln_F_squared_meas\n_refln_F_squared_sigma\n";
    std::istringstream in(kHkl);
    for (std::string line; std::getline(in, line);) {
        std::istringstream items(line);
        int h = 0, k = 0, l = 0;
        std::string f2, sigma;
        if (!(items >> h >> k >> l >> f2 >> sigma) || (h == 0 && k == 0 && l == 0)) continue;
        text += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + " " + f2 + " " + sigma + "\n";
    }
    return text;
}

// The Patterson job reads the reflections; the answers: default parameters, the EF map.
const char* const kPatterson = "cu3182 PATTER";
const char* const kPattersonAnswers = "Y\nEF\n";
// The FCALC job reads the atom file; the answers: default parameters, the atoms as they are,
// no expansion.
const char* const kFcalcAnswers = "Y\nY\nN\n";

const char* const kZWarning = "Warning: Z";

INSTANTIATE_TEST_SUITE_P(
    Names, UserFilesEndToEnd,
    ::testing::Values(
        Row{"UpperCaseShelxFile", {{"ZZULI2.ins", kP21c}}, "zzuli2 CRYSDA", kP21cAnswer, 0, {},
            {" File ZZULI2.ins read for zzuli2.ins", kP21cListed}, {}, {"crysda", "crysin"}},
        // the exact name wins without a word, whatever the other file holds
        Row{"ExactNameBesideAnUpperCaseOne",
            {{"zzuli2.ins", kP21c}, {"ZZULI2.ins", "TITL other\nCELL 0.71073 7.0 8.0 9.0 90 90 90\nEND\n"}},
            "zzuli2 CRYSDA", kP21cAnswer, 0, {}, {kP21cListed}, {"read for"}, {"crysda"}},
        Row{"UpperCaseCrystalInput", {{"CRYSIN", kCrysin}, {"cu3182.hkl", kHkl}}, "cu3182 CRYSDA", "", 0, {},
            {" File CRYSIN read for crysin"}, {}, {"crysda"}},
        Row{"UpperCaseCrystalCif", {{"ZZULI2.CIF", kCrystalCif}}, "zzuli2 CRYSDA", "", 0, {},
            {" File ZZULI2.CIF read for zzuli2.cif", kP21cListed}, {}, {"crysda"}},
        Row{"UpperCaseReflectionFile", {{"crysin", kCrysin}, {"CU3182.hkl", kHkl}}, kPatterson, kPattersonAnswers, 0,
            {}, {" File CU3182.hkl read for cu3182.hkl"}, {}, {"fmap"}, "cu3182 CRYSDA"},
        Row{"UpperCaseReflectionExtension", {{"crysin", kCrysin}, {"cu3182.HKL", kHkl}}, kPatterson,
            kPattersonAnswers, 0, {}, {" File cu3182.HKL read for cu3182.hkl"}, {}, {"fmap"}, "cu3182 CRYSDA"},
        Row{"UpperCaseReflectionCif", {{"crysin", kCrysin}, {"CU3182.cif", reflection_cif()}}, kPatterson,
            kPattersonAnswers, 0, {}, {" File CU3182.cif read for cu3182.cif", " Input CIF file with Fobs**2 values"},
            {}, {"fmap"}, "cu3182 CRYSDA"},
        Row{"UpperCaseAtomFile", {{"crysin", kCrysin}, {"cu3182.hkl", kHkl}, {"ATOMS", kAtoms}}, "cu3182 FCALC",
            kFcalcAnswers, 0, {}, {" File ATOMS read for atoms"}, {}, {"lis2"}, "cu3182 CRYSDA"},
        Row{"TwoNamesDifferingInCase", {{"ZZULI2.ins", kP21c}, {"Zzuli2.ins", kP21c}}, "zzuli2 CRYSDA", kP21cAnswer, 1,
            {" ERROR : Files ZZULI2.ins and Zzuli2.ins both stand for zzuli2.ins"}, {}, {},
            {}},
        Row{"NoCrystalInputFile", {{"zzuli2.hkl", kHkl}}, "zzuli2 CRYSDA", "", 1,
            {" Neither crysin file, nor INS, RES or CIF file available.", " Files looked for (in any letter case):",
             "  crysin, zzuli2.ins, zzuli2.res, xyzn, zzuli2.cif"},
            {}, {}, {}}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// Z against the sites of the space group: P 21 has no special positions, so Z must be even; P 21/c
// has inversion centres (multiplicity 2), so Z = 2 is two molecules on centres and Z = 1 is
// impossible; P -1 takes any Z. A warning, not a stop: the crystal data are written all the same.
INSTANTIATE_TEST_SUITE_P(
    ZAgainstSites, UserFilesEndToEnd,
    ::testing::Values(
        Row{"ThreeInP21", {{"zzuli2.ins", shelx_file("3", "-1", "-X, 0.5+Y, -Z")}}, "zzuli2 CRYSDA", "P 21\n", 0,
            {" Warning: Z = 3 is not a multiple of the general multiplicity 2",
             " and the space group has no special positions to take the rest"},
            {"!  Warning: Z = 3 is not a multiple of the general multiplicity 2"}, {}, {"crysda"}},
        Row{"OneInP21c", {{"zzuli2.ins", shelx_file("1", "1", "-X, 0.5+Y, 0.5-Z")}}, "zzuli2 CRYSDA", kP21cAnswer, 0,
            {" Warning: Z = 1 is not a multiple of the general multiplicity 4",
             " and no special positions (multiplicity 2) take the rest"},
            {}, {}, {"crysda"}},
        Row{"TwoInP21c", {{"zzuli2.ins", shelx_file("2", "1", "-X, 0.5+Y, 0.5-Z")}}, "zzuli2 CRYSDA", kP21cAnswer, 0,
            {}, {}, {kZWarning}, {"crysda"}},
        Row{"FourInP21", {{"zzuli2.ins", shelx_file("4", "-1", "-X, 0.5+Y, -Z")}}, "zzuli2 CRYSDA", "P 21\n", 0, {},
            {}, {kZWarning}, {"crysda"}},
        Row{"OneInPMinus1", {{"zzuli2.ins", shelx_file("1", "1", "")}}, "zzuli2 CRYSDA", "P -1\n", 0, {}, {},
            {kZWarning}, {"crysda"}}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tormex::user_file_names_end_to_end_test
