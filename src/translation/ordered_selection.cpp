#include "translation/ordered_selection.hpp"

#include "patterson/ranked_lists.hpp"

namespace tormex {

// The ranking into a bounded list of the Patterson programs is this selection when the list
// starts empty: the same bisection, the same cut-off and the same order among equal values.
void DETSET(FSpan<int32_t> INDXHV, int32_t NHIGST, FSpan<const float> ARRAY, int32_t NDIM1, int32_t NE, int32_t ISQ,
            int32_t /*N1*/) {
    DETSEQ(INDXHV, NHIGST, ARRAY, NDIM1, NE, ISQ, 0);
}

}  // namespace tormex
