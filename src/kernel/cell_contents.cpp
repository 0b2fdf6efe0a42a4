/*
 * Converts cell constants into volume, reciprocal cell and metric tensor, and sets the cell
 * contents beside the count of an atom list. The two conversions work on their arguments alone.
 * The two contents routines read the crystal-data record and print on lis2: CELZAT sorts and
 * merges the atom types into positions, and CELZIN files each atom's count under the position with
 * the same atomic number, so CELZAT has to run first.
 */
#include "kernel/cell_contents.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/site_multiplicity.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr int32_t kPositions = 10;

// Degrees per radian, as 45 / arctan(1) in single precision.
float degrees_per_radian() { return 45.0f / std::atan(1.0f); }

std::string counts_line(const char* head, FSpan<const int32_t> v, int32_t n) {
    std::string line = head;
    for (int32_t i = 1; i <= n; ++i) line += edit_I(v(i), 5);
    return line;
}

}  // namespace

void RCELLR(FSpan<const float> CELL, float& V, FSpan<float> RCELL) {
    // RCELL may be CELL itself: the cell is taken first.
    FArray<float, 6> c;
    for (int i = 1; i <= 6; ++i) c(i) = CELL(i);
    const float r = degrees_per_radian();
    const float ca = std::cos(c(4) / r);
    const float cb = std::cos(c(5) / r);
    const float cc = std::cos(c(6) / r);
    const float sa = std::sqrt(std::max(0.0f, 1.0f - ca * ca));
    const float sb = std::sqrt(std::max(0.0f, 1.0f - cb * cb));
    const float sc = std::sqrt(std::max(0.0f, 1.0f - cc * cc));
    // q is the squared volume of a cell with these angles and unit edges; for 90, 90 and 120
    // degrees it is 1 - 0.25 = 0.75, so V becomes 0.866 a b c.
    const float q = 1.0f - ca * ca - cb * cb - cc * cc + 2.0f * ca * cb * cc;
    // The comparisons are negated so that a value that is not a number also ends here; the sines
    // are tested because they are divisors below.
    if (!(q > 0.0f) || !(c(1) > 0.0f) || !(c(2) > 0.0f) || !(c(3) > 0.0f) || sa == 0.0f || sb == 0.0f ||
        sc == 0.0f) {
        // no volume: nothing to divide by
        V = 0.0f;
        for (int i = 1; i <= 6; ++i) RCELL(i) = 0.0f;
        return;
    }
    const Vec3f cosines = {(cb * cc - ca) / (sb * sc), (ca * cc - cb) / (sa * sc), (ca * cb - cc) / (sa * sb)};
    V = c(1) * c(2) * c(3) * std::sqrt(q);
    RCELL(1) = c(2) * c(3) * sa / V;
    RCELL(2) = c(1) * c(3) * sb / V;
    RCELL(3) = c(1) * c(2) * sc / V;
    for (int i = 1; i <= 3; ++i) {
        // the arcsine covers 0..90 degrees; an obtuse angle is folded over
        float angle = r * std::asin(std::sqrt(std::max(0.0f, 1.0f - cosines(i) * cosines(i))));
        if (cosines(i) < 0.0f) angle = 180.0f - angle;
        RCELL(3 + i) = angle;
    }
}

void CELLRR(FSpan<const float> CELL, FSpan2<float> RR) {
    const float r = degrees_per_radian();
    const float a = CELL(1), b = CELL(2), c = CELL(3);
    const float ca = std::cos(CELL(4) / r);
    const float cb = std::cos(CELL(5) / r);
    const float cc = std::cos(CELL(6) / r);
    RR(1, 1) = a * a;
    RR(2, 2) = b * b;
    RR(3, 3) = c * c;
    // Each off-diagonal term takes the angle between its two axes: with a = b = 10 and gamma = 120
    // degrees, RR(1,2) is 10 x 10 x -0.5 = -50.
    RR(1, 2) = RR(2, 1) = a * b * cc;
    RR(1, 3) = RR(3, 1) = a * c * cb;
    RR(2, 3) = RR(3, 2) = b * c * ca;
}

void CELZAT(FSpan<FStr<2>> ACELTY, FSpan<int32_t> NCELTY, FSpan<int32_t> NCELLZ) {
    const CrysaRecord& A = CRYSA;
    const int32_t ntype = std::clamp(A.NTYPE, 0, kPositions);
    FArray<int32_t, kPositions> z;
    for (int32_t t = 1; t <= ntype; ++t) {
        int32_t NLET = 0;
        ATOMIZ(CRYSB.CELATY(t), NLET, z(t));
    }
    for (int32_t n = 1; n <= kPositions; ++n) {
        ACELTY(n).blank();
        NCELTY(n) = 0;
        NCELLZ(n) = 0;
    }
    // Each position takes the largest atomic number below that of the position before.
    int32_t bound = 999;
    for (int32_t n = 1; n <= ntype; ++n) {
        for (int32_t t = 1; t <= ntype; ++t) {
            if (z(t) >= bound) continue;
            // The equality test must come before the larger-than test, or a type just taken would
            // be added to itself. Types C 20, O 4, C 8 give position 1 Z 8 with 4 atoms and
            // position 2 Z 6 with 20 + 8 = 28, while position 3 stays blank and zero.
            if (z(t) == NCELLZ(n)) NCELTY(n) += NINT(A.CELALL(t));
            if (z(t) > NCELLZ(n)) {
                NCELLZ(n) = z(t);
                NCELTY(n) = NINT(A.CELALL(t));
                ACELTY(n) = CRYSB.CELATY(t);
            }
        }
        bound = NCELLZ(n);
    }
    std::string symbols = " Cell contents.  Atoms:  ";
    for (int32_t n = 1; n <= ntype; ++n) symbols += edit_X(3) + edit_A(ACELTY(n).view(), 2);
    put_line(unit::kLis2, symbols);
    put_line(unit::kLis2, counts_line("                 Z =  : ", NCELLZ, ntype));
    put_line(unit::kLis2, counts_line(" Total number of atoms: ", NCELTY, ntype));
}

void CELZIN(ConstAtomSites ATXYZ, FSpan<const int32_t> IZAT, int32_t NAT, FSpan<const int32_t> NCELLZ,
            FSpan<int32_t> NCELIN) {
    const CrysaRecord& A = CRYSA;
    const int32_t ntype = std::clamp(A.NTYPE, 0, kPositions);
    KERNZI(0, NCELIN, kPositions);
    for (int32_t i = 1; i <= NAT; ++i) {
        // ATOMOC with key 0 counts and leaves the atom as it is; it is handed a copy all the same,
        // since the list is the caller's input
        FArray<float, kAtomParams, 1> row;
        const AtomSites atom = row;
        KERNAB(ATXYZ.params(i), atom.params(1), kAtomParams);
        FArray<int32_t, 1> m = {1};
        ATOMOC(0, atom, m, 1);
        // Rounding is done per atom, before the sum: IMULT 8, m 2 and occupancy 0.5 add 2, while
        // IMULT 4, m 1 and occupancy 0.3 add 1 for 1.2. The lower limit of 1 on m keeps the
        // division from meeting a zero.
        const int32_t count = NINT(static_cast<float>(A.IMULT / std::max(m(1), 1)) * atom.occupancy(1));
        int32_t n = 1;
        while (n <= ntype && NCELLZ(n) != IZAT(i)) ++n;
        if (n <= ntype) {
            NCELIN(n) += count;
        } else if (IZAT(i) > 1) {
            KERROR(" Input atom type not defined by crysda", 585, "CELZIN");
        }
    }
    put_line(unit::kLis2, counts_line(" Number of atoms input: ", NCELIN, ntype));
}

}  // namespace tormex
