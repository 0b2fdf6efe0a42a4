// The end of a run: closing lines, lis4, lis5, the work files it deletes, and the abandon KEPROZ.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/control_data_buffer.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::end_of_run_test {
namespace {

using test::file_exists;
using test::read_lines;
using test::write_file;
using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// These records stand between the first line of lis4 and the copied console lines; with_head joins
// the three parts.
const Lines kLis4Header = {"", " File lis4 = copy of console (=screen) output", "",
                           " This file will be overwritten at each TORMEX call", "", ""};
const Lines kLis5Header = {"", " File lis5 = copy of test => $TE records from lis2", "",
                           " This file will be overwritten at each TORMEX call", "",
                           " =================================================", ""};
// This closes the body of lis5 even when no test record was found. Its 3 + 29 = 32 columns match
// the width of a group heading.
const std::string kLis5End = " $ " + std::string(29, '-');

// Connects units 7 and 8 to lis1 and lis2. It is called inside run_program, so that the end of the
// run finds both units open.
void open_listings() {
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}

// Builds the complete expected file, so an extra, missing or misplaced record fails the
// comparison.
Lines with_head(const std::string& first, const Lines& header, const Lines& body) {
    Lines all{first};
    all.insert(all.end(), header.begin(), header.end());
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

// A run that ends before the supervisor opened the listings: lis4 and lis5 come from the spool's
// scratch listings, the previous lis1 and lis2 stay, an old lis4 and lis5 are replaced.
TEST(EndOfRun, BlankCodeBeforeListingsOpened) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The old contents let the checks tell a file that was left alone from one that was written
    // anew.
    for (const char* f : {"lis1", "lis2", "lis4", "lis5"}) write_file(dir.path() / f, std::string("previous ") + f + "\n");
    const int status = run_program([] {
        put_line(9, " a screen line");
        put_line(24, " a listing line");
        QMEXIT();
    });
    EXPECT_EQ(status, kExitNormal);
    const Lines out = console.lines();
    // Just the closing text is compared, as the last three console lines.
    EXPECT_EQ(Lines(out.end() - 3, out.end()), (Lines{"", " End of TORMEX  -  bye-bye", ""}));
    EXPECT_EQ(read_lines(dir.path() / "lis1"), Lines{"previous lis1"});
    EXPECT_EQ(read_lines(dir.path() / "lis2"), Lines{"previous lis2"});
    // A screen line appears behind "!" and a blank, so its own leading blank makes two. The
    // listing line carries no mark and is therefore absent.
    EXPECT_EQ(read_lines(dir.path() / "lis4"),
              with_head("LIS4", kLis4Header, {"!", "!  a screen line", "!", "!  End of TORMEX  -  bye-bye", "!"}));
    EXPECT_EQ(read_lines(dir.path() / "lis5"), with_head("LIS5", kLis5Header, {"", kLis5End}));
}

// lis4 copies only the lines of lis1 that begin with "!" and a blank; the closing text is last.
TEST(EndOfRun, Lis4HoldsTheConsoleLines) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // The code shows up in the first line of lis4 and in the closing text, where it is padded to
    // five columns: "AB1", two blanks of padding, then two before the dash.
    SYSTB.CCODE = "AB1";
    const int status = run_program([] {
        WR24();
        open_listings();
        put_line(24, " listing line");
        put_line(7, "!no blank after the mark");
        put_line(7, "! written straight in");
        put_line(9, " screen line");
        QMEXIT();
    });
    EXPECT_EQ(status, kExitNormal);
    EXPECT_EQ(read_lines(dir.path() / "lis4"),
              with_head("LIS4 AB1", kLis4Header,
                        {"! written straight in", "!", "!  screen line", "!", "!  End of TORMEX for AB1    -  bye-bye",
                         "!"}));
    const Lines lis1 = read_lines(dir.path() / "lis1");
    // Guards begin() + 4 in the next check, which would be undefined on a shorter file.
    ASSERT_GE(lis1.size(), 4u);
    // The listing line was put first but stands after the two records written straight to unit 7:
    // lines for units 24 and 9 are held back and written later, so call order is not file order
    // between the two ways.
    EXPECT_EQ(Lines(lis1.begin(), lis1.begin() + 4),
              (Lines{"!no blank after the mark", "! written straight in", "", " listing line"}));
    const Lines lis2 = read_lines(dir.path() / "lis2");
    EXPECT_EQ(Lines(lis2.end() - 2, lis2.end()), (Lines{"", "$FINISH"}));
}

// WRLIS5 on its own: records are taken from lis2 (unit 8) up to the first "$FINISH " line and
// grouped by tag in the order in which the tags first occur.
Lines run_wrlis5(const Lines& lis2_records) {
    // A scratch file on unit 8 stands in for lis2, so the records can be chosen freely. Unit 4
    // must be closed before lis5 is read back, and the relative path needs the caller's
    // TempWorkDir as the current directory.
    Units& u = Units::instance();
    u.open_scratch(8, Form::Formatted);
    for (const std::string& r : lis2_records) u.write_record(8, r);
    int32_t KINQ = 0;
    FILINQ(4, "LIS5", Form::Formatted, Access::Output, KINQ);
    u.rewind(4);
    WRLIS5();
    FILCLO(4, Disposition::Keep);
    return read_lines("lis5");
}

// The tag is passed padded to eight columns, which makes the heading 2 + 8 + 22 = 32 columns wide.
std::string dashes_heading(const std::string& tag) { return " $" + tag + std::string(22, '-'); }

TEST(EndOfRun, TestRecordsGroupedByTag) {
    test::TempWorkDir dir;
    WR24();
    // The near misses matter here: a "$TE" one column further right is not a test record,
    // "$FINISHED" does not end the reading because no blank follows "$FINISH", and "$TESCALE"
    // forms a group of its own instead of joining "$TE".
    const Lines lis2 = {
        " ordinary listing line",
        " $TE A      first A",
        " $TE B      only B",
        "  $TE not a test record",
        " $TE A      second A",
        " $TESCALE ATsc 1.5",
        "$FINISHED is no end mark",
        "",
        "$FINISH",
        " $TE C      after the end mark",
    };
    EXPECT_EQ(run_wrlis5(lis2), (Lines{"", dashes_heading("TE A    "), " $TE A      first A", " $TE A      second A", "",
                                       dashes_heading("TE B    "), " $TE B      only B", "",
                                       dashes_heading("TESCALE "), " $TESCALE ATsc 1.5", "", kLis5End}));
    // With no records only the blank line and the end line remain, and nothing of the first call
    // may show up.
    EXPECT_EQ(run_wrlis5({}), (Lines{"", kLis5End}));
}

// The buffer takes 1398 test records; from 1398 on the limit message heads the body.
TEST(EndOfRun, TestRecordLimit) {
    test::TempWorkDir dir;
    WR24();
    // The counts are one below the limit, the limit itself, one above and far above.
    for (int n : {1397, 1398, 1399, 1450}) {
        SCOPED_TRACE(n);
        Lines lis2;
        // "ODD " and "EVEN" are equally wide and alternate, so there are two groups, the odd one
        // first, and the number shows which records were kept.
        for (int i = 1; i <= n; ++i) lis2.push_back(" $TE " + std::string(i % 2 ? "ODD " : "EVEN") + "   " + std::to_string(i));
        const Lines got = run_wrlis5(lis2);
        // At n = 1398 every record is still kept, yet the message already appears.
        const bool limited = n >= 1398;
        if (limited) {
            ASSERT_GE(got.size(), 3u);
            EXPECT_EQ(Lines(got.begin(), got.begin() + 3), (Lines{"", " input nr of lines limited to1399", ""}));
        } else {
            EXPECT_EQ(got.front(), "");
            EXPECT_EQ(got[1], dashes_heading("TE ODD  "));
        }
        const auto records = std::count_if(got.begin(), got.end(), [](const std::string& l) {
            // Headings also begin with " $TE ", but only they contain dashes, so the dash tells
            // them from records.
            return l.rfind(" $TE ", 0) == 0 && l.find('-') == std::string::npos;  // not a heading
        });
        EXPECT_EQ(records, std::min(n, 1398));
        EXPECT_EQ(got.back(), kLis5End);
        // the last record of the odd group is the last odd number kept
        const int last_kept = std::min(n, 1398);
        // All four counts give 1397: it is the last record kept for n = 1397, and for the others
        // 1398 is kept last and is even.
        const int last_odd = last_kept % 2 ? last_kept : last_kept - 1;
        const auto even_head = std::find(got.begin(), got.end(), dashes_heading("TE EVEN "));
        ASSERT_NE(even_head, got.end());
        // A blank line separates the groups, so the last odd record stands two lines before the
        // even heading.
        EXPECT_EQ(*(even_head - 2), " $TE ODD    " + std::to_string(last_odd));
    }
}

// Each file holds its own name as text. The tests start from this same set and differ in which
// files survive.
void make_work_files(const fs::path& d) {
    for (const char* f : {"msdos", "qmjob", "qmsyst", "conda", "orbase", "binfc", "qmhelp", "crysda", "atoms",
                          "mercur", "qmlog"}) {
        write_file(d / f, std::string(f) + "\n");
    }
}

TEST(EndOfRun, WorkFilesDeleted) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    make_work_files(dir.path());
    // This entry decides the fate of crysda: with "QMMAIN" it is deleted, with "CRYSDA" it is
    // kept, as the next test shows.
    QMJOBX.LITJ(2) = "QMMAIN";
    const int status = run_program([] {
        WR24();
        int32_t KINQ = 0;
        // Opening for output replaces the text from make_work_files, so qmlog must end up with the
        // new record alone. Units 1 and 20 are left open on purpose for QMEXIT to close.
        FILINQ(1, "QMLOG", Form::Formatted, Access::Output, KINQ);  // data units are closed with keep
        Units::instance().write_record(1, "QMLOG C1");
        FILINQ(20, "ATOMK", Form::Formatted, Access::Output, KINQ);
        QMEXIT();
    });
    EXPECT_EQ(status, kExitNormal);
    for (const char* f : {"msdos", "qmjob", "qmsyst", "conda", "binfc", "qmhelp", "crysda"}) {
        EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    }
    // a model library in the working directory is the user's own
    for (const char* f : {"atoms", "mercur", "orbase", "lis3", "lis4", "lis5", "atomk"}) EXPECT_TRUE(file_exists(dir.path() / f)) << f;
    EXPECT_EQ(read_lines(dir.path() / "qmlog"), Lines{"QMLOG C1"});
    // A qmstop belongs to an error stop; a normal end must not leave one.
    EXPECT_FALSE(file_exists(dir.path() / "qmstop"));
}

// Runs without WR24 and without open listings, so the deletions may not depend on either. That
// qmjob still goes shows that the job spares crysda and does not switch off the clean-up.
TEST(EndOfRun, CrystalDataJobKeepsCrysda) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    make_work_files(dir.path());
    QMJOBX.LITJ(2) = "CRYSDA";
    EXPECT_EQ(run_program([] { QMEXIT(); }), kExitNormal);
    EXPECT_TRUE(file_exists(dir.path() / "crysda"));
    EXPECT_FALSE(file_exists(dir.path() / "qmjob"));
}

// KEPROZ removes the control files and this run's listings, and nothing else; no lis4 or lis5.
TEST(EndOfRun, AbandonRemovesControlFilesAndListings) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    make_work_files(dir.path());
    // The old texts prove at the end that KEPROZ neither rewrites nor deletes these two files.
    write_file(dir.path() / "lis4", "old lis4\n");
    write_file(dir.path() / "lis5", "old lis5\n");
    const int status = run_program([] {
        WR24();
        open_listings();
        int32_t KINQ = 0;
        // conda is still connected to unit 4 when KEPROZ is called, and it has to be deleted all
        // the same.
        FILINQ(4, "CONDA", Form::Formatted, Access::Output, KINQ);
        put_line(24, " listing");
        KEPROZ();
    });
    EXPECT_EQ(status, kExitNormal);
    // The abandon has its own last line in place of the "End of TORMEX" text of QMEXIT.
    EXPECT_EQ(console.lines().back(), " bye-bye from TORMEX");
    for (const char* f : {"conda", "mercur", "qmsyst", "qmhelp", "lis1", "lis2", "lis3"}) {
        EXPECT_FALSE(file_exists(dir.path() / f)) << f;
    }
    for (const char* f : {"crysda", "binfc", "msdos", "qmjob", "atoms", "qmlog", "orbase"}) EXPECT_TRUE(file_exists(dir.path() / f)) << f;
    EXPECT_EQ(read_lines(dir.path() / "lis4"), Lines{"old lis4"});
    EXPECT_EQ(read_lines(dir.path() / "lis5"), Lines{"old lis5"});
}

// Quitting ends with the normal status but skips most of the clean-up: the control files stay for
// a later run, and no lis4 is made.
TEST(EndOfRun, QuitStopRemovesHelpScriptAndLis3) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    make_work_files(dir.path());
    const int status = run_program([] {
        put_line(9, " Quit");
        quit_stop();
    });
    EXPECT_EQ(status, kExitNormal);
    // The held screen line must still reach the console, and no closing text may follow it.
    EXPECT_EQ(console.lines().back(), " Quit");
    EXPECT_FALSE(file_exists(dir.path() / "qmhelp"));
    EXPECT_FALSE(file_exists(dir.path() / "lis3"));
    for (const char* f : {"qmjob", "qmsyst", "conda", "crysda"}) EXPECT_TRUE(file_exists(dir.path() / f)) << f;
    EXPECT_FALSE(file_exists(dir.path() / "lis4"));
}

}  // namespace
}  // namespace tormex::end_of_run_test
