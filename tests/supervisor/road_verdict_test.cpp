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
#include "supervisor/road_verdict.hpp"

namespace tormex::road_verdict_test {
namespace {

using test::contains;
using test::joined;

// A right model at the end of a chain: every figure within its limit of a solution.
RoadFigures solved_chain() {
    RoadFigures f;
    f.final_r = 0.130f;
    f.atoms = 100;
    f.formula_atoms = 100;
    f.best_set = 4;
    f.sets = 4;
    f.best_r2 = 0.040f;
    f.bonded = 100;
    f.reflections = 8000;
    f.weak_calc = 0.040f;
    f.weak_obs = 0.020f;
    f.volume_per_atom = 17.0f;
    return f;
}

const char* const kSolved = " THE STRUCTURE IS SOLVED";

// Each figure at its limits: the limit itself still passes, a step beyond it does not; a figure
// beyond its limit of a solution alone makes the structure probably solved, beyond its limit of a
// wrong model not solved, and the headline names the figure and its value.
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
        {"final R above the wider limit", [](RoadFigures& f) { f.final_r = 0.401f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: final R 0.401", nullptr},
        {"no final R", [](RoadFigures& f) { f.final_r = 0.0f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: no conventional R of a final model", nullptr},
        {"final R not a number", [](RoadFigures& f) { f.final_r = std::numeric_limits<float>::quiet_NaN(); },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: no conventional R of a final model", nullptr},
        // the best set's R2 between the printed limit and the wider one
        {"best set at the limit", [](RoadFigures& f) { f.best_r2 = 0.25f; }, Outcome::solved, kSolved,
         "   best set AtSET=  4 of  4, R2 closed      0.250  <=0.25   >0.30"},
        {"best set above", [](RoadFigures& f) { f.best_r2 = 0.26f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check best set's R2 0.260", nullptr},
        {"best set at the wider limit", [](RoadFigures& f) { f.best_r2 = 0.30f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check best set's R2 0.300", nullptr},
        {"best set above the wider limit", [](RoadFigures& f) { f.best_r2 = 0.31f; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: best set's R2 0.310", nullptr},
        {"one set, no chain", [](RoadFigures& f) { f.best_set = 0; f.best_r2 = 0.9f; }, Outcome::solved, kSolved,
         nullptr},
        // half the formula's atoms: an odd count is not halved downwards
        {"half an even count", [](RoadFigures& f) { f.atoms = f.bonded = 50; }, Outcome::solved, kSolved, nullptr},
        {"under half an even count", [](RoadFigures& f) { f.atoms = f.bonded = 49; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: 49 atoms, under half the formula's 100", nullptr},
        {"half an odd count rounded up", [](RoadFigures& f) { f.formula_atoms = 25; f.atoms = f.bonded = 13; },
         Outcome::solved, kSolved, "   non-H atoms; the formula gives   25         13  >=13     <13"},
        {"under half an odd count", [](RoadFigures& f) { f.formula_atoms = 25; f.atoms = f.bonded = 12; },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: 12 atoms, under half the formula's 25", nullptr},
        {"bonded at the limit", [](RoadFigures& f) { f.bonded = 80; }, Outcome::solved, kSolved,
         "   atoms bonded at sensible distances        80 %  >=80 %   <65 %"},
        {"bonded below", [](RoadFigures& f) { f.bonded = 79; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check 79 of 100 atoms bonded", nullptr},
        {"bonded at the wider limit", [](RoadFigures& f) { f.bonded = 65; }, Outcome::probably_solved, nullptr,
         nullptr},
        {"bonded below the wider limit", [](RoadFigures& f) { f.bonded = 64; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: 64 of 100 atoms bonded", nullptr},
        {"reflections per atom at the limit", [](RoadFigures& f) { f.reflections = 4000; }, Outcome::solved,
         kSolved, nullptr},
        {"reflections per atom below", [](RoadFigures& f) { f.reflections = 3999; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check 39 reflections per atom", nullptr},
        {"weakest reflections at the limit", [](RoadFigures& f) { f.weak_calc = 0.080f; }, Outcome::solved, kSolved,
         "   weakest fifth, calc. over obs. I           4.0  <=4.0    >6.0"},
        {"weakest reflections above", [](RoadFigures& f) { f.weak_calc = 0.0825f; }, Outcome::probably_solved,
         " THE STRUCTURE IS PROBABLY SOLVED: check weak refl. calc.  4.1 x obs.", nullptr},
        {"weakest reflections above the wider limit", [](RoadFigures& f) { f.weak_calc = 0.1225f; },
         Outcome::not_solved, " THE STRUCTURE IS NOT SOLVED: weak refl. calc.  6.1 x obs.", nullptr},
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
        // two figures beyond their limits of a solution
        {"two figures out of line", [](RoadFigures& f) { f.final_r = 0.32f; f.bonded = 75; }, Outcome::not_solved,
         " THE STRUCTURE IS NOT SOLVED: 2 figures out of line", nullptr},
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

// What "probably solved" asks of the user: one line under the headline says what to look at.
TEST(RoadVerdict, ProbablySolvedSaysWhatToCheck) {
    RoadFigures f = solved_chain();
    f.bonded = 72;
    const RoadVerdict v = judge_road(f);
    ASSERT_EQ(v.outcome, Outcome::probably_solved);
    const auto head = std::find(v.lines.begin(), v.lines.end(), " THE STRUCTURE IS PROBABLY SOLVED: check 72 of 100 atoms bonded");
    ASSERT_NE(head, v.lines.end()) << joined(v.lines);
    EXPECT_EQ(*(head + 1), " atoms without sensible bonds: see Table 315-1 of lis1");
}

// Figures measured on the final models of real roads (scripts/validate_verdict.py): the right ones
// come out solved, or probably solved where a figure is honestly off; the wrong ones, whose R is
// within the limit of a solution, come out not solved.
TEST(RoadVerdict, MeasuredModels) {
    struct Case {
        const char* name;
        float r, best_r2;
        int atoms, formula, bonded, reflections;
        float weak_calc, weak_obs, volume;
        int paired, reference;
        Outcome outcome;
    } cases[] = {
        {"gaal-p21c, heavy-atom road: 74 of 76 sites", 0.205f, 0.111f, 79, 78, 74, 10786, 0.107f, 0.031f, 14.3f, -1, 0,
         Outcome::solved},
        {"cod2240189-r-3c, heavy-atom road: 6 of 6", 0.202f, 0.164f, 6, 6, 5, 782, 0.088f, 0.032f, 11.4f, -1, 0,
         Outcome::solved},
        {"i-43d, heavy-atom road: 16 of 16", 0.177f, 0.072f, 21, 16, 20, 1470, 0.140f, 0.094f, 16.0f, -1, 0,
         Outcome::solved},
        {"PT2 molecule, half its light atoms split", 0.068f, 0.0f, 25, 22, 18, 3472, 0.026f, 0.023f, 17.0f, 12, 12,
         Outcome::probably_solved},
        {"a Ga salt, 60 of 62 sites, R 0.320", 0.320f, 0.236f, 61, 62, 58, 9000, 0.09f, 0.03f, 15.0f, -1, 0,
         Outcome::probably_solved},
        {"PT2SYN from every third reflection: 6 of 22", 0.168f, 0.0f, 25, 22, 16, 1158, 0.055f, 0.030f, 17.0f, -1, 0,
         Outcome::not_solved},
        {"PT2SYN, Z 8 for 4: 22 of 48 atoms right", 0.165f, 0.0f, 48, 44, 45, 3472, 0.031f, 0.023f, 8.8f, -1, 0,
         Outcome::not_solved},
        {"PT2SYN, P 2 for P 2_1/c: 3 of 22", 0.276f, 0.118f, 53, 44, 38, 3472, 0.186f, 0.023f, 16.0f, -1, 0,
         Outcome::not_solved},
        {"PT2SYN, the Pt right and the rest random", 0.204f, 0.0f, 22, 22, 11, 3472, 0.068f, 0.023f, 19.0f, -1, 0,
         Outcome::not_solved},
        {"BR4SYN, the Br right and the rest random", 0.347f, 0.0f, 28, 28, 24, 4377, 0.148f, 0.018f, 19.0f, -1, 0,
         Outcome::not_solved},
        {"BR4SYN from 1000 reflections: 11 of 28", 0.267f, 0.107f, 32, 28, 24, 1000, 0.096f, 0.014f, 16.0f, -1, 0,
         Outcome::not_solved},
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
        f.weak_calc = c.weak_calc;
        f.weak_obs = c.weak_obs;
        f.volume_per_atom = c.volume;
        f.compat_paired = c.paired;
        f.compat_reference = c.reference;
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
    EXPECT_TRUE(contains(v.lines, "   best set AtSET=  4 of  4, R2 closed      0.040  <=0.25   >0.30")) << joined(v.lines);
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

// The weakest fifth of the observed intensities: the mean of the calculated ones over theirs, and
// the same of the observed; too few reflections give no figure.
TEST(RoadVerdict, WeakestReflections) {
    std::vector<std::pair<float, float>> pairs;
    for (int i = 100; i >= 1; --i) pairs.emplace_back(static_cast<float>(i), i <= 20 ? 2.0f : 1.0f);
    const WeakFigure w = weakest_reflections(pairs);
    // the weakest 20 observed (1..20): mean 10.5 of 50.5; their calculated mean 2 of 1.2
    EXPECT_NEAR(w.obs, 10.5 / 50.5, 1e-5);
    EXPECT_NEAR(w.calc, 2.0 / 1.2, 1e-5);
    std::vector<std::pair<float, float>> few(49, {1.0f, 1.0f});
    EXPECT_LT(weakest_reflections(few).calc, 0.0f);
}

}  // namespace
}  // namespace tormex::road_verdict_test
