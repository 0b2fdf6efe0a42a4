#include "orientation/euler.hpp"

#include <cmath>

namespace tormex {

void ROTMTX(float ROT, float DCOS1, float DCOS2, float DCOS3, FSpan2<float> ROTM) {
    // The intermediates are single precision and formed in this order, so that the scan's
    // repeated products of these matrices drift the same way on every platform.
    const float COSR = std::cos(ROT);
    const float COS1 = COSR - 1.0f;
    const float SINR = std::sin(ROT);
    float T = COS1 * DCOS1;
    ROTM(1, 1) = COSR - T * DCOS1;
    float T1 = SINR * DCOS2;
    const float T2 = SINR * DCOS3;
    float T3 = -T * DCOS2;
    ROTM(1, 2) = T2 + T3;
    ROTM(2, 1) = T3 - T2;
    T3 = -DCOS3 * T;
    ROTM(3, 1) = T1 + T3;
    ROTM(1, 3) = T3 - T1;
    ROTM(2, 2) = COSR - COS1 * DCOS2 * DCOS2;
    T1 = SINR * DCOS1;
    T3 = -DCOS3 * COS1 * DCOS2;
    ROTM(2, 3) = T1 + T3;
    ROTM(3, 2) = T3 - T1;
    ROTM(3, 3) = COSR - COS1 * DCOS3 * DCOS3;
}

void MATMPY(FSpan2<const float> RM1, FSpan2<const float> RM2, FSpan2<float> RM3) {
    if (RM3.data() == RM1.data() || RM3.data() == RM2.data())
        throw InternalError("MATMPY: the product may not overwrite a factor");
    for (int J = 1; J <= 3; ++J) {
        for (int K = 1; K <= 3; ++K) {
            RM3(J, K) = 0.0f;
            for (int L = 1; L <= 3; ++L) RM3(J, K) = RM3(J, K) + RM1(J, L) * RM2(L, K);
        }
    }
}

}  // namespace tormex
