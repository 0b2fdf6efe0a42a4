// The preparation of the search model (the orientation dialog without counted models): the model
// from an existing atmod, typed at the console or taken from a library; its cell; the editor's
// outcomes; the reduction, centring and point symmetry; the file written, and what is left when
// the preparation does not end with its model.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "dialog_test_support.hpp"
#include "line_checks.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/orientation_dialog.hpp"
#include "supervisor/restart.hpp"
#include "supervisor/search_model_selection.hpp"

namespace tormex::search_model_preparation_test {
namespace {

using Records = std::vector<std::string>;

// A benzene ring as the preparation writes it.
const Records kPreparedBenzene = {"ATMOD TEST   CART       0 RUN   3 MOD  1 SYMX 6",
                                  "REMARK  from BENZEN   1.000 CART",
                                  "ATOM  C1       -0.00000  1.39000  0.00000",
                                  "ATOM  C2       -0.00000  0.69500  1.20378",
                                  "ATOM  C3       -0.00000 -0.69500  1.20378",
                                  "ATOM  C4       -0.00000 -1.39000  0.00000",
                                  "ATOM  C5       -0.00000 -0.69500 -1.20378",
                                  "ATOM  C6       -0.00000  0.69500 -1.20378",
                                  "END"};

struct Atom {
    std::string name;
    double x, y, z;
};
// The ATOM records of a file.
std::vector<Atom> atoms_of(const Records& records) {
    std::vector<Atom> v;
    for (const std::string& r : records) {
        if (r.rfind("ATOM ", 0) != 0) continue;
        std::istringstream s(r.substr(5));
        Atom a;
        s >> a.name >> a.x >> a.y >> a.z;
        v.push_back(a);
    }
    return v;
}
double dist(const Atom& a, const Atom& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct PreparationTest : test::DialogTest {
    void SetUp() override {
        DialogTest::SetUp();
        int32_t KINQ = 0;
        FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(unit::kLis2, "LIS2", Form::Formatted, Access::Output, KINQ);
        model_selection_state.installed_library = std::string(TORMEX_SOURCE_DIR) + "/share/tormex/orbase";
        XHELP();
    }
    // The preparation as the online preparation runs it (index 30); the exit status.
    int prepare(const std::string& console, const std::function<void()>& before = {}) {
        answers(console);
        return run([&] {
            if (before) before();
            int32_t KPROG = 30;
            QMORIE(KPROG);
            EXPECT_EQ(KPROG, 30);
            WR24();
            listing_lines = test::unit_lines(unit::kLis1);
        });
    }
    // The main listing of the last preparation that returned.
    Records listing_lines;
    const Records& lis1() const { return listing_lines; }
    // A fresh process in an empty folder, for the next case of a test.
    void fresh() {
        tormex::reset_process_state();
        Units::instance().reset();
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) std::filesystem::remove_all(entry.path());
        SetUp();
    }
    // The crystal data of the compound TEST (glucose's cell, P 21/c), made and loaded in the run.
    static void crystal_data() {
        test::run_crystal_data_in_process("TEST", "10.1 11.2 12.3 90 101.5 90", "P 21/C", "C 6 H 12 O 6", "4", true);
    }
};

TEST_F(PreparationTest, APreparedFileUsedAgain) {
    test::write_text_records("atmod", kPreparedBenzene);
    ASSERT_EQ(prepare("Y\nN\n"), 0) << test::joined(screen());
    const Records shown = screen();
    EXPECT_TRUE(test::holds_line(shown, " File ATMOD with    6 atoms is available"));
    EXPECT_TRUE(test::holds_line(shown, " Rotate model to bring  6-fold rotation axis to the x-axis"));
    EXPECT_TRUE(test::holds_line(lis1(), " ...not done: symmetry indicator on ATMOD file accepted !"));
    EXPECT_TRUE(test::holds_line(lis1(), " Number of atoms:   6"));
    const Records atmod = test::disk_records("atmod");
    ASSERT_EQ(atmod.size(), 9u);
    EXPECT_EQ(atmod[0], "ATMOD TEST   CART       0 RUN   0 MOD  1 SYMX 6");
    EXPECT_EQ(atmod[1], "REMARK  from TEST   CART       0 RUN   3 MOD  1 SYMX 6");
    EXPECT_EQ(atoms_of(atmod).size(), 6u);
    // a Cartesian file used as it is has no back-up; nothing goes to conda or the run log
    EXPECT_FALSE(test::file_exists("atold"));
    EXPECT_TRUE(conda().empty());
    EXPECT_EQ(restart_state.FIRST, FStr<6>("ORIENT"));  // asked, and declined outside the chain
}

TEST_F(PreparationTest, HydrogenByElementPeaksAndTheCentroid) {
    // SYMX 0 on the file: no symmetry search, so the coordinates show the centring. HG1 is
    // mercury and stays; H1 and the peak Q1 go.
    struct Case {
        double h;        // a quarter of the y the hydrogen is put at
        double final_y;  // where HG1 and C1 end in y
    };
    for (const Case& c : {Case{0.0015, -0.0015}, Case{0.003, 0.0}}) {
        SCOPED_TRACE(c.h);
        std::ostringstream h1;
        h1 << "ATOM  H1    0.0 " << 4 * c.h << " 0.0";  // the centroid of the four atoms at y = h
        test::write_text_records("atmod", {"ATMOD MYMOD CART 0 RUN 1 MOD 1 SYMX 0", "ATOM  HG1   2.0 0.0 0.0",
                                           "ATOM  C1   -2.0 0.0 0.0", h1.str(), "ATOM  Q1    0.0 0.0 0.0", "END"});
        ASSERT_EQ(prepare("Y\nN\n"), 0) << test::joined(screen());
        const Records listing = lis1();
        EXPECT_TRUE(test::holds_line(listing, " Note: symmetry indicator on ATMOD file: SYMX=0 accepted"));
        EXPECT_TRUE(test::holds_line(listing, " Nr of Q-atoms rejected:  1"));
        EXPECT_TRUE(test::holds_line(listing, " Nr of H atoms rejected:  1"));
        const Records atmod = test::disk_records("atmod");
        EXPECT_EQ(atmod[0], "ATMOD TEST   CART       0 RUN   0 MOD  1 SYMX 0");
        const std::vector<Atom> a = atoms_of(atmod);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0].name, "HG1");
        EXPECT_NEAR(a[0].x, 2.0, 1e-5);
        EXPECT_NEAR(a[0].y, c.final_y, 1e-5);
        EXPECT_NEAR(a[1].y, c.final_y, 1e-5);
        fresh();
    }
}

TEST_F(PreparationTest, FractionalCoordinatesInTheHeadersCell) {
    const Records fractional = {"ATOM  C1  0.1 0.0 0.0", "ATOM  C2 -0.1 0.0 0.0", "ATOM  O1  0.0 0.12 0.0", "END"};
    for (const char* head : {"ATMOD MYMOD MCELL 10 10 10 90 90 90", "ATMOD MYMOD CELL 10 10 10 90 90 90"}) {
        SCOPED_TRACE(head);
        Records file = {head};
        file.insert(file.end(), fractional.begin(), fractional.end());
        test::write_text_records("atmod", file);
        ASSERT_EQ(prepare("Y\nN\n"), 0) << test::joined(screen());
        const std::vector<Atom> a = atoms_of(test::disk_records("atmod"));
        ASSERT_EQ(a.size(), 3u);
        EXPECT_NEAR(dist(a[0], a[1]), 2.0, 1e-4);
        EXPECT_NEAR(dist(a[0], a[2]), std::sqrt(1.0 + 1.44), 1e-4);
        // the file as it was before its conversion is kept
        EXPECT_EQ(test::disk_records("atold").size() >= file.size(), true);
        EXPECT_TRUE(test::holds_line(test::disk_records("atold"), head));
        fresh();
    }

    // a cell of five numbers
    test::write_text_records("atmod", {"ATMOD MYMOD MCELL 10 10 10 90 90", "ATOM  C1 0.1 0 0", "ATOM  C2 -0.1 0 0", "END"});
    EXPECT_EQ(prepare("Y\nN\n"), kExitErrorStop);
    EXPECT_TRUE(test::holds_line(screen(), " ERROR : Incorrect MCELL data on ATMOD"));

    // an angle of exactly 40 degrees is no cell: the cell is asked for
    fresh();
    test::write_text_records("atmod", {"ATMOD MYMOD MCELL 10 10 10 40 90 90", "ATOM  C1 0.1 0 0", "ATOM  C2 -0.1 0 0", "END"});
    ASSERT_EQ(prepare("Y\n12 12 12 90 90 90\nN\n"), 0) << test::joined(screen());
    EXPECT_TRUE(test::holds_line(screen(), " Incorrect cell (in Angstrom/degrees !), please try again."));
    const std::vector<Atom> a = atoms_of(test::disk_records("atmod"));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(dist(a[0], a[1]), 2.4, 1e-4);
}

TEST_F(PreparationTest, FractionalCoordinatesInTheCompoundsCell) {
    // the model's code is the compound's and the user says it is in the compound's cell: glucose's
    // monoclinic cell (a 10.1, b 11.2, c 12.3, beta 101.5)
    const Records file = {"ATMOD TEST", "ATOM  C1 0.1 0.0 0.0", "ATOM  C2 0.0 0.0 0.1", "ATOM  O1 0.0 0.1 0.0", "END"};
    test::write_text_records("atmod", file);
    ASSERT_EQ(prepare("Y\nN\nN\n", &PreparationTest::crystal_data), 0) << test::joined(screen());
    EXPECT_TRUE(test::holds_line(screen(), " given in the unit cell of the present compound TEST"));
    std::vector<Atom> a = atoms_of(test::disk_records("atmod"));
    ASSERT_EQ(a.size(), 3u);
    const double beta = 101.5 * 3.14159265358979 / 180;
    const double ac = 1.01 * 1.01 + 1.23 * 1.23 - 2 * 1.01 * 1.23 * std::cos(beta);
    EXPECT_NEAR(dist(a[0], a[1]), std::sqrt(ac), 1e-4);
    EXPECT_NEAR(dist(a[0], a[2]), std::sqrt(1.01 * 1.01 + 1.12 * 1.12), 1e-4);

    // another code: the user says it is the same cell, and is asked for the cell all the same
    fresh();
    test::write_text_records("atmod", {"ATMOD OTHER", "ATOM  C1 0.1 0.0 0.0", "ATOM  C2 -0.1 0.0 0.0", "END"});
    ASSERT_EQ(prepare("Y\nY\n20 20 20 90 90 90\nN\n", &PreparationTest::crystal_data), 0) << test::joined(screen());
    EXPECT_TRUE(test::holds_run(screen(), {" The atomic parameters of the model are given as fractional",
                                           " coordinates and no MCELL is given,  but the  CCODE  of the",
                                           " model is incorrect, it is: OTHER",
                                           " Is the model from ATMOD given in the same cell as TEST   ?",
                                           " Answer Y/N  ( if N we will ask to supply the cell )"}));
    a = atoms_of(test::disk_records("atmod"));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_NEAR(dist(a[0], a[1]), 4.0, 1e-4);
}

TEST_F(PreparationTest, TypedAtoms) {
    // large coordinates: the question whether they are Cartesian; Y takes them as they are
    ASSERT_EQ(prepare("T\nC1 0 0 0\nC2 1.54 0 0\nC3 0 1.54 0\nQ\nY\nY\nN\n"), 0) << test::joined(screen());
    EXPECT_TRUE(test::holds_line(screen(), " File ATMOD with    3 atoms has been created"));
    EXPECT_TRUE(test::holds_run(screen(), {" Are the atoms of the model given as Cartesion coords (in Angstroms) ?", " Y/N"}));
    const Records atmod = test::disk_records("atmod");
    EXPECT_EQ(atmod[0], "ATMOD TEST   CART       0 RUN   0 MOD  1 SYMX 2");
    const std::vector<Atom> a = atoms_of(atmod);
    ASSERT_EQ(a.size(), 3u);
    EXPECT_NEAR(dist(a[0], a[1]), 1.54, 1e-4);
    EXPECT_NEAR(dist(a[1], a[2]), 1.54 * std::sqrt(2.0), 1e-4);

    // two atoms 1 A apart: the mean coordinate is 1.0, not above it, so the atoms are fractions
    // of the compound's cell
    fresh();
    ASSERT_EQ(prepare("T\nC1 0 0 0\nC2 1.0 0 0\nQ\nY\nN\n", &PreparationTest::crystal_data), 0) << test::joined(screen());
    const std::vector<Atom> b = atoms_of(test::disk_records("atmod"));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_NEAR(dist(b[0], b[1]), 10.1, 1e-3);
}

TEST_F(PreparationTest, AModelFromTheUsersLibraryInItsOwnCell) {
    // the library form: the model number before the kind word, the cell after it
    test::write_text_records("oruser", {"ATMOD FRAC   5.000 MCELL 10 10 10 90 90 90", "ATOM  C1 0.1 0 0",
                                        "ATOM  C2 -0.05 0.0866 0", "ATOM  C3 -0.05 -0.0866 0", "END", "FINISH"});
    ASSERT_EQ(prepare("S\nFRAC\nE\nY\n"), 0) << test::joined(screen());
    const Records atmod = test::disk_records("atmod");
    EXPECT_EQ(atmod[0], "ATMOD TEST   CART       0 RUN   0 MOD  1 SYMX 6");
    EXPECT_EQ(atmod[1].rfind("REMARK  from FRAC     5.000 MCELL   10.000", 0), 0u) << atmod[1];
    const std::vector<Atom> a = atoms_of(atmod);
    ASSERT_EQ(a.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(dist(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>((i + 1) % 3)]), std::sqrt(3.0), 1e-3);
    }
}

TEST_F(PreparationTest, TheEditorsOutcomes) {
    // another model: the library is asked again and the new model edited
    ASSERT_EQ(prepare("S\nBENZEN\nE\nN\nA\nNAPHTH\nE\nY\n"), 0) << test::joined(screen());
    EXPECT_EQ(atoms_of(test::disk_records("atmod")).size(), 10u);

    // a bad model: no file, and none left behind by the library
    fresh();
    EXPECT_EQ(prepare("S\nBENZEN\nE\nN\nB\n"), 0);
    EXPECT_TRUE(test::holds_line(screen(), " .... no ATMOD file created ..."));
    EXPECT_FALSE(test::file_exists("atmod"));

    // too large for the editor: written as it is
    fresh();
    Records chain = {"ATMOD GRID CART"};
    for (int k = 0; k < 124; ++k) {
        std::ostringstream r;
        r << "ATOM  C" << k + 1 << " " << 1.5 * (k % 5) << " " << 1.5 * (k / 5 % 5) << " " << 1.5 * (k / 25);
        chain.push_back(r.str());
    }
    chain.push_back("END");
    test::write_text_records("atmod", chain);
    ASSERT_EQ(prepare("Y\nY\n"), 0) << test::joined(screen());
    EXPECT_TRUE(test::holds_line(screen(), " The fragment is taken as it is, without editing."));
    EXPECT_EQ(atoms_of(test::disk_records("atmod")).size(), 124u);
}

TEST_F(PreparationTest, WaysOutWithoutAModel) {
    // the existing file stays as it was whenever no model is written
    struct Case {
        const char* answers;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"Q\n", 0, " Quit: full stop now, inspect ATMOD file."},            // label 201.3: end of run
        {"N\nQ\n", 0, " Sorry! Without a model (molecular fragment) ORIENT"},  // label 201.41: quit
        {"Y\n", 0, " Console input ended: no ATMOD file created"},          // the edit question unanswered
        {"Y\nX\nY\nE\nN\nB\n", 0, " .... no ATMOD file created ..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        fresh();
        test::write_text_records("atmod", kPreparedBenzene);
        EXPECT_EQ(prepare(c.answers), c.status);
        EXPECT_TRUE(test::holds_line(screen(), c.line)) << test::joined(screen());
        EXPECT_EQ(test::disk_records("atmod"), kPreparedBenzene);
    }

    // H lists a file of up to 50 atoms, then asks again
    fresh();
    test::write_text_records("atmod", kPreparedBenzene);
    prepare("H\nQ\n");
    EXPECT_TRUE(test::holds_run(screen(), {" List ATMOD-file (may be edited later)", " C1       0.00000   1.39000   0.00000"}))
        << test::joined(screen());

    // one atom: refused before anything divides by the count
    fresh();
    test::write_text_records("atmod", {"ATMOD ONE CART", "ATOM  C1 1 2 3", "END"});
    EXPECT_EQ(prepare("Y\n"), kExitErrorStop);
    EXPECT_TRUE(test::holds_line(screen(), " Minimum 2 atoms for a search model"));
    EXPECT_TRUE(test::holds_line(screen(), " ERROR : .... Only one atom left!"));

    // a model that does not fit the file's fields: the error stop, the old file kept
    fresh();
    const Records big = {"ATMOD BIG MCELL 150 150 150 90 90 90", "ATOM  C1 0.9 0 0", "ATOM  C2 -0.9 0 0", "END"};
    test::write_text_records("atmod", big);
    EXPECT_EQ(prepare("Y\nN\n"), kExitErrorStop);
    EXPECT_TRUE(test::holds_line(screen(), " ERROR : Model coordinate too large for the ATMOD file"));
    EXPECT_EQ(test::disk_records("atmod"), big);
}

}  // namespace
}  // namespace tormex::search_model_preparation_test
