// The utility menu of `tormex CODE ZEBO` at the end of the console input: a job that chose no
// option has not done its work and ends with status 1, saying so (it once ended with status 0, so
// a script could not tell it from a job that ran); Q is the user's choice and ends it with 0, as
// does the end of the input after an option ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace tormex::zebo_menu_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool has_run(const Lines& lines, const Lines& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

TEST(ZeboMenuEndToEnd, EndOfInputBeforeAnOptionFailsTheJob) {
    if (test::require_program("tormex").empty()) return;
    struct Case {
        const char* what;
        const char* answers;
        int status;
        Lines lines;
    };
    const Case cases[] = {
        {"no answer", "", 1,
         {" ERROR : the job CU3182 ZEBO ended without its work:", " no option was chosen at the menu",
          " The console input ended at:"}},
        {"Q", "Q\n", 0, {}},
        {"an option, then the end of the input", "AT2X\n", 0, {"              Output file for use in SHELX : file cu3182.res"}},
    };
    const fs::path example = fs::path(TORMEX_SOURCE_DIR) / "examples" / "cu3182";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        for (const char* f : {"crysin", "atoms", "cu3182.hkl"}) test::write_file(f, test::file_bytes(example / f));
        EXPECT_EQ(test::run_tormex("cu3182 ZEBO", c.answers), c.status) << test::file_bytes("console.txt");
        const Lines console = test::read_lines("console.txt");
        EXPECT_TRUE(has_run(console, c.lines)) << test::file_bytes("console.txt");
        EXPECT_EQ(test::file_bytes("console.txt").find("without its work") != std::string::npos, c.status == 1);
    }
}

}  // namespace
}  // namespace tormex::zebo_menu_end_to_end_test
