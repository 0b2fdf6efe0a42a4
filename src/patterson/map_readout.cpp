#include "patterson/map_readout.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/lattice_geometry.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// A component reduced into [-0.5, 0.5) (the remainder keeps the sign of the value). A value
// that is not a number reads as the origin, so that no index is ever made from it.
float reduce_component(float a) {
    if (!std::isfinite(a)) return 0.0f;
    float r = std::fmod(a, 1.0f);
    if (r >= 0.5f) r = r - 1.0f;
    if (r < -0.5f) r = r + 1.0f;
    return r;
}

// ARG reduced into the cell around the origin and folded by the Patterson symmetry of code KLAUE.
void reduce_and_fold(FSpan<const float> ARG, int32_t KLAUE, float (&R)[3]) {
    for (int J = 0; J < 3; ++J) R[J] = reduce_component(ARG(J + 1));
    fold_by_patterson_symmetry(KLAUE, R[0], R[1], R[2]);
}

// The stored value at a grid point of the box, over 99. The fold keeps every index the readers
// make inside a box laid out for the same code; a box laid out for another code is
// read at its nearest edge rather than past it.
float at(const DekdatRecord& D, FSpan<const int16_t> ITAB, int32_t ix, int32_t iy, int32_t iz) {
    ix = std::clamp(ix, D.IS(1), D.LXYZ(1));
    iy = std::clamp(iy, D.IS(2), D.LXYZ(2));
    iz = std::clamp(iz, D.IS(3), D.LXYZ(3));
    return static_cast<float>(ITAB(stored_map_address(D, ix, iy, iz))) / kStoredMapUnits;
}

// A grid point (i(1), i(2), i(3)) brought into the box by the cell and the Patterson symmetry of
// code KLAUE: its folded position in grid steps, and the nearest grid point of that.
void refold(const DekdatRecord& D, int32_t KLAUE, const int32_t (&i)[3], float (&t)[3], int32_t (&n)[3]) {
    float r[3];
    for (int J = 0; J < 3; ++J) r[J] = reduce_component(static_cast<float>(i[J]) / D.GTXYZ(J + 1));
    fold_by_patterson_symmetry(KLAUE, r[0], r[1], r[2]);
    for (int J = 0; J < 3; ++J) {
        t[J] = D.GTXYZ(J + 1) * r[J];
        n[J] = NINT(t[J]);
    }
}

float largest_around(const DekdatRecord& D, FSpan<const int16_t> ITAB, int32_t KLAUE, const float (&R)[3]) {
    int32_t first[3], last[3];
    for (int I = 0; I < 3; ++I) {
        const float T = D.GTXYZ(I + 1) * R[I];
        const int32_t lo = static_cast<int32_t>(std::floor(T));
        const float frac = T - static_cast<float>(lo);
        first[I] = lo;
        last[I] = lo + 1;
        // a vector within 0.05 steps of a grid index has that index in the middle of three
        if (frac > 0.95f) last[I] = lo + 2;
        if (frac < 0.05f) first[I] = lo - 1;
    }
    float FUNF = -100.0f;
    for (int32_t iz = first[2]; iz <= last[2]; ++iz) {
        for (int32_t iy = first[1]; iy <= last[1]; ++iy) {
            for (int32_t ix = first[0]; ix <= last[0]; ++ix) {
                float FUN1;
                if (inside_stored_box(D, ix, iy, iz)) {
                    FUN1 = at(D, ITAB, ix, iy, iz);
                } else {
                    const int32_t i[3] = {ix, iy, iz};
                    float t[3];
                    int32_t n[3];
                    refold(D, KLAUE, i, t, n);
                    FUN1 = at(D, ITAB, n[0], n[1], n[2]);
                }
                if (FUN1 > FUNF) FUNF = FUN1;
            }
        }
    }
    return FUNF;
}

float interpolated(const DekdatRecord& D, FSpan<const int16_t> ITAB, const float (&R)[3], int32_t ITPL) {
    int32_t INEAR[3], IFAR[3];
    float FM[3];
    for (int I = 0; I < 3; ++I) {
        const int32_t L = D.LXYZ(I + 1);
        float T = D.GTXYZ(I + 1) * R[I];
        if (std::floor(T) >= static_cast<float>(L)) T = static_cast<float>(L) - 0.01f;
        for (int step = 0; step < 1000 && std::floor(T) < static_cast<float>(-L); ++step) T += 0.01f;
        const int32_t i0 = static_cast<int32_t>(std::floor(T));
        const float F = T - static_cast<float>(i0);
        if (F < 0.5f) {
            INEAR[I] = i0;
            IFAR[I] = i0 + 1;
            FM[I] = F;
        } else {
            INEAR[I] = i0 + 1;
            IFAR[I] = i0;
            FM[I] = 1.0f - F;
        }
    }
    const float FUNNER = at(D, ITAB, INEAR[0], INEAR[1], INEAR[2]);
    const float FUNX = at(D, ITAB, IFAR[0], INEAR[1], INEAR[2]);
    const float FUNY = at(D, ITAB, INEAR[0], IFAR[1], INEAR[2]);
    const float FUNZ = at(D, ITAB, INEAR[0], INEAR[1], IFAR[2]);
    const float FMX = FM[0], FMY = FM[1], FMZ = FM[2];
    if (ITPL == 4) {
        const float four = (1.0f - FMX - FMY - FMZ) * FUNNER + FMX * FUNX + FMY * FUNY + FMZ * FUNZ;
        return std::max(four, 0.25f * (FUNNER + FUNX + FUNY + FUNZ));
    }
    const float FUNXY = at(D, ITAB, IFAR[0], IFAR[1], INEAR[2]);
    const float FUNXZ = at(D, ITAB, IFAR[0], INEAR[1], IFAR[2]);
    const float FUNYZ = at(D, ITAB, INEAR[0], IFAR[1], IFAR[2]);
    const float FUNFAR = at(D, ITAB, IFAR[0], IFAR[1], IFAR[2]);
    const float GX = 1.0f - FMX, GY = 1.0f - FMY, GZ = 1.0f - FMZ;
    return GX * GY * GZ * FUNNER + FMX * GY * GZ * FUNX + GX * FMY * GZ * FUNY + GX * GY * FMZ * FUNZ +
           FMX * FMY * GZ * FUNXY + FMX * GY * FMZ * FUNXZ + GX * FMY * FMZ * FUNYZ + FMX * FMY * FMZ * FUNFAR;
}

}  // namespace

void fold_patterson_vector(FSpan<const float> ARG, int32_t KLAUE, float (&R)[3]) { reduce_and_fold(ARG, KLAUE, R); }

float stored_map_interpolation(const DekdatRecord& D, FSpan<const int16_t> ITAB, const float (&R)[3], int32_t ITPL) {
    return interpolated(D, ITAB, R, ITPL);
}

float stored_map_readout(const StoredMapReadout& map, FSpan<const float> ARG) {
    const DekdatRecord& D = map.D;
    if (D.NUMXYZ <= 0) return 0.0f;  // no map stored
    float R[3];
    reduce_and_fold(ARG, map.KLAUE, R);
    if (map.ITPL == 2 || map.ITPL == 3) return largest_around(D, map.ITAB, map.KLAUE, R);
    return interpolated(D, map.ITAB, R, map.ITPL);
}

float stored_map_linpol(const StoredMapReadout& map, FSpan<const int32_t> INEAR, FSpan<const int32_t> IFAR,
                        FSpan<const float> FM) {
    const DekdatRecord& D = map.D;
    const FSpan<const int16_t> ITAB = map.ITAB;
    const float FUN2 = at(D, ITAB, INEAR(1), INEAR(2), INEAR(3));
    float FUN[3];
    for (int32_t i = 1; i <= 3; ++i) {
        int32_t far[3] = {INEAR(1), INEAR(2), INEAR(3)};
        far[i - 1] = IFAR(i);
        const float FUN3 = at(D, ITAB, far[0], far[1], far[2]);
        FUN[i - 1] = FUN2 + FM(i) * (FUN3 - FUN2);
        int32_t back[3] = {INEAR(1), INEAR(2), INEAR(3)};
        back[i - 1] = 2 * INEAR(i) - IFAR(i);
        if (back[i - 1] < D.IS(i) || back[i - 1] > D.LXYZ(i)) {
            float t[3];
            int32_t n[3];
            refold(D, map.KLAUE, back, t, n);
            bool on_grid = true;
            for (int J = 0; J < 3; ++J) on_grid = on_grid && std::fabs(t[J] - static_cast<float>(n[J])) <= 0.1f;
            // a back neighbour that the fold does not bring onto a grid point of the box leaves
            // the axis with the linear estimate
            if (!on_grid || !inside_stored_box(D, n[0], n[1], n[2])) continue;
            back[0] = n[0];
            back[1] = n[1];
            back[2] = n[2];
        }
        const float FUN1 = at(D, ITAB, back[0], back[1], back[2]);
        FUN[i - 1] = FUN2 + FM(i) * (FUN3 - FUN1) / 2.0f + FM(i) * FM(i) * (FUN1 + FUN3 - 2.0f * FUN2) / 2.0f;
    }
    return FUN[0] + FUN[1] + FUN[2] - 2.0f * FUN2;
}

float stored_map_grdout(const StoredMapReadout& map, FSpan<const float> ARG) {
    if (map.ITPL != kReadoutQuadratic) return stored_map_readout(map, ARG);
    const DekdatRecord& D = map.D;
    if (D.NUMXYZ <= 0) return 0.0f;  // no map stored
    float r[3];
    reduce_and_fold(ARG, map.KLAUE, r);
    FArray<int32_t, 3> INEAR, IFAR;
    FArray<float, 3> FM;
    for (int32_t i = 1; i <= 3; ++i) {
        const float L = static_cast<float>(D.LXYZ(i));
        float t = D.GTXYZ(i) * r[i - 1];
        if (t >= L) t = L - 0.01f;
        for (int step = 0; step < 1000 && t < -L; ++step) t += 0.01f;
        const int32_t i0 = static_cast<int32_t>(std::floor(t));
        const float f = t - static_cast<float>(i0);
        // half-way takes the upper grid point as the nearest
        if (f >= 0.5f) {
            INEAR(i) = i0 + 1;
            IFAR(i) = i0;
            FM(i) = 1.0f - f;
        } else {
            INEAR(i) = i0;
            IFAR(i) = i0 + 1;
            FM(i) = f;
        }
    }
    return stored_map_linpol(map, INEAR.flat(), IFAR.flat(), FM.flat());
}

void RDOUTT(const StoredMapReadout& map, FSpan<const float> ARG, float& FUNF) { FUNF = stored_map_readout(map, ARG); }

void GRDOUT(const StoredMapReadout& map, FSpan<const float> ARG, float& FUNF) { FUNF = stored_map_grdout(map, ARG); }

void LINPOL(const StoredMapReadout& map, FSpan<const int32_t> INEAR, FSpan<const int32_t> IFAR, FSpan<const float> FM,
            float& FUNF) {
    FUNF = stored_map_linpol(map, INEAR, IFAR, FM);
}

}  // namespace tormex
