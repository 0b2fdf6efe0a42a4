// Reading atom sets: the header, ATOM, BIJ and standard-deviation records, the end codes, the
// normalisation of the parameters and the error stops of the reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_fixtures.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::atom_list_test {
namespace {

using test::has_run;
using test::unit_records;
using test::write_records;
using Records = std::vector<std::string>;

constexpr int32_t kUnit = 1;

// Reads the set at which unit 1 stands into the shared list.
void read_set() {
    ATOMIN(kUnit, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
}

void open_atoms(const Records& records) {
    write_records("atoms", records);
    int32_t KINQ = 0;
    FILINQ(kUnit, "ATOMS", Form::Formatted, Access::Input, KINQ);
}

struct AtomReadTest : ::testing::Test {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    void SetUp() override { SYSTB.CCODE = "ABC12"; }
};

// The shared list by name.
ConstAtomSites list() { return ATOMX.ATXYZ; }

TEST_F(AtomReadTest, AtomsOfEveryKind) {
    open_atoms({"ATOMS ABC12 < QMMAIN 0  RUN   3 CY=  2  R2= 0.312  SC=  1.250000", "REMARK a remark",
                "ATOM C1 0.1 0.2 0.3", "", "ATOM O2 0.4 0.5 0.6 0.5 3.0", "ATOM N3 0.7 0.8 0.9 1.0 2.0",
                "BIJ  XX 2.1 2.2 2.3 0.1 0.2 0.3", "ATOM Q12 0.1 0.2 0.3 1.0 4.0", "END"});
    read_set();
    ASSERT_EQ(XDATX.NAT, 4);
    EXPECT_EQ(XDATX.KEYT, 3);
    EXPECT_EQ(SYSTA.key(KeyWord::atom_list_end), 4);
    const char* names[4] = {"C1", "O2", "N3", "Q12"};
    const int32_t z[4] = {6, 8, 7, 1};
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(ATNAMA.ATNAME(n) == names[n - 1]) << n;
        EXPECT_EQ(ATOMX.IZAT(n), z[n - 1]) << n;
    }
    // C1: occupancy 1, B 0, isotropic mark
    EXPECT_EQ(list().x(1), 0.1f);
    EXPECT_EQ(list().z(1), 0.3f);
    EXPECT_EQ(list().occupancy(1), 1.0f);
    EXPECT_EQ(list().b(1), 0.0f);
    EXPECT_EQ(list().bij(Bij::b22, 1), kIsotropicMark);
    // O2: occupancy and B as given
    EXPECT_EQ(list().occupancy(2), 0.5f);
    EXPECT_EQ(list().b(2), 3.0f);
    EXPECT_EQ(list().bij(Bij::b22, 2), kIsotropicMark);
    // N3: the BIJ record, whatever its name, replaces B11 to B12
    const Bij order[6] = {Bij::b11, Bij::b22, Bij::b33, Bij::b23, Bij::b13, Bij::b12};
    const float bij[6] = {2.1f, 2.2f, 2.3f, 0.1f, 0.2f, 0.3f};
    for (int j = 0; j < 6; ++j) EXPECT_EQ(list().bij(order[j], 3), bij[j]) << j;
    // Q12: a peak has occupancy and B 0
    EXPECT_EQ(list().occupancy(4), 0.0f);
    EXPECT_EQ(list().b(4), 0.0f);
    EXPECT_EQ(list().bij(Bij::b22, 4), kIsotropicMark);
    // the header stands in the parser registers
    EXPECT_TRUE(SYSTB.LIT(1) == "ATOMS");
    EXPECT_TRUE(SYSTB.LIT(6) == "CY=");
    EXPECT_EQ(SYSTA.FNUM(2), 3.0f);
    EXPECT_EQ(SYSTA.FNUM(5), 1.25f);
}

TEST_F(AtomReadTest, KindOfDisplacementValues) {
    struct Case {
        Records atoms;
        int32_t keyt;
    } cases[] = {
        {{"ATOM C1 0.1 0.2 0.3"}, 1},
        {{"ATOM C1 0.1 0.2 0.3 0.5 3.0"}, 2},
        {{"ATOM C1 0.1 0.2 0.3 0.5 3.0", "BIJ C1 1 1 1 0 0 0"}, 3},
        {{"ATOM C1 0.1 0.2 0.3 1 0 2 2 0 0 0"}, 1},            // B 0 makes the atom isotropic
        {{"ATOM C1 0.1 0.2 0.3 1 -2.0", "ATOM C2 0 0 0"}, 1},   // a negative B is zeroed
        {{"ATOM C1 0 0 0 1 2 2 2 0 0 0", "ATOM C2 0 0 0 1 2"}, 3},
    };
    for (const Case& c : cases) {
        Records r = {"ATOMS ABC12"};
        r.insert(r.end(), c.atoms.begin(), c.atoms.end());
        r.push_back("END");
        open_atoms(r);
        read_set();
        EXPECT_EQ(XDATX.KEYT, c.keyt) << c.atoms[0];
    }
    EXPECT_EQ(list().bij(Bij::b11, 1), 2.0f);
    EXPECT_EQ(list().bij(Bij::b22, 1), 2.0f);
}

TEST_F(AtomReadTest, StandardDeviationsChangeNeitherAtomNorCount) {
    open_atoms({"ATOMS ABC12", "ATOM C1 0.1 0.2 0.3 1.0 2.0", "ATESD C1 0.001 0.002 0.003 0.01 0.1",
                "BIJ C1 1 2 3 0.1 0.2 0.3", "BIJESD C1 0.1 0.2 0.3 0.01 0.02 0.03", "ATOM C2 0.5 0.5 0.5", "ATESD 9 9 9 9 9",
                "END"});
    read_set();
    ASSERT_EQ(XDATX.NAT, 2);
    EXPECT_EQ(list().x(1), 0.1f);
    EXPECT_EQ(list().bij(Bij::b11, 1), 1.0f);
    EXPECT_EQ(list().bij(Bij::b12, 1), 0.3f);
    EXPECT_EQ(list().x(2), 0.5f);
    EXPECT_EQ(list().bij(Bij::b22, 2), kIsotropicMark);
    // parked behind the last atom
    EXPECT_EQ(list().x(3), 9.0f);
}

TEST_F(AtomReadTest, HeadersAndCodes) {
    open_atoms({"atoms abc12 lower case", "ATOM C1 0 0 0", "END", "ATMOD OTHER CART", "ATOM C1 0 0 0", "END",
                "ATLIT ABC12", "ATOM C1 0 0 0", "FINISH"});
    read_set();
    EXPECT_EQ(XDATX.NAT, 1);
    read_set();  // the file stands at the next header
    EXPECT_TRUE(SYSTB.LIT(1) == "ATMOD");
    read_set();
    EXPECT_EQ(SYSTA.key(KeyWord::atom_list_end), 5);
    WR24();
    EXPECT_EQ(test::count_of(unit_records(7), "!  Warning atoms or atmod file: END card missing"), 0);
}

TEST_F(AtomReadTest, EndCodesOfASet) {
    struct Case {
        const char* end;
        int32_t code;
    } cases[] = {{"END", 4}, {"FINISH", 5}, {"STOP", 6}, {"TITLE next", 3}, {"BATCH", 7}, {nullptr, -1}};
    for (const Case& c : cases) {
        Records r = {"ATOMS ABC12", "ATOM C1 0 0 0", "REMARK inside", "ATOM C2 1 1 1"};
        if (c.end != nullptr) r.push_back(c.end);
        open_atoms(r);
        read_set();
        EXPECT_EQ(SYSTA.key(KeyWord::atom_list_end), c.code) << (c.end ? c.end : "end of file");
        EXPECT_EQ(XDATX.NAT, 2);
    }
    WR24();
    EXPECT_EQ(test::count_of(unit_records(7), "!  Warning atoms or atmod file: END card missing"), 1);
}

TEST_F(AtomReadTest, TheSharedListTakes1018Atoms) {
    Records r = {"ATOMS ABC12"};
    for (int i = 1; i <= 1018; ++i) r.push_back("ATOM C" + std::to_string(i) + " 0.1 0.2 0.3");
    r.push_back("END");
    open_atoms(r);
    read_set();
    EXPECT_EQ(XDATX.NAT, 1018);
    EXPECT_TRUE(ATNAMA.ATNAME(1018) == "C1018");
}

TEST_F(AtomReadTest, ReadingAtomByAtom) {
    open_atoms({"ATOMS ABC12", "ATOM C1 0 0 0", "ATOM O1 1 1 1 0.5", "END"});
    std::string header;
    Units::instance().read_record(kUnit, header);
    int32_t LEND = 999;
    int32_t n = 1;
    for (;; ++n) {
        ATOMIA(kUnit, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, n, LEND);
        if (LEND != 0) break;
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(LEND, 4);
    EXPECT_EQ(ATOMX.IZAT(2), 8);
    EXPECT_EQ(list().occupancy(2), 0.5f);  // not normalised: that is ATOMIN's step
}

// Values at and beyond their limits, words among the numbers and counts of numbers that leave a
// parameter unsaid: a refused one ends the run naming the atom and the value as written; a warned
// one is read as it stands.
TEST(AtomReadLimits, RefusedOrWarnedWithTheAtomNamed) {
    struct Case {
        Records atoms;
        bool refused;
        const char* line;  // a console line of the run, or none
    } cases[] = {
        {{"ATOM C1 99 -99 0.5"}, false, nullptr},
        {{"ATOM C1 99.01 0 0"}, true, " ATOM C1: coordinate 99.01 more than 99 cells out"},
        {{"ATOM C1 0 0 -20000000"}, true, " ATOM C1: coordinate -20000000 more than 99 cells out"},
        {{"ATOM C1 0 0 0 10 3"}, false, " Warning ATOM C1: occupancy 10 above 1 (over a full site)"},
        {{"ATOM C1 0 0 0 1.0001 3"}, false, nullptr},
        {{"ATOM C1 0 0 0 10.01"}, true, " ATOM C1: occupancy 10.01 above 10"},
        {{"ATOM C1 0 0 0 -0.01"}, true, " ATOM C1: occupancy -0.01 below 0"},
        {{"ATOM C1 0 0 0 1 999"}, false, nullptr},
        {{"ATOM C1 0 0 0 1 999.1"}, true, " ATOM C1: B 999.1 above 999"},
        {{"ATOM C1 0 0 0 1 -0.5"}, false, " Warning ATOM C1: B -0.5 below 0 read as no B"},
        {{"ATOM C1 0 0 0 1 2 2 2 0 0 -99.5"}, true, " ATOM C1: -99.5 outside -99 to 999"},
        {{"ATOM C1 0 0 0 1 2", "BIJ C1 1 1 1000 0 0 0"}, true, " BIJ C1: 1000 outside -99 to 999"},
        {{"ATOM C1 0 0 0 1 2", "BIJ C1 999 999 999 -99 0 0"}, false, nullptr},
        // the structure factors of this atom grew without bound along h = k: R was NaN
        {{"ATOM C1 0 0 0 1 2", "BIJ C1 1 1 1 0 0 500"}, true, " BIJ C1: anisotropic values not positive definite"},
        {{"ATOM C1 0 0 0 1 2 2 2 0 0 -4.1"}, true, " ATOM C1: anisotropic values not positive definite"},
        {{"ATOM C1 0 0 0 1 2 2 2 0 0 -3.9"}, false, nullptr},
        {{"ATOM Q1 0 0 0 1 2", "BIJ Q1 1 1 1 0 0 500"}, false, nullptr},  // a peak keeps no tensor
        {{"ATOM C1 0 0 0 1 2", "BIJ 1 1 1 0 0 0"}, false, nullptr},  // a BIJ record may leave out the name
        {{"ATOM C1 0 0 0 1 2", "BIJ 1 1 1.0x 0 0 0"}, true, " BIJ C1: 1.0x is not a number"},
        {{"ATOM C1 0 0 0 1 2", "BIJ C1 1 1 1 0 0"}, true, " BIJ C1: 5 numbers, 6 expected"},
        {{"ATOM C1 0 0 0 1 2 3"}, true, " ATOM C1: 6 numbers, 3 to 5 or 10 expected"},
        {{"ATOM C1 0 0 0 1 2 2 2 0 0 0 0"}, true, " ATOM C1: 11 numbers, 3 to 5 or 10 expected"},
        {{"ATOM Q1 0 0 0 99999 -5"}, false, nullptr},  // a peak's occupancy and B are dropped
        {{"ATOM Q1 100 0 0"}, true, " ATOM Q1: coordinate 100 more than 99 cells out"},
        // a sign apart from its digits, or a name run into the first number, kept a valid count
        // and moved the numbers after it one parameter on
        {{"ATOM C1 0.1 - 0.3 1 2"}, true, " ATOM C1: sign - apart from its digits (a number left out?)"},
        {{"ATOM C1 0.1 0.2 + 0.3"}, true, " ATOM C1: sign + apart from its digits (a number left out?)"},
        {{"ATOM C1 0 0 0 1 2", "BIJ C1 1 1 - 1 0 0 0"}, true, " BIJ C1: sign - apart from its digits (a number left out?)"},
        {{"ATOM C10.1 0.2 0.3"}, true, " ATOM C10.1: a decimal point in the name (a number run into it?)"},
        {{"ATOM C1 -0.1 +0.2 0.3"}, false, nullptr},
        // a decimal comma is read as a separator: "1,5" gave y = 1 and z = 5, z the occupancy
        {{"ATOM C3 -0.33635 1,5 0.25766"}, true, " ATOM C3: decimal comma in 1,5: write a point"},
        {{"ATOM C3 0.1 0.2 0,3"}, true, " ATOM C3: decimal comma in 0,3: write a point"},
        {{"ATOM C3 -0,33635 0.1 0.2 1 2"}, true, " ATOM C3: decimal comma in -0,33635: write a point"},
        {{"ATOM C1 0 0 0 1 2", "BIJ C1 1 1 1,5 0 0 0"}, true, " BIJ C1: decimal comma in 1,5: write a point"},
        {{"ATOM C1 0 0 0 1 2", "ATESD C1 0,001 0.001 0.001 0 0"}, true, " ATESD C1: decimal comma in 0,001: write a point"},
        // a comma beside a blank is a separator, as in every keyword record
        {{"ATOM C1, 0.1, 0.2, 0.3"}, false, nullptr},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        SYSTB.CCODE = "ABC12";
        Records r = {"ATOMS ABC12"};
        r.insert(r.end(), c.atoms.begin(), c.atoms.end());
        r.push_back("END");
        const int status = run_program([&] {
            open_atoms(r);
            read_set();
            WR24();
        });
        const auto lines = console.lines();
        EXPECT_EQ(status, c.refused ? kExitErrorStop : 0) << c.atoms.back() << "\n" << console.output();
        if (c.refused) {
            EXPECT_TRUE(has_run(lines, {" ERROR : Data on atoms card not correct"})) << c.atoms.back();
        }
        if (c.line != nullptr) {
            EXPECT_TRUE(has_run(lines, {c.line})) << c.line << "\n" << console.output();
        }
        if (c.line == nullptr && !c.refused) {
            EXPECT_EQ(console.output().find("Warning"), std::string::npos);
        }
        reset_process_state();
    }
}

// A refused record is shown above the reason with the file and the line it stands on, blank and
// REMARK records counted, its runs of blanks made one and cut to the screen line: the record as
// the user finds it in the file.
TEST(AtomReadLimits, RefusedRecordShownWithItsFileAndLine) {
    struct Case {
        Records atoms;
        const char* place;
    } cases[] = {
        {{"ATOM C1 0.1 - 0.3 1 2"}, " atoms line 2: ATOM C1 0.1 - 0.3 1 2"},
        {{"REMARK first", "", "ATOM C1  0.1  0.2  0.3", "ATOM C2   0.1   -   0.3   1   2"}, " atoms line 5: ATOM C2 0.1 - 0.3 1 2"},
        {{"ATOM C1 0 0 0 1 2", "", "BIJ C1 1 1 - 1 0 0 0"}, " atoms line 4: BIJ C1 1 1 - 1 0 0 0"},
        {{"ATOM C1 0.123456789 0.123456789 0.123456789 1.00000000 2.000000000 x"},
         " atoms line 2: ATOM C1 0.123456789 0.123456789 0.123456789 1.00000000..."},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        test::ScriptedConsole console;
        SYSTB.CCODE = "ABC12";
        Records r = {"ATOMS ABC12"};
        r.insert(r.end(), c.atoms.begin(), c.atoms.end());
        r.push_back("END");
        const int status = run_program([&] {
            open_atoms(r);
            read_set();
        });
        EXPECT_EQ(status, kExitErrorStop) << console.output();
        EXPECT_TRUE(has_run(console.lines(), {c.place})) << c.place << "\n" << console.output();
        reset_process_state();
    }
}

// A job reads its atom file more than once: each warning and note stands once in a process. An
// occupancy written as 0 is read as a full site, and the listing says so; one left out says
// nothing.
TEST_F(AtomReadTest, WarningsAndNotesOnceAProcess) {
    const Records file = {"ATOMS ABC12", "ATOM C1 0 0 0 0 2", "ATOM C2 0 0 0", "ATOM O3 0 0 0 2 2", "END"};
    for (int read = 1; read <= 2; ++read) {
        open_atoms(file);
        read_set();
        EXPECT_EQ(list().occupancy(1), 1.0f);
        EXPECT_EQ(list().occupancy(3), 2.0f);
    }
    WR24();
    const auto lis1 = unit_records(7);
    EXPECT_EQ(test::count_of(lis1, " ATOM C1: occupancy 0 read as 1, a full site"), 1);
    EXPECT_EQ(test::count_of(lis1, " ATOM C2: occupancy 0 read as 1, a full site"), 0);
    EXPECT_EQ(test::count_of(lis1, "!  Warning ATOM O3: occupancy 2 above 1 (over a full site)"), 1);
    EXPECT_EQ(test::count_of(console.lines(), " Warning ATOM O3: occupancy 2 above 1 (over a full site)"), 1);
}

TEST(AtomNormalise, ConversionBetweenBAndU) {
    // B 78.95685 isotropic; anisotropic atom; occupancy 0; occupancy -0.5 with B 1.0 (params in
    // file order)
    FArray<float, kAtomParams, 4> storage = {
        0, 0, 0, 1.0f,       78.95685f, 0,         0,         0, 0, 0,
        0, 0, 0, 0.0000005f, 78.95685f, 78.95685f, 78.95685f, 0, 0, 78.95685f,
        0, 0, 0, 0.0f,       0.0f,      0,         0,         0, 0, 0,
        0, 0, 0, -0.5f,      1.0f,      0,         0,         0, 0, 0,
    };
    const AtomSites a = storage;
    int32_t KEYT = 0;
    ATOMST(1, a, 4, KEYT);
    EXPECT_EQ(KEYT, 3);
    EXPECT_EQ(a.b(1), 1.0f);
    EXPECT_EQ(a.bij(Bij::b22, 1), kIsotropicMark);  // the mark is never converted
    EXPECT_EQ(a.occupancy(2), 1.0f);
    for (Bij k : {Bij::b11, Bij::b22, Bij::b33, Bij::b12}) EXPECT_EQ(a.bij(k, 2), 1.0f) << static_cast<int>(k);
    EXPECT_EQ(a.occupancy(3), 1.0f);
    EXPECT_EQ(a.b(3), 0.0f);
    EXPECT_EQ(a.occupancy(4), -0.5f);
    ATOMST(2, a, 4, KEYT);
    EXPECT_EQ(a.b(1), 78.95685f);
    EXPECT_EQ(a.bij(Bij::b22, 1), kIsotropicMark);
    EXPECT_EQ(a.bij(Bij::b33, 2), 78.95685f);
    EXPECT_EQ(a.b(4), 0.012665146f * 78.95685f);
}

// ---- error stops ----

struct StopCase {
    const char* name;
    Records file;
    std::string message;
    int key;
    bool screen_block;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class AtomReadStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(AtomReadStop, MessageKeyAndScreenBlock) {
    const StopCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    SYSTB.CCODE = "ABC12";
    const int status = run_program([&] {
        open_atoms(c.file);
        read_set();
    });
    EXPECT_EQ(status, kExitErrorStop);
    const auto lines = console.lines();
    EXPECT_TRUE(has_run(lines, {" ERROR : " + c.message})) << console.output();
    const std::string key = std::to_string(c.key);
    if (c.key == 0) {
        EXPECT_TRUE(has_run(lines, {c.message}));
    } else {
        EXPECT_TRUE(has_run(lines, {" ERROR NUMBER" + std::string(5 - key.size(), ' ') + key}));
    }
    EXPECT_EQ(has_run(lines, {"", " TORMEX cannot proceed:", " the input atoms or atmod file is incorrect"}),
              c.screen_block)
        << console.output();
}

Records many_atoms(int n) {
    Records r = {"ATOMS ABC12"};
    for (int i = 1; i <= n; ++i) r.push_back("ATOM C" + std::to_string(i) + " 0.1 0.2 0.3");
    return r;
}

const StopCase kStopCases[] = {
    // the file is named and what it lacks: once "File error reading atoms or atmod file"
    {"EmptyFile", {}, "File atoms is empty: no header record", 0, true},
    {"RemarkBeforeHeader", {"REMARK x", "ATOMS ABC12", "ATOM C1 0 0 0", "END"},
     "No file identification on atoms or atmod file", -6, true},
    {"EmptyRecordBeforeHeader", {"", "ATOMS ABC12", "ATOM C1 0 0 0"}, "No file identification on atoms or atmod file",
     -6, true},
    {"OtherCode", {"ATOMS XYZ", "ATOM C1 0 0 0", "END"}, "Incorrect CCODE on atoms file", -6, true},
    {"SetWithoutAtoms", {"ATOMS ABC12", "END"}, "First atom on atoms or atmod file not: ATOM", -6, false},
    {"TwoCoordinates", {"ATOMS ABC12", "ATOM C1 0.1 0.2", "END"}, "Data on atoms card not correct", -6, false},
    {"UnknownRecord", {"ATOMS ABC12", "ATOM C1 0 0 0", "HETATM C2 0 0 0", "END"},
     "Record on atoms or atmod file not recognised", -6, false},
    {"NumbersOnly", {"ATOMS ABC12", "ATOM C1 0 0 0", "1 2 3", "END"}, "Record on atoms or atmod file not recognised",
     -6, false},
    {"TooManyAtoms", many_atoms(1019), "Too many atoms", -6, false},
};

std::string case_name(const ::testing::TestParamInfo<StopCase>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(BadSets, AtomReadStop, ::testing::ValuesIn(kStopCases), case_name);

TEST(AtomReadUnit, OutsideTheDataUnits) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    const int status = run_program([] {
        int32_t NAT = 0;
        int32_t KEYT = 0;
        ATOMIN(21, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, NAT, KEYT);
    });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(has_run(console.lines(), {" ERROR :  IFAT?"}));
}

}  // namespace
}  // namespace tormex::atom_list_test
