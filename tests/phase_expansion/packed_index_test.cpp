// The packed reflection index, the address-table look-up and the working list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "run_fixture.hpp"

namespace tormex::packed_index_test {
namespace {

using Triple = FArray<int32_t, 3>;

Triple triple(int32_t h, int32_t k, int32_t l) { return {h, k, l}; }

void set_box(int32_t code, int32_t h, int32_t k, int32_t l) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    DIFTA.MCTLAT = code;
    DIFTA.MAXHKL = {h, k, l};
    set_packing_constants(DIFTA);
}

TEST(PackedIndex, ConstantsAndPackedValuesOfTheLatticeCodes) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    struct Pack {
        int32_t h, k, l, p;
    };
    struct Case {
        int32_t code;
        int32_t maxl, mck, mch, mct, i34, i35;
        std::vector<Pack> packs;
    };
    const Case cases[] = {
        {1, 20, 41, 1025, 10762, 12, 20, {{1, -2, 3, 946}, {-1, 2, -3, -946}, {0, 0, 0, 0}, {10, 12, 20, 10762}}},
        {4, 20, 41, 533, 5596, 6, 20, {{1, -3, 4, 455}, {-1, 3, -4, -455}}},
        {7, 21, 15, 375, 3937, 12, 7, {{1, 0, 4, 377}, {1, 0, -2, 374}}},
        {6, 20, 21, 273, 2866, 6, 10, {{1, 1, -3, 292}, {1, 3, -1, 314}}},
    };
    for (const Case& c : cases) {
        set_box(c.code, 10, 12, 20);
        EXPECT_EQ(DIFTA.MAXHKL(3), c.maxl) << c.code;
        EXPECT_EQ(DIFTA.MCK, c.mck) << c.code;
        EXPECT_EQ(DIFTA.MCH, c.mch) << c.code;
        EXPECT_EQ(DIFTA.MCT, c.mct) << c.code;
        EXPECT_EQ(DIFTA.I34, c.i34) << c.code;
        EXPECT_EQ(DIFTA.I35, c.i35) << c.code;
        for (const Pack& p : c.packs) {
            const Triple H = triple(p.h, p.k, p.l);
            EXPECT_EQ(INPACK(DIFTA, H), p.p) << c.code << ": " << p.h << " " << p.k << " " << p.l;
            Triple back;
            XUNPAK(DIFTA, p.p, back);
            EXPECT_EQ(back(1), p.h) << c.code << ": " << p.p;
            EXPECT_EQ(back(2), p.k) << c.code << ": " << p.p;
            EXPECT_EQ(back(3), p.l) << c.code << ": " << p.p;
        }
    }
}

bool allowed(int32_t code, int32_t h, int32_t k, int32_t l) {
    switch (code) {
        case 2: return (k + l) % 2 == 0;
        case 3: return (h + l) % 2 == 0;
        case 4: return (h + k) % 2 == 0;
        case 5: return (h + k + l) % 2 == 0;
        case 6: return std::abs(h % 2) == std::abs(k % 2) && std::abs(k % 2) == std::abs(l % 2);
        case 7: return ((-h + k + l) % 3) == 0;
        default: return true;
    }
}

// Every allowed triple of the box packs to its own index within the address table, its Friedel
// opposite to the negative index, and unpacks to itself; odd box limits make the fitting round
// them up to what the compression needs.
TEST(PackedIndex, EveryAllowedTripleOfTheBoxPacksUniquelyAndUnpacksExactly) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    for (int32_t code = 1; code <= 7; ++code) {
        set_box(code, 5, 7, 7);
        const int32_t mh = DIFTA.MAXHKL(1), mk = DIFTA.MAXHKL(2), ml = DIFTA.MAXHKL(3);
        std::set<int32_t> seen;
        int32_t count = 0;
        for (int32_t h = -mh; h <= mh; ++h) {
            for (int32_t k = -mk; k <= mk; ++k) {
                for (int32_t l = -ml; l <= ml; ++l) {
                    if (!allowed(code, h, k, l)) continue;
                    ++count;
                    const int32_t p = INPACK(DIFTA, triple(h, k, l));
                    ASSERT_LE(std::abs(p), DIFTA.MCT) << code << ": " << h << " " << k << " " << l;
                    ASSERT_EQ(p == 0, h == 0 && k == 0 && l == 0) << code;
                    ASSERT_EQ(INPACK(DIFTA, triple(-h, -k, -l)), -p) << code;
                    ASSERT_TRUE(seen.insert(p).second) << code << ": " << h << " " << k << " " << l;
                    Triple back;
                    XUNPAK(DIFTA, p, back);
                    ASSERT_EQ(back(1), h) << code << ": " << p;
                    ASSERT_EQ(back(2), k) << code << ": " << h << " " << k << " " << l;
                    ASSERT_EQ(back(3), l) << code << ": " << h << " " << k << " " << l;
                }
            }
        }
        // The highest allowed corner reaches MCT itself for the primitive box.
        if (code == 1) {
            EXPECT_EQ(INPACK(DIFTA, triple(mh, mk, ml)), DIFTA.MCT);
        }
        EXPECT_GT(count, 300) << code;
    }
}

TEST(PackedIndex, LookUpGivesRowCodeAndRelationSign) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    QM38();
    set_box(1, 10, 12, 20);
    EXPECT_EQ(address_entry(17, 5, -1), -(4096 * 4 + 17));
    EXPECT_EQ(address_entry(5, 5, -1), -16389);
    EXPECT_EQ(address_entry(4095, 8, 1), 32767);
    const Triple H = triple(1, -2, 3);  // packs to +946
    DIFTA.ITAB(946) = to_word(address_entry(17, 5, -1), test::gelmor_run().clamps);

    AddressLookup hit = look_up_reflection(DIFTA, H);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.packed, 946);
    EXPECT_EQ(hit.row, 17);
    EXPECT_EQ(hit.code, 5);
    EXPECT_EQ(hit.sign, -1);  // H is the Friedel opposite of the stored equivalent
    EXPECT_EQ(looked_up_phase(hit, 30), 150);

    // Through -H (packed -946) the same entry says H is that equivalent itself.
    hit = look_up_reflection(DIFTA, triple(-1, 2, -3));
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.sign, 1);
    EXPECT_EQ(looked_up_phase(hit, 30), 210);
    EXPECT_EQ(looked_up_phase(hit, 180), 0);

    // Absent: an empty entry, 0 0 0, and a triple outside the box whose packed index aliases
    // the stored one ((0, -2 + 2*12 + 1, 3) packs like (1, -2, 3)).
    EXPECT_FALSE(look_up_reflection(DIFTA, triple(2, -2, 3)).found);
    EXPECT_FALSE(look_up_reflection(DIFTA, triple(0, 0, 0)).found);
    const Triple alias = triple(0, 23, 3);
    ASSERT_EQ(INPACK(DIFTA, alias), 946);
    EXPECT_FALSE(look_up_reflection(DIFTA, alias).found);
}

// The working list follows the last record directly: 500 records of 7 words behind an address
// table of 10762 words.
TEST(PackedIndex, WorkingListEntriesFollowTheReflectionTable) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    set_box(1, 10, 12, 20);
    DiftaRecord& D = DIFTA;
    D.record_words = 7;
    D.NCT = D.MCT + 499 * D.record_words;
    D.INCA4 = 4;
    D.MARKA4 = D.NCT + D.record_words - D.INCA4;
    D.ISTO4 = D.MARKA4;
    D.MAXA4 = kItabWords - D.INCA4;
    EXPECT_EQ(D.NCT, 14255);
    EXPECT_EQ(D.MARKA4, 14258);
    EXPECT_EQ(table_rows(DIFTA), 500);
    EXPECT_EQ(record_base(DIFTA, 1), 10762);
    EXPECT_EQ(record_base(DIFTA, 500), 14255);
    EXPECT_EQ(entry_count(DIFTA), 0);

    IITAB4(DIFTA, triple(3, -4, 5), record_base(DIFTA, 17), test::gelmor_run().clamps);
    EXPECT_EQ(D.ISTO4, 14262);
    EXPECT_EQ(entry_base(DIFTA, 1), 14262);
    EXPECT_EQ(entry_count(DIFTA), 1);
    EXPECT_EQ(D.ITAB(14263), 3);
    EXPECT_EQ(D.ITAB(14264), -4);
    EXPECT_EQ(D.ITAB(14265), 5);
    EXPECT_EQ(D.ITAB(14266), 16 * 7);  // offset of row 17 from the start of the table
    EXPECT_EQ(D.ITAB(14262), 0);       // the last record's words stay untouched

    IITAB4(DIFTA, triple(-1, 0, 2), record_base(DIFTA, 500), test::gelmor_run().clamps);
    EXPECT_EQ(entry_count(DIFTA), 2);
    EXPECT_EQ(entry_base(DIFTA, 2), 14266);
    EXPECT_EQ(D.ITAB(14270), 499 * 7);
}

}  // namespace
}  // namespace tormex::packed_index_test
