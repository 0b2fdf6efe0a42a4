// Heights of the Patterson interpretation: the map-file heights from the cell contents and the
// first peak, the vector list read from ATOMS, the scale of the stored map with the converted
// heights, and the tabulated peak profile with its look-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "holva_run_records.hpp"
#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/patterson_heights.hpp"
#include "holva_test_support.hpp"
#include "process_stage_inputs.hpp"
#include "test_stored_map.hpp"

namespace tormex::patterson_heights_test {
namespace {

using test::holva::ELEMA;

// The Patterson vector list of the run under test.
PatpksRecord PATPKS;

namespace ht = test::holva;

using ht::HolvaRun;
using ht::Lines;

// ---- heights from the cell contents --------------------------------------------------------------

// The map file's origin peak has the nominal height 6000 and stands for the sum of Z^2 over the
// cell's atoms per lattice point, so SCPAT = 6000 / SUM is the map-file height of a vector of
// Z^2 = 1; a vector between two atoms of types i and j is Z_i Z_j SCPAT high.
constexpr float kOriginHeight = 6000.0f;
// Two Hg among 20 C in P1, the contents of most cases below: SUM = 2 x 80^2 + 20 x 6^2.
constexpr float kTwoHgSum = 2.0f * 80 * 80 + 20.0f * 6 * 6;  // 13520
constexpr float kTwoHgScpat = kOriginHeight / kTwoHgSum;      // 0.443787
constexpr float kTwoHgPairHeight = 80.0f * 80 * kTwoHgScpat;  // Hg-Hg, 2840.24

TEST(MapFileHeights, FromCellContents) {
    struct Case {
        const char* name;
        std::vector<int32_t> NCELTY, NCELLZ;
        int32_t LTHEAV, NLATT, ICENT;
        float SUM;         // of Z^2, worked out by hand
        float pair_z2;     // Z^2 of the heaviest type, whose pair gives PHH
        float pair_times;  // 2 where four or more of them in a centrosymmetric cell double PHH
        float limit_z2;    // Z^2 of the last heavy type, whose pair with itself gives PLIM
    };
    const Case cases[] = {
        {"two Hg among 20 C in P1", {2, 20}, {80, 6}, 1, 1, 1, kTwoHgSum, 6400, 1, 6400},
        {"centrosymmetric, four Hg: PHH doubled", {4, 40}, {80, 6}, 1, 1, 2, 4 * 6400 + 40 * 36, 6400, 2, 6400},
        {"centrosymmetric, three Hg: not doubled", {3, 40}, {80, 6}, 1, 1, 2, 3 * 6400 + 40 * 36, 6400, 1, 6400},
        {"last heavy type Cl", {2, 4, 20}, {80, 17, 6}, 2, 1, 1, 2 * 6400 + 4 * 289 + 20 * 36, 6400, 1, 289},
        // one Hg per two lattice points still counts, as half an atom
        {"fewer Hg than lattice points", {1, 20}, {80, 6}, 1, 2, 1, 0.5f * 6400 + 10 * 36, 6400, 1, 6400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.NCELTY.size());
        FArray<int32_t, 10> NCELTY, NCELLZ;
        for (int i = 1; i <= n; ++i) NCELTY(i) = c.NCELTY[i - 1], NCELLZ(i) = c.NCELLZ[i - 1];
        const MapFileHeights h = map_file_heights(NCELTY, NCELLZ, n, c.LTHEAV, c.NLATT, c.ICENT);
        const float SCPAT = kOriginHeight / c.SUM;
        const float PHH = c.pair_times * c.pair_z2 * SCPAT;
        EXPECT_FLOAT_EQ(h.SUM, c.SUM);
        EXPECT_NEAR(h.SCPAT, SCPAT, 1e-6f * SCPAT);
        EXPECT_NEAR(h.PHH, PHH, 1e-5f * PHH);
        EXPECT_NEAR(h.PLIM, c.limit_z2 * SCPAT, 1e-5f * c.limit_z2 * SCPAT);
        // the largest value expected of the map: eight pair heights
        EXPECT_NEAR(h.PFMAPX, 8.0f * PHH, 1e-5f * 8.0f * PHH);
    }
    // no atoms: no heights, and nothing divided by the zero sum
    FArray<int32_t, 10> none, z;
    z(1) = 80;
    const MapFileHeights h = map_file_heights(none, z, 1, 1, 1, 1);
    EXPECT_EQ(h.SUM, 0.0f);
    EXPECT_EQ(h.SCPAT, 0.0f);
    EXPECT_EQ(h.PFMAPX, 0.0f);
}

TEST(MapFileHeights, ExpectedMapMaximum) {
    struct Case {
        const char* name;
        float estimate;
        int32_t NVPS;
        float first;
        float PFMAPX;
        bool used;
    };
    // the maximum is capped at 0.8 of the origin height; the estimate of two Hg among 20 C is far
    // above the cap
    const float cap = 0.8f * kOriginHeight;  // 4800
    const float two_hg = 8.0f * kTwoHgPairHeight;
    const Case cases[] = {
        {"first peak below the cap", two_hg, 3, 4000.0f, 4000.0f, true},
        {"first peak above the cap", two_hg, 3, 5000.0f, cap, true},
        {"only the origin: the estimate, capped", two_hg, 1, 0.0f, cap, false},
        {"estimate below the cap", 3000.0f, 1, 0.0f, 3000.0f, false},
        {"first peak zero", two_hg, 2, 0.0f, cap, false},
        {"first peak negative", 3000.0f, 2, -50.0f, 3000.0f, false},
        {"first peak not a number", 3000.0f, 2, std::numeric_limits<float>::quiet_NaN(), 3000.0f, false},
    };
    for (const Case& c : cases) {
        bool used = !c.used;
        EXPECT_EQ(expected_map_maximum(c.estimate, c.NVPS, c.first, used), c.PFMAPX) << c.name;
        EXPECT_EQ(used, c.used) << c.name;
    }
}

// ---- the peak profile ---------------------------------------------------------------------------

// Entry I of the profile stands at the squared distance (I - 1) 0.01 A^2, that is sqrt(I - 1) tenths
// of an Angstrom. Between whole tenths k and k + 1 it follows the parabola through the shape's
// values at k, k + 1 and k + 2 tenths (PATP(k), ...); this is that parabola in Lagrange's form.
float between_tenths(const FArray<float, 8>& PATP, int entry) {
    const double r = std::sqrt(entry - 1.0);
    const int k = static_cast<int>(r);
    const double y0 = PATP(k), y1 = PATP(k + 1), y2 = PATP(k + 2);
    const double x0 = k, x1 = k + 1, x2 = k + 2;
    return static_cast<float>(y0 * (r - x1) * (r - x2) / ((x0 - x1) * (x0 - x2)) +
                              y1 * (r - x0) * (r - x2) / ((x1 - x0) * (x1 - x2)) +
                              y2 * (r - x0) * (r - x1) / ((x2 - x0) * (x2 - x1)));
}

ProfixRecord tabulate(std::initializer_list<float> values) {
    FArray<float, 8> PATP;
    int i = 0;
    for (float v : values) PATP(++i) = v;
    return PPROFI(PATP);
}

TEST(PeakProfile, TabulatedFromTheEightStepShape) {
    const FArray<float, 8> PATP = {0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f};
    const ProfixRecord P = PPROFI(PATP);
    EXPECT_EQ(P.DEL, 0.01f);
    EXPECT_EQ(P.TAB(1), 1.0f);
    // entry 3: sqrt(2) tenths, on the parabola through 0.95, 0.82, 0.64 (0.9022)
    EXPECT_NEAR(P.TAB(3), between_tenths(PATP, 3), 2e-5f);
    EXPECT_NEAR(P.TAB(3), 0.9022f, 5e-5f);
    // entries 44 and 45: sqrt(43) and sqrt(44) tenths, on the parabola through 0.15, 0.07, 0.02
    // (0.1017 and 0.0959)
    EXPECT_NEAR(P.TAB(44), between_tenths(PATP, 44), 2e-5f);
    EXPECT_NEAR(P.TAB(45), between_tenths(PATP, 45), 2e-5f);
    // every entry between whole tenths lies on its parabola
    for (int I = 2; I <= 49; ++I) EXPECT_NEAR(P.TAB(I), between_tenths(PATP, I), 2e-5f) << "entry " << I;
    // the radius: entry 44 is the last above 0.1 (entry 45 and every later one below it), so the
    // profile reaches out to the squared distance (44 - 1) 0.01 = 0.43 A^2
    EXPECT_GT(between_tenths(PATP, 44), 0.1f);
    EXPECT_LT(between_tenths(PATP, 45), 0.1f);
    EXPECT_FLOAT_EQ(P.RMAX2, 0.43f);
    EXPECT_FLOAT_EQ(P.RMAX, std::sqrt(0.43f));  // 0.6557 A
    // the whole steps 0.1 .. 0.7 A are the shape's own values
    const int whole[] = {2, 5, 10, 17, 26, 37, 50};
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(P.TAB(whole[k - 1]), PATP(k)) << "entry " << whole[k - 1];
}

TEST(PeakProfile, RadiusCases) {
    struct Case {
        const char* name;
        std::initializer_list<float> PATP;
        float RMAX2;
    };
    const Case cases[] = {
        {"above 0.1 out to the last entry: 48, not 49", {0.95f, 0.9f, 0.85f, 0.8f, 0.75f, 0.7f, 0.65f, 0.6f}, 0.48f},
        {"never above 0.1", {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}, 0.0f},
        // entry 24 (0.1053) is the last above 0.1, after the dip of entries 5 to 16
        {"a later entry after a dip", {0.9f, 0.05f, 0.05f, 0.5f, 0.05f, 0.05f, 0.05f, 0.05f}, 0.23f},
    };
    for (const Case& c : cases) {
        const ProfixRecord P = tabulate(c.PATP);
        EXPECT_FLOAT_EQ(P.RMAX2, c.RMAX2) << c.name;
        EXPECT_FLOAT_EQ(P.RMAX, std::sqrt(c.RMAX2)) << c.name;
        if (c.RMAX2 == 0.0f) {
            // a profile of radius 0 still gives the centre, and nothing beside it
            EXPECT_EQ(profile_value(P, 0.0f), 1.0f);
            EXPECT_EQ(profile_value(P, 0.0001f), 0.0f);
        }
    }
}

TEST(PeakProfile, LookUp) {
    const ProfixRecord P = tabulate({0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f});
    EXPECT_EQ(profile_value(P, 0.0f), 1.0f);
    EXPECT_NEAR(profile_value(P, 0.015f), (0.95f + P.TAB(3)) / 2.0f, 1e-5f);
    EXPECT_NEAR(profile_value(P, 0.04f), 0.82f, 1e-5f);
    EXPECT_NEAR(profile_value(P, 0.43f), P.TAB(44), 1e-4f) << "a squared distance of RMAX2 is still looked up";
    EXPECT_EQ(profile_value(P, 0.4301f), 0.0f);
    EXPECT_EQ(profile_value(P, 25.0f), 0.0f);
    EXPECT_EQ(profile_value(P, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(profile_value(ProfixRecord{}, 0.0f), 0.0f) << "a profile never tabulated gives nothing";
}

// ---- the stored map's scale -----------------------------------------------------------------------

TEST(StoredMapScale, HeightsConvertedToTheStoredUnits) {
    test::TempWorkDir dir;
    SINGP.SINGPK = 123.9f;
    SINGP.ORIGIN = 999.99f;
    SINGP.PATP = {0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f};
    // the map-file heights of two Hg among 20 C, a map maximum of 4800 and the stored map's
    // zero level PATAD 25
    float PORIGI = kOriginHeight, SCPAT = kTwoHgScpat, PLIM = kTwoHgPairHeight, SCADEK = 0.0f;
    const float PFMAPX = 4800.0f, PATAD = 25.0f;
    FArray<float, 8> XXXX;
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data("P 1", "HG 2 C 20", "1");
        PREDEK(PFMAPX, PORIGI, SCPAT, PLIM, SCADEK, PATAD, XXXX);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    // the map maximum goes to 254, PATAD to 0: SCADEK = (254 - 25) / 4800 stored units per height
    const float scale = (254.0f - PATAD) / PFMAPX;
    EXPECT_FLOAT_EQ(SCADEK, scale);
    EXPECT_EQ(SYSTA.key_real(KeyWord::stored_map_scale), SCADEK);
    EXPECT_FLOAT_EQ(PORIGI, PATAD + scale * kOriginHeight);  // 25 + 286.25 = 311.25
    EXPECT_NEAR(SCPAT, scale * kTwoHgScpat, 2e-7f);          // 0.0211723
    // PLIM at a quarter of the Hg-Hg height: 25 + 0.0477083 x 2840.24 / 4 = 58.8757
    EXPECT_NEAR(PLIM, PATAD + scale * kTwoHgPairHeight * 0.25f, 2e-4f);
    EXPECT_EQ(SYSTA.key(KeyWord::SINGPK), 123);
    EXPECT_EQ(SYSTA.key(KeyWord::ORIGIN), 999);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(XXXX(k), SINGP.PATP(k));
    const Lines& l2 = r.lis2;
    const auto at = std::find(l2.begin(), l2.end(), " PLIM used for symmetry-map=    58.88");
    ASSERT_NE(at, l2.end()) << ht::joined_lines(l2);
    EXPECT_EQ(*(at - 1), "") << "an empty line before it";
}

// A map maximum that is not above 0 would give an infinite scale or a map turned upside down.
TEST(StoredMapScale, NoScaleFromANonPositiveMaximum) {
    for (float PFMAPX : {0.0f, -250.0f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(PFMAPX);
        reset_process_state();
        PATPKS = PatpksRecord{};
        test::TempWorkDir dir;
        float PORIGI = 6000.0f, SCPAT = 0.44f, PLIM = 2840.0f, SCADEK = -7.0f;
        FArray<float, 8> XXXX;
        const HolvaRun r = ht::run_holva_body([&] {
            ht::holva_crystal_data("P 1", "HG 2 C 20", "1");
            PREDEK(PFMAPX, PORIGI, SCPAT, PLIM, SCADEK, 25.0f, XXXX);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(ht::has_line(r.console, " ERROR : Expected largest Patterson value not above 0: no map scale"))
            << ht::joined_lines(r.console);
        EXPECT_EQ(SCADEK, -7.0f);
        EXPECT_EQ(PORIGI, 6000.0f);
    }
}

// ---- the vector list ----------------------------------------------------------------------------

struct Vector {
    float x, y, z, h;
};

// The vector list of an ATOMS file in a cubic cell of 8 A.
HolvaRun read_vectors(const std::string& atoms, float DH1H2, std::vector<Vector>& list) {
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data("P 1", "C 1", "1", "8 8 8 90 90 90");
        if (!atoms.empty()) test::write_file("atoms", atoms);
        RDVECA(PATPKS.VP, PATPKS.NVPS, DH1H2);
    });
    list.clear();
    for (int n = 1; n <= PATPKS.NVPS; ++n) list.push_back({PATPKS.VP(1, n), PATPKS.VP(2, n), PATPKS.VP(3, n), PATPKS.VP(4, n)});
    return r;
}

std::string peak(int n, float x, float y, float z, float h) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM   Q%3d  %8.5f%8.5f%8.5f Peakheight %8.0f.", n, x, y, z, h);
    return std::string(line) + "\n";
}

bool operator==(const Vector& a, const Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.h == b.h; }
void PrintTo(const Vector& v, std::ostream* os) { *os << "(" << v.x << ", " << v.y << ", " << v.z << "; " << v.h << ")"; }

TEST(VectorList, RecordsKeptDroppedAndEndingTheList) {
    const Vector origin{0.0f, 0.0f, 0.0f, 30254.0f};
    struct Case {
        const char* name;
        std::string atoms;
        float DH1H2;
        std::vector<Vector> list;
    };
    // DH1H2 2.5: vectors must be longer than 2 A, a quarter of the cell edge.
    const Case cases[] = {
        {"origin peak, lengths, header, remarks and blank records",
         "ATOMS HOLV1  Patterson map\nREMARK Patterson peaks (not atoms !)\n\n" + peak(1, 0.005f, -0.003f, 0.0f, 999) +
             peak(2, 0.5f, 0.0f, 0.0f, 800) + peak(3, 0.005f, -0.003f, 0.0f, 700) +  // no longer the origin peak
             peak(4, 0.25f, 0.0f, 0.0f, 600) +                                       // exactly 2 A: dropped
             peak(5, 0.999f, 0.0f, 0.0f, 550) +                                      // 0.008 A
             peak(6, 0.26f, 0.1f, 0.5f, 500) + peak(7, 1.3f, 0.0f, 0.0f, 400) +      // kept as read
             "END\n" + peak(8, 0.4f, 0.4f, 0.4f, 300),
         2.5f,
         {origin, {0.5f, 0.0f, 0.0f, 800}, {0.26f, 0.1f, 0.5f, 500}, {1.3f, 0.0f, 0.0f, 400}}},
        {"near the origin: passed over as the origin peak only while the list holds the origin alone",
         peak(1, 0.005f, -0.003f, 0.0f, 999) + peak(2, 0.5f, 0.0f, 0.0f, 800) + peak(3, 0.005f, -0.003f, 0.0f, 700),
         0.01f,  // vectors longer than 0.008 A
         {origin, {0.5f, 0.0f, 0.0f, 800}, {0.005f, -0.003f, 0.0f, 700}}},
        {"a BIJ record ends the list", peak(1, 0.5f, 0.0f, 0.0f, 800) + "BIJ 1 2 3 4 5 6\n" + peak(2, 0.4f, 0.0f, 0.0f, 700),
         2.5f, {origin, {0.5f, 0.0f, 0.0f, 800}}},
        {"a REMARK record ends the list", peak(1, 0.5f, 0.0f, 0.0f, 800) + "REMARK x\n" + peak(2, 0.4f, 0.0f, 0.0f, 700),
         2.5f, {origin, {0.5f, 0.0f, 0.0f, 800}}},
        {"peak 100 has four numbers and ends the list",
         peak(99, 0.5f, 0.0f, 0.0f, 800) + "ATOM   Q100   0.40000 0.00000 0.00000 Peakheight      700.\n", 2.5f,
         {origin, {0.5f, 0.0f, 0.0f, 800}}},
        {"0.8 DH1H2 of 2.7 is 2.16 A", peak(1, 0.2675f, 0.0f, 0.0f, 800) + peak(2, 0.2725f, 0.0f, 0.0f, 700), 2.7f,
         {origin, {0.2725f, 0.0f, 0.0f, 700}}},
        {"no peak record", "ATOMS HOLV1\nEND\n", 2.5f, {origin}},
        {"only the origin peak", peak(1, 0.0f, 0.0f, 0.0f, 999), 2.5f, {origin}},
        {"an empty file", "", 2.5f, {origin}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        PATPKS = PatpksRecord{};
        test::TempWorkDir dir;
        if (c.atoms.empty()) test::write_file("atoms", "");
        std::vector<Vector> list;
        const HolvaRun r = read_vectors(c.atoms, c.DH1H2, list);
        ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
        EXPECT_EQ(list, c.list);
    }
}

TEST(VectorList, HoldsAtMost127Entries) {
    test::TempWorkDir dir;
    std::string atoms;
    for (int n = 1; n <= 99; ++n) atoms += peak(n, 0.5f, 0.001f * n, 0.0f, 5000.0f - n);
    for (int n = 1; n <= 40; ++n) atoms += peak(n, 0.5f, 0.5f, 0.001f * n, 1000.0f - n);
    std::vector<Vector> list;
    const HolvaRun r = read_vectors(atoms, 2.5f, list);
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    ASSERT_EQ(list.size(), 127u);
    EXPECT_EQ(PATPKS.NVPS, 127);
    EXPECT_EQ(list[126].h, 1000.0f - 27) << "the 126th accepted peak is the last";
    EXPECT_EQ(PATPKS.VP(4, MXPP), 0.0f) << "the spare column stays empty";
}

TEST(VectorList, MissingAtomsFileStops) {
    test::TempWorkDir dir;
    std::vector<Vector> list;
    const HolvaRun r = read_vectors("", 2.5f, list);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(ht::has_line(r.console, " ERROR : No ATOMS file (with Patterson pieks) found")) << ht::joined_lines(r.console);
}

// ---- PATHVY --------------------------------------------------------------------------------------

// One framed record, enough for a map file that is only looked for.
void write_map_file() {
    std::string bytes(12, '\0');
    const int32_t length = 4;
    std::memcpy(bytes.data(), &length, 4);
    std::memcpy(bytes.data() + 8, &length, 4);
    test::write_file("fmap", bytes);
}

struct PathvyResult {
    HolvaRun run;
    float PFMAPX = -1.0f, PORIGI = -1.0f, SCPAT = -1.0f, PLIM = -1.0f;
    int32_t NSTSXZ = -1;
    FArray<float, kSetRows, MXSTSX> XZ;
};

// Two Hg among 20 C in P1 (the heights of MapFileHeights.FromCellContents), with the peaks given;
// another group or formula when given.
PathvyResult run_pathvy(const std::string& atoms, bool map, const std::function<void()>& before = [] {},
                        const std::string& spgr = "P 1", const std::string& formula = "HG 2 C 20") {
    PathvyResult p;
    p.XZ.flat().fill(5.0f);
    ElembRecord symbols;
    p.run = ht::run_holva_body([&] {
        ht::holva_crystal_data(spgr, formula, "1");
        PREPRO();
        ELEMS(symbols, ELEMA);
        if (map) write_map_file();
        test::write_file("atoms", atoms);
        before();
        PATHVY(p.PFMAPX, p.PORIGI, p.SCPAT, p.PLIM, PATPKS.VP, PATPKS.NVPS, p.XZ, p.NSTSXZ, ELEMA);
    });
    if (p.run.status == 0) {
        for (int k = std::max(p.NSTSXZ, 0) + 1; k <= MXSTSX; ++k)
            EXPECT_EQ(kept_set(p.XZ, k).score(), 0.0f) << "the set table is cleared";
        if (p.NSTSXZ >= 1) {
            EXPECT_EQ(kept_set(p.XZ, 1).image_sum(), 0.0f) << "the sets are built from cleared columns";
        }
    }
    return p;
}

TEST(Pathvy, HeightsAndFirstPeak) {
    struct Case {
        const char* name;
        float first, PFMAPX;
        bool note;  // the listing says the first peak was not used
    };
    const Case cases[] = {
        {"first peak sets the maximum", 4000.0f, 4000.0f, false},
        {"first peak at 0: the estimate from the contents, capped", 0.0f, 0.8f * kOriginHeight, true},
        {"negative first peak: likewise", -300.0f, 0.8f * kOriginHeight, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        PATPKS = PatpksRecord{};
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(peak(1, 0.5f, 0.2f, 0.1f, c.first) + peak(2, 0.3f, 0.5f, 0.5f, 3000.0f), true);
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        EXPECT_EQ(p.PFMAPX, c.PFMAPX);
        EXPECT_EQ(p.PORIGI, kOriginHeight);
        EXPECT_NEAR(p.SCPAT, kTwoHgScpat, 1e-6f);
        EXPECT_NEAR(p.PLIM, kTwoHgPairHeight, 0.01f);
        EXPECT_EQ(p.NSTSXZ, 3) << "P1: the one-atom set and one set per peak";
        EXPECT_EQ(PATPKS.NVPS, 3);
        EXPECT_EQ(ht::has_line(p.run.lis1, " First Patterson peak not above 0: map maximum from cell contents"), c.note);
    }
}

TEST(Pathvy, StopsWithoutMapOrHeights) {
    {
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(peak(1, 0.5f, 0.2f, 0.1f, 4000.0f), false);
        EXPECT_EQ(p.run.status, 1);
        EXPECT_TRUE(ht::has_line(p.run.console, " ERROR : Patterson file (FMAP) not found."))
            << ht::joined_lines(p.run.console);
        EXPECT_TRUE(ht::has_line(p.run.console, " ERROR : INPUT DATA INCORRECT"));
    }
    reset_process_state();
    PATPKS = PatpksRecord{};
    {
        // contents that leave no atom in the sum of Z^2: no height is divided out of it
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(peak(1, 0.5f, 0.2f, 0.1f, 4000.0f), true, [] { ELEMA.NCELTY = {}; });
        EXPECT_EQ(p.run.status, 1);
        EXPECT_TRUE(ht::has_line(p.run.console, " ERROR : Cell contents give no Patterson heights (sum of Z^2 is 0)"))
            << ht::joined_lines(p.run.console);
        EXPECT_EQ(p.SCPAT, -1.0f);
    }
}

// ---- the sets the vector list gives directly in P1 ------------------------------------------------

struct DirectSet {
    float x2, y2, z2;  // atom 2 (0 for the one-atom set)
    float atoms, ratio, weight, score;
};

void expect_direct_sets(const PathvyResult& p, const std::vector<DirectSet>& sets) {
    ASSERT_EQ(p.NSTSXZ, static_cast<int32_t>(sets.size()));
    for (int k = 1; k <= p.NSTSXZ; ++k) {
        const DirectSet& d = sets[static_cast<std::size_t>(k - 1)];
        SCOPED_TRACE("set " + std::to_string(k));
        const ConstKeptSet set = kept_set(p.XZ, k);
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(set.coord(i, 1), 0.0f) << "atom 1 at the origin";
        EXPECT_EQ(set.weight(1), 1.0f);
        EXPECT_EQ(set.atomic_number(1), 80.0f);
        EXPECT_EQ(set.x(2), d.x2);
        EXPECT_EQ(set.y(2), d.y2);
        EXPECT_EQ(set.z(2), d.z2);
        EXPECT_EQ(set.weight(2), d.atoms > 1.0f ? 1.0f : 0.0f);
        EXPECT_EQ(set.min1(), 0.0f);
        EXPECT_EQ(set.minx(), 0.0f);
        EXPECT_NEAR(set.min_av(), d.ratio, 1e-5f * d.ratio);
        EXPECT_EQ(set.weight_sum(), d.weight);
        EXPECT_EQ(set.atom_count(), d.atoms);
        EXPECT_NEAR(set.score(), d.score, 1e-6f * d.score);
        EXPECT_FALSE(set.from_candidate());
        EXPECT_EQ(set.candidate(), kNoCandidate);
    }
}

// Two Hg among 20 C: W = (80 + 80)^2 = 25600; the 4000 peak has the ratio 4000 / (6400 x 0.443787)
// = 1.40833, credited 1.3 + 0.1 x 0.10833, score 33557.3; the 3000 peak 1.05625, score 27040;
// the origin atom alone 6400. A second set of the formula with one Hg and one Cl takes Cl as the
// second atom and weights (80 + 17)^2; with one Hg only the origin atom is a set.
TEST(Pathvy, DirectSetsInP1) {
    const std::string two_peaks = peak(1, 0.5f, 0.2f, 0.1f, 3000.0f) + peak(2, 0.3f, 0.5f, 0.5f, 4000.0f);
    {
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true);
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        EXPECT_EQ(kept_set(p.XZ, 1).atomic_number(2), 80.0f) << "atom 2 is Hg";
        expect_direct_sets(p, {{0.3f, 0.5f, 0.5f, 2.0f, 1.40833f, 25600.0f, 33557.3f},
                               {0.5f, 0.2f, 0.1f, 2.0f, 1.05625f, 25600.0f, 27040.0f},
                               {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 6400.0f, 6400.0f}});
    }
    reset_process_state();
    PATPKS = PatpksRecord{};
    {
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true, [] {}, "P 1", "HG 1 C 20");
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        expect_direct_sets(p, {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 6400.0f, 6400.0f}});
    }
    reset_process_state();
    PATPKS = PatpksRecord{};
    {
        // Hg and Cl: SUM = 6400 + 289 + 720 = 7409; the 4000 peak: ratio 4000 / (1360 x 6000/7409)
        // = 3.63193, credited 1.3 + 0.233193, score 9409 x 1.533193 = 14425.8
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true, [] {}, "P 1", "HG 1 CL 1 C 20");
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        ASSERT_GE(p.NSTSXZ, 1);
        const ConstKeptSet best = kept_set(p.XZ, 1);
        EXPECT_EQ(best.atomic_number(2), 17.0f) << "atom 2 is Cl";
        EXPECT_EQ(best.weight_sum(), 9409.0f);
        EXPECT_NEAR(best.score(), 14425.8f, 0.1f);
    }
    reset_process_state();
    PATPKS = PatpksRecord{};
    {
        // a centrosymmetric group has no direct sets
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true, [] {}, "P -1");
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        EXPECT_EQ(p.NSTSXZ, 0);
        EXPECT_EQ(kept_set(p.XZ, 1).score(), 0.0f);
    }
}

// Only list entries 2..31 make sets: 31 candidates for 30 places, the lowest (the origin atom
// alone) dropped; a high peak as entry 32 is never looked at. Two peaks of equal height keep
// their list order.
TEST(Pathvy, DirectSetsTakeTheFirstThirtyPeaks) {
    test::TempWorkDir dir;
    std::string atoms;
    for (int n = 1; n <= 31; ++n) {
        const float h = (n == 5 || n == 6) ? 2500.0f : 3900.0f - 40.0f * static_cast<float>(n);
        atoms += peak(n, 0.3f + 0.01f * static_cast<float>(n), 0.4f, 0.45f, h);
    }
    atoms += peak(31, 0.2f, 0.6f, 0.45f, 5000.0f);
    const PathvyResult p = run_pathvy(atoms, true);
    ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
    ASSERT_EQ(PATPKS.NVPS, 33);
    ASSERT_EQ(p.NSTSXZ, 30);
    for (int k = 1; k <= MXSTSX; ++k) {
        EXPECT_EQ(kept_set(p.XZ, k).atom_count(), 2.0f) << "set " << k;
        EXPECT_NE(kept_set(p.XZ, k).x(2), 0.2f) << "entry 32 made set " << k;
        if (k > 1) {
            EXPECT_GE(kept_set(p.XZ, k - 1).score(), kept_set(p.XZ, k).score());
        }
    }
    // peaks 5 and 6 (equal height, lowest) are the last two sets, peak 5 first
    EXPECT_EQ(kept_set(p.XZ, 29).x(2), 0.35f);
    EXPECT_EQ(kept_set(p.XZ, 30).x(2), 0.36f);
}

// In P1 with two heavy atoms the direct sets are the result: HOLVA writes them out without
// scaling the map (no origin-height or pair-height line) and without a search.
TEST(HolvaDirectRoute, P1WithTwoHeavyAtomsWritesTheDirectSets) {
    test::TempWorkDir dir;
    bool direct = false;
    const auto work = std::make_unique<HolvaWork>();
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data("P 1", "HG 2 C 20", "1");
        write_map_file();
        test::write_file("atoms", "ATOMS HOLV1 peaks\n" + peak(1, 0.5f, 0.2f, 0.1f, 3000.0f) +
                                      peak(2, 0.3f, 0.5f, 0.5f, 4000.0f) + "END\n");
        direct = holva_preparation(*work);
        if (direct) HCOOUT(work->tables.XZ, work->tables.NSTSXZ, 1, work->ELEMB, work->ELEMA);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    EXPECT_TRUE(direct);
    EXPECT_EQ(work->tables.NSTSXZ, 3);
    EXPECT_FALSE(ht::any_holds(r.lis1, "Patterson origin height")) << ht::joined_lines(r.lis1);
    EXPECT_FALSE(ht::any_holds(r.lis1, "Patterson height for a"));
    // scores 33557.3, 27040, 6400 on the FOM scale of the best set (10000): 10000, 8058, 1907
    const Lines atoms = test::read_lines("atoms");
    EXPECT_TRUE(ht::has_line(atoms, "REMARK  Model PAT  1 FOM= 10000")) << ht::joined_lines(atoms);
    EXPECT_TRUE(ht::has_line(atoms, "REMARK  Model PAT  2 FOM=  8058"));
    EXPECT_TRUE(ht::has_line(atoms, "REMARK  Model PAT  3 FOM=  1907"));
    EXPECT_TRUE(ht::has_line(atoms, "ATOM  HG2       0.30000  0.50000  0.50000")) << ht::joined_lines(atoms);
    EXPECT_TRUE(ht::has_line(r.console, " Number of ATOM sets output:   3")) << ht::joined_lines(r.console);
}

}  // namespace
}  // namespace tormex::patterson_heights_test
