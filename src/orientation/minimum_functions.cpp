#include "orientation/minimum_functions.hpp"

#include <string>

#include "runtime/intrinsics.hpp"
#include "runtime/run_end.hpp"

namespace tormex {

namespace {

// The ratio that marks a vector already picked.
constexpr float kPicked = 999999.0f;

}  // namespace

void minimum_function_values(const FArray<VectorInUse, MAXV>& VECTB, int32_t NVECB, int32_t MMM,
                             const FArray<int32_t, 3>& MM, FSpan<int32_t> LMIN) {
    if (MMM < 1 || MMM > 3 || NVECB < 1 || NVECB > MAXV || MM(MMM) < 1 || MM(MMM) > NVECB) {
        throw InternalError("minimum functions: " + std::to_string(MMM) + " functions, largest M " +
                            std::to_string(MMM >= 1 && MMM <= 3 ? MM(MMM) : 0) + ", " + std::to_string(NVECB) +
                            " vectors in use");
    }
    // The picks mark a copy of the ratios, so that the vectors are left as they were.
    FArray<float, MAXV> ratio;
    for (int32_t i = 1; i <= NVECB; ++i) ratio(i) = VECTB(i).ratio;
    const int32_t MLARGE = MM(MMM);

    float SUMP = 0.0f, SUMW = 0.0f;
    int32_t j = 1;
    for (int32_t J = 1; J <= MLARGE; ++J) {
        float WPLOW = kPicked;
        int32_t LO = 0;
        for (int32_t i = 1; i <= NVECB; ++i) {
            if (ratio(i) < WPLOW) {
                LO = i;
                WPLOW = ratio(i);
            }
        }
        // Every ratio of a stored map lies far below the mark; one that does not (or is no
        // number) is a broken vector list.
        if (LO == 0) throw InternalError("minimum functions: no vector left with a ratio below the mark");
        ratio(LO) = kPicked;
        SUMP += VECTB(LO).patterson;
        SUMW += VECTB(LO).weight;
        while (j <= MMM && J == MM(j)) {
            LMIN(j) = INT(1800.0 * static_cast<double>(SUMP) / static_cast<double>(SUMW));
            ++j;
        }
    }
}

void ISF(const VecdatRecord& v, int32_t NVECS, ScandaRecord& s, int32_t N3C) {
    FArray<int32_t, 3> values;
    for (int32_t j = 1; j <= 3; ++j) values(j) = s.LMINC(N3C, j);
    if (N3C < 1 || N3C > MAXCPT) throw InternalError("minimum functions: C point " + std::to_string(N3C) + " out of 1..65");
    minimum_function_values(v.VECTB, NVECS, s.MMM, s.MM, values.flat());
    for (int32_t j = 1; j <= s.MMM; ++j) s.LMINC(N3C, j) = values(j);
}

}  // namespace tormex
