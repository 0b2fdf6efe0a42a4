/*
 * Runs QMOP on small reflection tables and checks what it leaves behind, then tries
 * decide_ambiguity alone on bare counts. The table cases load a symmetry group, a box and the
 * reflections into the shared GELMOR run, call QMOP, and read back the working rows, the address
 * table and the starting list from DIFTA, with the bindop file and the listings beside them.
 * Because that run is shared, the fixture resets it before a test, and loops over cases reset it
 * again. Output on disk is read only after the listings are flushed or unit 13 is closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gelmor_fixtures.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/origin_fixation.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "phase_expansion/table_rows.hpp"
#include "run_fixture.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::origin_fixation_test {
namespace {

using test::InputReflection;
using Lines = std::vector<std::string>;

// The whole line has to match, leading and inner blanks included, so the expected texts pin the
// column layout as well as the values.
bool contains(const Lines& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l == text; });
}

// The records of an unformatted file, each framed by its length before and after.
std::vector<std::vector<float>> raw_records(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<std::vector<float>> v;
    std::size_t k = 0;
    // k stands on a leading length word. A record takes 4 + n + 4 bytes, so one of 60 floats moves
    // k on by 248. Fewer than 8 bytes cannot hold both length words, which ends the loop and gives
    // an empty result for an empty file.
    while (k + 8 <= all.size()) {
        uint32_t n = 0;
        std::memcpy(&n, all.data() + k, 4);
        // The copy below moves n bytes into n / 4 floats, so the record length must be a multiple
        // of four.
        std::vector<float> r(n / 4);
        std::memcpy(r.data(), all.data() + k + 4, n);
        v.push_back(r);
        k += 8 + n;
    }
    return v;
}

// Rows count from 1, and the base is the word before the record: row 1 has base MCT, at the end of
// the address table, and row 3 has MCT + 14.
OriginRow row_at(int32_t row) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    return origin_row(DIFTA, DIFTA.MCT + kWorkingRowWords * (row - 1));
}

// The offset is the distance in words from the first record, 7 (row - 1), so 42 names row 7. The
// defaulted comparison lets whole lists be compared, order included.
struct Entry {
    int32_t h, k, l, offset;
    bool operator==(const Entry&) const = default;
};
std::vector<Entry> starting_list() {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    std::vector<Entry> v;
    // MARKA4 lies one entry before the first, and ISTO4 is the base of the last entry, hence the
    // inclusive bound. With ISTO4 equal to MARKA4 the list comes out empty.
    for (int32_t J = DIFTA.MARKA4 + DIFTA.INCA4; J <= DIFTA.ISTO4; J += DIFTA.INCA4) {
        const auto entry = list_entry(DIFTA, J);
        v.push_back({entry.index(1), entry.index(2), entry.index(3), entry.record_offset()});
    }
    return v;
}

class OriginFixation : public ::testing::Test {
protected:
    // As a member it is built before SetUp runs, so the directory is in place when the listings
    // are opened.
    test::TempWorkDir dir;
    void SetUp() override {
        reset_process_state();
        test::open_listings();
    }
    static Lines lines_of(const char* name) {
        // The listing is read back from disk, so the spool is flushed first and the units synced
        // after it; lines still held in memory would otherwise be absent from the result.
        WR24();
        Units::instance().sync_all();
        return test::file_records(name);
    }
};

TEST_F(OriginFixation, WorkingTableAddressTableAndStartingSetOfASmallP21Table) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::load_gelmor_p21();
    test::set_primitive_box(4, 4, 4);
    test::load_input_table(test::small_p21_table());
    DIFTA.E2AGE_sum = 10.0f;
    DIFTA.E2ALE = 2.0f;
    DIFTA.NGN = 4;
    DIFTA.NSP = 0;
    DIFTA.E2CLE = 1.5f;
    test::gelmor_run().settings.extended_print = true;
    GelmorRun& run = test::gelmor_run();
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);

    EXPECT_EQ(DIFTA.record_words, 7);
    EXPECT_EQ(DIFTA.NCT, DIFTA.MCT + 42);
    // The records of the table, counted in the input form, are what the figures of merit read.
    EXPECT_EQ(DIFTA.MR, 7);
    // The seven records of seven words end at MCT + 49. MARKA4 is one four-word entry before that,
    // so the first list entry follows the last record directly.
    EXPECT_EQ(DIFTA.MARKA4, DIFTA.MCT + 45);
    EXPECT_EQ(DIFTA.MAXA4, 59872);
    // Three meet the default criterion, too few: the new limit takes the 100 largest E1 W1, that
    // is every one counted in the histogram (E1 W1 from 0.208 on) and none below 0.03.
    EXPECT_EQ(DIFTA.starting_set_size, 5);
    const std::vector<Entry> expected_list = {{1, 2, 3, 0}, {2, 0, 1, 7}, {0, 3, 0, 14}, {1, 1, 1, 21}, {3, 1, -2, 42}};
    EXPECT_EQ(starting_list(), expected_list);

    // Working records (IDC stays 0: words 4..6 cleared, word 2 positive).
    const int32_t packed[7] = {102, 163, 27, 91, 110, -70, 250};
    // These are 100 E1 W1 rounded to the nearest integer: row 3 has 1.30 x 0.16, 20.8, giving 21,
    // and row 5 has 1.20 x 0.01, 1.2, giving 1.
    const int32_t ew100[7] = {180, 50, 21, 129, 1, 2, 60};
    const int32_t P1[7] = {30, 180, 45, 10, 20, 350, 300};
    const int32_t e100[7] = {200, 100, 130, 129, 120, 160, 300};
    for (int32_t r = 1; r <= 7; ++r) {
        // In this box the packed index is 81 h + 9 k + l, so (1,2,3) gives 81 + 18 + 3 = 102. A
        // negative h can make it negative: (-1,1,2) gives -70.
        EXPECT_EQ(row_at(r).packed_index(), packed[r - 1]) << r;
        EXPECT_EQ(row_at(r).weighted_e(), ew100[r - 1]) << r;
        EXPECT_EQ(row_at(r).phase(), P1[r - 1]) << r;
        EXPECT_EQ(row_at(r).equivalents(), 0) << r;
        EXPECT_EQ(row_at(r).restriction_word(), 0) << r;
        EXPECT_EQ(row_at(r).parity_group(), 0) << r;
        EXPECT_EQ(row_at(r).e1_code(), e100[r - 1]) << r;
    }
    EXPECT_EQ(DIFTA.IDC, 0);
    EXPECT_EQ(DIFTA.IPSQ, 0);

    // Address table: every equivalent points back at its row with its shift code and sign.
    EXPECT_EQ(DIFTA.ITAB(102), 1);                  // (1,2,3) itself
    EXPECT_EQ(DIFTA.ITAB(66), -1);                  // (-1,2,-3): shift -1 cycle, code 1
    // The address is the absolute packed index, here |-243 + 9 + 2| = 232, and the sign of the
    // index goes to the entry. The entry itself is 4096 (code - 1) + row, so code 1 leaves the
    // bare row number.
    EXPECT_EQ(DIFTA.ITAB(232), -(4 * 4096 + 7));    // (-3,1,2) of row 7: code 5, negative packed index
    EXPECT_EQ(DIFTA.ITAB(27), 3);                   // (0,3,0) is its own only equivalent
    int32_t entries = 0;
    for (int32_t q = 1; q <= DIFTA.MCT; ++q) entries += DIFTA.ITAB(q) != 0;
    EXPECT_EQ(entries, 12);  // two equivalents per row, one for (2,0,1) and (0,3,0)

    // <E**2> averages over the whole data set.
    EXPECT_FLOAT_EQ(DIFTA.E2AGE_mean, 3.0f);
    // The first average is (10.0 + 2.0) / 4 = 3.0. For the second NSP is 0, and the expected value
    // is E2CLE undivided.
    EXPECT_FLOAT_EQ(DIFTA.E2CGE_mean, 1.5f);

    // BINDOP: the nine input values of each reflection, six items to a record.
    FILCLO(13, Disposition::Keep);
    // The file is read through a separate stream, so unit 13 has to be closed, and kept, before
    // this point.
    const auto rec = raw_records("bindop");
    ASSERT_EQ(rec.size(), 2u);
    ASSERT_EQ(rec[0].size(), 60u);
    // The ninth value depends on the restriction: 57.296 asin(W1), an angle in degrees, for this
    // special reflection with IT 2, and a plain 180 for the unrestricted ones. The rounded factor
    // 57.296 is why the check below expects 30.0001 rather than 30.
    const float item2[9] = {2, 0, 1, 1.0f, 3.0f, 180, 0.5f, 2, 57.296f * std::asin(0.5f)};
    for (int j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(rec[0][9 + j], item2[j]) << j;
    EXPECT_NEAR(rec[0][17], 30.0001f, 1e-4f);
    EXPECT_FLOAT_EQ(rec[0][8], 180.0f) << "unrestricted";
    // Six items of nine values fill 54 of the 60 words; the rest of the record is zero.
    for (int j = 54; j < 60; ++j) EXPECT_EQ(rec[0][j], 0.0f);
    const float item7[9] = {3, 1, -2, 3.0f, 0.5f, 300, 0.2f, 1, 180};
    for (int j = 0; j < 9; ++j) EXPECT_FLOAT_EQ(rec[1][j], item7[j]) << j;
    // The end mark takes the place where the h of an eighth item would stand, so a reader meets it
    // when it looks for the next item.
    EXPECT_EQ(rec[1][9], kItemEndMark);
    for (int j = 10; j < 60; ++j) EXPECT_EQ(rec[1][j], 0.0f);

    const Lines lis2 = lines_of("lis2");
    for (const char* line : {" Number of reflections to be refined:      7", " New starting set limitations;",
                             "     minimum E1 * W1 is:  0.208", " Number of reflections in starting set:    5",
                             " Distribution of reflections in parity groups or equivalent.",
                             " in starting set     0    0    1    1    1    1    0    1",
                             " in entire table     0    0    1    3    1    1    0    1"})
        EXPECT_TRUE(contains(lis2, line)) << line;
    // The printed table: five entries of 25 characters to the line, with the flags.
    EXPECT_TRUE(contains(lis2, "   1  2  3 2.00  30. 0.90   2  0  1 1.00 180SR0.50   0  3  0 1.30  45. 0.16"
                               "   1  1  1 1.29  10. 1.00   1  3  2 1.20  20. 0.01"));
    EXPECT_TRUE(contains(lis2, "  -1  1  2 1.60 350. 0.01   3  1 -2 3.00 300. 0.20"));
    // The starting set is printed without flags, 180. instead of 180SR, and passes over rows 5 and
    // 6, whose E1 W1 of 0.012 and 0.016 is below 0.03.
    EXPECT_TRUE(contains(lis2, "   1  2  3 2.00  30. 0.90   2  0  1 1.00 180. 0.50   0  3  0 1.30  45. 0.16"
                               "   1  1  1 1.29  10. 1.00   3  1 -2 3.00 300. 0.20"));
    EXPECT_FALSE(contains(lines_of("lis1"), " ***** Origin fixation *****"));
}

// Six reflections fill the first record exactly, so the end mark no longer fits behind them and a
// second record is written with the mark as its first word.
TEST_F(OriginFixation, BindopEndsBehindTheLastFullRecord) {
    std::vector<InputReflection> refl = test::small_p21_table();
    refl.pop_back();
    test::load_gelmor_p21();
    test::set_primitive_box(4, 4, 4);
    test::load_input_table(refl);
    GelmorRun& run = test::gelmor_run();
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
    FILCLO(13, Disposition::Keep);
    const auto rec = raw_records("bindop");
    ASSERT_EQ(rec.size(), 2u);
    // The sixth item starts at 5 x 9 = 45.
    EXPECT_FLOAT_EQ(rec[0][45], -1.0f) << "h of the sixth item";
    EXPECT_EQ(rec[1][0], kItemEndMark);
    for (int j = 1; j < 60; ++j) EXPECT_EQ(rec[1][j], 0.0f);
}

TEST_F(OriginFixation, SmallPartialStructureSetsTheFigureOfMeritLimits) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::load_gelmor_p21();
    test::set_primitive_box(4, 4, 4);
    test::load_input_table(test::small_p21_table());
    // Just below the limit of 0.15. With IDC still 0 from the coverage and weight rules, this
    // alone raises IDC to 2 and sets IPSQ.
    test::gelmor_run().settings.PSQ = 0.149f;
    GelmorRun& run = test::gelmor_run();
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
    EXPECT_EQ(DIFTA.IDC, 2);
    EXPECT_EQ(DIFTA.IPSQ, 1);
    // All seven reflections are the strongest 500 and 1000: the limit is the smallest E1.
    EXPECT_FLOAT_EQ(DIFTA.E1MIN, 1.0f);
    EXPECT_FLOAT_EQ(DIFTA.E1100, 1.0f);
    const Lines lis2 = lines_of("lis2");
    for (const char* line : {" Total number of refl.:               7", " E1min for    7 strongest refl.:  1.000",
                             " E1max:                           3.000", " Distribution of E1:",
                             " E1min for FOMs for     7 strongest refl.: 1.000"})
        EXPECT_TRUE(contains(lis2, line)) << line;
    EXPECT_FALSE(contains(lis2, " ***** Origin fixation *****"));
    // Symbolic addition follows: the records keep NE, -IT, the group and the starting-set sign.
    EXPECT_EQ(row_at(1).equivalents(), 2);
    EXPECT_EQ(row_at(2).restriction_code(), 2);
    // The group number is 1, plus 1 for odd h, 2 for odd k and 4 for odd l: (1,2,3) gives 1 + 1 +
    // 4 = 6.
    EXPECT_EQ(row_at(1).parity_group(), 6);
    // A negative word 2 marks a member of the starting set. Row 5 is not a member and keeps the
    // positive sign.
    EXPECT_EQ(row_at(1).weighted_e(), -180);
    EXPECT_EQ(row_at(5).weighted_e(), 1);
}

TEST_F(OriginFixation, AnEquivalentOutsideTheBoxCountsButWritesNoAddress) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    // P4 with the fourfold first, box 2 1 1 (MCK 3, MCH 9): (-2,1,-1) has the equivalents
    // (1,2,-1) outside the box, packed 14 like (2,-1,-1) inside it, and (-1,-2,-1) outside.
    test::load_gelmor_group({"x,y,z", "-y,x,z", "-x,-y,z", "y,-x,z"}, 1, 4, 3, 4);
    test::set_primitive_box(2, 1, 1);
    test::load_input_table({{-2, 1, -1, 2.0f, 0.5f, 40, 0.9f, 1, false}});
    test::gelmor_run().settings.PSQ = 0.149f;  // symbolic addition follows, so word 4 keeps the count
    GelmorRun& run = test::gelmor_run();
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
    // The count covers all four rotations, although two of the equivalents have |k| = 2, beyond
    // the box limit of 1.
    EXPECT_EQ(row_at(1).equivalents(), 4);
    std::vector<int32_t> written;
    for (int32_t q = 1; q <= DIFTA.MCT; ++q)
        if (DIFTA.ITAB(q) != 0) written.push_back(q);
    // With 9 h + 3 k + l, (2,-1,-1) packs to 18 - 3 - 1 = 14 and (-2,1,-1) to -18 + 3 - 1 = -16,
    // which is address 16.
    EXPECT_EQ(written, (std::vector<int32_t>{14, 16}));
    EXPECT_EQ(DIFTA.ITAB(16), -1);  // (-2,1,-1) itself, packed -16
    EXPECT_EQ(DIFTA.ITAB(14), 1);   // (2,-1,-1), packed 14, no shift
}

// ---- Size of the starting set ------------------------------------------------------------------

// n distinct primitive triples of the box 10 10 10, h from 1 on.
std::vector<std::array<int32_t, 3>> triples(int n) {
    std::vector<std::array<int32_t, 3>> v;
    // The size test stands in all three loop headers, so the loops stop together at n. One h gives
    // 19 x 19 = 361 triples. As h stays positive, no triple is the Friedel mate of another, which
    // would share its address.
    for (int32_t h = 1; h <= 9 && static_cast<int>(v.size()) < n; ++h)
        for (int32_t k = -9; k <= 9 && static_cast<int>(v.size()) < n; ++k)
            for (int32_t l = -9; l <= 9 && static_cast<int>(v.size()) < n; ++l) v.push_back({h, k, l});
    return v;
}

TEST_F(OriginFixation, StartingSetSizeFollowsTheDefaultCriterionOrTheNewLimit) {
    struct Group {
        int count;
        float E1, W1;
    };
    struct Case {
        const char* what;
        std::vector<Group> groups;
        int32_t size;
        bool new_limit;
    };
    // From 100 to 400 members the default criterion stands; outside that range a limit on E1 W1
    // replaces it. In the case of 99, the reflection with 3.0 x 0.15 = 0.45 fails the default but
    // takes the hundredth place, ahead of those with 0.05. Equal products cannot be told apart by
    // a limit, so the 450 alike run past 400 and stop at 410.
    const Case cases[] = {
        {"100 meet the default", {{100, 1.5f, 1.0f}, {50, 1.0f, 0.1f}}, 100, false},
        {"400 meet the default", {{400, 1.5f, 1.0f}, {50, 1.0f, 0.1f}}, 400, false},
        {"401: the 400 largest", {{400, 1.6f, 1.0f}, {1, 1.5f, 0.2f}}, 400, true},
        {"99: the 100 largest", {{99, 1.5f, 1.0f}, {1, 3.0f, 0.15f}, {100, 1.0f, 0.05f}}, 100, true},
        {"450 alike: 10 above the limit", {{450, 1.5f, 1.0f}}, 410, true},
    };
    for (const Case& c : cases) {
        // QMOP leaves its results in the shared run, so a case must not start from the tables and
        // listings of the one before. DIFTA is bound after the reset.
        reset_process_state();
        SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::load_gelmor_p1();
        test::set_primitive_box(10, 10, 10);
        int n = 0;
        for (const Group& g : c.groups) n += g.count;
        const auto hkl = triples(n);
        std::vector<InputReflection> refl;
        for (const Group& g : c.groups)
            for (int i = 0; i < g.count; ++i) {
                // The number of reflections so far picks the next triple, so hkl and the table
                // keep the same order and hkl[n - 1] belongs to the last group.
                const auto& t = hkl[refl.size()];
                refl.push_back({t[0], t[1], t[2], g.E1, 0.5f, 0, g.W1, 1, false});
            }
        test::load_input_table(refl);
        GelmorRun& run = test::gelmor_run();
        QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
        EXPECT_EQ(DIFTA.starting_set_size, c.size) << c.what;
        EXPECT_EQ(static_cast<int32_t>(starting_list().size()), c.size) << c.what;
        const Lines lis2 = lines_of("lis2");
        EXPECT_TRUE(contains(lis2, " Number of reflections in starting set: " + edit_I(c.size, 4))) << c.what;
        EXPECT_EQ(contains(lis2, " New starting set limitations;"), c.new_limit) << c.what;
        if (c.groups.size() > 1 && c.new_limit) {
            // the weakest group stays outside
            const auto& t = hkl[static_cast<std::size_t>(n - 1)];
            for (const Entry& e : starting_list()) EXPECT_FALSE(e.h == t[0] && e.k == t[1] && e.l == t[2]) << c.what;
        }
    }
}

// ---- Parity coverage and the ambiguity kind ----------------------------------------------------

TEST_F(OriginFixation, ParityCoverageCountsAGroupFromOneOrTwoMembers) {
    struct Case {
        int members_even;  // starting-set members with all indices even (group 1)
        int icent;
        int32_t IDC;
        int32_t flag2;     // flag of group 2, which holds one member
    };
    // Two more reflections of group 3 stay outside the starting set. With 19 members one member
    // covers a group (3 groups against 2); from 20 on a group needs two (2 against 1).
    const Case cases[] = {{18, 1, 0, -1}, {19, 1, 2, 0}, {19, 2, 4, 0}};
    // The ambiguity kind rises when the table covers at least twice as many groups as the starting
    // set: 3 against 2 leaves IDC at 0, 2 against 1 gives 2, doubled to 4 with ICENT 2. Group 2
    // has a single member, so it drops out of both counts once two are needed.
    for (const Case& c : cases) {
        reset_process_state();
        SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::load_gelmor_group({"x,y,z"}, c.icent, 1, 0, 1);
        test::set_primitive_box(10, 10, 10);
        std::vector<InputReflection> refl;
        // h is 2, k runs over -4, -2, 0, 2 and l rises by 2 after every four, so the triples are
        // distinct and all even, up to the 19 used here.
        for (int i = 0; i < c.members_even; ++i) refl.push_back({2, 2 * (i % 4) - 4, 2 * (i / 4) - 4, 1.5f, 0.5f, 0, 1.0f, 1, false});
        refl.push_back({1, 0, 2, 1.5f, 0.5f, 0, 1.0f, 1, false});
        refl.push_back({0, 1, 0, 1.0f, 0.5f, 0, 0.01f, 1, false});
        // This reflection and the one before it have E1 W1 = 0.01, which keeps them out of the
        // starting set while they still count for the table.
        refl.push_back({2, 3, 4, 1.0f, 0.5f, 0, 0.01f, 1, false});
        test::load_input_table(refl);
        GelmorRun& run = test::gelmor_run();
        QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
        const std::string what = std::to_string(c.members_even + 1) + " members, ICENT " + std::to_string(c.icent);
        EXPECT_EQ(DIFTA.starting_set_size, c.members_even + 1) << what;
        EXPECT_EQ(DIFTA.IDC, c.IDC) << what;
        EXPECT_EQ(DIFTA.start_covers_group(1), -1) << what;
        EXPECT_EQ(DIFTA.start_covers_group(2), c.flag2) << what;
        for (int32_t g = 3; g <= 8; ++g) EXPECT_EQ(DIFTA.start_covers_group(g), 0) << what << " group " << g;
        const int32_t rows = static_cast<int32_t>(refl.size());
        if (c.IDC >= 2) {
            // kept for the symbolic addition: NE, -IT, the group, the sign of membership
            EXPECT_EQ(row_at(1).equivalents(), 1);
            EXPECT_TRUE(row_at(1).marked_unrestricted());
            // The last three rows are, in order, the single member of group 2 and the two
            // outsiders of group 3.
            EXPECT_EQ(row_at(rows - 2).parity_group(), 2);
            EXPECT_EQ(row_at(rows).parity_group(), 3);
            EXPECT_LT(row_at(rows - 2).weighted_e(), 0);
            EXPECT_GT(row_at(rows).weighted_e(), 0);
            EXPECT_TRUE(contains(lines_of("lis1"), " ***** Origin fixation *****")) << what;
        } else {
            EXPECT_EQ(row_at(rows - 2).parity_group(), 0);
            EXPECT_GT(row_at(rows - 2).weighted_e(), 0);
        }
    }
}

TEST_F(OriginFixation, ReflectionsWithoutUsableWeightRaiseTheAmbiguityKind) {
    // Ten reflections of group 1: five in the starting set, four with weight 0.009 and one whose
    // weight decides: 0.010 is usable (40 %, no rise), 0.009 is not (50 %).
    struct Case {
        float W1;
        int32_t IDC;
    };
    for (const Case c : {Case{0.010f, 0}, Case{0.009f, 2}}) {
        reset_process_state();
        SetUp();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        test::load_gelmor_p1();
        test::set_primitive_box(10, 10, 10);
        std::vector<InputReflection> refl;
        for (int32_t i = 0; i < 10; ++i) {
            const float W1 = i < 5 ? 1.0f : (i < 9 ? 0.009f : c.W1);
            // All indices are even, so table and starting set both cover one group and the
            // coverage rule leaves IDC at 0. Only the share of unusable weights, 4 or 5 of 10, can
            // raise it.
            refl.push_back({2, 2 * i - 8, 2, i < 5 ? 1.5f : 1.0f, 0.5f, 0, W1, 1, false});
        }
        test::load_input_table(refl);
        GelmorRun& run = test::gelmor_run();
        QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
        EXPECT_EQ(DIFTA.starting_set_size, 5);
        EXPECT_EQ(DIFTA.IDC, c.IDC) << c.W1;
    }
}

TEST_F(OriginFixation, DataExpandedToP1FallIntoTheEightPlainGroups) {
    test::load_gelmor_p1();
    test::gelmor_run().crystal.ILAUE = 13;  // the crystal's own class: two groups only
    test::gelmor_run().settings.treat_as_p1 = true;
    test::set_primitive_box(4, 4, 4);
    std::vector<InputReflection> refl;
    // The three binary digits of c set the parities of h, k and l in turn, so c = 0 to 7 yields
    // one reflection for each of groups 1 to 8.
    for (int32_t c = 0; c < 8; ++c) refl.push_back({2 + c % 2, (c / 2) % 2, 2 + c / 4, 1.5f, 0.5f, 0, 1.0f, 1, false});
    test::load_input_table(refl);
    GelmorRun& run = test::gelmor_run();
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
    // The plain grouping must not be reached by overwriting the class of the crystal, which has to
    // hold its value after the call.
    EXPECT_EQ(test::gelmor_run().crystal.ILAUE, 13);
    EXPECT_TRUE(contains(lines_of("lis2"), " in entire table     1    1    1    1    1    1    1    1"));
}

TEST(AmbiguityKind, CoverageUnweightedShareAndScattering) {
    struct Case {
        const char* what;
        int32_t NPG1, NPG2, NWZ, MR;
        float PSQ;
        int32_t IICENT, IDC_in, IDC, IPSQ;
    };
    // The rules apply in order, and a raise adds 2 IICENT to IDC. Coverage raises it when NPG2 is
    // at least twice NPG1, which zero against zero also meets. The unweighted share is a whole
    // percentage and must exceed 40, so 409 of 1000 counts as 40. It does not raise IDC a second
    // time after the coverage rule. A PSQ below 0.15 acts only while IDC is 0, so an incoming 1
    // stays 1 and IPSQ stays 0.
    const Case cases[] = {
        {"8 groups against 4", 4, 8, 0, 100, 0.5f, 1, 0, 2, 0},
        {"8 against 4, centrosymmetric", 4, 8, 0, 100, 0.5f, 2, 0, 4, 0},
        {"8 against 4 after an enantiomorph fixation", 4, 8, 0, 100, 0.5f, 1, 1, 3, 0},
        {"8 against 5", 5, 8, 0, 100, 0.5f, 1, 0, 0, 0},
        {"empty starting set", 0, 3, 0, 100, 0.5f, 1, 0, 2, 0},
        {"41 % unweighted", 8, 8, 41, 100, 0.5f, 1, 1, 3, 0},
        {"40 % unweighted", 8, 8, 40, 100, 0.5f, 1, 0, 0, 0},
        {"40.9 % truncates", 8, 8, 409, 1000, 0.5f, 1, 0, 0, 0},
        {"41 % after the coverage rule", 4, 8, 41, 100, 0.5f, 1, 0, 2, 0},
        {"PSQ 0.15", 8, 8, 0, 100, 0.15f, 1, 0, 0, 0},
        {"PSQ 0.149", 8, 8, 0, 100, 0.149f, 2, 0, 4, 1},
        {"PSQ 0.149 with an enantiomorph fixation", 8, 8, 0, 100, 0.149f, 1, 1, 1, 0},
        {"empty table", 0, 0, 0, 0, 0.5f, 1, 0, 2, 0},
    };
    for (const Case& c : cases) {
        // IDC goes in with the value of an earlier enantiomorph fixation, 0 or 1, and comes back
        // changed in place, so each case needs its own copy.
        int32_t IDC = c.IDC_in;
        int32_t IPSQ = 0;
        decide_ambiguity({c.NPG1, c.NPG2, c.NWZ, c.MR, c.PSQ, c.IICENT}, IDC, IPSQ);
        EXPECT_EQ(IDC, c.IDC) << c.what;
        EXPECT_EQ(IPSQ, c.IPSQ) << c.what;
    }
}

}  // namespace
}  // namespace tormex::origin_fixation_test
