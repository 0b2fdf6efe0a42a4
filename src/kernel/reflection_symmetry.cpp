/*
 * Applies space-group rotations and translations to index triples held as row vectors. HKLEXT,
 * HKLEX1 and HKLEXS each keep a separate saved table stamped with the crystal-data load, while the
 * other functions read the record afresh at each call. HKLEX1 writes the equivalents in the column
 * layout that HKLEX2 compares; HKLEXS forms its own and reduces them to one code through HKLC1.
 * Tests that need exact equality work on rounded integers, phase shifts on the indices as given.
 */
#include "kernel/reflection_symmetry.hpp"

#include <cmath>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Nearest integer of an index, halves away from zero; clamped so that no product can overflow.
int32_t nint_index(float v) { return NINT_RANGE(v, -100000000, 100000000); }

Vec3i nint_triple(FSpan<const float> h) { return {nint_index(h(1)), nint_index(h(2)), nint_index(h(3))}; }

// V = I * R with the integer rotation R, as a row vector.
Vec3i row_times(const Vec3i& I, FSpan2<const int32_t> R) {
    Vec3i V;
    for (int k = 1; k <= 3; ++k) V(k) = I(1) * R(1, k) + I(2) * R(2, k) + I(3) * R(3, k);
    return V;
}

// Copy of every stored rotation as reals (all 24, so that a larger NSYMM of the same load still
// finds its rotations).
void copy_rotations(FArray<float, 3, 3, 24>& r) {
    for (int m = 1; m <= 24; ++m)
        for (int k = 1; k <= 3; ++k)
            for (int i = 1; i <= 3; ++i) r(i, k, m) = static_cast<float>(CRYSA.IRSYMM(i, k, m));
}

// V = H times the real rotation R, as a row vector.
void row_times_real(FSpan<const float> H, FSpan2<const float> R, FSpan<float> V) {
    // V is filled while H is still being read, so the two must not share storage.
    for (int k = 1; k <= 3; ++k) V(k) = H(1) * R(1, k) + H(2) * R(2, k) + H(3) * R(3, k);
}

// Phase codes for the shift in twelfths of a turn, 0..12 at positions 1..13.
constexpr FArray<int32_t, 13> kPhaseCode = {2, -1, 9, 8, 7, -1, 6, -1, 5, 4, 3, -1, 2};

}  // namespace

bool packable_triple(float h, float k, float l) {
    // The limit on h comes from 2^24 = 16777216: 40000*418 + 200*100 + 100 = 16740100 still fits,
    // while h = 419 would give 16780100.
    return h >= -99.0f && h <= 418.0f && k >= -99.0f && k <= 100.0f && l >= -99.0f && l <= 100.0f;
}

void HKLSTL(const CrysaRecord& crystal, FSpan<const float> HKL, float& STL, float& STL2) {
    float s = 0.0f;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) s += HKL(i) * crystal.SSMAT(i, j) * HKL(j);
    // The quadratic form is 1/d^2, and Bragg's law gives sin(theta)/lambda = 1/(2d), hence the
    // quarter.
    STL2 = s / 4.0f;
    STL = std::sqrt(STL2);
}

void HKLSTL(FSpan<const float> HKL, float& STL, float& STL2) { HKLSTL(CRYSA, HKL, STL, STL2); }

void HKLAXT(FSpan<const float> HKL, int32_t& KEND) {
    const Vec3i I = nint_triple(HKL);
    const int32_t h = I(1), k = I(2), l = I(3);
    bool allowed = true;
    // Remainders are only compared with zero, so negative indices need no special care. With ILATT
    // 7, (1,0,1) sums to 0 and is allowed, while (1,0,0) sums to -1 and is extinguished. An
    // unlisted ILATT extinguishes nothing.
    switch (CRYSA.ILATT) {
        case 2: allowed = (k + l) % 2 == 0; break;
        case 3: allowed = (h + l) % 2 == 0; break;
        case 4: allowed = (h + k) % 2 == 0; break;
        case 5: allowed = (h + k + l) % 2 == 0; break;
        // Two sums suffice: when h+l and h+k are even, k+l is even too.
        case 6: allowed = (h + l) % 2 == 0 && (h + k) % 2 == 0; break;
        case 7: allowed = (-h + k + l) % 3 == 0; break;
        default: break;
    }
    KEND = allowed ? 0 : -1;
}

void HKLEXT(FSpan<const float> HKL, int32_t& KEND) {
    HklextState& s = hklext_state;
    // The reset also clears SKIP and IRSW; a SKIP left from a group without translations would
    // otherwise pass every reflection of the next compound.
    if (!built_for_loaded_data(s.load)) {
        // the table of another load: built again from the space group now loaded
        s = HklextState{};
        s.load = crystal_data_load();
    }
    KEND = 0;
    if (s.SKIP) return;
    if (!s.IRSW) {
        if (CRYSA.NSYMM <= 1) {
            s.SKIP = true;
            return;
        }
        s.NST = 0;
        for (int j = 2; j <= CRYSA.NSYMM && j <= 24; ++j) {
            // Operators whose three shifts are all below 0.01 cannot extinguish anything and stay
            // out of the table, which is packed by NST and not by operator number.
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
    const Vec3i I = nint_triple(HKL);
    for (int e = 1; e <= s.NST; ++e) {
        const Vec3i V = row_times(I, s.KSYMM.mat(e));
        const bool same = V(1) == I(1) && V(2) == I(2) && V(3) == I(3);
        const bool opposite = V(1) == -I(1) && V(2) == -I(2) && V(3) == -I(3);
        // Only an operator that maps H onto itself can extinguish it. With ICENT other than 1 the
        // inversion is present as well, so mapping H onto -H counts too.
        if (!same && !(CRYSA.ICENT != 1 && opposite)) continue;
        const float T = HKL(1) * s.TT(1, e) + HKL(2) * s.TT(2, e) + HKL(3) * s.TT(3, e);
        // T must be whole within about 0.01. Adding 0.01 first lets values just below a whole
        // number pass: 0.995 becomes 1.005 and leaves 0.005, whereas 0.5 leaves 0.51 and
        // extinguishes.
        if (std::fmod(std::fabs(T) + 0.01f, 1.0f) >= 0.02f) {
            KEND = -1;
            return;
        }
    }
}

void HKLEX1(FSpan<const float> HKL, FSpan2<float> HKLX) {
    Hklex1State& s = hklex1_state;
    if (!s.IRSW || !built_for_loaded_data(s.load)) {
        copy_rotations(s.RSYMM);
        s.IRSW = true;
        s.load = crystal_data_load();
    }
    for (int i = 1; i <= 3; ++i) HKLX(i, 1) = HKL(i);
    for (int j = 2; j <= CRYSA.NSYMM; ++j) row_times_real(HKL, s.RSYMM.mat(j), HKLX.col(j));
}

void HKLEX2(FSpan2<const float> HKL, FSpan<int32_t> IDHKL, int32_t& IEPS, int32_t& IEPS2) {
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
        // Each column is matched with the first earlier column that equals or opposes it, then the
        // search stops, so a column is counted once at most, in ne or in no.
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
    // Column 1 is never marked, so ne + no is at most n - 1 and the divisor cannot reach zero.
    // Four equivalents with three marked give 4 / 1 = 4.
    IEPS2 = n / (n - ne - no);
    IEPS = CRYSA.ICENT == 1 ? n / (n - ne) : IEPS2;
}

void HKLEXS(bool SWITCH, FSpan<const float> HKL, float& HCODE) {
    HklexsState& s = hklexs_state;
    if (!s.IRSW || !built_for_loaded_data(s.load)) {
        copy_rotations(s.RSYMM);
        s.IRSW = true;
        s.load = crystal_data_load();
    }
    // The greatest code over the equivalents whose triple the code can stand for, so that a
    // reflection is never coded as another one (in point groups 3, -3 and -6 an equivalent can
    // carry an index beyond -99..100). When no equivalent qualifies (an index far out of range
    // already), the greatest code over all of them.
    bool have_any = false;
    // Flags are needed instead of a starting value of zero, because without SWITCH all codes may
    // be negative.
    bool have_packable = false;
    float best_any = 0.0f;
    float best_packable = 0.0f;
    for (int j = 1; j <= CRYSA.NSYMM; ++j) {
        Vec3f v;
        if (j == 1) {
            for (int i = 1; i <= 3; ++i) v(i) = HKL(i);
        } else {
            row_times_real(HKL, s.RSYMM.mat(j), v);
        }
        float hc = 0.0f;
        HKLC1(v, hc);
        bool packable = packable_triple(v(1), v(2), v(3));
        // The code is linear in the indices, so the Friedel opposite has exactly the negated code
        // and no second triple need be formed. The range must be tested again on the negated
        // triple since it is not symmetric: k = -100 does not fit, but its opposite 100 does.
        if (SWITCH && hc < 0.0f) {
            hc = std::fabs(hc);
            packable = packable_triple(-v(1), -v(2), -v(3));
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

int32_t IPHFIX(const CrysaRecord& crystal, FSpan<const float> HKL) {
    // With a centre the answer is the code that a zero shift gets from kPhaseCode.
    if (crystal.ICENT != 1) return 2;
    const Vec3i I = nint_triple(HKL);
    int32_t result = 1;
    bool fixed = false;
    for (int j = 2; j <= crystal.NSYMM; ++j) {
        const Vec3i V = row_times(I, crystal.IRSYMM.mat(j));
        // Only operators that turn H into -H tie the phase to its own negative; if there are none,
        // the result stays 1.
        if (!(V(1) == -I(1) && V(2) == -I(2) && V(3) == -I(3))) continue;
        float x = -(HKL(1) * crystal.TSYMM(1, j) + HKL(2) * crystal.TSYMM(2, j) + HKL(3) * crystal.TSYMM(3, j));
        // Brings the shift into one turn. Values from -0.01 up to 0 are left alone, as they round
        // to 0 twelfths below. A product of 0.25 gives x = -0.25, then 0.75, n = 9 and code 4.
        x = x - std::trunc(x);
        if (x < -0.01f) x = x + 1.0f;
        int n = static_cast<int>(12.0f * x + 0.1f);
        if (n < 0) n = 0;
        if (n > 12) n = 12;
        const int32_t code = kPhaseCode(n + 1);
        // Shifts of 1, 5, 7 or 11 twelfths have no code, and two operators that demand different
        // codes contradict each other; both cases give -1.
        if (code == -1 || (fixed && code != result)) return -1;
        result = code;
        fixed = true;
    }
    return result;
}

int32_t IPHFIX(FSpan<const float> HKL) { return IPHFIX(CRYSA, HKL); }

}  // namespace tormex
