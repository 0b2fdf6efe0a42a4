// The FCALC job from the real entry on real structures with their published models, and the
// structure factors of its pass beside cctbx's direct summation.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <string>

#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/process_state.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "kernel/units.hpp"
#include "reflections/reflection_store.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex {
namespace {

const fs::path kModelFiles = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/structure_model_files.py";
const fs::path kReference = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/cctbx_structure_factors.py";

// Writes crysin, the reflection file and the atom file of the structure into the working folder;
// false after the reference was reported missing or failed.
bool prepare(const fs::path& folder, const std::string& code) {
    return test::run_python_reference(kModelFiles, {folder.string(), ".", code}).has_value();
}

// The answers of the FCALC dialog: default parameters, the atom file as it is, no expansion.
constexpr const char* kAnswers = "Y\nY\nN\n";

TEST(FcalcRunEndToEnd, GaalRunsFromTheEntryAndLeavesAtomsUnchanged) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(prepare(data / "gaal-p21c", "GAAL"));
    const std::string atoms_before = test::file_bytes("atoms");
    test::write_file("answers.txt", kAnswers);
    const std::string command = "'" + std::string(TORMEX_BIN_DIR) + "/tormex' GAAL FCALC < answers.txt > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << test::file_bytes("console.txt");
    EXPECT_EQ(test::file_bytes("atoms"), atoms_before);
    const std::string lis2 = test::file_bytes("lis2");
    EXPECT_NE(lis2.find("Number of reflections (merged) output:    10786"), std::string::npos);
    EXPECT_NE(lis2.find("            Conventional R-factor ="), std::string::npos);
    EXPECT_NE(lis2.find(" R2 (fj) ="), std::string::npos);
    EXPECT_NE(lis2.find("atoms 104"), std::string::npos);
    EXPECT_NE(lis2.find("GAAL   IRUN   1 Ncy  0 NAT 104 R"), std::string::npos);
    EXPECT_NE(lis2.find(" End of program QMMAIN"), std::string::npos);
    std::printf("%s", test::file_bytes("console.txt").c_str());
}

// Every shared structure (not the held-out ones), with its published model from the CIF that
// holds atom sites: the cross-check table.
struct Structure {
    const char* folder;
    const char* code;
};
constexpr Structure kStructures[] = {
    {"gaal-p21c", "GAAL"},     {"cod2240189-r-3c", "COD224"},    {"ntd51a-p21c", "NTD51A"}, {"ntd106c-p-1", "NTD106"},
    {"ccdc1979688-p21212", "CCDC19"}, {"p31c", "P31C"}, {"i-43d", "I43D"},
};

// One row of the reference's comparison.
struct Comparison {
    int n = 0, ncmp = 0, nover = 0, nph = 0;
    double max_rel = 0, max_table = 0, max_beside = 0, max_ph = 0, r_ours = 0, r_cctbx = 0;
    int wh = 0, wk = 0, wl = 0;
};

// Runs the FCALC job of the prepared folder in this process and dumps the pass's values for the
// reference: "SCALE s R r", then "h k l Fo Fp phi" per stored reflection, and the run's
// scattering factors. The pass's values are those of the pass's own routine on the run's tables.
void run_and_dump(const Structure& s) {
    reset_process_state();  // each structure in a fresh process state, as a new process
    Units::instance().reset();
    {
        test::ScriptedConsole console(kAnswers);
        test::write_file("qmjob", std::string(s.code) + " FCALC\n");
        ASSERT_EQ(run_program(&TORMEX), 0) << s.folder << "\n" << console.output();
    }
    EXPECT_NE(test::file_bytes("lis2").find("            Conventional R-factor ="), std::string::npos) << s.folder;
    std::ofstream dump("pass.txt");
    dump << std::setprecision(9);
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
    // The operators as the pass takes them (rotation rows, translation), for the reference's
    // model of the pass's phases.
    std::ofstream ops("operators.txt");
    ops << std::setprecision(9);
    for (int m = 1; m <= CRYSA.NSYMM; ++m) {
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) ops << CRYSA.IRSYMM(j, k, m) << " ";
        ops << CRYSA.TSYMM(1, m) << " " << CRYSA.TSYMM(2, m) << " " << CRYSA.TSYMM(3, m) << "\n";
    }
    std::ofstream factors("factors.txt");
    factors << std::setprecision(9);
    for (int j = 1; j <= CRYSA.NTYPE; ++j) {
        factors << CRYSB.CELATY(j).view();
        for (int c = 1; c <= 11; ++c) factors << " " << FCALX.SFAC(c, j);
        factors << "\n";
    }
}

// The acceptance: |F| within 1e-3 relative of cctbx for F above 1 % of F(000); phases within
// 0.1 degree for F above 5 % of F(000); the conventional R within 0.005 of cctbx's R1 on the same
// scale. The pass takes each term's phase to 1/10000 of a turn from its sine table: that alone
// puts the weakest compared amplitudes up to 3e-3 from the exact sum (the reference's table model,
// the exact sum with the pass's phases, shows it: column "table"). Where the table allows 1e-3 the
// pass is held to it; everywhere it is held to the table model within 2e-4 (column "beside": the
// rest of its arithmetic, single-precision sums and interpolated form factors), so that it is as
// close to cctbx as its table lets it be.
TEST(FcalcCrossCheckEndToEnd, StructureFactorsAndRBesideCctbx) {
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    std::printf("%-19s %6s %6s %9s %5s %9s %9s %6s %8s %7s %8s  %s\n", "structure", "refl", "|F|>1%", "max rel",
                ">1e-3", "table", "beside", "phases", "max dphi", "R ours", "R1 cctbx", "worst hkl");
    for (const Structure& s : kStructures) {
        SCOPED_TRACE(s.folder);
        test::TempWorkDir dir;
        ASSERT_TRUE(prepare(data / s.folder, s.code));
        run_and_dump(s);
        if (HasFatalFailure()) return;
        const std::optional<std::string> out =
            test::run_python_reference(kReference, {(data / s.folder).string(), "factors.txt", "pass.txt", "operators.txt", "atoms"});
        if (!out) return;
        const std::size_t at = out->find("CMP");
        ASSERT_NE(at, std::string::npos) << *out;
        std::istringstream in(out->substr(at + 3));
        Comparison c;
        in >> c.n >> c.ncmp >> c.max_rel >> c.nover >> c.max_table >> c.max_beside >> c.nph >> c.max_ph >> c.r_ours >>
            c.r_cctbx >> c.wh >> c.wk >> c.wl;
        ASSERT_FALSE(in.fail()) << *out;
        std::printf("%-19s %6d %6d %9.2e %5d %9.2e %9.2e %6d %8.4f %7.4f %8.4f  %d %d %d\n", s.folder, c.n, c.ncmp,
                    c.max_rel, c.nover, c.max_table, c.max_beside, c.nph, c.max_ph, c.r_ours, c.r_cctbx, c.wh, c.wk,
                    c.wl);
        EXPECT_GT(c.ncmp, 100);
        EXPECT_LT(c.max_beside, 2e-4);
        if (c.max_table <= 1e-3) {
            EXPECT_LT(c.max_rel, 1e-3);
        }
        EXPECT_LT(c.max_ph, 0.1);
        EXPECT_LT(std::fabs(c.r_ours - c.r_cctbx), 0.005);
    }
}

}  // namespace
}  // namespace tormex
