#include "crystal_data/space_group_translations.hpp"

#include <cmath>
#include <string>

#include "kernel/fortran_edit.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

// Centring vectors in twelfths: none, A, B, C, I.
constexpr int32_t ICENV[5][3] = {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}};
// By lattice P A B C I F R: step through ICENV and last vector tried. F tries the A, B and C
// vectors; R only the null vector.
constexpr int32_t JCVT[7] = {1, 1, 2, 3, 4, 1, 1};
constexpr int32_t NCVT[7] = {1, 2, 3, 4, 5, 4, 1};

}  // namespace

void SGTRCF(int32_t M, const OperatorStore& RT, int32_t N, int32_t M2, int32_t LCENT,
            int32_t LAUENO, int32_t& IER) {
    const int32_t IPRX = 9;
    IER = 0;
    const int32_t IRN = static_cast<int32_t>(RT(5, 2, N));
    const int32_t IRM = static_cast<int32_t>(RT(5, 2, M2));
    const int32_t IRX = (IRM / 144 + IRN / 144) % 12;
    const int32_t IRY = (IRM / 12 + IRN / 12) % 12;
    const int32_t IRZ = (IRM + IRN) % 12;
    // for opposite rotations the reference diagonal is that of the identity
    const int32_t M2Z = std::fabs(RT(5, 1, N) + RT(5, 1, M2)) < 1.0e-6f ? 1 : M2;
    float TOTTR = 0.0f;
    for (int32_t ICV = 1; ICV <= NCVT[LCENT - 1]; ICV += JCVT[LCENT - 1]) {
        int32_t IRX1 = (IRX + ICENV[ICV - 1][0]) % 12;
        int32_t IRY1 = (IRY + ICENV[ICV - 1][1]) % 12;
        int32_t IRZ1 = (IRZ + ICENV[ICV - 1][2]) % 12;
        if (RT(3, 3, M2Z) + RT(3, 3, N) <= 0.0f) IRZ1 = 0;
        if (M == 4 && LAUENO > 3) {
            IRX1 = (IRX1 + IRY1) % 12;
            IRY1 = 0;
        } else {
            if (RT(1, 1, M2Z) + RT(1, 1, N) <= 0.0f) IRX1 = 0;
            if (RT(2, 2, M2Z) + RT(2, 2, N) <= 0.0f) IRY1 = 0;
        }
        TOTTR = static_cast<float>(144 * IRX1 + 12 * IRY1 + IRZ1);
        if (std::lround(TOTTR) == 0) return;
    }
    put_line(IPRX, edit_F(RT(5, 2, N), 10, 1) + edit_F(RT(5, 2, M2), 10, 1) + edit_F(TOTTR, 10, 1) +
                       edit_I(IRX, 5) + edit_I(IRY, 5) + edit_I(IRZ, 5) +
                       edit_F(RT(5, 1, N), 10, 1) + edit_F(RT(5, 1, M2), 10, 1));
    IER = 18;
    put_line(IPRX, " Operator " + edit_I(M, 2) + " generates matrix" + edit_I(N, 3) +
                       " which has a" + " translation conflict" + edit_I(M2, 3));
}

}  // namespace tormex
