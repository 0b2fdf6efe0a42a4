#include "model_editor/point_symmetry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/matrix_vector.hpp"
#include "model_editor/vector_tables.hpp"
#include "runtime/angles.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kRadialColumns = 37;
constexpr int32_t kCandidateColumns = 30;
// No further pair is formed once the candidate table holds this many columns (a pair adds three).
constexpr int32_t kCandidatePairLimit = 27;
// Atoms within this distance of the outermost one are taken, and at least this many directions.
constexpr float kShell = 0.7f;
constexpr int32_t kLeastDirections = 5;
constexpr float kFirstDistance = 0.1f;
// Atomic numbers within this of each other form sums and differences.
constexpr float kLikeAtoms = 1.5f;
// An image closer than this (squared, Angstrom squared) to an atom matches it.
constexpr float kMatch = 0.2f;
constexpr int32_t kTests = 6;
// A direction this close to x (Y^2 + Z^2 of its unit vector) is taken as lying on it.
constexpr float kOnAxis = 1.0E-6f;

using WorkCopy = FArray<float, 3, kMaxAtoms>;

// Whether the image (rows 1..3 of IMG) of the rotated copy ROT maps every atom onto an atom of
// its own element.
bool operation_holds(FSpan<const int32_t> IZAT, const WorkCopy& ROT, const WorkCopy& IMG, int32_t n) {
    for (int32_t a = 1; a <= n; ++a) {
        bool matched = false;
        for (int32_t b = 1; b <= n && !matched; ++b) {
            if (IZAT(b) != IZAT(a)) continue;
            float S = 0.0f;
            for (int32_t k = 1; k <= 3; ++k) {
                const float D = IMG(k, b) - ROT(k, a);
                S = S + D * D;
            }
            matched = S < kMatch;
        }
        if (!matched) return false;
    }
    return true;
}

// The radial table: the outermost atoms' positions, no two on one line through the centre.
int32_t radial_table(SymmetryModel model, VectorTable& A) {
    const int32_t n = model.NAT;
    const ConstAtomSites s(model.ATXYZ);
    FArray<float, kMaxAtoms> dist;
    FArray<bool, kMaxAtoms> taken;
    for (int32_t i = 1; i <= n; ++i) {
        dist(i) = std::sqrt(s.x(i) * s.x(i) + s.y(i) * s.y(i) + s.z(i) * s.z(i));
        taken(i) = false;
    }
    int32_t NA = 0;
    float R1 = 0.0f;
    for (;;) {
        int32_t far = 0;
        for (int32_t i = 1; i <= n; ++i) {
            if (taken(i) || !(dist(i) > 0.0f)) continue;
            if (far == 0 || dist(i) > dist(far)) far = i;
        }
        if (far == 0 || NA == kRadialColumns) return NA;
        taken(far) = true;
        NA = NA + 1;
        A(DirectionRow::x, NA) = s.x(far);
        A(DirectionRow::y, NA) = s.y(far);
        A(DirectionRow::z, NA) = s.z(far);
        VECIN(NA, A);
        A(DirectionRow::tag, NA) = static_cast<float>(model.IZAT(far));  // the atom's atomic number
        const float d = dist(far);
        if (R1 < kFirstDistance) R1 = d;
        if (NA > kLeastDirections && R1 - d >= kShell) return NA;
        VECAT(NA, A);
        if (!(R1 - d < kShell || NA < kLeastDirections)) return NA;
    }
}

// Appends one candidate direction and folds it into the table.
void add_candidate(VectorTable& B, int32_t& NB, const Vec3f& v) {
    NB = NB + 1;
    for (int32_t k = 1; k <= 3; ++k) B(DirectionRow::x + k - 1, NB) = v(k);
    B(DirectionRow::tag, NB) = 0.0f;
    VECIN(NB, B);
    VECEQ(NB, B);
}

int32_t candidate_table(const VectorTable& A, int32_t NA, VectorTable& B) {
    int32_t NB = 0;
    for (int32_t i = 1; i <= NA; ++i) {
        if (NB == kCandidateColumns) return NB;
        const FSpan<const float> ri = A.col(i).sub(1, 3);
        Vec3f v;
        for (int32_t k = 1; k <= 3; ++k) v(k) = ri(k);
        add_candidate(B, NB, v);
        for (int32_t l = 1; l <= i - 1; ++l) {
            if (NB >= kCandidatePairLimit) return NB;
            const FSpan<const float> rl = A.col(l).sub(1, 3);
            if (std::fabs(A(DirectionRow::tag, i) - A(DirectionRow::tag, l)) <= kLikeAtoms) {
                for (int32_t k = 1; k <= 3; ++k) v(k) = rl(k) + ri(k);
                add_candidate(B, NB, v);
                for (int32_t k = 1; k <= 3; ++k) v(k) = ri(k) - rl(k);
                add_candidate(B, NB, v);
            }
            VECAXB(ri, rl, v);
            add_candidate(B, NB, v);
        }
    }
    return NB;
}

// The tests of the model ROT (a candidate axis along x): test 1 the mirror normal to x, test t
// (2..kTests) every turn of a t-fold axis along x. ISYM(t) is t where the test holds, else 0.
// Gives the highest t that holds, kTests for the mirror with a threefold axis, 0 for none.
int32_t operations_about_x(FSpan<const int32_t> IZAT, const WorkCopy& ROT, WorkCopy& IMG, int32_t n, FSpan<int32_t> ISYM) {
    int32_t nc = 0;
    for (int32_t t = 1; t <= kTests; ++t) {
        ISYM(t) = 0;
        bool holds = true;
        if (t == 1) {
            for (int32_t i = 1; i <= n; ++i) {
                IMG(1, i) = -ROT(1, i);
                IMG(2, i) = ROT(2, i);
                IMG(3, i) = ROT(3, i);
            }
            holds = operation_holds(IZAT, ROT, IMG, n);
        } else {
            // every turn of the axis, not only the first: within the match distance a small
            // five-membered ring passes the single turns of 90 and 60 degrees
            for (int32_t k = 1; k < t && holds; ++k) {
                ROTAX(360.0f * static_cast<float>(k) / static_cast<float>(t), ROT, IMG, n);
                holds = operation_holds(IZAT, ROT, IMG, n);
            }
        }
        if (holds) {
            ISYM(t) = t;
            nc = t;
        }
    }
    if (ISYM(3) != 0 && ISYM(1) != 0) nc = kTests;
    return nc;
}

}  // namespace

void ROT2X(FSpan<const float> V, FSpan2<const float> XYZ, FSpan2<float> R, int32_t NA) {
    const float L = std::sqrt(V(1) * V(1) + V(2) * V(2) + V(3) * V(3));
    const float X = V(1) / L;
    const float Y = V(2) / L;
    const float Z = V(3) / L;
    const float Q = Y * Y + Z * Z;
    if (Q < kOnAxis) {
        for (int32_t i = 1; i <= NA; ++i) {
            for (int32_t k = 1; k <= 3; ++k) R(k, i) = XYZ(k, i);
        }
        return;
    }
    Mat33f T;
    T(1, 1) = X;
    T(1, 2) = Y;
    T(1, 3) = Z;
    T(2, 1) = -Y;
    T(2, 2) = (Z * Z + X * Y * Y) / Q;
    T(2, 3) = Y * Z * (X - 1.0f) / Q;
    T(3, 1) = -Z;
    T(3, 2) = Y * Z * (X - 1.0f) / Q;
    T(3, 3) = (Y * Y + X * Z * Z) / Q;
    for (int32_t i = 1; i <= NA; ++i) {
        const float x = XYZ(1, i);
        const float y = XYZ(2, i);
        const float z = XYZ(3, i);
        for (int32_t k = 1; k <= 3; ++k) R(k, i) = T(k, 1) * x + T(k, 2) * y + T(k, 3) * z;
    }
}

void ROTAX(float A, FSpan2<const float> R, FSpan2<float> S, int32_t NA) {
    const float a = A * kRadiansPerDegree;
    const float c = std::cos(a);
    const float s = std::sin(a);
    for (int32_t i = 1; i <= NA; ++i) {
        const float y = R(2, i);
        const float z = R(3, i);
        S(1, i) = R(1, i);
        S(2, i) = y * c - z * s;
        S(3, i) = y * s + z * c;
    }
}

int32_t model_symmetry(SymmetryModel model) {
    const int32_t n = model.NAT;
    VectorTable A;
    const int32_t NA = radial_table(model, A);
    VectorTable B;
    const int32_t NB = candidate_table(A, NA, B);

    FArray<int32_t, kTests, kRadialColumns> ISYM;
    WorkCopy ROT;
    WorkCopy IMG;
    int32_t chosen = 0;
    int32_t order = 0;
    int32_t best = 0;
    float best_extent = -1.0f;
    for (int32_t c = 1; c <= NB && chosen == 0; ++c) {
        ROT2X(B.col(c).sub(1, 3), model.ATXYZ, ROT, n);
        const int32_t nc = operations_about_x(model.IZAT, ROT, IMG, n, ISYM.col(c));
        if (nc == 0) continue;
        if (nc >= 3) {
            chosen = c;
            order = nc;
            continue;
        }
        float extent = 0.0f;
        for (int32_t i = 1; i <= n; ++i) extent = std::max(extent, std::fabs(ROT(1, i)));
        if (extent > best_extent) {
            best_extent = extent;
            best = c;
        }
    }

    const int32_t decided = chosen != 0 ? chosen : best;
    if (decided == 0) {
        screen(" No symmetry found in input model");
        return 0;
    }
    int32_t ISM = 0;
    if (chosen != 0) {
        ISM = order;
        if (NB == 1) {
            screen(" Rotate model to bring vector along the x-axis");
        } else {
            screen(" Rotate model to bring" + edit_I(ISM, 3) + "-fold rotation axis to the x-axis");
        }
    } else {
        ISM = 2;
        if (ISYM(2, best) != 0) {
            screen(" Rotate model to bring" + edit_I(ISM, 3) + "-fold rotation axis to the x-axis");
        } else {
            screen(" Rotate model to bring normal of mirror plane to the x-axis");
        }
    }
    ROT2X(B.col(decided).sub(1, 3), model.ATXYZ, ROT, n);
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t k = 1; k <= 3; ++k) model.ATXYZ(k, i) = ROT(k, i);
    }
    return ISM;
}

}  // namespace tormex
