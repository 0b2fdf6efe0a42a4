#include "kernel/reflection_symmetry.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"

namespace tormex {

namespace {

// Nearest integer of an index, halves away from zero; clamped so that no value can overflow.
int32_t nint_index(float v) {
    if (!(v > -1.0e8f)) return -100000000;
    if (v > 1.0e8f) return 100000000;
    return static_cast<int32_t>(std::lround(v));
}

void nint_triple(const float* h, int32_t* i) {
    for (int k = 0; k < 3; ++k) i[k] = nint_index(h[k]);
}

// V = I * R_J with the integer rotation R_J, as a row vector.
void row_times(const int32_t* I, const FArray<int32_t, 3, 3, 24>& R, int J, int32_t* V) {
    for (int k = 1; k <= 3; ++k) V[k - 1] = I[0] * R(1, k, J) + I[1] * R(2, k, J) + I[2] * R(3, k, J);
}

// Copy of every stored rotation as reals (all 24, so that a later, larger NSYMM still finds the
// rotations that were loaded at the first call).
void copy_rotations(FArray<float, 3, 3, 24>& r) {
    for (int m = 1; m <= 24; ++m)
        for (int k = 1; k <= 3; ++k)
            for (int i = 1; i <= 3; ++i) r(i, k, m) = static_cast<float>(CRYSA.IRSYMM(i, k, m));
}

// Column J of H times the real rotation copy.
void row_times_real(const float* H, const FArray<float, 3, 3, 24>& R, int J, float* V) {
    for (int k = 1; k <= 3; ++k) V[k - 1] = H[0] * R(1, k, J) + H[1] * R(2, k, J) + H[2] * R(3, k, J);
}

// Phase codes for the shift in twelfths of a turn, 0..12.
constexpr int32_t kPhaseCode[13] = {2, -1, 9, 8, 7, -1, 6, -1, 5, 4, 3, -1, 2};

}  // namespace

bool packable_triple(float h, float k, float l) {
    return h >= -99.0f && h <= 418.0f && k >= -99.0f && k <= 100.0f && l >= -99.0f && l <= 100.0f;
}

void HKLSTL(const float* HKL, float& STL, float& STL2) {
    float s = 0.0f;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) s += HKL[i - 1] * CRYSA.SSMAT(i, j) * HKL[j - 1];
    STL2 = s / 4.0f;
    STL = std::sqrt(STL2);
}

void HKLAXT(const float* HKL, int32_t& KEND) {
    int32_t I[3];
    nint_triple(HKL, I);
    const int32_t h = I[0], k = I[1], l = I[2];
    bool allowed = true;
    switch (CRYSA.ILATT) {
        case 2: allowed = (k + l) % 2 == 0; break;
        case 3: allowed = (h + l) % 2 == 0; break;
        case 4: allowed = (h + k) % 2 == 0; break;
        case 5: allowed = (h + k + l) % 2 == 0; break;
        case 6: allowed = (h + l) % 2 == 0 && (h + k) % 2 == 0; break;
        case 7: allowed = (-h + k + l) % 3 == 0; break;
        default: break;
    }
    KEND = allowed ? 0 : -1;
}

void HKLEXT(const float* HKL, int32_t& KEND) {
    HklextState& s = hklext_state;
    KEND = 0;
    if (s.SKIP) return;
    if (!s.IRSW) {
        if (CRYSA.NSYMM <= 1) {
            s.SKIP = true;
            return;
        }
        s.NST = 0;
        for (int j = 2; j <= CRYSA.NSYMM && j <= 24; ++j) {
            if (std::fabs(CRYSA.TSYMM(3, j)) >= 0.01f || std::fabs(CRYSA.TSYMM(2, j)) >= 0.01f ||
                std::fabs(CRYSA.TSYMM(1, j)) >= 0.01f) {
                ++s.NST;
                for (int k = 1; k <= 3; ++k) {
                    for (int i = 1; i <= 3; ++i) s.KSYMM(i, k, s.NST) = CRYSA.IRSYMM(i, k, j);
                    s.TT(k, s.NST) = CRYSA.TSYMM(k, j);
                }
            }
        }
        s.IRSW = true;
        if (s.NST == 0) {
            s.SKIP = true;
            return;
        }
    }
    int32_t I[3];
    nint_triple(HKL, I);
    for (int e = 1; e <= s.NST; ++e) {
        int32_t V[3];
        row_times(I, s.KSYMM, e, V);
        const bool same = V[0] == I[0] && V[1] == I[1] && V[2] == I[2];
        const bool opposite = V[0] == -I[0] && V[1] == -I[1] && V[2] == -I[2];
        if (!same && !(CRYSA.ICENT != 1 && opposite)) continue;
        const float T = HKL[0] * s.TT(1, e) + HKL[1] * s.TT(2, e) + HKL[2] * s.TT(3, e);
        if (std::fmod(std::fabs(T) + 0.01f, 1.0f) >= 0.02f) {
            KEND = -1;
            return;
        }
    }
}

void HKLEX1(const float* HKL, FArray<float, 3, 24>& HKLX) {
    Hklex1State& s = hklex1_state;
    if (!s.IRSW) {
        copy_rotations(s.RSYMM);
        s.IRSW = true;
    }
    for (int i = 1; i <= 3; ++i) HKLX(i, 1) = HKL[i - 1];
    for (int j = 2; j <= CRYSA.NSYMM; ++j) row_times_real(HKL, s.RSYMM, j, HKLX.ptr(1, j));
}

void HKLEX2(const FArray<float, 3, 24>& HKL, FArray<int32_t, 24>& IDHKL, int32_t& IEPS,
            int32_t& IEPS2) {
    const int32_t n = CRYSA.NSYMM;
    IDHKL(1) = 0;
    if (n == 1) {
        IEPS = 1;
        IEPS2 = 1;
        return;
    }
    int32_t ne = 0;
    int32_t no = 0;
    for (int j = 2; j <= n; ++j) {
        IDHKL(j) = 0;
        for (int k = 1; k <= j - 1; ++k) {
            if (std::fabs(HKL(1, k) - HKL(1, j)) <= 0.1f && std::fabs(HKL(2, k) - HKL(2, j)) <= 0.1f &&
                std::fabs(HKL(3, k) - HKL(3, j)) <= 0.1f) {
                IDHKL(j) = k;
                ++ne;
                break;
            }
            if (std::fabs(HKL(1, k) + HKL(1, j)) <= 0.1f && std::fabs(HKL(2, k) + HKL(2, j)) <= 0.1f &&
                std::fabs(HKL(3, k) + HKL(3, j)) <= 0.1f) {
                IDHKL(j) = -k;
                ++no;
                break;
            }
        }
    }
    IEPS2 = n / (n - ne - no);
    IEPS = CRYSA.ICENT == 1 ? n / (n - ne) : IEPS2;
}

void HKLEXS(bool SWITCH, const float* HKL, float& HCODE) {
    HklexsState& s = hklexs_state;
    if (!s.IRSW) {
        copy_rotations(s.RSYMM);
        s.IRSW = true;
    }
    // The greatest code over the equivalents whose triple the code can stand for, so that a
    // reflection is never coded as another one (in point groups 3, -3 and -6 an equivalent can
    // carry an index beyond -99..100). When no equivalent qualifies (an index far out of range
    // already), the greatest code over all of them.
    bool have_any = false;
    bool have_packable = false;
    float best_any = 0.0f;
    float best_packable = 0.0f;
    for (int j = 1; j <= CRYSA.NSYMM; ++j) {
        float v[3];
        if (j == 1) {
            v[0] = HKL[0];
            v[1] = HKL[1];
            v[2] = HKL[2];
        } else {
            row_times_real(HKL, s.RSYMM, j, v);
        }
        float hc = 0.0f;
        HKLC1(v, hc);
        bool packable = packable_triple(v[0], v[1], v[2]);
        if (SWITCH && hc < 0.0f) {
            hc = std::fabs(hc);
            packable = packable_triple(-v[0], -v[1], -v[2]);
        }
        if (!have_any || hc > best_any) best_any = hc;
        have_any = true;
        if (packable && (!have_packable || hc > best_packable)) {
            best_packable = hc;
            have_packable = true;
        }
    }
    HCODE = have_packable ? best_packable : best_any;
}

int32_t IPHFIX(const float* HKL) {
    if (CRYSA.ICENT != 1) return 2;
    int32_t I[3];
    nint_triple(HKL, I);
    int32_t result = 1;
    bool fixed = false;
    for (int j = 2; j <= CRYSA.NSYMM; ++j) {
        int32_t V[3];
        row_times(I, CRYSA.IRSYMM, j, V);
        if (!(V[0] == -I[0] && V[1] == -I[1] && V[2] == -I[2])) continue;
        float x = -(HKL[0] * CRYSA.TSYMM(1, j) + HKL[1] * CRYSA.TSYMM(2, j) + HKL[2] * CRYSA.TSYMM(3, j));
        x = x - std::trunc(x);
        if (x < -0.01f) x = x + 1.0f;
        int n = static_cast<int>(12.0f * x + 0.1f);
        if (n < 0) n = 0;
        if (n > 12) n = 12;
        const int32_t code = kPhaseCode[n];
        if (code == -1 || (fixed && code != result)) return -1;
        result = code;
        fixed = true;
    }
    return result;
}

}  // namespace tormex
