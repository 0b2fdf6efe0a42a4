// The permitted origin shifts read from the crystal-data file, with the counts that a file written
// by hand can hold (none, too few records, more than the table), and the polar freedom.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/origin_classes.hpp"
#include "holva_test_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::origin_classes_test {
namespace {

namespace ht = test::holva;

using ht::HolvaRun;
using ht::Lines;

TEST(PolarFreedom, FromThePolarAxisCode) {
    struct Case {
        int32_t IPOLA, IDDPOL;
        float x, y, z;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0}, {1, 1, 1, 0, 0}, {2, 1, 0, 1, 0}, {3, 2, 0, 0, 1}, {4, 1, 0, 0, 1},
        {5, 2, 0, 1, 0}, {6, 2, 1, 0, 0}, {7, 3, 0, 0, 0}, {8, 1, 1, 1, 1}, {9, 0, 0, 0, 0}, {-1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t IDDPOL = -5;
        Vec3f RVPOL = {7.0f, 7.0f, 7.0f};
        polar_freedom(c.IPOLA, IDDPOL, RVPOL);
        EXPECT_EQ(IDDPOL, c.IDDPOL) << "IPOLA " << c.IPOLA;
        EXPECT_EQ(RVPOL, (Vec3f{c.x, c.y, c.z})) << "IPOLA " << c.IPOLA;
    }
}

std::string orgvec(float x, float y, float z) {
    char line[64];
    std::snprintf(line, sizeof line, "ORGVEC    %10.7f%10.7f%10.7f", x, y, z);
    return line;
}

std::string norig(int n) {
    char line[64];
    std::snprintf(line, sizeof line, "NORIG     %10d          Nr. of origin translation vectors", n);
    return line;
}

struct OriginRun {
    HolvaRun run;
    std::vector<Vec3f> shifts;
    OrignsRecord ORIGNS;  // what GETOVC gave the run
};

// The crystal data of SPGR as the crystal-data program writes them, the origin records replaced
// by `records` unless it is {"keep"}; GETOVC on the file as RDCRYS left it open.
OriginRun read_origins(const std::string& spgr, const Lines& records) {
    OriginRun o;
    o.run = ht::run_holva_body([&] {
        ht::holva_crystal_data(spgr, "HG 1 C 20 H 20", "4");
        if (records != Lines{"keep"}) {
            ht::replace_records("crysda", "ORGVEC", {});
            ht::replace_records("crysda", "NORIG", records);
        }
        PREPRO();
        GETOVC(o.ORIGNS);
    });
    for (int n = 1; n <= o.ORIGNS.NOR; ++n) o.shifts.push_back({o.ORIGNS.ORIG(1, n), o.ORIGNS.ORIG(2, n), o.ORIGNS.ORIG(3, n)});
    return o;
}

// P2_1/c's eight shifts as the crystal-data program writes them, found although the file stands
// behind them; the polar freedom of P2_1 (along b).
TEST(OriginShifts, AsTheCrystalDataProgramWritesThem) {
    {
        test::TempWorkDir dir;
        const OriginRun o = read_origins("P 21/C", {"keep"});
        ASSERT_EQ(o.run.status, 0) << ht::joined_lines(o.run.console);
        std::vector<Vec3f> all;
        for (float x : {0.0f, 0.5f})
            for (float y : {0.0f, 0.5f})
                for (float z : {0.0f, 0.5f}) all.push_back({x, y, z});
        std::vector<Vec3f> got = o.shifts;
        const auto less = [](const Vec3f& a, const Vec3f& b) {
            return std::tie(a(1), a(2), a(3)) < std::tie(b(1), b(2), b(3));
        };
        std::sort(got.begin(), got.end(), less);
        EXPECT_EQ(got, all);
        EXPECT_EQ(o.ORIGNS.IDDPOL, 0);
    }
    reset_process_state();
    {
        test::TempWorkDir dir;
        const OriginRun o = read_origins("P 21", {"keep"});
        ASSERT_EQ(o.run.status, 0) << ht::joined_lines(o.run.console);
        EXPECT_EQ(o.ORIGNS.IDDPOL, 1);
        EXPECT_EQ(o.ORIGNS.RVPOL, (Vec3f{0.0f, 1.0f, 0.0f}));
        EXPECT_GE(o.ORIGNS.NOR, 1);
    }
}

// Hand-edited origin records: every consumer gets at least the zero shift, no shift twice, and a
// count the table cannot hold stops the run naming the file.
TEST(OriginShifts, EditedCounts) {
    const std::string error_line = "  ERROR CRYSDA: NUMBER OF ORIGINS < NORIG";
    const std::string zero_line = " No origin shift on crysda: the origin itself is the one shift";
    const Vec3f zero{0.0f, 0.0f, 0.0f}, a{0.5f, 0.0f, 0.0f}, b{0.0f, 0.0f, 0.5f};
    struct Case {
        const char* name;
        Lines records;
        std::vector<Vec3f> shifts;
        std::vector<std::string> lines;  // listing lines expected
    };
    Lines nine{norig(9)};
    for (int i = 0; i < 9; ++i) nine.push_back(orgvec(0.1f * i, 0.0f, 0.0f));
    Lines eight{norig(8)};
    for (int i = 0; i < 8; ++i) eight.push_back(orgvec(0.1f * i, 0.0f, 0.0f));
    std::vector<Vec3f> eight_shifts;
    for (int i = 0; i < 8; ++i) eight_shifts.push_back({0.1f * i, 0.0f, 0.0f});
    const Case cases[] = {
        {"count 0", {norig(0)}, {zero}, {zero_line}},
        {"count 2 without vectors", {norig(2)}, {zero}, {error_line, zero_line}},
        {"count 4 with two vectors", {norig(4), orgvec(0.5f, 0.0f, 0.0f), orgvec(0.0f, 0.0f, 0.5f)}, {a, b}, {error_line}},
        {"count 2 with two vectors", {norig(2), orgvec(0.5f, 0.0f, 0.0f), orgvec(0.0f, 0.0f, 0.5f)}, {a, b}, {}},
        {"count 8, the table's size", eight, eight_shifts, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_process_state();
        test::TempWorkDir dir;
        const OriginRun o = read_origins("P 21/C", c.records);
        ASSERT_EQ(o.run.status, 0) << ht::joined_lines(o.run.console);
        EXPECT_EQ(o.shifts, c.shifts);
        for (const std::string& l : {error_line, zero_line}) {
            const bool expected = std::find(c.lines.begin(), c.lines.end(), l) != c.lines.end();
            EXPECT_EQ(ht::has_line(o.run.lis1, l), expected) << l;
        }
        EXPECT_EQ(o.ORIGNS.IDDPOL, 0) << "the polar freedom is set in every case";
    }
    for (const auto& [name, records, message] :
         {std::tuple{"count 9", nine, std::string(" ERROR :  crysda: NORIG   9 is more than the 8 origin shifts kept")},
          std::tuple{"no NORIG record", Lines{}, std::string(" ERROR :  ERROR: no origins on CRYSDA file !")}}) {
        SCOPED_TRACE(name);
        reset_process_state();
        test::TempWorkDir dir;
        const OriginRun o = read_origins("P 21/C", records);
        EXPECT_EQ(o.run.status, 1);
        EXPECT_TRUE(ht::has_line(o.run.console, message)) << ht::joined_lines(o.run.console);
        EXPECT_LE(o.ORIGNS.NOR, kMaxOriginShifts);
    }
}

}  // namespace
}  // namespace tormex::origin_classes_test
