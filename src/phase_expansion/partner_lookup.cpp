/*
 * Turns an address-table look-up into a row and a signed shift code; GENERP forms the difference
 * triple and leaves the rest to GENERQ.
 */
#include "phase_expansion/partner_lookup.hpp"

#include <cstdint>

#include "phase_expansion/packed_index.hpp"
#include "runtime/farray.hpp"

namespace tormex {

void GENERQ(const DiftaRecord& DIFTA, FSpan<const int32_t> IHKL, int32_t& ISHIFT, int32_t& IADR) {
    IADR = -1;
    const AddressLookup hit = look_up_reflection(DIFTA, IHKL);
    if (!hit.found) return;
    ISHIFT = hit.code * hit.sign;
    IADR = hit.row;
}

void GENERP(const DiftaRecord& DIFTA, FSpan<const int32_t> IH, FSpan<const int32_t> IK, int32_t& IADR, int32_t& ISHMK) {
    FArray<int32_t, 3> difference;
    for (int32_t i = 1; i <= 3; ++i) difference(i) = IH(i) - IK(i);
    // GENERQ takes the shift code before the address, the reverse of GENERP's own order.
    GENERQ(DIFTA, difference, ISHMK, IADR);
}

}  // namespace tormex
