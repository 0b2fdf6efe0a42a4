// The translation search as a main program: the enantiomorphous groups and their partners, the
// combined figure of merit, the summary of all placements with the limit for the verification,
// and whole runs over the orientation sets of ATORI on synthetic data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "supervisor/orientation_sets.hpp"
#include "translation/fragment_input.hpp"
#include "translation/front_run_support.hpp"
#include "translation/kimbra.hpp"
#include "translation/synthetic_structure.hpp"
#include "kimbra_run_support.hpp"
#include "planted_road.hpp"

namespace tormex::kimbra_program_test {
namespace {

using namespace test;
using namespace test::translation;

TEST(KimbraProgram, EnantiomorphousGroupsAndTheirPartners) {
    struct Case {
        const char* spgr;
        int32_t entry;
        int32_t partner;
    };
    const Case cases[] = {
        {"P 41 21 2", 11, 12}, {"P 43 21 2", 12, 11}, {"P 31", 1, 2},        {"P 65 2 2", 18, 17},
        {"P 43 3 2", 22, 21},  {"P 21 21 21", 0, 0},  {"P  41 21 2", 0, 0},  // two blanks: one stays
        {"P 41", 7, 8},        {"P 4 2 2", 0, 0},
    };
    for (const Case& c : cases) {
        const int32_t I = enantiomorph_entry(FStr<16>(c.spgr));
        EXPECT_EQ(I, c.entry) << c.spgr;
        if (I > 0) {
            EXPECT_EQ(enantiomorph_partner(I), c.partner) << c.spgr;
        }
    }
}

TEST(KimbraProgram, CombinedFigureOfMerit) {
    // Q2 = 1 at the lowest R2 of the run, 0 at 0.9 + 0.1 R2MIN; FOMQ = FOM sqrt(Q2) while Q2 > 0.
    const PlacementFigures lowest = placement_figures(0.30f, 400.0f, 0.30f);
    EXPECT_FLOAT_EQ(lowest.Q2, 1.0f);
    EXPECT_EQ(lowest.IFOMQ, 400);
    const PlacementFigures mid = placement_figures(0.615f, 400.0f, 0.30f);  // halfway
    EXPECT_NEAR(mid.Q2, 0.5f, 1e-5f);
    EXPECT_EQ(mid.IFOMQ, 283);
    EXPECT_EQ(placement_figures(0.93f, 400.0f, 0.30f).IFOMQ, 0);
    EXPECT_EQ(placement_figures(0.99f, 400.0f, 0.30f).IFOMQ, 0);
}

// Placement n of a pass of 50: orientation set (n - 1) / 50 + 1, shift (n - 1) % 50 + 1.
std::string attra_set(int n, float r2, int fom, int mark) {
    char head[96];
    std::snprintf(head, sizeof head, "ATOMS TEST   < KIMBRA MOD=   1 OR=%3d TR=%3d R2= %5.3f FOM=%5d", (n - 1) / 50 + 1,
                  (n - 1) % 50 + 1, r2, fom);
    std::string h = head;
    h += mark > 0 ? " X= " + std::to_string(mark) : std::string(6, ' ');
    return h + "\nREMARK TR=\nATOM   C1      0.10000  0.20000  0.30000\nEND\n";
}

struct Selection {
    Lines lis1;
    int32_t IFOMAX = 0;
};

Selection select(int rows, int32_t IR2MIN, int32_t IFOMAX) {
    TempWorkDir dir;
    fresh_run_with_listings();
    std::string text;
    for (int n = 1; n <= rows; ++n) {
        // R2 from the lowest upward, FOM falling: FOMQ falls along the file
        const float r2 = static_cast<float>(IR2MIN) / 1000.0f + 0.001f * static_cast<float>(n % 50);
        text += attra_set(n, r2, 100 + (IFOMAX - 100) * (rows - n) / (rows > 1 ? rows - 1 : 1), n % 7 == 0 ? 5 : 0);
    }
    write_file("attra", text + "FINISH\n");
    const int32_t limit = kimbra_final_selection(decode_r2_thousandths(IR2MIN), IFOMAX);
    WR24();
    Selection s;
    s.lis1 = read_lines("lis1");
    s.IFOMAX = limit;
    return s;
}

TEST(KimbraProgram, SummaryOfAllPlacementsAndTheLimit) {
    // 197 placements: every one goes on, only the first table
    const Selection few = select(197, 300, 400);
    EXPECT_EQ(few.IFOMAX, 0);
    EXPECT_TRUE(holds(few.lis1, " Table 801-1"));
    EXPECT_FALSE(holds(few.lis1, " Table 801-2"));
    EXPECT_TRUE(holds(few.lis1, " Summary of all KIMBRA results    R2MIN =  0.300     IFOMAX = 400"));
    EXPECT_TRUE(has(few.lis1, "    1     1   1   1 0.301 0.998    400    400"));
    EXPECT_TRUE(holds(few.lis1, "  197     1   4  47 0.347 0.925    100     96"));
    EXPECT_TRUE(holds(few.lis1, "X= 5")) << "the collision mark is listed";

    // 198: the limit for about 180 sets, left in IFOMAX, and the second table
    const Selection many = select(198, 300, 400);
    ASSERT_GT(many.IFOMAX, 90);
    EXPECT_TRUE(holds(many.lis1, " For about 180 sets, FOMQ limit is"));
    EXPECT_TRUE(holds(many.lis1, " Table 801-2"));
    // rows of the second table: those whose FOMQ reaches the limit, about 180
    const auto start = std::find(many.lis1.begin(), many.lis1.end(), " Table 801-2");
    int listed = 0;
    for (auto it = start; it != many.lis1.end(); ++it)
        if (it->size() > 40 && it->substr(6, 5) == "    1" && it->substr(21, 1) == ".") ++listed;
    EXPECT_GE(listed, 170);
    EXPECT_LE(listed, 190);

    // a highest FOM at the bottom of the histogram leaves no range: every set goes on
    const Selection flat = select(198, 300, 90);
    EXPECT_EQ(flat.IFOMAX, 0);
    EXPECT_FALSE(holds(flat.lis1, " Table 801-2"));
    EXPECT_TRUE(holds(flat.lis1, " Highest FOM not above 90"));

    // no R2 below 1: Q2 carries nothing, FOMQ = FOM
    const Selection no_r2 = select(3, 1000, 400);
    EXPECT_TRUE(holds(no_r2.lis1, "no R2 below 1: Q2 = 1 for every set"));
    EXPECT_TRUE(holds(no_r2.lis1, "    1     1   1   1 1.001 1.000    400    400"));
}

TEST(KimbraProgram, EmptyOrDamagedAttra) {
    {
        const Selection none = select(0, 300, 400);
        EXPECT_TRUE(holds(none.lis1, " Table 801-1"));
        EXPECT_EQ(none.IFOMAX, 0);
    }
    TempWorkDir dir;
    fresh_run_with_listings();
    write_file("attra", "ATOMS TEST   < KIMBRA MOD=\nEND\nFINISH\n");
    try {
        (void)kimbra_final_selection(0.3f, 400);
        FAIL() << "a header without numbers must stop the process";
    } catch (const RunEnd& end) {
        EXPECT_EQ(end.stop_code, 501);
    }
}

// A whole translation search in this process on calculated data of a synthetic structure: the
// ring fragment placed at t0 among random atoms; `sets` orientation sets of the true orientation
// in ATORI (and the first in ATOMS); the job word names the road.
struct KimbraRun {
    FrontRun run;
    Lines attra;
    int32_t IORIE = -1;
    int32_t IFOMAX = -1;
    bool atvec_left = false;
};

KimbraRun run_kimbra(const char* spgr, const char* cell, const Point& t0, int sets, const char* job_word,
                     const char* z = "4") {
    FrontSetup s;
    s.spgr = spgr;
    s.cell = cell;
    s.formula = "C 12 O 8";
    s.z = z;
    s.scale = 1.0f;
    s.bov = 0.0f;
    s.stlmax = 0.5f;
    for (float& h : s.hklmax) h = 99.0f;
    KimbraRun k;
    k.run = run_front(s, [&] {
        const std::vector<SiteAtom> fragment = ring_fragment();
        const std::vector<SiteAtom> asym = synthetic_structure(fragment, t0, 6, 6, 11);
        std::string atori;
        for (int n = 1; n <= sets; ++n) atori += fragment_atoms_file(fragment, orient_header(1, n));
        write_file("atori", atori + "FINISH\n");
        write_file("atoms", fragment_atoms_file(fragment, orient_header(1, 1)));
        write_file("atvec", "stale\n");
        write_file("qmsyst", "KIMBRA\nDUNSEL\n");
        // the form factors of the calculated data are those of the fragment input's tables
        entry_FCALIN(kimbra_run(), 1, 0);
        observed_from_structure(asym, s.stlmax);
        QMJOBX.LITJ(2) = job_word;
        test::plant_orientation_set(0);
        KIMBRA();
        k.IORIE = tormex::road().fragment().orientation_set;
        k.IFOMAX = SYSTA.kstat(StatusWord::IFOMAX);
        k.atvec_left = file_exists("atvec");
        k.attra = read_lines("attra");
    });
    return k;
}

// The shift of the placement with the lowest R2 in ATTRA, from its remark.
struct Best {
    float R2 = 9.0f;
    double shift[3] = {0, 0, 0};
    int OR = 0;
};
Best best_placement(const Lines& attra) {
    Best b;
    for (std::size_t i = 0; i + 1 < attra.size(); ++i) {
        if (attra[i].rfind("ATOMS ", 0) != 0) continue;
        const float r2 = std::stof(attra[i].substr(49, 5));
        if (r2 >= b.R2) continue;
        b.R2 = r2;
        b.OR = std::stoi(attra[i].substr(34, 3));
        const std::string& rem = attra[i + 1];
        const std::size_t at = rem.find("Shift:");
        std::sscanf(rem.c_str() + at + 6, "%lf %lf %lf", &b.shift[0], &b.shift[1], &b.shift[2]);
    }
    return b;
}

TEST(KimbraProgram, PlacesEveryOrientationSetAndListsThePlacements) {
    const Point t0 = {0.23, 0.11, 0.37};
    const KimbraRun k = run_kimbra("P 21/C", "10.1 11.2 12.3 90 101.5 90", t0, 2, "ORIENT");
    ASSERT_EQ(k.run.status, 0) << joined(k.run.lis1);
    EXPECT_EQ(k.IORIE, 0);
    EXPECT_TRUE(holds(k.run.lis1, " Next run KIMBRA  for OR=  2"));
    EXPECT_TRUE(holds(k.run.lis1, " ============ Program KIMBRA"));
    EXPECT_TRUE(holds(k.run.lis1, " Table 801-1"));
    EXPECT_EQ(k.IFOMAX, 0) << "fewer than 198 placements: all go on";
    int or1 = 0, or2 = 0;
    for (const std::string& l : k.attra) {
        if (l.rfind("ATOMS TEST   < KIMBRA MOD=   1 OR=  1", 0) == 0) ++or1;
        if (l.rfind("ATOMS TEST   < KIMBRA MOD=   1 OR=  2", 0) == 0) ++or2;
    }
    EXPECT_GT(or1, 0) << joined(k.run.lis1);
    EXPECT_EQ(or1, or2) << "the same orientation placed twice gives the same placements";
    // The lowest R2 places the ring at t0, up to the origins P2_1/c permits (0 or 1/2 per axis).
    const Best b = best_placement(k.attra);
    EXPECT_LT(b.R2, 0.8f);
    for (int i = 0; i < 3; ++i) {
        double d = b.shift[i] - t0[static_cast<std::size_t>(i)];
        d = 2.0 * d;
        d -= std::floor(d + 0.5);
        EXPECT_NEAR(d, 0.0, 0.02) << "axis " << i + 1 << " shift " << b.shift[i];
    }
    EXPECT_TRUE(k.atvec_left) << "on the orientation road the orientation search clears the old results";
}

TEST(KimbraProgram, OffTheOrientationRoadOneSetAndNoTables) {
    const KimbraRun k = run_kimbra("P 21/C", "10.1 11.2 12.3 90 101.5 90", {0.23, 0.11, 0.37}, 2, "KIMBRA");
    ASSERT_EQ(k.run.status, 0) << joined(k.run.lis1);
    EXPECT_FALSE(holds(k.run.lis1, " Table 801-1"));
    EXPECT_FALSE(holds(k.run.lis1, " Next run KIMBRA"));
    EXPECT_EQ(k.IORIE, 0);
    EXPECT_FALSE(k.attra.empty());
    EXPECT_FALSE(k.atvec_left) << "off the road the verification's old result goes first";
    for (const std::string& l : k.attra) EXPECT_EQ(l.find("OR=  2"), std::string::npos) << "one set only";
}

TEST(KimbraProgram, EveryOrientationSetInBothHandsInAnEnantiomorphousGroup) {
    const KimbraRun k = run_kimbra("P 41 21 2", "12.1 12.1 16.3 90 90 90", {0.21, 0.13, 0.08}, 2, "ORIENT");
    ASSERT_EQ(k.run.status, 0) << joined(k.run.lis1);
    EXPECT_TRUE(holds(k.run.console, " Space groups P 41 21 2 and P 43 21 2 are identical for ORIENT"))
        << joined(k.run.console);
    EXPECT_EQ(count(k.run.lis1, " Rerun KIMBRA for enantiomorphous partner"), 2) << "once per orientation set";
    // placements of each set: the first hand's TR 1.. then the other hand's TR 1.. again
    int starts = 0;
    for (const std::string& l : k.attra)
        if (l.rfind("ATOMS ", 0) == 0 && l.substr(38, 6) == "TR=  1") ++starts;
    EXPECT_EQ(starts, 4) << joined(k.attra);
}

// P1 is refused: its origin is free along every axis. A group polar along b runs through the
// plane sum over a and c and places the fragment at t0 up to the origins P2_1 permits (0 or 1/2
// along a and c; along b any origin will do, so that component is not compared).
TEST(KimbraProgram, GroupsTheSearchCannotTake) {
    const KimbraRun p1 = run_kimbra("P 1", "8 9 10 80 85 95", {0.2, 0.1, 0.3}, 1, "ORIENT");
    EXPECT_EQ(p1.run.status, 1);
    EXPECT_TRUE(has(p1.run.console, " ERROR : KIMBRA not applicable to space group P1")) << joined(p1.run.console);

    const Point t0 = {0.23, 0.0, 0.37};
    const KimbraRun p21 = run_kimbra("P 21", "9.3 10.4 11.6 90 101.3 90", t0, 1, "ORIENT", "2");
    ASSERT_EQ(p21.run.status, 0) << joined(p21.run.console);
    EXPECT_TRUE(holds(p21.run.lis1, " FOURIER IS CALCULATED IN PLANE OF AXES OF"));
    const Best b = best_placement(p21.attra);
    EXPECT_LT(b.R2, 0.8f);
    for (int i : {0, 2}) {
        double d = 2.0 * (b.shift[i] - t0[static_cast<std::size_t>(i)]);
        d -= std::floor(d + 0.5);
        EXPECT_NEAR(d, 0.0, 0.02) << "axis " << i + 1 << " shift " << b.shift[i];
    }
}

}  // namespace
}  // namespace tormex::kimbra_program_test
