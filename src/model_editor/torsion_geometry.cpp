/*
 * Chooses which rotation bond of a flexible model is fixed next and how finely it is to be turned.
 * For each open bond ROTSTP has ROTL2Z lay the bond along z, with the matrix from SETMAT, and
 * measures how far the atoms of either side reach from that axis. The bond with the shortest reach
 * wins, and its reach gives the angular step. Each call fixes one bond and extends the list in
 * ISEQR that the next call starts from.
 */
#include "model_editor/torsion_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "kernel/matrix_vector.hpp"
#include "model_editor/flexible_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/error_report.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr float kShortest = 0.0001f;   // a vector shorter than this has no direction
// Has to stay above the 999 tested in ROTSTP and below kNoReach.
constexpr float kBlocked = 1000.0f;    // the reach of a blocked side (square Angstrom)
constexpr float kNoReach = 10000.0f;   // above every reach a side can have
constexpr float kSmallestStep = 1.0f;  // degrees
constexpr float kLargestStep = 120.0f;

[[noreturn]] void no_rotation_angle() {
    stop_with_report(" A rotation needs two directions and an axis: one of them has no length", " No rotation angle ", 0,
                     "SETMAX");
}

}  // namespace

void LENG(FSpan<const float> X, float& R) { R = std::sqrt(X(1) * X(1) + X(2) * X(2) + X(3) * X(3)); }

// T turns the direction of X into that of Y about V. The sine is taken as positive, so V must
// point along X x Y or the turn goes the wrong way. V is scaled to unit length in place. Example:
// X = (1,0,0), Y = (0,1,0), V = (0,0,5) give CO = 0, SI = 1 and T(2,1) = 1, which carries x to y.
void SETMAT(FSpan<const float> X, FSpan<const float> Y, FSpan<float> V, FSpan2<float> T) {
    float COSA = X(1) * Y(1) + X(2) * Y(2) + X(3) * Y(3);
    float R = 0.0f;
    LENG(X, R);
    if (R < kShortest) no_rotation_angle();
    COSA = COSA / R;
    LENG(Y, R);
    if (R < kShortest) no_rotation_angle();
    // rounding can carry the cosine just past 1 for parallel directions
    const float CO = std::clamp(COSA / R, -1.0f, 1.0f);
    const float SI = std::sqrt(1.0f - CO * CO);
    LENG(V, R);
    if (R < kShortest) no_rotation_angle();
    for (int32_t i = 1; i <= 3; ++i) V(i) = V(i) / R;
    const float V1 = V(1), V2 = V(2), V3 = V(3);
    const float C1 = 1.0f - CO;
    T(1, 1) = V1 * V1 + (1.0f - V1 * V1) * CO;
    T(1, 2) = V1 * V2 * C1 - V3 * SI;
    T(1, 3) = V1 * V3 * C1 + V2 * SI;
    T(2, 1) = V1 * V2 * C1 + V3 * SI;
    T(2, 2) = V2 * V2 + (1.0f - V2 * V2) * CO;
    T(2, 3) = V2 * V3 * C1 - V1 * SI;
    T(3, 1) = V1 * V3 * C1 - V2 * SI;
    T(3, 2) = V2 * V3 * C1 + V1 * SI;
    T(3, 3) = V3 * V3 + (1.0f - V3 * V3) * CO;
}

void ROTL2Z(int32_t NL1, int32_t NL2, FSpan2<const float> XO, int32_t NATOMS, FSpan2<float> XZ) {
    for (int32_t N = 1; N <= NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) XZ(i, N) = XO(i, N) - XO(i, NL1);
    }
    Vec3f bond;
    KERNAB(XZ.col(NL2), bond, 3);
    const Vec3f ZAXIS = {0.0f, 0.0f, 1.0f};
    Vec3f V;
    VECAXB(bond, ZAXIS, V);
    float across = 0.0f, length = 0.0f;
    LENG(V, across);
    LENG(bond, length);
    Mat33f RM;
    // Parallel vectors have no cross product to serve as axis, and SETMAT would stop on them. A
    // bond without length goes to the other branch, where SETMAT does stop.
    if (across < kShortest && length >= kShortest) {
        // The bond lies along z already: no turn for +z, a half turn about x for -z.
        const float s = bond(3) > 0.0f ? 1.0f : -1.0f;
        RM(1, 1) = 1.0f;
        RM(2, 2) = s;
        RM(3, 3) = s;
    } else {
        SETMAT(bond, ZAXIS, V, RM);
    }
    Vec3f YO;
    // The turned atom is gathered in YO because all three rows still need the old x, y, z of the
    // column.
    for (int32_t N = 1; N <= NATOMS; ++N) {
        for (int32_t i = 1; i <= 3; ++i) YO(i) = RM(i, 1) * XZ(1, N) + RM(i, 2) * XZ(2, N) + RM(i, 3) * XZ(3, N);
        KERNAB(YO, XZ.col(N), 3);
    }
}

float computed_rotation_step(float DISPMX, float DL) {
    const float smallest = kSmallestStep * kTorsionRadiansPerDegree;
    const float largest = kLargestStep * kTorsionRadiansPerDegree;
    if (DL <= 0.0f) return largest;
    return std::clamp(DISPMX / std::sqrt(DL), smallest, largest);
}

void ROTSTP(MolecRecord& m) {
    const int32_t nbonds = m.NFRAGS - 1;

    // The bonds not yet fixed follow the fixed ones in ISEQR, in bond order: the candidates.
    int32_t K = m.NBFIXD;
    // The open part is rebuilt on every call because the swap below disturbs its order. Example:
    // four bonds with bond 3 fixed give 3, 1, 2, 4. Between equal reaches the lower bond number
    // wins.
    for (int32_t I = 1; I <= nbonds; ++I) {
        bool fixed = false;
        for (int32_t k = 1; k <= m.NBFIXD; ++k) fixed = fixed || m.ISEQR(k) == I;
        if (!fixed) m.ISEQR(++K) = I;
    }

    FArray<int32_t, kFlexAtoms> NPL;
    FArray<float, 3, kFlexAtoms> XZ;
    float DL = kNoReach;
    int32_t LS = 0;
    for (int32_t NI = m.NBFIXD + 1; NI <= nbonds; ++NI) {
        KERNZI(0, NPL, m.NATOMS);
        for (int32_t NJ = m.NBFIXD + 1; NJ <= nbonds; ++NJ) {
            if (NJ == NI) continue;
            NPL(m.first_end(m.ISEQR(NJ))) = 1;
            NPL(m.second_end(m.ISEQR(NJ))) = 1;
        }
        const int32_t I = m.ISEQR(NI);
        float DLA = 0.0f, DLB = 0.0f;
        for (int32_t N = 1; N <= m.NATOMS; ++N) {
            if (NPL(N) != 1) continue;
            // A side that holds an end of another open bond can still change its shape, so its
            // reach is not measured. With both sides blocked the bond has to wait.
            if (m.IAPRT(N, I) == 1) DLA = kBlocked;
            if (m.IAPRT(N, I) == 0) DLB = kBlocked;
        }
        if (DLA > 999.0f && DLB > 999.0f) continue;
        ROTL2Z(m.first_end(I), m.second_end(I), m.XO, m.NATOMS, XZ);
        for (int32_t N = 1; N <= m.NATOMS; ++N) {
            // The bond is the z axis now, so x and y alone give the squared distance from it.
            const float D2Z = XZ(1, N) * XZ(1, N) + XZ(2, N) * XZ(2, N);
            if (DLA < 999.0f && m.IAPRT(N, I) == 1) {
                if (D2Z > DLA) DLA = D2Z;
            } else if (DLB < 999.0f && m.IAPRT(N, I) == 0) {
                if (D2Z > DLB) DLB = D2Z;
            }
        }
        // Only the smaller side counts, and a blocked side gives way to a free one: 1000 and 6.25
        // give 6.25.
        const float DLAB = std::min(DLA, DLB);
        if (DLAB < DL) {
            DL = DLAB;
            LS = NI;
        }
    }
    // LS is still 0 when, for instance, no open bond is left or each one is blocked on both sides.
    if (LS == 0) KERROR("No rotation bond can be fixed next", 0, "ROTSTP");

    m.NBFIXD = m.NBFIXD + 1;
    // A swap keeps every bond in the list once; the displaced bond stays among the open ones.
    std::swap(m.ISEQR(m.NBFIXD), m.ISEQR(LS));
    const int32_t I = m.ISEQR(m.NBFIXD);
    m.DROT(I) = computed_rotation_step(m.DISPMX, DL);
    // The range ends half a step short of the total rotation, but not below zero: a total of 6.28
    // with a step of 0.5 gives 6.03.
    m.TRANGL(I) = std::max(0.0f, m.total_rotation(I) - 0.5f * m.DROT(I));
}

}  // namespace tormex
