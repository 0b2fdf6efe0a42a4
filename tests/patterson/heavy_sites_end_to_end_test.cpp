// The candidate list of HOLVA on real structures: the heavy-atom job from the job record, as the
// command `tormex CODE HOLVA 5` runs it (sharpened Patterson coefficients, the Fourier program's
// map and peak list, then HOLVA, the job ending after it), in this process, so that
// the symmetry-map peaks the run leaves in HOLVA's tables can be read. For every published site of
// the elements the run calls heavy: the rank of the first peak within 0.5 A of it (after a
// permitted origin shift, a symmetry operation, the inversion and a free shift along a polar axis)
// and that peak's distance, printed as a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "fourier/map_test_support.hpp"
#include "kernel/program_entry.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/process_state.hpp"
#include "runtime/units.hpp"
#include "holva_job_support.hpp"
#include "symmetry_map_test_support.hpp"
#include "test_support.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;

namespace tormex::heavy_sites_end_to_end_test {

namespace {

// The ranks found: Ga 1 and Al 90 of 182 peaks (gaal-p21c); Si 1 of 181 (ntd51a-p21c); Cl and P 2
// to 4 of 37 (p31c, where the free shift along c lets a Cl and a P site that differ mainly in z
// meet the same peak); Ni 1, Cl 2 and 4, P 8 of 9 (i-43d); Fe 2, Cl 3 of 3 (cod2240189-r-3c).

constexpr double kMatchDistance = 0.5;  // Angstrom

struct Structure {
    const char* folder;
    const char* code;
    // Every site of the heaviest element within 0.5 A of one of the first `heaviest` peaks, every
    // heavy site within 0.5 A of one of the first `all` peaks.
    int heaviest;
    int all;
};

void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

using test::holva::Site;

class HeavySitesEndToEnd : public testing::TestWithParam<Structure> {};

TEST_P(HeavySitesEndToEnd, SymmetryMapPeaksOnThePublishedHeavySites) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const std::vector<Site> sites = test::holva::published_sites(data / s.folder);
    if (sites.empty()) return;

    test::TempWorkDir dir;
    // the job, made once for the tests of this structure (set_search_end_to_end_test.cpp)
    const test::holva::SharedHolvaJob& run = test::holva::shared_holva_job(data / s.folder, s.code);
    if (run.skipped) return;
    TORMEX_TAKE_SHARED_RUN(run);
    CRYSA = run.crystal;  // the job's symmetry and metric, which the distances below use
    const test::holva::HolvaJob& job = run.job;
    const int status = job.status;
    const std::string& out = job.console;
    // the symmetry map and its peaks, then the set search and its sets
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find(" Number of ATOM sets output:"), std::string::npos) << out;
    EXPECT_NE(out.find(" Calculate symmetry map"), std::string::npos) << out;
    EXPECT_NE(out.find(" ---------------------- and interpret its peaks"), std::string::npos) << out;
    EXPECT_NE(test::file_bytes("lis2").find(" Subroutine HAMAWT = symmetry of symmetry map:"), std::string::npos);

    ASSERT_NE(run.work, nullptr);
    const HolvaWork& work = *run.work;
    const HolvaTables& T = work.tables;
    const PatdatRecord& PATDAT = work.PATDAT;
    const ElemaRecord& ELEMA = work.ELEMA;
    ASSERT_GT(T.NOP, 0) << out;
    ASSERT_LE(T.NOP, MXPEAK);
    const ConstSearchPeaks peaks(T.XP);
    for (int n = 2; n <= T.NOP; ++n) EXPECT_LE(peaks.height(n), peaks.height(n - 1)) << "peak " << n << ": highest first";
    for (int n = 1; n <= T.NOP; ++n) EXPECT_GE(peaks.height(n), PATDAT.PLIM) << "peak " << n << " reaches the level";

    std::vector<std::string> heavy;
    for (int t = 1; t <= ELEMA.LTHEAV; ++t) heavy.push_back(work.ELEMB.ACELTY(t).trimmed());
    std::string table = "\n structure         element site      rank  distance  height   (" + std::to_string(T.NOP) +
                        " peaks, level " + std::to_string(PATDAT.PLIM) + ")\n";
    int worst_rank = 0, worst_heaviest = 0, unmatched = 0, rows = 0;
    for (const Site& site : sites) {
        if (std::find(heavy.begin(), heavy.end(), site.element) == heavy.end()) continue;
        ++rows;
        int rank = 0;
        double dist = 0.0, nearest = std::numeric_limits<double>::infinity();
        int nearest_rank = 0;
        for (int n = 1; n <= T.NOP; ++n) {
            const float p[3] = {T.XP(1, n), T.XP(2, n), T.XP(3, n)};
            const double d = test::holva::distance_to_equivalent_site(p, site.x.data(), work.ORIGNS);
            if (d < nearest) {
                nearest = d;
                nearest_rank = n;
            }
            if (rank == 0 && d <= kMatchDistance) {
                rank = n;
                dist = d;
            }
        }
        char row[200];
        if (rank > 0) {
            std::snprintf(row, sizeof row, " %-17s %-7s %-9s %4d  %8.3f  %6.1f\n", s.folder, site.element.c_str(),
                          site.label.c_str(), rank, dist, peaks.height(rank));
            worst_rank = std::max(worst_rank, rank);
            if (site.element == heavy.front()) worst_heaviest = std::max(worst_heaviest, rank);
        } else {
            std::snprintf(row, sizeof row, " %-17s %-7s %-9s    -  (nearest peak %d at %.3f A)\n", s.folder,
                          site.element.c_str(), site.label.c_str(), nearest_rank, nearest);
            ++unmatched;
        }
        table += row;
    }
    std::printf("%s\n", table.c_str());
    ASSERT_GT(rows, 0) << "no published site of a heavy element " << testing::PrintToString(heavy);
    EXPECT_EQ(unmatched, 0) << table;
    EXPECT_GE(worst_heaviest, 1) << "a site of the heaviest element " << heavy.front() << "\n" << table;
    EXPECT_LE(worst_heaviest, s.heaviest) << table;
    EXPECT_LE(worst_rank, s.all) << table;
    reset_process_state();
    Units::instance().reset();
}

std::string structure_name(const testing::TestParamInfo<Structure>& info) { return test::case_name(info.param.folder); }

// One job per structure, judged here and by the set search's test.
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_gaal_p21c, HeavySitesEndToEnd, testing::Values(Structure{"gaal-p21c", "GAAL", 1, 100}),
                         structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_ntd51a_p21c, HeavySitesEndToEnd,
                         testing::Values(Structure{"ntd51a-p21c", "NTD51A", 1, 1}), structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_p31c, HeavySitesEndToEnd, testing::Values(Structure{"p31c", "P31C", 4, 4}),
                         structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_i_43d, HeavySitesEndToEnd, testing::Values(Structure{"i-43d", "I43D", 1, 8}),
                         structure_name);
INSTANTIATE_TEST_SUITE_P(SharedRun_holva_cod2240189_r_3c, HeavySitesEndToEnd,
                         testing::Values(Structure{"cod2240189-r-3c", "RM3C", 2, 3}), structure_name);

}  // namespace
}  // namespace tormex::heavy_sites_end_to_end_test
