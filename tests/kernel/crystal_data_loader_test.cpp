// Loading the crystal-data file into CRYSA and CRYSB, and reading single records of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::crystal_data_loader_test {
namespace {

using test::has_run;
using test::unit_records;
using test::write_records;

// RDCRYS leaves this unit open, so reads made after a load carry on from where the loader stopped,
// and several tests below depend on that position.
constexpr int32_t kUnit = 3;
using Records = std::vector<std::string>;

// Each call gives a vector of its own, so a test can spoil records without touching what the next
// test loads.
Records fixture() { return test::fixture_records("crysda_p21c.txt"); }

// Index of the first record that begins with the keyword.
std::size_t find_record(const Records& r, const std::string& keyword) {
    for (std::size_t i = 0; i < r.size(); ++i) {
        // This is a prefix test, so "CELL" would also hit CELLSD if that record came first.
        // Callers add blanks, as in "CELL " or "Z  ", where a short keyword could begin another
        // record. RDCRYB is stricter and compares six columns.
        if (r[i].compare(0, keyword.size(), keyword) == 0) return i;
    }
    // ADD_FAILURE marks the test as failed but does not leave it. The 0 returned next is only a
    // usable index, so the caller goes on with the first record.
    ADD_FAILURE() << "no record " << keyword;
    return 0;
}

void replace(Records& r, const std::string& keyword, const std::string& record) { r[find_record(r, keyword)] = record; }

// Members are built in declaration order and destroyed in reverse, so the working directory exists
// before the console and outlives it. SYSTB is global and some tests change it, so SetUp writes
// both names again before each test.
struct LoaderTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    void SetUp() override {
        // This has to agree with the code in the fixture's CRYSDA record, because a different code
        // ends the run, as the stop case OtherCompound shows.
        SYSTB.CCODE = "ABC12";
        // With this program name the cell line stays out of unit 7. The supervisor test overwrites
        // it with QMSTART.
        SYSTB.PROGNM = "QMMAIN";
    }
    void load(const Records& records) {
        write_records("crysda", records);
        RDCRYS(kUnit);
    }
};

TEST_F(LoaderTest, LoadsEveryMemberOfTheFixture) {
    load(fixture());
    const CrysaRecord& A = CRYSA;
    const CrysbRecord& B = CRYSB;
    const float cell[6] = {10.123f, 8.456f, 15.789f, 90.0f, 98.76f, 90.0f};
    const float cellsd[6] = {0.002f, 0.001f, 0.003f, 0.0f, 0.02f, 0.0f};
    // These are read from the RCELL record and not worked out from CELL; a later test changes
    // RCELL alone to get another a*. The numbers do fit the cell: 1 / (10.123 * sin 98.76) =
    // 0.09995 and 180 - 98.76 = 81.24.
    const float rcell[6] = {0.0999509f, 0.1182592f, 0.0640828f, 90.0f, 81.24f, 90.0f};
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(A.CELL(i), cell[i - 1]) << i;
        EXPECT_EQ(A.CELLSD(i), cellsd[i - 1]) << i;
        EXPECT_EQ(A.RCELL(i), rcell[i - 1]) << i;
    }
    EXPECT_TRUE(B.SPGR == "P 21/C");
    EXPECT_EQ(A.VOLUM, 1335.774f);
    EXPECT_TRUE(B.WAVEAT == "CU");
    EXPECT_EQ(A.WAVE, 1.541838f);
    const char* types[10] = {"C", "H", "N", "O", "", "", "", "", "", ""};
    // Counts are per cell, the formula times Z: 20 carbon atoms * 4 = 80. Slots past the four
    // types in use must hold a blank symbol, a zero count and a zero atomic number.
    const float counts[10] = {80, 64, 8, 8, 0, 0, 0, 0, 0, 0};
    const int32_t z[10] = {6, 1, 7, 8, 0, 0, 0, 0, 0, 0};
    for (int t = 1; t <= 10; ++t) {
        EXPECT_TRUE(B.CELATY(t) == types[t - 1]) << t;
        EXPECT_EQ(A.CELALL(t), counts[t - 1]) << t;
        EXPECT_EQ(A.IZTYPE(t), z[t - 1]) << t;
    }
    EXPECT_EQ(A.AMOLW, 316.36f);
    EXPECT_EQ(A.ZET, 4.0f);
    // The electrons of the cell contents: 80 * 6 + 64 * 1 + 8 * 7 + 8 * 8 = 664.
    EXPECT_EQ(A.NELEC, 664);
    EXPECT_EQ(A.F000, 664.53f);
    EXPECT_EQ(A.ABSMU, 0.703f);
    EXPECT_EQ(A.ICENT, 2);
    EXPECT_EQ(A.ILATT, 1);
    EXPECT_EQ(A.ISYST, 2);
    EXPECT_EQ(A.ILAUE, 2);
    EXPECT_EQ(A.IMULT, 4);
    EXPECT_EQ(A.IUNIQ, 2);
    EXPECT_EQ(A.IPOLA, 0);
    EXPECT_EQ(A.NTYPE, 4);
    EXPECT_EQ(A.NATSYM, 24);  // (80 + 8 + 8) / 4, hydrogen left out
    ASSERT_EQ(A.NSYMM, 2);
    // The second operator is -x, y + 1/2, -z + 1/2. The plain arrays count from 0 and the record's
    // arrays from 1, hence the J - 1 and K - 1 below.
    const int32_t rot2[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    const float t2[3] = {0.0f, 0.5f, 0.5f};
    for (int J = 1; J <= 3; ++J) {
        for (int K = 1; K <= 3; ++K) {
            EXPECT_EQ(A.IRSYMM(J, K, 1), J == K ? 1 : 0);
            EXPECT_EQ(A.IRSYMM(J, K, 2), rot2[J - 1][K - 1]);
        }
        EXPECT_EQ(A.TSYMM(J, 1), 0.0f);
        EXPECT_EQ(A.TSYMM(J, 2), t2[J - 1]);
    }
    ASSERT_EQ(A.NLATT, 1);
    for (int J = 1; J <= 3; ++J) EXPECT_EQ(A.TLATT(J, 1), 0.0f);
    EXPECT_EQ(A.FRAC2C(1, 1), 10.123f);
    // c * cos(beta) = 15.789 * -0.1523 = -2.4046, and the 3,3 element is c * sin(beta) = 15.60482.
    // The sign shows that beta is obtuse.
    EXPECT_EQ(A.FRAC2C(1, 3), -2.4046f);
    EXPECT_EQ(A.FRAC2C(3, 3), 15.60482f);
    // EXPECT_FLOAT_EQ allows a difference of four units in the last place. The next test asks for
    // exact equality on other elements of these matrices.
    EXPECT_FLOAT_EQ(A.CART2F(1, 3), 0.0152221074f);
    // The metric matrix holds products of cell edges: a * c * cos(beta) = 10.123 * -2.4046 =
    // -24.3418 here, and b * b = 8.456 * 8.456 = 71.503936 in the 2,2 element.
    EXPECT_EQ(A.RRMAT(3, 1), -24.341763f);
    EXPECT_EQ(A.RRMAT(2, 2), 71.503936f);
    EXPECT_FLOAT_EQ(A.SSMAT(1, 1), 0.00999017795f);
    EXPECT_FLOAT_EQ(A.SSMAT(3, 1), 0.000975474692f);
    EXPECT_EQ(A.AMULT, 4.0f);
    EXPECT_EQ(A.ASYMM, 2.0f);
    EXPECT_EQ(A.ALATT, 1.0f);
    EXPECT_EQ(A.ASYMCL, 2.0f);
    EXPECT_EQ(A.NSYMC, 4);
    EXPECT_EQ(A.ASYMC, 4.0f);

    // what the loader leaves behind: the header in the parser registers, the SSMAT record in CHIN,
    // the file open behind the matrix rows
    EXPECT_TRUE(SYSTB.LIT(1) == "CRYSDA");
    EXPECT_TRUE(SYSTB.LIT(2) == "ABC12");
    EXPECT_TRUE(SYSTB.CHIN.sub(1, 6) == "SSMAT ");
    std::string next;
    ASSERT_TRUE(Units::instance().read_record(kUnit, next));
    EXPECT_EQ(next.substr(0, 8), "SFAC  C ");
    const auto lis2 = unit_records(8);
    EXPECT_TRUE(has_run(lis2, {" Input crystal data file  crysda"}));
    EXPECT_TRUE(has_run(lis2, {" Cell  10.123   8.456  15.789  90.00  98.76  90.00  SpGr P 21/C", ""}));
}

TEST_F(LoaderTest, MatrixFieldsAreReadAsTheFileWritesThem) {
    // the F15.11 fields carry more decimals than the F15.6 reading layout; a point in the field
    // makes them exact
    load(fixture());
    EXPECT_EQ(CRYSA.CART2F(1, 1), 0.0987849452f);
    EXPECT_EQ(CRYSA.SSMAT(2, 2), 0.0139852441f);
}

TEST_F(LoaderTest, RecordsInAnotherOrderLoadTheSameValues) {
    load(fixture());
    const CrysaRecord a = CRYSA;
    const CrysbRecord b = CRYSB;
    Units::instance().close(kUnit, true);
    // Both records are cleared so that a member the second load failed to set would show up as a
    // difference and not survive from the first load.
    CRYSA = CrysaRecord{};
    CRYSB = CrysbRecord{};
    load(test::fixture_records("crysda_p21c_reordered.txt"));
    // The comparison is by bytes, so it is stricter than comparing members: 0.0 and -0.0 would
    // count as different.
    EXPECT_EQ(std::memcmp(&a, &CRYSA, sizeof a), 0);
    EXPECT_EQ(std::memcmp(&b, &CRYSB, sizeof b), 0);
    // and the cell line was written once
    EXPECT_EQ(test::count_of(unit_records(8), " Input crystal data file  crysda"), 1);
}

// Values that routines keep from the crystal data (distance bounds, the table of translated
// operators, the cell terms of B(eq), the index box) belong to the load they came from.
TEST_F(LoaderTest, ValuesKeptFromTheCrystalDataFollowANewLoad) {
    // First load: a* taken as 0.04, right angles, and no translation on the second operator.
    Records first = fixture();
    replace(first, "CELL", "CELL        10.12300   8.45600  15.78900  90.00000  90.00000  90.00000");
    // The a* of 0.04 does not fit a = 10.123. The x difference of 0.08 used below lies outside 1.0
    // * 0.04 but inside 1.0 * 0.0999509, so ISELFD has to change its answer once the real file is
    // loaded.
    replace(first, "RCELL", "RCELL      0.0400000 0.1182592 0.0640828  90.00000  90.00000  90.00000");
    // The record after the first SYMMAT is the second operator. With zero translations it becomes
    // the plain twofold axis -x, y, -z, which extinguishes nothing.
    first[find_record(first, "SYMMAT") + 1] = "SYMMAT     -1  0  0  0.0000000  0  1  0  0.0000000  0  0 -1  0.0000000";
    load(first);
    const Vec3f origin = {0, 0, 0};
    const Vec3f near = {0.08f, 0, 0};  // 0.81 Angstrom along a
    const Vec3f k1 = {0, 1, 0};
    const FArray<float, 10, 1> atom = {0, 0, 0, 1, 0, 0, 0, 0, 2.0f, 0};  // B13 alone
    FArray<float, 1> beq;
    int32_t kend = 0;
    EXPECT_EQ(ISELFD(origin, near, 1.0f), 0);  // beyond the bound 1.0 * a* = 0.04
    HKLEXT(k1, kend);
    EXPECT_EQ(kend, 0);  // no screw axis
    ATBEQ(atom, beq, 1);
    EXPECT_EQ(beq(1), 0.0f);  // beta 90: B13 has no weight
    const Vec3f hmin = {-5, -5, -5};
    const Vec3f hmax = {5, 5, 5};
    // Sets up an index box from -5 to 5 on each axis, which the second load must discard.
    HKLC2I(hmin, hmax);

    // The file as it is: the true a*, beta 98.76 and the 2_1 screw axis.
    load(fixture());
    // The point is 0.08 * 10.123 = 0.81 Angstrom away, within the limit of 1.0, and now also
    // passes the bound taken from a*.
    EXPECT_EQ(ISELFD(origin, near, 1.0f), 1);
    HKLEXT(k1, kend);
    // The 2_1 axis along b extinguishes 0k0 reflections with odd k, and k is 1 here.
    EXPECT_EQ(kend, -1);
    ATBEQ(atom, beq, 1);
    // The division turns degrees into radians. cb is about -0.1523, so the expected value below is
    // 4 * -0.1523 / (3 * 0.9768), about -0.208.
    const float cb = std::cos(98.76f / 57.295788f);
    EXPECT_NEAR(beq(1), 2.0f * cb * 2.0f / (3.0f * (1.0f - cb * cb)), 1e-6f);  // 2 sin(a) sin(c) cos(b) B13 / D
    EXPECT_EQ(test::count_of(unit_records(7), " ATBEQ ....  NAT=    1"), 2);
    // the index box of the first load is gone: an unpacked box code is the corner (0, 0, 0)
    Vec3f back = {9, 9, 9};
    // The vector starts with nines, so a call that left it unchanged would fail the check.
    HKLC2U(57.0f, back);
    EXPECT_EQ(back, (Vec3f{0, 0, 0}));
}

TEST_F(LoaderTest, CompoundCodeTakenWhenTheRunHasNone) {
    // An empty code and the word CCODE itself both count as no code. The loader then takes the
    // code from the file header, where a real but different code would stop the run.
    for (const char* run_code : {"", "CCODE"}) {
        SYSTB.CCODE = run_code;
        load(fixture());
        EXPECT_TRUE(SYSTB.CCODE == "ABC12") << run_code;
        Units::instance().close(kUnit, true);
    }
}

TEST_F(LoaderTest, CellLineReachesTheMainListingOnlyUnderTheSupervisor) {
    SYSTB.PROGNM = "QMSTART";
    load(fixture());
    const std::string cell = " Cell  10.123   8.456  15.789  90.00  98.76  90.00  SpGr P 21/C";
    EXPECT_EQ(test::count_of(unit_records(7), cell), 1);
    Units::instance().close(kUnit, true);
    load(fixture());  // a later load prints nothing
    EXPECT_EQ(test::count_of(unit_records(7), cell), 1);
    EXPECT_EQ(test::count_of(unit_records(8), cell), 2);  // written directly and through the spool
    EXPECT_EQ(crystal_loader_state.NPRI, 2);
}

TEST_F(LoaderTest, CellLineStaysInTheAuxiliaryListingForOtherPrograms) {
    load(fixture());
    const std::string cell = " Cell  10.123   8.456  15.789  90.00  98.76  90.00  SpGr P 21/C";
    WR24();
    EXPECT_EQ(test::count_of(unit_records(7), cell), 0);
    EXPECT_EQ(test::count_of(unit_records(8), cell), 1);
}

// Each pair takes 12 columns: two for the symbol, nine for the count and one blank. Five pairs
// after the ten-column keyword end exactly at column 70, and a sixth would be cut off by the
// resize. The continuation mark then stands in column 72.
std::string formula(const std::vector<std::pair<std::string, float>>& pairs, bool continued) {
    std::string r = "FORMUL    ";
    for (const auto& [s, c] : pairs) {
        char field[16];
        std::snprintf(field, sizeof field, "%-2s%9.2f ", s.c_str(), static_cast<double>(c));
        r += field;
    }
    r.resize(70, ' ');
    if (continued) r += " =";
    return r;
}

TEST_F(LoaderTest, FormulaContinuationGivesTenTypes) {
    Records r = fixture();
    const std::size_t f = find_record(r, "FORMUL");
    r[f] = formula({{"C", 20}, {"H", 16}, {"N", 2}, {"O", 2}, {"S", 1}}, true);
    // The second record has ten blanks where the keyword would be, so its pairs stand in the same
    // columns as those of the first.
    r.insert(r.begin() + static_cast<long>(f) + 1,
             "          " + formula({{"Cl", 1}, {"Br", 0.5f}, {"Fe", 0.25f}, {"D", 2}, {"Xx", 1}}, false).substr(10));
    replace(r, "NTYPE", "NTYPE             10");
    load(r);
    const char* types[10] = {"C", "H", "N", "O", "S", "Cl", "Br", "Fe", "D", "Xx"};
    // Formula counts times Z = 4, so fractions become whole atoms: Br 0.5 * 4 = 2 and Fe 0.25 * 4
    // = 1.
    const float counts[10] = {80, 64, 8, 8, 4, 4, 2, 1, 8, 4};
    const int32_t z[10] = {6, 1, 7, 8, 16, 17, 35, 26, 1, -1};
    for (int t = 1; t <= 10; ++t) {
        EXPECT_TRUE(CRYSB.CELATY(t) == types[t - 1]) << t;
        EXPECT_EQ(CRYSA.CELALL(t), counts[t - 1]) << t;
        EXPECT_EQ(CRYSA.IZTYPE(t), z[t - 1]) << t;
    }
    // deuterium counts as hydrogen, a symbol that is no element as a heavy atom
    EXPECT_EQ(CRYSA.NATSYM, (80 + 8 + 8 + 4 + 4 + 2 + 1 + 4) / 4);

    // the next load of a file without continuation keeps nothing of types 6..10
    Units::instance().close(kUnit, true);
    Records five = fixture();
    // The count of 7 exceeds the four symbols in the record. That does not stop the load: types 5
    // to 7 are blank, and only slots within the count get the -1 for an unknown element.
    replace(five, "NTYPE", "NTYPE              7");
    load(five);
    for (int t = 5; t <= 10; ++t) {
        EXPECT_TRUE(CRYSB.CELATY(t).is_blank()) << t;
        EXPECT_EQ(CRYSA.CELALL(t), 0.0f) << t;
    }
    EXPECT_EQ(CRYSA.IZTYPE(7), -1);  // a blank symbol named by the count is no element
    EXPECT_EQ(CRYSA.IZTYPE(8), 0);
}

TEST_F(LoaderTest, HeavyAtomCountPerAsymmetricUnit) {
    // The expected number is the count of non-hydrogen atoms in the cell divided by IMULT, with
    // the remainder dropped. First case: (20 + 2 + 2) * 4 = 96, and 96 / 4 = 24.
    struct Case {
        int z;
        int imult;
        std::vector<std::pair<std::string, float>> pairs;
        int32_t natsym;
    } cases[] = {
        {4, 4, {{"C", 20}, {"H", 16}, {"N", 2}, {"O", 2}}, 24},
        {2, 8, {{"C", 20}, {"H", 16}, {"N", 2}, {"O", 2}}, 6},   // 48 / 8
        {2, 8, {{"C", 25}, {"H", 16}}, 6},                      // 50 / 8 is cut to 6
        {1, 2, {{"C", 1.25f}, {"O", 1.5f}}, 1},                 // nearest integers 1 and 2, halves up
    };
    for (const Case& c : cases) {
        Records r = fixture();
        replace(r, "FORMUL", formula(c.pairs, false));
        replace(r, "Z  ", "Z         " + std::string(9, ' ') + std::to_string(c.z));
        replace(r, "IMULT", "IMULT             " + std::to_string(c.imult));
        replace(r, "NTYPE", "NTYPE              " + std::to_string(c.pairs.size()));
        load(r);
        EXPECT_EQ(CRYSA.NATSYM, c.natsym) << c.imult;
        Units::instance().close(kUnit, true);
    }
}

TEST_F(LoaderTest, OnlyTheLastSymmetryWordIsChecked) {
    Records r = fixture();
    // The first SYMMAT record is the identity operator. Only its keyword is spoiled and its
    // numbers stay in place. The same damage to the second one stops the run, as in
    // LastSymmetryWord.
    r[find_record(r, "SYMMAT")].replace(0, 6, "XXXXXX");
    load(r);
    EXPECT_EQ(CRYSA.NSYMM, 2);
}

TEST_F(LoaderTest, RecordSearch) {
    Records r = fixture();
    // Inserting before the last record puts this one between the end records, where the search
    // must not reach it.
    r.insert(r.end() - 1, "HIDDEN    behind the first end record");
    write_records("crysda", r);
    int32_t KINQ = 0;
    FILINQ(kUnit, "CRYSDA", Form::Formatted, Access::Input, KINQ);
    int32_t KEND = 0;
    RDCRYB(kUnit, "HIDDEN", KEND);
    EXPECT_EQ(KEND, -1);
    EXPECT_EQ(Units::instance().position(kUnit), 0);  // at the start of the file
    RDCRYB(kUnit, "NLATT", KEND);
    EXPECT_EQ(KEND, 1);
    EXPECT_TRUE(SYSTB.CHIN.sub(1, 6) == "NLATT ");
    // a record before the current position is found after one rewind
    RDCRYB(kUnit, "CELL", KEND);
    EXPECT_EQ(KEND, 1);
    EXPECT_TRUE(SYSTB.CHIN.sub(1, 10) == "CELL      ");
    // "CELL" does not match CELLSD or CELLCO: the keyword is compared in six columns
    RDCRYB(kUnit, "CELL", KEND);
    EXPECT_EQ(KEND, 1);
    // Two records have been read, the header and CELL. The search began just behind CELL, so
    // accepting CELLSD or CELLCO further on would have left a higher position.
    EXPECT_EQ(Units::instance().position(kUnit), 2);
}

TEST_F(LoaderTest, ValuesOfSingleRecords) {
    load(fixture());
    FArray<float, 13> F;
    // The -1 marks elements that a call did not write. The four-value read below uses the same
    // mark to show that F(5) is left alone.
    F.fill(-1.0f);
    RDCRYX(kUnit, "SFAC", F, 13);
    const float carbon[13] = {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f,
                              51.6512f, 0.2156f, 0.017f, 0.009f, 4.6f, 12.01f};
    for (int i = 1; i <= 13; ++i) EXPECT_EQ(F(i), carbon[i - 1]) << i;
    // successive calls deliver successive types
    RDCRYX(kUnit, "SFAC", F, 13);
    EXPECT_EQ(F(1), 0.48992f);
    EXPECT_EQ(F(13), 1.01f);

    // four values: only the first four fields, nothing read beyond the record
    F.fill(-1.0f);
    RDCRYX(kUnit, "SFAC", F, 4);
    EXPECT_EQ(F(1), 12.2126f);
    EXPECT_EQ(F(4), 9.8933f);
    EXPECT_EQ(F(5), -1.0f);
    std::string next;
    ASSERT_TRUE(Units::instance().read_record(kUnit, next));
    // 1.16630 is the seventh value of the third type and opens its second record, so the
    // four-value read took one record only.
    EXPECT_EQ(next.substr(10, 10), "   1.16630");

    RDCRYX(kUnit, "VOLUM", F, 2);
    EXPECT_EQ(F(1), 1335.774f);
    EXPECT_EQ(F(2), 0.431f);
}

// ---- error stops; each in a process of its own ----

struct StopCase {
    const char* name;
    // Applied to a fresh copy of the good fixture before it is written to disk.
    std::function<void(Records&)> edit;
    std::string keyword;      // the record named by the contents message
    std::string screen_line;  // an extra line expected on the console ("" for none)
};

// GoogleTest finds this overload by the argument's type and prints the case name in failure
// messages in place of the raw bytes of the struct.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class LoaderStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(LoaderStop, ContentsMessageAndKeyMinusSix) {
    const StopCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    Records r = fixture();
    c.edit(r);
    write_records("crysda", r);
    const int status = run_program([] {
        WR24();
        int32_t KINQ = 0;
        // Unit 7 is opened as a real file so that the contents message can be read back from lis1
        // after the run has stopped.
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        RDCRYS(kUnit);
    });
    EXPECT_EQ(status, kExitErrorStop);
    const auto lis1 = test::file_records("lis1");
    EXPECT_TRUE(has_run(lis1, {" ERROR : CONTENTS OF crysda FILE INCORRECT:",
                               " ERROR ! TRYING TO READ RECORD: " + c.keyword}))
        << ::testing::PrintToString(lis1);
    EXPECT_TRUE(has_run(console.lines(), {" ERROR NUMBER   -6"}));
    if (!c.screen_line.empty()) {
        EXPECT_TRUE(has_run(console.lines(), {c.screen_line})) << console.output();
    }
}

void drop(Records& r, const std::string& keyword) { r.erase(r.begin() + static_cast<long>(find_record(r, keyword))); }

// The keyword is the record named in the message, which need not be the spoiled one: a bad last
// SYMMAT is reported under NSYMM and a bad CENVEC under NLATT.
const StopCase kStopCases[] = {
        StopCase{"MissingCellsd", [](Records& r) { drop(r, "CELLSD"); }, "CELLSD",
                 " ERROR : search for keyword CELLSD on crysda file failed"},
        StopCase{"MissingSsmat", [](Records& r) { drop(r, "SSMAT"); }, "SSMAT",
                 " ERROR : search for keyword SSMAT  on crysda file failed"},
        StopCase{"OtherCompound", [](Records& r) { replace(r, "CRYSDA", "CRYSDA    XYZ"); }, "CRYSDA", ""},
        StopCase{"LastSymmetryWord",
                 [](Records& r) { r[find_record(r, "SYMMAT") + 1].replace(0, 6, "SYMMAX"); }, "NSYMM", ""},
        StopCase{"LastTranslationWord", [](Records& r) { r[find_record(r, "CENVEC")].replace(0, 6, "CENVEK"); },
                 "NLATT", ""},
        StopCase{"TooManyTypes", [](Records& r) { replace(r, "NTYPE", "NTYPE             11"); }, "NTYPE", ""},
        StopCase{"NoTypes", [](Records& r) { replace(r, "NTYPE", "NTYPE              0"); }, "NTYPE", ""},
        StopCase{"TooManyOperators", [](Records& r) { replace(r, "NSYMM", "NSYMM             25"); }, "NSYMM", ""},
        StopCase{"TooManyCentringVectors", [](Records& r) { replace(r, "NLATT", "NLATT              5"); }, "NLATT",
                 ""},
        StopCase{"NoCentringVector", [](Records& r) { replace(r, "NLATT", "NLATT              0"); }, "NLATT", ""},
        StopCase{"NoMultiplicity", [](Records& r) { replace(r, "IMULT", "IMULT              0"); }, "IMULT", ""},
        StopCase{"LetterInACellField",
                 [](Records& r) { replace(r, "CELL ", "CELL        10.123a0   8.45600  15.78900  90.00000  98.76000  90.00000"); },
                 "CELL", ""},
        StopCase{"LetterInAnIntegerField", [](Records& r) { replace(r, "Z  ", "Z                 4x"); }, "Z", ""},
        StopCase{"SymmetryRecordsCutShort",
                 [](Records& r) {
                     const std::size_t n = find_record(r, "NSYMM");
                     // Everything behind NSYMM goes. The message can name NSYMM only if the loader
                     // gets there before it looks for any of the erased records, and the other
                     // cut-short cases depend on the search order in the same way.
                     r.erase(r.begin() + static_cast<long>(n) + 1, r.end());
                 },
                 "NSYMM", ""},
        StopCase{"MatrixRowsCutShort",
                 [](Records& r) {
                     const std::size_t n = find_record(r, "SSMAT");
                     r.erase(r.begin() + static_cast<long>(n) + 1, r.end());
                 },
                 "SSMAT", ""},
        StopCase{"FormulaContinuationMissing",
                 [](Records& r) {
                     const std::size_t f = find_record(r, "FORMUL");
                     // The mark at the end of this record announces a second one, but the file
                     // ends here.
                     r[f] = formula({{"C", 20}, {"H", 16}, {"N", 2}, {"O", 2}, {"S", 1}}, true);
                     r.erase(r.begin() + static_cast<long>(f) + 1, r.end());
                 },
                 "FORMUL", ""},
};

// GoogleTest builds the test names from these, so each must be unique and made of letters, digits
// and underscores only.
std::string case_name(const ::testing::TestParamInfo<StopCase>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(BadFiles, LoaderStop, ::testing::ValuesIn(kStopCases), case_name);

// A wrong compound code gives a line with both codes in addition to the usual contents message.
TEST(LoaderCodeStop, BothCodesInTheMessage) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    Records r = fixture();
    replace(r, "CRYSDA", "CRYSDA    XYZ  ");
    write_records("crysda", r);
    const int status = run_program([] {
        WR24();
        int32_t KINQ = 0;
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        RDCRYS(kUnit);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(has_run(test::file_records("lis1"),
                        {" Error: compound code on crysda file is: XYZ    expected: ABC12",
                         " ERROR : CONTENTS OF crysda FILE INCORRECT:", " ERROR ! TRYING TO READ RECORD: CRYSDA"}));
}

TEST(LoaderFileStop, NoFile) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    // No crysda file is written into the new directory, and unit 7 is not opened here, so the
    // message is looked for on the console.
    const int status = run_program([] { RDCRYS(kUnit); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), {" ERROR :  ERROR no crysda file found for ABC12"})) << console.output();
}

// Loads the good fixture first, so the stop comes from the RDCRYX call and its arguments. The
// module name in the output confirms that.
void expect_rdcryx_stop(int32_t N, const char* keyword, const std::string& number_line) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    write_records("crysda", fixture());
    const int status = run_program([&] {
        RDCRYS(kUnit);
        FArray<float, 13> F;
        RDCRYX(kUnit, keyword, F, N);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), {number_line})) << console.output();
    EXPECT_NE(console.output().find("MODULE RDCRYX"), std::string::npos);
}

TEST(RdcryxStop, RecordNotFound) { expect_rdcryx_stop(3, "ORIN", " ERROR NUMBER   -2"); }
// CELL exists, yet asking it for seven values ends with the same number -2 as a record that is
// absent.
TEST(RdcryxStop, SevenValuesOfAnotherRecord) { expect_rdcryx_stop(7, "CELL", " ERROR NUMBER   -2"); }
// F has 13 elements, so a count of 14 would run past its end. It is refused with a number of its
// own, -4.
TEST(RdcryxStop, MoreThanThirteenValues) { expect_rdcryx_stop(14, "SFAC", " ERROR NUMBER    -4"); }

}  // namespace
}  // namespace tormex::crystal_data_loader_test
