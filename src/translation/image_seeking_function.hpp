// The image-seeking value of a placed model: each search vector carries the Patterson height w
// expected at it; the Patterson value P read at the vector over w is its weighted value, and the
// score of the model is the sum of P over the sum of w of the M search vectors of lowest weighted
// value, over all operations together. It is high only when no search vector of the model falls
// on low Patterson density.
#pragma once

#include <cstdint>

#include "patterson/stored_map.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct VctsetRecord;

// Capacity of the selection of lowest weighted values.
inline constexpr int32_t kMaxLowestValues = 200;

// The entry of CALISF's VALISF that holds the image-seeking value.
inline constexpr int32_t kImageSeekingValue = 3;

// Reads the map at every search vector of the current model in VCTSET (SUPTAM) and gives in
// VALISF(kImageSeekingValue) the image-seeking value over M = MSUM NSMAX (at most 200) lowest
// weighted values. The other four entries of VALISF are set to 0.
void CALISF(const StoredMap& map, VctsetRecord& VCTSET, int32_t MSUM, FSpan<float> VALISF);

// The rows patterson (P, the stored map's value) and weighted_value (P / w) of the search vectors
// (SearchVectorRow), group by group: group NS holds the vectors IPVECT(NS-1)+1 .. IPVECT(NS) of
// VECT(6, NVV).
void SUPTAM(const StoredMap& map, FSpan2<float> VECT, int32_t NVV, FSpan<const int32_t> IPVECT, int32_t NSM);

// The same rows of the NVECS search vectors of one group, in stored order.
void MINMVS(const StoredMap& map, FSpan2<float> VECT, int32_t NVECS);

// TMINM = sum of P over sum of w of the M search vectors of lowest weighted value (the rows
// patterson, weight and weighted_value of VECT(6, NVV)), the earlier column first among equal
// values; summed in the order of rising weighted value. M below 1 gives 0.0; M above NVV takes all
// NVV. The weighted values are left exactly as they were.
void ISFT(int32_t M, FSpan2<float> VECT, int32_t NVV, float& TMINM);

}  // namespace tormex
