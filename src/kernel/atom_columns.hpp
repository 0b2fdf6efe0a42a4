// The one table of atom-list columns. An atom list keeps its ten parameters per atom in
// ATXYZ(10, N), in the order of the atom file: x, y, z, occupancy, then B (isotropic) or B11,
// B22, B33, B23, B13, B12. AtomSites is a named view over that storage: the layout, the row
// copies and the files stay as they are, and every access says what it reaches.
//
// An accessor is the same load as ATXYZ(k, i): a constant row, a stride of ten, and the one
// check of the atom index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "kernel/coordinates.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// The parameters of an atom by slot.
enum class AtomParam : int32_t {
    x = 1,
    y,
    z,
    occupancy,
    b,  // B of an isotropic atom, and B11 of an anisotropic one: one column (see BasicAtomSites::b)
    b22,
    b33,
    b23,
    b13,
    b12
};
// The six displacement values of an anisotropic atom, by slot (file order, not term order).
enum class Bij : int32_t { b11 = 5, b22, b33, b23, b13, b12 };

inline constexpr int32_t kAtomParams = 10;

// B22 of an isotropic atom, as the reader leaves it: below every test of anisotropy.
inline constexpr float kIsotropicMark = -1.0E-6f;

namespace detail {

[[noreturn, gnu::cold, gnu::noinline]] inline void wrong_rows(int32_t rows, int32_t expected) {
    throw InternalError("a table of " + std::to_string(expected) + " values per entry handed over with " +
                        std::to_string(rows));
}

// A checked view of an array of Rows values per entry whose first three are the fractional
// coordinates of a site (the atom list's ten, the peak list's four): the leading dimension is
// checked once where the view is made, so an access needs only the entry index checked, and its
// stride is a constant.
template <class T, int32_t Rows>
class SiteRows {
    static constexpr bool kWritable = !std::is_const_v<T>;

public:
    constexpr SiteRows() = default;
    // Implicit: a routine that takes the view is called with the FSpan2 it took before.
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SiteRows(FSpan2<U> p) : p_(p.data()), n_(p.cols()) {  // NOLINT
        if (p.rows() != Rows) wrong_rows(p.rows(), Rows);
    }
    template <class U, int N>
        requires std::is_convertible_v<U*, T*>
    constexpr SiteRows(FArray<U, Rows, N>& a) : p_(a.data()), n_(N) {}  // NOLINT
    template <class U, int N>
        requires std::is_convertible_v<const U*, T*>
    constexpr SiteRows(const FArray<U, Rows, N>& a) : p_(a.data()), n_(N) {}  // NOLINT
    template <class U>
        requires std::is_convertible_v<U*, T*>
    SiteRows(HArray<U, 2>& a) : SiteRows(FSpan2<U>(a)) {}  // NOLINT
    template <class U>
        requires(std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>)
    constexpr SiteRows(const SiteRows<U, Rows>& o) : p_(o.raw().data()), n_(o.capacity()) {}  // NOLINT

    // Coordinate k (1..3) of entry i, for loops kept per component.
    template <Index I>
    T& coord(int32_t k, I i) const {
        TORMEX_BOUND(k, 3, "coordinate");
        return slot(k, i);
    }
    // A copy of the three coordinates: outside the loops over operators and peaks.
    template <Index I>
    Fractional position(I i) const {
        return Fractional(slot(1, i), slot(2, i), slot(3, i));
    }
    template <Index I>
        requires kWritable
    void set_position(I i, const Fractional& f) const {
        for (int32_t k = 1; k <= 3; ++k) slot(k, i) = f(k);
    }
    // The three coordinates of entry i in place, for the routines that take them as a span.
    template <Index I>
    FSpan<T> xyz(I i) const {
        return entry(i).sub(1, 3);
    }
    // Entry m of `from`, all Rows values, into entry n.
    template <class U>
        requires kWritable
    void copy_entry(const SiteRows<U, Rows>& from, int32_t m, int32_t n) const {
        for (int32_t k = 1; k <= Rows; ++k) slot(k, n) = from.raw()(k, m);
    }
    // The entries the storage holds (not the number in use).
    constexpr int32_t capacity() const { return n_; }
    // The storage as the untyped view; for the routines not yet converted.
    constexpr FSpan2<T> raw() const { return FSpan2<T>(p_, Rows, n_); }

protected:
    // Value k (1..Rows) of entry i: only the names of the views use a number.
    template <Index I>
    constexpr T& slot(int32_t k, I i) const {
        TORMEX_BOUND(k, Rows, "table row");
        TORMEX_BOUND(i, n_, "table entry");
        return p_[(k - 1) + (static_cast<std::ptrdiff_t>(i) - 1) * Rows];
    }
    // The Rows values of entry i, in storage order.
    template <Index I>
    FSpan<T> entry(I i) const {
        TORMEX_BOUND(i, n_, "table entry");
        return FSpan<T>(p_ + (static_cast<std::ptrdiff_t>(i) - 1) * Rows, Rows);
    }

private:
    T* p_ = nullptr;
    int32_t n_ = 0;
};

}  // namespace detail

// Named view of an atom list ATXYZ(10, N); T is float or const float.
template <class T>
class BasicAtomSites : public detail::SiteRows<T, kAtomParams> {
    using Base = detail::SiteRows<T, kAtomParams>;
    static constexpr bool kWritable = !std::is_const_v<T>;

public:
    using Base::Base;

    template <Index I>
    T& param(AtomParam p, I i) const {
        return this->slot(static_cast<int32_t>(p), i);
    }
    template <Index I>
    T& x(I i) const {
        return this->slot(1, i);
    }
    template <Index I>
    T& y(I i) const {
        return this->slot(2, i);
    }
    template <Index I>
    T& z(I i) const {
        return this->slot(3, i);
    }
    template <Index I>
    T& occupancy(I i) const {
        return this->slot(4, i);
    }
    // B of an isotropic atom; B11 of an anisotropic one. The structure factors of the automatic
    // mode, the mean B of the cycle start and the R2 refinement read it as B for every atom.
    template <Index I>
    T& b(I i) const {
        return this->slot(5, i);
    }
    template <Index I>
    T& bij(Bij k, I i) const {
        return this->slot(static_cast<int32_t>(k), i);
    }

    // The three tests of anisotropy the system makes; they agree on every value the reader
    // leaves (the mark, 0, or above 1e-6) and differ only for a small positive B22.
    // B22 above zero: the structure factors, ATBETA, FCALCI, X2AT, the pair sums.
    template <Index I>
    bool anisotropic(I i) const {
        return this->slot(6, i) > 0.0f;
    }
    // B22 above 1e-6: the reader's normalisation and the atom listing.
    template <Index I>
    bool anisotropic_as_read(I i) const {
        return this->slot(6, i) > 1.0E-6f;
    }
    // B22 and B11 both above 1e-5: the atom-file writer (a BIJ record follows).
    template <Index I>
    bool anisotropic_for_file(I i) const {
        return this->slot(6, i) > 1.0E-5f && this->slot(5, i) > 1.0E-5f;
    }

    template <Index I>
        requires kWritable
    void set_isotropic(I i) const {
        this->slot(6, i) = kIsotropicMark;
    }
    // The ten values of atom `from` onto atom `to`.
    template <Index I, Index J>
        requires kWritable
    void copy_site(I from, J to) const {
        for (int32_t k = 1; k <= kAtomParams; ++k) this->slot(k, to) = this->slot(k, from);
    }
    // Slots 5 to 10 (B or B11 and the other five) to zero.
    template <Index I>
        requires kWritable
    void clear_displacement(I i) const {
        for (int32_t k = 5; k <= kAtomParams; ++k) this->slot(k, i) = 0.0f;
    }
    // The ten values of atom i in file order: the readers, the writers and the SHELX codes.
    template <Index I>
    FSpan<T> params(I i) const {
        return this->entry(i);
    }
};

using AtomSites = BasicAtomSites<float>;
using ConstAtomSites = BasicAtomSites<const float>;

}  // namespace tormex
