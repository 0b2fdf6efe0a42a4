// The FCALC job from the real entry on real structures with their published models, and the
// structure factors of its pass beside cctbx's direct summation, one case per structure.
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
#include "kernel/program_entry.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "job_records.hpp"
#include "merged_count.hpp"
#include "pass_again.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/process_state.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;

namespace tormex::fcalc_run_test {
namespace {

const fs::path kReference = fs::path(TORMEX_SOURCE_DIR) / "tests/calculation/cctbx_structure_factors.py";

// Writes crysin, the reflection file and the atom file of the structure into the working folder
// and gives the script's report ("SITES n": the non-H sites of the model); empty after the
// reference was reported missing or failed.
std::optional<std::string> prepare(const fs::path& folder, const std::string& code) {
    return test::write_model_files(folder, code);
}

// The answers of the FCALC dialog: default parameters, the atom file as it is, no expansion.
constexpr const char* kAnswers = "Y\nY\nN\n";

TEST(FcalcRunEndToEnd, GaalRunsFromTheEntryAndLeavesAtomsUnchanged) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    test::TempWorkDir dir;
    const std::optional<std::string> prepared = prepare(data / "gaal-p21c", "GAAL");
    ASSERT_TRUE(prepared.has_value());
    // The counts the listing must show, from outside the program: the non-H sites of the published
    // model as gemmi reads the CIF (104), and cctbx's merge of the reflection file in the CIF's
    // group (42 975 records to 10 786 unique, as the shared data's own table has it).
    int sites = -1;
    const std::size_t at = prepared->find("SITES ");
    if (at != std::string::npos) std::istringstream(prepared->substr(at + 6)) >> sites;
    ASSERT_GT(sites, 0) << *prepared;
    const std::optional<int> merged = test::cctbx_merged_count(data / "gaal-p21c" / "p21c.cif", "gaal.hkl");
    const std::string atoms_before = test::file_bytes("atoms");
    test::write_file("answers.txt", kAnswers);
    const std::string command = "'" + std::string(TORMEX_BIN_DIR) + "/tormex' GAAL FCALC < answers.txt > console.txt 2>&1";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 0) << test::file_bytes("console.txt");
    EXPECT_EQ(test::file_bytes("atoms"), atoms_before);
    const std::string lis2 = test::file_bytes("lis2");
    if (merged) {
        EXPECT_NE(lis2.find("Number of reflections (merged) output:" + edit_I(*merged, 9)), std::string::npos);
    }
    EXPECT_NE(lis2.find("            Conventional R-factor ="), std::string::npos);
    EXPECT_NE(lis2.find(" R2 (fj) ="), std::string::npos);
    EXPECT_NE(lis2.find("atoms" + edit_I(sites, 4)), std::string::npos);
    EXPECT_NE(lis2.find("GAAL   IRUN   1 Ncy  0 NAT" + edit_I(sites, 4) + " R"), std::string::npos);
    EXPECT_NE(lis2.find(" End of program QMMAIN"), std::string::npos);
    std::printf("%s", test::file_bytes("console.txt").c_str());
}

// Every shared structure (not the held-out ones), with its published model from the CIF that
// holds atom sites: the cases of the cross-check.
struct Structure {
    const char* folder;
    const char* code;
};
constexpr Structure kStructures[] = {
    {"gaal-p21c", "GAAL"},     {"cod2240189-r-3c", "COD224"},    {"ntd51a-p21c", "NTD51A"}, {"ntd106c-p-1", "NTD106"},
    {"ccdc1979688-p21212", "CCDC19"}, {"p31c", "P31C"}, {"i-43d", "I43D"},
};

// Cases show as their folder.
void PrintTo(const Structure& s, std::ostream* os) { *os << s.folder; }

// The reference's two lines: the operator sets, and the comparison (see the script).
struct Comparison {
    int ops_ours = 0, ops_cctbx = 0, ops_both = 0, ops_repeated = 0;
    int n = 0, nph = 0, wh = 0, wk = 0, wl = 0;
    double max_dev = 0, bound_there = 0, max_ratio = 0, zrms = 0, dphi_ratio = 0, max_dphi = 0;
    double r_ours = 0, r_cctbx = 0, dr_allowed = 0;
};

// Runs the FCALC job of the prepared folder in this process and dumps the pass's values for the
// reference: "SCALE s R r", then "h k l Fo Fp phi" per stored reflection; the group as the pass
// holds it; and the run's scattering factors. The values are those of the job's pass, made again
// on the records the job left (its store, model and tables) in a run of the calculation chain of
// the test's own, from that run's calculated column; the engine's value of each stored reflection
// must repeat them exactly.
void run_and_dump(const Structure& s) {
    reset_process_state();  // each structure in a fresh process state, as a new process
    Units::instance().reset();
    {
        test::ScriptedConsole console(kAnswers);
        test::write_file("qmjob", std::string(s.code) + " FCALC\n");
        ASSERT_EQ(run_program(&TORMEX), 0) << s.folder << "\n" << console.output();
    }
    EXPECT_NE(test::file_bytes("lis2").find("            Conventional R-factor ="), std::string::npos) << s.folder;
    const float scale = XDATX.SCALE, r = XDATX.R1X;  // the job's
    test::JobRecords records;
    records.keep();
    records.restore();
    WR24();
    QmmainRun run;
    test::pass_again(run, 0, false);
    std::ofstream dump("pass.txt");
    dump << std::setprecision(9);
    dump << "SCALE " << scale << " R " << r << "\n";
    ASSERT_EQ(run.fc_column.count(), stored_reflection_count()) << s.folder;
    for (const StoredReflection& r : stored_reflections()) {
        const CalculatedValue c = run.fc_column.value(r.n);
        const CalculatedFactor e = calculated_factor(r, ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
        ASSERT_GT(c.FP, -990.0f) << s.folder << " reflection " << r.n << " left out";
        ASSERT_EQ(e.F, c.FP) << s.folder << " reflection " << r.n;
        ASSERT_EQ(e.PHI, c.PHIP) << s.folder << " reflection " << r.n;
        dump << r.HKL(1) << " " << r.HKL(2) << " " << r.HKL(3) << " " << r.FOBS << " " << c.FP << " " << c.PHIP
             << "\n";
    }
    // The stored operators (rotation rows, translation), the centring vectors and whether the
    // inversion is implied: the reference closes them to the group and compares it with cctbx's.
    std::ofstream ops("operators.txt");
    ops << std::setprecision(9);
    ops << "GROUP " << CRYSA.NSYMM << " " << CRYSA.NLATT << " " << CRYSA.ICENT << "\n";
    for (int m = 1; m <= CRYSA.NSYMM; ++m) {
        ops << "OP";
        for (int j = 1; j <= 3; ++j)
            for (int k = 1; k <= 3; ++k) ops << " " << CRYSA.IRSYMM(j, k, m);
        ops << " " << CRYSA.TSYMM(1, m) << " " << CRYSA.TSYMM(2, m) << " " << CRYSA.TSYMM(3, m) << "\n";
    }
    for (int l = 1; l <= CRYSA.NLATT; ++l)
        ops << "LATT " << CRYSA.TLATT(1, l) << " " << CRYSA.TLATT(2, l) << " " << CRYSA.TLATT(3, l) << "\n";
    std::ofstream factors("factors.txt");
    factors << std::setprecision(9);
    for (int j = 1; j <= CRYSA.NTYPE; ++j) {
        factors << CRYSB.CELATY(j).view();
        for (int c = 1; c <= 11; ++c) factors << " " << FCALX.SFAC(c, j);
        factors << "\n";
    }
}

std::optional<Comparison> parse_reference(const std::string& out) {
    Comparison c;
    const std::size_t ops = out.find("OPS ");
    const std::size_t cmp = out.find("CMP ");
    if (ops == std::string::npos || cmp == std::string::npos) return std::nullopt;
    std::istringstream o(out.substr(ops + 4));
    o >> c.ops_ours >> c.ops_cctbx >> c.ops_both >> c.ops_repeated;
    std::istringstream in(out.substr(cmp + 4));
    in >> c.n >> c.max_dev >> c.bound_there >> c.max_ratio >> c.wh >> c.wk >> c.wl >> c.zrms >> c.nph >>
        c.dphi_ratio >> c.max_dphi >> c.r_ours >> c.r_cctbx >> c.dr_allowed;
    if (o.fail() || in.fail()) return std::nullopt;
    return c;
}

// The name of a case: the folder with its dashes as underscores.
std::string case_name(const ::testing::TestParamInfo<Structure>& info) {
    std::string name = info.param.folder;
    for (char& ch : name) {
        if (ch == '-') ch = '_';
    }
    return name;
}

class FcalcCrossCheckEndToEnd : public ::testing::TestWithParam<Structure> {};

// Every stored reflection of every shared structure beside cctbx's direct summation of the same
// model, in the group of the CIF's own operator list:
// - the pass's group (its operators, centring vectors and inversion) is cctbx's, operator for
//   operator modulo the lattice;
// - |F| within a bound that follows from the pass's sine table of 1/10000 of a turn: each term's
//   phase at most half a step (pi 1e-4 radian) off, so |dF| is at most pi 1e-4 times the sum of
//   the terms' magnitudes over the cell, plus the much smaller float and form-factor grid errors
//   (the reference works the bound out per reflection and says how; about 3e-4 of F(000) at low
//   angle). A wrong operator or a sign in the sum moves |F| by a good part of |F| itself, tens to
//   hundreds of times the bound;
// - the rms deviation, in units of the scatter that an even rounding of every term to the nearest
//   step gives (sigma, to first order from the same terms), at most 1.3 (0.83 to 1.11 on these
//   structures): a table read one step off, or a phase truncated rather than rounded in a
//   centrosymmetric sum, shows here (1.5 to 3.4) where it hides under the worst-case bound;
// - the phase within asin(bound / |F|) wherever the bound is under half of |F|;
// - the conventional R within the sum of the bounds over the sum of the scaled Fo of cctbx's R1.
TEST_P(FcalcCrossCheckEndToEnd, StructureFactorsAndRBesideCctbx) {
    const Structure& s = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(prepare(data / s.folder, s.code).has_value());
    run_and_dump(s);
    if (HasFatalFailure()) return;
    const std::optional<std::string> out =
        test::run_python_reference(kReference, {(data / s.folder).string(), "factors.txt", "pass.txt", "operators.txt", "atoms"});
    if (!out) return;
    const std::optional<Comparison> parsed = parse_reference(*out);
    ASSERT_TRUE(parsed.has_value()) << *out;
    const Comparison& c = *parsed;
    std::printf("%-19s %5s %6s %9s %9s %8s %6s %6s %7s %8s %7s %8s %8s  %s\n", "structure", "ops", "refl", "max |dF|",
                "bound", "dF/bnd", "rms/s", "phases", "dphi/al", "max dphi", "R ours", "R1 cctbx", "dR allow",
                "worst hkl");
    std::printf("%-19s %2d/%-2d %6d %9.3e %9.3e %8.4f %6.3f %6d %7.4f %8.5f %7.4f %8.4f %8.1e  %d %d %d\n", s.folder,
                c.ops_both, c.ops_cctbx, c.n, c.max_dev, c.bound_there, c.max_ratio, c.zrms, c.nph, c.dphi_ratio,
                c.max_dphi, c.r_ours, c.r_cctbx, c.dr_allowed, c.wh, c.wk, c.wl);
    EXPECT_EQ(c.ops_repeated, 0);
    EXPECT_EQ(c.ops_ours, c.ops_cctbx);
    EXPECT_EQ(c.ops_both, c.ops_cctbx);
    EXPECT_GT(c.n, 100);
    EXPECT_LE(c.max_ratio, 1.0) << "|F| beyond the bound at " << c.wh << " " << c.wk << " " << c.wl;
    EXPECT_LE(c.zrms, 1.3);
    EXPECT_GT(c.nph, 100);
    EXPECT_LE(c.dphi_ratio, 1.0);
    EXPECT_LE(std::fabs(c.r_ours - c.r_cctbx), c.dr_allowed);
}

INSTANTIATE_TEST_SUITE_P(SharedStructures, FcalcCrossCheckEndToEnd, ::testing::ValuesIn(kStructures), case_name);

}  // namespace
}  // namespace tormex::fcalc_run_test
