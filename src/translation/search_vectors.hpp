// The choice of the search vectors of a placed model: per operation of the vector search the
// vectors of largest combined weight up to a quota, so that the operations count about equally,
// none keeps more than 100 and all together at most 960; and MSUM, the number of lowest weighted
// Patterson values per operation behind the image-seeking value.
#pragma once

#include <cstdint>

namespace tormex {

struct ConvarRecord;
struct ImsefuRecord;
struct SearchVectorLimits;
struct VctsetRecord;

// From VCTSET.NSMAX, IPOASV and ASVECT row 5 (the combined weights): the search-vector list
// INDXHV(1..NVV) grouped by operation (heaviest first, equal weights in column order), IPVECT,
// NVV and MINNVS, with the quotas in L; lowers IMSEFU.MSUM by CONVAR.FRACM of the smallest quota
// (at least 1).
void SELVEC(const ConvarRecord& CONVAR, VctsetRecord& VCTSET, SearchVectorLimits& L, ImsefuRecord& IMSEFU);

}  // namespace tormex
