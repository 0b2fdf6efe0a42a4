/*
 * Derives from the symmetry operators how each vector set moves with the model, and tabulates
 * which sets move alike. SCADIR fills the matrices and then calls EQTRVS, which rotates each one
 * and has IARREQ compare the product with those of the same and lower sets. The matrices must be
 * complete before that call.
 */
#include "translation/translation_matrices.hpp"

#include <string>

#include "kernel/crystal_data_record.hpp"
#include "patterson/harker_table.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

void SCADIR(const CrysaRecord& C, VctsetRecord& VCTSET, TifmapRecord& TIFMAP) {
    VctsetRecord& V = VCTSET;
    if (C.NSYMM < 1 || C.NSYMM > 24)
        throw InternalError("SCADIR: " + std::to_string(C.NSYMM) + " symmetry operators in the crystal data");
    const int32_t signs = C.ICENT == 1 ? 1 : 2;
    int32_t NS = 0;
    for (int32_t k = 1; k <= signs; ++k) {
        const int32_t s = k == 1 ? 1 : -1;
        for (int32_t NSA = 1; NSA <= C.NSYMM; ++NSA) {
            NS = NS + 1;
            for (int32_t I = 1; I <= 3; ++I)
                for (int32_t J = 1; J <= 3; ++J)
                    TIFMAP.ISM(I, J, NS) = C.IRSYMM(I, J, 1) - s * C.IRSYMM(I, J, NSA);
        }
    }
    V.NSMAX = NS;
    EQTRVS(C, TIFMAP, V.NSMAX, V.IQTRVS);
}

void EQTRVS(const CrysaRecord& C, const TifmapRecord& TIFMAP, int32_t NSMAX, FSpan<int32_t> IQTRVS) {
    const int32_t cap = IQTRVS.size();
    // A table smaller than its capacity would lose equivalences without a word: never allowed.
    if (cap < equivalence_table_room(NSMAX, C.NSYMM))
        throw InternalError("EQTRVS: a table of " + std::to_string(cap) + " entries for " + std::to_string(NSMAX) +
                            " vector sets");
    Mat33i ISMEQ;
    int32_t INQ = 0;
    // Set 1 is operator 1 minus itself, a zero matrix that no shift moves, so the search starts at
    // 2.
    for (int32_t NI = 2; NI <= NSMAX; ++NI) {
        int32_t INQL = INQ + 1;
        IQTRVS(INQL) = NI;
        for (int32_t NIM = 2; NIM <= NI; ++NIM) {
            // Operator 1 would pair a set with itself trivially.
            const int32_t q1 = NIM == NI ? 2 : 1;
            for (int32_t q = q1; q <= C.NSYMM; ++q) {
                IMAXMA(C.IRSYMM.mat(q), TIFMAP.ISM.mat(NI), ISMEQ);
                const int32_t IEQM = IARREQ(ISMEQ.flat(), TIFMAP.ISM.mat(NIM).flat(), 9);
                if (IEQM == 0) continue;
                IQTRVS(INQL + 1) = NIM;
                IQTRVS(INQL + 2) = IEQM * q;
                INQL = INQL + 2;
            }
        }
        // A set without a pair gets no group: the next header takes its place.
        if (INQL > INQ + 1) {
            // With operators 1 and a twofold along b plus inversion, the matrices 2 to 4 are
            // diag(2,0,2), diag(2,2,2) and diag(0,2,0), and the table reads 2 2 -2 0 4 4 2 0 0.
            IQTRVS(INQL + 1) = 0;
            INQ = INQL + 1;
        }
    }
    // Also overwrites the header left by a last set without pairs.
    IQTRVS(INQ + 1) = 0;
}

int32_t IARREQ(FSpan<const int32_t> IA, FSpan<const int32_t> IB, int32_t N) {
    int32_t i = 1;
    while (i <= N && IA(i) == IB(i)) ++i;
    // Equality is tested first, so all-zero arrays give 1, not -1.
    if (i > N) return 1;
    for (int32_t j = 1; j <= N; ++j)
        if (IA(j) != -IB(j)) return 0;
    return -1;
}

}  // namespace tormex
