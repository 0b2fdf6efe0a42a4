// The main program of the phase expansion: which stages run, in which order, for each kind of
// ambiguity, with the status word of the figure-of-merit stage and the first-run banner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/enantiomorph.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/gelmor.hpp"
#include "phase_expansion/input.hpp"
#include "phase_expansion/origin_fixation.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/secondary_set.hpp"
#include "phase_expansion/sign_analysis.hpp"
#include "phase_expansion/symbolic_driver.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/tangent_refinement.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "run_fixture.hpp"
#include "test_support.hpp"

namespace tormex::gelmor_frame_test {
namespace {

// What the recording stages saw.
struct Recording {
    std::vector<std::string> calls;
    int32_t idc_after_input = 0;
    int32_t idc_after_qmop = 0;
    int32_t ipsq_after_qmop = 0;
    int32_t kstat_at_input = -1;
    int32_t idc_at_input = -1;  // as the run's working record held it when the input stage began
    int32_t ipsq_at_qmop = -1;
};
Recording rec;

void recorded(const char* name) { rec.calls.emplace_back(name); }

GelmorStages recording_stages() {
    GelmorStages s{};
    s.start = [] { recorded("start"); };
    s.DIFTIN = [](GelmorRun& run) {
        DiftaRecord& DIFTA = run.DIFTA;
        recorded("DIFTIN");
        rec.kstat_at_input = SYSTA.kstat(StatusWord::figure_of_merit_state);
        rec.idc_at_input = DIFTA.IDC;
        DIFTA.IDC = rec.idc_after_input;
        DIFTA.IPSQ = 7;  // left over from an earlier stage: QMOP must see 0
    };
    s.QMOP = [](const GelmorSettings&, const CrysaRecord&, DiftaRecord& DIFTA, WordClampCount&) {
        recorded("QMOP");
        rec.ipsq_at_qmop = DIFTA.IPSQ;
        DIFTA.IDC = rec.idc_after_qmop;
        DIFTA.IPSQ = rec.ipsq_after_qmop;
    };
    s.DACOP = [](DiftaRecord&, DiftbRecord&) { recorded("DACOP"); };
    s.DAMAIN = [](SymbolChoice) { recorded("DAMAIN"); };
    s.DCMAIN = [](SymbolChoice) { recorded("DCMAIN"); };
    s.DACEND = [](GelmorRun&) { recorded("DACEND"); };
    s.QMTAN = [](const GelmorSettings&, DiftaRecord&, WordClampCount&, CrysaRecord&, SavedTranslations&,
                 const GelmorInputCounts&) { recorded("QMTAN"); };
    s.end = [] { recorded("end"); };
    return s;
}

using Calls = std::vector<std::string>;

TEST(GelmorFrame, StagesRunInTheOrderTheAmbiguityKindSelects) {
    struct Case {
        int32_t idc_input, idc_qmop;
        Calls symbolic;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 1, {"DACOP", "DCMAIN", "DACEND"}},
        {0, 2, {"DACOP", "DAMAIN", "DACEND"}},
        {1, 3, {"DACOP", "DAMAIN", "DACEND"}},
        {0, 4, {"DACOP", "DAMAIN", "DACEND"}},
    };
    test::TempWorkDir dir;
    for (const Case& c : cases) {
        rec = Recording{};
        rec.idc_after_input = c.idc_input;
        rec.idc_after_qmop = c.idc_qmop;
        SYSTA.kstat(StatusWord::figure_of_merit_state) = 3;  // left by an earlier run
        gelmor_steps(recording_stages());
        Calls expected = {"start", "DIFTIN", "QMOP"};
        expected.insert(expected.end(), c.symbolic.begin(), c.symbolic.end());
        expected.insert(expected.end(), {"QMTAN", "end"});
        EXPECT_EQ(rec.calls, expected) << "IDC " << c.idc_qmop;
        EXPECT_EQ(rec.kstat_at_input, 0) << "IDC " << c.idc_qmop;
        // each run starts from a fresh working record, whatever kind the run before it left
        EXPECT_EQ(rec.idc_at_input, 0) << "IDC " << c.idc_qmop;
        EXPECT_EQ(rec.ipsq_at_qmop, 0) << "IDC " << c.idc_qmop;
    }
    EXPECT_EQ(GELMOR_STATE.NCALL, 5);
}

// The lines the listing spool received since its last flush.
std::vector<std::string> spooled_listing() {
    Units& u = Units::instance();
    u.rewind(unit::kListingSpool);
    std::vector<std::string> lines;
    std::string r;
    while (u.read_record(unit::kListingSpool, r) && r.rfind("$QXR$", 0) != 0) lines.push_back(r);
    return lines;
}

int banner_lines(const std::vector<std::string>& lines) {
    int n = 0;
    for (const std::string& l : lines) n += l.find("GELMOR: phase expansion") != std::string::npos ? 1 : 0;
    return n;
}

TEST(GelmorFrame, OnlyTheFirstRunOfTheProcessWritesTheBanner) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    rec = Recording{};
    gelmor_steps(recording_stages());
    const std::vector<std::string> first = spooled_listing();
    ASSERT_EQ(banner_lines(first), 1);
    // a blank line, three lines of text, a blank line
    std::size_t at = 0;
    while (first[at].find("GELMOR: phase expansion") == std::string::npos) ++at;
    ASSERT_GE(at, 1u);
    ASSERT_LT(at + 3, first.size());
    const auto blank = [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; };
    EXPECT_TRUE(blank(first[at - 1]));
    EXPECT_FALSE(blank(first[at + 1]));
    EXPECT_FALSE(blank(first[at + 2]));
    EXPECT_TRUE(blank(first[at + 3]));
    WR24();
    SYSTA.kstat(StatusWord::figure_of_merit_state) = 2;
    rec = Recording{};
    gelmor_steps(recording_stages());
    EXPECT_EQ(banner_lines(spooled_listing()), 0);
    EXPECT_EQ(rec.kstat_at_input, 0);
    EXPECT_EQ(GELMOR_STATE.NCALL, 2);
}

// The main program calls the real symbolic stages.
TEST(GelmorFrame, TheMainProgramCallsTheSymbolicStages) {
    const GelmorStages product = gelmor_stages();
    EXPECT_EQ(product.DIFTIN, &read_gelmor_input);
    EXPECT_EQ(product.QMOP, &QMOP);
    EXPECT_EQ(product.DACOP, &DACOP);
    EXPECT_EQ(product.DAMAIN, &DAMAIN);
    EXPECT_EQ(product.DCMAIN, &DCMAIN);
    EXPECT_EQ(product.DACEND, &DACEND);
    EXPECT_EQ(product.QMTAN, &QMTAN);
}

// A small partial structure (QMOP leaves IPSQ = 1) takes the stages of an origin fixed by
// symbols, through to the tangent refinement.
TEST(GelmorFrame, ASmallPartialStructureTakesTheSymbolicStages) {
    test::TempWorkDir dir;
    for (const int32_t idc : {2, 4}) {
        rec = Recording{};
        rec.idc_after_qmop = idc;
        rec.ipsq_after_qmop = 1;
        gelmor_steps(recording_stages());
        EXPECT_EQ(rec.calls, (Calls{"start", "DIFTIN", "QMOP", "DACOP", "DAMAIN", "DACEND", "QMTAN", "end"})) << idc;
    }
}

// What the symbolic addition of one run leaves behind, as the stages of a small partial structure
// leave it, and what the next run sees of it when its input stage starts.
struct RunState {
    bool psi0_possible = true;
    bool laue_merges = false;
};

RunState run_state(const GelmorRun& run) { return RunState{run.DAFOMS_STATE.PSIZ, run.DAFOMS_STATE.LAUEP}; }

RunState seen_at_input;
RunState left_at_end;
const GelmorRun* last_run = nullptr;  // the run of the last DACEND, read while that run lasts

TEST(GelmorFrame, ASecondRunStartsFromFreshValuesOfTheSymbolicAddition) {
    reset_process_state();
    test::TempWorkDir dir;
    GelmorStages stages = recording_stages();
    // the first run: its symbolic stages find PSI0 impossible and see a Laue class that merges
    // parity groups
    rec = Recording{};
    rec.idc_after_qmop = 2;
    rec.ipsq_after_qmop = 1;
    stages.DACEND = [](GelmorRun& run) {
        recorded("DACEND");
        run.DAFOMS_STATE.PSIZ = false;
        run.DAFOMS_STATE.LAUEP = true;
        last_run = &run;
    };
    stages.QMTAN = [](const GelmorSettings&, DiftaRecord&, WordClampCount&, CrysaRecord&, SavedTranslations&,
                      const GelmorInputCounts&) {
        recorded("QMTAN");
        // the run DACEND had, as the last stage finds it (a run without DACEND leaves it as it was)
        if (last_run != nullptr) left_at_end = run_state(*last_run);
        last_run = nullptr;
    };
    gelmor_steps(stages);
    // what the first run learnt holds to its end, within that run
    EXPECT_FALSE(left_at_end.psi0_possible);
    // the second run, as the next phase-expansion cycle, has a run of its own
    rec = Recording{};
    stages.DIFTIN = [](GelmorRun& run) {
        recorded("DIFTIN");
        seen_at_input = run_state(run);
    };
    gelmor_steps(stages);
    EXPECT_TRUE(seen_at_input.psi0_possible);
    // the Laue-class flag belongs to the run: the next one sets it from its own data
    EXPECT_FALSE(seen_at_input.laue_merges);
    EXPECT_EQ(GELMOR_STATE.NCALL, 2);
}

// The candidates that DAMAIN registers in the run reach DACEND of the same run; the next run
// starts with an empty table.
std::vector<int32_t> candidates_at_damain;
std::vector<int32_t> candidates_at_dacend;

TEST(GelmorFrame, TheStagesOfOneRunShareItsRecordAndTheNextRunHasAFreshOne) {
    reset_process_state();
    test::TempWorkDir dir;
    GelmorStages stages = recording_stages();
    candidates_at_damain.clear();
    candidates_at_dacend.clear();
    stages.DAMAIN = [](SymbolChoice parts) {
        recorded("DAMAIN");
        candidates_at_damain.push_back(parts.reduction.NSYMB);
        parts.reduction.NSYMB = 12;
    };
    stages.DACEND = [](GelmorRun& run) {
        recorded("DACEND");
        candidates_at_dacend.push_back(run.reduction.NSYMB);
    };
    for (int n = 0; n < 2; ++n) {
        rec = Recording{};
        rec.idc_after_qmop = 2;
        rec.ipsq_after_qmop = 1;
        gelmor_steps(stages);
    }
    EXPECT_EQ(candidates_at_damain, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(candidates_at_dacend, (std::vector<int32_t>{12, 12}));
}

}  // namespace
}  // namespace tormex::gelmor_frame_test
