// The figure-of-merit driver: the start of a pass (solution cap, reflection limit, symmetry and
// the run hand-shake), the solution table (slot 1 with its reflection numbers until it closes,
// the strongest reflections marked in slot 1, discarded and surplus solutions, the row number of
// every stored reflection), the final call (header lines, a single solution, the weakest list of
// E100 as the calculation chain writes it, its count rules and the extended listing).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "calculation/difference_data.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/program_entry.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/parity_groups.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::fom_driver_test {
namespace {

// One reflection as the trials hand it over.
struct Delivered {
    int32_t h, k, l;
    float E;
    int32_t phase;
    float W;
    float E1;
    int32_t number;  // its number in the reflection table
};

class FomDriver : public test::ListingStageTest {
protected:
    void SetUp() override {
        test::ListingStageTest::SetUp();
        test::load_gelmor_p21();
        test::set_primitive_box(4, 4, 4);
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    }

    static void start(int32_t most, float e1100, int32_t nrefl) {
        open_figures_of_merit(most, e1100, nrefl, figure_tables(test::gelmor_run()));
    }

    static void deliver(int32_t solution, const std::vector<Delivered>& rows) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        for (const Delivered& d : rows) {
            const FArray<int32_t, 3> H = {d.h, d.k, d.l};
            take_trial_reflection(TrialReflection{INPACK(DIFTA, H), d.E, d.phase, d.W, d.E1, d.number}, solution,
                                  figure_tables(test::gelmor_run()));
        }
    }

    static void discard() { discard_trial(figure_tables(test::gelmor_run())); }

    // The final call; the slot it chooses (0: none).
    static int32_t finish() { return choose_solution(figure_tables(test::gelmor_run())); }

    // E100 with its header as the chain writes it, then `records`; opened for input and read past
    // the header the way the input stage leaves it for the final call.
    static void open_e100(const std::vector<std::string>& records) {
        std::vector<std::string> all = {e100_head()};
        all.insert(all.end(), records.begin(), records.end());
        test::write_records("e100", all);
        open_e100_behind_head();
    }

    static std::string e100_head() {
        return "E100   TEST12    " + edit_I(300, 6) + edit_I(40, 6) + " " + edit_F(12.5, 10, 3) + " " +
               edit_F(3.25, 10, 3);
    }

    static void open_e100_behind_head() {
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kE100), "E100", Form::Formatted, Access::Input, KINQ);
        ASSERT_EQ(KINQ, 0);
        std::string head;
        ASSERT_TRUE(Units::instance().read_record(SYSTA.IFILE(unit::kE100), head));
    }

    static std::string count_record(int32_t n) {
        return " For " + edit_I(n, 3) + " weakest reflections: E1+Eobs+SIG(Eobs) = " + edit_F(0.12, 4, 2) +
               " upto " + edit_F(0.87, 4, 2);
    }
    static std::string index_record(int32_t h, int32_t k, int32_t l) {
        return edit_I(h, 4) + edit_I(k, 4) + edit_I(l, 4);
    }

    // The next record of E100 after the final call (empty at the end of the file).
    static std::string next_e100_record() {
        std::string r;
        if (!Units::instance().read_record(SYSTA.IFILE(unit::kE100), r)) return "";
        return std::string(rtrim_view(r));
    }
};

// Reflections of table numbers first..first+n-1 with rising E1 from `e1`.
std::vector<Delivered> reflections(int32_t n, int32_t first = 1, float e1 = 1.0f) {
    std::vector<Delivered> v;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t m = first + i;
        v.push_back({m % 5 - 2, (m / 5) % 5 - 2, m / 25 + 1, 1.5f, (37 * m) % 361, 0.5f, e1 + 0.01f * i, m});
    }
    return v;
}

TEST_F(FomDriver, StartOfAPassTakesItsLimitsAndSymmetry) {
    struct Case {
        const char* what;
        int32_t most;
        bool expand;
        int32_t ilaue;
        int32_t kbmax, nnsymm;
        bool lauep;
    };
    const Case cases[] = {
        {"forty solutions asked for", 40, false, 2, 25, 2, false},
        {"fewer than the cap", 7, false, 2, 7, 2, false},
        {"orthorhombic Laue class mmm keeps the parity groups apart", 25, false, 3, 25, 2, false},
        {"tetragonal Laue class merges parity groups", 25, false, 4, 25, 2, true},
        {"data expanded to P1", 25, true, 4, 25, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_process_state();
        test::load_gelmor_p21c();
        test::gelmor_run().crystal.ILAUE = c.ilaue;
        test::gelmor_run().settings.treat_as_p1 = c.expand;
        start(c.most, 1.75f, 321);
        const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
        EXPECT_TRUE(S.FIRST);
        EXPECT_EQ(S.KBMAX, c.kbmax);
        EXPECT_EQ(S.NNSYMM, c.nnsymm);
        EXPECT_EQ(S.IICENT, c.expand ? 1 : 2);
        EXPECT_EQ(S.LAUEP, c.lauep);
        EXPECT_EQ(S.E1100, 1.75f);
        EXPECT_EQ(S.NREFL, 321);
        EXPECT_EQ(S.IBEST, 1);
        EXPECT_EQ(S.IOLD, 1);
        EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.state, 1);
    }
}

TEST_F(FomDriver, FirstCallOfEachRunStartsAPassWhateverItSays) {
    test::gelmor_run().crystal.ILAUE = 5;
    start(25, 1.5f, 50);
    deliver(1, reflections(4));
    deliver(2, reflections(4));
    open_e100({"END"});
    EXPECT_EQ(finish(), 0);
    ASSERT_TRUE(test::gelmor_run().DAFOMS_STATE.FIRST);  // an early return leaves the pass armed
    EXPECT_TRUE(test::gelmor_run().DAFOMS_STATE.LAUEP);

    // The next run clears the status word; its opening starts a new pass with its arguments, and
    // clears the table of the old one.
    test::gelmor_run().DAFOMS_STATE.state = 0;
    test::gelmor_run().crystal.ILAUE = 2;
    open_figures_of_merit(3, 2.0f, 60, figure_tables(test::gelmor_run()));
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    EXPECT_EQ(S.state, 1);
    EXPECT_EQ(S.KBMAX, 3);
    EXPECT_EQ(S.NREFL, 60);
    EXPECT_EQ(S.IBEST, 1);
    EXPECT_EQ(S.IKEND, 0);
    EXPECT_EQ(S.IRED, 0);
    EXPECT_FALSE(S.LAUEP);  // the flag follows the data of the pass it starts, not an earlier one
    EXPECT_EQ(test::gelmor_run().DAFOPC.ITAB25(kFomPackedIndex, 1, 2), 0);
    EXPECT_EQ(test::gelmor_run().DAFOPC.IREFN(1, 1), 0);
    EXPECT_EQ(test::gelmor_run().DAFOPC.itad(1), 0);
    lis2();
    EXPECT_EQ(test::count_of(test::file_records("lis1"), " Psi0 FOM and negative quartet FOM:"), 1);  // the old pass only

    // A new run starts with the PSI0 figure allowed again and no Laue-class flag until its first
    // call sets it from its own data.
    test::gelmor_run().DAFOMS_STATE.PSIZ = false;
    test::gelmor_run().DAFOMS_STATE.LAUEP = true;
    const DafomsState& fresh = test::fresh_gelmor_run().DAFOMS_STATE;
    EXPECT_TRUE(fresh.PSIZ);
    EXPECT_FALSE(fresh.LAUEP);
}

// A reflection, a discard or the final call of a pass that was never opened is the caller's fault:
// none of them may start a pass with its own values.
TEST_F(FomDriver, CallsBeforeTheOpeningAreRefused) {
    const struct {
        const char* what;
        void (*call)();
    } cases[] = {
        {"reflection",
         [] { take_trial_reflection(TrialReflection{1, 1.5f, 90, 0.8f, 1.5f, 1}, 1, figure_tables(test::gelmor_run())); }},
        {"discard", [] { discard_trial(figure_tables(test::gelmor_run())); }},
        {"final", [] { choose_solution(figure_tables(test::gelmor_run())); }},
    };
    for (const auto& c : cases) {
        test::fresh_gelmor_run();
        EXPECT_THROW(c.call(), InternalError) << c.what;
        EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.state, 0) << c.what;
    }
}

TEST_F(FomDriver, MoreThanFourThousandReflectionsEndTheRun) {
    EXPECT_EQ(run_program([] { start(25, 1.5f, 4000); }), kExitNormal);
    EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.NREFL, 4000);
    reset_process_state();
    test::ScriptedConsole console;
    const int status = run_program([] { start(25, 1.5f, 4001); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::has_run(console.lines(), {" ERROR : Reduce number of reflections to MAXADR (= 4000)"}))
        << console.output();
}

TEST_F(FomDriver, SlotOneCarriesReflectionNumbersUntilTheSecondSolution) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    start(25, 9.0f, 50);
    const std::vector<Delivered> first = {
        {1, 2, 3, 1.2346f, 0, 0.4565f, 1.0f, 5},
        {2, 0, 1, 2.0f, 360, 1.0f, 1.0f, 2},
        {-1, 1, 2, 0.5f, 17, 0.0f, 1.0f, 41},
    };
    deliver(1, first);
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    EXPECT_EQ(T.ITAB25(kFomPhase, 1, 1), 0 + 370 * 5);
    EXPECT_EQ(T.ITAB25(kFomPhase, 2, 1), 360 + 370 * 2);
    EXPECT_EQ(T.ITAB25(kFomPhase, 3, 1), 17 + 370 * 41);
    EXPECT_EQ(T.itad(5), 0);  // nothing is addressable while slot 1 is open

    deliver(2, {{1, 2, 3, 1.0f, 90, 0.5f, 1.0f, 5}});
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    EXPECT_EQ(S.IREF, 3);
    EXPECT_EQ(S.IBEST, 2);
    const int32_t phases[] = {0, 360, 17};
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(T.ITAB25(kFomPhase, r, 1), phases[r - 1]) << r;
    EXPECT_EQ(T.itad(5), 1);
    EXPECT_EQ(T.itad(2), 2);
    EXPECT_EQ(T.itad(41), 3);
    EXPECT_EQ(T.itad(-1), 0);
    EXPECT_EQ(T.itad(0), 0);
    EXPECT_EQ(T.itad(3), 0);
    // Packed index, E and weight in thousandths (halves away from zero), plain phases in slot 2.
    const FArray<int32_t, 3> H = {1, 2, 3};
    EXPECT_EQ(T.ITAB25(kFomPackedIndex, 1, 1), INPACK(DIFTA, H));
    EXPECT_EQ(T.ITAB25(kFomE, 1, 1), 1235);
    EXPECT_EQ(T.ITAB25(kFomWeight, 1, 1), 457);
    EXPECT_EQ(T.ITAB25(kFomWeight, 3, 1), 0);
    EXPECT_EQ(T.ITAB25(kFomE, 1, 2), 1000);
    EXPECT_EQ(T.ITAB25(kFomPhase, 1, 2), 90);
    // Every stored row knows its reflection.
    EXPECT_EQ(T.IREFN(1, 1), 5);
    EXPECT_EQ(T.IREFN(3, 1), 41);
    EXPECT_EQ(T.IREFN(1, 2), 5);
}

TEST_F(FomDriver, HundredStrongestMarkedInSlotOneOnly) {
    start(25, 1.5f, 500);
    std::vector<Delivered> rows = reflections(103, 1, 2.0f);
    rows[1].E1 = 1.5f;  // at the threshold: not strong
    rows[2].E1 = 0.7f;
    deliver(1, rows);
    deliver(2, reflections(103, 1, 2.0f));
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.IRED, 100);
    int32_t marked = 0;
    for (int32_t r = 1; r <= 103; ++r) {
        const bool negative = T.ITAB25(kFomE, r, 1) < 0;
        EXPECT_EQ(std::abs(T.ITAB25(kFomE, r, 1)), 1500) << r;
        const bool strong_and_early = r != 2 && r != 3 && r <= 102;  // the 101st strong one is row 103
        EXPECT_EQ(negative, strong_and_early) << r;
        marked += negative ? 1 : 0;
        EXPECT_GT(T.ITAB25(kFomE, r, 2), 0) << r;  // later slots are never marked
    }
    EXPECT_EQ(marked, 100);
}

TEST_F(FomDriver, DiscardedSolutionLeavesItsSlotToTheNext) {
    start(25, 1.5f, 50);
    deliver(1, reflections(3));
    deliver(2, reflections(3, 10));
    discard();
    deliver(3, reflections(2, 20));
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    EXPECT_EQ(S.IBEST, 2);
    EXPECT_EQ(S.IKEND, 2);
    EXPECT_EQ(T.IREFN(1, 2), 20);
    EXPECT_EQ(T.IREFN(2, 2), 21);
    EXPECT_EQ(T.IREFN(3, 2), 0);  // the repeat's last row is not taken for a row of slot 1
    EXPECT_EQ(T.IREFN(1, 3), 0);

    // The final call counts both slots and goes on to the weakest reflections.
    open_e100({count_record(3), index_record(1, 0, 0), index_record(0, 1, 0), index_record(0, 0, 1), "END"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(S.IBEST, 2);
    EXPECT_EQ(S.N100, 3);
}

TEST_F(FomDriver, FinalCallAfterADiscardDoesNotCountTheEmptySlot) {
    start(25, 1.5f, 50);
    deliver(1, reflections(4, 1, 2.0f));
    deliver(2, reflections(4));
    discard();
    // One solution is left: chosen without evaluation (E100 is not even open).
    EXPECT_EQ(finish(), 1);
    DafomsState& DAFOMS_STATE = test::gelmor_run().DAFOMS_STATE;
    EXPECT_EQ(DAFOMS_STATE.IBEST, 1);
    EXPECT_EQ(DAFOMS_STATE.IREF, 4);
}

TEST_F(FomDriver, SingleSolutionIsChosenWithTheHeaderLines) {
    start(25, 1.5f, 50);
    std::vector<Delivered> rows = reflections(7, 1, 1.0f);
    rows[2].E1 = 1.6f;
    rows[5].E1 = 3.0f;
    deliver(1, rows);
    EXPECT_EQ(finish(), 1);
    EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.IREF, 7);
    const std::vector<std::string> lines = lis2();
    EXPECT_TRUE(test::has_run(lines, {"", " Psi0 FOM and negative quartet FOM:",
                                      " Number of reflections stored in table:     7",
                                      " Number of reflections in reduced table:    2  (= strongest refl.)"}));
    EXPECT_EQ(test::count_of(test::file_records("lis1"), " Psi0 FOM and negative quartet FOM:"), 1);
    // Slot 1 never closed: its phases still carry the reflection numbers.
    EXPECT_EQ(test::gelmor_run().DAFOPC.ITAB25(kFomPhase, 1, 1), 37 + 370 * 1);
}

TEST_F(FomDriver, TooManyRowsForTheTableOpenANewSlot) {
    start(25, 1.5f, 3);
    deliver(1, reflections(3));
    deliver(2, reflections(5));
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    // Solution 2 fills slot 2 up to the table size; its fourth reflection is lost with the
    // message and its fifth opens slot 3 at row 1, where slot 1 holds another reflection.
    EXPECT_EQ(S.IBEST, 3);
    EXPECT_EQ(S.IKEND, 1);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(T.IREFN(r, 2), r) << r;
    EXPECT_EQ(T.IREFN(1, 3), 5);
    EXPECT_EQ(T.IREFN(1, 1), 1);
    EXPECT_EQ(test::count_of(lis2(), " too many symbols. Scaling error ?? Try to go on"), 1);
}

TEST_F(FomDriver, SlotFilledToTheTableSizeStaysCounted) {
    // The last solution ends with the reflection past the table size: its slot keeps its rows
    // and is evaluated with the others.
    start(25, 1.5f, 3);
    deliver(1, reflections(3));
    deliver(2, reflections(4));
    open_e100({"END"});
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.IBEST, 2);
    EXPECT_EQ(test::count_of(lis2(), " Number of reflections stored in table:     3"), 1);
}

TEST_F(FomDriver, FirstSolutionPastTheTableSizeKeepsItsRows) {
    // The first solution runs two past the table size; when the second arrives, slot 1 is closed
    // over all its rows, not over the rows counted since the message.
    start(25, 1.5f, 3);
    deliver(1, reflections(5, 7));
    deliver(2, reflections(3, 7));
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    EXPECT_EQ(S.IREF, 3);
    for (int32_t r = 1; r <= 3; ++r) {
        EXPECT_EQ(T.itad(6 + r), r) << r;
        EXPECT_EQ(T.ITAB25(kFomPhase, r, 1), (37 * (6 + r)) % 361) << r;  // the plain phase again
    }
    EXPECT_EQ(T.IREFN(1, 2), 11);  // the rest of solution 1 went to slot 2
    EXPECT_EQ(T.IREFN(1, 3), 7);   // solution 2
    EXPECT_EQ(S.IBEST, 3);
}

TEST_F(FomDriver, SolutionsBeyondTheAnnouncedCountLoseTheirFirstReflection) {
    start(2, 1.5f, 50);
    for (int32_t s = 1; s <= 9; ++s) deliver(s, reflections(2, 10 * s));
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    // Each of solutions 3..9 opens one more slot and keeps only its second reflection.
    EXPECT_EQ(S.IBEST, 9);
    for (int32_t s = 3; s <= 9; ++s) {
        EXPECT_EQ(T.IREFN(1, s), 10 * s + 1) << s;
        EXPECT_EQ(T.IREFN(2, s), 0) << s;
    }
    EXPECT_EQ(T.IREFN(2, 2), 21);
    // The message is written five times in a run, counted in the status word.
    EXPECT_EQ(test::count_of(lis2(), " VOKA error ... after quartet problems"), 5);
    EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.state, 6);
}

TEST_F(FomDriver, WeakestReflectionsAsTheChainWritesThem) {
    start(25, 1.5f, 50);
    deliver(1, reflections(4, 1, 2.0f));
    deliver(2, reflections(4));
    // The list of the calculation chain: twelve reflections offered in rising order of their sums.
    const int32_t IE100 = SYSTA.IFILE(unit::kE100);
    int32_t KINQ = 0;
    FILINQ(IE100, "E100", Form::Formatted, Access::Output, KINQ);
    Units::instance().write_record(IE100, e100_head());
    const FArray<float, 3> box = {9.0f, 9.0f, 9.0f};
    E1WEAK(1, box, 0.0f);
    const int32_t weak[12][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, -1}, {0, 1, 1},
                                 {1, -1, 1}, {2, 0, 0}, {-2, 3, 0}, {4, 2, 5}, {0, 3, 0}, {-3, 0, 2}};
    for (int i = 0; i < 12; ++i) {
        const FArray<float, 3> HKL = {static_cast<float>(weak[i][0]), static_cast<float>(weak[i][1]),
                                      static_cast<float>(weak[i][2])};
        E1WEAK(0, HKL, 0.1f * static_cast<float>(i + 1));
    }
    E1WEAK(-1, box, 0.0f);
    FILCLO(IE100, Disposition::Keep);
    open_e100_behind_head();

    EXPECT_EQ(finish(), 0);
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    const DafopcRecord& T = test::gelmor_run().DAFOPC;
    ASSERT_EQ(S.N100, 12);
    for (int32_t i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(T.IWEAK(c, i), weak[i - 1][c - 1]);
        // Monoclinic: 1 for odd h, 2 for odd k, 4 for odd l.
        const int32_t code = (weak[i - 1][0] % 2 != 0 ? 1 : 0) + (weak[i - 1][1] % 2 != 0 ? 2 : 0) +
                             (weak[i - 1][2] % 2 != 0 ? 4 : 0);
        EXPECT_EQ(T.IWEAK(4, i), code);
    }
    EXPECT_EQ(next_e100_record(), "END");
}

// Data treated as P1 take the eight parity groups of the triclinic class whatever the crystal's
// own class, as the origin stage gives them: the quartet search pairs the weakest reflections by
// these codes, and with a higher class's merged groups it would pair reflections whose half-sum
// is no reflection. Data in their own class keep the groups of that class.
TEST_F(FomDriver, WeakestReflectionsOfDataTreatedAsP1TakeTheTriclinicGroups) {
    const int32_t weak[12][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1},
                                 {1, 1, 1}, {2, 0, 0}, {3, 0, 0}, {0, 3, 0}, {2, 1, 0}, {1, 2, 0}};
    for (const bool p1 : {true, false}) {
        SCOPED_TRACE(p1 ? "treated as P1" : "in the crystal's class");
        test::gelmor_run().DAFOMS_STATE.state = 0;  // a new run
        test::gelmor_run().settings.treat_as_p1 = p1;
        test::gelmor_run().crystal.ILAUE = 4;  // 4/m, unique axis c: h and k odd are one group
        test::gelmor_run().crystal.IUNIQ = 3;
        start(25, 1.5f, 50);
        deliver(1, reflections(4, 1, 2.0f));
        deliver(2, reflections(4));
        std::vector<std::string> records = {count_record(12)};
        for (const auto& w : weak) records.push_back(index_record(w[0], w[1], w[2]));
        records.push_back("END");
        open_e100(records);
        finish();
        const DafopcRecord& T = test::gelmor_run().DAFOPC;
        ASSERT_EQ(test::gelmor_run().DAFOMS_STATE.N100, 12);
        for (int32_t i = 1; i <= 12; ++i) {
            SCOPED_TRACE(i);
            const int32_t triclinic = (weak[i - 1][0] % 2 != 0 ? 1 : 0) + (weak[i - 1][1] % 2 != 0 ? 2 : 0) +
                                      (weak[i - 1][2] % 2 != 0 ? 4 : 0);
            const FArray<int32_t, 3> H = {weak[i - 1][0], weak[i - 1][1], weak[i - 1][2]};
            EXPECT_EQ(T.IWEAK(4, i), p1 ? triclinic : IGROUP(H, 4, 3) - 1);
        }
        // (1 0 0) and (0 1 0): two groups in P1, one in 4/m
        EXPECT_EQ(T.IWEAK(4, 1) == T.IWEAK(4, 2), !p1);
        Units::instance().close(SYSTA.IFILE(unit::kE100), true);
    }
}

TEST_F(FomDriver, CountOfTheWeakestListDecidesWhatIsRead) {
    struct Case {
        const char* what;
        std::string count;
        int32_t listed;
        int32_t n100;
        std::string next;  // the record of E100 the final call leaves next
    };
    const Case cases[] = {
        {"150 announced: the first 100 are read", count_record(150), 150, 100, index_record(101, 0, 0)},
        {"11 announced: all are read", count_record(11), 11, 11, "END"},
        {"10 announced: too few to choose by", count_record(10), 10, 10, index_record(1, 0, 0)},
        {"END in place of the list: a blank count", "END", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::gelmor_run().DAFOMS_STATE.state = 0;  // a new run
        start(25, 1.5f, 50);
        deliver(1, reflections(4, 1, 2.0f));
        deliver(2, reflections(4));
        std::vector<std::string> records = {c.count};
        for (int32_t i = 1; i <= c.listed; ++i) records.push_back(index_record(i, 0, 0));
        if (c.listed > 0) records.push_back("END");
        open_e100(records);
        const int32_t chosen = finish();
        EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.N100, c.n100);
        if (c.n100 <= 10) {
            EXPECT_EQ(chosen, 0);  // as passed
            EXPECT_EQ(test::gelmor_run().DAFOPC.IWEAK(1, 1), 0);
        } else {
            EXPECT_EQ(test::gelmor_run().DAFOPC.IWEAK(1, c.n100), c.n100);
            EXPECT_EQ(test::gelmor_run().DAFOPC.IWEAK(4, c.n100), c.n100 % 2);
        }
        EXPECT_EQ(next_e100_record(), c.next);
        Units::instance().close(SYSTA.IFILE(unit::kE100), true);
    }
}

TEST_F(FomDriver, DamagedWeakestListEndsTheRun) {
    struct Case {
        const char* what;
        std::vector<std::string> records;
    };
    std::vector<std::string> short_list = {count_record(12)};
    for (int32_t i = 1; i <= 5; ++i) short_list.push_back(index_record(i, 0, 0));
    const Case cases[] = {
        {"the file ends before the count record", {}},
        {"the count is not a number", {" For  x1 weakest reflections"}},
        {"the file ends inside the announced list", short_list},
        {"an index that is not a number", {count_record(11), index_record(1, 0, 0), "   1  a    3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScriptedConsole console;
        const int status = run_program([&c] {
            start(25, 1.5f, 50);
            deliver(1, reflections(4));
            deliver(2, reflections(4));
            open_e100(c.records);
            finish();
        });
        EXPECT_EQ(status, kExitErrorStop);
        EXPECT_TRUE(test::has_run(console.lines(), {" ERROR : Error reading E100 file"})) << console.output();
        SetUp();  // the error stop closed the files of the run
    }
}

TEST_F(FomDriver, ExtendedListingOfTheWeakestAndTheTable) {
    test::gelmor_run().settings.extended_print = true;
    start(25, 1.5f, 50);
    std::vector<Delivered> rows = reflections(13, 1, 1.0f);
    rows[0].E1 = 2.0f;
    deliver(1, rows);
    deliver(2, reflections(13));
    std::vector<std::string> records = {count_record(11)};
    for (int32_t i = 1; i <= 11; ++i) records.push_back(index_record(i, -i, 2));
    records.push_back("END");
    open_e100(records);
    finish();
    std::string weak_line;
    for (int32_t i = 1; i <= 10; ++i) weak_line += " " + edit_I(i, 3) + edit_I(-i, 3) + "  2" + edit_I(i % 2 == 0 ? 0 : 3, 2);
    std::string first_rows = "    1";
    for (int32_t r = 1; r <= 12; ++r)
        first_rows += " " + edit_I(r % 5 - 2, 3) + edit_I((r / 5) % 5 - 2, 3) + edit_I(r / 25 + 1, 3);
    const std::vector<std::string> lines = lis2();
    EXPECT_TRUE(test::has_run(
        lines, {count_record(11), "    (G = parity group)", "   H  K  L G", weak_line, "  11-11  2 3",
                " The table of   13 reflections is reduced to   1 strongest reflections (min E1 = 1.500)",
                " The   13 strongest reflections:", "   No   H  K  L", first_rows, "   13   1  0  1"}))
        << testing::PrintToString(lines);
}

// The line in which the figures count the rows they left out, and how often lines start with it.
const std::string kLeftOutRows = " Rows holding another reflection than solution 1 (not used):";
int64_t lines_starting(const std::vector<std::string>& lines, const std::string& start) {
    return std::count_if(lines.begin(), lines.end(), [&start](const std::string& l) { return l.starts_with(start); });
}

// Space group P1 with one reflection of every Friedel pair of the index box |h|, |k|, |l| <= 2 in
// the table (rows numbered in table order), every one of them strong, and twelve weakest
// reflections on E100. Solution 1 gives every reflection the phase 0, so that each triplet sum
// over a weakest reflection adds up fully; solution 2 spreads the phases.
class FomDriverP1 : public FomDriver {
protected:
    std::vector<test::WorkRow> table;

    void SetUp() override {
        FomDriver::SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::load_gelmor_p1();
        for (int32_t h = -2; h <= 2; ++h)
            for (int32_t k = -2; k <= 2; ++k)
                for (int32_t l = -2; l <= 2; ++l) {
                    const FArray<int32_t, 3> H = {h, k, l};
                    if (INPACK(DIFTA, H) > 0) table.push_back({h, k, l, 150, 0});
                }
        test::load_work_table(table);
        equal_consistency_figures();
    }

    // Solutions 1..4 with equal consistency figures in the run's solution table.
    static void equal_consistency_figures() {
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        for (int32_t j = 1; j <= 4; ++j) {
            DIFTB.KB10X(11, j) = j;
            DIFTB.KB10X(12, j) = 800;
            DIFTB.KB10X(13, j) = 800;
        }
    }

    int32_t rows() const { return static_cast<int32_t>(table.size()); }

    static void open_e100_with_weakest() {
        std::vector<std::string> records = {count_record(12)};
        const int32_t weak[12][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1},
                                     {1, 1, 1}, {1, -1, 0}, {1, 0, -1}, {0, 1, -1}, {2, 0, 0}, {0, 2, 0}};
        for (const auto& w : weak) records.push_back(index_record(w[0], w[1], w[2]));
        records.push_back("END");
        open_e100(records);
    }

    // Solution `solution` over table rows first..last (numbers as rows), all strong.
    void deliver_solution(int32_t solution, bool spread, int32_t first, int32_t last) {
        std::vector<Delivered> v;
        for (int32_t r = first; r <= last; ++r) {
            const test::WorkRow& w = table[static_cast<std::size_t>(r - 1)];
            v.push_back({w.h, w.k, w.l, 1.5f, spread ? (53 * r * r + 17 * r) % 360 : 0, 1.0f, 2.0f, r});
        }
        deliver(solution, v);
    }
};

TEST_F(FomDriverP1, FiguresNameTheBestSolution) {
    // The spread phases are the better solution wherever they stand; the phases 0 give each
    // triplet sum its full length (a figure of 1 before the ratios).
    for (const int32_t spread_slot : {2, 1}) {
        SCOPED_TRACE(spread_slot);
        test::gelmor_run().DAFOMS_STATE.state = 0;  // a new run
        test::fresh_gelmor_run_on_same_table();
        equal_consistency_figures();
        start(25, 1.0f, rows());
        deliver_solution(1, spread_slot == 1, 1, rows());
        deliver_solution(2, spread_slot == 2, 1, rows());
        open_e100_with_weakest();
        EXPECT_EQ(finish(), spread_slot);
        const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
        EXPECT_EQ(S.IBEST, 2);
        EXPECT_EQ(S.IRED, rows());
        EXPECT_TRUE(S.PSIZ);
        for (int32_t r = 1; r <= rows(); ++r) EXPECT_GT(test::gelmor_run().DAFOPC.ITAB25(kFomE, r, 1), 0) << r;  // marks removed
        EXPECT_EQ(test::gelmor_run().DAFOPC.P1SOL(spread_slot), 1.0f);
        EXPECT_LT(test::gelmor_run().DAFOPC.P1SOL(3 - spread_slot), 0.5f);
        const std::vector<std::string> lines = lis2();
        EXPECT_EQ(test::count_of(lines, " Combined FOM: best solution is solution No. " + edit_I(spread_slot, 3)), 1);
        EXPECT_EQ(lines_starting(lines, kLeftOutRows), 0);
        // A completed final call ends the pass: the next call starts another.
        EXPECT_FALSE(S.FIRST);
        start(4, 1.0f, 10);
        EXPECT_EQ(S.KBMAX, 4);
        EXPECT_EQ(S.IBEST, 1);
        Units::instance().close(SYSTA.IFILE(unit::kE100), true);
    }
}

TEST_F(FomDriverP1, ShiftedRowsOfASlotAreLeftOutAndCounted) {
    start(25, 1.0f, rows());
    deliver_solution(1, false, 1, rows());
    deliver_solution(2, true, 1, rows());
    // Solution 3 delivers two reflections more than the table holds: the second of them lands in
    // row 1 of slot 4, where slot 1 holds another reflection, and the rest of slot 4 is empty.
    deliver_solution(3, false, 1, rows());
    deliver_solution(3, false, 1, 2);
    EXPECT_EQ(test::gelmor_run().DAFOMS_STATE.IBEST, 4);
    EXPECT_EQ(test::gelmor_run().DAFOPC.IREFN(1, 4), 2);
    open_e100_with_weakest();
    EXPECT_EQ(finish(), 2);
    const std::vector<std::string> lines = lis2();
    EXPECT_EQ(test::count_of(lines, " too many symbols. Scaling error ?? Try to go on"), 1);
    EXPECT_EQ(test::count_of(lines, kLeftOutRows + "   62"), 1);
}

TEST_F(FomDriverP1, NoReflectionAtAllGivesNoChoice) {
    start(25, 1.0f, rows());
    open_e100_with_weakest();
    EXPECT_EQ(finish(), 0);
    const DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    EXPECT_EQ(S.IBEST, 0);
    EXPECT_EQ(S.N100, 12);
    EXPECT_FALSE(S.PSIZ);
    EXPECT_TRUE(S.FIRST);
    const std::vector<std::string> lines = lis2();
    EXPECT_TRUE(test::has_run(lines, {" Number of reflections stored in table:     0",
                                      " Number of reflections in reduced table:    0  (= strongest refl.)"}));
    EXPECT_EQ(test::count_of(lines, " Sory, PSIzero FOM not possible, there are not enough hits (10) per weak refl."), 1);
    EXPECT_EQ(test::count_of(lines, " Sorry, Negative Quartet FOM not possible, there are only 0 hits"), 1);
    EXPECT_EQ(test::count_of(lines, " Combined FOM: best solution is solution No.   0"), 0);
}

}  // namespace
}  // namespace tormex::fom_driver_test
