// The pairing of input atoms with the peaks of a Fourier map (the hot loop of the interpretation:
// every input atom against the open peaks near it, met through the cell list of the peaks'
// symmetry images and measured image by image, until its mate), beside
// gemmi's cell-list neighbour search (C++, in the same process) finding the same mates: for each
// atom in turn, the highest peak not yet taken that has an image within 0.48 A of it. The two
// pairings must be the same atom by atom; they are timed in alternating rounds on the wall clock.
//
// The work: P2_1/c, a 20 x 22 x 24 A cell, 200 atoms at least 1.3 A apart, and 400 peaks: a peak
// within 0.1 A of each atom, in a random symmetry image, and 200 free peaks; the peaks sorted by
// falling height, the atoms secondary (NOFREE), so each stops at its mate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gemmi/neighbor.hpp>
#include <gemmi/small.hpp>
#include <gemmi/symmetry.hpp>

#include "bench_compare.hpp"

#include "fourier/fourier_records.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"

using namespace tormex;

namespace {

constexpr int kAtoms = 200;
constexpr int kFree = 200;
const float kCell[3] = {20.0f, 22.0f, 24.0f};

struct Work {
    std::vector<std::array<float, 3>> atoms, peaks;
    std::vector<float> heights;
};
Work work;

// The interpretation's services with an expected-peak-height test that changes nothing.
void no_expeak(int32_t, int32_t, int32_t, int32_t& IZOLD) { IZOLD = 0; }
const InterpretationServices kNoExpeak{&no_expeak, &ATN4CN};

// P2_1/c: x,y,z and -x,y+1/2,-z+1/2 stored, the inversion by ICENT.
void crystal() {
    for (int i = 1; i <= 3; ++i) {
        CRYSA.CELL(i) = kCell[i - 1];
        CRYSA.CELL(i + 3) = 90.0f;
        CRYSA.RCELL(i) = 1.0f / kCell[i - 1];
        CRYSA.RCELL(i + 3) = 90.0f;
        CRYSA.RRMAT(i, i) = kCell[i - 1] * kCell[i - 1];
        CRYSA.IRSYMM(i, i, 1) = 1;
    }
    CRYSA.IRSYMM(1, 1, 2) = -1;
    CRYSA.IRSYMM(2, 2, 2) = 1;
    CRYSA.IRSYMM(3, 3, 2) = -1;
    CRYSA.TSYMM(2, 2) = 0.5f;
    CRYSA.TSYMM(3, 2) = 0.5f;
    CRYSA.NSYMM = 2;
    CRYSA.NLATT = 1;
    CRYSA.ICENT = 2;
    CRYSA.IMULT = 4;
    CRYSA.NTYPE = 1;
    TORBFA.NCELLZ(1) = 6;
    TORBFA.NCELTY(1) = 4 * kAtoms;
}

std::array<float, 3> image(const std::array<float, 3>& x, int op) {
    std::array<float, 3> y = x;
    if (op & 1) y = {-y[0], y[1] + 0.5f, -y[2] + 0.5f};
    if (op & 2) y = {-y[0], -y[1], -y[2]};
    for (float& v : y) v -= std::floor(v);
    return y;
}

void make_work() {
    std::mt19937 rng(20261214);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    auto far_enough = [&](const std::array<float, 3>& p) {
        for (const auto& a : work.atoms) {
            for (int op = 0; op < 4; ++op) {
                const auto b = image(a, op);
                float d2 = 0.0f;
                for (int k = 0; k < 3; ++k) {
                    float d = p[k] - b[k];
                    d -= std::round(d);
                    d2 += d * d * kCell[k] * kCell[k];
                }
                if (d2 < 1.69f) return false;
            }
        }
        return true;
    };
    while (static_cast<int>(work.atoms.size()) < kAtoms) {
        const std::array<float, 3> p = {u(rng), u(rng), u(rng)};
        if (far_enough(p)) work.atoms.push_back(p);
    }
    std::vector<std::pair<float, std::array<float, 3>>> peaks;
    for (const auto& a : work.atoms) {
        std::array<float, 3> p = a;
        for (int k = 0; k < 3; ++k) p[k] += (u(rng) - 0.5f) * 0.1f / kCell[k];
        peaks.push_back({5.0f + 10.0f * u(rng), image(p, static_cast<int>(u(rng) * 4.0f) & 3)});
    }
    for (int n = 0; n < kFree; ++n) peaks.push_back({1.0f + 4.0f * u(rng), {u(rng), u(rng), u(rng)}});
    std::sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& p : peaks) {
        work.peaks.push_back(p.second);
        work.heights.push_back(p.first);
    }
}

// A fresh work record of the cycle for each pairing, with the skip distance of carbon.
void load(TorbfWork& w) {
    const AtomSites atoms = ATOMX.ATXYZ;
    const PeakList peaks = ATOMX.ATX4;
    for (int i = 0; i < kAtoms; ++i) {
        const auto& a = work.atoms[static_cast<std::size_t>(i)];
        atoms.set_position(i + 1, Fractional(a[0], a[1], a[2]));
        atoms.occupancy(i + 1) = 1.0f;
        atoms.b(i + 1) = 3.0f;
        atoms.set_isotropic(i + 1);
        ATOMX.IZAT(i + 1) = 6;
        ATNAMA.ATNAME(i + 1) = "C" + std::to_string(i + 1);
    }
    for (std::size_t j = 0; j < work.peaks.size(); ++j) {
        const int J = static_cast<int>(j + 1);
        peaks.set_position(J, Fractional(work.peaks[j][0], work.peaks[j][1], work.peaks[j][2]));
        peaks.value(J) = work.heights[j];
    }
    SEARDA.NATIN = kAtoms;
    // The interpretation's values start from the input atoms' slots, as at the cycle's start.
    cycle_atom_values.load_from_sites(ATOMX.ATXYZ, 1, kAtoms);
    SEARDA.NPIC = static_cast<int32_t>(work.peaks.size());
    XDATX.NATS = 0;
    w = TorbfWork{};
    w.RCELTY(1) = 0.01f;
}

void BM_Pairing(benchmark::State& state) {
    int32_t paired = 0;
    TorbfWork w;
    for (auto _ : state) {
        state.PauseTiming();
        load(w);
        state.ResumeTiming();
        torbf_pairing(w, 1.0f, kNoExpeak);
        state.PauseTiming();
        const CycleView o;
        paired = 0;
        for (int i = 1; i <= kAtoms; ++i) paired += mate_of(o, i).has_mate() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["paired"] = paired;
}

// gemmi: the peaks as the sites of a small structure, every image within 0.48 A of an atom found
// through the cells of its neighbour search; of those, the highest peak still open is the mate.
struct GemmiPairing {
    gemmi::SmallStructure small;
    std::vector<gemmi::Position> atoms;
    std::vector<int> run() {
        gemmi::NeighborSearch ns(small, 0.48);
        ns.populate();
        std::vector<char> taken(small.sites.size(), 0);
        std::vector<int> mate(atoms.size(), 0);
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            int best = -1;
            ns.for_each(atoms[i], '\0', 0.48f, [&](gemmi::NeighborSearch::Mark& m, float) {
                if (!taken[static_cast<std::size_t>(m.atom_idx)] && (best < 0 || m.atom_idx < best)) best = m.atom_idx;
            });
            if (best >= 0) {
                taken[static_cast<std::size_t>(best)] = 1;
                mate[i] = best + 1;
            }
        }
        return mate;
    }
};

GemmiPairing gemmi_pairing() {
    GemmiPairing g;
    g.small.cell.set(kCell[0], kCell[1], kCell[2], 90, 90, 90);
    g.small.cell.set_cell_images_from_spacegroup(gemmi::find_spacegroup_by_name("P 1 21/c 1"));
    for (const auto& p : work.peaks) {
        gemmi::SmallStructure::Site site;
        site.fract = gemmi::Fractional(p[0], p[1], p[2]);
        site.element = gemmi::El::C;
        g.small.sites.push_back(site);
    }
    for (const auto& a : work.atoms) g.atoms.push_back(g.small.cell.orthogonalize(gemmi::Fractional(a[0], a[1], a[2])));
    return g;
}

std::vector<int> our_mates() {
    const CycleView o;
    std::vector<int> mate(kAtoms);
    for (int i = 1; i <= kAtoms; ++i) mate[static_cast<std::size_t>(i - 1)] = mate_of(o, i).peak();
    return mate;
}

}  // namespace

int main(int argc, char** argv) {
    reset_process_state();
    crystal();
    make_work();
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("TORBF pairing, 200 atoms x 400 peaks, P21/c", BM_Pairing)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    GemmiPairing g = gemmi_pairing();
    TorbfWork w;
    load(w);
    torbf_pairing(w, 1.0f, kNoExpeak);
    const std::vector<int> ours = our_mates(), theirs = g.run();
    int paired = 0;
    for (int m : ours) paired += m > 0 ? 1 : 0;
    if (ours != theirs) {
        std::printf("the pairings differ: not the same work\n");
        return 1;
    }
    // Each round repeats the work enough times to be well above the clock's resolution.
    constexpr int kRepeat = 20;
    const bench::Comparison c = bench::interleave(
        "atom-peak pairing",
        "TORBF pairing of 200 atoms with 400 peaks, P21/c, 0.48 A: " + std::to_string(paired) + " mates",
        "gemmi NeighborSearch (C++): populate the peaks, each atom's highest open peak within 0.48 A, same mates", 21,
        [&w] {
            double t = 0.0;
            for (int r = 0; r < kRepeat; ++r) {
                load(w);
                t += bench::wall_seconds([&w] { torbf_pairing(w, 1.0f, kNoExpeak); });
            }
            return t / kRepeat;
        },
        [&g] {
            return bench::wall_seconds([&g] {
                       for (int r = 0; r < kRepeat; ++r) benchmark::DoNotOptimize(g.run());
                   }) /
                   kRepeat;
        });
    bench::print(c);
    benchmark::Shutdown();
    return 0;
}
