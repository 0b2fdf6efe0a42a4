#include "kernel/structure_factor_tables.hpp"

#include <cmath>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/angles.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

[[noreturn]] void type_record_missing(const char* keyword, int32_t type) {
    SYSTB.CHOUT = std::string(" crysda file: ") + keyword + " for atom TYPE no. " + edit_I(type, 2) +
                  " not found";
    KERROR(SYSTB.CHOUT.view(), 0, "FCALCI");
}

// The atomic number and the 13 scattering values of each type, from the crysda records: per
// type the next ELEM record and the SFAC pair after it. A search that wraps to the start of the
// file finds another type's record when this type's is missing, so each record must carry the
// type's own element symbol.
void read_type_records() {
    const int32_t unit = SYSTA.IFILE(unit::kCrystalData);
    for (int32_t i = 1; i <= CRYSA.NTYPE && i <= 10; ++i) {
        int32_t kend = 0;
        RDCRYB(unit, "ELEM", kend);
        if (kend != 1 || !(FStr<2>(SYSTB.CHIN.sub(11, 12)) == CRYSB.CELATY(i))) {
            type_record_missing("ELEM", i);
        }
        int iz = 0;
        if (!read_I(columns(SYSTB.CHIN.view(), 13, 20), iz)) {
            SYSTB.CHOUT = " crysda file: ELEM for atom TYPE no. " + edit_I(i, 2) + " unreadable";
            KERROR(SYSTB.CHOUT.view(), -6, "FCALCI");
        }
        CRYSA.IZTYPE(i) = iz;
        RDCRYX(unit, "SFAC", FCALX.SFAC.col(i), 13);
        if (!(FStr<2>(SYSTB.CHIN.sub(7, 8)) == CRYSB.CELATY(i))) type_record_missing("SFAC", i);
    }
}

}  // namespace

void FCALCI(AtomSites ATXYZ, FSpan<const int32_t> IZAT, FSpan<int32_t> ITAT, int32_t NAT7) {
    const int32_t nat = XDATX.NAT;
    if (nat > NAT7 || nat > kMaxAtoms) {
        KERROR(" FCALCI: more atoms than the atom arrays hold", -4, "FCALCI");
    }
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    KERNZI(0, CRYSA.IZTYPE, 10);
    read_type_records();
    set_translation_flags();
    // The occupancy division leaves the site divisors themselves untouched.
    HArray<int32_t, 1> mself(kMaxAtoms);
    if (!expand) ATOMOC(1, ATXYZ, mself, nat);
    count_model_types(ATXYZ, IZAT, ITAT, nat, expand ? CRYSA.ALATT : CRYSA.AMULT);
    // The average B is taken before the anisotropic terms are scaled: an anisotropic atom
    // enters with its B(eq), never with a*^2 B11.
    XDATX.BPAV = 0.0f;
    if (XDATX.KEYT > 1) {
        HArray<float, 1> b(kMaxAtoms);  // B of each model atom for the average
        const FSpan<float> B = b;
        for (int32_t i = 1; i <= nat; ++i) {
            B(i) = ATXYZ.anisotropic(i) ? equivalent_b(ATXYZ, i) : ATXYZ.b(i);
        }
        set_model_average_b(B, IZAT, nat);
    }
    if (XDATX.KEYT == 3) ATBETA(ATXYZ, nat);
    SineTable::fill(FCALX.SICO);
    const int32_t ismax = grid_points_for(XDATX.STLMAX);
    fill_grid_tables(ismax);
    set_scattering_fractions(expand);
}

void SICOT(FSpan<float> SICO, int32_t M) {
    const int32_t m1 = M / 5;
    const int32_t m2 = 2 * m1;
    const int32_t m4 = 4 * m1;
    if (m1 < 1) return;
    const float f = kTwoPi / static_cast<float>(m4);
    for (int32_t i = 1; i <= m1; ++i) {
        const float s = std::sin(f * static_cast<float>(i));
        SICO(i) = s;
        SICO(m2 - i) = s;
        SICO(m2 + i) = -s;
        SICO(m4 - i) = -s;
        SICO(m4 + i) = s;
    }
    SICO(m2) = 0.0f;
    SICO(m4) = 0.0f;
}

int32_t nearest_grid_point(float stl) { return NINT(400.0f * stl + 1.0f); }

bool inside_tables(float STL, int32_t ismax) {
    if (!(STL >= 0.0f)) return false;
    const float s = 400.0f * STL + 1.0f;
    if (!(s < static_cast<float>(kTableSteps))) return false;
    const int32_t limit = ismax < kTableSteps ? ismax : kTableSteps;
    return INT(s) + 1 <= limit && NINT(s) <= limit;
}

float interpolated_form_factor(int32_t J, float stl) {
    const float s = 400.0f * stl + 1.0f;
    const int32_t is = INT(s);
    const float del = s - static_cast<float>(is);
    return FCALX.FF(is, J) + (FCALX.FF(is + 1, J) - FCALX.FF(is, J)) * del;
}

bool beyond_form_factor_tables(float STLMAX) { return INT(400.0f * STLMAX + 0.04f) + 2 > kTableSteps; }

// 400 STLMAX + 0.04 must stay below kTableSteps - 1.
float form_factor_table_limit() { return (static_cast<float>(kTableSteps - 1) - 0.04f) / 400.0f; }

int32_t grid_points_for(float STLMAX) {
    int32_t ismax = INT(400.0f * STLMAX + 0.04f) + 2;
    // A negative limit means no data beyond the origin: the first two points still stand.
    if (ismax < 2) ismax = 2;
    if (beyond_form_factor_tables(STLMAX)) {
        SYSTB.CHOUT = " Found max. sin(th/lam) = STLMAX =" + edit_F(STLMAX, 7, 3) +
                      " Max = 1.249 . ??DATA ERROR?? ";
        KERROR(SYSTB.CHOUT.view(), 0, "FCALCI");
    }
    return ismax;
}

void set_translation_flags() {
    for (int j = 1; j <= CRYSA.NSYMM && j <= 24; ++j) {
        FCALCA.ITRS(j) = std::fabs(CRYSA.TSYMM(3, j)) > 0.001f || std::fabs(CRYSA.TSYMM(2, j)) > 0.001f ||
                                 std::fabs(CRYSA.TSYMM(1, j)) > 0.001f
                             ? 1
                             : 0;
    }
}

void count_model_types(ConstAtomSites ATXYZ, FSpan<const int32_t> IZAT, FSpan<int32_t> ITAT, int32_t NAT,
                       float factor) {
    for (int j = 1; j <= 10; ++j) FCALCA.CELPAR(j) = 0.0f;
    int32_t untyped = 0;
    int32_t first_z = 0;
    for (int32_t i = 1; i <= NAT; ++i) {
        // An atom of no type must never index a stale or zero type in the sums.
        ITAT(i) = 0;
        for (int j = 1; j <= CRYSA.NTYPE && j <= 10; ++j) {
            if (IZAT(i) == CRYSA.IZTYPE(j)) {
                ITAT(i) = j;
                FCALCA.CELPAR(j) = FCALCA.CELPAR(j) + factor * ATXYZ.occupancy(i);
            }
        }
        // An atom of no occupancy scatters nothing, so leaving it out changes no structure factor:
        // no warning for it (the reflection set-up's place-holder atom is one).
        if (ITAT(i) == 0 && ATXYZ.occupancy(i) != 0.0f) {
            if (untyped == 0) first_z = IZAT(i);
            ++untyped;
        }
    }
    if (untyped > 0) {
        // Listing lines are 72 columns wide.
        put_line(unit::kListingSpool, " FCALCI warning:" + edit_I(untyped, 5) +
                                    " atom(s) of elements not in the cell contents");
        put_line(unit::kListingSpool, "                 (first Z =" + edit_I(first_z, 4) +
                                    ") are left out of the structure factors");
    }
}

void set_model_average_b(FSpan<const float> B, FSpan<const int32_t> IZAT, int32_t NAT) {
    float sum = 0.0f;
    float weight = 0.0f;
    for (int32_t i = 1; i <= NAT; ++i) {
        const int32_t z2 = IZAT(i) * IZAT(i);
        sum += B(i) * static_cast<float>(z2);
        weight += static_cast<float>(z2);
    }
    if (!(weight > 0.0f)) {
        KERROR(" FCALCI: no model atom has an atomic number; no average B", 0, "FCALCI");
    }
    XDATX.BPAV = sum / weight;
    put_line(unit::kLis2, " ");
    put_line(unit::kLis2, " FCALCI: Averaged value of Bp for known atoms: Bp = " + edit_F(XDATX.BPAV, 8, 3));
    put_line(unit::kLis2, " ");
    XDATX.BP = XDATX.BPAV;
}

void fill_grid_tables(int32_t ismax) {
    for (int32_t is = 1; is <= ismax; ++is) {
        FCALCA.STL = static_cast<float>(is - 1) * 0.0025f;
        FCALCA.STL2 = FCALCA.STL * FCALCA.STL;
        const float s2 = FCALCA.STL2;
        FCALX.EXPBP(is) = std::exp(-s2 * XDATX.BP);
        FCALX.EXPBR(is) = std::exp(-s2 * XDATX.BR);
        FCALX.SUMF2(is) = 0.0f;
        FCALX.SUMF2P(is) = 0.0f;
        for (int i = 1; i <= CRYSA.NTYPE && i <= 10; ++i) {
            const float e3 = std::fmin(s2 * FCALX.SFAC(6, i), 99.99f);
            const float e4 = std::fmin(s2 * FCALX.SFAC(8, i), 99.99f);
            const float ff = FCALX.SFAC(1, i) * std::exp(-FCALX.SFAC(2, i) * s2) +
                             FCALX.SFAC(3, i) * std::exp(-FCALX.SFAC(4, i) * s2) +
                             FCALX.SFAC(5, i) * std::exp(-e3) + FCALX.SFAC(7, i) * std::exp(-e4) +
                             FCALX.SFAC(9, i) + FCALX.SFAC(10, i);
            FCALX.FF(is, i) = ff;
            FCALX.SUMF2(is) = FCALX.SUMF2(is) + CRYSA.CELALL(i) * ff * ff;
            FCALX.SUMF2P(is) = FCALX.SUMF2P(is) + FCALCA.CELPAR(i) * ff * ff;
        }
    }
}

void set_scattering_fractions(bool expand) {
    if (!(FCALX.SUMF2(2) > 0.0f)) {
        KERROR(" FCALCI: cell contents scatter nothing (no types or counts)", 0, "FCALCI");
    }
    XDATX.PSQ = FCALX.SUMF2P(2) / FCALX.SUMF2(2);
    if (CRYSA.ASYMC > 0.0f) {
        XDATX.P1SQ = XDATX.PSQ / CRYSA.ASYMC;
    } else {
        XDATX.P1SQ = XDATX.PSQ;
    }
    if (expand) {
        XDATX.P1SQ = XDATX.PSQ;
        XDATX.PSQ = std::fmin(CRYSA.ASYMC * XDATX.P1SQ, 0.999f);
    }
}

}  // namespace tormex
