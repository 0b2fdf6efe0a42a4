// The utility program: option from the job record, the control data or the console menu, the
// numeric stops, the options that are not part of this version, and the SHELX result file with
// its exports.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "utilities/shelx_result_file.hpp"
#include "utility_fixtures.hpp"

namespace tormex::zebo_test {
namespace {

using Lines = std::vector<std::string>;

const Lines kAtoms = {
    "ATOMS ABC12 test set SC= 2.0",
    "ATOM C1    0.10000   0.20000   0.30000   1.00000   3.94784",
    "ATOM O1    0.50000   0.25000   0.12500   1.00000   3.94784",
    "BIJ        3.94784   3.15827   2.36871   0.07896  -0.15791   0.23687",
    "ATOM Q1    0.70000   0.10000   0.40000",
    "ATOM CL1   0.20000   0.30000   0.40000   0.50000   0.00000",
    "END",
};

TEST(ZeboMenu, MenuHelpAndAnswersThenQuit) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::ScriptedConsole console("H\nR\nzebo\nA B\nq\n");
    EXPECT_EQ(test::run_zebo("ZEBO"), -1);
    const Lines lines = test::trimmed(console.lines());
    const std::string menu1 = " AT2X   X2AT   FR2HKL $$QXR$ RIDORE SHAT   EULER  INVERT $$QXR$ $$QXR$";
    const std::string menu2 = " SHELIN SELECT PRIFC  SHELXL FCALG";
    EXPECT_EQ(test::count_of(lines, " Select one of the following options (or R or H or Q):"), 5);
    EXPECT_EQ(test::count_of(lines, menu1), 5);
    EXPECT_EQ(test::count_of(lines, menu2), 5);
    EXPECT_TRUE(test::has_line(lines, " AT2X, X2AT : ATOMS file to SHELX file ccode.res, ccode.ins to ATOMS"));
    EXPECT_TRUE(test::has_line(lines, " RIDORER : calc. Ridorer coefficients, find absolute structure"));
    EXPECT_EQ(test::count_of(lines, " Answer not understood: please, try again:"), 1);
    EXPECT_TRUE(test::has_line(lines, " but you supplied:  2 literal(s) and  0 number(s). Please, try again"));
    const Lines lis1 = test::file_records("lis1");
    EXPECT_TRUE(test::has_line(lis1, " End of program ZEBO"));
    EXPECT_FALSE(test::file_exists("qmsyst") && test::file_records("qmsyst").front() == "ZEBO");
}

TEST(ZeboMenu, ConsoleInputEndingAtTheMenuTakesTheEndStep) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::ScriptedConsole console("");
    EXPECT_EQ(test::run_zebo("ZEBO"), -1);
    EXPECT_EQ(test::count_of(test::trimmed(console.lines()), " Select one of the following options (or R or H or Q):"), 1);
    EXPECT_TRUE(test::has_line(test::file_records("lis1"), " End of program ZEBO"));
}

TEST(ZeboMenu, NumericStopsAndOptionsNotInThisVersion) {
    struct Case {
        const char* how;
        const char* job2;
        const char* job3;
        const char* answers;
        int status;
        const char* screen_line;
    };
    const Case cases[] = {
        {"filler from the job record", "$$QXR$", "", "", 1501, ""},
        {"filler from the console", "ZEBO", "", "$$QXR$\n", 1501, ""},
        {"PRIFC", "PRIFC", "", "", 1510, " PRIFC temp out of order... sorry"},
        {"RIDORER without an atom file", "ZEBO", "RIDORE", "", 1, " ERROR :  atoms file missing"},
        {"INVERT without an atom file", "INVERT", "", "", 1, " ERROR :  No atoms file present"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::prepare_compound();
        test::ScriptedConsole console(c.answers);
        EXPECT_EQ(test::run_zebo(c.job2, c.job3), c.status) << c.how;
        if (*c.screen_line != 0) {
            EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), c.screen_line)) << c.how << "\n" << console.output();
        }
        reset_process_state();
    }
}

TEST(ZeboControlData, BlockChoosesTheOptionAndIsConsumed) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atoms", kAtoms);
    // A chain prepared by a program of the chain: the blocks of the later steps stay.
    SYSTA.kstat(StatusWord::step_queued_by_program) = 1;
    test::write_records("conda", {"CONDA ABC12", "PROGRAM ZEBO AT2X", "PROGRAM QMMAIN", "FINISH"});
    test::ScriptedConsole console;
    EXPECT_EQ(test::run_zebo("GELMOR"), -1) << console.output();
    EXPECT_TRUE(test::file_exists("abc12.res"));
    const Lines conda = test::file_records("conda");
    EXPECT_TRUE(test::has_line(conda, "PROGRAM QMMAIN"));
    EXPECT_FALSE(test::has_line(conda, "PROGRAM ZEBO AT2X"));
    // The closing step compares with the reference set; there is none.
    EXPECT_TRUE(test::has_line(test::file_records("lis2"), " No COMPAT:  ATLIT file not found"));
}

TEST(ZeboControlData, JobWordRunsAtOnceAndControlDataIsDeleted) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atoms", kAtoms);
    test::write_records("conda", {"CONDA ABC12", "PROGRAM ZEBO X2AT", "FINISH"});
    test::ScriptedConsole console;
    EXPECT_EQ(test::run_zebo("AT2X"), -1) << console.output();
    EXPECT_TRUE(test::file_exists("abc12.res"));
    EXPECT_FALSE(test::file_exists("conda"));
    EXPECT_FALSE(test::has_line(test::file_records("lis1"), " COMPAT called:"));
    const Lines lis1 = test::file_records("lis1");
    EXPECT_TRUE(test::has_line(lis1, " ****                AT2X                  ****"));
    EXPECT_TRUE(test::has_line(lis1, " End of program AT2X"));
}

TEST(ShelxResultFile, RecordsOfTheResultFileAndTheExports) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atoms", kAtoms);
    test::write_records("crysin", {"CRYSIN ABC12", "SPGR P 21/C", "HKLF -4", "END"});
    test::write_records("qmlog", {"QMLOG ABC12  DATA FILE    DO NOT DESTROY",
                                  "MERBIN   0  SCALE      0.2500000 BOV    3.15827              MERBSC", "END", "END"});
    test::ScriptedConsole console;
    ASSERT_EQ(test::run_zebo("AT2X"), -1) << console.output();
    const Lines res = test::file_records("abc12.res");
    const Lines head = {
        "TITL file abc12.res = = TORMEX output for SHELX",
        "CELL   1.54184   10.12300  8.45600 15.78900  90.0000  98.7600  90.0000",
        "ZERR     4.000    0.00200  0.00100  0.00300   0.0000   0.0200   0.0000",
        "LATT  +1",
        "SYMM      -X  1/2+Y  1/2-Z",
        "SFAC      C    H    N    O",
        "UNIT     80   64    8    8",
        "L.S.  3",
    };
    EXPECT_TRUE(test::has_run(res, head)) << console.output();
    // The header scale wins over the merge scale; the merge B gives the default U (3.15827 / 8 pi^2).
    const Lines atoms = {
        "FVAR     0.50000",
        "C1      1   0.10000   0.20000   0.30000  11.00000   0.05000",
        "O1      4   0.50000   0.25000   0.12500  11.00000   0.05000   0.04000 =",
        "            0.03000   0.00100  -0.00200   0.00300",
        "Q1      2   0.70000   0.10000   0.40000  11.00000   0.04000",
        "CL1     0   0.20000   0.30000   0.40000  10.50000   0.04000",
        "HKLF    4",
        "END",
    };
    EXPECT_TRUE(test::has_run(res, atoms)) << testing::PrintToString(res);
    const Lines screen = test::trimmed(console.lines());
    EXPECT_TRUE(test::has_line(screen, " Atom CL1    not found in crysda file ISFAC=0 was assigned"));
    EXPECT_TRUE(test::has_line(screen, "              Output file for use in SHELX : file abc12.res"));
    const Lines lis1 = test::file_records("lis1");
    EXPECT_TRUE(test::has_line(lis1, "       FVAR = 1 / SCALE from the atoms file"));
    EXPECT_TRUE(test::has_line(lis1, "       MERBIN U(iso) (from the qmlog file)"));

    EXPECT_EQ(test::file_records("mercur"), res);
    EXPECT_EQ(test::file_records("abc12.spf"),
              (Lines{"TITL  : TORMEX output for : ABC12",
                     "CELL    10.12300   8.45600  15.78900  90.00000  98.76000  90.00000", "SPGR  P 21/C",
                     "C1         0.10000   0.20000   0.30000", "O1         0.50000   0.25000   0.12500",
                     "Q1         0.70000   0.10000   0.40000", "CL1        0.20000   0.30000   0.40000", "LABELS OFF",
                     "BOX OFF", "EXCL Q", "STRAW COL", "PLOT"}));
    const Lines schakl = test::file_records("schakl");
    ASSERT_EQ(schakl.size(), 6U);
    EXPECT_EQ(schakl[2], "ATOM C1         0.10000   0.20000   0.30000");
}

TEST(ShelxResultFile, WithoutScaleOrCodeAndUserFileKept) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("atoms", {"ATOMS ABC12", "ATOM C1 0.1 0.2 0.3 1.0 0.0", "END"});
    test::write_records("abc12.res", {"TITL my own refinement", "END"});
    test::ScriptedConsole console;
    ASSERT_EQ(test::run_zebo("AT2X"), -1) << console.output();
    const Lines res = test::file_records("abc12.res");
    EXPECT_TRUE(test::has_run(res, {"FVAR     1.00000", "C1      1   0.10000   0.20000   0.30000  11.00000   0.06000",
                                    "REM   HKLF   ??", "END"}));
    EXPECT_EQ(test::file_records("abc12.res.bak"), (Lines{"TITL my own refinement", "END"}));
    // A second run replaces its own result file without another back-up.
    reset_process_state();
    test::prepare_compound();
    ASSERT_EQ(test::run_zebo("AT2X"), -1);
    EXPECT_FALSE(test::file_exists("abc12.res.bak2"));
}

TEST(ShelxResultFile, ReflectionsOfACifLoopBecomeTheReflectionFile) {
    // Reflections given only as the _refln_ loop of a CIF once left "REM HKLF ??" and no
    // reflection file, so the result file could not be refined: now ccode.hkl (HKLF 4) is written
    // from them, F**2 as read (a negative one too), F squared, and the result file names HKLF 4;
    // the SHELX records a CIF holds as _shelx_hkl_file are written as they stand. So is every
    // reflection file that SHELXL would not find as ccode.hkl: a CODE.hkl that is a CIF, the user's
    // SHELX file under a name of other letter case (SHELXL looks for abc12.hkl beside abc12.res),
    // the file shelx; an index matrix goes on the HKLF record, the records stay as read. The user's
    // own abc12.hkl, the program's own amplitude file fref, or a CIF without reflections, is left
    // as it was.
    struct Case {
        const char* what;
        std::string cif;
        Lines own_hkl;  // the user's abc12.hkl, if any
        Lines hkl;      // abc12.hkl afterwards
        const char* hklf;
        const char* crysin_hklf = nullptr;  // an HKLF record of the crystal input
        std::map<std::string, std::string> other_files = {};
        const char* source = "abc12.cif";  // the file abc12.hkl is written from
    };
    const std::string head = "data_abc12\n_cell_length_a 10.123\nloop_\n_refln_index_h\n_refln_index_k\n_refln_index_l\n";
    const Case cases[] = {
        {"F squared", head + "_refln_F_squared_meas\n_refln_F_squared_sigma\n1 0 0 120.5 3.2\n0 2 -1 -1.25 0.8\n2 -1 3 1234.56(4) 12.5\n",
         {},
         {"   1   0   0  120.50    3.20", "   0   2  -1   -1.25    0.80", "   2  -1   3 1234.56   12.50",
          "   0   0   0    0.00    0.00"},
         "HKLF    4"},
        {"F", head + "_refln_F_meas\n_refln_F_sigma\n1 0 0 10.0 0.5\n0 2 1 3.0 0.25\n", {},
         {"   1   0   0  100.00   10.00", "   0   2   1    9.00    1.50", "   0   0   0    0.00    0.00"}, "HKLF    4"},
        {"the user's own file", head + "_refln_F_meas\n_refln_F_sigma\n1 0 0 10.0 0.5\n", {"   1   0   0   99.00    9.00"},
         {"   1   0   0   99.00    9.00"}, "REM   HKLF   ??"},
        {"no reflection loop", "data_abc12\n_cell_length_a 10.123\n", {}, {}, "REM   HKLF   ??"},
        // the SHELX records a CIF holds as text: written out too, also when the crystal input
        // names a code (the reflection reader writes the one it used there)
        {"SHELX records held as text",
         "data_abc12\n_cell_length_a 10.123\n_shelx_hkl_file\n;\n   1   0   0  120.50    3.20\n"
         "   0   2  -1   -1.25    0.80\n   0   0   0    0.00    0.00\n;\n",
         {},
         {"   1   0   0  120.50    3.20", "   0   2  -1   -1.25    0.80", "   0   0   0    0.00    0.00"},
         "HKLF    4", "HKLF   4"},
        {"a loop and a code in the crystal input", head + "_refln_F_meas\n_refln_F_sigma\n1 0 0 10.0 0.5\n", {},
         {"   1   0   0  100.00   10.00", "   0   0   0    0.00    0.00"}, "HKLF    4", "HKLF   3"},
        // the user's SHELX file in capitals: its records as they stand (the batch number too),
        // the end record added
        {"the user's file in capitals", "", {},
         {"   1   0   0  120.50    3.20   1", "   0   2  -1   -1.25    0.80   1", "   0   0   0    0.00    0.00"},
         "HKLF    4", nullptr,
         {{"ABC12.hkl", "   1   0   0  120.50    3.20   1\n   0   2  -1   -1.25    0.80   1\n"}}, "ABC12.hkl"},
        // its first record an HKLF record with an index matrix: the records as read, the matrix
        // on the HKLF record, so that SHELXL applies it once; data code 3 (amplitudes) stays 3
        {"an index matrix in the file", "", {}, {"   1   0   2   10.00    0.50", "   0   0   0    0.00    0.00"},
         "HKLF    3 1 0 1 0 1 0 0 0 0 -1", nullptr,
         {{"ABC12.hkl", "HKLF 3 1  0 1 0  1 0 0  0 0 -1\n   1   0   2   10.00    0.50\n   0   0   0    0.00    0.00\n"}},
         "ABC12.hkl"},
        {"the file shelx", "", {}, {"   1   0   0  120.50    3.20", "   0   0   0    0.00    0.00"}, "HKLF    4",
         nullptr, {{"shelx", "   1   0   0  120.50    3.20\n   0   0   0    0.00    0.00\n"}}, "shelx"},
        // the program's own amplitudes (calculated data as a rule) stay the reflection file of
        // the next jobs: no abc12.hkl in their place
        {"the program's own file fref", "", {}, {}, "REM   HKLF   ??", nullptr,
         {{"fref", "FREF ABC12\n   1  0  0 0   100.00   1.00\nE\n"}}},
        // a repository's reflection file under the SHELX name: a CIF, which SHELXL cannot read,
        // replaced by the records it holds (the CIF kept as abc12.hkl.bak)
        {"abc12.hkl that is a CIF", "", {},
         {"   1   0   0  120.50    3.20", "   0   2  -1   -1.25    0.80", "   0   0   0    0.00    0.00"},
         "HKLF    4", nullptr,
         {{"abc12.hkl", "# repository banner\n#\ndata_abc12_fobs\n_shelx_hkl_file\n;\n   1   0   0  120.50    3.20\n"
                        "   0   2  -1   -1.25    0.80\n   0   0   0    0.00    0.00\n;\n"}},
         "abc12.hkl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        reset_process_state();
        test::prepare_compound();
        test::write_records("atoms", kAtoms);
        if (c.crysin_hklf != nullptr) {
            test::write_records("crysin", {"CRYSIN ABC12", "SPGR P 21/C", c.crysin_hklf, "END"});
        } else {
            test::write_records("crysin", {"CRYSIN ABC12", "SPGR P 21/C", "END"});
        }
        if (!c.cif.empty()) test::write_file("abc12.cif", c.cif);
        if (!c.own_hkl.empty()) test::write_records("abc12.hkl", c.own_hkl);
        for (const auto& [name, text] : c.other_files) test::write_file(name, text);
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("AT2X"), -1) << console.output();
        const Lines res = test::file_records("abc12.res");
        EXPECT_TRUE(test::has_run(res, {c.hklf, "END"})) << testing::PrintToString(res);
        if (c.hkl.empty()) {
            EXPECT_FALSE(test::file_exists("abc12.hkl"));
        } else {
            EXPECT_EQ(test::file_records("abc12.hkl"), c.hkl);
        }
        const bool written = c.own_hkl.empty() && !c.hkl.empty();
        EXPECT_EQ(test::has_line(test::trimmed(console.lines()),
                                 " The reflections of " + std::string(c.source) + " are written to abc12.hkl (HKLF 4)"),
                  written)
            << console.output();
        if (c.other_files.count("abc12.hkl") == 1) {
            EXPECT_EQ(test::file_bytes("abc12.hkl.bak"), c.other_files.at("abc12.hkl"));
        }
        for (const auto& [name, text] : c.other_files) {
            if (name != "abc12.hkl") EXPECT_EQ(test::file_bytes(name), text) << name;  // the user's file as it was
        }
    }
}

TEST(ShelxResultFile, MissingAtomFileLeavesNoPartialFiles) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("abc12.res", {"TITL earlier", "END"});
    test::ScriptedConsole console;
    EXPECT_EQ(test::run_zebo("AT2X"), 1);
    EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), " ERROR :  No atoms file found"));
    EXPECT_EQ(test::file_records("abc12.res"), (Lines{"TITL earlier", "END"}));
    EXPECT_FALSE(test::file_exists("abc12.spf"));
    EXPECT_FALSE(test::file_exists("schakl"));
    EXPECT_FALSE(test::file_exists("mercur"));
}

TEST(ShelxResultFile, LatticeUnitAndAtomRecords) {
    struct Latt {
        int icent, ilatt;
        const char* record;
    };
    for (const Latt& c : {Latt{1, 1, "LATT  -1"}, Latt{2, 1, "LATT  +1"}, Latt{1, 4, "LATT  -7"}, Latt{2, 5, "LATT  +2"},
                          Latt{2, 7, "LATT  +3"}, Latt{2, 6, "LATT  +4"}, Latt{1, 2, "LATT  -5"}, Latt{1, 3, "LATT  -6"}}) {
        EXPECT_EQ(shelx_lattice_record(c.icent, c.ilatt), c.record);
    }
    EXPECT_EQ(shelx_unit_count(3.5f), 4);
    EXPECT_EQ(shelx_unit_count(3.49f), 3);
    // An isotropic atom (U22 the reader's mark) and an anisotropic one whose six U values differ,
    // so that each lands in its own field: U11 U22 on the atom record, U33 U23 U13 U12 after it.
    const FArray<float, kAtomParams, 2> list = {
        0.1f, 0.2f, 0.3f, 11.0f, 0.05f,  -0.000001f, 0.0f,   0.0f,   0.0f,   0.0f,
        0.4f, 0.5f, 0.6f, 10.5f, 0.011f, 0.022f,     0.033f, 0.023f, 0.013f, 0.012f};
    EXPECT_EQ(shelx_atom_records("CARBON", 1, list, 1),
              (Lines{"CARB    1   0.10000   0.20000   0.30000  11.00000   0.05000"}));
    EXPECT_EQ(shelx_atom_records("S1    ", 2, list, 2),
              (Lines{"S1      2   0.40000   0.50000   0.60000  10.50000   0.01100   0.02200 =",
                     "            0.03300   0.02300   0.01300   0.01200"}));
}

// SHELX gives the occupation of one image of a site, the atom list the occupancy of the site:
// X2AT multiplies by the images that fall on the atom, AT2X divides by them, and a file read and
// written again keeps its codes. In P21/c: N1 and O1 on inversion centres (O1 half occupied),
// C1 a general atom at 0.6, C2 a whole one.
TEST(ShelxResultFile, OccupanciesOfSpecialPositionsBothWays) {
    test::TempWorkDir dir;
    test::prepare_compound();
    test::write_records("abc12.ins", {"TITL x", "CELL 0.71073 10.123 8.456 15.789 90 98.76 90", "LATT 1",
                                      "SYMM -X, 1/2+Y, 1/2-Z", "SFAC C H N O", "UNIT 80 64 8 8", "FVAR 1.0",
                                      "N1    3    0.000000    0.500000    0.500000    10.50000    0.05000",
                                      "O1    4    0.500000    0.000000    0.000000    10.25000    0.05000",
                                      "C1    1    0.100000    0.200000    0.300000    10.60000    0.05000",
                                      "C2    1    0.200000    0.100000    0.400000    11.00000    0.05000", "HKLF 4",
                                      "END"});
    {
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("X2AT"), -1) << console.output();
    }
    const Lines atoms = test::file_records("atoms");
    ASSERT_EQ(atoms.size(), 6U) << testing::PrintToString(atoms);
    EXPECT_EQ(atoms[1].substr(0, 52), "ATOM N1        0.00000   0.50000   0.50000   1.00000");
    EXPECT_EQ(atoms[2].substr(0, 52), "ATOM O1        0.50000   0.00000   0.00000   0.50000");
    EXPECT_EQ(atoms[3].substr(0, 52), "ATOM C1        0.10000   0.20000   0.30000   0.60000");
    EXPECT_EQ(atoms[4].substr(0, 52), "ATOM C2        0.20000   0.10000   0.40000   1.00000");
    reset_process_state();
    test::prepare_compound();
    {
        test::ScriptedConsole console;
        ASSERT_EQ(test::run_zebo("AT2X"), -1) << console.output();
    }
    EXPECT_TRUE(test::has_run(test::file_records("abc12.res"),
                              {"FVAR     1.00000", "N1      3   0.00000   0.50000   0.50000  10.50000   0.05000",
                               "O1      4   0.50000   0.00000   0.00000  10.25000   0.05000",
                               "C1      1   0.10000   0.20000   0.30000  10.60000   0.05000",
                               "C2      1   0.20000   0.10000   0.40000  11.00000   0.05000"}))
        << testing::PrintToString(test::file_records("abc12.res"));
}

}  // namespace
}  // namespace tormex::zebo_test
