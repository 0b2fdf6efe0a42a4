/*
 * Produces the list of candidate positions XP in one of two ways. SYMMPK is the entry: with P1METH
 * set it turns the Patterson vectors themselves into candidates through vector_image_candidates;
 * otherwise it lays out, fills and searches the symmetry map and passes the peaks to DELPKO. Both
 * ways write into the caller's list, whose shape is checked before anything is stored, and leave
 * the number of candidates in NOP.
 */
#include "patterson/symmetry_map_driver.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/harker_table.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/patterson_vectors.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/site_services.hpp"
#include "patterson/symmetry_images.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_map_cell.hpp"
#include "patterson/symmetry_map_peaks.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The row count must match exactly, since each column is one peak; more columns than
// kCandidatePeaks are accepted.
void require_candidate_room(FSpan2<float> XP, const char* routine) {
    if (XP.rows() != kSearchPeakValues || XP.cols() < kCandidatePeaks)
        throw InternalError(std::string(routine) + ": candidate list of " + std::to_string(XP.rows()) + " x " +
                            std::to_string(XP.cols()) + " values, not 5 x " + std::to_string(kCandidatePeaks));
}

// The height of Patterson vector n as a candidate, on the scale of the stored map. The origin
// vector keeps the mark above every height that the vector list gives it.
float stored_scale_height(FSpan2<const float> VP, int32_t n, float SC2DEK, float PATADD) {
    if (n == 1) return kOriginVectorHeight;
    return PATADD + SC2DEK * ConstPattersonVectors(VP).height(n);
}

}  // namespace

// The root of the summed squares of the three grid steps; the cell angles do not enter. Edges of
// 10 with 100 intervals each give steps of 0.1 and a result of about 0.173. A grid count below 1
// throws before it can be divided by.
float grid_cell_diagonal(const HolvaCrystal& crystal, FSpan<const int32_t> NXYZ) {
    float sum = 0.0f;
    for (int32_t i = 1; i <= 3; ++i) {
        if (NXYZ(i) < 1) throw InternalError("DELPKO: grid of " + std::to_string(NXYZ(i)) + " intervals on axis " + std::to_string(i));
        const float step = crystal.CELL(i) / static_cast<float>(NXYZ(i));
        sum += step * step;
    }
    return std::sqrt(sum);
}

void DELPKO(const HolvaCrystal& crystal, FSpan<float> XP, int32_t& NP, FSpan<const int32_t> NXYZ,
            const OrignsRecord& ORIGNS) {
    // The distance limit follows the grid it is given, so NXYZ must be the grid on which the peaks
    // were found.
    const float DMAX = grid_cell_diagonal(crystal, NXYZ);
    const OriginChoices origins = origin_choices(ORIGNS);
    DELXEQ(ImageEquivalence{crystal, origins, false, true, true, DMAX}, XP, NP, ORIGNS.NOR);
}

void vector_image_candidates(const HolvaCrystal& crystal, FSpan2<const float> VP, int32_t NVPS, float SC2DEK, float PATADD, FSpan2<float> XP,
                             int32_t& NOP) {
    require_candidate_room(XP, "SYMMPK");
    if (NVPS < 0 || NVPS > VP.cols())
        throw InternalError("SYMMPK: " + std::to_string(NVPS) + " Patterson vectors in a list of " + std::to_string(VP.cols()));
    NOP = 0;
    const ConstPattersonVectors vectors(VP);
    const SearchPeaks peaks(XP);
    FArray<float, 3, kImagesPerVector> XPP;
    // NOP counts across all vectors while XPP is reused for each; every image of a vector gets the
    // same height and the same code.
    for (int32_t n = 1; n <= NVPS; ++n) {
        int32_t NEQP = 0;
        ALLEQP(crystal, vectors.vector(n), XPP, kImagesPerVector, true, false, NEQP);
        const float height = stored_scale_height(VP, n, SC2DEK, PATADD);
        for (int32_t k = 1; k <= NEQP; ++k) {
            NOP = NOP + 1;
            for (int32_t i = 1; i <= 3; ++i) peaks.coord(i, NOP) = XPP(i, k);
            peaks.height(NOP) = height;
            peaks.vector_code(NOP) = static_cast<float>(n) + kVectorNumberMark;
        }
        // The image count of the vector just done stands in for the room the next one will need.
        // Coincident images are removed only when that room runs short, and once more after the
        // last vector, so the finished list has been through the removal as well.
        const bool nearly_full = NOP + NEQP > kCandidatePeaks;
        if (nearly_full || n == NVPS) DELIPO(XP.flat(), NOP, kImageCoincidence);
        // Tested again because DELIPO may have shortened the list; if there is still too little
        // room, the remaining vectors are left out.
        if (NOP + NEQP > kCandidatePeaks) break;
    }
}

void SYMMPK(FSpan2<float> XP, int32_t& NOP, SymmetryMapWork& symmetry_map, const SymmetryMapInputs& in,
            StoredMap& map) {
    require_candidate_room(XP, "SYMMPK");
    const OrignsRecord& ORIGNS = in.ORIGNS;
    const PatdatRecord& PATDAT = in.PATDAT;
    // This way returns early and touches neither the work record nor the stored map's table.
    if (in.P1METH) {
        const PatpksRecord& P = in.PATPKS;
        vector_image_candidates(in.crystal, P.VP, P.NVPS, P.SC2DEK, P.PATADD, XP, NOP);
        return;
    }
    FArray<float, 6> ASY;
    // The order from here on is fixed: the box feeds the layout, and the inputs of the minimum
    // function take the grid step from SYMDEK and the Harker table from SELFWT, so both must be
    // made before them.
    ASYMS(in.crystal, origin_choices(ORIGNS), ASY);
    SYSTOP(in.crystal, symmetry_map.SYMDEK, ASY, map);
    HAMAWT(in.crystal, symmetry_map.SELFWT);
    for (const std::string& line : harker_table_listing(symmetry_map.SELFWT)) aux(line);
    const SymmetryMinimumInputs minimum = run_symmetry_minimum_inputs(in.crystal, symmetry_map, in.map, PATDAT.PATAD);
    screen(" Calculate symmetry map");
    SYMMAP(symmetry_map, minimum, PATDAT.PLIM, map);
    screen(" ---------------------- and interpret its peaks");
    // PLIM serves twice, as the neutral value written into the map above and as the level handed
    // to the peak search.
    PEAKHG(symmetry_map.SYMDEK, kCandidatePeaks, PATDAT.PLIM, NOP, XP, minimum);
    // A single peak has no partner to be equivalent to, so the comparison starts at two. The grid
    // passed is that of the symmetry map, not the Patterson grid.
    if (NOP > 1) DELPKO(in.crystal, XP.flat(), NOP, symmetry_map.SYMDEK.NXYZS, ORIGNS);
}

}  // namespace tormex
