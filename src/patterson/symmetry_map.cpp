/*
 * Tabulates the symmetry minimum function on a grid of its own, in the spare elements behind the
 * Patterson values of one shared 16-bit table. SYSTOP has to come first: it takes the finest grid
 * whose block fits, saves the layout and marks the block empty. SYMMAP then fills the block
 * through compute_symmetry_map, which takes the Harker operations one after another and hands runs
 * of points to store_run; STORSY does one such run on its own. Elements are only ever lowered
 * during the filling, so values left from an earlier map would hide new ones.
 */
#include "patterson/symmetry_map.hpp"

#include <algorithm>
#include <cstdint>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

// The upper limit also keeps the cast in range, since 30254 lies below the int16_t maximum of
// 32767. A value of 10 gives 990; a value of 400 would give 39600 and is held as 30254.
int16_t symmetry_map_code(float v) {
    return static_cast<int16_t>(NINT_RANGE(static_cast<double>(v * kSymmetryMapUnits), 0, kSymmetryMapEmpty));
}

bool symmetry_map_layout(FSpan<const float> ASY, FSpan<const int32_t> NXYZ, int32_t NUMXYZ, int32_t CAPACITY,
                         SymdekRecord& S) {
    // Goes negative when the Patterson values alone exceed CAPACITY; no grid fits then and the
    // result is false.
    const int64_t MLEFT = static_cast<int64_t>(CAPACITY) - NUMXYZ;
    // The grid factors 2.0, 1.9, ..., 1.0, stepped in single precision: the step after 1.0 is
    // 0.8999997, below the last factor allowed.
    for (float f = 2.0f; f >= 0.9f; f -= 0.1f) {
        for (int i = 1; i <= 3; ++i) {
            S.NXYZS(i) = NINT(f * static_cast<float>(NXYZ(i)));
            S.GTXYZS(i) = static_cast<float>(S.NXYZS(i));
            S.FSTPSY(i) = 1.0f / S.GTXYZS(i);
            // INT cuts towards zero, so the 0.999 widens the box to whole grid points before the
            // margin of two is added. With NXYZ 50 and factor 2.0 the axis has 100 intervals; a
            // box from 0 to 0.5 gives ISS = INT(-0.999) - 2 = -2, LXYZS = INT(50.999) + 2 = 52 and
            // 55 points.
            S.ISS(i) = INT(S.GTXYZS(i) * ASY(2 * i - 1) - 0.999f) - 2;
            S.LXYZS(i) = INT(S.GTXYZS(i) * ASY(2 * i) + 0.999f) + 2;
            S.NUMS(i) = S.LXYZS(i) - S.ISS(i) + 1;
        }
        // The product is formed in 64 bits so that the comparison with MLEFT holds for large
        // blocks too; the 32-bit NUSXYZ is capped and is exact whenever the function returns true.
        const int64_t points = static_cast<int64_t>(S.NUMS(1)) * S.NUMS(2) * S.NUMS(3);
        S.NUSXY = S.NUMS(1) * S.NUMS(2);
        S.NUSXYZ = static_cast<int32_t>(std::min<int64_t>(points, INT32_MAX));
        // Chosen so that the first point (ISS(1), ISS(2), ISS(3)) gets address NUMXYZ + 1,
        // directly behind the last Patterson value.
        S.NUMSC = S.ISS(1) + S.NUMS(1) * S.ISS(2) + S.NUSXY * S.ISS(3) - NUMXYZ - 1;
        if (points <= MLEFT) return true;
    }
    return false;
}

}  // namespace tormex

namespace tormex {

namespace {

// The largest element held by the run of n(1) x n(2) x n(3) points from IX.
int16_t largest_held(const SymdekRecord& S, FSpan<const int16_t> ITAB, FSpan<const int32_t> IX, const int32_t (&n)[3]) {
    // Zero is the lowest value an element can have, so it is a valid start for the maximum.
    int16_t held = 0;
    for (int32_t kz = 0; kz < n[2]; ++kz)
        for (int32_t ky = 0; ky < n[1]; ++ky) {
            // x runs fastest in the table, so one address per row is enough and the points of the
            // row follow it.
            const int32_t row = symmetry_map_address(S, IX(1), IX(2) + ky, IX(3) + kz);
            for (int32_t kx = 0; kx < n[0]; ++kx) held = std::max(held, ITAB(row + kx));
        }
    return held;
}

// Lowers the elements of one run for operation NSY1. The Patterson map is read once, at X; only
// the weight is worked out again for each point, because it depends on the position even where the
// vector does not.
void store_run(const SymdekRecord& S, const SymmetryMinimumInputs& in, FSpan<int16_t> ITAB, FSpan<const float> X,
               FSpan<const int32_t> IX, int32_t NSY1, FSpan<const int32_t> NUMSS1) {
    // Turns the loop counts of the caller into the lengths of the run: with 55 points on an axis,
    // NUMSS1 = 1 gives 55 - 1 + 1 = 55, the whole axis, and NUMSS1 = 55 gives 1, the single index
    // IX.
    const int32_t n[3] = {S.NUMS(1) - NUMSS1(1) + 1, S.NUMS(2) - NUMSS1(2) + 1, S.NUMS(3) - NUMSS1(3) + 1};
    int32_t NEMIN = 0;
    // One Patterson value serves the whole run: the vector does not change along it.
    const float F = symmetry_minimum(in, X, NSY1, false, NEMIN);
    const float full = harker_weighted_value(in.crystal, in.table, in.PATAD, NSY1, X, 1, F);
    // Between the unweighted value and the one with the full weight lies every weighted value.
    const float lowest = std::min(F, full);
    // No weighted value can be below lowest, so if even the largest element held is not above it,
    // the test w < old would fail at every point and the weights need not be computed.
    if (lowest >= symmetry_map_value(largest_held(S, ITAB, IX, n))) return;
    Vec3f XG;
    for (int32_t kz = 0; kz < n[2]; ++kz)
        for (int32_t ky = 0; ky < n[1]; ++ky) {
            const int32_t row = symmetry_map_address(S, IX(1), IX(2) + ky, IX(3) + kz);
            for (int32_t kx = 0; kx < n[0]; ++kx) {
                const int32_t k[3] = {kx, ky, kz};
                // Positions come from the unreduced indices, so points in the margin may have
                // coordinates below 0 or above 1.
                for (int i = 1; i <= 3; ++i) XG(i) = static_cast<float>(IX(i) + k[i - 1]) / S.GTXYZS(i);
                const float old = symmetry_map_value(ITAB(row + kx));
                const float w = harker_weighted_value(in.crystal, in.table, in.PATAD, NSY1, XG, 0, F);
                // The strict comparison with the value read back leaves an element alone on a tie
                // and keeps the lowest value over the operations done so far.
                if (w < old) ITAB(row + kx) = symmetry_map_code(w);
            }
        }
}

// Whether some Harker operation of the table has its vector at X away from every lattice point.
bool some_operation_evaluated(const SymmetryMinimumInputs& in, FSpan<const float> X) {
    // Starts at 2 like the filling loop, so both look at the same operations; the first one that
    // can be evaluated settles the answer.
    for (int32_t k = 2; k <= in.table.NSSY; ++k) {
        Vec3f V;
        HARVEC(in.table.IRSY1.mat(k), in.table.TSY1.col(k), X, V);
        REDFCO(V, V, 3);
        if (!harker_vector_at_lattice_point(in.crystal, V, in.FSTPSY)) return true;
    }
    return false;
}

}  // namespace

void compute_symmetry_map(const SymdekRecord& S, const SymmetryMinimumInputs& in, float PLIM, FSpan<int16_t> ITAB) {
    // Without this return the second pass would find no evaluated operation at any point and turn
    // the whole block into the neutral value.
    if (in.table.NSSY <= 1) return;
    FArray<int32_t, 3> NUMSS1, IX;
    Vec3f X;
    for (int32_t NSY1 = 2; NSY1 <= in.table.NSSY; ++NSY1) {
        for (int i = 1; i <= 3; ++i) {
            // A zero column i means that coordinate i drops out of the vector. The loop over that
            // axis then takes one step, from ISS(i), and store_run covers the rest. For a vector
            // (2x, 0, 2z) the y loop runs once and each run spans all y.
            const bool zero_column =
                in.table.IRSY1(1, i, NSY1) == 0 && in.table.IRSY1(2, i, NSY1) == 0 && in.table.IRSY1(3, i, NSY1) == 0;
            NUMSS1(i) = zero_column ? 1 : S.NUMS(i);
        }
        for (int32_t kz = 0; kz < NUMSS1(3); ++kz)
            for (int32_t ky = 0; ky < NUMSS1(2); ++ky)
                for (int32_t kx = 0; kx < NUMSS1(1); ++kx) {
                    IX(1) = S.ISS(1) + kx, IX(2) = S.ISS(2) + ky, IX(3) = S.ISS(3) + kz;
                    for (int i = 1; i <= 3; ++i) X(i) = static_cast<float>(IX(i)) / S.GTXYZS(i);
                    store_run(S, in, ITAB, X, IX, NSY1, NUMSS1);
                }
    }
    // The second pass has to follow all operations, since only then does an empty mark show that
    // nothing was stored at the point.
    const int16_t neutral = symmetry_map_code(PLIM);
    for (int32_t iz = S.ISS(3); iz <= S.LXYZS(3); ++iz)
        for (int32_t iy = S.ISS(2); iy <= S.LXYZS(2); ++iy)
            for (int32_t ix = S.ISS(1); ix <= S.LXYZS(1); ++ix) {
                int16_t& e = ITAB(symmetry_map_address(S, ix, iy, iz));
                // An element still empty is not proof that no vector could be evaluated: the
                // values found may all have been at or above the mark. Such a point keeps the
                // mark, and only one without an evaluated operation becomes neutral.
                if (e != kSymmetryMapEmpty) continue;
                X(1) = static_cast<float>(ix) / S.GTXYZS(1);
                X(2) = static_cast<float>(iy) / S.GTXYZS(2);
                X(3) = static_cast<float>(iz) / S.GTXYZS(3);
                if (!some_operation_evaluated(in, X)) e = neutral;
            }
}

void SYMMAP(const SymmetryMapWork& symmetry_map, const SymmetryMinimumInputs& in, float PLIM, StoredMap& map) {
    // The whole table is handed over, not just the block, because the addresses already count the
    // Patterson values in front.
    compute_symmetry_map(symmetry_map.SYMDEK, in, PLIM, map.table.flat());
}

void STORSY(const SymmetryMapWork& symmetry_map, FSpan<const float> X, FSpan<const int32_t> IX, int32_t NSY1,
            FSpan<const int32_t> NUMSS1, const SymmetryMinimumInputs& in, StoredMap& map) {
    store_run(symmetry_map.SYMDEK, in, map.table.flat(), X, IX, NSY1, NUMSS1);
}

void SYSTOP(const HolvaCrystal& crystal, SymdekRecord& SYMDEK, FSpan<const float> ASY, StoredMap& map) {
    const DekdatRecord& D = map.layout;
    // The layout is built in a local record and copied to the run's SYMDEK only after the check
    // for room.
    SymdekRecord S;
    if (!symmetry_map_layout(ASY, D.NXYZ, D.NUMXYZ, kStoredMapCapacity, S))
        KERROR("Symmetry map storage problems:", 101, "SYSTOP");
    SYMDEK = S;
    const std::string angstrom = " (Angstrom)";
    std::string steps = " Stepsizes of patterson:   ", map_steps = " Stepsizes of symmetry-map:";
    for (int i = 1; i <= 3; ++i) {
        // A step is the cell edge divided by the intervals: an edge of 10 with 50 Patterson
        // intervals lists 0.20, and 0.10 for a symmetry map at factor 2.0.
        steps += edit_F(crystal.CELL(i) / D.GTXYZ(i), 5, 2);
        map_steps += edit_F(crystal.CELL(i) / S.GTXYZS(i), 5, 2);
    }
    std::string grid = " Stored block: NGRID / cell edges :", start = " Stored block starting grid points:",
                points = " Stored block: nr of points stored:";
    for (int i = 1; i <= 3; ++i) {
        grid += edit_I(S.NXYZS(i), 4);
        start += edit_I(S.ISS(i), 4);
        points += edit_I(S.NUMS(i), 4);
    }
    aux("");
    aux(" Subroutine SYSTOP");
    aux(steps + angstrom);
    aux(map_steps + angstrom);
    aux(grid);
    aux(start);
    aux(points);
    aux(" Address  for symmetry-map:  IADR =" + edit_I(S.NUSXY, 7) + " * IZ +" + edit_I(S.NUMS(1), 3) +
        " * IY + IX -" + edit_I(S.NUMSC, 7));
    // Only the NUSXYZ elements of the block are set; the Patterson values before them must
    // survive, as the symmetry minimum function still reads them.
    map.table.flat().sub(D.NUMXYZ + 1, S.NUSXYZ).fill(kSymmetryMapEmpty);
}

}  // namespace tormex
