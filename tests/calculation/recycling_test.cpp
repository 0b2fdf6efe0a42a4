// The recycling of the calculation chain: the history of cycles and stages, the R2 history read
// back from ATTEM, the stop rule with its smoothing and the copy-back of the best model, the
// closing control data, the control data of the next cycle, and the reroute of a phase-expansion
// cycle whose known part is too strong.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calculation/next_cycle_control.hpp"
#include "calculation/qmmain.hpp"
#include "calculation/r2_history.hpp"
#include "calculation/recycling_control.hpp"
#include "calculation/recycling_history.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "planted_road.hpp"
#include "test_support.hpp"

namespace tormex::recycling_test {
namespace {

using test::read_lines;
using test::write_file;

// The listings as the supervisor opens them (until then they are scratch files).
void open_listings() {
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}

std::vector<std::string> lines_of(const char* name) {
    Units::instance().sync_all();
    return test::file_records(name);
}

bool contains(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// ---- Recycling history ------------------------------------------------------------------------

TEST(RecyclingHistory, StageOfANextCycle) {
    struct Case {
        int32_t NS, NRECYT, NATREC, NAT, NATL, NATS;
        int32_t stage, count;
    } cases[] = {
        {1, 2, 0, 10, 20, 20, 2, 1},   // stage 1 always moves on to 2
        {2, 1, 9, 10, 20, 20, 2, 1},   // first cycle of stage 2 stays
        {2, 2, 9, 10, 9, 20, 2, 2},    // few input atoms: a second cycle
        {2, 2, 9, 10, 10, 20, 4, 1},   // ... but not with ten
        {2, 3, 5, 10, 20, 20, 2, 3},   // half the atoms accepted: three cycles in the stage
        {2, 4, 5, 10, 20, 20, 4, 1},   // ... and stage 4 at the fourth
        {2, 3, 8, 10, 20, 5, 2, 3},    // few starting atoms stay too
        {2, 3, 7, 10, 20, 20, 2, 3},   // 7 of 10 is not above 0.7
        {2, 3, 8, 10, 20, 20, 4, 1},   // 8 of 10 is
        {2, 2, 0, 0, 20, 20, 2, 2},    // no atoms yet: the quotient counts as 0
        {5, 2, 0, 10, 20, 20, 5, 2},   // other stages: three cycles each
        {5, 3, 0, 10, 20, 20, 6, 1},
    };
    for (const Case& c : cases) {
        const StageStep s = stage_after_next_cycle(c.NS, c.NRECYT, c.NATREC, c.NAT, c.NATL, c.NATS);
        EXPECT_EQ(s.NRECYS, c.stage) << c.NS << " " << c.NRECYT << " " << c.NATREC;
        EXPECT_EQ(s.NRECYT, c.count) << c.NS << " " << c.NRECYT << " " << c.NATREC;
    }
}

TEST(RecyclingHistory, StageAfterARecordedCycle) {
    struct Case {
        int32_t NRECYS, NRECYT;
        float R2X;
        int32_t NATL;
        int32_t stage;
        bool changed;
    } cases[] = {
        {3, 5, 0.2f, 50, 3, false},  {4, 2, 0.2f, 50, 4, false},   {4, 3, 0.2f, 50, 5, true},
        {4, 3, 0.41f, 50, 4, false}, {4, 5, 0.41f, 50, 5, true},   {5, 2, 0.3f, 10, 5, false},
        {5, 3, 0.3f, 10, 6, true},   {6, 1, 0.9f, 0, 8, true},     {7, 1, 0.9f, 0, 8, true},
        {8, 1, 0.9f, 0, 10, true},   {9, 1, 0.9f, 0, 10, true},    {10, 1, 0.9f, 0, 12, true},
        {11, 1, 0.9f, 0, 12, true},  {12, 1, 0.9f, 0, 14, true},   {20, 1, 0.9f, 0, 22, true},
        {21, 1, 0.9f, 0, 99, true},
    };
    for (const Case& c : cases) {
        const StageStep s = stage_after_record(c.NRECYS, c.NRECYS, c.NRECYT, c.R2X, c.NATL);
        EXPECT_EQ(s.NRECYS, c.stage) << c.NRECYS << " " << c.NRECYT;
        EXPECT_EQ(s.changed, c.changed) << c.NRECYS << " " << c.NRECYT;
        if (c.changed) {
            EXPECT_EQ(s.NRECYT, 0);
        }
    }
}

TEST(RecyclingHistory, KindOfTheStartingModel) {
    EXPECT_EQ(model_kind(26, 6, 0.5f, 30), 1);
    EXPECT_EQ(model_kind(26, 6, 0.95f, 30), 3);
    EXPECT_EQ(model_kind(8, 6, 0.5f, 30), 2);
    EXPECT_EQ(model_kind(26, 10, 0.5f, 30), 2);
    EXPECT_EQ(model_kind(6, 7, 0.1f, 10), 3);  // 0.7 in single precision is just below 0.7
    EXPECT_EQ(model_kind(6, 6, 0.1f, 10), 2);
    EXPECT_EQ(final_set_kind(5, 10), 3);
    EXPECT_EQ(final_set_kind(4, 10), 2);
}

TEST(RecyclingHistory, DropOfALaterSet) {
    // Start cycle 4, best set at 0.30 in cycle 4.
    EXPECT_TRUE(drop_later_set(4, 4, 0.45f, 0.45f, 0.30f, 0.30f));
    EXPECT_FALSE(drop_later_set(4, 4, 0.43f, 0.43f, 0.30f, 0.30f));
    EXPECT_TRUE(drop_later_set(5, 4, 0.0f, 0.39f, 0.30f, 0.0f));
    EXPECT_FALSE(drop_later_set(5, 4, 0.0f, 0.37f, 0.30f, 0.0f));
    EXPECT_TRUE(drop_later_set(6, 4, 0.0f, 0.34f, 0.30f, 0.0f));
    EXPECT_FALSE(drop_later_set(6, 4, 0.0f, 0.32f, 0.30f, 0.0f));
    EXPECT_TRUE(drop_later_set(7, 4, 0.0f, 0.301f, 0.30f, 0.0f));
    EXPECT_FALSE(drop_later_set(7, 4, 0.0f, 0.30f, 0.30f, 0.0f));
    EXPECT_FLOAT_EQ(smoothed_set_r2(4, 4, 0.3f, 9.0f, 9.0f), 0.3f);
    EXPECT_FLOAT_EQ(smoothed_set_r2(5, 4, 0.3f, 0.4f, 9.0f), (4 * 0.3f + 3 * 0.4f) / 7);
    EXPECT_FLOAT_EQ(smoothed_set_r2(6, 4, 0.3f, 0.4f, 0.5f), (5 * 0.3f + 4 * 0.4f + 3 * 0.5f) / 12);
}

class History : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    void SetUp() override {
        CRYSA.NATSYM = 30;
        XDATX.NAT = 12;
        XDATX.PSQ = 0.5f;
        for (int i = 1; i <= 12; ++i) ATOMX.IZAT(i) = 6;
        open_listings();
    }
    std::vector<std::string> lis2() { return lines_of("lis2"); }
};

TEST_F(History, FirstCallOfAHeavyAtomChain) {
    test::plant_road(RoadStage::heavy_atom_sets, 3);
    NNRECY(1, road_at_start());  // no recycling started: records nothing
    WR24();
    const auto l = lis2();
    EXPECT_TRUE(contains(l, " $TE!NNRECY :MPAT IPAT MORIE IORIE !!!!  3  0  0  0"));
    EXPECT_TRUE(contains(l, " $TE!NNRECY : HOLVA called"));
    EXPECT_TRUE(contains(l, " $TE!NNRECY A: NRECYX =1"));
    EXPECT_FALSE(contains(l, "$TE-NNRECY( 1)"));
    EXPECT_TRUE(SYSTC.on(RunSwitch::NOFREE));
    EXPECT_EQ(nnrecy_state.LAST, 0);
}

TEST_F(History, KindChoosesTheFirstStage) {
    NNRECY(0, road_at_start());
    EXPECT_EQ(RECYXX.NRECYR, 1);
    EXPECT_EQ(RECYXX.NRECYS, 1);
    XDATX.PSQ = 0.95f;
    NNRECY(-1, road_at_start());
    EXPECT_EQ(RECYXX.NRECYX, 3);
    EXPECT_EQ(RECYXX.NRECYS, 5);
    // A later classification of the process keeps the first kind.
    RECYXX.NRECYS = 1;
    XDATX.PSQ = 0.1f;
    NNRECY(-1, road_at_start());
    EXPECT_EQ(RECYXX.NRECYX, 3);
    EXPECT_EQ(RECYXX.NRECYS, 5);
}

TEST_F(History, EarlyMoveToStageFour) {
    struct Case {
        int32_t stage, natrec;
        float r2;
        int32_t after;
    } cases[] = {{3, 23, 0.30f, 4}, {3, 22, 0.30f, 3}, {3, 22, 0.24f, 4}, {4, 25, 0.1f, 4}, {5, 25, 0.1f, 5}};
    for (const Case& c : cases) {
        RECYXX.NRECYS = c.stage;
        RECYXX.NRECYT = 2;
        SYSTA.kstat(StatusWord::NATNOH) = 25;
        PEAKCT.NATREC = c.natrec;
        XDATX.R2X = c.r2;
        NNRECY(5, road_at_start());
        EXPECT_EQ(RECYXX.NRECYS, c.after) << c.stage << " " << c.natrec;
    }
}

TEST_F(History, EndAtStageThirteenOrCycleSeventeen) {
    struct Case {
        int32_t stage, cycle;
        bool ends;
    } cases[] = {{12, 16, false}, {14, 3, true}, {5, 17, true}};
    for (const Case& c : cases) {
        reset_process_state();
        SetUp();
        SYSTC.set(RunSwitch::SWRECY, true);
        RECYXX.NRECYS = c.stage;
        RECYXX.NRECYR = c.cycle;
        nnrecy_state.LAST = 1;
        NNRECY(99, road_at_start());
        EXPECT_EQ(RECYXX.NRECYS, c.ends ? 99 : c.stage);
        EXPECT_EQ(SYSTC.on(RunSwitch::NORECY), c.ends);
        EXPECT_EQ(SYSTC.on(RunSwitch::SWRECY), !c.ends);
    }
}

// Twelve cycles of one model: the summary shows the last ten.
TEST_F(History, SummaryOfTheLastTenCycles) {
    NNRECY(0, road_at_start());
    NNRECY(-1, road_at_start());
    for (int n = 1; n <= 12; ++n) {
        if (n > 1) NNRECY(0, road_at_start());
        XDATX.R2X = 0.5f - 0.01f * n;
        NNRECY(1, road_at_start());
    }
    NNRECY(90, road_at_start());
    WR24();
    const auto l = lis2();
    std::string ncy = " Ncy ";
    for (int n = 3; n <= 12; ++n) ncy += edit_I(n, 6);
    EXPECT_TRUE(contains(l, ncy));
    EXPECT_TRUE(contains(l, " R2X  0.470 0.460"));
    EXPECT_TRUE(contains(lines_of("lis3"), ncy));
    EXPECT_TRUE(SYSTC.on(RunSwitch::NORECY));
}

// Two candidate sets: the second is compared from cycle 4 and dropped when clearly worse.
TEST_F(History, LaterCandidateSetDroppedOrKept) {
    struct Case {
        float r2_at_4;
        bool dropped;
    } cases[] = {{0.45f, true}, {0.43f, false}};
    for (const Case& c : cases) {
        reset_process_state();
        SetUp();
        test::plant_road(RoadStage::chain, 3, 1);
        for (int n = 1; n <= 4; ++n) {
            NNRECY(0, road_at_start());
            XDATX.R2X = n == 4 ? 0.30f : 0.40f;
            NNRECY(1, road_at_start());
        }
        NNRECY(90, road_at_start());
        EXPECT_EQ(nnrecy_state.IBEST, 1);
        RECYXX.NRECYR = 0;
        SYSTC.set(RunSwitch::NORECY, false);
        SYSTC.set(RunSwitch::SWRECY, true);
        test::plant_road(RoadStage::chain, 3, 2);
        for (int n = 1; n <= 4; ++n) {
            NNRECY(0, road_at_start());
            XDATX.R2X = n == 4 ? c.r2_at_4 : 0.40f;
            NNRECY(1, road_at_start());
        }
        EXPECT_EQ(SYSTC.on(RunSwitch::NORECY), c.dropped) << c.r2_at_4;
        if (c.dropped) {
            EXPECT_FLOAT_EQ(nnrecy_state.R2LAST, 99.9f);
        }
    }
}

// A set dropped at cycle 4 is stopped once: the closing pass after the drop, with an R2 that no
// longer fails the test, neither drops it again (a second "Stop" line) nor brings it back as the
// set of lowest R2av, which the chain once announced and then went on with another set.
TEST_F(History, DroppedSetStaysDropped) {
    test::plant_road(RoadStage::chain, 3, 1);
    for (int n = 1; n <= 4; ++n) {
        NNRECY(0, road_at_start());
        XDATX.R2X = n == 4 ? 0.30f : 0.40f;
        NNRECY(1, road_at_start());
    }
    NNRECY(90, road_at_start());
    RECYXX.NRECYR = 0;
    SYSTC.set(RunSwitch::NORECY, false);
    SYSTC.set(RunSwitch::SWRECY, true);
    test::plant_road(RoadStage::chain, 3, 2);
    for (int n = 1; n <= 4; ++n) {
        NNRECY(0, road_at_start());
        XDATX.R2X = n == 4 ? 0.45f : 0.40f;
        NNRECY(1, road_at_start());
    }
    ASSERT_TRUE(SYSTC.on(RunSwitch::NORECY));
    // the closing structure factors of the set, much better than its cycle 4
    NNRECY(0, road_at_start());
    XDATX.R2X = 0.10f;
    NNRECY(1, road_at_start());
    NNRECY(90, road_at_start());
    WR24();
    const auto lis1 = lines_of("lis1");
    EXPECT_EQ(std::count_if(lis1.begin(), lis1.end(), [](const std::string& l) { return l.find(" Stop :") != std::string::npos; }),
              1);
    EXPECT_TRUE(contains(lis1, "!  Stop : R2av=0.450 in cycle  4 against R2av=0.300 of AtSET= 1 there"));
    EXPECT_FALSE(contains(lis1, "AtSET= 2 R2av=")) << "the dropped set is not announced as the lowest";
    EXPECT_EQ(nnrecy_state.IBEST, 1);
    EXPECT_FLOAT_EQ(nnrecy_state.R2LAST, 99.9f);
    EXPECT_TRUE(SYSTC.on(RunSwitch::NORECY));
    EXPECT_FALSE(SYSTC.on(RunSwitch::SWRECY));
}

// The set after a dropped one starts undropped: its cycles are recorded and tested again, and a
// lower R2av makes it the set of lowest R2av, announced as such; a fourth set, worse again, is
// dropped by the test in its own cycle 4.
TEST_F(History, TheSetAfterADroppedOneIsJudgedAgain) {
    const auto run_set = [](int set, float r2_at_4) {
        RECYXX.NRECYR = 0;
        SYSTC.set(RunSwitch::NORECY, false);
        SYSTC.set(RunSwitch::SWRECY, true);
        test::plant_road(RoadStage::chain, 3, set);
        for (int n = 1; n <= 4; ++n) {
            NNRECY(0, road_at_start());
            XDATX.R2X = n == 4 ? r2_at_4 : 0.40f;
            NNRECY(1, road_at_start());
        }
    };
    test::plant_road(RoadStage::chain, 3, 1);
    for (int n = 1; n <= 4; ++n) {
        NNRECY(0, road_at_start());
        XDATX.R2X = n == 4 ? 0.30f : 0.40f;
        NNRECY(1, road_at_start());
    }
    NNRECY(90, road_at_start());
    run_set(2, 0.45f);
    ASSERT_TRUE(SYSTC.on(RunSwitch::NORECY)) << "the second set is dropped";
    NNRECY(90, road_at_start());
    run_set(3, 0.20f);
    EXPECT_FALSE(SYSTC.on(RunSwitch::NORECY)) << "the third set goes on";
    EXPECT_TRUE(SYSTC.on(RunSwitch::SWRECY));
    EXPECT_LT(nnrecy_state.R2LAST, 0.30f) << "the third set's R2av is recorded";
    NNRECY(90, road_at_start());
    EXPECT_EQ(nnrecy_state.IBEST, 3) << "the third set has the lowest R2av";
    run_set(4, 0.45f);
    EXPECT_TRUE(SYSTC.on(RunSwitch::NORECY)) << "the fourth set is dropped against the third";
    NNRECY(90, road_at_start());
    WR24();
    const auto lis1 = lines_of("lis1");
    // the third set with its own R2av, the set it replaces with the R2av it had
    EXPECT_TRUE(contains(lis1, "!  Lowest R2av now: AtSET= 3 R2av=0.200   (was: AtSET= 1 R2av=0.300)"))
        << "the third set is announced as the lowest";
    EXPECT_EQ(std::count_if(lis1.begin(), lis1.end(), [](const std::string& l) { return l.find(" Stop :") != std::string::npos; }),
              2);
    // the drop line names the R2av of the set it was compared with, the third
    EXPECT_TRUE(std::any_of(lis1.begin(), lis1.end(), [](const std::string& l) {
        const std::string head = "!  Stop : R2av=0.450 in cycle  4 against R2av=";
        const std::string tail = " of AtSET= 3 there";
        return l.rfind(head, 0) == 0 && l.size() >= head.size() + tail.size() &&
               l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    })) << "the fourth set's drop line";
}

// The drop line names the best set's R2av at the cycle of the drop, its last R2 carried on where
// it ended earlier, not the R2av it ended with: the first set ends at cycle 7 (R2av 0.242 there),
// the second runs level with it and is dropped at cycle 9 against the carried 0.200.
TEST_F(History, TheDropLineNamesTheBestSetsR2avAtThatCycle) {
    const float first[] = {0.40f, 0.40f, 0.40f, 0.30f, 0.30f, 0.25f, 0.20f};
    const float second[] = {0.40f, 0.40f, 0.40f, 0.30f, 0.30f, 0.25f, 0.20f, 0.20f, 0.30f};
    test::plant_road(RoadStage::chain, 3, 1);
    for (const float r2 : first) {
        NNRECY(0, road_at_start());
        XDATX.R2X = r2;
        NNRECY(1, road_at_start());
    }
    ASSERT_FALSE(SYSTC.on(RunSwitch::NORECY)) << "the first set runs its seven cycles";
    NNRECY(90, road_at_start());
    ASSERT_NEAR(nnrecy_state.R2BEST, (5.0f * 0.20f + 4.0f * 0.25f + 3.0f * 0.30f) / 12.0f, 1e-6f);
    RECYXX.NRECYR = 0;
    SYSTC.set(RunSwitch::NORECY, false);
    SYSTC.set(RunSwitch::SWRECY, true);
    test::plant_road(RoadStage::chain, 3, 2);
    int cycles = 0;
    for (const float r2 : second) {
        NNRECY(0, road_at_start());
        XDATX.R2X = r2;
        NNRECY(1, road_at_start());
        ++cycles;
        if (SYSTC.on(RunSwitch::NORECY)) break;
    }
    EXPECT_EQ(cycles, 9) << "dropped at its ninth cycle, not before";
    WR24();
    EXPECT_TRUE(contains(lines_of("lis1"), "!  Stop : R2av=0.242 in cycle  9 against R2av=0.200 of AtSET= 1 there"));
}

// ---- R2 history in ATTEM ----------------------------------------------------------------------

std::string vozo_header(int run, int cy, float r2) {
    return "ATOMS TEST1  < VOZO 0 " + run_field(run) + " CY=" + edit_I(cy, 3) + " R2X=" + edit_F(r2, 6, 3) +
           "  SC=" + edit_F(1.0, 12, 8);
}

std::string vozo_set(int run, int cy, float r2, const std::string& atom = "C1") {
    return vozo_header(run, cy, r2) + "\nATOM " + atom + " 0.1 0.2 0.3 1.0 2.0\nEND\n";
}

TEST(R2History, RunFieldKeepsItsBlank) {
    EXPECT_EQ(run_field(5), " RUN   5");
    EXPECT_EQ(run_field(999), " RUN 999");
    EXPECT_EQ(run_field(1000), " RUN 1000");
    EXPECT_EQ(run_field(12345), " RUN 12345");
}

TEST(R2History, HistoryOfTheRun) {
    test::TempWorkDir dir;
    open_listings();
    write_file("attem", "ATTEM TEST1\n" + vozo_set(4, 1, 0.11f) + vozo_set(5, 1, 0.40f) + vozo_set(5, 2, 0.30f) +
                            "ATOMS TEST1 < QMMAIN 0  RUN   5 CY=  3  R2= 0.250  SC=  1.000000\nEND\n" +
                            vozo_set(5, 3, 9.999f) + vozo_set(5, 21, 0.2f) + vozo_set(5, 4, 0.0f) +
                            "ATOMS TEST1 < VOZO 0  RUN   5 CY=  5 R2X= 10.000\nEND\n" +
                            "ATOMS TEST1 < VOZO 0  RUN   5 CY=  7 R2X= -0.001\nEND\n" + vozo_set(5, 2, 0.35f) +
                            "FINISH\n" + vozo_set(5, 6, 0.2f));
    int32_t KEND = -5;
    XDATX.R2X = 0.77f;
    GETR2X(0, unit::kSlot10, 5, KEND);
    EXPECT_EQ(KEND, 2);  // the last header taken in file order
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(1), 0.40f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(2), 0.35f);  // a later header of a cycle overwrites
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(3), 9.999f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(4), 0.0f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(5), -1.0f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(6), -1.0f);  // behind FINISH
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(7), -1.0f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(21), -1.0f);
    EXPECT_FLOAT_EQ(XDATX.R2X, 0.77f);
    EXPECT_FALSE(Units::instance().connected(unit::kSlot10));
    WR24();
    const auto l = lines_of("lis2");
    EXPECT_TRUE(contains(l, " For cycle nr   1     2     3     4     5     6     7     8     9    10"));
    EXPECT_TRUE(contains(l, " R2 values:  0.400 0.350"));
}

TEST(R2History, NoAttemOrNoSetOfTheRun) {
    test::TempWorkDir dir;
    open_listings();
    int32_t KEND = 7;
    GETR2X(0, unit::kSlot10, 5, KEND);
    EXPECT_EQ(KEND, 0);
    GETR2X(3, unit::kSlot10, 5, KEND);
    EXPECT_EQ(KEND, 0);
    write_file("attem", "ATTEM TEST1\n" + vozo_set(4, 1, 0.2f));
    GETR2X(0, unit::kSlot10, 5, KEND);
    EXPECT_EQ(KEND, 0);
    WR24();
    const auto l = lines_of("lis2");
    EXPECT_TRUE(std::find(l.begin(), l.end(), " R2 values:") != l.end());
}

TEST(R2History, PositioningOnTheSetOfACycle) {
    test::TempWorkDir dir;
    write_file("attem", "ATTEM TEST1\n" + vozo_set(5, 1, 0.40f) +
                            "ATOMS TEST1 < QMMAIN 0  RUN   5 CY=  2  R2= 0.300  SC=  1.000000\nEND\n" +
                            vozo_set(5, 2, 0.30f, "C2") + vozo_set(5, 21, 0.2f, "C21") + "FINISH\n");
    int32_t KEND = 0;
    GETR2X(3, unit::kSlot10, 5, KEND);
    ASSERT_EQ(KEND, 1);
    std::string record;
    ASSERT_TRUE(Units::instance().read_record(unit::kSlot10, record));
    EXPECT_EQ(record, vozo_header(5, 2, 0.30f));  // the first header of cycle 2 with R2X=
    Units::instance().close(unit::kSlot10, true);
    GETR2X(22, unit::kSlot10, 5, KEND);  // cycle 21 is out of the history, but can be reached
    EXPECT_EQ(KEND, 1);
    Units::instance().close(unit::kSlot10, true);
    GETR2X(30, unit::kSlot10, 5, KEND);
    EXPECT_EQ(KEND, 0);
    EXPECT_FALSE(Units::instance().connected(unit::kSlot10));
}

TEST(R2History, MissingCycleBeforeALaterOneIsAnErrorStop) {
    test::TempWorkDir dir;
    write_file("attem", "ATTEM TEST1\n" + vozo_set(5, 1, 0.40f) + vozo_set(5, 3, 0.30f));
    int32_t KEND = 0;
    const int status = run_program([&] { GETR2X(3, unit::kSlot10, 5, KEND); });
    EXPECT_NE(status, 0);
    EXPECT_TRUE(contains(read_lines("qmstop"), "823"));
}

// From run 1000 on: the headers written now and those written with the number fused to RUN.
TEST(R2History, RunsFromOneThousandOn) {
    test::TempWorkDir dir;
    write_file("attem", "ATTEM TEST1\n" + vozo_set(1000, 1, 0.40f) +
                            "ATOMS TEST1  < VOZO 0  RUN1000 CY=  2 R2X= 0.300  SC=  1.00000000\nEND\n" +
                            vozo_set(999, 3, 0.1f));
    int32_t KEND = 0;
    GETR2X(0, unit::kSlot10, 1000, KEND);
    EXPECT_EQ(KEND, 2);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(1), 0.40f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(2), 0.30f);
    EXPECT_FLOAT_EQ(RECYXX.R2CYC(3), -1.0f);
    GETR2X(3, unit::kSlot10, 1000, KEND);
    EXPECT_EQ(KEND, 1);
    Units::instance().close(unit::kSlot10, true);
}

// ---- Stop rule ----------------------------------------------------------------------------------

TEST(StopRule, WorkedExample) {
    FArray<float, 39> r2, av;
    for (int n = 1; n <= 39; ++n) r2(n) = -1.0f;
    const float hist[] = {0.40f, 0.30f, 0.25f, 0.26f, 0.28f, 0.30f, 0.31f};
    for (int n = 1; n <= 7; ++n) r2(n) = hist[n - 1];
    smooth_r2_history(r2, 7, av);
    const float expected[] = {0.40f, 0.35f, 0.3167f, 0.3025f, 0.2725f, 0.2725f, 0.2875f};
    for (int n = 1; n <= 7; ++n) EXPECT_NEAR(av(n), expected[n - 1], 5e-5) << n;
    float R2MIN = 0;
    int32_t NR2MIN = 0;
    lowest_r2(r2, 7, R2MIN, NR2MIN);
    EXPECT_FLOAT_EQ(R2MIN, 0.25f);
    EXPECT_EQ(NR2MIN, 3);
    EXPECT_EQ(continue_test(r2, av, 7, 0.31f, R2MIN, 7), 0);
}

TEST(StopRule, ContinueTests) {
    struct Case {
        std::vector<float> r2;
        int32_t NRECYR;
        int32_t test;
    } cases[] = {
        {{0.40f, 0.30f, 0.25f, 0.26f, 0.28f, 0.30f, 0.29f}, 7, 1},   // falls from the last cycle
        {{0.40f, 0.30f, 0.25f, 0.26f, 0.30f, 0.29f, 0.295f}, 7, 2},  // below the one before
        {{0.40f, 0.30f, 0.25f, 0.26f, 0.27f, 0.27f, 0.281f}, 8, 7},  // within 10 % up to cycle 8
        {{0.40f, 0.30f, 0.25f, 0.26f, 0.27f, 0.27f, 0.281f}, 9, 0},  // ... not from cycle 9
        {{0.40f, 0.30f, 0.30f, 0.30f, 0.30f, 0.30f, 0.30f}, 7, 5},   // equal minimum: the earliest
        {{0.30f, 0.29f, 0.28f, 0.27f, 0.26f, 0.25f, 0.24f}, 7, 1},   // falling every cycle
    };
    for (const Case& c : cases) {
        FArray<float, 39> r2, av;
        for (int n = 1; n <= 39; ++n) r2(n) = -1.0f;
        const int32_t ncy = static_cast<int32_t>(c.r2.size());
        for (int n = 1; n <= ncy; ++n) r2(n) = c.r2[static_cast<std::size_t>(n - 1)];
        smooth_r2_history(r2, ncy, av);
        float R2MIN = 0;
        int32_t NR2MIN = 0;
        lowest_r2(r2, ncy, R2MIN, NR2MIN);
        EXPECT_EQ(continue_test(r2, av, ncy, r2(ncy), R2MIN, c.NRECYR), c.test) << c.NRECYR << " " << r2(ncy);
    }
    // Ties and the first two cycles.
    FArray<float, 39> r2;
    for (int n = 1; n <= 39; ++n) r2(n) = -1.0f;
    const float t[] = {0.1f, 0.1f, 0.3f, 0.2f, 0.2f, 0.4f, 0.5f};
    for (int n = 1; n <= 7; ++n) r2(n) = t[n - 1];
    float R2MIN = 0;
    int32_t NR2MIN = 0;
    lowest_r2(r2, 7, R2MIN, NR2MIN);
    EXPECT_EQ(NR2MIN, 4);
}

// ---- Closing control data, next cycle -------------------------------------------------------------

TEST(ClosingControl, TextsOfTheCases) {
    const ClosingRecords a = closing_records(ClosingCase::A, "ABC");
    EXPECT_EQ(a.queue, (std::vector<std::string>{"QMMAIN", "STOP"}));
    EXPECT_EQ(a.conda, (std::vector<std::string>{"CONDA ABC   ", "PROGRAM QMMAIN", "OPTION 0 FCALC", "FINISH"}));
    const ClosingRecords c = closing_records(ClosingCase::C, "ABC123");
    EXPECT_EQ(c.queue, (std::vector<std::string>{"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}));
    EXPECT_EQ(c.conda, (std::vector<std::string>{"CONDA ABC123", "PROGRAM QMMAIN", "OPTION 3 VOZO ", "PROGRAM VOZO ",
                                                 "PROGRAM QMMAIN", "OPTION 0 FCALC", "PROGRAM ZEBO  AT2X", "FINISH"}));
}

TEST(NextCycle, QueuesForEachOptionKey) {
    struct Case {
        int32_t keyopt, icent;
        float r2;
        std::vector<std::string> queue;
        bool ridorer;
    } cases[] = {
        {2, 1, 0.20f, {"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}, false},
        {0, 1, 0.33f, {"QMMAIN", "ZEBO", "ZEBO", "STOP"}, true},
        {0, 1, 0.34f, {"QMMAIN", "ZEBO", "STOP"}, false},
        {0, 2, 0.20f, {"QMMAIN", "ZEBO", "STOP"}, false},
        {1, 1, 0.20f, {"QMMAIN", "GELMOR", "QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}, false},
        {-3, 1, 0.20f, {"QMMAIN", "ZEBO", "STOP"}, false},
    };
    for (const Case& c : cases) {
        const NextCycleRecords r = next_cycle_records(c.keyopt, c.icent, c.r2, "ABC12");
        EXPECT_EQ(r.queue, c.queue) << c.keyopt;
        EXPECT_EQ(r.ridorer, c.ridorer) << c.keyopt;
    }
    const NextCycleRecords one = next_cycle_records(1, 2, 0.5f, "ABC12");
    EXPECT_EQ(one.conda,
              (std::vector<std::string>{"CONDA  ABC12  generated by XCONDA", "PROGRAM QMMAIN", "OPTION 1 GELMOR 0 ",
                                        "PROGRAM  GELMOR  ", "PROGRAM  QMMAIN  ", "OPTION 2 VOZO.PH 0 ",
                                        "PROGRAM  VOZO ", "PROGRAM QMMAIN", "OPTION 0 FCALC", "PROGRAM ZEBO AT2X",
                                        "FINISH"}));
    const NextCycleRecords four = next_cycle_records(2, 1, 0.2f, "ABC12");
    EXPECT_EQ(four.conda, (std::vector<std::string>{"CONDA  ABC12  generated by XCONDA", "PROGRAM QMMAIN",
                                                    "OPTION 3 VOZO 0 ", "PROGRAM  VOZO ", "PROGRAM QMMAIN",
                                                    "OPTION 0 FCALC", "PROGRAM ZEBO AT2X", "FINISH"}));
}

TEST(NextCycle, FilesWrittenWhole) {
    test::TempWorkDir dir;
    open_listings();
    SYSTB.CCODE = "ABC12";
    write_file("qmsyst", "QMMAIN\nGELMOR\nQMMAIN\nVOZO\nSTOP\n");
    write_file("conda", "CONDA ABC12\nPROGRAM GELMOR\nFINISH\n");
    XDATX.R2X = 0.33f;
    test::plant_road(RoadStage::final_expansion);
    XCONDA(4, 1, 1, 0, road_at_start());
    EXPECT_EQ(SYSTA.kstat(StatusWord::step_queued_by_program), 1);
    EXPECT_EQ(read_lines("qmsyst"), (std::vector<std::string>{"QMMAIN", "ZEBO", "ZEBO", "STOP"}));
    EXPECT_EQ(read_lines("conda"), (std::vector<std::string>{"CONDA  ABC12  generated by XCONDA", "PROGRAM QMMAIN",
                                                            "OPTION 0 FCALC", "PROGRAM ZEBO RIDORER",
                                                            "PROGRAM ZEBO AT2X", "FINISH"}));
    WR24();
    const auto l = lines_of("lis2");
    EXPECT_TRUE(contains(l, "                    KEYOPT=  0  MPAT=-99"));
    EXPECT_TRUE(contains(l, " Final SF"));
    // Inside a chain over several sets the set is reported closed with its R2 and the chain takes
    // over: the control data hold their header only, no closing steps.
    test::plant_road(RoadStage::chain, 5, 2);
    XDATX.R2X = 0.29f;
    try {
        XCONDA(4, 1, 1, 0, road_at_start());
        ADD_FAILURE() << "XCONDA queued the closing steps of a set of the chain";
    } catch (const ClosedSet& set) {
        EXPECT_EQ(set.r2, 0.29f);
    }
    FILCLO(1, Disposition::Keep);
    FILCLO(4, Disposition::Keep);
    EXPECT_EQ(read_lines("conda"), (std::vector<std::string>{"CONDA  ABC12  generated by XCONDA"}));
}

// ---- Reroute of a phase-expansion cycle ----------------------------------------------------------

TEST(Reroute, Thresholds) {
    struct Case {
        int32_t nat, threshold;
    } cases[] = {{1, 97}, {3, 90}, {5, 84}, {6, 80}, {7, 77}, {8, 77}, {9, 76}, {10, 76},
                 {20, 73}, {30, 69}, {42, 65}, {99, 65}};
    for (const Case& c : cases) EXPECT_EQ(reroute_threshold(c.nat), c.threshold) << c.nat;
    EXPECT_TRUE(known_part_too_strong(10, 0.765f));
    EXPECT_FALSE(known_part_too_strong(10, 0.755f));
    EXPECT_FALSE(known_part_too_strong(10, 0.76f));  // 100 x 0.7599999... is 75
    EXPECT_TRUE(known_part_too_strong(100, 0.01f));
    EXPECT_TRUE(known_part_too_strong(1, 0.98f));
}

TEST(Reroute, E000OfTheMissingAtoms) {
    FArray<float, 10> missing;
    FArray<int32_t, 10> iz;
    missing(1) = 10.0f;
    iz(1) = 6;
    EXPECT_NEAR(missing_part_e000(missing, iz, 1, 1.0f), std::sqrt(10.0f), 1e-5);
    missing(1) = 0.0f;
    EXPECT_LT(missing_part_e000(missing, iz, 1, 1.0f), 0.0f);
}

}  // namespace
}  // namespace tormex::recycling_test
