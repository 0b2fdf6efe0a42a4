// The dialogs that ask nothing: Fourier, Patterson interpretation and orientation (dispatch).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_test_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/fourier_dialog.hpp"
#include "supervisor/help_script.hpp"
#include "supervisor/orientation_dialog.hpp"
#include "supervisor/patterson_dialog.hpp"

namespace tormex::simple_dialogs_test {
namespace {

using Records = std::vector<std::string>;
using test::DialogTest;

// One row of the Fourier table: start and no_recycling are set before the calls, calls says how
// often the dialog runs, and last is compared with the records of the final call only.
struct FourierCase {
    const char* what;
    int32_t start;      // KSTAT(18)
    bool no_recycling;  // SWITCH(8)
    int calls;          // calls of the dialog in this process
    Records last;       // what the last call wrote
};

// The block follows the start option held in KSTAT, not the argument: QMFFT is handed 6 in each
// row, yet the records differ.
TEST_F(DialogTest, FourierBlockByStartOptionAndCall) {
    const FourierCase cases[] = {
        {"PATTER with NORECY: a Patterson map never gets NORECY", 8, true, 1, {"PROGRAM VOZO"}},
        {"GELMOR with NORECY", 3, true, 1, {"PROGRAM VOZO", "NORECY"}},
        {"GELMOR recycling", 3, false, 1, {"PROGRAM VOZO"}},
        {"ORIENT, first call: the Patterson map", 1, true, 1, {"PROGRAM VOZO"}},
        {"ORIENT, second call: the Fourier map after the phase expansion", 1, true, 2,
         {"PROGRAM VOZO", "NORECY"}},
        {"HOLVA marks a Patterson map", 7, true, 1, {"PROGRAM VOZO"}},
    };
    for (const FourierCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset stands outside the call loop. Each row begins as a new process would, while
        // the second ORIENT call still sees what the first one left, which is what turns its map
        // from Patterson into Fourier.
        fourier_dialog_state = {};
        SYSTA.kstat(StatusWord::KPROG) = c.start;
        SYSTC.set(RunSwitch::NORECY, c.no_recycling);
        Records last;
        for (int call = 1; call <= c.calls; ++call) {
            // Reopened for each call, so the second ORIENT call is judged by its own block without
            // the records of the first.
            open_conda();
            int32_t KPROG = 6;
            QMFFT(KPROG);
            EXPECT_EQ(KPROG, 0);
            last = conda();
        }
        EXPECT_EQ(last, c.last);
        // Expected on for starts 1, 7 and 8 after a single call; ORIENT called twice (start 1,
        // calls 2) must end with it off. The switch is not reset between rows: the first row
        // leaves it on and the second, start 3, expects it off, so clearing is tested too.
        EXPECT_EQ(SYSTC.on(RunSwitch::PATTER), c.calls == 1 && (c.start == 1 || c.start == 7 || c.start == 8));
    }
}

TEST_F(DialogTest, FourierStartNeedsTheCoefficientFile) {
    SYSTA.kstat(StatusWord::KPROG) = 6;
    // The dialog ends the run instead of returning, so it is called inside run, which hands back
    // the exit status.
    const int status = run([] {
        int32_t KPROG = 6;
        QMFFT(KPROG);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::holds_run(screen(), {" File binfft (Fourier coeff.) not present",
                                           " Use option VOZO or prepare the file with QMMAIN."}));
    // The stop must come before any block is queued; qmstop is the mark it leaves on disk.
    EXPECT_TRUE(conda().empty());
    EXPECT_TRUE(test::file_exists("qmstop"));
}

// Same start 6 as the refusal above, with binfft now on disk, so the pair ties the stop to that
// file alone.
TEST_F(DialogTest, FourierStartWithCoefficientsWritesTheBlock) {
    SYSTA.kstat(StatusWord::KPROG) = 6;
    test::write_file("binfft", "");
    int32_t KPROG = 6;
    QMFFT(KPROG);
    EXPECT_EQ(conda(), Records{"PROGRAM VOZO"});
}

// Twelve records in running order. QMMAIN is queued four times, and the OPTION record right after
// it tells the runs apart (4, 7, 1, 2), so order matters as much as content.
const Records kHolvaChain = {
    "PROGRAM QMMAIN", "OPTION 4 PATT 1 HOLVA",      "PROGRAM VOZO",   "PROGRAM HOLVA",
    "PROGRAM QMMAIN", "OPTION 7 R2CALC from HOLVA", "PROGRAM QMMAIN", "OPTION 1 GELMOR",
    "PROGRAM GELMOR", "PROGRAM QMMAIN",             "OPTION 2 VOZO(GELMOR)", "PROGRAM VOZO"};

TEST_F(DialogTest, PattersonRoadWritesItsWholeChain) {
    CRYSA.ISYST = 6;  // trigonal on hexagonal axes is fine
    int32_t KPROG = 7;
    QMHOLV(KPROG);
    EXPECT_EQ(KPROG, 0);
    EXPECT_EQ(conda(), kHolvaChain);

    open_conda();
    SYSTC.set(RunSwitch::NORECY, true);
    // KPROG is already 0 from the first call, so the chain must not depend on the value passed in.
    QMHOLV(KPROG);
    Records with_norecy = kHolvaChain;
    // NORECY appears once, at the very end, where it belongs to the last VOZO block; the earlier
    // VOZO block stays without it.
    with_norecy.push_back("NORECY");
    EXPECT_EQ(conda(), with_norecy);
}

// Differs from the accepted case in ISYST alone, 5 instead of 6, and must leave conda empty.
TEST_F(DialogTest, PattersonRoadRefusesRhombohedralAxes) {
    CRYSA.ISYST = 5;
    const int status = run([] {
        int32_t KPROG = 7;
        QMHOLV(KPROG);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(test::holds_run(screen(), {" Sorry: at present HOLVA does not operate in rhombohedral setting!",
                                           " KIMBRA on one Heavy Atom is a possible alternative.",
                                           " Better: transforms data to hexagonal setting.",
                                           " Sorry for the inconveniance"}));
    EXPECT_TRUE(test::holds_line(screen(), " ERROR : Rhomb. setting for Holva"));
    EXPECT_TRUE(conda().empty());
}

TEST_F(DialogTest, OrientationDispatchWritesTheVectorSearchBlocks) {
    SYSTA.kstat(StatusWord::MFLEX) = 3;   // models counted on atmod
    SYSTA.kstat(StatusWord::IRUN) = 4;   // run number
    SYSTA.kstat(StatusWord::KPROG) = 1;
    SYSTC.set(RunSwitch::SEMAUT, true);   // default control parameters
    int32_t KPROG = 1;
    QMORIE(KPROG);
    // The index comes back as 2, not 0 as from the other two dialogs.
    EXPECT_EQ(KPROG, 2);
    EXPECT_EQ(conda(), (Records{"PROGRAM QMMAIN", "OPTION 4 PATT 0 PATOR", "PROGRAM VOZO", "PROGRAM ORIENT",
                                "VMAX  0  1"}));
    // the run log names the model count in five columns and the index in two
    const Records log = test::disk_records("qmlog");
    bool found = false;
    // A substring search: the spacing of the numbers is pinned (3 stands as four blanks and the
    // digit), while the rest of the log record is left free.
    for (const std::string& l : log) found = found || l.find("RUN   4 ATMOD MFLEX    3 KPROG  1") != std::string::npos;
    EXPECT_TRUE(found);
    // The dispatch must not leave the atoms unit connected when it returns.
    EXPECT_FALSE(Units::instance().connected(SYSTA.IFILE(unit::kAtoms)));
}

TEST_F(DialogTest, OrientationWithoutCountedModelsPreparesOne) {
    // no model file and no console: the preparation says so, its question meets the end of the
    // input, and the run quits with nothing written
    SYSTA.kstat(StatusWord::MFLEX) = 0;
    XHELP();
    const int status = run([] {
        int32_t KPROG = 30;
        QMORIE(KPROG);
    });
    // Ending at the unanswered question counts as a quit, so the status is normal, unlike the
    // refusals above.
    EXPECT_EQ(status, kExitNormal);
    EXPECT_TRUE(test::holds_run(screen(), {" No file ATMOD with positional parameters of the search",
                                           " model is available."}));
    EXPECT_TRUE(test::holds_line(screen(), " bye-bye from TORMEX"));
    EXPECT_TRUE(conda().empty());
    EXPECT_FALSE(test::file_exists("atmod"));
}

}  // namespace
}  // namespace tormex::simple_dialogs_test
