/*
 * Stores a computed map as 16-bit integers in an unformatted file, reads it back into a
 * FourierMap, and lists sections when printing is on. The writing side needs write_map_header
 * first, since it rewinds the unit, and then OUTPUT, which appends one record per z line. Reading
 * is positional: scale record, grid record, then rows, the order read_map follows. Writer and
 * reader both take their section counts from first_sections_stored and sections_stored, so a
 * change there alters the file layout for both. A unit or record that fails a check goes to KERROR
 * with the name of the calling routine.
 */
#include "fourier/map_file.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fourier/fourier_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/record_items.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

void write_checked(int32_t unit, const std::string& rec, const char* routine) {
    Units& u = Units::instance();
    if (!u.connected(unit) || u.form_of(unit) != Form::Unformatted) {
        KERROR(" Map file not open for writing, unit " + std::to_string(unit), 0, routine);
    }
    u.write_record(unit, rec);
}

// at_least is a minimum, so longer records pass. It must cover the highest offset the caller then
// picks out with item_at.
void read_checked(int32_t unit, std::string& rec, std::size_t at_least, const char* what, const char* routine) {
    Units& u = Units::instance();
    if (!u.connected(unit) || !u.read_record(unit, rec)) {
        KERROR(std::string(" Map file ends before its ") + what, 0, routine);
    }
    if (rec.size() < at_least) KERROR(std::string(" Map file record too short: ") + what, 0, routine);
}

// Prints one section in pages of up to 36 x columns: NXM = 48 gives columns 1 to 36, then 37 to
// 48. Coordinates are listed in thousandths of the cell edge, so column 13 of NX = 48 is headed
// 250.
void print_section(FSpan<float> X, int32_t NZ, int32_t NX, int32_t K, int32_t SEC, int32_t NYT, int32_t NXM,
                   int32_t NZM) {
    const float ASC = 1000.0f / static_cast<float>(NX);
    // K is the section's place in the block X, while SEC is its number in the cell. With NZ = 40,
    // x(1, 2) in the first section is word 41.
    const auto x = [&](int32_t i, int32_t j) -> float& { return X(i + NZ * ((j - 1) + NX * (K - 1))); };
    int32_t XU = 0;
    do {
        const int32_t XL = XU + 1;
        XU = std::min(XU + 36, NXM);
        const int32_t NEC = INT(1000.0f * static_cast<float>(SEC) / static_cast<float>(NYT) + 0.5f);
        aux("1SECTION  Y = " + edit_I(NEC, 4));
        aux("");
        std::string odd = edit_X(8) + "X =";
        // A label is six characters wide and a value three, so odd and even columns are labelled
        // on separate lines. The first label ends at character 15, just above the first value,
        // which follows a 12-character row prefix.
        for (int32_t L = XL; L <= XU; L += 2) {
            odd += edit_I(INT(ASC * static_cast<float>(L - 1) + 0.5f), L == XL ? 4 : 6);
        }
        aux(odd);
        std::string even = edit_X(12);
        for (int32_t L = XL + 1; L <= XU; L += 2) even += edit_I(INT(ASC * static_cast<float>(L - 1) + 0.5f), 6);
        aux(even);
        aux("0");
        for (int32_t I = 1; I <= NZM; ++I) {
            std::string line =
                " Z =" + edit_I(INT(1000.0f * static_cast<float>(I - 1) / static_cast<float>(NZ) + 0.5f), 4) + " *  ";
            // A tenth of the scaled value is shown; the floor of -99 keeps negative values within
            // three characters.
            for (int32_t J = XL; J <= XU; ++J) line += edit_I(std::max(NINT(0.1f * x(I, J)), -99), 3);
            aux(line);
        }
    } while (XU < NXM);
}

}  // namespace

// The cut comes before the cast, so a value beyond the 16-bit range saturates instead of wrapping.
int16_t packed_map_value(float v) { return static_cast<int16_t>(NINT_RANGE(v, -32767, 32767)); }

// For NY = 48 a half map gives 26 here and 27 in sections_stored: sections 0 to 25, then 47. The
// minimum keeps a small grid from counting more sections than it has; NY = 4 gives 4 in both.
int32_t first_sections_stored(int32_t NY, int32_t IHALF) {
    return IHALF == 0 ? NY : std::min(NY, NY - NY / 2 + 2);
}

int32_t sections_stored(int32_t NY, int32_t IHALF) { return IHALF == 0 ? NY : std::min(NY, NY - NY / 2 + 3); }

void write_map_header(int32_t unit, float SCALOR, int32_t IMAP, int32_t IHALF, int32_t NX, int32_t NZ, int32_t NY) {
    Units::instance().rewind(unit);
    std::string r1;
    // The order of the items fixes the byte offsets 0, 4 and 8 that read_map_scale_record uses.
    put_item(r1, SCALOR);
    put_item(r1, IMAP);
    put_item(r1, IHALF);
    write_checked(unit, r1, "PP1");
    std::string r2;
    put_item(r2, NX);
    put_item(r2, NZ);
    put_item(r2, sections_stored(NY, IHALF));
    put_item(r2, NY);
    write_checked(unit, r2, "PP1");
}

void OUTPUT(FSpan<float> X, int32_t NZ, int32_t NX, int32_t NY, int32_t Y, int32_t NYT, int32_t IHALF) {
    WR24();
    int32_t NSECO = NYT;
    if (IHALF != 0) {
        NSECO = first_sections_stored(NYT, IHALF);
        FFTDA.XLMAX(2) = std::min(FFTDA.XLMAX(2), 0.5f);
    }
    // The limit becomes a count of points including the one at 0: XLMAX = 0.25 with NX = 48 gives
    // 13. The minimum holds a limit of 1.0 to NX.
    const int32_t NXM = std::min(NX, INT(FFTDA.XLMAX(1) * static_cast<float>(NX)) + 1);
    const int32_t NYM = std::min(NYT, INT(FFTDA.XLMAX(2) * static_cast<float>(NYT)) + 1);
    const int32_t NZM = std::min(NZ, INT(FFTDA.XLMAX(3) * static_cast<float>(NZ)) + 1);
    const int32_t unit = SYSTA.IFILE(unit::kMap);
    std::string rec;
    for (int32_t K = 1; K <= NY; ++K) {
        const int32_t SEC = Y + K - 1;
        const int32_t NRSEC = SEC + 1;
        const bool stored = NRSEC <= NSECO || (IHALF != 0 && NRSEC == NYT && NSECO < NYT);
        // Sections that are not stored run through this loop too, because it also applies the
        // scale.
        for (int32_t J = 1; J <= NZ; ++J) {
            rec.clear();
            put_item(rec, SEC);
            put_item(rec, J);
            put_item(rec, NX);
            for (int32_t I = 1; I <= NX; ++I) {
                float& v = X(J + NZ * ((I - 1) + NX * (K - 1)));
                // The caller's array is left scaled but unrounded, and the listing below relies on
                // that. A second pass over the same block would scale it twice.
                v = v * FFTDA.SCALEW;
                put_item(rec, packed_map_value(v));
            }
            if (stored) write_checked(unit, rec, "OUTPUT");
        }
        if (SYSTC.on(RunSwitch::PRIMAP)) {
            print_section(X, NZ, NX, K, SEC, NYT, NXM, NZM);
            if (SEC >= NYM) SYSTC.set(RunSwitch::PRIMAP, false);
        }
    }
}

void read_map_scale_record(int32_t unit, MapHeader& h, const char* routine) {
    std::string rec;
    read_checked(unit, rec, 12, "scale record", routine);
    h.SCALOR = item_at<float>(rec, 0);
    h.IMAP = item_at<int32_t>(rec, 4);
    h.IHALF = item_at<int32_t>(rec, 8);
    // The negated comparison also rejects a NaN scale.
    if (!(h.SCALOR > 0.0f) || !std::isfinite(h.SCALOR) || h.IHALF < -1 || h.IHALF > 1) {
        KERROR(" Map file scale record not usable", 0, routine);
    }
}

void read_map_grid_record(int32_t unit, MapHeader& h, const char* routine) {
    std::string rec;
    read_checked(unit, rec, 16, "grid record", routine);
    h.NX = item_at<int32_t>(rec, 0);
    h.NZ = item_at<int32_t>(rec, 4);
    h.NYNEW = item_at<int32_t>(rec, 8);
    h.NY = item_at<int32_t>(rec, 12);
    const bool sizes = h.NX >= 1 && h.NX <= kMaxMapNx && h.NZ >= 1 && h.NY >= 1 &&
                       static_cast<int64_t>(h.NX) * h.NY * h.NZ <= kMaxMapPoints;
    // This test uses IHALF from record 1, so the scale record must already be in h. NY = 48 with
    // IHALF = -1 requires NYNEW = 27.
    if (!sizes || h.NYNEW != sections_stored(h.NY, h.IHALF)) {
        aux(" Map header: NX" + edit_I(h.NX, 8) + "  NZ" + edit_I(h.NZ, 8) + "  sections" + edit_I(h.NYNEW, 8) +
            "  NY" + edit_I(h.NY, 8) + "  IHALF" + edit_I(h.IHALF, 4));
        KERROR(" Map file header not usable", 0, routine);
    }
}

void read_map_row(int32_t unit, int32_t NX, FSpan<int16_t> values, const char* routine) {
    std::string rec;
    // The values follow three 4-byte integers, so NX = 48 needs 108 bytes.
    read_checked(unit, rec, 12 + 2 * static_cast<std::size_t>(NX), "data records", routine);
    for (int32_t i = 1; i <= NX; ++i) values(i) = item_at<int16_t>(rec, 12 + 2 * static_cast<std::size_t>(i - 1));
}

// n counts z lines, not sections: passing over one section takes NZ records.
void skip_map_records(int32_t unit, int32_t n, const char* routine) {
    std::string rec;
    for (int32_t i = 0; i < n; ++i) read_checked(unit, rec, 12, "data records", routine);
}

FourierMap read_map(int32_t unit, const char* routine) {
    Units::instance().rewind(unit);
    MapHeader h;
    read_map_scale_record(unit, h, routine);
    read_map_grid_record(unit, h, routine);
    FourierMap map;
    map.SCALOR = h.SCALOR;
    map.IMAP = h.IMAP;
    map.IHALF = h.IHALF;
    map.RHO.resize(h.NZ, h.NX, h.NY);
    HArray<int16_t, 1> row(h.NX);
    const int32_t first = first_sections_stored(h.NY, h.IHALF);
    for (int32_t s = 0; s < h.NYNEW; ++s) {
        // The record after the leading run of a half map belongs to the last section: with NY =
        // 48, s = 26 goes to section 48, counted from 1. For a full map first equals NY, so each
        // section keeps its place.
        const int32_t sec = s < first ? s + 1 : h.NY;
        for (int32_t z = 1; z <= h.NZ; ++z) {
            read_map_row(unit, h.NX, row.flat(), routine);
            // A file row runs along x while RHO runs fastest along z, so the values are spread
            // with stride NZ. They stay multiplied by SCALOR.
            for (int32_t x = 1; x <= h.NX; ++x) map.RHO(z, x, sec) = static_cast<float>(row(x));
        }
    }
    return map;
}

}  // namespace tormex
