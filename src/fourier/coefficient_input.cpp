/*
 * Fills the work array of a map transform one slab of h-planes at a time. Each pass rereads the
 * whole coefficient file, expands every accepted triple over the symmetry operators, folds the
 * equivalents into one half of reciprocal space and stores those whose h falls in the slab.
 * Counters, sine table and translations live in the saved state, and the amplitude sum in FFTDA,
 * so the passes of a map depend on the first one having reset them. The pass that reaches the h
 * limit deletes the file and lists the counts.
 */
#include "fourier/coefficient_input.hpp"

#include <cmath>
#include <cstdlib>

#include "fourier/fourier_records.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// Of each pair (h, k, l) and (-h, -k, -l) exactly one passes, except that (0, 0, 0) is its own
// partner and passes too. A triple that passes has l >= 0, which the placing of coefficients
// relies on for its l slot.
bool in_half_space(int32_t h, int32_t k, int32_t l) {
    return l > 0 || (l == 0 && h > 0) || (l == 0 && h == 0 && k >= 0);
}

void FEXPAN(const CrysaRecord& crystal, FSpan<const int32_t> IHKLI, FSpan2<int32_t> IHKLX, FSpan<float> PHX,
            FSpan<int32_t> NSYMEX, int32_t& NEXP) {
    NEXP = 0;
    FArray<int32_t, 3> hp;
    for (int32_t J = 1; J <= crystal.NSYMM; ++J) {
        VXMATI(IHKLI, crystal.IRSYMM.mat(J), hp);
        float s = 1.0f;
        if (!in_half_space(hp(1), hp(2), hp(3))) {
            for (int m = 1; m <= 3; ++m) hp(m) = -hp(m);
            s = -1.0f;
        }
        // The comparison follows the folding, so an equivalent that is the negative of an earlier
        // one also counts as a duplicate. NSYMEX keeps the first operator, whose translation later
        // sets the phase.
        bool seen = false;
        for (int32_t n = 1; n <= NEXP && J > 1; ++n) {
            if (IHKLX(1, n) == hp(1) && IHKLX(2, n) == hp(2) && IHKLX(3, n) == hp(3)) {
                seen = true;
                break;
            }
        }
        if (seen) continue;
        ++NEXP;
        for (int m = 1; m <= 3; ++m) IHKLX(m, NEXP) = hp(m);
        PHX(NEXP) = s;
        NSYMEX(NEXP) = J;
    }
}

int32_t shift_twelfths(int32_t h, int32_t k, int32_t l, int32_t t1, int32_t t2, int32_t t3) {
    // The remainder takes the sign of the dividend, so it lies in -11..11 before the correction.
    // With h = 1 and t1 = 3 it is -3 and becomes 9; a shift of 0 becomes 12, keeping the result a
    // valid index of TAB.
    int32_t nu = -(h * t1 + k * t2 + l * t3) % 12;
    if (nu <= 0) nu += 12;
    return nu;
}

void equivalent_value(float EC, float ES, float XS, float XC, float s, float& A, float& B) {
    A = EC * XC - ES * XS;
    // The rotation comes first and s then flips only the imaginary part; turning after conjugating
    // would reverse the sense of the shift.
    B = s * (ES * XC + EC * XS);
}

namespace {

// The first pass of a map: the counters, the sines of multiples of 30 degrees and the operators'
// translations in twelfths.
void start_coefficient_map(const CrysaRecord& crystal, int32_t& NEX, RdhklState& st) {
    NEX = 0;
    st.NPASS = 0;
    FFTDA.SCALEW = 0.0f;
    for (int i = 1; i <= 5; ++i) st.NRCO(i) = 0;
    // Fifteen entries rather than twelve, because the cosine is read three places on: cos(30 NU) =
    // sin(30 (NU + 3)), with NU up to 12.
    for (int i = 1; i <= 15; ++i) st.TAB(i) = static_cast<float>(std::sin(30.0 * i * std::atan(1.0) / 45.0));
    for (int32_t j = 1; j <= 24; ++j)
        for (int i = 1; i <= 3; ++i) st.ITSYMM(i, j) = j <= crystal.NSYMM ? NINT(12.0f * crystal.TSYMM(i, j)) : 0;
}

// The h-planes HL .. HM of one pass. Where the equivalents only permute and negate the indices
// (triclinic to tetragonal, cubic) and the slab lies on one side of h = 0 (IDISC >= 0), a triple
// whose |indices| all lie below IHMIN or all above IHMAX has no equivalent in the slab.
struct CoefficientSlab {
    int32_t HS = 0, HL = 0, HM = 0;
    int32_t IDISC = 0, IHMAX = 0, IHMIN = 0;
};

CoefficientSlab slab_of_pass(int32_t HS, int32_t NX) {
    CoefficientSlab c;
    c.HS = HS;
    c.HL = HS;
    c.HM = HS + NX - 1;
    // Only the sign matters: a negative product means the slab straddles h = 0. For planes -2..2
    // it is -4, and IHMIN = 2 is then no lower bound on |h|, since h = 0 lies inside.
    c.IDISC = c.HM * c.HL;
    c.IHMAX = std::max(std::abs(c.HM), std::abs(c.HL));
    c.IHMIN = std::min(std::abs(c.HM), std::abs(c.HL));
    return c;
}

// Reads every coefficient of BINFFT, expands it over the operators and stores the equivalents
// within the slab and the index limits, turned by their translation phase, in X; a (0, k, 0)
// equivalent also gives its conjugate at -k.
void place_slab_coefficients(const MapTerms& terms, int32_t& NEX, FSpan<float> X, int32_t NY, int32_t NZ,
                             const CoefficientSlab& slab, int32_t unit, FArray<float, 5>& item, RdhklState& st) {
    const int32_t HS = slab.HS, HL = slab.HL, HM = slab.HM;
    const CrysaRecord& crystal = terms.crystal;
    const int32_t IMAP = terms.IMAP;
    const bool quick = (crystal.ISYST >= 1 && crystal.ISYST <= 4) || crystal.ISYST == 8;
    // First of the two words of a complex element, all slots counted from 1, k running fastest,
    // then l, then h. With NY = 8 and NZ = 5, slots (3, 2, 1) give 2 * (2 + 8) + 1 = 21.
    const auto word = [&](int32_t k, int32_t l, int32_t h) {
        return 2 * ((k - 1) + NY * ((l - 1) + NZ * (h - 1))) + 1;
    };
    FArray<int32_t, 3> IHKLI;
    FArray<int32_t, 3, 24> IHKLX;
    FArray<float, 24> PHX;
    FArray<int32_t, 24> NSYMEX;
    for (;;) {
        BINIFF(0, unit, "BINFFT", item, 5, BUFBUF.BUFFFT, st.NEND);
        if (st.NEND == -1) break;
        const float EI = item(4), PHI = item(5);
        // Every pass reads the same items again, so read and rejected ones are counted in the
        // first pass only.
        if (st.NPASS == 1) ++st.NRCO(1);
        if (EI < 0.0f) {
            if (st.NPASS == 1) ++st.NRCO(2);
            continue;
        }
        for (int m = 1; m <= 3; ++m) IHKLI(m) = NINT(item(m));
        if (quick && slab.IDISC >= 0) {
            const int32_t a = std::abs(IHKLI(1)), b = std::abs(IHKLI(2)), c = std::abs(IHKLI(3));
            const int32_t INMAX = std::max({a, b, c}), INMIN = std::min({a, b, c});
            if (INMAX < slab.IHMIN || INMIN > slab.IHMAX) continue;
        }
        int32_t NEXP = 0;
        FEXPAN(crystal, IHKLI, IHKLX, PHX, NSYMEX, NEXP);
        const float phi = PHI * static_cast<float>(std::atan(1.0) / 45.0);
        const float EC = EI * std::cos(phi), ES = EI * std::sin(phi);
        for (int32_t n = 1; n <= NEXP; ++n) {
            const int32_t h = IHKLX(1, n), k = IHKLX(2, n), l = IHKLX(3, n);
            // This test precedes the limit tests, so a refused equivalent is counted only in a
            // pass whose slab contains its h.
            if (h < HL || h > HM) continue;
            // The index must also stay below half the grid: with NPP(1) = 16, |h| = 8 is refused
            // even if MH(1) allows it.
            if (std::abs(h) > FFTDA.MH(1) || std::abs(h) >= FFTDA.NPP(1) / 2) {
                ++st.NRCO(3);
                continue;
            }
            if (std::abs(k) > FFTDA.MH(2) || std::abs(k) >= FFTDA.NPP(2) / 2) {
                ++st.NRCO(4);
                continue;
            }
            if (std::abs(l) > FFTDA.MH(3) || std::abs(l) >= FFTDA.NPP(3) / 2) {
                ++st.NRCO(5);
                continue;
            }
            // A full turn: TAB(12) is about 0 and TAB(15) is 1, so other map types leave the phase
            // unturned and only the conjugation by PHX applies.
            int32_t NU = 12;
            if (IMAP == kMapFourier || IMAP == kMapDifference) {
                const int32_t j = NSYMEX(n);
                // The shift takes the triple as read from the file, not the folded equivalent; the
                // folding is accounted for by PHX.
                NU = shift_twelfths(IHKLI(1), IHKLI(2), IHKLI(3), st.ITSYMM(1, j), st.ITSYMM(2, j), st.ITSYMM(3, j));
            }
            float A = 0.0f, B = 0.0f;
            equivalent_value(EC, ES, st.TAB(NU), st.TAB(NU + 3), PHX(n), A, B);
            ++NEX;
            FFTDA.SCALEW += std::sqrt(A * A + B * B);
            // Negative k wraps to the top of the column: with NY = 16, k = -3 goes to slot 14.
            const int32_t kslot = k >= 0 ? k + 1 : k + NY + 1;
            const int32_t w = word(kslot, l + 1, h - HS + 1);
            X(w) = A;
            X(w + 1) = B;
            // On this line the half space keeps only k >= 0, so no operator can deliver the
            // partner at -k. It is written here and adds to neither NEX nor SCALEW.
            if (h == 0 && l == 0 && k != 0) {
                const int32_t wc = word(NY - k + 1, 1, h - HS + 1);
                X(wc) = A;
                X(wc + 1) = -B;
            }
        }
    }
}

// After the last pass: the coefficient file goes, and the counts of coefficients read, rejected,
// placed and refused by each index limit go to the listing.
void list_coefficient_counts(int32_t NEX, int32_t unit, const RdhklState& st) {
    // Every pass needs the file, so this may run only once no further pass of the map will follow.
    FILCLO(unit, Disposition::Delete);
    aux(" Intermediate transforms required " + edit_I(st.NPASS, 3) + " passes");
    aux(" Number of reflections from input file   =" + edit_I(st.NRCO(1), 7));
    if (st.NRCO(2) > 0) {
        aux(" of which" + edit_I(st.NRCO(2), 7) + " were rejected");
        aux(" ");
    }
    aux(" Number of reflections in one hemisphere =" + edit_I(NEX, 7));
    if (NEX == 0) KERROR("No reflections found", 0, "RDHKL");
    if (st.NRCO(3) > 0 || st.NRCO(4) > 0 || st.NRCO(5) > 0) {
        aux(" not included in calculations, because: ");
        aux(" ");
    }
    const char* axes[3] = {" having H greater than ", " having K greater than ", " having L greater than "};
    for (int i = 1; i <= 3; ++i) {
        if (st.NRCO(i + 2) > 0) {
            aux(edit_X(8) + axes[i - 1] + edit_I(FFTDA.MH(i), 3) + "  were " + edit_I(st.NRCO(i + 2), 6));
            aux(" ");
        }
    }
}

}  // namespace

// The caller starts a map with a negative NEX and hands the running count back unchanged on later
// passes. Slabs must come in ascending h, since the end of the map is recognised from HS alone.
void RDHKL(const MapTerms& terms, int32_t& NEX, FSpan<float> X, int32_t NY, int32_t NZ, int32_t NX, int32_t HS) {
    RdhklState& st = rdhkl_state;
    WR24();
    if (NEX < 0) start_coefficient_map(terms.crystal, NEX, st);
    const int32_t unit = SYSTA.IFILE(unit::kBinfft);
    BUFBUF.NITFFT = 5;
    FArray<float, 5> item;
    BINIFF(1, unit, "BINFFT", item, 5, BUFBUF.BUFFFT, st.NEND);
    ++st.NPASS;
    const CoefficientSlab slab = slab_of_pass(HS, NX);
    // Placing writes only the words that receive a coefficient, so the rest of the slab must be
    // zero beforehand.
    for (int32_t w = 1; w <= 2 * NY * NZ * NX; ++w) X(w) = 0.0f;
    place_slab_coefficients(terms, NEX, X, NY, NZ, slab, unit, item, st);
    // HS + NX is the first plane after this slab. With MH(1) = 10 and NX = 4, HS = 4 gives 8 and
    // another pass follows; HS = 8 gives 12 and the map is complete.
    if (HS + NX <= FFTDA.MH(1)) return;

    list_coefficient_counts(NEX, unit, st);
    // A map of zero amplitudes has no packing scale.
    if (!(FFTDA.SCALEW > 0.0f)) KERROR("All coefficients are zero: no map", 0, "RDHKL");
}

}  // namespace tormex
