// The runtime layer: character fields, arrays, fixed-column edits and sequential units.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/farray.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "kernel/end_of_run.hpp"
#include "runtime/fstr.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::runtime_test {
namespace {

// The runtime ends a run through the kernel's hooks; without them a run still ends, as an error
// stop, and says why, and the kernel's own are back afterwards.
TEST(RunEndHooks, WithoutTheKernelsHooksARunEndsAsAnErrorStop) {
    install_run_end_hooks({});
    try {
        end_run_orderly();
        ADD_FAILURE() << "the orderly end returned";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.status, kExitErrorStop);
    }
    try {
        end_run_quit(kExitNormal);
        ADD_FAILURE() << "the quit stop returned";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.status, kExitErrorStop);
    }
    install_run_end_hooks({&QMEXIT, &quit_stop});
    try {
        end_run_quit(kExitErrorStop);
        ADD_FAILURE() << "the quit stop returned";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.status, kExitErrorStop);  // the kernel's quit stop passes its status through
    }
}

// The file layer reports and stops through the spool's hooks; without them a failing open still
// ends the run as an error stop.
TEST(FileLayerHooks, WithoutTheSpoolsHooksAFailingOpenEndsAsAnErrorStop) {
    test::TempWorkDir dir;
    install_file_layer_hooks({});
    int32_t KINQ = 0;
    try {
        FILINQ(0, "ATOMS", Form::Formatted, Access::Input, KINQ);  // no unit 0
        ADD_FAILURE() << "the open returned";
    } catch (const RunEnd& e) {
        EXPECT_EQ(e.status, kExitErrorStop);
    }
    install_file_layer_hooks({&put_line, &KERROR, &error_stop_active, &stop_for_failed_write});
}

TEST(FStr, PadsCutsAndComparesBlankPadded) {
    FStr<6> w = "END";
    EXPECT_EQ(w.str(), "END   ");
    EXPECT_TRUE(w == "END");
    EXPECT_TRUE(w == "END      ");
    EXPECT_FALSE(w == "ENDING");
    FStr<6> cut = "FINISHED";
    EXPECT_EQ(cut.str(), "FINISH");
    FStr<8> eight = cut;
    EXPECT_EQ(eight.str(), "FINISH  ");
    EXPECT_TRUE(eight == cut);
    FStr<10> r = "abcdefghij";
    EXPECT_EQ(r.sub(3, 5), "cde");
    r.set_sub(2, 4, "XY");
    EXPECT_EQ(r.str(), "aXY efghij");
    EXPECT_EQ(r(1), 'a');
    FStr<4> b;
    EXPECT_TRUE(b.is_blank());
}

TEST(FArray, OneBasedColumnMajor) {
    FArray<int, 3, 4> a;
    int k = 0;
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = ++k;
    EXPECT_EQ(a.data()[0], 1);
    EXPECT_EQ(a.data()[1], 2);  // first index varies fastest
    EXPECT_EQ(a.data()[3], 4);
    FSpan<int> col = a.col(2);  // the second column as a vector of its own
    EXPECT_EQ(col(1), 4);
    EXPECT_EQ(col(3), 6);
    FArray<float, 3, 3, 24> stack;
    stack(2, 1, 5) = 7.0f;
    FSpan2<float> m = stack.mat(5);
    EXPECT_EQ(m(2, 1), 7.0f);
}

struct EditCase {
    std::string got;
    std::string want;
};

TEST(FortranEdit, OutputFields) {
    const EditCase cases[] = {
        {edit_F(0.0001f, 12, 7), "   0.0001000"},
        {edit_F(-0.34567f, 9, 5), " -0.34567"},
        {edit_F(0.12345f, 9, 5), "  0.12345"},
        {edit_F(3.5f, 8, 4), "  3.5000"},
        {edit_F(0.5f, 4, 3), ".500"},        // the leading zero gives way
        {edit_F(-0.5f, 5, 3), "-.500"},
        {edit_F(1000.0f, 8, 4), "********"},
        {edit_F(2.5f, 3, 0), " 3."},         // halves away from zero
        {edit_F(-2.5f, 4, 0), " -3."},
        {edit_F(0.125f, 5, 2), " 0.13"},
        {edit_F(-0.0001f, 6, 3), "-0.000"},
        {edit_F(1.541838f, 10, 6), "  1.541838"},
        {edit_I(12345, 4), "****"},
        {edit_I(-6, 5), "   -6"},
        {edit_I(152, 6), "   152"},
        {edit_A("P 21/C", 10), "    P 21/C"},
        {edit_A("ABCDEFGH", 6), "ABCDEF"},
        {edit_E(1234.5f, 12, 4), "  0.1235E+04"},
        {edit_E(-0.00012345f, 11, 3), " -0.123E-03"},
        {edit_E(0.0f, 10, 3), " 0.000E+00"},
        {edit_E(0.99996f, 10, 4), "0.1000E+01"},
        {edit_X(3), "   "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(FortranEdit, InputFields) {
    float v = -1.0f;
    EXPECT_TRUE(read_F("          ", 5, v));
    EXPECT_EQ(v, 0.0f);
    EXPECT_TRUE(read_F("     12345", 5, v));
    EXPECT_FLOAT_EQ(v, 0.12345f);
    EXPECT_TRUE(read_F("   1.5    ", 5, v));
    EXPECT_FLOAT_EQ(v, 1.5f);
    EXPECT_TRUE(read_F(" - 1 2.5", 0, v));  // blanks are ignored
    EXPECT_FLOAT_EQ(v, -12.5f);
    EXPECT_TRUE(read_F("1.0E2", 3, v));
    EXPECT_FLOAT_EQ(v, 100.0f);
    EXPECT_TRUE(read_F("  .5", 0, v));
    EXPECT_FLOAT_EQ(v, 0.5f);
    EXPECT_FALSE(read_F("  1.2.3", 0, v));
    EXPECT_FALSE(read_F(" ABC", 0, v));
    int i = 7;
    EXPECT_TRUE(read_I("    ", i));
    EXPECT_EQ(i, 0);
    EXPECT_TRUE(read_I("  -42", i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(read_I(" 4x2", i));
    EXPECT_EQ(columns("ABC", 2, 5), "BC  ");
}

class UnitsTest : public ::testing::Test {
protected:
    test::TempWorkDir dir;
    Units& u = Units::instance();
    void TearDown() override { u.reset(); }
};

TEST_F(UnitsTest, OutputOnExistingFileKeepsContentUntilFirstWrite) {
    test::write_file("log", "HEAD\nA\nEND\nEND\n");
    int err = 0;
    ASSERT_TRUE(u.open_named(3, "log", Form::Formatted, false, err));
    std::string r;
    // read to END, step back over it, write: END and all after it are replaced
    while (u.read_record(3, r) && r != "END") {
    }
    u.backspace(3);
    u.write_record(3, "B");
    u.write_record(3, "END");
    ASSERT_TRUE(u.close(3, true));
    EXPECT_EQ(test::read_lines("log"), (std::vector<std::string>{"HEAD", "A", "B", "END"}));
}

TEST_F(UnitsTest, BackspaceAfterEndOfFileAppends) {
    test::write_file("f", "1\n2\n");
    int err = 0;
    ASSERT_TRUE(u.open_named(4, "f", Form::Formatted, true, err));
    std::string r;
    while (u.read_record(4, r)) {
    }
    u.backspace(4);  // back over the end of the file only
    u.write_record(4, "3");
    u.rewind(4);
    std::vector<std::string> got;
    while (u.read_record(4, r)) got.push_back(r);
    EXPECT_EQ(got, (std::vector<std::string>{"1", "2", "3"}));
    u.close(4, true);
    EXPECT_EQ(test::read_lines("f"), got);
}

TEST_F(UnitsTest, WriteTruncatesAndEndfileEmpties) {
    test::write_file("q", "VOZO\nQMMAIN\nSTOP\n");
    int err = 0;
    ASSERT_TRUE(u.open_named(2, "q", Form::Formatted, true, err));
    u.endfile(2);
    u.close(2, true);
    EXPECT_TRUE(test::read_lines("q").empty());
    EXPECT_TRUE(test::file_exists("q"));
}

TEST_F(UnitsTest, ScratchAndDeleteAndUnitLookup) {
    u.open_scratch(9, Form::Formatted);
    u.write_record(9, "line");
    EXPECT_TRUE(u.is_scratch(9));
    u.close(9, true);
    EXPECT_FALSE(u.connected(9));
    int err = 0;
    EXPECT_FALSE(u.open_named(5, "missing", Form::Formatted, true, err));
    EXPECT_NE(err, 0);
    ASSERT_TRUE(u.open_named(11, "newfile", Form::Formatted, false, err));
    EXPECT_TRUE(test::file_exists("newfile"));  // created at once
    EXPECT_EQ(u.unit_of("newfile"), 11);
    EXPECT_EQ(u.unit_of("./newfile"), 11);
    u.close(11, false);
    EXPECT_FALSE(test::file_exists("newfile"));
    EXPECT_EQ(u.unit_of("newfile"), 0);
}

TEST_F(UnitsTest, UnformattedRecordsRoundTrip) {
    int err = 0;
    ASSERT_TRUE(u.open_named(12, "bin", Form::Unformatted, false, err));
    std::string rec(240, '\0');
    rec[0] = 'x';
    rec[239] = 'y';
    u.write_record(12, rec);
    u.write_record(12, std::string(8, 'z'));
    u.close(12, true);
    ASSERT_TRUE(u.open_named(12, "bin", Form::Unformatted, true, err));
    std::string r;
    ASSERT_TRUE(u.read_record(12, r));
    EXPECT_EQ(r, rec);
    ASSERT_TRUE(u.read_record(12, r));
    EXPECT_EQ(r, std::string(8, 'z'));
    EXPECT_FALSE(u.read_record(12, r));
}

TEST_F(UnitsTest, CarriageReturnsAreDropped) {
    test::write_file("crlf", "END\r\nX\r\n");
    int err = 0;
    ASSERT_TRUE(u.open_named(1, "crlf", Form::Formatted, true, err));
    std::string r;
    ASSERT_TRUE(u.read_record(1, r));
    EXPECT_EQ(r, "END");
}

TEST_F(UnitsTest, SyncAppendsAndRewritesAfterTruncation) {
    int err = 0;
    ASSERT_TRUE(u.open_named(7, "lis", Form::Formatted, false, err));
    u.write_record(7, "a");
    ASSERT_TRUE(u.sync(7));
    u.write_record(7, "b");
    ASSERT_TRUE(u.sync(7));
    EXPECT_EQ(test::read_lines("lis"), (std::vector<std::string>{"a", "b"}));
    u.rewind(7);
    u.write_record(7, "c");
    ASSERT_TRUE(u.sync(7));
    EXPECT_EQ(test::read_lines("lis"), (std::vector<std::string>{"c"}));
}

// A folder's name is looked up once per run, a file's at every open: a file replaced between two
// opens (by another file, or by a link) is the one the second open reads, and output through a
// name that has become a link replaces the link, not what it points to.
TEST_F(UnitsTest, AFileReplacedBetweenOpensIsSeen) {
    namespace fs = std::filesystem;
    int err = 0;
    std::string r;
    test::write_file("data", "OLD\n");
    ASSERT_TRUE(u.open_named(3, "data", Form::Formatted, true, err));
    ASSERT_TRUE(u.read_record(3, r));
    EXPECT_EQ(r, "OLD");
    u.close(3, true);

    test::write_file("other", "NEW\n");
    fs::rename("other", "data");
    ASSERT_TRUE(u.open_named(3, "data", Form::Formatted, true, err));
    ASSERT_TRUE(u.read_record(3, r));
    EXPECT_EQ(r, "NEW");
    u.close(3, true);

    fs::remove("data");
    EXPECT_FALSE(u.file_exists("data"));
    EXPECT_FALSE(u.open_named(3, "data", Form::Formatted, true, err));
    EXPECT_EQ(err, ENOENT);

    test::write_file("target", "KEPT\n");
    fs::create_symlink("target", "data");
    EXPECT_TRUE(u.file_exists("data"));
    ASSERT_TRUE(u.open_named(3, "data", Form::Formatted, true, err));
    ASSERT_TRUE(u.read_record(3, r));
    EXPECT_EQ(r, "KEPT");  // input follows the link
    u.endfile(3);
    u.rewind(3);
    u.write_record(3, "WRITTEN");
    ASSERT_TRUE(u.close(3, true));
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status("data")));
    EXPECT_EQ(test::read_lines("data"), (std::vector<std::string>{"WRITTEN"}));
    EXPECT_EQ(test::read_lines("target"), (std::vector<std::string>{"KEPT"}));
}

// A listing that is written through at every flush is appended to only while its name is still
// the file this process put there: replaced in between, the whole listing is written anew in its
// place (the replacement is not appended to, nor the file it replaced).
TEST_F(UnitsTest, AListingReplacedBetweenFlushesIsWrittenWhole) {
    namespace fs = std::filesystem;
    int err = 0;
    ASSERT_TRUE(u.open_named(7, "lis", Form::Formatted, false, err));
    u.write_record(7, "a");
    ASSERT_TRUE(u.sync(7));
    fs::rename("lis", "lis.kept");
    test::write_file("lis", "someone else's\n");
    u.write_record(7, "b");
    ASSERT_TRUE(u.sync(7));
    EXPECT_EQ(test::read_lines("lis"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(test::read_lines("lis.kept"), (std::vector<std::string>{"a"}));
    u.write_record(7, "c");
    ASSERT_TRUE(u.sync(7));
    EXPECT_EQ(test::read_lines("lis"), (std::vector<std::string>{"a", "b", "c"}));
    u.close(7, true);
}

// The folders resolved in a run are kept by their absolute names, never by the name a file is
// given: the same name in another working folder of the same process is another file.
TEST_F(UnitsTest, TheSameNameInAnotherWorkingFolderIsAnotherFile) {
    namespace fs = std::filesystem;
    int err = 0;
    fs::create_directory("one");
    fs::create_directory("two");
    fs::create_directory_symlink("two", "via_link");
    const fs::path top = fs::current_path();
    std::vector<std::string> paths;
    for (const char* folder : {"one", "via_link", "one"}) {
        fs::current_path(top / folder);
        ASSERT_TRUE(u.open_named(4, "x", Form::Formatted, false, err));
        u.write_record(4, folder);
        paths.push_back(u.path_of(4));
        EXPECT_EQ(u.unit_of("x"), 4);
        ASSERT_TRUE(u.close(4, true));
    }
    fs::current_path(top);
    EXPECT_EQ(paths[0], fs::canonical("one").string() + "/x");
    EXPECT_EQ(paths[1], fs::canonical("two").string() + "/x");  // the link's folder, resolved
    EXPECT_EQ(paths[2], paths[0]);
    EXPECT_EQ(test::read_lines("one/x"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(test::read_lines("two/x"), (std::vector<std::string>{"via_link"}));
}

}  // namespace
}  // namespace tormex::runtime_test
