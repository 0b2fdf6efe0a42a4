// The packed reflection index of the phase expansion, the address table that maps it to a row of
// the reflection table, the layout of the reflection records and the working list of 4-word
// entries behind them, all in DIFTA.ITAB.
//
// A triple (h, k, l) inside the index box MAXHKL packs to MCH*h + MCK*k' + l', where k' and l'
// are k and l compressed by the lattice code MCTLAT (a centred lattice fixes the parity, or the
// residue modulo 3, of one index by the others, so that index is halved or taken by thirds). The
// packed index of -H is -p; 0 0 0 packs to 0; every allowed triple of the box has its own
// 1 <= |p| <= MCT.
//
// Address-table word q (1..MCT): 0 when no row of the table is an equivalent of the triples with
// packed index +-q; else sign * (4096*(c - 1) + r): r the row, c the phase-shift code (1..8, the
// index of SINCOS.IDEG) of the equivalent with this packed index, the sign that of its packed
// index.
#pragma once

#include <cstdint>

#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kAddressRowSpan = 4096;  // rows per phase-shift code in an address entry

// The address table, words 1..MCT of ITAB (const when T is): word q is the address entry of the
// packed indices +q and -q, read and written as a 16-bit word exactly as before.
template <class T>
class AddressTableOf {
public:
    AddressTableOf(T& table, int32_t MCT) : table_(table), mct_(MCT) {}
    // The entry of the packed index +-q, 1 <= q <= MCT.
    decltype(auto) entry(int32_t q) const {
        TORMEX_BOUND(q, mct_, "address entry");
        return table_(q);
    }
    // Every entry 0: no packed index has a row yet.
    void clear() const {
        for (int32_t q = 1; q <= mct_; ++q) entry(q) = 0;
    }

private:
    T& table_;
    int32_t mct_;
};

using AddressTable = AddressTableOf<FArray<int16_t, kItabWords>>;
inline AddressTable address_table(DiftaRecord& D) { return {D.ITAB, D.MCT}; }
inline AddressTableOf<const FArray<int16_t, kItabWords>> address_table(const DiftaRecord& D) {
    return {D.ITAB, D.MCT};
}

// Divisors of k and l under the lattice code: ck 2 for codes 4 and 6; cl 2 for codes 2, 3, 5, 6
// and 3 for code 7; 1 otherwise.
void packing_divisors(int32_t code, int32_t& ck, int32_t& cl);

// Sets the packing constants for the index box MAXHKL and lattice code MCTLAT of DIFTA: MAXK is
// made even when k is halved, MAXL even when l is halved and a multiple of 3 when l is taken by
// thirds; then MCK, MCH, I34, I35 (the largest compressed k and l) and MCT.
void set_packing_constants(DiftaRecord& DIFTA);

// Packed index of the triple I (h, k, l); reads MCH, MCK, MCTLAT. No test is made on the triple:
// one outside the box or off the lattice packs to some integer that may alias another triple.
int32_t INPACK(const DiftaRecord& DIFTA, FSpan<const int32_t> I);

// The triple IHKL (h, k, l) of the packed index IPACK; reads MCT, MCH, MCK, MAXHKL(1), I34, I35,
// MCTLAT.
void XUNPAK(const DiftaRecord& DIFTA, int32_t IPACK, FSpan<int32_t> IHKL);

// Appends one entry to the working list: ISTO4 advances by INCA4, then the entry's words hold
// h, k, l of IHKL and K - MCT, the offset of the record at base K. No capacity test: the caller
// appends only while ISTO4 + INCA4 <= MAXA4. A word that does not fit is clamped and counted in clamps.
void IITAB4(DiftaRecord& DIFTA, FSpan<const int32_t> IHKL, int32_t K, WordClampCount& clamps);

// Base of row r of the reflection table (its words are ITAB(base + 1 .. base + record_words)).
int32_t record_base(const DiftaRecord& DIFTA, int32_t r);
// Rows of the reflection table: (NCT - MCT)/record_words + 1.
int32_t table_rows(const DiftaRecord& DIFTA);
// Base of working-list entry j (1 = the first), and the number of entries in the list.
int32_t entry_base(const DiftaRecord& DIFTA, int32_t j);
int32_t entry_count(const DiftaRecord& DIFTA);

// The address-table value of an equivalent of row r with phase-shift code c whose packed index
// has the sign s (+1 or -1). At most 32767 in magnitude for r <= 4095.
int32_t address_entry(int32_t r, int32_t c, int32_t s);

// What the address table says of a triple H.
struct AddressLookup {
    bool found = false;  // a row of the table is an equivalent of H or of -H
    int32_t packed = 0;  // packed index p of H (0 when H lies outside the box)
    int32_t row = 0;     // row r of the reflection table
    int32_t code = 0;    // phase-shift code c of the equivalent, 1..8
    int32_t sign = 0;    // +1: H is that equivalent; -1: H is its Friedel opposite
};

// The address-table entry of the packed index p of a triple inside the index box (the caller has
// tested the box): absent when p = 0, |p| > MCT or ITAB(|p|) = 0. Inline: the triplet pass asks it
// for every equivalent of every pair.
inline AddressLookup address_of_packed(const DiftaRecord& DIFTA, int32_t p) {
    const DiftaRecord& D = DIFTA;
    AddressLookup hit;
    hit.packed = p;
    const int32_t q = std::abs(p);
    if (q == 0 || q > D.MCT) return hit;
    const int32_t v = address_table(D).entry(q);
    if (v == 0) return hit;
    const int32_t a = std::abs(v);
    hit.found = true;
    hit.row = a % kAddressRowSpan;
    hit.code = a / kAddressRowSpan + 1;
    hit.sign = (v > 0) == (p > 0) ? 1 : -1;
    return hit;
}

// The look-up of H: absent when |H(i)| > MAXHKL(i) for some i, when p = 0 or |p| > MCT, or when
// ITAB(|p|) = 0; else the row, code and sign s = sign(v)*sign(p) of the entry v.
AddressLookup look_up_reflection(const DiftaRecord& DIFTA, FSpan<const int32_t> H);

// Phase of a looked-up triple, 0..359 degrees, from the phase phi of its row:
// s*(phi + IDEG(c)) modulo 360. Needs the sine table filled (QM38).
int32_t looked_up_phase(const AddressLookup& hit, int32_t phi);

}  // namespace tormex
