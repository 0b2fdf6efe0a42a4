#include "patterson/harker_table.hpp"

#include <cmath>

#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"

namespace tormex {

namespace {

// Translations closer than this per component to a whole number count as a lattice repeat.
constexpr float kTranslationTolerance = 0.01f;

// True when d plus some centring vector of C is a whole lattice vector within the tolerance.
bool lattice_repeat(const HolvaCrystal& C, const Vec3f& d) {
    for (int32_t l = 1; l <= C.NLATT; ++l) {
        bool whole = true;
        for (int i = 1; i <= 3 && whole; ++i) {
            const float v = C.TLATT(i, l) + d(i);
            whole = std::fabs(v - std::nearbyint(v)) <= kTranslationTolerance;
        }
        if (whole) return true;
    }
    return false;
}

// The number of inversion signs the group's operators are taken with: +1, and -1 when centric.
int32_t sign_count(const HolvaCrystal& C) { return C.ICENT == 2 ? 2 : 1; }
int32_t sign_of(int32_t k) { return k == 1 ? 1 : -1; }

// Whether operation n (already in T) repeats one of the operations 2..n-1 under a rotation of the
// group: R_p M_n = c M_k and c R_p t_n - t_k a lattice repeat.
bool repeats_earlier_operation(const HolvaCrystal& C, const SelfwtRecord& T, int32_t n) {
    Mat33i Q;
    for (int32_t p = 1; p <= C.NSYMM; ++p) {
        IMAXMA(C.IRSYMM.mat(p), T.IRSY1.mat(n), Q);
        Vec3f Rt;
        for (int i = 1; i <= 3; ++i) {
            float s = 0.0f;
            for (int j = 1; j <= 3; ++j) s += static_cast<float>(C.IRSYMM(i, j, p)) * T.TSY1(j, n);
            Rt(i) = s;
        }
        for (int32_t k = 2; k <= n - 1; ++k) {
            const int32_t c = IMATEQ(Q, T.IRSY1.mat(k), 3);
            if (c == 0) continue;
            Vec3f d;
            for (int i = 1; i <= 3; ++i) d(i) = static_cast<float>(c) * Rt(i) - T.TSY1(i, k);
            if (lattice_repeat(C, d)) return true;
        }
    }
    return false;
}

// The further image pairs of operation n: pairs (e1 s1, e2 s2) with e1 R_s1 - e2 R_s2 = M_n and
// e1 t_s1 - e2 t_s2 - t_n a lattice repeat; at most one pair per s1, at most four in all.
void count_image_pairs(const HolvaCrystal& C, SelfwtRecord& T, int32_t n) {
    const int32_t ne = sign_count(C);
    T.SWGT(n) = 1.0f;
    int32_t nd = 0;
    for (int32_t s1 = 1; s1 <= C.NSYMM && nd < kMaxHarkerPairs; ++s1) {
        bool matched = false;
        for (int32_t k1 = 1; k1 <= ne && !matched; ++k1) {
            const int32_t e1 = sign_of(k1);
            if (e1 == 1 && s1 == 1) continue;
            for (int32_t k2 = 1; k2 <= ne && !matched; ++k2) {
                const int32_t e2 = sign_of(k2);
                for (int32_t s2 = 1; s2 <= C.NSYMM && !matched; ++s2) {
                    bool same = true;
                    for (int i = 1; i <= 3 && same; ++i)
                        for (int j = 1; j <= 3 && same; ++j)
                            same = e1 * C.IRSYMM(i, j, s1) - e2 * C.IRSYMM(i, j, s2) == T.IRSY1(i, j, n);
                    if (!same) continue;
                    Vec3f d;
                    for (int i = 1; i <= 3; ++i)
                        d(i) = static_cast<float>(e1) * C.TSYMM(i, s1) - static_cast<float>(e2) * C.TSYMM(i, s2) -
                               T.TSY1(i, n);
                    if (!lattice_repeat(C, d)) continue;
                    T.SWGT(n) += 1.0f;
                    ++nd;
                    T.NSDH(nd, n) = e1 * s1;
                    matched = true;
                }
            }
        }
    }
    if (nd < kMaxHarkerPairs) T.NSDH(nd + 1, n) = 0;
}

}  // namespace

void IMAXMA(FSpan2<const int32_t> IA, FSpan2<const int32_t> IB, FSpan2<int32_t> IAXIB) {
    for (int l = 1; l <= 3; ++l)
        for (int k = 1; k <= 3; ++k) {
            int32_t s = 0;
            for (int m = 1; m <= 3; ++m) s += IA(l, m) * IB(m, k);
            IAXIB(l, k) = s;
        }
}

int32_t IMATEQ(FSpan2<const int32_t> IA, FSpan2<const int32_t> IB, int32_t N) {
    bool equal = true;
    bool negated = true;
    for (int j = 1; j <= N; ++j)
        for (int i = 1; i <= N; ++i) {
            equal = equal && IA(i, j) == IB(i, j);
            negated = negated && IA(i, j) == -IB(i, j);
        }
    if (equal) return 1;
    return negated ? -1 : 0;
}

void build_harker_table(const HolvaCrystal& C, SelfwtRecord& T) {
    T = SelfwtRecord{};
    KERNZA(1.0f, T.SWGT, kMaxHarkerOperations);
    T.SWGT(1) = 0.0f;
    KERNZI(0, T.NSDH, kMaxHarkerPairs * kMaxHarkerOperations);
    int32_t n = 0;
    const int32_t ne = sign_count(C);
    for (int32_t k = 1; k <= ne; ++k) {
        const int32_t e = sign_of(k);
        for (int32_t s = 1; s <= C.NSYMM; ++s) {
            ++n;
            if (n == 1) continue;  // the identity: zero matrix and translation, weight 0
            for (int i = 1; i <= 3; ++i) {
                for (int j = 1; j <= 3; ++j) T.IRSY1(i, j, n) = (i == j ? 1 : 0) - e * C.IRSYMM(i, j, s);
                // + 0.0f: a zero translation is held (and listed) as +0, never as -0
                T.TSY1(i, n) = -static_cast<float>(e) * C.TSYMM(i, s) + 0.0f;
            }
            if (repeats_earlier_operation(C, T, n)) {
                for (int i = 1; i <= 3; ++i) {
                    for (int j = 1; j <= 3; ++j) T.IRSY1(i, j, n) = 0;
                    T.TSY1(i, n) = 0.0f;
                }
                --n;
                continue;
            }
            count_image_pairs(C, T, n);
        }
    }
    T.NSSY = n;
}

void HAMAWT(const HolvaCrystal& crystal, SelfwtRecord& SELFWT) { build_harker_table(crystal, SELFWT); }

std::vector<std::string> harker_table_listing(const SelfwtRecord& T) {
    std::vector<std::string> lines = {"", " Subroutine HAMAWT = symmetry of symmetry map:",
                                      " Rotation matrix         Translation         weight     NSDH"};
    for (int32_t k = 1; k <= T.NSSY; ++k) {
        std::string row;
        for (int j = 1; j <= 3; ++j) {
            for (int i = 1; i <= 3; ++i) row += edit_I(T.IRSY1(i, j, k), 2);
            row += edit_X(1);
        }
        row += edit_X(2);
        for (int i = 1; i <= 3; ++i) row += edit_F(T.TSY1(i, k), 6, 2);
        row += edit_F(T.SWGT(k), 7, 1) + edit_X(5);
        for (int m = 1; m <= kMaxHarkerPairs; ++m) row += edit_I(T.NSDH(m, k), 4);
        lines.push_back(row);
    }
    if (T.NSSY < kMaxHarkerOperations) lines.emplace_back();
    return lines;
}

}  // namespace tormex
