// The symmetry map of the heavy-atom program (compute_symmetry_map: the weighted symmetry minimum
// function over every grid point of the block) on a synthetic stored Patterson map, beside a numpy
// peer (bench/symmetry_map_peer.py, a process of its own set up once) that evaluates the same
// function on the same grid: the same Harker operations and weights, the same three-point read-out
// of the same stored values, the minimum over the operations. Both maps are compared element by
// element before timing.
//
// The crystal data come from the crystal-data program run in-process on a crystal input: the cell
// and group of gaal-p21c, and two more groups in cells of a similar volume (Pbca, eight operators;
// C2/c, centred, whose twofold axes lower the weights of coinciding images). The run's set-up
// (Patterson symmetry code, read-out mode, origin shifts) is the program's own. The Patterson map
// is that of a few point atoms, Gaussian peaks on a ripple, stored as the loader stores a map, on
// the grid the map program chooses for the cell without a GRID card.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_tables.hpp"
#include "bench_compare.hpp"
#include "crystal_data/crystal_data_program.hpp"
#include "fourier/map_setup.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/harker_table.hpp"
#include "patterson/holva.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_cell.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "runtime/console.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace fs = std::filesystem;
using namespace tormex;

namespace {

// The scale and limits of the run the map is computed for.
PatdatRecord PATDAT;

struct PointAtom {
    float x, y, z, Z;
};

// One structure of the comparison: its crystal input and the planted atoms.
struct Case {
    const char* name;
    const char* spgr;
    const char* cell;
    const char* formula;
    const char* z;
    std::vector<PointAtom> atoms;
};

// The zero level of the stored map and the peak level given to points no operation reaches.
constexpr float kPatad = 25.0f;
constexpr float kPlim = 60.0f;

// Runs the crystal-data program on the crystal input and the heavy-atom program's set-up of the
// run on its crystal data: the Patterson symmetry code, the read-out mode and the origin shifts.
// The permitted origin shifts of the case, as GETOVC gives them to a run.
OrignsRecord g_origins;
HolvaCrystal g_crystal;  // the crystal data of the case, as the entry hands them to the stages
// The symmetry-map work of the case (the block's layout and the Harker table), as a run makes it.
SymmetryMapWork g_symmetry_map;
// The stored Patterson map of the case, as a run owns its own.
StoredMap g_map;

void crystal_data(const Case& c) {
    std::ofstream("crysin") << "CRYSIN SYMB1\nCELL " << c.cell << "\nCELLSD 0 0 0 0 0 0\nSPGR " << c.spgr
                            << "\nFORMUL " << c.formula << "\nZ " << c.z << "\nWAVE MO\nEND\n";
    SYSTB.CCODE = "SYMB1";
    SYSTB.CCODER = " SYMB1";
    SYSTA.kstat(StatusWord::IRUN) = 1;
    QMJOBX.LITJ(1) = "SYMB1";
    SYSTC.set(RunSwitch::FULAUT, true);
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    CRYSDA();
    HolvaSettings settings = read_holva_settings();
    start_from_crystal_data(settings, g_crystal);
    GETOVC(g_crystal, g_origins, settings.units.crystal_data);
}

// The Patterson grid of the map program for this cell without a GRID card, for data to better than
// about 1.25 A (so that the index limits do not widen the spacing): a spacing of 0.25 A, widened to
// 0.3 (V / 4000)^(1/3) A in a cell above 4000 A^3, each count raised to a product of 2, 3 and 5 (z
// to an even one).
FArray<int32_t, 3> patterson_grid() {
    float factor = 0.25f;
    if (CRYSA.VOLUM > 4000.0f) factor = std::max(factor, 0.3f * std::cbrt(CRYSA.VOLUM / 4000.0f));
    const int32_t multiple[3] = {1, 1, 2};
    FArray<int32_t, 3> N;
    for (int i = 1; i <= 3; ++i)
        N(i) = raise_grid_count(static_cast<int32_t>(CRYSA.CELL(i) / factor + 0.5f), multiple[i - 1]);
    return N;
}

float reduced(float v) { return v - std::nearbyint(v); }

// The Patterson map of the point atoms (Gaussian peaks of 0.5 A, height Z1 Z2 / 9.6 per pair of
// positions in the cell, so that a single gallium pair stands 100 above the zero level kPatad, no
// origin peak) with a ripple of up to 4 either way at every grid point, as a real map has, so that
// no region is flat and every read-out counts; stored over the box of the run's Patterson symmetry
// code as the loader stores a map.
void store_patterson(const std::vector<PointAtom>& atoms, const FArray<int32_t, 3>& N) {
    std::vector<std::array<float, 3>> pos;
    std::vector<float> z;
    for (const PointAtom& a : atoms) {
        const float x[3] = {a.x, a.y, a.z};
        for (int s = 1; s <= CRYSA.NSYMM; ++s)
            for (int e = 1; e >= (CRYSA.ICENT == 2 ? -1 : 1); e -= 2)
                for (int l = 1; l <= CRYSA.NLATT; ++l) {
                    std::array<float, 3> p;
                    for (int i = 1; i <= 3; ++i) {
                        float v = CRYSA.TSYMM(i, s);
                        for (int j = 1; j <= 3; ++j) v += static_cast<float>(CRYSA.IRSYMM(i, j, s)) * x[j - 1];
                        p[i - 1] = static_cast<float>(e) * v + CRYSA.TLATT(i, l);
                    }
                    pos.push_back(p);
                    z.push_back(a.Z);
                }
    }
    // The pair vectors and their weights once; each grid point sums the near ones.
    std::vector<std::array<float, 3>> vec;
    std::vector<double> height;
    for (std::size_t p = 0; p < pos.size(); ++p)
        for (std::size_t q = 0; q < pos.size(); ++q)
            if (p != q) {
                vec.push_back({pos[p][0] - pos[q][0], pos[p][1] - pos[q][1], pos[p][2] - pos[q][2]});
                height.push_back(z[p] * z[q] / 9.6);
            }
    g_map.layout = stored_map_layout(N(1), N(2), N(3), SYSTA.key(KeyWord::KLAUE));
    FSpan<int16_t> ITAB = g_map.table.flat();
    const double sigma2 = 2.0 * 0.5 * 0.5;
    uint32_t ripple = 12345u;
    for (int iz = g_map.layout.IS(3); iz <= g_map.layout.LXYZ(3); ++iz)
        for (int iy = g_map.layout.IS(2); iy <= g_map.layout.LXYZ(2); ++iy)
            for (int ix = g_map.layout.IS(1); ix <= g_map.layout.LXYZ(1); ++ix) {
                const float u[3] = {static_cast<float>(ix) / N(1), static_cast<float>(iy) / N(2),
                                    static_cast<float>(iz) / N(3)};
                ripple = ripple * 1664525u + 1013904223u;
                double v = kPatad + 8.0 * (static_cast<double>(ripple >> 8) / 16777216.0 - 0.5);
                for (std::size_t k = 0; k < vec.size(); ++k) {
                    double w[3];
                    for (int i = 0; i < 3; ++i) w[i] = reduced(u[i] - vec[k][i]);
                    // squared length through the metric (cell axes not orthogonal)
                    double d2 = 0.0;
                    for (int i = 1; i <= 3; ++i)
                        for (int j = 1; j <= 3; ++j) d2 += w[i - 1] * CRYSA.RRMAT(i, j) * w[j - 1];
                    if (d2 < 9.0) v += height[k] * std::exp(-d2 / sigma2);
                }
                ITAB(stored_map_address(g_map.layout, ix, iy, iz)) =
                    static_cast<int16_t>(std::min(30254L, std::lround(99.0 * v)));
            }
}

// Everything the peer needs to evaluate the same function: the layouts, the Harker table, the
// operators and centring, the metric, the codes of the run; the stored map as raw 16-bit values.
void write_peer_input(const char* setup, const char* map) {
    std::ofstream o(setup);
    o.precision(9);
    const auto row = [&o](const char* key, auto first, auto last, auto get) {
        o << key;
        for (auto i = first; i <= last; ++i) o << " " << get(i);
        o << "\n";
    };
    const DekdatRecord& D = g_map.layout;
    const SymdekRecord& S = g_symmetry_map.SYMDEK;
    const SelfwtRecord& T = g_symmetry_map.SELFWT;
    o << "KLAUE " << SYSTA.key(KeyWord::KLAUE) << "\n";
    o << "ITPL " << SYSTA.key(KeyWord::ITPL) << "\n";
    o << "PATAD " << PATDAT.PATAD << "\nPLIM " << PATDAT.PLIM << "\n";
    row("NXYZ", 1, 3, [&](int i) { return D.NXYZ(i); });
    row("IS", 1, 3, [&](int i) { return D.IS(i); });
    row("LXYZ", 1, 3, [&](int i) { return D.LXYZ(i); });
    o << "NUMXYZ " << D.NUMXYZ << "\n";
    row("NXYZS", 1, 3, [&](int i) { return S.NXYZS(i); });
    row("ISS", 1, 3, [&](int i) { return S.ISS(i); });
    row("LXYZS", 1, 3, [&](int i) { return S.LXYZS(i); });
    o << "NSYMM " << CRYSA.NSYMM << "\n";
    for (int s = 1; s <= CRYSA.NSYMM; ++s) {
        row("OP", 1, 9, [&](int n) { return CRYSA.IRSYMM((n - 1) / 3 + 1, (n - 1) % 3 + 1, s); });
        row("OPT", 1, 3, [&](int i) { return CRYSA.TSYMM(i, s); });
    }
    o << "NLATT " << CRYSA.NLATT << "\n";
    for (int l = 1; l <= CRYSA.NLATT; ++l) row("TLATT", 1, 3, [&](int i) { return CRYSA.TLATT(i, l); });
    row("RCELL", 1, 3, [&](int i) { return CRYSA.RCELL(i); });
    row("RRMAT", 1, 9, [&](int n) { return CRYSA.RRMAT((n - 1) / 3 + 1, (n - 1) % 3 + 1); });
    o << "NSSY " << T.NSSY << "\n";
    for (int k = 2; k <= T.NSSY; ++k) {
        row("HARKER", 1, 9, [&](int n) { return T.IRSY1((n - 1) / 3 + 1, (n - 1) % 3 + 1, k); });
        row("HARKERT", 1, 3, [&](int i) { return T.TSY1(i, k); });
        o << "SWGT " << T.SWGT(k) << "\n";
        row("NSDH", 1, kMaxHarkerPairs, [&](int m) { return T.NSDH(m, k); });
    }
    const FSpan<int16_t> ITAB = g_map.table.flat();
    std::ofstream(map, std::ios::binary)
        .write(reinterpret_cast<const char*>(&ITAB(1)), static_cast<std::streamsize>(D.NUMXYZ) * 2);
}

// The symmetry map of the run, computed afresh: the block set to the empty mark, then filled.
void symmetry_map_once() {
    const SymdekRecord& SYMDEK = g_symmetry_map.SYMDEK;
    FSpan<int16_t> ITAB = g_map.table.flat();
    ITAB.sub(g_map.layout.NUMXYZ + 1, SYMDEK.NUSXYZ).fill(kSymmetryMapEmpty);
    const StoredMapReadout map{g_map.layout, ITAB, SYSTA.key(KeyWord::KLAUE), SYSTA.key(KeyWord::ITPL)};
    compute_symmetry_map(SYMDEK, run_symmetry_minimum_inputs(g_crystal, g_symmetry_map, map, PATDAT.PATAD), PATDAT.PLIM, ITAB);
}

// The case whose crystal data, stored map and block the process holds (-1: none).
int loaded = -1;
bool set_up(const Case& c);

// Times one case on its own, set up first (untimed) unless the process holds it already.
void BM_SymmetryMap(benchmark::State& state, const std::vector<Case>* cases, int index) {
    if (loaded != index) {
        loaded = -1;
        if (!set_up((*cases)[static_cast<std::size_t>(index)])) {
            state.SkipWithError("the set-up runs did not end normally");
            return;
        }
        loaded = index;
    }
    for (auto _ : state) {
        symmetry_map_once();
        benchmark::ClobberMemory();
    }
    state.counters["points"] = g_symmetry_map.SYMDEK.NUSXYZ;
}

// Sets up one case in the current folder; false when a run ended abnormally.
bool set_up(const Case& c) {
    reset_process_state();
    g_map = StoredMap{};
    std::istringstream answers("");
    std::ostream no_output(nullptr);
    Console::instance().set_streams(&answers, &no_output);
    const int status = run_program([&] {
        crystal_data(c);
        const FArray<int32_t, 3> N = patterson_grid();
        store_patterson(c.atoms, N);
        const OriginChoices origins{g_origins.NOR, FSpan2<const float>(&g_origins.ORIG(1, 1), 3, g_origins.NOR),
                                    g_origins.IDDPOL, g_origins.RVPOL};
        FArray<float, 6> ASY;
        ASYMS(g_crystal, origins, ASY);
        g_symmetry_map = SymmetryMapWork{};
        SYSTOP(g_crystal, g_symmetry_map.SYMDEK, ASY, g_map);
        HAMAWT(g_crystal, g_symmetry_map.SELFWT);
        PATDAT.PATAD = kPatad;
        PATDAT.PLIM = kPlim;
        WR24();
    });
    Console::instance().reset_streams();
    return status == 0;
}

std::string grid_text(const FArray<int32_t, 3>& n) {
    return std::to_string(n(1)) + "x" + std::to_string(n(2)) + "x" + std::to_string(n(3));
}

// Compares our map with the peer's, element by element; prints the result, false when any element
// differs or the map is not of the block's size.
bool compare_maps(const char* peer_map, const std::string& name) {
    const SymdekRecord& SYMDEK = g_symmetry_map.SYMDEK;
    const SelfwtRecord& SELFWT = g_symmetry_map.SELFWT;
    std::ifstream in(peer_map, std::ios::binary);
    std::vector<int16_t> peer(static_cast<std::size_t>(SYMDEK.NUSXYZ));
    in.read(reinterpret_cast<char*>(peer.data()), static_cast<std::streamsize>(peer.size() * 2));
    if (in.gcount() != static_cast<std::streamsize>(peer.size() * 2)) {
        std::printf("  %s: the peer's map is not of %d points\n", name.c_str(), SYMDEK.NUSXYZ);
        return false;
    }
    symmetry_map_once();
    const FSpan<int16_t> ITAB = g_map.table.flat();
    int32_t differ = 0, largest = 0, at = -1, empty = 0;
    for (int32_t n = 0; n < SYMDEK.NUSXYZ; ++n) {
        const int16_t ours = ITAB(g_map.layout.NUMXYZ + 1 + n);
        if (ours == kSymmetryMapEmpty) ++empty;
        const int32_t d = std::abs(static_cast<int32_t>(ours) - peer[static_cast<std::size_t>(n)]);
        if (d != 0) ++differ;
        if (d > largest) largest = d, at = n;
    }
    std::printf("  %s agreement: %d of %d grid points differ, largest difference %d (units of 1/99)", name.c_str(),
                differ, SYMDEK.NUSXYZ, largest);
    if (at >= 0) {
        const int32_t ix = at % SYMDEK.NUMS(1) + SYMDEK.ISS(1);
        const int32_t iy = at / SYMDEK.NUMS(1) % SYMDEK.NUMS(2) + SYMDEK.ISS(2);
        const int32_t iz = at / SYMDEK.NUSXY + SYMDEK.ISS(3);
        std::printf(" at grid point %d %d %d: ours %d, peer %d", ix, iy, iz, ITAB(g_map.layout.NUMXYZ + 1 + at),
                    peer[static_cast<std::size_t>(at)]);
    }
    int16_t lo = kSymmetryMapEmpty, hi = 0;
    for (int32_t n = 0; n < SYMDEK.NUSXYZ; ++n) {
        lo = std::min(lo, ITAB(g_map.layout.NUMXYZ + 1 + n));
        hi = std::max(hi, ITAB(g_map.layout.NUMXYZ + 1 + n));
    }
    std::printf("; %d points at the clip (the empty mark); map from %.2f to %.2f; Harker weights", empty, symmetry_map_value(lo),
                symmetry_map_value(hi));
    for (int32_t k = 2; k <= SELFWT.NSSY; ++k) std::printf(" %.0f", SELFWT.SWGT(k));
    std::printf("\n");
    return differ == 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::vector<Case> cases = {
        // gaal-p21c's cell and group; a gallium, an aluminium and a fluorine atom
        {"symmetry map gaal-p21c",
         "P 21/C",
         "10.5086 20.9035 20.5072 90 94.13 90",
         "GA 4 AL 4 F 36 C 60",
         "4",
         {{0.2143f, 0.1187f, 0.3021f, 31.0f}, {0.0712f, 0.3345f, 0.1268f, 13.0f}, {0.3810f, 0.2264f, 0.4117f, 9.0f}}},
        // an orthorhombic group of eight operators in a cell of similar volume
        {"symmetry map pbca",
         "P B C A",
         "12.4 14.9 24.6 90 90 90",
         "GA 8 AL 8 F 72 C 120",
         "8",
         {{0.1843f, 0.0917f, 0.2121f, 31.0f}, {0.0612f, 0.3145f, 0.1068f, 13.0f}, {0.3310f, 0.2064f, 0.0617f, 9.0f}}},
        // a centred group with twofold axes: on them images coincide and the weights are lowered
        {"symmetry map c2c",
         "C 2/C",
         "20.3 11.2 21.1 90 101.5 90",
         "GA 8 AL 8 F 72 C 120",
         "8",
         {{0.1243f, 0.0917f, 0.3121f, 31.0f}, {0.0412f, 0.2145f, 0.1968f, 13.0f}, {0.2310f, 0.3064f, 0.0617f, 9.0f}}},
    };
    const fs::path work = fs::temp_directory_path() / ("tormex-symmap-bench-" + std::to_string(::getpid()));
    fs::create_directories(work);
    fs::current_path(work);
    install_program_tables();
    for (std::size_t i = 0; i < cases.size(); ++i)
        benchmark::RegisterBenchmark(cases[i].name, BM_SymmetryMap, &cases, static_cast<int>(i))
            ->Unit(benchmark::kMillisecond)
            ->MinTime(1.0);
    benchmark::RunSpecifiedBenchmarks();
    int status = 0;
    for (const Case& c : cases) {
        loaded = -1;
        if (!set_up(c)) {
            std::printf("%s: the set-up runs did not end normally (see %s)\n", c.name, work.c_str());
            status = 1;
            continue;
        }
        const SymdekRecord& SYMDEK = g_symmetry_map.SYMDEK;
        const std::string work_text = "weighted symmetry minimum of " + std::to_string(g_symmetry_map.SELFWT.NSSY - 1) +
                                      " Harker operations, three-point read-out, on the " + grid_text(SYMDEK.NXYZS) +
                                      " grid, block " + grid_text(SYMDEK.NUMS) + " = " + std::to_string(SYMDEK.NUSXYZ) +
                                      " points, stored map " + grid_text(g_map.layout.NXYZ) + " (" +
                                      std::to_string(g_map.layout.NUMXYZ) + " values)";
        write_peer_input("peer_setup.txt", "peer_patterson.bin");
        bench::PythonPeer peer(std::string(TORMEX_SOURCE_DIR) + "/bench/symmetry_map_peer.py",
                               {"peer_setup.txt", "peer_patterson.bin", "peer_map.bin"});
        if (!peer.ok()) {
            std::printf("%s: numpy peer not measured (python3-numpy missing?)\n", c.name);
            status = 1;
            continue;
        }
        if (!compare_maps("peer_map.bin", c.name)) status = 1;
        const bench::Comparison cmp = bench::interleave(
            c.name, "compute_symmetry_map: " + work_text, "numpy: " + peer.ready(), 11,
            [] { return bench::wall_seconds([] { symmetry_map_once(); }); }, [&peer] { return peer.run(); });
        bench::print(cmp);
    }
    fs::current_path(fs::temp_directory_path());
    std::error_code ec;
    fs::remove_all(work, ec);
    benchmark::Shutdown();
    return status;
}
