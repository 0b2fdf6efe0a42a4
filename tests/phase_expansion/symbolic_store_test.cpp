// Setting up the store of the symbolic addition and the limits of the working list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "run_fixture.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::symbolic_store_test {
namespace {

// Each test starts from a reset process state with newly opened listings. The member dir is
// constructed before SetUp runs, so it exists when the listings are opened.
class SymbolicStore : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    void SetUp() override {
        reset_process_state();
        test::open_listings();
    }
    // Returns everything listed so far, not just the lines since the last call. WR24 and sync_all
    // must come before the file is read.
    static std::vector<std::string> lis2() {
        WR24();
        Units::instance().sync_all();
        return test::file_records("lis2");
    }
};

// Runs DACOP on one set of limits after another. The process state is not reset between cases, so
// each case sets every input it depends on again.
TEST_F(SymbolicStore, LimitsOfTheWorkingListAndTheirListing) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    struct Case {
        const char* what;
        int32_t MS, IDC, MAXT, II, MARKA4;
        int32_t MAXA4N_beyond, MAXT_after, MAXA4_beyond_MAXA4N;
        std::vector<std::string> lines;
    };
    // The expected values fit one rule: the smallest of MS/2, MAXT and II, plus 14, is the cap on
    // MAXT, and also the symbolic room once MS reaches 500. Below that the room is 500 - MS
    // records of 4 words. For MS 60 the cap is 30 + 14 = 44 and the room 4 * 440 = 1760 words. The
    // enantiomorph case still takes its room from the old MS, 500 - 300 = 200, not from the new
    // set of 250.
    const Case cases[] = {
        // a small starting set: 500 - MS records for the symbolic phases, MAXT limited by MS/2 + 14
        {"MS 60", 60, 2, 60, 900, 10000, 240, 44, 1760,
         {" Limitations:", " in basic set with symbolic phases:   440", " maximum number of symbolic phases:   900"}},
        // an enantiomorph run with more than 200 starting reflections: a new set of MS/2 + 100
        {"MS 300 enantiomorph", 300, 1, 60, 900, 10000, 1000, 60, 800,
         {" Limitations:", " New basic set with numeric phases:   250",
          " in basic set with symbolic phases:   200", " maximum number of symbolic phases:   900"}},
        {"MS 300", 300, 2, 60, 900, 10000, 1200, 60, 800,
         {" Limitations:", " in basic set with symbolic phases:   200", " maximum number of symbolic phases:   900"}},
        // little room left: II limits MAXT
        {"II 10", 60, 2, 60, 10, 10000, 240, 24, 1760,
         {" Limitations:", " in basic set with symbolic phases:   440", " maximum number of symbolic phases:    10"}},
        // a starting set of 500 or more keeps the first I5; MAXT is only ever lowered
        {"MS 600, MAXT 60", 600, 2, 60, 900, 10000, 2400, 60, 4 * 74,
         {" Limitations:", " in basic set with symbolic phases:    74", " maximum number of symbolic phases:   900"}},
        {"MS 600, MAXT 400", 600, 2, 400, 900, 10000, 2400, 314, 4 * 314,
         {" Limitations:", " in basic set with symbolic phases:   314", " maximum number of symbolic phases:   900"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The listing grows from case to case, so only the lines after this count belong to the
        // present one.
        const size_t before = lis2().size();
        GelmorRun& run = test::gelmor_run();
        DiftbRecord& DIFTB = run.DIFTB;
        DiftaRecord& d = DIFTA;
        d.starting_set_size = c.MS;
        d.IDC = c.IDC;
        d.MAXT = c.MAXT;
        d.INCA4 = 4;
        d.MARKA4 = c.MARKA4;
        d.ISTO4 = d.MARKA4 + 4 * d.starting_set_size;
        // The extra 49 is the largest remainder that a division by 50 drops: II 10 leaves 549
        // words, and the listing must still say 10.
        d.MAXA4 = d.ISTO4 + 50 * c.II + 49;
        // Marks in the first and last word of the store, and an INCA5 of 0, show that DACOP clears
        // the store to both ends and sets the entry length itself.
        DIFTB.ITAB5(1) = 7;
        DIFTB.ITAB5(kStoreWords) = -7;
        DIFTB.INCA5 = 0;
        DACOP(run.DIFTA, run.DIFTB);
        EXPECT_EQ(DIFTB.MAXA4N, c.MARKA4 + c.MAXA4N_beyond);
        EXPECT_EQ(d.MAXT, c.MAXT_after);
        EXPECT_EQ(d.MAXA4, DIFTB.MAXA4N + c.MAXA4_beyond_MAXA4N);
        EXPECT_EQ(DIFTB.INCA5, 5);
        EXPECT_EQ(DIFTB.ITAB5(1), 0);
        EXPECT_EQ(DIFTB.ITAB5(kStoreWords), 0);
        std::string letters;
        // A symbol's number is its place in this table, so 1 to 10 print as A to J; the minus sign
        // and the blank follow.
        for (int32_t i = 1; i <= 12; ++i) letters += KLADC.CHAR(i);
        EXPECT_EQ(letters, "ABCDEFGHIJ- ");
        const std::vector<std::string> all = lis2();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.lines);
    }
}

// The list starts so high that the usual room of 500 - 60 = 440 records does not fit, and the end
// must be cut back to 4 words, one record, before the table's size.
TEST_F(SymbolicStore, EndOfTheWorkingListStaysInsideTheTable) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DiftaRecord& d = DIFTA;
    d.starting_set_size = 60;
    d.IDC = 2;
    d.MAXT = 60;
    d.INCA4 = 4;
    d.MARKA4 = 59000;
    d.ISTO4 = d.MARKA4 + 240;
    d.MAXA4 = 59872;
    GelmorRun& run = test::gelmor_run();
    DACOP(run.DIFTA, run.DIFTB);
    EXPECT_EQ(run.DIFTB.MAXA4N, 59240);
    EXPECT_EQ(d.MAXA4, kItabWords - 4);  // 59240 + 1760 would run past the table
}

}  // namespace
}  // namespace tormex::symbolic_store_test
