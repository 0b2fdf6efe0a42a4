// The cross table of the heavy-atom set search and the state of its set enumeration: the records
// CROS2 (one value for every pair of entries of the search-peak list, packed) and CONCOM (the
// candidate list, the combination level by level, the break level and the exclusion marks), the
// block writer of the table (WRCROS), the largest set size that the site weights allow (MXESUM),
// and the two tests of the leading levels of a set (MULSET, NRATY).
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t MXPKS = 150;                  // entries of the search-peak list
inline constexpr int32_t kCrossTableCapacity = MXPKS * (MXPKS + 1) / 2;  // pairs, the diagonal included (NMAXP2)
inline constexpr int32_t kMaxSetSize = 20;             // members of a set (levels)

// The cross table. The value of entries I and J (I = J allowed) stands at IPOIN1(I, J, NPCT): the
// upper triangle of an NPCT x NPCT matrix row by row, so it moves when NPCT changes. Values are
// on the stored map's scale; the builder fills all kCrossTableCapacity values with PATAD first.
struct Cros2Record {
    int32_t IP2LST = 0;              // values in use, NPCT (NPCT + 1) / 2, once the table is built
    int32_t NPCT = 0;                // entries the table covers, 1..MXPKS
    FArray<float, kCrossTableCapacity> P1X2;  // the values, packed
};

// The state of the set enumeration. A candidate with entry number e holds e while open and
// e - c ICD (c >= 1 exclusion offsets, one per level that excluded it) while excluded; ICD is one
// more than the largest entry number, so an excluded value is never above -1.
struct ConcomRecord {
    FArray<int32_t, MXPKS> NSET;       // candidate list: entry numbers, places 1..NET
    int32_t NET = 0;                   // candidates
    int32_t NEP = 0;                   // levels of a set (the pass's set size)
    FArray<int32_t, kMaxSetSize> IEL;  // place in NSET of each level; IEL(1) = 0: none formed / ended
    FArray<int32_t, kMaxSetSize> NPSET;  // entry of each level
    int32_t IBRK = 0;                  // break level; 0 once the enumeration has ended
    int32_t ICD = 0;                   // exclusion offset
    int32_t MINBRK = 0;                // first level the enumeration may change

    bool is_open(int32_t place) const { return NSET(place) > 0; }
    // Adds one exclusion offset to the candidate at place (excluded once more).
    void exclude(int32_t place) { NSET(place) -= ICD; }
    // Takes one exclusion offset off an excluded candidate; an open candidate stays as it is.
    void lift(int32_t place) {
        if (NSET(place) <= 0) NSET(place) += ICD;
    }
    // The offsets the candidate at place carries.
    int32_t offsets(int32_t place) const;
    // Its entry number, whatever offsets it carries.
    int32_t entry(int32_t place) const { return NSET(place) + offsets(place) * ICD; }
};

// The cross table and the enumeration state of one set search: the search makes them with its
// run, builds the table once and hands both to the steps of its passes.
struct CrossTables {
    Cros2Record CROS2;
    ConcomRecord CONCOM;
};

// Writes the block of the entries N..N+NMULN-1 of one peak against N2..N2+NMULN2-1 of another
// (or the same) peak into the table CROS2 (its P1X2, row length its NPCT), from the ranked values
// XNO(4, 1..NX), best first: a pair of the i-th entries of both the best value; the first entry of
// one with the i-th repeated entry of the other value i+1; two repeated entries the second value;
// a value the list does not hold 0.0. An entry outside 1..NPCT or a row length outside 1..MXPKS
// ends the run through the internal-error path.
void WRCROS(int32_t N, int32_t NMULN, int32_t N2, int32_t NMULN2, FSpan2<const float> XNO, int32_t NX,
            Cros2Record& CROS2);

// Kept site weights of MXESUM; beyond them it answers -MXE.
inline constexpr int32_t MXE = 100;

// The largest number of the first NX peaks of X(5, NX) whose site weights (row 5) add up to less
// than SUMMX + 0.0001 (the smallest weights kept, in one pass); -MXE once MXE weights are kept
// and another peak follows.
int32_t MXESUM(FSpan2<const float> X, int32_t NX, float SUMMX);

// The largest set size of a search over the peaks X(5, NX) with the heavy-atom content HEAVYN:
// MXESUM's count, at most kMaxSetSize; MXESUM's answer "more than MXE fit" is a set as large as a
// set can be, never a count below 2.
int32_t largest_set_size(FSpan2<const float> X, int32_t NX, float HEAVYN);

// The first level 1..NP whose member NPSET(level) breaks the multiplicity order (a repeated entry
// that does not directly continue the entries of its peak from the latest first entry), or NP + 1.
// NMUL(p) > 0 marks a first entry, 0 or below a repeated entry; N is the length of NMUL.
int32_t MULSET(FSpan<const int32_t> NPSET, int32_t NP, FSpan<const int32_t> NMUL, int32_t N);

// Gives the members IPKSET(1..NPS) heavy types within the numbers NCONST(1..LT): levels 1..NPS-1
// in order each the heaviest type with room from its bound ICANPK(p) on; the last level the
// lightest type with room from J down to its bound, which J then receives. The result is the
// first level that finds no type, or NPS + 1. Types above LT have no room.
int32_t NRATY(int32_t& J, FSpan<const int32_t> NCONST, int32_t LT, FSpan<const int32_t> IPKSET, int32_t NPS,
              FSpan<const int32_t> ICANPK, int32_t NP);

}  // namespace tormex
