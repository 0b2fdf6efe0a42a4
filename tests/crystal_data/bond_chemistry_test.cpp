// The bond-length table: the bonds of published structures lie within it, and it keeps apart the
// pairs whose lengths tell one element from another.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "crystal_data/bond_chemistry.hpp"
#include "test_support.hpp"

namespace tormex::bond_chemistry_test {
namespace {

constexpr int32_t H = 1, B = 5, C = 6, N = 7, O = 8, F = 9, Na = 11, Al = 13, P = 15, S = 16,
                  Cl = 17, K = 19, Fe = 26, Cu = 29, Zn = 30, Ga = 31, Br = 35, Pd = 46, I = 53;

TEST(BondChemistry, LengthsOfTextbookBondsAndTheirNeighbours) {
    struct Case {
        int32_t z1, z2;
        float d;
        bool bond;
    };
    const Case cases[] = {
        {C, C, 1.54f, true},   {C, C, 1.39f, true},  {C, C, 1.20f, true},  {C, C, 1.75f, false},
        {C, N, 1.47f, true},   {N, C, 1.15f, true},  {C, O, 1.21f, true},  {O, C, 1.43f, true},
        {C, F, 1.35f, true},   {C, F, 1.43f, false},  // an ether's C-O is no C-F bond
        {C, Cl, 1.74f, true},  {C, Cl, 1.54f, false}, {C, Br, 1.90f, true}, {C, I, 2.10f, true},
        {C, S, 1.81f, true},   {P, O, 1.48f, true},  {S, O, 1.44f, true},  {Cl, O, 1.42f, true},
        {B, F, 1.39f, true},   {B, O, 1.37f, true},  {N, N, 1.25f, true},  {H, C, 0.96f, true},
        {Fe, O, 2.05f, true},  {Cu, N, 2.00f, true}, {Zn, S, 2.33f, true}, {Ga, O, 1.90f, true},
        {Na, O, 2.40f, true},  {K, O, 2.85f, true},  {Pd, Cl, 2.30f, true}, {Al, O, 1.75f, true},
        {Fe, O, 3.00f, false}, {C, C, 2.50f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.z1) + "-" + std::to_string(c.z2) + " at " + std::to_string(c.d));
        EXPECT_EQ(covalent_bond_range(c.z1, c.z2).contains(c.d), c.bond);
        const BondRange a = covalent_bond_range(c.z1, c.z2), b = covalent_bond_range(c.z2, c.z1);
        EXPECT_EQ(a.low, b.low);
        EXPECT_EQ(a.high, b.high);
    }
    // D and T are hydrogen.
    EXPECT_EQ(covalent_bond_range(101, C).low, covalent_bond_range(H, C).low);
    EXPECT_EQ(covalent_bond_range(C, 102).high, covalent_bond_range(C, H).high);
}

TEST(BondChemistry, MetalsAndTheAtomsThatMayStandByContactsAlone) {
    for (int32_t z : {3, 11, 12, 13, 19, 26, 29, 30, 31, 46, 49, 50, 78, 82}) EXPECT_TRUE(is_metal(z)) << z;
    for (int32_t z : {1, 5, 6, 7, 8, 9, 14, 15, 16, 17, 32, 33, 34, 35, 51, 52, 53}) EXPECT_FALSE(is_metal(z)) << z;
    for (int32_t z : {N, O, F, Cl, Br, I, Na, Fe, Ga}) EXPECT_TRUE(forms_contacts(z)) << z;
    for (int32_t z : {H, B, C, P, S}) EXPECT_FALSE(forms_contacts(z)) << z;
    EXPECT_TRUE(kContactRange.contains(3.1f));  // a chloride's N-H...Cl contact
    EXPECT_FALSE(kContactRange.contains(2.2f));
}

// Every covalent bond of the published models of the shared structures (found with another table
// of radii) lies within the table's range, widened by 0.03 A for the models' own errors.
TEST(BondChemistry, TheBondsOfPublishedStructuresLieWithinTheTable) {
    const std::filesystem::path data = test::require_shared_data();
    if (data.empty()) return;
    int32_t bonds = 0;
    std::string outside;
    for (const char* name : {"ntd106c-p-1", "ntd51a-p21c", "gaal-p21c", "ccdc1979688-p21212", "p31c", "i-43d",
                             "cod2240189-r-3c", "cod2242045-p-1"}) {
        const auto report = test::run_python_reference(test::test_script("crystal_data/published_bonds.py"),
                                                        {(data / name).string()});
        if (!report) return;
        int32_t here = 0;
        test::read_tagged_lines(*report, [&](const std::string& tag, std::istringstream& rest, const std::string& line) {
            if (tag != "BOND") return;
            int32_t z1 = 0, z2 = 0;
            float d = 0.0f;
            rest >> z1 >> z2 >> d;
            ++here;
            if (!covalent_bond_range(z1, z2).widened(0.03f).contains(d)) outside += std::string(name) + ": " + line + "\n";
        });
        EXPECT_GT(here, 0) << name;
        bonds += here;
    }
    EXPECT_GT(bonds, 200);
    EXPECT_EQ(outside, "");
}

}  // namespace
}  // namespace tormex::bond_chemistry_test
