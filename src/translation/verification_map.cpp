#include "translation/verification_map.hpp"

#include <algorithm>
#include <cmath>

#include "fourier/map_file.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr const char* kTradekName = "TRADEK";
constexpr int32_t ILMAX = 100000;    // largest half range of an axis
constexpr int32_t MAXFUN = 30254;    // largest stored value
constexpr float kOffset = 25.0f;

// A map value of the file on the stored scale, before the cut at 30254: the nearest integer of
// (SCAL v + 25) 99 taken as a 32-bit real.
int32_t packed(float SCAL, int32_t v) {
    const float S = (SCAL * static_cast<float>(v) + kOffset) * kStoredMapUnits;
    return NINT(S);
}

// The monoclinic class with the unique axis a: the Fourier program writes half a map for it (the
// sections y = 0 .. and the last), while the store keeps y of both signs; the crystal's twofold
// along a gives P(x, -y, z) = P(x, y, -z), so each section the file lacks is a section it holds
// with z reversed.
bool half_map_by_twofold_a(const CrysaRecord& crystal, int32_t IHALF, const DekdatRecord& D) {
    return IHALF != 0 && crystal.ILAUE == 2 && crystal.IUNIQ == 1 && D.IS(2) != 0 && D.IS(3) == -D.LXYZ(3);
}

void fill_by_twofold_a(const DekdatRecord& D, FSpan<int16_t> ITAB, int32_t NY, int32_t first_sections) {
    const auto on_file = [&](int32_t y) { return y < first_sections || y == NY - 1; };
    const auto section = [&](int32_t p) { return ((p % NY) + NY) % NY; };
    for (int32_t p = D.IS(2); p <= D.LXYZ(2); ++p) {
        if (on_file(section(p))) continue;
        const int32_t q = -p;
        if (q < D.IS(2) || q > D.LXYZ(2) || !on_file(section(q))) continue;
        for (int32_t iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
            for (int32_t ix = 0; ix <= D.LXYZ(1); ++ix)
                ITAB(stored_map_address(D, ix, p, iz)) = ITAB(stored_map_address(D, ix, q, -iz));
    }
}

// The scale of the map values from the file's scale FFTSC, and the single-vector peak height on
// it into the key word SINGPK, listed. Gives the scale SCAL by which the map values are stored.
float set_map_scale(float VOLUM, float FFTSC, VerificationMapScale& m) {
    const float SCAL = m.SCADEK;
    const float ABSCAL = VOLUM * FFTSC * SCAL;
    const float SINGPK = ABSCAL * m.ORIGIN * 18.0f / VOLUM;
    m.SINGPK = SINGPK;
    m.loaded = true;
    aux("");
    aux(" Input Patterson scale = " + edit_X(12) + edit_F(FFTSC, 10, 5) + " * volume ");
    aux(" QXR TEMP Input SCALE: SCALOR = 3000 / sumF2 =" + edit_F(FFTSC, 10, 5));
    aux("");
    aux(" Input function values will be multiplied by: " + edit_F(SCAL, 10, 5));
    aux(" To put the Patterson function on abs.scale *  " + edit_F(ABSCAL, 9, 5));
    aux(" Single-vector peak-height is approximately   " + edit_F(SINGPK, 10, 2));
    aux("");
    return SCAL;
}

// What the stored values come to: the largest packed value and the sum of the stored ones.
struct StoredValues {
    int32_t MIFUN = 0;
    float FUNSUM = 0.0f;
};

// The sections of the map file on IFMAP (header h) into the box D of the store ITAB, packed by the
// scale SCAL: all sections on an axis kept with both signs, else those up to L; a half map of the
// monoclinic class with the unique axis a completed by the crystal's twofold axis.
StoredValues store_sections(const CrysaRecord& crystal, int32_t IFMAP, const MapHeader& h, const DekdatRecord& D,
                            float SCAL, FSpan<int16_t> ITAB) {
    const int32_t NX = h.NX, NY = h.NY, NZ = h.NZ, NYHALF = h.NYNEW;
    int32_t NYM = D.IS(2) != 0 ? NY : D.LXYZ(2) + 1;
    bool twofold_fill = false;
    if (NYM > NYHALF) {
        twofold_fill = half_map_by_twofold_a(crystal, h.IHALF, D);
        if (!twofold_fill) screen(" Please tell QXR: NYM gt NYHALF");
        NYM = NYHALF;
    }

    StoredValues v;
    const int32_t first_sections = first_sections_stored(NY, h.IHALF);
    const int32_t NXM = D.LXYZ(1) + 1;
    HArray<int16_t, 1> LPAT(NX);
    for (int32_t s = 0; s < NYM; ++s) {
        // a half map holds its first sections and then the last one
        const int32_t iy = s < first_sections ? s : NY - 1;
        const BoxPositions ys = box_positions(iy, NY, D.IS(2), D.LXYZ(2));
        for (int32_t iz = 0; iz < NZ; ++iz) {
            read_map_row(IFMAP, NX, LPAT.flat(), kTradekName);
            const BoxPositions zs = box_positions(iz, NZ, D.IS(3), D.LXYZ(3));
            if (ys.n == 0 || zs.n == 0) continue;
            for (int32_t ix = 0; ix < NXM; ++ix) {
                // on an axis of one point the box's index 1 is the point 0 again
                int32_t S = packed(SCAL, LPAT(ix % NX + 1));
                if (S > 0) {
                    v.MIFUN = std::max(v.MIFUN, S);
                    S = std::min(S, MAXFUN);
                } else {
                    S = 0;
                }
                v.FUNSUM = v.FUNSUM + static_cast<float>(S);
                for (int32_t a = 0; a < ys.n; ++a)
                    for (int32_t b = 0; b < zs.n; ++b)
                        ITAB(stored_map_address(D, ix, ys.p[a], zs.p[b])) = static_cast<int16_t>(S);
            }
        }
    }
    if (twofold_fill) fill_by_twofold_a(D, ITAB, NY, first_sections);
    return v;
}

}  // namespace

void TRADEK(const CrysaRecord& crystal, int32_t IFMAP, VerificationMapScale& m, StoredMap& map, int32_t& KSTOP) {
    FSpan<int16_t> ITAB = map.table.flat();
    std::fill(ITAB.begin(), ITAB.end(), int16_t{0});

    int32_t KINQ = 0;
    FILINQ(IFMAP, "FMAP", Form::Unformatted, Access::Input, KINQ);
    if (KINQ != 0) {
        listing(" Patterson file (FMAP, output ORIENT) not found:");
        listing(" DUNSEL is bypassed.");
        KSTOP = 1;
        return;
    }
    MapHeader h;
    read_map_scale_record(IFMAP, h, kTradekName);
    const float FFTSC = h.SCALOR;
    aux(" IHALF, FFTSC =" + edit_I(h.IHALF, 3) + edit_F(FFTSC, 10, 5));
    read_map_grid_record(IFMAP, h, kTradekName);
    const int32_t NX = h.NX, NY = h.NY, NZ = h.NZ;
    aux(" Patterson grid X * Y * Z = " + edit_I(NX, 3) + " *" + edit_I(NY, 3) + " *" + edit_I(NZ, 3));
    const float SCAL = set_map_scale(crystal.VOLUM, FFTSC, m);

    for (const int32_t N : {NX, NY, NZ}) {
        if ((N + 1) / 2 > ILMAX) KERROR("CANNOT", 12, kTradekName);
    }
    const DekdatRecord D = stored_map_layout(NX, NY, NZ, m.KLAUE);
    map.layout = D;
    if (D.NUMXYZ > kStoredMapCapacity) {
        listing(" Storage problems in TRADEK: Patterson map is too large :");
        listing(" DUNSEL is impossible: full STOP.");
        KSTOP = 1;
        return;
    }

    const StoredValues v = store_sections(crystal, IFMAP, h, D, SCAL, ITAB);
    FILCLO(IFMAP, Disposition::Delete);

    const int32_t average = INT(v.FUNSUM / static_cast<float>(D.NUMXYZ));
    aux(" Largest scaled Patterson value is: " + edit_X(10) + edit_I(v.MIFUN, 10));
    aux(edit_X(20) + " averaged value is: " + edit_X(10) + edit_I(average, 6));
    aux("");
}

void SYMMV(int32_t KLAUE, float& X, float& Y, float& Z) { fold_by_patterson_symmetry(KLAUE, X, Y, Z); }

float verification_map_value(const DekdatRecord& D, FSpan<const int16_t> ITAB, FSpan<const float> ARG) {
    if (D.NUMXYZ <= 0) return 0.0f;
    float R[3];
    for (int32_t j = 0; j < 3; ++j) {
        const float a = ARG(j + 1);
        float r = std::isfinite(a) ? std::fmod(a, 1.0f) : 0.0f;
        if (r >= 0.5f) r = r - 1.0f;
        if (r < -0.5f) r = r + 1.0f;
        R[j] = r;
    }
    SYMMV(D.KLAUE, R[0], R[1], R[2]);
    int32_t INEAR[3], IFAR[3];
    float FM[3];
    for (int32_t j = 0; j < 3; ++j) {
        const int32_t L = D.LXYZ(j + 1);
        float T = D.GTXYZ(j + 1) * R[j];
        int32_t I = static_cast<int32_t>(std::floor(T));
        // exactly on the upper face: a hundredth of a step below it, so both indices are stored
        while (I >= L) {
            T = static_cast<float>(I) - 0.01f;
            I = static_cast<int32_t>(std::floor(T));
        }
        const float F = T - static_cast<float>(I);
        if (F >= 0.5f) {
            INEAR[j] = I + 1;
            IFAR[j] = I;
            FM[j] = 1.0f - F;
        } else {
            INEAR[j] = I;
            IFAR[j] = I + 1;
            FM[j] = F;
        }
        // the fold keeps every index inside a box laid out for the same code; a box of another
        // code is read at its edge rather than past it
        INEAR[j] = std::clamp(INEAR[j], D.IS(j + 1), L);
        IFAR[j] = std::clamp(IFAR[j], D.IS(j + 1), L);
    }
    const auto value = [&](int32_t ix, int32_t iy, int32_t iz) {
        return static_cast<float>(ITAB(stored_map_address(D, ix, iy, iz))) / kStoredMapUnits;
    };
    const float FUNNER = value(INEAR[0], INEAR[1], INEAR[2]);
    const float FUNX = value(IFAR[0], INEAR[1], INEAR[2]);
    const float FUNY = value(INEAR[0], IFAR[1], INEAR[2]);
    const float FUNZ = value(INEAR[0], INEAR[1], IFAR[2]);
    const float FUNXY = value(IFAR[0], IFAR[1], INEAR[2]);
    const float FUNXZ = value(IFAR[0], INEAR[1], IFAR[2]);
    const float FUNYZ = value(INEAR[0], IFAR[1], IFAR[2]);
    const float FUNFAR = value(IFAR[0], IFAR[1], IFAR[2]);
    const float FMX = FM[0], FMY = FM[1], FMZ = FM[2];
    // the first-order estimate, then the terms of second and third order that make it trilinear
    float FUNF = (1.0f - FMX - FMY - FMZ) * FUNNER + FMX * FUNX + FMY * FUNY + FMZ * FUNZ;
    FUNF = FUNF + FMX * FMY * (FUNNER - FUNX - FUNY + FUNXY) + FMX * FMZ * (FUNNER - FUNX - FUNZ + FUNXZ) +
           FMY * FMZ * (FUNNER - FUNY - FUNZ + FUNYZ) +
           FMX * FMY * FMZ * (FUNX + FUNY + FUNZ - FUNNER - FUNXY - FUNXZ - FUNYZ + FUNFAR);
    return FUNF;
}

void RDFUN(const StoredMap& map, FSpan<const float> ARG, float& FUNF) {
    FUNF = verification_map_value(map.layout, map.values(), ARG);
}

}  // namespace tormex
