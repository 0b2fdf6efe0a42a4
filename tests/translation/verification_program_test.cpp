// The verification DUNSEL as a main program: the copy of the placed sets, the acceptance rules of
// their headers (Table 901-1), the bypass paths that hand the sets on unranked, the one fatal
// ending, the full tables, and the markers it leaves for the chain over candidate sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "translation/verification_program.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_support.hpp"
#include "dunsel_run_support.hpp"
#include "planted_road.hpp"

namespace tormex::verification_program_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::verification;

struct Atom {
    std::string name;
    float x, y, z;
};

// A small placed fragment of n atoms (at most 12) about (cx, cy, cz): a puckered ring of carbon
// atoms 1.4 A apart in the glucose cell.
std::vector<Atom> fragment(int n, float cx, float cy, float cz) {
    std::vector<Atom> a;
    for (int i = 0; i < n; ++i) {
        const double t = 6.283185307179586 * i / std::max(n, 1);
        a.push_back({"C" + std::to_string(i + 1), cx + static_cast<float>(0.13 * std::cos(t)),
                     cy + static_cast<float>(0.12 * std::sin(t)), cz + static_cast<float>(0.02 * ((i % 2) ? 1 : -1))});
    }
    return a;
}

// One set of attra as the translation search writes it: the header with MOD, OR, TR, R2, FOM and,
// when penalty >= 0, the collision tag; the atoms "ATOM  " A6, 2X, 3F9.5; END. Records go to the
// file without trailing blanks, as the file layer writes them.
std::string placed_set(int mod, int orn, int tr, float r2, int fom, int penalty, const std::vector<Atom>& atoms) {
    std::string t = "ATOMS TEST   < KIMBRA MOD=" + edit_I(mod, 4) + " OR=" + edit_I(orn, 3) + " TR=" + edit_I(tr, 3) +
                    " R2= " + edit_F(r2, 5, 3) + " FOM=" + edit_I(fom, 5) +
                    (penalty >= 0 ? " X= " + edit_A(std::to_string(penalty), 2) : std::string(6, ' '));
    t = rtrim(t) + "\n";
    t += "REMARK placed by the translation search\n";
    for (const Atom& a : atoms) {
        t += "ATOM  " + edit_A(a.name, 6) + "  " + edit_F(a.x, 9, 5) + edit_F(a.y, 9, 5) + edit_F(a.z, 9, 5) + "\n";
    }
    return t + "END\n";
}

struct Job {
    std::string attra;     // empty: no attra
    bool map = true;       // a map file fmap
    float level = 0.0f;    // a map of this value everywhere, where not 0; else a wave
    int32_t R2MIN = 250;   // KSTAT(15)
    int32_t FOLIM = 0;     // KSTAT(16)
    int32_t MORIE = 55;    // the limit of sets to expand on entry
    int runs = 1;          // runs of the program one after the other in the process, on the same input
    int driver_runs = 0;   // further runs through the program's own entry DUNSEL, as the queue calls it
};

struct Done {
    RunResult run;
    std::string attra, atoms, atvec;
    bool atoms_there = false, atvec_there = false, atomk_there = false;
    Lines queue;
    bool verified_waiting = false;  // the verified models wait on the road for their chain
    int32_t MORIE = 0, FOLIM = 0;
    ConvarRecord CONVAR;  // its model table IFOMX
    std::vector<std::string> atoms_of_run;  // ATOMS after each run
};

// DUNSEL from the queue "DUNSEL QMMAIN STOP" on the crystal data of glucose (P 21/c) with the
// Patterson constants of an earlier option-4 pass.
Done run_dunsel(const Job& job) {
    test::TempWorkDir dir;
    Done d;
    d.run = run_with_crystal(Crystal{}, [&] {
        for (int k = 0; k < job.runs + job.driver_runs; ++k) {
            if (!job.attra.empty()) test::write_file("attra", job.attra);
            if (job.map) {
                map_file(20, 22, 24, [&](int x, int y, int z) {
                    if (job.level != 0.0f) return job.level;
                    return static_cast<float>(
                        std::lround(300.0 * std::cos(6.283185307179586 * (x / 20.0 + 2 * z / 24.0)) *
                                    std::cos(6.283185307179586 * y / 22.0)));
                });
            }
            test::write_file("qmsyst", "DUNSEL\nQMMAIN\nSTOP\n");
            SINGP.ORIGIN = 600.0f;
            SINGP.PATP = {0.92f, 0.74f, 0.52f, 0.32f, 0.17f, 0.08f, 0.035f, 0.012f};
            SYSTA.kstat(StatusWord::IR2MIN) = job.R2MIN;
            SYSTA.kstat(StatusWord::IFOMAX) = job.FOLIM;
            test::plant_fragment_sets(job.MORIE);
            test::plant_orientation_set(3);
            if (k < job.runs) {
                // the program's run on a run object of the test's, so that its model table can be read after
                verify_placements(new_dunsel_run());
            } else {
                DUNSEL();
            }
            d.atoms_of_run.push_back(test::file_bytes("atoms"));
        }
    });
    // what the run left in the process records, also after an error stop
    d.verified_waiting = road().verified_models_waiting();
    d.MORIE = road().fragment().sets;
    d.FOLIM = SYSTA.kstat(StatusWord::IFOMAX);
    d.CONVAR = dunsel_run().scoring.CONVAR;
    d.attra = test::file_bytes("attra");
    d.atoms_there = test::file_exists("atoms");
    d.atvec_there = test::file_exists("atvec");
    d.atomk_there = test::file_exists("atomk");
    d.atoms = test::file_bytes("atoms");
    d.atvec = test::file_bytes("atvec");
    if (test::file_exists("qmsyst")) d.queue = test::read_lines("qmsyst");
    return d;
}

// The bypass left the sets of attra, in their order, in both files, and the chain its markers.
void expect_bypass(const Done& d, const char* what) {
    EXPECT_EQ(d.run.status, 0) << what << "\n" << joined(d.run.console);
    EXPECT_TRUE(has(d.run.lis1, " File ATTRA copied to ATVEC and ATOMS")) << what;
    EXPECT_FALSE(d.attra.empty()) << what;
    EXPECT_EQ(d.atoms, d.attra) << what;
    EXPECT_EQ(d.atvec, d.attra) << what;
    EXPECT_EQ(d.MORIE, 20) << what;
    EXPECT_TRUE(d.verified_waiting) << what;
    EXPECT_FALSE(d.atomk_there) << what;
    EXPECT_EQ(d.queue, (Lines{"QMMAIN", "STOP"})) << what << ": the queue goes on";
}

std::string three_sets() {
    return placed_set(1, 1, 1, 0.25f, 400, -1, fragment(6, 0.2f, 0.3f, 0.1f)) +
           placed_set(1, 1, 2, 0.30f, 380, 5, fragment(6, 0.6f, 0.1f, 0.4f)) +
           placed_set(1, 2, 1, 0.35f, 360, -1, fragment(6, 0.4f, 0.7f, 0.3f)) + "FINISH\n";
}

TEST(VerificationProgram, NoMapBypasses) {
    Job job;
    job.attra = three_sets();
    job.map = false;
    job.FOLIM = 0;
    const Done d = run_dunsel(job);
    expect_bypass(d, "no map");
    EXPECT_TRUE(has(d.run.lis1, " Patterson file (FMAP, output ORIENT) not found:"));
    EXPECT_EQ(d.FOLIM, 0) << "the limit is not raised before the map is there";
    EXPECT_FALSE(holds(d.run.lis2, "Table 901-1"));
}

// Every set fails its header tests: none is scored, and each says why.
TEST(VerificationProgram, NoSetChosenBypasses) {
    struct Case {
        const char* what;
        int32_t FOLIM, FOLIM_after;
        std::string attra;
        Lines skips;
    };
    const Case cases[] = {
        {"below the lowest limit of 50", 0, 50,
         placed_set(1, 1, 1, 0.25f, 49, -1, fragment(4, 0.2f, 0.2f, 0.2f)) +
             placed_set(1, 1, 2, 0.919f, 900, -1, fragment(4, 0.3f, 0.2f, 0.2f)) + "FINISH\n",
         {" skip atoms set        MOD=   1 OR=  1 TR=  1 FOM=  49 below IFOLIM",
          " skip atoms set        MOD=   1 OR=  1 TR=  2 R2= 0.919 beyond the R2 window"}},
        {"below a limit of 75 left by the translation search", 75, 75,
         placed_set(2, 3, 4, 0.25f, 74, -1, fragment(4, 0.2f, 0.2f, 0.2f)) + "FINISH\n",
         {" skip atoms set        MOD=   2 OR=  3 TR=  4 FOM=  74 below IFOLIM"}},
    };
    for (const Case& c : cases) {
        Job job;
        job.attra = c.attra;
        job.FOLIM = c.FOLIM;
        const Done d = run_dunsel(job);
        expect_bypass(d, c.what);
        EXPECT_EQ(d.FOLIM, c.FOLIM_after) << c.what;
        EXPECT_TRUE(has(d.run.lis1, " Limit for acceptance of input sets: IFOLIM =" + edit_I(c.FOLIM_after, 4))) << c.what;
        EXPECT_TRUE(has(d.run.lis1, " R2MIN from KIMBRA:  R2KAP = 0.250")) << c.what;
        EXPECT_TRUE(has(d.run.lis1, " Nr of input models:   0")) << c.what;
        EXPECT_FALSE(holds(d.run.console, "completed")) << c.what;
        for (const std::string& s : c.skips) EXPECT_TRUE(has(d.run.lis2, s)) << c.what << ": " << s << "\n" << joined(d.run.lis2);
    }
}

// The second chosen set has 214 atoms: the bypass runs although the first was scored, and the
// scores are dropped with the scratch file.
TEST(VerificationProgram, OversizedModelBypasses) {
    std::vector<Atom> big;
    for (int i = 0; i < 214; ++i) {
        big.push_back({"C" + std::to_string(i + 1), 0.1f + 0.004f * static_cast<float>(i % 50),
                       0.2f + 0.02f * static_cast<float>(i / 50), 0.3f + 0.001f * static_cast<float>(i % 7)});
    }
    Job job;
    job.attra = placed_set(1, 1, 1, 0.25f, 400, -1, fragment(6, 0.2f, 0.3f, 0.1f)) +
                placed_set(1, 1, 2, 0.25f, 390, -1, big) +
                placed_set(1, 1, 3, 0.25f, 380, -1, fragment(6, 0.4f, 0.7f, 0.3f)) + "FINISH\n";
    const Done d = run_dunsel(job);
    expect_bypass(d, "214 atoms");
    EXPECT_TRUE(has(d.run.lis1, " Hold it ......."));
    EXPECT_TRUE(has(d.run.lis1, " DUNSEL is bypassed"));
    EXPECT_TRUE(has(d.run.lis2, "        set  1 [  1  1  1 ] R2= 0.250 FOM= 400 p?=  1000")) << joined(d.run.lis2);
    EXPECT_FALSE(holds(d.run.lis1, "Nr of input models"));
}

// The dispatcher runs DUNSEL from the queue through the program table and goes on to the end of
// the queue.
TEST(VerificationProgram, RunsFromTheQueue) {
    test::TempWorkDir dir;
    const RunResult r = run_with_crystal(Crystal{}, [&] {
        install_program_tables();
        write_file("attra", three_sets());
        write_file("qmsyst", "DUNSEL\nSTOP\n");
        test::plant_fragment_sets(55);
        run_queue();
    });
    EXPECT_EQ(r.status, 0) << joined(r.console);
    EXPECT_TRUE(has(r.lis1, " ============ Program DUNSEL")) << joined(r.lis1);
    EXPECT_TRUE(has(r.lis1, " File ATTRA copied to ATVEC and ATOMS"));
    EXPECT_EQ(file_bytes("atvec"), file_bytes("attra"));
    EXPECT_EQ(road().fragment().sets, 20);
    EXPECT_TRUE(road().verified_models_waiting());
}

TEST(VerificationProgram, MissingPlacedSets) {
    Job with_map;
    const Done fatal = run_dunsel(with_map);
    EXPECT_EQ(fatal.run.status, 1);
    EXPECT_TRUE(holds(fatal.run.console, "Error on file ATOMS")) << joined(fatal.run.console);
    EXPECT_FALSE(fatal.atoms_there);
    EXPECT_TRUE(fatal.verified_waiting);

    Job without_map;
    without_map.map = false;
    const Done quiet = run_dunsel(without_map);
    EXPECT_EQ(quiet.run.status, 0) << joined(quiet.run.console);
    EXPECT_FALSE(quiet.atoms_there);
    EXPECT_FALSE(quiet.atvec_there);
    EXPECT_EQ(quiet.MORIE, 20);
    EXPECT_TRUE(quiet.verified_waiting);
}

// The acceptance rules on a window of R2 0.250 .. 0.925 and the limit 50: the half-of-the-best
// rule only after two chosen sets, the model table filled from the headers.
TEST(VerificationProgram, AcceptanceRulesAndTheModelTable) {
    Job job;
    job.attra = placed_set(3, 1, 1, 0.25f, 300, 5, fragment(6, 0.2f, 0.3f, 0.1f)) +
                placed_set(3, 1, 2, 0.919f, 990, -1, fragment(6, 0.2f, 0.3f, 0.1f)) +
                placed_set(3, 2, 1, 0.25f, 100, -1, fragment(6, 0.6f, 0.1f, 0.4f)) +
                placed_set(3, 2, 2, 0.25f, 140, -1, fragment(6, 0.4f, 0.7f, 0.3f)) +
                placed_set(3, 2, 3, 0.50f, 189, -1, fragment(5, 0.3f, 0.5f, 0.7f)) +
                // five numbers only: no collision penalty
                "ATOMS TEST   < KIMBRA MOD=   4 OR=  5 TR=  6 R2= 0.250 FOM=  150\n" +
                "ATOM  C1      0.10000  0.20000  0.30000\nATOM  O2      0.12000  0.31000  0.30000\nEND\n" +
                placed_set(3, 3, 1, 0.25f, 200, -1, fragment(6, 0.7f, 0.6f, 0.8f)) + "FINISH\n";
    const Done d = run_dunsel(job);
    ASSERT_EQ(d.run.status, 0) << joined(d.run.console);
    EXPECT_TRUE(has(d.run.lis2, " skip atoms set        MOD=   3 OR=  1 TR=  2 R2= 0.919 beyond the R2 window"));
    EXPECT_TRUE(has(d.run.lis2, " skip atoms set        MOD=   3 OR=  2 TR=  2 FOM=140")) << joined(d.run.lis2);
    EXPECT_TRUE(has(d.run.lis2, " input: set  1 [  3  1  1 ] R2= 0.250 FOM= 300"));
    EXPECT_TRUE(has(d.run.lis2, " input: set  2 [  3  2  1 ] R2= 0.250 FOM= 100"));
    // R2 0.5: Q2 = (0.925 - 0.5) / 0.675, FOM 189 x sqrt(Q2) = 149.97, chosen at 150
    EXPECT_TRUE(has(d.run.lis2, " input: set  3 [  3  2  3 ] R2= 0.500 FOM= 150"));
    EXPECT_TRUE(has(d.run.lis2, " input: set  4 [  4  5  6 ] R2= 0.250 FOM= 150"));
    EXPECT_TRUE(has(d.run.lis2, " input: set  5 [  3  3  1 ] R2= 0.250 FOM= 200"));
    EXPECT_TRUE(has(d.run.lis1, " Nr of input models:   5"));
    // rows: IFOM, penalty, R2 x 1000, MOD, OR, TR, atomic-number sum over the first x 1000
    const int32_t want[5][7] = {{300, 5, 250, 3, 1, 1, 1000},
                                {100, 0, 250, 3, 2, 1, 1000},
                                {150, 0, 500, 3, 2, 3, 833},
                                {150, 0, 250, 4, 5, 6, 389},
                                {200, 0, 250, 3, 3, 1, 1000}};
    for (int m = 1; m <= 5; ++m)
        for (int row = 1; row <= 7; ++row) EXPECT_EQ(d.CONVAR.IFOMX(row, m), want[m - 1][row - 1]) << "row " << row << " model " << m;
    // the evaluation announces the models 1, 2 and 4; the main program the last one
    EXPECT_TRUE(has(d.run.console, " DUNSEL on atom set ..=  4 completed")) << joined(d.run.console);
    EXPECT_TRUE(has(d.run.console, " DUNSEL on atom set ..=  5 completed")) << joined(d.run.console);
    EXPECT_FALSE(holds(d.run.console, "set ..=  3 completed"));
    EXPECT_TRUE(d.verified_waiting);
    EXPECT_EQ(d.FOLIM, 50);
    EXPECT_TRUE(d.atvec_there);
    EXPECT_FALSE(d.atomk_there);
    EXPECT_FALSE(holds(d.run.lis1, "File ATTRA copied"));
    EXPECT_TRUE(has(d.run.lis1, " MISUMZ, MASUMZ, SUMZQX =    14    36 0.190")) << joined(d.run.lis1);
    EXPECT_EQ(d.queue, (Lines{"QMMAIN", "STOP"}));
}

// Search models of different size: the combined figure of each carries its atomic-number sum as a
// share of the first model's, q. A model of three carbons reads the flat map better than one of
// six (its F_D is about four times as high), but with q = 0.5 and a lower F_K it ranks below the
// larger: CFOM 10 x 0.82 x 0.3 x 0.5 = 1.23 against 10 x 0.21 x 0.9 = 1.89; counted as large as the
// first, it would rank first with 2.45.
TEST(VerificationProgram, ModelsOfDifferentSizeRankWithTheirShareOfTheAtomicNumberSum) {
    Job job;
    job.level = 200.0f;
    job.attra = placed_set(1, 1, 1, 0.25f, 900, -1, fragment(6, 0.2f, 0.3f, 0.1f)) +
                placed_set(1, 2, 1, 0.25f, 300, -1, fragment(3, 0.6f, 0.1f, 0.4f)) + "FINISH\n";
    const Done d = run_dunsel(job);
    ASSERT_EQ(d.run.status, 0) << joined(d.run.console);
    EXPECT_EQ(d.CONVAR.ifomx(ModelRow::SUMZ, 1), 1000);
    EXPECT_EQ(d.CONVAR.ifomx(ModelRow::SUMZ, 2), 500) << "three carbons of six";
    // the ranked table: TV, MOD, OR, TR, CFOM, F_K, F_D, R2, ...
    struct Row {
        int TV = 0, MOD = 0, OR = 0, TR = 0;
        float CFOM = 0, FK = 0, FD = 0;
    };
    std::vector<Row> rows;
    auto at = std::find(d.run.lis2.begin(), d.run.lis2.end(), " Table 925-2");
    ASSERT_NE(at, d.run.lis2.end()) << joined(d.run.lis2);
    for (; at != d.run.lis2.end() && rows.size() < 2; ++at) {
        Row r;
        if (std::sscanf(at->c_str(), "%d %d %d %d %f %f %f", &r.TV, &r.MOD, &r.OR, &r.TR, &r.CFOM, &r.FK, &r.FD) == 7)
            rows.push_back(r);
    }
    ASSERT_EQ(rows.size(), 2u) << joined(d.run.lis2);
    EXPECT_EQ(rows[0].OR, 1) << "the six carbons first";
    EXPECT_EQ(rows[1].OR, 2);
    const float q[2] = {1.0f, 0.5f};
    for (const Row& r : rows) {
        SCOPED_TRACE("OR " + std::to_string(r.OR));
        EXPECT_FLOAT_EQ(r.FK, r.OR == 1 ? 0.9f : 0.3f);
        // the printed factors are rounded to 0.0005 each
        EXPECT_NEAR(r.CFOM, 10.0f * r.FD * r.FK * q[r.OR - 1], 0.01f);
    }
    EXPECT_GT(rows[1].FD, 3.0f * rows[0].FD) << "the three carbons read the map better";
}

// A run starts from nothing that an earlier run of the process left: the second of two runs on
// the same input in one process scores and ranks its sets as the first did, as a run in a fresh
// process would. (A search-vector selection kept from the last set of the run before would be
// taken over by a first set of the same layout, with the image-seeking size of a fresh run.) Two
// more runs go through the program's entry, as the queue of a chain calls it: the entry makes each
// run's own run object, so that the later of them ranks as the fresh one too.
TEST(VerificationProgram, ASecondRunInTheProcessRanksAsTheFirst) {
    Job job;
    job.runs = 2;
    job.driver_runs = 2;
    job.attra = placed_set(1, 1, 1, 0.25f, 300, -1, fragment(6, 0.2f, 0.3f, 0.1f)) +
                placed_set(1, 2, 1, 0.30f, 250, -1, fragment(6, 0.6f, 0.1f, 0.4f)) +
                placed_set(1, 3, 1, 0.35f, 200, -1, fragment(6, 0.3f, 0.7f, 0.8f)) + "FINISH\n";
    const Done d = run_dunsel(job);
    ASSERT_EQ(d.run.status, 0) << joined(d.run.console);
    ASSERT_EQ(d.atoms_of_run.size(), 4u);
    EXPECT_NE(d.atoms_of_run[0].find("< DUNSEL MOD="), std::string::npos) << "ranked, not bypassed";
    EXPECT_EQ(d.atoms_of_run[1], d.atoms_of_run[0]);
    EXPECT_EQ(d.atoms_of_run[2], d.atoms_of_run[0]) << "the first run through the program's entry";
    EXPECT_EQ(d.atoms_of_run[3], d.atoms_of_run[0]) << "the second run through the program's entry";
}

// A lowest R2 of 1 leaves no R2 window: every set keeps its figure of merit instead of a
// division by the empty window.
TEST(VerificationProgram, NoR2WindowKeepsTheFigureOfMerit) {
    Job job;
    job.R2MIN = 1000;
    job.attra = placed_set(1, 1, 1, 0.999f, 400, -1, fragment(6, 0.2f, 0.3f, 0.1f)) +
                placed_set(1, 1, 2, 1.2f, 49, -1, fragment(6, 0.6f, 0.1f, 0.4f)) + "FINISH\n";
    const Done d = run_dunsel(job);
    ASSERT_EQ(d.run.status, 0) << joined(d.run.console);
    EXPECT_TRUE(has(d.run.lis1, " R2MIN from KIMBRA:  R2KAP = 1.000"));
    EXPECT_TRUE(has(d.run.lis1, " No R2 window above R2KAP: the R2 factor Q2 is 1 for every set"));
    EXPECT_TRUE(has(d.run.lis2, " input: set  1 [  1  1  1 ] R2= 0.999 FOM= 400")) << joined(d.run.lis2);
    EXPECT_TRUE(has(d.run.lis2, " skip atoms set        MOD=   1 OR=  1 TR=  2 FOM=  49 below IFOLIM"));
    EXPECT_TRUE(has(d.run.lis1, " Nr of input models:   1"));
    EXPECT_EQ(d.CONVAR.ifomx(ModelRow::IFOM, 1), 400);
}

// At most 197 sets are scored; a further set is named in the listing and not verified.
TEST(VerificationProgram, FullTables) {
    for (const int sets : {197, 198}) {
        std::string attra;
        for (int i = 0; i < sets; ++i) {
            attra += placed_set(1, 1 + i / 50, 1 + i % 50, 0.25f, 400 - i, -1,
                                fragment(3, 0.1f + 0.004f * static_cast<float>(i), 0.3f, 0.2f));
        }
        Job job;
        job.attra = attra + "FINISH\n";
        const Done d = run_dunsel(job);
        ASSERT_EQ(d.run.status, 0) << sets << "\n" << joined(d.run.console);
        EXPECT_TRUE(has(d.run.console, " DUNSEL on last  set ..=197 completed")) << sets;
        EXPECT_TRUE(has(d.run.lis1, " Nr of input models: 197")) << sets;
        EXPECT_EQ(holds(d.run.lis1, " Remaining atoms sets on input ATOMS file ignored"), sets == 198) << sets;
        if (sets == 198) {
            EXPECT_TRUE(has(d.run.lis1, " Sets not verified:    1"));
        }
    }
}

}  // namespace
}  // namespace tormex::verification_program_test
