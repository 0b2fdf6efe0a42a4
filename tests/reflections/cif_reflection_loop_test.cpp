// The reflection loop of a CIF file, read by the CIF grammar: the data block named like the
// compound (else the first), the loop's columns by their names, rows over several lines, quoted
// values and lines of any length; a file the parser refuses is an error stop naming it.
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

// Of several blocks the one named like the compound is read, and a listing line names the others.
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
    EXPECT_FALSE(test::has_text(lis, "incorrect CCODE"));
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
