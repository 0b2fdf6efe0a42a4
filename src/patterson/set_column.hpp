// One heavy-atom set held as a column of a set table: AtomValues values per atom from row 1, the
// fractional x, y, z and the site weight first, and the set's own rows after its atoms. The kept
// sets (kept_sets.hpp) and the scored sets of a pass (pass_sets.hpp) name their rows on it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "patterson/holva_setup.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

// The source row of a set (kept or scored): the number of the candidate set it was built from as
// a whole real, 0 for none. Two roundings read it back: its whole part, and the whole part after
// 0.1 is added. On what the rows hold (the whole numbers 0..140, each converted exactly) the two
// give the same number; they would differ on a negative whole number (-3 gives -3 and -2) and on a
// fraction from .9 on (2.95 gives 2 and 3).
inline float source_code(int32_t set) { return static_cast<float>(set); }
inline int32_t source_whole_part(float code) { return INT(code); }
inline int32_t source_after_mark(float code) { return INT(code + 0.1f); }

}  // namespace tormex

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
