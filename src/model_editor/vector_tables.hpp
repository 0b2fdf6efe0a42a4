// Tables of directions through the centre of a search model, in which two vectors on one line
// (in either sense) count as one. The point-symmetry search keeps two: the outermost atoms'
// positions, and the candidate directions of symmetry elements formed from them.
//
// A table holds 9 values per column, one vector per column, at most 37 columns; the caller owns
// it and the count of its valid columns, the newest being the column numbered by the count.
//   rows 1..3  the vector (Angstrom, or Angstrom squared for a cross product)
//   row 4      the caller's (the radial table keeps the atom's atomic number there)
//   row 5      its length
//   rows 6..8  its direction (unit vector)
//   row 9      its direction tolerance: its uncertainty over its length. A new vector's
//              uncertainty is 0.2 or 3 % of its length, whichever is larger; every fold adds
//              to it.
// Two columns are collinear when the distance between their directions, or the length of the sum
// of their directions, is at most the sum of their tolerances.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kVectorRows = 9;
inline constexpr int32_t kVectorColumns = 37;
using VectorTable = FArray<float, kVectorRows, kVectorColumns>;

// The rows of a column, by what they hold.
struct DirectionRow {
    static constexpr int32_t x = 1;          // the vector
    static constexpr int32_t y = 2;
    static constexpr int32_t z = 3;
    static constexpr int32_t tag = 4;        // the caller's
    static constexpr int32_t length = 5;
    static constexpr int32_t direction = 6;  // first of the three components of the unit vector
    static constexpr int32_t tolerance = 9;
};

// Rows 5..9 of column I from its rows 1..3. A vector of length 0 gets length, direction and
// tolerance 0: no direction, and nothing to divide by.
void VECIN(int32_t I, FSpan2<float> A);

// Drops the newest column (N decreases by one) when it is collinear with one of columns 1..N-1.
void VECAT(int32_t& N, FSpan2<const float> A);

// Drops the newest column when it is shorter than 0.8 (the first column always stays), or folds
// it into the first collinear earlier column (added to it, or subtracted when it points the other
// way) and drops it; otherwise leaves it as a new column.
void VECEQ(int32_t& N, FSpan2<float> A);

// Rows 5..9 of column I again after a fold changed its rows 1..3; the error stop "Impossible
// atoms.." when the folded vector is shorter than 0.1.
void VECUP(int32_t I, FSpan2<float> A);

}  // namespace tormex
