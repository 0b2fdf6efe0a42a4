// The FCALC job from the real entry on real structures with their published models, and the
// structure factors of its pass beside cctbx's direct summation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/process_state.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/units.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {

// The supervisor's entry (its header repeats a capacity that the atom list declares too).
void TORMEX();

namespace {

// Stand-in for the shared rule on missing references until the test-support rework lands: CI
// (TORMEX_REQUIRE_REFERENCES) fails, elsewhere the test is skipped.
bool references_required() {
    const char* v = std::getenv("TORMEX_REQUIRE_REFERENCES");
    return v != nullptr && std::string(v) != "0" && std::string(v) != "";
}
#define REQUIRE_REFERENCE(present, what)                                         \
    if (!(present)) {                                                            \
        if (references_required()) FAIL() << "missing reference: " << (what);     \
        GTEST_SKIP() << "missing reference: " << (what);                         \
    }

std::string run_output(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) out += buf.data();
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

bool cctbx_present() {
    int status = 0;
    run_output("/usr/bin/python3 -c 'import cctbx.xray, gemmi' 2>/dev/null", status);
    return status == 0;
}

// Writes crysin, the reflection file and the atom file of the structure into the working folder.
bool prepare(const fs::path& folder, const std::string& code) {
    const std::string script = std::string(TORMEX_SOURCE_DIR) + "/tests/calculation/structure_model_files.py";
    int status = 0;
    const std::string out =
        run_output("/usr/bin/python3 '" + script + "' '" + folder.string() + "' . " + code + " 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return status == 0;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The answers of the FCALC dialog: default parameters, the atom file as it is, no expansion.
constexpr const char* kAnswers = "Y\nY\nN\n";

TEST(FcalcRunEndToEnd, GaalRunsFromTheEntryAndLeavesAtomsUnchanged) {
    const fs::path data = test::shared_data_dir();
    REQUIRE_REFERENCE(!data.empty(), "shared data");
    REQUIRE_REFERENCE(cctbx_present(), "gemmi and cctbx of /usr/bin/python3");
    test::TempWorkDir dir;
    ASSERT_TRUE(prepare(data / "gaal-p21c", "GAAL"));
    const std::string atoms_before = slurp("atoms");
    const std::string command = "printf '" + std::string("Y\\nY\\nN\\n") + "' | '" + TORMEX_BIN_DIR +
                                "/tormex' GAAL FCALC > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << slurp("console.txt");
    EXPECT_EQ(slurp("atoms"), atoms_before);
    const std::string lis2 = slurp("lis2");
    EXPECT_NE(lis2.find("Number of reflections (merged) output:    10786"), std::string::npos);
    EXPECT_NE(lis2.find("            Conventional R-factor ="), std::string::npos);
    EXPECT_NE(lis2.find(" R2 (fj) ="), std::string::npos);
    EXPECT_NE(lis2.find("atoms 104"), std::string::npos);
    EXPECT_NE(lis2.find("GAAL   IRUN   1 Ncy  0 NAT 104 R"), std::string::npos);
    EXPECT_NE(lis2.find(" End of program QMMAIN"), std::string::npos);
    std::printf("%s", slurp("console.txt").c_str());
}

// The structures whose published model the CIF holds as atom sites and whose reflections fit the
// store: the cross-check table.
struct Structure {
    const char* folder;
    const char* code;
};
constexpr Structure kStructures[] = {
    {"gaal-p21c", "GAAL"}, {"cod2240189-r-3c", "COD224"},
};

TEST(FcalcCrossCheckEndToEnd, StructureFactorsAndRBesideCctbx) {
    const fs::path data = test::shared_data_dir();
    REQUIRE_REFERENCE(!data.empty(), "shared data");
    REQUIRE_REFERENCE(cctbx_present(), "gemmi and cctbx of /usr/bin/python3");
    const std::string reference = std::string(TORMEX_SOURCE_DIR) + "/tests/calculation/cctbx_structure_factors.py";
    std::printf("%-20s %6s %6s %10s %6s %9s %8s %8s\n", "structure", "refl", "|F|>1%", "max rel", "phases",
                "max dphi", "R ours", "R1 cctbx");
    for (const Structure& s : kStructures) {
        test::TempWorkDir dir;
        ASSERT_TRUE(prepare(data / s.folder, s.code));
        int status = 0;
        const std::string run = run_output(std::string("printf 'Y\\nY\\nN\\n' | '") + TORMEX_BIN_DIR + "/tormex' " +
                                               s.code + " FCALC 2>&1",
                                           status);
        ASSERT_EQ(status, 0) << s.folder << "\n" << run;
        // The pass's values: the program prints them into a dump only for this check, so the
        // dump is made by the same routines in this process from the run's own files.
        reset_process_state();  // each structure in a fresh process state, as a new process
        Units::instance().reset();
        test::ScriptedConsole console(kAnswers);
        test::write_file("qmjob", std::string(s.code) + " FCALC\n");
        const int inproc = run_program(&TORMEX);
        ASSERT_EQ(inproc, 0) << s.folder;
        std::ofstream dump("pass.txt");
        dump << "SCALE " << XDATX.SCALE << " R " << XDATX.R1X << "\n";
        for (int n = 1; n <= MBINX && XBINX.FBINX(2, n) >= 0.0f; ++n) {
            FCALCA.HCODE = XBINX.FBINX(1, n);
            FCALCA.FOBS = XBINX.FBINX(2, n);
            HKLC1U(FCALCA.HCODE, FCALCA.HKLX.col(1));
            const float h = FCALCA.HKLX(1, 1), k = FCALCA.HKLX(2, 1), l = FCALCA.HKLX(3, 1);
            HKLSTL(FCALCA.HKLX.col(1), FCALCA.STL, FCALCA.STL2);
            FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
            dump << h << " " << k << " " << l << " " << FCALCA.FOBS << " " << FCALCA.FP << " " << FCALCA.PHIP << "\n";
        }
        dump.close();
        std::ofstream factors("factors.txt");
        for (int j = 1; j <= CRYSA.NTYPE; ++j) {
            factors << CRYSB.CELATY(j).view();
            for (int c = 1; c <= 11; ++c) factors << " " << FCALX.SFAC(c, j);
            factors << "\n";
        }
        factors.close();
        const std::string out = run_output("/usr/bin/python3 '" + reference + "' '" + (data / s.folder).string() +
                                               "' factors.txt pass.txt 2>&1",
                                           status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream in(out.substr(out.find("CMP")));
        std::string tag;
        int n = 0, ncmp = 0, nph = 0;
        double max_rel = 0, max_ph = 0, r_ours = 0, r_cctbx = 0;
        in >> tag >> n >> ncmp >> max_rel >> nph >> max_ph >> r_ours >> r_cctbx;
        std::printf("%-20s %6d %6d %10.2e %6d %9.4f %8.4f %8.4f\n", s.folder, n, ncmp, max_rel, nph, max_ph, r_ours,
                    r_cctbx);
        EXPECT_GT(ncmp, 100) << s.folder;
        // Phases from the table (1/10000 of a turn per term) put a noise of about 1e-3 on the
        // weakest amplitudes compared (1 % of F(000)) of a large structure.
        EXPECT_LT(max_rel, 3e-3) << s.folder;
        EXPECT_LT(max_ph, 0.1) << s.folder;
        EXPECT_LT(std::fabs(r_ours - r_cctbx), 0.005) << s.folder;
    }
}

}  // namespace
}  // namespace tormex
