// A solution table for the figures of merit built straight from a list of reflections: the
// address table of the phase expansion (through the working-table fixture), the rows of every
// slot with their E values, phases and reflection numbers, the weakest reflections with their
// parity codes, and the driver values the two stages read. Also a direct reference of the PSI0
// sums, formed from the symmetry equivalents and exact trigonometry without the packed look-up.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/packed_index.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "triplet_fixtures.hpp"
#include "run_fixture.hpp"

namespace tormex::test {

using Hkl = std::array<int32_t, 3>;

// One reflection of the table: its indices, E, whether it is one of the marked strongest, and its
// phase in every slot (slot j takes phase[j - 1]; missing slots repeat the last phase).
struct FomRow {
    Hkl h;
    float E;
    bool strongest;
    std::vector<int32_t> phase;
};

// A weakest reflection and its parity code (0..7; -1: taken from its indices).
struct FomWeak {
    Hkl h;
    int32_t code = -1;
};

inline int32_t parity_code_of(const Hkl& h) {
    return std::abs(h[0] % 2) + 2 * std::abs(h[1] % 2) + 4 * std::abs(h[2] % 2);
}

// Fills the address table for rows 1..n (reflection number = row), the slots 1..nslots of the run's DAFOPC
// (IREFN = row number in every slot), ITAD, the weakest list and DAFOMS_STATE. The group and the
// index box must be set first.
inline void load_fom_table(const std::vector<FomRow>& rows, const std::vector<FomWeak>& weak, int32_t nslots) {
    std::vector<WorkRow> work;
    for (const FomRow& r : rows) work.push_back({r.h[0], r.h[1], r.h[2], 100, 0});
    load_work_table(work);

    DafopcRecord& T = test::gelmor_run().DAFOPC;
    for (int32_t r = 1; r <= static_cast<int32_t>(rows.size()); ++r) {
        const FomRow& row = rows[static_cast<std::size_t>(r - 1)];
        const FArray<int32_t, 3> H = {row.h[0], row.h[1], row.h[2]};
        for (int32_t j = 1; j <= nslots; ++j) {
            const std::size_t p = std::min(static_cast<std::size_t>(j - 1), row.phase.size() - 1);
            T.ITAB25(kFomPackedIndex, r, j) = INPACK(test::gelmor_run().DIFTA, H);
            T.ITAB25(kFomE, r, j) = NINT(1000.0f * row.E);
            T.ITAB25(kFomPhase, r, j) = row.phase[p];
            T.ITAB25(kFomWeight, r, j) = 1000;
            T.IREFN(r, j) = r;
        }
        if (row.strongest) T.ITAB25(kFomE, r, 1) = -T.ITAB25(kFomE, r, 1);
        T.itad(r) = r;
    }
    for (int32_t i = 1; i <= static_cast<int32_t>(weak.size()); ++i) {
        const FomWeak& w = weak[static_cast<std::size_t>(i - 1)];
        for (int32_t c = 1; c <= 3; ++c) T.IWEAK(c, i) = w.h[static_cast<std::size_t>(c - 1)];
        T.IWEAK(4, i) = w.code >= 0 ? w.code : parity_code_of(w.h);
    }
    DafomsState& S = test::gelmor_run().DAFOMS_STATE;
    S.NNSYMM = test::gelmor_run().settings.treat_as_p1 ? 1 : CRYSA.NSYMM;
    S.IICENT = test::gelmor_run().settings.treat_as_p1 ? 1 : CRYSA.ICENT;
    S.IBEST = nslots;
    S.IREF = static_cast<int32_t>(rows.size());
    S.N100 = static_cast<int32_t>(weak.size());
}

// The PSI0 sums of one weakest reflection and slot before the modulus is taken: sum E E cos,
// sum E E sin, sum |E E e^(i phi)| (|cos| in the centrosymmetric case), and the sum over K of the
// root of the squared terms of its equivalents; with the hits of every weakest reflection.
struct Psi0Reference {
    std::vector<std::vector<std::array<double, 4>>> sums;  // [weak][slot]
    std::vector<int32_t> hits;                            // [weak]
};

// Straight from the rows: every equivalent K' of a strongest K (and its opposite, with the
// opposite phase), every weakest H, the partner H - K' searched among the equivalents of all
// rows inside the index box. Pairs (row, slot) in `left_out` take no part in that slot. Reads
// NNSYMM and IICENT of the run's DAFOMS_STATE: load the table first.
inline Psi0Reference psi0_reference(const std::vector<FomRow>& rows, const std::vector<FomWeak>& weak, int32_t nslots,
                                    const std::set<std::pair<int32_t, int32_t>>& left_out = {}) {
    DafomsState& DAFOMS_STATE = test::gelmor_run().DAFOMS_STATE;
    const DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const bool centric = DAFOMS_STATE.IICENT != 1;
    const auto phase = [&](int32_t r, int32_t j) {
        const std::vector<int32_t>& p = rows[static_cast<std::size_t>(r - 1)].phase;
        return static_cast<double>(p[std::min(static_cast<std::size_t>(j - 1), p.size() - 1)]);
    };
    // Triple -> (row, sign, shift): its phase in slot j is sign * (phase of the row + shift).
    struct Partner {
        int32_t row;
        int sign;
        double shift;
    };
    std::map<Hkl, Partner> partners;
    for (int32_t r = 1; r <= static_cast<int32_t>(rows.size()); ++r) {
        const Hkl& h = rows[static_cast<std::size_t>(r - 1)].h;
        const int32_t H[3] = {h[0], h[1], h[2]};
        for (const Equivalent& e : equivalents_of(H)) {
            bool inside = true;
            for (int c = 0; c < 3; ++c) inside = inside && std::abs(e.h[c]) <= DIFTA.MAXHKL(c + 1);
            if (!inside) continue;
            partners.emplace(Hkl{e.h[0], e.h[1], e.h[2]}, Partner{r, 1, e.shift});
            partners.emplace(Hkl{-e.h[0], -e.h[1], -e.h[2]}, Partner{r, -1, e.shift});
        }
    }
    Psi0Reference ref;
    ref.sums.assign(weak.size(), std::vector<std::array<double, 4>>(static_cast<std::size_t>(nslots), {0, 0, 0, 0}));
    ref.hits.assign(weak.size(), 0);
    const double rad = std::acos(-1.0) / 180.0;
    for (int32_t rk = 1; rk <= static_cast<int32_t>(rows.size()); ++rk) {
        const FomRow& krow = rows[static_cast<std::size_t>(rk - 1)];
        if (!krow.strongest) continue;
        const int32_t K[3] = {krow.h[0], krow.h[1], krow.h[2]};
        const std::vector<Equivalent> eq = equivalents_of(K);
        if (static_cast<int32_t>(eq.size()) != DAFOMS_STATE.NNSYMM) continue;
        for (std::size_t i = 0; i < weak.size(); ++i) {
            std::vector<std::array<double, 4>> pair(static_cast<std::size_t>(nslots), {0, 0, 0, 0});
            for (int sigma : {1, -1}) {
                for (const Equivalent& e : eq) {
                    const Hkl d = {weak[i].h[0] - sigma * e.h[0], weak[i].h[1] - sigma * e.h[1],
                                   weak[i].h[2] - sigma * e.h[2]};
                    const auto it = partners.find(d);
                    if (it == partners.end()) continue;
                    const Partner& q = it->second;
                    ++ref.hits[i];
                    for (int32_t j = 1; j <= nslots; ++j) {
                        if (left_out.count({rk, j}) != 0 || left_out.count({q.row, j}) != 0) continue;
                        const double phi = sigma * (phase(rk, j) + e.shift) + q.sign * (phase(q.row, j) + q.shift);
                        const double ee = static_cast<double>(krow.E) * rows[static_cast<std::size_t>(q.row - 1)].E;
                        const double ec = ee * std::cos(phi * rad);
                        const double es = centric ? 0.0 : ee * std::sin(phi * rad);
                        std::array<double, 4>& a = pair[static_cast<std::size_t>(j - 1)];
                        a[0] += ec;
                        a[1] += es;
                        a[2] += centric ? std::fabs(ec) : std::hypot(ec, es);
                        a[3] += ec * ec + es * es;
                    }
                }
            }
            for (int32_t j = 1; j <= nslots; ++j) {
                std::array<double, 4>& s = ref.sums[i][static_cast<std::size_t>(j - 1)];
                const std::array<double, 4>& a = pair[static_cast<std::size_t>(j - 1)];
                for (int k = 0; k < 3; ++k) s[static_cast<std::size_t>(k)] += a[static_cast<std::size_t>(k)];
                s[3] += std::sqrt(a[3]);
            }
        }
    }
    return ref;
}

}  // namespace tormex::test
