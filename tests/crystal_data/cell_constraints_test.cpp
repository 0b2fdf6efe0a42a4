// Cell constraints of the crystal systems: accepted cells made exact, refused cells left alone.
#include <gtest/gtest.h>

#include <array>

#include "crystal_data/cell_constraints.hpp"
#include "kernel/crystal_data_record.hpp"

namespace tormex::cell_constraints_test {
namespace {

using Six = std::array<float, 6>;

// Holds the input and the complete state expected afterwards. kend is 0 for an accepted cell and
// -1 for a refused one.
struct Case {
    const char* what;
    int32_t system, unique;
    Six cell, sd;
    int32_t kend;
    Six cell_after, sd_after;
};

// Six different values, so an averaged deviation can be told from an untouched one: the first two
// average to 0.0015, the three lengths to 0.002 and the three angles to 0.02.
constexpr Six kSd = {0.001f, 0.002f, 0.003f, 0.01f, 0.02f, 0.03f};

// SGCELL works on CRYSA in place, so both arrays and both codes must be stored again before each
// case; otherwise a case would start from the previous result.
void load(const Six& cell, const Six& sd, int32_t system, int32_t unique) {
    for (int i = 1; i <= 6; ++i) {
        CRYSA.CELL(i) = cell[i - 1];
        CRYSA.CELLSD(i) = sd[i - 1];
    }
    CRYSA.ISYST = system;
    CRYSA.IUNIQ = unique;
}

TEST(CellConstraints, CasesOfEachCrystalSystem) {
    // Deviations of averaged parameters are expected as plain means, not reduced as the error of a
    // mean would be. Deviations of angles fixed at 90 or 120 keep their input values.
    const float m3 = (0.001f + 0.002f + 0.003f) / 3.0f;
    const float m2 = (0.001f + 0.002f) / 2.0f;
    const float ma = (0.01f + 0.02f + 0.03f) / 3.0f;
    // Neighbouring rows bracket the tolerances. An angle of 90.15 is set to 90 but 90.25 is
    // refused; 119.9 becomes 120 but 119.7 is refused. Tetragonal lengths 0.08 apart both become
    // 10.04, while 0.12 apart is refused. Rhombohedral angles spread over 0.4 degrees are averaged
    // to 60.2, and over 0.6 they are refused.
    const Case cases[] = {
        {"triclinic unchanged", 1, 0, {10, 11, 12, 80, 85, 95}, kSd, 0, {10, 11, 12, 80, 85, 95}, kSd},
        {"orthorhombic alpha 90.15", 3, 0, {10, 11, 12, 90.15f, 90, 89.9f}, kSd, 0, {10, 11, 12, 90, 90, 90}, kSd},
        {"orthorhombic alpha 90.25", 3, 0, {10, 11, 12, 90.25f, 90, 90}, kSd, -1, {10, 11, 12, 90.25f, 90, 90}, kSd},
        {"tetragonal 10.00/10.08", 4, 3, {10.0f, 10.08f, 20, 90, 90, 90}, kSd, 0,
         {(10.0f + 10.08f) / 2.0f, (10.0f + 10.08f) / 2.0f, 20, 90, 90, 90}, {m2, m2, 0.003f, 0.01f, 0.02f, 0.03f}},
        {"tetragonal 10.00/10.12", 4, 3, {10.0f, 10.12f, 20, 90, 90, 90}, kSd, -1, {10.0f, 10.12f, 20, 90, 90, 90}, kSd},
        {"monoclinic b unique", 2, 2, {10, 11, 12, 90.1f, 105, 89.95f}, kSd, 0, {10, 11, 12, 90, 105, 90}, kSd},
        {"monoclinic c unique, beta 105", 2, 3, {10, 11, 12, 90, 105, 90}, kSd, -1, {10, 11, 12, 90, 105, 90}, kSd},
        {"monoclinic a unique", 2, 1, {10, 11, 12, 105, 90.1f, 90}, kSd, 0, {10, 11, 12, 105, 90, 90}, kSd},
        {"hexagonal gamma 119.9", 7, 3, {10.0f, 10.05f, 20, 90, 90, 119.9f}, kSd, 0,
         {(10.0f + 10.05f) / 2.0f, (10.0f + 10.05f) / 2.0f, 20, 90, 90, 120}, {m2, m2, 0.003f, 0.01f, 0.02f, 0.03f}},
        {"hexagonal gamma 119.7", 7, 3, {10, 10, 20, 90, 90, 119.7f}, kSd, -1, {10, 10, 20, 90, 90, 119.7f}, kSd},
        {"trigonal (hexagonal axes) gamma 90", 6, 3, {10, 10, 20, 90, 90, 90}, kSd, -1, {10, 10, 20, 90, 90, 90}, kSd},
        {"rhombohedral 60.0/60.4/60.2", 5, 0, {7, 7, 7, 60.0f, 60.4f, 60.2f}, kSd, 0,
         {7, 7, 7, (60.0f + 60.4f + 60.2f) / 3.0f, (60.0f + 60.4f + 60.2f) / 3.0f, (60.0f + 60.4f + 60.2f) / 3.0f},
         {m3, m3, m3, ma, ma, ma}},
        // refused for its angles after the lengths have been averaged
        {"rhombohedral gamma 60.6", 5, 0, {7, 7, 7, 60.0f, 60.4f, 60.6f}, kSd, -1,
         {7, 7, 7, 60.0f, 60.4f, 60.6f}, {m3, m3, m3, 0.01f, 0.02f, 0.03f}},
        {"rhombohedral lengths", 5, 0, {7, 7.2f, 7, 60, 60, 60}, kSd, -1, {7, 7.2f, 7, 60, 60, 60}, kSd},
        {"cubic 9.96/10.00/10.04", 8, 0, {9.96f, 10.0f, 10.04f, 90, 90, 90.1f}, kSd, 0,
         {(9.96f + 10.0f + 10.04f) / 3.0f, (9.96f + 10.0f + 10.04f) / 3.0f, (9.96f + 10.0f + 10.04f) / 3.0f, 90, 90, 90},
         {m3, m3, m3, 0.01f, 0.02f, 0.03f}},
        {"cubic 9.94/10.00/10.06", 8, 0, {9.94f, 10.0f, 10.06f, 90, 90, 90}, kSd, -1, {9.94f, 10.0f, 10.06f, 90, 90, 90}, kSd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load(c.cell, c.sd, c.system, c.unique);
        // 99 is neither of the two results, so a call that left kend unset would fail the check.
        int32_t kend = 99;
        SGCELL(kend);
        EXPECT_EQ(kend, c.kend);
        for (int i = 1; i <= 6; ++i) {
            // Allows a few units in the last place, because the expected means are calculated here
            // and may round differently.
            EXPECT_FLOAT_EQ(CRYSA.CELL(i), c.cell_after[i - 1]) << "cell " << i;
            EXPECT_FLOAT_EQ(CRYSA.CELLSD(i), c.sd_after[i - 1]) << "sd " << i;
        }
    }
}

TEST(CellConstraints, FixedAnglesAreExactAndASecondCallChangesNothing) {
    // Lengths and angles all lie off their ideal values but within tolerance, so the first call
    // has to change the cell.
    load({10.0f, 10.08f, 15, 90.15f, 89.85f, 90.1f}, kSd, 4, 3);
    int32_t kend = 99;
    SGCELL(kend);
    ASSERT_EQ(kend, 0);
    // Exact comparison: the angle must be replaced by 90, not merely moved closer to it.
    EXPECT_EQ(CRYSA.CELL(4), 90.0f);
    EXPECT_EQ(CRYSA.CELL(5), 90.0f);
    EXPECT_EQ(CRYSA.CELL(6), 90.0f);
    EXPECT_EQ(CRYSA.CELL(1), CRYSA.CELL(2));
    // A copy of the record, since the second call writes to CRYSA itself.
    const CrysaRecord before = CRYSA;
    // The cell now meets its constraints, and averaging two equal floats returns the same float.
    // The second pass can therefore be required to reproduce cell and deviations exactly, with no
    // drift on repeated calls.
    SGCELL(kend);
    EXPECT_EQ(kend, 0);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(CRYSA.CELL(i), before.CELL(i));
        EXPECT_EQ(CRYSA.CELLSD(i), before.CELLSD(i));
    }
}

}  // namespace
}  // namespace tormex::cell_constraints_test
