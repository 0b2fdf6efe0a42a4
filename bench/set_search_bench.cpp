// One pass of the heavy-atom set search (CROS2S: the peak typing, the candidate list and the set
// construction over the consistency check) on the candidate table of p31c, beside the same pass
// done by brute force: every combination of the pass's size of the same candidate list checked
// whole (the consistency check from the first level, with every candidate open), the consistent
// ones ranked into a table of the same capacity in the same way. The two tables are compared set by
// set before timing.
//
// The candidate table is the one the program makes: the published model's reflections through the
// Patterson job from the job record (sharpened coefficients, the map and its peak list), HOLVA's
// preparation, the symmetry map and its peaks, and the search driver's set-up (the lock-in onto
// special positions, the limit heights, the cross table, the size states and the first pass's
// composition). All of it runs in this process, and the timing runs inside that run of HOLVA, so
// that the pass writes its listing lines as in a run.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/program_frame.hpp"
#include "patterson/candidate_listing.hpp"
#include "patterson/consistency_check.hpp"
#include "patterson/cross_table.hpp"
#include "patterson/cross_table_build.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/limit_values.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/pass_inputs.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/peak_typing.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/search_peaks.hpp"
#include "patterson/set_construction.hpp"
#include "patterson/set_search.hpp"
#include "patterson/size_control.hpp"
#include "patterson/symmetry_map_driver.hpp"
#include "runtime/console.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/program_entry_unit.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

constexpr const char* kFolder = "p31c";
constexpr const char* kCode = "P31C";

// The symmetry-map peaks (room for 250, as HOLVA keeps them) and the kept sets (105 rows, at most 30;
// none before the first pass of a structure that is not in P1).
struct Holva {
    FArray<float, 5, kCandidatePeaks> XP;
    int32_t NOP = 0;
    FArray<float, 105, 30> XZ;
    int32_t NSTSXZ = 0;
};
Holva g_holva;
// What the run's set search carries from pass to pass.
SetSearchRun g_search;
// The run whose records the pass reads (its heavy-atom table, scale and limits), made by the
// preparation.
std::unique_ptr<HolvaWork> g_work;

// The pass as the search driver hands it to CROS2S, and what the two sides leave.
struct Pass {
    // the search peaks, expanded into the cross table's entries, with their marks; the size states
    // (those before the pass copied in for each repetition), the candidate sets and their number
    SearchPassTables tables;
    int32_t NPKS2 = 0;
    int32_t MAHEAV = 0;
    FArray<int32_t, MXHEAV> NCOSTA;  // size states before the pass
    CandidateListing listing;
};
Pass g_pass;

struct BruteForce {
    FArray<float, kCandidateRows, MXSTSP> PISET;
    FArray<int32_t, MXSTSP> INP2S;
    FArray<float, kCandidateRows> QPSET;
    int32_t NSTS = 0;
    int64_t checks = 0;
    std::vector<int32_t> list;
};
BruteForce g_brute;

// The search driver's preparation and the composition of its first pass; false (with the reason
// on the console) when the run has no pass to time.
bool prepare_first_pass() {
    Pass& P = g_pass;
    Holva& T = g_holva;
    g_work = std::make_unique<HolvaWork>();
    HolvaWork* work = g_work.get();
    PatdatRecord& PATDAT = work->PATDAT;
    ElemaRecord& ELEMA = work->ELEMA;
    if (holva_preparation(*work)) {
        std::printf("%s: the direct sets are the result, there is no set search\n", kFolder);
        return false;
    }
    T.XP.fill(0.0f);
    const HolvaSettings& settings = work->settings;
    const StoredMap& map = work->stored_map;
    const StoredMapReadout symmetry_readout{map.layout, map.values(), settings.KLAUE, kSymmetryMapReadout};
    SYMMPK(T.XP, T.NOP, work->symmetry_map,
           SymmetryMapInputs{work->crystal, settings.P1METH, symmetry_readout, work->ORIGNS, work->PATPKS, PATDAT},
           work->stored_map);
    if (T.NOP == 0) {
        std::printf("%s: no symmetry-map peaks\n", kFolder);
        return false;
    }
    int32_t NP2 = std::min(T.NOP, MXPKS);
    const bool p1 = settings.P1METH;
    OCCUPA(work->crystal, p1, T.XP, P.tables.XP2, NP2);
    int32_t NP3 = 0;
    float& FRACIN = g_search.size_control.FRACIN;
    PATHLI(g_search.limits, FRACIN, LimitInputs{p1, work->ELEMB, ELEMA, P.tables.XP2, NP2}, NP3, PATDAT);
    WR24();
    NP2 = NP3;
    const StoredMapReadout search_readout{map.layout, map.values(), settings.KLAUE, settings.search_readout};
    const ImageMinimumInputs minima{work->crystal, search_readout, work->ORIGNS, PATDAT.PATAD};
    const float PLIM0 = PATDAT.PLIMC(ELEMA.LTHEAV, ELEMA.LTHEAV);
    P.MAHEAV = CROS2P(P.tables.XP2, NP2, PLIM0, P.tables.MULORD, g_search.cross.CROS2, PassInputs{work->crystal, p1, PATDAT, ELEMA},
                      minima);
    P.NPKS2 = g_search.cross.CROS2.NPCT;
    const bool spgp1 = work->crystal.ICENT * work->crystal.NSYMM == 1;
    for (int32_t n = 1; n <= MXHEAV; ++n) {
        P.NCOSTA(n) = n > P.MAHEAV || n < 2 ? kSizeClosed : kSizeOpen;
        if (spgp1 && n <= 2) P.NCOSTA(n) = kSizeSearched;
    }
    const bool READY =
        EVALUX(g_search.size_control, T.XZ, T.NSTSXZ, 0, P.NCOSTA, ELEMA,
               SizeControlInputs{work->crystal, p1, PATDAT, fraction_limit_of(g_search.cross.CROS2, PATDAT, ELEMA)});
    PATHLI(g_search.limits, FRACIN, LimitInputs{p1, work->ELEMB, ELEMA, P.tables.XP2, NP2}, NP3, PATDAT);
    WR24();
    if (READY) {
        std::printf("%s: the size control ends the search before its first pass\n", kFolder);
        return false;
    }
    return true;
}

// One pass of ours: CROS2S on the pass's size states as the driver left them.
void our_pass() {
    Pass& P = g_pass;
    P.tables.NCOSTA = P.NCOSTA;
    P.tables.NSETS = 0;
    const PatdatRecord& PATDAT = g_work->PATDAT;
    const ElemaRecord& ELEMA = g_work->ELEMA;
    P.listing = CROS2S(P.tables, g_holva.XZ, g_holva.NSTSXZ, g_search.listing, g_search.cross,
                       PassInputs{g_work->crystal, g_work->settings.P1METH, PATDAT, ELEMA});
}

// The brute force: the same typing of the peaks and the same candidate list (the heavy types in
// turn, each by entry), then every combination of NCONS places in lexicographic order, each checked
// whole: every candidate open, the members at their places, the break level at 1. The consistent
// sets are ranked as the set construction ranks them (the key: set value plus one unit of
// 30254 - PLIM per atom, up to the heavy-atom content).
void brute_force_pass() {
    Pass& P = g_pass;
    BruteForce& B = g_brute;
    ConcomRecord& C = g_search.cross.CONCOM;
    const ElemaRecord& ELEMA = g_work->ELEMA;
    const ElemaRecord& E = ELEMA;
    const PatdatRecord& PATDAT = g_work->PATDAT;
    FArray<int32_t, MXPKS> ICANP1;
    SetCheckWork& checks = g_search.listing.sets.checks;
    const PassInputs in{g_work->crystal, g_work->settings.P1METH, PATDAT, ELEMA};
    SELCPK(P.tables.XP2, P.NPKS2, ICANP1, checks.typing, g_search.cross.CROS2, in);
    B.list.clear();
    for (int32_t L = 1; L <= E.LTHV; ++L)
        for (int32_t n = 1; n <= P.NPKS2; ++n)
            if (ICANP1(n) == L) B.list.push_back(n);
    const int32_t NET = static_cast<int32_t>(B.list.size());
    const int32_t NEP = E.NCONS;
    C.NET = NET;
    C.NEP = NEP;
    C.MINBRK = 1;
    C.ICD = 1 + P.NPKS2;
    B.NSTS = 0;
    B.checks = 0;
    B.QPSET(kCandidateFlagRow) = E.NCONS1 == E.NCONS ? kFlagSeedSizePass : kFlagOtherPass;
    B.QPSET(kCandidateSeedRow) = 0.0f;
    const float weight = kSetKeyTop - PATDAT.PLIM;
    if (NET < NEP) return;
    std::vector<int32_t> place(static_cast<std::size_t>(NEP));
    for (int32_t k = 0; k < NEP; ++k) place[static_cast<std::size_t>(k)] = k + 1;
    for (;;) {
        for (int32_t n = 1; n <= NET; ++n) C.NSET(n) = B.list[static_cast<std::size_t>(n - 1)];
        for (int32_t k = 1; k <= NEP; ++k) {
            C.IEL(k) = place[static_cast<std::size_t>(k - 1)];
            C.NPSET(k) = C.NSET(C.IEL(k));
        }
        C.IBRK = 1;
        float PSETVL = 0.0f, ATMSVL = 0.0f;
        bool COOK = false;
        ++B.checks;
        CHCKCO(CheckedPeaks{P.tables.XP2, P.NPKS2, P.tables.MULORD, ICANP1}, PSETVL, ATMSVL, COOK, checks, g_search.cross,
               in);
        if (COOK) {
            for (int32_t k = 1; k <= NEP; ++k) B.QPSET(k) = static_cast<float>(C.NPSET(k));
            if (NEP < kMaxSetSize) B.QPSET(NEP + 1) = 0.0f;
            B.QPSET(kCandidateAtomsRow) = ATMSVL;
            B.QPSET(kCandidateKeyRow) = PSETVL + weight * std::min(E.HEAVYN, ATMSVL);
            EL2AR2(B.QPSET, kCandidateRows, kCandidateKeyRow, B.PISET.flat(), MXSTSP, B.NSTS, B.INP2S);
        }
        int32_t i = NEP - 1;
        while (i >= 0 && place[static_cast<std::size_t>(i)] == NET - NEP + i + 1) --i;
        if (i < 0) break;
        ++place[static_cast<std::size_t>(i)];
        for (int32_t j = i + 1; j < NEP; ++j) place[static_cast<std::size_t>(j)] = place[static_cast<std::size_t>(j - 1)] + 1;
    }
    for (int32_t n = 1; n <= NET; ++n) C.NSET(n) = B.list[static_cast<std::size_t>(n - 1)];
    if (B.NSTS > 1) SORTIN(B.INP2S, MXSTSP, B.NSTS, B.PISET.flat(), kCandidateRows, MXSTSP);
}

// The two tables set by set: members, end mark, atom count, key, seed levels and flag. Prints what
// differs; false when anything does.
bool same_sets() {
    const Pass& P = g_pass;
    const BruteForce& B = g_brute;
    const int32_t NEP = g_work->ELEMA.NCONS;
    bool same = P.tables.NSETS == B.NSTS;
    if (!same) std::printf("  %d sets by the pass, %d by the brute force\n", P.tables.NSETS, B.NSTS);
    int shown = 0;
    for (int32_t r = 1; r <= std::min(P.tables.NSETS, B.NSTS); ++r) {
        std::vector<int32_t> rows;
        for (int32_t k = 1; k <= std::min(NEP + 1, kMaxSetSize); ++k) rows.push_back(k);
        for (int32_t k : {kCandidateAtomsRow, kCandidateKeyRow, kCandidateSeedRow, kCandidateFlagRow}) rows.push_back(k);
        for (int32_t k : rows)
            if (P.tables.PISET(k, r) != B.PISET(k, r)) {
                same = false;
                if (++shown <= 5)
                    std::printf("  set %d, row %d: pass %g, brute force %g\n", r, k, static_cast<double>(P.tables.PISET(k, r)),
                                static_cast<double>(B.PISET(k, r)));
            }
    }
    return same;
}

bool g_prepared = false;

void BM_SetSearchPass(benchmark::State& state) {
    if (!g_prepared) {
        state.SkipWithError("no pass to time");
        return;
    }
    for (auto _ : state) {
        our_pass();
        state.PauseTiming();
        WR24();
        state.ResumeTiming();
    }
    state.counters["checks"] = static_cast<double>(g_pass.listing.work.checks);
    state.counters["sets"] = g_pass.tables.NSETS;
}

void BM_SetSearchBruteForce(benchmark::State& state) {
    if (!g_prepared) {
        state.SkipWithError("no pass to time");
        return;
    }
    for (auto _ : state) brute_force_pass();
    state.counters["checks"] = static_cast<double>(g_brute.checks);
    state.counters["sets"] = g_brute.NSTS;
}

int g_status = 1;

// Stands in for HOLVA in the job: its start and preparation, the symmetry map, the driver's set-up,
// then the benchmarks and the comparison.
void holva_then_bench() {
    KEPROG("HOLVA");
    g_prepared = prepare_first_pass();
    if (!g_prepared) throw RunEnd{kExitNormal};
    our_pass();
    WR24();
    brute_force_pass();
    const CandidateListing& L = g_pass.listing;
    const ElemaRecord& ELEMA = g_work->ELEMA;
    std::printf("%s first pass: %d atoms (%d of the heaviest group, %d heavy types), %d candidates of %d entries, "
                "seed mode %d; pass: %lld checks, %d sets%s; brute force: %lld combinations checked, %d sets%s\n",
                kFolder, ELEMA.NCONS, ELEMA.NCONS1, ELEMA.LTHV, L.candidates, g_pass.NPKS2, L.seed_mode,
                static_cast<long long>(L.work.checks), g_pass.tables.NSETS, L.work.cut ? " (cut by the check budget)" : "",
                static_cast<long long>(g_brute.checks), g_brute.NSTS,
                g_search.listing.sets.checks.typing.work.cut ? " (the typing budget ran out)" : "");
    bool comparable =
        L.seed_mode == 0 && !L.work.cut && !L.work.typing_cut && !g_search.listing.sets.checks.typing.work.cut;
    if (!comparable) std::printf("  the pass is not one enumeration of the whole candidate list: no comparison\n");
    std::vector<int32_t> list;
    for (int32_t n = 1; n <= g_search.cross.CONCOM.NET; ++n) list.push_back(g_search.cross.CONCOM.NSET(n));
    if (list != g_brute.list) {
        std::printf("  the candidate lists differ\n");
        comparable = false;
    }
    const bool same = comparable && same_sets();
    std::printf("  the same sets, keys and order: %s\n", same ? "yes" : "no");
    benchmark::RunSpecifiedBenchmarks();
    if (same) {
        const std::string work = std::to_string(L.candidates) + " candidates, sets of " + std::to_string(ELEMA.NCONS);
        const bench::Comparison c = bench::interleave(
            std::string("set search pass ") + kFolder,
            "CROS2S: typing, candidate list, enumeration under the break level and the exclusions (" + work + ", " +
                std::to_string(L.work.checks) + " checks, " + std::to_string(g_pass.tables.NSETS) + " sets)",
            "brute force: every combination checked whole (" + std::to_string(g_brute.checks) + " checks), same sets",
            11,
            [] {
                const double t = bench::wall_seconds([] { our_pass(); });
                WR24();
                return t;
            },
            [] { return bench::wall_seconds([] { brute_force_pass(); }); });
        bench::print(c);
        // the ratio is far below the line's three decimals
        std::printf("  ratio %.3g: %.3g of the brute force's checks\n", c.ratio(),
                    static_cast<double>(L.work.checks) / static_cast<double>(g_brute.checks));
    }
    g_status = same ? 0 : 1;
    throw RunEnd{kExitNormal};
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("set search pass p31c", BM_SetSearchPass)->Unit(benchmark::kMillisecond)->MinTime(1.0);
    benchmark::RegisterBenchmark("set search pass p31c, brute force", BM_SetSearchBruteForce)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    const fs::path data = fs::path(TORMEX_SOURCE_DIR).parent_path() / "shared" / "data" / kFolder;
    if (!fs::exists(data)) {
        std::printf("no shared data at %s\n", data.c_str());
        return 1;
    }
    const fs::path work = fs::temp_directory_path() / ("tormex-set-search-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    const std::string src = TORMEX_SOURCE_DIR;
    if (std::system(("/usr/bin/python3 '" + src + "/tests/calculation/structure_model_files.py' '" + data.string() +
                     "' . " + kCode + " >/dev/null")
                        .c_str()) != 0) {
        std::printf("the files of %s could not be made (python3 with gemmi)\n", kFolder);
        return 1;
    }
    install_program_tables();
    reset_process_state();
    Units::instance().reset();
    MainProgramEntry* holva = find_main_program("HOLVA");
    if (holva == nullptr) return 1;
    holva->run = &holva_then_bench;
    std::ofstream("qmjob") << kCode << " HOLVA 5\n";
    std::istringstream answers("Y\n");
    std::ostringstream console;
    Console::instance().set_streams(&answers, &console);
    const int status = run_program(&TORMEX);
    Console::instance().reset_streams();
    if (status != kExitNormal || !g_prepared) {
        std::printf("the run ended with status %d (work folder %s):\n%s\n", status, work.c_str(), console.str().c_str());
        benchmark::Shutdown();
        return 1;
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(work, ec);
    benchmark::Shutdown();
    return g_status;
}
