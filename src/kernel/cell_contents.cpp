#include "kernel/cell_contents.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/conversions.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/element_symbols.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/site_multiplicity.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kLis2 = 8;
constexpr int32_t kPositions = 10;

// Degrees per radian, as 45 / arctan(1) in single precision.
float degrees_per_radian() { return 45.0f / std::atan(1.0f); }

int32_t nearest(float v) {
    int32_t n = 0;
    KERF2I(&v, &n, 1);
    return n;
}

std::string counts_line(const char* head, const int32_t* v, int32_t n) {
    std::string line = head;
    for (int32_t i = 0; i < n; ++i) line += edit_I(v[i], 5);
    return line;
}

}  // namespace

void RCELLR(const float* CELL, float& V, float* RCELL) {
    float c[6];
    std::copy(CELL, CELL + 6, c);
    const float r = degrees_per_radian();
    const float ca = std::cos(c[3] / r);
    const float cb = std::cos(c[4] / r);
    const float cc = std::cos(c[5] / r);
    const float sa = std::sqrt(std::max(0.0f, 1.0f - ca * ca));
    const float sb = std::sqrt(std::max(0.0f, 1.0f - cb * cb));
    const float sc = std::sqrt(std::max(0.0f, 1.0f - cc * cc));
    const float q = 1.0f - ca * ca - cb * cb - cc * cc + 2.0f * ca * cb * cc;
    if (!(q > 0.0f) || !(c[0] > 0.0f) || !(c[1] > 0.0f) || !(c[2] > 0.0f) || sa == 0.0f || sb == 0.0f ||
        sc == 0.0f) {
        // no volume: nothing to divide by
        V = 0.0f;
        std::fill(RCELL, RCELL + 6, 0.0f);
        return;
    }
    const float cas = (cb * cc - ca) / (sb * sc);
    const float cbs = (ca * cc - cb) / (sa * sc);
    const float ccs = (ca * cb - cc) / (sa * sb);
    V = c[0] * c[1] * c[2] * std::sqrt(q);
    RCELL[0] = c[1] * c[2] * sa / V;
    RCELL[1] = c[0] * c[2] * sb / V;
    RCELL[2] = c[0] * c[1] * sc / V;
    const float cosines[3] = {cas, cbs, ccs};
    for (int i = 0; i < 3; ++i) {
        // the arcsine covers 0..90 degrees; an obtuse angle is folded over
        float angle = r * std::asin(std::sqrt(std::max(0.0f, 1.0f - cosines[i] * cosines[i])));
        if (cosines[i] < 0.0f) angle = 180.0f - angle;
        RCELL[3 + i] = angle;
    }
}

void CELLRR(const float* CELL, float* RR) {
    const float r = degrees_per_radian();
    const float a = CELL[0], b = CELL[1], c = CELL[2];
    const float ca = std::cos(CELL[3] / r);
    const float cb = std::cos(CELL[4] / r);
    const float cc = std::cos(CELL[5] / r);
    auto m = [RR](int i, int j) -> float& { return RR[(i - 1) + 3 * (j - 1)]; };
    m(1, 1) = a * a;
    m(2, 2) = b * b;
    m(3, 3) = c * c;
    m(1, 2) = m(2, 1) = a * b * cc;
    m(1, 3) = m(3, 1) = a * c * cb;
    m(2, 3) = m(3, 2) = b * c * ca;
}

void CELZAT(FStr<2>* ACELTY, int32_t* NCELTY, int32_t* NCELLZ) {
    const CrysaRecord& A = CRYSA;
    const int32_t ntype = std::clamp(A.NTYPE, 0, kPositions);
    int32_t z[kPositions] = {};
    for (int32_t t = 0; t < ntype; ++t) {
        int32_t NLET = 0;
        ATOMIZ(CRYSB.CELATY(t + 1), NLET, z[t]);
    }
    for (int32_t n = 0; n < kPositions; ++n) {
        ACELTY[n].blank();
        NCELTY[n] = 0;
        NCELLZ[n] = 0;
    }
    // Each position takes the largest atomic number below that of the position before.
    int32_t bound = 999;
    for (int32_t n = 0; n < ntype; ++n) {
        for (int32_t t = 0; t < ntype; ++t) {
            if (z[t] >= bound) continue;
            if (z[t] == NCELLZ[n]) NCELTY[n] += nearest(A.CELALL(t + 1));
            if (z[t] > NCELLZ[n]) {
                NCELLZ[n] = z[t];
                NCELTY[n] = nearest(A.CELALL(t + 1));
                ACELTY[n] = CRYSB.CELATY(t + 1);
            }
        }
        bound = NCELLZ[n];
    }
    std::string symbols = " Cell contents.  Atoms:  ";
    for (int32_t n = 0; n < ntype; ++n) symbols += edit_X(3) + edit_A(ACELTY[n].view(), 2);
    put_line(kLis2, symbols);
    put_line(kLis2, counts_line("                 Z =  : ", NCELLZ, ntype));
    put_line(kLis2, counts_line(" Total number of atoms: ", NCELTY, ntype));
}

void CELZIN(const float* ATXYZ, const int32_t* IZAT, int32_t NAT, const int32_t* NCELLZ, int32_t* NCELIN) {
    const CrysaRecord& A = CRYSA;
    const int32_t ntype = std::clamp(A.NTYPE, 0, kPositions);
    KERNZI(0, NCELIN, kPositions);
    for (int32_t i = 0; i < NAT; ++i) {
        // ATOMOC with key 0 leaves the atom as it is
        float atom[10];
        std::copy(ATXYZ + 10 * i, ATXYZ + 10 * i + 10, atom);
        int32_t m = 1;
        ATOMOC(0, atom, &m, 1);
        const int32_t count = nearest(static_cast<float>(A.IMULT / std::max(m, 1)) * atom[3]);
        int32_t n = 0;
        while (n < ntype && NCELLZ[n] != IZAT[i]) ++n;
        if (n < ntype) {
            NCELIN[n] += count;
        } else if (IZAT[i] > 1) {
            KERROR(" Input atom type not defined by CRYSDA", 585, "CELZIN");
        }
    }
    put_line(kLis2, counts_line(" Number of atoms input: ", NCELIN, ntype));
}

}  // namespace tormex
