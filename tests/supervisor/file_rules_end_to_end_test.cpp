// The tormex command on files as they come: links, folders, damaged and write-protected files
// under the names of the run's files, the work copies of a killed run, unusable compound codes and
// jobs that end without their work. Each row starts from the shipped example compound, plants what
// exists before, runs the real command with standard input closed and checks the exit status, the
// message, the files left, that the inputs are unchanged and that nothing outside the working
// folder was touched.
//
// Then the work files, the run log and folders: damaged work files of an earlier run, files that
// cannot be written (as on a full disk, in a folder the user may not write), the run log as the
// user's history; the tormex command interrupted; and the user's start model through interrupted
// recycling runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "line_checks.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::file_rules_end_to_end_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

bool regular(const char* name) { return fs::is_regular_file(fs::symlink_status(name)); }

struct Row {
    const char* name;
    std::function<void()> before;  // run in the working folder; ../outside holds the user's file victim
    const char* args;
    int status;
    std::vector<std::string> message;            // a run of console lines
    std::function<void()> after;                 // further checks of the files left
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

// The user's run log of the example compound, kept outside the working folder.
const char* const kRunLog = "QMLOG CU3182  DATA FILE    DO NOT DESTROY\nEND\nEND\n";

class FileRulesEndToEnd : public ::testing::TestWithParam<Row> {};

TEST_P(FileRulesEndToEnd, Run) {
    const Row& r = GetParam();
    TempWorkDir dir;
    fs::create_directory("outside");
    write_file("outside/victim", kRunLog);
    fs::create_directory("w");
    fs::current_path("w");
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "cu3182.hkl"}) fs::copy_file(example / f, f);
    r.before();
    const std::string crysin = file_bytes("crysin");
    const std::string hkl = file_bytes("cu3182.hkl");
    const std::map<std::string, std::string> outside = folder_snapshot("../outside");

    const std::string command = std::string("'") + TORMEX_BIN_DIR + "/tormex' " + r.args + " </dev/null >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const Lines console = read_lines("console.txt");

    EXPECT_EQ(status, r.status) << joined(console);
    EXPECT_TRUE(has_run(console, r.message)) << joined(console);
    EXPECT_EQ(file_bytes("crysin"), crysin);
    EXPECT_EQ(file_bytes("cu3182.hkl"), hkl);
    EXPECT_EQ(folder_snapshot("../outside"), outside);
    EXPECT_EQ(folder_snapshot(".."), (std::map<std::string, std::string>{{"outside", "folder"}, {"w", "folder"}}));
    for (const auto& [name, kind] : folder_snapshot(".")) {
        EXPECT_EQ(name.rfind(".tormex-part.", 0), std::string::npos) << name;
        EXPECT_EQ(name.rfind(".qmjob.", 0), std::string::npos) << name;
        EXPECT_NE(kind.rfind("link ", 0), 0u) << name << " is still a link";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status("qmjob")));
    // A job that fails leaves no crystal-data file of its own; one that succeeds leaves it.
    if (r.status == 0) {
        EXPECT_TRUE(regular("crysda"));
    }
    r.after();
}

const std::string kDeadProcess = "4194303";  // above any process number in use here

INSTANTIATE_TEST_SUITE_P(
    Files, FileRulesEndToEnd,
    ::testing::Values(
        Row{"LinkAsListing", [] { fs::create_symlink("../outside/victim", "lis1"); }, "cu3182 CRYSDA", 0,
            {" File lis1 was a symbolic link: replaced by a new file"},
            [] {
                EXPECT_TRUE(regular("lis1"));
                EXPECT_FALSE(fs::exists(fs::symlink_status("lis1x")));  // nothing it pointed to is copied
            }},
        Row{"DanglingLinkAsListing", [] { fs::create_symlink("../outside/new", "lis2"); }, "cu3182 CRYSDA", 0,
            {" File lis2 was a symbolic link: replaced by a new file"},
            [] { EXPECT_TRUE(regular("lis2")); }},
        Row{"LinkToAFolderAsListing", [] { fs::create_symlink("../outside", "lis1"); }, "cu3182 CRYSDA", 0,
            {" File lis1 was a symbolic link: replaced by a new file"},
            [] {
                EXPECT_TRUE(regular("lis1"));
                EXPECT_FALSE(fs::exists(fs::symlink_status("lis1x")));  // nothing it pointed to is copied
            }},
        Row{"LinkAsCrystalDataFile", [] { fs::create_symlink("../outside/victim", "crysda"); }, "cu3182 CRYSDA", 0,
            {" File crysda was a symbolic link: replaced by a new file"}, [] {}},
        Row{"SecondNameAsCrystalDataFile", [] { fs::create_hard_link("../outside/victim", "crysda"); }, "cu3182 CRYSDA",
            0, {}, [] { EXPECT_EQ(fs::hard_link_count("crysda"), 1u); }},
        // the lock file: the job's name is written into a file of its own, never into the data of
        // another name (`ln cu3182.hkl qmlock`, or a `cp -al` copy of a folder a killed job left
        // its qmlock in)
        Row{"SecondNameAsLockFile", [] { fs::create_hard_link("../outside/victim", "qmlock"); }, "cu3182 CRYSDA", 0,
            {}, [] { EXPECT_FALSE(fs::exists(fs::symlink_status("qmlock"))); }},
        Row{"ReflectionFileAsLockFile", [] { fs::create_hard_link("cu3182.hkl", "qmlock"); }, "cu3182 CRYSDA", 0, {},
            [] {
                EXPECT_EQ(fs::hard_link_count("cu3182.hkl"), 1u);
                EXPECT_FALSE(fs::exists(fs::symlink_status("qmlock")));
            }},
        // the old atom sets are read before they are moved: a link to a folder goes as under any
        // name the run writes
        Row{"LinkToAFolderAsOldAtomSets", [] { fs::create_symlink("../outside", "atold"); }, "cu3182 CRYSDA", 0,
            {" File atold was a symbolic link to a folder: removed"},
            [] { EXPECT_FALSE(fs::exists(fs::symlink_status("atold"))); }},
        Row{"LinkToAFolderAsOlderAtomSets", [] { fs::create_symlink("../outside", "atoldx"); }, "cu3182 CRYSDA", 0,
            {" File atoldx was a symbolic link to a folder: removed"},
            [] { EXPECT_FALSE(fs::exists(fs::symlink_status("atoldx"))); }},
        Row{"LinkAsRunLog", [] { fs::create_symlink("../outside/victim", "qmlog"); }, "cu3182 CRYSDA", 0,
            {" File qmlog was a symbolic link: replaced by a new file"},
            [] { EXPECT_TRUE(contains(read_lines("qmlog"), "QMSTART  0  RUN   1 Call TORMEX  CU3182 CRYSDA")); }},
        Row{"LinkAsJobRecord", [] { fs::create_symlink("../outside/victim", "qmjob"); }, "cu3182 CRYSDA", 0, {},
            [] {}},
        Row{"FolderAsListing", [] { fs::create_directory("lis1"); }, "cu3182 CRYSDA", 1,
            {" ERROR :  File lis1 refused: a directory"},
            [] {
                EXPECT_TRUE(fs::is_directory("lis1"));
                EXPECT_FALSE(fs::exists("crysda"));
            }},
        Row{"FolderAsCrystalDataFile", [] { fs::create_directory("crysda"); }, "cu3182 CRYSDA", 1,
            {" ERROR :  File crysda refused: a directory"}, [] { EXPECT_TRUE(fs::is_directory("crysda")); }},
        Row{"WriteProtectedListing",
            [] {
                write_file("lis1", "an old listing\n");
                fs::permissions("lis1", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            },
            "cu3182 CRYSDA", 1, {" ERROR :  File lis1 refused: not writable"},
            [] {
                EXPECT_EQ(file_bytes("lis1"), "an old listing\n");
                EXPECT_FALSE(fs::exists("crysda"));
            }},
        Row{"DamagedListing", [] { write_file("lis1", std::string("a listing\0cut short", 19)); }, "cu3182 CRYSDA", 0,
            {" File lis1 was damaged (a NUL byte in line 1): kept as lis1x"},
            [] {
                EXPECT_EQ(file_bytes("lis1x"), std::string("a listing\0cut short", 19));
                EXPECT_TRUE(contains(read_lines("lis1"), " TORMEX Calling control parameters: CU3182 CRYSDA"));
            }},
        Row{"StaleWorkCopies",
            [] {
                write_file(".tormex-part." + kDeadProcess + ".1.crysda", "half a crystal-data file");
                write_file(".tormex-part." + kDeadProcess + ".1.lis1", "");
            },
            "cu3182 CRYSDA", 0, {}, [] {}},
        Row{"CrystalInputWithANulByte", [] { write_file("crysin", file_bytes("crysin") + std::string("\0\n", 2)); },
            "cu3182 CRYSDA", 1, {" File crysin refused: a NUL byte in line 11"},
            [] { EXPECT_FALSE(fs::exists("crysda")); }},
        Row{"CrystalInputWithADoubledCarriageReturn",
            [] {
                std::string text = file_bytes("crysin");
                text.insert(text.find('\n'), "\r\r");
                write_file("crysin", text);
            },
            "cu3182 CRYSDA", 1, {" File crysin refused: a doubled carriage return at the end of line 1"},
            [] { EXPECT_FALSE(fs::exists("crysda")); }},
        Row{"CrystalInputWithMarkAndWindowsLineEnds",
            [] {
                std::string text = "\xEF\xBB\xBF";
                for (char ch : file_bytes("crysin")) text += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                write_file("crysin", text);
            },
            "cu3182 CRYSDA", 0, {},
            [] {
                EXPECT_TRUE(contains(read_lines("lis1"),
                                     " Cell   7.206  11.079  41.235  90.00  90.00  90.00  SpGr P 21 21 21"));
            }},
        Row{"CodeOfSevenCharacters", [] {}, "cu31820 CRYSDA", 1,
            {" NOT ACCEPTED: cu31820 is not a valid compound code", " (more than 6 characters)",
             " A compound code has 1 to 6 letters, digits, _ or -, the first a letter."},
            [] {
                for (const char* f : {"crysda", "lis1", "qmlog"}) EXPECT_FALSE(fs::exists(f)) << f;
            }},
        Row{"CodeWithADigitFirst", [] {}, "1cu CRYSDA", 1,
            {" NOT ACCEPTED: 1cu is not a valid compound code", " (the first character is not a letter)"},
            [] {
                for (const char* f : {"crysda", "lis1", "qmlog"}) EXPECT_FALSE(fs::exists(f)) << f;
            }},
        // bytes that are no printable ASCII characters are refused by the command: FF FE first
        // would make the job record UTF-16 text, a byte-order mark would be passed over
        Row{"CodeOfTheBytesFfFe", [] {}, "'\xFF\xFE' CRYSDA", 1,
            {"tormex: the compound code \\xFF\\xFE holds a byte that is no printable ASCII character",
             "tormex: a compound code has 1 to 6 letters, digits, _ or -, the first a letter"},
            [] {
                for (const char* f : {"qmjob", "crysda", "lis1", "qmlog"}) EXPECT_FALSE(fs::exists(f)) << f;
            }},
        Row{"CodeOfTheBytesFeFf", [] {}, "'\xFE\xFF' CRYSDA", 1,
            {"tormex: the compound code \\xFE\\xFF holds a byte that is no printable ASCII character"},
            [] { EXPECT_FALSE(fs::exists("qmjob")); }},
        Row{"CodeBehindAByteOrderMark", [] {}, "'\xEF\xBB\xBF" "cu3182' CRYSDA", 1,
            {"tormex: the compound code \\xEF\\xBB\\xBFcu3182 holds a byte that is no printable ASCII character"},
            [] { EXPECT_FALSE(fs::exists("crysda")); }},
        Row{"WordWithAControlByte", [] {}, "cu3182 'CRYSDA\x7F'", 1,
            {"tormex: the word CRYSDA\\x7F holds a byte that is no printable ASCII character"},
            [] { EXPECT_FALSE(fs::exists("qmjob")); }},
        Row{"CodeWithAPoint", [] {}, "cu.31 CRYSDA", 1,
            {" NOT ACCEPTED: cu.31 is not a valid compound code", " (only letters, digits, _ and - may stand in a code)"},
            [] { EXPECT_FALSE(fs::exists("crysda")); }},
        Row{"CrystalDataJobWithoutInput",
            [] {
                fs::remove("crysin");
                fs::remove("cu3182.hkl");
            },
            "cu3182 CRYSDA", 1,
            {" ERROR : the job CU3182 CRYSDA ended without its work:", " no crystal-data file written"},
            [] { EXPECT_FALSE(fs::exists("crysda")); }},
        Row{"QuitAtTheEndOfConsoleInput", [] {}, "cu3182", 1,
            {" ERROR : the job CU3182 ended without its work:", " no program or option was run",
             " The console input ended at:"},
            [] { EXPECT_FALSE(fs::exists("crysda")); }}),
    [](const ::testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Work files, the run log and folders. A work file that an earlier run left damaged never blocks a
// later run; a file that cannot be written stops the run with one line that says which and why,
// the first error line, and leaves no work file cut short; the run log is the user's and keeps its
// sound lines. Each row runs the jobs it needs first, then its own job through the real command,
// and checks the exit status, the lines shown, the first error line and the files left.

// How the job of a row is run.
enum class RunAs {
    Owner,            // as it comes
    LimitedFileSize,  // no file may grow beyond limit_bytes, as on a full disk
    Unprivileged,     // by a user who may not write the working folder
};

struct WorkFileRow {
    const char* name;
    std::vector<const char*> jobs_before;  // run first; each must end normally
    std::function<void()> plant;           // then, in the working folder
    const char* args;                      // the job of the row ("" for the console dialog)
    RunAs as;
    long limit_bytes;
    int status;
    Lines shown;              // lines the console shows, anywhere
    const char* first_error;  // the first console line that holds "ERROR", or "" for none
    bool rerun;               // the same job, run again as it comes, then ends normally
    std::function<void(const Lines& console)> after;
    friend void PrintTo(const WorkFileRow& r, std::ostream* os) { *os << r.name; }
};

// Whether a file holds nothing but whole records framed by their 4-byte length before and after.
bool whole_frames(const std::string& bytes) {
    std::size_t k = 0;
    const auto u32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return static_cast<std::size_t>(v);
    };
    while (k < bytes.size()) {
        if (bytes.size() - k < 8) return false;
        const std::size_t n = u32(k);
        if (n > bytes.size() - k - 8 || u32(k + 4 + n) != n) return false;
        k += 8 + n;
    }
    return true;
}

// The unformatted work files of the recycling.
const char* const kUnformattedWorkFiles[] = {"binfc", "binfft", "binbig", "fmap"};

// What a run killed in the middle of writing a work file would have left: the length of a record
// and only part of it.
const std::string kCutShort("\x40\0\0\0" "part of a record", 20);

// The directory of the program as a user without rights here may run it: the build's own, or a
// copy beside the working folder when that user cannot reach the build.
std::string program_dir_for_unprivileged() {
    const std::string bin = TORMEX_BIN_DIR;
    const std::string probe = "setpriv --reuid=65534 --regid=65534 --clear-groups sh -c \"test -x '" + bin +
                              "/tormex-run' && test -r '" + bin + "/tormex'\" 2>/dev/null";
    if (std::system(probe.c_str()) == 0) return bin;
    fs::create_directory("../bin");
    for (const char* f : {"tormex", "tormex-run"}) fs::copy_file(bin + "/" + f, std::string("../bin/") + f);
    fs::permissions("..", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return fs::absolute("../bin").string();
}

// Runs the tormex command in the working folder with standard input closed; the console goes to
// ../console.txt, outside the folder (which the run may not be able to write). The exit status.
int run_tormex(const std::string& args, RunAs as = RunAs::Owner, long limit_bytes = 0) {
    std::string command = std::string("'") + TORMEX_BIN_DIR + "/tormex' " + args;
    if (as == RunAs::LimitedFileSize) {
        // the limit of the shell's ulimit -f is in blocks of 512 bytes; the signal of a write past
        // it as a user's shell leaves it (the program holds it back, so the write fails)
        command = "trap - XFSZ; ulimit -f " + std::to_string(limit_bytes / 512) + "; exec " + command;
    } else if (as == RunAs::Unprivileged && ::geteuid() == 0) {
        // the superuser may write anywhere: the job runs as the user nobody, in a folder of root's
        command = "setpriv --reuid=65534 --regid=65534 --clear-groups '" + program_dir_for_unprivileged() + "/tormex' " +
                  args;
    } else if (as == RunAs::Unprivileged) {
        fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    }
    if (as == RunAs::LimitedFileSize) {
        // the console is a pipe, as a terminal is not held to the limit either
        const std::string shell = "( (" + command + ") </dev/null 2>&1; echo $? >../status.txt ) | cat >../console.txt";
        const int raw = std::system(shell.c_str());
        const std::string status = file_bytes("../status.txt");
        fs::remove("../status.txt");
        return WIFEXITED(raw) && !status.empty() ? std::stoi(status) : -1;
    }
    const std::string shell = "(" + command + ") </dev/null >../console.txt 2>&1";
    const int raw = std::system(shell.c_str());
    if (as == RunAs::Unprivileged && ::geteuid() != 0) fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string first_error_line(const Lines& console) {
    for (const std::string& l : console) {
        if (l.find("ERROR") != std::string::npos) return l;
    }
    return std::string();
}

// The working folder w with the example's crystal input, reflections and partial model.
void make_example_folder() {
    fs::create_directory("outside");
    write_file("outside/notes", "the user's notes\n");
    fs::create_directory("w");
    fs::current_path("w");
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "cu3182.hkl", "atoms"}) fs::copy_file(example / f, f);
}

class WorkFileRulesEndToEnd : public ::testing::TestWithParam<WorkFileRow> {};

TEST_P(WorkFileRulesEndToEnd, Run) {
    const WorkFileRow& r = GetParam();
    TempWorkDir dir;
    make_example_folder();
    for (const char* job : r.jobs_before) ASSERT_EQ(run_tormex(job), 0) << job << "\n" << file_bytes("../console.txt");
    r.plant();
    const std::string crysin = file_bytes("crysin");
    const std::map<std::string, std::string> outside = folder_snapshot("../outside");

    const int status = run_tormex(r.args, r.as, r.limit_bytes);
    const Lines console = read_lines("../console.txt");
    EXPECT_EQ(status, r.status) << joined(console);
    for (const std::string& line : r.shown) EXPECT_TRUE(contains(console, line)) << line << "\n" << joined(console);
    EXPECT_EQ(first_error_line(console), r.first_error) << joined(console);
    EXPECT_EQ(file_bytes("crysin"), crysin);
    EXPECT_EQ(folder_snapshot("../outside"), outside);
    for (const auto& [name, kind] : folder_snapshot(".")) {
        EXPECT_NE(name.rfind(".tormex-part.", 0), 0u) << name;
        EXPECT_NE(name.rfind(".qmjob.", 0), 0u) << name;
    }
    for (const char* f : kUnformattedWorkFiles) {
        if (fs::exists(f)) {
            EXPECT_TRUE(whole_frames(file_bytes(f))) << f << " is left cut short";
        }
    }
    r.after(console);
    if (r.rerun) {
        EXPECT_EQ(run_tormex(r.args), 0);
        EXPECT_EQ(first_error_line(read_lines("../console.txt")), "") << file_bytes("../console.txt");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, WorkFileRulesEndToEnd,
    ::testing::Values(
        WorkFileRow{"DamagedWorkFilesOfAnEarlierRun", {"cu3182 CRYSDA"},
                    [] {
                        for (const char* f : kUnformattedWorkFiles) write_file(f, kCutShort);
                    },
                    "cu3182 VOZO", RunAs::Owner, 0, 0,
                    {" File binfft was damaged (broken records): replaced by a new file",
                     " File binbig was damaged (broken records): replaced by a new file",
                     " File fmap was damaged (broken records): replaced by a new file"},
                    "", false,
                    [](const Lines&) {
                        EXPECT_NE(read_lines("atoms").at(0).find("< VOZO"), std::string::npos);  // the recycling ran
                        // the recycling keeps its structure factors in memory: the damaged binfc
                        // of the earlier run is erased unread
                        EXPECT_FALSE(file_exists("binfc"));
                    }},
        WorkFileRow{"WorkFileOnAFullDisk", {"cu3182 CRYSDA"}, [] {}, "cu3182 VOZO", RunAs::LimitedFileSize, 64 * 1024, 1,
                    {}, " ERROR :  File binfft could not be written: File too large", true, [](const Lines&) {}},
        WorkFileRow{"ListingOnAFullDisk", {"cu3182 CRYSDA"}, [] {}, "cu3182 VOZO", RunAs::LimitedFileSize, 128 * 1024, 1,
                    {}, " ERROR :  File lis2 could not be written: File too large", true,
                    [](const Lines& console) {
                        for (const char* noise : {"CLOSE", "STOP 35", "unconnected", "during the error stop"}) {
                            for (const std::string& l : console) EXPECT_EQ(l.find(noise), std::string::npos) << l;
                        }
                    }},
        WorkFileRow{"RunLogWithANulByte", {"cu3182 CRYSDA"},
                    [] {
                        std::string log = file_bytes("qmlog");
                        log.insert(log.find("\n-\n") + 2, std::string("\0", 1));
                        write_file("qmlog", log);
                    },
                    "cu3182 CRYSDA", RunAs::Owner, 0, 0, {" File qmlog: line 3 (a NUL byte) passed over"}, "", false,
                    [](const Lines&) {
                        const Lines log = read_lines("qmlog");
                        EXPECT_TRUE(contains(log, "QMSTART  0  RUN   1 Call TORMEX  CU3182 CRYSDA"));
                        EXPECT_TRUE(contains(log, "QMSTART  0  RUN   2 Call TORMEX  CU3182 CRYSDA"));
                        EXPECT_EQ(Units::text_fault("qmlog"), "");
                    }},
        WorkFileRow{"RunLogLinkToAFileThatIsNoLog", {}, [] { fs::create_symlink("../outside/notes", "qmlog"); },
                    "cu3182 CRYSDA", RunAs::Owner, 0, 0, {}, "", false,
                    [](const Lines& console) {
                        // the note is the first thing the run says, after the banner
                        Lines said;
                        for (const std::string& l : console) {
                            if (!l.empty() && l.find("=== TORMEX ===") == std::string::npos) said.push_back(l);
                        }
                        ASSERT_FALSE(said.empty());
                        EXPECT_EQ(said[0], " File qmlog was a symbolic link: replaced by a new file");
                        EXPECT_TRUE(contains(read_lines("qmlog"), "QMSTART  0  RUN   1 Call TORMEX  CU3182 CRYSDA"));
                    }},
        WorkFileRow{"FolderNotWritableForTheJobRecord", {}, [] {}, "cu3182 CRYSDA", RunAs::Unprivileged, 0, 1, {}, "",
                    false,
                    [](const Lines& console) {
                        EXPECT_EQ(console, Lines{"tormex: the job record qmjob cannot be written: Permission denied"});
                        EXPECT_EQ(folder_snapshot(".").size(), 3u);  // crysin, cu3182.hkl, atoms
                    }},
        WorkFileRow{"FolderNotWritableForTheRun", {}, [] { write_file("qmjob", "CU3182 CRYSDA\n"); }, "",
                    RunAs::Unprivileged, 0, 1, {}, " ERROR :  File lis3 refused: folder not writable", false,
                    [](const Lines& console) {
                        for (const std::string& l : console) EXPECT_EQ(l.find("during the error stop"), std::string::npos);
                        EXPECT_EQ(folder_snapshot(".").size(), 4u);  // nothing came
                    }},
        WorkFileRow{"JobRecordOverTheFileSizeLimit", {}, [] {}, "cu3182 CRYSDA", RunAs::LimitedFileSize, 0, 1, {}, "",
                    false,
                    [](const Lines& console) {
                        EXPECT_EQ(console, Lines{"tormex: the job record qmjob cannot be written: File too large "
                                                 "(over the file-size limit, ulimit -f)"});
                        EXPECT_EQ(folder_snapshot(".").size(), 3u);  // crysin, cu3182.hkl, atoms
                    }},
        WorkFileRow{"FolderAsJobRecord", {}, [] { fs::create_directory("qmjob"); }, "cu3182 CRYSDA", RunAs::Owner, 0, 1,
                    {}, "", false,
                    [](const Lines& console) {
                        EXPECT_EQ(console, Lines{"tormex: the job record qmjob cannot be written: a folder has its name"});
                    }}),
    [](const ::testing::TestParamInfo<WorkFileRow>& i) { return std::string(i.param.name); });

// Starts a command of the shell in a process group of its own, with standard input closed and its
// output in a file; gives the process number.
pid_t start_in_own_group(const std::string& command, const std::string& output) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const std::string shell = "exec </dev/null >'" + output + "' 2>&1; " + command;
        ::execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

// Waits until a condition holds or the process has ended (false then), for at most five minutes.
bool wait_for(const std::function<bool()>& condition, pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (std::chrono::steady_clock::now() < until) {
        if (condition()) return true;
        int raw = 0;
        if (::waitpid(pid, &raw, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The command interrupted while it writes its job record (the TERM signal to its process group,
// as a kill of the job or an interrupt at the terminal sends it, at moments spread over its first
// milliseconds) never leaves the fresh record behind, and qmjob is either not there or whole.
TEST(TormexCommandEndToEnd, InterruptedWhileWritingTheJobRecordLeavesNoWorkFile) {
    TempWorkDir dir;
    fs::create_directory("w");
    fs::current_path("w");
    for (int round = 0; round < 60; ++round) {
        const pid_t pid = start_in_own_group("exec '" + std::string(TORMEX_BIN_DIR) + "/tormex' cu3182 CRYSDA",
                                             "../console.txt");
        std::this_thread::sleep_for(std::chrono::microseconds(50 * round));
        ::kill(-pid, SIGTERM);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        for (const auto& [name, kind] : folder_snapshot(".")) {
            EXPECT_NE(name.rfind(".qmjob.", 0), 0u) << "round " << round << ": " << name;
        }
        if (file_exists("qmjob")) {
            EXPECT_EQ(file_bytes("qmjob"), "cu3182 CRYSDA\n") << "round " << round;
        }
        for (const auto& [name, kind] : folder_snapshot(".")) fs::remove_all(name);
    }
}

// A fresh job record left under the process number the command gets (by a killed command of an
// earlier boot) is replaced; one that cannot be is named.
TEST(TormexCommandEndToEnd, LeftoverFreshJobRecordUnderItsOwnNumber) {
    struct Case {
        const char* name;
        const char* plant;  // a shell command run by the process that then becomes the command
        int status;
        std::string message;  // the start of the one console line, or "" for a run that ends normally
    };
    for (const Case& c : {Case{"file", "echo half > .qmjob.$$", 0, ""},
                          Case{"folder", "mkdir .qmjob.$$", 1, "tormex: the job record qmjob cannot be written: .qmjob."}}) {
        TempWorkDir dir;
        make_example_folder();
        // exec keeps the process number of the shell that planted the file
        const std::string command = "sh -c '" + std::string(c.plant) + "; exec \"" + TORMEX_BIN_DIR +
                                    "/tormex\" cu3182 CRYSDA' </dev/null >../console.txt 2>&1";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << c.name;
        const Lines console = read_lines("../console.txt");
        EXPECT_EQ(WEXITSTATUS(raw), c.status) << c.name << "\n" << joined(console);
        if (c.status == 0) {
            EXPECT_TRUE(file_exists("crysda")) << c.name;
            for (const auto& [name, kind] : folder_snapshot(".")) EXPECT_NE(name.rfind(".qmjob.", 0), 0u) << name;
        } else {
            ASSERT_EQ(console.size(), 1u) << joined(console);
            EXPECT_EQ(console[0].rfind(c.message, 0), 0u) << console[0];
            EXPECT_NE(console[0].find(", left by an earlier run, cannot be replaced: Is a directory"), std::string::npos)
                << console[0];
            EXPECT_FALSE(file_exists("qmjob"));
        }
    }
}

// One job at a time in a folder: while a job runs (here one waiting at its first question), a
// second job there is refused at once with the name of the first, whatever it is, and changes
// nothing; the lock goes with the process, so after the first job is killed the next one runs,
// and a job that ends leaves no lock file.
TEST(TormexCommandEndToEnd, SecondJobInTheFolderIsRefused) {
    TempWorkDir dir;
    make_example_folder();
    ASSERT_EQ(::mkfifo("../answers", 0600), 0);
    const pid_t first = start_in_own_group(
        "exec '" + std::string(TORMEX_BIN_DIR) + "/tormex' cu3182 ATMOD <../answers", "../console-first.txt");
    // the first job ends with the test, whichever way the test ends
    struct EndOfTheFirstJob {
        pid_t pid;
        ~EndOfTheFirstJob() {
            if (pid <= 0) return;
            ::kill(-pid, SIGKILL);
            int raw = 0;
            ::waitpid(pid, &raw, 0);
        }
    } first_job{first};
    // the first job waits for its answers: the pipe stays open and empty (opened without
    // blocking, so that a job that never opens its end cannot hold the test)
    int answers = -1;
    for (int tries = 0; answers < 0 && tries < 3000; ++tries) {
        answers = ::open("../answers", O_WRONLY | O_NONBLOCK);
        if (answers < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(answers, 0) << "the first job never opened its answers";
    const bool asked = wait_for([] { return contains(read_lines("../console-first.txt"), " Can you supply the atomic parameters now (at the"); },
                                first);
    ASSERT_TRUE(asked) << file_bytes("../console-first.txt");
    // the first job writes its listings after the question reaches the screen (on a loaded
    // machine, a while after): the folder is taken as it stands once it has stayed the same for
    // half a second
    std::map<std::string, std::string> files = folder_snapshot(".");
    for (int still = 0, looks = 0; still < 5 && looks < 600; ++looks) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::map<std::string, std::string> now = folder_snapshot(".");
        still = now == files ? still + 1 : 0;
        files = std::move(now);
    }
    const std::string lis1 = file_bytes("lis1");

    for (const char* second : {"cu3182 CRYSDA", "cu3182 VOZO", "cu3182 ATMOD", ""}) {
        const std::string command = std::string("'") + TORMEX_BIN_DIR + "/tormex' " + second +
                                    " </dev/null >../console.txt 2>&1";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        const Lines console = read_lines("../console.txt");
        EXPECT_EQ(WEXITSTATUS(raw), 1) << second << "\n" << joined(console);
        ASSERT_EQ(console.size(), 2u) << second << "\n" << joined(console);
        const std::string named = "tormex: another job runs in this folder: cu3182 ATMOD (process " + std::to_string(first) +
                                  ", started ";
        EXPECT_EQ(console[0].rfind(named, 0), 0u) << console[0];
        EXPECT_EQ(console[1], "tormex: one job at a time in a folder; wait for it to end, or run this job in a copy of "
                              "the folder");
        EXPECT_EQ(folder_snapshot("."), files) << second;
        EXPECT_EQ(file_bytes("lis1"), lis1) << second;
    }

    ::kill(-first, SIGKILL);
    int raw = 0;
    ::waitpid(first, &raw, 0);
    first_job.pid = 0;
    ::close(answers);
    EXPECT_TRUE(file_exists("qmlock"));  // the killed job's file, locked by no one
    EXPECT_EQ(run_tormex("cu3182 CRYSDA"), 0) << file_bytes("../console.txt");
    EXPECT_TRUE(file_exists("crysda"));
    EXPECT_FALSE(fs::exists(fs::symlink_status("qmlock")));
}

// A link planted as the lock file is replaced, never followed or written through.
TEST(TormexCommandEndToEnd, LinkAsTheLockFile) {
    TempWorkDir dir;
    make_example_folder();
    fs::create_symlink("../outside/notes", "qmlock");
    EXPECT_EQ(run_tormex("cu3182 CRYSDA"), 0) << file_bytes("../console.txt");
    EXPECT_EQ(file_bytes("../outside/notes"), "the user's notes\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status("qmlock")));
}

// The command needs no other program: with nothing on the search path it writes its job record
// and runs the job (no shell tools between the user and the run).
TEST(TormexCommandEndToEnd, RunsWithoutAnyOtherProgram) {
    TempWorkDir dir;
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const char* f : {"crysin", "cu3182.hkl"}) fs::copy_file(example / f, f);
    const std::string command = "env -i PATH=/nonexistent '" + std::string(TORMEX_BIN_DIR) +
                                "/tormex' cu3182 CRYSDA </dev/null >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    EXPECT_EQ(WEXITSTATUS(raw), 0) << joined(read_lines("console.txt"));
    EXPECT_TRUE(contains(read_lines("lis1"), " TORMEX Calling control parameters: CU3182 CRYSDA"));
    EXPECT_TRUE(file_exists("crysda"));
}

// Lines as records of 80 columns without trailing blanks, as the atom files keep them.
Lines as_records(const Lines& lines) {
    Lines r;
    for (const std::string& l : lines) {
        std::string rec = l.substr(0, 80);
        rec.erase(rec.find_last_not_of(' ') + 1);
        r.push_back(rec);
    }
    return r;
}

// The user's start model survives interrupted recycling runs: two runs are killed after they
// replaced atoms with a model of their own, then the job runs to its end; the start model is
// still whole in ATOLD or ATOLDX, and the listing of each rerun says where.
TEST(StartModelEndToEnd, KeptThroughInterruptedRuns) {
    TempWorkDir dir;
    make_example_folder();
    ASSERT_EQ(run_tormex("cu3182 CRYSDA"), 0) << file_bytes("../console.txt");
    const Lines start_model = as_records(read_lines("atoms"));
    const std::string vozo = "exec '" + std::string(TORMEX_BIN_DIR) + "/tormex' cu3182 VOZO";
    for (const char* run : {"RUN   2", "RUN   3"}) {
        const pid_t pid = start_in_own_group(vozo, "../console.txt");
        const std::string head = std::string("< VOZO 0  ") + run;
        const bool replaced = wait_for(
            [&] {
                const Lines atoms = read_lines("atoms");
                return !atoms.empty() && atoms[0].find(head) != std::string::npos;
            },
            pid);
        ::kill(-pid, SIGKILL);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        ASSERT_TRUE(replaced) << run << "\n" << file_bytes("../console.txt");
        if (std::string(run) == "RUN   3") {
            EXPECT_TRUE(contains(read_lines("lis1"), " The start model of RUN   2 is the first set in atold."));
        }
    }
    ASSERT_EQ(run_tormex("cu3182 VOZO"), 0) << file_bytes("../console.txt");
    EXPECT_TRUE(contains(read_lines("lis1"), " The last run did not end: atold is kept as it was and added to."));
    EXPECT_TRUE(contains(read_lines("lis1"), " The start model of RUN   2 is the first set in atold."));
    const bool kept = has_run(as_records(read_lines("atold")), start_model) ||
                      has_run(as_records(read_lines("atoldx")), start_model);
    EXPECT_TRUE(kept) << "the start model is lost";
}

}  // namespace
}  // namespace tormex::file_rules_end_to_end_test
