// The system's model library, found where a program that was copied elsewhere or installed looks
// for it, through the real program (the fragment road's first step, a library model taken into
// atmod): beside the program (its folder's ../share/tormex, as the build and the install lay it
// out), in the folder the variable TORMEX_LIBRARY names, and in the install prefix that
// `cmake --install` fills. A program that finds it nowhere says where it looked and that a
// library of the user's own can be put in the working folder as oruser (once it said only "File
// orbase not found").
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex::model_library_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path kSourceLibrary = fs::path(TORMEX_SOURCE_DIR) / "share" / "tormex" / "orbase";

bool has_run(const Lines& lines, const Lines& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

// Runs a program as a user's shell would, the environment given in front (`env -u` unsets).
int run(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The library model BENZEN taken into atmod by the given program, in a folder with crystal data.
int take_benzene(const std::string& environment, const fs::path& program) {
    test::write_file("answers.txt", "S\nBENZEN\nE\nY\n");
    fs::remove("atmod");
    return run(environment + " '" + program.string() + "' ring ATMOD <answers.txt >console.txt 2>&1");
}

TEST(ModelLibraryEndToEnd, FoundByACopiedOrInstalledProgram) {
    const fs::path built = test::require_program("tormex");
    if (built.empty()) return;
    test::TempWorkDir dir;
    const fs::path here = fs::current_path();
    test::write_file("ring.ins", "TITL ring\nCELL 0.71073 10.1 11.2 12.3 90 101.5 90\nZERR 4 0.001 0.001 0.001 0 0.01 0\n"
                                 "LATT 1\nSYMM -X,0.5+Y,0.5-Z\nSFAC C H\nUNIT 48 48\nHKLF 4\nEND\n");
    ASSERT_EQ(test::run_tormex("ring CRYSDA"), 0) << test::file_bytes("console.txt");

    // a copy of the program in a folder of its own, nothing beside it
    const fs::path copied = here / "elsewhere" / "bin" / "tormex";
    fs::create_directories(copied.parent_path());
    fs::copy_file(built, copied);
    const std::string unset = "env -u TORMEX_LIBRARY";
    EXPECT_EQ(take_benzene(unset, copied), 1) << test::file_bytes("console.txt");
    const Lines console = test::read_lines("console.txt");
    EXPECT_TRUE(has_run(console, {" The model library orbase is in none of the places looked in:",
                                  "  the folder that TORMEX_LIBRARY names:", "    (not set)",
                                  "  beside the program (its folder's ../share/tormex):"}))
        << test::file_bytes("console.txt");
    EXPECT_TRUE(has_run(console, {"  the install prefix (cmake --install):"})) << test::file_bytes("console.txt");
    EXPECT_TRUE(has_run(console, {" A library of your own can be put in this folder as oruser"}))
        << test::file_bytes("console.txt");
    EXPECT_TRUE(has_run(console, {" ERROR : File orbase not found"})) << test::file_bytes("console.txt");
    EXPECT_FALSE(test::file_exists("atmod"));

    // the folder the variable names
    EXPECT_EQ(take_benzene("env TORMEX_LIBRARY='" + kSourceLibrary.parent_path().string() + "'", copied), 0)
        << test::file_bytes("console.txt");
    EXPECT_TRUE(test::file_exists("atmod")) << test::file_bytes("console.txt");

    // the library laid beside the copy as the build lays it beside the program
    fs::create_directories(here / "elsewhere" / "share" / "tormex");
    fs::copy_file(kSourceLibrary, here / "elsewhere" / "share" / "tormex" / "orbase");
    EXPECT_EQ(take_benzene(unset, copied), 0) << test::file_bytes("console.txt");
    EXPECT_TRUE(test::file_exists("atmod")) << test::file_bytes("console.txt");

    // the install target: the program and its library under the prefix given
    const fs::path prefix = here / "prefix";
    const std::string install = "cmake --install '" + fs::path(TORMEX_BIN_DIR).parent_path().string() + "' --prefix '" +
                                prefix.string() + "' >install.txt 2>&1";
    ASSERT_EQ(run(install), 0) << test::file_bytes("install.txt");
    EXPECT_EQ(test::file_bytes(prefix / "share" / "tormex" / "orbase"), test::file_bytes(kSourceLibrary));
    EXPECT_TRUE(fs::is_symlink(prefix / "bin" / "tormex-run"));
    EXPECT_EQ(take_benzene(unset, prefix / "bin" / "tormex"), 0) << test::file_bytes("console.txt");
    EXPECT_TRUE(test::file_exists("atmod")) << test::file_bytes("console.txt");
}

}  // namespace
}  // namespace tormex::model_library_end_to_end_test
