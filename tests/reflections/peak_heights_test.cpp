// Systematically absent reflections by index class and the expected peak heights made from the
// merged store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "reflection_fixtures.hpp"
#include "reflections/peak_heights.hpp"
#include "reflections/reflection_store.hpp"
#include "test_support.hpp"

namespace tormex::peak_heights_test {
namespace {

// One atom type whose form factor is 1 at every grid point.
void unit_form_factor() {
    CRYSA.NTYPE = 1;
    CRYSA.IZTYPE(1) = 6;
    CRYSB.CELATY(1) = "C";
    for (int i = 1; i <= 500; ++i) FCALX.FF(i, 1) = 1.0f;
}

void p21c() {
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    test::set_cell(10, 11, 12, 90, 100, 90);
    CRYSA.ISYST = 2;
    CRYSA.IUNIQ = 2;
}

float sum_exp(float b, std::initializer_list<std::array<int, 3>> hkls) {
    float sum = 0.0f;
    for (const auto& t : hkls) {
        const Vec3f h = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
        float stl = 0, stl2 = 0;
        HKLSTL(h, stl, stl2);
        sum += std::exp(-b * stl2);
    }
    return sum;
}

TEST(SystematicAbsences, ScrewAxisAndGlidePlaneOfP21c) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    p21c();
    unit_form_factor();
    XDATX.HKLMAX(1) = 5;
    XDATX.HKLMAX(2) = 6;
    XDATX.HKLMAX(3) = 7;
    XDATX.STLMAX = 1.0f;
    XDATX.BOV = 3.0f;
    FArray<float, 5, 10> fhsys;
    FArray<int32_t, 111> classes;
    const Vec3i row = {0, 1, 0};
    const Vec3i zone = {1, 0, 1};
    SYSEX(row, fhsys, classes, 1.0f);
    EXPECT_EQ(classes(10), 6);  // 0k0, k = +-1, +-3, +-5 (the scan stops one below the largest index)
    SYSEX(zone, fhsys, classes, 1.0f);
    EXPECT_EQ(classes(1), 6);    // 00l, l odd, both signs
    EXPECT_EQ(classes(101), 24); // h0l, h = 1..4, l odd
    for (int code : {11, 100, 110, 111}) EXPECT_EQ(classes(code), 0) << code;
    // the trial B values are 0.8 .. 1.2 of BOV; for B = BOV the sum over the 0k0 row alone:
    const float row_sum = sum_exp(3.0f, {{0, 1, 0}, {0, -1, 0}, {0, 3, 0}, {0, -3, 0}, {0, 5, 0}, {0, -5, 0}});
    FArray<float, 5, 10> only_row;
    FArray<int32_t, 111> c2;
    SYSEX(row, only_row, c2, 1.0f);
    EXPECT_NEAR(only_row(3, 1), row_sum, 1e-5);
    EXPECT_NEAR(only_row(1, 1), sum_exp(2.4f, {{0, 1, 0}, {0, -1, 0}, {0, 3, 0}, {0, -3, 0}, {0, 5, 0}, {0, -5, 0}}),
                1e-5);
    // calls add to what is there
    SYSEX(row, only_row, c2, 1.0f);
    EXPECT_EQ(c2(10), 12);
    EXPECT_NEAR(only_row(3, 1), 2.0f * row_sum, 1e-5);
}

TEST(SystematicAbsences, TheResolutionLimitIsInclusive) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    p21c();
    unit_form_factor();
    XDATX.HKLMAX(1) = 5;
    XDATX.HKLMAX(2) = 6;
    XDATX.HKLMAX(3) = 7;
    XDATX.STLMAX = 1.0f;
    XDATX.BOV = 2.0f;
    const Vec3f h = {0, 3, 0};
    float stl = 0, stl2 = 0;
    HKLSTL(h, stl, stl2);
    FArray<float, 5, 10> fhsys;
    FArray<int32_t, 111> classes;
    const Vec3i row = {0, 1, 0};
    SYSEX(row, fhsys, classes, stl);  // 0 3 0 lies exactly at the limit: counted, 0 5 0 not
    EXPECT_EQ(classes(10), 4);
    // with the limit above 0.9 STLMAX, 0.9 STLMAX rules
    XDATX.STLMAX = stl / 0.9f * 0.99f;
    FArray<int32_t, 111> c2;
    SYSEX(row, fhsys, c2, 5.0f);
    EXPECT_EQ(c2(10), 2);
    // an axis whose largest index is 1 contributes only index 0
    XDATX.STLMAX = 1.0f;
    XDATX.HKLMAX(2) = 1;
    FArray<int32_t, 111> c3;
    SYSEX(row, fhsys, c3, 1.0f);
    EXPECT_EQ(c3(10), 0);
}

TEST(SystematicAbsences, CentringAbsencesAreNotCounted) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // C2/c: h0l needs h and l even; h odd is already removed by the C centring and is not counted
    test::set_group({"x,y,z", "-x,y,-z+1/2"}, 2, 4);
    test::set_cell(10, 11, 12, 90, 100, 90);
    CRYSA.ISYST = 2;
    CRYSA.IUNIQ = 2;
    unit_form_factor();
    XDATX.HKLMAX(1) = 4;
    XDATX.HKLMAX(2) = 4;
    XDATX.HKLMAX(3) = 4;
    XDATX.STLMAX = 1.0f;
    XDATX.BOV = 2.0f;
    FArray<float, 5, 10> fhsys;
    FArray<int32_t, 111> classes;
    const Vec3i row = {0, 1, 0};
    const Vec3i zone = {1, 0, 1};
    SYSEX(row, fhsys, classes, 1.0f);
    SYSEX(zone, fhsys, classes, 1.0f);
    EXPECT_EQ(classes(10), 0);   // 0k0 with k odd: centring
    EXPECT_EQ(classes(1), 4);    // 00l, l = +-1, +-3
    EXPECT_EQ(classes(101), 4);  // 2 0 l, l = +-1, +-3
}

TEST(SystematicAbsences, OrthorhombicZonesVisitEveryPrincipalZoneOnce) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // P2_12_12_1: h00, 0k0, 00l odd absent
    test::set_group({"x,y,z", "-x+1/2,-y,z+1/2", "-x,y+1/2,-z+1/2", "x+1/2,-y+1/2,-z"}, 1, 1);
    test::set_cell(8, 9, 10, 90, 90, 90);
    CRYSA.ISYST = 3;
    unit_form_factor();
    XDATX.HKLMAX(1) = 4;
    XDATX.HKLMAX(2) = 4;
    XDATX.HKLMAX(3) = 4;
    XDATX.STLMAX = 1.0f;
    XDATX.BOV = 2.0f;
    FArray<float, 5, 10> fhsys;
    FArray<int32_t, 111> classes;
    for (int zero = 1; zero <= 3; ++zero) {
        Vec3i flags = {1, 1, 1};
        flags(zero) = 0;
        SYSEX(flags, fhsys, classes, 1.0f);
    }
    EXPECT_EQ(classes(100), 2);  // h00 with h = 1, 3 (h >= 0 only)
    EXPECT_EQ(classes(10), 4);   // 0k0, k = +-1, +-3
    EXPECT_EQ(classes(1), 4);    // 00l, l = +-1, +-3
    EXPECT_EQ(classes(11) + classes(101) + classes(110) + classes(111), 0);
}

// ------------------------------------------------------------------------------------------

void count(float stl, float f, float sig, int times = 1) {
    FCALCA.STL = stl;
    FCALCA.FOBS = f;
    FCALCA.SIG = sig;
    for (int i = 0; i < times; ++i) WRPEAK(0);
}

void triclinic_store(std::initializer_list<std::array<int, 3>> hkls) {
    test::set_group({"x,y,z"}, 2, 1);
    test::set_cell(7, 8, 9, 90, 90, 90);
    CRYSA.ISYST = 1;
    CRYSA.VOLUM = 504.0f;
    unit_form_factor();
    int n = 0;
    for (const auto& t : hkls) {
        ++n;
        put_stored_reflection(n, packed_code(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])),
                              10.0f, 1.0f);
    }
    close_reflection_store(n);
}

TEST(ExpectedPeakHeights, ResolutionLimitFromTheObservedFraction) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    triclinic_store({{1, 0, 0}});
    XDATX.STLMAX = 0.65f;
    XDATX.BOV = 3.0f;
    count(0.39f, 10.0f, 1.0f, 12);   // shell 40: 12 observed
    count(0.39f, 2.0f, 1.0f, 12);    //           12 unobserved (F = 2 sigma): no limit
    count(0.404f, 1.0f, 1.0f, 5);    // shell 41: 4 + 5 = 9 only
    count(0.404f, 10.0f, 1.0f, 4);
    count(0.54f, 10.0f, 1.0f, 5);    // shell 55: 5 observed, 6 unobserved: the limit
    count(0.54f, 1.0f, 1.0f, 6);
    count(0.30f, 1.0f, 1.0f, 20);    // shell 31 lies before the search start (33)
    count(1.2f, 1.0f, 1.0f, 1);      // shell 100
    const WrpeakState& st = wrpeak_state;
    EXPECT_EQ(st.NWRP(40, 1), 12);
    EXPECT_EQ(st.NWRP(40, 2), 12);
    EXPECT_EQ(st.NWRP(41, 1) + st.NWRP(41, 2), 9);
    EXPECT_EQ(st.NWRP(100, 2), 1);
    WRPEAK(500);
    EXPECT_FLOAT_EQ(st.STLPH, 0.54f);
    const FArray<float, 5> want = {2.4f, 2.7f, 3.0f, 3.3f, 3.6f};
    for (int i = 1; i <= 5; ++i) EXPECT_FLOAT_EQ(RECYXX.BFAC(i), want(i));
}

TEST(ExpectedPeakHeights, FewReflectionsKeepTheWholeResolution) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    triclinic_store({{1, 0, 0}});
    XDATX.STLMAX = 0.65f;
    XDATX.BOV = 3.0f;
    count(0.54f, 1.0f, 1.0f, 50);
    WRPEAK(499);
    EXPECT_FLOAT_EQ(wrpeak_state.STLPH, 0.65f);
}

TEST(ExpectedPeakHeights, SumsOverTheStoreAndThePrintedTable) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    // in P2/m, 0 k 0 (on the twofold axis) and h 0 l (on the mirror) have epsilon 2 and add half
    // their term
    test::set_group({"x,y,z", "-x,y,-z"}, 2, 1);
    test::set_cell(7, 8, 9, 90, 90, 90);
    CRYSA.ISYST = 2;
    CRYSA.IUNIQ = 2;
    CRYSA.VOLUM = 504.0f;
    unit_form_factor();
    // HKLS(index, reflection)
    const FArray<float, 3, 4> HKLS = {0, 2, 0, 1, 0, 1, 1, 1, 1, 7, 7, 7};
    for (int n = 1; n <= 4; ++n) {
        float code = 0.0f;
        HKLEXS(true, HKLS.col(n), code);
        put_stored_reflection(n, code, 10.0f, 1.0f);
    }
    close_reflection_store(4);
    XDATX.BOV = 2.0f;
    XDATX.STLMAX = 0.5f;  // 7 7 7 lies beyond and counts for nothing
    XDATX.HKLMAX(1) = 7;
    XDATX.HKLMAX(2) = 7;
    XDATX.HKLMAX(3) = 7;
    count(0.1f, 10.0f, 1.0f);
    WRPEAK(4);
    const float b = 2.0f;
    const float fhsum = 0.5f * sum_exp(b, {{0, 2, 0}, {1, 0, 1}}) + sum_exp(b, {{1, 1, 1}});
    EXPECT_NEAR(wrpeak_state.FHSUM(3, 1), fhsum, 1e-5);
    EXPECT_EQ(wrpeak_state.INREPS, 2);
    // no screw axis or glide plane: nothing absent
    EXPECT_EQ(wrpeak_state.FHSYS(3, 1), 0.0f);
    const float want = (2.0f * 2.0f * 1.0f * fhsum + 6.0f) / 504.0f;
    EXPECT_NEAR(RECYXX.PHFAC(1, 3), want, 1e-6);
    for (int j = 2; j <= 10; ++j) EXPECT_EQ(RECYXX.PHFAC(j, 3), 0.0f);

    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " WRPEAK: expected atomic peak heights for five isotropic B values:"));
    EXPECT_TRUE(test::has_line(aux, "    for B =     1.600  1.800  2.000  2.200  2.400"));
    EXPECT_TRUE(test::has_line(aux, " Atom         -----------------------------------"));
    EXPECT_TRUE(test::has_text(aux, " Type 1   C "));
    EXPECT_TRUE(test::has_line(aux, " --------------   for hemisphere H > 0"));
    EXPECT_FALSE(test::has_text(aux, " Refl:"));
    EXPECT_TRUE(test::has_line(aux, " Nr refl. with Epsilon>1.0 :     2"));

    // the table is made once: later calls change and print nothing
    const float before = RECYXX.PHFAC(1, 3);
    XDATX.BOV = 5.0f;
    count(0.2f, 1.0f, 1.0f);
    WRPEAK(4);
    EXPECT_EQ(RECYXX.PHFAC(1, 3), before);
    EXPECT_EQ(test::count_text(test::aux_listing(), "WRPEAK: expected"), 1);
}

TEST(ExpectedPeakHeights, AbsentReflectionsEnterTwiceWithTheirClasses) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    p21c();
    unit_form_factor();
    CRYSA.VOLUM = 1000.0f;
    close_reflection_store(0);  // an empty store: only the absences and the atomic numbers
    XDATX.BOV = 3.0f;
    XDATX.STLMAX = 1.0f;
    XDATX.HKLMAX(1) = 5;
    XDATX.HKLMAX(2) = 6;
    XDATX.HKLMAX(3) = 7;
    count(0.1f, 10.0f, 1.0f);
    WRPEAK(1);
    FArray<float, 5, 10> fhsys;
    FArray<int32_t, 111> classes;
    const Vec3i row = {0, 1, 0};
    const Vec3i zone = {1, 0, 1};
    SYSEX(row, fhsys, classes, 1.0f);
    SYSEX(zone, fhsys, classes, 1.0f);
    EXPECT_NEAR(RECYXX.PHFAC(1, 3), (2.0f * fhsys(3, 1) + 6.0f) / 1000.0f, 1e-6);
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " Refl:  0  0  1         6"));
    EXPECT_TRUE(test::has_line(aux, " Refl:  0  1  0         6"));
    EXPECT_TRUE(test::has_line(aux, " Refl:  1  0  1        24"));
    EXPECT_EQ(test::count_text(aux, " Refl:"), 3);
}

}  // namespace
}  // namespace tormex::peak_heights_test
