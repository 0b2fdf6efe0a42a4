// The tormex command on files as they come: links, folders, damaged and write-protected files
// under the names of the run's files, the work copies of a killed run, unusable compound codes and
// jobs that end without their work. Each row starts from the shipped example compound, plants what
// exists before, runs the real command with standard input closed and checks the exit status, the
// message, the files left, that the inputs are unchanged and that nothing outside the working
// folder was touched.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "line_checks.hpp"
#include "test_support.hpp"

namespace tormex {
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

}  // namespace
}  // namespace tormex
