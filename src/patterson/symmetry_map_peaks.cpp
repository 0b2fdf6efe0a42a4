#include "patterson/symmetry_map_peaks.hpp"

#include <array>
#include <string>

#include "patterson/ranked_lists.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/stored_map.hpp"
#include "patterson/symmetry_map.hpp"
#include "patterson/symmetry_minimum.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// A face or edge neighbour and, for one later in the scan order, the upper search limits it must
// lie within for an equal value to take the peak from the point.
struct Neighbour {
    int32_t dx, dy, dz;
    bool later;           // an equal value may reject the point
    bool x_up, y_up, z_up;  // upper limits tested: x + 1 <= LX2, y + 1 <= LY2, z + 1 <= LZ2
};

// In the order of testing. The lower limits are never tested: an equal later neighbour one step
// below a lower limit (dx or dy of -1) still rejects the point.
constexpr std::array<Neighbour, 18> kNeighbours{{
    {-1, -1, 0, false, false, false, false},
    {0, -1, -1, false, false, false, false},
    {0, -1, 0, false, false, false, false},
    {0, -1, 1, true, false, false, true},
    {1, -1, 0, false, false, false, false},
    {-1, 0, -1, false, false, false, false},
    {-1, 0, 0, false, false, false, false},
    {-1, 0, 1, true, false, false, true},
    {0, 0, -1, false, false, false, false},
    {0, 0, 1, true, false, false, true},
    {1, 0, -1, false, false, false, false},
    {1, 0, 0, true, true, false, false},
    {1, 0, 1, true, true, false, true},
    {-1, 1, 0, true, false, true, false},
    {0, 1, -1, false, false, false, false},
    {0, 1, 0, true, false, true, false},
    {0, 1, 1, true, false, true, true},
    {1, 1, 0, true, true, true, false},
}};

constexpr int32_t kMaxOperations = 48;
// The start value of each minimum over operations, and the value of an operation whose Harker
// vectors were all passed over: above any height.
constexpr float PMAX = 30254.0f;

}  // namespace

void grid_peak_search(const GridBox& box, const GridValue& value, int32_t NPEAKS, float PLEVEL,
                      const PeakRefinement& refine, int32_t& NO, FSpan2<float> XP) {
    if (NPEAKS < 1 || XP.rows() != kSearchPeakValues || XP.cols() < kMaxMapPeaks)
        throw InternalError("PEAKHG: " + std::to_string(NPEAKS) + " peaks wanted in a list of " +
                            std::to_string(XP.cols()) + " columns of " + std::to_string(XP.rows()));
    FArray<float, 3> STEPX;
    for (int32_t I = 1; I <= 3; ++I) STEPX(I) = 1.0f / box.GTXYZS(I);
    const int32_t NPIEKS = NPEAKS < kMaxMapPeaks ? NPEAKS : kMaxMapPeaks;
    NO = 0;
    FArray<int32_t, 3> IS2, L2;
    for (int32_t I = 1; I <= 3; ++I) {
        IS2(I) = box.ISS(I);
        L2(I) = box.LXYZS(I);
        if (box.ISS(I) < box.LXYZS(I)) {
            IS2(I) = IS2(I) + 1;
            L2(I) = L2(I) - 1;
        }
    }
    FArray<int32_t, kMaxMapPeaks> INDXP;
    FArray<float, 3> XX;
    FArray<float, kSearchPeakValues> XXMAX;  // the peak found, as a column of the list
    const SearchPeaks found(FSpan2<float>(XXMAX.flat(), kSearchPeakValues));
    for (int32_t z = IS2(3); z <= L2(3); ++z) {
        for (int32_t y = IS2(2); y <= L2(2); ++y) {
            for (int32_t x = IS2(1); x <= L2(1); ++x) {
                const float B10 = value(x, y, z);
                if (B10 < PLEVEL) continue;
                bool peak = true;
                for (const Neighbour& nb : kNeighbours) {
                    const float B = value(x + nb.dx, y + nb.dy, z + nb.dz);
                    if (B > B10) {
                        peak = false;
                        break;
                    }
                    if (nb.later && (!nb.x_up || x + 1 <= L2(1)) && (!nb.y_up || y + 1 <= L2(2)) &&
                        (!nb.z_up || z + 1 <= L2(3)) && NINT(99.0f * (B10 - B)) == 0) {
                        peak = false;
                        break;
                    }
                }
                if (!peak) continue;
                XX(1) = static_cast<float>(x) / box.GTXYZS(1);
                XX(2) = static_cast<float>(y) / box.GTXYZS(2);
                XX(3) = static_cast<float>(z) / box.GTXYZS(3);
                float SMAX = 0.0f;
                refine(XX, STEPX, XXMAX, SMAX);
                found.height(1) = SMAX;
                EL2AR2(XXMAX, kSearchPeakValues, kSearchPeakHeightRow, XP.flat(), NPIEKS, NO, INDXP);
            }
        }
    }
    SORTIN(INDXP, kMaxMapPeaks, NO, XP.flat(), kSearchPeakValues, NPIEKS);
}

void quarter_step_refinement(FSpan<const float> X, FSpan<const float> STEPX, int32_t NSSY, const OperationValue& value,
                             FSpan<float> XMAX, float& SMAX) {
    if (NSSY < 2 || NSSY > kMaxOperations)
        throw InternalError("SMAXMN: " + std::to_string(NSSY) + " operations, not 2 to 48");
    FArray<float, kMaxOperations> SO;
    FArray<float, kMaxOperations, 5, 3> DS;
    FArray<float, 3> XM;
    for (int32_t NS = 2; NS <= NSSY; ++NS) {
        SO(NS) = value(X, NS);
        for (int32_t I = 1; I <= 3; ++I) {
            for (int32_t k = 1; k <= 3; ++k) XM(k) = X(k);
            XM(I) = X(I) - 0.75f * STEPX(I);
            for (int32_t J = 1; J <= 5; ++J) {
                XM(I) = XM(I) + 0.25f * STEPX(I);
                DS(NS, J, I) = J == 3 ? 0.0f : value(XM, NS) - SO(NS);
            }
        }
    }
    // The grid point itself unless a sub-grid value is found above 0: the offsets are never those
    // of an earlier peak.
    FArray<int32_t, 3> JM{3, 3, 3};
    SMAX = 0.0f;
    for (int32_t J3 = 1; J3 <= 5; ++J3) {
        for (int32_t J2 = 1; J2 <= 5; ++J2) {
            for (int32_t J1 = 1; J1 <= 5; ++J1) {
                float S = PMAX;
                for (int32_t NS = 2; NS <= NSSY; ++NS) {
                    const float estimate = SO(NS) + DS(NS, J1, 1) + DS(NS, J2, 2) + DS(NS, J3, 3);
                    if (estimate < S) S = estimate;
                }
                // A value of the start mark or above stands for operations passed over, not a height.
                if (S > SMAX && S < PMAX) {
                    SMAX = S;
                    JM(1) = J1;
                    JM(2) = J2;
                    JM(3) = J3;
                }
            }
        }
    }
    for (int32_t I = 1; I <= 3; ++I) XMAX(I) = X(I) + (0.25f * static_cast<float>(JM(I)) - 0.75f) * STEPX(I);
}

float DKMAP(const SymdekRecord& SYMDEK, FSpan<const int16_t> ITAB, int32_t IX, int32_t IY, int32_t IZ) {
    const SymdekRecord& S = SYMDEK;
    if (IX > S.LXYZS(1) || IX < S.ISS(1)) return 0.0f;
    if (IY > S.LXYZS(2) || IY < S.ISS(2)) return 0.0f;
    if (IZ > S.LXYZS(3) || IZ < S.ISS(3)) return 0.0f;
    const int16_t v = ITAB(symmetry_map_address(S, IX, IY, IZ));
#ifdef TORMEX_CHECK_BOUNDS
    // the map stores no value below 0: a negative element was written by something else
    if (v < 0) throw InternalError("DKMAP: negative element " + std::to_string(v) + " in the symmetry map");
#endif
    return symmetry_map_value(v);
}

GridBox symmetry_map_box(const SymdekRecord& SYMDEK) {
    GridBox box;
    for (int32_t I = 1; I <= 3; ++I) {
        box.ISS(I) = SYMDEK.ISS(I);
        box.LXYZS(I) = SYMDEK.LXYZS(I);
        box.GTXYZS(I) = SYMDEK.GTXYZS(I);
    }
    return box;
}

void SMAXMN(FSpan<const float> X, FSpan<const float> STEPX, FSpan<float> XMAX, float& SMAX,
            const SymmetryMinimumInputs& in) {
    const OperationValue value = [&in](FSpan<const float> at, int32_t NS) {
        int32_t NEMIN = 0;
        return SSMINF(at, NS, true, NEMIN, in);
    };
    quarter_step_refinement(X, STEPX, in.table.NSSY, value, XMAX, SMAX);
}

void PEAKHG(const SymdekRecord& SYMDEK, int32_t NPEAKS, float PLEVEL, int32_t& NO, FSpan2<float> XP,
            const SymmetryMinimumInputs& in) {
    const FSpan<const int16_t> ITAB = in.map.ITAB;
    const GridValue value = [&SYMDEK, ITAB](int32_t IX, int32_t IY, int32_t IZ) {
        return DKMAP(SYMDEK, ITAB, IX, IY, IZ);
    };
    const PeakRefinement refine = [&in](FSpan<const float> X, FSpan<const float> STEPX, FSpan<float> XMAX,
                                        float& SMAX) { SMAXMN(X, STEPX, XMAX, SMAX, in); };
    grid_peak_search(symmetry_map_box(SYMDEK), value, NPEAKS, PLEVEL, refine, NO, XP);
}

}  // namespace tormex
