/*
 * Turns one placed model from fractional into centred Cartesian coordinates for scoring. ATOMIN
 * fills the atom list, three checks may refuse the set, and only then is the list shifted,
 * converted in place and copied to the caller's arrays. A refusal shows as a returned 0, while the
 * atom list keeps what was read.
 */
#include "translation/verification_model.hpp"

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/vector_arithmetic.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"
#include "translation/verification_records.hpp"

namespace tormex {

namespace {

void bypassed() { listing(" DUNSEL is bypassed"); }

}  // namespace

int32_t MODSIN(const CrysaRecord& crystal, ModelInputState& st, FragmentAtoms& A, int32_t IATOMS, FSpan2<float> CARXIN,
               FSpan<float> XYZTIN, FSpan<int32_t> IZATOM) {
    int32_t ISUMZ = 0;
    if (st.NATINP == 0) {
        WR24();
        aux(" Input parameter sets from file ATOMS");
        aux("");
    }
    // Counted before the checks, so a refused set counts too and the heading above appears only
    // once per state.
    st.NATINP = st.NATINP + 1;

    ATOMIN(IATOMS, A.ATXYZ, A.ATNAME, A.IZAT, kMaxAtoms, A.NAT, A.KEYT);
    const int32_t n = A.NAT;
    if (n <= 1) {
        listing("");
        listing(" The input ATOMS file contains only one atom:");
        bypassed();
        return ISUMZ;
    }
    // The caller's CARXIN has MAXAA columns, so a longer set must be stopped before the copy
    // below.
    if (n > MAXAA) {
        listing("");
        listing("");
        listing(" Hold it .......");
        listing(" The input ATOMS file contains too many atoms:");
        listing(" ( max: " + edit_I(MAXAA, 4) + ") : ");
        bypassed();
        return ISUMZ;
    }
    // An atom without an element would weigh nothing in the model's vectors and its sum of
    // atomic numbers, on which the ranking of the models rests.
    for (int32_t I = 1; I <= n; ++I) {
        // With every number positive, an accepted set's sum cannot be 0, which stays free to
        // signal refusal.
        if (A.IZAT(I) > 0) continue;
        listing("");
        listing(" The input ATOMS file holds an atom of no element: " + edit_A(A.ATNAME(I).view(), 6));
        bypassed();
        return ISUMZ;
    }

    FArray<float, 3> centroid;
    FSpan<float> XYZT = centroid.flat();
    KERNZA(0.0f, XYZT, 3);
    for (int32_t I = 1; I <= n; ++I) VPLUSV(XYZT, A.ATXYZ.col(I), XYZT, 3);
    // The mean is negated so that adding it centres the atoms: x of 0.2 and 0.4 gives -0.3,
    // leaving -0.1 and 0.1.
    for (int32_t j = 1; j <= 3; ++j) XYZT(j) = -(XYZT(j) / static_cast<float>(n));
    for (int32_t I = 1; I <= n; ++I) {
        FSpan<float> x = A.ATXYZ.col(I).sub(1, 3);
        // The shift comes before the conversion because the centroid is still fractional.
        VPLUSV(x, XYZT, x, 3);
        MAT6XV(crystal.FRAC2C, x, x);
    }
    for (int32_t N = 1; N <= n; ++N) {
        KERNAB(A.ATXYZ.col(N).sub(1, 3), CARXIN.col(N), 3);
        IZATOM(N) = A.IZAT(N);
        ISUMZ = ISUMZ + A.IZAT(N);
    }
    KERNAB(XYZT, XYZTIN, 3);
    return ISUMZ;
}

}  // namespace tormex
