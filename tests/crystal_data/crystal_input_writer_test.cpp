// The writer of a new crystal input.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_work.hpp"
#include "crystal_data/crystal_input.hpp"
#include "crystal_data/crystal_input_writer.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "outside_files_test_support.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex::crystal_input_writer_test {
namespace {

using test::CrystalRun;
using test::kListingSpool;
using test::read_lines;
using test::spooled;
using Lines = std::vector<std::string>;

const char* const kSymbols[10] = {"C", "H", "O", "F", "AL", "GA", "N", "S", "CL", "BR"};

// Crystal data as the preparation leaves them, with the first n of ten element types.
void set_crystal_data(int32_t n) {
    const float cell[6] = {10.5086f, 20.9035f, 20.5072f, 90.0f, 94.13f, 90.0f};
    const float sd[6] = {0.0003f, 0.0005f, 0.0005f, 0.0f, 0.001f, 0.0f};
    for (int32_t i = 1; i <= 6; ++i) {
        CRYSA.CELL(i) = cell[i - 1];
        CRYSA.CELLSD(i) = sd[i - 1];
    }
    CRYSB.SPGR = "P 21/C";
    const float counts[10] = {34, 24, 4, 36, 1, 1, 2.5f, 0.25f, 3, 10};
    ATOMS.NUMATO = n;
    for (int32_t i = 1; i <= 10; ++i) {
        CRYSB.CELATY(i) = kSymbols[i - 1];
        ATOMS.ATCNT(i) = counts[i - 1];
    }
    ATOMS.IFORM = 4;
    CRYSB.WAVEAT = "MO";
}

const std::string kHead[4] = {
    "CRYSIN    ABC",
    "CELL        10.50860  20.90350  20.50720  90.00000  94.13000  90.00000",
    "CELLSD       0.00030   0.00050   0.00050   0.00000   0.00100   0.00000",
    "SPGR      P 21/C",
};
const std::string kGroups =
    "C     34.00 H     24.00 O      4.00 F     36.00 AL     1.00 GA     1.00 N      2.50 S      0.25 "
    "CL     3.00 BR    10.00 ";

// The groups i..j of the test formula, without the blank after the last one.
std::string groups(int i, int j) {
    return std::string(kGroups.substr(static_cast<std::size_t>(12 * (i - 1)), static_cast<std::size_t>(12 * (j - i + 1) - 1)));
}

Lines with_head(const Lines& rest) {
    Lines all(std::begin(kHead), std::end(kHead));
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

// The formula takes one record for up to five types and two beyond; the HKLF record comes only
// with a number.
TEST(CrystalInputWriter, RecordsOfTheNewFile) {
    struct Case {
        const char* name;
        int32_t types;
        int32_t hklf;
        Lines rest;
    };
    const Case cases[] = {
        {"FiveTypes", 5, 0, {"FORMUL    " + groups(1, 5), "Z                  4", "WAVE      MO", "END"}},
        {"SixTypes", 6, 4,
         {"FORMUL    " + groups(1, 5) + "  =", "          " + groups(6, 6), "Z                  4", "WAVE      MO",
          "HKLF       4", "END"}},
        {"TenTypes", 10, 3,
         {"FORMUL    " + groups(1, 5) + "  =", "          " + groups(6, 10), "Z                  4", "WAVE      MO",
          "HKLF       3", "END"}},
        {"NoTypes", 0, 0, {"FORMUL", "Z                  4", "WAVE      MO", "END"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CrystalRun run;
        set_crystal_data(c.types);
        SYSTA.key(KeyWord::IHKLF) = c.hklf;
        WRCRIN();
        const Lines file = read_lines(run.dir() / "crysin");
        EXPECT_EQ(file, with_head(c.rest));
        EXPECT_FALSE(test::file_exists(run.dir() / "crysnw"));
    }
}

// Column positions that the readers of fixed columns rely on.
TEST(CrystalInputWriter, Columns) {
    CrystalRun run;
    set_crystal_data(6);
    CRYSB.CELATY(5) = "K";
    WRCRIN();
    const Lines file = read_lines(run.dir() / "crysin");
    ASSERT_EQ(file.size(), 9u);
    const std::string& formula = file[4];
    ASSERT_EQ(formula.size(), 72u);
    EXPECT_EQ(formula.substr(58, 12), "K      1.00 ");  // group 5: columns 59-70, count ends in 69
    EXPECT_EQ(formula.substr(70, 2), " =");
    EXPECT_EQ(file[5].substr(0, 12), "          GA");
}

// A value too wide for its field is written as asterisks of the field's width.
TEST(CrystalInputWriter, ValuesTooWide) {
    CrystalRun run;
    set_crystal_data(1);
    CRYSA.CELL(1) = 123456.0f;
    ATOMS.ATCNT(1) = 1234567.0f;
    ATOMS.IFORM = 12345678;
    CRYSA.CELLSD(6) = -1000.0f;
    WRCRIN();
    const Lines file = read_lines(run.dir() / "crysin");
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(file[1].substr(10, 10), "**********");
    EXPECT_EQ(file[2].substr(60, 10), "**********");
    EXPECT_EQ(file[4], "FORMUL    C *********");
    EXPECT_EQ(file[5], "Z           12345678");
}

// The listing shows the new file between its heading and the note; the console sees nothing.
TEST(CrystalInputWriter, Listing) {
    CrystalRun run;
    set_crystal_data(2);
    const std::string console_before = run.console_output();
    WRCRIN();
    const Lines want = {"",
                        "",
                        "",
                        " The following crysin file has been created:",
                        "",
                        " " + kHead[0],
                        " " + kHead[1],
                        " " + kHead[2],
                        " " + kHead[3],
                        " FORMUL    " + groups(1, 2),
                        " Z                  4",
                        " WAVE      MO",
                        " END",
                        "",
                        " N.B.The CRYSIN input file has highest priority when",
                        " a new crysda file is created!",
                        ""};
    EXPECT_EQ(spooled(kListingSpool), want);
    EXPECT_EQ(SYSTB.CHIN, "END");
    WR24();
    EXPECT_EQ(run.console_output(), console_before);
}

// An existing file of the name is replaced whole.
TEST(CrystalInputWriter, ReplacesAnExistingFile) {
    CrystalRun run;
    run.write("crysin", "CRYSIN    OLD\nTITLE old\nCELL 1 2 3 90 90 90\nX\nX\nX\nX\nX\nX\nX\nX\nEND\n");
    set_crystal_data(1);
    WRCRIN();
    const Lines file = read_lines(run.dir() / "crysin");
    ASSERT_EQ(file.size(), 8u);
    EXPECT_EQ(file.front(), "CRYSIN    ABC");
    EXPECT_EQ(file.back(), "END");
}

// The crystal-input reader takes the new file back: the same cell, symbol, formula (as atoms in
// the cell), Z, radiation and HKLF number, for one type and for the continued formula of ten.
TEST(CrystalInputWriter, ReadBackByTheCrystalInputReader) {
    for (int32_t types : {1, 10}) {
        SCOPED_TRACE(types);
        CrystalRun run;
        set_crystal_data(types);
        SYSTA.key(KeyWord::IHKLF) = 4;
        WRCRIN();

        for (int32_t i = 1; i <= 10; ++i) {
            CRYSB.CELATY(i).blank();
            CRYSA.CELALL(i) = 0.0f;
        }
        const CrysaRecord written = CRYSA;
        CRYSA.CELL.fill(0.0f);
        CRYSA.CELLSD.fill(0.0f);
        CRYSB.SPGR.blank();
        CRYSB.WAVEAT.blank();
        SYSTA.key(KeyWord::IHKLF) = 0;
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kCrystalInputRead), "CRYSIN", Form::Formatted, Access::Input, KINQ);
        ASSERT_EQ(KINQ, 0);
        FArray<float, 3, 3> ORIN;
        FArray<int32_t, 9> LINP;
        RDCRIN(ORIN, LINP);

        const int32_t read[9] = {0, 1, 1, 1, 1, 1, 1, 0, 1};
        for (int32_t k = 1; k <= 9; ++k) EXPECT_EQ(LINP(k), read[k - 1]) << k;
        for (int32_t i = 1; i <= 6; ++i) {
            EXPECT_FLOAT_EQ(CRYSA.CELL(i), written.CELL(i)) << i;
            EXPECT_FLOAT_EQ(CRYSA.CELLSD(i), written.CELLSD(i)) << i;
        }
        EXPECT_EQ(CRYSB.SPGR, "P 21/C");
        EXPECT_EQ(CRYSB.WAVEAT, "MO");
        EXPECT_EQ(CRYSA.ZET, 4.0f);
        EXPECT_EQ(SYSTA.key(KeyWord::IHKLF), 4);
        ASSERT_EQ(CRYSA.NTYPE, types);
        for (int32_t i = 1; i <= types; ++i) {
            EXPECT_EQ(CRYSB.CELATY(i), kSymbols[i - 1]) << i;
            EXPECT_EQ(CRYSA.CELALL(i), 4.0f * ATOMS.ATCNT(i)) << i;
        }
    }
}

// A file that cannot take the name CRYSIN ends the run through the error stop; the work file is
// gone and what stood under the name is untouched.
TEST(CrystalInputWriter, NameCannotBeTaken) {
    CrystalRun run;
    std::filesystem::create_directory(run.dir() / "crysin");
    run.write("crysin/keep", "x\n");
    set_crystal_data(3);
    const int status = run_program([] { WRCRIN(); });
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_TRUE(std::filesystem::is_directory(run.dir() / "crysin"));
    EXPECT_FALSE(test::file_exists(run.dir() / "crysnw"));
    const Lines qmstop = read_lines(run.dir() / "qmstop");
    EXPECT_NE(std::find(qmstop.begin(), qmstop.end(), " File error concerning file (name): crysin"), qmstop.end());
}

// A write that fails (here: no room for the file) stops the run through the error stop, which
// names the work file and the reason first, and leaves no CRYSIN behind.
TEST(CrystalInputWriter, FailedWrite) {
    CrystalRun run;
    set_crystal_data(3);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit tiny = old;
    tiny.rlim_cur = 40;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    int status = 0;
    try {
        WRCRIN();
    } catch (const RunEnd& end) {
        status = end.status;
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(status, kExitErrorStop);
    EXPECT_FALSE(test::file_exists(run.dir() / "crysin"));
    const std::string console = run.console_output();
    EXPECT_EQ(console.find(" ERROR"), console.find(" ERROR :  File crysnw could not be written: File too large"))
        << console;
}

}  // namespace
}  // namespace tormex::crystal_input_writer_test
