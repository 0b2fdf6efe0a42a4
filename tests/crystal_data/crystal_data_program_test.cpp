// The crystal-data program from end to end: crystal input, SHELX and CIF files to the
// crystal-data file, its records, and the loaded crystal data.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "crystal_data/crystal_data_program.hpp"
#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_program_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/run_end.hpp"

namespace tormex::crystal_data_program_test {
namespace {

using test::has_line;
using test::Lines;
using test::records;

// Three tests write this input to crysin, and the expected volume, metric and records further down
// are worked out from its cell, 10.1 11.2 12.3 90 101.5 90.
const char* const kGlucose = test::kGlucoseCrystalInput;

// What one run leaves behind: its exit status, console and listings in run, and the two files as
// lines read back from the work folder. The loaded crystal data is not in here; the tests read it
// straight from the global records CRYSA, CRYSB and ATOMS, so it has to be checked before another
// run replaces it.
struct Program {
    test::RunResult run;
    Lines crysda;
    Lines crysin;
};

// Runs the crystal-data program as the supervisor would, in run number run_number of the
// compound TEST, with KEYS(21) the job's program index.
Program run_crysda(const test::TempWorkDir& dir, const std::string& answers, int32_t run_number = 1,
                   int32_t program_index = 0, bool fully_automatic = false) {
    Program p;
    p.run = test::run_scripted(
        dir, answers,
        [&] {
            // The program index and the automatic switch are global state, so they are set inside
            // the scripted body, right before CRYSDA reads them.
            SYSTA.key(KeyWord::KP2) = program_index;
            SYSTC.set(RunSwitch::FULAUT, fully_automatic);
            CRYSDA();
        },
        "TEST", run_number);
    // The files are read only after the scripted run has returned, because CRYSDA writes them
    // during it.
    p.crysda = test::read_lines(dir.path() / "crysda");
    p.crysin = test::read_lines(dir.path() / "crysin");
    return p;
}

// The keywords that the loader looks up.
const char* const kLoaderKeywords[27] = {"CRYSDA", "CELL",  "CELLSD", "SPGR",  "RCELL",  "VOLUM",  "WAVE",
                                         "FORMUL", "MOLW",  "Z",      "NELEC", "F000",   "MU",     "ICENT",
                                         "ILATT",  "ISYST", "ILAUE",  "IMULT", "IUNIQ",  "IPOLA",  "NTYPE",
                                         "NSYMM",  "NLATT", "FRAC2C", "CART2F", "RRMAT", "SSMAT"};

// Checks the rules every crystal-data file keeps.
void expect_well_formed(const Lines& crysda) {
    // The next checks index from the end, which needs two lines. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_GE(crysda.size(), 2u);
    EXPECT_EQ(crysda[crysda.size() - 2], "END");
    EXPECT_EQ(crysda.back(), "END");
    std::size_t end = 0;
    while (end < crysda.size() && crysda[end] != "END") ++end;
    // The first END must already be the last but one line, so no END can stand among the records,
    // where it would cut the file short for a reader.
    EXPECT_EQ(end, crysda.size() - 2);
    for (const std::string& l : crysda) {
        EXPECT_LE(l.size(), 72u) << l;
        // A number that came out undefined would be printed as nan; the search covers the
        // lower-case spelling only.
        EXPECT_EQ(l.find("nan"), std::string::npos) << l;
    }
    for (const char* key : kLoaderKeywords) {
        // Keyword and line start are both compared as six characters padded with blanks, so CELL
        // does not also count CELLSD or CELLCO, and Z matches only a lone Z.
        const std::string k = FStr<6>(key).str();
        long n = 0;
        // The comparison is made before the addition, so each matching line adds one. Continuation
        // lines start with blanks and count for no keyword; a missing keyword gives 0 and a
        // repeated one 2, and both fail.
        for (std::size_t i = 0; i < end; ++i) n += FStr<6>(crysda[i].substr(0, 6)) == k;
        EXPECT_EQ(n, 1) << key;
    }
}

// The value in columns 11-20 of the record with the keyword.
float value_of(const Lines& crysda, const std::string& key) {
    // The keyword is padded to the full ten columns of its field, so a longer keyword with the
    // same beginning is not picked up.
    const Lines r = records(crysda, FStr<10>(key).str());
    // A missing record gives a value far from anything expected, so the caller's comparison fails
    // instead of the code indexing an empty list.
    if (r.empty()) return -1.0e30f;
    float v = 0.0f;
    // With zero implied decimals, digits without a point are read as a whole number; a point in
    // the field decides for itself, as in Fortran F editing.
    read_F(columns(r[0], 11, 20), 0, v);
    return v;
}

TEST(CrystalDataProgram, CrystalInputWithCopperAndP21c) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "crysin", kGlucose);
    // SHELX and CIF files beside it: the crystal input wins, and nothing is asked
    test::write_file(dir.path() / "test.ins", "CELL 0.71073 5 6 7 90 90 90\nZERR 2 0 0 0 0 0 0\nSFAC N\nUNIT 8\n");
    // Cell, wavelength and space group all differ from those of the crystal input, so a value
    // taken from the wrong file shows up in the checks below.
    test::write_file(dir.path() / "test.cif",
                     "data_test\n_cell_length_a 5\n_cell_length_b 6\n_cell_length_c 7\n_cell_angle_alpha 90\n"
                     "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
                     "_diffrn_radiation_wavelength 0.71073\n");
    // The answers are empty: a question put to the user would find no reply.
    const Program p = run_crysda(dir, "");
    ASSERT_EQ(p.run.status, kExitNormal);

    // the loaded crystal data
    EXPECT_EQ(CRYSA.WAVE, 1.541838f);
    EXPECT_EQ(CRYSB.WAVEAT, "CU");
    EXPECT_EQ(CRYSA.NSYMM, 2);
    EXPECT_EQ(CRYSA.ICENT, 2);
    EXPECT_EQ(CRYSA.NLATT, 1);
    EXPECT_EQ(CRYSA.ILATT, 1);
    EXPECT_EQ(CRYSA.ISYST, 2);
    EXPECT_EQ(CRYSA.IUNIQ, 2);
    // The general multiplicity is the product of the counts above: 2 operators x 2 for the
    // inversion centre x 1 lattice point = 4.
    EXPECT_EQ(CRYSA.IMULT, 4);
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSA.NTYPE, 3);
    // Cell contents are the formula counts times Z: C 6 x 4 = 24, H 12 x 4 = 48, O 6 x 4 = 24.
    EXPECT_EQ(CRYSA.CELALL(1), 24.0f);
    EXPECT_EQ(CRYSA.CELALL(2), 48.0f);
    EXPECT_EQ(CRYSA.CELALL(3), 24.0f);
    EXPECT_EQ(CRYSB.SPGR, "P 21/C");
    EXPECT_EQ(CRYSA.CELL(1), 10.1f);
    EXPECT_EQ(CRYSA.CELL(5), 101.5f);
    // The second operator is -x, 1/2+y, 1/2-z: the half shift along y is checked here and the
    // reversed x in the next check.
    EXPECT_EQ(CRYSA.TSYMM(2, 2), 0.5f);
    EXPECT_EQ(CRYSA.IRSYMM(1, 1, 2), -1);
    // With two right angles the volume reduces to a b c sin(beta): 1391.376 x 0.97992, about
    // 1363.44.
    const double volume = 10.1 * 11.2 * 12.3 * std::sin(101.5 * M_PI / 180.0);
    EXPECT_NEAR(CRYSA.VOLUM, volume, 0.002);
    EXPECT_NEAR(CRYSA.AMOLW, 180.157, 0.001);
    // Electrons in the whole cell: 4 x (36 + 12 + 48) = 384, the number the NELEC record must show
    // as well.
    EXPECT_EQ(CRYSA.NELEC, 4 * (6 * 6 + 12 * 1 + 6 * 8));
    // Element (1,3) of the metric matrix is a c cos(beta), about -24.77 here; it is negative
    // because beta is above 90 degrees.
    EXPECT_NEAR(CRYSA.RRMAT(1, 3), 10.1 * 12.3 * std::cos(101.5 * M_PI / 180.0), 1e-3);

    // no question asked and the user's crystal input untouched
    EXPECT_FALSE(has_line(p.run.console, " Enter radiation source: Cu, Mo, Fe, Ag, or Cr  :"));
    EXPECT_EQ(p.crysin, test::read_lines(dir.path() / "crysin"));
    // The CELL line still has the user's free spacing. A crystal input written by the program puts
    // its values from column 11 on, so a rewrite would change this line.
    EXPECT_EQ(p.crysin.at(1), "CELL 10.1 11.2 12.3 90 101.5 90");

    // the file
    expect_well_formed(p.crysda);
    const Lines& f = p.crysda;
    EXPECT_EQ(f.at(0), "CRYSDA    TEST   Crystal data file  RUN=   1");
    // The trailing blanks in the key keep CELLSD and CELLCO out of the match.
    EXPECT_EQ(records(f, "CELL      ").at(0), "CELL        10.10000  11.20000  12.30000  90.00000 101.50000  90.00000");
    EXPECT_EQ(records(f, "CELLSD").at(0), "CELLSD       0.00100   0.00200   0.00300   0.00000   0.02000   0.00000");
    EXPECT_EQ(records(f, "SPGR").at(0), "SPGR      P 21/C");
    EXPECT_EQ(records(f, "CELLCO").at(0), "CELLCO    C     24    H     48    O     24");
    // After the element come the mean K-alpha wavelength, its two components and K-beta. The mean
    // weights the first component double: (2 x 1.540562 + 1.544390) / 3 = 1.541838.
    EXPECT_EQ(records(f, "WAVE").at(0), "WAVE      CU          1.541838  1.540562  1.544390  1.392218 <A>,A1,A2,B");
    EXPECT_EQ(records(f, "FORMUL").at(0), "FORMUL    C      6.00 H     12.00 O      6.00");
    EXPECT_EQ(records(f, "Z    ").at(0), "Z                  4          Number of formula units/cell");
    EXPECT_EQ(records(f, "NELEC").at(0), "NELEC            384          Total number of electrons");
    EXPECT_EQ(records(f, "ICENT").at(0), "ICENT              2          Centrosymmetric");
    EXPECT_EQ(records(f, "ILATT").at(0), "ILATT              1          Primitive");
    EXPECT_EQ(records(f, "ISYST").at(0), "ISYST              2          Monoclinic");
    EXPECT_EQ(records(f, "ILAUE").at(0), "ILAUE              2          2/m");
    EXPECT_EQ(records(f, "IMULT").at(0), "IMULT              4          Multiplicity of genl. position");
    EXPECT_EQ(records(f, "IUNIQ").at(0), "IUNIQ              2          B axis unique");
    EXPECT_EQ(records(f, "IPOLA").at(0), "IPOLA              0          Not polar");
    EXPECT_EQ(records(f, "NTYPE").at(0), "NTYPE              3          Number of atom types");
    EXPECT_TRUE(records(f, "EQRHOM").empty());
    EXPECT_TRUE(records(f, "EQHEXA").empty());
    EXPECT_TRUE(records(f, "ORIN").empty());
    // The origin may move by 0 or 1/2 along each axis without changing the operators, which gives
    // 2 x 2 x 2 = 8 vectors, the first of them the zero shift.
    EXPECT_EQ(records(f, "NORIG").at(0), "NORIG              8          Nr. of origin translation vectors");
    EXPECT_EQ(records(f, "ORGVEC").size(), 8u);
    EXPECT_EQ(records(f, "ORGVEC").at(0), "ORGVEC     0.0000000 0.0000000 0.0000000");
    EXPECT_NEAR(value_of(f, "VOLUM"), volume, 0.002);
    EXPECT_NEAR(value_of(f, "MOLW"), 180.157, 0.001);
    // Columns 21-30, the sigma, are copied from the record itself, so this fixes only the blanks
    // and the label that follow; the volume was compared just above.
    EXPECT_EQ(records(f, "VOLUM").at(0).substr(20), records(f, "VOLUM").at(0).substr(20, 10) +
                                                        std::string(20, ' ') + "Volume, Sigma(Volume)");
    EXPECT_EQ(records(f, "DCALC").at(0).substr(10), edit_F(ATOMS.DCALC, 10, 3) + std::string(10, ' ') + "Calculated density");
    // Density is Z times the molar mass over the volume, and 1.6605655 turns atomic mass units per
    // cubic angstrom into g/cm3: about 0.878 for this cell.
    EXPECT_NEAR(value_of(f, "DCALC"), 1.6605655 * 4 * 180.1572 / volume, 1e-3);
    // carbon type: ELEM then SFAC with its continuation
    const Lines elem = records(f, "ELEM");
    // One ELEM record for each of the three atom types; the ASSERT protects the indexing that
    // follows.
    ASSERT_EQ(elem.size(), 3u);
    EXPECT_EQ(elem[0].substr(0, 20), "ELEM      C        6");
    EXPECT_EQ(elem[0].substr(20, 10), "  12.01100");
    // records() hands back the lines without their place in the file, so the record is looked up
    // again in f to reach the continuation line after it.
    const auto sfac = std::find(f.begin(), f.end(), records(f, "SFAC  C ").at(0));
    ASSERT_NE(sfac, f.end());
    EXPECT_EQ(sfac->substr(0, 30), "SFAC  C      2.31000  20.84390");
    // The continuation mark fills columns 71 and 72, which brings this line exactly to the
    // 72-column limit.
    EXPECT_EQ(sfac->substr(70), " =");
    EXPECT_EQ((sfac + 1)->substr(0, 40), "             0.86500  51.65120   0.21560");
    EXPECT_EQ((sfac + 1)->size(), 70u);
    // the matrices come last
    const auto frac2c = std::find(f.begin(), f.end(), records(f, "FRAC2C").at(0));
    EXPECT_EQ(frac2c->substr(0, 25), "FRAC2C          10.100000");
    // The line before the two END lines must begin with ten blanks: it is a continuation row of
    // the last matrix, so no other record follows the matrices.
    EXPECT_EQ(*(f.end() - 3), "          " + (f.end() - 3)->substr(10));
    EXPECT_EQ(records(f, "SSMAT").size(), 1u);

    // the listings
    EXPECT_TRUE(has_line(p.run.lis2, " The crysda file has been created"));
    EXPECT_TRUE(has_line(p.run.lis2, " The following crysda file has been created:"));
    EXPECT_TRUE(has_line(p.run.lis2, " " + f.at(0)));
    // This notice goes with the copy of the file in lis2; the next test expects both to be absent.
    EXPECT_TRUE(has_line(p.run.lis2, std::string(33, ' ') + ": a print is given in lis2"));
    EXPECT_TRUE(has_line(p.run.lis2, " Calculated density:" + edit_F(ATOMS.DCALC, 7, 3)));
    EXPECT_TRUE(has_line(p.run.lis2, " Input from file crysin"));
}

TEST(CrystalDataProgram, LaterRunCopiesTheFileOnlyForTheCrystalDataJob) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "crysin", kGlucose);
    // Run 3 with program index 0: the file is still made and its header carries the run number,
    // but it is not copied to the listing.
    const Program p = run_crysda(dir, "", 3, 0);
    ASSERT_EQ(p.run.status, kExitNormal);
    EXPECT_TRUE(has_line(p.run.lis2, " The crysda file has been created"));
    EXPECT_FALSE(has_line(p.run.lis2, " The following crysda file has been created:"));
    EXPECT_FALSE(has_line(p.run.lis2, std::string(33, ' ') + ": a print is given in lis2"));
    EXPECT_EQ(p.crysda.at(0), "CRYSDA    TEST   Crystal data file  RUN=   3");
}

TEST(CrystalDataProgram, CrystalDataJobCopiesTheFileInALaterRun) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "crysin", kGlucose);
    // Also a later run, but with program index 11, and now the copy appears. Together with the
    // first test, which copies in run 1 with index 0, this shows that either condition is enough.
    const Program p = run_crysda(dir, "", 7, 11);
    ASSERT_EQ(p.run.status, kExitNormal);
    EXPECT_TRUE(has_line(p.run.lis2, " The following crysda file has been created:"));
}

TEST(CrystalDataProgram, OnlyAShelxFile) {
    test::TempWorkDir dir;
    // In SHELX form CELL starts with the wavelength and ZERR with Z, while UNIT counts the atoms
    // in the whole cell. Divided by Z = 4, the contents 24 48 24 give the formula C6 H12 O6. The
    // positive LATT 1 means primitive with an inversion centre, which together with the one SYMM
    // record makes P 21/C.
    test::write_file(dir.path() / "test.ins",
                     "TITL glucose\n"
                     "CELL 1.54178 10.1 11.2 12.3 90 101.5 90\n"
                     "ZERR 4 0.001 0.002 0.003 0 0.02 0\n"
                     "LATT 1\nSYMM -X, 0.5+Y, 0.5-Z\n"
                     "SFAC C H O\n"
                     "UNIT 24 48 24\n"
                     "END\n");
    // the space group from the file's LATT and SYMM records and the formula from the file,
    // both confirmed
    const Program p = run_crysda(dir, "Y\nY\n");
    ASSERT_EQ(p.run.status, kExitNormal);
    EXPECT_TRUE(has_line(p.run.console, " Space group from the LATT and SYMM records of test.ins: P 21/C"));
    EXPECT_TRUE(has_line(p.run.console, " Space-group symbol retained: P 21/C"));
    // The wavelength 1.54178 is close enough to copper for the element to be settled without
    // asking, though it is not the table value.
    EXPECT_FALSE(has_line(p.run.console, " Enter radiation source: Cu, Mo, Fe, Ag, or Cr  :"));
    EXPECT_TRUE(has_line(p.run.console, " Valid molecular formula and Z retained."));
    EXPECT_EQ(CRYSB.WAVEAT, "CU");
    // the file's wavelength, not the mean K-alpha wavelength of Cu (1.541838)
    EXPECT_EQ(CRYSA.WAVE, 1.54178f);
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSA.CELALL(2), 48.0f);
    expect_well_formed(p.crysda);
    // a new crystal input was written from the final data
    ASSERT_FALSE(p.crysin.empty());
    EXPECT_EQ(p.crysin.at(0), "CRYSIN    TEST");
    EXPECT_TRUE(has_line(p.crysin, "SPGR      P 21/C"));
    EXPECT_TRUE(has_line(p.crysin, "FORMUL    C      6.00 H     12.00 O      6.00"));
    // The wavelength is written beside the element, so a later run from this crystal input gets
    // 1.54178 back and not the table mean.
    EXPECT_TRUE(has_line(p.crysin, "WAVE      CU   1.54178"));
    EXPECT_TRUE(has_line(p.run.lis2, " The following crysin file has been created:"));
}

TEST(CrystalDataProgram, OnlyACifWithoutWavelengthAsksForTheRadiation) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "test.cif",
                     "data_glucose\n"
                     "_cell_length_a 10.1(1)\n_cell_length_b 11.2(2)\n_cell_length_c 12.3(3)\n"
                     "_cell_angle_alpha 90\n_cell_angle_beta 101.5(2)\n_cell_angle_gamma 90\n"
                     "_cell_formula_units_Z 4\n"
                     "_symmetry_space_group_name_H-M 'P 21/c'\n"
                     "_chemical_formula_sum 'C6 H12 O6'\n");
    // Q, COPPER and CU 1 are each turned down and the question is put again, so mo is the fourth
    // reply, which is the count checked below. Lower case is accepted and reported as MO. The last
    // two replies confirm what was read from the CIF.
    const Program p = run_crysda(dir, "Q\nCOPPER\nCU 1\nmo\ny\nY\n");
    ASSERT_EQ(p.run.status, kExitNormal);
    EXPECT_EQ(test::count_lines(p.run.console, " Enter radiation source: Cu, Mo, Fe, Ag, or Cr  :"), 4);
    EXPECT_TRUE(has_line(p.run.console, " Entered from terminal: radiation source = MO"));
    EXPECT_TRUE(has_line(p.run.console, " but you supplied:  1 literal(s) and  1 number(s). Please, try again"));
    EXPECT_EQ(CRYSB.WAVEAT, "MO");
    EXPECT_EQ(CRYSA.WAVE, 0.71073f);
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSB.SPGR, "P 21/C");
    // Digits in parentheses count units of the last decimal place, so 101.5(2) means a standard
    // uncertainty of 0.2.
    EXPECT_NEAR(CRYSA.CELLSD(5), 0.2f, 1e-6f);
    expect_well_formed(p.crysda);
    // The radiation was chosen by element, so the record holds no wavelength of its own.
    EXPECT_TRUE(has_line(p.crysin, "WAVE      MO"));
}

TEST(CrystalDataProgram, CifWithoutZAsksForZ) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "test.cif",
                     "data_test\n_cell_length_a 10.1\n_cell_length_b 11.2\n_cell_length_c 12.3\n"
                     "_cell_angle_alpha 90\n_cell_angle_beta 101.5\n_cell_angle_gamma 90\n"
                     "_symmetry_space_group_name_H-M 'P 21/c'\n"
                     "_diffrn_radiation_wavelength 0.71073\n"
                     "_chemical_formula_sum 'C6 H12 O6'\n");
    // The first two replies confirm the space group and the formula; the third supplies Z, and the
    // carbon count becomes 6 x 4 = 24.
    const Program p = run_crysda(dir, "Y\nY\n4\n");
    ASSERT_EQ(p.run.status, kExitNormal);
    EXPECT_TRUE(has_line(p.run.console, " The molecular formula was found to be"));
    EXPECT_TRUE(has_line(p.run.console, " C     6.00  H    12.00  O     6.00"));
    EXPECT_TRUE(has_line(p.run.console, " Enter Z = number of formula units in the whole unit cell:"));
    EXPECT_EQ(CRYSA.ZET, 4.0f);
    EXPECT_EQ(CRYSA.CELALL(1), 24.0f);
    expect_well_formed(p.crysda);
}

TEST(CrystalDataProgram, CifWithoutZEndsAFullyAutomaticRun) {
    test::TempWorkDir dir;
    test::write_file(dir.path() / "test.cif",
                     "data_test\n_cell_length_a 10.1\n_cell_length_b 11.2\n_cell_length_c 12.3\n"
                     "_cell_angle_alpha 90\n_cell_angle_beta 101.5\n_cell_angle_gamma 90\n"
                     "_symmetry_space_group_name_H-M 'P 21/c'\n"
                     "_diffrn_radiation_wavelength 0.71073\n"
                     "_chemical_formula_sum 'C6 H12 O6'\n");
    // The CIF is the one of the test before, but a fully automatic run cannot ask for Z and must
    // end through the error stop.
    const Program p = run_crysda(dir, "", 1, 0, true);
    EXPECT_EQ(p.run.status, kExitErrorStop);
    EXPECT_TRUE(has_line(p.run.console, " ERROR : Z missing"));
}

TEST(CrystalDataProgram, NoSourceQuits) {
    test::TempWorkDir dir;
    const Program p = run_crysda(dir, "");
    // Finding no source counts as a quit and not as an error, hence the normal status.
    EXPECT_EQ(p.run.status, kExitNormal);
    // the files looked for are named as they would stand in the folder (the code is TEST)
    const Lines block = {" Neither crysin file, nor INS, RES or CIF file available.",
                         " Files looked for (in any letter case):",
                         "  crysin, test.ins, test.res, xyzn, test.cif",
                         " This is NOT an advisable situation. The crysin file normally",
                         " is prepared by the local conversion-to-TORMEX procedure.",
                         " Maybe... you are now working in the wrong directory ?",
                         " Or.... did you made a typing error for the compound code ?",
                         "",
                         " Please, correct, and call again!"};
    const auto at = std::find(p.run.console.begin(), p.run.console.end(), block[0]);
    ASSERT_NE(at, p.run.console.end());
    EXPECT_EQ(*(at - 1), "");
    // Comparing the whole stretch at once fixes the order of the lines and allows nothing between
    // them.
    EXPECT_EQ(Lines(at, at + static_cast<long>(block.size())), block);
    EXPECT_TRUE(has_line(p.run.console, " bye-bye from TORMEX"));
    // The quit must come before any output is opened: neither data files nor listings may be left
    // in the folder.
    EXPECT_FALSE(test::file_exists(dir.path() / "crysda"));
    EXPECT_FALSE(test::file_exists(dir.path() / "lis1"));
    EXPECT_FALSE(test::file_exists(dir.path() / "lis2"));
    EXPECT_FALSE(test::file_exists(dir.path() / "lis4"));
    EXPECT_FALSE(test::file_exists(dir.path() / "crysin"));
}

TEST(CrystalDataProgram, CellWithoutVolumeStopsBeforeAnyQuestion) {
    test::TempWorkDir dir;
    // Angles of 60, 60 and 150 degrees cannot close a cell, since gamma exceeds alpha + beta =
    // 120. The term under the square root of the volume is 1 - 0.25 - 0.25 - 0.75 - 0.433 =
    // -0.683.
    test::write_file(dir.path() / "test.ins", "CELL 0.71073 10 10 10 60 60 150\nSFAC C\nUNIT 4\n");
    // Replies are supplied although none may be used, so the stop has to come from the cell check
    // and not from the console input running out.
    const Program p = run_crysda(dir, "P 1\nY\n");
    EXPECT_EQ(p.run.status, kExitErrorStop);
    EXPECT_TRUE(has_line(p.run.console, " ERROR : CELL incorrect: the cell has no volume"));
    EXPECT_FALSE(has_line(p.run.console, " Give the space group symbol (30 characters max.) or H (help) or Q"));
    EXPECT_TRUE(p.crysda.empty());
}

}  // namespace
}  // namespace tormex::crystal_data_program_test
