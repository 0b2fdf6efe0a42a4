// The crystal-data job on a compound's SHELX file, through the tormex command as a user runs it:
// the shared structures' result files read in place (linked into the working folder under the
// compound code) and small hand-made instruction files, with the space-group symbol as the console
// answer.
//
// The symbol against the file's LATT and SYMM records: each row checks the exit status, the lines
// that refuse or pass the symbol, and the files left (the crystal-data file and the crystal input
// with the symbol, or neither). The table of cases is printed.
//
// The title of the file's TITL record reaches the new crystal input, whose next reading lists it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "test_support.hpp"

namespace tormex::shelx_file_end_to_end_test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

bool has_run(const Lines& lines, const Lines& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
}

std::string joined(const Lines& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

using test::run_tormex;

std::string spgr_of(const fs::path& crysda) {
    for (const std::string& l : test::read_lines(crysda)) {
        if (l.compare(0, 10, "SPGR      ") == 0) return std::string(rtrim_view(columns(l, 11, 26)));
    }
    return "";
}

struct Row {
    const char* name;
    const char* code;
    const char* shared;                        // a shared structure's SHELX file, linked as code.res
    std::map<std::string, std::string> files;  // hand-made inputs
    const char* answers;
    int status;
    Lines lines;       // consecutive console lines the run must show
    const char* spgr;  // the symbol of the crystal-data file; nullptr: neither it nor crysin left
    friend void PrintTo(const Row& r, std::ostream* os) { *os << r.name; }
};

class SymbolAgainstShelxOperators : public ::testing::TestWithParam<Row> {};

TEST_P(SymbolAgainstShelxOperators, Run) {
    const Row& r = GetParam();
    if (test::require_program("tormex").empty()) return;
    fs::path data;
    if (r.shared != nullptr && (data = test::require_shared_data()).empty()) return;
    test::TempWorkDir dir;
    if (r.shared != nullptr) fs::create_symlink(data / r.shared, std::string(r.code) + ".res");
    for (const auto& [name, text] : r.files) test::write_file(name, text);

    const int status = run_tormex(std::string(r.code) + " CRYSDA", r.answers);
    const Lines console = test::read_lines("console.txt");
    EXPECT_EQ(status, r.status) << joined(console);
    EXPECT_TRUE(has_run(console, r.lines)) << joined(console);
    for (const std::string& l : console) EXPECT_LE(l.size(), 72u) << l;
    if (r.spgr != nullptr) {
        ASSERT_TRUE(fs::exists("crysda")) << joined(console);
        EXPECT_EQ(spgr_of("crysda"), r.spgr);
        EXPECT_TRUE(fs::exists("crysin"));
    } else {
        EXPECT_FALSE(fs::exists("crysda")) << joined(console);
        EXPECT_FALSE(fs::exists("crysin"));
    }
    // the table row: the answers, the status, what was said of the symbol, the files left
    std::string answers = r.answers;
    for (char& c : answers)
        if (c == '\n') c = ';';
    std::string said;
    for (const std::string& l : console) {
        if (l.rfind(" Symbol ", 0) == 0 || l.rfind(" (LATT", 0) == 0 || l.rfind(" (SYMM", 0) == 0 ||
            l.rfind(" Warning, ", 0) == 0 || l.rfind(" The space-group symbol is not", 0) == 0 ||
            l.rfind(" with another origin", 0) == 0 || l.rfind(" The symbol of the crystal input", 0) == 0 ||
            l.rfind(" An empty line takes", 0) == 0 || l.rfind(" Space group taken", 0) == 0) {
            said += "\n      |" + l;
        }
    }
    std::printf("\n CASE %s: answers \"%s\", status %d, files left: %s%s\n", r.name, answers.c_str(), status,
                fs::exists("crysda") ? ("crysda (SPGR " + spgr_of("crysda") + "), crysin").c_str() : "none",
                said.c_str());
}

// ---- Hand-made instruction files ---------------------------------------------------------------

std::string ins(const std::string& title, const std::string& cell, const std::string& symmetry) {
    return "TITL " + title + "\nCELL 0.71073 " + cell + "\nZERR 4 0.001 0.001 0.001 0 0 0\n" + symmetry +
           "SFAC C H O\nUNIT 48 64 16\nHKLF 4\nEND\n";
}

// A P 21/n cell (the shared structure ntd51a's, with the n-glide operator of its first solution).
const std::string kP21n = test::file_bytes(fs::path(TORMEX_SOURCE_DIR) / "tests" / "data" / "shelx_sample.ins");
// R 3 c on hexagonal axes, the lattice code of the obverse setting without a centre (LATT -3).
const std::string kR3c = ins("r3c", "16.193 16.193 11.242 90 90 120",
                             "LATT -3\nSYMM -Y,X-Y,Z\nSYMM -X+Y,-X,Z\nSYMM -Y,-X,0.5+Z\nSYMM X,X-Y,0.5+Z\n"
                             "SYMM -X+Y,Y,0.5+Z\n");
// R -3 c on rhombohedral axes.
const std::string kR3cRhombohedral = ins("r-3c on rhombohedral axes", "9.1 9.1 9.1 62 62 62",
                                         "LATT 1\nSYMM Z,X,Y\nSYMM Y,Z,X\nSYMM 0.5+Y,0.5+X,0.5+Z\n"
                                         "SYMM 0.5+X,0.5+Z,0.5+Y\nSYMM 0.5+Z,0.5+Y,0.5+X\n");
// P 21 21 21 with the origin moved by (1/4, 1/4, 1/4).
const std::string kP212121Moved = ins("p212121 moved", "10 11 12 90 90 90",
                                      "LATT -1\nSYMM -X,0.5-Y,0.5+Z\nSYMM 0.5-X,0.5+Y,-Z\nSYMM 0.5+X,-Y,0.5-Z\n");
// A twofold axis along [110] with a centre: a monoclinic group that no symbol of the grammar gives.
const std::string kDiagonalTwofold = ins("diagonal", "10 10 12 90 90 90", "LATT 1\nSYMM Y,X,-Z\n");

// P 41.
const std::string kP41 = ins("p41", "10 10 12 90 90 90", "LATT -1\nSYMM -X,-Y,0.5+Z\nSYMM -Y,X,0.25+Z\nSYMM Y,-X,0.75+Z\n");

const char* const kAskedAgain = " Give the space group symbol (30 characters max.) or H (help) or Q";

INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolAgainstShelxOperators,
    ::testing::Values(
        // the shared structures, their result files read in place
        Row{"ntd51a_right_symbol", "ntd", "ntd51a-p21c/p21c.res", {}, "P 21/C\n", 0, {}, "P 21/C"},
        Row{"ntd51a_same_group_full_symbol", "ntd", "ntd51a-p21c/p21c.res", {}, "P 1 21/c 1\n", 0, {}, "P 1 21/C 1"},
        Row{"ntd51a_wrong_symbol", "ntd", "ntd51a-p21c/p21c.res", {}, "P 21/N\n", 1,
            {" Symbol P 21/N does not give the operators of ntd.res", " (LATT 1, SYMM -X,0.5+Y,0.5-Z): P 21/C does",
             " An empty line takes P 21/C", kAskedAgain},
            nullptr},
        Row{"ntd51a_wrong_then_right", "ntd", "ntd51a-p21c/p21c.res", {}, "P 21/N\nP 21/C\n", 0,
            {" (LATT 1, SYMM -X,0.5+Y,0.5-Z): P 21/C does", " An empty line takes P 21/C", kAskedAgain}, "P 21/C"},
        // the symbol that gives the file's operators is the answer of an empty line
        Row{"ntd51a_wrong_then_empty_line", "ntd", "ntd51a-p21c/p21c.res", {}, "P 21/N\n\n", 0,
            {" (LATT 1, SYMM -X,0.5+Y,0.5-Z): P 21/C does", " An empty line takes P 21/C", kAskedAgain,
             " Your input line is empty", " Space group taken: P 21/C"},
            "P 21/C"},
        Row{"gaal_right_symbol", "gaal", "gaal-p21c/p21c.res", {}, "P21/c\n", 0, {}, "P 21/C"},
        Row{"cod2240189_R-3c_hexagonal_axes", "rm3c", "cod2240189-r-3c/2240189.res", {}, "R -3 C\n", 0, {}, "R -3 C"},
        Row{"cod2240189_R-3_2/c", "rm3c", "cod2240189-r-3c/2240189.res", {}, "R -3 2/C\n", 0,
            {" Non-standard space group-symbol changed into R -3 C"}, "R -3 C"},
        Row{"cod2240189_R-3m_wrong", "rm3c", "cod2240189-r-3c/2240189.res", {}, "R -3 M\n", 1,
            {" Symbol R -3 M does not give the operators of rm3c.res",
             " (LATT 3, SYMM -Y,X-Y,Z and 4 more): R -3 C does"},
            nullptr},
        // hand-made files
        Row{"P21n_cell_given_P21c", "zzuli2", nullptr, {{"zzuli2.ins", kP21n}}, "P 21/C\n", 1,
            {" Symbol P 21/C does not give the operators of zzuli2.ins",
             " (LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z): P 21/N does", " An empty line takes P 21/N", kAskedAgain},
            nullptr},
        Row{"P21n_cell_given_P21c_then_empty_line", "zzuli2", nullptr, {{"zzuli2.ins", kP21n}}, "P 21/C\n\n", 0,
            {" An empty line takes P 21/N", kAskedAgain, " Your input line is empty", " Space group taken: P 21/N"},
            "P 21/N"},
        // a second wrong symbol keeps the offer; Q still quits, and the job has not done its work
        Row{"P21n_cell_two_wrong_symbols_then_Q", "zzuli2", nullptr, {{"zzuli2.ins", kP21n}}, "P 21/C\nP 21/A\nQ\n", 1,
            {" Symbol P 21/A does not give the operators of zzuli2.ins",
             " (LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z): P 21/N does", " An empty line takes P 21/N", kAskedAgain},
            nullptr},
        Row{"P21n_cell_given_P21n", "zzuli2", nullptr, {{"zzuli2.ins", kP21n}}, "P 21/N\n", 0, {}, "P 21/N"},
        Row{"P21n_cell_given_c_unique_setting", "zzuli2", nullptr, {{"zzuli2.ins", kP21n}}, "P 1 1 21/N\n", 1,
            {" Symbol P 1 1 21/N does not give the operators of zzuli2.ins",
             " (LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z): P 21/N does"},
            nullptr},
        Row{"P21n_cell_CIF_symbol_P21c", "zzuli2", nullptr,
            {{"zzuli2.ins", kP21n}, {"zzuli2.cif", "data_z\n_symmetry_space_group_name_H-M 'P 21/c'\n"}}, "", 1,
            {" Symbol P 21/C does not give the operators of zzuli2.ins",
             " (LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z): P 21/N does", " An empty line takes P 21/N", kAskedAgain},
            nullptr},
        // the crystal input's symbol prevails: told, not refused (the SHELX file may be the
        // result file of an earlier trial in another group)
        Row{"P21n_cell_crysin_symbol_P21c", "zzuli2", nullptr,
            {{"zzuli2.ins", kP21n},
             {"crysin", "CRYSIN    ZZULI2\n"
                        "CELL        10.64560  11.03300  19.92140  90.00000  98.93800  90.00000\n"
                        "CELLSD       0.00090   0.00090   0.00160   0.00000   0.00100   0.00000\n"
                        "SPGR      P 21/C\nFORMUL    C     26.00 H     33.00 N      1.00 O      3.00 SI     1.00\n"
                        "Z                  4\nWAVE      MO\nEND\n"}},
            "", 0,
            {" Symbol P 21/C does not give the operators of zzuli2.ins",
             " (LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z): P 21/N does", " The symbol of the crystal input stands"},
            "P 21/C"},
        Row{"R3c_LATT_-3", "r3c", nullptr, {{"r3c.ins", kR3c}}, "R 3 C\n", 0, {}, "R 3 C"},
        Row{"R3c_LATT_-3_given_R-3c", "r3c", nullptr, {{"r3c.ins", kR3c}}, "R -3 C\n", 1,
            {" Symbol R -3 C does not give the operators of r3c.ins",
             " (LATT -3, SYMM -Y,X-Y,Z and 4 more): R 3 C does"},
            nullptr},
        Row{"R-3c_rhombohedral_axes", "r3cr", nullptr, {{"r3cr.ins", kR3cRhombohedral}}, "R -3 C\n", 0, {}, "R -3 C"},
        Row{"R-3c_rhombohedral_axes_given_R-3m", "r3cr", nullptr, {{"r3cr.ins", kR3cRhombohedral}}, "R -3 M\n", 1,
            {" Symbol R -3 M does not give the operators of r3cr.ins",
             " (LATT 1, SYMM Z,X,Y and 4 more): R -3 C does"},
            nullptr},
        Row{"P212121_origin_moved", "p212", nullptr, {{"p212.ins", kP212121Moved}}, "P 21 21 21\n", 0,
            {" Symbol P 21 21 21 gives the operators of p212.ins with another origin"}, "P 21 21 21"},
        Row{"P41_given_P41", "p41", nullptr, {{"p41.ins", kP41}}, "P 41\n", 0, {}, "P 41"},
        Row{"P41_given_its_enantiomorph_P43", "p41", nullptr, {{"p41.ins", kP41}}, "P 43\n", 0,
            {" Symbol P 43 gives the enantiomorph of the group of p41.ins"}, "P 43"},
        Row{"P41_given_P42", "p41", nullptr, {{"p41.ins", kP41}}, "P 42\n", 1,
            {" Symbol P 42 does not give the operators of p41.ins", " (LATT -1, SYMM -X,-Y,0.5+Z and 2 more): P 41 does"},
            nullptr},
        Row{"twofold_along_110_no_symbol", "diag", nullptr, {{"diag.ins", kDiagonalTwofold}}, "P 2/M\n", 1,
            {" Symbol P 2/M does not give the operators of diag.ins",
             " (LATT 1, SYMM Y,X,-Z): no symbol found that does"},
            nullptr},
        // no symbol found: nothing is offered, an empty line asks again
        Row{"twofold_along_110_then_empty_line", "diag", nullptr, {{"diag.ins", kDiagonalTwofold}}, "P 2/M\n\n", 1,
            {" (LATT 1, SYMM Y,X,-Z): no symbol found that does", kAskedAgain, " Your input line is empty", kAskedAgain},
            nullptr},
        Row{"SYMM_not_understood", "bad", nullptr,
            {{"bad.ins", ins("bad", "10 11 12 90 95 90", "LATT 1\nSYMM -X, 1/2+Y, 1/2-Z+W\n")}}, "P 21/C\n", 0,
            {" Warning, SYMM record of bad.ins not understood: -X,1/2+Y,1/2-Z+W",
             " The space-group symbol is not checked against bad.ins"},
            "P 21/C"},
        Row{"no_LATT_or_SYMM", "none", nullptr, {{"none.ins", ins("none", "10 11 12 90 95 90", "")}}, "P 21/C\n", 0,
            {}, "P 21/C"}),
    [](const ::testing::TestParamInfo<Row>& info) {
        std::string n = info.param.name;
        for (char& c : n)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

// The TITL record's columns 6 to 69 become the TITLE record of the new crystal input (none for
// a blank title); the next crystal-data job reads that input and lists the title.
TEST(ShelxFileTitle, ReachesTheCrystalInput) {
    if (test::require_program("tormex").empty()) return;
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const std::string long_title(70, 'T');
    struct Case {
        const char* name;
        const char* code;
        const char* shared;
        std::string ins;
        const char* answer;
        std::string title;  // the title record expected; empty: none
    };
    const Case cases[] = {
        {"ntd51a", "ntd", "ntd51a-p21c/p21c.res", "", "P 21/C\n", "P21c in P2(1)/c"},
        {"cod2240189, blank TITL", "rm3c", "cod2240189-r-3c/2240189.res", "", "R -3 C\n", ""},
        {"title beyond column 69", "long", nullptr, ins(long_title, "10 11 12 90 95 90", "LATT 1\nSYMM -X,0.5+Y,0.5-Z\n"),
         "P 21/C\n", std::string(64, 'T')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempWorkDir dir;
        if (c.shared != nullptr) {
            fs::create_symlink(data / c.shared, std::string(c.code) + ".res");
        } else {
            test::write_file(std::string(c.code) + ".ins", c.ins);
        }
        ASSERT_EQ(run_tormex(std::string(c.code) + " CRYSDA", c.answer), 0) << joined(test::read_lines("console.txt"));
        const Lines crysin = test::read_lines("crysin");
        ASSERT_GE(crysin.size(), 3u);
        std::printf(" TITLE %s: crysin line 2: \"%s\"\n", c.name, crysin[1].c_str());
        if (c.title.empty()) {
            for (const std::string& l : crysin) EXPECT_NE(l.rfind("TITLE", 0), 0u) << l;
            continue;
        }
        EXPECT_EQ(crysin[1], "TITLE " + c.title);
        // the next job takes the crystal input and lists its title
        ASSERT_EQ(run_tormex(std::string(c.code) + " CRYSDA", ""), 0) << joined(test::read_lines("console.txt"));
        const Lines lis1 = test::read_lines("lis1");
        EXPECT_NE(std::find(lis1.begin(), lis1.end(), " " + c.title), lis1.end()) << joined(lis1);
    }
}

// A Z that no sum of the site multiplicities makes up: the warning names the record Z was read
// from and offers the Z that makes the cell counts whole multiples of the formula (sucrose in
// P 21: UNIT 24 44 22 with ZERR 3 gave C 8.00 H 14.67 O 7.33 and a warning that named no
// record). Z stands as read; the crystal input is written with it.
TEST(ShelxFileZ, WarningNamesTheRecordAndOffersAWholeFormula) {
    if (test::require_program("tormex").empty()) return;
    const auto sucrose = [](const std::string& zerr) {
        return "TITL sucrose\nCELL 0.71073 7.7212 8.7011 10.8633 90 102.952 90\n" + zerr +
               "LATT -1\nSYMM -X,0.5+Y,-Z\nSFAC C H O\nUNIT 24 44 22\nHKLF 4\nEND\n";
    };
    const std::string warning1 = " Warning: Z = 3 is not a multiple of the general multiplicity 2";
    const std::string warning2 = " and the space group has no special positions to take the rest";
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        Lines lines;          // consecutive lines the console must show; empty: no warning at all
        const char* formula;  // the FORMUL record of the crystal input
        const char* z;        // its Z record
    };
    const std::vector<Case> cases = {
        {"ZERR 3", {{"sucros.ins", sucrose("ZERR 3 0.001 0.001 0.001 0 0.01 0\n")}},
         {warning1, warning2, " Z = 3 is read from ZERR of sucros.ins",
          " Z = 2 fills the sites and gives whole counts per formula unit:", " C    12.00  H    22.00  O    11.00"},
         "FORMUL    C      8.00 H     14.67 O      7.33", "Z                  3"},
        {"ZERR 2", {{"sucros.ins", sucrose("ZERR 2 0.001 0.001 0.001 0 0.01 0\n")}}, {},
         "FORMUL    C     12.00 H     22.00 O     11.00", "Z                  2"},
        // a crystal input's Z prevails; its formula is per unit, so no other Z makes it whole
        {"crysin Z 3",
         {{"crysin", "CRYSIN    SUCROS\nCELL         7.72120   8.70110  10.86330  90.00000 102.95200  90.00000\n"
                     "CELLSD       0.00100   0.00100   0.00100   0.00000   0.01000   0.00000\n"
                     "SPGR      P 21\nFORMUL    C     12.00 H     22.00 O     11.00\nZ                  3\nWAVE      MO\nEND\n"}},
         {warning1, warning2, " Z = 3 is read from Z of CRYSIN"},
         "FORMUL    C     12.00 H     22.00 O     11.00", "Z                  3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempWorkDir dir;
        for (const auto& [name, text] : c.files) test::write_file(name, text);
        ASSERT_EQ(run_tormex("sucros CRYSDA", "P 21\n"), 0) << joined(test::read_lines("console.txt"));
        const Lines console = test::read_lines("console.txt");
        if (c.lines.empty()) {
            for (const std::string& l : console) EXPECT_EQ(l.find("Warning: Z"), std::string::npos) << l;
        } else {
            EXPECT_TRUE(has_run(console, c.lines)) << joined(console);
        }
        const bool offered = std::find(console.begin(), console.end(), " Z = 2 fills the sites and gives whole counts per formula unit:") != console.end();
        EXPECT_EQ(offered, std::string(c.name) == "ZERR 3") << joined(console);
        const Lines crysin = test::read_lines("crysin");
        EXPECT_NE(std::find(crysin.begin(), crysin.end(), c.formula), crysin.end()) << joined(crysin);
        EXPECT_NE(std::find(crysin.begin(), crysin.end(), c.z), crysin.end()) << joined(crysin);
    }
}

}  // namespace
}  // namespace tormex::shelx_file_end_to_end_test
