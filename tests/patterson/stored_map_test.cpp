// The stored Patterson map: its box and addresses by Patterson-symmetry code, the stored scale,
// the load of map files written by the map writer (every point of the box against the file's
// grid point it stands for), the listing lines, and the runs that must end with a message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calculation/patterson_coefficients.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/holva_test_support.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "process_stage_inputs.hpp"
#include "test_stored_map.hpp"

namespace fs = std::filesystem;

namespace tormex::stored_map_test {
namespace {

using Rho = std::function<float(int, int, int)>;

// A fresh process in the working folder, with the listings open as the supervisor opens them.
void fresh_run() { test::fresh_run_with_listings(); }

std::vector<std::string> listing_lines(const char* name) {
    WR24();
    Units::instance().sync_all();
    return test::read_lines(name);
}

// A map file of type `imap` on the unit of the stored map (see holva_map_file).
void write_map(int NX, int NY, int NZ, int32_t imap, const Rho& rho, int32_t ihalf = 0, int32_t header_imap = -1) {
    test::holva::holva_map_file(NX, NY, NZ, rho, imap, ihalf, header_imap);
}

// A map file of type 6 made record by record: NX x 2 x 2 points, the lines with the given
// numbers of values.
void write_raw_map(int32_t NX, int32_t NZ, const std::vector<int32_t>& line_values) {
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    SYSTA.kstat(StatusWord::IMAP) = kMapPattersonHolva;
    std::string bytes;
    const auto record = [&](const std::string& data) {
        const int32_t n = static_cast<int32_t>(data.size());
        bytes.append(reinterpret_cast<const char*>(&n), 4);
        bytes += data;
        bytes.append(reinterpret_cast<const char*>(&n), 4);
    };
    const auto words = [](std::initializer_list<int32_t> w) {
        return std::string(reinterpret_cast<const char*>(std::data(w)), 4 * w.size());
    };
    const float one = 1.0f;
    record(std::string(reinterpret_cast<const char*>(&one), 4) + words({kMapPattersonHolva, 0}));
    record(words({NX, NZ, 2, 2}));
    int32_t line = 0;
    for (int32_t n : line_values) {
        ++line;
        record(words({0, line, n}) + std::string(2 * static_cast<std::size_t>(n), '\0'));
    }
    test::write_file("fmap", bytes);
}

// Whole-numbered file values that tell every grid point apart, negative ones among them.
float distinct(int x, int y, int z) { return static_cast<float>(x + 7 * y + 53 * z - 150); }

void crystal(int32_t icent, int32_t ilaue) {
    CRYSA.VOLUM = 1000.0f;
    CRYSA.ICENT = icent;
    CRYSA.ILAUE = ilaue;
}

int16_t stored_at(int ix, int iy, int iz) {
    return test::stored_map.table.flat()(stored_map_address(test::stored_map.layout, ix, iy, iz));
}

int mod(int i, int n) { return ((i % n) + n) % n; }

// Runs PATTIN and gives the console; a run that ends gives its status in `status` (else -1).
std::string load(const PattersonMapInput& in, int& status) {
    test::ScriptedConsole console;
    status = -1;
    try {
        PATTIN(process_map_input(in));
        WR24();
    } catch (const RunEnd& e) {
        status = e.status;
    }
    return console.output();
}

struct LayoutCase {
    int NX, NY, NZ, KLAUE;
    FArray<int32_t, 3> IS, LXYZ;
    int32_t NUMXY, NUMXYZ, NUMC;
};

TEST(StoredMapLayout, BoxesAndAddressConstantsByPattersonSymmetry) {
    const LayoutCase cases[] = {
        {48, 48, 48, 3, {0, 0, 0}, {24, 24, 24}, 625, 15625, -1},
        {48, 48, 48, 1, {0, -24, -24}, {24, 24, 24}, 1225, 60025, -30001},
        {48, 48, 48, 2, {0, 0, -24}, {24, 24, 24}, 625, 30625, -15001},
        {48, 48, 48, 4, {0, -24, 0}, {24, 24, 24}, 1225, 30625, -601},
        {48, 48, 48, -2, {0, 0, 0}, {47, 24, 47}, 1200, 57600, -1},
        {47, 47, 47, 1, {0, -24, -24}, {24, 24, 24}, 1225, 60025, -30001},
        {10, 9, 7, -2, {0, 0, 0}, {9, 5, 6}, 60, 420, -1},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.NX << "x" << c.NY << "x" << c.NZ << " KLAUE " << c.KLAUE);
        const DekdatRecord D = stored_map_layout(c.NX, c.NY, c.NZ, c.KLAUE);
        EXPECT_EQ(D.IS, c.IS);
        EXPECT_EQ(D.LXYZ, c.LXYZ);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(D.NUM(i), c.LXYZ(i) - c.IS(i) + 1);
            EXPECT_EQ(D.GTXYZ(i), static_cast<float>(D.NXYZ(i)));
        }
        EXPECT_EQ(D.NUMXY, c.NUMXY);
        EXPECT_EQ(D.NUMXYZ, c.NUMXYZ);
        EXPECT_EQ(D.NUMC, c.NUMC);
        // the lowest point is the first element and the highest the last
        EXPECT_EQ(stored_map_address(D, D.IS(1), D.IS(2), D.IS(3)), 1);
        EXPECT_EQ(stored_map_address(D, D.LXYZ(1), D.LXYZ(2), D.LXYZ(3)), D.NUMXYZ);
    }
    const DekdatRecord D = stored_map_layout(48, 48, 48, 1);
    EXPECT_EQ(stored_map_address(D, 0, 0, 0), 30001);
    EXPECT_EQ(stored_map_address(stored_map_layout(48, 48, 48, 3), 0, 0, 0), 1);
}

TEST(StoredMapScale, ValuesClippedAndRoundedToStoredUnits) {
    struct Case {
        float SCAL, f;
        float FUN99;
        int16_t stored;
    };
    const Case cases[] = {
        {1.0f, -30.0f, 0.0f, 0},          // below the offset: 0
        {1.0f, 300.0f, 30254.0f, 30254},  // above the clip
        {1.0f, 0.0f, 2475.0f, 2475},      // zero density reads as the offset
        {0.5f, 100.0f, 7425.0f, 7425},
        {0.01f, 0.5f, 2475.495f, 2475},   // to the nearest stored unit
        {0.01f, 0.51f, 2475.505f, 2476},
        {std::nanf(""), 1.0f, 0.0f, 0},   // not a number never reaches the conversion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SCAL " << c.SCAL << " f " << c.f);
        const StoredValue v = stored_map_value(c.SCAL, c.f, 25.0f);
        EXPECT_NEAR(v.FUN99, c.FUN99, 0.002f);
        EXPECT_EQ(v.IFUN99, c.stored);
    }
}

// Every point of the box holds the file's value at the grid point it stands for (its indices
// modulo the grid), for every code, on even, odd and one-point axes and rows of 250 points: the
// placements at one, two or four points, the skipped lines and sections and the row buffer.
TEST(StoredMapLoad, EveryPointOfTheBoxHoldsItsGridPoint) {
    struct Grid {
        int NX, NY, NZ;
    };
    const Grid grids[] = {{10, 9, 7}, {8, 12, 11}, {250, 4, 3}, {1, 6, 5}, {6, 1, 5}};  // one row, one section
    const int codes[] = {1, 2, 3, 4, -2};
    const float SCAL = 0.1f;
    for (const Grid& g : grids) {
        for (int KLAUE : codes) {
            SCOPED_TRACE(testing::Message() << g.NX << "x" << g.NY << "x" << g.NZ << " KLAUE " << KLAUE);
            test::TempWorkDir dir;
            fresh_run();
            crystal(2, 2);
            write_map(g.NX, g.NY, g.NZ, kMapPattersonHolva, distinct);
            int status = 0;
            const std::string out = load({KLAUE, SCAL, 25.0f, 0, true}, status);
            ASSERT_EQ(status, -1) << out;
            const DekdatRecord& D = test::stored_map.layout;
            EXPECT_EQ(D.NUMXYZ, stored_map_layout(g.NX, g.NY, g.NZ, KLAUE).NUMXYZ);
            int wrong = 0;
            for (int iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
                for (int iy = D.IS(2); iy <= D.LXYZ(2); ++iy)
                    for (int ix = D.IS(1); ix <= D.LXYZ(1); ++ix) {
                        const float f = distinct(mod(ix, g.NX), mod(iy, g.NY), mod(iz, g.NZ));
                        if (stored_at(ix, iy, iz) != stored_map_value(SCAL, f, 25.0f).IFUN99) ++wrong;
                    }
            EXPECT_EQ(wrong, 0);
            // nothing is written behind the box
            if (D.NUMXYZ < kStoredMapCapacity) {
                EXPECT_EQ(test::stored_map.table.flat()(D.NUMXYZ + 1), 0);
            }
            Units::instance().reset();
        }
    }
}

// An axis of 47 points stored on both sides: index 23 at 23 and -24, 24 at 24 and -23, 25..46 at
// -22..-1.
TEST(StoredMapLoad, OddSignedAxisPlacesTheMiddleIndicesTwice) {
    test::TempWorkDir dir;
    fresh_run();
    crystal(2, 2);
    const Rho by_y = [](int, int y, int) { return static_cast<float>(10 * y); };
    write_map(3, 47, 2, kMapPattersonHolva, by_y);
    int status = 0;
    load({4, 1.0f, 25.0f, 0, true}, status);
    ASSERT_EQ(status, -1);
    const std::pair<int, int> at_and_from[] = {{23, 23}, {-24, 23}, {24, 24}, {-23, 24}, {-22, 25}, {-1, 46}, {-12, 35}};
    for (auto [iy, file_index] : at_and_from) {
        SCOPED_TRACE(iy);
        EXPECT_EQ(stored_at(0, iy, 0), stored_map_value(1.0f, 10.0f * file_index, 25.0f).IFUN99);
    }
    Units::instance().reset();
}

// A half map (first sections, then the last) under a code stored on both sides of y: the screen
// line, the sections present in their places, the last one at y = -1, the rest 0.
TEST(StoredMapLoad, HalfMapFillsThePresentSectionsOnly) {
    test::TempWorkDir dir;
    fresh_run();
    crystal(2, 2);
    const Rho by_y = [](int, int y, int) { return static_cast<float>(y + 1); };
    write_map(4, 12, 3, kMapPattersonHolva, by_y, -1);
    int status = 0;
    const std::string out = load({1, 1.0f, 25.0f, 0, true}, status);
    ASSERT_EQ(status, -1) << out;
    EXPECT_NE(out.find("Please tell QXR: NYM gt NYHALF"), std::string::npos) << out;
    const auto file_y = [](int iy) { return stored_at(1, iy, 1) / 99 - 25 - 1; };  // the section's y
    // sections 0..7 and 11 present: 0..6 at +y, 6 also at -6, 7 at -5, 11 at -1
    for (int iy = 0; iy <= 6; ++iy) EXPECT_EQ(file_y(iy), iy);
    EXPECT_EQ(file_y(-6), 6);
    EXPECT_EQ(file_y(-5), 7);
    EXPECT_EQ(file_y(-1), 11);
    for (int iy : {-4, -3, -2}) EXPECT_EQ(stored_at(1, iy, 1), 0) << iy;
    Units::instance().reset();
}

TEST(StoredMapLoad, ListingLinesScaleAndSingleCarbonPeak) {
    test::TempWorkDir dir;
    fresh_run();
    crystal(2, 2);
    SINGP.ORIGIN = 6000.0f;
    const Rho rho = [](int x, int y, int z) { return static_cast<float>(100 * x - 50 * y + 20 * z); };
    write_map(6, 5, 4, kMapPattersonHolva, rho);
    SYSTC.set(RunSwitch::SWPRI, true);
    int status = 0;
    const float SCADEK = 229.0f / 4800.0f;
    load({3, SCADEK, 25.0f, 0, true}, status);
    ASSERT_EQ(status, -1);
    // the single C-C peak: ORIGIN times the scale times 18 over the volume, volume cancelled
    EXPECT_NEAR(test::stored_map.SINGPK, 6000.0f * SCADEK * 18.0f, 0.01f);
    // largest and mean over the values read (each once), in stored units
    double largest = 0.0, sum = 0.0;
    const DekdatRecord& D = test::stored_map.layout;
    for (int y = 0; y <= D.LXYZ(2); ++y)
        for (int z = 0; z <= D.LXYZ(3); ++z)
            for (int x = 0; x <= D.LXYZ(1); ++x) {
                const double v = stored_map_value(SCADEK, rho(x % 6, y % 5, z % 4), 25.0f).FUN99;
                largest = std::max(largest, v);
                sum += v;
            }
    const std::vector<std::string> lis2 = listing_lines("lis2");
    const auto line_with = [&](const std::string& head) {
        for (const std::string& l : lis2)
            if (l.rfind(head, 0) == 0) return l;
        return std::string("(missing) ") + head;
    };
    EXPECT_EQ(line_with(" IMAP, IHALF"), " IMAP, IHALF, FFTSC =  6  0   1.00000");
    EXPECT_EQ(line_with(" Fourier grid"), " Fourier grid X * Y * Z =   6 *  5 *  4");
    EXPECT_EQ(line_with(" Input Patterson scale"), " Input Patterson scale = " + std::string(12, ' ') + "   1.00000 * volume");
    EXPECT_EQ(line_with(" Input function values"), " Input function values will be multiplied by:    0.04771");
    EXPECT_EQ(line_with(" To put the Patterson"), " To put the Patterson function on abs.scale *   47.70833");
    EXPECT_EQ(line_with(" Single C-C"), " Single C-C :  peak-height is approximately      5152.50");
    const std::string big = line_with(" Largest scaled Patterson value is:");
    ASSERT_EQ(big.size(), 56u) << big;
    EXPECT_NEAR(std::stod(big.substr(49)), largest, 0.5);
    const std::string mean = line_with("                     averaged value is:");
    ASSERT_EQ(mean.size(), 56u) << mean;
    EXPECT_NEAR(std::stod(mean.substr(49)), sum / D.NUMXYZ, 0.5);
    Units::instance().reset();
}

TEST(StoredMapLoad, PrintedMapHeadAndLines) {
    test::TempWorkDir dir;
    fresh_run();
    crystal(2, 2);
    write_map(60, 2, 2, kMapPattersonHolva, [](int, int, int) { return 0.0f; });
    int status = 0;
    load({3, 1.0f, 25.0f, 1, true}, status);
    ASSERT_EQ(status, -1);
    const std::vector<std::string> lis2 = listing_lines("lis2");
    std::size_t head = 0;
    while (head < lis2.size() && lis2[head] != " Input Patterson map, file FMAP") ++head;
    ASSERT_LT(head + 6, lis2.size());
    // 31 x indices: 0 and 1..24 on the head, 25..30 continued after 12 blanks
    std::string first = "  IY  IZ  IX = 0";
    for (int i = 1; i <= 24; ++i) first += edit_I(i, 4);
    EXPECT_EQ(lis2[head + 2], first);
    EXPECT_EQ(lis2[head + 3], "              25  26  27  28  29  30");
    // section 0, line 0: 31 stored values 2475, 25 on the first line
    std::string line = "   0   0    ";
    for (int i = 0; i < 25; ++i) line += "2475";
    EXPECT_EQ(lis2[head + 5], line);
    EXPECT_EQ(lis2[head + 6], "            247524752475247524752475");
    Units::instance().reset();
}

TEST(StoredMapLoad, FileKeptExceptWithoutCentreInLaueClassOne) {
    struct Case {
        int32_t icent, ilaue;
        bool kept;
    };
    for (const Case& c : {Case{1, 1, false}, Case{2, 1, true}, Case{1, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "ICENT " << c.icent << " ILAUE " << c.ilaue);
        test::TempWorkDir dir;
        fresh_run();
        crystal(c.icent, c.ilaue);
        write_map(4, 4, 4, kMapPattersonHolva, distinct);
        int status = 0;
        load({1, 1.0f, 25.0f, 0, true}, status);
        ASSERT_EQ(status, -1);
        Units::instance().reset();
        EXPECT_EQ(test::file_exists("fmap"), c.kept);
    }
}

TEST(StoredMapLoad, OrientationMapsAndOtherCallersScale) {
    test::TempWorkDir dir;
    fresh_run();
    crystal(2, 2);
    write_map(4, 4, 4, kMapPattersonOrient, [](int, int, int) { return 100.0f; });
    int status = 0;
    load({3, 5.0f, 25.0f, 0, false}, status);  // not the heavy-atom program: the scale is 0.2
    ASSERT_EQ(status, -1);
    EXPECT_EQ(stored_at(1, 1, 1), 4455);  // (0.2 * 100 + 25) * 99
    Units::instance().reset();
}

// Runs that must end with a message naming the cause, never reading past what the file holds.
TEST(StoredMapLoad, FilesThatCannotBeLoadedEndTheRun) {
    struct Case {
        const char* what;
        std::function<void()> make;
        PattersonMapInput in;
        const char* message;
    };
    const auto truncate_by = [](std::uintmax_t bytes) {
        fs::resize_file("fmap", fs::file_size("fmap") - bytes);
    };
    const Case cases[] = {
        {"no file", [] { for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i; SYSTA.kstat(StatusWord::IMAP) = 6; },
         {1, 1.0f}, "Patterson file (FMAP) not found."},
        {"the run's last map is a Fourier map",
         [] {
             write_map(4, 4, 4, kMapPattersonHolva, distinct);
             SYSTA.kstat(StatusWord::IMAP) = kMapFourier;
         },
         {1, 1.0f}, "No Patteron function (error on file FMAP)"},
        {"the file holds a Fourier map", [] { write_map(4, 4, 4, kMapPattersonHolva, distinct, 0, kMapFourier); },
         {1, 1.0f}, "No Patterson map on file FMAP (map type 3)"},
        {"a line shorter than the grid", [] { write_raw_map(5, 2, {5, 3}); }, {3, 1.0f},
         "Map file record too short"},
        {"the last section missing",
         [&] { write_map(5, 4, 4, kMapPattersonHolva, distinct); truncate_by(4 * (8 + 12 + 10)); },
         {1, 1.0f}, "Map file ends before its data records"},
        {"no grid record", [&] { write_map(5, 4, 4, kMapPattersonHolva, distinct); truncate_by(fs::file_size("fmap") - 20); },
         {1, 1.0f}, "Map file ends before its grid record"},
        {"an empty grid",
         [] {
             for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
             SYSTA.kstat(StatusWord::IMAP) = 6;
             int32_t kinq = 0;
             FILINQ(17, "FMAP", Form::Unformatted, Access::Output, kinq);
             write_map_header(17, 1.0f, 6, 0, 0, 0, 0);
             FILCLO(17, Disposition::Keep);
         },
         {1, 1.0f}, "Map file header not usable"},
        {"no packing scale", [] { write_map(4, 4, 4, kMapPattersonHolva, distinct); }, {1, 0.0f},
         "Patterson map scale or cell volume not positive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempWorkDir dir;
        fresh_run();
        crystal(2, 2);
        c.make();
        int status = 0;
        const std::string out = load(c.in, status);
        EXPECT_EQ(status, 1) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_NE(out.find("PATTIN"), std::string::npos) << out;
        EXPECT_EQ(test::stored_map.layout.NUMXYZ, 0);  // no layout left standing
        Units::instance().reset();
    }
}

// The capacity: a box of exactly 300000 values is loaded to its last element; one more value
// ends the run after the line that shows the space and the need.
TEST(StoredMapLoad, BoxOfExactlyTheCapacityIsLoaded) {
    test::TempWorkDir dir;
    fresh_run();
    crystal(2, 2);
    write_map(250, 58, 40, kMapPattersonHolva, distinct);
    int status = 0;
    load({-2, 0.1f, 25.0f, 0, true}, status);
    ASSERT_EQ(status, -1);
    EXPECT_EQ(test::stored_map.layout.NUMXYZ, kStoredMapCapacity);
    EXPECT_EQ(test::stored_map.table.flat()(kStoredMapCapacity),
              stored_map_value(0.1f, distinct(249, 29, 39), 25.0f).IFUN99);
    Units::instance().reset();

    test::TempWorkDir dir2;
    fresh_run();
    crystal(2, 2);
    write_map(13, 92, 491, kMapPattersonHolva, distinct);
    load({-2, 0.1f, 25.0f, 0, true}, status);
    EXPECT_EQ(status, 1);
    bool shown = false;
    for (const std::string& l : listing_lines("lis1")) shown = shown || l == " Storage of Patterson, space: 300000, needed: 300001";
    EXPECT_TRUE(shown);
    Units::instance().reset();
}

}  // namespace
}  // namespace tormex::stored_map_test
