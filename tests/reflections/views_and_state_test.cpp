// The reflection routines take their arrays as views, so an index beyond what the caller handed
// over is caught inside the routine; and every record and saved value of the reflection steps is
// registered process state, so a fresh process is restored in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/reflection_symmetry.hpp"
#include "reader_fixtures.hpp"
#include "reflection_fixtures.hpp"
#include "reflections/merge_log.hpp"
#include "reflections/peak_heights.hpp"
#include "reflections/reflection_reader.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/wilson_fit.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "test_support.hpp"

namespace tormex::views_and_state_test {
namespace {

// P2_1/c with b unique, two atom types whose form factors are 1, indices up to 5.
void p21c_two_types() {
    test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    test::set_cell(10, 11, 12, 90, 100, 90);
    CRYSA.ISYST = 2;
    CRYSA.IUNIQ = 2;
    CRYSA.NTYPE = 2;
    for (int i = 1; i <= 500; ++i) {
        FCALX.FF(i, 1) = 1.0f;
        FCALX.FF(i, 2) = 1.0f;
    }
    for (int i = 1; i <= 3; ++i) XDATX.HKLMAX(i) = 5.0f;
    XDATX.STLMAX = 1.0f;
    XDATX.BOV = 2.0f;
}

TEST(ReflectionViews, IndexBeyondTheViewHandedOverIsAnInternalError) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    p21c_two_types();
    const Vec3i zone = {1, 0, 1};
    test::expect_each_is_an_internal_error({
        {"SYSEX: sums for one atom type of two",
         [&] {
             FArray<float, 5, 1> fhsys;
             FArray<int32_t, 111> classes;
             SYSEX(zone, fhsys, classes, 1.0f);
         }},
        {"SYSEX: class counts that stop before class 101",
         [&] {
             FArray<float, 5, 10> fhsys;
             FArray<int32_t, 100> classes;
             SYSEX(zone, fhsys, classes, 1.0f);
         }},
        {"SYSEX: two scan flags",
         [] {
             const FArray<int32_t, 2> flags = {1, 0};
             FArray<float, 5, 10> fhsys;
             FArray<int32_t, 111> classes;
             SYSEX(flags, fhsys, classes, 1.0f);
         }},
        {"HKLSYX: room for two maxima",
         [] {
             const Vec3f hmax = {3, 4, 5};
             const Vec3f hmin = {-3, -4, -5};
             FArray<float, 2> out;
             float hkmax = 7.0f;
             HKLSYX(4, hmax, hmin, hkmax, out);
         }},
        {"LOGMER: two largest indices",
         [] {
             const FArray<float, 2> hmax = {3, 4};
             const Vec3f hmin = {-3, -4, -5};
             LOGMER(10, hmax, hmin, hmin, 0.5f, 1.0f, 2.0f);
         }},
        {"WILDUP: two points for N = 3",
         [] {
             const FArray<float, 2> y = {0.0f, -1.0f};
             const Vec3f x = {0.1f, 0.2f, 0.3f};
             const Vec3i now = {10, 10, 10};
             const Vec3i nuw = {0, 0, 0};
             float c = 0.0f, s = 0.0f;
             WILDUP(y, x, now, nuw, 3, c, s);
         }},
        {"MEREAD: room for two indices",
         [] {
             test::write_file("fref", test::lines({"FREF ABC", test::fref(1, 2, 3, "", "100", "10"), "E"}));
             FArray<float, 2> hkl;
             int32_t jc = 0, iend = 1;
             float f = 0.0f, sig = 0.0f;
             MEREAD(hkl, jc, f, sig, iend);
         }},
    });
}

TEST(ReflectionViews, ColumnsOfALargerTableReachTheRoutineAsItsOwnArrays) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    p21c_two_types();
    // the sums of SYSEX into columns 3.. of a wider table, against a table of its own shape
    FArray<float, 5, 10> own;
    FArray<int32_t, 111> own_classes;
    const Vec3i row = {0, 1, 0};
    SYSEX(row, own, own_classes, 1.0f);
    FArray<float, 5, 14> wide;
    FArray<int32_t, 3, 2> flag_sets;  // the scan flags as column 2 of a table of flag sets
    FArray<int32_t, 120> classes;
    for (int i = 1; i <= 3; ++i) flag_sets(i, 2) = row(i);
    SYSEX(flag_sets.col(2), wide.mat().cols_from(3), classes.flat().sub(5, 111), 1.0f);
    EXPECT_EQ(own_classes(10), 4);  // 0k0 with k = +-1, +-3
    EXPECT_EQ(classes(4 + 10), own_classes(10));
    for (int j = 1; j <= 2; ++j) {
        for (int i = 1; i <= 5; ++i) EXPECT_EQ(wide(i, j + 2), own(i, j)) << i << " " << j;
    }
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(wide(i, 1), 0.0f);

    // HKLSYX of one column of a stack of index ranges
    FArray<float, 3, 4> ranges = {10, 12, 14, -3, -2, -1, 0, 0, 0, 0, 0, 0};
    float hkmax = 20.0f;
    HKLSYX(8, ranges.col(1), ranges.col(2), hkmax, ranges.col(4));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(ranges(i, 4), 14.0f);
    EXPECT_EQ(ranges(1, 3), 0.0f);
}

// Values of the reflection steps that differ from those of a fresh process.
void disturb_reflection_state() {
    put_stored_reflection(1, 10201.0f, 5.0f, 0.5f);
    close_reflection_store(1);
    WILS.NOW(1) = 7;
    WILS.EPMIN = -3.0f;
    wilsin_state.SWIL = true;
    wilsin_state.FNRF1 = 3.0f;
    wilsin_state.FNRS3 = 1.0f;
    wilsim_state.SWIL = true;
    wilsim_state.FNRS3 = 2.0f;
    wrpeak_state.NCALL = 2;
    wrpeak_state.NWRP(5, 1) = 9;
    meread_state.FIRST = true;
    meread_state.IDNUM = 3;
    meread_state.cif_pending.push_back("1");
}

TEST(ReflectionState, EveryRecordAndSavedValueIsRegistered) {
    const std::vector<std::string> names = process_state_names();
    for (const char* name :
         {"XBINX", "WILS", "wilsin_state", "wilsim_state", "wrpeak_state", "meread_state"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    }
}

TEST(ReflectionState, AResetGivesTheValuesOfAFreshProcess) {
    disturb_reflection_state();
    reset_process_state();
    EXPECT_EQ(XBINX.NSTORED, 0);
    EXPECT_EQ(XBINX.entries(), 0);
    EXPECT_EQ(WILS.NOW(1), 0);
    EXPECT_EQ(WILS.EPMIN, 0.0f);
    // the accumulators are armed again, with their start divisors
    EXPECT_FALSE(wilsin_state.SWIL);
    EXPECT_EQ(wilsin_state.FNRF1, 8.0f);
    EXPECT_EQ(wilsin_state.FNRS3, 10.0f);
    EXPECT_FALSE(wilsim_state.SWIL);
    EXPECT_EQ(wilsim_state.FNRS3, 10.0f);
    // the peak-height table is made again, from an empty histogram
    EXPECT_EQ(wrpeak_state.NCALL, 0);
    EXPECT_EQ(wrpeak_state.NWRP(5, 1), 0);
    // no pass of the reader is open
    EXPECT_FALSE(meread_state.FIRST);
    EXPECT_EQ(meread_state.IDNUM, 0);
    EXPECT_TRUE(meread_state.cif_pending.empty());
}

// The merge statistics of a second process begin anew: the first WILSIM call of the process sets
// the WILSON code and clears the shells again.
TEST(ReflectionState, MergeStatisticsOfANewProcessStartAgain) {
    for (int process = 1; process <= 2; ++process) {
        reset_process_state();
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::set_group({"x,y,z"}, 1, 1);
        test::set_cell(10, 10, 10, 90, 90, 90);
        test::carbon_oxygen_cell(10.0f, 2.0f, 0.6f);
        XDATX.BOV = 2.0f;
        SYSTA.kstat(StatusWord::KEYWIL) = 0;
        FCALCA.HKLX(1, 1) = 1.0f;
        FCALCA.HKLX(2, 1) = 2.0f;
        FCALCA.HKLX(3, 1) = 3.0f;
        HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
        FCALCA.FOBS = 20.0f;
        FCALCA.SIG = 1.0f;
        WILSIM();
        EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), -1) << "process " << process;
        int32_t total = 0;
        for (int k = 1; k <= 9; ++k) total += WILS.NOW(k);
        EXPECT_EQ(total, 1) << "process " << process;
    }
}

}  // namespace
}  // namespace tormex::views_and_state_test
