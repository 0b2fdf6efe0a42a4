// The set-up of a verification run: the Patterson-symmetry code from the Laue class, the DUNSEL
// block of the control data (no keywords of its own), and the run constants with their lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "runtime/registers.hpp"
#include "translation/verification_control.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::verification_control_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::verification;

TEST(VerificationControl, SymmetryCodeFromTheLaueClass) {
    struct Row {
        int32_t ILAUE, IUNIQ, KLAUE;
    };
    const Row rows[] = {
        {1, 0, 1},                                       // -1
        {2, 3, 4}, {2, 2, 2}, {2, 1, 1},                 // 2/m, unique axis c, b, a (a: the centre alone)
        {3, 0, 3}, {4, 3, 4}, {5, 3, 3},                 // mmm, 4/m, 4/mmm
        {6, 0, 1}, {7, 0, 1}, {8, 3, 1}, {9, 3, 1}, {10, 3, 1},  // the trigonal classes
        {11, 3, 4}, {12, 3, 4}, {13, 0, 3}, {14, 0, 3},  // 6/m, 6/mmm, m-3, m-3m
        {0, 0, 1}, {15, 0, 1},                           // no class
    };
    for (const Row& r : rows) {
        EXPECT_EQ(verification_symmetry_code(r.ILAUE, r.IUNIQ), r.KLAUE) << "ILAUE " << r.ILAUE << " IUNIQ " << r.IUNIQ;
    }
}

// PRETRA and the crystal data behind it, as the entry runs them: KLAUE from the crystal data and
// MSUM 200, whatever conda holds.
struct PretraCase {
    const char* what;
    Crystal crystal;
    bool conda;
    std::vector<Lines> blocks;
    int32_t KLAUE;
};

TEST(VerificationControl, PretraTakesItsBlockAndTheCrystalData) {
    Crystal monoclinic_c;
    monoclinic_c.cell = "10.1 11.2 12.3 90 90 101.5";
    monoclinic_c.spgr = "P 1 1 21/B";
    const PretraCase cases[] = {
        {"no conda", Crystal{}, false, {}, 2},
        {"conda without a DUNSEL block", Crystal{}, true, {{"PROGRAM QMMAIN", "OPTION 1"}}, 2},
        {"the road's block", Crystal{}, true, {{"PROGRAM DUNSEL NOREF"}, {"PROGRAM QMMAIN", "OPTION 1"}}, 2},
        {"a DUNSEL card is read and ignored", Crystal{}, true, {{"PROGRAM DUNSEL", "DUNSEL 5"}}, 2},
        {"unique axis c", monoclinic_c, false, {}, 4},
    };
    for (const PretraCase& c : cases) {
        test::TempWorkDir dir;
        int32_t KLAUE = 0, MSUM = 0;
        const RunResult r = run_with_crystal(c.crystal, [&] {
            if (c.conda) conda_file(c.blocks);
            read_process_records(dunsel_run());
            dunsel_run().scoring.IMSEFU.MSUM = 7;
            PRETRA(dunsel_run().settings, dunsel_run().scoring.IMSEFU);
            // the crystal data behind the control data, as the entry loads them
            const CrysaRecord crystal = read_crystal_data(dunsel_run().settings.units.crystal_data);
            KLAUE = verification_symmetry_code(crystal.ILAUE, crystal.IUNIQ);
            MSUM = dunsel_run().scoring.IMSEFU.MSUM;
        });
        EXPECT_EQ(r.status, 0) << c.what << "\n" << joined(r.console);
        EXPECT_EQ(KLAUE, c.KLAUE) << c.what;
        EXPECT_EQ(MSUM, 200) << c.what;
        if (c.conda && c.blocks.size() > 1) {
            // the DUNSEL block is gone, the blocks of the programs after it stay
            const Lines conda = test::read_lines("conda");
            EXPECT_FALSE(holds(conda, "DUNSEL")) << c.what;
            EXPECT_TRUE(holds(conda, "PROGRAM QMMAIN")) << c.what;
        }
    }
}

TEST(VerificationControl, AnotherCardInTheBlockEndsTheRun) {
    test::TempWorkDir dir;
    bool returned = false;
    const RunResult r = run_with_crystal(Crystal{}, [&] {
        conda_file({{"PROGRAM DUNSEL", "VMAX 5.0"}});
        read_process_records(dunsel_run());
        PRETRA(dunsel_run().settings, dunsel_run().scoring.IMSEFU);
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(holds(r.lis1, "Unidentified control card")) << joined(r.lis1);
}

TEST(VerificationControl, ContraSetsTheConstantsAndExplainsThem) {
    test::TempWorkDir dir;
    float SCADEK = 0, VMIN = 0, VMAX = 0, FRACM = 0;
    const RunResult r = run_with_crystal(Crystal{}, [&] {
        dunsel_run().scoring.CONVAR.VMAX = -99.0f;  // a window lowered by an earlier run starts again at 10
        CONTRA(dunsel_run().map, dunsel_run().scoring.CONVAR);
        SCADEK = dunsel_run().map.SCADEK;
        VMIN = dunsel_run().scoring.CONVAR.VMIN;
        VMAX = dunsel_run().scoring.CONVAR.VMAX;
        FRACM = dunsel_run().scoring.CONVAR.FRACM;
    });
    EXPECT_EQ(SCADEK, 0.2f);
    EXPECT_EQ(VMIN, 0.7f);
    EXPECT_EQ(VMAX, 10.0f);
    EXPECT_EQ(FRACM, 0.3f);
    const Lines expected = {
        " DUNSEL calculates AMINM for all input models,",
        " AMINM = maximum of image seeking function (ISFT)",
        "",
        " Values and effects of control variables:",
        "",
        " Intra-model vectors with length > than VMAX = 10.0",
        " do not contribute to ISFT. Minimum length is VMIN =  0.7",
        " Fraction of search-vectors which contributes    to minM is 0.30",
    };
    const long at = position(r.lis2, expected[0]);
    ASSERT_GE(at, 0) << joined(r.lis2);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_LT(at + static_cast<long>(i), static_cast<long>(r.lis2.size()));
        EXPECT_EQ(rtrim(r.lis2[static_cast<std::size_t>(at) + i]), expected[i]) << i;
    }
}

}  // namespace
}  // namespace tormex::verification_control_test
