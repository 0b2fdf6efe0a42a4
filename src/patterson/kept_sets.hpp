// The kept heavy-atom sets of a HOLVA run (XZ): one column of kSetRows reals per set, best first,
// at most MXSTSX sets. The direct interpretation of the vector list and the set search fill it,
// the size control, the candidate listing and the last recheck read it, and the output writes it.
//
// Rows of a set:
//   5k-4, 5k-3, 5k-2   fractional x, y, z of atom k (k = 1..20)
//   5k-1               site weight of atom k (printed as "mult")
//   5k                 atomic number of atom k, a whole number as a real
//   97, 98, 99         the image-seeking figures Min1, Minx (the heavy-light score) and MinAv
//   100                the weight sum of the set's type assignment
//   101 (NXPT)         number of atoms, a whole number as a real
//   102                the atom count of the image the set came from (the sum of its weights)
//   103 (NXVL)         the score (FOM), the key the table is ordered by
//   104                the sum of the map values of that image
//   105                the candidate set the set was built from; 0 for none
// A set of 20 atoms holds its twentieth atom in rows 96 to 100, so it carries none of the four
// figures of rows 97 to 100. Rows 102, 104 and 105 are 0 in a set of the direct interpretation.
//
// KeptSet is a named view of one set's column: every accessor is the same load or store as
// XZ(row, n), and the tables, the sorting and the files keep their layout.
#pragma once

#include <cstdint>
#include <type_traits>

#include "patterson/holva_setup.hpp"
#include "patterson/set_column.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

inline constexpr int32_t MXSTSX = 30;     // kept sets in XZ
inline constexpr int32_t kSetRows = 105;  // rows of a set in XZ
inline constexpr int32_t kSetAtomValues = 5;  // rows per atom of a set

// Rows of a set after its atoms; the sorting and merging of the table name their key by these.
inline constexpr int32_t kSetMin1Row = 97;
inline constexpr int32_t kSetMinxRow = 98;
inline constexpr int32_t kSetMinAvRow = 99;
inline constexpr int32_t kSetWeightSumRow = 100;
inline constexpr int32_t NXPT = 101;  // number of atoms
inline constexpr int32_t kSetImageAtomsRow = 102;
inline constexpr int32_t NXVL = 103;  // set score
inline constexpr int32_t kSetImageSumRow = 104;
inline constexpr int32_t kSetSourceRow = 105;  // the candidate set the set was built from

// Row 105 of a set the search did not build from a candidate set (the direct interpretation's).
inline constexpr int32_t kNoCandidate = 0;
// A heavy-light score (row 98) above this was computed; the recheck gives one to the sets below it.
inline constexpr float kNoMinx = 0.00005f;

// One set of the kept-set table, T float or const float. Made on a column of XZ, or on any
// run of five values per atom (a set's atoms alone); a row beyond the column is caught by the
// view's bounds check.
template <class T>
class BasicKeptSet : public detail::SetColumn<T, kSetAtomValues> {
    using Base = detail::SetColumn<T, kSetAtomValues>;
    using Base::atom_value;
    using Base::c_;

public:
    using Base::Base;

    // Atom k (1..20).
    T& x(int32_t k) const { return atom_value(k, 1); }
    T& y(int32_t k) const { return atom_value(k, 2); }
    T& z(int32_t k) const { return atom_value(k, 3); }
    T& atomic_number(int32_t k) const { return atom_value(k, 5); }
    // The atomic number of atom k as the whole number it holds.
    int32_t element(int32_t k) const { return NINT(atomic_number(k)); }
    // The first n atoms as a table of five rows per atom (x, y, z, weight, atomic number): the form
    // the vector checks and the type assignment read.
    FSpan2<T> atom_rows(int32_t n) const { return FSpan2<T>(c_.sub(1, kSetAtomValues * n), kSetAtomValues); }

    // The figures of a set of fewer than 20 atoms (see has_figures).
    T& min1() const { return c_(kSetMin1Row); }
    T& minx() const { return c_(kSetMinxRow); }
    T& min_av() const { return c_(kSetMinAvRow); }
    T& weight_sum() const { return c_(kSetWeightSumRow); }

    // Row 101 as stored, and as the whole number it holds.
    T& atom_count() const { return c_(NXPT); }
    int32_t atoms() const { return NINT(atom_count()); }
    T& image_atoms() const { return c_(kSetImageAtomsRow); }
    T& score() const { return c_(NXVL); }
    T& image_sum() const { return c_(kSetImageSumRow); }
    T& source() const { return c_(kSetSourceRow); }
    // The number of the candidate set it was built from; kNoCandidate for none.
    int32_t candidate() const { return source_whole_part(source()); }

    // The named states of a set.
    // Built from a candidate set of the search (candidate sets are numbered from 1).
    bool from_candidate() const { return candidate() > kNoCandidate; }
    // Rows 97 to 100 hold the figures: a set of 20 atoms has its last atom there.
    bool has_figures() const { return atoms() < MXHEAV; }
    // The heavy-light score was computed, or is still wanted; a score of kNoMinx itself is neither
    // (the recheck asks "above" of the leading set and "below" of the others).
    bool has_minx() const { return minx() > kNoMinx; }
    bool awaits_minx() const { return minx() < kNoMinx; }
};

using KeptSet = BasicKeptSet<float>;
using ConstKeptSet = BasicKeptSet<const float>;

// Set n of the table XZ.
template <class Table>
auto kept_set(Table&& XZ, int32_t n) {
    return column_view<BasicKeptSet>(XZ, n);
}

}  // namespace tormex
