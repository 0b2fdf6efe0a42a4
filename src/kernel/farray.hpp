// Fixed-size arrays indexed from 1, first index varying fastest (column-major), so index
// expressions such as ATXYZ(I, J) read exactly as the record layouts give them. The test build
// checks every index (TORMEX_CHECK_BOUNDS); the release build does not.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace tormex {

[[noreturn]] inline void bounds_failure(const char* what, long index, long extent) {
    std::fprintf(stderr, "internal error: %s index %ld outside 1..%ld\n", what, index, extent);
    std::abort();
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

template <typename T, int... Dims>
class FArray {
    static_assert(sizeof...(Dims) >= 1, "an array has at least one dimension");
    static constexpr int dims_[] = {Dims...};
    static constexpr std::size_t total_ = (static_cast<std::size_t>(Dims) * ...);

public:
    static constexpr int rank = sizeof...(Dims);
    static constexpr std::size_t size() { return total_; }
    static constexpr int extent(int d) { return dims_[d - 1]; }

    FArray() { data_.fill(T{}); }

    template <typename... I>
    T& operator()(I... idx) { return data_[offset(static_cast<int>(idx)...)]; }
    template <typename... I>
    const T& operator()(I... idx) const { return data_[offset(static_cast<int>(idx)...)]; }

    // Pointer to an element, for handing one column or one matrix of the array to a routine.
    template <typename... I>
    T* ptr(I... idx) { return &data_[offset(static_cast<int>(idx)...)]; }
    template <typename... I>
    const T* ptr(I... idx) const { return &data_[offset(static_cast<int>(idx)...)]; }

    T* data() { return data_.data(); }
    const T* data() const { return data_.data(); }
    void fill(const T& v) { data_.fill(v); }

    // Linear (1-based) access over the whole array in storage order.
    T& lin(std::size_t k) {
        TORMEX_BOUND(static_cast<long>(k), static_cast<long>(total_), "linear");
        return data_[k - 1];
    }
    const T& lin(std::size_t k) const {
        TORMEX_BOUND(static_cast<long>(k), static_cast<long>(total_), "linear");
        return data_[k - 1];
    }

private:
    template <typename... I>
    static std::size_t offset(I... idx) {
        static_assert(sizeof...(I) == sizeof...(Dims), "wrong number of indices");
        const int ix[] = {idx...};
        std::size_t off = 0;
        std::size_t stride = 1;
        for (int d = 0; d < rank; ++d) {
            TORMEX_BOUND(ix[d], dims_[d], "array");
            off += static_cast<std::size_t>(ix[d] - 1) * stride;
            stride *= static_cast<std::size_t>(dims_[d]);
        }
        return off;
    }

    std::array<T, total_> data_;
};

// A 1-based view of n consecutive elements: one column, one matrix or any run of a larger array
// handed to a routine that indexes it as its own vector.
template <typename T>
class FSpan {
public:
    FSpan() = default;
    FSpan(T* p, int n) : p_(p), n_(n) {}
    template <int... Dims>
    FSpan(FArray<std::remove_const_t<T>, Dims...>& a)  // NOLINT: a whole array as a vector
        : p_(a.data()), n_(static_cast<int>(a.size())) {}
    template <int... Dims>
    FSpan(const FArray<std::remove_const_t<T>, Dims...>& a)  // NOLINT
        : p_(a.data()), n_(static_cast<int>(a.size())) {}

    T& operator()(int i) const {
        TORMEX_BOUND(i, n_, "view");
        return p_[i - 1];
    }
    int size() const { return n_; }
    T* data() const { return p_; }

private:
    T* p_ = nullptr;
    int n_ = 0;
};

// A 1-based, column-major two-index view with leading dimension ld (for example a 3x3 matrix
// out of a stack of matrices).
template <typename T>
class FSpan2 {
public:
    FSpan2(T* p, int ld, int ncol) : p_(p), ld_(ld), ncol_(ncol) {}
    T& operator()(int i, int j) const {
        TORMEX_BOUND(i, ld_, "view row");
        TORMEX_BOUND(j, ncol_, "view column");
        return p_[(i - 1) + static_cast<std::ptrdiff_t>(j - 1) * ld_];
    }
    T* data() const { return p_; }

private:
    T* p_;
    int ld_;
    int ncol_;
};

}  // namespace tormex
