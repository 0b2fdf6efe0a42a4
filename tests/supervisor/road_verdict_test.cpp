// The verdict at the end of a structure-solution road, on figures at and around each limit (the
// rule as a table), on figures measured on right and wrong models, and the two figures the final
// model gives it from its atoms and reflections: the atoms bonded at sensible distances and the
// weakest reflections.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../kernel/crystal_setup.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/shared_records.hpp"
#include "line_checks.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "supervisor/road_verdict.hpp"
#include "test_support.hpp"

namespace tormex::road_verdict_test {
namespace {

using test::contains;
using test::joined;

// A right model at the end of a chain: every figure within its limit of a solution. The model has
// more atoms than the formula (peaks of a disordered part), so that a figure taken over the one
// count where the other belongs shows.
RoadFigures solved_chain() {
    RoadFigures f;
    f.final_r = 0.130f;
    f.atoms = 104;
    f.formula_atoms = 100;
    f.best_set = 4;
    f.sets = 4;
    f.best_r2 = 0.040f;
    f.bonded = 104;
    f.reflections = 8000;
    f.weak_rank = 0.12f;
    f.completeness = 0.99f;
    f.weak_data = 0.10f;
    f.volume_per_atom = 17.0f;
    return f;
}

const char* const kSolved = " THE STRUCTURE IS SOLVED";
const char* const kLegend = " (R and the weak reflections decide together; one alone: out of line)";

// Each figure at its limits: the limit itself still passes, a step beyond it does not. A figure
// of the model beyond its wider limit makes the structure not solved alone; a figure of the fit
// (R, the best set's R2, the weak reflections) or of the data beyond its limit of a solution makes
// it probably solved; the final R and the weak reflections both beyond their wider limits, the
// data under half complete, or two figures out of line (the fit counting once) make it not
// solved. The headline names the figure and its value.
TEST(RoadVerdict, EachFigureAtItsLimits) {
    struct Case {
        const char* name;
        void (*change)(RoadFigures&);
        Outcome outcome;
        const char* headline;
        const char* row;  // a row of the table, or nullptr
    } cases[] = {
        {"every figure within", [](RoadFigures&) {}, Outcome::solved, kSolved,
         "   final R                                  0.130  <=0.30   >0.40"},
        {"final R at the limit", [](RoadFigures& f) { f.final_r = 0.30f; }, Outcome::solved, kSolved, nullptr},
        {"final R above", [](RoadFigures& f) { f.final_r = 0.301f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check final R 0.301",
         "   final R                                  0.301  <=0.30   >0.40   <=="},
        {"final R at the wider limit", [](RoadFigures& f) { f.final_r = 0.40f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check final R 0.400", nullptr},
        {"final R above the wider limit, alone", [](RoadFigures& f) { f.final_r = 0.401f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check final R 0.401", kLegend},
        {"final R and the weak reflections above their wider limits",
         [](RoadFigures& f) { f.final_r = 0.401f; f.weak_rank = 0.34f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: final R 0.401, weak refl. rank 34 %", nullptr},
        {"final R above, the weak reflections at their wider limit",
         [](RoadFigures& f) { f.final_r = 0.45f; f.weak_rank = 0.33f; }, Outcome::probably_solved, nullptr, kLegend},
        {"no final R", [](RoadFigures& f) { f.final_r = 0.0f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: no conventional R of a final model", nullptr},
        {"final R not a number", [](RoadFigures& f) { f.final_r = std::numeric_limits<float>::quiet_NaN(); },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: no conventional R of a final model", nullptr},
        // the best set's R2 has no wider limit of its own
        {"best set at the limit", [](RoadFigures& f) { f.best_r2 = 0.25f; }, Outcome::solved, kSolved,
         "   best set AtSET=  4 of  4, R2 closed      0.250  <=0.25"},
        {"best set above", [](RoadFigures& f) { f.best_r2 = 0.26f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check best set's R2 0.260", nullptr},
        {"best set far above", [](RoadFigures& f) { f.best_r2 = 0.60f; }, Outcome::probably_solved, nullptr, nullptr},
        {"one set, no chain", [](RoadFigures& f) { f.best_set = 0; f.best_r2 = 0.9f; }, Outcome::solved, kSolved,
         nullptr},
        // the weak reflections, judged in whole percent as the row shows them
        {"weak reflections at the limit", [](RoadFigures& f) { f.weak_rank = 0.2149f; }, Outcome::solved, kSolved,
         "   rank of obs. I where Fc is weakest        21 %  <=21 %   >33 %"},
        {"weak reflections above", [](RoadFigures& f) { f.weak_rank = 0.215f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check weak refl. rank 22 %",
         "   rank of obs. I where Fc is weakest        22 %  <=21 %   >33 %   <=="},
        {"weak reflections above the wider limit, alone", [](RoadFigures& f) { f.weak_rank = 0.50f; },
         Outcome::probably_solved, nullptr, kLegend},
        // the fit counts once however many of its figures are out of line
        {"the whole fit out of line", [](RoadFigures& f) { f.final_r = 0.36f; f.best_r2 = 0.33f; f.weak_rank = 0.29f; },
         Outcome::probably_solved, " THE STRUCTURE IS PROBABLY SOLVED: check final R 0.360", nullptr},
        // half the formula's atoms: an odd count is not halved downwards
        {"half an even count", [](RoadFigures& f) { f.atoms = f.bonded = 50; }, Outcome::solved, kSolved, nullptr},
        {"under half an even count", [](RoadFigures& f) { f.atoms = f.bonded = 49; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: 49 atoms, under half the formula's 100", nullptr},
        {"half an odd count rounded up", [](RoadFigures& f) { f.formula_atoms = 25; f.atoms = f.bonded = 13; },
         Outcome::solved, kSolved, "   non-H atoms; the formula gives   25         13  >=13     <13"},
        {"under half an odd count", [](RoadFigures& f) { f.formula_atoms = 25; f.atoms = f.bonded = 12; },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: 12 atoms, under half the formula's 25", nullptr},
        // and at most half as many again as the formula's; twice as many is a wrong model
        {"atoms at the upper limit", [](RoadFigures& f) { f.atoms = f.bonded = 150; }, Outcome::solved, kSolved,
         "   non-H atoms, at most                       150  <=150    >200"},
        {"atoms above the upper limit", [](RoadFigures& f) { f.atoms = f.bonded = 151; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check 151 atoms, the formula's 100", nullptr},
        {"atoms at the wider upper limit", [](RoadFigures& f) { f.atoms = f.bonded = 200; }, Outcome::probably_solved,
         nullptr, nullptr},
        {"atoms above the wider upper limit", [](RoadFigures& f) { f.atoms = f.bonded = 201; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: 201 atoms, the formula's 100", nullptr},
        {"a formula of 6 atoms, a model of 28", [](RoadFigures& f) { f.formula_atoms = 6; f.atoms = f.bonded = 28; },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: 28 atoms, the formula's 6",
         "   non-H atoms, at most                        28  <=9      >12     <=="},
        // the bonded share of the model's atoms, in whole percent
        {"bonded at the limit", [](RoadFigures& f) { f.atoms = 100; f.bonded = 80; }, Outcome::solved, kSolved,
         "   atoms bonded at sensible distances        80 %  >=80 %   <65 %"},
        {"bonded below", [](RoadFigures& f) { f.atoms = 100; f.bonded = 79; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check 79 of 100 atoms bonded", nullptr},
        {"bonded at the wider limit", [](RoadFigures& f) { f.atoms = 100; f.bonded = 65; }, Outcome::probably_solved,
         nullptr, nullptr},
        {"bonded below the wider limit", [](RoadFigures& f) { f.atoms = 100; f.bonded = 64; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: 64 of 100 atoms bonded", nullptr},
        // per atom of the formula (100), not of the model (104)
        {"reflections per atom at the limit", [](RoadFigures& f) { f.reflections = 4000; }, Outcome::solved,
         kSolved, "   reflections per formula atom                40  >=40"},
        {"reflections per atom below", [](RoadFigures& f) { f.reflections = 3999; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check 39 reflections per atom", nullptr},
        {"reflections per atom far below", [](RoadFigures& f) { f.reflections = 500; }, Outcome::probably_solved,
         nullptr, nullptr},
        // the completeness of the data
        {"completeness at the limit", [](RoadFigures& f) { f.completeness = 0.85f; }, Outcome::solved, kSolved,
         "   completeness of the data                  85 %  >=85 %   <50 %"},
        {"completeness below", [](RoadFigures& f) { f.completeness = 0.84f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check the data 84 % complete", nullptr},
        {"completeness at the wider limit", [](RoadFigures& f) { f.completeness = 0.50f; }, Outcome::probably_solved,
         nullptr, nullptr},
        {"completeness below the wider limit", [](RoadFigures& f) { f.completeness = 0.34f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: the data 34 % complete", nullptr},
        {"packing at the limit", [](RoadFigures& f) { f.volume_per_atom = 10.0f; }, Outcome::solved, kSolved,
         nullptr},
        {"packed too densely", [](RoadFigures& f) { f.volume_per_atom = 9.9f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED:  9.9 A3 per atom, too dense (Z?)", nullptr},
        {"comparison pairs half", [](RoadFigures& f) { f.compat_paired = 11; f.compat_reference = 22; },
         Outcome::solved, kSolved, "   atlit atoms paired by COMPAT          11 of 22  >=11     <11"},
        {"comparison pairs under half", [](RoadFigures& f) { f.compat_paired = 10; f.compat_reference = 22; },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: COMPAT pairs 10 of 22 atlit atoms", nullptr},
        {"comparison pairs under half an odd count",
         [](RoadFigures& f) { f.compat_paired = 11; f.compat_reference = 23; }, Outcome::not_solved, nullptr,
         nullptr},
        // two figures out of line, the fit counting once
        {"the fit and the bonds", [](RoadFigures& f) { f.final_r = 0.32f; f.atoms = 100; f.bonded = 75; },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: final R 0.320; 75 of 100 atoms bonded", nullptr},
        {"the weak reflections and the bonds",
         [](RoadFigures& f) { f.weak_rank = 0.23f; f.atoms = 100; f.bonded = 72; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: weak refl. rank 23 % and 1 more figure", nullptr},
        {"three figures out of line",
         [](RoadFigures& f) { f.final_r = 0.32f; f.reflections = 3000; f.completeness = 0.7f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: final R 0.320 and 2 more figures", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadFigures f = solved_chain();
        c.change(f);
        const RoadVerdict v = judge_road(f);
        EXPECT_EQ(v.outcome, c.outcome) << joined(v.lines);
        EXPECT_EQ(v.solved, c.outcome != Outcome::not_solved);
        if (c.headline != nullptr) {
            EXPECT_TRUE(contains(v.lines, c.headline)) << joined(v.lines);
        }
        if (c.row != nullptr) {
            EXPECT_TRUE(contains(v.lines, c.row)) << joined(v.lines);
        }
        EXPECT_EQ(contains(v.lines, " The models stay in atoms, atres, atpatx and atold for a look."),
                  c.outcome == Outcome::not_solved);
        int marked = 0;
        for (const std::string& l : v.lines) {
            EXPECT_LE(l.size(), 72u) << l;
            if (l.size() > 3 && l.compare(l.size() - 3, 3, "<==") == 0) ++marked;
        }
        // every figure out of line is marked, and none other
        EXPECT_EQ(marked > 0, c.outcome != Outcome::solved) << joined(v.lines);
    }
}

// What "probably solved" asks of the user: the lines under the headline say what to look at. For
// the fit, the first that applies: an element of the formula of which the model has no atom, weak
// data, the weak reflections observed strong (twinning), else noise, disorder or atoms missed.
TEST(RoadVerdict, ProbablySolvedSaysWhatToCheck) {
    struct Case {
        const char* name;
        void (*change)(RoadFigures&);
        std::vector<std::string> check;
    } cases[] = {
        {"an element of the formula in no atom", [](RoadFigures& f) { f.final_r = 0.402f; f.absent_types = "GE"; },
         {" the formula's GE is in no atom of the model:", " is each element of the formula right?"}},
        {"two elements in no atom",
         [](RoadFigures& f) { f.final_r = 0.402f; f.weak_rank = 0.3f; f.absent_types = "AL CL"; },
         {" the formula's AL CL are in no atom of the model:", " is each element of the formula right?"}},
        {"weak data", [](RoadFigures& f) { f.final_r = 0.32f; f.weak_rank = 0.24f; f.weak_data = 0.59f; },
         {" weak data: 59 % of the intensities lie below 3 sigma"}},
        {"the weak reflections observed strong", [](RoadFigures& f) { f.best_r2 = 0.3f; f.weak_rank = 0.29f; },
         {" the reflections the model calculates weakest are observed strong:",
          " twinning, or a part of the structure missing?"}},
        {"R high, the weak reflections agreeing", [](RoadFigures& f) { f.final_r = 0.322f; f.weak_rank = 0.19f; },
         {" the model calculates the weakest reflections weak while R is high:",
          " noise in the data, disorder or atoms missed?"}},
        {"bonds", [](RoadFigures& f) { f.atoms = 100; f.bonded = 72; },
         {" atoms without sensible bonds: see Table 315-1 of lis1"}},
        {"atoms above the formula's", [](RoadFigures& f) { f.atoms = f.bonded = 160; },
         {" more atoms than the formula holds: false atoms? disorder? the formula?"}},
        {"few reflections", [](RoadFigures& f) { f.reflections = 3000; }, {" few reflections per atom: peaks may fit noise"}},
        {"incomplete data", [](RoadFigures& f) { f.completeness = 0.7f; },
         {" data incomplete to their resolution: peaks may fit the gaps"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadFigures f = solved_chain();
        c.change(f);
        const RoadVerdict v = judge_road(f);
        ASSERT_EQ(v.outcome, Outcome::probably_solved) << joined(v.lines);
        const auto head = std::find_if(v.lines.begin(), v.lines.end(), [](const std::string& l) {
            return l.rfind(" THE STRUCTURE IS PROBABLY SOLVED: check ", 0) == 0;
        });
        ASSERT_NE(head, v.lines.end()) << joined(v.lines);
        ASSERT_GT(static_cast<std::size_t>(v.lines.end() - head), c.check.size() + 1);
        // the lines of the check, then the table
        EXPECT_EQ(std::vector<std::string>(head + 1, head + 1 + static_cast<std::ptrdiff_t>(c.check.size())), c.check)
            << joined(v.lines);
        EXPECT_EQ(head[static_cast<std::ptrdiff_t>(c.check.size()) + 1].rfind("   figure of the final model", 0), 0u)
            << joined(v.lines);
    }
}

// Figures measured on the final models of real roads (scripts/validate_verdict.py): the right ones
// come out solved, or probably solved where their data are noisy, twinned or their formula wrong;
// the wrong ones come out not solved, also those whose R is within the limit of a solution.
TEST(RoadVerdict, MeasuredModels) {
    struct Case {
        const char* name;
        float r, best_r2;
        int atoms, formula, bonded, reflections;
        float rank, completeness, volume;
        const char* absent;
        Outcome outcome;
    } cases[] = {
        {"gaal-p21c, heavy-atom road: 74 of 76 sites", 0.205f, 0.111f, 79, 76, 74, 10786, 0.19f, 0.98f, 14.2f, "",
         Outcome::solved},
        {"cod2240189-r-3c, heavy-atom road: 6 of 6", 0.202f, 0.164f, 6, 4, 5, 782, 0.17f, 0.99f, 11.8f, "",
         Outcome::solved},
        {"i-43d, heavy-atom road: 16 of 16", 0.177f, 0.072f, 21, 16, 20, 1470, 0.17f, 1.0f, 16.4f, "", Outcome::solved},
        {"ntd106c-p-1 twinned 0.4, fragment road: 23 of 23", 0.361f, 0.325f, 25, 23, 25, 3573, 0.29f, 0.95f, 15.0f, "",
         Outcome::probably_solved},
        {"ntd51a-p21c twinned 0.4, heavy-atom road: 31 of 31", 0.320f, 0.252f, 33, 31, 31, 4228, 0.25f, 1.0f, 17.5f,
         "", Outcome::probably_solved},
        {"ntd51a-p21c with I(1 + 0.5 N): 31 of 31", 0.322f, 0.208f, 33, 31, 31, 4228, 0.19f, 1.0f, 17.5f, "",
         Outcome::probably_solved},
        {"ntd51a-p21c with Ge for Si: 31 of 31", 0.402f, 0.299f, 31, 31, 30, 4228, 0.29f, 1.0f, 18.6f, "GE",
         Outcome::probably_solved},
        {"cod2240189-r-3c with Al for Fe: 6 of 6", 0.426f, 0.427f, 6, 4, 5, 782, 0.30f, 0.99f, 11.8f, "AL",
         Outcome::probably_solved},
        {"PT2SYN, P 2 for P 2_1/c: 3 of 22", 0.276f, 0.118f, 53, 44, 38, 3432, 0.23f, 0.95f, 16.0f, "",
         Outcome::not_solved},
        {"BR4SYN from 1500 reflections: 13 of 28, 90 % bonded", 0.254f, 0.162f, 31, 28, 28, 1500, 0.21f, 0.34f, 17.3f,
         "", Outcome::not_solved},
        {"BR4SYN from 1500 reflections: 16 of 28, 85 % bonded", 0.240f, 0.081f, 33, 28, 28, 1500, 0.21f, 0.34f, 16.2f,
         "", Outcome::not_solved},
        {"ntd106c-p-1 from the library benzene: 3 of 23", 0.490f, 0.425f, 25, 23, 23, 3573, 0.37f, 0.95f, 15.0f, "",
         Outcome::not_solved},
        {"PT2SYN with the formula C 2 PT 4: 28 atoms, 10 false", 0.130f, 0.0f, 28, 6, 24, 3472, 0.12f, 1.0f, 15.1f, "",
         Outcome::not_solved},
        {"PT2SYN, Z 8 for 4: 22 of 48 atoms right", 0.165f, 0.0f, 48, 44, 45, 3432, 0.14f, 1.0f, 8.8f, "",
         Outcome::not_solved},
        {"PT2SYN from every third reflection: 6 of 22", 0.168f, 0.0f, 25, 22, 16, 1158, 0.13f, 0.33f, 17.0f, "",
         Outcome::not_solved},
        {"PT2SYN, the Pt right and the rest random", 0.204f, 0.0f, 22, 22, 11, 3472, 0.15f, 1.0f, 19.0f, "",
         Outcome::not_solved},
        // a model no road ends with (FCALC of the Br sites and random light atoms): its figures are
        // those of a right model on noisy data, R high while the weak reflections agree; probably
        // solved is all the verdict can say
        {"BR4SYN, the Br right and the rest random", 0.347f, 0.0f, 28, 28, 24, 4377, 0.24f, 1.0f, 19.0f, "",
         Outcome::probably_solved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadFigures f;
        f.final_r = c.r;
        if (c.best_r2 > 0.0f) {
            f.best_set = 1;
            f.sets = 2;
            f.best_r2 = c.best_r2;
        }
        f.atoms = c.atoms;
        f.formula_atoms = c.formula;
        f.bonded = c.bonded;
        f.reflections = c.reflections;
        f.weak_rank = c.rank;
        f.completeness = c.completeness;
        f.volume_per_atom = c.volume;
        f.absent_types = c.absent;
        const RoadVerdict v = judge_road(f);
        EXPECT_EQ(v.outcome, c.outcome) << joined(v.lines);
    }
}

// A road that gave up is not solved whatever its figures say; the rows that belong to a final
// model are left out.
TEST(RoadVerdict, RoadThatGaveUp) {
    const RoadVerdict v = judge_road(solved_chain(), "the final expansion of the best set failed");
    EXPECT_EQ(v.outcome, Outcome::not_solved);
    EXPECT_TRUE(contains(v.lines, " THE STRUCTURE IS NOT SOLVED: the final expansion of the best set failed"))
        << joined(v.lines);
    for (const std::string& l : v.lines) {
        EXPECT_NE(l.rfind("   final R", 0), 0u) << l;
        EXPECT_NE(l.rfind("   atoms bonded", 0), 0u) << l;
    }
    EXPECT_TRUE(contains(v.lines, "   best set AtSET=  4 of  4, R2 closed      0.040  <=0.25")) << joined(v.lines);
}

// The verdict is the last word of a road: a write that fails after a verdict of a solution (a full
// disk as the closing files are written) takes it back with "not solved" and the stop's message,
// on the screen and in lis1, and the run ends with status 1. After a verdict "not solved" the stop
// adds none.
TEST(RoadVerdict, AStopAfterTheVerdictTakesItBack) {
    struct Case {
        const char* name;
        float final_r;
        const char* first;  // the verdict the road gave
        bool taken_back;
    } cases[] = {
        {"solved", 0.13f, " THE STRUCTURE IS SOLVED", true},
        {"probably solved", 0.35f, " THE STRUCTURE IS PROBABLY SOLVED: check final R 0.350", true},
        {"not solved", 0.0f, " THE STRUCTURE IS NOT SOLVED: no conventional R of a final model", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempWorkDir dir;
        const test::ListedRun run = test::run_listed("", [&] {
            road_state.begin_job();
            FinalModelFigures m;
            m.formula_atoms = 30;
            m.final_r = c.final_r;
            m.reflections = 3000;
            m.atoms = m.bonded = 30;
            m.weak_rank = 0.12f;
            m.completeness = 1.0f;
            m.volume_per_atom = 18.0f;
            road_final_pass(m);
            close_road();
            KERROR(" File lis4 could not be written: No space left on device", 0, "UNITS");
        });
        EXPECT_EQ(run.status, 1);
        for (const std::vector<std::string>* lines : {&run.console, &run.lis1}) {
            std::vector<std::string> verdicts;
            std::size_t last = 0;
            for (std::size_t i = 0; i < lines->size(); ++i) {
                const std::string& l = (*lines)[i];
                const std::size_t at = l.find(" THE STRUCTURE IS");
                if (at != std::string::npos && at <= 2) {
                    verdicts.push_back(l.substr(at));
                    last = i;
                }
            }
            ASSERT_FALSE(verdicts.empty()) << joined(*lines);
            EXPECT_EQ(verdicts.front(), c.first);
            if (c.taken_back) {
                ASSERT_EQ(verdicts.size(), 2u) << joined(*lines);
                EXPECT_EQ(verdicts.back(), " THE STRUCTURE IS NOT SOLVED: the road stopped:");
                ASSERT_LT(last + 1, lines->size());
                EXPECT_NE((*lines)[last + 1].find(" File lis4 could not be written: No space left on device"),
                          std::string::npos);
            } else {
                EXPECT_EQ(verdicts.size(), 1u) << joined(*lines);
            }
        }
    }
}

// The atoms of a model and their bonds: an atom bonded to another or to a symmetry image of
// itself at a sensible distance counts, one with no neighbour at bonding distance or one too close
// to another does not, and atoms named H are counted apart (not against the formula).
TEST(RoadVerdict, BondedAtoms) {
    reset_process_state();
    test::set_cell(10.0, 10.0, 10.0, 90.0, 90.0, 90.0);
    test::set_group({"x,y,z"}, 2, 1);  // P -1
    struct Atom {
        float x, y, z;
        int z_number;
    } atoms[] = {
        {0.20f, 0.20f, 0.20f, 6},   // C, bonded to the next at 1.50 A
        {0.35f, 0.20f, 0.20f, 8},   // O
        {0.20f, 0.20f, 0.10f, 1},   // H 1.0 A from the C: counted apart, no clash
        {0.00f, 0.50f, 0.06f, 6},   // C bonded to its own inversion image 1.2 A away
        {0.50f, 0.50f, 0.00f, 17},  // Cl on the centre, no neighbour
        {0.60f, 0.90f, 0.60f, 7},   // N and a C 0.8 A from it: too close, for both
        {0.60f, 0.98f, 0.60f, 6},
    };
    const int n = static_cast<int>(sizeof atoms / sizeof atoms[0]);
    XDATX.NAT = n;
    for (int i = 1; i <= n; ++i) {
        ATOMX.ATXYZ(1, i) = atoms[i - 1].x;
        ATOMX.ATXYZ(2, i) = atoms[i - 1].y;
        ATOMX.ATXYZ(3, i) = atoms[i - 1].z;
        ATOMX.IZAT(i) = atoms[i - 1].z_number;
    }
    const BondFigures b = bonded_atoms();
    EXPECT_EQ(b.atoms, 6);
    EXPECT_EQ(b.hydrogens, 1);
    // the C-O pair and the C bonded to its own image; not the lone Cl, nor the N and C too close
    EXPECT_EQ(b.bonded, 3);
}

// The weak reflections: the mean rank of the observed intensities over the fifth the model
// calculates weakest. A model that orders the reflections as the data do gives the lowest ranks
// (about 0.1), one unrelated to the data about 0.5; noise in the measurement moves it little,
// being the model's choice, not the measurement's; ties share their rank; too few give none.
TEST(RoadVerdict, WeakReflectionRank) {
    std::vector<std::pair<float, float>> right, reversed, noisy;
    for (int i = 0; i < 1000; ++i) {
        const float truth = static_cast<float>(i) / 1000.0f;
        right.emplace_back(truth, truth);
        reversed.emplace_back(truth, 1.0f - truth);
        // a measurement off by up to half its value, the model right
        const float error = 0.5f * std::sin(static_cast<float>(i) * 12.9898f);
        noisy.emplace_back(truth * (1.0f + error), truth);
    }
    // the weakest 200 of 1000: ranks 0..199 of 999
    EXPECT_NEAR(weak_reflection_rank(right), 99.5 / 999.0, 1e-5);
    EXPECT_NEAR(weak_reflection_rank(reversed), 899.5 / 999.0, 1e-5);
    EXPECT_LT(weak_reflection_rank(noisy), 0.13f);
    // an unrelated model: the calculated order a shuffle of the observed
    std::vector<std::pair<float, float>> unrelated;
    for (int i = 0; i < 1000; ++i) unrelated.emplace_back(static_cast<float>((i * 617) % 1000), static_cast<float>(i));
    EXPECT_NEAR(weak_reflection_rank(unrelated), 0.5, 0.05);
    // every observed value the same: each takes the mean rank
    std::vector<std::pair<float, float>> ties(100, {1.0f, 0.0f});
    for (int i = 0; i < 100; ++i) ties[static_cast<std::size_t>(i)].second = static_cast<float>(i);
    EXPECT_NEAR(weak_reflection_rank(ties), 0.5, 1e-6);
    EXPECT_LT(weak_reflection_rank(std::vector<std::pair<float, float>>(49, {1.0f, 1.0f})), 0.0f);
}

}  // namespace
}  // namespace tormex::road_verdict_test
