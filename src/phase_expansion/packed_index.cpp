/*
 * Packs reflection indices into single integers, unpacks them, and finds a reflection's table row
 * and phase through the packed value. set_packing_constants must run first, because INPACK, XUNPAK
 * and record_base use the constants it leaves in DIFTA. A look-up passes the box test, INPACK and
 * the address entry, and its result feeds looked_up_phase.
 */
#include "phase_expansion/packed_index.hpp"

#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/table_rows.hpp"

namespace tormex {

namespace {

int32_t sign_of(int32_t x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// (x + sign x)/2 and (x + 2 sign x)/3, truncated toward zero: 1, 2 -> 1; 3, 4 -> 2; -1, -2 -> -1.
int32_t halved(int32_t x) { return (x + sign_of(x)) / 2; }
int32_t thirds(int32_t x) { return (x + 2 * sign_of(x)) / 3; }

// The one value among those sharing the halved x' whose parity the odd flag of the fixing index
// allows: an odd fixing index gives the odd member.
int32_t expanded(int32_t xp, int32_t fixing) {
    // For xp = 2 an even fixing index gives 4 and an odd one 3; xp = -2 gives -4 or -3, and 0
    // stays 0.
    const int32_t s = std::abs(fixing) % 2;
    return 2 * xp - s * sign_of(xp);
}

}  // namespace

void packing_divisors(int32_t code, int32_t& ck, int32_t& cl) {
    ck = (code == 4 || code == 6) ? 2 : 1;
    cl = 1;
    if (code == 2 || code == 3 || code == 5 || code == 6) cl = 2;
    if (code == 7) cl = 3;
}

void set_packing_constants(DiftaRecord& DIFTA) {
    DiftaRecord& D = DIFTA;
    int32_t ck = 1;
    int32_t cl = 1;
    packing_divisors(D.MCTLAT, ck, cl);
    // Rounding up keeps I35 as large as the largest halved l: a limit of 5 becomes 6, so I35 = 3 =
    // halved(5), where 5 / 2 would give 2.
    if (cl == 2) D.MAXHKL(3) += D.MAXHKL(3) % 2;
    if (cl == 3 && D.MAXHKL(3) % 3 != 0) D.MAXHKL(3) += 3 - D.MAXHKL(3) % 3;
    if (ck == 2) D.MAXHKL(2) += D.MAXHKL(2) % 2;
    D.MCK = (2 * D.MAXHKL(3)) / cl + 1;
    D.MCH = ((2 * D.MAXHKL(2)) / ck + 1) * D.MCK;
    D.I34 = D.MAXHKL(2) / ck;
    D.I35 = D.MAXHKL(3) / cl;
    // The packed index of the box's largest corner. Limits 2, 2, 2 without compression give MCK =
    // 5, MCH = 25 and MCT = 50 + 10 + 2 = 62.
    D.MCT = D.MCH * D.MAXHKL(1) + D.MCK * D.I34 + D.I35;
}

int32_t INPACK(const DiftaRecord& DIFTA, FSpan<const int32_t> I) {
    const DiftaRecord& D = DIFTA;
    const int32_t h = I(1);
    int32_t k = I(2);
    int32_t l = I(3);
    switch (D.MCTLAT) {
        case 2:
        case 3:
        case 5: l = halved(l); break;
        case 4: k = halved(k); break;
        case 6:
            k = halved(k);
            l = halved(l);
            break;
        case 7: l = thirds(l); break;
        default: break;
    }
    return D.MCH * h + D.MCK * k + l;
}

void XUNPAK(const DiftaRecord& DIFTA, int32_t IPACK, FSpan<int32_t> IHKL) {
    const DiftaRecord& D = DIFTA;
    // Adding MCT makes every digit non-negative, so plain division separates them. In that box p =
    // -1 gives n = 61, hence h = 2 - 2, k = 2 - 2 and l = 1 - 2 = -1.
    int32_t n = IPACK + D.MCT;
    const int32_t h = n / D.MCH - D.MAXHKL(1);
    n -= (n / D.MCH) * D.MCH;
    int32_t k = n / D.MCK - D.I34;
    int32_t l = n - (n / D.MCK) * D.MCK - D.I35;
    switch (D.MCTLAT) {
        case 2: l = expanded(l, k); break;
        case 3: l = expanded(l, h); break;
        case 4: k = expanded(k, h); break;
        case 5: l = expanded(l, h + k); break;
        case 6:
            l = expanded(l, h);
            k = expanded(k, h);
            break;
        case 7:
            // l is congruent to h - k modulo 3; the residues are taken non-negative.
            if (l > 0) {
                // For h = 1, k = 0 and compressed l = 1 the residue is 2, so l = 3 - 2 = 1.
                l = 3 * l - (((k - h) % 3) + 3) % 3;
            } else if (l < 0) {
                l = 3 * l + (((h - k) % 3) + 3) % 3;
            }
            break;
        default: break;
    }
    IHKL(1) = h;
    IHKL(2) = k;
    IHKL(3) = l;
}

void IITAB4(DiftaRecord& DIFTA, FSpan<const int32_t> IHKL, int32_t K, WordClampCount& clamps) {
    DiftaRecord& D = DIFTA;
    D.ISTO4 += D.INCA4;
    const ListEntry entry = list_entry(D, D.ISTO4);
    for (int32_t i = 1; i <= 3; ++i) entry.index(i) = to_word(IHKL(i), clamps);
    entry.record_offset() = to_word(K - D.MCT, clamps);
}

int32_t record_base(const DiftaRecord& DIFTA, int32_t r) { return DIFTA.MCT + (r - 1) * DIFTA.record_words; }

// NCT is the base of the last row, not the end of the table, hence the added 1.
int32_t table_rows(const DiftaRecord& DIFTA) { return (DIFTA.NCT - DIFTA.MCT) / DIFTA.record_words + 1; }

// MARKA4 lies one entry before the list, matching IITAB4, which advances ISTO4 before it writes.
int32_t entry_base(const DiftaRecord& DIFTA, int32_t j) { return DIFTA.MARKA4 + j * DIFTA.INCA4; }

int32_t entry_count(const DiftaRecord& DIFTA) { return (DIFTA.ISTO4 - DIFTA.MARKA4) / DIFTA.INCA4; }

int32_t address_entry(int32_t r, int32_t c, int32_t s) { return s * (kAddressRowSpan * (c - 1) + r); }

AddressLookup look_up_reflection(const DiftaRecord& DIFTA, FSpan<const int32_t> H) {
    // Tested before packing, since an outside triple can alias: in the box of limits 2, both 0 0 3
    // and 0 1 -2 pack to 3.
    for (int32_t i = 1; i <= 3; ++i) {
        if (std::abs(H(i)) > DIFTA.MAXHKL(i)) return AddressLookup{};
    }
    return address_of_packed(DIFTA, INPACK(DIFTA, H));
}

int32_t looked_up_phase(const AddressLookup& hit, int32_t phi) {
    // The remainder keeps its sign, so phi = 30 with a shift of 180 and sign -1 gives -210, then
    // 150.
    const int32_t p = (hit.sign * (phi + SINCOS.phase_shift(hit.code))) % 360;
    return p < 0 ? p + 360 : p;
}

}  // namespace tormex
