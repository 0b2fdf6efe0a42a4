#include "orientation/patterson_store.hpp"

#include <algorithm>
#include <string>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "fourier/map_setup.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kPatinName = "PATIN";

// How the sections of a half map that the file does not hold follow from those it holds: the
// Patterson of the crystal maps section y onto NY - y, with the rows kept (a mirror plane across
// y) or with z reversed (the two-fold axis along a of the monoclinic class with unique axis a).
enum class SectionImage { none, rows_kept, z_reversed };

SectionImage half_map_image(int32_t IHALF, int32_t ILAUE, int32_t IUNIQ) {
    if (IHALF == 0 || patterson_half_map_flag(ILAUE, IUNIQ) == 0) return SectionImage::none;
    return ILAUE == 2 && IUNIQ == 1 ? SectionImage::z_reversed : SectionImage::rows_kept;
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

// What the read of the map counts: the largest value on the stored scale before the cut, the
// values cut to MAXFUN, and the sum of the stored values.
struct StoreValueCounts {
    int32_t MIFUN = 0;
    int32_t N254 = 0;
    float FUNSUM = 0.0f;
};

// Opens FMAP, checks that it holds a sharpened Patterson map and that the run's Patterson
// symmetry code is one the store knows, and reads the grid record.
void open_store_map(const StoreLoadInputs& in, MapHeader& h) {
    const int32_t IFMAP = in.map_unit;
    const int32_t IMAP = in.IMAP;
    open_patterson_map(IFMAP, IMAP, h, kPatinName);
    // A map file left by another map step of the process is not taken for the Patterson map.
    if (h.IMAP != kMapPattersonHolva && h.IMAP != kMapPattersonOrient) {
        aux(" Map type on file FMAP:" + edit_I(h.IMAP, 3) + ", map type of the run:" + edit_I(IMAP, 3));
        KERROR("No Patterson map on file FMAP (map type " + std::to_string(h.IMAP) + ")", 0, kPatinName);
    }
    const int32_t KLAUE = in.KLAUE;
    if (KLAUE < 1 || KLAUE > 4) {
        KERROR("Patterson symmetry code KLAUE " + std::to_string(KLAUE) + " not 1 to 4", 0, kPatinName);
    }
    read_map_grid_record(IFMAP, h, kPatinName);
    aux(" Fourier grid X * Y * Z = " + edit_I(h.NX, 3) + " *" + edit_I(h.NY, 3) + " *" + edit_I(h.NZ, 3));
}

// The scale of the stored values, and the single-vector peak height it gives.
float list_store_scale(const StoreLoadInputs& in, const MapHeader& h) {
    if (!(in.VOLUM > 0.0f)) KERROR("Cell volume not positive: no crystal data", 0, kPatinName);
    const float SCAL = kStoreScale;
    const float ABSCAL = SCAL * h.SCALOR * in.VOLUM;
    const float ORIGIN = static_cast<float>(in.ORIGIN);
    const float SINGPK = ORIGIN * ABSCAL * 18.0f / in.VOLUM;
    if (in.extended_print) {
        aux("");
        aux(" Input Patterson scale = " + edit_X(12) + edit_F(h.SCALOR, 10, 5) + " * volume ");
    }
    aux(" $TE ORDEK Input SCALE: SCALOR = 3000 / sumF2 =" + edit_F(h.SCALOR, 9, 5));
    aux(" Input function values will be multiplied by: " + edit_F(SCAL, 10, 5));
    aux(" To put the Patterson function on abs.scale *  " + edit_F(ABSCAL, 9, 5));
    aux(" Single-vector peak-height is approximately   " + edit_F(SINGPK, 10, 2));
    aux("");
    return SINGPK;
}

// The layout of the store for the map's grid, with the longest vector it covers (VDUMMY).
DekdatRecord store_layout(const MapHeader& h, int32_t KLAUE, FSpan<const float> RCELL) {
    const StoreBox box = patterson_store_box(h.NX, h.NY, h.NZ, KLAUE);
    DekdatRecord D = box.D;
    if (box.ILMAX < kStoreHalfExtent) listing(" STORAGE PROBLEMS: ILMAX = " + edit_I(box.ILMAX, 3) + " POINTS. ");
    D.VDUMMY = patterson_store_vmaxde(box.ILMAX, D.NXYZ, RCELL);
    if (box.limited) aux(" DEK-storage limitations: max vector length:" + edit_F(D.VDUMMY, 6, 2));
    return D;
}

// A value of the file on the stored scale, cut to 0 .. MAXFUN and counted.
int16_t stored_value(int32_t p, StoreValueCounts& c) {
    int32_t v = patterson_store_code(p);
    if (v <= 0) {
        v = 0;
    } else {
        c.MIFUN = std::max(c.MIFUN, v);
        if (v > MAXFUN) {
            v = MAXFUN;
            ++c.N254;
        }
    }
    c.FUNSUM = c.FUNSUM + static_cast<float>(v);
    return static_cast<int16_t>(v);
}

// Where one row of the file lands in the box: its own (y, z) positions and those of the image
// section that a half map does not hold.
struct RowPlaces {
    BoxPositions ys, zs;
    BoxPositions ys_image, zs_image;
    bool empty() const { return ys.n * zs.n + ys_image.n * zs_image.n == 0; }
};

// Converts row LPAT of the file into `converted` (0 .. LXYZ(1)) and puts every value at its
// places in the box.
void store_map_row(const DekdatRecord& D, FSpan<const int16_t> LPAT, int32_t NX, const RowPlaces& at,
                   FSpan<int16_t> converted, FSpan<int16_t> ITAB, StoreValueCounts& c) {
    for (int32_t ix = 0; ix <= D.LXYZ(1); ++ix) {
        const int16_t v = stored_value(LPAT(ix % NX + 1), c);
        converted(ix + 1) = v;
        for (int32_t a = 0; a < at.ys.n; ++a)
            for (int32_t b = 0; b < at.zs.n; ++b) ITAB(stored_map_address(D, ix, at.ys.p[a], at.zs.p[b])) = v;
        for (int32_t a = 0; a < at.ys_image.n; ++a)
            for (int32_t b = 0; b < at.zs_image.n; ++b)
                ITAB(stored_map_address(D, ix, at.ys_image.p[a], at.zs_image.p[b])) = v;
    }
}

// Reads the sections of the map that the box needs into ITAB, row by row; rows that land nowhere
// are skipped. With `print` every converted row goes to the auxiliary listing.
void read_store_sections(const StoreLoadInputs& in, const MapHeader& h, const DekdatRecord& D, FSpan<int16_t> ITAB,
                         StoreValueCounts& counts) {
    const int32_t IFMAP = in.map_unit;
    const bool print = in.IPRPAT > 0;
    // Sections to read: all of them when y is stored on both sides, else those up to LXYZ(2).
    int32_t NYM = D.IS(2) != 0 ? h.NY : D.LXYZ(2) + 1;
    SectionImage image = SectionImage::none;
    if (NYM > h.NYNEW) {
        // A half map lacks sections the box needs. When the crystal's Patterson relates them to
        // the sections on the file (which is why the map was written half), they are filled from
        // those; a half map that the crystal does not account for leaves them empty.
        image = half_map_image(h.IHALF, in.ILAUE, in.IUNIQ);
        if (image == SectionImage::none) screen(" Please tell QXR: NYM gt NYHALF ");
        NYM = h.NYNEW;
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
        RowPlaces at;
        at.ys = box_positions(y, NY, D.IS(2), D.LXYZ(2));
        const int32_t y_image = (NY - y) % NY;
        const bool imaged = image != SectionImage::none && !on_file(y_image);
        if (imaged) at.ys_image = box_positions(y_image, NY, D.IS(2), D.LXYZ(2));
        for (int32_t z = 0; z < NZ; ++z) {
            at.zs = box_positions(z, NZ, D.IS(3), D.LXYZ(3));
            const int32_t z_image = image == SectionImage::z_reversed ? (NZ - z) % NZ : z;
            at.zs_image = box_positions(z_image, NZ, D.IS(3), D.LXYZ(3));
            if (at.empty()) {
                skip_map_records(IFMAP, 1, kPatinName);
                continue;
            }
            read_map_row(IFMAP, NX, LPAT.flat(), kPatinName);
            store_map_row(D, LPAT.flat(), NX, at, converted.flat(), ITAB, counts);
            if (print) print_stored_map_row(edit_I(y, 4) + edit_I(z, 4) + edit_X(4), converted.flat(), D.NUM(1));
        }
    }
}

// The statistics of the values read.
void list_store_counts(const StoreValueCounts& c, int32_t NUMXYZ) {
    const int32_t average = INT(c.FUNSUM / static_cast<float>(NUMXYZ));
    aux(" Largest scaled Patterson value is: " + edit_X(15) + edit_I(c.MIFUN, 5));
    aux(edit_X(15) + edit_I(c.N254, 5) + " values exceeded: " + edit_X(13) + edit_I(MAXFUN, 5));
    aux(edit_X(20) + " averaged value is: " + edit_X(11) + edit_I(average, 5));
    aux("");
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

float load_patterson_store(const StoreLoadInputs& in, PattersonStore& S) {
    WR24();
    FSpan<int16_t> ITAB = S.ITAB.flat();
    std::fill(ITAB.begin(), ITAB.end(), int16_t{0});
    // no layout stands while the map is loaded: a run that ends on the way leaves none
    S.layout = DekdatRecord{};

    MapHeader h;
    open_store_map(in, h);
    const float SINGPK = list_store_scale(in, h);
    const DekdatRecord D = store_layout(h, in.KLAUE, in.RCELL.flat());
    if (in.IPRPAT > 0) print_stored_map_head(D.NUM(1));

    StoreValueCounts counts;
    read_store_sections(in, h, D, ITAB, counts);
    FILCLO(in.map_unit, Disposition::Keep);
    S.layout = D;
    list_store_counts(counts, D.NUMXYZ);
    return SINGPK;
}

void ORDEK(const StoreLoadInputs& in, PattersonStore& S, float& SINGPK) {
    if (S.NCALL > 0) return;
    S.NCALL = 1;
    SINGPK = load_patterson_store(in, S);
    PATMOD(S, in.KLAUE, in.extended_print);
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

void PATMOD(PattersonStore& S, int32_t KLAUE, bool extended_print) {
    if (KLAUE != 2 && KLAUE != 3 && KLAUE != 4) return;
    if (extended_print) aux("0Reduce Patterson values of mirror faces");
    patterson_store_face_reduction(S.layout, S.ITAB.flat(), KLAUE);
}

}  // namespace tormex
