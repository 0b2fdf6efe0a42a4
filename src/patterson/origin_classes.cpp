#include "patterson/origin_classes.hpp"

#include <cmath>
#include <string>

#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "runtime/error_report.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Two shifts closer than this in every component are one.
constexpr float kSameShift = 1.0e-4f;

[[noreturn]] void unreadable(const char* what) {
    stop_with_report(std::string(" crysda: ") + what + " record unreadable", -2, "GETOVC");
}

}  // namespace

void polar_freedom(int32_t IPOLA, int32_t& IDDPOL, Vec3f& RVPOL) {
    // IPOLA:                      0  1  2  3  4  5  6  7  8
    constexpr int32_t kFreedom[] = {0, 1, 1, 2, 1, 2, 2, 3, 1};
    constexpr float kDirection[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1},
                                       {0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {1, 1, 1}};
    const int32_t code = IPOLA >= 0 && IPOLA <= 8 ? IPOLA : 0;
    IDDPOL = kFreedom[code];
    for (int i = 1; i <= 3; ++i) RVPOL(i) = kDirection[code][i - 1];
}

void GETOVC(const HolvaCrystal& crystal, OrignsRecord& ORIGNS, int32_t unit) {
    OrignsRecord& O = ORIGNS;
    int32_t KEND = 0;
    std::string record;
    RDCRYB(unit, "NORIG", KEND, record);
    if (KEND < 0) stop_with_report(" ERROR: no origins on CRYSDA file !", 0, "GETOVC");
    int count = 0;
    if (!read_I(columns(record, 11, 20), count)) unreadable("NORIG");
    if (count > kMaxOriginShifts) {
        stop_with_report(" crysda: NORIG" + edit_I(count, 4) + " is more than the" + edit_I(kMaxOriginShifts, 2) +
                             " origin shifts kept",
                         0, "GETOVC");
    }
    O.NOR = 0;
    for (int32_t n = 1; n <= count; ++n) {
        RDCRYB(unit, "ORGVEC", KEND, record);
        if (KEND < 0) {
            listing("  ERROR CRYSDA: NUMBER OF ORIGINS < NORIG");
            break;
        }
        Vec3f shift;
        for (int i = 1; i <= 3; ++i) {
            if (!read_F(columns(record, 1 + 10 * i, 10 + 10 * i), 0, shift(i))) unreadable("ORGVEC");
        }
        // The search for the next record starts again at the top of the file after its end, so
        // with fewer records than the count the first ones come round again.
        bool held = false;
        for (int32_t m = 1; m <= O.NOR && !held; ++m) {
            held = std::fabs(O.ORIG(1, m) - shift(1)) < kSameShift && std::fabs(O.ORIG(2, m) - shift(2)) < kSameShift &&
                   std::fabs(O.ORIG(3, m) - shift(3)) < kSameShift;
        }
        if (held) {
            listing("  ERROR CRYSDA: NUMBER OF ORIGINS < NORIG");
            break;
        }
        ++O.NOR;
        for (int i = 1; i <= 3; ++i) O.ORIG(i, O.NOR) = shift(i);
    }
    if (O.NOR == 0) {
        // Every consumer tries the shifts in turn: without one it would try no position at all.
        O.NOR = 1;
        for (int i = 1; i <= 3; ++i) O.ORIG(i, 1) = 0.0f;
        listing(" No origin shift on crysda: the origin itself is the one shift");
    }
    polar_freedom(crystal.IPOLA, O.IDDPOL, O.RVPOL);
}

}  // namespace tormex
