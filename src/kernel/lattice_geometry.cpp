/*
 * Compares positions in fractional coordinates modulo whole cell translations, applies the
 * symmetry operators of the loaded crystal data, and folds vectors into one part of the cell. The
 * distance routines reduce each difference to its nearest translate, reject it axis by axis, and
 * only then form the squared length with RRMAT. LOCKIN builds on ISELFX to average a position with
 * its symmetry images nearby. Bounds and operator copies are kept between calls and renewed when
 * other crystal data are loaded.
 */
#include "kernel/lattice_geometry.hpp"

#include <cmath>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The images LOCKIN collects for one position.
constexpr int32_t kLockinImages = 48;

// Renews the bounds when DMAX or the loaded data change. DMOLD moves only on a renewal, so small
// changes of DMAX cannot add up unnoticed beyond 0.0001.
void refresh(DistanceBounds& b, float DMAX) {
    if (std::fabs(DMAX - b.DMOLD) > 0.0001f || !built_for_loaded_data(b.load)) {
        // The largest fractional difference allowed along each axis: DMAX = 2 with RCELL(i) = 0.1
        // gives 0.2.
        for (int i = 1; i <= 3; ++i) b.DM(i) = DMAX * CRYSA.RCELL(i);
        b.DMAX2 = DMAX * DMAX;
        b.DMOLD = DMAX;
        b.load = crystal_data_load();
    }
}

// Steps shared by ISELFD and ISELFX: 1 when Y is within DMAX of a translate of X. The nearest
// whole number takes halves away from zero, so a difference of 0.5 reduces to -0.5.
int32_t within(DistanceBounds& b, FSpan<const float> X, FSpan<const float> Y, float DMAX) {
    refresh(b, DMAX);
    Vec3f d;
    for (int i = 1; i <= 3; ++i) {
        const float u = X(i) - Y(i);
        // For X = 0.95 and Y = 0.05, u is 0.9 and d becomes -0.1, the short way across the cell
        // edge.
        d(i) = u - ANINT(u);
        if (std::fabs(d(i)) > b.DM(i)) return 0;
    }
    float dist2 = 0.0f;
    VMATV1(d, CRYSA.RRMAT, d, dist2);
    return dist2 > b.DMAX2 ? 0 : 1;
}

// Adds P to the lock-in table of `size` images unless an equal position is there already.
void add_image(FSpan<const float> P, FSpan2<float> table, int32_t& size) {
    for (int n = 1; n <= size; ++n) {
        if (std::fabs(table(1, n) - P(1)) < 0.0001f && std::fabs(table(2, n) - P(2)) < 0.0001f &&
            std::fabs(table(3, n) - P(3)) < 0.0001f)
            return;
    }
    // Tested before the table grows, because it has just 48 columns.
    if (size + 1 > kLockinImages) KERROR("Program symm. error?", 150, "LOCKIN");
    ++size;
    for (int i = 1; i <= 3; ++i) table(i, size) = P(i);
}

}  // namespace

int32_t ISELFD(FSpan<const float> X, FSpan<const float> Y, float DMAX) {
    return within(lattice_geometry_state.iselfd, X, Y, DMAX);
}

int32_t ISELFX(FSpan<const float> X, FSpan<float> Y, float DMAX) {
    if (within(lattice_geometry_state.iselfx, X, Y, DMAX) == 0) return 0;
    // Y moves to the translate nearest X, and only on success: X = 0.95 and Y = 0.05 give Y =
    // 1.05.
    for (int i = 1; i <= 3; ++i) Y(i) = Y(i) + ANINT(X(i) - Y(i));
    return 1;
}

void DISTSQ(FSpan<const float> X, FSpan<const float> Y, float DMAX, FSpan<float> Z, float& DIST2) {
    DistanceBounds& b = lattice_geometry_state.distsq;
    refresh(b, DMAX);
    // This value stands when an axis test fails, and Z is then filled only up to that axis. Past
    // the axis tests DIST2 is returned without a comparison with DMAX squared, so it may still
    // exceed it.
    DIST2 = 9999.9f;
    for (int i = 1; i <= 3; ++i) {
        const float u = Y(i) - X(i);
        Z(i) = u - ANINT(u);
        if (std::fabs(Z(i)) > b.DM(i)) return;
    }
    VMATV1(Z, CRYSA.RRMAT, Z, DIST2);
}

void SYMOP1(int32_t IS, FSpan<const float> X, FSpan<float> XS) {
    LatticeGeometryState& s = lattice_geometry_state;
    if (!s.symop1_copied || !built_for_loaded_data(s.symop1_load)) {
        // All 24 slots, so that the copy holds every operator of the load.
        for (int m = 1; m <= 24; ++m)
            for (int k = 1; k <= 3; ++k)
                for (int i = 1; i <= 3; ++i) s.RSYMM(i, k, m) = static_cast<float>(CRYSA.IRSYMM(i, k, m));
        s.symop1_copied = true;
        s.symop1_load = crystal_data_load();
    }
    // Operator 1 is taken as the identity without looking at its matrix.
    if (IS == 1) {
        for (int i = 1; i <= 3; ++i) XS(i) = X(i);
        return;
    }
    MATXV3(s.RSYMM.mat(IS), X, XS);
    for (int i = 1; i <= 3; ++i) XS(i) = XS(i) + CRYSA.TSYMM(i, IS);
}

void SYMOP2(int32_t IC, int32_t IL, FSpan<const float> XS, FSpan<float> XST) {
    // Each component depends on its own input alone, so XS and XST may be the same array.
    for (int i = 1; i <= 3; ++i) {
        XST(i) = IC == 1 ? XS(i) + CRYSA.TLATT(i, IL) : CRYSA.TLATT(i, IL) - XS(i);
    }
}

// Collects the images of ATIN lying within DMAX of it and returns their mean. A position at x =
// 0.01 beside a mirror x to -x has the images 0.01 and -0.01, so ATOUT gets x = 0, NPOS is 2 and
// DIST is the length of the shift.
void LOCKIN(FSpan<const float> ATIN, float DMAX, FSpan<float> ATOUT, float& DIST, int32_t& NPOS) {
    FArray<float, 3, kLockinImages> table;
    for (int i = 1; i <= 3; ++i) ATOUT(i) = 0.0f;
    for (int i = 1; i <= 3; ++i) table(i, 1) = ATIN(i);
    NPOS = 1;
    int32_t size = 1;
    const bool inversion = CRYSA.ICENT == 2;
    const Fractional in(ATIN);
    Fractional v;  // an image and its inverse, every component written for each operator
    Fractional w;
    for (;;) {
        // Images found in one pass are themselves transformed in the next, until a pass adds none.
        const int32_t n = NPOS;
        for (int p = 1; p <= n; ++p) {
            for (int jt = 1; jt <= CRYSA.NLATT; ++jt) {
                for (int j = 1; j <= CRYSA.NSYMM; ++j) {
                    for (int k = 1; k <= 3; ++k) {
                        float sum = CRYSA.TLATT(k, jt) + CRYSA.TSYMM(k, j);
                        for (int l = 1; l <= 3; ++l) sum += static_cast<float>(CRYSA.IRSYMM(k, l, j)) * table(l, p);
                        v(k) = sum;
                        w(k) = -sum;
                    }
                    // Nearness is measured from ATIN, not from the image being transformed, so a
                    // chain of images cannot wander off. ISELFX also shifts v beside ATIN, without
                    // which neither the comparison for equal images nor the mean would work.
                    if (ISELFX(in, v, DMAX) == 1) add_image(v.span(), table, size);
                    if (inversion && ISELFX(in, w, DMAX) == 1) add_image(w.span(), table, size);
                }
            }
        }
        if (size == NPOS) break;
        NPOS = size;
    }
    for (int i = 1; i <= 3; ++i) {
        float sum = 0.0f;
        for (int p = 1; p <= NPOS; ++p) sum += table(i, p);
        ATOUT(i) = sum / static_cast<float>(NPOS);
    }
    DIST = 0.0f;
    if (NPOS > 1) {
        Vec3f e;
        for (int i = 1; i <= 3; ++i) e(i) = ATIN(i) - ATOUT(i);
        float q = 0.0f;
        VMATV1(e, CRYSA.RRMAT, e, q);
        DIST = std::sqrt(q > 0.0f ? q : 0.0f);  // rounding must not make a NaN
    }
}

void SYMM(float& X, float& Y, float& Z) { fold_by_patterson_symmetry(SYSTA.key(KeyWord::KLAUE), X, Y, Z); }

// Replaces a vector by an equivalent one using the sign changes that the code permits; codes
// without a branch of their own get inversion alone.
void fold_by_patterson_symmetry(int32_t code, float& X, float& Y, float& Z) {
    if (code < 0) {
        if (Y < 0.0f) {
            X = -X;
            Y = -Y;
            Z = -Z;
        }
        // Adding 1 once brings X and Z into 0 to 1 only from -1 upwards. (-0.2, -0.1, 0.3) is
        // first inverted to (0.2, 0.1, -0.3) and ends as (0.2, 0.1, 0.7).
        if (X < 0.0f) X = X + 1.0f;
        if (Z < 0.0f) Z = Z + 1.0f;
    } else if (code == 2) {
        // The sign of Y is free here, so making X positive needs a change of X and Z only: (-0.1,
        // -0.2, 0.3) becomes (0.1, 0.2, -0.3).
        Y = std::fabs(Y);
        if (X < 0.0f) {
            X = -X;
            Z = -Z;
        }
    } else if (code == 3) {
        X = std::fabs(X);
        Y = std::fabs(Y);
        Z = std::fabs(Z);
    } else if (code == 4) {
        // As for code 2, with Z as the axis of free sign and X and Y changing together.
        Z = std::fabs(Z);
        if (X < 0.0f) {
            X = -X;
            Y = -Y;
        }
    } else if (X < 0.0f) {
        X = -X;
        Y = -Y;
        Z = -Z;
    }
}

}  // namespace tormex
