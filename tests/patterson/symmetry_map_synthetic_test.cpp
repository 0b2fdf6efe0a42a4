// The symmetry map of heavy atoms planted in groups of other lattices and higher symmetry than the
// point-atom maps of symmetry_map_test.cpp: cctbx computes the Patterson map of their calculated
// amplitudes (the peaks at the lattice points taken off; a calculated map dips below its zero
// level between the peaks, which the point-atom maps never do), the Fourier program's map writer
// files it, and the program's own map input stores it. SYMMPK then computes the symmetry map and
// its peaks, with the crystal data and the permitted origin shifts that our crystal-data program
// gives the group. Every grid point of the block must equal the weighted minimum function
// evaluated there over all Harker operations, and every planted site must stand among the
// highest peaks.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fourier/map_test_support.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/harker_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "holva_run_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "holva_test_support.hpp"
#include "symmetry_map_test_support.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::symmetry_map_synthetic_test {
namespace {

using test::holva::PATDAT;

// The permitted origin shifts of the structure under test, as GETOVC gives them to a run.
OrignsRecord ORIGNS;

namespace ht = test::holva;

struct PlantedSite {
    const char* element;
    double x[3];
};

struct SyntheticGroup {
    const char* name;
    const char* spgr;          // for our crystal-data program
    const char* cctbx_symbol;  // the same group, with its setting, for cctbx
    const char* z;             // formula units of the crystal data: the general multiplicity
    double cell[6];
    int grid[3];  // the Patterson map's grid
    std::vector<PlantedSite> sites;
    // every planted site within kMatchDistance of one of the first `rank` peaks
    int rank;
};

void PrintTo(const SyntheticGroup& g, std::ostream* os) { *os << g.name; }

constexpr double kMatchDistance = 0.5;  // Angstrom
// The map goes onto the stored scale as the heavy-atom program puts it: its highest value (the map
// file holds 1000 there) at 254, 229 above the zero level 25.
constexpr float kMapTop = 1000.0f;
constexpr float kZeroLevel = 25.0f;
constexpr float kStoredTop = 254.0f;
// The peak level: half of one pair of the heaviest atoms (the first planted site's element) above
// the zero level.
constexpr float kLevelPairs = 0.5f;

struct MapFile {
    int n[3] = {0, 0, 0};
    std::vector<float> v;  // x fastest, then y, then z
    float operator()(int x, int y, int z) const {
        return v[static_cast<std::size_t>(x + n[0] * (y + n[1] * z))];
    }
};

MapFile read_map(const std::string& path) {
    MapFile m;
    std::ifstream in(path);
    std::string tag;
    in >> tag >> m.n[0] >> m.n[1] >> m.n[2];
    if (tag != "GRID") return MapFile{};
    float f = 0.0f;
    while (in >> f) m.v.push_back(f);
    return m;
}

std::string fmt(double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.6f", v);
    return s;
}

class SymmetryMapSynthetic : public testing::TestWithParam<SyntheticGroup> {};

TEST_P(SymmetryMapSynthetic, MapIsTheMinimumAtEveryGridPointAndThePlantedSitesAreAmongTheHighestPeaks) {
    const SyntheticGroup& g = GetParam();
    // a cross-check fails when its reference is missing
    ASSERT_TRUE(test::python_imports("cctbx.miller, cctbx.maptbx")) << "/usr/bin/python3 with cctbx is missing";

    test::TempWorkDir dir;
    std::vector<std::string> args = {g.cctbx_symbol};
    for (double c : g.cell) args.push_back(fmt(c));
    for (int n : g.grid) args.push_back(std::to_string(n));
    args.push_back("patterson.grid");
    for (const PlantedSite& s : g.sites)
        args.push_back(std::string(s.element) + ":" + fmt(s.x[0]) + ":" + fmt(s.x[1]) + ":" + fmt(s.x[2]));
    const auto out = test::run_python_reference(test::test_script("patterson/symmetry_map_synthetic.py"), args);
    ASSERT_TRUE(out.has_value());
    std::printf("%s\n%s", g.name, out->c_str());
    const auto pair = test::tagged_lines(*out, "PAIR");
    ASSERT_EQ(pair.size(), 1u) << *out;
    const float pair_height = std::stof(pair[0].at(0));
    ASSERT_GT(pair_height, 0.0f) << *out;
    const MapFile map = read_map("patterson.grid");
    ASSERT_EQ(map.v.size(), static_cast<std::size_t>(g.grid[0]) * g.grid[1] * g.grid[2]) << *out;

    std::string cell;
    for (double c : g.cell) cell += fmt(c) + " ";
    reset_process_state();
    Units::instance().reset();
    ht::BlockBesideMinimum block;
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work
    FArray<float, 5, kCandidatePeaks> XP;
    int32_t NOP = 0;
    const ht::HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data(g.spgr, "PT 1 HG 1 C 10", g.z, cell);
        PREPRO();
        ht::holva_map_file(g.grid[0], g.grid[1], g.grid[2], map);
        PATDAT.PATAD = kZeroLevel;
        PATDAT.SCADEK = (kStoredTop - kZeroLevel) / kMapTop;
        PATTIN(process_map_input(PattersonMapInput{SYSTA.key(KeyWord::KLAUE), PATDAT.SCADEK, PATDAT.PATAD, 0, true}));
        ORIGNS = OrignsRecord{};
        GETOVC(ORIGNS);
        PATDAT.PLIM = kZeroLevel + kLevelPairs * PATDAT.SCADEK * pair_height;
        SYMMPK(XP, NOP, ORIGNS, PatpksRecord{}, symmetry_map, PATDAT);
        block = ht::symmetry_map_beside_minimum(symmetry_map);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    EXPECT_TRUE(ht::has_line(r.console, " Calculate symmetry map")) << ht::joined_lines(r.console);
    // P-1 has the inversion as its one Harker operation; every other group more than one
    if (std::string(g.name) != "P-1") {
        EXPECT_GT(symmetry_map.SELFWT.NSSY, 2) << "more than one Harker operation";
    }

    EXPECT_EQ(block.mismatches, 0) << "of " << block.points << " grid points";
    EXPECT_GT(block.points, 0);

    // every planted site among the first peaks, highest first
    ASSERT_GT(NOP, 0);
    std::string table = "\n " + std::string(g.name) + ": " + std::to_string(NOP) + " peaks, " +
                        std::to_string(block.neutral) + " grid points with no Harker vector evaluated\n";
    for (int n = 1; n <= std::min(NOP, 8); ++n)
        table += "  peak " + std::to_string(n) + " " + fmt(XP(1, n)) + " " + fmt(XP(2, n)) + " " + fmt(XP(3, n)) +
                 " height " + fmt(XP(4, n)) + "\n";
    int worst = 0;
    for (const PlantedSite& s : g.sites) {
        int rank = 0;
        double nearest = std::numeric_limits<double>::infinity();
        for (int n = 1; n <= NOP; ++n) {
            const float p[3] = {XP(1, n), XP(2, n), XP(3, n)};
            const double d = ht::distance_to_equivalent_site(p, s.x, ORIGNS);
            nearest = std::min(nearest, d);
            if (d <= kMatchDistance) {
                rank = n;
                table += "  " + std::string(s.element) + " peak " + std::to_string(n) + " at " + fmt(d) + " A\n";
                break;
            }
        }
        if (rank == 0) table += "  " + std::string(s.element) + " no peak; nearest at " + fmt(nearest) + " A\n";
        worst = rank == 0 ? std::numeric_limits<int>::max() : std::max(worst, rank);
    }
    std::printf("%s", table.c_str());
    EXPECT_LE(worst, g.rank) << table;
    reset_process_state();
    Units::instance().reset();
}

INSTANTIATE_TEST_SUITE_P(
    Groups, SymmetryMapSynthetic,
    testing::Values(
        // monoclinic, centrosymmetric: the Harker vectors of the screw axis and the glide plane
        SyntheticGroup{"P2_1/c",
                       "P 21/C",
                       "P 1 21/c 1",
                       "4",
                       {9.1, 11.3, 12.7, 90, 101.5, 90},
                       {30, 36, 40},
                       {{"Pt", {0.12, 0.21, 0.33}}, {"Hg", {0.36, 0.07, 0.41}}},
                       2},
        // triclinic: the inversion alone, eight permitted origins. The map at x is the Patterson
        // function at 2x, so the midpoints (x1 -+ x2)/2 of the two atoms, whose vectors 2x are
        // cross vectors made by two pairs of the cell each, stand twice as high as the planted
        // sites, whose Harker vectors are made by one pair: the sites come third and fourth
        SyntheticGroup{"P-1",
                       "P -1",
                       "P -1",
                       "2",
                       {8.2, 9.4, 10.6, 78, 84, 71},
                       {28, 32, 36},
                       {{"Pt", {0.12, 0.21, 0.33}}, {"Hg", {0.36, 0.07, 0.41}}},
                       4},
        // primitive, no inversion, three screw axes: the Harker vectors sit on the planes at 1/2
        SyntheticGroup{"P2_12_12_1",
                       "P 21 21 21",
                       "P 21 21 21",
                       "4",
                       {8.5, 10.3, 12.1, 90, 90, 90},
                       {30, 36, 42},
                       {{"Pt", {0.12, 0.21, 0.33}}, {"Hg", {0.36, 0.07, 0.41}}},
                       2},
        // rhombohedral centring on hexagonal axes, a heavy atom on a general position and one on
        // a two-fold axis (weights lowered on the special position); here runs whose single
        // Patterson value lies below the zero level must still be read, as the weighting raises
        // such a value towards the zero level
        SyntheticGroup{"R-3c",
                       "R -3 C",
                       "R -3 c :H",
                       "36",
                       {10.0, 10.0, 25.0, 90, 90, 120},
                       {36, 36, 90},
                       {{"Pt", {0.17, 0.05, 0.11}}, {"Hg", {0.31, 0.0, 0.25}}},
                       2},
        // body centring, cubic, 24 operations: a heavy atom on a three-fold axis and one on a
        // two-fold axis
        SyntheticGroup{"I-43d",
                       "I -4 3 D",
                       "I -4 3 d",
                       "48",
                       {14.0, 14.0, 14.0, 90, 90, 90},
                       {48, 48, 48},
                       {{"Pt", {0.07, 0.07, 0.07}}, {"Hg", {0.21, 0.0, 0.25}}},
                       2}),
    [](const testing::TestParamInfo<SyntheticGroup>& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace tormex::symmetry_map_synthetic_test
