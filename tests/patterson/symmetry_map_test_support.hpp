// Helpers of the tests of the symmetry map: the stored block beside the weighted minimum function
// evaluated afresh at every grid point, and the distance from a position to the nearest copy of a
// site that the search cannot tell from it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "holva_run_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "process_stage_inputs.hpp"
#include "test_stored_map.hpp"

namespace tormex::test::holva {

// What the whole block of the symmetry map holds beside the brute-force minimum.
struct BlockBesideMinimum {
    int mismatches = 0;  // grid points whose element differs from the minimum's
    int neutral = 0;     // grid points none of whose Harker vectors could be evaluated
    int points = 0;      // grid points of the block
    std::vector<std::pair<float, Vec3f>> values;  // every grid point's value read back, and where
};

// Every grid point of the block of the run's symmetry map against the weighted minimum over all
// Harker operations (SSMINF with no operation skipped), or the neutral value PLIM where none could
// be evaluated. The first few differences are reported as failures.
inline BlockBesideMinimum symmetry_map_beside_minimum(const SymmetryMapWork& symmetry_map) {
    BlockBesideMinimum r;
    const SymdekRecord& S = symmetry_map.SYMDEK;
    const FSpan<int16_t> ITAB = test::stored_map.table.flat();
    for (int iz = S.ISS(3); iz <= S.LXYZS(3); ++iz)
        for (int iy = S.ISS(2); iy <= S.LXYZS(2); ++iy)
            for (int ix = S.ISS(1); ix <= S.LXYZS(1); ++ix) {
                const Vec3f X = {ix / S.GTXYZS(1), iy / S.GTXYZS(2), iz / S.GTXYZS(3)};
                int32_t NEMIN = 0;
                const float v = SSMINF(symmetry_map, X, 0, true, NEMIN, PATDAT);
                const int16_t want = symmetry_map_code(NEMIN == 0 ? PATDAT.PLIM : v);
                if (NEMIN == 0) ++r.neutral;
                const int16_t got = ITAB(symmetry_map_address(S, ix, iy, iz));
                if (got != want && ++r.mismatches <= 5)
                    ADD_FAILURE() << "grid point " << ix << " " << iy << " " << iz << ": " << got << ", minimum " << want
                                  << " (operation " << NEMIN << ")";
                r.values.emplace_back(symmetry_map_value(got), X);
                ++r.points;
            }
    return r;
}

// The distance (A) from p to the nearest position equivalent to site x under the operations of the
// crystal data, the inversion, the centring, the permitted origin shifts of O and a free shift
// along its polar direction, modulo lattice translations.
inline double distance_to_equivalent_site(const float* p, const double* x, const OrignsRecord& O) {
    const CrysaRecord& C = CRYSA;
    const int shifts = O.NOR < 1 ? 1 : O.NOR;
    const bool body_diagonal = O.RVPOL(1) > 0.5f && O.RVPOL(2) > 0.5f && O.RVPOL(3) > 0.5f;
    double best = std::numeric_limits<double>::infinity();
    for (int op = 1; op <= C.NSYMM; ++op)
        for (int inv = -1; inv <= 1; inv += 2)
            for (int lt = 1; lt <= std::max(1, C.NLATT); ++lt)
                for (int o = 1; o <= shifts; ++o) {
                    double d[3];
                    for (int i = 0; i < 3; ++i) {
                        double r = C.TSYMM(i + 1, op);
                        for (int j = 0; j < 3; ++j) r += C.IRSYMM(i + 1, j + 1, op) * x[j];
                        double img = inv * r + C.TLATT(i + 1, lt) + (O.NOR < 1 ? 0.0 : O.ORIG(i + 1, o));
                        d[i] = p[i] - img;
                    }
                    if (O.IDDPOL == 1 && body_diagonal) {
                        const double mean = (d[0] + d[1] + d[2]) / 3.0;
                        for (double& v : d) v -= mean;
                    } else if (O.IDDPOL == 1) {
                        for (int i = 0; i < 3; ++i)
                            if (O.RVPOL(i + 1) > 0.5f) d[i] = 0.0;
                    } else if (O.IDDPOL == 3) {
                        return 0.0;
                    }
                    for (double& v : d) v -= std::nearbyint(v);
                    double q = 0.0;
                    for (int i = 0; i < 3; ++i)
                        for (int j = 0; j < 3; ++j) q += d[i] * C.RRMAT(i + 1, j + 1) * d[j];
                    best = std::min(best, std::sqrt(std::max(q, 0.0)));
                }
    return best;
}

}  // namespace tormex::test::holva
