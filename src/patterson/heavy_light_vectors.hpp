// The list of heavy-light vectors of a HOLVA run (HeavyLightList::V): five reals per vector, one
// column each:
//   1, 2, 3   the vector's fractional x, y, z (one Patterson-symmetry image of a peak)
//   4         the number of its Patterson peak plus a mark of 0.01, so that the truncation
//             gives the number back
//   5         the value of the trial position the vector gives against the set in hand, above
//             the zero level (a work value, written afresh by every call)
// Row 1 doubles as a flag: it is kept above kUnflaggedVector while the vector is free, and a call
// flags a vector by taking whole cells off it until it is negative, and frees it again by adding
// them back; the vector itself is the same modulo the lattice throughout.
// HeavyLightVectors names them: an accessor is the same load or store as V(row, n).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

inline constexpr int32_t kHeavyLightValues = 5;
inline constexpr int32_t kHeavyLightPeakRow = 4;
inline constexpr int32_t kHeavyLightValueRow = 5;  // the key the trial positions are ranked by
// Row 1 of a free vector is above this.
inline constexpr float kUnflaggedVector = 0.00001f;

template <class T>
class BasicHeavyLightVectors : public detail::SiteRows<T, kHeavyLightValues> {
    using Base = detail::SiteRows<T, kHeavyLightValues>;

public:
    using Base::Base;

    // The peak number with its mark, as stored; and the peak number.
    template <Index I>
    T& peak_code(I n) const {
        return this->slot(kHeavyLightPeakRow, n);
    }
    template <Index I>
    int32_t peak(I n) const {
        return INT(peak_code(n));
    }
    template <Index I>
    T& value(I n) const {
        return this->slot(kHeavyLightValueRow, n);
    }
    // The three components of vector n, for the routines that take a vector as a span.
    template <Index I>
    FSpan<T> vector(I n) const {
        return this->xyz(n);
    }

    // The flag on row 1 (see above).
    template <Index I>
    bool flagged(I n) const {
        return this->slot(1, n) <= 0.0f;
    }
    template <Index I>
    void flag(I n) const {
        while (this->slot(1, n) >= 0.0f) this->slot(1, n) -= 1.0f;
    }
    template <Index I>
    void clear_flag(I n) const {
        while (this->slot(1, n) <= kUnflaggedVector) this->slot(1, n) += 1.0f;
    }

    // Vector `from` copied whole into place `to`, when the list closes up.
    template <Index I>
    void copy(I from, I to) const {
        this->copy_entry(*this, from, to);
    }
};

using HeavyLightVectors = BasicHeavyLightVectors<float>;
using ConstHeavyLightVectors = BasicHeavyLightVectors<const float>;

}  // namespace tormex
