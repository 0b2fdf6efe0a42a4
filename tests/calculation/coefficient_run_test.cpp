// The Patterson job from the real entry on real structures (its status and the listing lines of
// both programs), the coefficient file it hands to the Fourier program, and the map of those
// coefficients beside cctbx's Patterson map of the same data; the Fourier coefficients of the
// published models, whose map has its peaks on the atoms.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>
#include <cmath>
#include <filesystem>

#include "calculation/difference_pass.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "calculation/structure_factor.hpp"
#include "fourier/map_test_support.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "test_support.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;

namespace tormex::coefficient_run_test {

namespace {

struct Structure {
    const char* folder;
    const char* code;
    const char* kind;
};

// The items of a coefficient file, its framing checked: whole records of 60 values framed by
// their length, the end value at the head of an item slot.
struct CoefficientItems {
    std::vector<std::array<float, 5>> items;
    bool ended = false;
    std::string fault;
};
CoefficientItems read_coefficient_file(const fs::path& path) {
    CoefficientItems r;
    const std::string bytes = test::file_bytes(path);
    if (bytes.empty() || bytes.size() % 248 != 0) {
        r.fault = "size " + std::to_string(bytes.size()) + " is not a whole number of records";
        return r;
    }
    for (std::size_t rec = 0; rec < bytes.size() / 248 && !r.ended; ++rec) {
        int32_t head = 0, tail = 0;
        std::memcpy(&head, bytes.data() + rec * 248, 4);
        std::memcpy(&tail, bytes.data() + rec * 248 + 244, 4);
        if (head != 240 || tail != 240) {
            r.fault = "record " + std::to_string(rec + 1) + " framed by " + std::to_string(head) + "/" +
                      std::to_string(tail);
            return r;
        }
        float v[60];
        std::memcpy(v, bytes.data() + rec * 248 + 4, 240);
        for (int i = 0; i < 12; ++i) {
            if (v[5 * i] <= -66900000.0f) {
                r.ended = true;
                break;
            }
            r.items.push_back({v[5 * i], v[5 * i + 1], v[5 * i + 2], v[5 * i + 3], v[5 * i + 4]});
        }
    }
    return r;
}

// Stands in for the Fourier program in an in-process run: keeps the coefficient file as the
// Fourier program gets it (it reads and deletes it) and ends the run there.
void keep_coefficient_file() {
    fs::copy_file("binfft", "binfft.kept", fs::copy_options::overwrite_existing);
    throw RunEnd{kExitNormal};
}

bool model_files(const fs::path& folder, const char* code) {
    return test::write_model_files(folder, code).has_value();
}

// One centrosymmetric and one noncentrosymmetric structure, both with heavier atoms.
constexpr Structure kPattersonStructures[] = {{"gaal-p21c", "GAAL", "P21/c"}, {"p31c", "P31C", "P31c"}};

// A case's structure as the failure messages name it.
void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

std::string structure_name(const testing::TestParamInfo<Structure>& info) { return test::case_name(info.param.folder); }

// The peaks compared, from the top of each list (the origin peak left out).
constexpr int kPattersonPeaks = 10;

class PattersonRunEndToEnd : public testing::TestWithParam<Structure> {
protected:
    static void SetUpTestSuite() {
        std::printf("%-12s %-6s %6s %10s %6s %6s %6s %6s %-9s %10s %6s %6s %-9s %s\n", "structure", "group", "items",
                    "grid", "origin", "cctbx", "step", "tol", "on cctbx", "job grid", "step", "tol", "on cctbx",
                    "largest (A)");
    }
};

// The peaks of two maps (tolerances of kPeakStepFraction of the smallest step of each map):
// - cctbx's map of the run's coefficients beside cctbx's own sharpened Patterson map of the same
//   data, on the same grid: the highest grid maxima of the one stand on grid maxima of the other;
// - the peaks the run listed beside cctbx's peak search, interpolated between grid points, on
//   cctbx's map of the same coefficients on the run's grid. The run's fit of a peak takes one
//   curvature for the three axes of its grid, so on a hexagonal grid or for a peak drawn out by
//   an overlap its position can stand up to a step apart from cctbx's (p31c: 6 of its top 10
//   within 0.4 of a step, all of them within 0.15, the other 4 at 0.41 to 0.98 of a step); six
//   in ten must agree, and a shift of one step leaves none.
TEST_P(PattersonRunEndToEnd, CoefficientFileAndPeaksBesideCctbx) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path tormex = test::require_program("tormex");
    if (tormex.empty()) return;
    const fs::path check = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/patterson_crosscheck.py";
    std::string job_lis2;
    {
        // The job from the real entry, default parameters, the Patterson for the orientation
        // search (sub-option EF): QMMAIN writes the coefficients, VOZO reads them, deletes them,
        // searches the map's peaks and keeps the map for the orientation search; the job ends there.
        test::TempWorkDir dir;
        ASSERT_TRUE(model_files(data / s.folder, s.code));
        int status = 0;
        const std::string out =
            test::command_output("printf 'Y\\nEF\\n' | '" + tormex.string() + "' " + s.code + " PATTER 2>&1", status);
        EXPECT_EQ(status, kExitNormal) << out;
        EXPECT_EQ(test::error_lines(out), "") << out;
        EXPECT_FALSE(test::file_exists("qmstop"));
        const std::string lis1 = test::file_bytes("lis1");
        job_lis2 = test::file_bytes("lis2");
        EXPECT_NE(lis1.find(" Origin removed sharpened PATTERSON function"), std::string::npos) << lis1;
        EXPECT_NE(lis1.find(" Observed Patterson peak shape"), std::string::npos);
        EXPECT_NE(lis1.find(" shape   = 1.000"), std::string::npos);
        EXPECT_NE(job_lis2.find(" Output ORIENT parameters:"), std::string::npos);
        EXPECT_NE(job_lis2.find(" Patterson origin peak height ="), std::string::npos);
        EXPECT_NE(job_lis2.find(" Reflections accepted (written to binfft file)"), std::string::npos);
        EXPECT_NE(job_lis2.find(" End of program QMMAIN"), std::string::npos);
        EXPECT_NE(job_lis2.find(" Peak list of the map:"), std::string::npos);
        EXPECT_NE(lis1.find(" PATOR: sharpened Patterson for program ORIENT"), std::string::npos) << lis1;
        EXPECT_NE(lis1.find(" ============ Program VOZO"), std::string::npos);
        EXPECT_FALSE(test::file_exists("binfft"));
        EXPECT_TRUE(test::file_exists("fmap"));
    }
    // The same job in this process with the Fourier program held back: the file it gets.
    test::TempWorkDir dir;
    ASSERT_TRUE(model_files(data / s.folder, s.code));
    reset_process_state();
    Units::instance().reset();
    find_main_program("VOZO")->run = &keep_coefficient_file;
    {
        test::ScriptedConsole console("Y\nEF\n");
        test::write_file("qmjob", std::string(s.code) + " PATTER\n");
        ASSERT_EQ(run_program(&TORMEX), 0);
    }
    reset_process_state();
    Units::instance().reset();
    const CoefficientItems f = read_coefficient_file("binfft.kept");
    ASSERT_TRUE(f.fault.empty()) << f.fault;
    EXPECT_TRUE(f.ended);
    EXPECT_GT(f.items.size(), 1000u);
    int bad = 0;
    for (const auto& it : f.items) {
        const bool whole = it[0] == std::round(it[0]) && it[1] == std::round(it[1]) && it[2] == std::round(it[2]);
        if (!whole || !(it[3] >= 0.1f) || !(it[4] == 0.0f || it[4] == 180.0f)) ++bad;
    }
    EXPECT_EQ(bad, 0) << "items with broken indices, amplitude below 0.1 or a phase other than 0 or 180";
    test::write_file("job.lis2", job_lis2);
    const auto out = test::run_python_reference(
        check, {(data / s.folder).string(), "binfft.kept", std::to_string(kPattersonPeaks), "job.lis2"});
    if (!out) return;
    std::printf("%s", out->c_str());
    const std::vector<std::vector<std::string>> grid = test::tagged_lines(*out, "GRID"),
                                                job_grid = test::tagged_lines(*out, "JOBGRID"),
                                                origin = test::tagged_lines(*out, "ORIGIN");
    ASSERT_EQ(grid.size(), 1u) << *out;
    ASSERT_EQ(job_grid.size(), 1u) << *out;
    ASSERT_EQ(origin.size(), 1u) << *out;
    ASSERT_EQ(origin[0].size(), 2u) << *out;
    const double step = test::smallest_step(*out, "STEP"), job_step = test::smallest_step(*out, "JOBSTEP");
    ASSERT_GT(step, 0.0) << *out;
    ASSERT_GT(job_step, 0.0) << *out;
    const double tol = test::kPeakStepFraction * step, job_tol = test::kPeakStepFraction * job_step;
    const test::PeakDistances maps = test::peak_distances(test::tagged_lines(*out, "PEAK"), tol);
    const test::PeakDistances listed = test::peak_distances(test::tagged_lines(*out, "LISTED"), job_tol);
    const auto dims = [](const std::vector<std::string>& g) { return g.size() == 3 ? g[0] + "x" + g[1] + "x" + g[2] : "?"; };
    const std::string on_cctbx = std::to_string(maps.within) + " of " + std::to_string(maps.count);
    const std::string job_on_cctbx = std::to_string(listed.within) + " of " + std::to_string(listed.count);
    std::printf("%-12s %-6s %6zu %10s %6s %6s %6.3f %6.3f %-9s %10s %6.3f %6.3f %-9s %.3f %.3f\n", s.folder, s.kind,
                f.items.size(), dims(grid[0]).c_str(), origin[0][0] == "1" ? "origin" : "off",
                origin[0][1] == "1" ? "origin" : "off", step, tol, on_cctbx.c_str(), dims(job_grid[0]).c_str(),
                job_step, job_tol, job_on_cctbx.c_str(), maps.largest, listed.largest);
    EXPECT_EQ(origin[0][0], "1");
    EXPECT_EQ(origin[0][1], "1");
    EXPECT_EQ(maps.count, kPattersonPeaks);
    EXPECT_GE(maps.within, 8) << *out;
    EXPECT_EQ(listed.count, kPattersonPeaks);
    EXPECT_GE(listed.within, 6) << *out;
}

INSTANTIATE_TEST_SUITE_P(Structures, PattersonRunEndToEnd, testing::ValuesIn(kPattersonStructures), structure_name);

// Option 3 (the mixed coefficients of WFOUR) with the structure factors of the published model:
// the map of its coefficients, synthesised by cctbx, has its highest peaks (cctbx's peak search,
// interpolated between grid points, one peak per symmetry-independent site) on the published
// atoms, within kPeakStepFraction of the map's smallest grid step. The peaks compared are the top
// 20, or as many as the sites of occupancy 0.5 or more where there are fewer (the minor parts of
// a disorder make no peaks of their own); at least nine in ten of them must stand on an atom.
// Every shared structure.
constexpr Structure kFourierStructures[] = {
    {"cod2240189-r-3c", "COD224", "R-3c"},
    {"gaal-p21c", "GAAL", "P21/c"},
    {"ntd51a-p21c", "NTD51", "P21/c"},
    {"ntd106c-p-1", "NTD106", "P-1"},
    {"p31c", "P31C", "P31c"},
    {"i-43d", "I43D", "I-43d"},
    {"ccdc1979688-p21212", "CCDC", "P21212"},
};

constexpr int kFourierPeaks = 20;

class FourierCoefficientsEndToEnd : public testing::TestWithParam<Structure> {
protected:
    static void SetUpTestSuite() {
        std::printf("%-20s %-7s %6s %6s %6s %12s %6s %6s %s\n", "structure", "group", "PSQ", "R", "items", "grid",
                    "step", "tol", "top peaks on a published non-H site, largest distances (A)");
    }
};

TEST_P(FourierCoefficientsEndToEnd, PublishedModelPeaksLieOnAtoms) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path check = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/fourier_crosscheck.py";
    test::TempWorkDir dir;
    ASSERT_TRUE(model_files(data / s.folder, s.code));
    // the structure-factor job loads the data, the model and its tables in this process
    reset_process_state();
    Units::instance().reset();
    {
        test::ScriptedConsole console("Y\nY\nN\n");
        test::write_file("qmjob", std::string(s.code) + " FCALC\n");
        ASSERT_EQ(run_program(&TORMEX), 0);
    }
    // the listings of the pass that follows
    Units::instance().open_scratch(7, Form::Formatted);
    Units::instance().open_scratch(8, Form::Formatted);
    Units::instance().open_scratch(9, Form::Formatted);
    Units::instance().open_scratch(24, Form::Formatted);
    // the structure factors of the model as the pass of the run leaves them, one per stored
    // reflection
    QmmainRun run;
    run.fc_column.start();
    for (const StoredReflection& r : stored_reflections()) {
        r.load_index(FCALCA);
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        run.fc_column.append(FCALCA.FP, FCALCA.PHIP);
    }
    SYSTA.kstat(StatusWord::KEYD) = 3;
    SYSTA.kstat(StatusWord::KEYDS) = 0;
    const int status = run_program([&run] {
        open_coefficient_pass();
        DICALC(run);
        FILCLO(SYSTA.IFILE(unit::kBinfft), Disposition::Keep);
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SYSTA.kstat(StatusWord::IMAP), 3);
    EXPECT_FALSE(test::file_exists("binfc"));  // none is left behind by the pass
    const float psq = XDATX.PSQ, r = XDATX.R1X;
    const int32_t accepted = difft_state.NNNN(3);
    reset_process_state();
    Units::instance().reset();
    const auto out =
        test::run_python_reference(check, {(data / s.folder).string(), "binfft", std::to_string(kFourierPeaks)});
    if (!out) return;
    const std::vector<std::vector<std::string>> grid = test::tagged_lines(*out, "GRID"),
                                                sites = test::tagged_lines(*out, "SITES");
    ASSERT_EQ(grid.size(), 1u) << *out;
    ASSERT_EQ(grid[0].size(), 3u) << *out;
    ASSERT_EQ(sites.size(), 1u) << *out;
    ASSERT_EQ(sites[0].size(), 2u) << *out;
    const double step = test::smallest_step(*out, "STEP");
    ASSERT_GT(step, 0.0) << *out;
    const double tol = test::kPeakStepFraction * step;
    std::vector<std::vector<std::string>> peaks = test::tagged_lines(*out, "PEAK");
    ASSERT_EQ(peaks.size(), static_cast<std::size_t>(kFourierPeaks)) << *out;
    const int compared = std::min(kFourierPeaks, std::stoi(sites[0][1]));
    peaks.resize(static_cast<std::size_t>(compared));
    const test::PeakDistances d = test::peak_distances(peaks, tol);
    const std::string dims = grid[0][0] + "x" + grid[0][1] + "x" + grid[0][2];
    std::printf("%s", out->c_str());
    std::printf("%-20s %-7s %6.3f %6.3f %6d %12s %6.3f %6.3f %d of the top %d (%s sites), %.3f on a site, %.3f of all\n",
                s.folder, s.kind, psq, r, accepted, dims.c_str(), step, tol, d.within, d.count, sites[0][0].c_str(),
                d.largest_within, d.largest);
    EXPECT_GE(compared, 6);
    EXPECT_GE(d.within, compared - compared / 10) << *out;
}

INSTANTIATE_TEST_SUITE_P(Structures, FourierCoefficientsEndToEnd, testing::ValuesIn(kFourierStructures),
                         structure_name);

}  // namespace
}  // namespace tormex::coefficient_run_test
