#include "crystal_data/origin_shifts.hpp"

#include <cmath>
#include <string>

#include "crystal_data/space_group_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// LL(1..3, NPOL + 1) for the polar codes NPOL = 0..8: 1 = the axis is searched, 0 = polar, its
// component stays 0. Along [111] (code 8) the z component is held at 0, since any shift is one
// with z = 0 plus a shift along the diagonal.
constexpr FArray<int32_t, 3, 9> LL = {1, 1, 1, 0, 1, 1, 1, 0, 1, 0, 0, 1, 1, 1, 0,
                                      0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0};

// The working list holds every accepted candidate until the reductions have run: at most one
// per grid point, 6 * 6 * 6 on the finer grid.
constexpr int kMaxCandidates = 216;

// Work area of one call.
struct OriginWork {
    FArray<float, 3, 3, 24> FRSYMM;  // the rotations of SPACE as reals
    FArray<float, 3, 4> TEMCEN;      // the centring vectors with their polar components cleared
    FArray<float, 3, kMaxCandidates> list;
};

constexpr float EPS = 1.0e-4f;

bool removed(const OriginWork& work, int i) { return work.list(1, i) < -0.5f; }
void remove(OriginWork& work, int i) { work.list(1, i) = -1.0f; }

bool whole(float v) { return std::fabs(v - ANINT(v)) <= EPS; }

// R X - X (and -R X - X for a centrosymmetric group) is a lattice or centring translation for
// every stored operator R.
bool permitted(const OriginWork& work, FSpan<const float> X) {
    for (int n = 1; n <= SPACE.NSYM; ++n) {
        Vec3f XS;
        MATXV3(work.FRSYMM.mat(n), X, XS);
        const int variants = SPACE.NCENT == 1 ? 2 : 1;
        for (int v = 1; v <= variants; ++v) {
            Vec3f D;
            for (int c = 1; c <= 3; ++c) D(c) = (v == 1 ? XS(c) : -XS(c)) - X(c);
            bool pass = false;
            for (int L = 1; L <= SPACE.NCV && !pass; ++L) {
                pass = whole(D(1) + SPACE.CEN(1, L)) && whole(D(2) + SPACE.CEN(2, L)) &&
                       whole(D(3) + SPACE.CEN(3, L));
            }
            if (!pass) return false;
        }
    }
    return true;
}

// Removes every vector J that vector I plus one of the centring vectors 2..NCV of C reaches.
void reduce_by_centring(OriginWork& work, FSpan2<const float> C, int count) {
    for (int i = 1; i <= count; ++i) {
        if (removed(work, i)) continue;
        for (int j = 1; j <= count; ++j) {
            if (j == i || removed(work, j)) continue;
            for (int k = 2; k <= SPACE.NCV; ++k) {
                bool same = true;
                for (int c = 1; c <= 3 && same; ++c) {
                    const float sum = work.list(c, i) + C(c, k);
                    same = std::fabs(std::fmod(sum, 1.0f) - work.list(c, j)) < EPS;
                }
                if (same) {
                    remove(work, j);
                    break;
                }
            }
        }
    }
}

// The permitted grid points, x slowest and z fastest, after (0, 0, 0); returns their count with
// the origin. Polar axes (LV(c) = 0) are not searched.
int permitted_grid_points(OriginWork& work, FSpan<const int32_t> LV) {
    const int32_t MSTEP = (SPACE.NSYS >= 5 && SPACE.NSYS <= 7) ? 5 : 3;
    const float STEP = 1.0f / static_cast<float>(MSTEP + 1);
    int count = 1;
    KERNZA(0.0f, work.list.col(1), 3);
    for (int i1 = 0; i1 <= MSTEP * LV(1); ++i1)
        for (int i2 = 0; i2 <= MSTEP * LV(2); ++i2)
            for (int i3 = 0; i3 <= MSTEP * LV(3); ++i3) {
                if (i1 == 0 && i2 == 0 && i3 == 0) continue;
                const Vec3f X = {STEP * static_cast<float>(i1), STEP * static_cast<float>(i2),
                                 STEP * static_cast<float>(i3)};
                if (!permitted(work, X)) continue;
                count = count + 1;
                KERNAB(X, work.list.col(count), 3);
            }
    return count;
}

// Exact duplicates go, then vectors that differ by a centring vector, then (with polar axes)
// those that differ by a centring vector plus a shift along a polar axis.
void reduce_candidates(OriginWork& work, FSpan<const int32_t> LV, int count) {
    for (int i = 1; i <= count - 1; ++i) {
        if (removed(work, i)) continue;
        for (int j = i + 1; j <= count; ++j) {
            if (removed(work, j)) continue;
            if (std::fabs(work.list(1, i) - work.list(1, j)) < EPS &&
                std::fabs(work.list(2, i) - work.list(2, j)) < EPS &&
                std::fabs(work.list(3, i) - work.list(3, j)) < EPS)
                remove(work, j);
        }
    }
    if (SPACE.NCV <= 1) return;
    int NTEMC = 0;
    for (int k = 1; k <= SPACE.NCV; ++k)
        for (int c = 1; c <= 3; ++c) work.TEMCEN(c, k) = SPACE.CEN(c, k);
    for (int c = 1; c <= 3; ++c) {
        if (LV(c) != 0) continue;
        NTEMC = NTEMC + 1;
        for (int k = 1; k <= SPACE.NCV; ++k) work.TEMCEN(c, k) = 0.0f;
    }
    reduce_by_centring(work, SPACE.CEN, count);
    if (NTEMC > 0) reduce_by_centring(work, work.TEMCEN, count);
}

}  // namespace

void ORIGIN(FSpan2<float> ORIG, int32_t& NOR) {
    NOR = 1;
    KERNZA(0.0f, ORIG.flat(), 3);
    if (SPACE.NPOL == 7) return;

    // the polar code must have been unpacked from the interpreter's summary
    if (SPACE.NPOL < 0 || SPACE.NPOL > 8) bounds_failure("polar code (0..8)", SPACE.NPOL, 8);
    const FSpan<const int32_t> LV = LL.col(SPACE.NPOL + 1);
    OriginWork work;
    for (int n = 1; n <= SPACE.NSYM; ++n)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                work.FRSYMM(i, j, n) = static_cast<float>(SPACE.JRT(i, j, n));

    const int count = permitted_grid_points(work, LV);

    // components into [0, 1)
    for (int i = 1; i <= count; ++i)
        for (int c = 1; c <= 3; ++c) {
            float r = std::fmod(work.list(c, i), 1.0f);
            if (r < 0.0f) r = r + 1.0f;
            work.list(c, i) = r;
        }

    if (count > 1) reduce_candidates(work, LV, count);

    // pack the survivors; ORIG holds eight
    int survivors = 0;
    for (int i = 1; i <= count; ++i) {
        if (removed(work, i)) continue;
        survivors = survivors + 1;
        if (survivors <= 8) KERNAB(work.list.col(i), ORIG.col(survivors), 3);
    }
    NOR = survivors <= 8 ? survivors : 8;
    if (survivors > 8)
        screen(" ORIGIN: " + edit_I(survivors, 3) + " classes of origin shifts found, only the first 8 are kept");
}

}  // namespace tormex
