/*
 * Keeps the merge's bookkeeping in three independent pieces: run-log entries appended when the
 * scale, B or reflection count has changed, index limits raised to suit the crystal system, and a
 * tally of reflections whose indices are too large to store. The tally is filled one reflection at
 * a time by `beyond` and put out by `report`.
 */
#include "reflections/merge_log.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/run_log.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

std::string three(FSpan<const float> v, int w) { return edit_F(v(1), w, 0) + edit_F(v(2), w, 0) + edit_F(v(3), w, 0); }

}  // namespace

void LOGMER(int32_t NREF, FSpan<const float> HMAX, FSpan<const float> HMIN, FSpan<const float> HKLMAX, float STLMAX,
            float SCALE, float BOV) {
    const int32_t IQML = SYSTA.IFILE(unit::kRunLog);
    int32_t KLOG = 0;
    LOGRD(IQML, "MERBSC", KLOG);
    // The entry found is read back through SYSTB.LIT and SYSTA.FNUM, so scale and B are compared
    // before the search for NREF reuses those registers. Rounding lets tiny differences pass:
    // scales 1.23456 and 1.23459 both give 12346.
    if (KLOG > 0 && SYSTB.LIT(2) == "SCALE" && NINT(10000.0f * SYSTA.FNUM(2)) == NINT(10000.0f * SCALE) &&
        NINT(1000.0f * SYSTA.FNUM(3)) == NINT(1000.0f * BOV)) {
        int32_t KREF = 0;
        LOGRD(IQML, "NREF", KREF);
        if (KREF > 0 && SYSTA.FNUM(2) >= 0.9f && NINT(SYSTA.FNUM(2)) == NREF) return;
    }
    SYSTB.CHOUT = "NREF " + edit_I(NREF, 6) + "    HMAX  " + three(HMAX, 5) + " HMIN" + three(HMIN, 5);
    LOGWR(IQML);
    SYSTB.CHOUT = "STLMAX " + edit_F(STLMAX, 7, 5) + " HKLMAX" + three(HKLMAX, 5);
    LOGWR(IQML);
    SYSTB.CHOUT = "SCALE " + edit_F(SCALE, 14, 7) + " BOV " + edit_F(BOV, 10, 5) + std::string(14, ' ') + " MERBSC";
    LOGWR(IQML);
}

void HKLSYX(int32_t ISYST, FSpan<const float> HMAX, FSpan<const float> HMIN, float& HKMAX, FSpan<float> HKLMAX) {
    for (int32_t i = 1; i <= 3; ++i) HKLMAX(i) = std::max(std::fabs(HMIN(i)), std::fabs(HMAX(i)));
    if (ISYST <= 3) return;
    HKMAX = std::min(HKMAX, 99.0f);
    if (ISYST == 6 || ISYST == 7) HKLMAX(1) = std::max(HKMAX, HKLMAX(1));
    // With axis maxima 10, 12, 20, system 5 ends at 20, 20, 20 and system 4 at 12, 12, 20; system
    // 6 with HKMAX 15 gives 15, 15, 20.
    if (ISYST == 5 || ISYST == 8) HKLMAX(1) = std::max(HKLMAX(3), HKLMAX(1));
    HKLMAX(1) = std::max(HKLMAX(2), HKLMAX(1));
    HKLMAX(2) = HKLMAX(1);
    if (ISYST == 5 || ISYST == 8) HKLMAX(3) = HKLMAX(1);
}

bool IndicesBeyondStore::beyond(FSpan<const float> HKL) {
    bool out = false;
    for (int32_t i = 1; i <= 3; ++i) out = out || std::fabs(HKL(i)) > kLargest;
    if (!out) return false;
    ++count;
    // All three indices enter, also those within range, so `report` has to pass over axes that
    // never exceeded the limit.
    for (int32_t i = 1; i <= 3; ++i) reach(i) = std::max(reach(i), std::fabs(HKL(i)));
    return true;
}

void IndicesBeyondStore::report() const {
    if (count == 0) return;
    std::string axes = std::string(9, ' ');
    for (int32_t i = 1; i <= 3; ++i) {
        if (reach(i) <= kLargest) continue;
        if (axes.size() > 9) axes += ",";
        axes += std::string(" ") + "hkl"[i - 1] + " up to" + edit_I(NINT(reach(i)), 5);
    }
    for (const std::string& line : {" Warning:" + edit_I(count, 8) + " reflections left out, an index beyond 99:", axes,
                                    std::string(" the reflection store holds indices from -99 to 99 only")}) {
        screen(line);
        listing(line);
    }
}

}  // namespace tormex
