// The box of the symmetry map: the map cell from the origin choices and the centring, its
// translations and centring, the asymmetric part per Laue class and the listing of each step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/file_fixtures.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_cell.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"
#include "process_crystal.hpp"
#include "test_stored_map.hpp"

namespace tormex::symmetry_map_cell_test {
namespace {

using V3 = std::vector<float>;

// Origin choices held by the test: the shifts, the polar character and direction.
struct Origins {
    // With the defaults the choices carry no polar freedom: the character is 0 and the direction a
    // zero vector, so a case only has to list its shifts.
    Origins(std::vector<V3> s, int idd = 0, V3 rv = {0, 0, 0}) : shifts(std::move(s)), iddpol(idd), rvpol(std::move(rv)) {}
    std::vector<V3> shifts;
    int iddpol = 0;
    V3 rvpol;
    // Backing store for the view below, three floats per shift; it must live as long as any view
    // made from it.
    std::vector<float> orig;
    // Flattens the shifts so that shift n becomes column n of ORIG: the second shift sits in
    // orig[3] to orig[5]. The spans point into this object, so a view is usable only while the
    // object lives and until the next call, which refills orig.
    OriginChoices view() {
        orig.clear();
        for (const V3& s : shifts) orig.insert(orig.end(), s.begin(), s.end());
        OriginChoices o;
        o.NOR = static_cast<int32_t>(shifts.size());
        o.ORIG = FSpan2<const float>(orig.data(), 3, o.NOR);
        o.IDDPOL = iddpol;
        o.RVPOL = FSpan<const float>(rvpol.data(), 3);
        return o;
    }
};

// One half is exact in a float and the thirds are not, so results built from thirds have to be
// compared with a tolerance.
constexpr float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;

const std::vector<V3> kEightHalves = {{0, 0, 0}, {h, 0, 0}, {0, h, 0}, {0, 0, h},
                                      {h, h, 0}, {h, 0, h}, {0, h, h}, {h, h, h}};

// One call of UNITCS: lattice and origin choices go in, map cell edges, translations and centring
// code come out. The code counts P, A, B, C, I, F, R from 1, so 4 is C and 5 is I.
struct CellCase {
    const char* name;
    int ilatt;                    // centring vectors of the standard lattice
    std::vector<V3> tlatt;        // or these, when given
    Origins origins;
    V3 usx;
    // The zero translation of column 1 is left out, so an empty list means NT = 1 and one entry
    // means NT = 2.
    std::vector<V3> translations;  // columns 2..NT
    int ilats;
};

// The standard lattice goes in first because a case's own vectors then overwrite its count and
// columns. The first rhombohedral case starts from lattice 1 and ends with NLATT = 3 and (2/3,
// 1/3, 1/3) in column 2, an order that decides the centring code found.
void set_centring(const CellCase& c) {
    test::set_lattice(c.ilatt);
    if (c.tlatt.empty()) return;
    CRYSA.NLATT = static_cast<int32_t>(c.tlatt.size());
    for (int l = 1; l <= CRYSA.NLATT; ++l)
        for (int j = 1; j <= 3; ++j) CRYSA.TLATT(j, l) = c.tlatt[static_cast<std::size_t>(l - 1)][static_cast<std::size_t>(j - 1)];
}

class SymmetryMapCellTest : public ::testing::Test {
protected:
    // The crystal record is process-wide, so each test starts from a reset one. Cases inside a
    // test share it and must set every field that matters to them.
    void SetUp() override { reset_process_state(); }
};

// Example of the reduction: in "four origins, primitive" the shift (0, 0, 1/2) halves the cell
// along z, which puts (1/2, 1/2, 1/2) outside it. Only (1/2, 1/2, 0) is left as a translation,
// hence NT = 2 and code 4. A direction of polar freedom gets an edge of zero.
TEST_F(SymmetryMapCellTest, MapCellTranslationsAndCentring) {
    std::vector<CellCase> cases = {
        {"polar in all directions", 1, {}, {{{0, 0, 0}}, 3, {1, 1, 1}}, {0, 0, 0}, {}, 1},
        {"eight origins of halves", 1, {}, {kEightHalves}, {h, h, h}, {}, 1},
        // (1/2, 1/2, 1/2) lies beyond the map cell in z, (0, 0, 1/2) has two zero components.
        {"four origins, primitive", 1, {}, {{{0, 0, 0}, {h, h, h}, {0, 0, h}, {h, h, 0}}}, {1, 1, h}, {{h, h, 0}}, 4},
        {"polar b", 1, {}, {{{0, 0, 0}, {0, 0, h}, {h, 0, 0}, {h, 0, h}}, 1, {0, 1, 0}}, {h, 0, h}, {}, 1},
        {"polar plane normal to b", 1, {}, {{{0, 0, 0}, {0, h, 0}}, 2, {0, 1, 0}}, {0, h, 0}, {}, 1},
        {"polar along [111]", 1, {}, {{{0, 0, 0}, {h, h, h}}, 1, {1, 1, 1}}, {1, 1, 1}, {{h, h, h}}, 5},
        // a free axis admits only a zero component: the translation (0, 1/2, 1/2) makes the cell A
        {"polar a, origin (0, 1/2, 1/2)", 1, {}, {{{0, 0, 0}, {0, h, h}}, 1, {1, 0, 0}}, {0, 1, 1}, {{0, h, h}}, 2},
        // the third face centring matches three components of the columns before it
        {"face centring", 6, {}, {{{0, 0, 0}}}, {1, 1, 1}, {{0, h, h}, {h, 0, h}}, 1},
        {"rhombohedral, (2/3, 1/3, 1/3) first", 1, {{0, 0, 0}, {t2, t1, t1}, {t1, t2, t2}}, {{{0, 0, 0}}}, {1, 1, 1},
         {{t2, t1, t1}, {t1, t2, t2}}, 7},
        {"rhombohedral, (1/3, 2/3, 2/3) first", 7, {}, {{{0, 0, 0}}}, {1, 1, 1}, {{t1, t2, t2}, {t2, t1, t1}}, 1},
        // An edited origin list with seven further shifts that all pass: three are kept, no more.
        {"more translations than the cell holds",
         1,
         {},
         {{{0, 0, 0}, {0.1f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.4f}, {0.3f, 0.4f, 0.6f}, {0.4f, 0.6f, 0.7f}, {0.6f, 0.7f, 0.8f},
           {0.7f, 0.8f, 0.9f}, {0.8f, 0.9f, 0.1f}}},
         {1, 1, 1},
         {{0.1f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.4f}, {0.3f, 0.4f, 0.6f}},
         1},
    };
    // The reference is not const because view() fills the buffer inside the case.
    for (CellCase& c : cases) {
        SCOPED_TRACE(c.name);
        set_centring(c);
        // All outputs start at -1, which no case expects, so one that UNITCS leaves unwritten
        // shows up as a failure.
        Vec3f USX = {-1, -1, -1};
        FArray<float, 3, 4> TSV;
        TSV.flat().fill(-1.0f);
        int32_t NT = -1, ILATS = -1;
        UNITCS(process_crystal(), c.origins.view(), USX, TSV, NT, ILATS);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(USX(i), c.usx[static_cast<std::size_t>(i - 1)], 1e-6f) << "USX(" << i << ")";
        // Has to stop the test on a mismatch, since the loop below uses NT to index the expected
        // translations.
        ASSERT_EQ(NT, static_cast<int32_t>(c.translations.size()) + 1);
        // All four columns are compared, not just the first NT: column 1 and the unused ones must
        // come back as zeros. With NT = 2 that means columns 1, 3 and 4.
        for (int n = 1; n <= 4; ++n)
            for (int j = 1; j <= 3; ++j) {
                const float want = n >= 2 && n <= NT ? c.translations[static_cast<std::size_t>(n - 2)][static_cast<std::size_t>(j - 1)] : 0.0f;
                EXPECT_NEAR(TSV(j, n), want, 1e-5f) << "TSV(" << j << "," << n << ")";
            }
        EXPECT_EQ(ILATS, c.ilats);
    }
}

// The upper limits are fractions of the map cell, not of the crystal cell. The flag is checked
// apart from the box, because (1/2, 1, 1) is expected both with true (ILAUE 1) and with false
// (ILAUE 7).
struct BoxCase {
    int ilaue;
    int iuniq;
    int ilats;
    V3 upper;
    bool asunit;
};

// The pairs show which centring cuts the box further: with ILAUE 2 and IUNIQ 3, A reduces z from
// 1/2 to 1/4 while C changes nothing; with IUNIQ 2 it is C that reduces y to 1/4. ILAUE 0 and 15
// cover values outside 1 to 14.
TEST_F(SymmetryMapCellTest, AsymmetricPartPerLaueClassAndCentring) {
    // Starts at 1 so that the names equal the centring codes UNITCS returns, up to R = 7.
    enum { P = 1, A, B, C, I, F, R };
    const std::vector<BoxCase> cases = {
        {1, 0, P, {h, 1, 1}, true},        {2, 3, P, {1, h, h}, true},        {2, 3, A, {1, h, 0.25f}, true},
        {2, 3, C, {1, h, h}, true},        {2, 1, I, {h, 1, h}, true},        {2, 2, P, {h, h, 1}, true},
        {2, 2, C, {h, 0.25f, 1}, true},    {2, 2, B, {h, h, 1}, true},        {2, 0, C, {h, h, 1}, true},
        {3, 0, P, {h, h, h}, true},        {3, 0, I, {0.25f, h, h}, true},    {3, 0, F, {0.25f, 0.25f, h}, true},
        {3, 0, A, {h, h, h}, true},        {4, 3, I, {h, h, 0.25f}, true},    {5, 2, P, {h, 1, 1}, false},
        {5, 2, I, {h, 1, 1}, false},       {6, 3, P, {1, 1, h}, true},        {7, 0, P, {h, 1, 1}, false},
        {8, 3, P, {t2, t2, h}, true},      {8, 3, R, {t2, t2, 1.0f / 6}, true}, {9, 3, P, {t2, t1, 1}, true},
        {9, 3, R, {t2, t2, 1.0f / 6}, true}, {10, 3, P, {t2, h, h}, true},    {11, 3, R, {t2, t2, 1.0f / 6}, true},
        {11, 1, R, {h, 1, 1}, false},      {12, 3, P, {t2, t1, h}, true},     {12, 3, R, {t2, t1, h}, true},
        {13, 0, F, {h, h, 0.25f}, true},   {13, 0, I, {h, h, h}, true},       {14, 0, F, {h, 0.25f, 0.25f}, true},
        {14, 0, I, {h, h, 0.25f}, true},   {0, 0, P, {h, 1, 1}, true},        {15, 3, P, {h, 1, 1}, true},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE("ILAUE " + std::to_string(c.ilaue) + " IUNIQ " + std::to_string(c.iuniq) + " ILATS " +
                     std::to_string(c.ilats));
        CRYSA.ILAUE = c.ilaue;
        CRYSA.IUNIQ = c.iuniq;
        FArray<float, 6> ASY;
        ASY.flat().fill(-1.0f);
        // Starts as the opposite of the expected value, so the check passes only if ASYMPP sets
        // the flag itself.
        bool ASUNIT = !c.asunit;
        ASYMPP(process_crystal(), c.ilats, ASY, ASUNIT);
        EXPECT_EQ(ASUNIT, c.asunit);
        // The box is stored as lower and upper limit per axis: elements 1 and 2 for x, 3 and 4 for
        // y, 5 and 6 for z.
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(ASY(2 * i - 1), 0.0f);
            EXPECT_FLOAT_EQ(ASY(2 * i), c.upper[static_cast<std::size_t>(i - 1)]) << "axis " << i;
        }
    }
}

// The returned box is the asymmetric part times the map cell; every step is listed.
TEST_F(SymmetryMapCellTest, BoxOfTheSymmetryMapAndItsListing) {
    test::TempWorkDir dir;
    // The box here is in fractions of the crystal cell. An empty listing means that only the
    // number of records is checked, not their text.
    struct Case {
        const char* name;
        int ilatt;
        int ilaue;
        int iuniq;
        Origins origins;
        V3 box;
        std::vector<std::string> listing;
    };
    // The third case traced: the map cell is (1, 1, 1/2) with centring C, the asymmetric part ends
    // at (1/4, 1/2, 1/2), and their product per axis is (1/4, 1/2, 1/4). A zero edge, as for polar
    // b, makes that side of the box zero whatever the Laue class.
    std::vector<Case> cases = {
        {"mmm, eight origins",
         1,
         3,
         0,
         {kEightHalves},
         {0.25f, 0.25f, 0.25f},
         {"", " Subroutine ASYMS", " Symmetry map, unit cell:   0.500   0.500   0.500", " Centering:    P",
          " Translations: / 0.0 0.0 0.0", " Asymmetric part:   /   0.000   0.500/   0.000   0.500/   0.000   0.500",
          " - for symm. map:   /   0.000   0.250/   0.000   0.250/   0.000   0.250", ""}},
        // C2/m: the centring combined with the origin shifts brings no translation inside the
        // map cell of halves
        {"2/m unique b, C centred",
         4,
         2,
         2,
         {{{0, 0, 0}, {0, 0, h}, {h, 0, 0}, {h, 0, h}}},
         {0.25f, 0.25f, 0.5f},
         {"", " Subroutine ASYMS", " Symmetry map, unit cell:   0.500   0.500   0.500", " Centering:    P",
          " Translations: / 0.0 0.0 0.0", " Asymmetric part:   /   0.000   0.500/   0.000   0.500/   0.000   1.000",
          " - for symm. map:   /   0.000   0.250/   0.000   0.250/   0.000   0.500", ""}},
        {"four origins, primitive, mmm",
         1,
         3,
         0,
         {{{0, 0, 0}, {h, h, h}, {0, 0, h}, {h, h, 0}}},
         {0.25f, 0.5f, 0.25f},
         {"", " Subroutine ASYMS", " Symmetry map, unit cell:   1.000   1.000   0.500", " Centering:    C",
          " Translations: / 0.0 0.0 0.0/ 0.5 0.5 0.0",
          " Asymmetric part:   /   0.000   0.250/   0.000   0.500/   0.000   0.500",
          " - for symm. map:   /   0.000   0.250/   0.000   0.500/   0.000   0.250", ""}},
        {"polar in all directions", 1, 1, 0, {{{0, 0, 0}}, 3, {1, 1, 1}}, {0, 0, 0}, {}},
        {"polar b, 2/m", 1, 2, 2, {{{0, 0, 0}, {0, 0, h}, {h, 0, 0}, {h, 0, h}}, 1, {0, 1, 0}}, {0.25f, 0, 0.5f}, {}},
        {"4/mmm with unique axis b", 1, 5, 2, {{{0, 0, 0}, {h, h, 0}}}, {0.5f, 1, 1}, {}},
        {"-3 on hexagonal axes, R map cell", 1, 8, 3, {{{0, 0, 0}, {t2, t1, t1}, {t1, t2, t2}}}, {t2, t2, 1.0f / 6}, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::set_lattice(c.ilatt);
        CRYSA.ILAUE = c.ilaue;
        CRYSA.IUNIQ = c.iuniq;
        WR24();
        // Counted after WR24 and before the call, so records already on the unit stay out of the
        // comparison.
        const std::size_t seen = test::unit_records(unit::kLis2).size();
        FArray<float, 6> ASY;
        ASY.flat().fill(-1.0f);
        ASYMS(process_crystal(), c.origins.view(), ASY);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(ASY(2 * i - 1), 0.0f);
            EXPECT_NEAR(ASY(2 * i), c.box[static_cast<std::size_t>(i - 1)], 1e-6f) << "axis " << i;
        }
        const std::vector<std::string> all = test::unit_records(unit::kLis2);
        // Each case must add exactly eight records, the polar ones included. A shortfall stops the
        // test here, before the loop below could index past the end.
        ASSERT_EQ(all.size(), seen + 8);
        for (std::size_t k = 0; k < c.listing.size(); ++k) EXPECT_EQ(all[seen + k], c.listing[k]) << "line " << k;
    }
}

// The diagnostic print walks the block as its loops are written (to NUMS along each axis), ten
// values to a line, and never reads outside the table.
TEST_F(SymmetryMapCellTest, DiagnosticPrintOfTheStoredSymmetryMap) {
    test::TempWorkDir dir;
    test::stored_map.layout = stored_map_layout(4, 4, 4, 3);  // 3 x 3 x 3 points stored
    SymdekRecord SYMDEK;                     // the layout of a run's symmetry map
    SYMDEK.ISS = {-1, 0, 0};
    SYMDEK.NUMS = {12, 1, 1};
    SYMDEK.NUSXY = 12;
    // Places the block right behind the stored map: an address is JX - NUMSC in the first row, so
    // JX = -1 gives NUMXYZ + 1, the first element filled below.
    SYMDEK.NUMSC = SYMDEK.ISS(1) - test::stored_map.layout.NUMXYZ - 1;
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    // The print divides by 99, so element k of the block appears as k.0 and the listing shows
    // directly which address was read. The largest value, 99 * 60 = 5940, fits an int16_t.
    for (int k = 1; k <= 60; ++k) ITAB(test::stored_map.layout.NUMXYZ + k) = static_cast<int16_t>(99 * k);
    WR24();
    const std::size_t seen = test::unit_records(unit::kLis2).size();
    SYMPRI(SYMDEK, test::stored_map);
    const std::vector<std::string> all = test::unit_records(unit::kLis2);
    const std::vector<std::string> got(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    // The checks below index up to got[7], so a shorter listing must end the test here.
    ASSERT_GE(got.size(), 8u);
    EXPECT_EQ(got[0], "NUM , NUMS    3    3    3      12    1    1");
    EXPECT_EQ(got[1], "");
    EXPECT_EQ(got[2], "");
    EXPECT_EQ(got[3], "JZ=    0 ---------------------");
    EXPECT_EQ(got[4], "");
    EXPECT_EQ(got[5], "JZ, JY, JX =     0    0   -1 ....");
    // JX from -1 to 12: fourteen values, elements 1 to 14 of the block
    EXPECT_EQ(got[6], "    1.0    2.0    3.0    4.0    5.0    6.0    7.0    8.0    9.0   10.0");
    EXPECT_EQ(got[7], "   11.0   12.0   13.0   14.0");
    // The upper bounds are inclusive: NUMS = 1 along y and z still gives a row at JY = 1, JZ = 1,
    // and it must appear once only.
    EXPECT_EQ(test::count_of(got, "JZ, JY, JX =     1    1   -1 ...."), 1);

    // A block at the end of the table: the addresses beyond it are left out.
    test::stored_map.layout.NUMXYZ = 300000 - 5;
    // NUMSC depends on NUMXYZ and has to be recomputed after the move. JX = -1 now falls on
    // element 299996 and JX = 3 on 300000; the nine values from JX = 4 to 12 would lie beyond the
    // table.
    SYMDEK.NUMSC = SYMDEK.ISS(1) - test::stored_map.layout.NUMXYZ - 1;
    // Zero along y and z leaves a single row, so the record count below depends on that row alone.
    SYMDEK.NUMS = {12, 0, 0};
    ITAB.sub(test::stored_map.layout.NUMXYZ + 1, 5).fill(int16_t{990});
    const std::size_t before = test::unit_records(unit::kLis2).size();
    SYMPRI(SYMDEK, test::stored_map);
    const std::vector<std::string> end = test::unit_records(unit::kLis2);
    // Six heading records and one line of values; the five elements of 990 print as 10.0 each and
    // nothing follows them.
    ASSERT_EQ(end.size(), before + 7);
    EXPECT_EQ(end.back(), "   10.0   10.0   10.0   10.0   10.0");
}

}  // namespace
}  // namespace tormex::symmetry_map_cell_test
