#include "patterson/p1_symmetry_search.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

namespace {

// Largest distance from a whole number of a difference along an axis that the operation leaves
// unchanged (no origin shift can mend it), and the matching distance of an atom and an image (A).
constexpr float kAxisAgreement = 0.02f;
constexpr float kMatchDistance = 0.35f;
// A rotation diagonal element closer than this to 1 marks an axis the operation leaves unchanged.
constexpr float kUnitDiagonal = 0.001f;

// The operation searched for: the diagonal of its rotation and its translation, with the centring
// vectors of the crystal data.
struct PairingOperation {
    FArray<float, 3> R;
    FArray<float, 3> T;
    int32_t NLATT = 0;
    FArray<float, 3, 4> TLATT;

    // Component K of the image of P with centring vector L.
    float image(int32_t K, int32_t L, FSpan<const float> P) const {
        return TLATT(K, L) + T(K) + R(K) * P(K);
    }
    // The divisor that turns a difference of image and partner into an origin shift; 0 along an
    // axis the operation leaves unchanged.
    float divisor(int32_t K) const { return std::fabs(1.0f - R(K)) > kUnitDiagonal ? 1.0f - R(K) : 0.0f; }
};

PairingOperation pairing_operation(const HolvaCrystal& crystal) {
    PairingOperation op;
    op.NLATT = crystal.NLATT;
    op.TLATT = crystal.TLATT;
    for (int32_t K = 1; K <= 3; ++K) {
        if (crystal.ICENT == 2) {
            op.R(K) = -1.0f;
            op.T(K) = 0.0f;
        } else {
            op.R(K) = static_cast<float>(crystal.IRSYMM(K, K, 2));
            op.T(K) = crystal.TSYMM(K, 2);
        }
    }
    return op;
}

// A trial pairing of the atoms I..N after an origin shift: the partner of every atom (0: none)
// and the centring vector with which the first atom of a pair met its partner.
struct Pairing {
    FArray<int32_t, kP1SetAtoms> KSEQ;
    FArray<int32_t, kP1SetAtoms> LA;
    int32_t NEQ = 0;

    void start(int32_t N) {
        for (int32_t M = 1; M <= N; ++M) {
            KSEQ(M) = 0;
            LA(M) = 1;
        }
        NEQ = 0;
    }
    void pair(int32_t I1, int32_t J1, int32_t L1) {
        LA(I1) = L1;
        KSEQ(I1) = J1;
        KSEQ(J1) = I1;
        NEQ += (J1 == I1) ? 1 : 2;
    }
};

// Pairs the atoms I+1..N of X1 that are not yet paired: for each in turn the first centring
// vector whose image meets a not yet paired atom from it on (itself included).
void pair_further_atoms(const PairingOperation& op, const FArray<float, 3, kP1SetAtoms>& X1, int32_t I,
                        int32_t N, Pairing& pairing) {
    FArray<float, 3> X2;
    for (int32_t I1 = I + 1; I1 <= N; ++I1) {
        if (pairing.KSEQ(I1) != 0) continue;
        bool matched = false;
        for (int32_t L1 = 1; L1 <= op.NLATT && !matched; ++L1) {
            for (int32_t K = 1; K <= 3; ++K) X2(K) = op.image(K, L1, X1.col(I1));
            for (int32_t J1 = I1; J1 <= N; ++J1) {
                if (pairing.KSEQ(J1) != 0) continue;
                if (ISELFD(X1.col(J1), X2, kMatchDistance) == 1) {
                    pairing.pair(I1, J1, L1);
                    matched = true;
                    break;
                }
            }
        }
    }
}

// Moves the paired atoms of X1 by the mean origin shift that their residual differences call
// for, then writes one symmetrised position per pair into XX, from its first atom in order.
void symmetrise_pairing(const PairingOperation& op, FArray<float, 3, kP1SetAtoms>& X1, int32_t I, int32_t N,
                        const Pairing& pairing, FSpan2<float> XX, int32_t& NX) {
    FArray<float, 3> AVS;
    AVS.flat().fill(0.0f);
    int32_t NSUM = 0;
    FArray<bool, kP1SetAtoms> done;
    done.flat().fill(false);
    for (int32_t I1 = I; I1 <= N; ++I1) {
        const int32_t J1 = pairing.KSEQ(I1);
        if (J1 == 0 || done(I1)) continue;
        for (int32_t K = 1; K <= 3; ++K) {
            const float d = op.divisor(K);
            if (d == 0.0f) continue;
            // The partner was met modulo lattice translations: only the residual counts.
            float diff = op.image(K, pairing.LA(I1), X1.col(I1)) - X1(K, J1);
            diff -= ANINT(diff);
            AVS(K) += diff / d;
        }
        ++NSUM;
        done(I1) = true;
        done(J1) = true;
    }
    for (int32_t K = 1; K <= 3; ++K) AVS(K) /= static_cast<float>(NSUM);

    done.flat().fill(false);
    for (int32_t I1 = I; I1 <= N; ++I1) {
        const int32_t J1 = pairing.KSEQ(I1);
        if (J1 == 0 || done(I1)) continue;
        for (int32_t K = 1; K <= 3; ++K) {
            X1(K, J1) += AVS(K);
            if (I1 != J1) X1(K, I1) += AVS(K);
        }
        done(I1) = true;
        done(J1) = true;
    }

    NX = 0;
    done.flat().fill(false);
    const PassSet atoms(XX.flat());
    for (int32_t I1 = I; I1 <= N; ++I1) {
        const int32_t J1 = pairing.KSEQ(I1);
        if (J1 == 0 || done(I1)) continue;
        ++NX;
        for (int32_t K = 1; K <= 3; ++K) {
            float X2 = op.image(K, pairing.LA(I1), X1.col(I1));
            X2 -= static_cast<float>(NINT(X2 - X1(K, J1)));
            atoms.coord(K, NX) = (X2 + X1(K, J1)) / 2.0f;
        }
        atoms.weight(NX) = (I1 == J1) ? 0.5f : 1.0f;
        done(I1) = true;
        done(J1) = true;
    }
}

}  // namespace

int32_t NQSET(FSpan<const float> RSET, int32_t N) {
    int32_t code = 0;
    for (int32_t M = 1; M <= N; ++M) {
        int32_t JC = stored_entry_nearest(RSET(M));
        if (JC > 10) JC *= 10;
        if (JC > 100) JC *= 100;
        code += JC;
    }
    return code;
}

void SYSRCH(const HolvaCrystal& crystal, FSpan2<const float> X, int32_t N, FSpan2<float> XX, int32_t& NX) {
    // The atoms come back in the layout of a pass set's atoms.
    static_assert(kP1AtomRows == kPassAtomValues && kP1SetAtoms <= MXHEAV);
    if (XX.rows() != kP1AtomRows) throw InternalError("SYSRCH: a result table of " + std::to_string(XX.rows()) + " rows");
    NX = 0;
    if (crystal.ICENT == 1 && crystal.NSYMM == 1) {
        const PassSet atoms(XX.flat());
        for (int32_t I = 1; I <= N; ++I) {
            for (int32_t K = 1; K <= 3; ++K) atoms.coord(K, I) = X(K, I);
            atoms.weight(I) = 1.0f;
        }
        NX = N;
        return;
    }
    const PairingOperation op = pairing_operation(crystal);
    FArray<float, 3, kP1SetAtoms> X1;
    FArray<float, 3> AA;
    FArray<float, 3> S;
    Pairing pairing;
    int32_t NEQMAX = 0;
    for (int32_t I = 1; I <= N; ++I) {
        if (N - I + 1 <= NEQMAX) return;  // no later start can pair more atoms
        for (int32_t L = 1; L <= op.NLATT; ++L) {
            for (int32_t K = 1; K <= 3; ++K) AA(K) = op.image(K, L, X.col(I));
            for (int32_t J = I; J <= N; ++J) {
                bool agrees = true;
                for (int32_t K = 1; K <= 3; ++K) {
                    const float A = AA(K) - X(K, J);
                    const float d = op.divisor(K);
                    if (d != 0.0f) {
                        S(K) = A / d;
                    } else if (std::fabs(A - ANINT(A)) > kAxisAgreement) {
                        agrees = false;  // along the axis the pair must agree already
                        break;
                    } else {
                        S(K) = 0.0f;
                    }
                }
                if (!agrees) continue;
                for (int32_t M = I; M <= N; ++M) {
                    for (int32_t K = 1; K <= 3; ++K) X1(K, M) = X(K, M) + S(K);
                }
                pairing.start(N);
                pairing.pair(I, J, L);
                pair_further_atoms(op, X1, I, N, pairing);
                if (pairing.NEQ <= NEQMAX) continue;
                NEQMAX = pairing.NEQ;
                symmetrise_pairing(op, X1, I, N, pairing, XX, NX);
            }
        }
    }
}

}  // namespace tormex
