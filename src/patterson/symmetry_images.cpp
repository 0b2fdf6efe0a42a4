/*
 * Generates the symmetry images of a fractional position one operation at a time and uses them to
 * thin lists of equivalent positions. SYMOPN, ALLEQP and IEQUX set the counters through
 * start_enumeration and draw images from next_image, which forms the current image and then steps
 * on. They share the process-wide symopn_state, so an enumeration begun through SYMOPN must reach
 * its last image before ALLEQP, IEQUX, DELXEQ or a SYMOPN call for another point intervenes.
 * DELXEQ tests its entries through IEQUX, which calls POLASH where the origin is free to move.
 */
#include "patterson/symmetry_images.hpp"

#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/lattice_geometry.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"

namespace tormex {

namespace {

// Sets the counters of a new enumeration of x.
void start_enumeration(const HolvaCrystal& crystal, SymmetryEnumeration& s, FSpan<const float> x, bool PATSYM, bool ENANTI,
                       bool TLATTI) {
    for (int i = 1; i <= 3; ++i) s.X(i) = x(i);
    s.FIRST = true;
    s.NS = 1;
    s.ITS = PATSYM ? 0 : 1;
    // With a single lattice vector NLT stays 0, which makes NEXSYM go straight from one operator
    // to the next.
    s.NLT = TLATTI && crystal.NLATT > 1 ? 1 : 0;
    s.INV = PATSYM || ENANTI || crystal.ICENT == 2 ? 1 : 0;
}

// The image of the operation the counters name, then the step to the next operation.
void next_image(const HolvaCrystal& crystal, SymmetryEnumeration& s, FSpan<float> XEQ, bool& ALLSEQ) {
    SYMEQU(crystal, ImageOperation{s.NS, s.ITS, s.NLT, s.INV}, s.FIRST, s.X, s.XEQL, s.XINTRM);
    NEXSYM(s.NS, s.NLT, s.INV, crystal.NSYMM, crystal.NLATT, s.SMOD, ALLSEQ);
    // Only a new operator needs R X + t formed again; for centring and inversion steps XINTRM
    // still holds it.
    s.FIRST = s.SMOD;
    // The caller gets a copy because the next step may negate s.XEQL in place; IEQUX can therefore
    // let POLASH overwrite its own XEQ.
    KERNAB(s.XEQL, XEQ, 3);
}

}  // namespace

void reset_symmetry_enumeration() { symopn_state = SymmetryEnumeration{}; }

namespace {

// The image of SYMEQU under the operators of either form of the crystal data (the fields have the
// same names in both).
template <class Crystal>
void symmetry_image(const Crystal& crystal, ImageOperation op, bool FIRST, FSpan<const float> X,
                    FSpan<float> XEQ, FSpan<float> XS) {
    const int32_t NS = op.NS, ITS = op.ITS, NLT = op.NLT, INV = op.INV;
    // NLT 0 passes as "no centring". Drawing another image after ALLSEQ without a restart ends
    // here, as NS is then NSYMM + 1.
    if (NS < 1 || NS > crystal.NSYMM || NLT < 0 || NLT > crystal.NLATT)
        throw InternalError("SYMEQU: operation (" + std::to_string(NS) + ", " + std::to_string(NLT) +
                            ") outside the loaded symmetry");
    if (FIRST) {
        for (int i = 1; i <= 3; ++i) {
            float s = 0.0f;
            for (int j = 1; j <= 3; ++j) {
                // An entry that is neither 0 nor 1 counts as -1, so the rotation needs no
                // multiplication.
                const int32_t r = crystal.IRSYMM(i, j, NS);
                if (r == 0) continue;
                if (r == 1) s = s + X(j);
                else s = s - X(j);
            }
            XS(i) = s;
        }
        if (ITS == 1) VPLUSV(XS, crystal.TSYMM.col(NS), XS, 3);
        KERNAB(XS, XEQ, 3);
    } else if (INV == -1) {
        // XEQ already contains the centring vector of the previous call. Without the return, the
        // inversion at the end would undo this one.
        INVAB(XEQ, XEQ, 3);
        return;
    }
    if (NLT > 1) VPLUSV(XS, crystal.TLATT.col(NLT), XEQ, 3);
    // INV is -1 here only together with FIRST, when an inverted image is asked for without its
    // uninverted partner before it.
    if (INV == -1) INVAB(XEQ, XEQ, 3);
}

}  // namespace

void SYMEQU(const HolvaCrystal& crystal, ImageOperation op, bool FIRST, FSpan<const float> X, FSpan<float> XEQ,
            FSpan<float> XS) {
    symmetry_image(crystal, op, FIRST, X, XEQ, XS);
}

void SYMEQU(const CrysaRecord& crystal, ImageOperation op, bool FIRST, FSpan<const float> X, FSpan<float> XEQ,
            FSpan<float> XS) {
    symmetry_image(crystal, op, FIRST, X, XEQ, XS);
}

// With NSYMM 2, NLATT 2 and INV in use, (NS, NLT, INV) runs (1,1,1), (1,1,-1), (1,2,1), (1,2,-1),
// then (2,1,1) with SMOD true: eight images in all.
void NEXSYM(int32_t& NS, int32_t& NLT, int32_t& INV, int32_t NSYMM, int32_t NLATT, bool& SMOD, bool& ALLSEQ) {
    if (INV == 1) {
        INV = -1;
        SMOD = false;
    } else {
        if (INV == -1) INV = 1;
        bool next_operator = true;
        if (NLT != 0) {
            if (NLT < NLATT) {
                NLT = NLT + 1;
                SMOD = false;
                next_operator = false;
            } else {
                NLT = 1;
            }
        }
        if (next_operator) {
            NS = NS + 1;
            SMOD = true;
        }
    }
    ALLSEQ = NS > NSYMM;
}

void SYMOPN(const HolvaCrystal& crystal, FSpan<float> XDATAS, FSpan<float> XEQ, bool PATSYM, bool ENANTI, bool TLATTI, bool& ALLSEQ) {
    if (XDATAS.size() < 4) throw InternalError("SYMOPN: a point block of " + std::to_string(XDATAS.size()) + " words");
    SymmetryEnumeration& s = symopn_state;
    if (XDATAS(1) < 100.0f) {
        // Moving from the top down keeps each coordinate until it is copied: (0.1, 0.2, 0.3)
        // becomes (101.0, 0.1, 0.2, 0.3).
        for (int i = 3; i >= 1; --i) XDATAS(i + 1) = XDATAS(i);
        XDATAS(1) = kEnumerationMarker;
        start_enumeration(crystal, s, XDATAS.sub(2, 3), PATSYM, ENANTI, TLATTI);
    }
    next_image(crystal, s, XEQ, ALLSEQ);
    if (ALLSEQ) {
        // Overwriting the marker with the position lets the same block start a new enumeration at
        // the next call.
        for (int i = 1; i <= 3; ++i) XDATAS(i) = XDATAS(i + 1);
    }
}

void ALLEQP(const HolvaCrystal& crystal, FSpan<const float> X, FSpan<float> XEQ, int32_t NXQ, bool PATSYM, bool TLATTI, int32_t& NEQP) {
    if (NXQ < 1 || 3L * NXQ > XEQ.size())
        throw InternalError("ALLEQP: room for " + std::to_string(NXQ) + " images in " + std::to_string(XEQ.size()) +
                            " values");
    // The enumeration is started here whatever the first coordinate, rather than through a point
    // block, so that no position can continue an enumeration another caller abandoned.
    const FSpan2<float> images(XEQ, 3);
    SymmetryEnumeration& s = symopn_state;
    start_enumeration(crystal, s, X, PATSYM, false, TLATTI);
    int32_t N = 0;
    bool ALLSEQ = false;
    // Reaching NXQ ends the loop without an error, so NEQP equal to NXQ does not tell whether
    // further images exist.
    do {
        N = N + 1;
        next_image(crystal, s, images.col(N), ALLSEQ);
    } while (N < NXQ && !ALLSEQ);
    NEQP = N;
}

void POLASH(FSpan<const float> XSH, FSpan<const float> X, int32_t IDD, FSpan<const float> RV, FSpan<float> XSHFD) {
    Vec3f S;
    VMINV(X, XSH, S, 3);
    if (IDD == 1) {
        // Along the body diagonal the three coordinates must move by the same amount, so the mean
        // difference is used: (0.1, 0.2, 0.3) gives 0.2 for each.
        if (RV(1) > 0.9f && RV(2) > 0.9f && RV(3) > 0.9f) {
            const float mean = (S(1) + S(2) + S(3)) / 3.0f;
            S.fill(mean);
        } else {
            for (int i = 1; i <= 3; ++i) S(i) = S(i) * RV(i);
        }
    } else if (IDD == 2) {
        // Only the component along the plane's normal is held fixed. IDD 3 enters neither branch,
        // so the full difference stays and XSHFD coincides with X.
        for (int i = 1; i <= 3; ++i)
            if (RV(i) > 0.9f) S(i) = 0.0f;
    }
    VPLUSV(XSH, S, XSHFD, 3);
}

int32_t IEQUX(const ImageEquivalence& eq, FSpan<const float> X1, FSpan<const float> X, int32_t N1, int32_t NOR1) {
    const OriginChoices& origins = eq.origins;
    if (NOR1 > origins.NOR) return 0;
    if (NOR1 > origins.ORIG.cols())
        throw InternalError("IEQUX: origin " + std::to_string(NOR1) + " beyond a table of " + std::to_string(origins.ORIG.cols()));
    if (N1 < 1 || 5L * N1 > X.size()) throw InternalError("IEQUX: list of " + std::to_string(N1) + " entries beyond its view");
    const FSpan2<const float> list(X, 5);
    Vec3f XO1;
    if (NOR1 == 0) KERNAB(X1, XO1, 3);
    else VMINV(X1, origins.ORIG.col(NOR1), XO1, 3);
    const bool polar = origins.IDDPOL != 0 && NOR1 != 0;
    SymmetryEnumeration& s = symopn_state;
    start_enumeration(eq.crystal, s, XO1, eq.PATSYM, eq.ENANTI, eq.TLATTI);
    Vec3f XEQ;
    bool ALLEQ = false;
    do {
        next_image(eq.crystal, s, XEQ, ALLEQ);
        for (int32_t N = 1; N <= N1; ++N) {
            // The free part is aligned afresh with each list entry, so the shift made for the
            // previous entry does not matter; the fixed components are unchanged.
            if (polar) POLASH(XEQ, list.col(N), origins.IDDPOL, origins.RVPOL, XEQ);
            if (ISELFD(XEQ, list.col(N), eq.DMAX) == 1) return 1;
        }
    } while (!ALLEQ);
    return 0;
}

void DELXEQ(const ImageEquivalence& eq, FSpan<float> X, int32_t& NR, int32_t NOR) {
    const OriginChoices& origins = eq.origins;
    ImageEquivalence centred = eq;
    centred.TLATTI = true;
    if (NR < 1 || 5L * NR > X.size()) throw InternalError("DELXEQ: list of " + std::to_string(NR) + " entries beyond its view");
    if (origins.NOR > origins.ORIG.cols())
        throw InternalError("DELXEQ: " + std::to_string(origins.NOR) + " origins in a table of " +
                            std::to_string(origins.ORIG.cols()));
    const FSpan2<float> list(X, 5);
    const int32_t passes = NOR < 1 ? 1 : NOR;
    int32_t K = 1;
    for (int32_t N2 = 2; N2 <= NR; ++N2) {
        bool equivalent = false;
        // The first origin that gives a match settles the entry, and the remaining origins are
        // skipped.
        for (int32_t NO = 1; NO <= passes && !equivalent; ++NO) {
            const int32_t origin = NOR < 1 ? 0 : NO;
            equivalent = IEQUX(centred, list.col(N2), X, K, origin) == 1;
        }
        if (equivalent) continue;
        K = K + 1;
        // K never exceeds N2, so no unread entry is overwritten. If entry 3 of 4 is dropped, entry
        // 4 moves to place 3 and NR becomes 3.
        KERNAB(list.col(N2), list.col(K), 5);
    }
    NR = K;
}

}  // namespace tormex
