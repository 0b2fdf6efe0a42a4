// The driver of the symbolic addition: the order of its stages for each road through the loop
// (no reduction, one, two, nothing accepted), what it hands to them (the generation start, the
// letter counts, the reduction key) and the symbol values it passes to the numeric phases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/symbolic_driver.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "run_fixture.hpp"
#include "test_support.hpp"

namespace tormex::link_symbolic_driver_test {
namespace {

using Calls = std::vector<std::string>;

// What the recording stages do and saw.
struct Script {
    std::vector<int32_t> ntemp;        // NTEMP of each TACCEP call
    std::vector<int32_t> kred;         // 1: the reduction call of that number is complete
    bool taccep_clears_redus = false;  // TACCEP finds ten symbols, none rarely used
    int32_t kept_after_reduction = 0;  // JSYMB after a reduction (0: unchanged)
    FArray<int32_t, 10, 2> symrel;     // what SYMREL leaves in ISOL

    Calls calls;
    std::vector<int32_t> ista42_at_generc;
    std::vector<std::vector<int32_t>> nlet_in;
    float fakws_at_generc = 0.0f;
    bool redus_at_first_taccep = false;
    FArray<int32_t, 10, 2> xxlink_isol;
    int32_t xxlink_ilink = -1;
    int taccep_calls = 0;
    int redsym_calls = 0;
};
Script sc;

DacendStages recording_stages() {
    DacendStages s{};
    s.GENERC = [](const GelmorSettings&, const CrysaRecord&, DiftaRecord&, DiftbRecord& DIFTB, GenercState&, WordClampCount&) {
        sc.calls.emplace_back("GENERC");
        sc.ista42_at_generc.push_back(DIFTB.ISTA42);
        if (sc.ista42_at_generc.size() == 1) sc.fakws_at_generc = DIFTB.FAKWS;
    };
    s.REAR = [](const DiftaRecord&, DiftbRecord&, WordClampCount&) { sc.calls.emplace_back("REAR"); };
    s.TACCEP = [](FSpan<int32_t> NLET, int32_t& NTEMP, const GelmorSettings&, DiftaRecord&, DiftbRecord& DIFTB,
                  TaccepState&, WordClampCount&) {
        sc.calls.emplace_back("TACCEP");
        if (sc.taccep_calls == 0) sc.redus_at_first_taccep = DIFTB.REDUS;
        std::vector<int32_t> in;
        for (int32_t i = 1; i <= NLET.size(); ++i) in.push_back(NLET(i));
        sc.nlet_in.push_back(in);
        NTEMP = sc.ntemp.at(static_cast<std::size_t>(sc.taccep_calls++));
        // The use counts of the accepted reflections.
        for (int32_t i = 1; i <= DIFTB.JSYMB; ++i) NLET(i) = 1 + i % 3;
        if (sc.taccep_clears_redus) DIFTB.REDUS = false;
        // The secondary set is appended behind the symbols.
        DIFTB.ISTA42 = 900;
    };
    s.reduce_symbols = [](FSpan<const int32_t> uses, DiftaRecord&, DiftbRecord& DIFTB, RedsymState&, WordClampCount&) {
        sc.calls.emplace_back("reduce_symbols");
        EXPECT_EQ(uses(2), 1 + 2 % 3);  // the counts TACCEP returned
        const bool complete = sc.kred.at(static_cast<std::size_t>(sc.redsym_calls++)) == 1;
        if (sc.kept_after_reduction > 0) DIFTB.JSYMB = sc.kept_after_reduction;
        return complete;
    };
    s.REAR2 = [](const DiftaRecord&, DiftbRecord&, WordClampCount&) { sc.calls.emplace_back("REAR2"); };
    s.SYMREL = [](FSpan2<int32_t> ISOL, SolutionTables) {
        sc.calls.emplace_back("SYMREL");
        for (int32_t j = 1; j <= 2; ++j)
            for (int32_t i = 1; i <= 10; ++i) ISOL(i, j) = sc.symrel(i, j);
    };
    s.XXLINK = [](FSpan2<int32_t> ISOL, int32_t& ILINK, SolutionTables) {
        sc.calls.emplace_back("XXLINK");
        for (int32_t j = 1; j <= 2; ++j)
            for (int32_t i = 1; i <= 10; ++i) sc.xxlink_isol(i, j) = ISOL(i, j);
        sc.xxlink_ilink = ILINK;
    };
    return s;
}

// One run of the driver through the recording stages, on the run that start made.
void run_driver() { dacend_steps(recording_stages(), test::gelmor_run()); }

// A fresh run with jsymb symbols for the driver.
void start(int32_t jsymb, int32_t ipsq) {
    sc = Script{};
    DiftbRecord& DIFTB = test::fresh_gelmor_run().DIFTB;
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DIFTB.JSYMB = jsymb;
    DIFTB.ISTA4 = 400;
    DIFTB.FAKWS = 0.0f;
    DIFTB.REDUS = false;
    DIFTA.IPSQ = ipsq;
    sc.symrel(1, 2) = 1;  // the chosen column of a small part
}

const Calls kPass = {"GENERC", "REAR", "TACCEP"};
const Calls kSecondary = {"REAR2", "GENERC", "REAR"};
const Calls kEnd = {"SYMREL", "XXLINK"};

Calls join(std::initializer_list<Calls> parts) {
    Calls all;
    for (const Calls& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(SymbolicDriver, StagesRunInTheOrderOfTheLoop) {
    test::TempWorkDir dir;  // the spool flush of the driver writes a listing file
    struct Case {
        const char* what;
        int32_t jsymb, ipsq;
        std::vector<int32_t> ntemp, kred;
        bool taccep_clears_redus;
        Calls calls;
    };
    const Case cases[] = {
        {"three symbols of a small part: no reduction", 3, 1, {5}, {}, false, join({kPass, kSecondary, kEnd})},
        {"five symbols, part not small: no reduction", 5, 0, {5}, {}, false, join({kPass, kSecondary, kEnd})},
        {"four candidates, no reserves: one reduction", 4, 1, {5, 6}, {1}, false,
         join({kPass, {"reduce_symbols"}, kPass, kSecondary, kEnd})},
        {"thirteen candidates: two reductions", 10, 1, {5, 6, 7}, {0, 1}, false,
         join({kPass, {"reduce_symbols"}, kPass, {"reduce_symbols"}, kPass, kSecondary, kEnd})},
        {"nothing accepted: no secondary generation", 5, 0, {0}, {}, false, join({kPass, kEnd})},
        {"nothing accepted while a reduction is pending", 4, 1, {0}, {}, false, join({kPass, kEnd})},
        {"nothing accepted after a reduction", 4, 1, {5, 0}, {0}, false, join({kPass, {"reduce_symbols"}, kPass, kEnd})},
        {"TACCEP clears the pending reduction", 10, 1, {5}, {}, true, join({kPass, kSecondary, kEnd})},
    };
    for (const Case& c : cases) {
        start(c.jsymb, c.ipsq);
        sc.ntemp = c.ntemp;
        sc.kred = c.kred;
        sc.taccep_clears_redus = c.taccep_clears_redus;
        run_driver();
        EXPECT_EQ(sc.calls, c.calls) << c.what;
        EXPECT_EQ(sc.redus_at_first_taccep, c.jsymb > 3 && c.ipsq == 1) << c.what;
        EXPECT_EQ(sc.fakws_at_generc, 1.0f) << c.what;
        EXPECT_EQ(sc.taccep_calls, static_cast<int>(c.ntemp.size())) << c.what;
        // Every generation pass over the primary set starts at the first symbol; the generation
        // of the secondary set starts where TACCEP put it.
        const int32_t passes = static_cast<int32_t>(c.ntemp.size());
        ASSERT_GE(sc.ista42_at_generc.size(), static_cast<std::size_t>(passes)) << c.what;
        for (int32_t p = 0; p < passes; ++p) EXPECT_EQ(sc.ista42_at_generc[static_cast<std::size_t>(p)], 400) << c.what;
        if (sc.ista42_at_generc.size() > static_cast<std::size_t>(passes)) {
            EXPECT_EQ(sc.ista42_at_generc.back(), 900) << c.what;
        }
        // Each scripted answer of the reduction was asked for once.
        EXPECT_EQ(sc.redsym_calls, static_cast<int>(c.kred.size())) << c.what;
        EXPECT_EQ(sc.xxlink_ilink, 0) << c.what;
    }
}

TEST(SymbolicDriver, LetterCountsStartFromTheSymbolsInUse) {
    test::TempWorkDir dir;  // the spool flush of the driver writes a listing file
    start(4, 1);
    sc.ntemp = {5, 6};
    sc.kred = {1};
    sc.kept_after_reduction = 3;  // the reduction dropped one symbol
    run_driver();
    ASSERT_EQ(sc.nlet_in.size(), 2u);
    EXPECT_EQ(sc.nlet_in[0], (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sc.nlet_in[1], (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(test::gelmor_run().DIFTB.REDUS);
}

TEST(SymbolicDriver, SymbolValuesPassedToTheNumericPhases) {
    test::TempWorkDir dir;  // the spool flush of the driver writes a listing file
    // Part not small: ISOL exactly as the analysis left it.
    start(3, 0);
    sc.ntemp = {5};
    for (int32_t i = 1; i <= 10; ++i) {
        sc.symrel(i, 1) = 10 * i;
        sc.symrel(i, 2) = 7;
    }
    run_driver();
    EXPECT_EQ(sc.xxlink_isol, sc.symrel);

    // Small part: the values of the chosen column of the solution table, the second column of
    // the symbols cleared; the rest as the analysis left it.
    start(3, 1);
    sc.ntemp = {5};
    for (int32_t i = 1; i <= 10; ++i) {
        sc.symrel(i, 1) = 10 * i;
        sc.symrel(i, 2) = 7;
    }
    sc.symrel(1, 2) = 4;
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    DIFTB.KB10X.fill(0);
    for (int32_t i = 1; i <= 15; ++i) DIFTB.KB10X(i, 4) = 90 * (i % 4);
    run_driver();
    FArray<int32_t, 10, 2> want = sc.symrel;
    for (int32_t j = 1; j <= 3; ++j) {
        want(j, 1) = 90 * (j % 4);
        want(j, 2) = 0;
    }
    EXPECT_EQ(sc.xxlink_isol, want);
}

TEST(SymbolicDriver, AReductionThatNeverCompletesIsAnInternalError) {
    test::TempWorkDir dir;  // the spool flush of the driver writes a listing file
    start(10, 1);
    sc.ntemp = {5, 5, 5, 5};
    sc.kred = {0, 0, 0};
    EXPECT_THROW(run_driver(), InternalError);
    EXPECT_EQ(sc.redsym_calls, 2);
}

}  // namespace
}  // namespace tormex::link_symbolic_driver_test
