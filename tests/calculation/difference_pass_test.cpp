// The difference-structure pass over a small store: items of left-out reflections, the impossible
// phase restriction, the option-2 merge with the items of the phase expansion, and the limits of
// the pass statistics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "calculation/difference_data.hpp"
#include "calculation/difference_pass.hpp"
#include "calculation/qmmain.hpp"
#include "calculation/difference_pass_fixtures.hpp"
#include "calculation/fourier_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/file_fixtures.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/statistics.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"
#include "test_support.hpp"

namespace tormex::difference_pass_test {
namespace {

struct Item {
    float h, k, l, amplitude, phase;
};

// The items of binfft up to its end value.
std::vector<Item> binfft_items() {
    std::ifstream in("binfft", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<Item> items;
    for (std::size_t pos = 0; pos + 248 <= bytes.size(); pos += 248) {
        float v[60];
        std::memcpy(v, bytes.data() + pos + 4, sizeof v);
        for (int i = 0; i < 12; ++i) {
            if (v[5 * i] <= BinfftLayout::kEndThreshold) return items;
            items.push_back({v[5 * i], v[5 * i + 1], v[5 * i + 2], v[5 * i + 3], v[5 * i + 4]});
        }
    }
    ADD_FAILURE() << "binfft has no end value";
    return items;
}

// The records of a file, or of the main listing (unit 7, a scratch unit in this process) for
// "lis1", trailing blanks dropped.
std::vector<std::string> records(const std::string& file) {
    if (file == "lis1" && Units::instance().connected(unit::kLis1)) return test::unit_records(unit::kLis1);
    return test::file_records(file);
}

bool has_line(const std::string& file, const std::string& line) {
    for (const std::string& l : records(file)) {
        if (l == line) return true;
    }
    return false;
}

bool mentions(const std::string& file, const std::string& text) {
    for (const std::string& l : records(file)) {
        if (l.find(text) != std::string::npos) return true;
    }
    return false;
}

// A cubic cell of 10 A, one atom type, tables flat over the whole range, scale 1, the known part
// half the scattering, data to 0.6 (no sharpening).
class DifferencePass : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        BUFBUF.NITFC = 2;
        BUFBUF.NITDUA = 7;
        BUFBUF.NITDIF = 4;
        BUFBUF.NITFFT = 5;
        test::set_cell(10, 10, 10, 90, 90, 90);
        test::set_group({"x,y,z"}, 2, 1);
        for (int is = 1; is <= 500; ++is) {
            FCALX.SUMF2(is) = 100.0f;
            FCALX.SUMF2P(is) = 50.0f;
        }
        XDATX.SCALE = 1.0f;
        XDATX.KEYT = 3;
        XDATX.PSQ = 0.5f;
        XDATX.STLMAX = 0.6f;
        road_state.clear();
        XDATX.NREFL = 100;
    }

    // The store: reflections with FOBS 10 and SIG 1, closed with their count.
    void store(const std::vector<std::vector<float>>& hkl) {
        int n = 0;
        for (const auto& r : hkl) {
            ++n;
            put_stored_reflection(n, packed_code(r[0], r[1], r[2]), 10.0f, 1.0f);
        }
        close_reflection_store(n);
    }

    // The structure factors of the pass, one (FP, PHIP) per stored reflection, in the run's
    // calculated column; the same items in a BINFC as an earlier run of option 1 would have left it (the
    // pass of option 3 reads the column, and the file is gone after it).
    void structure_factors(const std::vector<std::vector<float>>& fp) {
        run.fc_column.start();
        for (const auto& f : fp) run.fc_column.append(f[0], f[1]);
        ItemFileWriter binfc;
        binfc.open(SYSTA.IFILE(unit::kBinfc), "BINFC", 2);
        for (const auto& f : fp) binfc.put(FArray<float, 2>{f[0], f[1]});
        binfc.close();
        FILCLO(SYSTA.IFILE(unit::kBinfc), Disposition::Keep);
    }

    // A Fourier pass with the known part's own amplitudes (option 3, sub-option FCALC).
    void calculated_map_pass() {
        SYSTA.kstat(StatusWord::KEYD) = 3;
        SYSTA.kstat(StatusWord::KEYDS) = 9;
        open_coefficient_pass();
        DICALC(run);
        FILCLO(SYSTA.IFILE(unit::kBinfft), Disposition::Keep);
    }

    test::TempWorkDir dir;
    QmmainRun run;  // the run of the calculation chain whose pass the structure factors stand for
};

// A reflection the structure-factor pass left out (FP below -990) uses up its item but is not
// handed on: the items after it still pair with their own reflections, and the count leaves it out.
TEST_F(DifferencePass, LeftOutReflectionUsesUpItsItemUncounted) {
    std::vector<std::vector<float>> hkl, fp;
    for (int i = 1; i <= 41; ++i) {
        hkl.push_back({static_cast<float>(i % 6), static_cast<float>(i / 6), 1.0f});
        fp.push_back({i == 2 ? -999.0f : 10.0f + i, i % 2 ? 0.0f : 180.0f});
    }
    store(hkl);
    structure_factors(fp);
    calculated_map_pass();
    WR24();
    EXPECT_EQ(DIFDIF.NR, 40);
    EXPECT_EQ(difft_state.NNNN(3), 40);
    EXPECT_FALSE(test::file_exists("binfc"));
    const std::vector<Item> items = binfft_items();
    ASSERT_EQ(items.size(), 40u);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const int i = n == 0 ? 1 : static_cast<int>(n) + 2;  // reflection 2 is missing
        EXPECT_EQ(items[n].h, static_cast<float>(i % 6)) << "item " << n + 1;
        EXPECT_EQ(items[n].k, static_cast<float>(i / 6)) << "item " << n + 1;
        EXPECT_FLOAT_EQ(items[n].amplitude, 10.0f + i) << "item " << n + 1;
        EXPECT_EQ(items[n].phase, i % 2 ? 0.0f : 180.0f) << "item " << n + 1;
    }
    EXPECT_TRUE(mentions("lis1", "    40 reflections accepted (written to binfft file)"));
}

// A reflection whose phase restriction cannot hold in the group stops the pass with the error
// stop and names the reflection.
TEST_F(DifferencePass, ImpossiblePhaseRestrictionStops) {
    test::set_group({"x,y,z", "-x+1/12,-y,z"}, 1, 1);
    store({{1, 0, 0}});
    structure_factors({{5.0f, 0.0f}});
    test::ScriptedConsole con;
    EXPECT_EQ(run_program([this] { calculated_map_pass(); }), 1);
    // the listings of this process go with the stop; the console and the stop file stay
    const std::vector<std::string> console = test::trimmed(con.lines());
    EXPECT_TRUE(test::has_run(console, {" ERROR STOP IN                          MODULE DICALC", " ERROR NUMBER   220"}))
        << con.output();
    EXPECT_TRUE(test::file_exists("qmstop"));
}

// Option 2: the items of the phase expansion (BINDUA: code, E1, E2, Z, P1, P2, W1; BINDIF: code,
// EL, PL, WL) are matched to the reflections by equal codes only. An item that belongs to a later
// reflection waits for it (the reflection is handed back for an unrefined coefficient); a refined
// item missing for a reflection leaves that reflection unrefined with its own E1, E2.
TEST_F(DifferencePass, MergeMatchesEqualCodesAndStepsBack) {
    const float A = packed_code(1, 0, 0), B = packed_code(2, 0, 0), C = packed_code(3, 0, 0), D = packed_code(4, 0, 0);
    test::write_bindua({A, C, D});
    ItemFileWriter bindif;
    bindif.open(SYSTA.IFILE(unit::kBindif), "BINDIF", 4);
    for (float code : {A, D}) bindif.put(FArray<float, 4>{code, 1.5f, 90.0f, 1.0f});
    bindif.close();
    FILCLO(SYSTA.IFILE(unit::kBindif), Disposition::Keep);
    EXPECT_EQ(test::merge_pass({A, B, C, D}), (std::vector<int32_t>{2, 3, 2, 2}));
    EXPECT_EQ(difft_state.NNNN(2), 1);  // C: no refined item
    EXPECT_EQ(difft_state.NNNN(3), 3);
    const std::vector<Item> items = binfft_items();
    ASSERT_EQ(items.size(), 3u);
    const Coefficient refined = refined_coefficient(4.0f, 0.0f, 3.0f, 1.5f, 1.0f, 90.0f);
    CoefficientTerms t;
    t.X = 10.0f;
    t.Y = 4.0f;
    t.s = 1.0f;
    t.p = 0.5f;
    t.E1 = 2.0f;
    t.E2 = 0.5f;
    t.w = mixing_weights(0.5f);
    t.D123 = 0.2f;
    t.X123 = 0.4f;
    const Coefficient unrefined = unrefined_coefficient(CoefficientKind::Mixed, t);
    ASSERT_GE(unrefined.EF, 0.4f);
    EXPECT_EQ(items[0].h, 1.0f);
    EXPECT_FLOAT_EQ(items[0].amplitude, refined.EF);  // sqrt(4^2 + 4.5^2)
    EXPECT_FLOAT_EQ(items[0].phase, refined.PHAMP);
    EXPECT_EQ(items[1].h, 3.0f);
    EXPECT_FLOAT_EQ(items[1].amplitude, unrefined.EF);
    EXPECT_EQ(items[2].h, 4.0f);
    EXPECT_FLOAT_EQ(items[2].amplitude, refined.EF);
    EXPECT_NEAR(refined.EF, std::sqrt(16.0f + 20.25f), 1e-4);
}

// The end of an option-1 pass (normalised data for the phase expansion) with n accepted
// reflections and two below E1MIN: 100 accepted go on with the e100 header, 99 are refused and the
// queue is rewritten for Fourier recycling.
class PhaseExpansionData : public DifferencePass {
protected:
    // weak: reflections with X = Y = 0.5 after the others (E1 0, E1 + Eobs + sig(Eobs) 0.21)
    void end_of_pass_with(int n, const std::vector<std::vector<float>>& weak = {}) {
        SYSTB.CCODE = "TEST12";
        SYSTA.kstat(StatusWord::KEYD) = 1;
        XDATX.BR = 0.0f;
        [n, &weak] {
            BUFBUF.bindua.open(SYSTA.IFILE(unit::kBindua), "BINDUA", 7);
            DIDUAL(-1);
            DIFDIF.NR = 0;
            test::pass_block(n, [](int) { return 0.0f; }, [](int i) { return i % 2; });
            for (const auto& hkl : weak) {
                test::PassValues v;
                v.FOBS = 0.5f;
                v.JCODE = 2;
                v.X = v.Y = 0.5f;
                test::pass_reflection({hkl[0], hkl[1], hkl[2]}, v);
            }
            DIDUAL(1);
        }();
        WR24();
    }
};

TEST_F(PhaseExpansionData, HundredAcceptedGoOnWithTheE100Header) {
    end_of_pass_with(100);
    EXPECT_EQ(didual_state.NR1, 100);
    EXPECT_EQ(DIFDIF.KEYRET, 10);
    EXPECT_NE(SYSTA.key(KeyWord::IDOKA), 17);
    const std::vector<std::string> e100 = test::file_records("e100");
    ASSERT_EQ(e100.size(), 2u);
    const std::string& h = e100[0];
    // A7 code A6, 4X, the general and special counts I6, the sums of the expected Er^2 below
    // E1MIN 1X,F10.3 (general, special)
    ASSERT_EQ(h.size(), 51u) << h;
    EXPECT_EQ(h.substr(0, 13), "E100   TEST12");
    EXPECT_EQ(h.substr(13, 4), "    ");
    EXPECT_EQ(h.substr(17, 6), "    51");
    EXPECT_EQ(h.substr(23, 6), "    51");
    const float e2_general = E2EXP(0, 0.0f, 40.0f / std::sqrt(50.0f));
    const float e2_special = E2EXP(1, 0.0f, 40.0f / std::sqrt(50.0f));
    EXPECT_EQ(h.substr(29, 11), " " + edit_F(e2_general, 10, 3));
    EXPECT_EQ(h.substr(40, 11), " " + edit_F(e2_special, 10, 3));
    EXPECT_EQ(e100[1], "END");
    EXPECT_FALSE(test::file_exists("qmsyst"));
    EXPECT_TRUE(mentions("qmlog", "GELMOR NAT"));
}

TEST_F(PhaseExpansionData, NinetyNineAcceptedAreRefused) {
    end_of_pass_with(99);
    EXPECT_EQ(didual_state.NR1, 99);
    EXPECT_EQ(SYSTA.key(KeyWord::IDOKA), 17);
    EXPECT_EQ(SYSTA.kstat(StatusWord::NOPHAS), 1);
    EXPECT_FALSE(test::file_exists("e100"));
    EXPECT_TRUE(has_line("lis1", " goto NOT to GELMOR but to WFOUR !"));
    EXPECT_EQ(test::file_records("qmsyst"), (std::vector<std::string>{"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"}));
    const std::vector<std::string> conda = test::file_records("conda");
    ASSERT_FALSE(conda.empty());
    EXPECT_EQ(conda.front(), "CONDA TEST12 return from GELMOR (rejected)");
    EXPECT_EQ(conda.back(), "FINISH");
    const std::vector<std::string> atqxr = test::file_records("atqxr");  // a header, then the control data
    ASSERT_GE(atqxr.size(), conda.size());
    EXPECT_TRUE(std::equal(conda.begin(), conda.end(), atqxr.end() - static_cast<std::ptrdiff_t>(conda.size())));
}

// With a nearly empty known part the e100 file lists the weak reflections inside the candidate
// box: the index limits of the data, halved for more than 5000 reflections.
TEST_F(PhaseExpansionData, WeakListInsideTheCandidateBox) {
    const std::vector<std::vector<float>> weak = {{1, 1, 1}, {3, 0, 0}, {2, -2, 1}, {0, 0, 5}};
    struct Case {
        int32_t nrefl;
        std::vector<std::string> listed;
    };
    const Case cases[] = {{6000, {"   1   1   1", "   2  -2   1"}},
                          {3000, {"   1   1   1", "   3   0   0", "   2  -2   1"}}};
    for (const Case& c : cases) {
        reset_process_state();
        Units::instance().reset();
        test::TempWorkDir work;
        SetUp();
        XDATX.PSQ = 0.1f;
        XDATX.NREFL = c.nrefl;
        XDATX.HKLMAX(1) = XDATX.HKLMAX(2) = XDATX.HKLMAX(3) = 4.0f;
        end_of_pass_with(100, weak);
        const std::vector<std::string> e100 = test::file_records("e100");
        ASSERT_EQ(e100.size(), c.listed.size() + 3) << c.nrefl;
        EXPECT_EQ(e100[1], " For " + edit_I(static_cast<int32_t>(c.listed.size()), 3) +
                               " weakest reflections: E1+Eobs+SIG(Eobs) = 0.21 upto 0.21");
        EXPECT_EQ(std::vector<std::string>(e100.begin() + 2, e100.end() - 1), c.listed) << c.nrefl;
        EXPECT_EQ(e100.back(), "END");
    }
}

// The statistics of a closed pass: the emergency way out of an empty pass, the deviation warning
// of option 1, and the RESCALE factor outside 0.95 .. 1.1 unless the known part is nearly whole.
TEST(PassStatistics, RescaleLimits) {
    struct Case {
        int32_t keyd;
        float psq, sumx, resc;
        bool rescale, warning;
    };
    const Case cases[] = {
        {3, 0.5f, 100.0f, 0.94f, true, false},  {3, 0.5f, 100.0f, 0.96f, false, false},
        {3, 0.5f, 100.0f, 1.09f, false, false}, {3, 0.5f, 100.0f, 1.11f, true, false},
        {3, 0.99f, 100.0f, 0.5f, false, false}, {1, 0.9f, 100.0f, 1.25f, true, true},
        {1, 0.9f, 100.0f, 1.2f, true, false},   {1, 0.96f, 100.0f, 1.25f, true, false},
        {1, 0.5f, 100.0f, 0.79f, true, true},   {1, 0.5f, 100.0f, 0.81f, true, false},
    };
    std::printf("%5s %6s %6s %8s %8s\n", "KEYD", "PSQ", "RESC", "RESCALE", "warning");
    for (const Case& c : cases) {
        reset_process_state();
        test::TempWorkDir dir;
        SYSTA.kstat(StatusWord::KEYD) = c.keyd;
        DIFDIF.SUMX = c.sumx;
        DIFDIF.SUMX2 = 1000.0f;
        DIFDIF.SUMY2 = 500.0f;
        DIFDIF.SUMXY = 20.0f;
        DIFDIF.NR = 4;
        DIFDIF.E2SUM = 4.0f * c.resc * c.resc;
        DIRESC(c.psq);
        WR24();
        const float rescal = std::sqrt(c.psq + (1.0f - c.psq) * c.resc * c.resc);
        const std::string rline =
            " The RESCALE factor to make avg. Er**2 = 1.0 is" + edit_F(rescal, 6, 3) + " (not used)";
        const bool rescale = has_line("lis1", rline);
        const bool warning = mentions("lis1", " The average value of Er**2 is");
        std::printf("%5d %6.2f %6.2f %8s %8s\n", c.keyd, c.psq, c.resc, rescale ? "yes" : "no", warning ? "yes" : "no");
        EXPECT_EQ(rescale, c.rescale) << c.keyd << " " << c.psq << " " << c.resc;
        EXPECT_EQ(warning, c.warning) << c.keyd << " " << c.psq << " " << c.resc;
        EXPECT_TRUE(has_line("lis1", " R-value on      4 reflections is  R =   0.200"));
    }
    reset_process_state();
    test::TempWorkDir dir;
    DIFDIF.SUMX = 0.00005f;
    DIFDIF.SUMX2 = 1.0f;
    DIRESC(0.5f);
    WR24();
    EXPECT_TRUE(has_line("lis1", " Emergency wayout: RESCALE bypassed"));
    EXPECT_FALSE(mentions("lis1", "R-value"));
}

}  // namespace
}  // namespace tormex::difference_pass_test
