#include "kernel/statistics.hpp"

#include <cmath>

#include "runtime/farray.hpp"

namespace tormex {

namespace {

// erf((k-1)/10) to five decimals, k = 1..31.
constexpr FArray<float, 31> kErfTable = {
    0.00000f, 0.11246f, 0.22270f, 0.32863f, 0.42839f, 0.52050f, 0.60386f, 0.67780f,
    0.74210f, 0.79691f, 0.84270f, 0.88021f, 0.91031f, 0.93401f, 0.95229f, 0.96611f,
    0.97635f, 0.98379f, 0.98909f, 0.99279f, 0.99532f, 0.99702f, 0.99814f, 0.99886f,
    0.99931f, 0.99959f, 0.99976f, 0.99987f, 0.99992f, 0.99996f, 0.99998f};

}  // namespace

float ERFU(float X) {
    // The table starts at 0; erf is odd, which is the one sound continuation below it.
    if (X < 0.0f) return -ERFU(-X);
    const float x10 = 10.0f * X + 1.00001f;
    // Compared before the conversion, so that a huge or infinite X never overflows the integer.
    if (!(x10 < 31.0f)) return 1.0f;
    const int ix = static_cast<int>(x10);
    return kErfTable(ix) + (x10 - static_cast<float>(ix)) * (kErfTable(ix + 1) - kErfTable(ix));
}

float SIMW(float Q) {
    if (Q > 5.0f) return 0.0075f * Q + 0.8565f;
    return Q * (Q * (0.0106f * Q - 0.1304f) + 0.5658f);
}

float E2EXP(int32_t ITYP, float E1, float E2) {
    const float ex1 = E1 * E1;
    const float ex2 = E2 * E2;
    if (ITYP == 0) {
        const float q = (ex2 - ex1) / 2.0f;
        const float w = SIMW(q);
        return ex1 + (1.0f - w) * q;
    }
    const float p1 = std::exp(-ex1 / 2.0f);
    const float p2 = std::exp(-ex2 / 2.0f);
    float w;
    if (p1 + p2 > 0.0f) {
        w = p1 / (p1 + p2);
    } else {
        // Both weights underflow: the limit puts all weight on the smaller square.
        w = ex1 < ex2 ? 1.0f : (ex1 > ex2 ? 0.0f : 0.5f);
    }
    return w * ex1 + (1.0f - w) * ex2;
}

}  // namespace tormex
