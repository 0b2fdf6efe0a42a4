// The result records of the origin scan (OCMINF's XOUT): kScanRecordLength reals per record, one
// column each:
//   1, 2, 3   the trial position found, fractional x, y, z
//   4         its minimum-function value on the stored map's scale, the key the records are
//             ranked by
//   5         the hand: +1 for the position as given, -1 for its inverse
// ScanRecords names them: an accessor is the same load or store as XOUT(row, k).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Records of the list mode of OCMINF.
inline constexpr int32_t kOriginScanRecords = 20;
// Values of one result record: x, y, z, height, hand.
inline constexpr int32_t kScanRecordLength = 5;

inline constexpr int32_t kScanHeightRow = 4;
inline constexpr int32_t kScanHandRow = 5;

template <class T>
class BasicScanRecords : public detail::SiteRows<T, kScanRecordLength> {
    using Base = detail::SiteRows<T, kScanRecordLength>;

public:
    using Base::Base;

    template <Index I>
    T& height(I k) const {
        return this->slot(kScanHeightRow, k);
    }
    template <Index I>
    T& hand(I k) const {
        return this->slot(kScanHandRow, k);
    }
    // The record was found for the position as given, not for its inverse.
    template <Index I>
    bool given_hand(I k) const {
        return hand(k) > 0.0f;
    }
    // The three components of position k, for the routines that take a position as a span.
    template <Index I>
    FSpan<T> position_span(I k) const {
        return this->xyz(k);
    }
};

using ScanRecords = BasicScanRecords<float>;
using ConstScanRecords = BasicScanRecords<const float>;

}  // namespace tormex
