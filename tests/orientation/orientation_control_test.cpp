// The control data of the orientation search: the defaults of a run without a block, the keyword
// records VMAX, PARAMS, MIN and PRIMAP with their listing lines and their errors, and the
// Patterson-symmetry code from the Laue class.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "kernel/crystal_data_record.hpp"
#include "orientation/orientation_control.hpp"
#include "orientation/orientation_run.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::orientation_control_test {
namespace {

using Lines = std::vector<std::string>;

// These tests write an ORIENT block to a conda file, start an orientation run on it, and compare
// the control fields and the captured screen and listing lines with expected values. Nearly
// everything goes through run_orvin, which prepares the process, the crystal data and the input
// and returns the outcome in an OrvinRun. The helpers has, holds and position then search the
// captured lines. The registers such as SYSTA are shared by the whole process and are reset at the
// start of the next run_orvin, so a check that reads them must come before that call.
struct OrvinRun {
    int status = -1;
    // Keeps -99 when start_orientation_run stops on an error, since the assignment is then never
    // reached; no test expects -99 as a count of scan sets.
    int32_t MPARIX = -99;
    // Owned here and not inside the program call, so the fields filled before an error stop can
    // still be inspected afterwards.
    std::unique_ptr<OrientRun> run = std::make_unique<OrientRun>();
    Lines console;
    Lines lis1;
};

// ORVIN in a fresh process on the crystal data of glucose (P 21/c); `block` = the records of the
// ORIENT block (none: no block at all); `conda` false: no conda file.
OrvinRun run_orvin(const std::optional<Lines>& block, bool conda = true, const std::string& spgr = "P 21/C",
                   const std::string& cell = "10.1 11.2 12.3 90 101.5 90") {
    // Has to come first: one test calls run_orvin many times, and registers left by the previous
    // case would otherwise carry over into this one.
    reset_process_state();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    OrvinRun r;
    r.status = run_program([&] {
        // The crystal data must exist before the orientation run starts, because KLAUE is derived
        // from them.
        test::run_crystal_data_in_process("TEST", cell, spgr, "C 6 H 12 O 6", "4", true);
        if (conda) {
            std::string text = "CONDA TEST\n";
            // An empty block and no block differ: Lines{} still writes the PROGRAM ORIENT record,
            // std::nullopt leaves it out. With {"VMAX 6.5"} the file reads CONDA TEST, PROGRAM
            // ORIENT, VMAX 6.5, PROGRAM KIMBRA, FINISH.
            if (block) {
                text += "PROGRAM ORIENT\n";
                for (const std::string& l : *block) text += l + "\n";
            }
            text += "PROGRAM KIMBRA\nFINISH\n";
            test::write_file("conda", text);
        }
        r.MPARIX = start_orientation_run(*r.run);
        WR24();
    });
    r.console = console.lines();
    // Read by its relative name, so this has to happen while the temporary work directory is still
    // in scope.
    r.lis1 = test::read_lines("lis1");
    return r;
}

// Lines compare without their trailing blanks, which the listings do not keep.
std::string rtrim(std::string s) {
    // For a string that is empty or all blanks, find_last_not_of gives npos, and npos + 1 wraps to
    // 0, so the whole string is erased as wanted.
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}
// Compares whole lines: leading blanks and the spacing of number fields count, only trailing
// blanks are ignored.
bool has(const Lines& lines, const std::string& line) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return rtrim(l) == rtrim(line); });
}
// Finds the text anywhere in a line, without trimming. That suits absence checks, where a fragment
// such as " VMAX input =" must not occur with any value behind it.
bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}
// Gives the 0-based index of the first line holding the text, or -1 if there is none. A caller
// comparing two positions has to rule out -1 itself.
long position(const Lines& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return static_cast<long>(i);
    return -1;
}
std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Call this before the next run_orvin, as its KLAUE key word check goes through the shared
// registers and not through r alone.
void expect_defaults(const OrvinRun& r) {
    EXPECT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(r.MPARIX, 0);
    EXPECT_EQ(r.run->SCANDA.MPARIN, 0);
    EXPECT_EQ(r.run->SCANDA.MPAR, 0);
    EXPECT_EQ(r.run->SCANDA.DELC, 10.0f);
    EXPECT_EQ(r.run->SCANDA.DELCIN, 10.0f);
    EXPECT_EQ(r.run->SCANDA.FVMIN, -1.0f);
    EXPECT_EQ(r.run->SCANDA.MININ, 0);
    EXPECT_EQ(r.run->SCANDA.KWVLEN, 0);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.run->SCANDA.MIN4(i), 0);
    EXPECT_EQ(r.run->VECDAT.VMAXIN, 0.0f);
    EXPECT_EQ(r.run->settings.KLAUE, 2) << "P 21/c, unique axis b";
    // The check above reads the run's own field; this call is needed before the register SYSTA can
    // be checked for the same code.
    write_hand_over(*r.run);
    EXPECT_EQ(SYSTA.key(KeyWord::KLAUE), 2) << "the code the run hands on in its key word";
    EXPECT_FALSE(holds(r.lis1, " Starting value of DELC"));
}

TEST(OrientationControl, RunsWithoutControlDataTakeTheDefaults) {
    // The two passes differ in the file: with conda true it exists but names only KIMBRA. Both are
    // expected to give the same "No CONDA file" line.
    for (const bool conda : {false, true}) {
        SCOPED_TRACE(conda ? "conda without an ORIENT block" : "no conda file");
        const OrvinRun r = run_orvin(std::nullopt, conda);
        expect_defaults(r);
        EXPECT_TRUE(has(r.lis1, " No CONDA file: default run")) << joined(r.lis1);
    }
    // A block of the PROGRAM record alone: the defaults, and no heading of the keyword records.
    const OrvinRun r = run_orvin(Lines{});
    expect_defaults(r);
    EXPECT_FALSE(has(r.lis1, " No CONDA file: default run"));
    EXPECT_FALSE(has(r.lis1, " CONDA control data:"));
}

// Accepted records: the fields they set and the lines they print.
TEST(OrientationControl, AcceptedRecords) {
    // Entries of lines must match a whole listing line, while entries of absent are searched as
    // fragments.
    struct Case {
        Lines block;
        Lines lines;      // expected in lis1
        Lines absent;     // not expected in lis1
        float VMAXIN;
        int32_t KWVLEN;
        float FVMIN;
        int32_t MININ;
        std::vector<int32_t> MINM, MIN4;
    };
    // The number of values after MIN decides where they go. One value of 0.5 lands in FVMIN, but
    // 0.95 is taken as M = 1 in MINM with MININ 1; 2 5 8 fills MINM with MININ 3; four values go
    // to MIN4 and leave MININ at 0. For VMAX, the second number goes to KWVLEN and selects the
    // sorting line, and a first number of 0 prints no input line.
    const Case cases[] = {
        {{"VMAX 6.5"}, {" CONDA control data:", " VMAX input =   6.50"}, {" Sorting of vectors"}, 6.5f, 0, -1.0f, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {{"VMAX 0 2"}, {" Sorting of vectors on Weight * Vector-length"}, {" VMAX input ="}, 0.0f, 2, -1.0f, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {{"VMAX  0  1"}, {" Sorting of vectors on Weight * SQRT(Vector-length)"}, {" VMAX input ="}, 0.0f, 1, -1.0f, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {{"VMAX 8 0"}, {" VMAX input =   8.00"}, {" Sorting of vectors"}, 8.0f, 0, -1.0f, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {{"MIN 0.5"}, {}, {" MIN values"}, 0.0f, 0, 0.5f, 0, {0, 0, 0}, {0, 0, 0, 0}},
        {{"MIN 0.95"}, {" MIN values: M =   1"}, {}, 0.0f, 0, -1.0f, 1, {1, 0, 0}, {0, 0, 0, 0}},
        {{"MIN 2 5 8"}, {" MIN values: M =   2  5  8"}, {}, 0.0f, 0, -1.0f, 3, {2, 5, 8}, {0, 0, 0, 0}},
        {{"MIN 2 4 4 6"}, {}, {" MIN values"}, 0.0f, 0, -1.0f, 0, {0, 0, 0}, {2, 4, 4, 6}},
        {{"$QXR$", "MIN 0.25 7"}, {" CONDA control data:"}, {}, 0.0f, 0, 0.25f, 0, {0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.back());
        const OrvinRun r = run_orvin(c.block);
        // A failed ASSERT leaves the whole test, so the cases after it are not run.
        ASSERT_EQ(r.status, 0) << joined(r.console);
        for (const std::string& l : c.lines) EXPECT_TRUE(has(r.lis1, l)) << "missing \"" << l << "\" in\n" << joined(r.lis1);
        for (const std::string& l : c.absent) EXPECT_FALSE(holds(r.lis1, l)) << l;
        EXPECT_EQ(r.run->VECDAT.VMAXIN, c.VMAXIN);
        EXPECT_EQ(r.run->SCANDA.KWVLEN, c.KWVLEN);
        EXPECT_EQ(r.run->SCANDA.FVMIN, c.FVMIN);
        EXPECT_EQ(r.run->SCANDA.MININ, c.MININ);
        // The record arrays count from 1 and the expected vectors from 0, hence i - 1.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.run->SCANDA.MINM(i), c.MINM[i - 1]);
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(r.run->SCANDA.MIN4(i), c.MIN4[i - 1]);
        EXPECT_EQ(r.run->SCANDA.DELC, 10.0f);
    }
}

TEST(OrientationControl, ScanSetsAndTheStartingStep) {
    {
        // Nine numbers make one set: begin, increment and number of points for A, then B, then C.
        // Here A gets 36 points, B 10 and C 36, each in steps of 10.
        const OrvinRun r = run_orvin(Lines{"PARAMS 0 10 36 0 10 10 0 10 36"});
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(r.MPARIX, 1);
        EXPECT_EQ(r.run->SCANDA.MPARIN, 1);
        EXPECT_TRUE(has(r.lis1, " Set nr.     Abeg  Ainc Nr.     Bbeg  Binc Nr.     Cbeg  Cinc Nr.")) << joined(r.lis1);
        EXPECT_TRUE(has(r.lis1, " Set  1       0.0  10.0 36       0.0  10.0 10       0.0  10.0 36"));
        EXPECT_TRUE(has(r.lis1, " Starting value of DELC (aver. increment C): 10.00"));
        EXPECT_EQ(r.run->SCANDA.NPAR(SetAngle::A, 1), 36);
        EXPECT_EQ(r.run->SCANDA.NPAR(SetAngle::B, 1), 10);
        EXPECT_EQ(r.run->SCANDA.PAR2(SetAngle::C, 1), 10.0f);
    }
    struct Case {
        Lines block;
        float DELC;
        const char* starting;
    };
    // DELC is the mean C increment over the sets. Increments 3 and 4 give 3.5, and 5 and 15 give
    // 10. A mean of 0.05 is replaced by 10, and 25 is cut to 10.
    const Case cases[] = {
        {{"PARAMS 0 5 2 0 5 2 0 5 4", "PARAMS 20 5 2 30 5 2 40 15 4"}, 10.0f, " 10.00"},
        {{"PARAMS 0 5 2 0 5 2 0 0.05 4", "PARAMS 0 5 2 0 5 2 0 0.05 4"}, 10.0f, " 10.00"},  // average below 0.1
        {{"PARAMS 0 5 2 0 5 2 0 3 4", "PARAMS 0 5 2 0 5 2 0 4 4"}, 3.5f, "  3.50"},
        {{"PARAMS 0 40 1 0 5 2 0 25 4"}, 10.0f, " 10.00"},  // at most 10
        {{"PARAMS 15 0 1 0 5 2 0 2.5 4"}, 2.5f, "  2.50"},  // a single point needs no increment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.back());
        const OrvinRun r = run_orvin(c.block);
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(r.MPARIX, static_cast<int32_t>(c.block.size()));
        EXPECT_FLOAT_EQ(r.run->SCANDA.DELC, c.DELC);
        EXPECT_EQ(r.run->SCANDA.DELCIN, r.run->SCANDA.DELC);
        // The expected number is six characters wide, so 3.50 carries two leading blanks and 10.00
        // one.
        EXPECT_TRUE(has(r.lis1, std::string(" Starting value of DELC (aver. increment C):") + c.starting)) << joined(r.lis1);
    }
}

TEST(OrientationControl, PrintRequests) {
    const OrvinRun r = run_orvin(Lines{"PRIMAP PATIN MAPSIG 3"});
    ASSERT_EQ(r.status, 0) << joined(r.console);
    EXPECT_EQ(r.run->settings.IPRPAT, 8);
    EXPECT_EQ(r.run->SCANDA.IPRSIG, 8);
    // The text is 14 characters long and is filled up to 66. Since has trims both sides, the
    // filling does not affect the comparison.
    const std::string rest = std::string("PATIN MAPSIG 3") + std::string(66 - 14, ' ');
    EXPECT_TRUE(has(r.lis1, " Print " + rest)) << joined(r.lis1);
    // DEK is an accepted item too, but it leaves both print fields at 0.
    const OrvinRun d = run_orvin(Lines{"PRIMAP DEK"});
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.run->settings.IPRPAT, 0);
    EXPECT_EQ(d.run->SCANDA.IPRSIG, 0);
}

// Refused records: the message, the error number where one is printed, and which listing lines
// came before the stop.
TEST(OrientationControl, RefusedRecords) {
    struct Case {
        Lines block;
        const char* message;
        const char* number;         // " ERROR NUMBER" line expected, or null
        const char* printed_first;  // a listing line written before the stop, or null
        const char* not_printed;    // a listing line that must not appear, or null
    };
    // The listing column shows when a record is refused. PARAMS with eight numbers or with 0
    // points stops before its set is listed; a tenth number, an increment of 0.005 over 3 points,
    // or 66 points on C stops only after " Set  1" is printed. MIN with five values lists the
    // first three and then stops.
    const Case cases[] = {
        {{"VMAX 1.0"}, " Error: No value for VMAX ", nullptr, " VMAX input =   1.00", nullptr},
        {{"VMAX"}, " Error: No value for VMAX ", nullptr, " VMAX input =   0.00", nullptr},
        {{"MIN 5 5"}, " Input for ORIENT not correct ", nullptr, " MIN values: M =   5  5", nullptr},
        {{"MIN 0 5"}, " Input for ORIENT not correct ", nullptr, nullptr, nullptr},
        {{"MIN 5 3 8"}, " Input for ORIENT not correct ", nullptr, nullptr, nullptr},
        {{"MIN 1 2 3 4 5"}, " Input for ORIENT not correct ", nullptr, " MIN values: M =   1  2  3", nullptr},
        {{"MIN 0 4 4 6"}, "Incorrect MIN - parameters...", "440", nullptr, nullptr},
        {{"MIN 3 2 4 6"}, "Incorrect MIN - parameters...", "440", nullptr, nullptr},
        {{"PARAMS 0 10 36 0 10 10 0 10"}, " Input for ORIENT not correct ", nullptr, nullptr, " Set  1"},
        {{"PARAMS 0 10 36 0 10 10 0 10 36 5"}, " Input for ORIENT not correct ", nullptr, " Set  1", nullptr},
        {{"PARAMS 0 0.005 3 0 10 10 0 10 36"}, " Input for ORIENT not correct ", nullptr, " Set  1", nullptr},
        {{"PARAMS 0 10 0 0 10 10 0 10 36"}, " Input for ORIENT not correct ", nullptr, nullptr, " Set  1"},
        {{"PARAMS 0 10 2 0 10 2 0 5 66"}, " Input for ORIENT not correct ", nullptr, " Set  1", nullptr},
        {{"PRIMAP PATIN HOLVA"}, " Input for ORIENT not correct ", nullptr, nullptr, " Print"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block.back());
        const OrvinRun r = run_orvin(c.block);
        EXPECT_NE(r.status, 0);
        // The message must follow the prefix directly and end the line, so a message that begins
        // with a blank gives two blanks after the colon.
        EXPECT_TRUE(has(r.console, std::string(" ERROR : ") + c.message)) << joined(r.console);
        EXPECT_TRUE(holds(r.console, "ORVIN")) << joined(r.console);
        if (c.number) {
            EXPECT_TRUE(holds(r.console, " ERROR NUMBER") && holds(r.console, c.number)) << joined(r.console);
        }
        if (c.printed_first) {
            EXPECT_TRUE(holds(r.lis1, c.printed_first)) << joined(r.lis1);
        }
        if (c.not_printed) {
            EXPECT_FALSE(holds(r.lis1, c.not_printed)) << joined(r.lis1);
        }
    }
    // The unknown PRIMAP item is named on the screen before the stop.
    const OrvinRun r = run_orvin(Lines{"PRIMAP PATIN HOLVA"});
    const long named = position(r.console, " Incorrect PRIMAP parameters");
    // Needed beside the order check below: a missing line gives -1, which would count as lying
    // before the error line.
    EXPECT_GE(named, 0) << joined(r.console);
    EXPECT_LT(named, position(r.console, " ERROR : "));
}

// The table holds 100 scan sets; the 101st record is refused instead of being stored past it.
TEST(OrientationControl, AtMostOneHundredScanSets) {
    Lines block(100, "PARAMS 0 10 2 0 10 2 0 10 2");
    const OrvinRun full = run_orvin(block);
    ASSERT_EQ(full.status, 0) << joined(full.console);
    EXPECT_EQ(full.MPARIX, 100);
    block.push_back("PARAMS 0 10 2 0 10 2 0 10 2");
    const OrvinRun over = run_orvin(block);
    EXPECT_NE(over.status, 0);
    EXPECT_TRUE(has(over.console, " ERROR :  Input for ORIENT not correct ")) << joined(over.console);
    // The table count stays at 100, which shows that the refused record was not counted.
    EXPECT_EQ(over.run->SCANDA.MPAR, 100);
}

TEST(OrientationControl, PattersonSymmetryCodeFromTheLaueClass) {
    struct Case {
        int32_t ILAUE, IUNIQ, KLAUE;
    };
    // Class 2 is the one tried with several unique axes: 1, 2 and 3 give 1, 2 and 4, and 0 gives
    // the same 2 as axis 2. Values outside 1 to 14 fall back to 1, even when an axis is given, as
    // in -1 with axis 2.
    const Case cases[] = {
        {1, 0, 1},  {2, 1, 1},  {2, 2, 2},  {2, 3, 4},  {2, 0, 2},  {3, 0, 3},  {4, 3, 4},  {5, 3, 3},
        {6, 0, 1},  {7, 0, 1},  {8, 3, 1},  {9, 3, 1},  {10, 3, 1}, {11, 3, 4}, {12, 3, 4}, {13, 0, 3},
        {14, 0, 3}, {0, 0, 1},  {15, 0, 1}, {-1, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orientation_symmetry_code(c.ILAUE, c.IUNIQ), c.KLAUE) << "ILAUE " << c.ILAUE << " IUNIQ " << c.IUNIQ;
    // and as a run derives it from the crystal data
    for (const auto& [spgr, klaue] : {std::pair<const char*, int32_t>{"P 21 21 21", 3}, {"P -1", 1}}) {
        // The cell has three right angles, which P 21 21 21 requires and P -1 allows, so one cell
        // serves both groups.
        const OrvinRun r = run_orvin(std::nullopt, false, spgr, "10.1 11.2 12.3 90 90 90");
        ASSERT_EQ(r.status, 0) << joined(r.console);
        EXPECT_EQ(r.run->settings.KLAUE, klaue) << spgr;
    }
}

}  // namespace
}  // namespace tormex::orientation_control_test
