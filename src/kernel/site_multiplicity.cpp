/*
 * Takes each atom through the lattice translations and symmetry operations to count the images
 * that land on it, and converts displacement values with terms made from the cell. ATBEQ and
 * equivalent_b share the weights in atbeq_state, which setup_cell_terms fills and terms_current
 * checks against the loaded data. ATBETA overwrites the B values in place, so a B(eq) has to be
 * taken before it runs.
 */
#include "kernel/site_multiplicity.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "runtime/angles.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr float kCloseness = 0.04f;  // Angstrom

// With three right angles the cosines are 0 and the sines 1, so W is 1 1 1 0 0 0, D is 3 and B(eq)
// is the plain mean of B11, B22 and B33.
void setup_cell_terms(int32_t NAT) {
    AtbeqState& s = atbeq_state;
    s.set = true;
    s.load = crystal_data_load();
    put_line(unit::kLis1, " ATBEQ ....  NAT= " + edit_I(NAT, 4));
    for (int i = 1; i <= 3; ++i) {
        const float angle = CRYSA.CELL(3 + i);
        s.S(i) = std::sin(angle / kDegreesPerRadian);
        s.C(i) = std::cos(angle / kDegreesPerRadian);
        // The cosine of a rounded pi/2 is a tiny number, not 0, and would let the cross terms leak
        // into the sum.
        if (std::fabs(angle - 90.0f) < 0.0001f) s.C(i) = 0.0f;
    }
    const float c1 = s.C(1), c2 = s.C(2), c3 = s.C(3);
    s.D = 3.0f * (1.0f - c1 * c1 - c2 * c2 - c3 * c3 + 2.0f * c1 * c2 * c3);
    s.W(1) = s.S(1) * s.S(1);
    s.W(2) = s.S(2) * s.S(2);
    s.W(3) = s.S(3) * s.S(3);
    s.W(4) = 2.0f * s.S(2) * s.S(3) * c1;
    s.W(5) = 2.0f * s.S(1) * s.S(3) * c2;
    s.W(6) = 2.0f * s.S(1) * s.S(2) * c3;
}

bool terms_current(const AtbeqState& s) { return s.set && built_for_loaded_data(s.load); }

// B(eq) of atom M by the cell terms: the weighted B11 ... B12 summed in that order, then divided.
float weighted_b(const AtbeqState& s, ConstAtomSites ATXYZ, int32_t M) {
    return (s.W(1) * ATXYZ.bij(Bij::b11, M) + s.W(2) * ATXYZ.bij(Bij::b22, M) + s.W(3) * ATXYZ.bij(Bij::b33, M) +
            s.W(4) * ATXYZ.bij(Bij::b23, M) + s.W(5) * ATXYZ.bij(Bij::b13, M) + s.W(6) * ATXYZ.bij(Bij::b12, M)) /
           s.D;
}

}  // namespace

void ATOMOC(int32_t KEY, AtomSites ATXYZ, FSpan<int32_t> MSELF, int32_t NAT) {
    const CrysaRecord& A = CRYSA;
    for (int32_t I = 1; I <= NAT; ++I) {
        const Fractional x = ATXYZ.position(I);
        Fractional y;  // each image in turn, every component written
        int32_t N = 0;
        for (int32_t L = 1; L <= A.NLATT; ++L) {
            for (int32_t J = 1; J <= A.NSYMM; ++J) {
                for (int K = 1; K <= 3; ++K) {
                    float v = A.TLATT(K, L) + A.TSYMM(K, J);
                    for (int M = 1; M <= 3; ++M) v += static_cast<float>(A.IRSYMM(K, M, J)) * x(M);
                    y(K) = v;
                }
                N += ISELFD(x, y, kCloseness);
                // y may be negated in place because the next J writes it anew. With one lattice
                // point, the identity alone and ICENT not 1, an atom at the origin gets N = 2: KEY
                // 1 makes occupancy 1 into 0.5, KEY 2 turns it back.
                if (A.ICENT != 1) {
                    for (float& v : y.v) v = -v;
                    N += ISELFD(x, y, kCloseness);
                }
            }
        }
        if (KEY == 0) {
            MSELF(I) = N;
        } else if (KEY == 1) {
            ATXYZ.occupancy(I) /= static_cast<float>(N);
        } else if (KEY >= 2) {
            ATXYZ.occupancy(I) *= static_cast<float>(N);
            // Dividing by N and multiplying back can miss 1 by a rounding error.
            if (std::fabs(ATXYZ.occupancy(I) - 1.0f) < 0.0001f) ATXYZ.occupancy(I) = 1.0f;
        }
    }
}

void ATBEQ(ConstAtomSites ATXYZ, FSpan<float> BEQ, int32_t NAT) {
    AtbeqState& s = atbeq_state;
    if (NAT > 1 || !terms_current(s)) setup_cell_terms(NAT);
    for (int32_t M = 1; M <= NAT; ++M) BEQ(M) = weighted_b(s, ATXYZ, M);
}

float equivalent_b(ConstAtomSites ATXYZ, int32_t I) {
    AtbeqState& s = atbeq_state;
    // The 1 shows only in the listing line; the terms depend on the cell alone.
    if (!terms_current(s)) setup_cell_terms(1);
    return weighted_b(s, ATXYZ, I);
}

// A second call would scale the values again. For SSMAT diagonals of 0.01 the roots are 0.1 and
// each cross factor is 0.02.
void ATBETA(AtomSites ATXYZ, int32_t NAT) {
    const CrysaRecord& A = CRYSA;
    const float r1 = std::sqrt(A.SSMAT(1, 1));
    const float r2 = std::sqrt(A.SSMAT(2, 2));
    const float r3 = std::sqrt(A.SSMAT(3, 3));
    // the factors of B11, B22, B33, B23, B13, B12
    const FArray<float, 6> f = {A.SSMAT(1, 1), A.SSMAT(2, 2), A.SSMAT(3, 3), 2.0f * r2 * r3, 2.0f * r1 * r3, 2.0f * r1 * r2};
    for (int32_t I = 1; I <= NAT; ++I) {
        if (!ATXYZ.anisotropic(I)) continue;
        ATXYZ.bij(Bij::b11, I) *= f(1);
        ATXYZ.bij(Bij::b22, I) *= f(2);
        ATXYZ.bij(Bij::b33, I) *= f(3);
        ATXYZ.bij(Bij::b23, I) *= f(4);
        ATXYZ.bij(Bij::b13, I) *= f(5);
        ATXYZ.bij(Bij::b12, I) *= f(6);
    }
}

}  // namespace tormex
