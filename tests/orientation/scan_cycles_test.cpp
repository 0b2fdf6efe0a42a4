// The scan cycles of a search model: the M values and length limits of each cycle, the nine
// default scan sets, and whole cycles on a stored map: the vectors and read-out of every cycle,
// the statistics against the rotation map's own values, the points counted before the scan and
// reported after it, the routing of the lines, and the stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "orientation/orientation_program.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/patterson_store_support.hpp"
#include "orientation/scan_cycles.hpp"

namespace tormex::scan_cycles_test {
namespace {

using namespace test::orient;
using Lines = std::vector<std::string>;

bool has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
long count_line(const Lines& lines, const std::string& line) { return std::count(lines.begin(), lines.end(), line); }
// The run of the test, made afresh with the process state, for the checks that follow a step.
std::unique_ptr<OrientRun>& cycle_run() {
    static std::unique_ptr<OrientRun> run;
    return run;
}

bool holds(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

std::vector<int32_t> used(const FArray<int32_t, 3>& MM, int32_t MMM) {
    std::vector<int32_t> v;
    for (int32_t j = 1; j <= MMM; ++j) v.push_back(MM(j));
    return v;
}

TEST(ScanCycles, DefaultMValues) {
    struct Case {
        int32_t NVECB;
        std::vector<int32_t> M;
    };
    const Case cases[] = {{1, {1}},       {2, {1, 2}},    {3, {1, 2}},    {4, {2, 3}},
                          {5, {2, 3, 4}}, {10, {3, 5, 6}}, {16, {5, 7, 9}}, {20, {6, 8, 11}}};
    const FArray<int32_t, 3> none3;
    const FArray<int32_t, 4> none4;
    for (const Case& c : cases) {
        for (int32_t NRUN = 1; NRUN <= 4; ++NRUN) {
            float FACM = 1.0f;
            FArray<int32_t, 3> MM = cycle_m_values(NRUN, c.NVECB, 0, none3, none4, -1.0f, FACM);
            int32_t lowered = 0;
            const int32_t MMM = count_m_values(MM, c.NVECB, lowered);
            EXPECT_EQ(used(MM, MMM), c.M) << c.NVECB << " vectors, cycle " << NRUN;
            EXPECT_EQ(lowered, 0);
        }
    }
}

// The MIN keyword: integers (following the vector count from cycle 2 on, capped on cycle 2),
// four integers (one per cycle), a fraction (truncated).
TEST(ScanCycles, MValuesOfTheMinKeyword) {
    struct Cycle {
        int32_t NRUN, NVECB;
        std::vector<int32_t> M;
        int32_t lowered;
    };
    struct Case {
        const char* what;
        int32_t MININ;
        FArray<int32_t, 3> MINM;
        FArray<int32_t, 4> MIN4;
        float FVMIN;
        std::vector<Cycle> cycles;
        float FACM;  // after the cycles
    };
    const Case cases[] = {
        {"MIN 2 4 6: given, then 11 12 13 capped, then 15 17 19",
         3, {2, 4, 6}, {}, -1.0f, {{1, 10, {2, 4, 6}, 0}, {2, 20, {4, 8, 12}, 0}, {3, 30, {15, 17, 19}, 0}}, 1.2f},
        {"MIN 1 2 3: cycle 2 computes 3 4 4 and keeps the equal values",
         3, {1, 2, 3}, {}, -1.0f, {{1, 10, {1, 2, 3}, 0}, {2, 10, {2, 4, 4}, 0}}, 0.6f},
        {"MIN 30: the factor is capped at 1.8 and M lowered to the vectors", 1, {30, 0, 0}, {}, -1.0f,
         {{1, 10, {10}, 1}, {3, 10, {10}, 0}}, 1.8f},
        {"MIN 2 5: two values", 2, {2, 5, 0}, {}, -1.0f, {{1, 20, {2, 5}, 0}, {4, 20, {5, 6}, 0}}, 0.5f},
        {"MIN 2 4 4 6: one M per cycle", 0, {}, {2, 4, 4, 6}, -1.0f,
         {{1, 30, {2}, 0}, {2, 30, {4}, 0}, {3, 30, {4}, 0}, {4, 30, {6}, 0}}, 1.0f},
        {"MIN 0.25: 2.5 + 1 truncated", 0, {}, {}, 0.25f, {{1, 10, {3}, 0}, {2, 10, {3}, 0}}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float FACM = 1.0f;
        for (const Cycle& y : c.cycles) {
            FArray<int32_t, 3> MM = cycle_m_values(y.NRUN, y.NVECB, c.MININ, c.MINM, c.MIN4, c.FVMIN, FACM);
            int32_t lowered = 0;
            const int32_t MMM = count_m_values(MM, y.NVECB, lowered);
            EXPECT_EQ(used(MM, MMM), y.M) << "cycle " << y.NRUN;
            EXPECT_EQ(lowered, y.lowered) << "cycle " << y.NRUN;
        }
        EXPECT_FLOAT_EQ(FACM, c.FACM);
    }
}

TEST(ScanCycles, LengthLimitOfEachCycle) {
    struct Case {
        const char* what;
        int32_t MPARIN;
        float VMAXDE, VMAXIN;
        std::vector<float> limits;  // cycles 1 to 4
        float VMAXIN_after;
    };
    const Case cases[] = {
        {"default road, map limit 12 A", 0, 12.0f, 0.0f, {4.6f, 6.2f, 9.1f, 12.0f}, 0.0f},
        {"map limit 8 A: cycle 3 at 7.5 A", 0, 8.0f, 0.0f, {4.6f, 6.2f, 7.5f, 8.0f}, 0.0f},
        {"map limit 7 A: cycle 3 at 7 A", 0, 7.0f, 0.0f, {4.6f, 6.2f, 7.0f, 7.0f}, 0.0f},
        {"map limit 4 A", 0, 4.0f, 0.0f, {4.0f, 4.0f, 4.0f, 4.0f}, 0.0f},
        {"VMAX 20 A is lowered to the map's 12 A and stays so", 0, 12.0f, 20.0f, {4.6f, 6.2f, 9.1f, 12.0f}, 12.0f},
        {"VMAX 5.5 A", 0, 12.0f, 5.5f, {4.6f, 5.5f, 5.5f, 5.5f}, 5.5f},
        {"VMAX up to 0.1 is not given", 0, 12.0f, 0.1f, {4.6f, 6.2f, 9.1f, 12.0f}, 0.1f},
        {"scan sets given: no caps", 2, 12.0f, 0.0f, {12.0f, 12.0f, 12.0f, 12.0f}, 0.0f},
        {"scan sets given with VMAX 8 A", 2, 12.0f, 8.0f, {8.0f, 8.0f, 8.0f, 8.0f}, 8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float VMAXIN = c.VMAXIN;
        for (int32_t NRUN = 1; NRUN <= 4; ++NRUN) {
            EXPECT_FLOAT_EQ(cycle_length_limit(NRUN, c.MPARIN, c.VMAXDE, VMAXIN), c.limits[static_cast<std::size_t>(NRUN - 1)])
                << "cycle " << NRUN;
        }
        EXPECT_FLOAT_EQ(VMAXIN, c.VMAXIN_after);
    }
}

struct SetRow {
    float AI, AD;
    int32_t NA;
    float BI, BD;
    int32_t NB;
    float CI, CD;
    int32_t NC;
};

std::vector<SetRow> default_sets(int32_t KLAUE, float CMAX, int32_t NVECA) {
    fresh_run();
    cycle_run() = std::make_unique<OrientRun>();
    cycle_run()->SCANDA.CMAX = CMAX;
    cycle_run()->SCANDA.MPAR = 4;
    PARAMS(KLAUE, NVECA, cycle_run()->SCANDA);
    std::vector<SetRow> rows;
    const ScandaRecord& s = cycle_run()->SCANDA;
    for (int32_t i = 1; i <= s.MPAR; ++i) {
        rows.push_back({s.PAR1(SetAngle::A, i), s.PAR2(SetAngle::A, i), s.NPAR(SetAngle::A, i),
                        s.PAR1(SetAngle::B, i), s.PAR2(SetAngle::B, i), s.NPAR(SetAngle::B, i),
                        s.PAR1(SetAngle::C, i), s.PAR2(SetAngle::C, i), s.NPAR(SetAngle::C, i)});
    }
    return rows;
}

bool operator==(const SetRow& a, const SetRow& b) {
    return a.AI == b.AI && a.AD == b.AD && a.NA == b.NA && a.BI == b.BI && a.BD == b.BD && a.NB == b.NB && a.CI == b.CI &&
           a.CD == b.CD && a.NC == b.NC;
}

TEST(ScanCycles, DefaultScanSets) {
    test::TempWorkDir dir;
    const std::vector<SetRow> klaue2 = {
        {0, 60, 1, 0, 180, 1, 5, 10, 36},    {30, 60, 6, 9, 162, 1, 5, 10, 36},   {0, 60, 6, 16, 148, 1, 5, 10, 36},
        {30, 60, 6, 22, 136, 1, 5, 10, 36},  {15, 30, 12, 26, 128, 1, 5, 10, 36}, {0, 30, 12, 33, 114, 1, 5, 10, 36},
        {7.5, 15, 24, 40, 100, 1, 5, 10, 36}, {0, 15, 24, 50, 80, 1, 5, 10, 36},   {5, 10, 36, 60, 10, 4, 5, 10, 36}};
    EXPECT_TRUE(default_sets(2, 360.0f, 12) == klaue2);
    EXPECT_TRUE(has(lis2_lines(), " Generate scan params. for ORV"));

    struct Case {
        const char* what;
        int32_t KLAUE;
        float CMAX;
        int32_t NVECA;
        int64_t points;
        std::vector<int32_t> set_points;  // of sets 1 to 9, when given
    };
    const Case cases[] = {
        {"KLAUE 2", 2, 360.0f, 12, 8460, {36, 216, 216, 216, 432, 432, 864, 864, 5184}},
        {"KLAUE 4", 4, 360.0f, 12, 8460, {}},
        {"KLAUE 1: B and 180 - B, set 9 to 120", 1, 360.0f, 12, 15624, {}},
        {"KLAUE 3: A over 180", 3, 360.0f, 12, 4248, {}},
        {"SYMX 2: 18 C points", 2, 180.0f, 12, 4230, {}},
        {"SYMX 6: 6 C points", 2, 60.0f, 12, 1410, {}},
        {"one vector: one C point", 2, 360.0f, 1, 235, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<SetRow> rows = default_sets(c.KLAUE, c.CMAX, c.NVECA);
        ASSERT_EQ(rows.size(), 9u);
        EXPECT_EQ(scan_set_points(cycle_run()->SCANDA, 9), c.points);
        for (std::size_t i = 0; i < c.set_points.size(); ++i) {
            EXPECT_EQ(rows[i].NA * rows[i].NB * rows[i].NC, c.set_points[i]) << "set " << i + 1;
        }
    }
    // KLAUE 3: set 2 scans A = 30, 90, 150 and set 9 A = 5 to 175; KLAUE 1: set 1 B = 0 and 180,
    // set 9 B = 60 to 120; C = 5 to 175 in a C range of 180
    std::vector<SetRow> r = default_sets(3, 360.0f, 12);
    EXPECT_TRUE((r[1] == SetRow{30, 60, 3, 9, 162, 1, 5, 10, 36}));
    EXPECT_TRUE((r[8] == SetRow{5, 10, 18, 60, 10, 4, 5, 10, 36}));
    r = default_sets(1, 360.0f, 12);
    EXPECT_TRUE((r[0] == SetRow{0, 60, 1, 0, 180, 2, 5, 10, 36}));
    EXPECT_TRUE((r[8] == SetRow{5, 10, 36, 60, 10, 7, 5, 10, 36}));
    r = default_sets(2, 180.0f, 12);
    EXPECT_EQ(r[4].CI + static_cast<float>(r[4].NC - 1) * r[4].CD, 175.0f);
}

// ---- Whole cycles on a stored map -------------------------------------------------------------

constexpr int kN = 48;
constexpr float kCell = 24.0f;

float smooth(int ix, int iy, int iz) {
    const double t = 2.0 * M_PI;
    return static_cast<float>(400.0 * std::cos(t * ix / kN) * std::cos(t * iy / kN) +
                              300.0 * std::cos(2.0 * t * iz / kN) + 200.0 * std::cos(t * (ix + iz) / kN) + 150.0);
}

// Ten model vectors, by falling weight, of lengths 1.4 to 11 A.
const float kLengths[10] = {1.4f, 2.4f, 2.8f, 3.9f, 5.0f, 6.0f, 7.0f, 8.5f, 9.5f, 11.0f};

// MORV of the test's run, with the settings and the crystal data as the test left them in the
// records (the program's entry reads them so at its start).
void morv() {
    OrientRun& run = *cycle_run();
    read_process_records(run.settings, run.crystal);
    MORV(run.scan_inputs(), run);
}

// A cubic cell of 24 A with the Laue class 2/m, the stored map, ten model vectors, VMAX 12 A and
// no scan sets (unless the case sets its own), one model on the model file.
void cycle_setup(const Rho& rho = smooth) {
    fresh_run();
    cycle_run() = std::make_unique<OrientRun>();
    crystal(kCell, kCell, kCell, 2, 2);
    CRYSA.FRAC2C = {};
    CRYSA.CART2F = {};
    for (int k = 1; k <= 3; ++k) {
        CRYSA.FRAC2C(k, k) = kCell;
        CRYSA.CART2F(k, k) = 1.0f / kCell;
    }
    map_file(kN, kN, kN, rho, 2);
    load_patterson_store(store_inputs(), cycle_run()->store);
    cycle_run()->store.NCALL = 1;
    SYSTA.kstat(StatusWord::MFLEX) = 1;
    VecdatRecord& v = cycle_run()->VECDAT;
    v.NVECA = 10;
    for (int n = 1; n <= 10; ++n) {
        const float l = kLengths[n - 1];
        const float u = 0.3f * n;  // a direction of its own for each vector
        v.VECTA(n).xyz = {l * std::cos(u), l * std::sin(u) * 0.6f, l * std::sin(u) * 0.8f};
        v.VECTA(n).weight = 100.0f - 5.0f * n;
        v.VECTA(n).length = l;
    }
    v.VMAXAT = 11.001f;
    v.VMAXIN = 12.0f;  // the map covers the whole cell: VMAX gives the 12 A limit
    ScandaRecord& s = cycle_run()->SCANDA;
    s.CMAX = 360.0f;
    s.FVMIN = -1.0f;
}

std::vector<std::string> file_lines(const char* name) {
    WR24();
    Units::instance().sync_all();
    return test::read_lines(name);
}

// The mean and spread of every function over the values of the rotation map, in double.
struct MapStats {
    int64_t points = 0;
    double mean[3] = {0, 0, 0};
    double sigma[3] = {0, 0, 0};
};

MapStats rotation_map_stats() {
    MapStats m;
    double sum[3] = {0, 0, 0}, sq[3] = {0, 0, 0};
    for (const RotationMapSet& set : cycle_run()->map.sets) {
        EXPECT_EQ(set.values.size(), static_cast<std::size_t>(set.NA * set.NB * set.MMM * set.NC));
        for (int32_t r = 1; r <= set.NA * set.NB; ++r) {
            m.points += set.NC;
            for (int32_t j = 1; j <= set.MMM; ++j)
                for (int32_t k = 1; k <= set.NC; ++k) {
                    const double x = set.value(r, j, k);
                    sum[j - 1] += x;
                    sq[j - 1] += x * x;
                }
        }
    }
    for (int j = 0; j < 3; ++j) {
        m.mean[j] = m.points > 0 ? sum[j] / static_cast<double>(m.points) : 0.0;
        m.sigma[j] = m.points > 0 ? std::sqrt(sq[j] / static_cast<double>(m.points) - m.mean[j] * m.mean[j]) : 0.0;
    }
    return m;
}

// Four cycles of the default road: vectors within 4.6, 6.2, 9.1 and 12 A, read-out 8 neighbours,
// 4-point, 8-point, 8-point; the first two cycles measure against the mean and spread of the map,
// the last two against a third of the mean.
TEST(ScanCycles, FourCyclesOfTheDefaultRoad) {
    test::TempWorkDir dir;
    cycle_setup();
    test::ScriptedConsole console;
    struct Cycle {
        int32_t NVECB;
        float longest;
        std::vector<int32_t> M;
        int32_t ITPL;
    };
    const Cycle cycles[] = {{4, 3.9f, {2, 3}, 2}, {6, 6.0f, {2, 3, 4}, 4}, {8, 8.5f, {3, 4, 5}, 8}, {10, 11.0f, {3, 5, 6}, 8}};
    for (int32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const Cycle& c = cycles[n - 1];
        morv();
        EXPECT_EQ(cycle_run()->NRUN, n);
        EXPECT_EQ(cycle_run()->ITPL, c.ITPL);
        EXPECT_EQ(cycle_run()->VECDAT.NVECB, c.NVECB);
        EXPECT_EQ(used(cycle_run()->SCANDA.MM, cycle_run()->SCANDA.MMM), c.M);
        EXPECT_EQ(cycle_run()->SCANDA.MPAR, 9);
        EXPECT_EQ(cycle_run()->SCANDA.NPOINT, 8460);
        const MapStats m = rotation_map_stats();
        ASSERT_EQ(m.points, 8460);
        for (int32_t j = 1; j <= cycle_run()->SCANDA.MMM; ++j) {
            const double mean = m.mean[j - 1];
            ASSERT_GT(mean, 100.0);
            if (n <= 2) {
                EXPECT_NEAR(cycle_run()->SCANDA.AAA(j), mean, 1e-5 * mean);
                EXPECT_NEAR(cycle_run()->SCANDA.SSS(j), std::max(m.sigma[j - 1], 1.0), 1e-3 * m.sigma[j - 1]);
            } else {
                EXPECT_EQ(cycle_run()->SCANDA.AAA(j), 0.0f);
                EXPECT_NEAR(cycle_run()->SCANDA.SSS(j), mean / 3.0, 1e-5 * mean);
            }
        }
    }
    const Lines lis1 = file_lines("lis1");
    const Lines lis2 = file_lines("lis2");
    for (const Lines* l : {&lis1, &lis2}) {
        EXPECT_TRUE(has(*l, std::string(60, ' ') + "MORV Cycle 1"));
        EXPECT_TRUE(has(*l, " Nr of vectors and Max vector length:       4       3.90"));
        EXPECT_TRUE(has(*l, " Nr of vectors and Max vector length:      10      11.00"));
        for (int n = 1; n <= 4; ++n) EXPECT_TRUE(has(*l, " Nr of rotation points scanned in cycle " + std::to_string(n) + ": 8460"));
    }
    const std::string screen = console.output();
    for (const char* line : {" Patterson function retrieval: max.  of 8 neighbours\n",
                             " Patterson function retrieval: 4-point interpolation\n",
                             " Patterson function retrieval: 8-point interpolation\n"}) {
        EXPECT_NE(screen.find(line), std::string::npos) << line;
    }
    // lis2 alone: the limits, the selection and the M values of each cycle, twice
    for (const char* line : {" Max. vector length to be used:          4.60", " Max. vector length to be used:          9.10",
                             " Selected number of vectors:                8", " Longest vector selected =               8.50",
                             " Generate scan params. for ORV", " Number of sets of parameters generated (MPAR):    9",
                             " Number of ABS-scans: MPAR=  9", " Averages and sigmas for this cycle",
                             " Min(m) average    sigma    for  8460 points:"}) {
        EXPECT_TRUE(has(lis2, line)) << line;
        EXPECT_FALSE(has(lis1, line)) << line;
    }
    EXPECT_EQ(count_line(lis2, " Cycle 2.  Calculation of MIN(M), where M =   2   3   4"), 2);
    EXPECT_FALSE(has(lis2, " Max. vector length to be used:         12.00"));
    EXPECT_EQ(count_line(lis2, " Generate scan params. for ORV"), 1);
}

// Scan sets from the control data: no length caps, 4-point then 8-point read-out, zero and a third
// of the mean from cycle 1 on; with two models on the model file, cycle 1 scans the default sets
// read as the largest of 8 neighbours, and cycle 2 reads by 4 points.
TEST(ScanCycles, CyclesWithScanSetsGiven) {
    struct Case {
        int32_t MFLEX;
        int32_t ITPL1;
        int32_t points1;
        int32_t ITPL2;
    };
    for (const Case& c : {Case{1, 4, 3 * 2 * 10, 8}, Case{2, 2, 8460, 4}}) {
        SCOPED_TRACE(c.MFLEX);
        test::TempWorkDir dir;
        cycle_setup();
        test::ScriptedConsole console;
        SYSTA.kstat(StatusWord::MFLEX) = c.MFLEX;
        ScandaRecord& s = cycle_run()->SCANDA;
        s.MPARIN = 1;
        s.MPAR = 1;
        s.PAR1(SetAngle::A, 1) = 10.0f, s.PAR2(SetAngle::A, 1) = 20.0f, s.NPAR(SetAngle::A, 1) = 3;
        s.PAR1(SetAngle::B, 1) = 30.0f, s.PAR2(SetAngle::B, 1) = 15.0f, s.NPAR(SetAngle::B, 1) = 2;
        s.PAR1(SetAngle::C, 1) = 0.0f, s.PAR2(SetAngle::C, 1) = 12.0f, s.NPAR(SetAngle::C, 1) = 10;
        morv();
        EXPECT_EQ(cycle_run()->ITPL, c.ITPL1);
        EXPECT_EQ(cycle_run()->VECDAT.NVECB, 10);
        EXPECT_EQ(s.NPOINT, c.points1);
        const MapStats m = rotation_map_stats();
        for (int32_t j = 1; j <= s.MMM; ++j) {
            EXPECT_EQ(s.AAA(j), 0.0f);
            EXPECT_NEAR(s.SSS(j), m.mean[j - 1] / 3.0, 1e-5 * m.mean[j - 1]);
        }
        morv();
        EXPECT_EQ(cycle_run()->ITPL, c.ITPL2);
        EXPECT_EQ(s.AAA(1), 0.0f);
    }
}

// More than 20 sets: the count and the progress of the scan on the screen; the fifth cycle of the
// run moves the cycle lines from the screen to the listing and from the listing to lis2.
TEST(ScanCycles, LinesOfManySetsAndOfLaterCalls) {
    test::TempWorkDir dir;
    cycle_setup();
    test::ScriptedConsole console;
    ScandaRecord& s = cycle_run()->SCANDA;
    s.MPARIN = 45;
    s.MPAR = 45;
    for (int32_t i = 1; i <= 45; ++i) {
        for (int32_t k = 1; k <= 3; ++k) {
            s.PAR1(k, i) = 7.0f * i + k;
            s.PAR2(k, i) = 1.0f;
            s.NPAR(k, i) = 1;
        }
    }
    cycle_run()->cycles = 3;
    morv();  // the fourth cycle of the run
    std::string screen = console.output();
    EXPECT_NE(screen.find(" Number of ABS-scans: MPAR= 45\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" ... next: ABS-scan number: 20\n ... next: ABS-scan number: 40\n"), std::string::npos) << screen;
    EXPECT_NE(screen.find(" Patterson function retrieval: 4-point interpolation"), std::string::npos);
    Lines lis1 = file_lines("lis1");
    EXPECT_TRUE(has(lis1, std::string(60, ' ') + "MORV Cycle 1"));
    EXPECT_TRUE(has(lis1, " Nr of rotation points scanned in cycle 1: 45"));

    s.MPAR = 45;
    morv();  // the fifth
    screen = console.output();
    EXPECT_EQ(screen.find("8-point interpolation"), std::string::npos) << screen;
    lis1 = file_lines("lis1");
    const Lines lis2 = file_lines("lis2");
    EXPECT_FALSE(has(lis1, std::string(60, ' ') + "MORV Cycle 2"));
    EXPECT_TRUE(has(lis2, std::string(60, ' ') + "MORV Cycle 2"));
    EXPECT_EQ(count_line(lis1, " Nr of vectors and Max vector length:      10      11.00"), 1);
    EXPECT_EQ(count_line(lis2, " Nr of vectors and Max vector length:      10      11.00"), 2);
    EXPECT_TRUE(has(lis1, " Patterson function retrieval: 8-point interpolation"));
    EXPECT_TRUE(has(lis1, " ... next: ABS-scan number: 40"));
    EXPECT_TRUE(has(lis1, " Nr of rotation points scanned in cycle 2: 45"));
}

// The stops of a cycle, each with its message; a cycle without points or with too many stops
// before anything is scanned.
TEST(ScanCycles, Stops) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* message;
        const char* number;
        bool scanned;
    };
    const Case cases[] = {
        {"every vector longer than the limit of cycle 1",
         [] {
             for (int n = 1; n <= 10; ++n) cycle_run()->VECDAT.VECTA(n).length = 4.7f + n;
         },
         "All vectors too long; use larger VMAX", " ERROR NUMBER   205", false},
        {"a map of zeros", [] { cycle_setup([](int, int, int) { return -200.0f; }); }, " Min fun map all zeros",
         " ERROR NUMBER   500", true},
        {"a C range that leaves no C point", [] { cycle_run()->SCANDA.CMAX = 5.0f; }, " No rotation point in the scan sets of cycle 1",
         nullptr, false},
        {"more points than a count holds",
         [] {
             ScandaRecord& s = cycle_run()->SCANDA;
             s.MPARIN = 1;
             s.MPAR = 1;
             s.NPAR(SetAngle::A, 1) = 100000;
             s.NPAR(SetAngle::B, 1) = 100000;
             s.NPAR(SetAngle::C, 1) = 65;
         },
         " Too many rotation points in cycle 1: 650000000000", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        cycle_setup();
        c.prepare();
        int status = 0;
        const std::string screen = run_caught([] { morv(); }, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
        if (c.number != nullptr) {
            EXPECT_NE(screen.find(c.number), std::string::npos) << screen;
        }
        const Lines lis1 = test::read_lines("lis1");
        EXPECT_EQ(holds(lis1, "Nr of rotation points scanned in cycle 1"), c.scanned);
        if (!c.scanned) {
            EXPECT_EQ(cycle_run()->SCANDA.NPOINT, 0);
        }
    }
}

}  // namespace
}  // namespace tormex::scan_cycles_test
