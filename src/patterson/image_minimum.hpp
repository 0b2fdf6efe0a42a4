// How well a trial heavy-atom position fits a position already placed: the smallest stored
// Patterson value at the vectors from the placed position's symmetry images to the trial position
// (SMINF, VECXXS), and the best such value over the permitted origin shifts, the grid offsets
// along the polar axes and both hands (OCMINF with its scan steps ORSHIX, SCAN3D and the peak rule
// of a scan line PKS1DF).
//
// Values are on the stored map's scale (zero density reads as PATAD) and come from the stored map
// handed in, through GRDOUT in its reader's mode. Positions are fractional and never reduced into
// the cell; the read-out folds every vector itself.
#pragma once

#include <cstdint>

#include "patterson/holva_crystal.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/scan_records.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Start value of every minimum: above any stored value, returned only when no vector was read.
inline constexpr float VALMAX = 30254.0f;
// Positions (or images) of one placed member that a minimum takes at most.
inline constexpr int32_t kMemberImages = 48;

// VECS(1..3, m) = X - image m of the member XS(1..3, 1..NEQP), m = 1..NVECS. With NEQP = 1 the
// images are those of ALLEQP (every operator with its translation, in a centrosymmetric group each
// followed by its negative, no centring), at most NV; with NEQP > 1 the NEQP positions are taken
// as they are. More than NV positions end the run through the internal-error path.
void VECXXS(const HolvaCrystal& crystal, FSpan<const float> X, FSpan2<const float> XS, int32_t NEQP,
            FSpan2<float> VECS, int32_t NV, int32_t& NVECS);

// The placed members a trial position is tested against: NXS members of NEQP positions each in
// XS(3, NEQP, NXS), member NXSEQX left out (0 or a number outside 1..NXS leaves none out).
struct PlacedMembers {
    FSpan<const float> XS;
    int32_t NEQP = 1;
    int32_t NXS = 1;
    int32_t NXSEQX = 0;
};

// The smallest value of the stored map over the vectors of every member of `members`; VALMAX when
// no vector is read. Every vector is read; there is no early exit.
float SMINF(const HolvaCrystal& crystal, FSpan<const float> X, const PlacedMembers& members,
            const StoredMapReadout& map);

// The step table of the polar scan: one grid interval of the stored map per axis and the points
// per axis, from the polar code of the crystal data and the stored map's grid.
struct OriginScanSteps {
    bool set = false;
    Vec3f FRSTEP;
    FArray<int32_t, 3> NGPXYZ;
};

// The step table for polar code IPOLA and the grid NXYZ (GTXYZ the same as reals): FRSTEP(i) =
// 1/GTXYZ(i); NGPXYZ(i) = NXYZ(i) on each polar axis of codes 1..7, 1 elsewhere; code 8: NGPXYZ(1)
// = NXYZ(1) and every step that of the a axis. A polar axis with a grid below 1 ends the run.
OriginScanSteps origin_scan_steps(int32_t IPOLA, FSpan<const int32_t> NXYZ, FSpan<const float> GTXYZ);

// The state of one scan over an origin shift's polar offsets (ORSHIX with SCAN3D); it belongs to
// the OCMINF call that runs the scan, which gives it the polar code and the grid.
struct OriginScan {
    int32_t IPOLA = 0;         // polar code of the crystal data
    FArray<int32_t, 3> NXYZ;   // the grid of the stored map the steps follow
    FArray<float, 3> GTXYZ;    // the same as reals
    OriginScanSteps steps;  // set at the scan's first step
    Vec3f ORSH;        // current offset: origin shift plus polar offset
    int32_t NGP = 0;   // steps taken
    bool STARTS = false;
    Vec3f XMAX;        // turning limits of SCAN3D, half a step below each axis' last point
    int32_t LGRIP = 0; // the step count of the scan's last point
};

// The window of PKS1DF over one closed line of scan values.
struct ScanLineWindow {
    float FUNX1 = 0.0f;  // value of the point before the previous one
    Vec3f X2;            // previous point and its value
    float FUNX2 = 0.0f;
    Vec3f X4;            // first point of the line and its value
    float FUNX4 = 0.0f;
    float FUNX5 = 0.0f;  // value of the line's second point
    bool SECPNT = false; // the second point is still to come
    bool START = true;   // the next point is the first of a line (the caller sets it for a new line)
};

// Steps X through X1(i) + k STEPX(i), k = 0..NGPXYZ(i)-1, x fastest; START true begins the scan
// (X = X1) and comes back true with the last point. Offsets are accumulated by adding the step.
void SCAN3D(FSpan<const float> X1, FSpan<float> X, FSpan<const float> STEPX, FSpan<const int32_t> NGPXYZ,
            int32_t& NRGRIP, bool& START, OriginScan& scan);

// The next trial position XO = X - offset of the scan of origin shift ORIG; ONEXT true on entry
// starts a scan and comes back true with its last point. Without a polar axis (scan.IPOLA) the
// origin shift is the one point and ONEXT is left as it is. The scan's step table is set at its
// first call, from its polar code and grid.
void ORSHIX(FSpan<const float> X, FSpan<const float> ORIG, FSpan<float> XO, bool& ONEXT, OriginScan& scan);

// Takes the points of a closed line one per call (line.START the first, STOP the last); true
// (PEAK) reports a local maximum (strictly above its predecessor and FLIM, not below its successor)
// at XPK with FUNPK, which are written only then. A peak inside the line is reported when its
// successor arrives; the last and the first point are tested at the last call.
bool PKS1DF(FSpan<const float> X3, float FUNX3, float FLIM, bool STOP, FSpan<float> XPK, float& FUNPK,
            ScanLineWindow& line);

// What the origin scan of a trial position reads: the crystal data (of them the centre of symmetry
// ICENT and the polar code IPOLA, and the operators for the images), the stored map in the
// search's read-out mode, the permitted origin shifts and the zero level PATAD of the stored map.
struct ImageMinimumInputs {
    const HolvaCrystal& crystal;
    const StoredMapReadout& map;
    const OrignsRecord& ORIGNS;
    float PATAD = 0.0f;
};

// The best minimum-function value of X (and of -X when ENANTI in a non-centrosymmetric group)
// against the placed member(s) over every origin shift of ORIGNS and every polar offset; in a
// centrosymmetric group PATAD + (value - PATAD)/2. NOUT selects the mode: 1 the best position
// into XOUT(1..5, 1) when its value exceeds PLIMM (else NOUT = 0); above 1 up to min(NOUT, 20)
// line peaks whose raw value exceeds PLIMM - 0.1, highest first, NOUT their number (a larger NOUT
// is lowered to 20 in the caller's variable); 0 or less the value only. A record is x, y, z of the
// trial position (hand X - origin shift - polar offset), its height and the hand (+1 or -1).
float OCMINF(FSpan<const float> X, const PlacedMembers& members, bool ENANTI, float PLIMM, FSpan2<float> XOUT,
             int32_t& NOUT, const ImageMinimumInputs& in);

}  // namespace tormex
