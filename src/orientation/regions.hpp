// The regions of the first rotation map and the scan sets of the second, finer scan: the
// significant points away from the poles of B are grouped into regions of neighbouring points,
// one set each; every point near a pole gets several narrow sets along the line of rotations
// that the pole makes equal.
#pragma once

namespace tormex {

struct ModelSearch;
struct OrientSettings;

// REGION: from the point list of the significance step (run once per model, only when the control
// data gave no scan sets) appends to the emptied table of SCANDA one set per region and the
// polar sets, at most until the table holds 100. Sets DELAB, DELCA (9 degrees) and the increments
// DELA, DELB, DELC of the sets it appends; reorders the point list and keeps region numbers in
// NPIK. Writes to lis2.
//
// At B = 0 the rotation depends on A + C only, at B = 180 on A - C only: the polar sets of a point
// near B = 0 step C against A, those of a point near B = 180 step C with A, so that each walks
// along its pole's line of equal rotations.
void REGION(const OrientSettings& settings, ModelSearch& work);

}  // namespace tormex
