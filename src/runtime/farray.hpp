// Arrays indexed from 1, first index varying fastest (column-major), so index expressions such as
// ATXYZ(I, J) read exactly as the record layouts give them.
//
// - FArray<T, D1, D2, ...>: fixed extents, held in place (records, local tables, constant tables
//   that are list-initialised in storage order).
// - HArray<T, R>: run-time extents, held on the heap (grids, large stores).
// - FSpan, FSpan2, FSpan3: views that a routine takes as its array arguments. They carry their
//   extents, so an index inside the routine is checked against what the caller handed over.
//
// Indices are integers: a real index does not compile. Every build checks every index
// (TORMEX_CHECK_BOUNDS, defined unless a build leaves the checks out to measure their cost) and
// ends a run that breaks one through a typed InternalError: "Internal error: ..." and status 1.
// The few hottest loops check once, at their entry, what bounds all their indices, and then read
// the storage of their views (the sine table of the structure-factor sums, the slab placement of
// the map, the sign transform, DETSEQ's move, the intensity of shifted copies).
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace tormex {

// A broken invariant of the program itself (an index outside its array, a character position
// outside its field). The program entry ends the run through the error stop, so the listings keep
// everything written up to it.
class InternalError : public std::exception {
public:
    explicit InternalError(std::string what) : what_(std::move(what)) {}
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// Ends the run as an internal error unless `ok`: `who` names the routine whose invariant broke.
inline void require(bool ok, const char* who, const std::string& what) {
    if (!ok) throw InternalError(std::string(who) + ": " + what);
}

[[noreturn, gnu::cold, gnu::noinline]] inline void bounds_failure(const char* what, long index, long extent) {
    throw InternalError(std::string(what) + " index " + std::to_string(index) + " outside 1.." +
                        std::to_string(extent));
}

#ifdef TORMEX_CHECK_BOUNDS
#define TORMEX_BOUND(i, n, what)                                                                 \
    do {                                                                                         \
        if ((i) < 1 || (i) > (n)) ::tormex::bounds_failure(what, static_cast<long>(i),          \
                                                           static_cast<long>(n));                \
    } while (0)
#else
#define TORMEX_BOUND(i, n, what) ((void)0)
#endif

// An array index: any integer type but bool, or a plain enumerator that stands for a position.
template <typename I>
concept Index = (std::integral<I> && !std::same_as<std::remove_cv_t<I>, bool>) ||
                (std::is_enum_v<I> && std::is_convertible_v<I, int>);

template <typename T>
class FSpan;
template <typename T>
class FSpan2;
template <typename T>
class FSpan3;

// A 1-based view of n consecutive elements: one column, one matrix or any run of a larger array
// handed to a routine that indexes it as its own vector.
template <typename T>
class FSpan {
public:
    constexpr FSpan() = default;
    constexpr FSpan(T* p, int n) : p_(p), n_(n) {}
    // A view of modifiable elements is also a view of constant ones.
    template <typename U>
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
    constexpr FSpan(const FSpan<U>& o) : p_(o.data()), n_(o.size()) {}  // NOLINT

    template <Index I>
    constexpr T& operator()(I i) const {
        TORMEX_BOUND(i, n_, "view");
        return p_[static_cast<std::ptrdiff_t>(i) - 1];
    }
    constexpr int size() const { return n_; }
    constexpr T* data() const { return p_; }
    constexpr T* begin() const { return p_; }
    constexpr T* end() const { return p_ + n_; }

    // Elements first..first+n-1 as a view of their own.
    template <Index I>
    FSpan sub(I first, int n) const {
        if (n > 0) {
            TORMEX_BOUND(first, n_, "view start");
            TORMEX_BOUND(static_cast<long>(first) + n - 1, n_, "view end");
        }
        return FSpan(p_ + (static_cast<std::ptrdiff_t>(first) - 1), n < 0 ? 0 : n);
    }
    // Element first to the end.
    template <Index I>
    FSpan from(I first) const {
        TORMEX_BOUND(first, n_ + 1, "view start");
        return FSpan(p_ + (static_cast<std::ptrdiff_t>(first) - 1), n_ - static_cast<int>(first) + 1);
    }
    void fill(const std::remove_const_t<T>& v) const { std::fill(begin(), end(), v); }

private:
    T* p_ = nullptr;
    int n_ = 0;
};

// A 1-based, column-major two-index view with leading dimension ld and ncol columns (a 3x3
// matrix out of a stack of matrices, the ATXYZ(10, NAT) table of an atom list).
template <typename T>
class FSpan2 {
public:
    constexpr FSpan2() = default;
    constexpr FSpan2(T* p, int ld, int ncol) : p_(p), ld_(ld), ncol_(ncol) {}
    // A vector taken as columns of ld elements (as many whole columns as it holds).
    constexpr FSpan2(FSpan<T> v, int ld) : p_(v.data()), ld_(ld), ncol_(ld > 0 ? v.size() / ld : 0) {}
    template <typename U>
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
    constexpr FSpan2(const FSpan2<U>& o) : p_(o.data()), ld_(o.rows()), ncol_(o.cols()) {}  // NOLINT

    template <Index I, Index J>
    constexpr T& operator()(I i, J j) const {
        TORMEX_BOUND(i, ld_, "view row");
        TORMEX_BOUND(j, ncol_, "view column");
        return p_[(static_cast<std::ptrdiff_t>(i) - 1) + (static_cast<std::ptrdiff_t>(j) - 1) * ld_];
    }
    // Column j as a vector.
    template <Index J>
    constexpr FSpan<T> col(J j) const {
        TORMEX_BOUND(j, ncol_, "view column");
        return FSpan<T>(p_ + (static_cast<std::ptrdiff_t>(j) - 1) * ld_, ld_);
    }
    // Columns first.. to the end as a view of their own.
    template <Index J>
    constexpr FSpan2 cols_from(J first) const {
        TORMEX_BOUND(first, ncol_ + 1, "view column");
        return FSpan2(p_ + (static_cast<std::ptrdiff_t>(first) - 1) * ld_, ld_, ncol_ - static_cast<int>(first) + 1);
    }
    constexpr int rows() const { return ld_; }
    constexpr int cols() const { return ncol_; }
    constexpr int size() const { return ld_ * ncol_; }
    constexpr T* data() const { return p_; }
    // All elements as one vector.
    constexpr FSpan<T> flat() const { return FSpan<T>(p_, ld_ * ncol_); }

private:
    T* p_ = nullptr;
    int ld_ = 0;
    int ncol_ = 0;
};

// A 1-based, column-major three-index view (a stack of matrices, a map section grid).
template <typename T>
class FSpan3 {
public:
    constexpr FSpan3() = default;
    constexpr FSpan3(T* p, int n1, int n2, int n3) : p_(p), n1_(n1), n2_(n2), n3_(n3) {}
    template <typename U>
        requires(std::is_same_v<const U, T> && !std::is_same_v<U, T>)
    constexpr FSpan3(const FSpan3<U>& o) : p_(o.data()), n1_(o.extent(1)), n2_(o.extent(2)), n3_(o.extent(3)) {}  // NOLINT

    template <Index I, Index J, Index K>
    constexpr T& operator()(I i, J j, K k) const {
        TORMEX_BOUND(i, n1_, "view index 1");
        TORMEX_BOUND(j, n2_, "view index 2");
        TORMEX_BOUND(k, n3_, "view index 3");
        return p_[(static_cast<std::ptrdiff_t>(i) - 1) +
                  ((static_cast<std::ptrdiff_t>(j) - 1) + (static_cast<std::ptrdiff_t>(k) - 1) * n2_) * n1_];
    }
    // The matrix of the first two indices at third index k.
    template <Index K>
    constexpr FSpan2<T> mat(K k) const {
        TORMEX_BOUND(k, n3_, "view index 3");
        return FSpan2<T>(p_ + (static_cast<std::ptrdiff_t>(k) - 1) * n1_ * n2_, n1_, n2_);
    }
    template <Index J, Index K>
    constexpr FSpan<T> col(J j, K k) const {
        return mat(k).col(j);
    }
    constexpr int extent(int d) const { return d == 1 ? n1_ : d == 2 ? n2_ : n3_; }
    constexpr int size() const { return n1_ * n2_ * n3_; }
    constexpr T* data() const { return p_; }
    constexpr FSpan<T> flat() const { return FSpan<T>(p_, size()); }

private:
    T* p_ = nullptr;
    int n1_ = 0;
    int n2_ = 0;
    int n3_ = 0;
};

namespace detail {

// Offset of a 1-based, column-major element; checks each index against its extent.
template <std::size_t R, Index... I>
constexpr std::size_t column_major_offset(const std::array<int, R>& dims, I... idx) {
    static_assert(sizeof...(I) == R, "wrong number of indices");
    const long ix[] = {static_cast<long>(idx)...};
    std::size_t off = 0;
    std::size_t stride = 1;
    for (std::size_t d = 0; d < R; ++d) {
        TORMEX_BOUND(ix[d], dims[d], "array");
        off += static_cast<std::size_t>(ix[d] - 1) * stride;
        stride *= static_cast<std::size_t>(dims[d]);
    }
    return off;
}

}  // namespace detail

// Fixed-size array. Default-constructed it holds zeros (blank fields for texts); a constant table
// is list-initialised with all its elements in storage order:
//     constexpr FArray<int32_t, 2, 3> T = {11, 21, 12, 22, 13, 23};   // T(I, J) = 10 I + J
template <typename T, int... Dims>
class FArray {
    static_assert(sizeof...(Dims) >= 1, "an array has at least one dimension");
    static constexpr std::array<int, sizeof...(Dims)> dims_ = {Dims...};
    static constexpr std::size_t total_ = (static_cast<std::size_t>(Dims) * ...);

public:
    using value_type = T;
    static constexpr int rank = sizeof...(Dims);
    static constexpr std::size_t size() { return total_; }
    static constexpr int extent(int d) { return dims_[static_cast<std::size_t>(d - 1)]; }

    constexpr FArray() : data_{} {}
    constexpr FArray(std::initializer_list<T> values) : data_{} {
        if (values.size() != total_) throw InternalError("constant table with the wrong number of values");
        std::copy(values.begin(), values.end(), data_.begin());
    }

    template <Index... I>
    constexpr T& operator()(I... idx) {
        return data_[detail::column_major_offset<rank>(dims_, idx...)];
    }
    template <Index... I>
    constexpr const T& operator()(I... idx) const {
        return data_[detail::column_major_offset<rank>(dims_, idx...)];
    }

    // Linear (1-based) access over the whole array in storage order.
    template <Index I>
    constexpr T& lin(I k) {
        TORMEX_BOUND(k, static_cast<long>(total_), "linear");
        return data_[static_cast<std::size_t>(k) - 1];
    }
    template <Index I>
    constexpr const T& lin(I k) const {
        TORMEX_BOUND(k, static_cast<long>(total_), "linear");
        return data_[static_cast<std::size_t>(k) - 1];
    }

    // The column of the first index at the given trailing indices, as a vector.
    template <Index... I>
    FSpan<T> col(I... trailing) {
        return FSpan<T>(&(*this)(1, trailing...), dims_[0]);
    }
    template <Index... I>
    FSpan<const T> col(I... trailing) const {
        return FSpan<const T>(&(*this)(1, trailing...), dims_[0]);
    }
    // The matrix of the first two indices at the given trailing indices.
    template <Index... I>
    FSpan2<T> mat(I... trailing) {
        static_assert(rank >= 2, "a matrix needs two indices");
        return FSpan2<T>(&(*this)(1, 1, trailing...), dims_[0], dims_[1]);
    }
    template <Index... I>
    FSpan2<const T> mat(I... trailing) const {
        static_assert(rank >= 2, "a matrix needs two indices");
        return FSpan2<const T>(&(*this)(1, 1, trailing...), dims_[0], dims_[1]);
    }
    // The elements from the given one to the end of the array, in storage order.
    template <Index... I>
    FSpan<T> from(I... idx) {
        const std::size_t off = detail::column_major_offset<rank>(dims_, idx...);
        return FSpan<T>(data_.data() + off, static_cast<int>(total_ - off));
    }
    template <Index... I>
    FSpan<const T> from(I... idx) const {
        const std::size_t off = detail::column_major_offset<rank>(dims_, idx...);
        return FSpan<const T>(data_.data() + off, static_cast<int>(total_ - off));
    }

    // The whole array as a view of its own shape.
    FSpan<T> flat() { return FSpan<T>(data_.data(), static_cast<int>(total_)); }
    FSpan<const T> flat() const { return FSpan<const T>(data_.data(), static_cast<int>(total_)); }
    operator FSpan<T>() { return flat(); }              // NOLINT: a whole array as a vector
    operator FSpan<const T>() const { return flat(); }  // NOLINT
    operator FSpan2<T>()  // NOLINT
        requires(rank == 2)
    {
        return FSpan2<T>(data_.data(), dims_[0], dims_[1]);
    }
    operator FSpan2<const T>() const  // NOLINT
        requires(rank == 2)
    {
        return FSpan2<const T>(data_.data(), dims_[0], dims_[1]);
    }
    operator FSpan3<T>()  // NOLINT
        requires(rank == 3)
    {
        return FSpan3<T>(data_.data(), dims_[0], dims_[1], dims_[2]);
    }
    operator FSpan3<const T>() const  // NOLINT
        requires(rank == 3)
    {
        return FSpan3<const T>(data_.data(), dims_[0], dims_[1], dims_[2]);
    }

    constexpr T* data() { return data_.data(); }
    constexpr const T* data() const { return data_.data(); }
    constexpr void fill(const T& v) { data_.fill(v); }
    constexpr T* begin() { return data_.data(); }
    constexpr T* end() { return data_.data() + total_; }
    constexpr const T* begin() const { return data_.data(); }
    constexpr const T* end() const { return data_.data() + total_; }

    friend constexpr bool operator==(const FArray&, const FArray&) = default;

private:
    std::array<T, total_> data_;
};

// Array with extents fixed at run time, held on the heap and zero at creation; indexing and views
// as for FArray.
template <typename T, int R>
class HArray {
    static_assert(R >= 1 && R <= 3, "one to three indices");

public:
    using value_type = T;
    static constexpr int rank = R;

    HArray() { dims_.fill(0); }
    template <Index... N>
        requires(sizeof...(N) == R)
    explicit HArray(N... extents) {
        resize(extents...);
    }
    // New extents; every element is zero again.
    template <Index... N>
        requires(sizeof...(N) == R)
    void resize(N... extents) {
        dims_ = {static_cast<int>(extents)...};
        std::size_t n = 1;
        for (int d : dims_) n *= static_cast<std::size_t>(d > 0 ? d : 0);
        size_ = n;
        data_ = std::make_unique<T[]>(n);
    }

    template <Index... I>
    T& operator()(I... idx) {
        return data_[detail::column_major_offset<R>(dims_, idx...)];
    }
    template <Index... I>
    const T& operator()(I... idx) const {
        return data_[detail::column_major_offset<R>(dims_, idx...)];
    }

    int extent(int d) const { return dims_[static_cast<std::size_t>(d - 1)]; }
    std::size_t size() const { return size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    void fill(const T& v) { std::fill(data_.get(), data_.get() + size_, v); }

    FSpan<T> flat() { return FSpan<T>(data_.get(), static_cast<int>(size_)); }
    FSpan<const T> flat() const { return FSpan<const T>(data_.get(), static_cast<int>(size_)); }
    operator FSpan<T>() { return flat(); }              // NOLINT
    operator FSpan<const T>() const { return flat(); }  // NOLINT
    operator FSpan2<T>()  // NOLINT
        requires(R == 2)
    {
        return FSpan2<T>(data_.get(), dims_[0], dims_[1]);
    }
    operator FSpan2<const T>() const  // NOLINT
        requires(R == 2)
    {
        return FSpan2<const T>(data_.get(), dims_[0], dims_[1]);
    }
    operator FSpan3<T>()  // NOLINT
        requires(R == 3)
    {
        return FSpan3<T>(data_.get(), dims_[0], dims_[1], dims_[2]);
    }
    operator FSpan3<const T>() const  // NOLINT
        requires(R == 3)
    {
        return FSpan3<const T>(data_.get(), dims_[0], dims_[1], dims_[2]);
    }
    template <Index... I>
    FSpan<T> col(I... trailing) {
        return FSpan<T>(&(*this)(1, trailing...), dims_[0]);
    }
    template <Index... I>
    FSpan2<T> mat(I... trailing) {
        static_assert(R >= 2, "a matrix needs two indices");
        return FSpan2<T>(&(*this)(1, 1, trailing...), dims_[0], dims_[1]);
    }

private:
    std::array<int, R> dims_{};
    std::size_t size_ = 0;
    std::unique_ptr<T[]> data_;
};

// Small crystallographic value types: one spelling for a 3-vector and a 3x3 matrix. A routine
// takes them as FSpan / FSpan2 arguments, so a matrix out of a stack of matrices passes as well.
using Vec3f = FArray<float, 3>;
using Vec3i = FArray<int32_t, 3>;
using Mat33f = FArray<float, 3, 3>;
using Mat33i = FArray<int32_t, 3, 3>;

// The view View<T> of column n of a table, an FSpan2 or an FArray; T is const where the table's
// elements are. For the named views of one column of a table (a set of a set table, say).
template <template <class> class View, class Table>
auto column_view(Table&& table, int32_t n) {
    const auto column = table.col(n);
    return View<std::remove_pointer_t<decltype(column.data())>>(column);
}

}  // namespace tormex
