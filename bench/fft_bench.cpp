// One whole three-dimensional map transform as the Fourier program runs it, beside FFTW's
// single-precision complex-to-real transform of the same grid (plan measured, one thread).
//
// The map computation runs two series of passes through the program's own routines: along y
// (CMPLFT on slabs of h-planes, l = 0..MH(3) only, each slab then placed in the map in memory),
// then for slabs of sections of the map, in place, along x (CMPLFT on the columns l = 0..MH(3))
// and along z (HERMFT). The placing of the coefficients in the slabs and the clearing of the map
// are timed with the transforms. FFTW transforms the full half-space array of the grid (its input is restored outside the timing,
// since its complex-to-real transform overwrites it). Each grid reports the largest difference of
// the two maps over the largest map value. The comparison lines time both in alternating rounds
// on the wall clock.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_compare.hpp"
#include "fourier/fft_complex.hpp"
#include "fourier/fft_hermitian.hpp"
#include "fourier/fft_passes.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_setup.hpp"
#include "fourier/peak_finding.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/console.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace {

using tormex::CMPLFT;
using tormex::FArray;
using tormex::FSpan;
using tormex::HArray;
using tormex::HERMFT;
using cf = std::complex<float>;

struct Grid {
    int32_t NX, NY, NZ;
    int32_t MH1, MH2, MH3;  // largest |h|, |k| and l of the coefficients
};

// The index limits a grid of about three points per resolution step gives.
Grid grid_of(int32_t nx, int32_t ny, int32_t nz) { return {nx, ny, nz, nx / 3 - 1, ny / 3 - 1, nz / 3 - 1}; }

struct MapCase {
    Grid g;
    // coefficients G(h, k, l), h = -MH1..MH1, k = -MH2..MH2, l = 0..MH3; the plane l = 0 is
    // Hermitian so that the map is real
    std::vector<cf> coef;
    int32_t P1, P2;
    HArray<float, 1> slab;
    tormex::FourierMap map;  // z fastest, then x, then y

    explicit MapCase(const Grid& grid) : g(grid) {
        const int32_t nh = 2 * g.MH1 + 1, nk = 2 * g.MH2 + 1, nl = g.MH3 + 1;
        coef.assign(static_cast<std::size_t>(nh * nk * nl), cf(0, 0));
        std::mt19937 rng(12345);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int32_t l = 0; l <= g.MH3; ++l) {
            for (int32_t k = -g.MH2; k <= g.MH2; ++k) {
                for (int32_t h = -g.MH1; h <= g.MH1; ++h) at(h, k, l) = cf(u(rng), u(rng));
            }
        }
        for (int32_t k = -g.MH2; k <= g.MH2; ++k) {
            for (int32_t h = -g.MH1; h <= g.MH1; ++h) {
                if (h < 0 || (h == 0 && k < 0)) at(h, k, 0) = std::conj(at(-h, -k, 0));
            }
        }
        at(0, 0, 0) = cf(at(0, 0, 0).real(), 0.0f);
        const tormex::PassSizes s = tormex::pass_sizes(g.NX, g.NY, g.NZ, g.MH3);
        P1 = s.P1;
        P2 = s.P2;
        slab.resize(2 * g.NY * nl * P1);
        map.RHO.resize(g.NZ, g.NX, g.NY);
    }
    // k fastest, then l, then h: the order in which the slabs take them
    cf& at(int32_t h, int32_t k, int32_t l) {
        return coef[static_cast<std::size_t>(((h + g.MH1) * (g.MH3 + 1) + l) * (2 * g.MH2 + 1) + (k + g.MH2))];
    }

    // The y series: slabs of P1 h-planes, complex (NY, MH3 + 1, planes) with k fastest, each
    // transformed and placed in the map.
    void y_series() {
        const int32_t nl = g.MH3 + 1;
        for (int32_t R = -g.MH1; R <= g.MH1; R += P1) {
            const int32_t planes = std::min(P1, g.MH1 - R + 1);
            const FSpan<float> w = slab.flat().sub(1, 2 * g.NY * nl * planes);
            w.fill(0.0f);
            for (int32_t p = 0; p < planes; ++p) {
                for (int32_t l = 0; l < nl; ++l) {
                    for (int32_t k = -g.MH2; k <= g.MH2; ++k) {
                        const int32_t pos = k >= 0 ? k : g.NY + k;
                        const int32_t i = 1 + 2 * (pos + g.NY * (l + nl * p));
                        // read in place: a copy of the pair made the compiler store it as two
                        // floats and load it back as one double, a stalled forward every time
                        const cf& c = at(R + p, k, l);
                        w(i) = c.real();
                        w(i + 1) = c.imag();
                    }
                }
            }
            tormex::transform_h_slab(w, g.NY, nl, planes);
            tormex::place_h_slab(w, g.NY, nl, planes, R, map);
        }
    }

    // The x and z series: slabs of P2 sections of the map, in place.
    void xz_series() {
        for (int32_t R = 0; R < g.NY; R += P2) {
            const int32_t lines = std::min(P2, g.NY - R);
            tormex::transform_sections(map.sections(R, lines), g.NX, g.NZ, g.MH1, g.MH3);
        }
    }

    void run() {
        map.RHO.fill(0.0f);
        y_series();
        xz_series();
    }
    float value(int32_t x, int32_t y, int32_t z) const { return map.RHO(z + 1, x + 1, y + 1); }
};

struct FftwCase {
    Grid g;
    int32_t half;
    fftwf_complex* in;
    fftwf_complex* original;
    float* out;
    fftwf_plan plan;

    explicit FftwCase(MapCase& m) : g(m.g), half(m.g.NZ / 2 + 1) {
        const std::size_t n_in = static_cast<std::size_t>(g.NX) * g.NY * half;
        in = fftwf_alloc_complex(n_in);
        original = fftwf_alloc_complex(n_in);
        out = fftwf_alloc_real(static_cast<std::size_t>(g.NX) * g.NY * g.NZ);
        plan = fftwf_plan_dft_c2r_3d(g.NX, g.NY, g.NZ, in, out, FFTW_MEASURE);
        std::fill(&original[0][0], &original[0][0] + 2 * n_in, 0.0f);
        // conjugated coefficients: FFTW's complex-to-real transform has the positive exponent
        for (int32_t l = 0; l <= g.MH3; ++l) {
            for (int32_t k = -g.MH2; k <= g.MH2; ++k) {
                for (int32_t h = -g.MH1; h <= g.MH1; ++h) {
                    const int32_t ix = h >= 0 ? h : g.NX + h;
                    const int32_t iy = k >= 0 ? k : g.NY + k;
                    const cf c = m.at(h, k, l);
                    fftwf_complex& v = original[(static_cast<std::size_t>(ix) * g.NY + iy) * half + l];
                    v[0] = c.real();
                    v[1] = -c.imag();
                }
            }
        }
        restore();
    }
    ~FftwCase() {
        fftwf_destroy_plan(plan);
        fftwf_free(in);
        fftwf_free(original);
        fftwf_free(out);
    }
    FftwCase(const FftwCase&) = delete;
    FftwCase& operator=(const FftwCase&) = delete;
    void restore() {
        std::copy(&original[0][0], &original[0][0] + 2 * static_cast<std::size_t>(g.NX) * g.NY * half, &in[0][0]);
    }
    float value(int32_t x, int32_t y, int32_t z) const {
        return out[(static_cast<std::size_t>(x) * g.NY + y) * g.NZ + z];
    }
};

// Largest difference of the two maps over the largest map value.
double map_difference(MapCase& m, FftwCase& f) {
    m.run();
    f.restore();
    fftwf_execute(f.plan);
    double diff = 0.0, top = 0.0;
    for (int32_t y = 0; y < m.g.NY; ++y) {
        for (int32_t x = 0; x < m.g.NX; ++x) {
            for (int32_t z = 0; z < m.g.NZ; ++z) {
                const double a = m.value(x, y, z);
                const double b = f.value(x, y, z);
                diff = std::max(diff, std::fabs(a - b));
                top = std::max(top, std::fabs(b));
            }
        }
    }
    return diff / top;
}

const Grid kGrids[] = {grid_of(48, 48, 48), grid_of(64, 64, 96), grid_of(90, 90, 120), grid_of(120, 120, 120)};

void BM_MapTransform(benchmark::State& state) {
    const Grid& g = kGrids[state.range(0)];
    MapCase m(g);
    FftwCase f(m);
    const double difference = map_difference(m, f);
    for (auto _ : state) {
        m.run();
        benchmark::DoNotOptimize(m.map.RHO.data());
        benchmark::ClobberMemory();
    }
    state.counters["rel_diff_to_fftw"] = difference;
    state.counters["passes_y"] = (2 * g.MH1 + m.P1) / m.P1;
    state.counters["passes_xz"] = (g.NY + m.P2 - 1) / m.P2;
    state.SetLabel(std::to_string(g.NX) + "x" + std::to_string(g.NY) + "x" + std::to_string(g.NZ) + " MH " +
                   std::to_string(g.MH1) + "," + std::to_string(g.MH2) + "," + std::to_string(g.MH3) + " CMPLFT+HERMFT");
}

void BM_MapTransformFftw(benchmark::State& state) {
    const Grid& g = kGrids[state.range(0)];
    MapCase m(g);
    FftwCase f(m);
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        state.ResumeTiming();
        fftwf_execute(f.plan);
        benchmark::DoNotOptimize(f.out);
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::to_string(g.NX) + "x" + std::to_string(g.NY) + "x" + std::to_string(g.NZ) +
                   " fftwf c2r 3-D, FFTW_MEASURE");
}

BENCHMARK(BM_MapTransform)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapTransformFftw)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// ---- The whole map and peak search of the largest shared structure --------------------------------
// The cubic structure (I-43d, the largest cell): the crystal data from the program itself, the
// published model's structure factors to 0.8 A as the coefficient file; each iteration runs the
// map set-up, the transform in passes into the map (and the map file) and the peak search over it (the fresh
// process state and the copy of the coefficient file before it are not timed). cctbx's fft_map
// and peak search on the same grid (bench/cctbx_fft_map_timing.py, a process of its own set up
// once, starting from the same coefficients in memory) are timed beside it in alternating rounds.

namespace fs = std::filesystem;

int run_command(const std::string& command) { return std::system(command.c_str()); }

struct VozoCase {
    bool ok = false;
    std::string why;
    fs::path dir;
    float hklmax[3] = {};
};

constexpr const char* kBenchFolder = "i-43d";
constexpr const char* kBenchCode = "I43D";
constexpr int32_t kBenchPeaks = 60;

// The index limits are set after the reset of the process state, which clears them.
void vozo_prepare(const float (&hklmax)[3]) {
    std::error_code ec;
    fs::copy_file("binfft.ref", "binfft", fs::copy_options::overwrite_existing, ec);
    tormex::reset_process_state();
    tormex::Units::instance().reset();
    // The program's screen lines are not part of the measurement's output.
    static std::istringstream no_input;
    static std::ostream no_output(nullptr);
    tormex::Console::instance().set_streams(&no_input, &no_output);
    for (int i = 1; i <= 3; ++i) tormex::XDATX.HKLMAX(i) = hklmax[i - 1];
    tormex::SYSTB.CCODE = kBenchCode;
    for (int i = 1; i <= 20; ++i) tormex::SYSTA.IFILE(i) = i;
    for (int u : {7, 8, 9, 24}) tormex::Units::instance().open_scratch(u, tormex::Form::Formatted);
    tormex::SYSTA.kstat(tormex::StatusWord::IMAP) = tormex::kMapFourier;
}

void vozo_map_and_peaks() {
    tormex::FFTIN(tormex::kUser1);
    const tormex::FourierMap map = tormex::PP1(tormex::process_map_terms());
    tormex::SEARDA.NATX = kBenchPeaks;
    tormex::SEARDA.NPIC = kBenchPeaks;
    tormex::SEARDA.DMPIC = 0.85f;
    tormex::PKSRCH(tormex::ATOMX.ATX4, tormex::kMaxAtoms, map);
}

VozoCase& vozo_case() {
    static VozoCase c = [] {
        VozoCase v;
        const fs::path data = fs::path(TORMEX_SOURCE_DIR).parent_path() / "shared" / "data" / kBenchFolder;
        const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "bin" / "tormex";
        if (!fs::exists(data)) {
            v.why = "no shared data at " + data.string();
            return v;
        }
        v.dir = fs::temp_directory_path() / ("tormex_vozo_bench_" + std::to_string(::getpid()));
        fs::create_directories(v.dir);
        fs::current_path(v.dir);
        const std::string src = TORMEX_SOURCE_DIR;
        if (run_command("/usr/bin/python3 '" + src + "/tests/calculation/structure_model_files.py' '" + data.string() +
                        "' . " + kBenchCode + " >/dev/null") != 0 ||
            run_command("'" + program.string() + "' " + kBenchCode + " CRYSDA </dev/null >/dev/null 2>&1") != 0 ||
            run_command("/usr/bin/python3 '" + src + "/tests/fourier/vozo_crosscheck.py' binfft '" + data.string() +
                        "' binfft.ref 0.8 > coef.txt") != 0) {
            v.why = "the files of the structure could not be made (python3 with cctbx and gemmi, the program)";
            return v;
        }
        FILE* f = std::fopen("coef.txt", "r");
        if (f == nullptr || std::fscanf(f, "HKLMAX %f %f %f", &v.hklmax[0], &v.hklmax[1], &v.hklmax[2]) != 3) {
            v.why = "no index limits from the coefficient writer";
            if (f != nullptr) std::fclose(f);
            return v;
        }
        std::fclose(f);
        vozo_prepare(v.hklmax);
        vozo_map_and_peaks();
        v.ok = true;
        return v;
    }();
    return c;
}

std::string grid_text() {
    return std::to_string(tormex::FFTDA.NPP(1)) + "x" + std::to_string(tormex::FFTDA.NPP(2)) + "x" +
           std::to_string(tormex::FFTDA.NPP(3));
}

void BM_VozoMapAndPeakSearch(benchmark::State& state) {
    VozoCase& c = vozo_case();
    if (!c.ok) {
        state.SkipWithError(c.why.c_str());
        return;
    }
    fs::current_path(c.dir);
    for (auto _ : state) {
        state.PauseTiming();
        vozo_prepare(c.hklmax);
        state.ResumeTiming();
        vozo_map_and_peaks();
        benchmark::DoNotOptimize(tormex::ConstPeakList(tormex::ATOMX.ATX4).coord(1, 1));
    }
    state.counters["peaks"] = tormex::SEARDA.NPIC;
    state.SetLabel(std::string(kBenchFolder) + " " + grid_text() + " FFTIN+PP1+PKSRCH");
}

BENCHMARK(BM_VozoMapAndPeakSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

// Our transform of each grid and FFTW's, then the whole map and peak search and cctbx's.
int compare_with_peers() {
    namespace b = tormex::bench;
    for (const Grid& g : kGrids) {
        MapCase m(g);
        FftwCase f(m);
        const std::string size = std::to_string(g.NX) + "x" + std::to_string(g.NY) + "x" + std::to_string(g.NZ);
        const b::Comparison c = b::interleave(
            "map transform " + size, "CMPLFT+HERMFT passes on the map in memory, " + size + " map",
            "FFTW fftwf_plan_dft_c2r_3d (FFTW_MEASURE, one thread), same coefficients and grid", 11,
            [&m] { return b::wall_seconds([&m] { m.run(); }); },
            [&f] {
                f.restore();
                return b::wall_seconds([&f] { fftwf_execute(f.plan); });
            });
        b::print(c);
    }
    VozoCase& v = vozo_case();
    if (!v.ok) {
        std::printf("no map and peak search comparison: %s\n", v.why.c_str());
        return 1;
    }
    fs::current_path(v.dir);
    vozo_prepare(v.hklmax);
    vozo_map_and_peaks();
    const std::string grid = grid_text();
    const int32_t peaks = tormex::SEARDA.NPIC;
    const std::string src = TORMEX_SOURCE_DIR;
    const fs::path data = fs::path(TORMEX_SOURCE_DIR).parent_path() / "shared" / "data" / kBenchFolder;
    b::PythonPeer peer(src + "/bench/cctbx_fft_map_timing.py",
                       {data.string(), "binfft.ref", std::to_string(tormex::FFTDA.NPP(1)),
                        std::to_string(tormex::FFTDA.NPP(2)), std::to_string(tormex::FFTDA.NPP(3)),
                        std::to_string(kBenchPeaks)});
    if (!peer.ok()) {
        std::printf("cctbx not measured (python3-cctbx missing?)\n");
        return 1;
    }
    const b::Comparison c = b::interleave(
        std::string("map and peak search ") + kBenchFolder,
        "FFTIN+PP1+PKSRCH: read the coefficient file, " + grid + " map in memory and its map file, " +
            std::to_string(peaks) + " peaks",
        peer.ready() + ": same coefficients (in memory) and grid, sigma scaling, " + std::to_string(kBenchPeaks) +
            " highest peaks",
        7,
        [&v] {
            vozo_prepare(v.hklmax);
            return b::wall_seconds([] { vozo_map_and_peaks(); });
        },
        [&peer] { return peer.run(); });
    b::print(c);
    std::printf("  (cctbx: group and peaks %s)\n", peer.last().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const int status = compare_with_peers();
    VozoCase& v = vozo_case();
    if (!v.dir.empty()) {
        fs::current_path(fs::temp_directory_path());
        std::error_code ec;
        fs::remove_all(v.dir, ec);
    }
    benchmark::Shutdown();
    return status;
}
