// Blank-padded fixed-length character fields.
//
// A field of N characters always holds exactly N bytes; shorter values are padded with blanks on
// the right and longer ones are cut. Two fields compare equal when they are equal after the
// shorter one has been padded with blanks, so "END" equals "END   ".
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/farray.hpp"

namespace tormex {

// Compare two texts after padding the shorter one with blanks.
constexpr bool blank_padded_equal(std::string_view a, std::string_view b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const char ca = i < a.size() ? a[i] : ' ';
        const char cb = i < b.size() ? b[i] : ' ';
        if (ca != cb) return false;
    }
    return true;
}

// Lexical order after padding the shorter one with blanks (as character comparison does).
constexpr int blank_padded_compare(std::string_view a, std::string_view b) {
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// The text without its trailing blanks.
constexpr std::string_view rtrim_view(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

constexpr bool is_blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

template <int N>
class FStr {
    static_assert(N > 0, "a character field has at least one character");

public:
    static constexpr int length = N;

    constexpr FStr() { c_.fill(' '); }
    constexpr FStr(std::string_view s) { assign(s); }   // NOLINT: implicit like a character assignment
    constexpr FStr(const char* s) { assign(std::string_view(s)); }  // NOLINT
    FStr(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
    template <int M>
    constexpr FStr(const FStr<M>& o) { assign(o.view()); }  // NOLINT

    constexpr FStr& operator=(std::string_view s) { assign(s); return *this; }
    constexpr FStr& operator=(const char* s) { assign(std::string_view(s)); return *this; }
    FStr& operator=(const std::string& s) { assign(std::string_view(s)); return *this; }
    template <int M>
    constexpr FStr& operator=(const FStr<M>& o) { assign(o.view()); return *this; }

    constexpr void assign(std::string_view s) {
        const std::size_t n = std::min<std::size_t>(s.size(), N);
        std::copy_n(s.data(), n, c_.data());
        std::fill(c_.begin() + static_cast<std::ptrdiff_t>(n), c_.end(), ' ');
    }
    constexpr void blank() { c_.fill(' '); }

    // 1-based character access, as the text indexes its fields.
    template <Index I>
    constexpr char& operator()(I i) {
        TORMEX_BOUND(i, N, "character");
        return c_[static_cast<std::size_t>(i - 1)];
    }
    template <Index I>
    constexpr char operator()(I i) const {
        TORMEX_BOUND(i, N, "character");
        return c_[static_cast<std::size_t>(i - 1)];
    }

    // Characters i..j (1-based, inclusive); an empty view when j < i.
    constexpr std::string_view sub(int i, int j) const {
        if (j < i) return {};
        check_range(i, j);
        return std::string_view(c_.data() + (i - 1), static_cast<std::size_t>(j - i + 1));
    }
    // Overwrite characters i..j with s, padded or cut to that width.
    constexpr void set_sub(int i, int j, std::string_view s) {
        if (j < i) return;
        check_range(i, j);
        for (int k = i; k <= j; ++k) {
            const std::size_t off = static_cast<std::size_t>(k - i);
            c_[static_cast<std::size_t>(k - 1)] = off < s.size() ? s[off] : ' ';
        }
    }

    constexpr std::string_view view() const { return std::string_view(c_.data(), N); }
    std::string str() const { return std::string(c_.data(), N); }
    std::string trimmed() const { return std::string(rtrim_view(view())); }
    constexpr bool is_blank() const { return tormex::is_blank(view()); }
    constexpr char* data() { return c_.data(); }
    constexpr const char* data() const { return c_.data(); }

    friend constexpr bool operator==(const FStr& a, const FStr& b) { return a.c_ == b.c_; }
    template <int M>
    friend constexpr bool operator==(const FStr& a, const FStr<M>& b) { return blank_padded_equal(a.view(), b.view()); }
    friend constexpr bool operator==(const FStr& a, std::string_view b) { return blank_padded_equal(a.view(), b); }
    friend constexpr bool operator==(const FStr& a, const char* b) { return blank_padded_equal(a.view(), b); }
    friend bool operator==(const FStr& a, const std::string& b) { return blank_padded_equal(a.view(), b); }

private:
    static constexpr void check_range(int i, int j) {
        TORMEX_BOUND(i, N, "character");
        TORMEX_BOUND(j, N, "character");
        (void)i;
        (void)j;
    }

    std::array<char, N> c_;
};

using Word = FStr<6>;   // a six-character word
using Rec80 = FStr<80>; // an 80-column record

}  // namespace tormex
