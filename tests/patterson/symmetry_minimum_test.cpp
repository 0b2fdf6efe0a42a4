// The symmetry minimum function on a flat stored map: which operations count, which one gives the
// minimum, and how a value is weighted for the multiplicity of its Harker peak, on general and
// special positions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/harker_table.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "holva_run_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "process_stage_inputs.hpp"
#include "process_crystal.hpp"
#include "test_stored_map.hpp"

namespace tormex::symmetry_minimum_test {
namespace {

using test::holva::PATDAT;

const std::vector<std::string> kP21c = {"x,y,z", "-x,y+1/2,-z+1/2"};
const std::vector<std::string> kPmmm = {"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"};

class SymmetryMinimumTest : public ::testing::Test {
protected:
    // A stored map that reads FLAT everywhere, a symmetry-map step of 1/80 and the zero level 25.
    void SetUp() override {
        reset_process_state();
        test::set_cell(10, 10, 10, 90, 90, 90);
        SYSTA.key(KeyWord::KLAUE) = 1;
        SYSTA.key(KeyWord::ITPL) = 10;
        test::stored_map.layout = stored_map_layout(20, 20, 20, 1);
        test::stored_map.table.flat().sub(1, test::stored_map.layout.NUMXYZ).fill(static_cast<int16_t>(99 * 65));
        for (int i = 1; i <= 3; ++i) SYMDEK.FSTPSY(i) = 1.0f / 80.0f;
        PATDAT.PATAD = 25.0f;
    }
    void group(const std::vector<std::string>& ops, int icent, int ilatt) {
        test::set_group(ops, icent, ilatt);
        HAMAWT(process_crystal(), SELFWT);
    }
    SymmetryMapWork symmetry_map;  // the run's symmetry-map work, fresh for every test
    SymdekRecord& SYMDEK = symmetry_map.SYMDEK;
    SelfwtRecord& SELFWT = symmetry_map.SELFWT;
    static constexpr float kFlat = 65.0f;
    static constexpr float kHalved = 25.0f + 40.0f / 1.5f;  // weight 2 damped to 1.5
};

TEST_F(SymmetryMinimumTest, NoOperationBeyondTheIdentityGivesTheStartValue) {
    group({"x,y,z"}, 1, 1);
    ASSERT_EQ(SELFWT.NSSY, 1);
    const Vec3f X = {0.1f, 0.2f, 0.3f};
    for (int32_t nreqp : {0, 1}) {
        int32_t NEMIN = -1;
        EXPECT_EQ(SSMINF(symmetry_map, X, nreqp, true, NEMIN, PATDAT), kPmax);
        EXPECT_EQ(NEMIN, 0);
    }
}

// P2_1/c: operations 2 and 4 have weight 2, operation 3 weight 1.
TEST_F(SymmetryMinimumTest, LowestValueAndTheFirstOperationThatGivesIt) {
    group(kP21c, 2, 1);
    const Vec3f X = {0.11f, 0.23f, 0.37f};
    struct Case {
        int32_t nreqp;
        bool weighted;
        float value;
        int32_t nemin;
    } cases[] = {
        {0, false, kFlat, 2},    // three equal values: the first operation
        {1, false, kFlat, 2},    // 1 counts as "all"
        {0, true, kHalved, 2},   // operations 2 and 4 equal after weighting: still 2
        {3, true, kFlat, 3},     // weight 1 leaves the value
        {4, true, kHalved, 4},
    };
    for (const Case& c : cases) {
        int32_t NEMIN = -1;
        EXPECT_FLOAT_EQ(SSMINF(symmetry_map, X, c.nreqp, c.weighted, NEMIN, PATDAT), c.value) << c.nreqp << " " << c.weighted;
        EXPECT_EQ(NEMIN, c.nemin) << c.nreqp << " " << c.weighted;
    }
}

// An operation whose Harker vector lies within 1.5 steps (1/80) of a lattice point on all three
// axes, or of a centring copy of the origin, is left out.
TEST_F(SymmetryMinimumTest, OperationsAtLatticePointsAreLeftOut) {
    struct Case {
        const char* what;
        int ilatt;
        int32_t nreqp;
        Vec3f X;
        bool left_out;
    } cases[] = {
        {"2x at the origin", 1, 0, {0.0f, 0.0f, 0.0f}, true},
        {"2x within 1.4 steps on every axis", 1, 0, {0.7f / 80, -0.7f / 80, 0.5f + 0.7f / 80}, true},
        {"1.6 steps on the third axis", 1, 0, {0.7f / 80, -0.7f / 80, 0.8f / 80}, false},
        {"2x at (1/2, 1/2, 0), primitive", 1, 0, {0.25f, 0.25f, 0.0f}, false},
        {"2x at (1/2, 1/2, 0), C-centred", 4, 0, {0.25f, 0.25f, 0.0f}, true},
        {"2x at (1/2, 1/2, 0) plus one step, C-centred", 4, 0, {0.25f + 0.5f / 80, 0.25f - 0.5f / 80, 0.5f / 80}, true},
    };
    for (const Case& c : cases) {
        group({"x,y,z"}, 2, c.ilatt);  // P-1 or C-1: one operation, M = 2E
        int32_t NEMIN = -1;
        const float v = SSMINF(symmetry_map, c.X, c.nreqp, false, NEMIN, PATDAT);
        EXPECT_EQ(v, c.left_out ? kPmax : kFlat) << c.what;
        EXPECT_EQ(NEMIN, c.left_out ? 0 : 2) << c.what;
    }
    // P2_1/c at the origin: operation 3 (2x) is left out, 2 and 4 still count.
    group(kP21c, 2, 1);
    int32_t NEMIN = -1;
    EXPECT_FLOAT_EQ(SSMINF(symmetry_map, Vec3f{0, 0, 0}, 3, false, NEMIN, PATDAT), kPmax);
    EXPECT_EQ(NEMIN, 0);
    EXPECT_FLOAT_EQ(SSMINF(symmetry_map, Vec3f{0, 0, 0}, 0, false, NEMIN, PATDAT), kFlat);
    EXPECT_EQ(NEMIN, 2);
}

TEST_F(SymmetryMinimumTest, WeightOfAHarkerPeakOnGeneralAndSpecialPositions) {
    struct Case {
        const char* what;
        std::vector<std::string> ops;
        int32_t op;
        Vec3f X;
        int32_t KG;
        float F;
        float want;
    };
    const std::vector<std::string> kP2m = {"x,y,z", "-x,y,-z"};
    const std::vector<Case> cases = {
        {"weight 1, special-position test", kP21c, 3, {0.1f, 0.2f, 0.3f}, 0, 65.0f, 65.0f},
        {"weight 1, full weight", kP21c, 3, {0.1f, 0.2f, 0.3f}, 1, 65.0f, 65.0f},
        {"weight 2, general position", kP21c, 2, {0.1f, 0.2f, 0.3f}, 0, 65.0f, 25.0f + 40.0f / 1.5f},
        // a value below the zero level moves towards it, never past it
        {"weight 2, below the zero level", kP21c, 2, {0.1f, 0.2f, 0.3f}, 0, 10.0f, 15.0f},
        // P2/m: the further image (x, -y, z) is the position itself on the mirror
        {"weight 2 on the mirror", kP2m, 2, {0.1f, 0.0f, 0.3f}, 0, 65.0f, 65.0f},
        {"weight 2 on the mirror, full weight", kP2m, 2, {0.1f, 0.0f, 0.3f}, 1, 65.0f, 25.0f + 40.0f / 1.5f},
        {"weight 2 off the mirror by 0.4 A", kP2m, 2, {0.1f, 0.02f, 0.3f}, 0, 65.0f, 25.0f + 40.0f / 1.5f},
        // Pmmm, operation 6 (2z, weight 4, further images (-x,-y,z), (x,-y,z), (-x,y,z)): on the
        // mirror x = 0 two of them coincide with earlier ones, the site has two pairs on the
        // vector; on the line x = y = 0 all three do, and one pair is left.
        {"weight 4, general position", kPmmm, 6, {0.1f, 0.2f, 0.3f}, 0, 65.0f, 25.0f + 40.0f / 2.5f},
        {"weight 4 on the mirror x = 0", kPmmm, 6, {0.0f, 0.2f, 0.3f}, 0, 65.0f, 25.0f + 40.0f / 1.5f},
        {"weight 4 on the line x = y = 0", kPmmm, 6, {0.0f, 0.0f, 0.3f}, 0, 65.0f, 65.0f},
        {"weight 4 on the line, full weight", kPmmm, 6, {0.0f, 0.0f, 0.3f}, 1, 65.0f, 25.0f + 40.0f / 2.5f},
    };
    group(kPmmm, 2, 1);
    ASSERT_EQ(SELFWT.SWGT(6), 4.0f);
    ASSERT_EQ((std::vector<int32_t>{SELFWT.NSDH(1, 6), SELFWT.NSDH(2, 6), SELFWT.NSDH(3, 6)}),
              (std::vector<int32_t>{2, -3, -4}));
    for (const Case& c : cases) {
        group(c.ops, 2, 1);
        const float w = harker_weighted_value(process_crystal(), SELFWT, PATDAT.PATAD, c.op, c.X, c.KG, c.F);
        EXPECT_NEAR(w, c.want, 1e-4f) << c.what;
    }
}

TEST_F(SymmetryMinimumTest, HarkerVectorOfAnOperation) {
    group(kP21c, 2, 1);
    const Vec3f X = {0.1f, 0.2f, 0.3f};
    struct Case {
        int32_t op;
        Vec3f want;
    } cases[] = {{2, {0.2f, -0.5f, 0.1f}}, {3, {0.2f, 0.4f, 0.6f}}, {4, {0.0f, 0.9f, 0.5f}}};
    for (const Case& c : cases) {
        Vec3f XS;
        HARVEC(SELFWT.IRSY1.mat(c.op), SELFWT.TSY1.col(c.op), X, XS);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(XS(i), c.want(i), 1e-6f) << "operation " << c.op << " component " << i;
    }
}

}  // namespace
}  // namespace tormex::symmetry_minimum_test
