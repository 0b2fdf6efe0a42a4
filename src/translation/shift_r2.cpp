#include "translation/shift_r2.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "reflections/reflection_store.hpp"
#include "runtime/angles.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kR2kimbName = "R2KIMB";
constexpr float kEoCap = 3.0f;    // observed E above this enters as 3
constexpr float kEc2Cap = 9.0f;   // calculated E^2 above this enters as 9
constexpr float kQ2Range = 0.9f;  // share of 1 - R2MIN over which Q2 falls from 1 to 0
constexpr int32_t kLimitSets = 9; // the R2 limit comes from the nine lowest values

// The R2 table, five (number, R2) pairs to a line, to one listing.
void r2_table(void (*out)(std::string_view), const Sedel2& SEDEL2, int32_t MPK) {
    out("");
    out(" R2 for all shift vectors ");
    out("  nr  R2    nr  R2    ......");
    std::string line;
    for (int32_t i = 1; i <= MPK; ++i) {
        line += edit_I(i, 4) + edit_F(SEDEL2(i, ShiftR2Column::r2), 6, 3);
        if (i % 5 == 0 || i == MPK) {
            out(line);
            line.clear();
        }
    }
}

void sorted_list(const R2Ranking& r, int32_t MPK) {
    aux("");
    aux(" R2 sorted increasing ... ");
    aux("      R2        R2        R2        R2        R2");
    std::string line;
    for (int32_t i = 1; i <= MPK; ++i) {
        line += edit_X(4) + edit_F(r.SORTR2(i), 6, 3);
        if (i % 5 == 0 || i == MPK) {
            aux(line);
            line.clear();
        }
    }
}

}  // namespace

float shifted_intensity(FSpan<const float> EFST, FSpan<const float> PHST, FSpan2<const float> SHKL, int32_t NSYMM,
                        int32_t ICENT, const Vec3f& T) {
    // Every index below is a copy s = 1..NSYMM of views that hold NSYMM copies, and a row 1..3 of
    // SHKL: checked here once, since the R2 test calls this for every reflection and every shift,
    // and the copies are then read from the views' storage.
    require(NSYMM >= 0 && NSYMM <= EFST.size() && NSYMM <= PHST.size() && NSYMM <= SHKL.cols() && SHKL.rows() >= 3,
            "shifted_intensity", std::to_string(NSYMM) + " copies beyond the views");
    const float* const amplitude = EFST.data();
    const float* const phase = PHST.data();
    float FA1 = 0.0f;
    float FB1 = 0.0f;
    for (int32_t s = 0; s < NSYMM; ++s) {
        const float* const h = SHKL.data() + static_cast<std::ptrdiff_t>(s) * SHKL.rows();
        const float hT = h[0] * T(1) + h[1] * T(2) + h[2] * T(3);
        float phi = std::fmod(360.0f * hT + phase[s], 360.0f);
        if (phi < 0.0f) phi += 360.0f;
        FA1 += amplitude[s] * std::cos(phi * kRadiansPerDegree);
        if (ICENT == 1) FB1 += amplitude[s] * std::sin(phi * kRadiansPerDegree);
    }
    // the inverted copies add the complex conjugate terms
    if (ICENT == 2) FA1 = 2.0f * FA1;
    return FA1 * FA1 + FB1 * FB1;
}

R2Ranking rank_r2(FSpan<const float> R2, int32_t MPK) {
    R2Ranking r;
    if (MPK < 1) return r;
    r.SORTR2(1) = R2(1);
    for (int32_t i = 2; i <= MPK; ++i) {
        int32_t k = i - 1;
        while (k >= 1 && r.SORTR2(k) > R2(i)) {
            r.SORTR2(k + 1) = r.SORTR2(k);
            --k;
        }
        r.SORTR2(k + 1) = R2(i);
    }
    r.R2MIN = r.SORTR2(1);
    if (MPK > kLimitSets) {
        float mean = 0.0f;
        for (int32_t k = 1; k <= kLimitSets; ++k) mean += r.SORTR2(k);
        mean = mean / static_cast<float>(kLimitSets);
        float QQQ = 0.0f;
        for (int32_t k = 1; k <= kLimitSets; ++k) QQQ += (mean - r.SORTR2(k)) * (mean - r.SORTR2(k));
        r.R2MAX = r.SORTR2(kLimitSets) + 2.0f * std::sqrt(QQQ / static_cast<float>(kLimitSets));
        r.limited = true;
    }
    return r;
}

float r2_figure_of_merit(float R2, float R2MIN) {
    const float XXXADD = kQ2Range * (1.0f - R2MIN);
    if (!(XXXADD > 0.0f)) return R2 <= R2MIN ? 1.0f : kLowestQ2;
    const float XXX = R2MIN + XXXADD;
    return std::max((XXX - R2) / XXXADD, kLowestQ2);
}

namespace {

// The sums over the accepted reflections: their number, E^2 and E^4 observed, and E^2
// calculated at the first shift.
struct R2Sums {
    float TOTREF = 0.0f;
    float SEOBS2 = 0.0f;
    float SEOBS4 = 0.0f;
    float SEFS2 = 0.0f;
};

// The equivalents of reflection r (SHKL) and their structure factors and phases in COTRA (EFST,
// PHST) from the expanded column, the phases moved by the operators' translations.
void set_equivalent_factors(const CrysaRecord& C, CotraRecord& T, const FArray<float, 51>& item,
                            const StoredReflection& r, FArray<float, 3, 24>& SHKL) {
    KERNAB(r.HKL, SHKL.col(1), 3);
    HKLEX1(SHKL.col(1), SHKL);
    for (int32_t s = 1; s <= C.NSYMM; ++s) {
        T.PHST(s) = item(2 * s + 3);
        const float a = item(2 * s + 2);
        // a repeat of an earlier equivalent k (equal or opposite index) stands as -k
        T.EFST(s) = a < -0.01f ? T.EFST(NINT(-a)) : a;
        const float ht = r.HKL(1) * T.TT(1, s) + r.HKL(2) * T.TT(2, s) + r.HKL(3) * T.TT(3, s);
        T.PHST(s) = std::fmod(T.PHST(s) + 360.0f * ht, 360.0f);
    }
}

// Walks the stored reflections with the fragment's expanded column and adds, for every accepted
// reflection, (E_o^2 - E_c^2(shift))^2 of each of the MPK shifts to the R2 column of SEDEL2.
R2Sums shift_r2_sums(const CrysaRecord& C, CotraRecord& T, const ExpandedColumn& expanded_column, const PiekRecord& PIEK,
                     Sedel2& SEDEL2, int32_t MPK) {
    FArray<float, 51> item;
    R2Sums sums;
    FArray<float, 3, 24> SHKL;

    // Item n of the expanded column belongs to reflection n of the store, used or not.
    const StoredReflections store = stored_reflections();
    StoredReflections::iterator next = store.begin();
    int32_t NRINP = 0;
    for (;;) {
        if (!expanded_column.item(NRINP + 1, item)) break;
        ++NRINP;
        if (NRINP > store.size()) KERNER(-2, kR2kimbName);
        const StoredReflection r = *next;
        ++next;
        if (item(1) < 0.0f) continue;  // not calculated
        if (r.STL > T.SMAX) continue;
        // no scattering to normalise by: the reflection says nothing
        const float SFTOT2 = item(2);
        if (!(SFTOT2 > 0.0f)) continue;
        const float FNORM = std::exp(T.BOVX * r.STL2) / std::sqrt(C.ALATT * SFTOT2);
        float EF = T.SCX * r.FOBS * FNORM;
        if (EF > kEoCap) EF = kEoCap;
        if (EF < T.EMIN) continue;
        const float EF2 = EF * EF;
        sums.SEOBS2 += EF2;
        sums.SEOBS4 += EF2 * EF2;

        set_equivalent_factors(C, T, item, r, SHKL);
        sums.TOTREF += 1.0f;
        const float FNORM2 = FNORM * FNORM;
        for (int32_t i = 1; i <= MPK; ++i) {
            Vec3f shift;
            KERNAB(PIEK.SH.col(i), shift, 3);
            float EFS2 = shifted_intensity(T.EFST, T.PHST, SHKL, C.NSYMM, C.ICENT, shift) * FNORM2;
            if (EFS2 > kEc2Cap) EFS2 = kEc2Cap;
            SEDEL2(i, ShiftR2Column::r2) += (EF2 - EFS2) * (EF2 - EFS2);
            if (i == 1) sums.SEFS2 += EFS2;
        }
    }
    return sums;
}

// The R2 of every shift from its sum over SEOBS4, the tables of the listings, the lowest R2 of
// the search (status word IR2MIN), the Q2 column, and the mark on an R2 above the limit.
void finish_r2_table(Sedel2& SEDEL2, int32_t MPK, float SEOBS4, int32_t& kept) {
    using Col = ShiftR2Column;
    // Without a shift or an accepted reflection there is no R2: the tables stay empty, SEDEL2
    // cleared (no shift passes on a Q2 of 0) and the lowest R2 of the search as it was.
    const bool empty = MPK == 0 || !(SEOBS4 > 0.0f);
    if (empty && MPK > 0) listing(" No reflection accepted: no R2 for the shift vectors");
    const int32_t MTAB = empty ? 0 : MPK;
    for (int32_t i = 1; i <= MTAB; ++i) SEDEL2(i, Col::r2) = SEDEL2(i, Col::r2) / SEOBS4;
    if (empty) KERNZA(0.0f, SEDEL2, 2 * MAXSHF);

    r2_table(listing, SEDEL2, MTAB);
    r2_table(aux, SEDEL2, MTAB);
    listing(" R2 used for output selection.");
    const R2Ranking rank = rank_r2(SEDEL2.col(Col::r2), MTAB);
    sorted_list(rank, MTAB);
    if (empty) return;

    const int32_t IR2MIN = encode_r2_thousandths(rank.R2MIN);
    if (kept < 1 || IR2MIN < kept) kept = IR2MIN;

    for (int32_t i = 1; i <= MPK; ++i) SEDEL2(i, Col::q2) = r2_figure_of_merit(SEDEL2(i, Col::r2), rank.R2MIN);

    if (!rank.limited) return;
    listing("");
    listing(" Limitation for R2: max =" + edit_F(rank.R2MAX, 6, 3));
    listing("");
    for (int32_t i = 1; i <= MPK; ++i) {
        if (SEDEL2(i, Col::r2) > rank.R2MAX) SEDEL2(i, Col::r2) += kR2Mark;
    }
}

}  // namespace

void R2KIMB(const CrysaRecord& crystal, CotraRecord& COTRA, const ExpandedColumn& expanded_column, const PiekRecord& PIEK,
            KimbraHandOver& hand_over, Sedel2& SEDEL2) {
    listing("");
    listing(" Calculate  R2  values for all  shift vectors");
    listing(" (ignore possible overlap between molecules)");

    KERNZA(0.0f, SEDEL2, 2 * MAXSHF);
    const int32_t MPK = std::min(PIEK.NPK, MAXSHF);
    R2Sums sums = shift_r2_sums(crystal, COTRA, expanded_column, PIEK, SEDEL2, MPK);

    aux("");
    aux(" Average of    observed");
    if (sums.TOTREF > 0.0f) {
        sums.SEOBS2 = sums.SEOBS2 / sums.TOTREF;
        sums.SEFS2 = sums.SEFS2 / sums.TOTREF;
        aux(" EOBS**2     " + edit_F(sums.SEOBS2, 10, 4));
        aux(" EFS**2      " + edit_F(sums.SEFS2, 10, 4) + " for first shift only");
    }
    finish_r2_table(SEDEL2, MPK, sums.SEOBS4, hand_over.IR2MIN);
}

}  // namespace tormex
