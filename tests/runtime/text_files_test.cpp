// The units layer and files as they come: line ends and damage of text files, appending after a
// last line without its end, no write through a link or into a file of another name, and the
// work copies of a killed run.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::text_files_test {
namespace {

namespace fs = std::filesystem;
using test::file_bytes;
using test::folder_snapshot;
using test::write_file;
using Lines = std::vector<std::string>;

// What a text file reads as, or why it is refused.
TEST(TextFiles, LineEndsAndDamage) {
    struct Case {
        const char* name;
        std::string bytes;
        Lines records;      // when read
        const char* fault;  // when refused
    };
    const Case cases[] = {
        {"Plain", "CRYSIN A\nEND\n", {"CRYSIN A", "END"}, ""},
        {"NoFinalLineEnd", "CRYSIN A\nEND", {"CRYSIN A", "END"}, ""},
        {"ByteOrderMark", "\xEF\xBB\xBF" "CRYSIN A\nEND\n", {"CRYSIN A", "END"}, ""},
        {"WindowsLineEnds", "CRYSIN A\r\nEND\r\n", {"CRYSIN A", "END"}, ""},
        {"MarkAndWindowsLineEnds", "\xEF\xBB\xBF" "CRYSIN A\r\nEND", {"CRYSIN A", "END"}, ""},
        {"CarriageReturnInsideKept", "A\rB\n", {"A\rB"}, ""},
        {"EmptyFile", "", {}, ""},
        {"NulByte", std::string("CRYSIN A\nCELL 1\0 2\nEND\n", 21), {}, "a NUL byte in line 2"},
        {"DoubledCarriageReturn", "CRYSIN A\r\nEND\r\r\n", {}, "a doubled carriage return at the end of line 2"},
        {"Utf16", std::string("\xFF\xFE" "C\0R\0", 6), {}, "UTF-16 text, not plain text"},
    };
    test::TempWorkDir dir;
    Units& u = Units::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("crysin", c.bytes);
        int err = 0;
        const bool ok = u.open_named(3, "crysin", Form::Formatted, true, err);
        EXPECT_EQ(Units::text_fault("crysin"), c.fault);
        if (std::string(c.fault).empty()) {
            ASSERT_TRUE(ok) << u.last_fault();
            EXPECT_EQ(test::unit_lines(3), c.records);
            u.close(3, true);
            EXPECT_EQ(file_bytes("crysin"), c.bytes);  // reading changes nothing
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(u.last_fault(), c.fault);
            EXPECT_FALSE(u.connected(3));
        }
    }
}

// The first write-back of a connection puts the whole file in place anew (a new file under the
// name, the records as this process holds them); later write-backs of a text file that only grew
// append in place, and records appended behind a last line without its end (put there by
// someone else) start a line of their own.
TEST(TextFiles, FirstWriteBackWholeThenAppends) {
    struct Case {
        const char* name;
        std::string before;
        std::string outside;  // appended behind the run's back between its write-backs
        std::string after;
    };
    const Case cases[] = {
        {"NoFinalLineEnd", "QMLOG A\nRUN 1", "(outside)", "QMLOG A\nRUN 1\nRUN 2\n(outside)\nRUN 3\n"},
        {"FinalLineEnd", "QMLOG A\nRUN 1\n", "(outside)\n", "QMLOG A\nRUN 1\nRUN 2\n(outside)\nRUN 3\n"},
        {"WindowsLineEnds", "QMLOG A\r\nRUN 1\r\n", "", "QMLOG A\nRUN 1\nRUN 2\nRUN 3\n"},
        {"Empty", "", "", "RUN 2\nRUN 3\n"},
    };
    test::TempWorkDir dir;
    Units& u = Units::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("qmlog", c.before);
        struct stat st {};
        ASSERT_EQ(::stat("qmlog", &st), 0);
        int err = 0;
        ASSERT_TRUE(u.open_named(1, "qmlog", Form::Formatted, true, err));
        std::string rec;
        while (u.read_record(1, rec)) {
        }
        u.write_record(1, "RUN 2");
        ASSERT_TRUE(u.sync(1));
        struct stat first {};
        ASSERT_EQ(::stat("qmlog", &first), 0);
        EXPECT_NE(first.st_ino, st.st_ino);  // put in place whole
        std::ofstream("qmlog", std::ios::app | std::ios::binary) << c.outside;
        u.write_record(1, "RUN 3");
        ASSERT_TRUE(u.close(1, true));
        EXPECT_EQ(file_bytes("qmlog"), c.after);
        struct stat now {};
        ASSERT_EQ(::stat("qmlog", &now), 0);
        EXPECT_EQ(now.st_ino, first.st_ino);  // the file this connection put there: appended to in place
    }
}

// An unformatted file is written whole at every write-back, never appended to.
TEST(TextFiles, UnformattedFilesAreWrittenWhole) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    int err = 0;
    ASSERT_TRUE(u.open_named(16, "binfft", Form::Unformatted, false, err));
    u.write_record(16, "abc");
    ASSERT_TRUE(u.sync(16));
    struct stat first {};
    ASSERT_EQ(::stat("binfft", &first), 0);
    u.write_record(16, "de");
    ASSERT_TRUE(u.close(16, true));
    struct stat now {};
    ASSERT_EQ(::stat("binfft", &now), 0);
    EXPECT_NE(now.st_ino, first.st_ino);
    constexpr char framed[] = "\x03\0\0\0abc\x03\0\0\0\x02\0\0\0de\x02\0\0\0";
    EXPECT_EQ(file_bytes("binfft"), std::string(framed, sizeof framed - 1));
}

// A write-back that runs out of room (here at the limit of a file's size, as on a full disk)
// leaves the file as it was, never with part of the new records, and no work copy: a new file
// stays empty, a file whose records were only added to keeps the old ones. Text or unformatted.
TEST(TextFiles, WriteBackOutOfRoomLeavesTheFileAsItWas) {
    struct Case {
        const char* name;
        Form form;
        bool existing;  // records were on disk before and are added to
    };
    const Case cases[] = {
        {"NewUnformatted", Form::Unformatted, false},
        {"AddedToUnformatted", Form::Unformatted, true},
        {"NewText", Form::Formatted, false},
        {"AddedToText", Form::Formatted, true},
    };
    std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempWorkDir dir;
        Units& u = Units::instance();
        int err = 0;
        if (c.existing) {
            ASSERT_TRUE(u.open_named(12, "binfc", c.form, false, err));
            u.write_record(12, "old record");
            ASSERT_TRUE(u.close(12, true));
        }
        const std::string before = file_bytes("binfc");
        ASSERT_TRUE(u.open_named(12, "binfc", c.form, c.existing, err));
        std::string rec;
        while (u.read_record(12, rec)) {
        }
        for (int i = 0; i < 100; ++i) u.write_record(12, std::string(100, 'x'));
        rlimit old {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit tiny = old;
        tiny.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
        const bool closed = u.close(12, true);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_FALSE(closed);
        ASSERT_EQ(u.failed_writes().size(), 1u);
        EXPECT_EQ(u.failed_writes()[0].reason, "File too large");
        EXPECT_EQ(file_bytes("binfc"), before);
        EXPECT_EQ(folder_snapshot(".").size(), 1u);  // binfc alone
        u.close_all();
    }
    std::signal(SIGXFSZ, SIG_DFL);
}

// A file opened to pass over damage (the run log) gives the records of its sound lines and names
// the damaged ones; reading it leaves it as it is; the first write-back writes it without them.
TEST(TextFiles, DamagedLinesPassedOver) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    constexpr char bytes[] = "QMLOG A\nRUN 1\0\nRUN 2\r\r\nEND\n";
    const std::string damaged(bytes, sizeof bytes - 1);
    write_file("qmlog", damaged);
    int err = 0;
    ASSERT_TRUE(u.open_named(1, "qmlog", Form::Formatted, true, err, true));
    EXPECT_EQ(u.passed_over(), (Lines{"line 2 (a NUL byte)", "line 3 (a doubled carriage return)"}));
    EXPECT_EQ(test::unit_lines(1), (Lines{"QMLOG A", "END"}));
    ASSERT_TRUE(u.close(1, true));
    EXPECT_EQ(file_bytes("qmlog"), damaged);
    ASSERT_TRUE(u.open_named(1, "qmlog", Form::Formatted, true, err, true));
    test::unit_lines(1);
    u.write_record(1, "RUN 3");
    ASSERT_TRUE(u.close(1, true));
    EXPECT_EQ(file_bytes("qmlog"), "QMLOG A\nEND\nRUN 3\n");
    // UTF-16 is no text at all: refused whole as before
    write_file("qmlog", std::string("\xFF\xFE" "Q\0", 4));
    EXPECT_FALSE(u.open_named(1, "qmlog", Form::Formatted, true, err, true));
    EXPECT_EQ(u.last_fault(), "UTF-16 text, not plain text");
}

// Whatever stands under the name of a file the run writes, nothing outside the working folder
// changes: a link is replaced by a file of the run (and the screen says so), a second name of a
// file is parted from it, also when the link or the name appears while the run appends to it.
TEST(TextFiles, NoWriteThroughALinkOrASecondName) {
    struct Case {
        const char* name;
        void (*before)();  // plants what stands under the name lis1 (or nothing)
        void (*during)();  // what is done to lis1 between two write-backs of the run
        bool replaced;     // the screen says that a link was replaced
    };
    const Case cases[] = {
        {"LinkToAFile", [] { fs::create_symlink("outside/victim", "lis1"); }, [] {}, true},
        {"DanglingLink", [] { fs::create_symlink("outside/nothing", "lis1"); }, [] {}, true},
        {"LinkToAFolder", [] { fs::create_symlink("outside", "lis1"); }, [] {}, true},
        {"SecondNameOfAFile", [] { fs::create_hard_link("outside/victim", "lis1"); }, [] {}, false},
        {"LinkPlantedDuringTheRun", [] {},
         [] {
             fs::remove("lis1");
             fs::create_symlink("outside/victim", "lis1");
         },
         false},
        {"SecondNameMadeDuringTheRun", [] {}, [] { fs::create_hard_link("lis1", "outside/second"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        fs::create_directory("outside");
        write_file("outside/victim", "the user's own file\n");
        c.before();
        Units& u = Units::instance();
        int32_t KINQ = 0;
        FILINQ(10, "LIS1", Form::Formatted, Access::Output, KINQ);
        u.endfile(10);  // the listing starts afresh
        u.write_record(10, " line 1");
        ASSERT_TRUE(u.sync(10));
        std::map<std::string, std::string> expected_outside = folder_snapshot("outside");
        c.during();
        if (std::string(c.name) == "SecondNameMadeDuringTheRun") expected_outside["second"] = "file  line 1\n";
        u.write_record(10, " line 2");
        ASSERT_TRUE(u.sync(10));  // the write-through of a listing
        u.write_record(10, " line 3");
        ASSERT_TRUE(u.close(10, true));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status("lis1")));
        EXPECT_EQ(file_bytes("lis1"), " line 1\n line 2\n line 3\n");
        EXPECT_EQ(folder_snapshot("outside"), expected_outside);
        EXPECT_EQ(file_bytes("outside/victim"), "the user's own file\n");
        for (const fs::directory_entry& e : fs::directory_iterator(".")) {
            EXPECT_FALSE(Units::is_work_copy_name(e.path().filename().string())) << e.path();
        }
        WR24();
        const Lines screen = console.lines();
        const bool said = std::find(screen.begin(), screen.end(),
                                    " File lis1 was a symbolic link: replaced by a new file") != screen.end();
        EXPECT_EQ(said, c.replaced) << console.output();
    }
}

// A write-back is refused for a folder or a file without write permission, with the reason; the
// refused file stays as it was.
TEST(TextFiles, RefusedWriteBacks) {
    test::TempWorkDir dir;
    Units& u = Units::instance();
    int err = 0;
    fs::create_directory("atoms");
    EXPECT_FALSE(u.open_named(2, "atoms", Form::Formatted, true, err));
    EXPECT_EQ(u.last_fault(), "a directory");

    write_file("conda", "OLD\n");
    fs::permissions("conda", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ASSERT_TRUE(u.open_named(2, "conda", Form::Formatted, true, err));
    u.write_record(2, "NEW");
    EXPECT_FALSE(u.close(2, true));
    ASSERT_EQ(u.failed_writes().size(), 1u);
    EXPECT_EQ(u.failed_writes()[0].reason, "not writable");
    EXPECT_EQ(file_bytes("conda"), "OLD\n");
    EXPECT_EQ(u.close_all().size(), 1u);
}

// The work copies of a killed run are removed at the next start; those of a running process, a
// link of that name and the user's files stay.
TEST(TextFiles, StaleWorkCopiesAreRemoved) {
    test::TempWorkDir dir;
    // a process number that is free: the largest one, when nothing runs under it
    const std::string dead = std::to_string(32768 * 128 - 1);
    write_file(".tormex-part." + dead + ".1.crysda", "half a file");
    write_file(".tormex-part." + dead + ".2.lis1", "");
    write_file(".tormex-part.1.1.lis2", "in use");  // process 1 always runs
    fs::create_symlink("crysda", ".tormex-part." + dead + ".3.lis3");
    write_file("crysda", "CRYSDA A\n");
    write_file(".tormex-part.notes", "a user's file");
    Units::remove_stale_work_copies(fs::current_path().string());
    std::map<std::string, std::string> left = folder_snapshot(".");
    EXPECT_EQ(left.count(".tormex-part." + dead + ".1.crysda"), 0u);
    EXPECT_EQ(left.count(".tormex-part." + dead + ".2.lis1"), 0u);
    EXPECT_EQ(left.count(".tormex-part.1.1.lis2"), 1u);
    EXPECT_EQ(left.count(".tormex-part." + dead + ".3.lis3"), 1u);
    EXPECT_EQ(left["crysda"], "file CRYSDA A\n");
    EXPECT_EQ(left.count(".tormex-part.notes"), 1u);
}

}  // namespace
}  // namespace tormex::text_files_test
