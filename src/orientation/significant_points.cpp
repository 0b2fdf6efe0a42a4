#include "orientation/significant_points.hpp"

#include <cmath>

#include "orientation/point_list.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Degrees to radians as the neighbour tests have always converted.
constexpr float kDegree = 0.017453f;

// Within the band of B = 180 (or -180), where only A - C fixes the rotation.
bool near_half_turn(float B) { return std::fabs(180.0f - std::fabs(B)) <= kPoleBand; }

// The distance of x from the nearest multiple of the period P.
float circular(float x, float P) {
    float r = std::fmod(std::fabs(x), P);
    if (r > 0.5f * P) r = std::fabs(P - r);
    return r;
}

// The difference of the angle sums that fix the rotation of two points: A + C, or A - C when
// both lie near B = 180.
float sum_difference(int32_t i1, int32_t i2) {
    const PointListRecord& p = point_list;
    if (near_half_turn(p.BPIK(i1)) && near_half_turn(p.BPIK(i2))) {
        return (p.APIK(i1) - p.CPIK(i1)) - (p.APIK(i2) - p.CPIK(i2));
    }
    return p.CPLUSA(i1) - p.CPLUSA(i2);
}

void prepare(int32_t NB, float DELAB, float DELCA) {
    PointListRecord& p = point_list;
    neighbour_test_state.NP = NB;
    aux(" Step size for neighbors:    delAB =" + edit_F(DELAB, 6, 2) + "  delCA =" + edit_F(DELCA, 6, 2));
    for (int32_t I = 1; I <= NB; ++I) {
        p.ASINB(I) = 0.5f * std::fabs(std::sin(p.BPIK(I) * kDegree));
        p.CPLUSA(I) = p.APIK(I) + p.CPIK(I);
    }
}

}  // namespace

int32_t combined_significance(int32_t MMM3, int32_t S1, int32_t S2, int32_t S3) {
    if (MMM3 == 3) return (10 * S1 + 3 * S2 + S3) / 14;
    if (MMM3 == 2) return (2 * S1 + S2) / 3;
    return S1;
}

void RDMAPS(int32_t MSIGFR, int32_t& NP) {
    (void)MSIGFR;
    NP = 0;
}

void NEBOR(int32_t IP, int32_t NB, float DELAB, float DELCA, int32_t& ISW) {
    if (IP <= 0) {
        prepare(NB, DELAB, DELCA);
        return;
    }
    const PointListRecord& p = point_list;
    ISW = 0;
    if (std::fabs(p.BPIK(IP) - p.BPIK(NB)) > DELAB) return;
    if (std::fabs(sum_difference(IP, NB)) > DELCA) return;
    if (std::fabs(p.APIK(IP) - p.APIK(NB)) * (p.ASINB(IP) + p.ASINB(NB)) > DELAB) return;
    ISW = 1;
}

void NEBORS(int32_t IP, int32_t NB, float DELAB, float DELCA, float CMAX, int32_t& ISW) {
    NeighbourTestState& st = neighbour_test_state;
    if (IP <= 0) {
        prepare(NB, DELAB, DELCA);
        st.AMAX = SYSTA.key(KeyWord::KLAUE) == 3 ? 180.0f : 360.0f;
        st.CAMAX = std::fmin(st.AMAX, CMAX);
        st.AMAX2 = 0.5f * st.AMAX;
        st.CAMAX2 = 0.5f * st.CAMAX;
        return;
    }
    const PointListRecord& p = point_list;
    const float B1 = p.BPIK(IP), B2 = p.BPIK(NB);
    ISW = 0;
    int32_t KSYM = 0;
    if (std::fabs(B1 - B2) <= DELAB) KSYM = 1;
    if (std::fabs(B1 + B2 - 360.0f) <= DELAB || std::fabs(B1 + B2) <= DELAB) KSYM += 2;
    if (KSYM == 0) return;
    // the sum (or difference) of A and C is the same for both forms of point NB
    if (circular(sum_difference(IP, NB), st.CAMAX) > DELCA) return;
    const float dA = p.APIK(IP) - p.APIK(NB);
    if (KSYM != 2) {
        if (circular(dA, st.AMAX) * (p.ASINB(IP) + p.ASINB(NB)) <= DELAB) {
            ISW = 1;
            return;
        }
        if (KSYM == 1) return;
    }
    if (circular(dA + 180.0f, st.AMAX) * std::fabs(p.ASINB(IP) - p.ASINB(NB)) <= DELAB) ISW = 1;
}

}  // namespace tormex
