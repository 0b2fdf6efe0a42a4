// HOLVA as a program: two runs in one process give the same figures; the heavy-atom table of the
// shared structures from the crystal data our crystal-data program makes of their CIFs; and the
// Patterson job on gaal-p21c from the real entry, through the Patterson coefficients and the map,
// to HOLVA's sets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "calculation/patterson_coefficients.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "kernel/program_frame.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/run_end.hpp"
#include "app/program_tables.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "supervisor/program_queue.hpp"
#include "holva_job_support.hpp"
#include "holva_test_support.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::holva_run_test {
namespace {

namespace ht = test::holva;

namespace fs = std::filesystem;
using ht::HolvaRun;
using ht::Lines;

const char* const kSetsLine = " Number of ATOM sets output:";

// What a run leaves in the records of the heavy-atom interpretation, byte for byte.
std::string run_figures(const HolvaWork& run) {
    std::string s;
    const auto add = [&](const auto& record) {
        s.append(reinterpret_cast<const char*>(&record), sizeof record);
    };
    add(run.ELEMA);
    add(run.ELEMB);
    add(run.PATDAT);
    add(run.PATPKS);
    add(run.stored_map.profile);
    add(run.ORIGNS);
    add(run.tables);
    add(run.stored_map.layout);
    const FSpan<const int16_t> map = run.stored_map.values();
    s.append(reinterpret_cast<const char*>(map.data()), sizeof(int16_t) * static_cast<std::size_t>(map.size()));
    return s;
}

// Two runs of HOLVA's steps in one process, the second after a re-entry of the program (as a
// chain over candidate sets makes one), on two Hg among C in P2_1/c with a map file and a vector
// list. Between them the records are left as a search pass would leave them: other fractions,
// limits, set sizes, vectors and sets. The second run gives the figures of the first.
TEST(HolvaRun, SecondRunInTheProcessGivesTheFiguresOfTheFirst) {
    test::TempWorkDir dir;
    SINGP.SINGPK = 250.0f;
    SINGP.ORIGIN = 2400.0f;
    SINGP.PATP = {0.95f, 0.82f, 0.64f, 0.45f, 0.28f, 0.15f, 0.07f, 0.02f};
    test::write_file("atoms",
                     "ATOMS HOLV1 peaks\nATOM   Q  1   0.00000 0.00000 0.00000 Peakheight     999.\n"
                     "ATOM   Q  2   0.50000 0.30000 0.20000 Peakheight     600.\n"
                     "ATOM   Q  3   0.10000 0.50000 0.50000 Peakheight     400.\nEND\n");
    int runs = 0;
    std::string figures;
    bool direct = true;
    // Each run makes its own work, as HOLVA does.
    std::unique_ptr<HolvaWork> work;
    const HolvaRun r = ht::run_holva_body([&] {
        ++runs;
        work = std::make_unique<HolvaWork>();
        if (runs == 1) {
            ht::holva_crystal_data("P 21/C", "HG 1 C 20 H 20", "4");
            // the origin peak and one peak at (1/2, 3/10, 1/5) with its Patterson images
            ht::holva_map_file(20, 20, 20, [](int x, int y, int z) {
                const auto near = [](int i, int c) {
                    const int d = std::abs(i - c) % 20;
                    return std::min(d, 20 - d);
                };
                const int o = near(x, 0) + near(y, 0) + near(z, 0);
                const int v = near(x, 10) + std::min(near(y, 6), near(y, 14)) + std::min(near(z, 4), near(z, 16));
                return (o < 3 ? 6000.0f / static_cast<float>(1 + o) : 0.0f) +
                       (v < 2 ? 600.0f / static_cast<float>(1 + v) : 0.0f) + 10.0f;
            });
        }
        direct = holva_preparation(*work);
        if (runs > 1) return;
        figures = run_figures(*work);
        EXPECT_FLOAT_EQ(work->PATDAT.SCADEK, 229.0f / 600.0f) << "the first peak sets the top of the stored scale";
        EXPECT_EQ(work->PATPKS.NVPS, 3);
        const StoredMap& map = work->stored_map;
        EXPECT_EQ(map.values()(stored_map_address(map.layout, 0, 0, 0)), 0) << "the origin peak is removed";
        EXPECT_GT(work->ORIGNS.NOR, 1) << "the origin shifts of P2_1/c are read";
        // what a search pass leaves behind
        work->ELEMA.NCONS = 1;
        work->ELEMA.NCONS1 = 1;
        work->ELEMA.LT1 = 1;
        work->ELEMA.NCONST(4) = 2;
        work->PATDAT.PLIM = 40.0f;
        work->PATDAT.PLIMS(1) = 80.0f;
        work->PATDAT.PLIMC(1, 1) = -1.0f;
        work->PATDAT.AMI2 = 1.9f;
        work->PATPKS.SC2DEK = 1.0f;
        work->PATPKS.VP(4, 3) = 60.0f;
        work->ORIGNS.NOR = 3;
        work->tables.NSTSXZ = 2;
        kept_set(work->tables.XZ, 1).score() = 1000.0f;
        work->tables.NOP = 40;
        SYSTA.set_key_real(KeyWord::FRACIN, 0.9f);
        throw Restart{};
    });
    ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
    ASSERT_EQ(runs, 2);
    EXPECT_FALSE(direct);
    EXPECT_TRUE(run_figures(*work) == figures) << "the second run's records differ from the first's";
    EXPECT_EQ(work->search.size_control.FRACIN, 0.0f) << "the second run's limit fraction starts afresh";
    EXPECT_EQ(SYSTA.key_real(KeyWord::FRACIN), 0.9f) << "the process's word is written by the hand-over only";
    EXPECT_EQ(work->ELEMA.NCONS1, 0);
    // SUM = 4 x 80^2 + 80 x 6^2 + 80 x 1 = 28560, PLIM = 6400 x 6000 / SUM = 1344.54 in map-file
    // units; on the stored scale 25 + 229 / 600 x 1344.54 / 4 = 153.29, once per run
    EXPECT_EQ(ht::count_line(r.lis2, " PLIM used for symmetry-map=   153.29"), 2) << ht::joined_lines(r.lis2);
}

// ---- the shared structures ---------------------------------------------------------------------

struct Structure {
    const char* folder;
    const char* code;
    const char* cif;
    const char* hkl;                // nullptr: the reflections are inside the CIF
    std::vector<std::string> heavy;  // empty: a structure without heavy atoms, stopped
    int32_t NHEAVY;
    float HEAVYN;
};

// The heavy-atom analysis by hand from the published cell contents:
//  gaal-p21c  Ga 4, Al 4, F 144, O 16, C 136: Ga above the threshold 19.5; Al (169 > 2.5 x 7.64^2,
//             > 2 x 9^2) opens the second pass: Ga 1 + Al 1 per asymmetric unit of 4.
//  ntd51a     Si 4, O 12, N 4, C 104: Si alone; O (64 <= 2.5 x 6.23^2) ends the second-pass test.
//  p31c       Cl 12, P 12, N 14, C 120 in P31c (6): both above 12.3 in the first pass, 2 + 2.
//  i-43d      Ni 16, Cl 28, P 48, N 60, C 644 in I-43d (48 = 24 operators x 2 lattice points): Ni
//             alone at 17.7; Cl fails the second-pass test against P (289 < 2 x 225), P passes
//             against N: Ni 1, Cl 1, P 1 (each rounded up), 92 / 48 = 1.92.
//  r-3c       Fe 6, Cl 18, O 126 in R-3c (36): Fe at 17.9; Cl against O: Fe 1, Cl 1, 24 / 36.
//  ntd106c, ccdc1979688: O and N, or O alone, are "heavy", and the mean of the rest (6.0) fails
//             the second test with more than 8 atoms per asymmetric unit.
const Structure kStructures[] = {
    {"gaal-p21c", "gaal", "p21c.cif", "p21c.hkl", {"GA", "AL"}, 2, 2.0f},
    {"ntd51a-p21c", "ntd51a", "DK_NTD51a-final.cif", "P21c.hkl", {"SI"}, 1, 1.0f},
    {"p31c", "p31c", "p31c.cif", nullptr, {"CL", "P"}, 4, 4.0f},
    {"i-43d", "i43d", "I-43d.cif", nullptr, {"NI", "CL", "P"}, 3, 92.0f / 48.0f},
    {"cod2240189-r-3c", "rm3c", "2240189.cif", "2240189.hkl", {"FE", "CL"}, 2, 24.0f / 36.0f},
    {"ntd106c-p-1", "ntd106", "P-1.cif", "DK_NTD106c_0m.hkl", {}, 0, 0.0f},
    {"ccdc1979688-p21212", "ccdc", "1979688.cif", nullptr, {}, 0, 0.0f},
};

int tormex_without_console(const std::string& args) {
    const std::string command = std::string("'") + TORMEX_BIN_DIR + "/tormex' " + args + " <&- >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// The crystal-data job of the program on each structure's CIF, then the heavy-atom table of this
// version on the crystal-data file it wrote; one table of all seven.
TEST(HeavyAtomTableEndToEnd, SharedStructures) {
    const fs::path data = test::require_shared_data();
    if (data.empty() || test::require_program("tormex").empty()) return;
    std::string table = "\n structure            heavy types  NHEAVY  HEAVYN  DH1H2  P1 method\n";
    for (const Structure& s : kStructures) {
        SCOPED_TRACE(s.folder);
        reset_process_state();
        test::TempWorkDir dir;
        fs::copy_file(data / s.folder / s.cif, dir.path() / (std::string(s.code) + ".cif"));
        if (s.hkl != nullptr) fs::copy_file(data / s.folder / s.hkl, dir.path() / (std::string(s.code) + ".hkl"));
        ASSERT_EQ(tormex_without_console(std::string(s.code) + " CRYSDA"), 0)
            << ht::joined_lines(test::read_lines("console.txt"));
        ElemaRecord ELEMA;  // the heavy-atom table of this structure's run
        ElembRecord ELEMB;  // the symbols of this structure's run
        const HolvaRun r = ht::run_holva_body([&] {
            for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
            std::string code = s.code;
            for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            SYSTB.CCODE = code;
            int32_t KINQ = 0;
            FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
            FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
            PREPRO();
            ELEMS(ELEMB, ELEMA);
        });
        char row[160];
        if (s.heavy.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(ht::has_line(r.console, " ERROR :  No heavy atom structure. Do not use HOLVA"))
                << ht::joined_lines(r.console);
            std::snprintf(row, sizeof row, " %-20s stopped: no heavy atom structure\n", s.folder);
            table += row;
            continue;
        }
        ASSERT_EQ(r.status, 0) << ht::joined_lines(r.console);
        std::string heavy;
        std::vector<std::string> types;
        for (int t = 1; t <= ELEMA.LTHEAV; ++t) {
            types.push_back(ELEMB.ACELTY(t).trimmed());
            heavy += (t > 1 ? " " : "") + types.back();
        }
        EXPECT_EQ(types, s.heavy);
        EXPECT_EQ(ELEMA.NHEAVY, s.NHEAVY);
        EXPECT_NEAR(ELEMA.HEAVYN, s.HEAVYN, 1e-5f);
        EXPECT_FALSE(SYSTC.on(RunSwitch::P1METH)) << "no shared structure is non-centrosymmetric monoclinic";
        EXPECT_GT(ELEMA.DH1H2, 0.5f);
        EXPECT_LE(ELEMA.DH1H2, (2.7f - 0.2f) * 0.9f);
        std::snprintf(row, sizeof row, " %-20s %-12s %6d %7.3f %6.3f  %s\n", s.folder, heavy.c_str(), ELEMA.NHEAVY,
                      ELEMA.HEAVYN, ELEMA.DH1H2, SYSTC.on(RunSwitch::P1METH) ? "yes" : "no");
        table += row;
    }
    std::printf("%s\n", table.c_str());
}

struct Job {
    const char* folder;
    const char* code;
    std::vector<std::string> rows;    // the heavy-atom table
    std::vector<std::string> pairs;   // the pair-height lines, up to the colon
    std::vector<int32_t> Z2;          // the squared atomic numbers of those pairs
    float SUM;                        // sum of Z^2 over the cell, from the published formula
};

void PrintTo(const Job& j, std::ostream* os) { *os << j.folder; }

// The value of an F10.1 field that ends a listing line beginning with `head`; NaN when no line
// begins so.
float value_after(const Lines& lines, const std::string& head) {
    for (const std::string& l : lines) {
        if (l.rfind(head, 0) == 0 && l.size() == head.size() + 10) {
            float v = 0.0f;
            if (read_F(l.substr(head.size()), 1, v)) return v;
        }
    }
    return std::numeric_limits<float>::quiet_NaN();
}

class HolvaJobEndToEnd : public testing::TestWithParam<Job> {};

// The Patterson job with HOLVA from the real entry: the calculation chain's Patterson
// coefficients, the Fourier program's map of type 6 with its peak list on ATOMS, then HOLVA's
// heavy-atom table, the stored map with its scale, the expected pair heights, the origin peak
// removed and the origin shifts read, and at its end the sets it found, written to ATOMS with the
// run-log entry (the programs after it in the queue go on, and the chain over the sets with them:
// the Fourier maps of its recycling replace the Patterson map file and are not kept).
TEST_P(HolvaJobEndToEnd, UpToTheSearch) {
    const Job& j = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    const fs::path tormex = test::require_program("tormex");
    if (tormex.empty()) return;
    test::TempWorkDir dir;
    ASSERT_TRUE(test::write_model_files(data / j.folder, j.code).has_value());
    int status = 0;
    const std::string out =
        test::command_output("printf 'Y\\n' | '" + tormex.string() + "' " + j.code + " HOLVA 5 2>&1", status);
    EXPECT_NE(out.find(kSetsLine), std::string::npos) << out;
    EXPECT_EQ(out.find(" ERROR STOP IN HOLVA"), std::string::npos) << out;
    const Lines lis1 = test::read_lines("lis1");
    const Lines lis2 = test::read_lines("lis2");
    EXPECT_TRUE(ht::any_holds(lis2, " Peak list of the map:")) << "the Fourier program's peaks came first";
    const auto holva = std::find(lis1.begin(), lis1.end(), " ============ Program HOLVA");
    ASSERT_NE(holva, lis1.end()) << ht::joined_lines(lis1);
    // HOLVA's part of the listing ends where the next program starts
    const auto after = std::find_if(holva + 1, lis1.end(), [](const std::string& l) {
        return l.rfind(" ============ Program ", 0) == 0;
    });
    const Lines part(holva, after);
    // the heavy-atom table
    EXPECT_TRUE(ht::has_line(part, " Define heavy atoms:"));
    for (const std::string& row : j.rows) EXPECT_TRUE(ht::has_line(part, row)) << row << "\n" << ht::joined_lines(part);
    // the stored map, loaded on the scale that puts the map's first peak at 254
    EXPECT_TRUE(ht::any_holds(lis2, " Largest scaled Patterson value is:"));
    EXPECT_TRUE(ht::any_holds(lis2, " PLIM used for symmetry-map="));
    // The origin line is PATAD + SCADEK 6000 and a pair line PATAD + SCADEK 6000 Z^2 / SUM: their
    // heights above PATAD stand as Z^2 to the sum of Z^2 over the cell (to the fields' rounding).
    const float origin = value_after(part, " Patterson origin height:" + std::string(12, ' '));
    ASSERT_FALSE(std::isnan(origin)) << ht::joined_lines(part);
    EXPECT_GT(origin, 254.0f) << "the origin peak stands above the map's first peak";
    int pair_lines = 0;
    for (const std::string& l : part) pair_lines += l.rfind(" Patterson height for a ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(pair_lines, static_cast<int>(j.pairs.size()));
    for (std::size_t k = 0; k < j.pairs.size(); ++k) {
        const float pair = value_after(part, j.pairs[k]);
        ASSERT_FALSE(std::isnan(pair)) << j.pairs[k] << "\n" << ht::joined_lines(part);
        EXPECT_NEAR((pair - 25.0f) / (origin - 25.0f), static_cast<float>(j.Z2[k]) / j.SUM, 0.06f / (origin - 25.0f))
            << j.pairs[k];
    }
    // the origin shifts of P2_1/c are on the crystal-data file: no line about them
    EXPECT_FALSE(ht::any_holds(part, "NUMBER OF ORIGINS"));
    EXPECT_FALSE(ht::any_holds(part, "No origin shift"));
    EXPECT_TRUE(ht::any_holds(test::read_lines("qmlog"), " ATOMS NAT= ")) << "HOLVA's run-log entry";
    // HOLVA's part of the main listing: no NaN, no field that did not fit
    EXPECT_FALSE(ht::any_holds(part, "nan") || ht::any_holds(part, "NaN")) << ht::joined_lines(part);
    EXPECT_FALSE(ht::any_holds(part, "***")) << ht::joined_lines(part);
}

// HOLVA through the program's entry twice in one process, as the queue of a chain calls it run
// after run: the job of gaal-p21c (Ga and Al, so that the set search runs) up to HOLVA, whose
// entry is then called twice on the same map and peak list. Each run must write the sets of a
// fresh process's run (HOLVA's steps on a run object of their own, the job ending after them: the
// job the heavy-site and set-search tests judge): the entry makes each run's work for that run
// alone.
std::vector<std::string> entry_sets;  // ATOMS after each run through the entry

void holva_entry_twice() {
    const std::string peaks = test::file_bytes("atoms");
    for (int n = 1; n <= 2; ++n) {
        if (n > 1) {
            test::write_file("atoms", peaks);
            write_program_queue(SYSTA.IFILE(unit::kQueue), {"HOLVA"});
        }
        HOLVA();
        WR24();
        entry_sets.push_back(test::file_bytes("atoms"));
    }
    throw RunEnd{kExitNormal};
}

struct EntryCase {
    const char* folder;
    const char* code;
};

class HolvaEntryEndToEnd : public testing::TestWithParam<EntryCase> {};

TEST_P(HolvaEntryEndToEnd, ASecondRunInTheProcessWritesTheSetsOfAFreshOne) {
    const EntryCase& c = GetParam();
    const fs::path data = test::require_shared_data();
    if (data.empty()) return;
    std::string fresh;
    {
        test::TempWorkDir dir;
        const ht::SharedHolvaJob& run = ht::shared_holva_job(data / c.folder, c.code);
        if (run.skipped) return;
        TORMEX_TAKE_SHARED_RUN(run);
        ASSERT_EQ(run.job.status, 0) << run.job.console;
        fresh = test::file_bytes("atoms");
    }
    ASSERT_NE(fresh.find("REMARK  Model PAT  2 FOM="), std::string::npos) << "a search with sets to rank\n" << fresh;
    test::TempWorkDir dir;
    ASSERT_TRUE(test::write_model_files(data / c.folder, c.code).has_value());
    entry_sets.clear();
    reset_process_state();
    Units::instance().reset();
    install_program_tables();
    install_main_program("HOLVA", &holva_entry_twice);
    test::write_file("qmjob", std::string(c.code) + " HOLVA 5\n");
    int status = -1;
    std::string console;
    {
        test::ScriptedConsole answers("Y\n");
        status = run_program(&TORMEX);
        console = answers.output();
    }
    install_main_program("HOLVA", &HOLVA);
    Units::instance().reset();
    ASSERT_EQ(status, 0) << console;
    ASSERT_EQ(entry_sets.size(), 2u) << console;
    EXPECT_TRUE(entry_sets[0] == fresh) << "the first run through the entry\n" << entry_sets[0] << "\n" << fresh;
    EXPECT_TRUE(entry_sets[1] == fresh) << "the second run through the entry\n" << entry_sets[1] << "\n" << fresh;
}

INSTANTIATE_TEST_SUITE_P(SharedRun_holva_gaal_p21c, HolvaEntryEndToEnd, testing::Values(EntryCase{"gaal-p21c", "GAAL"}),
                         [](const testing::TestParamInfo<EntryCase>&) { return std::string("gaal_p21c"); });

// Sums of Z^2 over the cell from the published formulas (Z = 4):
//  gaal-p21c  C34 H24 Al F36 Ga O4: 136 x 36 + 96 + 4 x 169 + 144 x 81 + 4 x 961 + 16 x 64 = 22200
//  ntd51a     C26 H33 N O3 Si:      104 x 36 + 132 + 4 x 49 + 12 x 64 + 4 x 196 = 5624
INSTANTIATE_TEST_SUITE_P(
    SharedStructures, HolvaJobEndToEnd,
    testing::Values(Job{"gaal-p21c", "GAAL",
                        {"   GA                  1.00         31", "   AL                  1.00         13"},
                        {" Patterson height for a GA-GA vector:", " Patterson height for a AL-AL vector:"},
                        {961, 169},
                        22200.0f},
                    Job{"ntd51a-p21c", "NTD51A", {"   SI                  1.00         14"},
                        {" Patterson height for a SI-SI vector:"}, {196}, 5624.0f}),
    [](const testing::TestParamInfo<Job>& info) {
        std::string name = info.param.folder;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
}  // namespace tormex::holva_run_test
