// The crystal-data job on a compound's SHELX file, through the tormex command as a user runs it
// without a console: the shared structures' result files read in place (linked into the working
// folder under the compound code) and small hand-made instruction files.
//
// The space group of the file's LATT and SYMM records is taken without a question where they
// settle it in their own setting; otherwise the question comes, after a line that says why. A
// symbol from elsewhere (a CIF beside the file, the crystal input, a typed answer) is checked
// against the records. Each row checks the exit status, the lines that take, refuse or pass the
// symbol, and the files left (the crystal-data file and the crystal input with the symbol, or
// neither). The table of cases is printed.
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
            l.rfind(" An empty line takes", 0) == 0 || l.rfind(" Space group taken", 0) == 0 ||
            l.rfind(" Space group from", 0) == 0 || l.rfind(" No space-group symbol", 0) == 0 ||
            l.find(" gives the lattice") != std::string::npos || l.find(" with another origin") != std::string::npos ||
            l.rfind(" No symbol gives", 0) == 0) {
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
const char* const kNoSymbol = " No space-group symbol in the crystal input files";

// A CIF beside the SHELX file that gives nothing but a space-group symbol: the way a symbol other
// than the file's reaches the check of a job without a console, where the file settles the group.
std::string cif_symbol(const std::string& symbol) {
    return "data_z\n_symmetry_space_group_name_H-M '" + symbol + "'\n";
}

// P n a 21 in its records, and a cell of that system without any.
const std::string kPna21 = ins("pna21", "10 11 12 90 90 90",
                               "LATT -1\nSYMM -X,-Y,0.5+Z\nSYMM 0.5+X,0.5-Y,Z\nSYMM 0.5-X,0.5+Y,0.5+Z\n");
const std::string kOrthorhombicCell = ins("orthorhombic", "10 11 12 90 90 90", "");

INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolAgainstShelxOperators,
    ::testing::Values(
        // the group the records settle is taken without a question, in their setting, and named
        Row{"ntd51a_symbol_from_its_records", "ntd", "ntd51a-p21c/p21c.res", {}, "", 0,
            {" Space group from the LATT and SYMM records of ntd.res: P 21/C"}, "P 21/C"},
        Row{"gaal_symbol_from_its_records", "gaal", "gaal-p21c/p21c.res", {}, "", 0,
            {" Space group from the LATT and SYMM records of gaal.res: P 21/C"}, "P 21/C"},
        Row{"cod2240189_R-3c_hexagonal_axes_from_its_records", "rm3c", "cod2240189-r-3c/2240189.res", {}, "", 0,
            {" Space group from the LATT and SYMM records of rm3c.res: R -3 C"}, "R -3 C"},
        Row{"P21n_cell_from_its_records", "zzuli2", nullptr, {{"zzuli2.ins", kP21n}}, "", 0,
            {" Space group from the LATT and SYMM records of zzuli2.ins: P 21/N"}, "P 21/N"},
        Row{"Pna21_from_its_records", "pna21", nullptr, {{"pna21.ins", kPna21}}, "", 0,
            {" Space group from the LATT and SYMM records of pna21.ins: P N A 21"}, "P N A 21"},
        Row{"LATT_1_alone_is_P-1", "pm1", nullptr, {{"pm1.ins", ins("pm1", "10 11 12 80 95 100", "LATT 1\n")}}, "", 0,
            {" Space group from the LATT and SYMM records of pm1.ins: P -1"}, "P -1"},
        Row{"LATT_-1_alone_is_P1", "p1", nullptr, {{"p1.ins", ins("p1", "10 11 12 80 95 100", "LATT -1\n")}}, "", 0,
            {" Space group from the LATT and SYMM records of p1.ins: P 1"}, "P 1"},
        Row{"R3c_LATT_-3_from_its_records", "r3c", nullptr, {{"r3c.ins", kR3c}}, "", 0, {}, "R 3 C"},
        Row{"R-3c_rhombohedral_axes_from_its_records", "r3cr", nullptr, {{"r3cr.ins", kR3cRhombohedral}}, "", 0, {},
            "R -3 C"},
        Row{"P41_from_its_records", "p41", nullptr, {{"p41.ins", kP41}}, "", 0, {}, "P 41"},
        // records that settle no group in their own setting: the question, after a line why
        Row{"centring_without_SYMM_asks", "c2", nullptr, {{"c2.ins", ins("c2", "10 11 12 90 95 90", "LATT 7\n")}}, "",
            1, {kNoSymbol, " c2.ins gives the lattice (LATT 7) but no SYMM record", kAskedAgain}, nullptr},
        // the symbol is checked against the lattice and the centre the file gives
        Row{"centring_without_SYMM_then_C2/c", "c2", nullptr, {{"c2.ins", ins("c2", "10 11 12 90 95 90", "LATT 7\n")}},
            "C2/c\n", 0, {}, "C 2/C"},
        Row{"centring_without_SYMM_then_P21/c", "c2", nullptr,
            {{"c2.ins", ins("c2", "10 11 12 90 95 90", "LATT 7\n")}}, "P21/c\n", 1,
            {" Symbol P 21/C does not give the lattice of c2.ins (LATT 7)", kAskedAgain}, nullptr},
        Row{"P212121_origin_moved_asks", "p212", nullptr, {{"p212.ins", kP212121Moved}}, "", 1,
            {kNoSymbol, " P 21 21 21 gives the operators of p212.ins with another origin",
             " An empty line takes P 21 21 21", kAskedAgain},
            nullptr},
        Row{"P212121_origin_moved_then_empty_line", "p212", nullptr, {{"p212.ins", kP212121Moved}}, "\n", 0,
            {" Space group taken: P 21 21 21",
             " Symbol P 21 21 21 gives the operators of p212.ins with another origin"},
            "P 21 21 21"},
        // a typed symbol that the records refuse: the one that gives their operators is named,
        // and an empty line takes it
        Row{"P212121_origin_moved_typed_wrong", "p212", nullptr, {{"p212.ins", kP212121Moved}}, "P 2 2 21\n", 1,
            {" Symbol P 2 2 21 does not give the operators of p212.ins",
             " (LATT -1, SYMM -X,0.5-Y,0.5+Z and 2 more): P 21 21 21 does", " An empty line takes P 21 21 21",
             kAskedAgain},
            nullptr},
        Row{"P212121_origin_moved_typed_wrong_then_right", "p212", nullptr, {{"p212.ins", kP212121Moved}},
            "P 2 2 21\nP212121\n", 0, {" An empty line takes P 21 21 21", kAskedAgain}, "P 21 21 21"},
        Row{"P212121_origin_moved_typed_wrong_then_empty_line", "p212", nullptr, {{"p212.ins", kP212121Moved}},
            "P 2 2 21\n\n", 0,
            {" An empty line takes P 21 21 21", kAskedAgain, " Your input line is empty", " Space group taken: P 21 21 21"},
            "P 21 21 21"},
        // a second wrong symbol keeps the offer; Q still quits, and the job has not done its work
        Row{"P212121_origin_moved_two_wrong_symbols_then_Q", "p212", nullptr, {{"p212.ins", kP212121Moved}},
            "P 2 2 21\nP 21 2 2\nQ\n", 1,
            {" Symbol P 21 2 2 does not give the operators of p212.ins",
             " (LATT -1, SYMM -X,0.5-Y,0.5+Z and 2 more): P 21 21 21 does", " An empty line takes P 21 21 21",
             kAskedAgain},
            nullptr},
        Row{"twofold_along_110_no_symbol", "diag", nullptr, {{"diag.ins", kDiagonalTwofold}}, "P 2/M\n", 1,
            {kNoSymbol, " No symbol gives the operators of diag.ins in their setting", kAskedAgain,
             " Symbol P 2/M does not give the operators of diag.ins", " (LATT 1, SYMM Y,X,-Z): no symbol found that does"},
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
            {kNoSymbol, kAskedAgain}, "P 21/C"},
        // a symbol typed as files and other programs write it, without blanks
        Row{"no_LATT_or_SYMM_typed_Pna21", "orth", nullptr, {{"orth.ins", kOrthorhombicCell}}, "Pna21\n", 0, {},
            "P N A 21"},
        Row{"no_LATT_or_SYMM_typed_P212121", "orth", nullptr, {{"orth.ins", kOrthorhombicCell}}, "P212121\n", 0, {},
            "P 21 21 21"},
        // a symbol from elsewhere (here a CIF's) is checked against the records
        Row{"ntd51a_same_group_full_symbol", "ntd", "ntd51a-p21c/p21c.res", {{"ntd.cif", cif_symbol("P 1 21/c 1")}}, "",
            0, {}, "P 1 21/C 1"},
        Row{"ntd51a_wrong_symbol", "ntd", "ntd51a-p21c/p21c.res", {{"ntd.cif", cif_symbol("P 21/n")}}, "", 1,
            {" Symbol P 21/N does not give the operators of ntd.res", " (LATT 1, SYMM -X,0.5+Y,0.5-Z): P 21/C does",
             " An empty line takes P 21/C", kAskedAgain},
            nullptr},
        Row{"cod2240189_R-3_2/c", "rm3c", "cod2240189-r-3c/2240189.res", {{"rm3c.cif", cif_symbol("R -3 2/c")}}, "", 0,
            {" Non-standard space group-symbol changed into R -3 C"}, "R -3 C"},
        Row{"cod2240189_R-3m_wrong", "rm3c", "cod2240189-r-3c/2240189.res", {{"rm3c.cif", cif_symbol("R -3 m")}}, "", 1,
            {" Symbol R -3 M does not give the operators of rm3c.res",
             " (LATT 3, SYMM -Y,X-Y,Z and 4 more): R -3 C does"},
            nullptr},
        Row{"P21n_cell_CIF_symbol_c_unique_setting", "zzuli2", nullptr,
            {{"zzuli2.ins", kP21n}, {"zzuli2.cif", cif_symbol("P 1 1 21/n")}}, "", 1,
            {" Symbol P 1 1 21/N does not give the operators of zzuli2.ins",
             " (LATT 1, SYMM 0.5-X,0.5+Y,0.5-Z): P 21/N does"},
            nullptr},
        Row{"P21n_cell_CIF_symbol_P21c", "zzuli2", nullptr,
            {{"zzuli2.ins", kP21n}, {"zzuli2.cif", cif_symbol("P 21/c")}}, "", 1,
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
        Row{"R3c_LATT_-3_CIF_symbol_R-3c", "r3c", nullptr, {{"r3c.ins", kR3c}, {"r3c.cif", cif_symbol("R -3 c")}}, "", 1,
            {" Symbol R -3 C does not give the operators of r3c.ins",
             " (LATT -3, SYMM -Y,X-Y,Z and 4 more): R 3 C does"},
            nullptr},
        Row{"R-3c_rhombohedral_axes_CIF_symbol_R-3m", "r3cr", nullptr,
            {{"r3cr.ins", kR3cRhombohedral}, {"r3cr.cif", cif_symbol("R -3 m")}}, "", 1,
            {" Symbol R -3 M does not give the operators of r3cr.ins",
             " (LATT 1, SYMM Z,X,Y and 4 more): R -3 C does"},
            nullptr},
        Row{"P41_CIF_symbol_its_enantiomorph_P43", "p41", nullptr, {{"p41.ins", kP41}, {"p41.cif", cif_symbol("P 43")}},
            "", 0, {" Symbol P 43 gives the enantiomorph of the group of p41.ins"}, "P 43"},
        Row{"P41_CIF_symbol_P42", "p41", nullptr, {{"p41.ins", kP41}, {"p41.cif", cif_symbol("P 42")}}, "", 1,
            {" Symbol P 42 does not give the operators of p41.ins", " (LATT -1, SYMM -X,-Y,0.5+Z and 2 more): P 41 does"},
            nullptr}),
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
