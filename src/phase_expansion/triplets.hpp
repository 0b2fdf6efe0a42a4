// Triplet generation of the tangent refinement, GENER.
//
// Every unordered pair (H1, H2) of the working list (the basic set of the coming cycle) is taken
// once; for every symmetry equivalent H1' of H1 and its Friedel mate, the third reflection
// H3 = H1' + H2 is found through the address table, and the pair's contribution is added to
// the cosine sum A (word 4), the sine sum B (word 5) and the weight sum F (word 6) of the record
// of H3. No list of triplets is kept: each one is used as it is found.
//
// The sums are carried in 32 bits during the pass and stored back into their 16-bit words at its
// end (clamped at 32767 and counted, never wrapped); a record whose weight sum has passed 32000
// takes no further contribution in the pass.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "runtime/farray.hpp"

namespace tormex {

struct GelmorSettings;

struct GelmorRun;

// Weight sum above which a record receives nothing more in one pass.
inline constexpr int32_t kTripletWeightGuard = 32000;

// The phase (1..360) that a triplet gives the stored reflection of H3: relation_sign times the
// sum of the phase of H1' (phase of H1 plus the shift of the equivalent, unreduced) and the phase
// of H2, less the special phase of the address entry, folded with the remainder of the dividend's
// sign and lifted into 1..360.
int32_t triplet_phase(int32_t phi1_equivalent, int32_t phi2, int32_t relation_sign, int32_t entry_shift);

// One triplet's additions, in integer arithmetic with truncation: (P cos phi3)/10^6,
// (P sin phi3)/10^6 and P/1000, the cosine and sine read from the sine table T in thousandths.
struct TripletContribution {
    int32_t A = 0;
    int32_t B = 0;
    int32_t F = 0;
};
TripletContribution triplet_contribution(int32_t P, int32_t phi3, const SincosRecord& T);

// The stored reflection of H3 = H1' + H2, with H1' column j of klad (indices and packed index) and
// H2 given by its indices and packed index p2: absent when H3 is the null reflection, lies outside
// the index box or is not in the address table. With the linear packing of an uncompressed box
// the packed index of H3 is p1 + p2, so the address table is asked before the indices are formed.
// Inline: the triplet passes ask it for every equivalent of every pair.
inline AddressLookup third_reflection(const DiftaRecord& DIFTA, const KladRecord& klad, int32_t j,
                                      FSpan<const int32_t> H2, int32_t p2) {
    const DiftaRecord& D = DIFTA;
    AddressLookup hit;
    if (D.MCTLAT <= 1) {
        hit = address_of_packed(DIFTA, klad.ICODE(4, j) + p2);
        if (!hit.found) return hit;
    }
    const FArray<int32_t, 3> H3 = {klad.ICODE(1, j) + H2(1), klad.ICODE(2, j) + H2(2), klad.ICODE(3, j) + H2(3)};
    for (int32_t m = 1; m <= 3; ++m) {
        if (std::abs(H3(m)) > D.MAXHKL(m)) return AddressLookup{};
    }
    return D.MCTLAT <= 1 ? hit : address_of_packed(DIFTA, INPACK(DIFTA, H3));
}

// Turns the shift codes that SYMEQ left in columns 1..N of klad.ISHIFT into the phases of the
// equivalents of a reflection of phase phi (unreduced), and columns N+1..2N into those of their
// Friedel mates (negated). A shift of an odd multiple of 30 degrees (code 0) has no special
// phase; the operators of the crystal data never give one, and such a column is marked unusable.
void equivalent_phases(KladRecord& klad, int32_t N, int32_t phi, FSpan<bool> usable);

// Adds the triplet sums of the current working list into words 4 to 6 of the records of DIFTA.
// Needs the address table, the working list, the sine table and the crystal data; never clears
// the sums (the stages before it and STARTS do).
void GENER(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, WordClampCount& clamps);

}  // namespace tormex
