// The store of the translation coefficients: the box geometry and its addresses, the plans and
// modes for the limits of the map, the terms it drops or turns onto the stored half, and what it
// writes in each mode (summed sections, direct items, passes over the scratch file, scan records).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/units.hpp"
#include "translation/coefficient_store.hpp"
#include "translation/translation_test_support.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::coefficient_store_test {
namespace {

using namespace test;
using namespace test::translation;

// Checks the layout the store derives from the limits alone. M2 = 2l + 1 is the stride of k, M1 =
// (2k + 1) * M2 the stride of h, and NEED the address of the highest corner: limits (3, 5, 7) give
// 15, 11 * 15 = 165 and 3 * 165 + 5 * 15 + 7 = 577.
TEST(CoefficientStore, BoxGeometryOfTheLimits) {
    struct Row {
        Vec3i M3D;
        int64_t M2, M1, NEED, MS1, MS2, MS3, MS123, MSS4;
    };
    // The section sizes count a half plane each: for (3, 5, 7), MS1 is 6 * 15 = 90 (k from 0, all
    // l), MS2 is 4 * 15 = 60 (h from 0, all l) and MS3 is 4 * 11 = 44 (h from 0, all k), together
    // 194. MSS4 adds four more sections of the size of MS2: 194 + 4 * 60 = 434.
    const Row rows[] = {
        {{10, 10, 10}, 21, 441, 4630, 231, 231, 231, 693, 1617},
        {{3, 5, 7}, 15, 165, 577, 90, 60, 44, 194, 434},
        {{57, 57, 57}, 115, 13225, 760437, 6670, 6670, 6670, 20010, 46690},
        {{0, 0, 20}, 41, 41, 20, 41, 41, 1, 83, 247},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.M3D(1));
        const StoreBox b = store_box(r.M3D);
        EXPECT_EQ(b.M2, r.M2);
        EXPECT_EQ(b.M1, r.M1);
        EXPECT_EQ(b.NEED, r.NEED);
        EXPECT_EQ(b.MS1, r.MS1);
        EXPECT_EQ(b.MS2, r.MS2);
        EXPECT_EQ(b.MS3, r.MS3);
        EXPECT_EQ(b.MS123, r.MS123);
        EXPECT_EQ(b.MSS(4), r.MSS4);
    }
}

// Every index of the stored half has its own address in 1..NEED, and the address decodes back.
TEST(CoefficientStore, AddressesOfTheStoredHalfDecodeBack) {
    // Three different limits, so that exchanged strides would show. Here M2 = 11, M1 = 99 and NEED
    // = 297 + 44 + 5 = 346.
    const Vec3i M3D = {3, 4, 5};
    const StoreBox b = store_box(M3D);
    // One place more than NEED lets an address serve directly as subscript; place 0 stays unused.
    std::vector<int> seen(static_cast<std::size_t>(b.NEED + 1), 0);
    int count = 0;
    for (int h = -3; h <= 3; ++h)
        for (int k = -4; k <= 4; ++k)
            for (int l = -5; l <= 5; ++l) {
                // Of h and -h only the one whose first non-zero index is positive is stored, and
                // (0, 0, 0) belongs to neither half. That leaves (7 * 9 * 11 - 1) / 2 = 346
                // indices, exactly NEED.
                const bool stored = h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)));
                if (!stored) continue;
                // The strides leave no gap between rows: (0, 4, 5) has address 49 and the next
                // index, (1, -4, -5), has 99 - 44 - 5 = 50.
                const int64_t a = h * b.M1 + k * b.M2 + l;
                // The range checks must stop the test at once, because the address is used as a
                // subscript right after them.
                ASSERT_GE(a, 1);
                ASSERT_LE(a, b.NEED);
                ++seen[static_cast<std::size_t>(a)];
                int32_t hh = 0, kk = 0, ll = 0;
                decode_address(b, a, hh, kk, ll);
                EXPECT_EQ(hh, h);
                EXPECT_EQ(kk, k);
                EXPECT_EQ(ll, l);
                ++count;
            }
    // Together with the loop below, this shows a one-to-one mapping: as many indices as places,
    // and each place hit exactly once.
    EXPECT_EQ(count, b.NEED);
    for (int64_t a = 1; a <= b.NEED; ++a) EXPECT_EQ(seen[static_cast<std::size_t>(a)], 1) << a;
}

// Each row gives the requested limits, the search dimension and the Laue class, then what the plan
// must make of them: the limits it settles on, the mode, the storage for sections, the number of
// passes and whether the scratch file is open.
TEST(CoefficientStore, PlansAndModes) {
    struct Row {
        const char* what;
        Vec3i M3D;
        int32_t IDIMF, ILAUE;
        Vec3i out;
        int32_t mode;
        int64_t MSTOT;
        int32_t NPASS;
        bool scratch;
    };
    // The same box is summed whole in class 2/m but written directly in class 1bar. With limits
    // 37, all seven sections fit below the listed limit of 20571 (3 * 2850 + 4 * 2850 = 19950);
    // with 57 they would take 46690, so only the first three are kept, 20010. The last row stops
    // at 998 because index 999 marks the end of the scan records.
    const Row rows[] = {
        {"whole box, class 2/m", {10, 10, 10}, 3, 2, {10, 10, 10}, kModeBox, 1617, 1, false},
        {"class 1bar", {10, 10, 10}, 3, 1, {10, 10, 10}, kModeDirect, 1617, 1, false},
        {"one polar axis", {10, 0, 10}, 2, 2, {10, 0, 10}, kModePlane, 1187, 1, false},
        {"two polar axes", {0, 0, 20}, 1, 6, {0, 0, 20}, kModeLine, 247, 1, false},
        {"sections only, mmm", {70, 70, 70}, 3, 3, {57, 57, 57}, kModeSections, 20010, 38, true},
        {"every extra section, 4/mmm", {37, 37, 37}, 3, 5, {37, 37, 37}, kModeSections, 19950, 12, true},
        {"below the end mark of the scans", {1500, 0, 0}, 1, 8, {998, 0, 0}, kModeLine, 5995, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TempWorkDir dir;
        fresh_translation_run();
        // A copy is needed because plan lowers the limits in its argument.
        Vec3i M3D = r.M3D;
        CoefficientStore store(kimbra_run().COTRA, kimbra_units());
        store.plan(M3D, r.IDIMF, r.ILAUE);
        EXPECT_EQ(M3D, r.out);
        EXPECT_EQ(store.box().M3D, r.out);
        EXPECT_EQ(store.mode(), r.mode);
        EXPECT_EQ(store.MSTOT(), r.MSTOT);
        EXPECT_EQ(store.NPASS(), r.NPASS);
        EXPECT_EQ(Units::instance().connected(SYSTA.IFILE(unit::kScra14)), r.scratch);
        // Also called for the rows that opened no scratch file; the unit must be unconnected
        // afterwards in either case.
        store.delete_scratch();
        EXPECT_FALSE(Units::instance().connected(SYSTA.IFILE(unit::kScra14)));
    }
}

// Limits (70, 70, 70): the sections need 30033 places, KLA = 121 gives (57, 57, 57) with 20010.
TEST(CoefficientStore, LimitsLoweredUntilTheSectionsFit) {
    TempWorkDir dir;
    fresh_translation_run();
    Vec3i M3D = {70, 70, 70};
    CoefficientStore store(kimbra_run().COTRA, kimbra_units());
    store.plan(M3D, 3, 3);
    const Lines lis2 = listing_lines("lis2");
    EXPECT_TRUE(has_line(lis2, " Max indices and storage for general scan:  70 70 70 1401610"));
    EXPECT_TRUE(has_line(lis2, " Storage 2D scans:    BC    AC    AB    Sum   LIMIT:"));
    EXPECT_TRUE(has_line(lis2, " ----------------- 10011 10011 10011  30033   20571"));
    EXPECT_TRUE(has_line(lis2, " Max indices and storage for general scan:  57 57 57  760437"));
    // The storage table appears for the limits that do not fit, and is not repeated for (57, 57,
    // 57), which do.
    EXPECT_EQ(count_line(lis2, " Storage 2D scans:    BC    AC    AB    Sum   LIMIT:"), 1);
    store.delete_scratch();
}

// (58, 58, 58) needs 20709 places: KLA rounds to 100, the four reductions change nothing, and the
// plan ends the run after the fifth evaluation.
TEST(CoefficientStore, SectionsThatNeverFitEndTheRun) {
    TempWorkDir dir;
    fresh_translation_run();
    // The plan ends the run instead of returning, so it is called inside run_body, which hands
    // back the exit status and the listings.
    const BodyRun r = run_body([] {
        Vec3i M3D = {58, 58, 58};
        CoefficientStore store(kimbra_run().COTRA, kimbra_units());
        store.plan(M3D, 3, 3);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(any_holds(r.console, " ERROR : Storage problems: KFA1."));
    EXPECT_TRUE(has_line(r.lis1, " Rerun KIMBRA with lower sinth/lam"));
    // Each section takes 59 * 117 = 6903 places, and the three together exceed the limit by only
    // 138, too little for the rounded reduction to lower 58.
    EXPECT_TRUE(has_line(r.lis1, " -----------------  6903  6903  6903  20709   20571"));
    EXPECT_EQ(count_line(r.lis2, " Max indices and storage for general scan:  58 58 58  800806"), 5);
}

// Checks prepare by itself, with strides M1 = 441 and M2 = 21. A term in the unstored half has its
// index and phase negated, and the phase of a kept term is brought into 0 to 360: (0, -2, 3) at 30
// becomes (0, 2, -3) at 330, address 2 * 21 - 3 = 39.
TEST(CoefficientStore, TermsDroppedOrTurnedOntoTheStoredHalf) {
    TempWorkDir dir;
    fresh_translation_run();
    Vec3i M3D = {10, 10, 10};
    CoefficientStore store(kimbra_run().COTRA, kimbra_units());
    store.plan(M3D, 3, 2);
    struct Row {
        Vec3i d;
        float phi;
        bool kept;
        Vec3i out;
        float out_phi;
        int32_t IADD;
    };
    const Row rows[] = {
        {{0, 0, 0}, 30.0f, false, {0, 0, 0}, 30.0f, 0},
        {{0, -2, 3}, 30.0f, true, {0, 2, -3}, 330.0f, 39},
        {{-1, 5, 0}, -100.0f, true, {1, -5, 0}, 100.0f, 336},
        {{2, 0, 0}, -30.0f, true, {2, 0, 0}, 330.0f, 882},
        {{11, 0, 0}, 0.0f, false, {11, 0, 0}, 0.0f, 0},
        {{0, 0, -11}, 0.0f, false, {0, 0, -11}, 0.0f, 0},
    };
    for (const Row& r : rows) {
        Vec3i d = r.d;
        float phi = r.phi;
        // Starts at 0 so that a dropped term can be seen to leave the address alone.
        int32_t IADD = 0;
        EXPECT_EQ(store.prepare(d, phi, IADD), r.kept) << r.d(1) << r.d(2) << r.d(3);
        EXPECT_EQ(d, r.out);
        EXPECT_FLOAT_EQ(phi, r.out_phi);
        EXPECT_EQ(IADD, r.IADD);
    }
    // The largest absolute index on each axis among the kept terms: 2 from (2, 0, 0), 5 from (1,
    // -5, 0) and 3 from (0, 2, -3). The dropped index 11 does not count.
    EXPECT_EQ(kimbra_run().COTRA.coefficient_limits(1), 2);
    EXPECT_EQ(kimbra_run().COTRA.coefficient_limits(2), 5);
    EXPECT_EQ(kimbra_run().COTRA.coefficient_limits(3), 3);
    store.report_terms_outside();
    // Two, not three: the term (0, 0, 0) is dropped without being counted as outside the limits.
    EXPECT_TRUE(has_line(listing_lines("lis1"), " Nr of refl. bypassed (HKL > M3D)     2"));
}

// Routes each term through prepare, as the coefficient step does.
void put_term(CoefficientStore& store, Vec3i d, float A, float phi) {
    // prepare may turn the index and phase in place, so route must receive the changed values
    // along with the address that belongs to them.
    int32_t IADD = 0;
    if (store.prepare(d, phi, IADD)) store.route(d, A, phi, IADD);
}

// The closing calls once the last term has been routed. The tetragonal test makes the same calls
// itself, so that it can look at NEED between them.
void write_all(CoefficientStore& store) {
    store.report_terms_outside();
    store.report_scratch_terms();
    store.report_passes();
    store.write_coefficients();
}

// Mode 5: the terms of one index are summed; a sum below 0.01 is counted, below 1e-6 not.
TEST(CoefficientStore, WholeBoxSumsPerIndex) {
    TempWorkDir dir;
    fresh_translation_run();
    open_coefficient_file();
    Vec3i M3D = {10, 10, 10};
    CoefficientStore store(kimbra_run().COTRA, kimbra_units());
    store.plan(M3D, 3, 2);
    put_term(store, {1, 0, 0}, 0.005f, 0.0f);
    put_term(store, {0, 1, 0}, 1.0e-7f, 0.0f);
    put_term(store, {0, 0, 1}, 1.0f, 0.0f);
    // Turned to (0, 0, 1) at 270, it adds to the term before it: 1 - i has amplitude sqrt(2) and
    // phase 315.
    put_term(store, {0, 0, -1}, 1.0f, 90.0f);
    put_term(store, {1, 2, 3}, 2.0f, 45.0f);
    write_all(store);
    EXPECT_EQ(store.NFOUR(), 2);
    const std::vector<Coefficient> items = binfft_items();
    ASSERT_EQ(items.size(), 2u);
    // Items leave in address order, not in order of arrival: (0, 0, 1) has address 1 and (1, 2, 3)
    // has 441 + 42 + 3 = 486.
    EXPECT_EQ(items[0].l, 1);
    EXPECT_NEAR(items[0].F, std::sqrt(2.0f), 1e-5);
    EXPECT_NEAR(items[0].phi, 315.0f, 1e-3);
    EXPECT_EQ(items[1].h, 1);
    EXPECT_NEAR(items[1].F, 2.0f, 1e-5);
    EXPECT_NEAR(items[1].phi, 45.0f, 1e-3);
    EXPECT_TRUE(has_line(listing_lines("lis1"), " Nr of refl. bypassed (F < 0.01)      1"));
}

// Mode 3, class mmm: a general term goes to BINFFT at once, a term with h = 0 is summed in its
// section and written by the output loop; the scratch file is opened and the passes estimated,
// but nothing goes to it.
TEST(CoefficientStore, MmmSectionsAndDirectGeneralTerms) {
    TempWorkDir dir;
    fresh_translation_run();
    open_coefficient_file();
    Vec3i M3D = {37, 37, 37};
    CoefficientStore store(kimbra_run().COTRA, kimbra_units());
    store.plan(M3D, 3, 3);
    put_term(store, {2, 4, 6}, 1.0f, 10.0f);
    put_term(store, {0, 4, 6}, 1.0f, 20.0f);
    // Turned to (0, 4, 6) at 20, the index and phase of the term before it, so the two sum to
    // amplitude 2.
    put_term(store, {0, -4, -6}, 1.0f, -20.0f);
    write_all(store);
    EXPECT_EQ(store.NREF14(), 0);
    EXPECT_EQ(store.IPASS(), 0);
    store.delete_scratch();
    const std::vector<Coefficient> items = binfft_items();
    ASSERT_EQ(items.size(), 2u);
    // The general term comes first although its address is higher, because it was written when
    // routed and the section only in the output loop.
    EXPECT_EQ(items[0].h, 2);
    EXPECT_NEAR(items[0].phi, 10.0f, 1e-4);
    EXPECT_EQ(items[1].h, 0);
    EXPECT_EQ(items[1].k, 4);
    EXPECT_NEAR(items[1].F, 2.0f, 1e-5);
    EXPECT_NEAR(items[1].phi, 20.0f, 1e-3);
    const Lines lis1 = listing_lines("lis1");
    EXPECT_TRUE(has_line(lis1, " Approximately 12 passes needed for output/input scratch file:"));
    EXPECT_FALSE(any_holds(lis1, "completed"));
}

// Mode 3, class 4/mmm: the four extra sections take the terms on their lines; general terms
// beyond the first pass go to SCRA14 and come out in later passes, summed; the end record is
// written once.
TEST(CoefficientStore, TetragonalSectionsAndPassesOverTheScratchFile) {
    TempWorkDir dir;
    fresh_translation_run();
    open_coefficient_file();
    Vec3i M3D = {37, 37, 37};
    CoefficientStore store(kimbra_run().COTRA, kimbra_units());
    store.plan(M3D, 3, 5);
    struct Term {
        Vec3i d;
        float A, phi;
    };
    // The first four terms lie on the lines of the extra sections and the next three have a zero
    // index, so seven need no scratch file. The last three are general; (-5, -7, -9) at -90 turns
    // onto (5, 7, 9) at 90.
    const Term terms[] = {
        {{3, 3, 2}, 1.0f, 10.0f},  {{1, -1, 5}, 2.0f, 20.0f}, {{2, -4, 1}, 3.0f, 30.0f}, {{4, -2, 1}, 4.0f, 40.0f},
        {{0, 3, 1}, 5.0f, 50.0f},  {{3, 0, -2}, 6.0f, 60.0f}, {{2, 5, 0}, 7.0f, 70.0f},  {{5, 7, 9}, 1.0f, 0.0f},
        {{-5, -7, -9}, 1.0f, -90.0f}, {{30, -37, 37}, 8.0f, 80.0f},
    };
    for (const Term& t : terms) put_term(store, t.d, t.A, t.phi);
    EXPECT_EQ(store.NREF14(), 3);
    store.report_terms_outside();
    store.report_scratch_terms();
    // Address of (30, -37, 37), the highest term routed to the scratch file: 166012. NEED falls to
    // it from the 210937 of the full box, which saves passes over addresses that hold nothing.
    const int64_t last = 30 * 5625 - 37 * 75 + 37;
    EXPECT_EQ(store.NEED(), last);
    store.report_passes();
    store.write_coefficients();
    // The scratch file holds the three terms and one end record.
    const Lines raw = unit_lines(SYSTA.IFILE(unit::kScra14));
    // Three terms and the end record; the file has to be read before delete_scratch removes it.
    ASSERT_EQ(raw.size(), 4u);
    int ends = 0;
    for (const std::string& rec : raw) {
        int32_t a = 0;
        // The first four bytes of a record are the term's address. Real addresses start at 1, so a
        // smaller value can mark the end.
        std::memcpy(&a, rec.data(), 4);
        if (a < 1) ++ends;
    }
    EXPECT_EQ(ends, 1);
    store.delete_scratch();
    EXPECT_FALSE(Units::instance().connected(SYSTA.IFILE(unit::kScra14)));
    // The first pass has only the places the sections leave free, KFA - 19950; the others have KFA
    // each, rounded up. With 20571 places that is 621 first, then 9 passes for the remaining
    // 165391 addresses, 10 in all.
    EXPECT_EQ(store.IPASS(), (last - (KFA - 19950) + KFA - 1) / KFA + 1);

    const std::vector<Coefficient> items = binfft_items();
    ASSERT_EQ(items.size(), 9u);
    for (const Term& t : terms) {
        // This term has no item of its own: it was turned and is checked as part of the sum at (5,
        // 7, 9), where 1 at phase 0 and 1 at 90 give sqrt(2) at 45.
        if (t.d(1) < 0) continue;
        const Coefficient* c = find_item(items, t.d(1), t.d(2), t.d(3));
        ASSERT_NE(c, nullptr) << t.d(1) << " " << t.d(2) << " " << t.d(3);
        if (t.d(1) == 5) {
            EXPECT_NEAR(c->F, std::sqrt(2.0f), 1e-5);
            EXPECT_NEAR(c->phi, 45.0f, 1e-3);
        } else {
            EXPECT_NEAR(c->F, t.A, 1e-5);
            EXPECT_NEAR(c->phi, t.phi, 1e-3);
        }
    }
    const Lines lis2 = listing_lines("lis2");
    EXPECT_TRUE(has_line(lis2, " max. indices-address      : " + edit_I(last, 10) + " (calc:    210937)"));
    EXPECT_TRUE(has_line(lis2, " Nr. of refl. to file ITS14:          3"));
    EXPECT_TRUE(has_line(lis2, " Pass  1 completed"));
    EXPECT_TRUE(has_line(lis2, " Nr. of reflections stored   :        3"));
}

// Class 1bar: every term reaches BINFFT as it comes, unsummed; the output loop does not run.
TEST(CoefficientStore, ClassOneBarWritesEveryTerm) {
    TempWorkDir dir;
    fresh_translation_run();
    open_coefficient_file();
    Vec3i M3D = {10, 10, 10};
    CoefficientStore store(kimbra_run().COTRA, kimbra_units());
    store.plan(M3D, 3, 1);
    put_term(store, {1, 2, 3}, 1.0f, 10.0f);
    // Turned to (1, 2, 3) at 350. It now has the same index as the term before it, yet both must
    // appear as separate items.
    put_term(store, {-1, -2, -3}, 1.0f, 10.0f);
    write_all(store);
    // NFOUR counts what the output loop writes, so the two direct items leave it at 0.
    EXPECT_EQ(store.NFOUR(), 0);
    const std::vector<Coefficient> items = binfft_items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_NEAR(items[0].phi, 10.0f, 1e-4);
    EXPECT_NEAR(items[1].phi, 350.0f, 1e-4);
}

// Polar groups: the sums go to SCRA15 in address order with the scan indices of INDX, then the
// end record; the file is left rewound.
TEST(CoefficientStore, ScanRecordsOfPolarGroups) {
    {
        TempWorkDir dir;
        fresh_translation_run();
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kScra15), "SCRA15", Form::Unformatted, Access::Scratch, KINQ);
        // FArray fills column by column, so the list reads as the columns of the matrix and the
        // rows are those named at the end of the line. The first two rows pick the scan indices:
        // IH = h and IK = l.
        kimbra_run().COTRA.INDX = {1, 0, 0, 0, 0, -1, 0, 1, 0};  // rows (1,0,0), (0,0,1), (0,-1,0): P2_1
        Vec3i M3D = {5, 0, 6};
        CoefficientStore store(kimbra_run().COTRA, kimbra_units());
        store.plan(M3D, 2, 2);
        EXPECT_EQ(store.mode(), kModePlane);
        // With M1 = M2 = 13 this term has address 29 and the next one, (1, 0, -4), has 9, so the
        // records come out in the opposite order. The third term turns onto this one and doubles
        // its amplitude.
        put_term(store, {2, 0, 3}, 1.0f, 0.0f);
        put_term(store, {1, 0, -4}, 2.0f, 90.0f);
        put_term(store, {-2, 0, -3}, 1.0f, 0.0f);
        write_all(store);
        const std::vector<ScanRecord> recs = scan_records(2);
        ASSERT_EQ(recs.size(), 3u);
        EXPECT_EQ(recs[0].IH, 1);
        EXPECT_EQ(recs[0].IK, -4);
        EXPECT_NEAR(recs[0].A, 0.0f, 1e-6);
        EXPECT_NEAR(recs[0].B, 2.0f, 1e-6);
        EXPECT_EQ(recs[1].IH, 2);
        EXPECT_EQ(recs[1].IK, 3);
        EXPECT_NEAR(recs[1].A, 2.0f, 1e-6);
        EXPECT_EQ(recs[2].IH, kScanEndIndex);
        EXPECT_EQ(recs[2].IK, 0);
    }
    {
        TempWorkDir dir;
        fresh_translation_run();
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kScra15), "SCRA15", Form::Unformatted, Access::Scratch, KINQ);
        // Again listed by columns. The first row (0, 0, 1) makes l the only scan index, reported
        // as IH.
        kimbra_run().COTRA.INDX = {0, 1, 0, 0, 0, 1, 1, 0, 0};  // rows (0,0,1), (1,0,0), (0,1,0): polar along x and y
        Vec3i M3D = {0, 0, 4};
        CoefficientStore store(kimbra_run().COTRA, kimbra_units());
        store.plan(M3D, 1, 4);
        EXPECT_EQ(store.mode(), kModeLine);
        // Turned to (0, 0, 2) with phase -30, hence IH = 2 and a negative B of -1.5 below.
        put_term(store, {0, 0, -2}, 3.0f, 30.0f);
        write_all(store);
        const std::vector<ScanRecord> recs = scan_records(1);
        ASSERT_EQ(recs.size(), 2u);
        EXPECT_EQ(recs[0].IH, 2);
        EXPECT_NEAR(recs[0].A, 3.0f * std::cos(-30.0 * M_PI / 180.0), 1e-5);
        EXPECT_NEAR(recs[0].B, 3.0f * std::sin(-30.0 * M_PI / 180.0), 1e-5);
        EXPECT_EQ(recs[1].IH, kScanEndIndex);
    }
}

}  // namespace
}  // namespace tormex::coefficient_store_test
