// The permitted origin shifts of the space group, read from the crystal-data file, and the
// freedom of the origin along polar directions (GETOVC, record ORIGNS, part of a HOLVA run's work).
#pragma once

#include <cstdint>

#include "patterson/symmetry_images.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kMaxOriginShifts = 8;  // columns of ORIG

struct OrignsRecord {
    int32_t NOR = 0;                          // origin shifts in ORIG, 1..8 after GETOVC
    FArray<float, 3, kMaxOriginShifts> ORIG;  // the shifts, fractional, in the file's order
    int32_t IDDPOL = 0;  // polar freedom: 0 none, 1 along RVPOL, 2 in the plane normal to RVPOL, 3 any
    Vec3f RVPOL;         // 0/1 components: the polar line (1) or the plane's normal (2), else 0
};

// IDDPOL and RVPOL from the polar-axis code IPOLA of the crystal data (0 none ... 8 the body
// diagonal); a code outside 0..8 counts as none.
void polar_freedom(int32_t IPOLA, int32_t& IDDPOL, Vec3f& RVPOL);

// Fills ORIGNS from the records NORIG and ORGVEC of crysda (open on unit, the crystal-data unit) and
// the polar code of the crystal data. No NORIG record ends the run (key 0); a count above 8 ends it
// naming crysda and the limit. A count of 0 or below, or no ORGVEC record at all, leaves the one zero
// shift, with a listing line; an ORGVEC record met a second time (fewer records than the count)
// ends the reading with a listing line, so no shift is held twice.
void GETOVC(const HolvaCrystal& crystal, OrignsRecord& ORIGNS, int32_t unit);

// The shifts and the polar freedom of ORIGNS as the symmetry services take them.
inline OriginChoices origin_choices(const OrignsRecord& O) {
    return OriginChoices{O.NOR, O.ORIG, O.IDDPOL, O.RVPOL};
}

}  // namespace tormex
