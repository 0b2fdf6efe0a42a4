// The merge's report of measured reflections that the space group makes absent: the condition
// named for each operator, the rule that calls a condition's reflections strong, the two warning
// lines, and the whole crystal-data and Patterson jobs through the tormex command on the shared
// structure ntd51a (P 21/c) given the wrong group P 21/n and the right one.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "reflection_fixtures.hpp"
#include "reflections/absence_report.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::absence_report_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// The condition that extinguishes HKL in the group; empty when the group allows it.
std::string condition_of(const std::string& ops, int icent, int ilatt, Vec3f hkl) {
    test::set_group(test::split_operators(ops), icent, ilatt);
    const int32_t J = extinguishing_operator(hkl);
    return J == 0 ? std::string() : screw_glide_condition(J);
}

TEST(AbsenceReport, ConditionOfTheExtinguishingOperator) {
    const std::string p21c = "x,y,z;-x,y+1/2,-z+1/2";
    const std::string p21n = "x,y,z;-x+1/2,y+1/2,-z+1/2";
    const std::string p31 = "x,y,z;-y,x-y,z+1/3;-x+y,-x,z+2/3";
    const std::string p65 = "x,y,z;-y,x-y,z+2/3;-x+y,-x,z+1/3;-x,-y,z+1/2;y,-x+y,z+1/6;x-y,x,z+5/6";
    const std::string p41 = "x,y,z;-x,-y,z+1/2;-y,x,z+1/4;y,-x,z+3/4";
    const std::string fdd2 = "x,y,z;-x,-y,z;x+1/4,-y+1/4,z+1/4;-x+1/4,y+1/4,z+1/4";
    const std::string p_31c = "x,y,z;-y,x-y,z;-x+y,-x,z;-y,-x,-z+1/2;-x+y,y,-z+1/2;x,x-y,-z+1/2";
    const std::string i_43d_part = "x,y,z;y+1/4,x+1/4,z+1/4";
    const std::string pbca = "x,y,z;-x+1/2,-y,z+1/2;-x,y+1/2,-z+1/2;x+1/2,-y+1/2,-z";
    struct Case {
        const char* name;
        std::string ops;
        int icent;
        Vec3f hkl;
        const char* condition;  // "" allowed
    };
    const Case cases[] = {
        {"P21/c 0k0", p21c, 2, {0, 3, 0}, "0k0: k odd"},
        {"P21/c h0l, the glide of the centric group", p21c, 2, {1, 0, 1}, "h0l: l odd"},
        {"P21/c h0l allowed", p21c, 2, {1, 0, 2}, ""},
        {"P21/c general", p21c, 2, {1, 1, 1}, ""},
        {"P21 h0l is no zone", p21c, 1, {1, 0, 1}, ""},
        {"P21/n h0l", p21n, 2, {1, 0, 2}, "h0l: h+l odd"},
        {"P31 00l", p31, 1, {0, 0, 4}, "00l: l not 3n"},
        // the first operator that extinguishes names the condition: 00l (l = 6n) splits in two
        {"P65 00l, l = 3", p65, 1, {0, 0, 3}, "00l: l odd"},
        {"P65 00l, l = 2", p65, 1, {0, 0, 2}, "00l: l not 3n"},
        {"P65 00l, l = 6", p65, 1, {0, 0, 6}, ""},
        {"P41 00l", p41, 1, {0, 0, 2}, "00l: l not 4n"},
        {"Fdd2 h0l", fdd2, 1, {2, 0, 4}, "h0l: h+l not 4n"},
        {"Fdd2 0kl", fdd2, 1, {0, 2, 4}, "0kl: k+l not 4n"},
        {"P-31c hhl", p_31c, 2, {1, 1, 1}, "hhl: l odd"},
        {"I-43d hhl", i_43d_part, 1, {1, 1, 4}, "hhl: 2h+l not 4n"},
        {"Pbca 0kl", pbca, 2, {0, 1, 2}, "0kl: k odd"},
        {"Pbca h0l", pbca, 2, {2, 0, 1}, "h0l: l odd"},
        {"Pbca hk0", pbca, 2, {1, 2, 0}, "hk0: h odd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(condition_of(c.ops, c.icent, 1, c.hkl), c.condition);
    }
    EXPECT_EQ(lattice_condition(4), "hkl: h+k odd");
    EXPECT_EQ(lattice_condition(6), "hkl: h,k,l mixed");
    EXPECT_EQ(lattice_condition(1), "");
}

// Reflections of one condition with the given I/sigma(I) (F/(2 sigma(F)) with sigma(F) = 1).
void add_all(AbsenceTally& t, Vec3f hkl, const std::vector<float>& ratios) {
    for (float r : ratios) t.add(hkl, false, 2.0f * r, 1.0f);
}

std::vector<float> repeated(float r, int n) { return std::vector<float>(static_cast<std::size_t>(n), r); }

std::vector<float> operator+(std::vector<float> a, const std::vector<float>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The rule on real data: noise about 0 with a few multiple-diffraction spikes passes; the
// reflections a wrong group drops are as strong as the rest.
TEST(AbsenceReport, StrongOnlyWhenTheReflectionsAre) {
    struct Case {
        const char* name;
        std::vector<float> ratios;
        bool strong;
    };
    const Case cases[] = {
        // ntd51a in P 21/c: 0k0 k odd, 6 reflections, two above 3 sigma, mean 2.8
        {"short row with two spikes", {0.1f, 0.5f, 1.2f, 0.7f, 4.6f, 9.7f}, false},
        // its h0l l odd: 235 with 9 above 3 sigma, 6 of them above 5
        {"a few spikes among many", repeated(0.3f, 226) + repeated(4.0f, 3) + repeated(8.0f, 6), false},
        {"three strong of four", {0.2f, 6.0f, 7.0f, 8.0f}, true},
        {"mean above 3", repeated(2.5f, 4) + repeated(3.5f, 3) + repeated(4.0f, 3), true},
        {"a tenth above 5 sigma", repeated(0.5f, 90) + repeated(6.0f, 10), true},
        {"just under a tenth", repeated(0.5f, 91) + repeated(6.0f, 9) + repeated(0.5f, 1), false},
        {"none", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
        AbsenceTally t;
        add_all(t, {0, 1, 0}, c.ratios);
        const bool strong = !t.conditions().empty() && t.conditions().front().strong();
        EXPECT_EQ(strong, c.strong);
    }
}

// Only strong conditions are reported, each in two lines on the screen and in the listing; a
// record without a positive sigma is not counted, and the lattice absences have their own line.
TEST(AbsenceReport, WarningLines) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::standard_units();
    WR24();
    test::set_group({"x,y,z", "-x+1/2,y+1/2,-z+1/2"}, 2, 4);
    CRYSB.SPGR = "C 2/C";
    AbsenceTally t;
    add_all(t, {1, 0, 2}, repeated(0.2f, 40) + repeated(12.5f, 30) + std::vector<float>{85.3f});  // h0l: h+l odd
    add_all(t, {0, 1, 0}, {0.1f, 9.0f});                                                           // 0k0: k odd
    t.add(Vec3f{1, 0, 1}, false, 50.0f, 0.0f);                                                     // no sigma
    for (int i = 0; i < 5; ++i) t.add(Vec3f{1, 2, 3}, true, 40.0f, 1.0f);                          // h+k odd
    ASSERT_EQ(t.conditions().size(), 3u);
    EXPECT_EQ(t.conditions()[0].text, "h0l: h+l odd");
    EXPECT_EQ(t.conditions()[0].count, 71);
    EXPECT_EQ(t.conditions()[1].text, "0k0: k odd");
    EXPECT_EQ(t.conditions()[2].text, "hkl: h+k odd");
    t.report();
    const Lines warning = {" Warning, C 2/C makes h0l: h+l odd absent, but",
                           " 31 of 71 measured have I > 3 sigma(I); largest I/sigma 85.3",
                           " Warning, C 2/C makes hkl: h+k odd absent, but",
                           " 5 of 5 measured have I > 3 sigma(I); largest I/sigma 20.0"};
    const Lines lis1 = test::main_listing();
    for (const std::string& l : warning) {
        EXPECT_TRUE(test::has_line(lis1, l)) << l;              // the listing line
        EXPECT_TRUE(test::has_line(lis1, "! " + l)) << l;       // the screen line
    }
    EXPECT_FALSE(test::has_text(lis1, "0k0"));
}

// ---- Through the tormex command ----------------------------------------------------------------

using test::run_tormex;

// The crystal input of ntd51a with the given symbol; its reflection file read in place.
TEST(AbsenceReport, WrongGroupOnRealDataIsTold) {
    if (test::require_program("tormex").empty()) return;
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const Lines warning = {" Warning, P 21/N makes h0l: h+l odd absent, but",
                           " 116 of 234 measured have I > 3 sigma(I); largest I/sigma 99.0"};
    for (const char* symbol : {"P 21/N", "P 21/C"}) {
        SCOPED_TRACE(symbol);
        test::TempWorkDir dir;
        fs::create_symlink(data / "ntd51a-p21c" / "P21c.hkl", "ntd.hkl");
        test::write_file("crysin", std::string("CRYSIN    NTD\n"
                                               "CELL        10.64560  11.03300  19.92140  90.00000  98.93800  90.00000\n"
                                               "CELLSD       0.00090   0.00090   0.00160   0.00000   0.00100   0.00000\n"
                                               "SPGR      ") +
                                       symbol +
                                       "\nFORMUL    C     26.00 H     33.00 N      1.00 O      3.00 SI     1.00\n"
                                       "Z                  4\nWAVE      MO\nEND\n");
        ASSERT_EQ(run_tormex("ntd CRYSDA", ""), 0) << test::file_bytes("console.txt");
        ASSERT_EQ(run_tormex("ntd PATTER", "Y\nFOBS2\n"), 0) << test::file_bytes("console.txt");
        const Lines console = test::read_lines("console.txt");
        const Lines lis1 = test::read_lines("lis1");
        const bool wrong = std::string(symbol) == "P 21/N";
        const bool on_screen = std::search(console.begin(), console.end(), warning.begin(), warning.end()) != console.end();
        EXPECT_EQ(on_screen, wrong) << test::file_bytes("console.txt");
        EXPECT_EQ(test::has_line(lis1, warning[0]), wrong);
        EXPECT_EQ(test::has_line(lis1, warning[1]), wrong);
        if (!wrong) {
            EXPECT_FALSE(test::has_text(console, "Warning,")) << test::file_bytes("console.txt");
        }
    }
}

}  // namespace
}  // namespace tormex::absence_report_test
