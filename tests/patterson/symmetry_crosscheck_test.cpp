// The symmetry images and site occupancies of the shared structures' space groups beside cctbx
// (symmetry_crosscheck.py). The operators are those our crystal-data program makes from each
// structure's CIF, so the check covers its reading of the space-group symbol as well.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/site_services.hpp"
#include "patterson/symmetry_images.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex {
namespace {

namespace fs = std::filesystem;

struct Structure {
    const char* folder;
    const char* cif;
    const char* hkl;   // nullptr: the reflections are inside the CIF
    const char* code;  // the compound code of the job (lower case, the file names)
    int32_t order;     // general positions in the cell
};

void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

std::string structure_name(const testing::TestParamInfo<Structure>& info) {
    std::string name = info.param.folder;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Screw axes and a centre, a centre alone, orthorhombic screws, a trigonal glide, body centring
// with quarter translations, rhombohedral centring in hexagonal axes.
constexpr Structure kStructures[] = {
    {"gaal-p21c", "p21c.cif", "p21c.hkl", "gaal", 4},
    {"ntd106c-p-1", "P-1.cif", "DK_NTD106c_0m.hkl", "ntd106", 2},
    {"ccdc1979688-p21212", "1979688.cif", nullptr, "ccdc", 4},
    {"p31c", "p31c.cif", nullptr, "p31c", 6},
    {"i-43d", "I-43d.cif", nullptr, "i43d", 48},
    {"cod2240189-r-3c", "2240189.cif", "2240189.hkl", "rm3c", 36},
};

// The words of every line of text that begins with tag.
std::vector<std::vector<std::string>> tagged(const std::string& text, const std::string& tag) {
    std::vector<std::vector<std::string>> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string s;
        while (words >> s) w.push_back(s);
        if (!w.empty() && w[0] == tag) out.push_back(w);
    }
    return out;
}

class SymmetryCrosscheck : public testing::TestWithParam<Structure> {};

TEST_P(SymmetryCrosscheck, ImagesAndOccupanciesBesideCctbx) {
    const Structure& s = GetParam();
    // The references are required: a missing one fails the check.
    const fs::path data = test::require_shared_data();
    ASSERT_FALSE(data.empty()) << "the shared structures are needed";
    ASSERT_FALSE(test::require_program("tormex").empty()) << "the tormex command is needed";
    const fs::path script = fs::path(TORMEX_SOURCE_DIR) / "tests/patterson/symmetry_crosscheck.py";
    test::TempWorkDir dir;
    const fs::path cif = dir.path() / (std::string(s.code) + ".cif");
    fs::copy_file(data / s.folder / s.cif, cif);
    if (s.hkl != nullptr) fs::copy_file(data / s.folder / s.hkl, dir.path() / (std::string(s.code) + ".hkl"));
    ASSERT_EQ(test::run_tormex(std::string(s.code) + " CRYSDA"), 0) << test::file_bytes("console.txt");

    reset_process_state();
    Units::instance().reset();
    std::string upper = s.code;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    SYSTB.CCODE = upper;
    RDCRYS(3);
    Units::instance().close(3, true);
    ASSERT_EQ(CRYSA.IMULT, s.order);

    // Every image of random points, centring applied, inversion by the group's centre.
    constexpr int kPoints = 25;
    constexpr int32_t kRoom = 192;
    std::mt19937 rng(4242);
    std::uniform_real_distribution<float> coordinate(-1.0f, 2.0f);
    {
        std::ofstream out("images.txt");
        out.precision(9);
        for (int p = 0; p < kPoints; ++p) {
            const Vec3f x = {coordinate(rng), coordinate(rng), coordinate(rng)};
            FArray<float, 3, kRoom> xeq;
            int32_t neqp = 0;
            ALLEQP(x, xeq, kRoom, false, true, neqp);
            EXPECT_EQ(neqp, CRYSA.IMULT);
            EXPECT_EQ(xeq.col(1)(1), x(1));
            out << "P " << x(1) << ' ' << x(2) << ' ' << x(3) << '\n';
            for (int k = 1; k <= neqp; ++k) out << "I " << xeq(1, k) << ' ' << xeq(2, k) << ' ' << xeq(3, k) << '\n';
        }
    }
    const auto images = test::run_python_reference(script, {"images", cif.string(), "images.txt"});
    ASSERT_TRUE(images.has_value()) << "cctbx reference missing or failed";
    const auto group = tagged(*images, "GROUP");
    ASSERT_EQ(group.size(), 1u) << *images;
    EXPECT_EQ(std::stoi(group[0][2]), s.order) << *images;
    const auto points = tagged(*images, "POINTS");
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(std::stoi(points[0][1]), kPoints);
    EXPECT_TRUE(tagged(*images, "BAD").empty()) << *images;

    // Occupancies on the special positions of the group and 0.5 A off them.
    const auto site_text = test::run_python_reference(script, {"sites", cif.string(), "11"});
    ASSERT_TRUE(site_text.has_value()) << "cctbx reference missing or failed";
    const auto site_lines = tagged(*site_text, "SITE");
    int special = 0, off = 0;
    for (const auto& w : site_lines) {
        ASSERT_EQ(w.size(), 7u);
        const Vec3f x = {std::stof(w[3]), std::stof(w[4]), std::stof(w[5])};
        const float want = std::stof(w[6]);
        EXPECT_NEAR(OCCUPX(x), want, 1e-5f) << s.folder << ": " << w[1] << " position " << w[2] << " at " << w[3]
                                            << ", " << w[4] << ", " << w[5];
        if (want < 0.99f) ++special;
        if (w[1] == "off") ++off;
    }
    const auto left_out = tagged(*site_text, "LEFTOUT");
    ASSERT_EQ(left_out.size(), 1u);
    std::printf("%-20s images of %d points; occupancy at %zu sites (%d special, %d off a position), %s left out\n",
                s.folder, kPoints, site_lines.size(), special, off, left_out[0][1].c_str());
    EXPECT_GT(special, 0);
    EXPECT_GT(off, 0);
    EXPECT_GE(static_cast<int>(site_lines.size()), 3 * std::stoi(left_out[0][1]));
}

INSTANTIATE_TEST_SUITE_P(SharedStructures, SymmetryCrosscheck, testing::ValuesIn(kStructures), structure_name);

}  // namespace
}  // namespace tormex
