// The figures of merit on a synthetic structure: 25 equal point atoms at random in P1, the E
// values and phases of every reflection of the index box 5 5 5. The table holds the 300
// strongest reflections (the 100 strongest marked), the 100 weakest form the weakest list. Of 25
// stored solutions one carries the true phases, two carry them with random errors, two the
// phases of a single atom (the coherent false solution of a sign search) and the rest random
// phases. The true solution must lead both quartet figures, PSI0 must reject the single-atom
// solutions, and the combined figure must pick the true one.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "fom_fixtures.hpp"
#include "gelmor_fixtures.hpp"
#include "kernel/file_fixtures.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/solution_ranking.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::fom_synthetic_p1_test {
namespace {

using test::FomRow;
using test::FomWeak;
using test::Hkl;

constexpr int32_t kAtoms = 25;
constexpr int32_t kBox = 5;
constexpr int32_t kTableRows = 300;
constexpr int32_t kSlots = 25;
constexpr int32_t kTrueSlot = 7;
constexpr int32_t kNoisySlots[2] = {3, 18};        // true phases with random errors
constexpr double kNoiseDegrees[2] = {35.0, 60.0};  // standard deviation of those errors
constexpr int32_t kSingleAtomSlots[2] = {11, 22};  // phases of one atom at a random place

struct Reflection {
    Hkl h;
    double E;
    int32_t phase;  // degrees 0..359
};

// The structure factors of the atoms for one of each Friedel pair of the box, normalised to
// E (equal point atoms: |F|^2 averages N).
std::vector<Reflection> structure_reflections(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<std::array<double, 3>> atoms(kAtoms);
    for (auto& a : atoms) a = {u(rng), u(rng), u(rng)};
    const double two_pi = 2.0 * std::acos(-1.0);
    std::vector<Reflection> refl;
    for (int32_t h = 0; h <= kBox; ++h) {
        for (int32_t k = -kBox; k <= kBox; ++k) {
            for (int32_t l = -kBox; l <= kBox; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                double A = 0.0, B = 0.0;
                for (const auto& a : atoms) {
                    const double x = two_pi * (h * a[0] + k * a[1] + l * a[2]);
                    A += std::cos(x);
                    B += std::sin(x);
                }
                const double E = std::hypot(A, B) / std::sqrt(static_cast<double>(kAtoms));
                int32_t phi = static_cast<int32_t>(std::lround(std::atan2(B, A) * 180.0 / std::acos(-1.0))) % 360;
                if (phi < 0) phi += 360;
                refl.push_back({{h, k, l}, E, phi});
            }
        }
    }
    return refl;
}

struct SyntheticP1 {
    std::vector<FomRow> rows;
    std::vector<FomWeak> weak;
};

SyntheticP1 synthetic_p1(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Reflection> refl = structure_reflections(rng);
    std::sort(refl.begin(), refl.end(), [](const Reflection& a, const Reflection& b) { return a.E > b.E; });
    SyntheticP1 s;
    // The weakest list from the weakest up.
    for (std::size_t n = 0; n < static_cast<std::size_t>(kWeakest); ++n) {
        s.weak.push_back({refl[refl.size() - 1 - n].h});
    }
    std::vector<Reflection> table(refl.begin(), refl.begin() + kTableRows);
    std::vector<bool> strongest(table.size());
    for (std::size_t n = 0; n < table.size(); ++n) strongest[n] = n < static_cast<std::size_t>(kStrongest);
    // The table in an order of its own: the strongest are not the first rows.
    std::vector<std::size_t> order(table.size());
    for (std::size_t n = 0; n < order.size(); ++n) order[n] = n;
    std::shuffle(order.begin(), order.end(), rng);
    std::uniform_int_distribution<int32_t> deg(0, 359);
    std::normal_distribution<double> noise(0.0, 1.0);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const std::array<double, 3> single[2] = {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)}};
    for (std::size_t n : order) {
        const Reflection& r = table[n];
        std::vector<int32_t> phase(kSlots);
        for (int32_t j = 1; j <= kSlots; ++j) phase[static_cast<std::size_t>(j - 1)] = deg(rng);
        phase[kTrueSlot - 1] = r.phase;
        for (int q = 0; q < 2; ++q) {
            const int32_t p = r.phase + static_cast<int32_t>(std::lround(kNoiseDegrees[q] * noise(rng)));
            phase[static_cast<std::size_t>(kNoisySlots[q] - 1)] = ((p % 360) + 360) % 360;
            const double x = r.h[0] * single[q][0] + r.h[1] * single[q][1] + r.h[2] * single[q][2];
            const int32_t a = static_cast<int32_t>(std::lround(360.0 * (x - std::floor(x)))) % 360;
            phase[static_cast<std::size_t>(kSingleAtomSlots[q] - 1)] = a;
        }
        s.rows.push_back({r.h, static_cast<float>(NINT(1000.0 * r.E)) / 1000.0f, strongest[n], phase});
    }
    return s;
}

bool is_random(int32_t j) {
    return j != kTrueSlot && j != kNoisySlots[0] && j != kNoisySlots[1] && j != kSingleAtomSlots[0] &&
           j != kSingleAtomSlots[1];
}

struct FomSyntheticP1 : test::ListingStageTest {};

TEST_F(FomSyntheticP1, TrueSolutionHasTheBestFiguresAndWins) {
    DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
    test::load_gelmor_p1();
    test::set_cell(10.0, 10.5, 11.0, 90.0, 95.0, 90.0);
    test::take_crystal();
    test::set_primitive_box(kBox, kBox, kBox);
    const SyntheticP1 s = synthetic_p1(20261216u);
    test::load_fom_table(s.rows, s.weak, kSlots);
    for (int32_t j = 1; j <= kSlots; ++j) {
        DIFTB.KB10X(11, j) = j;
        DIFTB.KB10X(12, j) = 500;  // equal consistency figures: the two stages decide
        DIFTB.KB10X(13, j) = 500;
    }

    const auto t0 = std::chrono::steady_clock::now();
    const int32_t NREL = psi0_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE);
    const auto t1 = std::chrono::steady_clock::now();
    const int32_t NEGQ = negative_quartet_stage(test::gelmor_run().DIFTA, test::gelmor_run().crystal, test::gelmor_run().DAFOPC, test::gelmor_run().DAFOMS_STATE);
    const auto t2 = std::chrono::steady_clock::now();
    const auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };

    ASSERT_GT(NREL, 0);
    ASSERT_TRUE(test::gelmor_run().DAFOMS_STATE.PSIZ);
    ASSERT_GE(NEGQ, 5);
    std::printf(
        "  synthetic P1: %d triplet relationships, %d negative quartets; PSI0 stage %.1f ms, "
        "quartet stage %.1f ms\n",
        NREL, NEGQ, ms(t0, t1), ms(t1, t2));
    const DafopcRecord& DAFOPC = test::gelmor_run().DAFOPC;
    std::printf("  slot     PSI(1)    PSI(2)   NQEST+1   NQC/180  rel.PSI0   rel.NQ\n");
    for (int32_t j = 1; j <= kSlots; ++j) {
        const char* kind = "";
        if (j == kTrueSlot) kind = "  true";
        if (j == kNoisySlots[0] || j == kNoisySlots[1]) kind = "  noisy";
        if (j == kSingleAtomSlots[0] || j == kSingleAtomSlots[1]) kind = "  one atom";
        std::printf("  %4d %10.4f %9.4f %9.4f %9.4f %9.4f %8.4f%s\n", j, DAFOPC.DIF(1, j), DAFOPC.DIF(2, j),
                    DAFOPC.QEST(1, j), DAFOPC.QEST(2, j), DAFOPC.P1SOL(j), DAFOPC.Q1SOL(j), kind);
    }

    // The quartets single out the true solution: first in NQEST + 1 and in NQC, relative figure 1;
    // random phases keep well below it, coherent single-atom phases (every invariant 0) far below.
    EXPECT_EQ(DAFOPC.IQ1SOL(1), kTrueSlot);
    EXPECT_EQ(DAFOPC.IQ2SOL(1), kTrueSlot);
    EXPECT_FLOAT_EQ(DAFOPC.Q1SOL(kTrueSlot), 1.0f);
    std::vector<float> random_psi2;
    for (int32_t j = 1; j <= kSlots; ++j) {
        if (is_random(j)) {
            EXPECT_LT(DAFOPC.Q1SOL(j), 0.9f) << j;
            random_psi2.push_back(DAFOPC.DIF(2, j));
        }
    }
    // PSI0 sums a weakest reflection over the strongest K and partners of the table only, so for
    // the true phases it is no smaller than for random phases (it stays in their band); what it
    // rejects are coherent solutions, whose triplet sums add up: PSI(1) = 1 for one atom.
    std::sort(random_psi2.begin(), random_psi2.end());
    const float median = random_psi2[random_psi2.size() / 2];
    EXPECT_LT(DAFOPC.DIF(2, kTrueSlot), 1.25f * median);
    EXPECT_GT(DAFOPC.DIF(2, kTrueSlot), 0.75f * median);
    for (int32_t j : kSingleAtomSlots) {
        EXPECT_NEAR(DAFOPC.DIF(1, j), 1.0f, 0.01f) << j;
        EXPECT_GT(DAFOPC.DIF(2, j), 4.0f * DAFOPC.DIF(2, kTrueSlot)) << j;
        EXPECT_LT(DAFOPC.P1SOL(j), 0.25f * DAFOPC.P1SOL(kTrueSlot)) << j;
        EXPECT_LT(DAFOPC.Q1SOL(j), 0.5f) << j;
    }

    FArray<int32_t, kSlots> IPQSOL;
    IPQSOL(1) = NREL;
    IPQSOL(2) = NEGQ;
    COMFOM(DIFTB, DAFOPC.P1SOL, DAFOPC.Q1SOL, IPQSOL, kSlots);
    EXPECT_EQ(IPQSOL(1), kTrueSlot);
}

// The same structure through the driver: the solutions delivered reflection by reflection, the
// weakest list on E100, the final call naming the best solution.
TEST_F(FomSyntheticP1, DriverNamesTheTrueSolution) {
    test::load_gelmor_p1();
    test::set_primitive_box(kBox, kBox, kBox);
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    const SyntheticP1 s = synthetic_p1(20261216u);
    std::vector<test::WorkRow> work;
    for (const FomRow& r : s.rows) work.push_back({r.h[0], r.h[1], r.h[2], 100, 0});
    test::load_work_table(work);
    DiftbRecord& DIFTB = test::fresh_gelmor_run_on_same_table().DIFTB;
    for (int32_t j = 1; j <= kSlots; ++j) {
        DIFTB.KB10X(11, j) = j;
        DIFTB.KB10X(12, j) = 500;
        DIFTB.KB10X(13, j) = 500;
    }
    // The E1 threshold just below the 100th strongest E of the table.
    std::vector<float> e;
    for (const FomRow& r : s.rows) e.push_back(r.E);
    std::sort(e.begin(), e.end(), std::greater<float>());
    const float e1100 = 0.5f * (e[kStrongest - 1] + e[kStrongest]);
    test::gelmor_run().DAFOMS_STATE.state = 0;
    open_figures_of_merit(25, e1100, kTableRows, figure_tables(test::gelmor_run()));
    for (int32_t j = 1; j <= kSlots; ++j) {
        for (int32_t r = 1; r <= kTableRows; ++r) {
            const FomRow& row = s.rows[static_cast<std::size_t>(r - 1)];
            const FArray<int32_t, 3> H = {row.h[0], row.h[1], row.h[2]};
            const int32_t packed = INPACK(test::gelmor_run().DIFTA, H);
            take_trial_reflection(TrialReflection{packed, row.E, row.phase[static_cast<std::size_t>(j - 1)], 1.0f, row.E, r},
                                  j, figure_tables(test::gelmor_run()));
        }
    }
    std::vector<std::string> records = {
        "E100   SYNTH     " + edit_I(665, 6) + edit_I(100, 6) + " " + edit_F(12.5, 10, 3) + " " + edit_F(3.25, 10, 3),
        " For " + edit_I(100, 3) + " weakest reflections: E1+Eobs+SIG(Eobs) = 0.12 upto 0.87"};
    for (const FomWeak& w : s.weak) records.push_back(edit_I(w.h[0], 4) + edit_I(w.h[1], 4) + edit_I(w.h[2], 4));
    records.push_back("END");
    test::write_records("e100", records);
    int32_t KINQ = 0;
    FILINQ(SYSTA.IFILE(unit::kE100), "E100", Form::Formatted, Access::Input, KINQ);
    ASSERT_EQ(KINQ, 0);
    std::string head;
    ASSERT_TRUE(Units::instance().read_record(SYSTA.IFILE(unit::kE100), head));
    const int32_t ILINK = choose_solution(figure_tables(test::gelmor_run()));
    DafomsState& DAFOMS_STATE = test::gelmor_run().DAFOMS_STATE;
    EXPECT_EQ(DAFOMS_STATE.IRED, kStrongest);
    EXPECT_EQ(DAFOMS_STATE.IBEST, kSlots);
    EXPECT_EQ(ILINK, kTrueSlot);
    std::printf("  driver: best slot %d; rel. PSI0 %.4f, rel. NQ %.4f of the true slot\n", ILINK,
                test::gelmor_run().DAFOPC.P1SOL(kTrueSlot), test::gelmor_run().DAFOPC.Q1SOL(kTrueSlot));
    Units::instance().close(SYSTA.IFILE(unit::kE100), true);
}

}  // namespace
}  // namespace tormex::fom_synthetic_p1_test
