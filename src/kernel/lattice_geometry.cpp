#include "kernel/lattice_geometry.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/registers.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

// Nearest whole number of a coordinate difference, halves away from zero (0.5 -> 1, so a
// difference of 0.5 reduces to -0.5). Beyond the range of an int the value is already whole.
float nearest_whole(float u) {
    if (!(std::fabs(u) < 1.0e9f)) return u;
    return static_cast<float>(std::lround(u));
}

void refresh(DistanceBounds& b, float DMAX) {
    if (std::fabs(DMAX - b.DMOLD) > 0.0001f) {
        for (int i = 1; i <= 3; ++i) b.DM(i) = DMAX * CRYSA.RCELL(i);
        b.DMAX2 = DMAX * DMAX;
        b.DMOLD = DMAX;
    }
}

// Steps shared by ISELFD and ISELFX: 1 when Y is within DMAX of a translate of X.
int32_t within(DistanceBounds& b, const float* X, const float* Y, float DMAX) {
    refresh(b, DMAX);
    float d[3];
    for (int i = 0; i < 3; ++i) {
        const float u = X[i] - Y[i];
        d[i] = u - nearest_whole(u);
        if (std::fabs(d[i]) > b.DM(i + 1)) return 0;
    }
    float dist2 = 0.0f;
    VMATV1(d, CRYSA.RRMAT.data(), d, dist2);
    return dist2 > b.DMAX2 ? 0 : 1;
}

// Adds P to the lock-in table unless an equal position is there already; true when added.
bool add_image(const float* P, int32_t& size) {
    LatticeGeometryState& s = lattice_geometry_state;
    for (int n = 1; n <= size; ++n) {
        if (std::fabs(s.table(1, n) - P[0]) < 0.0001f && std::fabs(s.table(2, n) - P[1]) < 0.0001f &&
            std::fabs(s.table(3, n) - P[2]) < 0.0001f)
            return false;
    }
    if (size + 1 > 48) KERROR("Program symm. error?", 150, "LOCKIN");
    ++size;
    for (int i = 1; i <= 3; ++i) s.table(i, size) = P[i - 1];
    return true;
}

}  // namespace

int32_t ISELFD(const float* X, const float* Y, float DMAX) {
    return within(lattice_geometry_state.iselfd, X, Y, DMAX);
}

int32_t ISELFX(const float* X, float* Y, float DMAX) {
    if (within(lattice_geometry_state.iselfx, X, Y, DMAX) == 0) return 0;
    for (int i = 0; i < 3; ++i) Y[i] = Y[i] + nearest_whole(X[i] - Y[i]);
    return 1;
}

void DISTSQ(const float* X, const float* Y, float DMAX, float* Z, float& DIST2) {
    DistanceBounds& b = lattice_geometry_state.distsq;
    refresh(b, DMAX);
    DIST2 = 9999.9f;
    for (int i = 0; i < 3; ++i) {
        const float u = Y[i] - X[i];
        Z[i] = u - nearest_whole(u);
        if (std::fabs(Z[i]) > b.DM(i + 1)) return;
    }
    VMATV1(Z, CRYSA.RRMAT.data(), Z, DIST2);
}

void SYMOP1(int32_t IS, const float* X, float* XS) {
    LatticeGeometryState& s = lattice_geometry_state;
    if (!s.symop1_copied) {
        // All 24 slots, so that the copy holds every operator loaded at the first call.
        for (int m = 1; m <= 24; ++m)
            for (int k = 1; k <= 3; ++k)
                for (int i = 1; i <= 3; ++i) s.RSYMM(i, k, m) = static_cast<float>(CRYSA.IRSYMM(i, k, m));
        s.symop1_copied = true;
    }
    if (IS == 1) {
        for (int i = 0; i < 3; ++i) XS[i] = X[i];
        return;
    }
    MATXV3(s.RSYMM.ptr(1, 1, IS), X, XS);
    for (int i = 1; i <= 3; ++i) XS[i - 1] = XS[i - 1] + CRYSA.TSYMM(i, IS);
}

void SYMOP2(int32_t IC, int32_t IL, const float* XS, float* XST) {
    for (int i = 1; i <= 3; ++i) {
        XST[i - 1] = IC == 1 ? XS[i - 1] + CRYSA.TLATT(i, IL) : CRYSA.TLATT(i, IL) - XS[i - 1];
    }
}

void LOCKIN(const float* ATIN, float DMAX, float* ATOUT, float& DIST, int32_t& NPOS) {
    LatticeGeometryState& s = lattice_geometry_state;
    for (int i = 0; i < 3; ++i) ATOUT[i] = 0.0f;
    for (int i = 1; i <= 3; ++i) s.table(i, 1) = ATIN[i - 1];
    NPOS = 1;
    int32_t size = 1;
    const bool inversion = CRYSA.ICENT == 2;
    for (;;) {
        const int32_t n = NPOS;
        for (int p = 1; p <= n; ++p) {
            for (int jt = 1; jt <= CRYSA.NLATT; ++jt) {
                for (int j = 1; j <= CRYSA.NSYMM; ++j) {
                    float v[3];
                    float w[3];
                    for (int k = 1; k <= 3; ++k) {
                        float sum = CRYSA.TLATT(k, jt) + CRYSA.TSYMM(k, j);
                        for (int l = 1; l <= 3; ++l)
                            sum += static_cast<float>(CRYSA.IRSYMM(k, l, j)) * s.table(l, p);
                        v[k - 1] = sum;
                        w[k - 1] = -sum;
                    }
                    if (ISELFX(ATIN, v, DMAX) == 1) add_image(v, size);
                    if (inversion && ISELFX(ATIN, w, DMAX) == 1) add_image(w, size);
                }
            }
        }
        if (size == NPOS) break;
        NPOS = size;
    }
    for (int i = 1; i <= 3; ++i) {
        float sum = 0.0f;
        for (int p = 1; p <= NPOS; ++p) sum += s.table(i, p);
        ATOUT[i - 1] = sum / static_cast<float>(NPOS);
    }
    DIST = 0.0f;
    if (NPOS > 1) {
        float e[3];
        for (int i = 0; i < 3; ++i) e[i] = ATIN[i] - ATOUT[i];
        float q = 0.0f;
        VMATV1(e, CRYSA.RRMAT.data(), e, q);
        DIST = std::sqrt(q > 0.0f ? q : 0.0f);  // rounding must not make a NaN
    }
}

void SYMM(float& X, float& Y, float& Z) {
    const int32_t code = SYSTA.KEYS(6);
    if (code < 0) {
        if (Y < 0.0f) {
            X = -X;
            Y = -Y;
            Z = -Z;
        }
        if (X < 0.0f) X = X + 1.0f;
        if (Z < 0.0f) Z = Z + 1.0f;
    } else if (code == 2) {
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
