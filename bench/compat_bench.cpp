// The pairing of the atom-set comparison (every model atom with its nearest reference atom over
// the symmetry images, within 0.4 A) against gemmi's nearest-image search doing the same work in
// the same run: 120 atoms against 120 in P21/c, both hands (the images with the inversion), one
// origin shift. Both sides give every model atom its partner (the nearest reference image within
// 0.4 A); the partners must agree, and the two are timed in alternating rounds on the wall clock.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <gemmi/symmetry.hpp>
#include <gemmi/unitcell.hpp>

#include "bench_compare.hpp"
#include "utilities/compat.hpp"

namespace {

constexpr int kAtoms = 120;
constexpr double kCell[6] = {10.5, 21.0, 20.5, 90.0, 94.1, 90.0};

// The model as COMPAT holds it (an atom list of ten values per atom), the reference as its
// pairing table of coordinates.
struct Sets {
    tormex::FArray<float, tormex::kAtomParams, tormex::kCompareAtoms> model;
    tormex::FArray<float, 3, tormex::kCompareAtoms> ref;
};

const Sets& sets() {
    static const Sets s = [] {
        Sets v;
        const tormex::AtomSites model = v.model;
        std::mt19937 rng(4711);
        std::uniform_real_distribution<float> u(0.0f, 1.0f), small(-0.01f, 0.01f);
        for (int a = 1; a <= kAtoms; ++a) {
            for (int i = 1; i <= 3; ++i) {
                v.ref(i, a) = u(rng);
                model.coord(i, a) = v.ref(i, a) + small(rng);
            }
        }
        return v;
    }();
    return s;
}

// P21/c as the crystal data hold it: the identity and the screw axis; the inversion is the
// second hand of the pairing.
tormex::PairingGeometry p21c_geometry() {
    tormex::PairingGeometry g;
    g.NSYMM = 2;
    for (int i = 1; i <= 3; ++i) g.R(i, i, 1) = 1.0f;
    g.R(1, 1, 2) = -1.0f;
    g.R(2, 2, 2) = 1.0f;
    g.R(3, 3, 2) = -1.0f;
    g.T(2, 2) = 0.5f;
    g.T(3, 2) = 0.5f;
    g.NLATT = 1;
    const gemmi::UnitCell cell(kCell[0], kCell[1], kCell[2], kCell[3], kCell[4], kCell[5]);
    const gemmi::Mat33& o = cell.orth.mat;
    // Direct metric: G = O^T O.
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) {
            double s = 0;
            for (int m = 0; m < 3; ++m) s += o[m][j] * o[m][k];
            g.RRMAT(j + 1, k + 1) = static_cast<float>(s);
        }
    g.RCELL(1) = static_cast<float>(cell.ar);
    g.RCELL(2) = static_cast<float>(cell.br);
    g.RCELL(3) = static_cast<float>(cell.cr);
    return g;
}

// gemmi: the same pairs through UnitCell::find_nearest_image over the four images of P21/c; of
// equal distances the one met last wins, as in ours.
struct GemmiPairs {
    gemmi::UnitCell cell{kCell[0], kCell[1], kCell[2], kCell[3], kCell[4], kCell[5]};
    std::vector<gemmi::Position> model, ref;
    GemmiPairs() : model(kAtoms), ref(kAtoms) {
        const Sets& s = sets();
        const tormex::ConstAtomSites m = s.model;
        cell.set_cell_images_from_spacegroup(gemmi::find_spacegroup_by_name("P 1 21/c 1"));
        for (int a = 0; a < kAtoms; ++a) {
            model[a] = cell.orthogonalize(gemmi::Fractional(m.x(a + 1), m.y(a + 1), m.z(a + 1)));
            ref[a] = cell.orthogonalize(gemmi::Fractional(s.ref(1, a + 1), s.ref(2, a + 1), s.ref(3, a + 1)));
        }
    }
    // The partner of every model atom (0 none).
    std::vector<int> run() const {
        std::vector<int> partner(kAtoms, 0);
        for (int a = 0; a < kAtoms; ++a) {
            double best = 0.16;
            for (int b = 0; b < kAtoms; ++b) {
                const gemmi::NearestImage im = cell.find_nearest_image(ref[b], model[a], gemmi::Asu::Any);
                if (im.dist_sq <= best) {
                    best = im.dist_sq;
                    partner[a] = b + 1;
                }
            }
        }
        return partner;
    }
};

std::vector<int> our_partners() {
    const Sets& s = sets();
    static const tormex::PairingGeometry g = p21c_geometry();
    const tormex::Vec3f none;
    tormex::FArray<int32_t, tormex::kCompareAtoms> partner;
    tormex::FArray<float, tormex::kCompareAtoms> dist;
    tormex::pair_candidate(g, s.model, kAtoms, s.ref, kAtoms, none, 1, 2, none, 0.4f, 0.16f, partner, dist);
    std::vector<int> out(kAtoms);
    for (int a = 1; a <= kAtoms; ++a) out[static_cast<std::size_t>(a - 1)] = partner(a);
    return out;
}

void BM_pair_candidate(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(our_partners());
    state.SetItemsProcessed(state.iterations() * kAtoms * kAtoms);
}
BENCHMARK(BM_pair_candidate)->Unit(benchmark::kMicrosecond);

void BM_gemmi_nearest_image(benchmark::State& state) {
    const GemmiPairs g;
    for (auto _ : state) benchmark::DoNotOptimize(g.run());
    state.SetItemsProcessed(state.iterations() * kAtoms * kAtoms);
}
BENCHMARK(BM_gemmi_nearest_image)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const GemmiPairs g;
    const std::vector<int> ours = our_partners(), theirs = g.run();
    int paired = 0;
    for (int p : ours) paired += p > 0 ? 1 : 0;
    if (ours != theirs) {
        std::printf("the partners differ: not the same work\n");
        return 1;
    }
    constexpr int kRepeat = 20;
    const tormex::bench::Comparison c = tormex::bench::interleave(
        "COMPAT pairing",
        "pair_candidate, 120 model atoms x 120 reference atoms, P21/c, both hands, 0.4 A: " + std::to_string(paired) +
            " partners",
        "gemmi UnitCell::find_nearest_image (C++) over the same pairs and images, same partners", 21,
        [] {
            return tormex::bench::wall_seconds([] {
                       for (int r = 0; r < kRepeat; ++r) benchmark::DoNotOptimize(our_partners());
                   }) /
                   kRepeat;
        },
        [&g] {
            return tormex::bench::wall_seconds([&g] {
                       for (int r = 0; r < kRepeat; ++r) benchmark::DoNotOptimize(g.run());
                   }) /
                   kRepeat;
        });
    tormex::bench::print(c);
    benchmark::Shutdown();
    return 0;
}
