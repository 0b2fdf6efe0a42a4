// The significant points of the rotation map as the region and selection steps use them: the
// point list reduced to its most significant points, sorted (RDMAPS), and the tests whether two
// of them are neighbours in Euler-angle space, with the angles as plain numbers (NEBOR) or modulo
// their periods and the second Euler triple of a rotation (NEBORS).
//
// A rotation is fixed by A + C alone at B = 0 and by A - C alone at B = 180 (euler.hpp): both
// tests compare A + C, and A - C for two points that both lie within 23 degrees of B = 180.
#pragma once

#include <cstdint>

#include "orientation/orientation_records.hpp"

namespace tormex {


// Points whose B lies this close (degrees) to a pole count as polar.
inline constexpr float kPoleBand = 23.0f;
// Points RDMAPS keeps.
inline constexpr int32_t MAXPKL = 501;

// The one significance of a point from those of its MMM3 minimum functions (integer division):
// (10 S1 + 3 S2 + S3) / 14 for three functions, (2 S1 + S2) / 3 for two, S1 otherwise.
int32_t combined_significance(int32_t MMM3, int32_t S1, int32_t S2, int32_t S3);

// RDMAPS: MSIGFR (tenths, held to 5..8) is the share of the best significance a point must reach
// in scan cycle NRUN; NP the number of points kept, 0..501. Entries 1..NP of APIK, BPIK, CPIK and
// ISIG of the point list p become the kept points, by falling combined significance, and NPKS =
// NP; NPIK and ISIG3 are left as the significance step wrote them. Lines go to lis2, with SWPRI
// the kept points too.
void RDMAPS(bool SWPRI, int32_t NRUN, PointListRecord& p, int32_t MSIGFR, int32_t& NP);

// The neighbour values (ASINB, CPLUSA) of the first NB points of the list, before NEBOR.
void prepare_neighbour_test(PointListRecord& p, NeighbourTestState& st, int32_t NB, float DELAB, float DELCA);

// NEBOR: ISW = 1 when points IP and NB are neighbours within the steps DELAB (B and the A
// difference weighted by the sines of B) and DELCA (A + C), else 0. Angles in degrees, compared
// as plain numbers.
void NEBOR(const PointListRecord& p, int32_t IP, int32_t NB, float DELAB, float DELCA, int32_t& ISW);

// The neighbour values of the first NB points and the periods of NEBORS: A modulo
// euler_a_period(KLAUE), A + C modulo the smaller of that and CMAX (kept in st).
void prepare_periodic_neighbour_test(PointListRecord& p, NeighbourTestState& st, int32_t NB, float DELAB, float DELCA,
                                     int32_t KLAUE, float CMAX);

// NEBORS: as NEBOR, with A and A + C modulo the periods of st, and point NB also in its second form
// (A + 180, -B, C + 180) when the two B angles add up to about 0 or 360.
void NEBORS(const PointListRecord& p, const NeighbourTestState& st, int32_t IP, int32_t NB, float DELAB, float DELCA,
            int32_t& ISW);

}  // namespace tormex
