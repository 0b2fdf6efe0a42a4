// The translation matrices of the verification's vector sets and the table of the sets whose
// vectors can coincide wherever the model stands.
//
// Set NS of a placed model holds the vectors between the model and its copy under operation NS
// (NS 1..NSYMM the stored operators, then, in a centrosymmetric group, the same operators followed
// by the inversion). A shift d of the model moves every vector of set NS by D(NS) d with
// D(NS) = I - s R(NSA) (s = -1 for the inverted copies). The image of a vector of set NI under a
// Patterson rotation e R(q) moves as the vectors of set NIM exactly when e R(q) D(NI) = D(NIM);
// the table IQTRVS lists those pairs (NIM, e q) per NI:
//   groups in ascending NI: NI, pairs (NIM, code) ascending in NIM and within it in q, 0;
//   a final 0 ends the list. Set 1 and sets without a pair have no group.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct CrysaRecord;
struct TifmapRecord;
struct VctsetRecord;

// VCTSET.NSMAX, TIFMAP.ISM(., ., 1..NSMAX) and VCTSET.IQTRVS from the crystal data.
void SCADIR(const CrysaRecord& crystal, VctsetRecord& VCTSET, TifmapRecord& TIFMAP);

// Builds the table of equivalent vector sets from the translation matrices TIFMAP.ISM and the
// rotations of the crystal data into IQTRVS, which must hold equivalence_table_room(NSMAX,
// crystal.NSYMM) entries (every pair the group can have), so that no equivalence is ever left out
// for want of room.
void EQTRVS(const CrysaRecord& crystal, const TifmapRecord& TIFMAP, int32_t NSMAX, FSpan<int32_t> IQTRVS);

// 1 when IA(i) = IB(i) for i = 1..N (also for N = 0), otherwise -1 when IA(i) = -IB(i) for every
// i, otherwise 0.
int32_t IARREQ(FSpan<const int32_t> IA, FSpan<const int32_t> IB, int32_t N);

}  // namespace tormex
