/*
 * Sums cosine and sine parts of the terms in two fixed arrays and turns each filled place back
 * into an index when the sums are written. plan divides the arrays, prepare folds a term onto the
 * stored half and gives its 3-D address, and route picks the place or sends the term to a file.
 * index_of_place is the inverse of route, so the offsets in store_box, route and index_of_place
 * must change together. The report calls also change state: they lower NEED and clear the drop
 * counter before write_coefficients uses both.
 */
#include "translation/coefficient_store.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "calculation/coefficient_file.hpp"
#include "runtime/angles.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/record_items.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

std::string storage_header() { return " Storage 2D scans:    BC    AC    AB    Sum   LIMIT:"; }

std::string storage_values(const StoreBox& b) {
    return " -----------------" + edit_I(b.MS1, 6) + edit_I(b.MS2, 6) + edit_I(b.MS3, 6) + edit_I(b.MS123, 7) +
           edit_I(KFA1, 8);
}

}  // namespace

// Section ends are cumulative. For limits (2,3,4), M2 = 9, M1 = 63, M5 = 7 and NEED = 157; h = 0
// ends at 36, k = 0 at 63, l = 0 at 84, and the extra sections at 111, 138, 165 and 192. The spare
// row in each section keeps a negative last index from reaching into the section before it.
StoreBox store_box(const Vec3i& M3D) {
    StoreBox b;
    b.M3D = M3D;
    const int64_t m1 = M3D(1), m2 = M3D(2), m3 = M3D(3);
    b.M2 = 2 * m3 + 1;
    b.M1 = (2 * m2 + 1) * b.M2;
    b.M3 = m2 * b.M2;
    b.M5 = 2 * m2 + 1;
    b.NEED = m1 * b.M1 + m2 * b.M2 + m3;
    b.MS1 = (m2 + 1) * b.M2;
    b.MS2 = (m1 + 1) * b.M2;
    b.MS3 = (m1 + 1) * b.M5;
    b.MS12 = b.MS1 + b.MS2;
    b.MS123 = b.MS12 + b.MS3;
    for (int m = 1; m <= 4; ++m) b.MSS(m) = b.MS123 + m * b.MS2;
    return b;
}

void decode_address(const StoreBox& b, int64_t a, int32_t& h, int32_t& k, int32_t& l) {
    // Adding M3 + M3D(3) makes the k and l part non-negative, so the truncating division yields h
    // even when k or l is negative. With limits (2,3,4), the index (1,-2,3) has address 48: (48 +
    // 31) / 63 = 1, the rest is -15, k = 16 / 9 - 3 = -2 and l = 3.
    const int64_t hh = (a + b.M3 + b.M3D(3)) / b.M1;
    const int64_t ap = a - hh * b.M1;
    const int64_t kk = (ap + b.M3 + b.M3D(3)) / b.M2 - b.M3D(2);
    h = static_cast<int32_t>(hh);
    k = static_cast<int32_t>(kk);
    l = static_cast<int32_t>(ap - kk * b.M2);
}

void CoefficientStore::plan(Vec3i& M3D, int32_t IDIMF, int32_t ILAUE) {
    IDIMF_ = IDIMF;
    ILAUE_ = ILAUE;
    sums_->FA.fill(0.0f);
    sums_->FB.fill(0.0f);
    // A scan index of 999 is the end mark of SCRA15: no index may reach it.
    for (int i = 1; i <= 3; ++i) M3D(i) = std::min(M3D(i), kScanEndIndex - 1);
    int32_t KLAAR = 0;
    for (;;) {
        box_ = store_box(M3D);
        aux(" Max indices and storage for general scan: " + edit_I(M3D(1), 3) + edit_I(M3D(2), 3) +
            edit_I(M3D(3), 3) + edit_I(box_.NEED, 8));
        if (box_.MS123 > KFA1) {
            aux("");
            aux(storage_header());
            aux(storage_values(box_));
            aux("");
        }
        ++KLAAR;
        if (KLAAR > 4 || box_.MS123 <= KFA1) break;
        // Section sizes grow roughly with the square of the limits, so these shrink by the square
        // root of the excess, as a percentage. At twice KFA1, KLA is 141 and a limit of 50 becomes
        // 5000 / 141 = 35.
        const int32_t KLA =
            NINT(100.0f * std::sqrt(static_cast<float>(box_.MS123) / static_cast<float>(KFA1)));
        for (int i = 1; i <= 3; ++i) M3D(i) = M3D(i) * 100 / KLA;
    }
    if (box_.MS123 > KFA1) {
        listing("");
        listing(storage_header());
        listing(storage_values(box_));
        listing("");
        listing("");
        listing(" Rerun KIMBRA with lower sinth/lam");
        KERROR("Storage problems: KFA1.", 133, "COTRA1");
    }
    MSTOT_ = box_.MS123;
    NEED_ = box_.NEED;
    NKFA_ = static_cast<int32_t>(std::min<int64_t>(NEED_, KFA));
    // IDIMF values 1, 2 and 3 serve directly as the line, plane and sections modes; the two tests
    // below replace them where summing is not needed or the whole box fits.
    IDIMFX_ = IDIMF;
    if (ILAUE == 1) IDIMFX_ = kModeDirect;
    if (IDIMFX_ == 3 && NEED_ <= KFA) IDIMFX_ = kModeBox;
    // The ends ascend, so the sections that fit are the first ones, and MSTOT finishes at the end
    // of the last of them. LMSS true means that the section is not in memory.
    for (int m = 1; m <= 4; ++m) {
        LMSS_(m) = true;
        if (box_.MSS(m) <= KFA1) {
            LMSS_(m) = false;
            MSTOT_ = box_.MSS(m);
        }
    }
    NFOUR_ = 0;
    KBOT_ = 1;
    KTOP_ = NEED_;
    NPASS_ = 1;
    IPASS_ = 0;
    NREF14_ = 0;
    NREFFO_ = 0;
    IADDM_ = -9999;
    ITREF_ = 0;
    scratch_open_ = false;
    if (ILAUE != 1 && NEED_ > KFA) {
        int32_t KINQ = 0;
        FILINQ(scra14_, "SCRA14", Form::Unformatted, Access::Scratch, KINQ);
        scratch_open_ = true;
        // The room behind the sections holds the 3-D addresses 1 to KTOP in the first pass. With
        // NEED = 50000 and MSTOT = 15000, KTOP is 5671 and NPASS is 64999 / 20671 + 1 = 4.
        KTOP_ = KFA - MSTOT_;
        NPASS_ = static_cast<int32_t>((NEED_ + MSTOT_ - 1) / KFA + 1);
    }
}

bool CoefficientStore::prepare(Vec3i& d, float& phi, int32_t& IADD) {
    for (int j = 1; j <= 3; ++j) {
        if (std::abs(d(j)) > box_.M3D(j)) {
            ++ITREF_;
            return false;
        }
    }
    for (int j = 1; j <= 3; ++j) cotra_.coefficient_limits(j) = std::max(cotra_.coefficient_limits(j), std::abs(d(j)));
    int first = 0;
    for (int j = 1; j <= 3 && first == 0; ++j)
        if (d(j) != 0) first = j;
    if (first == 0) return false;
    // The opposite index carries the conjugate term, so both signs are summed in one place once
    // the phase is negated with the index. A positive first component also keeps the address at 1
    // or more, which leaves 0 free as the end mark of SCRA14.
    if (d(first) < 0) {
        for (int j = 1; j <= 3; ++j) d(j) = -d(j);
        phi = -phi;
    }
    IADD = static_cast<int32_t>(d(1) * box_.M1 + d(2) * box_.M2 + d(3));
    if (phi < 0.0f) phi += 360.0f;
    return true;
}

// The place counts from 1 and must not exceed KFA; the callers ensure this through the layout that
// plan chose.
void CoefficientStore::accumulate(int64_t at, float A, float phi) {
    const float p = phi * kRadiansPerDegree;
    sums_->FA(at) += A * std::cos(p);
    sums_->FB(at) += A * std::sin(p);
}

// The record is 12 bytes, address, amplitude and phase, and later_pass reads them back at offsets
// 0, 4 and 8.
void CoefficientStore::write_scratch_record(int32_t IADD, float A, float phi) {
    std::string rec;
    put_item(rec, IADD);
    put_item(rec, A);
    put_item(rec, phi);
    Units::instance().write_record(scra14_, rec);
}

void CoefficientStore::route(const Vec3i& d, float A, float phi, int32_t IADD) {
    const StoreBox& b = box_;
    switch (IDIMFX_) {
        case kModeLine:
        case kModePlane:
        case kModeBox: accumulate(IADD, A, phi); return;
        case kModeDirect:
            append_coefficient(static_cast<float>(d(1)), static_cast<float>(d(2)), static_cast<float>(d(3)), A, phi);
            return;
        case kModeSections: break;
        default: KERROR("Impossible ...", 338, "COTRA1");
    }
    // The order of these tests fixes one home for an index with two zeros: (0,0,5) is summed in
    // the h = 0 section only. index_of_place relies on that choice.
    if (d(1) == 0) {
        accumulate(d(2) * b.M2 + d(3), A, phi);
        return;
    }
    if (d(2) == 0) {
        accumulate(d(1) * b.M2 + b.MS1 + d(3), A, phi);
        return;
    }
    if (d(3) == 0) {
        accumulate(d(1) * b.M5 + b.MS12 + d(2), A, phi);
        return;
    }
    if (ILAUE_ <= 3) {
        append_coefficient(static_cast<float>(d(1)), static_cast<float>(d(2)), static_cast<float>(d(3)), A, phi);
        return;
    }
    // The lines of the higher classes where terms of many reflections meet, as far as they fit.
    if (!LMSS_(1)) {
        if (d(1) == d(2)) return accumulate(d(1) * b.M2 + b.MS123 + d(3), A, phi);
        if (!LMSS_(2)) {
            if (d(1) == -d(2)) return accumulate(d(1) * b.M2 + b.MSS(1) + d(3), A, phi);
            if (!LMSS_(3)) {
                if (d(2) == -2 * d(1)) return accumulate(d(1) * b.M2 + b.MSS(2) + d(3), A, phi);
                if (!LMSS_(4) && d(1) == -2 * d(2)) return accumulate(b.MSS(3) - d(2) * b.M2 + d(3), A, phi);
            }
        }
    }
    // KTOP + MSTOT equals KFA when the box needs passes, so an address up to KTOP still lands
    // inside the arrays.
    if (IADD <= KTOP_) {
        accumulate(MSTOT_ + IADD, A, phi);
        return;
    }
    write_scratch_record(IADD, A, phi);
    IADDM_ = std::max<int64_t>(IADDM_, IADD);
    ++NREF14_;
}

void CoefficientStore::report_terms_outside() {
    if (ITREF_ > 0) listing(" Nr of refl. bypassed (HKL > M3D)" + edit_I(ITREF_, 6));
}

void CoefficientStore::report_scratch_terms() {
    if (NREF14_ > 0) {
        aux(" max. indices-address      : " + edit_I(IADDM_, 10) + " (calc:" + edit_I(NEED_, 10) + ")");
        aux(" Nr. of refl. to file ITS14: " + edit_I(NREF14_, 10));
        aux("");
        // Lowering NEED to the largest address sent to the file lets write_coefficients stop
        // early, so this must run before it. NPASS keeps its earlier estimate.
        NEED_ = IADDM_;
        listing(" Max. transformed hkl: " + edit_I(cotra_.coefficient_limits(1), 3) + edit_I(cotra_.coefficient_limits(2), 3) +
                edit_I(cotra_.coefficient_limits(3), 3));
    }
}

void CoefficientStore::report_passes() {
    if (NPASS_ > 1) {
        listing(" Approximately" + edit_I(NPASS_, 3) + " passes needed for output/input scratch file: ");
    }
    // The counter is used again for sums too small to write, so the terms outside the limits must
    // be reported before this.
    ITREF_ = 0;
}

void CoefficientStore::index_of_place(int64_t J, int32_t& h, int32_t& k, int32_t& l) const {
    const StoreBox& b = box_;
    // Adding the limit of l before dividing gives the right row for negative l. With limits
    // (2,3,4), (2,0,-3) lies at place 51: (51 - 36 + 4) / 9 = 2 and l = 51 - 18 - 36 = -3.
    const auto section_row = [&](int64_t from, int64_t& row) { row = (J - from + b.M3D(3)) / b.M2; };
    switch (IDIMFX_) {
        case kModeLine:
        case kModePlane:
        case kModeBox:
        case kModeLaterPass: decode_address(b, J, h, k, l); return;
        case kModeSections: break;
        default: KERROR("Impossible ...", 631, "COTRA1");
    }
    int64_t r = 0;
    // This test comes first because MSTOT depends on how many extra sections fit; the section
    // tests after it go upward through the ends.
    if (J > MSTOT_) {
        decode_address(b, J - MSTOT_, h, k, l);
    } else if (J <= b.MS1) {
        decode_address(b, J, h, k, l);
    } else if (J <= b.MS12) {
        section_row(b.MS1, r);
        h = static_cast<int32_t>(r);
        k = 0;
        l = static_cast<int32_t>(J - r * b.M2 - b.MS1);
    } else if (J <= b.MS123) {
        r = (J - b.MS12 + b.M3D(2)) / b.M5;
        h = static_cast<int32_t>(r);
        k = static_cast<int32_t>(J - r * b.M5 - b.MS12);
        l = 0;
    } else if (ILAUE_ <= 3) {
        KERROR(" Can not ", 635, "COTRA");
    } else if (J <= b.MSS(1)) {
        section_row(b.MS123, r);
        h = static_cast<int32_t>(r);
        k = h;
        l = static_cast<int32_t>(J - r * b.M2 - b.MS123);
    } else if (J <= b.MSS(2)) {
        section_row(b.MSS(1), r);
        h = static_cast<int32_t>(r);
        k = -h;
        l = static_cast<int32_t>(J - r * b.M2 - b.MSS(1));
    } else if (J <= b.MSS(3)) {
        section_row(b.MSS(2), r);
        h = static_cast<int32_t>(r);
        k = -2 * h;
        l = static_cast<int32_t>(J - r * b.M2 - b.MSS(2));
    } else if (J <= b.MSS(4)) {
        section_row(b.MSS(3), r);
        h = static_cast<int32_t>(2 * r);
        k = static_cast<int32_t>(-r);
        l = static_cast<int32_t>(J - r * b.M2 - b.MSS(3));
    } else {
        KERROR(" Can not ", 635, "COTRA");
    }
}

void CoefficientStore::write_sum(int32_t h, int32_t k, int32_t l, float FA, float FB, float F) {
    if (IDIMF_ == 3) {
        float phi = kDegreesPerRadian * std::atan2(FB, FA);
        if (phi < 0.0f) phi += 360.0f;
        append_coefficient(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l), F, phi);
        return;
    }
    // Rows 1 and 2 of INDX pick the scan indices out of h, k, l. With two axes the record has one
    // more item, and the end record must have the same layout.
    const auto scan = [&](int row) { return cotra_.INDX(row, 1) * h + cotra_.INDX(row, 2) * k + cotra_.INDX(row, 3) * l; };
    std::string rec;
    put_item(rec, scan(1));
    if (IDIMF_ == 2) put_item(rec, scan(2));
    put_item(rec, FA);
    put_item(rec, FB);
    Units::instance().write_record(scra15_, rec);
}

void CoefficientStore::output_loop() {
    CoefficientSums& s = *sums_;
    for (int32_t K = 1; K <= NKFA_; ++K) {
        const int64_t J = KBOT_ + K - 1;
        const float F = std::sqrt(s.FB(K) * s.FB(K) + s.FA(K) * s.FA(K));
        // Places that no term reached, or whose terms cancelled, are skipped without counting;
        // sums from there up to 0.01 are counted as bypassed.
        if (F < 1.0e-6f) continue;
        if (F < 0.01f) {
            ++ITREF_;
            continue;
        }
        ++NFOUR_;
        int32_t h = 0, k = 0, l = 0;
        index_of_place(J, h, k, l);
        write_sum(h, k, l, s.FA(K), s.FB(K), F);
    }
}

// The addresses KTOP + 1 .. KTOP + 20671 of the scratch file summed in memory.
void CoefficientStore::later_pass() {
    IDIMFX_ = kModeLaterPass;
    KBOT_ = KTOP_ + 1;
    KTOP_ = std::min<int64_t>(KTOP_ + KFA, NEED_);
    NKFA_ = static_cast<int32_t>(KTOP_ - KBOT_ + 1);
    MSTOT_ = 0;
    CoefficientSums& s = *sums_;
    s.FA.flat().sub(1, NKFA_).fill(0.0f);
    s.FB.flat().sub(1, NKFA_).fill(0.0f);
    Units& u = Units::instance();
    const int32_t unit = scra14_;
    // Each pass reads the whole file again and takes only the addresses in its range. The file
    // must end with the record of address 0, since running out of records is an error.
    u.rewind(unit);
    std::string rec;
    for (;;) {
        if (!u.read_record(unit, rec) || rec.size() < 12) KERROR(" Scratch file SCRA14 ends before its end record", 0, "COTRA1");
        const int32_t a = item_at<int32_t>(rec, 0);
        if (a < 1) break;
        if (a >= KBOT_ && a <= KTOP_) {
            ++NREFFO_;
            accumulate(a - KBOT_ + 1, item_at<float>(rec, 4), item_at<float>(rec, 8));
        }
    }
    aux(" Nr. of reflections stored   :" + edit_I(NREFFO_, 9));
}

void CoefficientStore::write_coefficients() {
    if (IDIMFX_ != kModeDirect) {
        output_loop();
        if (NREF14_ > 0 && NPASS_ > 1) {
            for (;;) {
                ++IPASS_;
                // The end record is written once, after the last term and before later_pass first
                // rewinds the file.
                if (IPASS_ == 1) write_scratch_record(0, 0.0f, 0.0f);
                const std::string done = " Pass" + edit_I(IPASS_, 3) + " completed";
                screen(done);
                aux(done);
                if (KTOP_ >= NEED_) break;
                later_pass();
                output_loop();
            }
        }
    }
    if (IDIMF_ == 3) {
        close_coefficient_file();
    } else {
        std::string rec;
        put_item(rec, kScanEndIndex);
        if (IDIMF_ == 2) put_item(rec, int32_t{0});
        put_item(rec, 0.0f);
        put_item(rec, 0.0f);
        const int32_t unit = scra15_;
        Units::instance().write_record(unit, rec);
        // The scan file is left at its start, ready to be read, after an end record whose first
        // index is 999.
        Units::instance().rewind(unit);
    }
    if (ITREF_ > 0) listing(" Nr of refl. bypassed (F < 0.01) " + edit_I(ITREF_, 6));
}

// Clearing the flag makes a second call do nothing.
void CoefficientStore::delete_scratch() {
    if (scratch_open_) FILCLO(scra14_, Disposition::Delete);
    scratch_open_ = false;
}

}  // namespace tormex
