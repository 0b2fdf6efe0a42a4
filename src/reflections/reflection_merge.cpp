#include "reflections/reflection_merge.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/blank_record.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/absence_report.hpp"
#include "reflections/merge_log.hpp"
#include "reflections/peak_heights.hpp"
#include "reflections/reflection_reader.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/wilson_fit.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

// Box codes in one block of the merge table.
constexpr int32_t MAXA = 10000;

// The merge table AREF(4, MAXA) over the blank record, one column per box code of the current
// block: count, packed code, sum of F^2, sum of sigma(F^2).
FSpan2<float> merge_table() { return FSpan2<float>(BLANK.view<float>(1, 4 * MAXA), 4); }

// The accepted input reflections (code, F^2, sigma(F^2)) in file order. Files of current
// diffractometers hold many times more records than unique reflections, so the list grows as the
// file is read.
class RawList {
public:
    RawList() : A(3, 4096) {}
    int32_t size() const { return n_; }
    void push(float code, float F2, float SIGF2) {
        if (n_ == A.extent(2)) grow();
        n_ += 1;
        A(1, n_) = code;
        A(2, n_) = F2;
        A(3, n_) = SIGF2;
    }
    float code(int32_t n) const { return A(1, n); }
    float F2(int32_t n) const { return A(2, n); }
    float SIGF2(int32_t n) const { return A(3, n); }

private:
    void grow() {
        HArray<float, 2> bigger(3, 2 * A.extent(2));
        const FSpan<const float> old = std::as_const(A).flat();
        const FSpan<float> now = bigger.flat();
        for (int32_t i = 1; i <= 3 * n_; ++i) now(i) = old(i);
        A = std::move(bigger);
    }
    HArray<float, 2> A;
    int32_t n_ = 0;
};

std::string three_indices(FSpan<const float> v) {
    return edit_I(NINT(v(1)), 5) + edit_I(NINT(v(2)), 5) + edit_I(NINT(v(3)), 5);
}

// Working state of one merge.
struct MergeCounts {
    int32_t MREF = 0;    // records read
    IndicesBeyondStore beyond_store;  // records within the resolution limit left out
    int32_t NREF = 0;    // accepted
    int32_t IREF = 0;    // merged
    Vec3f HMIN = {9999.0f, 9999.0f, 9999.0f};
    Vec3f HMAX = {-9999.0f, -9999.0f, -9999.0f};
    float HKMAX = 0.0f;
    float HCODMI = 67108864.0f;
    float HCODMA = -67108864.0f;
    Vec3f HCON = {9999.0f, 9999.0f, 9999.0f};
    float STLCON = 9999.9f;
    float SUMRN1 = 0.0f;
    float SUMRN2 = 0.0f;
    int32_t NSUMR = 0;
    // The reflection of the largest sin(theta)/lambda, its place among the records read, and the
    // count of those beyond the form-factor tables.
    Vec3f HKL_far = {0.0f, 0.0f, 0.0f};
    int32_t record_far = 0;
    int32_t beyond_tables = 0;
};

// The merge adds this to the largest sin(theta)/lambda, so that the tables reach past it.
constexpr float kStlMaxMargin = 1.0e-5f;

// Reads the file, filters every record and keeps the accepted ones in the raw list; the records
// dropped as absent go to the tally.
void read_and_filter(MergeCounts& m, RawList& raw, AbsenceTally& absent) {
    const FSpan<float> HKL = FCALCA.HKLX.col(1);
    int32_t JC = 0;
    int32_t IEND = 1;
    for (;;) {
        MEREAD(HKL, JC, FCALCA.FOBS, FCALCA.SIG, IEND);
        if (IEND < 0) break;
        m.MREF += 1;
        int32_t kend = 0;
        HKLAXT(HKL, kend);
        if (kend < 0) {
            absent.add(HKL, true, FCALCA.FOBS, FCALCA.SIG);
            continue;
        }
        HKLEXT(HKL, kend);
        if (kend < 0) {
            absent.add(HKL, false, FCALCA.FOBS, FCALCA.SIG);
            continue;
        }
        if (std::fabs(HKL(3)) > m.HCON(3) || std::fabs(HKL(2)) > m.HCON(2) || std::fabs(HKL(1)) > m.HCON(1)) continue;
        HKLSTL(HKL, FCALCA.STL, FCALCA.STL2);
        if (FCALCA.STL > m.STLCON) continue;
        if (m.beyond_store.beyond(HKL)) continue;

        if (FCALCA.STL > XDATX.STLMAX) {
            for (int32_t i = 1; i <= 3; ++i) m.HKL_far(i) = HKL(i);
            m.record_far = m.MREF;
        }
        if (beyond_form_factor_tables(FCALCA.STL + kStlMaxMargin)) m.beyond_tables += 1;
        XDATX.STLMAX = std::fmax(XDATX.STLMAX, FCALCA.STL);
        m.NREF += 1;
        HKLEXS(true, HKL, FCALCA.HCODE);

        float& F = FCALCA.FOBS;
        float& SIG = FCALCA.SIG;
        F = std::fmax(F, 0.01f);
        SIG = std::fmax(std::fmax(SIG, F / 100.0f), 0.01f);
        if (JC == 2) SIG = std::fmax(SIG, F / 6.0f);
        WRPEAK(0);
        const float SIGF2 = 2.0f * F * SIG;
        const float F2 = F * F;

        m.HCODMI = std::fmin(m.HCODMI, FCALCA.HCODE);
        m.HCODMA = std::fmax(m.HCODMA, FCALCA.HCODE);
        HKLC1U(FCALCA.HCODE, HKL);
        for (int32_t i = 1; i <= 3; ++i) {
            m.HMAX(i) = std::fmax(m.HMAX(i), HKL(i));
            m.HMIN(i) = std::fmin(m.HMIN(i), HKL(i));
        }
        m.HKMAX = std::fmax(m.HKMAX, std::fabs(HKL(1) + HKL(2)));
        raw.push(FCALCA.HCODE, F2, SIGF2);
    }
}

// The structure-factor tables for the Wilson statistics, from one hydrogen atom at the origin.
// The atom carries no displacement values, so the set-up must not take an average B from it.
// Data beyond the form-factor tables cannot be used: the reflection that reaches farthest is
// named with the limit, and the user is told to cut the data with the STLMAX of the user defaults.
// When many reflections lie beyond, the cell or the wavelength is the likelier fault (a length in
// nm, a wrong radiation), and is to be checked before the data are cut.
[[noreturn]] void stop_beyond_form_factor_tables(const MergeCounts& m) {
    const float limit = form_factor_table_limit();
    const float cut = std::floor(limit * 100.0f) / 100.0f;
    const bool many = static_cast<float>(m.beyond_tables) > 0.05f * static_cast<float>(m.NREF);
    std::vector<std::string> lines = {
        " Reflection" + three_indices(m.HKL_far) + " (number" + edit_I(m.record_far, 7) + " read)" +
            " at sin(th)/lambda" + edit_F(XDATX.STLMAX, 6, 3),
        " lies beyond the form-factor tables, which end at" + edit_F(limit, 6, 3) + ";",
        edit_I(m.beyond_tables, 8) + " of" + edit_I(m.NREF, 8) + " reflections are beyond it.",
    };
    if (many) {
        lines.emplace_back(" So many: check the cell and the wavelength of the crystal data first.");
        lines.emplace_back(" If they are right, cut the data: put STLMAX" + edit_F(cut, 5, 2) + " in the file condat");
    } else {
        lines.emplace_back(" Cut the data: put STLMAX" + edit_F(cut, 5, 2) + " in the file condat");
    }
    lines.emplace_back(" (first record: CONDAT " + SYSTB.CCODE.trimmed() + ") and run the job again.");
    for (const std::string& line : lines) {
        screen(line);
        listing(line);
    }
    KERROR("Reflections beyond the form-factor tables: cut the data", 0, "MERBIN");
}

void dummy_structure_factor_setup() {
    const AtomSites sites(ATOMX.ATXYZ);
    sites.set_position(1, Fractional(0.0f, 0.0f, 0.0f));
    sites.occupancy(1) = 0.0f;
    sites.clear_displacement(1);
    ATOMX.IZAT(1) = 1;
    XDATX.NAT = 1;
    const int32_t keyt = XDATX.KEYT;
    XDATX.KEYT = 1;
    FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, 1);
    XDATX.KEYT = keyt;
}

// Merges the raw list block by block of MAXA consecutive box codes into the emptied store.
void merge_blocks(MergeCounts& m, const RawList& raw) {
    const FSpan2<float> AREF = merge_table();
    HKLC2I(m.HMIN, m.HMAX);
    float ACODMI = box_code_of(m.HCODMI);
    for (;;) {
        const float HCODEL = packed_code_of_box(ACODMI + static_cast<float>(MAXA - 1));
        KERNZA(0.0f, AREF.flat(), 4 * MAXA);
        for (int32_t n = 1; n <= m.NREF; ++n) {
            const float code = raw.code(n);
            if (code < m.HCODMI || code > HCODEL) continue;
            const int32_t k = NINT(box_code_of(code) - ACODMI) + 1;
            const float F2 = raw.F2(n);
            AREF(1, k) += 1.0f;
            if (NINT(AREF(1, k)) == 2) {
                // R-merge from the first pair of observations only
                m.SUMRN1 += std::fabs(F2 - AREF(3, k));
                m.SUMRN2 += F2 + AREF(3, k);
                m.NSUMR += 1;
            }
            AREF(2, k) = code;
            AREF(3, k) += F2;
            AREF(4, k) += raw.SIGF2(n);
        }
        for (int32_t k = 1; k <= MAXA; ++k) {
            const float N = AREF(1, k);
            if (!(N > 0.1f)) continue;
            const float mean = AREF(3, k) / N;
            const float sigma_mean = AREF(4, k) / std::pow(N, 1.5f);
            const float F = std::sqrt(mean);
            const float SF = sigma_mean / (2.0f * F);
            m.IREF += 1;
            put_stored_reflection(m.IREF, AREF(2, k), F, SF);
            stored_reflection(m.IREF).load(FCALCA);
            WILSIM();
        }
        if (!(HCODEL < m.HCODMA)) break;
        ACODMI = ACODMI + static_cast<float>(MAXA);
        m.HCODMI = packed_code_of_box(ACODMI);
    }
}

// A file whose every value is 0 or below holds no data (every F would be the floor value, every
// R 1 or more); a file whose every sigma is 0 or below can still be merged: each sigma becomes
// the floor F/100, so every reflection counts as observed, and the user is told so.
void usable_values_and_sigmas(const MereadState& rd) {
    if (rd.records < 1) return;
    if (rd.values_above_zero == 0) KERROR("Reflection file: no intensity above 0, no data", 0, "MERBIN");
    if (rd.sigmas_above_zero > 0) return;
    for (const char* line : {" Warning: no sigma in the reflection file is above 0;",
                             " sigma(F) is taken as F/100: every reflection counts as observed"}) {
        screen(line);
        listing(line);
    }
}

void wilson_table() {
    const float w = XDATX.STLMAX * XDATX.STLMAX / 9.0f;
    aux(" ");
    aux(" Least squares Wilson plot");
    aux(" Range  Sin(Th/Lambda)**2   Number  <|Fobs|**2/F2>");
    int32_t total = 0;
    for (int32_t i = 1; i <= 9; ++i) {
        const int32_t n = WILS.NOW(i);
        total += n;
        const float mean = n > 0 ? WILS.AW(i) / static_cast<float>(n) : 0.0f;
        aux(edit_I(i, 5) + edit_F(static_cast<float>(i - 1) * w, 10, 4) + " - " +
            edit_F(static_cast<float>(i) * w, 6, 4) + edit_I(n, 10) + edit_F(mean, 14, 6));
    }
    aux(" ");
    aux(" Total number of reflections:" + edit_I(total, 5));
    aux(" ");
}

}  // namespace

void MERBIN() {
    WR24();
    MergeCounts m;
    if (XDATX.STLMAX > 1.0e-5f) m.STLCON = XDATX.STLMAX;
    XDATX.STLMAX = 0.0f;
    for (int32_t i = 1; i <= 3; ++i) {
        if (XDATX.HKLMAX(i) > 0.1f) m.HCON(i) = XDATX.HKLMAX(i);
    }

    RawList raw;
    AbsenceTally absent;
    read_and_filter(m, raw, absent);
    usable_values_and_sigmas(meread_state);
    absent.report();

    XDATX.STLMAX = XDATX.STLMAX + kStlMaxMargin;
    if (beyond_form_factor_tables(XDATX.STLMAX)) stop_beyond_form_factor_tables(m);
    dummy_structure_factor_setup();
    HKLSYX(CRYSA.ISYST, m.HMAX, m.HMIN, m.HKMAX, XDATX.HKLMAX);

    listing(" Number of input reflections:    " + edit_I(m.MREF, 17));
    if (m.MREF > m.NREF) listing(" Number of relections accepted:  " + edit_I(m.NREF, 17));
    m.beyond_store.report();
    const std::string lead(10, ' ');
    listing(lead + " Maximum indices output: " + three_indices(m.HMAX));
    listing(lead + " Minimum indices output: " + three_indices(m.HMIN));
    listing(lead + " HKLmax  incl. symmetry: " + three_indices(XDATX.HKLMAX));
    listing(lead + " Maximum sin(TH/LAMBDA): " + edit_F(XDATX.STLMAX, 15, 5));
    WR24();
    if (SYSTA.kstat(StatusWord::IRUN) <= 0) SYSTA.kstat(StatusWord::IRUN) = 1;

    clear_reflection_store();
    if (m.NREF > 0) merge_blocks(m, raw);
    close_reflection_store(m.IREF);

    screen(" Number of reflections (merged) output: " + edit_I(m.IREF, 8));
    screen(" ");
    if (m.IREF == 0) KERROR("Number of refl. = 0", 0, "MERBIN");
    XDATX.NREFL = m.IREF;
    if (m.NSUMR > 10) {
        listing(" R-merge  on F**2 for" + edit_I(m.NSUMR, 5) + " reflections is R=" +
                edit_F(m.SUMRN1 / m.SUMRN2, 6, 2));
    }
    WR24();
    wilson_table();
    WILPAR();
    WR24();
    XDATX.SCAMER = XDATX.SCALE;
    XDATX.BOVMER = XDATX.BOV;
    LOGMER(m.IREF, m.HMAX, m.HMIN, XDATX.HKLMAX, XDATX.STLMAX, XDATX.SCALE, XDATX.BOV);
    WRPEAK(m.NREF);
    FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
    WR24();
    aux(" ");
    aux(" ==== END OF SUB-PROGRAM MERBIN ==== ");
    aux(" ");
    aux(" ");
}

}  // namespace tormex
