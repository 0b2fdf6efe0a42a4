// The calculated reflection file FREFG: its records against the worked figures, a run over a
// small observed file (absences, the index and resolution limits, the counts), its stops, and on
// real data the file fed back through the reflection reader and the structure-factor job.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "calculation/structure_factor.hpp"
#include "crystal_data_fixture.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "utilities/fcalg.hpp"
#include "utility_fixtures.hpp"

namespace fs = std::filesystem;

namespace tormex::fcalg_test {
namespace {

using Lines = std::vector<std::string>;

TEST(FcalgRecords, WorkedFiguresAndTheCycleOfFactors) {
    struct Case {
        int n, h, k, l;
        float fp;
        const char* record;
    };
    const Case cases[] = {
        {1, 1, 2, 3, 100.0f, "   1  2  3     84.167  1.683"},    // factor 1.01, fraction 0.02
        {2, 1, 2, 3, 100.0f, "   1  2  3     85.000  0.850"},    // factor 1.02, fraction 0.01
        {29, 1, 2, 3, 100.0f, "   1  2  3     84.167  1.683"},   // both positions as for the first record
        {5, -99, 99, 0, 120.0f, " -99 99  0    103.000  1.030"},  // factor 1.03, fraction position 28
        {6, 0, 0, 2, 120.0f, "   0  0  2     97.000  0.970"},    // factor 0.97, fraction position 27
        {3, 1, 0, 0, 0.0f, "   1  0  0      0.000  0.002"},
        {7, 2, 0, 0, 1.0e9f, "   2  0  0  99999.999999.999"},
    };
    for (const Case& c : cases) {
        const std::string r = fcalg_record(c.n, c.h, c.k, c.l, c.fp);
        EXPECT_EQ(r, c.record) << c.n;
        EXPECT_EQ(r.size(), 28U);
    }
    // The fraction positions of the first six records: 4, 3, 2, 1, 28, 27 (0.02, 0.01, 0.02, 0.01,
    // 0.01, 0.01), read off the standard deviation over the amplitude.
    const float fractions[6] = {0.02f, 0.01f, 0.02f, 0.01f, 0.01f, 0.01f};
    for (int n = 1; n <= 6; ++n) {
        const std::string r = fcalg_record(n, 1, 1, 1, 1000.0f);
        float F = 0, S = 0;
        ASSERT_TRUE(read_F(r.substr(12, 9), 3, F) && read_F(r.substr(21, 7), 3, S));
        EXPECT_NEAR(S / F, fractions[n - 1], 2e-5f) << n;
    }
    EXPECT_EQ(fcalg_header("ABC12").substr(0, 12), "FREF  ABC12 ");
    EXPECT_NE(fcalg_header("ABC12").find("CALCULATED"), std::string::npos);
}

// The compound ABC12 of the utility tests (P21/c, C20H16N2O2, Z = 4), its crystal data made by
// the crystal-data program.
void make_p21c() {
    test::make_crystal_data_of_compound("ABC12", "  10.12300   8.45600  15.78900  90.00000  98.76000  90.00000", "P 21/C",
                            "C    20.00 H    16.00 N     2.00 O     2.00");
}

const Lines kModel = {
    "ATOMS ABC12 model for calculated data",
    "ATOM C1    0.10000   0.20000   0.30000   1.00000   3.00000",
    "ATOM O1    0.50000   0.25000   0.12500   1.00000   3.00000",
    "ATOM N1    0.30000   0.05000   0.42000   1.00000   4.00000",
    "END",
};

// An observed file of the FREF layout: sentinel, h k l (3I3), code (I2), F (F9.2), sigma (F7.2).
Lines observed(const std::string& code, const std::vector<std::array<int, 3>>& hkl) {
    Lines r = {"FREF  " + code};
    for (const auto& i : hkl) r.push_back(" " + edit_I(i[0], 3) + edit_I(i[1], 3) + edit_I(i[2], 3) + " 0   100.00   1.00");
    r.push_back("E");
    return r;
}

TEST(FcalgRun, WritesTheReflectionsOfTheObservedFileAndEndsTheRun) {
    test::TempWorkDir dir;
    make_p21c();
    ASSERT_FALSE(HasFatalFailure());
    test::write_records("atoms", kModel);
    // In P21/c: 0 1 0 and 1 0 1 are absent; 100 0 0 is beyond the index limit; 12 10 20 beyond
    // sin(theta)/lambda 0.9; 1 2 3 comes twice.
    test::write_records("fref", observed("ABC12", {{1, 2, 3}, {0, 1, 0}, {1, 0, 1}, {100, 0, 0}, {12, 10, 20}, {-2, 1, 1},
                                                   {1, 2, 3}}));
    test::write_records("frefg", {"an earlier file", "E"});
    test::ScriptedConsole console;
    EXPECT_EQ(test::run_zebo("FCALG"), 0) << console.output();
    const Lines f = test::file_records("frefg");
    ASSERT_EQ(f.size(), 5U) << testing::PrintToString(f);
    EXPECT_EQ(f[0], "FREF  ABC12  CALCULATED DATA (FCALG model amplitudes, not measured)");
    EXPECT_EQ(f[4], "E");
    // Each record holds the model's amplitude (on the absolute scale, from the run's own tables)
    // times the factor of its position over 1.2.
    const int idx[3][3] = {{1, 2, 3}, {-2, 1, 1}, {1, 2, 3}};
    const float factors[3] = {1.01f, 1.02f, 0.99f};
    for (int n = 1; n <= 3; ++n) {
        for (int i = 1; i <= 3; ++i) FCALCA.HKLX(i, 1) = static_cast<float>(idx[n - 1][i - 1]);
        HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        ASSERT_GT(FCALCA.FP, 1.0f);
        EXPECT_EQ(f[static_cast<std::size_t>(n)], fcalg_record(n, idx[n - 1][0], idx[n - 1][1], idx[n - 1][2], FCALCA.FP));
        float F = 0;
        ASSERT_TRUE(read_F(f[static_cast<std::size_t>(n)].substr(12, 9), 3, F));
        EXPECT_NEAR(F, FCALCA.FP * factors[n - 1] / 1.2f, 0.0006f) << n;
    }
    const Lines lis1 = test::file_records("lis1");
    EXPECT_TRUE(test::has_line(lis1, " Number of reflections from input file                                 4"));
    // the one beyond the store's indices is counted, with how far and why
    EXPECT_TRUE(test::has_run(lis1, {" Warning:       1 reflections left out, an index beyond 99:", "          h up to  100",
                                     " the reflection store holds indices from -99 to 99 only"}));
    EXPECT_TRUE(test::has_line(lis1, "    Atoms have individual isotropic temperature factors"));
    EXPECT_TRUE(test::has_line(lis1, "        are written to the file frefg: calculated, not measured data"));
    EXPECT_TRUE(test::has_line(lis1, " Wavelength of radiation                                         0.71073"));
    EXPECT_TRUE(test::has_line(lis1, " CELALL   80.   64.    8.    8.    0.    0."));
    EXPECT_TRUE(test::has_line(lis1, "                                                                  ABC12"));
    const Lines lis2 = test::file_records("lis2");
    EXPECT_TRUE(test::has_line(lis2, " SUBROUTINE FCALG"));
    EXPECT_EQ(test::count_of(lis2, " Number of reflections from input file                                 4"), 2);
}

TEST(FcalgRun, StopsLeaveNoFileThatPassesForAComplete) {
    struct Case {
        const char* what;
        Lines atoms;
        std::string code;  // of the observed file
        const char* screen;
    };
    const Lines unweighted = {"ATOMS ABC12 no temperature factors", "ATOM C1 0.1 0.2 0.3 1.0 0.0",
                              "ATOM O1 0.5 0.25 0.125 1.0", "END"};
    const Case cases[] = {
        {"no temperature factors", unweighted, "ABC12", " ERROR : No temp.factors given: no further calculations"},
        {"observed file of another compound", kModel, "XYZ99", " ERROR : Input file has incorrect CCODE"},
    };
    for (const Case& c : cases) {
        test::TempWorkDir dir;
        make_p21c();
        ASSERT_FALSE(HasFatalFailure());
        test::write_records("atoms", c.atoms);
        test::write_records("fref", observed(c.code, {{1, 2, 3}}));
        test::ScriptedConsole console;
        EXPECT_EQ(test::run_zebo("FCALG"), 1) << c.what;
        EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), c.screen)) << c.what << "\n" << console.output();
        EXPECT_FALSE(test::file_exists("frefg")) << c.what;
        reset_process_state();
    }
    // No model at all.
    test::TempWorkDir dir;
    make_p21c();
    ASSERT_FALSE(HasFatalFailure());
    test::ScriptedConsole console;
    EXPECT_EQ(test::run_zebo("FCALG"), 1);
    EXPECT_TRUE(test::has_line(test::trimmed(console.lines()), " ERROR :  No atoms file"));
}

// ---- Real data ---------------------------------------------------------------------------------

int run_job(const std::string& job, const std::string& answers) {
    test::write_file("answers.txt", answers);
    const std::string command =
        "'" + std::string(TORMEX_BIN_DIR) + "/tormex' " + job + " < answers.txt > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

double conventional_r(const std::string& lis2) {
    const std::string key = "Conventional R-factor =";
    const std::size_t at = lis2.rfind(key);
    if (at == std::string::npos) return -1.0;
    return std::atof(lis2.c_str() + at + key.size());
}

// R of the amplitudes F against the model's Fc at scale k (F = k Fc expected), and the least-squares
// scale.
double r_at(const std::vector<double>& F, const std::vector<double>& Fc, double k) {
    double num = 0, den = 0;
    for (std::size_t i = 0; i < F.size(); ++i) {
        num += std::fabs(F[i] - k * Fc[i]);
        den += F[i];
    }
    return num / den;
}

// The published model of ntd51a-p21c: FCALG over its measured reflection file, the result renamed
// to fref (the measured file removed) and read back by the structure-factor job. FCALG's factors
// deviate from 1 by 2.14 % on average and 2.39 % root mean square (the noise level). The file read
// back through the reflection reader against the model's structure factors gives an R below that
// at its least-squares scale; the job prints its own conventional R at the scale of its Wilson plot,
// which the table shows beside it.
TEST(FcalgRoundTripEndToEnd, CalculatedDataReadBackGiveRBelowTheirNoise) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    if (!test::write_model_files(data / "ntd51a-p21c", "NTD51A")) return;
    ASSERT_EQ(run_job("NTD51A ZEBO FCALG", ""), 0) << test::file_bytes("console.txt");
    const Lines frefg = test::file_records("frefg");
    ASSERT_GT(frefg.size(), 4000U);
    EXPECT_EQ(frefg.front().substr(0, 12), "FREF  NTD51A");
    EXPECT_EQ(frefg.back(), "E");
    fs::rename("frefg", "fref");
    fs::remove("ntd51a.hkl");
    ASSERT_EQ(run_job("NTD51A CRYSDA", ""), 0) << test::file_bytes("console.txt");
    const std::string crysda = test::file_bytes("crysda");
    ASSERT_EQ(run_job("NTD51A FCALC", "Y\nY\nN\n"), 0) << test::file_bytes("console.txt");
    const std::string lis2 = test::file_bytes("lis2");
    EXPECT_NE(lis2.find(" Input data file: FREF   Header: FREF  NTD51A CALCULATED DATA"), std::string::npos);
    const double r_job = conventional_r(lis2);
    const std::size_t at = lis2.rfind("Scale =");
    ASSERT_NE(at, std::string::npos);
    const double job_scale = std::atof(lis2.c_str() + at + 7);

    // The file through the reflection reader, against the model's amplitudes from the run's
    // structure-factor routines.
    test::write_file("crysda", crysda);
    reset_process_state();
    Units::instance().reset();
    SYSTB.CCODE = "NTD51A";
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    WR24();
    RDCRYS(3);
    int32_t KINQ = 0;
    FILINQ(2, "ATOMS", Form::Formatted, Access::Input, KINQ);
    ASSERT_EQ(KINQ, 0);
    ATOMIN(2, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    FILCLO(2, Disposition::Keep);
    XDATX.STLMAX = 0.9f;
    XDATX.BR = 2.0f;
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
    std::vector<double> F, Fc;
    int32_t IEND = 1, JC = 0;
    FArray<float, 3> HKL;
    for (;;) {
        MEREAD(HKL, JC, FCALCA.FOBS, FCALCA.SIG, IEND);
        if (IEND < 0) break;
        for (int i = 1; i <= 3; ++i) FCALCA.HKLX(i, 1) = HKL(i);
        HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
        FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        F.push_back(FCALCA.FOBS);
        Fc.push_back(FCALCA.FP);
    }
    ASSERT_EQ(F.size() + 2, frefg.size());
    double fc2 = 0, ffc = 0;
    for (std::size_t i = 0; i < F.size(); ++i) {
        ffc += F[i] * Fc[i];
        fc2 += Fc[i] * Fc[i];
    }
    const double k = ffc / fc2;
    const double r_ls = r_at(F, Fc, k);
    const double r_wilson = r_at(F, Fc, 1.0 / job_scale);
    std::printf("%-12s %7s %10s %8s %10s %8s %10s %10s\n", "structure", "records", "LS scale", "R(LS)", "job scale",
                "R(job)", "R FCALC", "noise rms");
    std::printf("%-12s %7zu %10.4f %8.4f %10.4f %8.4f %10.3f %10.4f\n", "ntd51a-p21c", F.size(), 1.0 / k, r_ls,
                job_scale, r_wilson, r_job, 0.0239);
    EXPECT_NEAR(1.0 / k, 1.2, 0.01);  // the file's own scale
    EXPECT_LT(r_ls, 0.0239);
    // The job's figure, printed to three decimals, at its own scale.
    EXPECT_GT(r_job, 0.0);
    EXPECT_NEAR(r_job, r_wilson, 0.0006);
}

}  // namespace
}  // namespace tormex::fcalg_test
