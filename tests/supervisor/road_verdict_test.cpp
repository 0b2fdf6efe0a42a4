// The verdict at the end of a structure-solution road, on figures at and around its limits: the
// final R, the R2 the chain's best set was closed with, and the atoms against the formula.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "line_checks.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex::road_verdict_test {
namespace {

using test::contains;
using test::joined;

RoadFigures solved_chain() {
    RoadFigures f;
    f.final_r = 0.130f;
    f.final_r2 = 0.035f;
    f.atoms = 33;
    f.formula_atoms = 26;
    f.best_set = 4;
    f.sets = 4;
    f.best_r2 = 0.040f;
    return f;
}

TEST(RoadVerdict, LimitsOfASolution) {
    struct Case {
        const char* name;
        void (*change)(RoadFigures&);
        bool solved;
        const char* line;  // a line of the verdict
    } cases[] = {
        {"solved", [](RoadFigures&) {}, true, "   final R 0.130, within the limit 0.30 of a solution"},
        {"final R at the limit", [](RoadFigures& f) { f.final_r = 0.30f; }, true, nullptr},
        {"final R above", [](RoadFigures& f) { f.final_r = 0.301f; }, false,
         "   final R 0.301, above the limit 0.30 of a solution"},
        {"no final R", [](RoadFigures& f) { f.final_r = 0.0f; }, false, "   no conventional R of a final model"},
        {"final R not a number", [](RoadFigures& f) { f.final_r = std::numeric_limits<float>::quiet_NaN(); }, false,
         "   no conventional R of a final model"},
        {"best set at the limit", [](RoadFigures& f) { f.best_r2 = 0.25f; }, true, nullptr},
        {"best set above", [](RoadFigures& f) { f.best_r2 = 0.362f; }, false,
         "   best set AtSET=  4 of  4: closed with R2 0.362, above the limit 0.25"},
        {"half the atoms", [](RoadFigures& f) { f.atoms = 13; }, true, nullptr},
        {"fewer than half the atoms", [](RoadFigures& f) { f.atoms = 12; }, false,
         "   final model of   12 atoms; the formula gives   26, less than half"},
        // without a chain the best set's R2 is neither judged nor shown
        {"one set, no chain", [](RoadFigures& f) { f.best_set = 0; f.best_r2 = 0.9f; }, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RoadFigures f = solved_chain();
        c.change(f);
        const RoadVerdict v = judge_road(f);
        EXPECT_EQ(v.solved, c.solved) << joined(v.lines);
        EXPECT_TRUE(contains(v.lines, c.solved ? " THE STRUCTURE IS SOLVED"
                                               : " THE STRUCTURE IS NOT SOLVED: the road found no solution"))
            << joined(v.lines);
        if (c.line != nullptr) EXPECT_TRUE(contains(v.lines, c.line)) << joined(v.lines);
        EXPECT_EQ(contains(v.lines, " The models stay in atoms, atres, atpatx and atold for a look."),
                  !c.solved && f.best_set > 0);
        bool best_set_line = false;
        for (const std::string& l : v.lines) {
            EXPECT_LE(l.size(), 72u) << l;
            best_set_line = best_set_line || l.rfind("   best set AtSET=", 0) == 0;
        }
        EXPECT_EQ(best_set_line, f.best_set > 0);
    }
}

// A road that gave up is not solved whatever its figures say; the lines of figures that belong
// to a final model are left out.
TEST(RoadVerdict, RoadThatGaveUp) {
    const RoadVerdict v = judge_road(solved_chain(), "the final expansion of the best set failed");
    EXPECT_FALSE(v.solved);
    EXPECT_TRUE(contains(v.lines, " THE STRUCTURE IS NOT SOLVED: the final expansion of the best set failed"))
        << joined(v.lines);
    for (const std::string& l : v.lines) {
        EXPECT_NE(l.rfind("   final", 0), 0u) << l;
    }
    EXPECT_TRUE(contains(v.lines, "   best set AtSET=  4 of  4: closed with R2 0.040, within the limit 0.25"));
}

}  // namespace
}  // namespace tormex::road_verdict_test
