#include "patterson/consistency_check.hpp"

namespace tormex {

void CHCKCO(FSpan<const int32_t> /*ICANPK*/, int32_t /*NPKS*/, FSpan<const int32_t> /*MULORD*/,
            FSpan2<const float> /*XP*/, float& /*PSETVL*/, float& /*ATMSVL*/, bool& COOK) {
    COOK = false;
}

}  // namespace tormex
