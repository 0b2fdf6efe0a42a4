// Site multiplicities of space groups and the check of Z against them. The multiplicities of
// every group the interpreter takes are compared with cctbx's Wyckoff tables in the space-group
// cross-check; here a few groups as International Tables list them, the sums that make up Z,
// and the warning lines.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "crystal_data/site_multiplicities.hpp"
#include "space_group_test_support.hpp"

namespace tormex::site_multiplicities_test {
namespace {

using Mults = std::vector<int32_t>;

TEST(SiteMultiplicities, GroupsAsInternationalTablesListThem) {
    struct Case {
        const char* symbol;
        Mults multiplicities;
    };
    const Case cases[] = {
        {"P 1", {1}},
        {"P -1", {2, 1}},                       // inversion centres
        {"P 1 21 1", {2}},                      // no special positions at all
        {"P 1 21/C 1", {4, 2}},                 // inversion centres only
        {"C 1 2/C 1", {8, 4}},                  // twofold axes and inversion centres
        {"P 21 21 21", {4}},
        {"P B C A", {8, 4}},
        {"P N A 21", {4}},
        {"P 43 21 2", {8, 4}},                  // twofold axes on the diagonals
        {"I 41/A M D", {32, 16, 8, 4}},
        {"R -3", {18, 9, 6, 3}},                // hexagonal axes: three lattice points a cell
        {"R -3 R", {6, 3, 2, 1}},               // the same group on rhombohedral axes
        {"P 63/M M C", {24, 12, 6, 4, 2}},
        {"P 61 2 2", {12, 6}},
        {"F D -3 M", {192, 96, 48, 32, 16, 8}},
        {"I A -3 D", {96, 48, 32, 24, 16}},
    };
    test::Screen screen;
    for (const Case& c : cases) {
        screen.interpret(c.symbol);
        ASSERT_LT(SPACE.NAXIS, 4) << c.symbol;
        test::unpack_summary();
        const std::vector<GroupOperator24> group = full_group_of_space();
        EXPECT_EQ(static_cast<int32_t>(group.size()), SPACE.MULTIP) << c.symbol;
        EXPECT_EQ(site_multiplicities(group), c.multiplicities) << c.symbol;
    }
}

TEST(SiteMultiplicities, ZMadeOfSites) {
    struct Case {
        Mults multiplicities;
        int32_t Z;
        bool fills;
    };
    const Case cases[] = {
        {{2}, 1, false},        {{2}, 2, true},        {{2}, 3, false},       {{2}, 8, true},
        {{4, 2}, 1, false},     {{4, 2}, 2, true},     {{4, 2}, 3, false},    {{4, 2}, 6, true},
        {{2, 1}, 1, true},      {{2, 1}, 3, true},     {{4}, 6, false},       {{4}, 12, true},
        // sums of unequal special positions: 5 = 3 + 2, while 1 is no sum at all
        {{6, 3, 2}, 1, false},  {{6, 3, 2}, 5, true},  {{6, 3, 2}, 7, true},  {{12, 4, 3}, 5, false},
        {{12, 4, 3}, 7, true},  {{18, 9, 6, 3}, 4, false}, {{18, 9, 6, 3}, 15, true},
        {{1}, 9999, true},      {{192, 96, 48, 32, 16, 8}, 9999, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(z_fills_sites(c.Z, c.multiplicities), c.fills) << "Z = " << c.Z << ", first " << c.multiplicities[0];
    }
}

TEST(SiteMultiplicities, WarningLines) {
    EXPECT_EQ(z_site_warning(3, {2}),
              (std::vector<std::string>{" Warning: Z = 3 is not a multiple of the general multiplicity 2",
                                        " and the space group has no special positions to take the rest"}));
    EXPECT_EQ(z_site_warning(1, {4, 2}),
              (std::vector<std::string>{" Warning: Z = 1 is not a multiple of the general multiplicity 4",
                                        " and no special positions (multiplicity 2) take the rest"}));
    EXPECT_EQ(z_site_warning(9999, {192, 96, 48, 32, 16, 8}).at(1),
              " and no special positions (multiplicity 96,48,32,16,8) take the rest");
    EXPECT_TRUE(z_site_warning(2, {4, 2}).empty());
    EXPECT_TRUE(z_site_warning(3, {2, 1}).empty());
    EXPECT_TRUE(z_site_warning(3, {}).empty());  // no group known: nothing to say
}

// The crystal-data program judges Z by the group of SPACE; with no group interpreted it says
// nothing.
TEST(SiteMultiplicities, WarningForTheGroupOfSpace) {
    test::Screen screen;
    screen.interpret("P 1 21 1");
    screen.take();
    ZSiteCheck c = check_z_against_sites(3);
    EXPECT_EQ(c.warning, (std::vector<std::string>{" Warning: Z = 3 is not a multiple of the general multiplicity 2",
                                                    " and the space group has no special positions to take the rest"}));
    EXPECT_EQ(c.multiplicities, std::vector<int32_t>{2});
    EXPECT_TRUE(check_z_against_sites(4).warning.empty());
    SPACE = SpaceRecord{};
    c = check_z_against_sites(3);
    EXPECT_TRUE(c.warning.empty());
    EXPECT_TRUE(c.multiplicities.empty());
}

// The Z offered beside the warning: it must fill the sites and divide every cell count into
// whole counts per formula unit; the nearest to the given Z is offered, none where no Z does.
TEST(SiteMultiplicities, ZThatMakesTheFormulaWhole) {
    struct Case {
        const char* name;
        int32_t Z;
        std::vector<float> counts;
        std::vector<int32_t> multiplicities;
        int32_t offered;
    };
    const std::vector<Case> cases = {
        {"sucrose's UNIT with ZERR 3 in P 21", 3, {24.0f, 44.0f, 22.0f}, {2}, 2},
        {"counts of a float division by 3, read back", 3, {24.00002f, 43.99998f, 22.00001f}, {2}, 2},
        {"Z 1 in P 21/c, UNIT of four units: 2 (on the centres) is the nearest", 1, {48.0f, 64.0f, 16.0f}, {4, 2}, 2},
        {"Z 3 in P 21/c: 2 and 4 as near, the larger", 3, {48.0f, 64.0f, 16.0f}, {4, 2}, 4},
        {"Z 5 in P 21/c with the counts of 4 units: 4", 5, {48.0f, 64.0f, 16.0f}, {4, 2}, 4},
        {"the formula as UNIT in P 21: 1 does not fill", 1, {12.0f, 22.0f, 11.0f}, {2}, 0},
        {"a count not whole", 3, {24.0f, 44.5f, 22.0f}, {2}, 0},
        {"a type of no atoms is left out", 3, {24.0f, 0.0f, 22.0f}, {2}, 2},
        {"no group known", 3, {24.0f, 44.0f, 22.0f}, {}, 0},
        {"a NaN count", 3, {24.0f, std::numeric_limits<float>::quiet_NaN(), 22.0f}, {2}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(whole_formula_z(c.Z, c.counts, c.multiplicities), c.offered) << c.name;
    }
}

}  // namespace
}  // namespace tormex::site_multiplicities_test
