// The triplet pass: its sums against a brute force that forms every triplet straight from the
// symmetry operators (no packed index, no address table), in a primitive and a centred group and
// for data expanded to P1; the weight-sum guard and the clamped store; pairs too weak to count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kernel/file_fixtures.hpp"
#include "gelmor_fixtures.hpp"
#include "triplet_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "phase_expansion/triplets.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "test_support.hpp"

namespace tormex::triplets_test {
namespace {

using test::Equivalent;
using test::WorkRow;
using test::equivalents_of;
using test::fold_phase;
using test::load_work_table;

struct Sums {
    long A = 0, B = 0, F = 0;
};

// Every triplet of every pair of the listed rows, from the definitions: the equivalents of the
// later member and their Friedel mates in turn, the sum with the earlier member, the stored row
// of which the sum is an equivalent (or its opposite), one contribution per row and pair, none to
// the pair itself, none to a row whose weight sum has passed 32000.
std::vector<Sums> brute_force_sums(const std::vector<WorkRow>& rows) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    std::vector<Sums> s(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) s[r].F = rows[r].f0;
    std::vector<std::size_t> list;
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (rows[r].listed) list.push_back(r);
    const double rad = std::atan(1.0) / 45.0;
    for (std::size_t a = 1; a < list.size(); ++a) {
        const WorkRow& h1 = rows[list[a]];
        const int32_t H1[3] = {h1.h, h1.k, h1.l};
        // Columns: the equivalents with their phases, then their Friedel mates with the phases negated.
        struct Column {
            int32_t h[3];
            double phase;
        };
        std::vector<Column> cols;
        const std::vector<Equivalent> eq = equivalents_of(H1);
        for (const Equivalent& e : eq) cols.push_back({{e.h[0], e.h[1], e.h[2]}, h1.phase + e.shift});
        for (const Equivalent& e : eq) cols.push_back({{-e.h[0], -e.h[1], -e.h[2]}, -(h1.phase + e.shift)});
        for (std::size_t b = 0; b < a; ++b) {
            const WorkRow& h2 = rows[list[b]];
            const long P = static_cast<long>(h1.ew) * h2.ew;
            std::vector<std::size_t> hits;
            for (const Column& c : cols) {
                const int32_t H3[3] = {c.h[0] + h2.h, c.h[1] + h2.k, c.h[2] + h2.l};
                if (std::abs(H3[0]) > DIFTA.MAXHKL(1) || std::abs(H3[1]) > DIFTA.MAXHKL(2) ||
                    std::abs(H3[2]) > DIFTA.MAXHKL(3))
                    continue;
                // The phase the triplet gives H3: phase of H1' plus phase of H2.
                const double phi3_of_H3 = c.phase + h2.phase;
                for (std::size_t r = 0; r < rows.size(); ++r) {
                    const int32_t K[3] = {rows[r].h, rows[r].k, rows[r].l};
                    bool matched = false;
                    for (const Equivalent& k : equivalents_of(K)) {
                        int sign = 0;
                        if (k.h[0] == H3[0] && k.h[1] == H3[1] && k.h[2] == H3[2]) sign = 1;
                        if (k.h[0] == -H3[0] && k.h[1] == -H3[1] && k.h[2] == -H3[2]) sign = -1;
                        if (sign == 0) continue;
                        matched = true;
                        if (r == list[a] || r == list[b]) break;
                        bool seen = false;
                        for (std::size_t x : hits) seen = seen || x == r;
                        if (seen) break;
                        hits.push_back(r);
                        const int32_t phi = fold_phase(sign * phi3_of_H3 - k.shift);
                        if (s[r].F > 32000) break;
                        s[r].A += P * std::lround(1000.0 * std::cos(phi * rad)) / 1000000;
                        s[r].B += P * std::lround(1000.0 * std::sin(phi * rad)) / 1000000;
                        s[r].F += P / 1000;
                        break;
                    }
                    if (matched) break;
                }
            }
        }
    }
    return s;
}

Sums stored_sums(int32_t r) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    const int32_t K = DIFTA.MCT + 7 * (r - 1);
    return {DIFTA.ITAB(K + 4), DIFTA.ITAB(K + 5), DIFTA.ITAB(K + 6)};
}

// Seven reflections, six of them in the working list, whose sums and differences (and those of
// their equivalents) fall on one another: triplets through the identity, through the twofold
// screw with and without its 180-degree shift, and through Friedel mates. (0,2,0) with (1,1,0)
// before it and (2,1,-1) after it gives sums that fall on the pair's own reflections.
const std::vector<WorkRow> kRows = {
    {1, 1, 0, 150, 17},   {0, 1, 1, 230, 95},  {1, 2, 1, 190, 200}, {0, 2, 0, 170, 120},
    {1, 0, -1, 310, 310}, {2, 1, -1, 120, 45}, {1, 2, -1, 200, 170, 200, false},
};

TEST(TripletPass, SumsEqualThoseFormedFromTheDefinitions) {
    struct Case {
        const char* group;
        int32_t lattice_code;
        bool expanded;
        std::vector<WorkRow> rows;
    };
    const Case cases[] = {
        {"P2_1", 1, false, kRows},
        {"P2_1 expanded to P1", 1, true, kRows},
        // C2: h + k even; the packed index halves k, so H3 is packed from its indices.
        {"C2", 4, false,
         {{1, 1, 0, 150, 17}, {0, 2, 1, 230, 95}, {1, 3, 1, 190, 200}, {0, 2, 0, 170, 120},
          {1, -1, -1, 310, 310}, {2, 0, -1, 120, 45}, {1, 3, -1, 200, 170, 200, false}}},
    };
    std::vector<std::vector<long>> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        reset_process_state();
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        if (c.lattice_code == 4) {
            test::load_gelmor_group({"x,y,z", "-x,y,-z"}, 1, 2, 2, 2);
            test::set_lattice(4);
        } else {
            test::load_gelmor_p21();
        }
        test::gelmor_run().settings.treat_as_p1 = c.expanded;
        DIFTA.MAXHKL(1) = 3;
        DIFTA.MAXHKL(2) = 4;
        DIFTA.MAXHKL(3) = 3;
        DIFTA.MCTLAT = c.lattice_code;
        set_packing_constants(DIFTA);
        load_work_table(c.rows);
        GENER(test::gelmor_run().settings, test::gelmor_run().crystal, test::gelmor_run().DIFTA, test::gelmor_run().clamps);
        const std::vector<Sums> want = brute_force_sums(c.rows);
        int32_t reached = 0;
        std::vector<long> flat;
        for (int32_t r = 1; r <= static_cast<int32_t>(c.rows.size()); ++r) {
            const Sums got = stored_sums(r);
            const Sums& w = want[static_cast<std::size_t>(r - 1)];
            EXPECT_EQ(got.A, w.A) << "row " << r;
            EXPECT_EQ(got.B, w.B) << "row " << r;
            EXPECT_EQ(got.F, w.F) << "row " << r;
            if (w.F > c.rows[static_cast<std::size_t>(r - 1)].f0) ++reached;
            flat.insert(flat.end(), {got.A, got.B, got.F});
        }
        // The fixture reaches at least five rows (all six through the twofold axes).
        EXPECT_GE(reached, 5);
        results.push_back(flat);
    }
    // Expanded data know only H1 and -H1: fewer triplets than with the screw axis.
    EXPECT_NE(results[0], results[1]);
}

TEST(TripletPass, WeightGuardStopsARecordAndTheStoreClampsInsteadOfWrapping) {
    test::TempWorkDir dir;
    WR24();
    test::load_gelmor_p1();
    test::set_primitive_box(3, 3, 3);
    // Row 3, (1,1,0), is reached from two pairs: (0,1,0) + (1,0,0) carries its weight sum from
    // 32000 to 32801 (stored as 32767, one clamp), and -(2,1,0) + (1,0,0) then finds it above
    // 32000 and adds nothing.
    load_work_table({{1, 0, 0, 895, 10}, {0, 1, 0, 895, 20}, {1, 1, 0, 100, 0, 200, false, 32000},
                     {2, 1, 0, 895, 40}});
    GENER(test::gelmor_run().settings, test::gelmor_run().crystal, test::gelmor_run().DIFTA, test::gelmor_run().clamps);
    const Sums guarded = stored_sums(3);
    EXPECT_EQ(guarded.F, 32767);
    // cos 30 and sin 30 of the only contribution: phase 10 + 20.
    EXPECT_EQ(guarded.A, 895L * 895 * 866 / 1000000);
    EXPECT_EQ(guarded.B, 895L * 895 * 500 / 1000000);
    WR24();
    EXPECT_EQ(test::count_of(test::unit_records(unit::kLis1), "     1 values clamped to 16 bits in GENER"), 1);
}

TEST(TripletPass, NothingAddedByWeakPairsOrAShortList) {
    test::load_gelmor_p1();
    test::set_primitive_box(3, 3, 3);
    // P = 30 x 30 = 900: every truncated contribution is 0.
    load_work_table({{1, 0, 0, 30, 10}, {0, 1, 0, 30, 20}, {1, 1, 0, 30, 0, 200, false}});
    GENER(test::gelmor_run().settings, test::gelmor_run().crystal, test::gelmor_run().DIFTA, test::gelmor_run().clamps);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(stored_sums(r).F, 0);
    // One member: no pair at all, whatever the weights.
    load_work_table({{1, 0, 0, 300, 10}, {0, 1, 0, 300, 20, 200, false}, {1, 1, 0, 300, 0, 200, false}});
    GENER(test::gelmor_run().settings, test::gelmor_run().crystal, test::gelmor_run().DIFTA, test::gelmor_run().clamps);
    for (int32_t r = 1; r <= 3; ++r) EXPECT_EQ(stored_sums(r).F, 0);
}

TEST(TripletPass, PhaseFoldAndContribution) {
    // s (phi1' + phi2) - shift, folded into 1..360: a multiple of 360 gives 360.
    EXPECT_EQ(triplet_phase(200, 160, 1, 0), 360);
    EXPECT_EQ(triplet_phase(-200, -160, 1, 0), 360);
    EXPECT_EQ(triplet_phase(100, 20, -1, 180), 60);  // -120 - 180 = -300 -> 60
    EXPECT_EQ(triplet_phase(-730, 0, 1, 0), 350);
    QM38();
    const TripletContribution at360 = triplet_contribution(40000, 360, SINCOS);
    EXPECT_EQ(at360.A, 40);
    EXPECT_EQ(at360.B, 0);
    EXPECT_EQ(at360.F, 40);
    // Truncation toward zero on negative products: 40000 x cos 120 = -20.
    const TripletContribution at240 = triplet_contribution(40000, 240, SINCOS);
    EXPECT_EQ(at240.A, -20);
    EXPECT_EQ(at240.B, -34);  // 40000 x -866 / 10^6 = -34.64
}

}  // namespace
}  // namespace tormex::triplets_test
