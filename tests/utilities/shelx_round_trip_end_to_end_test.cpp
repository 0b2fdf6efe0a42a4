// The SHELX round trip from the real entry on every structure of the shared data with a SHELX
// file: X2AT turns the instruction file into the atom file, AT2X turns that back into the result
// file, which cctbx's SHELX reader (atoms) and gemmi (cell and symmetry) read like the original.
// One case per structure.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::shelx_round_trip_end_to_end_test {
namespace {

struct Structure {
    const char* name;
    const char* res;  // the SHELX file, relative to the shared data
    const char* code;
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.name; }
};

int run_job(const fs::path& tormex, const std::string& job) {
    const std::string command = "'" + tormex.string() + "' " + job + " < /dev/null > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string console_text() {
    std::string all;
    for (const std::string& l : test::read_lines("console.txt")) all += l + "\n";
    return all;
}

class ShelxRoundTripEndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(ShelxRoundTripEndToEnd, RealStructureThroughX2atAndAt2x) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path tormex = test::require_program("tormex");
    if (tormex.empty()) return;
    const fs::path script = fs::path(TORMEX_SOURCE_DIR) / "tests" / "utilities" / "shelx_round_trip.py";
    test::TempWorkDir dir;
    const std::string res = (data / s.res).string();
    const auto prepared = test::run_python_reference(script, {"prepare", res, dir.path().string(), s.code});
    if (!prepared) return;
    ASSERT_EQ(run_job(tormex, std::string(s.code) + " X2AT"), 0) << console_text();
    ASSERT_TRUE(test::file_exists("atoms"));
    std::string lower = s.code;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // the instruction file named as it is on disk, not by the compound code in capitals
    EXPECT_NE(console_text().find(" Input file : " + lower + ".ins\n"), std::string::npos) << console_text();
    ASSERT_EQ(run_job(tormex, std::string(s.code) + " AT2X"), 0) << console_text();
    ASSERT_TRUE(test::file_exists(lower + ".res"));
    EXPECT_TRUE(test::file_exists("mercur") && test::file_exists("schakl") && test::file_exists(lower + ".spf"));
    const auto compared = test::run_python_reference(script, {"compare", res, lower + ".res"});
    if (!compared) return;
    std::map<std::string, std::pair<std::string, std::string>> v;
    std::istringstream in(*compared);
    std::string name, worst, count;
    while (in >> name >> worst >> count) v[name] = {worst, count};
    ASSERT_EQ(v.size(), 9U) << *compared;
    std::printf("%-30s %6s %10s %-10s %10s %10s %10s %10s\n", "structure", "atoms", "cell", "group", "max dxyz",
                "max docc", "max dUiso", "max dUij");
    std::printf("%-30s %6s %10s %-10s %10s %10s %10s %10s\n", s.res, v["atoms"].second.c_str(), v["cell"].first.c_str(),
                v["spacegroup"].second.c_str(), v["xyz"].first.c_str(), v["occupancy"].first.c_str(),
                v["uiso"].first.c_str(), v["uij"].first.c_str());
    EXPECT_EQ(v["atoms"].first, "0");
    EXPECT_EQ(v["names"].first, "0");
    EXPECT_EQ(v["spacegroup"].first, "0");
    EXPECT_LT(std::stod(v["cell"].first), 1e-4);
    EXPECT_LT(std::stod(v["gemmi_cell"].first), 1e-4);
    EXPECT_LT(std::stod(v["xyz"].first), 1e-4);
    // Site occupation factors are written with five decimals; cctbx multiplies them by up to 6
    // images (an atom on a -3 axis of R-3c).
    EXPECT_LT(std::stod(v["occupancy"].first), 1e-4);
    // Uiso and Uij are written with five decimals, twice (B in the atom file, U in the result).
    EXPECT_LT(std::stod(v["uiso"].first), 2.5e-5);
    EXPECT_LT(std::stod(v["uij"].first), 1.5e-5);
}

INSTANTIATE_TEST_SUITE_P(SharedStructures, ShelxRoundTripEndToEnd,
                         ::testing::Values(Structure{"gaal_p21c", "gaal-p21c/p21c.res", "GAAL"},
                                           Structure{"ntd51a_p21c", "ntd51a-p21c/p21c.res", "NTD51"},
                                           Structure{"cod2240189_r_3c", "cod2240189-r-3c/2240189.res", "COD224"}),
                         [](const ::testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tormex::shelx_round_trip_end_to_end_test
