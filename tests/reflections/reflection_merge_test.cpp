// The reflection merge: filters, floors, the merge of equivalents and Friedel mates block by
// block, R-merge, the listing lines, the run-log entries and the end when nothing is left.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "reader_fixtures.hpp"
#include "real_data_fixtures.hpp"
#include "reflections/reflection_merge.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::reflection_merge_test {
namespace {

using test::fref;
using test::lines;

// Carbon and oxygen in a cell of the given edges with the given operators (no inversion stored).
void crystal(const std::vector<std::string>& ops, int icent, double a, double b, double c, double beta = 90.0,
             bool hydrogen_type = true) {
    test::Reference r;
    r.ilatt = 1;
    r.icent = icent;
    r.isyst = ops.size() == 1 ? 1 : 2;
    r.iuniq = 2;
    r.ops = ops;
    const double cell[6] = {a, b, c, 90.0, beta, 90.0};
    for (int i = 0; i < 6; ++i) r.cell[i] = cell[i];
    test::ReferenceType carbon{"C", 6, 40.0f, {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f}};
    test::ReferenceType hydrogen{"H", 1, 40.0f, {0.493002f, 10.5109f, 0.322912f, 26.1257f, 0.140191f, 3.14236f, 0.04081f,
                                                 57.7997f, 0.003038f}};
    r.types = {carbon};
    if (hydrogen_type) r.types.push_back(hydrogen);
    test::load_reference_crystal(r);
    test::merge_defaults();
}

const std::vector<std::string> kP1 = {"1 0 0 0 1 0 0 0 1 0 0 0"};
const std::vector<std::string> kP2 = {"1 0 0 0 1 0 0 0 1 0 0 0", "-1 0 0 0 1 0 0 0 -1 0 0 0"};

float stored_f(float h, float k, float l) {
    float code = 0.0f;
    const Vec3f hkl = {h, k, l};
    HKLEXS(true, hkl, code);
    for (const StoredReflection& r : stored_reflections()) {
        if (r.HCODE == code) return r.FOBS;
    }
    return -1.0f;
}

float stored_sigma(float h, float k, float l) {
    float code = 0.0f;
    const Vec3f hkl = {h, k, l};
    HKLEXS(true, hkl, code);
    for (const StoredReflection& r : stored_reflections()) {
        if (r.HCODE == code) return r.SIG;
    }
    return -1.0f;
}

// The setting of every test: compound ABC, a FREF file of the given records.
struct MergeRun {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    explicit MergeRun(const std::vector<std::string>& records) {
        test::compound_abc();
        std::vector<std::string> recs = {"FREF ABC"};
        recs.insert(recs.end(), records.begin(), records.end());
        recs.push_back("E");
        test::write_file("fref", lines(recs));
    }
};

TEST(ReflectionMerge, EquivalentsAndFriedelMatesShareOneEntry) {
    MergeRun run({fref(1, 2, 3, "", "1000", "100"), fref(-1, -2, -3, "", "2000", "100"), fref(-1, 2, -3, "", "3000", "100"),
                  fref(2, 0, 0, "", "5000", "100")});
    crystal(kP2, 1, 8, 9, 10, 100);
    const XdatxRecord* x = &XDATX;
    MERBIN();
    EXPECT_EQ(x->NREFL, 2);
    // mean F^2 of 100, 400 and 900; sigma(mean F^2) = sum of 2 F sigma / 3^1.5
    EXPECT_NEAR(stored_f(1, 2, 3), std::sqrt(1400.0f / 3.0f), 1e-4);
    const float sig_mean = (2.0f * 10.0f + 2.0f * 20.0f + 2.0f * 30.0f) / std::pow(3.0f, 1.5f);
    EXPECT_NEAR(stored_sigma(1, 2, 3), sig_mean / (2.0f * std::sqrt(1400.0f / 3.0f)), 1e-5);
    EXPECT_NEAR(stored_f(2, 0, 0), 50.0f, 1e-5);
    // ascending codes, closed with their count
    EXPECT_LT(stored_reflection(1).HCODE, stored_reflection(2).HCODE);
    EXPECT_EQ(stored_reflection_count(), 2);
    EXPECT_EQ(XDATX.NAT, 1);
    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 1);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Number of input reflections:                    4"));
    EXPECT_FALSE(test::has_text(lis, "Number of relections accepted"));
    EXPECT_FALSE(test::has_text(lis, "R-merge"));  // one pair only
    EXPECT_TRUE(test::has_line(lis, "           Maximum indices output:     2    2    3"));
    EXPECT_TRUE(test::has_line(lis, "           Minimum indices output:     1    0    0"));
    WR24();
    EXPECT_TRUE(test::has_line(run.console.lines(), " Number of reflections (merged) output:        2"));
    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_line(aux, " ==== END OF SUB-PROGRAM MERBIN ===="));
    EXPECT_TRUE(test::has_line(aux, " Range  Sin(Th/Lambda)**2   Number  <|Fobs|**2/F2>"));
    EXPECT_TRUE(test::has_line(aux, " Total number of reflections:    2"));
}

// The structure-factor tables are set up for the merge with a place-holder atom of no
// occupancy: with no H among the cell's types it must not be reported as a model atom left out.
TEST(ReflectionMerge, ThePlaceHolderAtomOfTheSetUpIsNoModelAtom) {
    MergeRun run({fref(1, 2, 3, "", "1000", "100"), fref(2, 0, 0, "", "5000", "100")});
    crystal(kP2, 1, 8, 9, 10, 100, false);
    MERBIN();
    EXPECT_EQ(XDATX.NREFL, 2);
    WR24();
    EXPECT_FALSE(test::has_text(test::main_listing(), "FCALCI warning"));
    EXPECT_FALSE(test::has_text(test::aux_listing(), "FCALCI warning"));
}

TEST(ReflectionMerge, RMergeFromTheFirstPairOfElevenReflections) {
    for (int pairs : {10, 11}) {
        std::vector<std::string> recs;
        for (int h = 1; h <= pairs; ++h) {
            recs.push_back(fref(h, 1, 1, "", "1000", "100"));   // F^2 100
            recs.push_back(fref(-h, -1, -1, "", "2000", "100"));  // 400
            recs.push_back(fref(h, 1, 1, "", "9000", "100"));   // a third: not in R-merge
        }
        MergeRun run(recs);
        crystal(kP1, 1, 8, 9, 10);
        MERBIN();
        EXPECT_NEAR(stored_f(1, 1, 1), std::sqrt((100.0f + 400.0f + 8100.0f) / 3.0f), 1e-3);
        const auto lis = test::main_listing();
        if (pairs == 10) {
            EXPECT_FALSE(test::has_text(lis, "R-merge"));
        } else {
            // sum |400 - 100| / sum (400 + 100) = 0.6
            EXPECT_TRUE(test::has_line(lis, " R-merge  on F**2 for   11 reflections is R=  0.60"));
        }
        FILCLO(SYSTA.IFILE(unit::kCrystalData), Disposition::Keep);
    }
}

TEST(ReflectionMerge, FloorsOfAmplitudeAndSigma) {
    MergeRun run({fref(1, 0, 0, "", "-500", "0"), fref(2, 0, 0, " 2", "6000", "100"), fref(3, 0, 0, "", "1000", "1")});
    crystal(kP1, 1, 8, 9, 10);
    MERBIN();
    EXPECT_FLOAT_EQ(stored_f(1, 0, 0), 0.01f);
    EXPECT_FLOAT_EQ(stored_sigma(1, 0, 0), 0.01f);
    EXPECT_FLOAT_EQ(stored_f(2, 0, 0), 60.0f);
    EXPECT_FLOAT_EQ(stored_sigma(2, 0, 0), 10.0f);   // code 2: sigma at least F/6
    EXPECT_FLOAT_EQ(stored_sigma(3, 0, 0), 0.1f);    // at least F/100
}

TEST(ReflectionMerge, IndexAndResolutionLimits) {
    // a = 100 A keeps index 99 within the tables; 100 cannot be packed
    MergeRun run({});
    test::write_file("abc.hkl", lines({"HKLF 3", test::shelx(99, 0, 0, "10.00", "1.00"), test::shelx(100, 0, 0, "10.00", "1.00"),
                                       test::shelx(-100, 1, 0, "10.00", "1.00"), test::shelx(3, 4, 0, "10.00", "1.00"),
                                       test::shelx(3, 5, 0, "10.00", "1.00"), test::shelx(2, 0, 0, "10.00", "1.00"),
                                       test::shelx(0, 0, 0, "0", "0")}));
    crystal(kP1, 1, 100, 9, 10);
    XDATX.HKLMAX(1) = 0.1f;  // no limit
    XDATX.HKLMAX(2) = 4.0f;  // k = 4 passes, k = 5 not
    XDATX.HKLMAX(3) = 0.0f;
    MERBIN();
    EXPECT_EQ(XDATX.NREFL, 3);
    EXPECT_GT(stored_f(99, 0, 0), 0.0f);
    EXPECT_GT(stored_f(3, 4, 0), 0.0f);
    EXPECT_LT(stored_f(3, 5, 0), 0.0f);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Number of relections accepted:                  3"));
    WR24();
    const auto screen = run.console.lines();
    // how many, how far their indices reach and why, on the screen and in the listing
    const std::vector<std::string> beyond = {" Warning:       2 reflections left out, an index beyond 99:",
                                             "          h up to  100",
                                             " the reflection store holds indices from -99 to 99 only"};
    const auto listing = test::main_listing();
    for (const std::string& line : beyond) {
        EXPECT_TRUE(test::has_line(screen, line)) << line;
        EXPECT_TRUE(test::has_line(listing, line)) << line;
    }
    // the maximum indices after symmetry, and the largest sin(theta)/lambda plus 1.0E-5
    EXPECT_EQ(XDATX.HKLMAX(1), 99.0f);
    EXPECT_EQ(XDATX.HKLMAX(2), 4.0f);
    const Vec3f h = {99, 0, 0};
    float stl = 0, stl2 = 0;
    HKLSTL(h, stl, stl2);
    EXPECT_FLOAT_EQ(XDATX.STLMAX, stl + 1.0e-5f);
}

TEST(ReflectionMerge, UserResolutionLimit) {
    MergeRun run({fref(1, 0, 0, "", "1000", "100"), fref(4, 0, 0, "", "1000", "100"), fref(5, 0, 0, "", "1000", "100")});
    crystal(kP1, 1, 8, 9, 10);
    XDATX.STLMAX = 0.25f;  // 4 0 0 lies exactly at 0.25: kept; 5 0 0 at 0.3125: dropped
    MERBIN();
    EXPECT_EQ(XDATX.NREFL, 2);
    EXPECT_FLOAT_EQ(XDATX.STLMAX, 0.25f + 1.0e-5f);
}

TEST(ReflectionMerge, ABoxOfManyBlocksStaysComplete) {
    // h -20..20, k 0..29, l 0..29 in P1: 41 x 30 x 30 box codes, four blocks
    std::vector<std::string> recs;
    std::set<float> codes;
    int n = 0;
    for (int h = -20; h <= 20; h += 3) {
        for (int k = 0; k <= 29; k += 2) {
            for (int l = 0; l <= 29; l += 5) {
                if (h == 0 && k == 0 && l == 0) continue;
                recs.push_back(fref(h, k, l, "", std::to_string(1000 + (n++ % 50) * 10), "100"));
            }
        }
    }
    MergeRun run(recs);
    crystal(kP1, 1, 20, 21, 22);
    for (int h = -20; h <= 20; h += 3) {
        for (int k = 0; k <= 29; k += 2) {
            for (int l = 0; l <= 29; l += 5) {
                if (h == 0 && k == 0 && l == 0) continue;
                float code = 0.0f;
                const Vec3f hkl = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
                HKLEXS(true, hkl, code);
                codes.insert(code);
            }
        }
    }
    MERBIN();
    ASSERT_EQ(XDATX.NREFL, static_cast<int32_t>(codes.size()));
    int i = 0;
    for (float c : codes) EXPECT_EQ(stored_reflection(++i).HCODE, c);
}

// A file of many more records than the store holds entries: twelve reflections measured 10 000
// times each are read in full and merged to twelve means.
TEST(ReflectionMerge, MoreRecordsThanTheStoreHoldsAreAllMerged) {
    std::vector<std::string> recs;
    for (int rep = 0; rep < 10000; ++rep) {
        for (int h = 1; h <= 12; ++h) recs.push_back(fref(h, 1, 2, "", rep % 2 == 0 ? "3000" : "4000", "100"));
    }
    MergeRun run(recs);
    crystal(kP1, 1, 8, 9, 10);
    MERBIN();
    EXPECT_EQ(XDATX.NREFL, 12);
    EXPECT_EQ(stored_reflection_count(), 12);
    // the mean of 900 and 1600 from every record, not from the first 99 999
    for (int h = 1; h <= 12; ++h) EXPECT_NEAR(stored_f(h, 1, 2), std::sqrt(1250.0f), 1e-3) << h;
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Number of input reflections:               120000")) << test::line_with(lis, "input refl");
    EXPECT_FALSE(test::has_text(lis, "Number of relections accepted"));
}

// More unique reflections than any fixed store of 100 000 entries would take (81 x 40 x 40
// distinct reflections of P1, no two of them Friedel mates): every one is merged, stored and
// walked, in ascending code, with its indices and F.
TEST(ReflectionMerge, MoreThanAHundredThousandUniqueReflectionsAreMergedAndWalkedInFull) {
    std::vector<std::string> recs;
    std::set<float> codes;
    for (int h = -40; h <= 40; ++h)
        for (int k = 0; k < 40; ++k)
            for (int l = 0; l < 40; ++l) {
                if (h <= 0 && k == 0 && l == 0) continue;
                recs.push_back(fref(h, k, l, "", "1000", "100"));
            }
    ASSERT_EQ(recs.size(), 129559u);
    MergeRun run(recs);
    crystal(kP1, 1, 40, 41, 42);
    for (int h = -40; h <= 40; ++h)
        for (int k = 0; k < 40; ++k)
            for (int l = 0; l < 40; ++l) {
                if (h <= 0 && k == 0 && l == 0) continue;
                float code = 0.0f;
                const Vec3f hkl = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
                HKLEXS(true, hkl, code);
                codes.insert(code);
            }
    ASSERT_EQ(codes.size(), recs.size());
    MERBIN();
    EXPECT_EQ(XDATX.NREFL, 129559);
    ASSERT_EQ(stored_reflection_count(), 129559);
    auto code = codes.begin();
    int32_t visits = 0;
    int32_t wrong = 0;
    for (const StoredReflection& r : stored_reflections()) {
        ++visits;
        Vec3f hkl;
        HKLC1U(*code, hkl);
        const bool same = r.n == visits && r.HCODE == *code && std::fabs(r.FOBS - 10.0f) < 1e-4f &&
                          r.IHKL(1) == NINT(hkl(1)) && r.IHKL(2) == NINT(hkl(2)) && r.IHKL(3) == NINT(hkl(3));
        if (!same && ++wrong <= 5) ADD_FAILURE() << "entry " << r.n << " code " << r.HCODE << " F " << r.FOBS;
        ++code;
    }
    EXPECT_EQ(visits, 129559);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(test::has_line(run.console.lines(), " Number of reflections (merged) output:   129559"))
        << run.console.output();
}

// The cubic structure of the shared data: 116 569 records of 1 470 unique reflections, read in
// full (the crystal data come from cctbx's reading of its CIF).
TEST(ReflectionMerge, FullReadOfARealFileOfManyRecords) {
    const std::filesystem::path data = test::require_shared_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_xtal();
    const std::filesystem::path cif = data / "i-43d" / "I-43d.cif";
    ASSERT_TRUE(test::extract_embedded_hkl(cif, "xtal.hkl"));
    test::write_file("crysin", "CRYSIN XTAL\nHKLF    4\nEND\n");
    const std::optional<test::Reference> reference = test::cctbx_reference(cif, "xtal.hkl", 0.0f);
    if (!reference) return;
    const test::Reference& ref = *reference;
    ASSERT_TRUE(ref.ok) << ref.error;
    ASSERT_EQ(ref.records, 116569);
    test::load_reference_crystal(ref);
    test::merge_defaults();
    ASSERT_EQ(test::run_step([] { MERBIN(); }), -1) << console.output();
    EXPECT_EQ(XDATX.NREFL, 1470);
    EXPECT_EQ(XDATX.NREFL, ref.merged);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Number of input reflections:               116569")) << test::line_with(lis, "input refl");
    const test::Comparison c = test::compare_store(ref);
    EXPECT_EQ(c.missing, 0);
    EXPECT_LT(c.max_relative, 2e-5);
}

TEST(ReflectionMerge, NothingLeftIsFatal) {
    // every record is an absence of P2_1 (0 k 0 with k odd)
    MergeRun run({fref(0, 1, 0, "", "1000", "100"), fref(0, 3, 0, "", "1000", "100")});
    crystal({"1 0 0 0 1 0 0 0 1 0 0 0", "-1 0 0 0 1 0 0 0 -1 0 0.5 0"}, 1, 8, 9, 10, 100);
    EXPECT_EQ(test::run_step([] { MERBIN(); }), kExitErrorStop);
    const auto screen = run.console.lines();
    EXPECT_TRUE(test::has_line(screen, " Number of reflections (merged) output:        0"));
    EXPECT_TRUE(test::has_line(screen, " ERROR : Number of refl. = 0"));
}

// Data beyond the form-factor tables (sin(theta)/lambda 1.247) stopped the job with "STLMAX =
// 1.551 Max = 1.249 . ??DATA ERROR??". The stop names the reflection that reaches farthest and the
// limit, and says what to do: cut the data with STLMAX in condat; when many reflections lie
// beyond, the cell and the wavelength are to be checked first. Data up to the limit merge.
TEST(ReflectionMerge, DataBeyondTheFormFactorTables) {
    struct Case {
        const char* name;
        int far_h;   // a = 8 A: h 19 at 1.1875, h 20 at 1.25
        int beyond;  // reflections at h = 20 .. 20 + beyond - 1, after 20 within
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"all within the tables", 19, 0, {}},
        {"one reflection beyond",
         20,
         1,
         {" Reflection   20    0    0 (number     21 read) at sin(th)/lambda 1.250",
          " lies beyond the form-factor tables, which end at 1.247;",
          "       1 of      21 reflections are beyond it.",
          " Cut the data: put STLMAX 1.24 in the file condat", " (first record: CONDAT ABC) and run the job again.",
          " ERROR : Reflections beyond the form-factor tables: cut the data"}},
        {"many beyond: the cell and wavelength first",
         20,
         6,
         {" Reflection   25    0    0 (number     26 read) at sin(th)/lambda 1.563",
          "       6 of      26 reflections are beyond it.",
          " So many: check the cell and the wavelength of the crystal data first.",
          " If they are right, cut the data: put STLMAX 1.24 in the file condat",
          " (first record: CONDAT ABC) and run the job again."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> records;
        for (int k = 0; k < 20; ++k) records.push_back(fref(1, k % 9, k / 9, "", "1000", "100"));
        if (c.beyond == 0) records.push_back(fref(c.far_h, 0, 0, "", "1000", "100"));
        for (int n = 0; n < c.beyond; ++n) records.push_back(fref(c.far_h + n, 0, 0, "", "1000", "100"));
        reset_process_state();
        MergeRun run(records);
        crystal(kP1, 1, 8, 9, 10);
        const int status = test::run_step([] { MERBIN(); });
        const auto screen = run.console.lines();
        if (c.lines.empty()) {
            EXPECT_EQ(status, -1) << run.console.output();  // no stop
            EXPECT_EQ(XDATX.NREFL, 21);
            continue;
        }
        EXPECT_EQ(status, kExitErrorStop);
        for (const std::string& line : c.lines) EXPECT_TRUE(test::has_line(screen, line)) << line << "\n" << run.console.output();
    }
}

TEST(ReflectionMerge, WilsonFitRunLogAndPeakHeights) {
    // a Wilson distribution of 600 reflections with scale 2 and B 3 (sigma 1 % of F)
    std::vector<std::string> recs;
    std::vector<std::array<int, 3>> hkls;
    for (int h = 0; h <= 6; ++h)
        for (int k = -7; k <= 7; ++k)
            for (int l = -7; l <= 7; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                hkls.push_back({h, k, l});
            }
    MergeRun run({});
    crystal(kP1, 1, 8, 9, 10);
    for (const auto& t : hkls) {
        const Vec3f hkl = {static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2])};
        float stl = 0, s2 = 0;
        HKLSTL(hkl, stl, s2);
        // the mean intensity of the cell contents, observed on scale 1/2 with B = 3
        const float c = 2.31f * std::exp(-20.8439f * s2) + 1.02f * std::exp(-10.2075f * s2) +
                        1.5886f * std::exp(-0.5687f * s2) + 0.865f * std::exp(-51.6512f * s2) + 0.2156f;
        const float hy = 0.493002f * std::exp(-10.5109f * s2) + 0.322912f * std::exp(-26.1257f * s2) +
                         0.140191f * std::exp(-3.14236f * s2) + 0.04081f * std::exp(-57.7997f * s2) + 0.003038f;
        const float f = std::sqrt(40.0f * (c * c + hy * hy)) * std::exp(-3.0f * s2) / 2.0f;
        recs.push_back(fref(t[0], t[1], t[2], "", std::to_string(static_cast<int>(f * 100.0f)),
                            std::to_string(static_cast<int>(f + 1.0f))));
    }
    std::vector<std::string> file = {"FREF ABC"};
    file.insert(file.end(), recs.begin(), recs.end());
    file.push_back("E");
    test::write_file("fref", lines(file));
    XDATX.KEYT = 2;  // a model with displacement values was read before: the dummy set-up ignores it
    MERBIN();
    EXPECT_EQ(XDATX.KEYT, 2);
    EXPECT_NEAR(XDATX.SCALE, 2.0f, 0.05f);
    EXPECT_NEAR(XDATX.BOV, 3.0f, 0.1f);
    EXPECT_EQ(XDATX.SCAMER, XDATX.SCALE);
    EXPECT_EQ(XDATX.BOVMER, XDATX.BOV);
    EXPECT_EQ(XDATX.BP, 2.0f);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KEYWIL), 0);
    // the three merge entries of the run log, and the expected peak heights around the Wilson B
    const auto log = test::read_lines("qmlog");
    EXPECT_TRUE(test::has_text(log, "NREF " + edit_I(XDATX.NREFL, 6)));
    EXPECT_TRUE(test::has_text(log, " MERBSC"));
    EXPECT_NEAR(RECYXX.BFAC(3), XDATX.BOV, 1e-6);
    EXPECT_GT(RECYXX.PHFAC(1, 3), 0.0f);
    EXPECT_TRUE(test::has_text(test::aux_listing(), " WRPEAK: expected atomic peak heights"));
}

}  // namespace
}  // namespace tormex::reflection_merge_test
