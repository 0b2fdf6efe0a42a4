// The Patterson map store of the orientation search: the box and its storage limits by
// Patterson-symmetry code and grid, the stored value coding and statistics, every box point
// against the file grid point it stands for (sections on both sides, limited axes, half maps),
// the listing lines, the load once per run, the runs that must stop, and the face reduction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "orientation/patterson_store_support.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex::patterson_store_test {
namespace {

using namespace test::orient;

// One grid of N points on each axis for code KLAUE with the box it must give: ILMAX is the largest
// half extent the storage allows, NUM1 to NUM3 are the points kept per axis, and limited says
// whether an axis was cut below its own half extent.
struct BoxCase {
    int32_t KLAUE, N;
    int32_t ILMAX;
    int32_t NUM1, NUM2, NUM3, NUMXYZ;
    bool limited;
};

// Checks the box arithmetic alone, with no map file. The first and last corners must map to
// entries 1 and NUMXYZ, so that the box fills the store exactly.
TEST(PattersonStoreBox, SizesAndHalfExtentsByCodeAndGrid) {
    // The half extent of an axis is (N + 1) / 2 in whole numbers, or ILMAX if that is smaller. A
    // one-sided axis then has half + 1 points, a two-sided one 2 half + 1. Grid 21 gives 11, hence
    // 12 points. Grid 74 in code 1 gives 37, cut to 36, hence 37 x 73 x 73 = 197173 entries.
    const BoxCase cases[] = {
        {1, 72, 49, 37, 73, 73, 197173, false},  // fits as it is
        {1, 74, 36, 37, 73, 73, 197173, true},   // lowered to fit
        {3, 100, 49, 50, 50, 50, 125000, true},  // the largest box always fits, but cuts the axes
        {2, 250, 45, 46, 46, 91, 192556, true},
        {4, 250, 45, 46, 91, 46, 192556, true},
        {1, 250, 36, 37, 73, 73, 197173, true},
        {2, 20, 49, 11, 11, 21, 2541, false},
        {3, 21, 49, 12, 12, 12, 1728, false},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE("KLAUE " + std::to_string(c.KLAUE) + " grid " + std::to_string(c.N));
        const StoreBox b = patterson_store_box(c.N, c.N, c.N, c.KLAUE);
        const DekdatRecord& D = b.D;
        EXPECT_EQ(b.ILMAX, c.ILMAX);
        EXPECT_EQ(b.limited, c.limited);
        EXPECT_EQ(D.NUM(1), c.NUM1);
        EXPECT_EQ(D.NUM(2), c.NUM2);
        EXPECT_EQ(D.NUM(3), c.NUM3);
        EXPECT_EQ(D.NUMXYZ, c.NUMXYZ);
        EXPECT_EQ(D.NUMXY, c.NUM1 * c.NUM2);
        EXPECT_EQ(D.IS(1), 0);
        // y runs to negative indices for codes 1 and 4, z for codes 1 and 2. Elsewhere the mirrors
        // supply the negative side, and x starts at 0 in all four codes because the centre of
        // symmetry supplies negative x.
        EXPECT_EQ(D.IS(2), c.KLAUE == 1 || c.KLAUE == 4 ? -D.LXYZ(2) : 0);
        EXPECT_EQ(D.IS(3), c.KLAUE == 1 || c.KLAUE == 2 ? -D.LXYZ(3) : 0);
        // the lowest corner is the first entry, the highest the last
        EXPECT_EQ(stored_map_address(D, D.IS(1), D.IS(2), D.IS(3)), 1);
        EXPECT_EQ(stored_map_address(D, D.LXYZ(1), D.LXYZ(2), D.LXYZ(3)), D.NUMXYZ);
        EXPECT_EQ(D.GTXYZ(1), static_cast<float>(c.N));
    }
    // A 74 grid keeps 36 steps of 74 along each axis of a 10 x 11 x 12 A cell: 36/74 of 10 A.
    const FArray<float, 3> rcell{0.1f, 1.0f / 11.0f, 1.0f / 12.0f};
    // The result is the shortest reach of the three axes: 36/74 of 10, 11 and 12 A is 4.86, 5.35
    // and 5.84 A, so the a axis decides.
    EXPECT_NEAR(patterson_store_vmaxde(36, FArray<int32_t, 3>{74, 74, 74}, rcell.flat()), 36.0 / 74.0 * 10.0, 1e-5);
    // Without reciprocal axis lengths there is no reach to work out, and the result is 9999.
    EXPECT_EQ(patterson_store_vmaxde(36, FArray<int32_t, 3>{74, 74, 74}, FArray<float, 3>{}.flat()), 9999.0f);
}

// Follows a few chosen values through ORDEK into the store and the listing. The largest value is
// listed as it was before the cut, 30274, while the sum takes the cut 30254. The mean 904978 / 405
// = 2234.5 is listed as 2234, so the division drops the fraction.
TEST(PattersonStoreLoad, ValueCodingStatisticsAndListingLines) {
    test::TempWorkDir dir;
    fresh_run();
    const auto run = std::make_unique<OrientRun>();
    PattersonStore& S = run->store;
    crystal(10.0f, 10.0f, 10.0f);
    // file value -> stored integer: 0 -> 2475, -125 -> 0, 1403 -> 30254 (not over the limit),
    // 1404 -> 30254 (over it, before the cut 30274), the rest 10 -> 2673
    const auto rho = [](int x, int y, int z) -> float {
        if (x == 2 && y == 1 && z == 1) return 0.0f;
        if (x == 2 && y == 2 && z == 1) return -125.0f;
        if (x == 3 && y == 1 && z == 2) return 1403.0f;
        if (x == 3 && y == 2 && z == 2) return 1404.0f;
        // On an 8-point grid y = 7, z = 6 is the point y = -1, z = -2, where it is read back
        // below. Its code would be far below zero and is held at 0.
        if (x == 1 && y == 7 && z == 6) return -32767.0f;
        return 10.0f;
    };
    map_file(8, 8, 8, rho, 1);
    ordek(*run);
    EXPECT_EQ(stored_at(S, 2, 1, 1), 2475);
    EXPECT_EQ(stored_at(S, 2, 2, 1), 0);
    EXPECT_EQ(stored_at(S, 3, 1, 2), 30254);
    EXPECT_EQ(stored_at(S, 3, 2, 2), 30254);
    EXPECT_EQ(stored_at(S, 1, -1, -2), 0);
    EXPECT_EQ(stored_at(S, 4, 4, -4), 2673);
    // 50 is the ORIGIN key that map_file sets by default, 0.2 the multiplier of the file values
    // and the first 1000 the cell volume, 10 x 10 x 10. The product is the 180.00 of the listing.
    EXPECT_FLOAT_EQ(run->heights.SINGPK, 50.0f * 0.2f * 1000.0f * 18.0f / 1000.0f);

    // 320 converted values (x 0..4 of all 64 rows; the rows of section 4 and of z = 4 fill two
    // entries each) over the 405 entries of the box: 2475 + 0 + 2 x 30254 + 0 + 315 x 2673 =
    // 904978 -> 2234
    const std::vector<std::string> expected = {
        " IMAP, IHALF, FFTSC =  2  0   1.00000",
        " Fourier grid X * Y * Z =   8 *  8 *  8",
        " $TE ORDEK Input SCALE: SCALOR = 3000 / sumF2 =  1.00000",
        " Input function values will be multiplied by:    0.20000",
        " To put the Patterson function on abs.scale *  200.00000",
        " Single-vector peak-height is approximately       180.00",
        "",
        " Largest scaled Patterson value is: " + edit_X(15) + "30274",
        edit_X(15) + "    1 values exceeded: " + edit_X(13) + "30254",
        edit_X(20) + " averaged value is: " + edit_X(11) + " 2234",
        "",
    };
    const std::vector<std::string> lis2 = lis2_lines();
    const auto at = std::find(lis2.begin(), lis2.end(), expected[0]);
    ASSERT_NE(at, lis2.end());
    // Stops here if the listing is too short, because the loop below steps through it without a
    // check of its own.
    ASSERT_GE(lis2.end() - at, static_cast<std::ptrdiff_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(i)), rtrim(expected[i]));
    for (const std::string& l : lis2) {
        EXPECT_EQ(l.find("STORAGE"), std::string::npos);
        EXPECT_EQ(l.find("DEK-storage"), std::string::npos);
        EXPECT_EQ(l.find("Reduce Patterson"), std::string::npos);  // code 1 reduces nothing
    }
}

// Whole-numbered file values that tell the grid points apart, all inside the stored range.
float distinct(int x, int y, int z) { return static_cast<float>((31 * x + 17 * y + 7 * z) % 1400 - 100); }

// A grid whose axes may differ in length, so that a mix-up of axes shows as wrong values.
struct PlacementCase {
    int32_t KLAUE, NX, NY, NZ;
};

// Walks the whole box and compares each entry with the file value of the grid point it stands for,
// negative indices included.
TEST(PattersonStoreLoad, EveryBoxPointHoldsItsFileGridPoint) {
    // Odd counts matter because both ends of the box then reach past the middle: with 21 points
    // the half extent is 11, and y = 11 is the same grid point as y = -10.
    const PlacementCase cases[] = {
        {1, 6, 20, 7}, {1, 6, 21, 7}, {2, 7, 20, 9}, {3, 9, 8, 7}, {4, 6, 21, 8},
        {1, 10, 120, 120},  // y and z cut at 49 steps: the middle sections are not stored
        {3, 1, 5, 2},       // an axis of one point: its index 1 is the same grid point as 0
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE("KLAUE " + std::to_string(c.KLAUE) + " grid " + std::to_string(c.NX) + " x " +
                     std::to_string(c.NY) + " x " + std::to_string(c.NZ));
        test::TempWorkDir dir;
        fresh_run();
        const auto run = std::make_unique<OrientRun>();
        PattersonStore& S = run->store;
        crystal(10.0f, 11.0f, 12.0f);
        map_file(c.NX, c.NY, c.NZ, distinct, c.KLAUE);
        // The load is called directly, not through ORDEK, because ORDEK also lowers the values
        // near the mirror faces, and those entries would no longer equal the file's.
        load_patterson_store(store_inputs(), S);
        const DekdatRecord& D = S.layout;
        int mismatches = 0;
        for (int iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
            for (int iy = D.IS(2); iy <= D.LXYZ(2); ++iy)
                for (int ix = D.IS(1); ix <= D.LXYZ(1); ++ix) {
                    // Negative indices wrap into the file's range: z = -3 of 7 points is file
                    // point 4. The values of distinct lie between -100 and 1299, which code as 495
                    // to 28195, so the cut at either end of the range cannot hide a misplaced
                    // point.
                    const int32_t want = expected_code(distinct(mod(ix, c.NX), mod(iy, c.NY), mod(iz, c.NZ)));
                    // The counter rises at each mismatch, but just the first five are printed; the
                    // check after the loops fails on the full count.
                    if (stored_at(S, ix, iy, iz) != want && ++mismatches <= 5) {
                        ADD_FAILURE() << "(" << ix << ", " << iy << ", " << iz << "): " << stored_at(S, ix, iy, iz)
                                      << " instead of " << want;
                    }
                }
        EXPECT_EQ(mismatches, 0);
    }
}

// A file section near the middle of y has two places in a two-sided box, at its own index and at
// that index less NY, and the load must fill both.
TEST(PattersonStoreLoad, MiddleSectionsGoToBothSidesOfTheBox) {
    // NY 20: section 10 at +10 and -10; NY 21 (half extent 11): section 10 at +10 and -11,
    // section 11 at +11 and -10.
    struct Row {
        int NY, section, plus, minus;
    };
    // The minus index is section - NY: 10 - 20 = -10, 10 - 21 = -11, 11 - 21 = -10.
    for (const Row r : {Row{20, 10, 10, -10}, Row{21, 10, 10, -11}, Row{21, 11, 11, -10}}) {
        SCOPED_TRACE("NY " + std::to_string(r.NY) + " section " + std::to_string(r.section));
        test::TempWorkDir dir;
        fresh_run();
        const auto run = std::make_unique<OrientRun>();
        PattersonStore& S = run->store;
        crystal(10.0f, 11.0f, 12.0f);
        // The other sections hold 0, stored as 2475, while the marked one starts at 100, stored as
        // 4455, so an entry taken from a neighbouring section cannot match.
        map_file(6, r.NY, 6, [&](int x, int y, int z) { return y == r.section ? 100.0f + x + 10 * z : 0.0f; }, 1);
        load_patterson_store(store_inputs(), S);
        for (int z : {0, 2, -2})
            for (int x : {0, 3}) {
                // z = -2 is file point 4 of 6, so at x = 3 the file value is 100 + 3 + 40 = 143,
                // stored as 5306.
                const int32_t want = expected_code(100.0f + x + 10 * mod(z, 6));
                EXPECT_EQ(stored_at(S, x, r.plus, z), want);
                EXPECT_EQ(stored_at(S, x, r.minus, z), want);
            }
    }
}

// A Patterson with the symmetry of 2/m, unique axis a: P(x, y, z) = P(x, -y, -z) = P(-x, y, z).
float unique_a(int x, int y, int z) {
    // Takes the distance to the nearer end of the 8 points, which makes x and -x equal: 1 and 7
    // both give 1.
    const int X = std::min(mod(x, 8), 8 - mod(x, 8));
    return static_cast<float>(10 * X + 3 * mod(y, 12) * mod(y, 12) % 40 + 2 * mod(z, 10) + (mod(y, 12) + 1) * mod(z, 10));
}
// unique_a alone lacks the two-fold; the sum brings it in. At (0, 1, 1) it is 7 + 129 = 136, and
// the same at the image (0, -1, -1). At (0, -1, 1) it is 17 + 39 = 56, so a half map completed by
// a plain mirror in y would give other values.
float unique_a_symmetric(int x, int y, int z) {
    // the mean of a point and its two-fold image, so the file has the symmetry exactly
    return unique_a(x, y, z) + unique_a(x, -y, -z);
}

// Loads the same Patterson three times into one store: as a whole map, as a half map with the
// crystal's two-fold, and as a half map with a crystal that lacks it. Unlike ORDEK,
// load_patterson_store reads the file at each call.
TEST(PattersonStoreLoad, HalfMapOfUniqueAxisAIsCompletedByItsTwofold) {
    test::TempWorkDir dir;
    fresh_run();
    const auto run = std::make_unique<OrientRun>();
    PattersonStore& S = run->store;
    crystal(10.0f, 11.0f, 12.0f, 2, 1);
    map_file(8, 12, 10, unique_a_symmetric, 1);
    load_patterson_store(store_inputs(), S);
    // A copy is needed because the next load overwrites the same store.
    const std::vector<int16_t> whole(S.ITAB.flat().begin(), S.ITAB.flat().end());

    int status = 0;
    map_file(8, 12, 10, unique_a_symmetric, 1, -1);
    const std::string console = run_caught([&] { load_patterson_store(store_inputs(), S); }, status);
    // run_caught leaves -1 when the body comes to its end without ending the run.
    EXPECT_EQ(status, -1);
    EXPECT_EQ(console.find("NYM gt NYHALF"), std::string::npos);
    const std::vector<int16_t> half(S.ITAB.flat().begin(), S.ITAB.flat().end());
    EXPECT_TRUE(whole == half) << "the half map stores another map than the whole one";
    // The file values are not negative, so a filled entry is at least 2475. Zero here would mean
    // that neither load had filled the negative y side, and the comparison above would pass on two
    // empty halves.
    EXPECT_NE(stored_at(S, 3, -3, 2), 0);

    // A crystal whose Patterson does not account for the half map: the sections stay empty.
    crystal(10.0f, 11.0f, 12.0f, 1, 0);
    map_file(8, 12, 10, unique_a_symmetric, 1, -1);
    const std::string triclinic = run_caught([&] { load_patterson_store(store_inputs(), S); }, status);
    EXPECT_EQ(status, -1);
    EXPECT_NE(triclinic.find(" Please tell QXR: NYM gt NYHALF"), std::string::npos);
    EXPECT_EQ(stored_at(S, 3, -3, 2), 0);
    // y = 5 lies in the half that the file holds and must be the same as from the whole map. The
    // address counts from 1, the vector from 0.
    EXPECT_EQ(stored_at(S, 3, 5, 2), whole[static_cast<std::size_t>(stored_map_address(S.layout, 3, 5, 2) - 1)]);
}

// The file rows have 250 points, of which the box keeps x = 0 to 49. At x = 49 the file value is
// 1560 - 1400 - 100 = 60, stored as 3663.
TEST(PattersonStoreLoad, RowsOfTheLongestGridLoad) {
    test::TempWorkDir dir;
    fresh_run();
    const auto run = std::make_unique<OrientRun>();
    PattersonStore& S = run->store;
    crystal(60.0f, 8.0f, 8.0f);
    map_file(250, 4, 4, distinct, 3);
    load_patterson_store(store_inputs(), S);
    EXPECT_EQ(S.layout.LXYZ(1), 49);
    for (int x : {0, 17, 49}) EXPECT_EQ(stored_at(S, x, 2, 1), expected_code(distinct(x, 2, 1)));
}

// The two listing lines are expected separately: the first tells that ILMAX was lowered, the
// second that the box cuts an axis and so limits the vector length.
struct StorageLineCase {
    int32_t KLAUE, N;
    bool storage_line, dek_line;
    const char* storage_text;
    const char* dek_text;
};

// Grid 74 in code 1 gets both lines, as ILMAX falls from 49 to 36. Grid 100 in code 3 keeps ILMAX
// at 49 but needs a half extent of 50, so it gets the second line alone.
TEST(PattersonStoreLoad, StorageLinesOfLargeGrids) {
    const StorageLineCase cases[] = {
        {1, 72, false, false, "", ""},
        {1, 74, true, true, " STORAGE PROBLEMS: ILMAX =  36 POINTS.", " DEK-storage limitations: max vector length:  4.86"},
        {3, 100, false, true, "", " DEK-storage limitations: max vector length:  4.90"},
    };
    for (const StorageLineCase& c : cases) {
        SCOPED_TRACE("KLAUE " + std::to_string(c.KLAUE) + " grid " + std::to_string(c.N));
        test::TempWorkDir dir;
        fresh_run();
        const auto run = std::make_unique<OrientRun>();
        PattersonStore& S = run->store;
        crystal(10.0f, 11.0f, 12.0f);
        map_file(c.N, c.N, c.N, [](int, int, int) { return 0.0f; }, c.KLAUE);
        ordek(*run);
        const std::vector<std::string> lis2 = lis2_lines();
        const auto has = [&](const std::string& part) {
            return std::any_of(lis2.begin(), lis2.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
        };
        EXPECT_EQ(has("STORAGE PROBLEMS"), c.storage_line);
        EXPECT_EQ(has("DEK-storage limitations"), c.dek_line);
        if (c.storage_line) {
            EXPECT_NE(std::find(lis2.begin(), lis2.end(), c.storage_text), lis2.end());
        }
        if (c.dek_line) {
            EXPECT_NE(std::find(lis2.begin(), lis2.end(), c.dek_text), lis2.end());
        }
        // The length comes from ILMAX and not from the end of the box: grid 72 ends at 36 steps,
        // yet its length is 49/72 of 10 A, or 6.81 A.
        const float L = static_cast<float>(c.N == 74 ? 36 : 49);
        EXPECT_NEAR(store_VMAXDE(S), L / static_cast<float>(c.N) * 10.0f, 1e-5);
    }
}

// The loaded state belongs to the OrientRun object and not to the process: the same object works
// on after the file is removed, while a new one must read the file again.
TEST(PattersonStoreLoad, LoadedOncePerRunOfTheOrientationProgram) {
    test::TempWorkDir dir;
    fresh_run();
    const auto run = std::make_unique<OrientRun>();
    PattersonStore& S = run->store;
    crystal(10.0f, 11.0f, 12.0f);
    map_file(8, 8, 8, distinct, 2);
    ordek(*run);
    const std::vector<int16_t> first(S.ITAB.flat().begin(), S.ITAB.flat().end());
    const std::size_t lines = lis2_lines().size();
    // the second call of the run reads no file (it is gone), writes nothing, changes nothing
    std::filesystem::remove("fmap");
    int status = 0;
    run_caught([&] { ordek(*run); }, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(lis2_lines().size(), lines);
    EXPECT_TRUE(first == std::vector<int16_t>(S.ITAB.flat().begin(), S.ITAB.flat().end()));
    // the next run of the program loads again, and finds no file
    const auto next = std::make_unique<OrientRun>();
    // A store that has not been loaded gives a vector length of 0.
    EXPECT_EQ(store_VMAXDE(next->store), 0.0f);
    const std::string console = run_caught([&] { ordek(*next); }, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(console.find(" ERROR : Patterson file (FMAP) not found."), std::string::npos);
}

// Each case spoils one input: the map type of the run, the map type in the file, then the symmetry
// code. ORDEK must end the run with status 1 and its own message.
TEST(PattersonStoreLoad, RunsThatStop) {
    struct Case {
        int32_t run_map, file_map, KLAUE;
        const char* message;
    };
    const Case cases[] = {
        {3, 2, 1, " ERROR : No Patteron function (error on file FMAP)"},
        {2, 1, 1, " ERROR : No Patterson map on file FMAP (map type 1)"},
        {6, 6, 0, " ERROR : Patterson symmetry code KLAUE 0 not 1 to 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        test::TempWorkDir dir;
        fresh_run();
        const auto run = std::make_unique<OrientRun>();
        crystal(10.0f, 11.0f, 12.0f);
        map_file(6, 6, 6, distinct, c.KLAUE, 0, c.file_map);
        // Must follow map_file, which sets the run's map type to 2 whatever type it writes to the
        // file.
        SYSTA.kstat(StatusWord::IMAP) = c.run_map;
        int status = 0;
        const std::string console = run_caught([&] { ordek(*run); }, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(console.find(c.message), std::string::npos) << console;
    }
}

// Checks the layout of the printed map. A grid of 60 gives x = 0 to 30, which is 31 values at 25
// to a line, so each row takes a second line of six.
TEST(PattersonStoreLoad, PrintOfTheStoredMap) {
    test::TempWorkDir dir;
    fresh_run();
    const auto run = std::make_unique<OrientRun>();
    PattersonStore& S = run->store;
    crystal(10.0f, 11.0f, 12.0f);
    map_file(60, 4, 4, [](int x, int, int) { return x == 1 ? -125.0f : 0.0f; }, 3);
    // Must be set before the load, since store_inputs copies the key from the registers when it is
    // called.
    SYSTA.key(KeyWord::IPRPAT) = 8;
    load_patterson_store(store_inputs(), S);
    const std::vector<std::string> lis2 = lis2_lines();
    const auto head = std::find(lis2.begin(), lis2.end(), " Input Patterson map, file FMAP");
    ASSERT_NE(head, lis2.end());
    std::string indices = "  IY  IZ  IX = 0";
    for (int i = 1; i <= 24; ++i) indices += edit_I(i, 4);
    EXPECT_EQ(*(head + 2), indices);
    EXPECT_EQ(*(head + 3), edit_X(12) + "  25  26  27  28  29  30");
    EXPECT_EQ(*(head + 4), "");
    // Starts with y and z in four columns each and a gap of four, then the values in four columns
    // each. Values of four digits therefore run together, and the -125 at x = 1 shows as a lone 0.
    std::string row = "   0   0    2475   0";
    for (int i = 3; i <= 25; ++i) row += "2475";
    EXPECT_EQ(*(head + 5), row);
    EXPECT_EQ(*(head + 6), edit_X(12) + "247524752475247524752475");
}

// A box point and the value that an entry of 1000 there must have after the reduction.
struct FaceCase {
    int32_t KLAUE;
    int ix, iy, iz;
    int16_t after;
};

// Runs the reduction on a uniform store, so each result reads directly as the factor at that point
// in thousandths.
TEST(PattersonStoreFaces, ReductionOfMirrorFacesAndTwofoldLines) {
    // In code 3 an index of 0 on an axis halves the value and an index of 1 takes three quarters:
    // (1, 1, 1) gives 750, 563, 422. In code 2 the y index acts in the same way, and the line x =
    // z = 0 gives a half, one step off it 0.75, and one step in both 0.85: (1, 1, 1) is 0.75 x
    // 0.85 = 0.6375, rounded to 638. Code 4 does this with z as the axis. Code 1 changes nothing.
    const FaceCase cases[] = {
        {3, 0, 0, 0, 125}, {3, 0, 0, 5, 250}, {3, 1, 1, 1, 422}, {3, 2, 3, 4, 1000},
        {2, 1, 1, 1, 638}, {2, 1, 0, 1, 425}, {2, 0, 3, 0, 500}, {2, 2, 5, 3, 1000}, {2, 1, 1, -1, 638},
        {2, 0, 4, -1, 750},
        {4, 1, 1, 1, 638}, {4, 1, 1, 0, 425}, {4, 0, 0, 3, 500}, {4, 2, 3, 5, 1000}, {4, 1, -1, 1, 638},
        {1, 0, 0, 0, 1000}, {1, 1, 1, 1, 1000},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE("KLAUE " + std::to_string(c.KLAUE) + " at (" + std::to_string(c.ix) + ", " +
                     std::to_string(c.iy) + ", " + std::to_string(c.iz) + ")");
        const DekdatRecord D = patterson_store_box(12, 12, 12, c.KLAUE).D;
        HArray<int16_t, 1> ITAB(D.NUMXYZ);
        for (int i = 1; i <= D.NUMXYZ; ++i) ITAB(i) = 1000;
        patterson_store_face_reduction(D, ITAB.flat(), c.KLAUE);
        EXPECT_EQ(ITAB(stored_map_address(D, c.ix, c.iy, c.iz)), c.after);
    }
}

TEST(PattersonStoreFaces, AnnouncedInPrintModeForTheCodesThatReduce) {
    for (int32_t KLAUE : {1, 3}) {
        test::TempWorkDir dir;
        fresh_run();
        const auto run = std::make_unique<OrientRun>();
        PattersonStore& S = run->store;
        crystal(10.0f, 11.0f, 12.0f);
        map_file(6, 6, 6, distinct, KLAUE);
        // The switch must be on before ordek runs, because store_inputs reads it at that call.
        SYSTC.set(RunSwitch::SWPRI, true);
        ordek(*run);
        const std::vector<std::string> lis2 = lis2_lines();
        // The leading 0 is the Fortran carriage control for double spacing, which the listing file
        // keeps as an ordinary character.
        const bool announced = std::find(lis2.begin(), lis2.end(), "0Reduce Patterson values of mirror faces") != lis2.end();
        EXPECT_EQ(announced, KLAUE == 3);
        EXPECT_NE(std::find(lis2.begin(), lis2.end(), " Input Patterson scale = " + edit_X(12) + "   1.00000 * volume"),
                  lis2.end());
        // the origin of code 3 ends at an eighth of its stored value
        const int32_t origin = expected_code(distinct(0, 0, 0));
        // The file value -100 is stored as 495. The origin lies on all three mirror faces, and
        // each halving is rounded before the next: 248, 124, 62.
        EXPECT_EQ(stored_at(S, 0, 0, 0), KLAUE == 3 ? NINT(NINT(NINT(origin * 0.5f) * 0.5f) * 0.5f) : origin);
    }
}

}  // namespace
}  // namespace tormex::patterson_store_test
