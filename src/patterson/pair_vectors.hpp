// The pair vectors of the image search (ImagevRecord::VEC, from point 1 to a position of point 2)
// and the view vectors made of them (VECVWP, from the view point): four reals per vector, one
// column each:
//   1, 2, 3   the vector's fractional x, y, z
//   4         the symmetry minimum function's value at the position it leads to, on the stored
//             map's scale
// PairVectors names them: an accessor is the same load or store as VEC(row, n).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kPairVectorValues = 4;

template <class T>
class BasicPairVectors : public detail::SiteRows<T, kPairVectorValues> {
    using Base = detail::SiteRows<T, kPairVectorValues>;

public:
    using Base::Base;

    template <Index I>
    T& value(I n) const {
        return this->slot(kPairVectorValues, n);
    }
    // The three components of vector n, for the routines that take a vector as a span.
    template <Index I>
    FSpan<T> vector(I n) const {
        return this->xyz(n);
    }
    // Vector m of `from`, whole, into place n.
    template <class U>
    void copy_from(const BasicPairVectors<U>& from, int32_t m, int32_t n) const {
        this->copy_entry(from, m, n);
    }
};

using PairVectors = BasicPairVectors<float>;
using ConstPairVectors = BasicPairVectors<const float>;

}  // namespace tormex
