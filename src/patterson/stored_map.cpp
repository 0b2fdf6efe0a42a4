#include "patterson/stored_map.hpp"

#include <algorithm>
#include <string>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kPattinName = "PATTIN";

// Where a file index along a signed axis of N points goes: 1 at i only, 2 at i and i - N, 3 at
// i - N only (the placement flags K and L).
int32_t placement(int32_t i, int32_t IS, int32_t L, int32_t N) {
    if (IS == 0) return 1;
    int32_t p = i > L ? 3 : 1;
    if (i == N / 2 || i == L) p = 2;
    return p;
}

// On an axis of one grid point the box reaches index 1, the same grid point as index 0, which the
// file's placements never reach: it takes index 0's values (y first, so that z copies those too).
void fill_index_one_of_single_point_axes(const DekdatRecord& D, FSpan<int16_t> ITAB) {
    for (int32_t axis : {2, 3}) {
        if (D.NXYZ(axis) != 1 || D.LXYZ(axis) < 1) continue;
        for (int32_t iz = D.IS(3); iz <= D.LXYZ(3); ++iz) {
            for (int32_t iy = D.IS(2); iy <= D.LXYZ(2); ++iy) {
                if ((axis == 2 ? iy : iz) != 1) continue;
                const int32_t fy = axis == 2 ? 0 : iy, fz = axis == 3 ? 0 : iz;
                for (int32_t ix = D.IS(1); ix <= D.LXYZ(1); ++ix) {
                    ITAB(stored_map_address(D, ix, iy, iz)) = ITAB(stored_map_address(D, ix, fy, fz));
                }
            }
        }
    }
}

}  // namespace

void print_stored_map_row(const std::string& head, FSpan<const int16_t> v, int32_t n) {
    std::string line = head;
    int32_t on_line = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (on_line == 25) {
            aux(line);
            line = edit_X(12);
            on_line = 0;
        }
        line += edit_I(v(i), 4);
        ++on_line;
    }
    aux(line);
}

void print_stored_map_head(int32_t NUM1) {
    listing(" Print input Patterson map to printer LIS2");
    aux("");
    aux(" Input Patterson map, file FMAP");
    aux("");
    // the x indices: 24 after the head, 25 on each continuation line
    std::string line = "  IY  IZ  IX = 0";
    int32_t room = 24;
    for (int32_t ix = 1; ix <= NUM1 - 1; ++ix) {
        if (room == 0) {
            aux(line);
            line = edit_X(12);
            room = 25;
        }
        line += edit_I(ix, 4);
        --room;
    }
    aux(line);
    aux(" ");
}

DekdatRecord stored_map_layout(int32_t NX, int32_t NY, int32_t NZ, int32_t KLAUE) {
    DekdatRecord D;
    D.NXYZ = {NX, NY, NZ};
    for (int32_t I = 1; I <= 3; ++I) {
        D.LXYZ(I) = (D.NXYZ(I) + 1) / 2;
        if (KLAUE < 0 && I != 2) D.LXYZ(I) = D.NXYZ(I) - 1;
        D.IS(I) = 0;
    }
    if (KLAUE == 4 || KLAUE == 1) D.IS(2) = -D.LXYZ(2);
    if (KLAUE == 2 || KLAUE == 1) D.IS(3) = -D.LXYZ(3);
    for (int32_t I = 1; I <= 3; ++I) {
        D.NUM(I) = D.LXYZ(I) - D.IS(I) + 1;
        D.GTXYZ(I) = static_cast<float>(D.NXYZ(I));
    }
    D.NUMXY = D.NUM(1) * D.NUM(2);
    D.NUMXYZ = D.NUMXY * D.NUM(3);
    D.NUMC = D.IS(1) + D.NUM(1) * D.IS(2) + D.NUMXY * D.IS(3) - 1;
    D.KLAUE = KLAUE;
    return D;
}

StoredValue stored_map_value(float SCAL, float f, float offset) {
    StoredValue s;
    s.FUN99 = (SCAL * f + offset) * kStoredMapUnits;
    // a NaN scale must not reach the conversion either: it stores as 0
    if (!(s.FUN99 >= 0.0f)) s.FUN99 = 0.0f;
    if (s.FUN99 > kStoredMapClip) s.FUN99 = kStoredMapClip;
    s.IFUN99 = static_cast<int16_t>(NINT(s.FUN99));
    return s;
}

void open_patterson_map(int32_t IFMAP, int32_t IMAP, MapHeader& h, const char* routine) {
    int32_t KINQ = 0;
    FILINQ(IFMAP, "FMAP", Form::Unformatted, Access::Input, KINQ);
    if (KINQ != 0) KERROR("Patterson file (FMAP) not found.", -1, routine);
    read_map_scale_record(IFMAP, h, routine);
    aux(" IMAP, IHALF, FFTSC =" + edit_I(IMAP, 3) + edit_I(h.IHALF, 3) + edit_F(h.SCALOR, 10, 5));
    if (IMAP != kMapPattersonHolva && IMAP != kMapPattersonOrient) {
        KERROR("No Patteron function (error on file FMAP)", 0, routine);
    }
}

namespace {

// The factor the map file's values are multiplied by (the stored scale for HOLVA, 0.2 for the
// vector search), with the scale lines of lis2; SINGPK, the height of a single C-C vector on the
// absolute scale, set from it.
float map_value_scale(const MapHeader& h, const PattersonMapInput& in, float& SINGPK) {
    const float SCAL = in.for_holva ? in.SCADEK : 0.2f;
    if (!(SCAL > 0.0f) || !(in.VOLUM > 0.0f)) {
        KERROR("Patterson map scale or cell volume not positive", 0, kPattinName);
    }
    const float ABSCAL = SCAL * h.SCALOR * in.VOLUM;
    SINGPK = in.ORIGIN * ABSCAL * 18.0f / in.VOLUM;
    if (in.extended_print) {
        aux("");
        aux(" Input Patterson scale = " + edit_X(12) + edit_F(h.SCALOR, 10, 5) + " * volume ");
    }
    aux(" Input function values will be multiplied by: " + edit_F(SCAL, 10, 5));
    aux(" To put the Patterson function on abs.scale *  " + edit_F(ABSCAL, 9, 5));
    aux(" Single C-C :  peak-height is approximately   " + edit_F(SINGPK, 10, 2));
    aux("");
    return SCAL;
}

// The largest scaled value read and the sum of them.
struct MapSums {
    float FUNGR = 0.0f;
    float FUNSUM = 0.0f;
};

// The sections 0..NYM-1 of the map file (a half map: its first sections, then the last one), of
// each its rows 0..NZM-1 and of those the values 0..NXM-1 (NXYZM the three counts), scaled by SCAL
// and stored into ITAB at their places in the layout D with the copies the layout asks for;
// printed when in.IPRPAT > 0. A row holds NX values; the box may reach one index beyond the last
// (L = 1 on an axis of one point), which is the same grid point as index 0.
MapSums store_map_sections(int32_t IFMAP, const MapHeader& h, const DekdatRecord& D, const FArray<int32_t, 3>& NXYZM,
                           float SCAL, const PattersonMapInput& in, FSpan<int16_t> ITAB) {
    const int32_t NXM = NXYZM(1), NYM = NXYZM(2), NZM = NXYZM(3);
    float FUNGR = 0.0f, FUNSUM = 0.0f;
    HArray<int16_t, 1> LPAT(h.NX);
    HArray<int16_t, 1> stored(D.NUM(1));
    const int32_t first_sections = first_sections_stored(h.NY, h.IHALF);
    for (int32_t s = 0; s < NYM; ++s) {
        // a half map holds its first sections and then the last one
        const int32_t iy = s < first_sections ? s : h.NY - 1;
        const int32_t K = placement(iy, D.IS(2), D.LXYZ(2), D.NXYZ(2));
        const int32_t IXY = iy * D.NUM(1), KXY = (iy - D.NXYZ(2)) * D.NUM(1);
        for (int32_t iz = 0; iz < D.NXYZ(3); ++iz) {
            if (iz >= NZM) {
                skip_map_records(IFMAP, D.NXYZ(3) - iz, kPattinName);
                break;
            }
            const int32_t L = placement(iz, D.IS(3), D.LXYZ(3), D.NXYZ(3));
            read_map_row(IFMAP, h.NX, LPAT.flat(), kPattinName);
            const int32_t IXYZ = iz * D.NUMXY, JXYZ = (iz - D.NXYZ(3)) * D.NUMXY;
            int32_t IXYZC = IXYZ + (K == 3 ? KXY : IXY) - D.NUMC;
            int32_t KXYZC = IXYZ + KXY - D.NUMC;
            const int32_t JXYZC = JXYZ + (K == 3 ? KXY : IXY) - D.NUMC;
            const int32_t LXYZC = JXYZ + KXY - D.NUMC;
            if (L == 3) {
                IXYZC = JXYZC;
                KXYZC = LXYZC;
            }
            for (int32_t ix = 0; ix < NXM; ++ix) {
                const StoredValue v = stored_map_value(SCAL, LPAT(ix % h.NX + 1), in.PATAD);
                FUNGR = std::max(FUNGR, v.FUN99);
                FUNSUM = FUNSUM + v.FUN99;
                stored(ix + 1) = v.IFUN99;
                ITAB(IXYZC + ix) = v.IFUN99;
                if (L == 2) ITAB(JXYZC + ix) = v.IFUN99;
                if (K == 2) ITAB(KXYZC + ix) = v.IFUN99;
                if (K == 2 && L == 2) ITAB(LXYZC + ix) = v.IFUN99;
            }
            if (in.IPRPAT > 0) print_stored_map_row(edit_I(iy, 4) + edit_I(iz, 4) + edit_X(4), stored.flat(), D.NUM(1));
        }
    }
    return MapSums{FUNGR, FUNSUM};
}

}  // namespace

void PATTIN(const PattersonMapInput& in, StoredMap& map) {
    FSpan<int16_t> ITAB = map.table.flat();
    std::fill(ITAB.begin(), ITAB.end(), int16_t{0});
    // no layout stands while the map is loaded: a run that ends on the way leaves none
    map.layout = DekdatRecord{};

    const int32_t IFMAP = in.map_unit;
    MapHeader h;
    const int32_t IMAP = in.IMAP;
    open_patterson_map(IFMAP, IMAP, h, kPattinName);
    // The file says which map it holds: one left by another job, or by another map of this
    // process, is not taken for the Patterson map the run asked for.
    if (h.IMAP != IMAP) {
        aux(" Map type on file FMAP:" + edit_I(h.IMAP, 3) + ", map type of the run:" + edit_I(IMAP, 3));
        KERROR("No Patterson map on file FMAP (map type " + std::to_string(h.IMAP) + ")", 0, kPattinName);
    }

    read_map_grid_record(IFMAP, h, kPattinName);
    const int32_t NYHALF = h.NYNEW;
    aux(" Fourier grid X * Y * Z = " + edit_I(h.NX, 3) + " *" + edit_I(h.NY, 3) + " *" + edit_I(h.NZ, 3));

    const float SCAL = map_value_scale(h, in, map.SINGPK);

    DekdatRecord D = stored_map_layout(h.NX, h.NY, h.NZ, in.KLAUE);
    if (D.NUMXYZ > kStoredMapCapacity) {
        listing(" Storage of Patterson, space:" + edit_I(kStoredMapCapacity, 7) + ", needed:" + edit_I(D.NUMXYZ, 7));
        KERROR(" PATTERSON TOO LARGE", 171, kPattinName);
    }
    // Indices taken from the file along each axis.
    FArray<int32_t, 3> NXYZM;
    for (int32_t I = 1; I <= 3; ++I) NXYZM(I) = D.IS(I) != 0 ? D.NXYZ(I) : D.LXYZ(I) + 1;
    int32_t& NYM = NXYZM(2);

    if (in.IPRPAT > 0) print_stored_map_head(D.NUM(1));
    if (NYM > NYHALF) {
        screen(" Please tell QXR: NYM gt NYHALF ");
        NYM = NYHALF;
    }

    const MapSums sums = store_map_sections(IFMAP, h, D, NXYZM, SCAL, in, ITAB);
    const float FUNGR = sums.FUNGR;
    float FUNSUM = sums.FUNSUM;
    fill_index_one_of_single_point_axes(D, ITAB);
    FILCLO(IFMAP, in.ICENT == 1 && in.ILAUE == 1 ? Disposition::Delete : Disposition::Keep);
    map.layout = D;

    FUNSUM = FUNSUM / static_cast<float>(D.NUMXYZ);
    aux(" Largest scaled Patterson value is: " + edit_X(13) + edit_F(FUNGR, 7, 0));
    aux(edit_X(20) + " averaged value is: " + edit_X(9) + edit_F(FUNSUM, 7, 0));
}

}  // namespace tormex
