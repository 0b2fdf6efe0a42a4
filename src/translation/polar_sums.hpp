// The translation function of a polar space group. Along a polar direction the origin is free, so
// the function needs no three-dimensional map: with two polar directions it is a Fourier sum along
// the one remaining axis (D1FOUR), with one a sum over the plane of the two others (D2FOUR). The
// coefficients come from the scan file SCRA15 that the coefficient step writes; the sums use a
// sine table of 1000 steps per turn and integer phase steps, the maxima of the grid are placed
// between grid points by a three-point parabola (INTPOL), and D12FOU hands the peaks to PIEK.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CotraRecord;
struct CrysaRecord;
struct KimbraSettings;
struct PiekRecord;

inline constexpr int32_t MNGR1 = 200;  // most grid points of a line
inline constexpr int32_t MNGR2 = 163;  // most grid points along each axis of a plane
inline constexpr int32_t NPKM1 = 50;   // highest grid values listed on a line
inline constexpr int32_t MXP = 50;     // most peaks handed on
inline constexpr int32_t NPKM2 = 100;  // highest grid values listed on a plane; peak capacity
inline constexpr int32_t LC24 = 24;    // map values per printed line or page

inline constexpr int32_t kPolarSineSteps = 1000;                                  // steps per turn
inline constexpr int32_t kPolarSineTable = kPolarSineSteps + kPolarSineSteps / 4;  // and a quarter on

// The work of one pass of the polar sums, made by D12FOU and handed to the sum it calls: the sine
// table, the summed grid, the list of highest grid values and the peaks. Nothing of it outlives
// the pass. It is large (the plane grid alone is 163 x 163 values): make it on the heap.
struct PolarSumWork {
    FArray<float, kPolarSineTable> SICO;  // SICO(k) = sin(2 pi k / 1000), k = 1..1250
    FArray<float, MNGR2, MNGR2> RHOSUM;   // the plane; a line uses the first MNGR1 words
    FArray<float, NPKM2> RHOMAX;          // highest grid values, highest first
    FArray<int32_t, NPKM2> IMAX;          // their grid index along the first axis
    FArray<int32_t, NPKM2> JMAX;          // and along the second (plane)
    FArray<int32_t, MNGR1> IC1;           // sine-table step of each grid point, first axis
    FArray<int32_t, MNGR1> IC2;           // the same, second axis (plane)
    FArray<float, MNGR1> AH;              // sums of the open row of the plane over the second axis
    FArray<float, MNGR1> BH;
    FArray<float, NPKM2> XMAX;            // peak position along the first axis, fraction of it
    FArray<float, NPKM2> YMAX;            // along the second (plane)
    FArray<float, NPKM2> RHOP;            // scaled peak height; a negative end mark behind the last

    float SI(int32_t k) const { return SICO(k); }
    // The cosine of step k (1..1000) is the sine a quarter turn on.
    float CO(int32_t k) const { return SICO(k + kPolarSineSteps / 4); }
    // The grid of a line.
    FSpan<float> line() { return RHOSUM.flat().sub(1, MNGR1); }
};

// The axes of the sum of a pass: lengths in Angstrom, the angle between them in degrees, the grid
// counts, and whether the sum runs over a plane.
struct PolarGeometry {
    float AL1 = 0.0f, AL2 = 0.0f, ANGLE = 0.0f;
    int32_t NGR1 = 0, NGR2 = 0;
    bool plane = false;
};
// From the polar code of the crystal data, the dimension and axis table of the coefficient step
// and its map cell (only the edges, and only for the [111] code 8, whose plane is the a-b plane of
// that hexagonal cell); the other codes measure rows 1 and 2 of INDX with the metric of the
// crystal's cell. A line gets a point every 0.21 A (at most 200), a plane every 0.25 A (at most 163
// per axis).
PolarGeometry polar_geometry(const CrysaRecord& crystal, int32_t IDIMF, FSpan2<const int32_t> INDX,
                             FSpan<const float> CELLN);

// The three-point parabola through the values RHO1, RHO2, RHO3 at the grid points IX1, IX1 + 1,
// IX3 = IX1 + 2 (which may lie one step outside 1..IGRID), RHO2 not below its neighbours: X is the
// position of the vertex as a fraction of the axis of IGRID points, RHO2 becomes its height, and
// IX1 becomes IX3 when RHO1 is not below RHO3. Three equal values give the middle point with its
// value.
void INTPOL(float RHO1, float& RHO2, float RHO3, int32_t& IX1, int32_t IX3, float& X, int32_t IGRID);

// The grid search of a summed line (W.line(), points 1..NGR1): the 50 highest values less those
// within two steps of a higher one, the scale that makes the root mean square of the line 100 (1
// for a line of zeros), the map in the auxiliary listing when IO > 0, and the peaks that are
// maxima of their neighbours in W.RHOP and W.XMAX, in the order of the list, with the end mark
// -9999.0 behind them. Gives the number of peaks (at most 50).
int32_t line_peaks(int32_t IO, int32_t NGR1, float& SCALE, PolarSumWork& W);

// The same for a summed plane (W.RHOSUM(1..NGR1, 1..NGR2)): a list of 100, neighbours within two
// steps along both axes dropped, a peak a maximum along each axis (heights averaged over the two
// interpolations), positions in W.XMAX and W.YMAX, end mark -999.0; the map in pages of 24
// columns.
int32_t plane_peaks(int32_t IO, int32_t NGR1, int32_t NGR2, float& SCALE, PolarSumWork& W);

// The selection of the Laue class 3bar on hexagonal axes among the N peaks of a plane: a peak
// below 0.45 of the first is dropped, and so is a later one of at least 0.83 of a kept peak's
// height at the offset (1/3, 2/3) or (2/3, 1/3) from it (within 0.02). The kept peaks close up
// in their order; gives their number.
int32_t select_trigonal_peaks(int32_t N, PolarSumWork& W);

// D1FOUR: the sum along the line from SCRA15 (on unit scra15, open on its first record) up to its
// end record, with the sine table of W, and its peaks; gives their number. A scan file that ends
// before its end record ends the run.
[[nodiscard]] int32_t D1FOUR(int32_t scra15, int32_t IO, int32_t NGR1, float& SCALE, PolarSumWork& W);

// D2FOUR: the sum over the plane, row by row (the records of one first index fold into the grid
// at once), its peaks, and for the Laue class ILAUE 8 the selection above; gives their number.
[[nodiscard]] int32_t D2FOUR(int32_t scra15, int32_t ILAUE, int32_t IO, int32_t NGR1, int32_t NGR2, float& SCALE,
                             PolarSumWork& W);

// D12FOU: the sum of the pass by the geometry of COTRA and the polar directions of the crystal
// data, its set-up and scale in the listing, SCRA15
// (on the settings' unit) deleted, and the peaks down to half the highest in PIEK (RHO and the
// components of SH along the searched axes; the others 0), with the end mark -9999.0 behind the
// last.
void D12FOU(const KimbraSettings& settings, const CrysaRecord& crystal, const CotraRecord& COTRA, PiekRecord& PIEK);

}  // namespace tormex
