// The significance step: the rotation map read back into significances, the cut that starts by
// the run and the scan and rises with the best row, the point list and its compaction, the map
// printed row by row, and the rotation map as the scan itself writes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/rotation_scan.hpp"
#include "orientation/significance.hpp"
#include "runtime/fortran_edit.hpp"
#include "orientation/patterson_store_support.hpp"

namespace tormex::significance_test {
namespace {

using namespace test::orient;
using Lines = std::vector<std::string>;

// One set of the rotation map: its header values and, per (A, B) row, the values of each
// function (function-major, as the scan writes them).
struct MapSet {
    int32_t IPAR = 1;
    int32_t MMM = 1;
    float AI = 10.0f, AD = 5.0f;
    int32_t NA = 1;
    float BI = 20.0f, BD = 10.0f;
    int32_t NB = 1;
    float CI = 0.0f, CD = 30.0f;
    int32_t NC = 3;
    std::vector<std::vector<int32_t>> rows;  // NA x NB rows of MMM x NC values
};

// The run of the test, made afresh with the process state, for the checks that follow a step.
std::unique_ptr<OrientRun>& map_run_object() {
    static std::unique_ptr<OrientRun> run;
    return run;
}

// A fresh run whose rotation map holds `sets`; the scan's statistics: every function of mean 1000
// and spread 100, so that the value 1000 + s has the significance s (for 0 <= s < 1000).
void map_run(const std::vector<MapSet>& sets, int32_t NRUN, int32_t MPARIN, int32_t NPOINT) {
    fresh_run();
    map_run_object() = std::make_unique<OrientRun>();
    OrientRun& run = *map_run_object();
    for (const MapSet& s : sets) {
        RotationMapSet& m = run.map.sets.emplace_back();
        m.IPAR = s.IPAR;
        m.MM = {1, 2, 3};
        m.MMM = s.MMM;
        m.AI = s.AI, m.AD = s.AD, m.NA = s.NA;
        m.BI = s.BI, m.BD = s.BD, m.NB = s.NB;
        m.CI = s.CI, m.CD = s.CD, m.NC = s.NC;
        for (const std::vector<int32_t>& values : s.rows) m.values.insert(m.values.end(), values.begin(), values.end());
    }
    ScandaRecord& sc = run.SCANDA;
    sc.MPAR = static_cast<int32_t>(sets.size());
    sc.MPARIN = MPARIN;
    sc.NPOINT = NPOINT;
    for (int32_t j = 1; j <= 3; ++j) {
        sc.AAA(j) = 1000.0f;
        sc.SSS(j) = 100.0f;
    }
    run.NRUN = NRUN;
}

// The values 1000 + s of significances s.
std::vector<int32_t> values_of(const std::vector<int32_t>& sig) {
    std::vector<int32_t> v;
    for (int32_t s : sig) v.push_back(1000 + s);
    return v;
}

bool has_line(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines from the one equal to `first` on, `n` of them (empty when `first` is missing).
Lines lines_from(const Lines& lines, const std::string& first, std::size_t n) {
    const auto it = std::find(lines.begin(), lines.end(), first);
    if (it == lines.end()) return {};
    const std::size_t at = static_cast<std::size_t>(it - lines.begin());
    return Lines(it, lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + n)));
}

std::vector<int32_t> list_sig() {
    const PointListRecord& p = map_run_object()->points;
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= p.NPKS; ++i) v.push_back(p.ISIG(i));
    return v;
}

TEST(MapSignificance, HundredthsOfASpreadAboveTheMeanTruncated) {
    struct Case {
        int32_t V;
        float AAA, SSS;
        int32_t want;
    };
    for (const Case& c : {Case{1100, 1000.0f, 50.0f, 200},  // 200.2 truncated
                          Case{1000, 1000.0f, 50.0f, 0}, Case{900, 1000.0f, 50.0f, 0},
                          Case{1050, 1000.0f, 50.0f, 100},  // 100.1
                          Case{1001, 1000.0f, 1.0f, 100}, Case{7, 0.0f, 1.0f, 700},
                          Case{0, 2.5f, 1.0f, 0}}) {
        EXPECT_EQ(map_significance(c.V, c.AAA, c.SSS), c.want) << c.V << " " << c.AAA << " " << c.SSS;
    }
}

// The starting cut by run, origin of the sets and size of the scan: the block of lines of the
// first run, and the cut as the rows of significances 30, 46 and 90 meet it (a row raises the cut
// to half its best, 45: a start of 0 keeps 46 and 90, a start of 49 keeps 90, 200 nothing).
TEST(MapSignificance, StartingCutOfTheRun) {
    struct Case {
        int32_t NRUN, MPARIN, NPOINT;
        const char* sigout;  // "" = no block of lines
        const char* isigmin;
        int32_t kept, final_cut;
    };
    for (const Case& c : {Case{1, 0, 20000, "  2.00", "   200", 0, 200}, Case{1, 0, 980, "  0.49", "    49", 1, 49},
                          Case{1, 3, 980, "  0.49", "    49", 1, 49}, Case{1, 3, 20000, "  0.00", "     0", 2, 45},
                          Case{1, 0, 1000, "  2.00", "   200", 0, 200}, Case{2, 0, 20000, "", "", 2, 45},
                          Case{3, 0, 500, "", "", 2, 45}}) {
        test::TempWorkDir dir;
        MapSet s;
        s.rows = {values_of({30, 46, 90})};
        map_run({s}, c.NRUN, c.MPARIN, c.NPOINT);
        MAPSIG(false, *map_run_object());
        const Lines lis2 = lis2_lines();
        const std::string where = "run " + std::to_string(c.NRUN) + " MPARIN " + std::to_string(c.MPARIN) +
                                  " NPOINT " + std::to_string(c.NPOINT);
        if (*c.sigout != '\0') {
            EXPECT_EQ(lines_from(lis2, " Output ABC points:", 5),
                      (Lines{" Output ABC points:", " Function values of the minimun function are output",
                             std::string(" if SIGOUT (= function value / sigma)  is at least:") + c.sigout,
                             " ISIG (= 100 * SIGOUT) is used as a figure of merit",
                             std::string(" The minimum value (=ISIGmin) for the first run is:") + c.isigmin}))
                << where;
        } else {
            EXPECT_FALSE(has_line(lis2, " Output ABC points:")) << where;
        }
        EXPECT_EQ(map_run_object()->points.NPKS, c.kept) << where;
        EXPECT_EQ(map_run_object()->points.IMIN, c.final_cut) << where;
        EXPECT_TRUE(has_line(lis2, " Nr of ABC min-fun points selected:" + edit_I(c.kept, 4) + " (out of" +
                                       edit_I(c.NPOINT, 5) + " points)"))
            << where;
        EXPECT_EQ(map_run_object()->SCANDA.MPAR, 0);
    }
}

// A cut of 200 and a row whose best first function, 600, is the best so far: the cut becomes 300
// before the row's points are taken (its 250 is not kept) while the 250 and 210 of the row before
// stay; a row whose first function stays below the cut is neither printed nor kept, however high
// its second function. The map printed row by row.
TEST(MapSignificance, CutRisesWithTheBestRow) {
    test::TempWorkDir dir;
    MapSet s;
    s.MMM = 2;
    s.NB = 3;
    auto row = [](std::vector<int32_t> f1, std::vector<int32_t> f2) {
        std::vector<int32_t> v = values_of(f1);
        for (int32_t x : values_of(f2)) v.push_back(x);
        return v;
    };
    s.rows = {row({250, 210, 100}, {5, -50, 40}), row({600, 250, 310}, {700, 0, 10}), row({100, 0, 0}, {900, 900, 900})};
    map_run({s}, 1, 0, 20000);
    map_run_object()->SCANDA.IPRSIG = 8;
    MAPSIG(false, *map_run_object());
    const PointListRecord& p = map_run_object()->points;
    ASSERT_EQ(p.NPKS, 4);
    EXPECT_EQ(list_sig(), (std::vector<int32_t>{250, 210, 600, 310}));
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(p.NPIK(i), 1);
        EXPECT_EQ(p.APIK(i), 10.0f);
        EXPECT_EQ(p.ISIG3(i, 1), p.ISIG(i));
    }
    EXPECT_EQ((std::vector<float>{p.BPIK(1), p.BPIK(2), p.BPIK(3), p.BPIK(4)}), (std::vector<float>{20, 20, 30, 30}));
    EXPECT_EQ((std::vector<float>{p.CPIK(1), p.CPIK(2), p.CPIK(3), p.CPIK(4)}), (std::vector<float>{0, 30, 0, 60}));
    EXPECT_EQ((std::vector<int32_t>{p.ISIG3(1, 2), p.ISIG3(2, 2), p.ISIG3(3, 2), p.ISIG3(4, 2)}),
              (std::vector<int32_t>{5, 0, 700, 10}));
    EXPECT_EQ(p.IMIN, 300);
    EXPECT_EQ(p.MMM3, 2);
    // the row buffer holds the significances of the last row read
    EXPECT_EQ((std::vector<int32_t>{map_run_object()->SCANDA.LMINC(1, 1), map_run_object()->SCANDA.LMINC(3, 1), map_run_object()->SCANDA.LMINC(1, 2), map_run_object()->SCANDA.LMINC(3, 2)}),
              (std::vector<int32_t>{100, 0, 900, 900}));

    const Lines lis2 = lis2_lines();
    EXPECT_TRUE(has_line(lis2, " Write MAPSIG min fun to printer LIS2"));
    EXPECT_TRUE(has_line(lis2, " Printing of min fun maps (skip insignificant lines)"));
    EXPECT_TRUE(has_line(lis2, " MAPSIG MIN. FUNCTIONS  cycle 1"));
    EXPECT_EQ(lines_from(lis2, " Parameter set no.   1", 6),
              (Lines{" Parameter set no.   1", "   A     B   MIN(M)  MAX    C=   0.  30.  60.",
                     "  10.0  20.0     1   250        250  210  100", "  10.0  20.0     2   250          5    0   40",
                     "  10.0  30.0     1   600        600  250  310", "  10.0  30.0     2   600        700    0   10"}));
    for (const std::string& l : lis2) EXPECT_NE(l.rfind("  10.0  40.0", 0), 0u) << "row under the cut printed";
    EXPECT_TRUE(has_line(lis2, " Nr of ABC min-fun points selected:   4 (out of20000 points)"));
}

// Long rows print 19 values to a line, the rest behind 30 blanks; the extended print adds the
// table of the scan sets; a set whose number is not its place is named and used as read.
TEST(MapSignificance, PrintedMapsAndSetNumbers) {
    test::TempWorkDir dir;
    MapSet first;
    first.CD = 10.0f;
    first.NC = 21;
    std::vector<int32_t> sig(21, 300);
    sig[20] = 301;
    first.rows = {values_of(sig)};
    MapSet second;
    second.IPAR = 3;
    second.rows = {values_of({400, 100, 0})};
    map_run({first, second}, 2, 0, 24);
    map_run_object()->SCANDA.IPRSIG = 8;
    MAPSIG(true, *map_run_object());
    const PointListRecord& p = map_run_object()->points;
    ASSERT_EQ(p.NPKS, 22);
    EXPECT_EQ(p.NPIK(21), 1);
    EXPECT_EQ(p.CPIK(21), 200.0f);
    EXPECT_EQ(p.NPIK(22), 3) << "a point carries the set number read";
    EXPECT_EQ(p.ISIG(22), 400);

    const Lines lis2 = lis2_lines();
    EXPECT_FALSE(has_line(lis2, " Output ABC points:"));
    EXPECT_EQ(lines_from(lis2, " Scan parameters", 4),
              (Lines{" Scan parameters", " Set No.    Ainit  Aincr     N     Binit  Bincr     N     Cinit  Cincr     N", "",
                     "    1       10.00   5.00     1     20.00  10.00     1      0.00  10.00    21"}));
    EXPECT_TRUE(has_line(lis2, "    3       10.00   5.00     1     20.00  10.00     1      0.00  30.00     3"));
    std::string labels = "   A     B   MIN(M)  MAX    C=", values = "  10.0  20.0     1   301      ";
    for (int k = 0; k < 19; ++k) {
        labels += edit_F(10.0 * k, 5, 0);
        values += "  300";
    }
    EXPECT_EQ(lines_from(lis2, labels, 2), (Lines{labels, std::string(30, ' ') + " 190. 200."}));
    EXPECT_EQ(lines_from(lis2, values, 2), (Lines{values, std::string(30, ' ') + "  300  301"}));
}

// The list is compacted when a row leaves 1169 points or more: first with the cut the rows have
// raised since the points were kept, then with the cut raised by a tenth each time, and by one at
// least, so that a cut of 9 or less grows too, but never above the highest significance: a flat
// map (the refinement cycle of a small ring, whose points lie within a tenth of each other) keeps
// its highest points, and a map of equal points its first 1168, where a cut raised past them all
// would empty the list and end the search with no orientation.
TEST(MapSignificance, CompactionOfTheList) {
    struct Case {
        const char* what;
        std::vector<std::vector<int32_t>> rows;  // significances of the first function, 65 a row
        int32_t kept, final_cut;
        int32_t first_sig;
    };
    std::vector<int32_t> ramp, flat100(65, 100), last(65, 120), eights(65, 8), flat300;
    for (int k = 1; k <= 65; ++k) ramp.push_back(40 + k);
    // 300 to 308, seven points of 308 a row
    for (int k = 0; k < 65; ++k) flat300.push_back(300 + k % 9);
    last[0] = 220;
    std::vector<std::vector<int32_t>> rows_a(22, ramp), rows_b(17, flat100), rows_c(18, eights), rows_d(18, flat300);
    rows_b.push_back(last);
    for (const Case& c :
         {Case{"cut raised once by a tenth (52 -> 57)", rows_a, 22 * 49, 57, 57},
          Case{"the rows' own cut suffices", rows_b, 65, 110, 220},
          Case{"a small cut grows by one up to the highest (4 -> 8); equal points: the first 1168", rows_c, 1168, 8, 8},
          Case{"a flat map: the cut stops at the highest (154 -> 295 -> 308)", rows_d, 18 * 7, 308, 308}}) {
        test::TempWorkDir dir;
        MapSet s;
        s.CD = 5.0f;
        s.NC = 65;
        s.NB = static_cast<int32_t>(c.rows.size());
        for (const std::vector<int32_t>& r : c.rows) s.rows.push_back(values_of(r));
        map_run({s}, 2, 0, 65 * s.NB);
        MAPSIG(false, *map_run_object());
        const PointListRecord& p = map_run_object()->points;
        EXPECT_EQ(p.NPKS, c.kept) << c.what;
        EXPECT_EQ(p.IMIN, c.final_cut) << c.what;
        if (p.NPKS == 0) continue;
        EXPECT_EQ(p.ISIG(1), c.first_sig) << c.what;
        for (int32_t i = 1; i <= p.NPKS; ++i) {
            ASSERT_GE(p.ISIG(i), p.IMIN) << c.what;
            ASSERT_EQ(p.ISIG3(i, 1), p.ISIG(i)) << c.what;
        }
    }
    // the survivors keep their order and angles: the first is the 17th C of the first row, the
    // 50th the 17th C of the second row
    {
        test::TempWorkDir dir;
        MapSet s;
        s.CD = 5.0f;
        s.NC = 65;
        s.NB = 22;
        for (int r = 0; r < 22; ++r) s.rows.push_back(values_of(ramp));
        map_run({s}, 2, 0, 1430);
        MAPSIG(false, *map_run_object());
        const PointListRecord& p = map_run_object()->points;
        EXPECT_EQ((std::vector<float>{p.BPIK(1), p.CPIK(1), p.BPIK(50), p.CPIK(50), p.CPIK(49)}),
                  (std::vector<float>{20.0f, 80.0f, 30.0f, 80.0f, 320.0f}));
        EXPECT_TRUE(has_line(lis2_lines(), " Nr of ABC min-fun points selected:1078 (out of 1430 points)"));
    }
}

// An empty set table reads nothing; a table that lists more sets than the map holds reads the
// sets the map holds.
TEST(MapSignificance, ShortMaps) {
    {
        test::TempWorkDir dir;
        MapSet s;
        s.rows = {values_of({300, 0, 0})};
        map_run({s}, 2, 0, 3);
        map_run_object()->SCANDA.MPAR = 0;
        MAPSIG(false, *map_run_object());
        EXPECT_EQ(map_run_object()->points.NPKS, 0);
        EXPECT_EQ(map_run_object()->SCANDA.MPAR, 0);
        EXPECT_TRUE(has_line(lis2_lines(), " Nr of ABC min-fun points selected:   0 (out of    3 points)"));
    }
    {
        test::TempWorkDir dir;
        MapSet s;
        s.rows = {values_of({300, 0, 0})};
        map_run({s}, 2, 0, 3);
        map_run_object()->SCANDA.MPAR = 2;
        MAPSIG(false, *map_run_object());
        EXPECT_EQ(map_run_object()->points.NPKS, 1);
        EXPECT_EQ(map_run_object()->SCANDA.MPAR, 0);
    }
}

// The rotation map as the scan writes it: every point of the list lies on the set's grid, with the
// significance of the first function's value there, and the best value of the map is a point.
TEST(MapSignificance, ReadsTheMapTheScanWrites) {
    test::TempWorkDir dir;
    fresh_run();
    map_run_object() = std::make_unique<OrientRun>();
    OrientRun& run = *map_run_object();
    crystal(9.0f, 10.0f, 11.0f);
    CRYSA.FRAC2C = {};
    CRYSA.CART2F = {};
    const float cell[3] = {9.0f, 10.0f, 11.0f};
    for (int k = 1; k <= 3; ++k) {
        CRYSA.FRAC2C(k, k) = cell[k - 1];
        CRYSA.CART2F(k, k) = 1.0f / cell[k - 1];
    }
    constexpr int kN = 24;
    map_file(kN, kN, kN, [](int ix, int iy, int iz) {
        const double t = 2.0 * M_PI / kN;
        return static_cast<float>(400.0 * std::cos(t * ix) * std::cos(t * iy) + 300.0 * std::cos(2.0 * t * iz));
    }, 1);
    load_patterson_store(store_inputs(), run.store);
    run.crystal.cell = crystal_cell_frame();
    run.ITPL = 8;
    VecdatRecord& v = run.VECDAT;
    const float vec[3][4] = {{1.39f, 0.0f, 0.0f, 36.0f}, {0.7f, 1.2f, 0.0f, 36.0f}, {2.1f, -1.2f, 0.4f, 72.0f}};
    v.NVECB = 3;
    for (int i = 1; i <= 3; ++i) {
        v.VECTB(i).xyz = {vec[i - 1][0], vec[i - 1][1], vec[i - 1][2]};
        v.VECTB(i).weight = vec[i - 1][3];
    }
    ScandaRecord& s = run.SCANDA;
    s.MMM = 2;
    s.MM(1) = 1;
    s.MM(2) = 2;
    const int NA = 3, NB = 4, NC = 5;
    s.PAR1(SetAngle::A, 1) = 10.0f, s.PAR2(SetAngle::A, 1) = 30.0f, s.NPAR(SetAngle::A, 1) = NA;
    s.PAR1(SetAngle::B, 1) = 20.0f, s.PAR2(SetAngle::B, 1) = 25.0f, s.NPAR(SetAngle::B, 1) = NB;
    s.PAR1(SetAngle::C, 1) = 5.0f, s.PAR2(SetAngle::C, 1) = 40.0f, s.NPAR(SetAngle::C, 1) = NC;
    s.MPAR = 1;
    ORV(run.scan_inputs(), run, 1);
    for (int32_t j = 1; j <= 2; ++j) {
        s.AAA(j) /= static_cast<float>(s.NPOINT);
        s.SSS(j) = std::max(1.0f, std::sqrt(s.SSS(j) / static_cast<float>(s.NPOINT) - s.AAA(j) * s.AAA(j)));
    }
    run.NRUN = 2;
    MAPSIG(false, run);

    // the first function's values by (A, B, C) index, row by row of the map the scan kept
    ASSERT_EQ(run.map.sets.size(), 1u);
    const RotationMapSet& set = run.map.sets[0];
    ASSERT_EQ(set.values.size(), static_cast<std::size_t>(NA * NB * 2 * NC));
    std::vector<int32_t> f1;
    for (int32_t row = 1; row <= NA * NB; ++row)
        for (int32_t k = 1; k <= NC; ++k) f1.push_back(set.value(row, 1, k));
    const PointListRecord& p = run.points;
    ASSERT_GE(p.NPKS, 1);
    const int best = static_cast<int>(std::max_element(f1.begin(), f1.end()) - f1.begin());
    bool best_found = false;
    for (int32_t i = 1; i <= p.NPKS; ++i) {
        const int ia = static_cast<int>(std::lround((p.APIK(i) - 10.0f) / 30.0f));
        const int ib = static_cast<int>(std::lround((p.BPIK(i) - 20.0f) / 25.0f));
        const int ic = static_cast<int>(std::lround((p.CPIK(i) - 5.0f) / 40.0f));
        ASSERT_TRUE(ia >= 0 && ia < NA && ib >= 0 && ib < NB && ic >= 0 && ic < NC) << i;
        EXPECT_NEAR(p.APIK(i), 10.0f + 30.0f * ia, 1e-4f);
        EXPECT_NEAR(p.CPIK(i), 5.0f + 40.0f * ic, 1e-4f);
        const int at = (ia * NB + ib) * NC + ic;
        EXPECT_EQ(p.ISIG(i), map_significance(f1[static_cast<std::size_t>(at)], s.AAA(1), s.SSS(1))) << i;
        if (at == best) best_found = true;
    }
    EXPECT_TRUE(best_found);
}

}  // namespace
}  // namespace tormex::significance_test
