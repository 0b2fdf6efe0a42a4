// The driver's decisions (option record, scale of the atom file, model-size reduction, Wilson
// mode), the R statistics and their cycle line, and the atom-set input.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calculation/atom_set_input.hpp"
#include "calculation/calculation_records.hpp"
#include "calculation/qmmain.hpp"
#include "calculation/r2_statistics.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/candidate_chain.hpp"
#include "test_support.hpp"

namespace tormex::driver_test {
namespace {

// The functions under test take no text: they work on what KERINB left in the shared records, so
// each check must parse its own record first.
void parse(const std::string& record) {
    SYSTB.CHIN = record;
    const FArray<FStr<6>, 1> none = {FStr<6>("")};
    KERINB(none, 1);
}

// Words between the numbers are passed over, so "4 PATT 1 HOLVA" gives 4 and 1. A real number is
// rounded rather than cut (2.6 becomes 3), a missing second number reads 0, and a negative one
// keeps its sign.
TEST(Driver, OptionRecords) {
    struct Case {
        const char* record;
        bool ok;
        int32_t keyd, keyds;
    } cases[] = {{"OPTION 3 VOZO", true, 3, 0},
                 {"OPTION 4 PATT 1 HOLVA", true, 4, 1},
                 {"OPTION 4 PATT 0 PATOR", true, 4, 0},
                 {"OPTION 2.6", true, 3, 0},
                 {"OPTION 0 -1", true, 0, -1},
                 {"OPTION FCALC", false, 0, 0}};
    for (const Case& c : cases) {
        parse(c.record);
        int32_t keyd = 0, keyds = 0;
        EXPECT_EQ(option_numbers(keyd, keyds), c.ok) << c.record;
        // After a refusal only the return value counts; the two zeros in the table's FCALC row are
        // not compared.
        if (c.ok) {
            EXPECT_EQ(keyd, c.keyd) << c.record;
            EXPECT_EQ(keyds, c.keyds) << c.record;
        }
    }
}

TEST(Driver, ScaleStoredWithTheAtomSet) {
    parse("ATOMS TEST1 < QMMAIN 0  RUN  12 CY=  1  R2= 0.300  SC=  1.234567");
    EXPECT_FLOAT_EQ(header_scale(), 1.234567f);
    // An SC= field alone is not enough. This header has one, but no QMMAIN mark and no RUN or CY=
    // field, and SC= stands before R2=; the answer is -1, the same as for a header with no scale.
    parse("ATOMS TEST1 SC= 1.2 R2= 0.300");
    EXPECT_EQ(header_scale(), -1.0f);
    parse("ATOMS TEST1");
    EXPECT_EQ(header_scale(), -1.0f);
}

TEST(Driver, ModelSizeReductions) {
    std::vector<int32_t> tried;
    // p^2 stays 1.5 whatever is left out: two steps, 23 then 20 atoms of 25
    int32_t nat = reduce_model(25, [&](int32_t n) {
        // The callback stands for a structure-factor pass with n atoms: it notes the count asked
        // for and returns the p^2 that decides whether another step follows.
        tried.push_back(n);
        return 1.5f;
    });
    EXPECT_EQ(tried, (std::vector<int32_t>{23, 20}));
    EXPECT_EQ(nat, 20);
    tried.clear();
    nat = reduce_model(3, [&](int32_t n) {
        tried.push_back(n);
        return 1.3f;
    });
    // With three atoms both steps ask for a single atom, so the callback runs twice with the same
    // count; the model is never reduced to nothing.
    EXPECT_EQ(tried, (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(nat, 1);
    tried.clear();
    nat = reduce_model(25, [&](int32_t n) {
        tried.push_back(n);
        return 1.1f;
    });
    // A p^2 of 1.1 after the first step ends the reduction at 23 atoms, where 1.5 led on to 20.
    EXPECT_EQ(tried, (std::vector<int32_t>{23}));
    EXPECT_EQ(nat, 23);
}

// Each row gives the mode on entry (keywil) and the one expected back. The first two rows differ
// only in izmax, 30 against 40, and so bracket the limit of 35. The row with mode 4 has p^2 0.95,
// 30 atoms and Z 6, which would give -2 from mode 0, and shows that mode 4 takes precedence.
TEST(Driver, WilsonModeOfTheModel) {
    struct Case {
        int32_t keywil;
        float psq;
        int32_t nat, izmax, nrecyr, nrecys, keyd;
        int32_t expected;
    } cases[] = {
        {0, 0.75f, 10, 30, 1, 0, 0, -2},  // p^2 > 0.7 and Z < 35
        {0, 0.75f, 10, 40, 1, 0, 0, 0},   // heavy enough: unchanged
        {1, 0.5f, 16, 80, 0, 0, 0, -2},   // more than 15 atoms
        {3, 0.5f, 10, 80, 0, 0, 0, 3},    // held B values stay held
        {4, 0.95f, 30, 6, 0, 0, 0, 4},    // no Wilson statistics: nothing changes it
        {-2, 0.5f, 5, 80, 1, 0, 7, 0},    // option 7 refines
        {0, 0.5f, 5, 80, 2, 0, 0, -2},    // second cycle
        {0, 0.5f, 5, 80, 1, 5, 0, 4},     // stage 5
        {0, 0.65f, 5, 19, 1, 0, 0, -2},   // p^2 > 0.6 and Z < 20
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model_wilson_mode(c.keywil, c.psq, c.nat, c.izmax, c.nrecyr, c.nrecys, c.keyd), c.expected)
            << c.psq << " " << c.nat << " " << c.izmax;
    }
}

TEST(R2Statistics, ConstantsByCentrosymmetry) {
    R2Sums s;
    RINI(s, 1);
    EXPECT_EQ(s.C1, 4.0f);
    EXPECT_EQ(s.C2, 2.0f);
    // The same sums are initialised again on purpose: the constants must be replaced, not carried
    // over from the first call.
    RINI(s, 2);
    EXPECT_EQ(s.C1, 6.0f);
    EXPECT_EQ(s.C2, 3.0f);
}

TEST(R2Statistics, CycleLine) {
    // the estimate stays at R2 0.0495 and is blanked below it
    const std::string kept = cycle_line(2, 0, 25, 0.05f, 0.0495f);
    // The line has a fixed width and the checks below go by position. The offsets of substr count
    // from 0, so substr(12, 9) is columns 13 to 21.
    EXPECT_EQ(kept.size(), 72u);
    EXPECT_EQ(kept.substr(0, 9), " cycle  2");
    EXPECT_EQ(kept.substr(12, 9), "atoms  25");
    EXPECT_EQ(kept.substr(32, 10), "R2E= 0.050");
    EXPECT_EQ(kept.substr(50, 14), "==>  R2= 0.049");  // 0.0495 as a real lies just below
    const std::string blanked = cycle_line(2, 0, 25, 0.05f, 0.0494f);
    // Only the estimate's field is blanked, with spaces of the same width, so the fields around it
    // keep their columns.
    EXPECT_EQ(blanked.substr(29, 20), std::string(20, ' '));
    EXPECT_EQ(blanked.substr(12, 9), "atoms  25");
    // atoms deleted: the count at columns 24 to 27, the estimate at 42 to 47, no atom count
    const std::string deleted = cycle_line(3, 3, 25, 0.25f, 0.3f);
    EXPECT_EQ(deleted.substr(23, 4), "-  3");
    EXPECT_EQ(deleted.substr(41, 6), " 0.250");
    EXPECT_EQ(deleted.find("atoms"), std::string::npos);
    // a model on a wrong scale gives an estimate in the hundreds: it once read "R2E=******"
    const std::string wrong_scale = cycle_line(1, 0, 25, 512.3f, 100.0f);
    EXPECT_EQ(wrong_scale.substr(32, 10), "R2E=>99.99") << wrong_scale;
    EXPECT_EQ(wrong_scale.substr(50, 14), "==>  R2=>99.99") << wrong_scale;
    EXPECT_EQ(cycle_line(1, 2, 25, 512.3f, 0.5f).substr(41, 6), ">99.99");
    EXPECT_EQ(cycle_line(1, 0, 25, std::nanf(""), 0.5f).substr(32, 10), "R2E=   n/a");
    // The limit itself is still printed as a number: 99.99 fills the six characters as 99.990, and
    // only larger values turn into ">99.99".
    EXPECT_EQ(cycle_line(1, 0, 25, 99.99f, 0.5f).substr(32, 10), "R2E=99.990");
}

TEST(R2Statistics, EstimateOfZeroReadsFiveHundredths) {
    // a model as complete as the cell and exact: every estimate term is 0
    for (int is = 1; is <= 3; ++is) {
        FCALX.SUMF2(is) = 4.0f;
        FCALX.SUMF2P(is) = 4.0f;
        FCALX.EXPBP(is) = 1.0f;
        FCALX.EXPBR(is) = 1.0f;
    }
    XDATX.SCALE = 1.0f;
    // At least one atom is needed here, because a model with none makes the R values unavailable,
    // as the next test shows.
    XDATX.NAT = 1;
    SYSTC.set(RunSwitch::LTESTR, true);  // silent
    R2Sums s;
    RINI(s, 1);
    // R2CALC receives only the sums; the reflection reaches it through FCALCA, which must be
    // filled before the call. With scale 1 and Fo = Fp = 2 the difference is 0.
    FCALCA.ISS = 2;
    FCALCA.FOBS = 2.0f;
    FCALCA.FP = 2.0f;
    R2CALC(s);
    // RPR turns the accumulated sums into the R values, so it comes after the last R2CALC. It
    // fills both the sums record and the shared XDATX fields checked below.
    RPR(s);
    EXPECT_TRUE(s.available);
    EXPECT_FLOAT_EQ(s.RNUM, 0.0f);
    EXPECT_FLOAT_EQ(s.RNM2XZ, 0.0f);
    // Only the estimate is raised from 0 to 0.05; the observed R2 above stays 0.
    EXPECT_FLOAT_EQ(s.RNM2EZ, 0.05f);
    EXPECT_FLOAT_EQ(XDATX.R2EX, 0.05f);
    EXPECT_FLOAT_EQ(XDATX.R1X, 0.0f);
}

TEST(R2Statistics, EmptyPassOrModelWithoutAtomsIsNotAvailable) {
    for (int is = 1; is <= 3; ++is) {
        FCALX.SUMF2(is) = 4.0f;
        FCALX.SUMF2P(is) = 0.0f;
        FCALX.EXPBP(is) = 1.0f;
        FCALX.EXPBR(is) = 1.0f;
    }
    XDATX.SCALE = 1.0f;
    SYSTC.set(RunSwitch::LTESTR, true);
    for (int reflections : {0, 1}) {
        // Each round lacks one thing only: first no reflections with 5 atoms, then one reflection
        // with no atoms.
        XDATX.NAT = reflections == 0 ? 5 : 0;
        R2Sums s;
        RINI(s, 1);
        FCALCA.ISS = 2;
        FCALCA.FOBS = 2.0f;
        FCALCA.FP = 0.0f;
        for (int n = 0; n < reflections; ++n) R2CALC(s);
        RPR(s);
        EXPECT_FALSE(s.available);
        EXPECT_EQ(s.RNM2XZ, kRNotAvailable);
        // The shared fields get the mark as well, so a value left by an earlier pass cannot be
        // taken for this one.
        EXPECT_EQ(XDATX.R1X, kRNotAvailable);
        EXPECT_EQ(XDATX.R2EX, kRNotAvailable);
    }
}

// The atom file of the set reader, read from unit 2 in the test's working directory.
struct AtomFile : ::testing::Test {
    test::TempWorkDir dir;
    void SetUp() override {
        SYSTB.CCODE = "TEST1";
        // Unit numbers map to themselves, so the unit 2 opened below is the unit 2 the reader
        // uses.
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    }
    void open(const std::string& text) {
        test::write_file(dir.path() / "atoms", text);
        int32_t kinq = 0;
        FILINQ(2, "ATOMS", Form::Formatted, Access::Input, kinq);
        ASSERT_EQ(kinq, 0);
    }
};

TEST_F(AtomFile, PeaksRemovedAndHydrogenCounted) {
    open("ATOMS TEST1\n"
         "ATOM HG1 0.1 0.1 0.1 1.0 2.0\n"
         "ATOM Q1 0.2 0.2 0.2\n"
         "ATOM Q2 0.3 0.3 0.3\n"
         "ATOM C1 0.4 0.4 0.4 1.0 2.0\n"
         "ATOM H1 0.5 0.5 0.5 1.0 2.0\n"
         "ATOM Q3 0.6 0.6 0.6\n"
         "END\n"
         "REMARK between sets\n"
         "\n"
         "ATOMS TEST1\n"
         "ATOM N1 0.7 0.7 0.7 1.0 2.0\n"
         "END\n"
         "FINISH\n");
    int32_t nset = 0;
    ATIN7(nset);
    EXPECT_EQ(nset, 1);
    // Six atom records less Q1, Q2 and Q3 leave three. The list closes up in file order: C1 moves
    // from place 4 to place 2, and its coordinates must move with its name.
    ASSERT_EQ(XDATX.NAT, 3);
    EXPECT_EQ(ATNAMA.ATNAME(1), "HG1");
    EXPECT_EQ(ATNAMA.ATNAME(2), "C1");
    EXPECT_EQ(ATNAMA.ATNAME(3), "H1");
    EXPECT_FLOAT_EQ(ConstAtomSites(ATOMX.ATXYZ).x(2), 0.4f);
    // NATQ still counts the peaks, 6 records in all, although NAT is already down to 3.
    EXPECT_EQ(atin7_state.NATQ, 6);
    EXPECT_EQ(atin7_state.NATH, 1);  // mercury is no hydrogen
    // Reading goes on from where the first set ended, past the remark and the blank line to the
    // next header.
    ATIN7(nset);
    EXPECT_EQ(nset, 2);
    EXPECT_EQ(XDATX.NAT, 1);
    ATIN7(nset);
    // At the end of the sets the number read comes back negated: two sets give -2.
    EXPECT_EQ(nset, -2);
    EXPECT_EQ(XDATX.NAT, 1);  // the list is left as it was
}

TEST_F(AtomFile, VectorSearchHeaderRecordedOnlyForTheFirstSet) {
    open("ATOMS TEST1 < DUNSEL MOD= 2 OR= 3 TR= 4 TV= 5 R2= 0.3 FOM= 77\n"
         "ATOM C1 0.4 0.4 0.4 1.0 2.0\n"
         "END\n"
         "ATOMS TEST1 < DUNSEL MOD= 6 OR= 7 TR= 8 TV= 9 R2= 0.3 FOM= 88\n"
         "ATOM C1 0.4 0.4 0.4 1.0 2.0\n"
         "END\n");
    int32_t nset = 0;
    ATIN7(nset);
    // TV= 5 picks the column, and its rows 1 to 5 take MOD, OR, TR, TV and FOM: 2, 3, 4, 5 and 77.
    EXPECT_EQ(ORFLES.LASTV, 5);
    EXPECT_EQ(ORFLES.NORFLX(1, 5), 2);
    EXPECT_EQ(ORFLES.NORFLX(2, 5), 3);
    EXPECT_EQ(ORFLES.NORFLX(3, 5), 4);
    EXPECT_EQ(ORFLES.NORFLX(4, 5), 5);
    EXPECT_EQ(ORFLES.NORFLX(5, 5), 77);
    ATIN7(nset);
    EXPECT_EQ(ORFLES.LASTV, 5);
    // The second header names TV= 9; its column stays 0 and LASTV stays 5, though the set itself
    // is read.
    EXPECT_EQ(ORFLES.NORFLX(1, 9), 0);
}

TEST_F(AtomFile, ASetOfPeaksOnlyEndsTheRun) {
    open("ATOMS TEST1\nATOM Q1 0.2 0.2 0.2\nEND\n");
    int32_t nset = 0;
    // With the only atom a peak, nothing is left after the removal. run_program turns the
    // resulting end of the run into a status the test can compare.
    const int status = run_program([&] { ATIN7(nset); });
    EXPECT_EQ(status, kExitErrorStop);
}

TEST_F(AtomFile, ExcerptOfTheList) {
    open("ATOMS TEST1\nATOM C1 0.4 0.4 0.4 1.0 2.0\nEND\n");
    int32_t nset = 0;
    ATIN7(nset);
    // a unit without a listing is a numeric stop before anything is written
    for (int bad : {5, 10}) {
        // The list passed in is a valid one of one atom, so the unit number is the only reason to
        // stop. The status differs from the error stop of the test above.
        const int status = run_program([&] { AT123P(" INPUT", " ATOMS", bad, ATNAMA.ATNAME, ATOMX.ATXYZ, 1); });
        EXPECT_EQ(status, kExitStopCode) << bad;
    }
}

}  // namespace
}  // namespace tormex::driver_test
