/*
 * Prepares the peaks for the heavy-atom search and can turn them directly into one-atom sets.
 * OCCUPA writes each peak's multiplicity factor and locked position into the peak table, then
 * copies the finished column to the search list. POS1S reads height and factor from such a table,
 * so the factors must be in place and the peaks sorted by falling height before it runs.
 */
#include "patterson/search_peaks.hpp"

#include <initializer_list>
#include <string>

#include "kernel/lattice_geometry.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/ranked_lists.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/site_services.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

void require_columns(FSpan2<const float> table, int32_t rows, int32_t n, const char* who, const char* name) {
    if (table.rows() != rows || n > table.cols())
        throw InternalError(std::string(who) + ": " + name + " holds " + std::to_string(table.cols()) + " columns of " +
                            std::to_string(table.rows()) + ", not " + std::to_string(n) + " of " +
                            std::to_string(rows));
}

std::string coordinates_F95(FSpan<const float> x) {
    return edit_F(x(1), 9, 5) + edit_F(x(2), 9, 5) + edit_F(x(3), 9, 5);
}

// Lines for both listings in the place the listing spool would give them. The coordinate line is
// 76 characters, longer than a spooled line: the spool is flushed first and the lines go straight
// to both listings, whole.
void both_listings(std::initializer_list<std::string> lines) {
    WR24();
    for (const std::string& line : lines) {
        put_line(unit::kLis1, line);
        put_line(unit::kLis2, line);
    }
}

}  // namespace

void OCCUPA(const HolvaCrystal& crystal, bool SPGP1, FSpan2<float> X1, FSpan2<float> X2, int32_t NX) {
    require_columns(X1, kSearchPeakValues, NX, "OCCUPA", "peak table");
    require_columns(X2, kSearchPeakValues, NX, "OCCUPA", "search list");
    const SearchPeaks peaks(X1);
    for (int32_t n = 1; n <= NX; ++n) {
        if (!SPGP1) {
            peaks.multiplicity(n) = OCCUPX(crystal, X1.col(n));
            // The factor comes from the position before the shift and is not computed again
            // afterwards. The position is copied to a local first, so the listing can show it
            // beside the locked one.
            if (peaks.multiplicity(n) < kLockInFactor) {
                FArray<float, 3> peak;
                KERNAB(X1.col(n), peak, 3);
                FArray<float, 3> locked;
                float shift = 0.0f;
                int32_t images = 0;
                LOCKIN(peak, kSiteCoincidence, locked, shift, images);
                if (shift > kLockInReport) {
                    both_listings({" Atom " + edit_I(n, 3) + " locked in: peak shifted over" + edit_F(shift, 6, 2) +
                                       " Angstrom",
                                   " Peak xyz:" + coordinates_F95(peak) + " LOCKED xyz:" + coordinates_F95(locked)});
                }
                // Done for small, unreported shifts too; copying three values leaves height and
                // factor as they were.
                KERNAB(locked, X1.col(n), 3);
            }
        }
        // Comes last so that the search list receives the new factor and the locked position.
        KERNAB(X1.col(n), X2.col(n), kSearchPeakValues);
    }
}

void POS1S(FSpan2<const float> XP, int32_t NP, FSpan2<float> X, int32_t& NSETSX, const PatdatRecord& PATDAT,
           const ElemaRecord& ELEMA) {
    require_columns(XP, kSearchPeakValues, NP, "POS1S", "peak table");
    require_columns(X, kPassSetRows, kPassSets, "POS1S", "candidate table");
    bool ENUGHA = false;
    NSETSX = 0;
    float PLIML = PATDAT.PLIM;
    FArray<int32_t, kPassSets> INX;
    FArray<float, kPassSetRows> XX;  // the set of one atom: its rows after atom 1 but three stay 0
    const PassSet set(XX.flat());
    const ConstSearchPeaks peaks(XP);
    for (int32_t N = 1; N <= NP; ++N) {
        const float h = peaks.height(N);
        const float w = peaks.multiplicity(N);
        // Stopping here is right only because heights fall along the list. Until ENUGHA is set, no
        // height limit applies.
        if (ENUGHA && h < PLIML) break;
        if (w >= ELEMA.HEAVYN + 0.001f) continue;
        if (!ENUGHA) {
            // The 0.001 margins absorb rounding in the weights: with HEAVYN 0.5, a peak of weight
            // 0.5 counts as the whole content, while one of weight 1 was already passed over
            // above.
            ENUGHA = w > 0.99f || w > ELEMA.HEAVYN - 0.001f;
            if (ENUGHA) {
                // Set once, and only ever lowers the limit: PATAD 10, height 50 and PLIM 40 give
                // 30.
                const float halfway = PATDAT.PATAD + 0.5f * (h - PATDAT.PATAD);
                if (halfway < PLIML) PLIML = halfway;
            }
        }
        KERNAB(XP.col(N), set.position_span(1), 3);
        set.weight(1) = w;
        set.atom_count() = 1.0f;
        set.image_atoms() = w;
        // Uses PLIM, not the lowered PLIML, so that all scores share one scale. If PMAX - PLIM is
        // 30000, height 300 with weight 1 scores 30300 and beats height 900 with weight 0.5 at
        // 15900.
        set.score() = h + w * (PMAX - PATDAT.PLIM);
        EL2AR2(XX, kPassSetRows, NXFVAL, X.flat(), kPassSets, NSETSX, INX);
    }
    // INX is local, so the rank order must be carried into the columns of X before returning; with
    // no sets this does nothing.
    SORTIN(INX, kPassSets, NSETSX, X.flat(), kPassSetRows, kPassSets);
}

}  // namespace tormex
