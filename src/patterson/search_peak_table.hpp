// The peak tables of the heavy-atom search: HOLVA's peaks of the symmetry map (XP), the search
// list with the cross table's entries (XP2, copies of those columns) and the points of an image
// (XEO). Five reals per peak, one column each:
//   1, 2, 3   fractional x, y, z
//   4         the height on the stored-map scale, the key the peaks are ranked by
//   5         outside the direct interpretation of the Patterson vectors (P1 method): the
//             multiplicity factor (1.0 on a general position, 1/m on a site of order m), set by
//             OCCUPA; before it, and throughout the P1 method, the number of the Patterson vector
//             the peak is an image of plus kVectorNumberMark
// SearchPeaks names them: an accessor is the same load or store as XP(row, n).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

inline constexpr int32_t kSearchPeakValues = 5;
inline constexpr int32_t kSearchPeakHeightRow = 4;  // the ranking key of the peaks
inline constexpr int32_t kSearchPeakFactorRow = 5;  // the ranking key of an image's points

// The number of the Patterson vector a P1-method code names: the code is the number plus a mark
// below 1, so its whole part.
inline int32_t patterson_vector_number(float code) { return INT(code); }

// A search-peak entry kept in a table of reals (a member of a candidate set): the entry number as
// a whole real, 0.0 for the end of the members. Two roundings read it back: to the nearest whole
// number, and as the whole part after 0.1 is added. On what the tables hold (the whole numbers
// 0..150, each converted exactly) the two give the same entry; they would differ on a negative
// whole number (-3 gives -3 and -2) and on a fraction between .5 and .9 (2.5 gives 3 and 2).
inline int32_t stored_entry_nearest(float stored) { return NINT(stored); }
inline int32_t stored_entry_whole_part(float stored) { return INT(stored + 0.1f); }

template <class T>
class BasicSearchPeaks : public detail::SiteRows<T, kSearchPeakValues> {
    using Base = detail::SiteRows<T, kSearchPeakValues>;

public:
    using Base::Base;

    template <Index I>
    T& height(I n) const {
        return this->slot(kSearchPeakHeightRow, n);
    }
    // The multiplicity factor: the share of a whole atom the peak stands for.
    template <Index I>
    T& multiplicity(I n) const {
        return this->slot(kSearchPeakFactorRow, n);
    }
    // The same row in the P1 method: the Patterson vector's number + kVectorNumberMark.
    template <Index I>
    T& vector_code(I n) const {
        return this->slot(kSearchPeakFactorRow, n);
    }
    // The Patterson vector's number that the code of peak n holds (P1 method).
    template <Index I>
    int32_t vector_number(I n) const {
        return patterson_vector_number(vector_code(n));
    }
    // The five values of peak n, for the copies between the tables.
    template <Index I>
    FSpan<T> peak(I n) const {
        return this->entry(n);
    }
};

using SearchPeaks = BasicSearchPeaks<float>;
using ConstSearchPeaks = BasicSearchPeaks<const float>;

}  // namespace tormex
