// The evaluation of one placed model: its set with the remark of its scores in ATOMK, the
// combined figure of merit, the counts behind the three further image-seeking values, the progress
// on the screen, and the models that cannot be evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "kernel/atom_list.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "translation/image_seeking_function.hpp"
#include "translation/model_evaluation.hpp"
#include "translation/verification_records.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::model_evaluation_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;

struct Atom {
    const char* name;
    float x, y, z;  // fractional, in the cell
    int32_t Z;
};

// A run set up as the main program leaves it before the first model: constants, the profile, the
// scratch file ATOMK open, the compound code.
void run_constants() {
    SYSTB.CCODE = "TEST";
    dunsel_run().scoring.CONVAR.VMAX = 10.0f;
    dunsel_run().scoring.CONVAR.VMIN = 0.7f;
    dunsel_run().scoring.CONVAR.FRACM = 0.3f;
    dunsel_run().scoring.IMSEFU.MSUM = 200;
    linear_profile(0.02f, 0.48f);
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kScoredSets), "ATOMK", Form::Formatted, Access::Scratch, KINQ);
}

// Model m from fractional positions, as the model input hands it over (Cartesian about the
// centroid, the negative centroid), with its table column; returns NOMODL and LLMOD after REFMOD.
std::pair<int32_t, int32_t> evaluate(int32_t m, const std::vector<Atom>& atoms, int32_t IFOM = 500, int32_t SUMZ = 1000,
                                     int32_t MOD = 1, int32_t OR = 2, int32_t TR = 3) {
    const int32_t n = static_cast<int32_t>(atoms.size());
    XDATX.NAT = n;
    Vec3f centroid;
    for (const Atom& a : atoms) {
        centroid(1) += a.x;
        centroid(2) += a.y;
        centroid(3) += a.z;
    }
    for (int i = 1; i <= 3; ++i) centroid(i) = centroid(i) / static_cast<float>(n);
    FArray<float, 3, MAXAA> CARXIN;
    for (int32_t N = 1; N <= n; ++N) {
        const Atom& a = atoms[static_cast<size_t>(N - 1)];
        const Vec3f rel = {a.x - centroid(1), a.y - centroid(2), a.z - centroid(3)};
        for (int i = 1; i <= 3; ++i) {
            float c = 0.0f;
            for (int k = 1; k <= 3; ++k) c += CRYSA.FRAC2C(i, k) * rel(k);
            CARXIN(i, N) = c;
        }
        dunsel_run().scoring.CARATP.IZATOM(N) = a.Z;
        ATNAMA.ATNAME(N) = a.name;
    }
    const Vec3f XYZTN = {-centroid(1), -centroid(2), -centroid(3)};
    ConvarRecord& C = dunsel_run().scoring.CONVAR;
    C.ifomx(ModelRow::IFOM, m) = IFOM;
    C.ifomx(ModelRow::SUMZ, m) = SUMZ;
    C.ifomx(ModelRow::MOD, m) = MOD;
    C.ifomx(ModelRow::OR, m) = OR;
    C.ifomx(ModelRow::TR, m) = TR;
    int32_t NOMODL = m, LLMOD = -5;
    read_process_records(dunsel_run());
    DunselRun& run = dunsel_run();
    LLMOD = REFMOD(ModelEvaluationInputs{run.settings, CRYSA, run.stored_map}, run.atoms, run.scoring, NOMODL,
                   std::as_const(CARXIN), XYZTN);
    return {NOMODL, LLMOD};
}

std::vector<std::string> atomk() { return unit_lines(SYSTA.IFILE(unit::kScoredSets)); }

// Two carbon atoms 2 A apart along a in P1, a cell of 8 A and a map that is 9 everywhere: one
// search vector of weight 36, F_D = 9 / 36 = 0.25, and with F_K 0.5 and q 1, CFOM = 1.25.
const std::vector<Atom> kTwoCarbons = {{"C1", 0.25f, 0.25f, 0.25f, 6}, {"C2", 0.5f, 0.25f, 0.25f, 6}};
void two_carbon_crystal() {
    p1();
    cubic_cell(8.0);
    stored_map(8, [](int, int, int) { return 891; });
}

TEST(ModelEvaluation, ScoredSetInAtomk) {
    FreshRun run;
    two_carbon_crystal();
    run_constants();
    const auto [NOMODL, LLMOD] = evaluate(7, kTwoCarbons);
    EXPECT_EQ(NOMODL, 7);
    EXPECT_EQ(LLMOD, 0);
    EXPECT_FLOAT_EQ(dunsel_run().scoring.IMSEFU.CFOM, 1.25f);
    EXPECT_FLOAT_EQ(dunsel_run().scoring.scored.CFOM(7), 1.25f);
    const std::vector<std::string> expected = {
        "ATOMS     TEST",
        // F_D; the 20 % and 30 % counts of one search vector round to 0 (value 0), the 50 % to 1
        "REMARK    7  1.250  0.00  0.00   1   1  1 0.250 0.000 0.000 0.250 0.500",
        "ATOM  C1       0.25000   0.25000   0.25000",
        "ATOM  C2       0.50000   0.25000   0.25000",
        "END",
        "",
    };
    EXPECT_EQ(atomk(), expected);
    const std::string remark = atomk()[1];
    EXPECT_EQ(remark.substr(0, 7), "REMARK ");
    EXPECT_EQ(remark.substr(7, 4), "   7");
    EXPECT_EQ(remark.substr(11, 7), "  1.250");
    EXPECT_EQ(remark.substr(18, 6), "  0.00");
    EXPECT_EQ(remark.substr(24, 6), "  0.00");
    EXPECT_TRUE(has(run.lines(unit::kLis2), " temp   7 fom   = 1  *5   *sumzq 1.250 0.250 0.500 1.000"));
}

// CFOM carries the model's atomic-number sum as a share of the run's first model, q = SUMZ / 1000:
// of two models that fit the map alike, the smaller ranks lower. The two carbons give F_D 0.25 and
// F_K 0.5, so CFOM = 10 x 0.25 x 0.5 x q = 1.25 q.
TEST(ModelEvaluation, CombinedFigureCarriesTheShareOfTheAtomicNumberSum) {
    struct Case {
        int32_t SUMZ;
        float CFOM;
        const char* line;  // the auxiliary listing's line of the model
    };
    const Case cases[] = {
        {1000, 1.25f, " temp   1 fom   = 1  *5   *sumzq 1.250 0.250 0.500 1.000"},
        {500, 0.625f, " temp   1 fom   = 1  *5   *sumzq 0.625 0.250 0.500 0.500"},
        {389, 0.48625f, " temp   1 fom   = 1  *5   *sumzq 0.486 0.250 0.500 0.389"},
        {1500, 1.875f, " temp   1 fom   = 1  *5   *sumzq 1.875 0.250 0.500 1.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.SUMZ);
        FreshRun run;
        two_carbon_crystal();
        run_constants();
        ASSERT_EQ(evaluate(1, kTwoCarbons, 500, c.SUMZ).first, 1);
        EXPECT_NEAR(dunsel_run().scoring.scored.CFOM(1), c.CFOM, 1e-6f);
        EXPECT_NEAR(dunsel_run().scoring.IMSEFU.CFOM, c.CFOM, 1e-6f);
        EXPECT_EQ(atomk()[1].substr(11, 7), edit_F(c.CFOM, 7, 3)) << "the remark's CFOM";
        EXPECT_TRUE(has(run.lines(unit::kLis2), c.line)) << joined(run.lines(unit::kLis2));
    }
}

// Model 1 of a run and then every model on the thinning schedule are announced on the screen.
TEST(ModelEvaluation, ProgressSchedule) {
    FreshRun run;
    ScriptedConsole console;
    two_carbon_crystal();
    run_constants();
    std::vector<int32_t> shown;
    for (int32_t m = 1; m <= MMODH; ++m) {
        const auto [NOMODL, LLMOD] = evaluate(m, kTwoCarbons);
        ASSERT_EQ(NOMODL, m);
        if (LLMOD != 0) {
            EXPECT_EQ(LLMOD, m);
            shown.push_back(m);
        }
    }
    const std::vector<int32_t> schedule = {1, 2, 4, 8, 16, 32, 50, 75, 100, 125, 150, 175, 197};
    EXPECT_EQ(shown, schedule);
    WR24();
    const std::vector<std::string> screen = console.lines();
    EXPECT_EQ(count_holding(screen, " completed"), static_cast<long>(schedule.size()));
    EXPECT_TRUE(has(screen, " DUNSEL on atom set ..=  1 completed")) << joined(screen);
    EXPECT_TRUE(has(screen, " DUNSEL on atom set ..=197 completed")) << joined(screen);
    // A new run starts the schedule again with its model 1.
    EXPECT_EQ(evaluate(1, kTwoCarbons).second, 1);
    EXPECT_EQ(evaluate(2, kTwoCarbons).second, 2);
    EXPECT_EQ(evaluate(3, kTwoCarbons).second, 0);
}

// The three further values take 20, 30 and 50 % of the search vectors, the nearest count (halves
// up), at most 200; the count behind F_D is MSUM NSMAX, at most 200.
TEST(ModelEvaluation, CountsOfTheFurtherValues) {
    struct Case {
        const char* what;
        void (*group)();
        std::vector<Atom> atoms;
        int32_t NVV;
        int32_t counts[3];
        int32_t MALL;
    };
    // Eight carbon atoms on a line 1.7 A apart: the pairs six steps and more apart are longer than
    // 10 A, so 25 intramolecular vectors stay: 5, 7.5 and 12.5 vectors.
    std::vector<Atom> line;
    for (int i = 0; i < 8; ++i) line.push_back({"C", 0.1f + 0.0425f * i, 0.3f, 0.2f, 6});
    // Thirty atoms in Pbca: every operation keeps 100 search vectors, 800 in all.
    std::vector<Atom> blob;
    std::mt19937 rng(30);
    std::uniform_real_distribution<float> u(0.0f, 0.25f);
    for (int i = 0; i < 30; ++i) blob.push_back({"C", 0.3f + u(rng), 0.2f + u(rng), 0.4f + u(rng), i % 4 ? 6 : 8});
    const auto pbca = [] { set_group({"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2"}, 2, 1); };
    const Case cases[] = {
        {"halves round up", p1, line, 25, {5, 8, 13}, 7},
        {"at most 200", pbca, blob, 800, {160, 200, 200}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshRun run;
        c.group();
        set_cell(40.0, 40.0, 40.0, 90.0, 90.0, 90.0);
        std::mt19937 map_rng(7);
        std::uniform_int_distribution<int> code(500, 20000);
        stored_map(20, [&](int, int, int) { return code(map_rng); });
        run_constants();
        ASSERT_EQ(evaluate(1, c.atoms).first, 1);
        ASSERT_EQ(dunsel_run().scoring.VCTSET.NVV, c.NVV);
        const std::string remark = atomk()[1];
        EXPECT_EQ(remark.substr(38, 3), edit_I(c.MALL, 3)) << remark;
        float v = 0.0f;
        ISFT(c.MALL, dunsel_run().scoring.VCTSET.VECT, dunsel_run().scoring.VCTSET.NVV, v);
        EXPECT_EQ(remark.substr(41, 6), edit_F(v, 6, 3)) << "F_D";
        for (int k = 0; k < 3; ++k) {
            ISFT(c.counts[k], dunsel_run().scoring.VCTSET.VECT, dunsel_run().scoring.VCTSET.NVV, v);
            EXPECT_EQ(remark.substr(47 + 6 * k, 6), edit_F(v, 6, 3)) << "fraction " << k;
        }
    }
}

TEST(ModelEvaluation, ModelsThatAreRefused) {
    struct Case {
        const char* what;
        int32_t atoms;
        int32_t map_code;
        int32_t MOD;
        const char* line;
    };
    const Case cases[] = {
        {"more pairs than the window holds", 86, 891, 1, " Dimension of LALLOW in VECLCO is too small!"},
        // F_D = 303.03 / 36: CFOM 84.175 would write FOM=84175 straight after its word
        {"a CFOM of 10 or more", 2, 30000, 1, " Set   1: CFOM 84.175 is too large for FOM= of the ATOMS header"},
        {"a model number of four digits", 2, 891, 1000, " Set   1: MOD=1000 is too large for the ATOMS header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshRun run;
        p1();
        cubic_cell(8.0);
        stored_map(8, [&](int, int, int) { return c.map_code; });
        run_constants();
        std::vector<Atom> atoms = kTwoCarbons;
        if (c.atoms > 2) {
            atoms.clear();
            cubic_cell(40.0);
            for (int i = 0; i < c.atoms; ++i) atoms.push_back({"C", 0.03f * (i % 9), 0.03f * (i / 9), 0.5f, 6});
        }
        const auto [NOMODL, LLMOD] = evaluate(1, atoms, 1000, 1000, c.MOD);
        EXPECT_EQ(NOMODL, -1);
        EXPECT_EQ(LLMOD, 0);
        EXPECT_TRUE(atomk().empty()) << joined(atomk());
        const std::vector<std::string> lis1 = run.lines(unit::kLis1);
        EXPECT_TRUE(has(lis1, c.line)) << joined(lis1);
        EXPECT_TRUE(holds(lis1, "DUNSEL is bypassed")) << joined(lis1);
    }
}

// The check that FOM= fits its header field rounds CFOM x 1000 as the header does. F_D = -891 / 99
// / 36 = -0.25 with F_K 1.999 and q 0.2 gives the CFOM -0.99949997f: 1000 x it is -999.49997,
// header " -999", although the product taken in float rounds to -999.5 and so to "-1000", which
// would run into its word. One thousandth further (F_K 2.000) the header is "-1000" and the model
// is refused.
TEST(ModelEvaluation, FomFieldCheckedAsTheHeaderRoundsIt) {
    struct Case {
        const char* what;
        int32_t IFOM;
        float CFOM;
        const char* field;
        int32_t NOMODL;
    };
    const Case cases[] = {
        {"on the half, fits", 1999, -0.9994999766f, " -999", 1},
        {"beyond it, refused", 2000, -1.0f, "-1000", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshRun run;
        p1();
        cubic_cell(8.0);
        stored_map(8, [](int, int, int) { return -891; });
        run_constants();
        const int32_t NOMODL = evaluate(1, kTwoCarbons, c.IFOM, 200).first;
        ASSERT_EQ(dunsel_run().scoring.IMSEFU.CFOM, c.CFOM);
        EXPECT_EQ(edit_I(encode_thousandths(c.CFOM), 5), c.field);
        EXPECT_EQ(NOMODL, c.NOMODL);
        EXPECT_EQ(atomk().empty(), c.NOMODL < 0) << joined(atomk());
        EXPECT_EQ(holds(run.lines(unit::kLis1), "is too large for FOM="), c.NOMODL < 0);
    }
}

}  // namespace
}  // namespace tormex::model_evaluation_test
