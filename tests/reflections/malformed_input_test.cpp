// Malformed reflection files end with a clear message, or with the warning and a normal end where
// the data are complete, never with a crash or with numbers read from the wrong columns.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "reader_fixtures.hpp"
#include "test_support.hpp"

namespace tormex::malformed_input_test {
namespace {

using test::lines;
using test::shelx;

// One row of the table: a file to write and how the pass over it must end. The status picks the
// checks: with -1 the reflection count is compared as well, while a row that expects a stop gives
// 0 there and is judged by its status and its screen lines. Rows are filled by position, so a
// field put in the middle shifts the values of every row below.
struct MalformedCase {
    // Doubles as the test's name once its spaces are replaced, so it must be unique in the table
    // and hold only letters, digits and spaces.
    const char* name;
    // Relative name, created in the temporary working directory; the messages that give a file and
    // a line quote it, so the two must change together.
    const char* file;
    // Written exactly as given, which lets a row leave out the final newline or be empty.
    std::string text;
    int status;                 // -1: the pass ends normally
    std::vector<std::string> screen;  // lines the console must show
    int reflections;            // read before the end (normal end only)
    // googletest finds this by argument-dependent lookup; without it a failing parameter would be
    // printed as the raw bytes of the struct.
    friend void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }
};

// Holds no state: each test builds its own directory and console, so no row depends on another.
class MalformedFile : public ::testing::TestWithParam<MalformedCase> {};

// Runs one row: the file is written, one pass reads it inside run_step, and the returned status is
// compared before the screen. The directory has to come before write_file, since the file names
// are relative, and the console before the pass whose output it is asked for.
TEST_P(MalformedFile, EndsWithItsMessage) {
    const MalformedCase& c = GetParam();
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    test::write_file(c.file, c.text);
    // Assigned only after read_pass has returned, so a pass that stops midway leaves it at 0.
    int count = 0;
    const int status = test::run_step([&] { count = static_cast<int>(test::read_pass().size()); });
    // EXPECT rather than ASSERT, so that after a wrong status the screen is still compared and the
    // console output can show why.
    EXPECT_EQ(status, c.status);
    // Tests the status that came back, not the expected one: a row that should stop but ends
    // normally also fails here if any reflections were read, as its expected count is 0.
    if (status < 0) {
        EXPECT_EQ(count, c.reflections);
        // Called only after a normal end, and before the lines are taken below, so that whatever
        // it prints is among them.
        WR24();
    }
    const auto screen = console.lines();
    // Each expected line is looked for on its own: neither their order nor further lines on the
    // screen matter. A failure shows the missing line and then the whole output.
    for (const std::string& l : c.screen) EXPECT_TRUE(test::has_line(screen, l)) << l << "\n" << console.output();
}

const std::string kHklf = "HKLF 4\n";

INSTANTIATE_TEST_SUITE_P(
    ReflectionInput, MalformedFile,
    ::testing::Values(
        MalformedCase{"truncated record", "abc.hkl",
                      kHklf + lines({shelx(1, 0, 0, "400.00", "40.00")}) + "   2   0   0  123.4",
                      kExitErrorStop,
                      {" ERROR : Reflection record cut short before the end of its sigma field",
                       " ERROR : LAST INPUT RECORD WAS:", "   2   0   0  123.4"},
                      0},
        MalformedCase{"letters in a number field", "abc.hkl",
                      kHklf + lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(2, 0, 0, "4O0.00", "40.00")}),
                      kExitErrorStop,
                      {" Reflection record 3: 4O0.00 is not a number",
                       " ERROR : Reflection record with a field that is not a number",
                       "   2   0   0  4O0.00   40.00"},
                      0},
        // a data record first, without an HKLF record: once called a wrong header
        MalformedCase{"NaN in the first record", "abc.hkl",
                      lines({shelx(1, 0, 0, "NaN", "40.00"), shelx(2, 0, 0, "100.00", "10.00")}), kExitErrorStop,
                      {" Reflection record 1: NaN is not a number",
                       " ERROR : Reflection record with a field that is not a number"},
                      0},
        MalformedCase{"letters in an index field", "fref",
                      lines({"FREF ABC", "  1x  0  0 0    10000    100", "E"}), kExitErrorStop,
                      {" Reflection record 2: 1x is not a number",
                       " ERROR : Reflection record with a field that is not a number"}, 0},
        MalformedCase{"sigma beyond any measurement", "abc.hkl",
                      kHklf + lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(2, 0, 0, "100.00", "2.E12")}),
                      kExitErrorStop,
                      {" Reflection record 3: 2.E12 is beyond any F**2 measured",
                       " ERROR : Reflection record with a value beyond any measurement"},
                      0},
        MalformedCase{"CIF value beyond any measurement", "abc.cif",
                      lines({"data_abc", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l",
                             "_refln_F_meas", "_refln_F_sigma", "1 0 0 400.0 4.0", "2 0 0 2000000 10.0"}),
                      kExitErrorStop, {" Reflection record 2: 2000000 is beyond any F measured"}, 0},
        MalformedCase{"missing terminator", "abc.hkl",
                      kHklf + lines({shelx(1, 0, 0, "400.00", "40.00"), shelx(2, 0, 0, "100.00", "10.00")}), -1,
                      {" abc.hkl: no end record 0 0 0; all its 2 reflections are read"}, 2},
        MalformedCase{"missing terminator and final newline", "abc.hkl",
                      kHklf + shelx(1, 0, 0, "400.00", "40.00") + "\n" + shelx(2, 0, 0, "100.00", "10.00"), -1,
                      {" abc.hkl: no end record 0 0 0; all its 2 reflections are read"}, 2},
        MalformedCase{"empty file", "abc.hkl", "", kExitErrorStop, {" ERROR :  Empty refl.data file"}, 0},
        // a Miller index that is no whole number: refused with the file, the line and the record
        MalformedCase{"half integer h", "abc.hkl",
                      kHklf + lines({shelx(1, 0, 0, "400.00", "40.00"), " 0.5   0   0  100.00   10.00"}),
                      kExitErrorStop,
                      {" abc.hkl line 3: index 0.5 is not an integer",
                       " ERROR : Reflection record with an index that is not an integer",
                       " ERROR : LAST INPUT RECORD WAS:", " 0.5   0   0  100.00   10.00"},
                      0},
        MalformedCase{"fractional k", "abc.hkl", lines({"   1 7.9   0  100.00   10.00"}), kExitErrorStop,
                      {" abc.hkl line 1: index 7.9 is not an integer"}, 0},
        MalformedCase{"fractional l", "abc.hkl", kHklf + lines({"   1   2 1.1  100.00   10.00"}), kExitErrorStop,
                      {" abc.hkl line 2: index 1.1 is not an integer"}, 0},
        MalformedCase{"fractional index of the fref layout", "fref",
                      lines({"FREF ABC", " 1.5  0  0 0    10000    100", "E"}), kExitErrorStop,
                      {" fref line 2: index 1.5 is not an integer"}, 0},
        MalformedCase{"half integer index in a CIF loop", "abc.cif",
                      lines({"data_abc", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l",
                             "_refln_F_meas", "_refln_F_sigma", "1 0 0 400.0 4.0", "2 0.5 0 100.0 1.0"}),
                      kExitErrorStop,
                      {" abc.cif, _refln loop row 2: index 0.5 is not an integer",
                       " ERROR : Reflection record with an index that is not an integer", "2 0.5 0 100.0 1.0"},
                      0},
        // a whole number written with a point is that number
        MalformedCase{"whole indices written with a point", "abc.hkl",
                      kHklf + lines({" 2.0   0  -1  100.00   10.00", "  1.   0   1  100.00   10.00"}), -1,
                      {" abc.hkl: no end record 0 0 0; all its 2 reflections are read"}, 2},
        // the records of a SHELX reflection file held by a CIF: the same checks and messages, the
        // record named by its line in the CIF too
        MalformedCase{"CIF held record with letters in a number field", "abc.cif",
                      lines({"data_abc", "_shelx_hkl_file", ";", shelx(1, 0, 0, "400.00", "40.00"),
                             shelx(2, 0, 0, "4O0.00", "40.00"), ";"}),
                      kExitErrorStop,
                      {" Reflection record 2 (abc.cif line 5): 4O0.00 is not a number",
                       " ERROR : Reflection record with a field that is not a number"},
                      0},
        MalformedCase{"CIF held record with a half integer index", "abc.cif",
                      lines({"data_abc", "_cell_length_a 10", "_shelx_hkl_file", ";",
                             shelx(1, 0, 0, "400.00", "40.00"), "   2 0.5   0  100.00   10.00",
                             shelx(0, 0, 0, "0.00", "0.00"), ";"}),
                      kExitErrorStop,
                      {" abc.cif line 6: index 0.5 is not an integer",
                       " ERROR : Reflection record with an index that is not an integer"},
                      0},
        MalformedCase{"CIF held records without terminator", "abc.cif",
                      lines({"data_abc", "_shelx_hkl_file", ";", shelx(1, 0, 0, "400.00", "40.00"),
                             shelx(2, 0, 0, "100.00", "10.00"), ";"}),
                      -1, {" Reflections: the SHELX records of _shelx_hkl_file in abc.cif"}, 2},
        MalformedCase{"CIF held records cut short", "abc.cif",
                      lines({"data_abc", "_shelx_hkl_file", ";", shelx(1, 0, 0, "400.00", "40.00"),
                             "   2   0   0  123.4", ";"}),
                      kExitErrorStop, {" ERROR : Reflection record cut short before the end of its sigma field"}, 0},
        MalformedCase{"CIF loop without sigma", "abc.cif",
                      lines({"data_abc", "loop_", "_refln_index_h", "_refln_index_k", "_refln_index_l",
                             "_refln_F_squared_meas", "1 0 0 400.0", "2 0 0 100.0"}),
                      kExitErrorStop, {" ERROR : CIF reflection loop without _refln_f_squared_sigma"}, 0}),
    [](const ::testing::TestParamInfo<MalformedCase>& info) {
        std::string n;
        // Only spaces are replaced, so "half integer h" becomes half_integer_h. googletest accepts
        // letters, digits and underscores in a test name and refuses to register others, such as
        // one with a hyphen or a point.
        for (const char* p = info.param.name; *p != 0; ++p) n += *p == ' ' ? '_' : *p;
        return n;
    });

// The reader counts, before F^2 becomes F, the values and sigmas above zero of a pass: the merge
// refuses a file without intensities and warns of one without sigmas.
TEST(ReflectionCounts, ValuesAndSigmasAboveZeroAsRead) {
    test::TempWorkDir dir;
    test::ScriptedConsole console;
    test::compound_abc();
    // Of the values 0, -5 and 100 only the last is above zero, and of the sigmas -1, 0 and 10
    // again only the last. The fourth record, 0 0 0, ends the data and is no reflection.
    test::write_file("abc.hkl", kHklf + lines({shelx(1, 0, 0, "0.00", "-1.00"), shelx(2, 0, 0, "-5.00", "0.00"),
                                               shelx(3, 0, 0, "100.00", "10.00"), shelx(0, 0, 0, "0", "0")}));
    // Declared outside the lambda because run_step hands back only the status.
    std::vector<test::Reflection> read;
    EXPECT_EQ(test::run_step([&] { read = test::read_pass(); }), -1);
    // ASSERT, because the next line indexes the vector and must not run on an empty one.
    ASSERT_EQ(read.size(), 3u);
    EXPECT_GT(read[0].f, 0.0f);  // the F of an F^2 of zero is small and positive
    // Counts reflections only: the file has five lines, but the header and the end record are left
    // out.
    EXPECT_EQ(meread_state.records, 3);
    // Zero itself does not count. Taken after the conversion to F the figure would be at least 2,
    // since the first record's F is positive.
    EXPECT_EQ(meread_state.values_above_zero, 1);
    EXPECT_EQ(meread_state.sigmas_above_zero, 1);
}

}  // namespace
}  // namespace tormex::malformed_input_test
