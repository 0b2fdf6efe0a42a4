// The reflections of a CIF file, read by the CIF grammar: the loop's columns by their names, rows
// over several lines, quoted values and lines of any length, or the records of a SHELX reflection
// file the block holds as _shelx_hkl_file; of several blocks the one named like the compound; a
// file the parser refuses is an error stop naming it.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "reader_fixtures.hpp"
#include "test_support.hpp"

namespace tormex::cif_reflection_loop_test {
namespace {

using test::lines;
using test::read_pass;
using test::write_file;

void write_cif(const std::vector<std::string>& recs) { write_file("abc.cif", lines(recs)); }

// The measured F^2 is taken before the calculated one, whatever the order of the columns; a row
// may run over several lines and hold quoted values; the loop's values end with the loop, so a
// data item after it is no reflection.
TEST(CifReflectionLoop, ColumnsFoundByName) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_cif({"data_other", "_cell_length_a 10.0", "loop_", "_atom_site_label", "C1", "loop_",
               "_refln_F_squared_sigma", "_refln_index_l", "_refln_observed_status", "_refln_index_h",
               "_refln_F_squared_meas", "_refln_index_k", "_refln_F_squared_calc",
               "  4.0(1)  3 o 1  400.0(12) 2 999", "  2.00 -1 'x y' 5", "  -4.00 6 9999.",
               "_publ_section_title", "; 1.0 1 o 1 1 1 1", ";"});
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].h, 1.0f);
    EXPECT_EQ(r[0].k, 2.0f);
    EXPECT_EQ(r[0].l, 3.0f);
    EXPECT_FLOAT_EQ(r[0].f, 20.0f);  // the measured F^2, not the calculated one
    EXPECT_FLOAT_EQ(r[0].sigma, 0.1f);
    EXPECT_EQ(r[1].h, 5.0f);
    EXPECT_EQ(r[1].k, 6.0f);
    EXPECT_EQ(r[1].l, -1.0f);
    EXPECT_FLOAT_EQ(r[1].f, std::sqrt(0.02f));
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Warning: input CIF file has incorrect CCODE"));
    EXPECT_TRUE(test::has_line(lis, " Input CIF file with Fobs**2 values"));
}

// Amplitudes; a comment line inside the loop; rows past column 80 are read whole.
TEST(CifReflectionLoop, AmplitudesAndLongLines) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_cif({"data_abc", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_meas",
               "_refln_F_sigma", "1 0 0 35.5 0.5", "# a comment",
               "2" + std::string(90, ' ') + "0 0 12.25 0.25"});
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].h, 2.0f);
    EXPECT_FLOAT_EQ(r[1].f, 12.25f);
    EXPECT_FLOAT_EQ(r[1].sigma, 0.25f);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " Input CIF file with Fobs values"));
    EXPECT_FALSE(test::has_text(lis, "incorrect CCODE"));
}

// Of several blocks without a cell the one named like the compound is read, and a line on the
// screen and in the listing names the others.
TEST(CifReflectionLoop, TheBlockNamedLikeTheCompound) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    const std::vector<std::string> loop = {"loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l",
                                           "_refln_F_meas", "_refln_F_sigma"};
    std::vector<std::string> recs = {"data_first"};
    recs.insert(recs.end(), loop.begin(), loop.end());
    recs.push_back("9 9 9 1.0 0.1");
    recs.push_back("data_ABC");
    recs.insert(recs.end(), loop.begin(), loop.end());
    recs.push_back("1 2 3 4.0 0.5");
    write_cif(recs);
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].h, 1.0f);
    const auto lis = test::main_listing();
    EXPECT_TRUE(test::has_line(lis, " abc.cif: data block ABC read; not read: first"));
    EXPECT_TRUE(test::has_line(console.lines(), " abc.cif: data block ABC read; not read: first"));
    EXPECT_FALSE(test::has_text(lis, "incorrect CCODE"));
}

// The records of a SHELX reflection file held as _shelx_hkl_file (as IUCr CIFs hold them) are
// read as those of abc.hkl: the data code from an instruction file beside the CIF, else from the
// HKLF record of the result file the CIF holds, else the default F^2 with its warning; the end
// record and what follows it as in a file. The screen says where the records come from.
struct HeldRecordsCase {
    const char* name;
    std::string hklf_of_the_cif;  // the HKLF record of the result file the CIF holds
    const char* ins;              // an instruction file beside the CIF, or nullptr
    bool squared;
    int first_line;  // the CIF line of the first record
    friend void PrintTo(const HeldRecordsCase& c, std::ostream* os) { *os << c.name; }
};

class ShelxRecordsHeldAsText : public ::testing::TestWithParam<HeldRecordsCase> {};

TEST_P(ShelxRecordsHeldAsText, ReadAsAShelxFile) {
    const HeldRecordsCase& c = GetParam();
    std::vector<std::string> recs = {"data_abc", "_cell_length_a 10"};
    if (!c.hklf_of_the_cif.empty()) {
        for (const char* r : {"_shelx_res_file", ";", "TITL abc", "CELL 0.71073 10 10 10 90 90 90"}) recs.push_back(r);
        recs.push_back(c.hklf_of_the_cif);
        recs.push_back("END");
        recs.push_back(";");
    }
    for (const std::string& r : {std::string("_shelx_hkl_file"), std::string(";"), test::shelx(1, 2, 3, "400.00", "8.00"),
                                 test::shelx(-1, 0, 2, "25.00", "1.00"), test::shelx(0, 0, 0, "0.00", "0.00"),
                                 std::string("text after the end"), std::string(";")}) {
        recs.push_back(r);
    }
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_cif(recs);
    if (c.ins != nullptr) write_file("abc.ins", c.ins);
    const auto r = read_pass();
    WR24();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].h, 1.0f);
    EXPECT_EQ(r[0].k, 2.0f);
    EXPECT_EQ(r[0].l, 3.0f);
    EXPECT_EQ(r[1].h, -1.0f);
    EXPECT_FLOAT_EQ(r[0].f, c.squared ? 20.0f : 400.0f);
    EXPECT_FLOAT_EQ(r[0].sigma, c.squared ? 0.2f : 8.0f);
    const auto screen = console.lines();
    for (const std::string& line :
         {std::string(" Reflections: the SHELX records of _shelx_hkl_file in abc.cif"),
          " (line " + std::to_string(c.first_line) + " on)",
          std::string(" Warning: the reflection data end at record 3 (h=k=l=0);"),
          " the       1 records after it (abc.cif line " + std::to_string(c.first_line + 3) + " on) are not read"}) {
        EXPECT_TRUE(test::has_line(screen, line)) << line << "\n" << ::testing::PrintToString(screen);
    }
    EXPECT_EQ(test::has_line(screen, " but no HKLF record was found."), c.hklf_of_the_cif.empty());
}

INSTANTIATE_TEST_SUITE_P(
    CifReflectionLoop, ShelxRecordsHeldAsText,
    ::testing::Values(HeldRecordsCase{"code_3_of_the_result_file_of_the_CIF", "HKLF 3", nullptr, false, 12},
                      HeldRecordsCase{"code_4_of_the_result_file_of_the_CIF", "HKLF 4", nullptr, true, 12},
                      HeldRecordsCase{"the_instruction_file_beside_it_first", "HKLF 3", "TITL abc\nHKLF 4\nEND\n", true, 12},
                      HeldRecordsCase{"no_code_anywhere", "", nullptr, true, 5}),
    [](const ::testing::TestParamInfo<HeldRecordsCase>& info) { return std::string(info.param.name); });

// A block with a reflection loop and SHELX records both: the loop is read.
TEST(CifReflectionLoop, TheLoopBeforeTheRecordsHeldAsText) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_cif({"data_abc", "_shelx_hkl_file", ";", test::shelx(9, 9, 9, "400.00", "8.00"), ";", "loop_",
               "_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_meas", "_refln_F_sigma",
               "1 2 3 4.0 0.5"});
    const auto r = read_pass();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].h, 1.0f);
}

struct CifErrorCase {
    std::vector<std::string> recs;
    const char* message;
    friend void PrintTo(const CifErrorCase& c, std::ostream* os) { *os << c.message; }
};

std::vector<std::string> loop_of(std::vector<std::string> names_and_rows) {
    std::vector<std::string> r = {"data_abc", "loop_"};
    r.insert(r.end(), names_and_rows.begin(), names_and_rows.end());
    return r;
}

class CifLoopError : public ::testing::TestWithParam<CifErrorCase> {};

TEST_P(CifLoopError, IsFatal) {
    const CifErrorCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    write_cif(c.recs);
    EXPECT_EQ(test::run_step([] { read_pass(); }), kExitErrorStop);
    EXPECT_TRUE(test::has_line(console.lines(), c.message)) << ::testing::PrintToString(console.lines());
}

INSTANTIATE_TEST_SUITE_P(
    CifReflectionLoop, CifLoopError,
    ::testing::Values(
        CifErrorCase{{"data_abc", "_cell_length_a 10"}, " ERROR : Incorrect CIF file"},
        CifErrorCase{{"data_abc", "_cell_length_a 10"}, " nor the SHELX records of a reflection file as _shelx_hkl_file"},
        CifErrorCase{{"data_abc", "_shelx_hkl_file", ";", "", ";"}, " ERROR : Incorrect CIF file"},
        CifErrorCase{{"data_a", "_cell_length_a 10", "data_b", "_cell_length_a 11"},
                     " ERROR : Which data block of the CIF file to read is not clear"},
        CifErrorCase{{"# no block"}, " ERROR : Incorrect CIF file"},
        CifErrorCase{{"data_abc", "END"}, " ERROR : abc.cif:2:1: parse error"},
        CifErrorCase{loop_of({"_refln_index_h", "_refln_index_k", "_refln_F_squared_meas", "_refln_F_squared_sigma",
                              "1 1 1 1"}),
                     " ERROR : CIF reflection loop without _refln_index_h, _k or _l"},
        CifErrorCase{loop_of({"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_phase_calc", "1 1 1 1"}),
                     " ERROR : CIF reflection loop: unknown kind of value"},
        CifErrorCase{loop_of({"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_intensity_calc",
                              "1 1 1 1"}),
                     " ERROR : CIF file with intensities"},
        CifErrorCase{loop_of({"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_meas",
                              "_refln_F_sigma", "1 1 1 1.5 0.1", "2 2 2 ? 0.1"}),
                     " ERROR : CIF reflection loop: a value that is not a number"},
        CifErrorCase{loop_of({"_refln_index_h", "_refln_index_k", "_refln_index_l", "_refln_F_meas",
                              "_refln_F_sigma", "1 1 1 1.5 0.1", "2 2 2 3.5"}),
                     " ERROR : abc.cif:2:1: Wrong number of values in the loop"}));

}  // namespace
}  // namespace tormex::cif_reflection_loop_test
