#include "crystal_data/origin_shifts.hpp"

#include <cmath>
#include <string>

#include "crystal_data/space_group_record.hpp"
#include "kernel/conversions.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

// Per polar code 0..8: 1 = the axis is searched, 0 = polar, its component stays 0. Along [111]
// (code 8) the z component is held at 0, since any shift is one with z = 0 plus a shift along
// the diagonal.
constexpr int32_t LL[9][3] = {{1, 1, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 1}, {1, 1, 0},
                              {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 0}};

// The working list holds every accepted candidate until the reductions have run: at most one
// per grid point, 6 * 6 * 6 on the finer grid.
constexpr int kMaxCandidates = 216;

struct OriginWork {
    FArray<float, 3, 3, 24> FRSYMM;
    FArray<float, 3, 4> TEMCEN;
    FArray<float, 3, kMaxCandidates> list;
};

OriginWork work;

constexpr float EPS = 1.0e-4f;

bool removed(int i) { return work.list(1, i) < -0.5f; }
void remove(int i) { work.list(1, i) = -1.0f; }

bool whole(float v) { return std::fabs(v - std::round(v)) <= EPS; }

// R X - X (and -R X - X for a centrosymmetric group) is a lattice or centring translation for
// every stored operator R.
bool permitted(const float* X) {
    for (int n = 1; n <= SPACE.NSYM; ++n) {
        float XS[3];
        MATXV3(work.FRSYMM.mat(n), FSpan<const float>(X, 3), FSpan<float>(XS, 3));
        const int variants = SPACE.NCENT == 1 ? 2 : 1;
        for (int v = 1; v <= variants; ++v) {
            float D[3];
            for (int c = 0; c < 3; ++c) D[c] = (v == 1 ? XS[c] : -XS[c]) - X[c];
            bool pass = false;
            for (int L = 1; L <= SPACE.NCV && !pass; ++L) {
                pass = whole(D[0] + SPACE.CEN(1, L)) && whole(D[1] + SPACE.CEN(2, L)) &&
                       whole(D[2] + SPACE.CEN(3, L));
            }
            if (!pass) return false;
        }
    }
    return true;
}

// Removes every vector J that vector I plus one of the centring vectors 2..NCV of C reaches.
void reduce_by_centring(const FArray<float, 3, 4>& C, int count) {
    for (int i = 1; i <= count; ++i) {
        if (removed(i)) continue;
        for (int j = 1; j <= count; ++j) {
            if (j == i || removed(j)) continue;
            for (int k = 2; k <= SPACE.NCV; ++k) {
                bool same = true;
                for (int c = 1; c <= 3 && same; ++c) {
                    const float sum = work.list(c, i) + C(c, k);
                    same = std::fabs(std::fmod(sum, 1.0f) - work.list(c, j)) < EPS;
                }
                if (same) {
                    remove(j);
                    break;
                }
            }
        }
    }
}

}  // namespace

void ORIGIN(FArray<float, 3, 8>& ORIG, int32_t& NOR) {
    NOR = 1;
    KERNZA(0.0f, ORIG, 3);
    if (SPACE.NPOL == 7) return;

    // the polar code must have been unpacked from the interpreter's summary
    if (SPACE.NPOL < 0 || SPACE.NPOL > 8) bounds_failure("polar code (0..8)", SPACE.NPOL, 8);
    const int32_t* LV = LL[SPACE.NPOL];
    for (int n = 1; n <= SPACE.NSYM; ++n)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                work.FRSYMM(i, j, n) = static_cast<float>(SPACE.JRT(i, j, n));
    const int32_t MSTEP = (SPACE.NSYS >= 5 && SPACE.NSYS <= 7) ? 5 : 3;
    const float STEP = 1.0f / static_cast<float>(MSTEP + 1);

    // candidates on the grid, x slowest, z fastest; the list starts with (0, 0, 0)
    int count = 1;
    KERNZA(0.0f, work.list.col(1), 3);
    for (int i1 = 0; i1 <= MSTEP * LV[0]; ++i1)
        for (int i2 = 0; i2 <= MSTEP * LV[1]; ++i2)
            for (int i3 = 0; i3 <= MSTEP * LV[2]; ++i3) {
                if (i1 == 0 && i2 == 0 && i3 == 0) continue;
                const float X[3] = {STEP * static_cast<float>(i1), STEP * static_cast<float>(i2),
                                    STEP * static_cast<float>(i3)};
                if (!permitted(X)) continue;
                count = count + 1;
                KERNAB(FSpan<const float>(X, 3), work.list.col(count), 3);
            }

    // components into [0, 1)
    for (int i = 1; i <= count; ++i)
        for (int c = 1; c <= 3; ++c) {
            float r = std::fmod(work.list(c, i), 1.0f);
            if (r < 0.0f) r = r + 1.0f;
            work.list(c, i) = r;
        }

    if (count > 1) {
        // exact duplicates
        for (int i = 1; i <= count - 1; ++i) {
            if (removed(i)) continue;
            for (int j = i + 1; j <= count; ++j) {
                if (removed(j)) continue;
                if (std::fabs(work.list(1, i) - work.list(1, j)) < EPS &&
                    std::fabs(work.list(2, i) - work.list(2, j)) < EPS &&
                    std::fabs(work.list(3, i) - work.list(3, j)) < EPS)
                    remove(j);
            }
        }
        if (SPACE.NCV > 1) {
            int NTEMC = 0;
            for (int k = 1; k <= SPACE.NCV; ++k)
                for (int c = 1; c <= 3; ++c) work.TEMCEN(c, k) = SPACE.CEN(c, k);
            for (int c = 1; c <= 3; ++c) {
                if (LV[c - 1] != 0) continue;
                NTEMC = NTEMC + 1;
                for (int k = 1; k <= SPACE.NCV; ++k) work.TEMCEN(c, k) = 0.0f;
            }
            reduce_by_centring(SPACE.CEN, count);
            // classes that differ by a centring vector plus a shift along a polar axis
            if (NTEMC > 0) reduce_by_centring(work.TEMCEN, count);
        }
    }

    // pack the survivors; ORIG holds eight
    int survivors = 0;
    for (int i = 1; i <= count; ++i) {
        if (removed(i)) continue;
        survivors = survivors + 1;
        if (survivors <= 8) KERNAB(work.list.col(i), ORIG.col(survivors), 3);
    }
    NOR = survivors <= 8 ? survivors : 8;
    if (survivors > 8)
        put_line(9, " ORIGIN: " + edit_I(survivors, 3) +
                        " classes of origin shifts found, only the first 8 are kept");
}

}  // namespace tormex
