// The figures the translation search and its verification give the placed fragments, beside a
// second computation of the same figures from the measured data: the fragment road on ntd51a-p21c
// from its published dimethoxyphenyl ring with the first shell (`tormex CODE ORIENT 5`, as a user
// runs it; P2_1/c, whose translation search leaves placements that collide with their images
// beside the true one), then
//   tests/translation/translation_figures.py placements: for every placement of attra, its R2 (the
//   normalised intensities of the fragment and its copies against the observed ones, cctbx's form
//   factors and merge) and its contacts (the atoms that collide with a symmetry image, counted as
//   the contact check counts them);
//   tests/translation/verification_figures.py: for every placement the verification scored, its
//   image-seeking value F_D (cctbx's Patterson map of the same data on the run's grid, and the
//   model vectors, overlap weights, search vectors and lowest weighted values formed with numpy).
// The header of each placement carries the program's R2 and contact count, the listing the
// program's F_D.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "orientation/fragment_models.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::placement_figures_crosscheck_test {
namespace {

TEST(PlacementFiguresCrosscheckEndToEnd, R2ContactsAndImageSeekingBesideASecondComputation) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (test::require_program("tormex").empty()) return;
    const fs::path folder = data / "ntd51a-p21c";
    test::TempWorkDir dir;
    ASSERT_TRUE(test::write_model_files(folder, "NTD51A"));
    fs::remove("atoms");
    if (!test::fragment_models::published_fragment(folder, {"C3", "C4", "C5", "C6", "C7", "C8"}, 51u)) return;
    ASSERT_EQ(test::run_tormex("NTD51A CRYSDA"), 0) << test::file_bytes("console.txt");
    ASSERT_EQ(test::run_tormex("NTD51A ORIENT 5"), 0) << test::file_bytes("console.txt");

    // R2 and contacts of every placement
    const auto placed = test::run_python_reference(test::test_script("translation/translation_figures.py"),
                                                   {"placements", folder.string(), ".", "attra"});
    if (!placed) return;
    int sets = 0, colliding = 0;
    double worst_r2 = 0.0;
    test::read_tagged_lines(*placed, [&](const std::string& tag, std::istringstream& in, const std::string& line) {
        if (tag != "SET") return;
        int n = 0, orn = 0, trn = 0, fom = 0, x = 0, contacts = 0, same = 0;
        double r2 = 0.0, r2_second = 0.0, shortest = 0.0;
        in >> n >> orn >> trn >> r2 >> fom >> x >> r2_second >> contacts >> shortest >> same;
        ++sets;
        colliding += x > 0;
        worst_r2 = std::max(worst_r2, std::fabs(r2 - r2_second));
        EXPECT_EQ(x, contacts) << "the contact count of the header against the second count\n" << line;
    });
    EXPECT_GE(sets, 10);
    EXPECT_GE(colliding, 1) << "placements with contacts to compare";
    EXPECT_LE(worst_r2, 0.01) << "R2 of the headers against the second computation\n" << *placed;

    // the image-seeking value of every scored placement
    const auto scored = test::run_python_reference(test::test_script("translation/verification_figures.py"),
                                                   {folder.string(), "."});
    if (!scored) return;
    int n_scored = 0;
    double worst_fd = 0.0;
    test::read_tagged_lines(*scored, [&](const std::string& tag, std::istringstream& in, const std::string&) {
        if (tag != "SET") return;
        int m = 0, orn = 0, trn = 0;
        double ours = 0.0, second = 0.0;
        in >> m >> orn >> trn >> ours >> second;
        ++n_scored;
        worst_fd = std::max(worst_fd, std::fabs(ours - second));
    });
    std::printf("\n  ntd51a-p21c: %d placements (%d with contacts), R2 within %.4f; %d scored, F_D within %.4f\n", sets,
                colliding, worst_r2, n_scored, worst_fd);
    EXPECT_GE(n_scored, 10);
    // the listing gives F_D to three decimals
    EXPECT_LE(worst_fd, 0.005) << "F_D of the listing against the second computation\n" << *scored;
}

}  // namespace
}  // namespace tormex::placement_figures_crosscheck_test
