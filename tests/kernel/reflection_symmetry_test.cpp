// Reflection-index symmetry on hand-made space groups: absences, equivalents, epsilon factors,
// unique codes and phase restrictions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "crystal_setup.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"

namespace tormex::reflection_symmetry_test {
namespace {

using test::set_cell;
using test::set_group;

int32_t absent_by_lattice(float h, float k, float l) {
    const Vec3f hkl = {h, k, l};
    // 99 is neither of the expected results, 0 and -1, so a call that leaves kend unset makes the
    // test fail.
    int32_t kend = 99;
    HKLAXT(hkl, kend);
    return kend;
}

int32_t absent_by_operators(float h, float k, float l) {
    const Vec3f hkl = {h, k, l};
    int32_t kend = 99;
    HKLEXT(hkl, kend);
    return kend;
}

int32_t phase_code(float h, float k, float l) {
    const Vec3f hkl = {h, k, l};
    return IPHFIX(hkl);
}

// Result of HKLEX2 for one reflection. A mark is 1 where the operator gives the reflection back,
// -1 where it gives the opposite, and 0 otherwise; the first operator, the identity, is marked 0.
struct Epsilons {
    std::vector<int32_t> marks;
    int32_t ieps;
    int32_t ieps2;
};

Epsilons epsilons(float h, float k, float l) {
    const Vec3f hkl = {h, k, l};
    FArray<float, 3, 24> x;
    HKLEX1(hkl, x);
    FArray<int32_t, 24> id;
    Epsilons e{};
    HKLEX2(x, id, e.ieps, e.ieps2);
    // Only the first NSYMM marks belong to loaded operators, so the rest of the array is left out.
    for (int j = 1; j <= CRYSA.NSYMM; ++j) e.marks.push_back(id(j));
    return e;
}

float unique_code(bool sw, float h, float k, float l) {
    const Vec3f hkl = {h, k, l};
    float c = 0.0f;
    HKLEXS(sw, hkl, c);
    return c;
}

TEST(ReflectionSymmetry, TriclinicAndResolution) {
    set_group({"x,y,z"}, 1, 1);
    set_cell(10, 10, 10, 90, 90, 90);
    const Vec3f zero = {0, 0, 0};
    float stl = -1.0f, stl2 = -1.0f;
    HKLSTL(zero, stl, stl2);
    EXPECT_EQ(stl, 0.0f);
    EXPECT_EQ(stl2, 0.0f);
    // In a cubic cell of 10 Angstrom, 1/d is sqrt(9 + 16) / 10 = 0.5, and sin(theta)/lambda is
    // half of that.
    const Vec3f h = {3, 4, 0};
    HKLSTL(h, stl, stl2);
    EXPECT_FLOAT_EQ(stl, 0.25f);  // d = 2 Angstrom
    EXPECT_FLOAT_EQ(stl2, 0.0625f);

    FArray<float, 3, 24> x;
    x.fill(-7.0f);
    HKLEX1(h, x);
    EXPECT_EQ(x(1, 1), 3.0f);
    EXPECT_EQ(x(2, 1), 4.0f);
    EXPECT_EQ(x(1, 2), -7.0f);  // only column 1 is written
    const Epsilons e = epsilons(3, 4, 0);
    EXPECT_EQ(e.marks, std::vector<int32_t>{0});
    EXPECT_EQ(e.ieps, 1);
    EXPECT_EQ(e.ieps2, 1);
    EXPECT_EQ(absent_by_operators(1, 2, 3), 0);
    EXPECT_EQ(absent_by_lattice(1, 2, 3), 0);
    // 40403 is 1 x 40000 + 2 x 200 + 3, so reversing all three indices just changes the sign. With
    // Friedel's law the greater of the two is taken; without it the opposites keep separate codes.
    EXPECT_EQ(unique_code(true, 1, 2, 3), 40403.0f);
    EXPECT_EQ(unique_code(true, -1, -2, -3), 40403.0f);
    EXPECT_EQ(unique_code(false, 1, 2, 3), 40403.0f);
    EXPECT_EQ(unique_code(false, -1, -2, -3), -40403.0f);
    EXPECT_EQ(phase_code(1, 2, 3), 1);
    // Inversion is held in ICENT, not in the operator list, so this alone makes every reflection
    // centric, with phase 0 or 180.
    CRYSA.ICENT = 2;  // P-1
    EXPECT_EQ(phase_code(1, 2, 3), 2);
}

// The screw axis maps (0,k,0) onto itself with a shift of k/2, so odd k cancels. (1,1,0) goes to
// another reflection and is not tested by it.
TEST(ReflectionSymmetry, P21) {
    set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    EXPECT_EQ(absent_by_operators(0, 1, 0), -1);
    EXPECT_EQ(absent_by_operators(0, 2, 0), 0);
    EXPECT_EQ(absent_by_operators(0, -3, 0), -1);
    EXPECT_EQ(absent_by_operators(1, 1, 0), 0);
    const Epsilons e = epsilons(0, 2, 0);
    EXPECT_EQ(e.marks, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(e.ieps, 2);
    EXPECT_EQ(e.ieps2, 2);
    // The axis turns (h,0,l) into its opposite, and the shift k/2 is zero, hence code 2. With k =
    // 1 no operator reverses the reflection.
    EXPECT_EQ(phase_code(1, 0, 1), 2);
    EXPECT_EQ(phase_code(1, 1, 1), 1);
    const Epsilons g = epsilons(1, 2, 3);
    EXPECT_EQ(g.marks, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(g.ieps, 1);
}

TEST(ReflectionSymmetry, P21c) {
    set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    EXPECT_EQ(absent_by_operators(0, 1, 0), -1);
    // Here the absence needs the inversion: operator 2 gives the opposite of (h,0,l), inversion
    // turns it back, and the shift l/2 cancels odd l.
    EXPECT_EQ(absent_by_operators(1, 0, 1), -1);
    EXPECT_EQ(absent_by_operators(1, 0, 2), 0);
    EXPECT_EQ(absent_by_operators(0, 2, 0), 0);
    EXPECT_EQ(absent_by_operators(-2, 0, -3), -1);
    EXPECT_EQ(phase_code(1, 2, 3), 2);
}

TEST(ReflectionSymmetry, P212121) {
    set_group({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 1);
    EXPECT_EQ(absent_by_operators(1, 0, 0), -1);
    EXPECT_EQ(absent_by_operators(0, 0, 3), -1);
    EXPECT_EQ(absent_by_operators(0, 5, 0), -1);
    EXPECT_EQ(absent_by_operators(2, 0, 0), 0);
    EXPECT_EQ(absent_by_operators(1, 1, 0), 0);
    EXPECT_EQ(phase_code(2, 1, 0), 2);
    // Operator 2 reverses (h,k,0) with a shift of h/2. For h = 1 the phase is 180 x 1/2 = 90
    // degrees, code 6; for h = 2 the shift is whole and the code is 2.
    EXPECT_EQ(phase_code(1, 2, 0), 6);
    EXPECT_EQ(phase_code(3, 0, 1), 6);
    EXPECT_EQ(phase_code(1, 1, 1), 1);
    EXPECT_EQ(phase_code(0, 0, 0), 2);
}

TEST(ReflectionSymmetry, PointGroup222AndMmmEpsilons) {
    set_group({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y,-z"}, 1, 1);
    Epsilons e = epsilons(3, 0, 0);
    EXPECT_EQ(e.marks, (std::vector<int32_t>{0, -1, -1, 1}));
    EXPECT_EQ(e.ieps, 1);  // not 2: the repeat is found as an opposite first
    EXPECT_EQ(e.ieps2, 4);
    e = epsilons(3, 0, 2);
    // Only the axis along y acts on (3,0,2), and it gives the opposite, so this counts in ieps2
    // but not in ieps.
    EXPECT_EQ(e.ieps, 1);
    EXPECT_EQ(e.ieps2, 2);
    e = epsilons(3, 2, 1);
    EXPECT_EQ(e.ieps, 1);
    EXPECT_EQ(e.ieps2, 1);
    EXPECT_EQ(e.marks, (std::vector<int32_t>{0, 0, 0, 0}));

    // With inversion an opposite counts as the reflection itself, so for (3,0,0) all four
    // operators add to ieps as well.
    CRYSA.ICENT = 2;  // mmm
    e = epsilons(3, 0, 0);
    EXPECT_EQ(e.ieps, 4);
    EXPECT_EQ(e.ieps2, 4);
    e = epsilons(3, 0, 2);
    EXPECT_EQ(e.ieps, 2);
    EXPECT_EQ(e.ieps2, 2);
}

TEST(ReflectionSymmetry, CentredLattices) {
    struct Case {
        int ilatt;
        float h, k, l;
        // Expected result: -1 for absent, 0 for present.
        int32_t kend;
    };
    const Case cases[] = {
        {6, 1, 1, 1, 0},   {6, 2, 0, 0, 0},  {6, 1, 1, 0, -1}, {6, 1, 0, 0, -1},
        {6, -1, 1, -3, 0}, {7, 0, 1, 2, 0},  {7, 1, 1, 0, 0},  {7, 1, 0, 0, -1},
        {7, -1, 0, 0, -1}, {7, -2, 0, 1, 0}, {7, 2, 0, -1, 0}, {5, 1, 1, 0, 0},
        {5, 1, 0, 0, -1},  {5, -1, 0, 0, -1}, {2, 0, 1, 1, 0}, {2, 1, 0, 1, -1},
        {3, 1, 1, 1, 0},   {3, 1, 0, 0, -1}, {4, 1, 1, 5, 0},  {4, 0, 1, 0, -1},
        {1, 1, 0, 0, 0},
    };
    // With the identity as the only operator, just the lattice code changes between cases.
    set_group({"x,y,z"}, 1, 1);
    for (const auto& c : cases) {
        test::set_lattice(c.ilatt);
        EXPECT_EQ(absent_by_lattice(c.h, c.k, c.l), c.kend)
            << "lattice " << c.ilatt << " (" << c.h << "," << c.k << "," << c.l << ")";
    }
}

TEST(ReflectionSymmetry, ScrewTestWithoutTranslationsIsSkippedForTheProcess) {
    set_group({"x,y,z", "-x,y,-z+0.005"}, 1, 1);  // a translation below 0.01 counts as none
    EXPECT_EQ(absent_by_operators(0, 1, 0), 0);
    // The first call found no usable translation and set this flag, which later calls obey. The
    // order of the calls is therefore part of the test.
    EXPECT_TRUE(hklext_state.SKIP);
    // The table is not rebuilt while the same crystal data stay loaded: a screw axis set in
    // CRYSA by hand is not seen.
    set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    EXPECT_EQ(absent_by_operators(0, 1, 0), 0);
    // ... until the state is reset, as a new process would start.
    hklext_state = HklextState{};
    EXPECT_EQ(absent_by_operators(0, 1, 0), -1);
}

TEST(ReflectionSymmetry, RotationCopiesAreMadeAtTheFirstCall) {
    set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    // This call makes the saved copies, so it must come before the operator is changed.
    EXPECT_EQ(epsilons(0, 2, 0).ieps, 2);
    EXPECT_EQ(unique_code(false, 1, 2, 3), packed_code(1, 2, 3));
    // A different rotation loaded later does not reach the saved copies.
    test::set_operator(2, "x,-y,z");
    FArray<float, 3, 24> x;
    const Vec3f h = {1, 2, 3};
    HKLEX1(h, x);
    // (-1,2,-3) comes from the old rotation -x,y,-z; the new one, x,-y,z, would give (1,-2,3).
    EXPECT_EQ(x(1, 2), -1.0f);
    EXPECT_EQ(x(2, 2), 2.0f);
    EXPECT_EQ(unique_code(false, 1, 2, 3), packed_code(1, 2, 3));
    EXPECT_EQ(unique_code(false, -1, 2, -3), packed_code(1, 2, 3));
    // IPHFIX reads the record at every call.
    EXPECT_EQ(phase_code(1, 2, 0), 1);
    // Only the new operator reverses (0,2,0). The old one leaves it unchanged, which would give
    // code 1.
    EXPECT_EQ(phase_code(0, 2, 0), 2);
}

TEST(ReflectionSymmetry, NumberOfOperatorsIsReadAtEveryCall) {
    set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    EXPECT_EQ(unique_code(false, -1, 2, -3), packed_code(1, 2, 3));
    CRYSA.NSYMM = 1;  // the P1 reduction of the map programs
    // With one operator the reflection has no partner but itself, so its own code is returned
    // although it is negative.
    EXPECT_EQ(unique_code(false, -1, 2, -3), packed_code(-1, 2, -3));
    const Epsilons e = epsilons(0, 2, 0);
    EXPECT_EQ(e.ieps, 1);
}

TEST(ReflectionSymmetry, PhaseRestrictionWithoutValidCode) {
    // a shift of 1/12 along the axis that reverses (1,0,0): no valid restriction
    set_group({"x,y,z", "-x+1/12,y,-z"}, 1, 1);
    EXPECT_EQ(phase_code(1, 0, 0), -1);
    EXPECT_EQ(phase_code(2, 0, 0), 3);  // shift -1/6, that is 5/6: 30 or 210 degrees
    // two operators that fix different codes
    set_group({"x,y,z", "-x,-y,z", "-x,y,-z", "x,-y+1/4,-z"}, 1, 1);
    // Operator 2 reverses (0,1,0) with no shift, which means code 2, while operator 4 does so with
    // a shift of 1/4, which means code 4. The two contradict each other, so the result is -1.
    EXPECT_EQ(phase_code(0, 1, 0), -1);
    // the whole-twelfth table
    struct Case {
        const char* op;
        int32_t code;
    };
    // the shift is minus H.t, taken into 0..1
    const Case cases[] = {{"-x,-y,-z", 2},        {"-x+1/6,-y,-z", 3},  {"-x+1/4,-y,-z", 4},
                          {"-x+1/3,-y,-z", 5},    {"-x+1/2,-y,-z", 6},  {"-x+2/3,-y,-z", 7},
                          {"-x+3/4,-y,-z", 8},    {"-x+5/6,-y,-z", 9},  {"-x+11/12,-y,-z", -1},
                          {"-x+5/12,-y,-z", -1},  {"-x+7/12,-y,-z", -1}, {"-x+0.9999,-y,-z", 2},
                          {"-x-1/4,-y,-z", 8}};
    // IPHFIX reads CRYSA afresh, so no saved state needs a reset between cases. The angle is 180
    // degrees times the translation: 1/3 gives 60, code 5, while 5/12 gives 75, which has no code.
    for (const auto& c : cases) {
        set_group({"x,y,z", c.op}, 1, 1);
        EXPECT_EQ(phase_code(1, 0, 0), c.code) << c.op;
    }
}

TEST(ReflectionSymmetry, UniqueCodeInPointGroup3NeverNamesAnotherReflection) {
    set_group({"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, 1, 1);
    FArray<float, 3, 24> x;
    const Vec3f h = {6, 97, 5};
    HKLEX1(h, x);
    EXPECT_EQ(x(1, 2), 97.0f);
    EXPECT_EQ(x(2, 2), -103.0f);  // an equivalent beyond the packable range
    // The equivalents are (6,97,5), (97,-103,5) and (-103,6,5). The second has the greatest plain
    // sum, 97 x 40000 - 103 x 200 + 5 = 3859405, but (96,97,5) gives the same number. It must be
    // passed over, and each of the three starting points has to arrive at (6,97,5).
    for (int j = 1; j <= 3; ++j) {
        const float c = unique_code(false, x(1, j), x(2, j), x(3, j));
        EXPECT_EQ(c, packed_code(6, 97, 5)) << j;
    }
    // with Friedel's law the code is the opposite of (-103, 6, 5), which unpacks to itself
    const float c = unique_code(true, 6, 97, 5);
    Vec3f back{};
    HKLC1U(c, back);
    // The first index may exceed 100 without harm, since no higher one is there to take the carry:
    // 103 x 40000 - 6 x 200 - 5 = 4118795 unpacks to the same triple.
    EXPECT_EQ(back, (Vec3f{103, -6, -5}));
    EXPECT_EQ(unique_code(true, 97, -103, 5), c);
    EXPECT_EQ(unique_code(true, -6, -97, -5), c);
    // the equivalents of an ordinary reflection share the plain greatest code
    EXPECT_EQ(unique_code(false, 1, 2, 3), unique_code(false, -3, 1, 3));
    // The three codes are 40403 for (1,2,3), 79403 for (2,-3,3) and -119797 for (-3,1,3); the
    // greatest is taken.
    EXPECT_EQ(unique_code(false, 1, 2, 3), packed_code(2, -3, 3));
}

}  // namespace
}  // namespace tormex::reflection_symmetry_test
