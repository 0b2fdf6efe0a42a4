#include "orientation/patterson_store.hpp"

#include <algorithm>
#include <string>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_setup.hpp"
#include "kernel/crystal_data_record.hpp"
#include "orientation/orientation_run.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr const char* kPatinName = "PATIN";

// How the sections of a half map that the file does not hold follow from those it holds: the
// Patterson of the crystal maps section y onto NY - y, with the rows kept (a mirror plane across
// y) or with z reversed (the two-fold axis along a of the monoclinic class with unique axis a).
enum class SectionImage { none, rows_kept, z_reversed };

SectionImage half_map_image(int32_t IHALF) {
    if (IHALF == 0 || patterson_half_map_flag(CRYSA.ILAUE, CRYSA.IUNIQ) == 0) return SectionImage::none;
    return CRYSA.ILAUE == 2 && CRYSA.IUNIQ == 1 ? SectionImage::z_reversed : SectionImage::rows_kept;
}

// Multiplies the stored value at (ix, iy, iz) by f, when the point is in the box.
void reduce_point(const DekdatRecord& D, FSpan<int16_t> ITAB, int32_t ix, int32_t iy, int32_t iz, float f) {
    if (!inside_stored_box(D, ix, iy, iz)) return;
    int16_t& s = ITAB(stored_map_address(D, ix, iy, iz));
    s = static_cast<int16_t>(NINT(static_cast<float>(s) * f));
}

// Multiplies every stored value on the plane where axis `axis` has index `index` by f.
void reduce_plane(const DekdatRecord& D, FSpan<int16_t> ITAB, int32_t axis, int32_t index, float f) {
    if (index < D.IS(axis) || index > D.LXYZ(axis)) return;
    for (int32_t iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
        for (int32_t iy = D.IS(2); iy <= D.LXYZ(2); ++iy)
            for (int32_t ix = D.IS(1); ix <= D.LXYZ(1); ++ix) {
                const int32_t at[3] = {ix, iy, iz};
                if (at[axis - 1] == index) reduce_point(D, ITAB, ix, iy, iz, f);
            }
}

// The factor next to a two-fold line along the axis not named: 0.5 on the line, 0.75 one step
// off it along one of the two axes (x = 0 or the other index 0), 0.85 one step off along both.
float line_factor(int32_t ix, int32_t other) {
    if (ix == 0 && other == 0) return 0.5f;
    if (ix == 0 || other == 0) return 0.75f;
    return 0.85f;
}

}  // namespace

StoreBox patterson_store_box(int32_t NX, int32_t NY, int32_t NZ, int32_t KLAUE) {
    StoreBox b;
    DekdatRecord& D = b.D;
    D.NXYZ = {NX, NY, NZ};
    for (;;) {
        for (int32_t J = 1; J <= 3; ++J) {
            const int32_t H = (D.NXYZ(J) + 1) / 2;
            if (H > b.ILMAX) b.limited = true;
            D.LXYZ(J) = std::min(b.ILMAX, H);
            D.IS(J) = 0;
        }
        if (KLAUE == 1 || KLAUE == 4) D.IS(2) = -D.LXYZ(2);
        if (KLAUE == 1 || KLAUE == 2) D.IS(3) = -D.LXYZ(3);
        for (int32_t J = 1; J <= 3; ++J) D.NUM(J) = D.LXYZ(J) - D.IS(J) + 1;
        D.NUMXY = D.NUM(1) * D.NUM(2);
        D.NUMXYZ = D.NUMXY * D.NUM(3);
        // the smallest box, 27 points, always fits
        if (D.NUMXYZ <= NUMTAB || b.ILMAX <= 1) break;
        --b.ILMAX;
    }
    for (int32_t J = 1; J <= 3; ++J) D.GTXYZ(J) = static_cast<float>(D.NXYZ(J));
    D.NUMC = D.IS(1) + D.NUM(1) * D.IS(2) + D.NUMXY * D.IS(3) - 1;
    D.KLAUE = KLAUE;
    return b;
}

float patterson_store_vmaxde(int32_t ILMAX, const FArray<int32_t, 3>& NXYZ, FSpan<const float> RCELL) {
    float VMAXDE = 9999.0f;
    for (int32_t J = 1; J <= 3; ++J) {
        if (!(RCELL(J) > 0.0f)) continue;
        const float v = (static_cast<float>(ILMAX) / static_cast<float>(NXYZ(J))) / RCELL(J);
        if (v < VMAXDE) VMAXDE = v;
    }
    return VMAXDE;
}

int32_t patterson_store_code(int32_t p) {
    const float FUN = (kStoreScale * static_cast<float>(p) + kStoreOffset) * kStoreUnits;
    return NINT(FUN);
}

void load_patterson_store(PattersonStore& S) {
    WR24();
    FSpan<int16_t> ITAB = S.ITAB.flat();
    std::fill(ITAB.begin(), ITAB.end(), int16_t{0});
    // no layout stands while the map is loaded: a run that ends on the way leaves none
    S.DEKDAT = DekdatRecord{};
    int32_t N254 = 0, MIFUN = 0;
    float FUNSUM = 0.0f;

    const int32_t IFMAP = SYSTA.IFILE(unit::kMap);
    MapHeader h;
    open_patterson_map(IFMAP, h, kPatinName);
    const int32_t IMAP = SYSTA.kstat(StatusWord::IMAP);
    // A map file left by another map step of the process is not taken for the Patterson map.
    if (h.IMAP != kMapPattersonHolva && h.IMAP != kMapPattersonOrient) {
        aux(" Map type on file FMAP:" + edit_I(h.IMAP, 3) + ", map type of the run:" + edit_I(IMAP, 3));
        KERROR("No Patterson map on file FMAP (map type " + std::to_string(h.IMAP) + ")", 0, kPatinName);
    }
    const int32_t KLAUE = SYSTA.key(KeyWord::KLAUE);
    if (KLAUE < 1 || KLAUE > 4) {
        KERROR("Patterson symmetry code KLAUE " + std::to_string(KLAUE) + " not 1 to 4", 0, kPatinName);
    }

    read_map_grid_record(IFMAP, h, kPatinName);
    const int32_t NYHALF = h.NYNEW;
    aux(" Fourier grid X * Y * Z = " + edit_I(h.NX, 3) + " *" + edit_I(h.NY, 3) + " *" + edit_I(h.NZ, 3));

    if (!(CRYSA.VOLUM > 0.0f)) KERROR("Cell volume not positive: no crystal data", 0, kPatinName);
    const float SCAL = kStoreScale;
    const float ABSCAL = SCAL * h.SCALOR * CRYSA.VOLUM;
    const float ORIGIN = static_cast<float>(SYSTA.key(KeyWord::ORIGIN));
    const float SINGPK = ORIGIN * ABSCAL * 18.0f / CRYSA.VOLUM;
    SYSTA.set_key_real(KeyWord::SINGPK, SINGPK);
    if (SYSTC.on(RunSwitch::SWPRI)) {
        aux("");
        aux(" Input Patterson scale = " + edit_X(12) + edit_F(h.SCALOR, 10, 5) + " * volume ");
    }
    aux(" $TE ORDEK Input SCALE: SCALOR = 3000 / sumF2 =" + edit_F(h.SCALOR, 9, 5));
    aux(" Input function values will be multiplied by: " + edit_F(SCAL, 10, 5));
    aux(" To put the Patterson function on abs.scale *  " + edit_F(ABSCAL, 9, 5));
    aux(" Single-vector peak-height is approximately   " + edit_F(SINGPK, 10, 2));
    aux("");

    const StoreBox box = patterson_store_box(h.NX, h.NY, h.NZ, KLAUE);
    DekdatRecord D = box.D;
    if (box.ILMAX < kStoreHalfExtent) listing(" STORAGE PROBLEMS: ILMAX = " + edit_I(box.ILMAX, 3) + " POINTS. ");
    D.VDUMMY = patterson_store_vmaxde(box.ILMAX, D.NXYZ, CRYSA.RCELL.flat());
    if (box.limited) aux(" DEK-storage limitations: max vector length:" + edit_F(D.VDUMMY, 6, 2));

    const int32_t IPRPAT = SYSTA.key(KeyWord::IPRPAT);
    if (IPRPAT > 0) print_stored_map_head(D.NUM(1));

    // Sections to read: all of them when y is stored on both sides, else those up to LXYZ(2).
    int32_t NYM = D.IS(2) != 0 ? h.NY : D.LXYZ(2) + 1;
    SectionImage image = SectionImage::none;
    if (NYM > NYHALF) {
        // A half map lacks sections the box needs. When the crystal's Patterson relates them to
        // the sections on the file (which is why the map was written half), they are filled from
        // those; a half map that the crystal does not account for leaves them empty.
        image = half_map_image(h.IHALF);
        if (image == SectionImage::none) screen(" Please tell QXR: NYM gt NYHALF ");
        NYM = NYHALF;
    }

    const int32_t NX = h.NX, NY = h.NY, NZ = h.NZ;
    const int32_t first_sections = first_sections_stored(NY, h.IHALF);
    const auto on_file = [&](int32_t y) { return y < first_sections || y == NY - 1; };
    // one row as the file holds it (up to the 250 points of the map grid), and the row converted
    HArray<int16_t, 1> LPAT(NX);
    HArray<int16_t, 1> converted(D.NUM(1));
    for (int32_t s = 0; s < NYM; ++s) {
        // a half map holds its first sections and then the last one
        const int32_t y = s < first_sections ? s : NY - 1;
        const BoxPositions ys = box_positions(y, NY, D.IS(2), D.LXYZ(2));
        BoxPositions ys_image;
        const int32_t y_image = (NY - y) % NY;
        if (image != SectionImage::none && !on_file(y_image)) ys_image = box_positions(y_image, NY, D.IS(2), D.LXYZ(2));
        for (int32_t z = 0; z < NZ; ++z) {
            const BoxPositions zs = box_positions(z, NZ, D.IS(3), D.LXYZ(3));
            const int32_t z_image = image == SectionImage::z_reversed ? (NZ - z) % NZ : z;
            const BoxPositions zs_image = box_positions(z_image, NZ, D.IS(3), D.LXYZ(3));
            if (ys.n * zs.n + ys_image.n * zs_image.n == 0) {
                skip_map_records(IFMAP, 1, kPatinName);
                continue;
            }
            read_map_row(IFMAP, NX, LPAT.flat(), kPatinName);
            for (int32_t ix = 0; ix <= D.LXYZ(1); ++ix) {
                int32_t v = patterson_store_code(LPAT(ix % NX + 1));
                if (v <= 0) {
                    v = 0;
                } else {
                    MIFUN = std::max(MIFUN, v);
                    if (v > MAXFUN) {
                        v = MAXFUN;
                        ++N254;
                    }
                }
                converted(ix + 1) = static_cast<int16_t>(v);
                FUNSUM = FUNSUM + static_cast<float>(v);
                for (int32_t a = 0; a < ys.n; ++a)
                    for (int32_t b = 0; b < zs.n; ++b)
                        ITAB(stored_map_address(D, ix, ys.p[a], zs.p[b])) = static_cast<int16_t>(v);
                for (int32_t a = 0; a < ys_image.n; ++a)
                    for (int32_t b = 0; b < zs_image.n; ++b)
                        ITAB(stored_map_address(D, ix, ys_image.p[a], zs_image.p[b])) = static_cast<int16_t>(v);
            }
            if (IPRPAT > 0) print_stored_map_row(edit_I(y, 4) + edit_I(z, 4) + edit_X(4), converted.flat(), D.NUM(1));
        }
    }
    FILCLO(IFMAP, Disposition::Keep);
    S.DEKDAT = D;

    const int32_t average = INT(FUNSUM / static_cast<float>(D.NUMXYZ));
    aux(" Largest scaled Patterson value is: " + edit_X(15) + edit_I(MIFUN, 5));
    aux(edit_X(15) + edit_I(N254, 5) + " values exceeded: " + edit_X(13) + edit_I(MAXFUN, 5));
    aux(edit_X(20) + " averaged value is: " + edit_X(11) + edit_I(average, 5));
    aux("");
}

void ORDEK(OrientRun& run) {
    PattersonStore& S = run.store;
    if (S.NCALL > 0) return;
    S.NCALL = 1;
    load_patterson_store(S);
    PATMOD(S);
}

void patterson_store_face_reduction(const DekdatRecord& D, FSpan<int16_t> ITAB, int32_t KLAUE) {
    if (KLAUE == 2 || KLAUE == 4) {
        // the two-fold line along y (code 2) or z (code 4) through the origin and its neighbours,
        // then the mirror plane across that axis and the plane next to it
        const int32_t line_axis = KLAUE == 2 ? 2 : 3;
        const int32_t other = KLAUE == 2 ? 3 : 2;
        for (int32_t i = D.IS(line_axis); i <= D.LXYZ(line_axis); ++i)
            for (int32_t ix = 0; ix <= 1; ++ix)
                for (int32_t j = -1; j <= 1; ++j) {
                    int32_t at[3] = {ix, 0, 0};
                    at[line_axis - 1] = i;
                    at[other - 1] = j;
                    reduce_point(D, ITAB, at[0], at[1], at[2], line_factor(ix, j));
                }
        reduce_plane(D, ITAB, line_axis, 0, 0.5f);
        reduce_plane(D, ITAB, line_axis, 1, 0.75f);
    } else if (KLAUE == 3) {
        for (int32_t axis = 1; axis <= 3; ++axis) {
            reduce_plane(D, ITAB, axis, 0, 0.5f);
            reduce_plane(D, ITAB, axis, 1, 0.75f);
        }
    }
}

void PATMOD(PattersonStore& S) {
    const int32_t KLAUE = SYSTA.key(KeyWord::KLAUE);
    if (KLAUE != 2 && KLAUE != 3 && KLAUE != 4) return;
    if (SYSTC.on(RunSwitch::SWPRI)) aux("0Reduce Patterson values of mirror faces");
    patterson_store_face_reduction(S.DEKDAT, S.ITAB.flat(), KLAUE);
}

}  // namespace tormex
