// The Fourier program on the shared structures: the map of the published model's structure factors
// beside cctbx's map on the same grid, and the Fourier job from the real entry (the calculation
// chain's coefficients of the published phases with the observed amplitudes) with its listing and
// the peaks it puts on the published atoms.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "fourier/fft_passes.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_setup.hpp"
#include "fourier/map_test_support.hpp"
#include "fourier/peak_finding.hpp"
#include "fourier/peak_helpers.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::vozo_run_test {
namespace {

bool cctbx_present() {
    return test::python_imports("cctbx.xray, gemmi, numpy");
}

std::string script(const char* name) { return std::string(TORMEX_SOURCE_DIR) + "/tests/" + name; }

// The line of `text` that starts with `tag`, split into words (empty when there is none).
std::vector<std::string> tagged(const std::string& text, const std::string& tag) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(tag + " ", 0) == 0) {
            std::istringstream f(line);
            std::vector<std::string> words;
            std::string w;
            while (f >> w) words.push_back(w);
            return words;
        }
    }
    return {};
}

// Console answers of the job VOZO: the default control parameters, no further control data.
constexpr const char* kVozoAnswers = "Y\\nN\\nN\\nN\\n";

struct Structure {
    const char* folder;
    const char* code;
    const char* group;
};

// A case's structure as the failure messages name it.
void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

std::string structure_name(const testing::TestParamInfo<Structure>& info) { return test::case_name(info.param.folder); }

// The working files of a structure from its published model (crystal input, reflections, atoms).
bool model_files(const fs::path& data, const Structure& s) {
    return test::write_model_files(data / s.folder, s.code).has_value();
}

// ---- The map beside cctbx's fft_map ------------------------------------------------------------

// The map file as text for the reference: "MAP nx ny nz ihalf scalor", then a line "S sec line
// values" per stored record.
void dump_map(const std::string& path) {
    const int32_t unit = SYSTA.IFILE(unit::kMap);
    Units::instance().rewind(unit);
    MapHeader h;
    read_map_scale_record(unit, h, "test");
    read_map_grid_record(unit, h, "test");
    std::ofstream out(path);
    out << "MAP " << h.NX << ' ' << h.NY << ' ' << h.NZ << ' ' << h.IHALF << ' ' << h.SCALOR << '\n';
    HArray<int16_t, 1> row(h.NX);
    const int32_t first = first_sections_stored(h.NY, h.IHALF);
    for (int32_t s = 0; s < h.NYNEW; ++s) {
        const int32_t sec = s < first ? s : h.NY - 1;
        for (int32_t z = 1; z <= h.NZ; ++z) {
            read_map_row(unit, h.NX, row.flat(), "test");
            out << "S " << sec << ' ' << z;
            for (int32_t x = 1; x <= h.NX; ++x) out << ' ' << row(x);
            out << '\n';
        }
    }
}

// The map set-up of the program, in this process, on the files left in the working directory: the
// crystal data, the coefficient file (a fresh copy of binfft.ref) and its index limits, the
// "HKLMAX h k l" words of the coefficient writer.
void start_map_setup(const Structure& s, const std::vector<std::string>& mh) {
    fs::copy_file("binfft.ref", "binfft", fs::copy_options::overwrite_existing);
    reset_process_state();
    Units::instance().reset();
    SYSTB.CCODE = s.code;
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    for (int u : {7, 8, 9, 24}) Units::instance().open_scratch(u, Form::Formatted);
    SYSTA.kstat(StatusWord::IMAP) = kMapFourier;
    for (int i = 1; i <= 3; ++i) XDATX.HKLMAX(i) = std::stof(mh[static_cast<std::size_t>(i)]);
    FFTIN(kUser1);
}

// Space groups with a 2-fold screw, a centre, orthorhombic screws, a trigonal glide, rhombohedral
// centring and body centring with quarter translations.
constexpr Structure kMapCases[] = {{"gaal-p21c", "GAAL", "P21/c"},          {"ntd106c-p-1", "NTD106", "P-1"},
                                   {"ccdc1979688-p21212", "CCDC19", "P21212"}, {"p31c", "P31C", "P31c"},
                                   {"cod2240189-r-3c", "COD224", "R-3c"},      {"i-43d", "I43D", "I-43d"}};

class VozoMapEndToEnd : public testing::TestWithParam<Structure> {
protected:
    static void SetUpTestSuite() {
        std::printf("%-20s %-7s %6s %12s %6s %9s %10s %9s\n", "structure", "group", "items", "grid", "IHALF", "points",
                    "CC", "max diff");
    }
};

TEST_P(VozoMapEndToEnd, PublishedModelMapBesideCctbxFftMap) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(cctbx_present(), "cctbx", "gemmi, cctbx and numpy of /usr/bin/python3")) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(model_files(data, s));
    int status = 0;
    // the crystal-data file of the system's own interpretation of the space group
    std::string out = test::command_output("'" + program.string() + "' " + s.code + " CRYSDA </dev/null 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_TRUE(test::file_exists("crysda")) << out;
    const std::optional<std::string> coef = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"binfft", (data / s.folder).string(), "binfft", "1.0"});
    if (!coef) return;
    const std::vector<std::string> mh = tagged(*coef, "HKLMAX");
    const std::vector<std::string> items = tagged(*coef, "ITEMS");
    ASSERT_EQ(mh.size(), 4u) << *coef;
    ASSERT_EQ(items.size(), 2u) << *coef;

    // the transform deletes the coefficient file it has read
    fs::copy_file("binfft", "binfft.ref");
    start_map_setup(s, mh);
    PP1(process_map_terms());
    dump_map("map.txt");
    const std::optional<std::string> cmp = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"map", (data / s.folder).string(), "binfft.ref", "map.txt"});
    if (!cmp) return;
    const std::vector<std::string> c = tagged(*cmp, "COMPARE");
    ASSERT_EQ(c.size(), 5u) << *cmp;
    const std::string grid = std::to_string(FFTDA.NPP(1)) + "x" + std::to_string(FFTDA.NPP(2)) + "x" +
                             std::to_string(FFTDA.NPP(3));
    std::printf("%-20s %-7s %6s %12s %6d %9s %10s %9s\n", s.folder, s.group, items[1].c_str(), grid.c_str(),
                SYSTA.key(KeyWord::IHALF), c[1].c_str(), c[2].c_str(), c[3].c_str());
    EXPECT_GT(std::stod(c[2]), 0.9999) << s.folder << "\n" << *cmp;
    // packed values: rounding to integers and the transform in single precision
    EXPECT_LE(std::stod(c[3]), 3.0) << s.folder << "\n" << *cmp;
    EXPECT_NEAR(std::stod(c[4]), 1.0, 1e-3) << s.folder << "\n" << *cmp;
}

INSTANTIATE_TEST_SUITE_P(Structures, VozoMapEndToEnd, testing::ValuesIn(kMapCases), structure_name);

// ---- A grid beyond the nominal work area of the transform ------------------------------------------

// The highest peaks of the search over a map (at most `wanted`): x, y, z and value of each.
std::vector<std::array<float, 4>> searched_peaks(const FourierMap& map, int32_t wanted) {
    SEARDA.DMPIC = 0.85f;
    SEARDA.NATX = wanted;
    SEARDA.NPIC = wanted;
    PKSRCH(ATOMX.ATX4, kMaxAtoms, map);
    const ConstPeakList list(ATOMX.ATX4);
    std::vector<std::array<float, 4>> out;
    for (int32_t i = 1; i <= std::min(SEARDA.NPIC, wanted); ++i) out.push_back({list.coord(1, i), list.coord(2, i), list.coord(3, i), list.value(i)});
    return out;
}

// The distance (A) from a peak to the nearest of `peaks` over the symmetry images of the peak.
double nearest_peak(const std::array<float, 4>& p, const std::vector<std::array<float, 4>>& peaks) {
    double best = 1e30;
    Fractional from, image;
    for (int m = 1; m <= 3; ++m) from(m) = p[static_cast<std::size_t>(m - 1)];
    for (int32_t k = 1; k <= CRYSA.IMULT; ++k) {
        OPER1(k, image, from);
        for (const std::array<float, 4>& q : peaks) {
            FracDelta d;
            for (int m = 1; m <= 3; ++m) {
                const float t = q[static_cast<std::size_t>(m - 1)] - image(m);
                d(m) = t - std::round(t);
            }
            best = std::min(best, std::sqrt(static_cast<double>(length2(d))));
        }
    }
    return best;
}

// The published model's map of P-1 on a grid of 250 points a row (the longest the map file
// takes) with 128 lines of z: one x-z section holds 32000 points, beyond the 29999 words of the
// nominal work area, which refused such grids before the map was held in memory. The map stands
// beside cctbx's on the same grid, as the maps of the program's own grids do; its peak search
// puts its 20 highest peaks where the search over the program's own grid finds them, within 0.4
// of that grid's smallest step (a shift of one step of the fine grid's sections would already
// exceed it along b).
TEST(VozoFineGridEndToEnd, RowsOfTwoHundredFiftyPointsBesideCctbxAndTheDefaultGridsPeaks) {
    const Structure s{"ntd106c-p-1", "NTD106", "P-1"};
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(cctbx_present(), "cctbx", "gemmi, cctbx and numpy of /usr/bin/python3")) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(model_files(data, s));
    int status = 0;
    std::string out = test::command_output("'" + program.string() + "' " + s.code + " CRYSDA </dev/null 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    const std::optional<std::string> coef = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"binfft", (data / s.folder).string(), "binfft.ref", "1.0"});
    if (!coef) return;
    const std::vector<std::string> mh = tagged(*coef, "HKLMAX");
    ASSERT_EQ(mh.size(), 4u) << *coef;
    constexpr int32_t kPeaks = 20;

    start_map_setup(s, mh);
    const double step = std::min({CRYSA.CELL(1) / static_cast<float>(FFTDA.NPP(1)),
                                  CRYSA.CELL(2) / static_cast<float>(FFTDA.NPP(2)),
                                  CRYSA.CELL(3) / static_cast<float>(FFTDA.NPP(3))});
    const std::vector<std::array<float, 4>> usual = searched_peaks(PP1(process_map_terms()), kPeaks);
    ASSERT_EQ(usual.size(), static_cast<std::size_t>(kPeaks));

    start_map_setup(s, mh);
    FFTDA.NPP = {250, 90, 128};
    ASSERT_GT(FFTDA.NPP(1) * FFTDA.NPP(3), pass_work_words(250, 90, 128));
    const FourierMap fine = PP1(process_map_terms());
    EXPECT_EQ(fine.NX(), 250);
    EXPECT_EQ(fine.NY(), 90);
    EXPECT_EQ(fine.NZ(), 128);
    dump_map("map.txt");
    const std::optional<std::string> cmp = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"map", (data / s.folder).string(), "binfft.ref", "map.txt"});
    if (!cmp) return;
    const std::vector<std::string> c = tagged(*cmp, "COMPARE");
    ASSERT_EQ(c.size(), 5u) << *cmp;
    std::printf("fine grid 250x90x128 of %s: %s points, CC %s, largest difference %s\n", s.folder, c[1].c_str(),
                c[2].c_str(), c[3].c_str());
    EXPECT_GT(std::stod(c[2]), 0.9999) << *cmp;
    EXPECT_LE(std::stod(c[3]), 3.0) << *cmp;
    EXPECT_NEAR(std::stod(c[4]), 1.0, 1e-3) << *cmp;

    const std::vector<std::array<float, 4>> found = searched_peaks(fine, 2 * kPeaks);
    double largest = 0.0;
    for (const std::array<float, 4>& p : usual) {
        const double d = nearest_peak(p, found);
        largest = std::max(largest, d);
        EXPECT_LE(d, test::kPeakStepFraction * step)
            << "peak at " << p[0] << " " << p[1] << " " << p[2] << " of the grid " << step << " A apart";
    }
    std::printf("  the %d highest peaks of the default grid lie within %.3f A of the fine grid's (step %.3f A)\n", kPeaks,
                largest, step);
}

// ---- The Fourier job from the real entry ---------------------------------------------------------

constexpr Structure kRunCases[] = {{"gaal-p21c", "GAAL", "P21/c"},          {"ntd51a-p21c", "NTD51A", "P21/c"},
                                   {"ntd106c-p-1", "NTD106", "P-1"},         {"ccdc1979688-p21212", "CCDC19", "P21212"},
                                   {"p31c", "P31C", "P31c"},                 {"cod2240189-r-3c", "COD224", "R-3c"},
                                   {"i-43d", "I43D", "I-43d"}};

class VozoRunEndToEnd : public testing::TestWithParam<Structure> {
protected:
    static void SetUpTestSuite() {
        std::printf("%-20s %-7s %-14s %6s %6s %6s %5s %6s %7s %5s %7s %8s %s\n", "structure", "group", "grid", "step",
                    "tol", "listed", "used", "sites", "on atom", "whole", "on atom", "fraction",
                    "largest distance of a whole site (A)");
    }
};

// The job word VOZO: the calculation chain (option 3, the weighted Fourier of the model in ATOMS)
// writes the coefficients of the published phases with the observed amplitudes, the Fourier
// program computes the map and searches its peaks, and the peak list is written before the peak
// interpretation takes it over; the recycling and the closing steps follow, and the job ends
// normally: no error line, no error-stop file, status 0. The model carries
// its published anisotropic displacements: for such a model the chain makes the plain
// structure-factor pass (an isotropic one goes through the automatic R2 mode).
// Among the first 1.5 N peaks (N the non-H sites) a peak lies within kPeakStepFraction of the
// map's smallest grid step of at least 95 % of the fully occupied sites; the minor components of
// a disorder, which such a map does not separate from their partners, are counted beside them.
TEST_P(VozoRunEndToEnd, PublishedPhasesPutPeaksOnTheAtoms) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    if (!test::require_reference(cctbx_present(), "cctbx", "gemmi, cctbx and numpy of /usr/bin/python3")) return;
    const fs::path program = test::require_program("tormex");
    if (program.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(model_files(data, s));
    const std::optional<std::string> aniso = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"aniso", (data / s.folder).string(), "atoms"});
    if (!aniso) return;
    ASSERT_NE(aniso->find("ANISO "), std::string::npos) << *aniso;
    int status = 0;
    const std::string out = test::command_output(std::string("printf '") + kVozoAnswers + "' | '" + program.string() +
                                                     "' " + s.code + " VOZO 2>&1",
                                                 status);
    EXPECT_EQ(status, kExitNormal) << out;
    EXPECT_EQ(test::error_lines(out), "") << out;
    EXPECT_FALSE(test::file_exists("qmstop"));
    const std::string lis2 = test::file_bytes("lis2");
    for (const char* line : {" Option IMAP =  3", " Maximum indices allowed   h:", " Number of grid points    Nx:",
                             " Intermediate transforms required ", " Number of reflections in one hemisphere =",
                             " OPTION IMAP =  3", " STEREOCHEMICAL CRITERIA", " Peak list of the map:"}) {
        EXPECT_NE(lis2.find(line), std::string::npos) << s.folder << ": no line \"" << line << "\"\n" << out;
    }
    if (std::string(s.folder) == "gaal-p21c") {
        // The pass lines of the first map, worked by hand for the 45 x 90 x 90 grid with MH 13 27 27:
        // work area min(29999, INT(sqrt(0.25 * 45 * 90 * 90 * 32000))) = 29999 words, 5 h-planes
        // (29999 / (28 * 90 * 2)) per first-phase pass and 7 sections (29999 / (45 * 90)) per
        // second-phase pass, so 28 * 5 * 7 * 8 + 8 = 7848 bytes a record; 45 / 5 = 9 passes
        // announced and a line every 9 / 2 = 4th pass: 6 first-phase passes (27 h values), 13
        // second-phase ones (90 sections). The scratch line is printed by the first two maps of
        // the process, the pass lines by the first cycle only.
        const std::string lis1 = test::file_bytes("lis1");
        EXPECT_NE(lis1.find(" Appr. nr of intermediate Fourier-transform passes:  9\n\n"
                            " Intermediate Fourier transform,  pass 4\n"
                            "                  Final transform,  pass 4\n"
                            "                  Final transform,  pass 8\n"
                            "                  Final transform,  pass12\n"),
                  std::string::npos)
            << lis1;
        std::size_t scratch = 0, passes = 0;
        for (std::size_t at = lis2.find(" Scratch file has max.  7848 bytes per record"); at != std::string::npos;
             at = lis2.find(" Scratch file has max.", at + 1))
            ++scratch;
        for (std::size_t at = lis1.find("transform,  pass"); at != std::string::npos;
             at = lis1.find("transform,  pass", at + 1))
            ++passes;
        EXPECT_EQ(scratch, 2u);
        EXPECT_EQ(passes, 4u);
    }
    const std::optional<std::string> table = test::run_python_reference(
        script("fourier/vozo_crosscheck.py"), {"peaks", (data / s.folder).string(), "lis2"});
    if (!table) return;
    const std::vector<std::string> p = tagged(*table, "PEAKS"), grid = tagged(*table, "GRID");
    ASSERT_EQ(p.size(), 4u) << *table;
    ASSERT_EQ(grid.size(), 4u) << *table;
    const double step = test::smallest_step(*table, "STEP");
    ASSERT_GT(step, 0.0) << *table;
    const double tol = test::kPeakStepFraction * step;
    // SITE label occupancy distance
    std::vector<std::vector<std::string>> all = test::tagged_lines(*table, "SITE"), whole_sites;
    for (const std::vector<std::string>& site : all) {
        ASSERT_EQ(site.size(), 3u) << *table;
        if (std::stod(site[1]) >= 0.99) whole_sites.push_back(site);
    }
    const test::PeakDistances every = test::peak_distances(all, tol), whole = test::peak_distances(whole_sites, tol);
    const double fraction = whole.count > 0 ? static_cast<double>(whole.within) / whole.count : 0.0;
    const std::string dims = grid[1] + "x" + grid[2] + "x" + grid[3];
    std::printf("%-20s %-7s %-14s %6.3f %6.3f %6s %5s %6d %7d %5d %7d %8.3f %.3f\n", s.folder, s.group, dims.c_str(),
                step, tol, p[1].c_str(), p[2].c_str(), every.count, every.within, whole.count, whole.within, fraction,
                whole.largest);
    EXPECT_EQ(every.count, std::stoi(p[3])) << *table;
    EXPECT_GT(whole.count, 0) << *table;
    EXPECT_GE(fraction, 0.95) << *table;
}

INSTANTIATE_TEST_SUITE_P(Structures, VozoRunEndToEnd, testing::ValuesIn(kRunCases), structure_name);

}  // namespace
}  // namespace tormex::vozo_run_test
