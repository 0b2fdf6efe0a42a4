#include "kernel/site_multiplicity.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/farray.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kLis1 = 7;
constexpr float kCloseness = 0.04f;  // Angstrom

void setup_cell_terms(int32_t NAT) {
    AtbeqState& s = atbeq_state;
    s.set = true;
    put_line(kLis1, " ATBEQ ....  NAT= " + edit_I(NAT, 4));
    for (int i = 0; i < 3; ++i) {
        const float angle = CRYSA.CELL(4 + i);
        s.S[i] = std::sin(angle / 57.295788f);
        s.C[i] = std::cos(angle / 57.295788f);
        if (std::fabs(angle - 90.0f) < 0.0001f) s.C[i] = 0.0f;
    }
    const float c1 = s.C[0], c2 = s.C[1], c3 = s.C[2];
    s.D = 3.0f * (1.0f - c1 * c1 - c2 * c2 - c3 * c3 + 2.0f * c1 * c2 * c3);
    s.W[0] = s.S[0] * s.S[0];
    s.W[1] = s.S[1] * s.S[1];
    s.W[2] = s.S[2] * s.S[2];
    s.W[3] = 2.0f * s.S[1] * s.S[2] * c1;
    s.W[4] = 2.0f * s.S[0] * s.S[2] * c2;
    s.W[5] = 2.0f * s.S[0] * s.S[1] * c3;
}

}  // namespace

void ATOMOC(int32_t KEY, float* ATXYZ, int32_t* MSELF, int32_t NAT) {
    const CrysaRecord& A = CRYSA;
    FSpan2<float> at(ATXYZ, 10, NAT > 0 ? NAT : 1);
    for (int32_t I = 1; I <= NAT; ++I) {
        const float x[3] = {at(1, I), at(2, I), at(3, I)};
        int32_t N = 0;
        for (int32_t L = 1; L <= A.NLATT; ++L) {
            for (int32_t J = 1; J <= A.NSYMM; ++J) {
                float y[3];
                for (int K = 1; K <= 3; ++K) {
                    float v = A.TLATT(K, L) + A.TSYMM(K, J);
                    for (int M = 1; M <= 3; ++M) v += static_cast<float>(A.IRSYMM(K, M, J)) * x[M - 1];
                    y[K - 1] = v;
                }
                N += ISELFD(x, y, kCloseness);
                if (A.ICENT != 1) {
                    for (float& v : y) v = -v;
                    N += ISELFD(x, y, kCloseness);
                }
            }
        }
        if (KEY == 0) {
            MSELF[I - 1] = N;
        } else if (KEY == 1) {
            at(4, I) /= static_cast<float>(N);
        } else if (KEY >= 2) {
            at(4, I) *= static_cast<float>(N);
            if (std::fabs(at(4, I) - 1.0f) < 0.0001f) at(4, I) = 1.0f;
        }
    }
}

void ATBEQ(const float* ATXYZ, float* BEQ, int32_t NAT) {
    AtbeqState& s = atbeq_state;
    if (NAT > 1 || !s.set) setup_cell_terms(NAT);
    for (int32_t M = 0; M < NAT; ++M) {
        const float* b = ATXYZ + 10 * M + 4;  // slots 5..10
        BEQ[M] = (s.W[0] * b[0] + s.W[1] * b[1] + s.W[2] * b[2] + s.W[3] * b[3] + s.W[4] * b[4] +
                  s.W[5] * b[5]) /
                 s.D;
    }
}

void ATBETA(float* ATXYZ, int32_t NAT) {
    const CrysaRecord& A = CRYSA;
    const float r1 = std::sqrt(A.SSMAT(1, 1));
    const float r2 = std::sqrt(A.SSMAT(2, 2));
    const float r3 = std::sqrt(A.SSMAT(3, 3));
    const float f[6] = {A.SSMAT(1, 1), A.SSMAT(2, 2), A.SSMAT(3, 3), 2.0f * r2 * r3, 2.0f * r1 * r3, 2.0f * r1 * r2};
    FSpan2<float> at(ATXYZ, 10, NAT > 0 ? NAT : 1);
    for (int32_t I = 1; I <= NAT; ++I) {
        if (!(at(6, I) > 0.0f)) continue;
        for (int i = 1; i <= 6; ++i) at(4 + i, I) *= f[i - 1];
    }
}

}  // namespace tormex
