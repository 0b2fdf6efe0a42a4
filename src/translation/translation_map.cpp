/*
 * Lays out the grid of the translation map, has PP1 make the map and hands over to SEART for the
 * peak search. D3FOUR is the way through: translation_map_transform puts the index limits of COTRA
 * into the shared FFTDA, FFTRIN reads them there, opens the files and writes back limits and grid
 * counts that fit each other, and only then does PP1 run. translation_map_cell derives a cell
 * record without the crystal's symmetry, on the axes of COTRA.
 */
#include "translation/translation_map.hpp"

#include <algorithm>
#include <cmath>

#include "fourier/fft_passes.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/map_setup.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "translation/map_peaks.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

// Grid multiples: NZ even for the Hermitian transform along z.
constexpr FArray<int32_t, 3> IGM3 = {1, 1, 2};
constexpr float kSpacingFactor = 0.9f;
constexpr int32_t kNxTarget = 245;
// Applied to the spacing, so the product of two counts drops about 4 percent further, leaving room
// for raise_grid_count.
constexpr float kGrowthMargin = 1.02f;

void counts_for_spacing(FSpan<const float> CELL, float FACTOR, Vec3i& NPP) {
    for (int i = 1; i <= 3; ++i) NPP(i) = NINT(CELL(i) / FACTOR);
}

}  // namespace

// MH and NPP go in and out: the counts start from the limits, and where a bound forces a coarser
// grid the limits are cut to match.
float translation_grid(FSpan<const float> CELL, int32_t KUSER1, Vec3i& MH, Vec3i& NPP) {
    float FACTOR = 999.0f;
    for (int i = 1; i <= 3; ++i) {
        NPP(i) = 2 * MH(i) + 2;
        FACTOR = std::min(FACTOR, kSpacingFactor * CELL(i) / static_cast<float>(NPP(i)));
    }
    for (;;) {
        for (int i = 1; i <= 3; ++i) NPP(i) = raise_grid_count(NPP(i), IGM3(i));
        aux(" The GRID spacing is approximately" + edit_F(FACTOR, 6, 3) + " Angstrom");
        if (NPP(1) > kMaxMapNx) {
            aux("");
            aux(" NX GREATER THAN 250 (SEE SUBR. -OUTPUT-). RESET.");
            aux("");
            // One reset may not be enough, because FACTOR starts a tenth below the real spacing:
            // an edge of 300 with 300 points gives 0.9, then 0.9 * 300 / 245 = 1.102 and 272
            // points, and the next round reaches 245 before raising.
            FACTOR = FACTOR * static_cast<float>(NPP(1)) / static_cast<float>(kNxTarget);
            counts_for_spacing(CELL, FACTOR, NPP);
            continue;
        }
        const int32_t P = (NPP(3) + 2) * (NPP(1) + 2);
        if (P >= KUSER1) {
            // Both counts in P shrink as 1 / FACTOR, hence the root: P at 1.21 times the bound
            // widens the spacing by 1.1 * 1.02 = 1.122.
            FACTOR = FACTOR * std::sqrt(static_cast<float>(P) / static_cast<float>(KUSER1)) * kGrowthMargin;
            listing(" TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.");
            listing("");
            aux(" TOO MANY GRID POINTS FOR PEAK SEARCH. RESET.");
            aux("");
            counts_for_spacing(CELL, FACTOR, NPP);
            continue;
        }
        break;
    }
    for (;;) {
        aux("");
        aux(" Maximum indices allowed   h:" + edit_I(MH(1), 4) + "    k:" + edit_I(MH(2), 4) + "    l:" + edit_I(MH(3), 4));
        aux(" Number of grid points    Nx:" + edit_I(NPP(1), 4) + "   Ny:" + edit_I(NPP(2), 4) + "   Nz:" +
            edit_I(NPP(3), 4));
        int axis = 0;
        for (int i = 1; i <= 3 && axis == 0; ++i)
            if (NPP(i) < 2 * MH(i) + 2) axis = i;
        if (axis == 0) break;
        // The integer division keeps 2 * MH + 2 within the count, for 75 points 36 and 74, so an
        // axis is cut at most once and the loop ends.
        MH(axis) = NPP(axis) / 2 - 1;
        aux(" Reset MAXHKL:");
    }
    return FACTOR;
}

void FFTRIN(const CrysaRecord& map_cell, int32_t KUSER1, const KimbraUnits& units) {
    FftdaRecord& f = FFTDA;
    for (int i = 1; i <= 3; ++i) {
        f.XLMIN(i) = 0.0f;
        f.XLMAX(i) = 1.0f;
    }
    // The coefficients are opened for reading here; the transform reads them with its own buffer.
    FArray<float, 5> item;
    FArray<float, 60> buffer;
    int32_t end = 0;
    BINIFF(1, units.binfft, "BINFFT", item, 5, buffer, end);
    int32_t KINQ = 0;
    FILINQ(units.binbig, "BINBIG", Form::Unformatted, Access::Output, KINQ);
    FILINQ(units.map, "FMAPT", Form::Unformatted, Access::Output, KINQ);
    Vec3i MH, NPP;
    for (int i = 1; i <= 3; ++i) MH(i) = f.MH(i);
    translation_grid(map_cell.CELL, KUSER1, MH, NPP);
    for (int i = 1; i <= 3; ++i) {
        f.MH(i) = MH(i);
        f.NPP(i) = NPP(i);
    }
}

CrysaRecord translation_map_cell(const CrysaRecord& crystal, const CotraRecord& COTRA) {
    CrysaRecord cr = crystal;
    for (int i = 1; i <= 6; ++i) cr.CELL(i) = COTRA.CELLN(i);
    cr.NSYMM = 1;
    // Tests the crystal's own Laue code, so it has to come before ILAUE is overwritten with 1
    // below.
    if (cr.ILAUE == 5) {
        // The translation function of the class 4/mmm repeats by (1/2, 1/2, 0) in the map cell.
        cr.NLATT = 2;
        cr.IMULT = 2;
        cr.TLATT(1, 2) = 0.5f;
        cr.TLATT(2, 2) = 0.5f;
        cr.TLATT(3, 2) = 0.0f;
    } else {
        cr.NLATT = 1;
        cr.IMULT = 1;
    }
    cr.ICENT = 1;
    cr.ILAUE = 1;
    cr.ISYST = 1;
    cr.ILATT = 1;
    // The copied volume, reciprocal cell and matrices belong to the crystal's axes and must be
    // derived again once CELL holds the new ones.
    RCELLR(cr.CELL, cr.VOLUM, cr.RCELL);
    CELLRR(cr.CELL, cr.RRMAT);
    MATF2C(cr.CELL, cr.FRAC2C);
    return cr;
}

FourierMap translation_map_transform(const KimbraSettings& settings, const CrysaRecord& map_cell, const CotraRecord& COTRA) {
    for (int i = 1; i <= 3; ++i) FFTDA.MH(i) = COTRA.coefficient_limits(i);
    FFTRIN(map_cell, kTranslationSectionBound, settings.units);
    return PP1(MapTerms{map_cell, kMapTranslation, 0});
}

void D3FOUR(const KimbraSettings& settings, const CrysaRecord& map_cell, const CotraRecord& COTRA, SeartaRecord& SEARTA,
            PiekRecord& PIEK, KimbraHandOver& hand_over) {
    translation_map_transform(settings, map_cell, COTRA);
    hand_over.translation_map_made = true;
    SEART(settings, map_cell, SEARTA, PIEK, hand_over);
}

}  // namespace tormex
