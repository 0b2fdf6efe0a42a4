/*
 * Estimates how high an atom of each type should stand in a Fourier map, by summing form factors
 * damped by five trial B values. WRPEAK is first called once per reflection to fill shell counts,
 * then once with the number of reflections; that call picks a resolution limit from the counts,
 * sums the stored and the absent reflections up to it, and scales and prints the result. The steps
 * share wrpeak_state and use FCALCA as the current reflection, so the final call overwrites what
 * FCALCA held.
 */
#include "reflections/peak_heights.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The absence classes in the order the table prints them: flags of non-zero h, k, l as digits.
constexpr FArray<int32_t, 7> kAbsenceClasses = {1, 10, 11, 100, 101, 110, 111};

// I = 3 is the overall B itself and each step changes it by a tenth: a BOV of 4.0 gives 3.2, 3.6,
// 4.0, 4.4 and 4.8.
float trial_b(int32_t I) { return XDATX.BOV + static_cast<float>(I - 3) * XDATX.BOV * 0.1f; }

// Capped at 10 because FHSUM and FHSYS have ten type columns; further types get no peak height.
int32_t type_count() { return CRYSA.NTYPE < 10 ? CRYSA.NTYPE : 10; }

// Accumulating call: the reflection in FCALCA counted as observed or not in its shell.
void count_in_shell(WrpeakState& st) {
    if (st.NCALL == 0) {
        st.NWRP.fill(0);
        WR24();
        st.NCALL = 1;
    }
    // Shell i is centred on (i - 1) / 100: an STL of 0.347 gives 36.2, hence shell 36 around 0.35.
    // Larger values gather in shell 100, which keeps the index inside NWRP.
    int32_t i = INT(100.0f * FCALCA.STL + 1.5f);
    if (i > 100) i = 100;
    if (i < 1) i = 1;
    if (FCALCA.FOBS > 2.0f * FCALCA.SIG) {
        st.NWRP(i, 1) += 1;
    } else {
        st.NWRP(i, 2) += 1;
    }
}

// Resolution limit: with enough reflections, the first shell from half the data's resolution on
// that holds at least 10 reflections and more unobserved than observed ones.
void choose_resolution_limit(WrpeakState& st, int32_t KEY) {
    st.STLPH = XDATX.STLMAX;
    if (KEY < 500) return;
    // An STLMAX of 0.6 gives 61 / 2 = 30, so the search starts at the shell around 0.29. If no
    // shell qualifies, the limit stays at STLMAX.
    int32_t i1 = INT(100.0f * XDATX.STLMAX + 1.5f) / 2;
    if (i1 < 1) i1 = 1;
    for (int32_t i = i1; i <= 100; ++i) {
        const int32_t n = st.NWRP(i, 1) + st.NWRP(i, 2);
        if (n >= 10 && st.NWRP(i, 1) < st.NWRP(i, 2)) {
            // The centre of the shell found, the inverse of the rounding in count_in_shell.
            st.STLPH = static_cast<float>(i - 1) / 100.0f;
            return;
        }
    }
}

// The scattering of the merged reflections within the limit, per trial B and atom type.
void sum_merged_reflections(WrpeakState& st) {
    st.FHSUM.fill(0.0f);
    RECYXX.PHFAC.fill(0.0f);
    st.INREPS = 0;
    for (int32_t I = 1; I <= 5; ++I) RECYXX.BFAC(I) = trial_b(I);
    const int32_t ntype = type_count();
    for (const StoredReflection& r : stored_reflections()) {
        r.load(FCALCA);
        // Form factors are tabulated in steps of 0.0025 with s = 0 at index 1, so an STL of 0.25
        // reads entry 101.
        FCALCA.ISS = INT(400.0f * FCALCA.STL + 1.5f);
        if (FCALCA.STL > st.STLPH) continue;
        HKLEX1(FCALCA.HKLX.col(1), FCALCA.HKLX);
        int32_t IEPS = 0;
        int32_t IEPS2 = 0;
        HKLEX2(FCALCA.HKLX, FCALCA.IDHKL, IEPS, IEPS2);
        FCALCA.EPSIL = static_cast<float>(IEPS);
        for (int32_t I = 1; I <= 5; ++I) {
            const float E = std::exp(-RECYXX.BFAC(I) * FCALCA.STL2);
            for (int32_t J = 1; J <= ntype; ++J) {
                // The later factor FMULTT counts every symmetry operation; dividing by epsilon
                // makes up for those that map the reflection onto itself and so give no new
                // equivalent.
                st.FHSUM(I, J) += FCALX.FF(FCALCA.ISS, J) * E / FCALCA.EPSIL;
            }
        }
        if (FCALCA.EPSIL > 1.01f) st.INREPS += 1;
    }
}

// The absent reflections of the rows and zones in which the crystal system can show them.
void sum_absent_reflections(WrpeakState& st) {
    st.FHSYS.fill(0.0f);
    st.ISYSAR.fill(0);
    const int32_t system = CRYSA.ISYST;
    if (system == 2) {
        // An IUNIQ outside 1..3 falls back to b. For b the scans are the row 0k0 and then the zone
        // h0l; SYSEX adds to the sums, which is why they are cleared once, before the first scan.
        const int32_t u = CRYSA.IUNIQ >= 1 && CRYSA.IUNIQ <= 3 ? CRYSA.IUNIQ : 2;
        for (int32_t c = 1; c <= 3; ++c) st.IKSYS(c) = c == u ? 1 : 0;
        SYSEX(st.IKSYS, st.FHSYS, st.ISYSAR, st.STLPH);
        for (int32_t c = 1; c <= 3; ++c) st.IKSYS(c) = c == u ? 0 : 1;
        SYSEX(st.IKSYS, st.FHSYS, st.ISYSAR, st.STLPH);
    } else if (system == 3) {
        for (int32_t zero = 1; zero <= 3; ++zero) {
            for (int32_t c = 1; c <= 3; ++c) st.IKSYS(c) = c == zero ? 0 : 1;
            SYSEX(st.IKSYS, st.FHSYS, st.ISYSAR, st.STLPH);
        }
    } else if (system >= 4) {
        for (int32_t c = 1; c <= 3; ++c) st.IKSYS(c) = 1;
        SYSEX(st.IKSYS, st.FHSYS, st.ISYSAR, st.STLPH);
    }
}

// Peak heights per atom type and trial B; the atomic number stands for the form factor at s = 0.
void set_peak_heights(WrpeakState& st) {
    st.FMULTT = 2.0f * static_cast<float>(CRYSA.NSYMM) * static_cast<float>(CRYSA.NLATT);
    for (int32_t I = 1; I <= 5; ++I) {
        for (int32_t J = 1; J <= type_count(); ++J) {
            // The indices change order here: the sums are held by trial B and then type, PHFAC by
            // type and then trial B.
            RECYXX.PHFAC(J, I) = (st.FMULTT * st.FHSUM(I, J) + 2.0f * st.FHSYS(I, J) +
                                  static_cast<float>(CRYSA.IZTYPE(J))) /
                                 CRYSA.VOLUM;
        }
    }
}

void print_peak_table(const WrpeakState& st) {
    WR24();
    aux(" ");
    aux(std::string(" WRPEAK: expected atomic peak heights") + " for five isotropic B values:");
    aux(" ");
    std::string line = "    for B =   ";
    for (int32_t I = 1; I <= 5; ++I) line += edit_F(RECYXX.BFAC(I), 7, 3);
    aux(line);
    aux(" Atom         " + std::string(35, '-'));
    for (int32_t J = 1; J <= type_count(); ++J) {
        line = " Type" + edit_I(J, 2) + "   " + CRYSB.CELATY(J).str() + " ";
        for (int32_t I = 1; I <= 5; ++I) line += edit_F(RECYXX.PHFAC(J, I), 7, 2);
        aux(line);
    }
    aux(" ");
    aux(" Type   h  k  l   nr of syst.ext. refl");
    aux(" --------------   for hemisphere H > 0");
    for (int32_t c = 1; c <= kAbsenceClasses.extent(1); ++c) {
        // The decimal digits are the three flags, so 101 prints as 1 0 1, the class with k = 0;
        // classes without absences are left out.
        const int32_t code = kAbsenceClasses(c);
        if (st.ISYSAR(code) <= 0) continue;
        aux(" Refl:" + edit_I(code / 100, 3) + edit_I((code / 10) % 10, 3) + edit_I(code % 10, 3) +
            edit_I(st.ISYSAR(code), 10));
    }
    aux(" ");
    aux(" Nr refl. with Epsilon>1.0 :" + edit_I(st.INREPS, 6));
}

}  // namespace

void SYSEX(FSpan<const int32_t> IKSYS, FSpan2<float> FHSYS, FSpan<int32_t> ISYSAR, float STLPH) {
    Vec3i IHMAXT;
    // A zero flag leaves one pass at index 0. A selected index stops one short of its rounded
    // maximum, so 12 scans up to 11, and a maximum of 0 gives an empty loop and no reflections.
    for (int32_t i = 1; i <= 3; ++i) IHMAXT(i) = IKSYS(i) != 0 ? NINT(XDATX.HKLMAX(i)) - 1 : 0;
    const float STLMT = std::fmin(STLPH, 0.9f * XDATX.STLMAX);
    const bool orthorhombic = CRYSA.ISYST == 3;
    const int32_t ntype = type_count();
    Vec3f hkl;
    for (int32_t h = 0; h <= IHMAXT(1); ++h) {
        // The three orthorhombic zones share their axial rows, and these two tests keep a row from
        // being counted twice: 0k0 and 00l are taken with the zone 0kl, h00 with h0l, and hk0 adds
        // just the reflections with both indices non-zero.
        if (orthorhombic && h == 0 && !(IKSYS(2) != 0 && IKSYS(3) != 0)) continue;
        for (int32_t k = -IHMAXT(2); k <= IHMAXT(2); ++k) {
            if (orthorhombic && k == 0 && IKSYS(3) == 0) continue;
            for (int32_t l = -IHMAXT(3); l <= IHMAXT(3); ++l) {
                hkl(1) = static_cast<float>(h);
                hkl(2) = static_cast<float>(k);
                hkl(3) = static_cast<float>(l);
                HKLSTL(hkl, FCALCA.STL, FCALCA.STL2);
                const float s = FCALCA.STL;
                if (s > STLMT) continue;
                FCALCA.ISS = INT(400.0f * s + 1.5f);
                int32_t kend = 0;
                HKLAXT(hkl, kend);
                // Reflections ruled out by the lattice centring leave here, before the screw and
                // glide test, so they reach neither the counts nor the sums.
                if (kend < 0) continue;
                HKLEXT(hkl, kend);
                if (kend == 0) continue;
                // Signs do not matter to the class: 0 4 -3 gives 11, and 2 0 5 gives 101.
                const int32_t code = (h != 0 ? 100 : 0) + (k != 0 ? 10 : 0) + (l != 0 ? 1 : 0);
                ISYSAR(code) += 1;
                for (int32_t I = 1; I <= 5; ++I) {
                    const float E = std::exp(-trial_b(I) * FCALCA.STL2);
                    // No division by epsilon as for the merged data, since the scan visits the
                    // equivalents themselves and not one representative of each set.
                    for (int32_t J = 1; J <= ntype; ++J) FHSYS(I, J) += FCALX.FF(FCALCA.ISS, J) * E;
                }
            }
        }
    }
}

void WRPEAK(int32_t KEY) {
    WrpeakState& st = wrpeak_state;
    if (st.NCALL == 2) return;
    if (KEY <= 0) {
        count_in_shell(st);
        return;
    }
    // The order matters: both sums need the limit STLPH, the peak heights need both sums, and the
    // table prints the BFAC values set while the merged reflections are summed. NCALL becomes 2
    // last and shuts off later calls of either kind.
    choose_resolution_limit(st, KEY);
    sum_merged_reflections(st);
    sum_absent_reflections(st);
    set_peak_heights(st);
    print_peak_table(st);
    st.NCALL = 2;
}

}  // namespace tormex
