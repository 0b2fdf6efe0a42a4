// The search for a centre of symmetry of the partial structure in the atom file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/centre_search.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "run_fixture.hpp"
#include "test_support.hpp"

namespace tormex::centre_search_test {
namespace {

using Records = std::vector<std::string>;

struct Search {
    int status = 0;
    int32_t KEY = 0;
    FArray<float, 3> CENTER;
    std::string console;
    Records lis2;

    bool wrote(const std::string& line) const { return test::count_of(lis2, line) > 0; }
};

class CentreSearch : public ::testing::Test {
protected:
    void SetUp() override {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        SYSTB.CCODE = "TEST12";
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        test::set_cell(10, 10, 10, 90, 90, 90);
        test::set_group({"x,y,z"}, 1, 1);
        DIFTA.IICENT = 1;
    }

    // Runs the search over the atoms (none: no atom file), KEY given.
    Search run(const Records& atoms, int32_t key = 0) {
        if (!atoms.empty()) {
            Records file = {"ATOMS TEST12"};
            file.insert(file.end(), atoms.begin(), atoms.end());
            file.push_back("END");
            test::write_records("atoms", file);
        }
        // each run starts from a fresh process with the crystal data and switches set so far
        const CrysaRecord crysa = CRYSA;
        const int32_t IICENT = test::gelmor_run().DIFTA.IICENT;
        const bool expand = SYSTC.on(RunSwitch::EXPAND);
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        CRYSA = crysa;
        DIFTA.IICENT = IICENT;
        SYSTC.set(RunSwitch::EXPAND, expand);
        SYSTB.CCODE = "TEST12";
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        Search s;
        s.KEY = key;
        test::ScriptedConsole console;
        s.status = run_program([&] {
            WR24();  // the spool's first call opens the listings as scratch units
            int32_t KINQ = 0;
            FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
            FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
            GelmorRun& run = test::gelmor_run();
            read_process_records(run);
            LOCCEN(DIFTA, run.settings, CRYSA, run.atoms, s.KEY, s.CENTER);
            WR24();
        });
        s.console = console.output();
        s.lis2 = test::file_records("lis2");
        return s;
    }

    test::TempWorkDir dir;
};

TEST_F(CentreSearch, CentresOfSmallModels) {
    struct Case {
        const char* what;
        Records atoms;
        std::vector<std::string> group;
        bool found;
        float centre[3];
    };
    const Case cases[] = {
        // one atom lies on its own centre; 0.4 + 0.4 = 0.8 is brought to -0.2
        {"one atom", {"ATOM C1 0.4 0.1 0.2"}, {"x,y,z"}, true, {-0.1f, 0.1f, 0.2f}},
        // trial 1 (the atom itself) fails, trial 2 pairs the two
        {"a pair", {"ATOM C1 0.1 0.2 0.3", "ATOM C2 -0.1 -0.2 -0.3"}, {"x,y,z"}, true, {0.0f, 0.0f, 0.0f}},
        // carbon pairs with oxygen (atomic numbers within 2), not with fluorine
        {"C and O", {"ATOM C1 0.1 0.2 0.3", "ATOM O1 0.3 0.4 0.1"}, {"x,y,z"}, true, {0.2f, 0.3f, 0.2f}},
        {"C and F", {"ATOM C1 0.1 0.2 0.3", "ATOM F1 0.3 0.4 0.1"}, {"x,y,z"}, false, {}},
        // three atoms in a row with the middle one on the centre
        {"a row",
         {"ATOM C1 0.1 0.1 0.1", "ATOM N1 0.2 0.2 0.2", "ATOM O1 0.3 0.3 0.3"},
         {"x,y,z"},
         true,
         {0.2f, 0.2f, 0.2f}},
        // a third atom off the line defeats every trial
        {"a triangle",
         {"ATOM C1 0.1 0.1 0.1", "ATOM C2 0.3 0.1 0.1", "ATOM C3 0.2 0.3 0.1"},
         {"x,y,z"},
         false,
         {}},
        // P 21: an atom and its screw image are related by a centre at (0, y + 1/4, 0)
        {"P 21", {"ATOM C1 0.1 0.2 0.3"}, {"x,y,z", "-x,y+1/2,-z"}, true, {0.0f, -0.05f, 0.0f}},
    };
    for (const Case& c : cases) {
        test::set_group(c.group, 1, 1);
        const Search s = run(c.atoms);
        ASSERT_EQ(s.status, 0) << c.what << s.console;
        EXPECT_EQ(s.KEY, c.found ? 1 : 0) << c.what;
        EXPECT_EQ(s.wrote(" No center of symmetry found"), !c.found) << c.what;
        if (!c.found) continue;
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(s.CENTER(i), c.centre[i - 1], 1e-5) << c.what << " " << i;
        EXPECT_TRUE(s.wrote(" Center of symmetry found at " + edit_F(s.CENTER(1), 7, 4) + edit_F(s.CENTER(2), 7, 4) +
                            edit_F(s.CENTER(3), 7, 4)))
            << c.what;
    }
}

// Positions match within 0.2 Angstrom along each axis, also across a cell edge.
TEST_F(CentreSearch, MatchWithinTheLimitAlsoAcrossTheCellEdge) {
    // centre 0 from the atom at the origin; x = 0.495 lies 0.05 A from the centre at 0.5, its
    // image -0.495 differs from it by 0.99
    EXPECT_EQ(run({"ATOM C0 0 0 0", "ATOM C1 0.495 0 0", "ATOM C2 0 0.3 0", "ATOM C3 0 -0.3 0"}).KEY, 1);
    EXPECT_EQ(run({"ATOM C0 0 0 0", "ATOM C1 0.4 0 0", "ATOM C2 0 0.3 0", "ATOM C3 0 -0.3 0"}).KEY, 0);
    // an image 0.1 A from its partner pairs, 0.3 A does not
    EXPECT_EQ(run({"ATOM C0 0 0 0", "ATOM C1 0.1 0.1 0.1", "ATOM C2 -0.11 -0.1 -0.1"}).KEY, 1);
    EXPECT_EQ(run({"ATOM C0 0 0 0", "ATOM C1 0.1 0.1 0.1", "ATOM C2 -0.13 -0.1 -0.1"}).KEY, 0);
}

TEST_F(CentreSearch, NothingIsReadWhenACentreIsKnownOrTheGroupIsCentrosymmetric) {
    // no atom file: a search would stop the run
    const Search known = run({}, 1);
    EXPECT_EQ(known.status, 0) << known.console;
    EXPECT_EQ(known.KEY, 1);
    EXPECT_FALSE(known.wrote(" Search for LOCCEN (symm.center in model struct.?))"));
    test::gelmor_run().DIFTA.IICENT = 2;
    const Search centric = run({}, 0);
    EXPECT_EQ(centric.status, 0);
    EXPECT_EQ(centric.KEY, 0);
    test::gelmor_run().DIFTA.IICENT = 1;
    const Search missing = run({}, 0);
    EXPECT_EQ(missing.status, kExitErrorStop);
    EXPECT_NE(missing.console.find("No ATOMS file found"), std::string::npos) << missing.console;
}

TEST_F(CentreSearch, P1DataUseTheFirstOperatorOnly) {
    test::set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    SYSTC.set(RunSwitch::EXPAND, true);
    // in P1 one atom lies on its own centre; with the screw image it would be found in trial 2
    const Search s = run({"ATOM C1 0.1 0.2 0.3"});
    EXPECT_TRUE(s.wrote(" Search for LOCCEN in triclinic symmetry:"));
    EXPECT_TRUE(s.wrote(" Results correct only after execution of program EXPAND"));
    EXPECT_EQ(s.KEY, 1);
    EXPECT_NEAR(s.CENTER(1), 0.1f, 1e-6);
    SYSTC.set(RunSwitch::EXPAND, false);
    test::set_group({"x,y,z"}, 1, 1);
    EXPECT_TRUE(run({"ATOM C1 0.1 0.2 0.3"}).wrote(" Search for LOCCEN (symm.center in model struct.?))"));
}

TEST_F(CentreSearch, FourHundredPositionsAreSearchedNotMore) {
    // 100 atoms and their images through (0, 0, 0), in an I lattice: 2 x 200 = 400 positions
    test::set_group({"x,y,z"}, 1, 5);
    Records atoms;
    for (int n = 0; n < 100; ++n) {
        const std::string x = std::to_string(0.03 + 0.04 * (n % 10));
        const std::string y = std::to_string(0.03 + 0.04 * (n / 10));
        atoms.push_back("ATOM C" + std::to_string(n + 1) + " " + x + " " + y + " 0.1");
        atoms.push_back("ATOM C" + std::to_string(n + 101) + " -" + x + " -" + y + " -0.1");
    }
    const Search s400 = run(atoms);
    EXPECT_EQ(s400.KEY, 1) << s400.console;
    atoms.push_back("ATOM C201 0.3 0.3 0.3");  // 402 positions
    const Search s402 = run(atoms);
    EXPECT_EQ(s402.KEY, 0);
    EXPECT_TRUE(test::has_run(s402.lis2, {" No search for LOCCEN: too many atoms in the unit cell",
                                          " Allowed: maximum 400 , input (symmetry inluded):  402",
                                          " If enantiomorph problem: do supply a LOCCEN card"}));
}

}  // namespace
}  // namespace tormex::centre_search_test
