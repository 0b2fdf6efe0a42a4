// The Ridorer analysis from the real entry on the non-centrosymmetric structures of the shared
// data, with their published models and all their measurements: the coefficient, its probability
// and the Flack-type value beside the Flack parameter the authors reported; then the same model
// inverted by the option INVERT gives the opposite decision and the analysis inverts it back by
// itself. One case per structure. Then the closing step of a recycling run on i-43d, whose
// 116 569 measurements pass 100 000: every one is stored and paired.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::ridorer_real_data_end_to_end_test {
namespace {

struct Structure {
    const char* name;
    const char* folder;
    const char* cif;
    const char* code;
    friend void PrintTo(const Structure& s, std::ostream* os) { *os << s.name; }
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

// The published hand: a clear positive coefficient and a Flack-type value near 0.
void expect_published_hand(const Result& r) {
    EXPECT_EQ(r.pairs, 100);
    EXPECT_GT(r.B, 0.5);
    EXPECT_GE(r.P, 0.999);
    EXPECT_LT(r.F, 0.25);
    // F's s.u. is what the Friedel signal allows at least, of the size of the authors' Flack
    // s.u.: i-43d once showed F = 0.000(0.000)
    EXPECT_GE(r.sF, 0.005);
    EXPECT_LT(r.sF, 0.1);
    EXPECT_TRUE(r.agrees && !r.inverted);
}

class RidorerRealDataEndToEnd : public ::testing::TestWithParam<Structure> {};

TEST_P(RidorerRealDataEndToEnd, PublishedModelItsInverseAndTheWayBack) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / s.folder, s.code)) return;

    ASSERT_EQ(run_job(std::string(s.code) + " RIDORE"), 0) << test::file_bytes("console.txt");
    const Result published = read_result();
    const std::string model = test::file_bytes("atoms");
    ASSERT_EQ(run_job(std::string(s.code) + " INVERT"), 0) << test::file_bytes("console.txt");
    EXPECT_TRUE(test::file_exists("atold"));
    ASSERT_EQ(run_job(std::string(s.code) + " RIDORE"), 0) << test::file_bytes("console.txt");
    const Result inverse = read_result();
    ASSERT_EQ(run_job(std::string(s.code) + " RIDORE"), 0) << test::file_bytes("console.txt");
    const Result back = read_result();

    std::printf("%-20s %6s %15s %6s %15s %9s | %-26s | %s\n", "structure", "pairs", "B(sig)", "P", "F(sig)",
                "CIF Flack", "inverted model: B, P, F", "after the automatic inversion: B");
    std::printf("%-20s %6d %8.3f(%5.3f) %6.3f %8.3f(%5.3f) %9s | %6.3f %6.3f %6.3f %-5s | %6.3f\n", s.folder,
                published.pairs, published.B, published.sig, published.P, published.F, published.sF,
                cif_flack(data / s.folder / s.cif).c_str(), inverse.B, inverse.P, inverse.F,
                inverse.inverted ? "inv" : "-", back.B);

    expect_published_hand(published);
    // The inverse: the opposite sign, the same size, and the analysis inverts it back.
    EXPECT_NEAR(inverse.B, -published.B, 0.02);
    EXPECT_GT(inverse.F, 0.75);
    EXPECT_TRUE(inverse.inverted);
    EXPECT_NEAR(back.B, published.B, 0.02);
    EXPECT_TRUE(back.agrees);
    EXPECT_NE(test::file_bytes("atoms"), model);  // written back by the decision
}

INSTANTIATE_TEST_SUITE_P(NonCentrosymmetric, RidorerRealDataEndToEnd,
                         ::testing::Values(Structure{"ccdc1979688_p21212", "ccdc1979688-p21212", "1979688.cif", "CCDC19"},
                                           Structure{"p31c", "p31c", "p31c.cif", "P31C"},
                                           Structure{"i_43d", "i-43d", "I-43d.cif", "I43D"}),
                         [](const ::testing::TestParamInfo<Structure>& info) { return std::string(info.param.name); });

// cctbx's count of what the analysis stores from a SHELX reflection file: the measurements that
// are not systematically absent ("READ"), of these the acentric ones ("STORED"), and the unique
// acentric reflections measured on both sides, the Friedel pairs ("PAIRS").
const char* const kCountMeasurements = R"(
import sys
sys.path.insert(0, sys.argv[1])
import gemmi
import structure_model_files as smf
from cctbx import crystal, miller
from cctbx.array_family import flex
path, block = smf.model_cif(sys.argv[2])
st = gemmi.read_small_structure(path)
c = st.cell
cs = crystal.symmetry(unit_cell=(c.a, c.b, c.c, c.alpha, c.beta, c.gamma),
                      space_group_symbol="Hall: " + smf.space_group(path, st).hall)
idx = flex.miller_index()
for line in open(sys.argv[3]):
    if len(line) < 12:
        continue
    h = (int(line[0:4]), int(line[4:8]), int(line[8:12]))
    if h == (0, 0, 0):
        break
    idx.append(h)
ms = miller.set(cs, idx, anomalous_flag=True)
ms = ms.select(~ms.sys_absent_flags().data())
acentric = ms.select(~ms.centric_flags().data())
unique = miller.set(cs, flex.miller_index(sorted(set(acentric.map_to_asu().indices()))), anomalous_flag=True)
print("READ %d STORED %d PAIRS %d" % (ms.size(), acentric.size(), unique.n_bijvoet_pairs()))
)";

// The value edited after `label` on the first line of the listing that holds it.
int listed_count(const std::string& listing, const std::string& label) {
    const std::size_t at = listing.find(label);
    if (at == std::string::npos) return -1;
    std::istringstream in(listing.substr(at + label.size()));
    int n = -1;
    in >> n;
    return n;
}

TEST(RidorerClosingStepEndToEnd, I43dEveryMeasurementStoredAndPaired) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / "i-43d", "I43D")) return;
    const std::optional<std::string> counted = test::run_python_text(
        kCountMeasurements, {(fs::path(TORMEX_SOURCE_DIR) / "tests" / "calculation").string(), (data / "i-43d").string(),
                             "i43d.hkl"});
    if (!counted) return;
    int read = 0, stored = 0, pairs = 0;
    ASSERT_EQ(std::sscanf(counted->c_str(), "READ %d STORED %d PAIRS %d", &read, &stored, &pairs), 3) << *counted;

    // The recycling from the published model ends with the final structure factors and the closing
    // steps: the Ridorer analysis of the whole reflection file, then the SHELX output.
    ASSERT_EQ(run_job("I43D CRYSDA"), 0) << test::file_bytes("console.txt");
    ASSERT_EQ(run_job("I43D VOZO"), 0) << test::file_bytes("console.txt");
    const std::string console = test::file_bytes("console.txt");
    EXPECT_NE(console.find("============ Program RIDORE"), std::string::npos) << console;
    EXPECT_NE(console.find("============ Program AT2X"), std::string::npos) << console;
    const Result r = read_result();
    const std::string lis1 = test::file_bytes("lis1");
    const int listed_read = listed_count(lis1, " Number of reflections from input file");
    const int listed_stored = listed_count(lis1, " Number of reflections stored");
    const int listed_pairs = listed_count(lis1, "Number of Ridorer pairs found:");
    std::printf("%-8s %10s %10s %8s %15s %6s %15s %9s\n", "", "read", "stored", "pairs", "B(sig)", "P", "F(sig)",
                "CIF Flack");
    std::printf("%-8s %10d %10d %8d %8.3f(%5.3f) %6.3f %8.3f(%5.3f) %9s\n", "i-43d", listed_read, listed_stored,
                listed_pairs, r.B, r.sig, r.P, r.F, r.sF, cif_flack(data / "i-43d" / "I-43d.cif").c_str());
    std::printf("%-8s %10d %10d %8d\n", "cctbx", read, stored, pairs);

    EXPECT_GT(listed_stored, 99999);
    EXPECT_EQ(listed_read, read);
    EXPECT_EQ(listed_stored, stored);
    EXPECT_EQ(listed_pairs, pairs);
    expect_published_hand(r);
}

}  // namespace
}  // namespace tormex::ridorer_real_data_end_to_end_test
