#include "crystal_data/space_group_translations.hpp"

#include <cmath>
#include <string>

#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Centring vectors ICENV(1..3, ICV) in twelfths: none, A, B, C, I.
constexpr FArray<int32_t, 3, 5> ICENV = {0, 0, 0, 0, 6, 6, 6, 0, 6, 6, 6, 0, 6, 6, 6};
// By lattice P A B C I F R: step through ICENV and last vector tried. F tries the A, B and C
// vectors; R only the null vector.
constexpr FArray<int32_t, 7> JCVT = {1, 1, 2, 3, 4, 1, 1};
// (A table of its own under the name the summary's count of centring vectors also has: the
// sources of a library are compiled together.)
namespace tried {
constexpr FArray<int32_t, 7> NCVT = {1, 2, 3, 4, 5, 4, 1};
}  // namespace tried

}  // namespace

void SGTRCF(int32_t M, FSpan3<const float> RT, int32_t N, int32_t M2, int32_t LCENT,
            int32_t LAUENO, int32_t& IER) {
    IER = 0;
    const int32_t IRN = INT(RT(5, 2, N));
    const int32_t IRM = INT(RT(5, 2, M2));
    const int32_t IRX = (IRM / 144 + IRN / 144) % 12;
    const int32_t IRY = (IRM / 12 + IRN / 12) % 12;
    const int32_t IRZ = (IRM + IRN) % 12;
    // for opposite rotations the reference diagonal is that of the identity
    const int32_t M2Z = std::fabs(RT(5, 1, N) + RT(5, 1, M2)) < 1.0e-6f ? 1 : M2;
    float TOTTR = 0.0f;
    for (int32_t ICV = 1; ICV <= tried::NCVT(LCENT); ICV += JCVT(LCENT)) {
        int32_t IRX1 = (IRX + ICENV(1, ICV)) % 12;
        int32_t IRY1 = (IRY + ICENV(2, ICV)) % 12;
        int32_t IRZ1 = (IRZ + ICENV(3, ICV)) % 12;
        if (RT(3, 3, M2Z) + RT(3, 3, N) <= 0.0f) IRZ1 = 0;
        if (M == 4 && LAUENO > 3) {
            IRX1 = (IRX1 + IRY1) % 12;
            IRY1 = 0;
        } else {
            if (RT(1, 1, M2Z) + RT(1, 1, N) <= 0.0f) IRX1 = 0;
            if (RT(2, 2, M2Z) + RT(2, 2, N) <= 0.0f) IRY1 = 0;
        }
        TOTTR = static_cast<float>(144 * IRX1 + 12 * IRY1 + IRZ1);
        if (NINT(TOTTR) == 0) return;
    }
    screen(edit_F(RT(5, 2, N), 10, 1) + edit_F(RT(5, 2, M2), 10, 1) + edit_F(TOTTR, 10, 1) + edit_I(IRX, 5) +
           edit_I(IRY, 5) + edit_I(IRZ, 5) + edit_F(RT(5, 1, N), 10, 1) + edit_F(RT(5, 1, M2), 10, 1));
    IER = 18;
    screen(" Operator " + edit_I(M, 2) + " generates matrix" + edit_I(N, 3) + " which has a" +
           " translation conflict" + edit_I(M2, 3));
}

}  // namespace tormex
