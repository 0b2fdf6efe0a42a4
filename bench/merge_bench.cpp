// Read and merge of the largest SHELX reflection file of the shared data (gaal-p21c, 42975
// reflections in P2_1/c), in reflections per second, beside cctbx's read and merge of the same file
// (bench/cctbx_merge_timing.py, a process of its own set up once), timed in alternating rounds on
// the wall clock.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_compare.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "reflections/peak_heights.hpp"
#include "reflections/reflection_merge.hpp"
#include "reflections/reflection_reader.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/console.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

const char* const kFolder = "gaal-p21c";
const char* const kHkl = "p21c.hkl";
const char* const kCif = "p21c.cif";
// Not read from the file: BM_ReadAndMerge multiplies by it to get its rate, so another reflection
// file needs a new count here and in the comparison's label in main.
constexpr int kRecords = 42975;

// TORMEX_SOURCE_DIR has to be an absolute path, since the link to the reflection file and the
// peer's arguments are used after set_up_directory has changed the current folder.
fs::path data_dir() { return fs::path(TORMEX_SOURCE_DIR) / ".." / "shared" / "data"; }

// One element of the cell contents: symbol, atomic number, atoms per cell and the
// four-Gaussian scattering-factor coefficients a1 b1 .. a4 b4 c.
struct Element {
    const char* symbol;
    int z;
    float count;
    float c[9];
};

// The position in this table is the element's index in CELALL and CELATY, and its length must
// agree with NTYPE, 6. Counts are per cell: 136 C over the 4 general positions is 34 in the
// asymmetric unit.
const Element kCell[] = {
    {"C", 6, 136, {2.31f, 20.8439f, 1.02f, 10.2075f, 1.5886f, 0.5687f, 0.865f, 51.6512f, 0.2156f}},
    {"H", 1, 96, {0.493002f, 10.5109f, 0.322912f, 26.1257f, 0.140191f, 3.14236f, 0.04081f, 57.7997f, 0.003038f}},
    {"O", 8, 16, {3.0485f, 13.2771f, 2.2868f, 5.7011f, 1.5463f, 0.3239f, 0.867f, 32.9089f, 0.2508f}},
    {"F", 9, 144, {3.5392f, 10.2825f, 2.6412f, 4.2944f, 1.517f, 0.2615f, 1.0243f, 26.1476f, 0.2776f}},
    {"Al", 13, 4, {6.4202f, 3.0387f, 1.9002f, 0.7426f, 1.5936f, 31.5472f, 1.9646f, 85.0886f, 1.1151f}},
    {"Ga", 31, 4, {15.2354f, 3.0669f, 6.7006f, 0.2412f, 4.3591f, 10.7805f, 2.9623f, 61.4135f, 1.7189f}},
};

// P2_1/c with its cell, metric and the cell contents.
void crystal_data() {
    CRYSA = CrysaRecord{};
    CRYSA.NSYMM = 2;
    const int rot2[9] = {-1, 0, 0, 0, 1, 0, 0, 0, -1};
    for (int i = 1; i <= 3; ++i) CRYSA.IRSYMM(i, i, 1) = 1;
    // rot2 is stored row by row from 0 while IRSYMM counts from 1, so element (2,2) comes from
    // rot2[4], which is 1.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) CRYSA.IRSYMM(i, j, 2) = rot2[(i - 1) * 3 + (j - 1)];
    // With rot2 this gives the second operator, -x, 1/2+y, 1/2-z. The inversion is not stored as
    // an operator; with it the 2 operators make the 4 positions of NSYMC and IMULT.
    CRYSA.TSYMM(2, 2) = 0.5f;
    CRYSA.TSYMM(3, 2) = 0.5f;
    CRYSA.ICENT = 2;
    CRYSA.ILATT = 1;
    CRYSA.NLATT = 1;
    CRYSA.ALATT = 1.0f;
    CRYSA.ASYMM = 2.0f;
    CRYSA.NSYMC = 4;
    CRYSA.ASYMC = 4.0f;
    CRYSA.IMULT = 4;
    CRYSA.AMULT = 4.0f;
    CRYSA.ASYMCL = 2.0f;
    CRYSA.ISYST = 2;
    CRYSA.IUNIQ = 2;
    // atan(1)/45 is pi/180, so 94.13 degrees becomes about 1.6429 radians. The arithmetic stays in
    // double and is narrowed to float when stored; the volume comes to about 4493.
    const double a = 10.5086, b = 20.9035, c = 20.5072, beta = 94.13 * std::atan(1.0) / 45.0;
    const float cell[6] = {10.5086f, 20.9035f, 20.5072f, 90.0f, 94.13f, 90.0f};
    for (int i = 1; i <= 6; ++i) CRYSA.CELL(i) = cell[i - 1];
    CRYSA.VOLUM = static_cast<float>(a * b * c * std::sin(beta));
    const double sb = std::sin(beta), cb = std::cos(beta);
    // Reciprocal metric of a monoclinic cell. With alpha and gamma at 90 degrees the one
    // off-diagonal term is (1,3), and it is positive here because the cosine of 94.13 degrees is
    // negative.
    CRYSA.SSMAT(1, 1) = static_cast<float>(1.0 / (a * a * sb * sb));
    CRYSA.SSMAT(2, 2) = static_cast<float>(1.0 / (b * b));
    CRYSA.SSMAT(3, 3) = static_cast<float>(1.0 / (c * c * sb * sb));
    CRYSA.SSMAT(1, 3) = static_cast<float>(-cb / (a * c * sb * sb));
    CRYSA.SSMAT(3, 1) = CRYSA.SSMAT(1, 3);
    CRYSA.NTYPE = 6;
    std::vector<std::string> crysda = {"CRYSDA    XTAL   Crystal data file  RUN=   1"};
    int j = 0;
    for (const Element& e : kCell) {
        ++j;
        CRYSA.CELALL(j) = e.count;
        CRYSB.CELATY(j) = e.symbol;
        const std::string sym = FStr<2>(e.symbol).str();
        crysda.push_back("ELEM      " + sym + "  " + edit_I(e.z, 6) + edit_F(12.0f, 10, 5));
        std::string sfac = "SFAC  " + sym + "  ";
        // Six of the nine coefficients, a1 to b3, fit on this line, which ends in an equals sign;
        // a4, b4 and c follow on the next one after ten blanks.
        for (int k = 0; k < 6; ++k) sfac += edit_F(e.c[k], 10, 5);
        crysda.push_back(sfac + " =");
        crysda.push_back(std::string(10, ' ') + edit_F(e.c[6], 10, 5) + edit_F(e.c[7], 10, 5) + edit_F(e.c[8], 10, 5) +
                         edit_F(0.0f, 7, 3) + edit_F(0.0f, 7, 3) + edit_F(1.0f, 11, 3) + edit_F(0.77f, 5, 2));
    }
    crysda.push_back("END       ");
    crysda.push_back("END");
    // A relative name: the working folder must already be current. The stream closes on return, so
    // the text is on disk before a merge runs.
    std::ofstream f("crysda");
    for (const std::string& l : crysda) f << l << "\n";
}

// A fresh process as far as the merge is concerned.
void fresh_merge_state() {
    // MERBIN works on global records, so without this reset a repeated merge would start from what
    // the previous one left. XDATX is not replaced whole: fields not named below keep their
    // values.
    meread_state = MereadState{};
    wilsim_state = WilsimState{};
    wilsin_state = WilsinState{};
    WILS = WilsRecord{};
    wrpeak_state = WrpeakState{};
    XDATX.SCALE = 1.0f;
    XDATX.BOV = 2.0f;
    XDATX.BP = 2.0f;
    XDATX.BR = 2.0f;
    XDATX.KEYT = 1;
    XDATX.STLMAX = 0.0f;
    for (int i = 1; i <= 3; ++i) XDATX.HKLMAX(i) = 0.0f;
    SYSTA.kstat(StatusWord::KEYWIL) = 0;
    int32_t kinq = 0;
    FILINQ(SYSTA.IFILE(unit::kCrystalData), "CRYSDA", Form::Formatted, Access::Input, kinq);
}

// Returns false before touching anything when the reflection file is absent. Otherwise the folder
// is entered first, because the files that follow are created by relative name.
bool set_up_directory() {
    const fs::path hkl = data_dir() / kFolder / kHkl;
    if (!fs::exists(hkl)) return false;
    const fs::path dir = fs::temp_directory_path() / ("tormex-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    // create_symlink throws if the name exists, as it could in a folder left behind by an earlier
    // process with the same id.
    fs::remove("xtal.hkl");
    fs::create_symlink(hkl, "xtal.hkl");
    std::ofstream("crysin") << "CRYSIN XTAL\nHKLF    4\nEND\n";
    SYSTB.CCODE = "XTAL";
    SYSTB.PROGNM = "QMMAIN";
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    crystal_data();
    return true;
}

int32_t merged_count = 0;

void BM_ReadAndMerge(benchmark::State& state) {
    for (auto _ : state) {
        // The reset lies inside the timed loop here, whereas the comparison in main resets before
        // its clock starts.
        fresh_merge_state();
        MERBIN();
        merged_count = XDATX.NREFL;
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["merged"] = static_cast<double>(merged_count);
}
BENCHMARK(BM_ReadAndMerge)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (!set_up_directory()) {
        std::printf("the shared data folder is absent: nothing to measure\n");
        return 0;
    }
    // The merge's screen lines are not part of the measurement's output.
    std::istringstream no_input;
    // A stream without a buffer discards what is written to it, while the results still appear
    // because they go through printf.
    std::ostream no_output(nullptr);
    Console::instance().set_streams(&no_input, &no_output);
    WR24();
    benchmark::RunSpecifiedBenchmarks();

    bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/cctbx_merge_timing.py",
                           {(data_dir() / kFolder / kCif).string(), (data_dir() / kFolder / kHkl).string()});
    int status = 0;
    if (!peer.ok()) {
        std::printf("cctbx not measured (python3-cctbx missing?)\n");
        status = 1;
    } else {
        // An untimed merge, so that the label below has the unique count even if a benchmark
        // filter skipped BM_ReadAndMerge.
        fresh_merge_state();
        MERBIN();
        merged_count = XDATX.NREFL;
        const bench::Comparison c = bench::interleave(
            "read and merge gaal-p21c",
            "MERBIN: read p21c.hkl (42975 records), merge to " + std::to_string(merged_count) + " unique",
            "cctbx " + peer.ready() + ": same file, absences removed, merged", 11,
            [] {
                fresh_merge_state();
                return bench::wall_seconds([] { MERBIN(); });
            },
            [&peer] { return peer.run(); });
        // Both stay 0 if the peer's last line does not begin with two integers.
        int records = 0, merged = 0;
        std::sscanf(peer.last().c_str(), "%d %d", &records, &merged);
        bench::print(c);
        std::printf("  (cctbx: %d records, %d unique)\n", records, merged);
    }
    // The console must let go of the two local streams before main returns and destroys them.
    Console::instance().reset_streams();
    const fs::path work = fs::current_path();
    // Step out of the working folder before deleting it. remove_all removes the link, not the
    // shared file it points to, and with an error code a failed deletion does not throw.
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(work, ec);
    benchmark::Shutdown();
    return status;
}
