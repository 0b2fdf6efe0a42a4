// The Patterson vector list of a HOLVA run (PATPKS.VP): four reals per vector, one column each:
//   1, 2, 3   the vector's fractional x, y, z as the ATOMS file gives it
//   4         its height: map-file units as read; the stored map's scale once the heavy-light
//             list has converted the list (PATPKS.SC2DEK then 1)
// Entry 1 is the origin, at the nominal height kOriginVectorHeight.
// PattersonVectors names them: an accessor is the same load or store as VP(row, n).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kPattersonVectorValues = 4;

template <class T>
class BasicPattersonVectors : public detail::SiteRows<T, kPattersonVectorValues> {
    using Base = detail::SiteRows<T, kPattersonVectorValues>;

public:
    using Base::Base;

    template <Index I>
    T& height(I n) const {
        return this->slot(4, n);
    }
    // The three components of vector n, for the routines that take a vector as a span.
    template <Index I>
    FSpan<T> vector(I n) const {
        return this->xyz(n);
    }
};

using PattersonVectors = BasicPattersonVectors<float>;
using ConstPattersonVectors = BasicPattersonVectors<const float>;

}  // namespace tormex
