// The interatomic vectors of a heavy-atom set under test (ASVECT of the set evaluation's vector
// table): five reals per vector, one column each:
//   1, 2, 3   the vector's fractional x, y, z
//   4         its expected height for the type assignment in hand (the overlap weights times the
//             atomic numbers of its atoms); 0 where no assignment was weighed yet
//   5         the stored map's value at the vector less the stored zero level PATAD
// SetVectors names them: an accessor is the same load or store as ASVECT(row, n).
#pragma once

#include <cstdint>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kSetVectorValues = 5;

template <class T>
class BasicSetVectors : public detail::SiteRows<T, kSetVectorValues> {
    using Base = detail::SiteRows<T, kSetVectorValues>;

public:
    using Base::Base;

    template <Index I>
    T& expected(I n) const {
        return this->slot(4, n);
    }
    template <Index I>
    T& map_value(I n) const {
        return this->slot(5, n);
    }
};

using SetVectors = BasicSetVectors<float>;
using ConstSetVectors = BasicSetVectors<const float>;

}  // namespace tormex
