// Named view of the peak list ATX4(4, N): x, y, z and the value of each peak.
//
// The value keeps its representation, since it is sorted on and printed: for a Fourier map it is
// packed (whole part from the peak volume, fraction the square-root height / 1000), 0 marks a
// merged duplicate or a peak without height, and a peak used up by the interpretation (the mate
// of an atom, a satellite of a heavy atom, the mate of a rejected weak atom) is made negative.
// After the cycle's close the same column holds the new list's signed heights.
#pragma once

#include <cmath>
#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "kernel/coordinates.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kPeakValues = 4;

template <class T>
class BasicPeakList : public detail::SiteRows<T, kPeakValues> {
    using Base = detail::SiteRows<T, kPeakValues>;
    static constexpr bool kWritable = !std::is_const_v<T>;

public:
    using Base::Base;

    // The stored value: packed, signed.
    template <Index I>
    T& value(I J) const {
        return this->slot(4, J);
    }
    // Still free and of some height: above 0.1. The loops that pass over a peak test `<= 0.1`,
    // which is !open(J) for every value but NaN.
    template <Index I>
    bool open(I J) const {
        return value(J) > 0.1f;
    }
    // The value without the mark of a used-up peak.
    template <Index I>
    float magnitude(I J) const {
        return std::fabs(value(J));
    }
    // Marks peak J used up (negative); a peak already taken stays as it is.
    template <Index I>
        requires kWritable
    void take(I J) const {
        value(J) = -std::fabs(value(J));
    }
};

using PeakList = BasicPeakList<float>;
using ConstPeakList = BasicPeakList<const float>;

}  // namespace tormex
