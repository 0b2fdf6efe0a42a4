// The scale and temperature-factor search on a store and a calculated column filled by the test: the entry
// tests, the trial grid, the scale estimates and the choice of the best candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "reader_fixtures.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/scale_search.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::scale_search_test {
namespace {

struct Truth {
    float scale = 1.3f;  // calculated = scale x observed
    float bp = 2.5f;
    float br = 3.0f;
    float pass_bp = 2.7f;  // the Bp with which the pass computed the known part
};

// P1 data of 4 gallium atoms (the known part) among 40 carbon and 8 oxygen atoms: the store of
// every reflection up to sin(theta)/lambda 0.45, and the calculated column that a pass over the
// store leaves, with the known part's amplitude and phase (the last drop_items entries missing).
// Amplitudes and phases follow the Wilson distributions, from a fixed seed.
CalculatedColumn make_data(const Truth& t, int drop_items = 0) {
    test::set_group({"x,y,z"}, 1, 1);
    test::set_cell(9, 10, 11, 90, 90, 90);
    CRYSA.NTYPE = 3;
    CRYSA.IZTYPE(1) = 31;
    CRYSA.IZTYPE(2) = 6;
    CRYSA.IZTYPE(3) = 8;
    CRYSA.CELALL(1) = 4;
    CRYSA.CELALL(2) = 40;
    CRYSA.CELALL(3) = 8;
    static constexpr FArray<float, 9> ga = {15.2354f, 3.0669f, 6.7006f, 0.2412f, 4.3591f,
                                            10.7805f, 2.9623f, 61.4135f, 1.7189f};
    for (int k = 1; k <= 13; ++k) FCALX.SFAC(k, 1) = 0.0f;
    for (int k = 1; k <= 9; ++k) FCALX.SFAC(k, 1) = ga(k);
    test::carbon_coefficients(2);
    test::oxygen_coefficients(3);
    for (int j = 1; j <= 10; ++j) FCALCA.CELPAR(j) = 0.0f;
    FCALCA.CELPAR(1) = 4;
    XDATX.STLMAX = 0.45f;
    fill_grid_tables(grid_points_for(0.45f));
    XDATX.PSQ = FCALX.SUMF2P(2) / FCALX.SUMF2(2);
    XDATX.NAT = 4;

    std::map<float, Vec3f> refl;
    for (int h = -5; h <= 5; ++h)
        for (int k = -5; k <= 5; ++k)
            for (int l = -5; l <= 5; ++l) {
                const Vec3f hkl = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
                float stl = 0, stl2 = 0;
                HKLSTL(hkl, stl, stl2);
                if (stl <= 0.0f || stl > 0.45f) continue;
                float code = 0;
                HKLEXS(true, hkl, code);
                Vec3f rep;
                HKLC1U(code, rep);
                refl[code] = rep;
            }
    std::mt19937 rng(12345);
    std::normal_distribution<float> gauss(0.0f, std::sqrt(0.5f));
    std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
    std::vector<CalculatedValue> known;
    int n = 0;
    for (const auto& [code, hkl] : refl) {
        float stl = 0, s2 = 0;
        HKLSTL(hkl, stl, s2);
        const int iss = static_cast<int>(400.0f * stl + 1.5f);
        const float sp = std::sqrt(FCALX.SUMF2P(iss));
        const float sr = std::sqrt(FCALX.SUMF2(iss) - FCALX.SUMF2P(iss));
        const float pa = gauss(rng), pb = gauss(rng), ra = gauss(rng), rb = gauss(rng);
        const float fp0 = sp * std::sqrt(pa * pa + pb * pb);
        const float phi = std::atan2(pb, pa);
        const float xa = fp0 * std::exp(-t.bp * s2) * std::cos(phi) + sr * ra * std::exp(-t.br * s2);
        const float xb = fp0 * std::exp(-t.bp * s2) * std::sin(phi) + sr * rb * std::exp(-t.br * s2);
        const float fobs = std::sqrt(xa * xa + xb * xb) / t.scale;
        ++n;
        put_stored_reflection(n, code, std::fmax(fobs, 0.01f), 0.05f * fobs + 0.2f);
        if (n > static_cast<int>(refl.size()) - drop_items) continue;
        known.push_back({fp0 * std::exp(-t.pass_bp * s2), phi * 57.29578f + (phi < 0 ? 360.0f : 0.0f)});
    }
    close_reflection_store(n);
    CalculatedColumn fc_column;
    fc_column.start();
    for (const CalculatedValue& c : known) fc_column.append(c.FP, c.PHIP);
    XDATX.NREFL = n;
    XDATX.SCAMER = 1.25f;
    XDATX.BOVMER = 2.7f;
    XDATX.BOV = 2.0f;
    XDATX.SCALE = 1.25f;
    XDATX.BP = t.pass_bp;
    XDATX.BR = t.pass_bp;
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    return fc_column;
}

TEST(ScaleSearch, FindsScaleAndTemperatureFactorsOfTheData) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    const Truth truth;
    const CalculatedColumn fc_column = make_data(truth);
    ASSERT_GT(XDATX.PSQ, 0.6f);
    ScastaWork w;
    scale_search(fc_column, w);
    EXPECT_GT(w.IREF, 50);
    EXPECT_EQ(XDATX.BOV, 2.7f);
    EXPECT_EQ(DIFDIF.BPINP, truth.pass_bp);
    // the chosen candidate lies near the scale and the temperature factors the data were made with
    EXPECT_NEAR(XDATX.SCALE, truth.scale, 0.1f * truth.scale);
    EXPECT_NEAR(XDATX.BP, truth.bp, 0.6f);
    EXPECT_NEAR(XDATX.BR, truth.br, 0.8f);
    // the first candidate of the table is the one handed over, with the lowest figure of merit
    EXPECT_LE(w.FOMMN1, w.FOMMN2);
    EXPECT_LE(w.FOMMN2, w.FOMMN3);
    EXPECT_EQ(XDATX.SCALE, w.SCMIN1);

    const auto aux = test::aux_listing();
    EXPECT_TRUE(test::has_text(aux, " New refinement of SCALE, Bp and Br:"));
    EXPECT_TRUE(test::has_line(aux, "  Bp     Br      scale     Ra       DaRa     Rb       DbRb     FOM3"));
    EXPECT_EQ(test::count_text(aux, " FOM1-------------------"), 1);
    EXPECT_EQ(test::count_text(aux, " FOM2-------------------"), 1);
    EXPECT_EQ(test::count_text(aux, " FOM3 "), 3);  // the three best
    EXPECT_TRUE(test::has_line(aux, " Best solutions:"));
    EXPECT_TRUE(test::has_line(aux, " We selected the first solution for further calculations!"));
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " New values are:"));
    FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    const auto log = test::read_lines("qmlog");
    const std::string entry = "SCALE " + edit_F(XDATX.SCALE, 14, 7) + " BP " + edit_F(XDATX.BP, 11, 5) + " BR " +
                              edit_F(XDATX.BR, 10, 5);
    EXPECT_TRUE(test::has_text(log, entry));
}

struct GridCase {
    float b0;
    int iexs;
    Vec3f trials;  // overall trial B of IEX = 1..3 (the first unused when IEXS = 2)
};

TEST(ScaleSearch, TrialGridOfOverallB) {
    const GridCase cases[] = {
        {0.1f, 2, {0.0f, 0.1f, 0.3f}},
        {0.3f, 1, {0.2f, 0.3f, 0.5f}},
        {1.0f, 1, {0.8f, 1.0f, 1.2f}},
        {3.0f, 1, {2.7f, 3.0f, 3.3f}},
    };
    for (const GridCase& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::compound_abc();
        const CalculatedColumn fc_column = make_data(Truth{});
        XDATX.BOVMER = c.b0;
        ScastaWork w;
        scale_search(fc_column, w);
        EXPECT_EQ(w.IEXS, c.iexs) << c.b0;
        for (int iex = c.iexs; iex <= 3; ++iex) {
            EXPECT_NEAR(c.b0 + w.FBEX(iex), c.trials(iex), 1e-6) << c.b0 << " trial " << iex;
        }
        // the trial scales run from 0.8 to 1.2 times the merge scale
        EXPECT_FLOAT_EQ(w.SCERR(1), 0.8f * 1.25f);
        EXPECT_FLOAT_EQ(w.SCERR(11), 1.25f);
        EXPECT_FLOAT_EQ(w.SCERR(21), 1.2f * 1.25f);
        // 18 or 27 trials with two estimates each, and the current model
        EXPECT_EQ(w.IAVE, 2 * 9 * (4 - c.iexs) + 1) << c.b0;
        FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    }
}

TEST(ScaleSearch, SplitOfTheOverallBKeepsTheWeightedMean) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    const CalculatedColumn fc_column = make_data(Truth{});
    XDATX.BOVMER = 2.0f;
    for (float psq : {0.6f, 0.5f}) {
        XDATX.PSQ = psq;
        ScastaWork w;
        scale_search(fc_column, w);
        // overall trial 2 is B0 itself; step IB = 1 moves by 0.05 * (1 - 5) * 2.0 = -0.4
        if (psq > 0.5f) {
            EXPECT_NEAR(w.BRVAR(1, 2), -0.4f, 1e-6);
            EXPECT_NEAR(2.0f + w.BPVAR(1, 2), 2.26667f, 1e-5);
        } else {
            EXPECT_NEAR(w.BPVAR(1, 2), -0.4f, 1e-6);
            EXPECT_NEAR(w.BRVAR(1, 2), 0.4f, 1e-6);
        }
        for (int ib = 1; ib <= 9; ++ib) {
            for (int iex = w.IEXS; iex <= 3; ++iex) {
                EXPECT_NEAR(psq * w.BPVAR(ib, iex) + (1.0f - psq) * w.BRVAR(ib, iex), 0.0f, 1e-6);
            }
        }
        EXPECT_EQ(w.BPVAR(5, 2), 0.0f);
        EXPECT_EQ(w.BRVAR(5, 2), 0.0f);
    }
}

// What one search leaves behind: the model's values, its table of candidates (from the heading on:
// the first lines of a listing show where the process began) and the lines of the main listing.
struct SearchOutcome {
    XdatxRecord xdatx;
    std::vector<std::string> aux;
    std::vector<std::string> lis;
};

std::vector<std::string> lines_after(std::vector<std::string> lines, std::size_t first) {
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())));
    return lines;
}

std::vector<std::string> lines_from(std::vector<std::string> lines, std::string_view text) {
    const auto at = std::find_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; });
    lines.erase(lines.begin(), at);
    return lines;
}

struct SearchInput {
    Truth truth;
    float bovmer;
};

SearchOutcome search_once(const SearchInput& in) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    const CalculatedColumn fc_column = make_data(in.truth);
    XDATX.BOVMER = in.bovmer;
    const std::size_t aux0 = test::aux_listing().size();
    const std::size_t lis0 = test::main_listing().size();
    SCASTA(fc_column);
    SearchOutcome out{XDATX, lines_from(lines_after(test::aux_listing(), aux0), " New refinement of SCALE"),
                      lines_after(test::main_listing(), lis0)};
    FILCLO(SYSTA.IFILE(unit::kSlot1), Disposition::Keep);
    return out;
}

void expect_same_outcome(const SearchOutcome& got, const SearchOutcome& fresh, const char* what) {
    EXPECT_EQ(std::memcmp(&got.xdatx, &fresh.xdatx, sizeof(XdatxRecord)), 0) << what;
    EXPECT_EQ(got.aux, fresh.aux) << what;
    EXPECT_EQ(got.lis, fresh.lis) << what;
}

// Nothing of one search reaches the next: a search that follows another one with other data (other
// scale and B values, another trial grid) in the same process gives what it gives in a fresh one.
TEST(ScaleSearch, ASecondSearchInOneProcessGivesWhatAFreshProcessGives) {
    const SearchInput a{Truth{}, 0.1f};                     // the first overall trial left out
    const SearchInput b{Truth{1.1f, 2.0f, 3.6f, 2.2f}, 2.7f};  // all three overall trials
    reset_process_state();
    const SearchOutcome fresh_a = search_once(a);
    reset_process_state();
    const SearchOutcome fresh_b = search_once(b);
    ASSERT_TRUE(test::has_text(fresh_a.aux, " Best solutions:"));
    ASSERT_GT(fresh_a.aux.size(), 40u);
    ASSERT_TRUE(test::has_text(fresh_b.aux, " Best solutions:"));
    ASSERT_NE(fresh_a.xdatx.SCALE, fresh_b.xdatx.SCALE);
    ASSERT_NE(fresh_a.aux, fresh_b.aux);

    reset_process_state();
    search_once(a);
    expect_same_outcome(search_once(b), fresh_b, "b after a");
    reset_process_state();
    search_once(b);
    expect_same_outcome(search_once(a), fresh_a, "a after b");
    expect_same_outcome(search_once(a), fresh_a, "a after a");
}

TEST(ScaleSearch, EntryTestsLeaveEverythingAsItWas) {
    struct Case {
        int code;
        float psq;
        int nat;
        bool lines;
    };
    const Case cases[] = {{4, 0.7f, 4, false}, {0, 0.29f, 1, true}, {0, 0.5f, 5, true}, {0, 0.9f, 0, true}};
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        test::compound_abc();
        const CalculatedColumn fc_column = make_data(Truth{});
        SYSTA.kstat(StatusWord::KEYWIL) = c.code;
        XDATX.PSQ = c.psq;
        XDATX.NAT = c.nat;
        const XdatxRecord before = XDATX;
        SCASTA(fc_column);
        EXPECT_EQ(std::memcmp(&before, &XDATX, sizeof(XdatxRecord)), 0) << c.psq << " " << c.nat;
        const auto aux = test::aux_listing();
        EXPECT_EQ(test::has_text(aux, " TEMP: p**2 and FPKEY2 are "), c.lines) << c.psq << " " << c.nat;
    }
    EXPECT_TRUE(test::has_line(test::aux_listing(), " TEMP: p**2 and FPKEY2 are  0.90 and  0.00"));
}

TEST(ScaleSearch, ARatingOfTheMeanExpectedESquared) {
    EXPECT_FLOAT_EQ(expected_e2_rating(1.05f), 0.0f);
    EXPECT_FLOAT_EQ(expected_e2_rating(1.0f), 0.0f);
    EXPECT_FLOAT_EQ(expected_e2_rating(1.1f), 0.0f);
    EXPECT_NEAR(expected_e2_rating(0.9f), 0.2f, 1e-6);
    EXPECT_NEAR(expected_e2_rating(1.3f), 0.2f, 1e-6);
}

TEST(ScaleSearch, ACalculatedColumnEndingBeforeTheStoreEndsTheRun) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    const CalculatedColumn fc_column = make_data(Truth{}, 3);
    EXPECT_EQ(test::run_step([&] { SCASTA(fc_column); }), kExitErrorStop);
    EXPECT_TRUE(test::has_line(console.lines(), " ERROR : BINFC cut-off ?"));
    EXPECT_TRUE(test::has_text(console.lines(), "MODULE SCASTA"));
}

}  // namespace
}  // namespace tormex::scale_search_test
