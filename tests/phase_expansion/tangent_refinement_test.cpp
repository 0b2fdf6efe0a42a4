// The tangent refinement: the output transforms of one reflection (weight, the enantiomorph
// output, the marks), and whole runs on small tables: BINDIF read back through the item-file
// reader and record by record, the origin moved back with the crystal data restored bit for bit,
// the final table, the counts and the report of the average E**2.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/file_fixtures.hpp"
#include "gelmor_fixtures.hpp"
#include "calculation/coefficient_file.hpp"
#include "calculation/difference_pass_fixtures.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "kernel/shared_records.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/origin_fixation.hpp"
#include "phase_expansion/phase_difference.hpp"
#include "phase_expansion/tangent_cycle.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/tangent_refinement.hpp"
#include "run_fixture.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::tangent_refinement_test {
namespace {

using test::count_of;
using test::has_run;
using test::unit_records;

TEST(TangentOutput, WeightEnantiomorphOutputAndMarks) {
    EXPECT_FLOAT_EQ(output_weight(100, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(output_weight(-100, 2.0f), 0.5f);
    EXPECT_FLOAT_EQ(output_weight(300, 2.0f), 1.0f);
    // E 0: weight 0, not a division by zero.
    EXPECT_EQ(output_weight(0, 0.0f), 0.0f);

    struct Transform {
        float E, P, E_out, P_out;
    };
    const Transform transforms[] = {{2.0f, 90.0f, 4.0f, 89.9955f}, {2.0f, 45.0f, 3.1623f, 63.4322f}, {2.0f, 0.0f, 2.0f, 0.0f}};
    for (const Transform& t : transforms) {
        float E = t.E, P = t.P;
        enantiomorph_output(E, P);
        EXPECT_NEAR(E, t.E_out, 2e-4) << t.P;
        EXPECT_NEAR(P, t.P_out, 2e-3) << t.P;
    }
    float E = 2.0f, P = 90.0f;
    enantiomorph_output(E, P);
    EXPECT_EQ(static_cast<int>(P), 89);  // printed as 89

    struct Mark {
        float WS;
        int32_t word5, IPS, IP1, LET;
    };
    const Mark marks[] = {{0.95f, 180, 300, 10, 1}, {0.95f, 180, 90, 0, 2}, {0.5f, 180, 130, 10, 4},
                          {0.89f, 180, 10, 10, 3},  {0.5f, -20, 300, 10, 5}, {0.95f, 180, 359, 0, 1}};
    for (const Mark& m : marks) EXPECT_EQ(final_mark(m.WS, m.word5, m.IPS, m.IP1), m.LET) << m.IPS << " " << m.IP1;
}

// A record as the cycles leave it for the last pass (no triplet, so the closing pass keeps its
// E, weight and phase) and its BINDOP item.
struct FinalRow {
    int32_t h, k, l;
    int32_t word2, phase, word7;
    float P1, W1, IREST;
};

// The items of an unformatted item file, record by record, as written (framing checked).
std::vector<std::vector<float>> item_records(const std::string& path) {
    const std::string bytes = test::file_bytes(path);
    std::vector<std::vector<float>> v;
    for (std::size_t at = 0; at + 248 <= bytes.size(); at += 248) {
        int32_t head = 0, tail = 0;
        std::memcpy(&head, bytes.data() + at, 4);
        std::memcpy(&tail, bytes.data() + at + 244, 4);
        EXPECT_EQ(head, 240);
        EXPECT_EQ(tail, 240);
        std::vector<float> r(60);
        std::memcpy(r.data(), bytes.data() + at + 4, 240);
        v.push_back(r);
    }
    EXPECT_EQ(bytes.size() % 248, 0u);
    return v;
}

struct RefinementTest : ::testing::Test {
    test::TempWorkDir dir;
    void SetUp() override {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        WR24();
        test::load_gelmor_p21();
        test::set_primitive_box(4, 4, 4);
        test::set_tangent_run_values();
        DIFTA.NC = 1;
    }
    // The table, an empty working list and the BINDOP items of every row.
    void load(const std::vector<FinalRow>& rows) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        std::vector<test::WorkingRecord> table;
        std::vector<FArray<float, 9>> bindop;
        for (const FinalRow& r : rows) {
            table.push_back({r.h, r.k, r.l, r.word2, r.phase, 0, 0, 0, r.word7});
            bindop.push_back({static_cast<float>(r.h), static_cast<float>(r.k), static_cast<float>(r.l),
                              static_cast<float>(r.word7) / 100.0f, 3.0f, r.P1, r.W1, 1.0f, r.IREST});
        }
        test::load_working_table(table);
        DIFTA.NGN = static_cast<int32_t>(rows.size());
        test::write_bindop(bindop);
        test::gelmor_run().input_counts.bindua_items = static_cast<int32_t>(rows.size());
        test::gelmor_run().input_counts.centric = 1;
    }
    // BINDIF read back through the item-file reader.
    static std::vector<std::vector<float>> result_items() {
        FILCLO(15, Disposition::Keep);
        std::vector<std::vector<float>> items;
        FArray<float, 4> item;
        FArray<float, 60> buf;
        int32_t end = 0;
        BINIFF(1, 15, "BINDIF", item, 4, buf, end);
        for (;;) {
            BINIFF(0, 15, "BINDIF", item, 4, buf, end);
            if (end < 0) break;
            items.push_back({item(1), item(2), item(3), item(4)});
        }
        return items;
    }
};

TEST_F(RefinementTest, ResultFileOnTheInputOriginWithFinalTableAndReport) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::gelmor_run().settings.extended_print = true;
    load({
        {1, 0, 0, 180, 280, 200, 270.0f, 0.5f, 180.0f},  // weight 0.9, shift 10: ". "
        {0, 1, 0, 100, 90, 200, 0.0f, 0.3f, 180.0f},     // weight 0.5, shift 90: "*R"
        {0, 0, 1, 100, 300, 200, 10.0f, 0.2f, -20.0f},   // negative restriction word: "C " over "R"
        {1, 1, 0, 0, 50, 0, 50.0f, 0.4f, 180.0f},        // E gone to 0: weight 0, "R "
    });
    test::gelmor_run().input_counts.bindua_items = 6;  // two items the input did not keep
    DIFTA.E2AGE_mean = 1.0f;
    DIFTA.E2AG_mean(1) = 1.5f;
    DIFTA.E2ALE = 4.0f;
    // The input moved the origin to (1/4, 0, 0).
    GelmorRun& run = test::gelmor_run();
    const FArray<float, 3, 24> unshifted = run.crystal.TSYMM;
    DIFTA.TO = {0.25f, 0.0f, 0.0f};
    DIFTA.KORIS = 1;
    shift_operators_to(run.crystal, run.SAVED_TSYMM, DIFTA.TO, run.settings.treat_as_p1);
    ASSERT_NE(std::memcmp(&run.crystal.TSYMM, &unshifted, sizeof unshifted), 0);

    QMTAN(run.settings, run.DIFTA, run.clamps, run.crystal, run.SAVED_TSYMM, run.input_counts);

    EXPECT_EQ(DIFTA.NC, 2);
    EXPECT_EQ(DIFTA.KORIS, 2);
    EXPECT_FLOAT_EQ(DIFTA.TO(1), -0.25f);
    EXPECT_EQ(std::memcmp(&run.crystal.TSYMM, &unshifted, sizeof unshifted), 0);
    EXPECT_FALSE(test::file_exists("bindop"));
    // Phases back on the input origin: 280 - 270 = 10 for h = 1, unchanged for h = 0.
    const std::vector<std::vector<float>> want = {
        {40000.0f, 2.0f, 10.0f, 0.9f}, {200.0f, 2.0f, 90.0f, 0.5f}, {1.0f, 2.0f, 300.0f, 0.5f}, {40200.0f, 0.0f, 140.0f, 0.0f}};
    const auto got = result_items();
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(got[i][j], want[i][j], 1e-5) << i << " " << j;

    WR24();
    const auto lis1 = unit_records(unit::kLis1);
    const auto lis2 = unit_records(unit::kLis2);
    EXPECT_TRUE(has_run(lis1, {"", " Tangent refinement:", ""}));
    EXPECT_TRUE(has_run(lis2, {"  *  =  refl. with total phase shift of 90 degrees or more",
                               "  R  =  refl. with WS.lt.0.9 (unreliable)",
                               "   H  K  L  EL   PL   WL    H  K  L  EL   PL   WL    H  K  L  EL   PL   WL  "
                               "  H  K  L  EL   PL   WL    H  K  L  EL   PL   WL",
                               "",
                               "   1  0  0 2.00  10. 0.90   0  1  0 2.00  90*R0.50   0  0  1 2.00 300C 0.50"
                               "   1  1  0 0.00 140R 0.00"}));
    EXPECT_EQ(count_of(lis2, " Number of reflections output to  file BINDIF:     4"), 1);
    // Deviations from the axis: 10, 90, 60 and 40.
    EXPECT_TRUE(has_run(lis2, {"", " Average deviation from 0 degrees (or 180 degrees)",
                               " for phases used in GELMOR  50 degrees"}));
    EXPECT_EQ(count_of(lis2, " Number of reflections skipped by GELMOR:          2"), 1);
    EXPECT_TRUE(has_run(lis1, {" ----- Origin shifted back ----", ""}));
    EXPECT_TRUE(has_run(lis2, {" ----- Origin shifted back ----", ""}));
    // E**2: a priori 1.0, before the cycle 1.5, after it (4 + 4 + 4 + 0 + 4) / 4 = 4.0.
    EXPECT_TRUE(has_run(lis1, {" Values for average E**2", " a priori expectation values      1.000",
                               " calculated before cycle    1              1.500",
                               " calculated after  cycle    1              4.000"}));
    EXPECT_TRUE(has_run(lis2, {" Values for average E**2 for    4 general refl. and   0 special refl.:",
                               " a priori expectation values     1.000                   0.000",
                               " calculated before cycle    1              1.500                   0.000"}));
    EXPECT_TRUE(has_run(lis2, {" calculated after  cycle    1              4.000",
                               " calculated after  cycle    1              4.000                   0.000"}));
}

// The next program of the chain merges BINDIF with BINDUA by reflection code, item by item: the
// reflections of the table get their refined E, phase and weight; one that the input did not
// keep (no BINDIF item) is counted as skipped and gets its unrefined coefficient.
TEST_F(RefinementTest, ChainMergesTheResultFileWithTheDifferenceData) {
    const std::vector<FinalRow> rows = {{1, 0, 0, 180, 280, 200, 270.0f, 0.5f, 180.0f},
                                        {0, 1, 0, 150, 90, 200, 0.0f, 0.3f, 180.0f},
                                        {0, 0, 1, 170, 300, 200, 10.0f, 0.2f, 180.0f}};
    load(rows);
    GelmorRun& run = test::gelmor_run();
    QMTAN(run.settings, run.DIFTA, run.clamps, run.crystal, run.SAVED_TSYMM, run.input_counts);
    const auto refined_items = result_items();
    ASSERT_EQ(refined_items.size(), 3u);

    // The item lengths the calculation chain's set-up gives its readers.
    BUFBUF.NITDUA = 7;
    BUFBUF.NITDIF = 4;
    BUFBUF.NITFFT = 5;
    XDATX.STLMAX = 0.6f;
    const std::vector<float> codes = {packed_code(1, 0, 0), packed_code(2, 0, 0), packed_code(0, 1, 0),
                                      packed_code(0, 0, 1)};
    test::write_bindua(codes);
    // Every reflection is taken (none handed back), refined or not.
    EXPECT_EQ(test::merge_pass(codes), std::vector<int32_t>(codes.size(), 2));
    EXPECT_EQ(difft_state.NNNN(2), 1);  // (2,0,0): no refined item

    std::vector<std::vector<float>> coefficients;
    for (const std::vector<float>& r : item_records("binfft"))
        for (std::size_t at = 0; at + 5 <= 60 && r[at] > kItemEndThreshold; at += 5)
            coefficients.push_back({r.begin() + static_cast<long>(at), r.begin() + static_cast<long>(at) + 5});
    ASSERT_EQ(coefficients.size(), 4u);
    const std::size_t refined_at[] = {0, 2, 3};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::vector<float>& item = refined_items[i];
        const Coefficient c = refined_coefficient(4.0f, 0.0f, 3.0f, item[1], item[3], item[2]);
        const std::vector<float>& got = coefficients[refined_at[i]];
        EXPECT_EQ(packed_code(got[0], got[1], got[2]), item[0]) << i;
        EXPECT_FLOAT_EQ(got[3], c.EF) << i;
        EXPECT_FLOAT_EQ(got[4], c.PHAMP) << i;
    }
    // In BINDUA order, the skipped reflection in its place.
    const float h_of[] = {1.0f, 2.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(coefficients[i][0], h_of[i]) << i;
}

// Six equal atoms in P1 and every reflection of a half box: E and the true phase.
struct ModelReflection {
    int32_t h, k, l;
    float E;
    int32_t phase;
};
std::vector<ModelReflection> six_atom_reflections(int32_t box) {
    const double atoms[6][3] = {{0.11, 0.23, 0.37}, {0.42, 0.71, 0.09}, {0.83, 0.15, 0.62},
                                {0.27, 0.88, 0.51}, {0.64, 0.36, 0.94}, {0.05, 0.57, 0.78}};
    const double two_pi = 8.0 * std::atan(1.0);
    std::vector<ModelReflection> v;
    for (int32_t h = 0; h <= box; ++h)
        for (int32_t k = -box; k <= box; ++k)
            for (int32_t l = -box; l <= box; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                double a = 0.0, b = 0.0;
                for (const auto& x : atoms) {
                    const double t = two_pi * (h * x[0] + k * x[1] + l * x[2]);
                    a += std::cos(t);
                    b += std::sin(t);
                }
                int32_t phase = static_cast<int32_t>(std::lround(std::atan2(b, a) * 360.0 / two_pi));
                if (phase < 0) phase += 360;
                v.push_back({h, k, l, static_cast<float>(std::sqrt((a * a + b * b) / 6.0)), phase});
            }
    return v;
}

// The tangent refinement does what it is for: the strong reflections start with their true
// phases and a high weight, all others with phases 90 to 180 degrees wrong and almost no weight;
// after three cycles the phases of the others (E of at least 1) lie near the true ones.
TEST(TangentRefinementRun, TripletsOfAKnownStructureCorrectWrongPhases) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    test::TempWorkDir dir;
    WR24();
    test::load_gelmor_p1();
    test::set_primitive_box(3, 3, 3);
    const std::vector<ModelReflection> model = six_atom_reflections(3);
    std::vector<test::InputReflection> input;
    auto wrong = [](const ModelReflection& m) {
        return (m.phase + 90 + (7 * (53 * m.h + 29 * m.k + 17 * m.l + 1000)) % 91) % 360;
    };
    for (const ModelReflection& m : model) {
        test::InputReflection r;
        r.h = m.h;
        r.k = m.k;
        r.l = m.l;
        r.E1 = r.E2 = m.E;
        const bool strong = m.E >= 1.3f;
        r.P1 = strong ? m.phase : wrong(m);
        r.W1 = strong ? 0.9f : 0.05f;
        input.push_back(r);
    }
    test::load_input_table(input);
    test::gelmor_run().settings.E000R = 1.0f;
    GelmorRun& run = test::gelmor_run();
    QMOP(run.settings, run.crystal, run.DIFTA, run.clamps);
    ASSERT_EQ(DIFTA.IDC, 0);
    DIFTA.NC = 3;
    for (int i = 2; i <= 5; ++i) DIFTA.ESTART(i) = 1.2f;
    QMTAN(run.settings, run.DIFTA, run.clamps, run.crystal, run.SAVED_TSYMM, run.input_counts);
    FILCLO(15, Disposition::Keep);

    FArray<float, 4> item;
    FArray<float, 60> buf;
    int32_t end = 0;
    BINIFF(1, 15, "BINDIF", item, 4, buf, end);
    double before = 0.0, after = 0.0;
    int counted = 0;
    for (const ModelReflection& m : model) {
        BINIFF(0, 15, "BINDIF", item, 4, buf, end);
        ASSERT_GE(end, 0);
        ASSERT_EQ(item(1), packed_code(static_cast<float>(m.h), static_cast<float>(m.k), static_cast<float>(m.l)));
        if (m.E >= 1.3f || m.E < 1.0f) continue;
        int32_t d = 0, a = 0;
        PHDIF(wrong(m), m.phase, d, a);
        before += a;
        PHDIF(static_cast<int32_t>(std::lround(item(3))), m.phase, d, a);
        after += a;
        ++counted;
    }
    ASSERT_GE(counted, 20);
    before /= counted;
    after /= counted;
    EXPECT_GE(before, 90.0);
    EXPECT_LT(after, 40.0) << "mean phase error of " << counted << " reflections, " << before << " at the start";
}

// 15 items fill one record, and the end mark starts the next; the 16th item is followed by the
// end mark as value 5. The second run has five cycles and a kind of ambiguity other than 0, with
// the origin still shifted (by nothing): it reports the average after the symbols too. The third
// is an enantiomorph problem, whose items carry the transformed E and phase.
struct RecordCase {
    int rows;
    int32_t IDC;
    int32_t NC;
    int end_value;
};
struct ResultRecords : RefinementTest, ::testing::WithParamInterface<RecordCase> {};

TEST_P(ResultRecords, ItemsInTableOrderThenTheEndMark) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const RecordCase c = GetParam();
    std::vector<FinalRow> rows;
    for (int n = 0; n < c.rows; ++n) rows.push_back({n % 4 + 1, n / 4, 1, 150, 10 * n, 200, 10.0f * n, 0.5f, 180.0f});
    load(rows);
    DIFTA.IDC = c.IDC;
    DIFTA.NC = c.NC;
    DIFTA.E2AG_mean(7) = 2.5f;
    if (c.IDC == 3) DIFTA.KORIS = 1;
    GelmorRun& run = test::gelmor_run();
    QMTAN(run.settings, run.DIFTA, run.clamps, run.crystal, run.SAVED_TSYMM, run.input_counts);
    FILCLO(15, Disposition::Keep);
    const auto records = item_records("bindif");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][static_cast<std::size_t>(c.end_value - 1)], -67000000.0f);
    for (std::size_t v = static_cast<std::size_t>(c.end_value); v < 60; ++v) EXPECT_EQ(records[1][v], 0.0f);
    // Every item in table order: code, E, phase, weight 0.75 (the old weight, above W1).
    for (int n = 0; n < c.rows; ++n) {
        const std::vector<float>& r = records[static_cast<std::size_t>(n / 15)];
        const std::size_t at = static_cast<std::size_t>(4 * (n % 15));
        EXPECT_EQ(r[at], 40000.0f * static_cast<float>(n % 4 + 1) + 200.0f * static_cast<float>(n / 4) + 1.0f) << n;
        // The enantiomorph problem writes E and phase with the sine part doubled.
        float E = 2.0f, P = 10.0f * static_cast<float>(n);
        if (c.IDC == 1) enantiomorph_output(E, P);
        EXPECT_FLOAT_EQ(r[at + 1], E) << n;
        EXPECT_FLOAT_EQ(r[at + 2], P) << n;
        EXPECT_FLOAT_EQ(r[at + 3], 0.75f) << n;
    }
    EXPECT_EQ(DIFTA.NC, c.NC + 1);
    EXPECT_FLOAT_EQ(DIFTA.E2AG_mean(7), 2.5f);
    WR24();
    const auto lis1 = unit_records(unit::kLis1);
    EXPECT_EQ(count_of(lis1, " calculated after symbols" + std::string(18, ' ') + "2.500"), c.IDC == 0 ? 0 : 1);
    EXPECT_EQ(count_of(lis1, " IDC 3 with origin shift: no enantiomorph transform of E and phase"), c.IDC == 3 ? 1 : 0);
    // Every input item is in the table: no count of skipped ones. Print mode off: no final table.
    const auto lis2 = unit_records(unit::kLis2);
    for (const std::string& line : lis2) {
        EXPECT_EQ(line.find(" Number of reflections skipped by GELMOR"), std::string::npos);
        EXPECT_EQ(line.find(" The reflections are marked"), std::string::npos);
    }
    EXPECT_EQ(count_of(lis2, " Number of reflections output to  file BINDIF:" + std::string(c.rows == 15 ? "    15" : "    16")), 1);
    const std::string last = " calculated after  cycle" + std::string(c.NC == 1 ? "    1" : "    5");
    EXPECT_EQ(count_of(lis1, last + std::string(14, ' ') + "4.000"), 1);
}

INSTANTIATE_TEST_SUITE_P(TangentRefinement, ResultRecords,
                         ::testing::Values(RecordCase{15, 0, 1, 1}, RecordCase{16, 3, 5, 5}, RecordCase{15, 1, 1, 1}));

}  // namespace
}  // namespace tormex::tangent_refinement_test
