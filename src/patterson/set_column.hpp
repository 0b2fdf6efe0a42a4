// One heavy-atom set held as a column of a set table: AtomValues values per atom from row 1, the
// fractional x, y, z and the site weight first, and the set's own rows after its atoms. The kept
// sets (kept_sets.hpp) and the scored sets of a pass (pass_sets.hpp) name their rows on it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "patterson/holva_setup.hpp"
#include "runtime/farray.hpp"

namespace tormex::detail {

template <class T, int32_t AtomValues>
class SetColumn {
public:
    constexpr explicit SetColumn(FSpan<T> column) : c_(column) {}
    // A view of a writable set is also a view of a read-only one.
    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    constexpr SetColumn(const SetColumn<U, AtomValues>& o) : c_(o.raw()) {}  // NOLINT

    // Coordinate i (1..3) of atom k (1..20), and its site weight.
    T& coord(int32_t i, int32_t k) const {
        TORMEX_BOUND(i, 3, "coordinate");
        return atom_value(k, i);
    }
    T& weight(int32_t k) const { return atom_value(k, 4); }

    // The column as the untyped view.
    constexpr FSpan<T> raw() const { return c_; }

protected:
    // Value v (1..AtomValues) of atom k.
    T& atom_value(int32_t k, int32_t v) const {
        TORMEX_BOUND(k, MXHEAV, "set atom");
        return c_(AtomValues * (k - 1) + v);
    }
    // The first value of atom k's run.
    static constexpr int32_t atom_start(int32_t k) { return AtomValues * (k - 1) + 1; }

    FSpan<T> c_;
};

}  // namespace tormex::detail
