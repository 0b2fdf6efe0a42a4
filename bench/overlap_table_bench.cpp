// The overlap table of the translation verification (the heavy loop of the scoring of one placed
// model: every vector against its partners under every Patterson operation), on a P2_1/c model of
// 85 atoms, the largest model whose atom pairs the window can flag. There is no peer for this
// computation; the figures are recorded in bench/README.md.
//
// The model: a compact random molecule of 85 atoms (bonds of 1.5 A, no two atoms closer than
// 1.3 A) placed in a 11 x 14 x 18 A cell with beta 105 degrees, the profile of a sharpened
// Patterson peak, and the window, translation matrices and vector set made as the evaluation
// makes them. OVLTAB rebuilds the combined weights from the base weights on every call, so each
// iteration does the whole work of one model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../tests/kernel/crystal_setup.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/process_state.hpp"
#include "translation/model_vectors.hpp"
#include "translation/overlap_table.hpp"
#include "translation/translation_matrices.hpp"
#include "translation/verification_records.hpp"
#include "translation/verification_window.hpp"

using namespace tormex;

namespace {

constexpr int kAtoms = 85;

struct Model {
    FArray<float, 3, MAXAA> fractional;
    FArray<int32_t, MAXAA> z;
    FArray<bool, MAXVEC> allowed;
};
Model model;
float window_vmax = 0.0f;
// The verification's run object, made afresh with the model.
std::unique_ptr<DunselRun> dunsel;
DunselRun& run() { return *dunsel; }

// Grows the molecule atom by atom from a random earlier atom, 1.5 A away, keeping 1.3 A from all.
void make_model(int atoms_wanted) {
    std::mt19937 rng(85);
    std::normal_distribution<float> n(0.0f, 1.0f);
    std::uniform_int_distribution<int> kind(0, 9);
    std::vector<Vec3f> atoms(1);
    while (static_cast<int>(atoms.size()) < atoms_wanted) {
        const Vec3f& from = atoms[std::uniform_int_distribution<size_t>(0, atoms.size() - 1)(rng)];
        Vec3f d = {n(rng), n(rng), n(rng)};
        const float len = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
        Vec3f p;
        for (int i = 1; i <= 3; ++i) p(i) = from(i) + 1.5f * d(i) / len;
        bool clear = true;
        for (const Vec3f& a : atoms) {
            float r2 = 0.0f;
            for (int i = 1; i <= 3; ++i) r2 += (p(i) - a(i)) * (p(i) - a(i));
            clear = clear && r2 >= 1.69f;
        }
        if (clear) atoms.push_back(p);
    }
    // the placed model as the verification reads it: the run's atom list with its count
    run().atoms.NAT = atoms_wanted;
    const Vec3f place = {0.31f, 0.17f, 0.42f};
    for (int n1 = 1; n1 <= atoms_wanted; ++n1) {
        const Vec3f& a = atoms[static_cast<size_t>(n1 - 1)];
        for (int i = 1; i <= 3; ++i) run().scoring.CARATP.CARXYZ(i, n1) = a(i);
        for (int i = 1; i <= 3; ++i) {
            float f = place(i);
            for (int k = 1; k <= 3; ++k) f += CRYSA.CART2F(i, k) * a(k);
            model.fractional(i, n1) = f;
        }
        model.z(n1) = kind(rng) < 8 ? 6 : (kind(rng) < 5 ? 7 : 8);
    }
}

// P2_1/c, or (cubic) a face-centred group with all 24 rotations and the inversion: 48 vector sets
// and 192 Patterson operations, the most the verification meets.
void setup(bool cubic = false) {
    reset_process_state();
    dunsel = std::make_unique<DunselRun>();
    if (cubic) {
        test::set_group(test::cube_rotations(), 2, 6);
        test::set_cell(24.0, 24.0, 24.0, 90.0, 90.0, 90.0);
    } else {
        test::set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
        test::set_cell(11.0, 14.0, 18.0, 90.0, 105.0, 90.0);
    }
    const FArray<float, 8> PATP = {0.93f, 0.76f, 0.55f, 0.35f, 0.19f, 0.09f, 0.03f, 0.0f};
    run().stored_map.profile = PPROFI(PATP);
    make_model(cubic ? 75 : kAtoms);
    float VMAX = 10.0f;
    VECLCO(CRYSA, run().scoring.CARATP, run().atoms.NAT, model.allowed, VMAX);
    window_vmax = VMAX;
    SCADIR(CRYSA, run().scoring.VCTSET, run().scoring.TIFMAP);
    bool ASYMNW = false;
    VECCAL(CRYSA, {model.fractional, model.z, run().atoms.NAT, model.allowed, 0.7f}, run().scoring.VCTSET, run().scoring.vectors, ASYMNW);
}

void BM_Ovltab(benchmark::State& state) {
    const bool cubic = state.range(0) == 1;
    setup(cubic);
    for (auto _ : state) {
        OVLTAB(CRYSA, run().stored_map.profile, run().scoring.VCTSET, run().scoring.overlap);
        benchmark::ClobberMemory();
    }
    // What the work was, once. (The library's counters and DoNotOptimize on a record member are
    // not used: with the installed library they read or wrote the wrong words.)
    static bool told[2] = {false, false};
    if (!told[cubic]) {
        told[cubic] = true;
        double gained = 0.0;
        int met = 0;
        for (int32_t n = 1; n <= run().scoring.VCTSET.NASV; ++n) {
            const float base = run().scoring.VCTSET.ASVECT(VectorRow::base_weight, n);
            const float combined = run().scoring.VCTSET.ASVECT(VectorRow::combined_weight, n);
            gained += combined - base;
            if (combined != base) ++met;
        }
        std::printf(
            "OVLTAB work: %d vectors in %d sets, VMAX %.3f A, RMAX %.3f A, %d vectors gain weight, "
            "mean gain %.2f\n",
            run().scoring.VCTSET.NASV, run().scoring.VCTSET.NSMAX, window_vmax, run().stored_map.profile.RMAX, met,
            gained / run().scoring.VCTSET.NASV);
    }
}
BENCHMARK(BM_Ovltab)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The window, matrices and vector set of the same model, for the share the overlap table takes of
// the model's evaluation before the map is read.
void BM_VectorSetOfOneModel(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        float VMAX = 10.0f;
        VECLCO(CRYSA, run().scoring.CARATP, run().atoms.NAT, model.allowed, VMAX);
        SCADIR(CRYSA, run().scoring.VCTSET, run().scoring.TIFMAP);
        bool ASYMNW = false;
        VECCAL(CRYSA, {model.fractional, model.z, run().atoms.NAT, model.allowed, 0.7f}, run().scoring.VCTSET, run().scoring.vectors, ASYMNW);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VectorSetOfOneModel)->Unit(benchmark::kMillisecond);

}  // namespace
