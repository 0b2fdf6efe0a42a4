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

#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/solution_output.hpp"
#include "patterson/patterson_heights.hpp"
#include "holva_test_support.hpp"

namespace tormex::patterson_heights_test {
namespace {

namespace ht = test::holva;

using ht::HolvaRun;
using ht::Lines;

// ---- heights from the cell contents --------------------------------------------------------------

TEST(MapFileHeights, FromCellContents) {
    struct Case {
        const char* name;
        std::vector<int32_t> NCELTY, NCELLZ;
        int32_t LTHEAV, NLATT, ICENT;
        float SUM, SCPAT, PHH, PLIM, PFMAPX;
    };
    // SUM by hand: 2 x 80^2 + 20 x 6^2 = 13520; 4 x 6400 + 40 x 36 = 27040; 2 x 6400 + 4 x 289 +
    // 20 x 36 = 14676; 0.5 x 6400 + 10 x 36 = 3560 (one Hg per two lattice points still counts).
    const Case cases[] = {
        {"two Hg among 20 C in P1", {2, 20}, {80, 6}, 1, 1, 1, 13520.0f, 0.443787f, 2840.24f, 2840.24f, 22721.9f},
        {"centrosymmetric, four Hg: PHH doubled", {4, 40}, {80, 6}, 1, 1, 2, 27040.0f, 0.2218935f, 2840.24f, 1420.12f,
         22721.9f},
        {"centrosymmetric, three Hg: not doubled", {3, 40}, {80, 6}, 1, 1, 2, 20640.0f, 0.2906977f, 1860.47f, 1860.47f,
         14883.7f},
        {"last heavy type Cl", {2, 4, 20}, {80, 17, 6}, 2, 1, 1, 14676.0f, 0.408831f, 2616.52f, 118.152f, 20932.2f},
        {"fewer Hg than lattice points", {1, 20}, {80, 6}, 1, 2, 1, 3560.0f, 1.685393f, 10786.5f, 10786.5f, 86292.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.NCELTY.size());
        FArray<int32_t, 10> NCELTY, NCELLZ;
        for (int i = 1; i <= n; ++i) NCELTY(i) = c.NCELTY[i - 1], NCELLZ(i) = c.NCELLZ[i - 1];
        const MapFileHeights h = map_file_heights(NCELTY, NCELLZ, n, c.LTHEAV, c.NLATT, c.ICENT);
        EXPECT_FLOAT_EQ(h.SUM, c.SUM);
        EXPECT_NEAR(h.SCPAT, c.SCPAT, 1e-6f * c.SCPAT);
        EXPECT_NEAR(h.PHH, c.PHH, 1e-5f * c.PHH);
        EXPECT_NEAR(h.PLIM, c.PLIM, 1e-5f * c.PLIM);
        EXPECT_NEAR(h.PFMAPX, c.PFMAPX, 1e-5f * c.PFMAPX);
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
    const Case cases[] = {
        {"first peak below the cap", 22721.9f, 3, 4000.0f, 4000.0f, true},
        {"first peak above the cap", 22721.9f, 3, 5000.0f, 4800.0f, true},
        {"only the origin: the estimate, capped", 22721.9f, 1, 0.0f, 4800.0f, false},
        {"estimate below the cap", 3000.0f, 1, 0.0f, 3000.0f, false},
        {"first peak zero", 22721.9f, 2, 0.0f, 4800.0f, false},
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

void tabulate(std::initializer_list<float> values) {
    FArray<float, 8> PATP;
    int i = 0;
    for (float v : values) PATP(++i) = v;
    PPROFI(PATP);
}

TEST(PeakProfile, TabulatedFromTheEightStepShape) {
    const FArray<float, 8> PATP = {0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f};
    PPROFI(PATP);
    EXPECT_EQ(PROFIX.DEL, 0.01f);
    EXPECT_EQ(PROFIX.TAB(1), 1.0f);
    EXPECT_NEAR(PROFIX.TAB(3), 0.9022f, 5e-5f);
    EXPECT_NEAR(PROFIX.TAB(44), 0.1017f, 5e-5f);
    EXPECT_NEAR(PROFIX.TAB(45), 0.0959f, 5e-5f);
    EXPECT_FLOAT_EQ(PROFIX.RMAX2, 0.43f);
    EXPECT_NEAR(PROFIX.RMAX, 0.6557f, 5e-5f);
    // the whole steps 0.1 .. 0.7 A are the shape's own values
    const int whole[] = {2, 5, 10, 17, 26, 37, 50};
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(PROFIX.TAB(whole[k - 1]), PATP(k)) << "entry " << whole[k - 1];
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
        tabulate(c.PATP);
        EXPECT_FLOAT_EQ(PROFIX.RMAX2, c.RMAX2) << c.name;
        EXPECT_FLOAT_EQ(PROFIX.RMAX, std::sqrt(c.RMAX2)) << c.name;
        if (c.RMAX2 == 0.0f) {
            // a profile of radius 0 still gives the centre, and nothing beside it
            EXPECT_EQ(profile_value(PROFIX, 0.0f), 1.0f);
            EXPECT_EQ(profile_value(PROFIX, 0.0001f), 0.0f);
        }
    }
}

TEST(PeakProfile, LookUp) {
    tabulate({0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f});
    EXPECT_EQ(profile_value(PROFIX, 0.0f), 1.0f);
    EXPECT_NEAR(profile_value(PROFIX, 0.015f), (0.95f + PROFIX.TAB(3)) / 2.0f, 1e-5f);
    EXPECT_NEAR(profile_value(PROFIX, 0.04f), 0.82f, 1e-5f);
    EXPECT_NEAR(profile_value(PROFIX, 0.43f), 0.1017f, 1e-4f) << "a squared distance of RMAX2 is still looked up";
    EXPECT_EQ(profile_value(PROFIX, 0.4301f), 0.0f);
    EXPECT_EQ(profile_value(PROFIX, 25.0f), 0.0f);
    EXPECT_EQ(profile_value(PROFIX, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(profile_value(ProfixRecord{}, 0.0f), 0.0f) << "a profile never tabulated gives nothing";
}

// ---- the stored map's scale -----------------------------------------------------------------------

TEST(StoredMapScale, HeightsConvertedToTheStoredUnits) {
    test::TempWorkDir dir;
    SINGP.SINGPK = 123.9f;
    SINGP.ORIGIN = 999.99f;
    SINGP.PATP = {0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f};
    float PORIGI = 6000.0f, SCPAT = 0.443787f, PLIM = 2840.24f, SCADEK = 0.0f;
    FArray<float, 8> XXXX;
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data("P 1", "HG 2 C 20", "1");
        PREDEK(4800.0f, PORIGI, SCPAT, PLIM, SCADEK, 25.0f, XXXX);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    EXPECT_FLOAT_EQ(SCADEK, 229.0f / 4800.0f);
    EXPECT_EQ(SYSTA.key_real(KeyWord::stored_map_scale), SCADEK);
    EXPECT_FLOAT_EQ(PORIGI, 311.25f);
    EXPECT_NEAR(SCPAT, 0.0211723f, 2e-7f);
    EXPECT_NEAR(PLIM, 58.8757f, 2e-4f);
    EXPECT_EQ(SYSTA.key(KeyWord::SINGPK), 123);
    EXPECT_EQ(SYSTA.key(KeyWord::ORIGIN), 999);
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(XXXX(k), SINGP.PATP(k));
    EXPECT_FLOAT_EQ(PROFIX.RMAX2, 0.43f) << "the profile of the run's shape";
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
    FArray<float, 105, 30> XZ;
};

// Two Hg among 20 C in P1 (the heights of MapFileHeights.FromCellContents), with the peaks given;
// another group or formula when given.
PathvyResult run_pathvy(const std::string& atoms, bool map, const std::function<void()>& before = [] {},
                        const std::string& spgr = "P 1", const std::string& formula = "HG 2 C 20") {
    PathvyResult p;
    p.XZ.flat().fill(5.0f);
    p.run = ht::run_holva_body([&] {
        ht::holva_crystal_data(spgr, formula, "1");
        PREPRO();
        ELEMS();
        if (map) write_map_file();
        test::write_file("atoms", atoms);
        before();
        PATHVY(p.PFMAPX, p.PORIGI, p.SCPAT, p.PLIM, PATPKS.VP, PATPKS.NVPS, p.XZ, p.NSTSXZ);
    });
    if (p.run.status == 0) {
        for (int k = std::max(p.NSTSXZ, 0) + 1; k <= 30; ++k) EXPECT_EQ(p.XZ(103, k), 0.0f) << "the set table is cleared";
        if (p.NSTSXZ >= 1) {
            EXPECT_EQ(p.XZ(104, 1), 0.0f) << "the sets are built from cleared columns";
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
        {"first peak at 0: the estimate from the contents, capped", 0.0f, 4800.0f, true},
        {"negative first peak: likewise", -300.0f, 4800.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(peak(1, 0.5f, 0.2f, 0.1f, c.first) + peak(2, 0.3f, 0.5f, 0.5f, 3000.0f), true);
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        EXPECT_EQ(p.PFMAPX, c.PFMAPX);
        EXPECT_EQ(p.PORIGI, 6000.0f);
        EXPECT_NEAR(p.SCPAT, 0.443787f, 1e-6f);
        EXPECT_NEAR(p.PLIM, 2840.24f, 0.01f);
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
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(p.XZ(r, k), 0.0f) << "atom 1 at the origin";
        EXPECT_EQ(p.XZ(4, k), 1.0f);
        EXPECT_EQ(p.XZ(5, k), 80.0f);
        EXPECT_EQ(p.XZ(6, k), d.x2);
        EXPECT_EQ(p.XZ(7, k), d.y2);
        EXPECT_EQ(p.XZ(8, k), d.z2);
        EXPECT_EQ(p.XZ(9, k), d.atoms > 1.0f ? 1.0f : 0.0f);
        EXPECT_EQ(p.XZ(97, k), 0.0f);
        EXPECT_EQ(p.XZ(98, k), 0.0f);
        EXPECT_NEAR(p.XZ(99, k), d.ratio, 1e-5f * d.ratio);
        EXPECT_EQ(p.XZ(100, k), d.weight);
        EXPECT_EQ(p.XZ(101, k), d.atoms);
        EXPECT_NEAR(p.XZ(103, k), d.score, 1e-6f * d.score);
        EXPECT_EQ(p.XZ(105, k), 0.0f);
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
        EXPECT_EQ(p.XZ(10, 1), 80.0f) << "atom 2 is Hg";
        expect_direct_sets(p, {{0.3f, 0.5f, 0.5f, 2.0f, 1.40833f, 25600.0f, 33557.3f},
                               {0.5f, 0.2f, 0.1f, 2.0f, 1.05625f, 25600.0f, 27040.0f},
                               {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 6400.0f, 6400.0f}});
    }
    reset_process_state();
    {
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true, [] {}, "P 1", "HG 1 C 20");
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        expect_direct_sets(p, {{0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 6400.0f, 6400.0f}});
    }
    reset_process_state();
    {
        // Hg and Cl: SUM = 6400 + 289 + 720 = 7409; the 4000 peak: ratio 4000 / (1360 x 6000/7409)
        // = 3.63193, credited 1.3 + 0.233193, score 9409 x 1.533193 = 14425.8
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true, [] {}, "P 1", "HG 1 CL 1 C 20");
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        ASSERT_GE(p.NSTSXZ, 1);
        EXPECT_EQ(p.XZ(10, 1), 17.0f) << "atom 2 is Cl";
        EXPECT_EQ(p.XZ(100, 1), 9409.0f);
        EXPECT_NEAR(p.XZ(103, 1), 14425.8f, 0.1f);
    }
    reset_process_state();
    {
        // a centrosymmetric group has no direct sets
        test::TempWorkDir dir;
        const PathvyResult p = run_pathvy(two_peaks, true, [] {}, "P -1");
        ASSERT_EQ(p.run.status, 0) << ht::joined_lines(p.run.console);
        EXPECT_EQ(p.NSTSXZ, 0);
        EXPECT_EQ(p.XZ(103, 1), 0.0f);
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
    for (int k = 1; k <= 30; ++k) {
        EXPECT_EQ(p.XZ(101, k), 2.0f) << "set " << k;
        EXPECT_NE(p.XZ(6, k), 0.2f) << "entry 32 made set " << k;
        if (k > 1) {
            EXPECT_GE(p.XZ(103, k - 1), p.XZ(103, k));
        }
    }
    // peaks 5 and 6 (equal height, lowest) are the last two sets, peak 5 first
    EXPECT_EQ(p.XZ(6, 29), 0.35f);
    EXPECT_EQ(p.XZ(6, 30), 0.36f);
}

// In P1 with two heavy atoms the direct sets are the result: HOLVA writes them out without
// scaling the map (no origin-height or pair-height line) and without a search.
TEST(HolvaDirectRoute, P1WithTwoHeavyAtomsWritesTheDirectSets) {
    test::TempWorkDir dir;
    bool direct = false;
    const auto tables = std::make_unique<HolvaTables>();
    const HolvaRun r = ht::run_holva_body([&] {
        ht::holva_crystal_data("P 1", "HG 2 C 20", "1");
        write_map_file();
        test::write_file("atoms", "ATOMS HOLV1 peaks\n" + peak(1, 0.5f, 0.2f, 0.1f, 3000.0f) +
                                      peak(2, 0.3f, 0.5f, 0.5f, 4000.0f) + "END\n");
        direct = holva_preparation(*tables);
        if (direct) HCOOUT(tables->XZ, tables->NSTSXZ, 1);
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    EXPECT_TRUE(direct);
    EXPECT_EQ(tables->NSTSXZ, 3);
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
