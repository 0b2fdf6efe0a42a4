// The scored sets of one pass of the set search (the pass table X, and the image being scored,
// ImagevRecord::XF): one column of kPassSetRows reals per set, best first, at most kPassSets sets.
// The one-atom start sets, the image search and the P1 search fill it; the discrimination takes
// its sets into the kept sets of the run (XZ, see kept_sets.hpp).
//
// Rows of a set:
//   4k-3, 4k-2, 4k-1   fractional x, y, z of atom k (k = 1..20)
//   4k                 site weight of atom k
//   81                 number of atoms, a whole number as a real
//   82                 the atom count of the image: the sum of its weights
//   83 (NXFVAL)        the score, the key the table is ordered by
//   84                 the sum of the map values of the image (0 for a start set or a P1 set)
//   85                 the candidate set the set came from (0 for a start set)
//
// PassSet is a named view of one set's column: every accessor is the same load or store as
// X(row, n), and the table and its sorting keep their layout. It is made on a column of the table,
// or on any run of four values per atom (a set's atoms alone, as the P1 search and the trace of
// the search hold them); a row beyond the run is caught by the view's bounds check in the checked
// build.
#pragma once

#include <cstdint>
#include <type_traits>

#include "patterson/holva_setup.hpp"
#include "patterson/set_column.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

// Rows of a set of the scored-set table of one pass, and the table's capacity.
inline constexpr int32_t kPassSetRows = 85;
inline constexpr int32_t kPassSets = 30;
// Value above any stored height (those end at 305.6): the weight per atom of an image's score is
// PMAX - PLIM(3), and the weight term of a search peak's ranking key outweighs any difference of
// heights.
inline constexpr float PMAX = 30254.0f;

inline constexpr int32_t kPassAtomValues = 4;  // rows per atom of a set: x, y, z, weight
// Rows of a set after its atoms.
inline constexpr int32_t kKeptAtomsRow = 81;   // number of atoms
inline constexpr int32_t kKeptCountRow = 82;   // atom count: the sum of the weights
inline constexpr int32_t NXFVAL = 83;          // score
inline constexpr int32_t kKeptSumRow = 84;     // sum of the image's values
inline constexpr int32_t kKeptSourceRow = 85;  // number of the candidate set it came from
static_assert(kPassAtomValues * MXHEAV < kKeptAtomsRow && kKeptSourceRow == kPassSetRows);

template <class T>
class BasicPassSet : public detail::SetColumn<T, kPassAtomValues> {
    using Base = detail::SetColumn<T, kPassAtomValues>;
    using Base::c_;

public:
    using Base::Base;

    // The three coordinates of atom k (1..20) as a span.
    FSpan<T> position_span(int32_t k) const {
        TORMEX_BOUND(k, MXHEAV, "set atom");
        return c_.sub(Base::atom_start(k), 3);
    }
    // The first n atoms, kPassAtomValues values each, in storage order.
    FSpan<T> atom_values(int32_t n) const { return c_.sub(1, kPassAtomValues * n); }

    T& atom_count() const { return c_(kKeptAtomsRow); }
    T& image_atoms() const { return c_(kKeptCountRow); }
    T& score() const { return c_(NXFVAL); }
    T& image_sum() const { return c_(kKeptSumRow); }
    T& source() const { return c_(kKeptSourceRow); }
    // The number of the candidate set it came from (0 for a start set).
    int32_t candidate() const { return source_after_mark(source()); }
    // Row 81 as the whole number it holds.
    int32_t atoms() const { return NINT(atom_count()); }
};

using PassSet = BasicPassSet<float>;
using ConstPassSet = BasicPassSet<const float>;

// Set n of the pass table X.
template <class Table>
auto pass_set(Table&& X, int32_t n) {
    return column_view<BasicPassSet>(X, n);
}

}  // namespace tormex
