// The Ridorer analysis from the real entry on the non-centrosymmetric structures of the shared
// data, with their published models: the coefficient, its probability and the Flack-type value
// beside the Flack parameter the authors reported; then the same model inverted by the option
// INVERT gives the opposite decision and the analysis inverts it back by itself.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {
namespace {

struct Structure {
    const char* folder;
    const char* cif;
    const char* code;
    const char* condat;  // user defaults of the run (a resolution limit where the file is too long)
};
// i-43d holds 116569 measurements, more than the analysis stores (99999): its runs take the data
// to sin(theta)/lambda 0.50 through the user defaults.
constexpr Structure kStructures[] = {
    {"ccdc1979688-p21212", "1979688.cif", "CCDC19", ""},
    {"p31c", "p31c.cif", "P31C", ""},
    {"i-43d", "I-43d.cif", "I43D", "CONDAT I43D\nSTLMAX 0.50\nEND\n"},
};

int run_job(const std::string& job) {
    const std::string command =
        "'" + std::string(TORMEX_BIN_DIR) + "/tormex' " + job + " < /dev/null > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The result of one analysis: the last coefficient line of lis3 and the Flack-type line shown.
struct Result {
    int pairs = 0;
    double B = 9, sig = 9, P = 0, F = 9, sF = 9;
    bool inverted = false;  // the decision called the inversion
    bool agrees = false;    // the decision said the model agrees
};

Result read_result() {
    Result r;
    for (const std::string& l : test::read_lines("lis3")) {
        if (l.find("pairs,  B =") != std::string::npos) {
            std::sscanf(l.c_str(), "%d pairs, B = %lf(%lf) P = %lf", &r.pairs, &r.B, &r.sig, &r.P);
        }
    }
    for (const std::string& l : test::read_lines("console.txt")) {
        const auto at = l.find("corresponds to F =");
        if (at != std::string::npos) std::sscanf(l.c_str() + at, "corresponds to F = %lf(%lf)", &r.F, &r.sF);
        if (l.find(" this will be done now!!") != std::string::npos) r.inverted = true;
        if (l.find(" its absolute configuration.") != std::string::npos) r.agrees = true;
    }
    return r;
}

// The Flack parameter of the CIF as written, e.g. "0.04(2)".
std::string cif_flack(const fs::path& cif) {
    std::ifstream in(cif);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("_refine_ls_abs_structure_Flack", 0) == 0) {
            std::string v = line.substr(std::string("_refine_ls_abs_structure_Flack").size());
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return "?";
}

TEST(RidorerRealDataEndToEnd, PublishedModelsTheirInversesAndTheWayBack) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    const fs::path prepare = fs::path(TORMEX_SOURCE_DIR) / "tests" / "calculation" / "structure_model_files.py";
    std::printf("%-20s %6s %15s %6s %15s %9s | %-26s | %s\n", "structure", "pairs", "B(sig)", "P", "F(sig)",
                "CIF Flack", "inverted model: B, P, F", "after the automatic inversion: B");
    for (const Structure& s : kStructures) {
        test::TempWorkDir dir;
        if (!test::run_python_reference(prepare, {(data / s.folder).string(), ".", s.code})) return;
        if (*s.condat != 0) test::write_file("condat", s.condat);

        ASSERT_EQ(run_job(std::string(s.code) + " RIDORE"), 0) << s.folder << "\n" << test::file_bytes("console.txt");
        const Result published = read_result();
        const std::string model = test::file_bytes("atoms");
        ASSERT_EQ(run_job(std::string(s.code) + " INVERT"), 0) << s.folder << "\n" << test::file_bytes("console.txt");
        EXPECT_TRUE(test::file_exists("atold")) << s.folder;
        ASSERT_EQ(run_job(std::string(s.code) + " RIDORE"), 0) << s.folder << "\n" << test::file_bytes("console.txt");
        const Result inverse = read_result();
        ASSERT_EQ(run_job(std::string(s.code) + " RIDORE"), 0) << s.folder << "\n" << test::file_bytes("console.txt");
        const Result back = read_result();

        char row[400];
        std::snprintf(row, sizeof row, "%-20s %6d %8.3f(%5.3f) %6.3f %8.3f(%5.3f) %9s | %6.3f %6.3f %6.3f %-5s | %6.3f",
                      s.folder, published.pairs, published.B, published.sig, published.P, published.F, published.sF,
                      cif_flack(data / s.folder / s.cif).c_str(), inverse.B, inverse.P, inverse.F,
                      inverse.inverted ? "inv" : "-", back.B);
        std::printf("%s\n", row);

        // The published hand: a clear positive coefficient and a Flack-type value near 0.
        EXPECT_EQ(published.pairs, 100) << s.folder;
        EXPECT_GT(published.B, 0.5) << s.folder;
        EXPECT_GE(published.P, 0.999) << s.folder;
        EXPECT_LT(published.F, 0.25) << s.folder;
        EXPECT_TRUE(published.agrees && !published.inverted) << s.folder;
        // The inverse: the opposite sign, the same size, and the analysis inverts it back.
        EXPECT_NEAR(inverse.B, -published.B, 0.02) << s.folder;
        EXPECT_GT(inverse.F, 0.75) << s.folder;
        EXPECT_TRUE(inverse.inverted) << s.folder;
        EXPECT_NEAR(back.B, published.B, 0.02) << s.folder;
        EXPECT_TRUE(back.agrees) << s.folder;
        EXPECT_NE(test::file_bytes("atoms"), model) << s.folder;  // written back by the decision
    }
}

TEST(RidorerRealDataEndToEnd, TooManyMeasurementsEndThroughTheErrorStop) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    const fs::path prepare = fs::path(TORMEX_SOURCE_DIR) / "tests" / "calculation" / "structure_model_files.py";
    test::TempWorkDir dir;
    if (!test::run_python_reference(prepare, {(data / "i-43d").string(), ".", "I43D"})) return;
    EXPECT_EQ(run_job("I43D RIDORE"), 1);
    const std::string console = test::file_bytes("console.txt");
    EXPECT_NE(console.find(" ERROR :  Too many reflections for RIDORER: 100000 measurements stored"), std::string::npos)
        << console;
    EXPECT_NE(test::file_bytes("qmstop").find("MERBIB"), std::string::npos);
}

}  // namespace
}  // namespace tormex
