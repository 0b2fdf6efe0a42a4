// A candidate for a symbol as the reduction of the ambiguity choices keeps it: a column of the
// candidate table RedsymState::ISTOR1, or the first kCandidateOfferWords of it as the symbol
// choice offers them (its ISTOR). What the reflection's working record held before the reflection
// became a symbol, so that a dropped symbol gets its old state back:
//   1          the packed index (word 1 of the record)
//   2          100 E1 W1, negated while the phase is fixed (word 2)
//   3          the phase in degrees (word 3)
//   4          W1 as a whole number, word 2 over word 7 (the weight code word 4 gets back)
//   5, 6       words 5 and 6 of the record as they stood
//   7          100 E1 (word 7)
//   8, 9, 10   h, k, l
//   11         the base of the record; kDroppedCandidate once the reduction drops the candidate
// SymbolCandidate names them: an accessor is the same load or store as ISTOR1(row, i).
#pragma once

#include <cstdint>

#include "phase_expansion/table_rows.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kCandidateOfferWords = 10;  // the words a symbol choice offers
inline constexpr int32_t kCandidateWords = 11;       // the words the table keeps per candidate
inline constexpr int32_t kDroppedCandidate = -1;     // word 11 of a dropped candidate

template <class T>
class BasicSymbolCandidate {
public:
    constexpr explicit BasicSymbolCandidate(FSpan<T> words) : c_(words) {}

    T& packed_index() const { return c_(1); }
    T& weighted_e() const { return c_(2); }
    T& phase() const { return c_(3); }
    T& weight_ratio() const { return c_(4); }
    T& e1_code() const { return c_(7); }
    T& index(int32_t i) const {  // i = 1, 2, 3: h, k, l
        TORMEX_BOUND(i, 3, "index");
        return c_(7 + i);
    }
    FArray<int32_t, 3> indices() const { return {index(1), index(2), index(3)}; }
    T& record_base() const { return c_(kCandidateWords); }
    // Dropped by a reduction (word 11 no longer a base).
    bool dropped() const { return record_base() <= 0; }

    // The seven words of the working record `row`, as they stand, into words 1..7.
    template <class U>
    void take_record(const WorkingRowOf<U>& row) const {
        row.copy_to(c_.sub(1, kWorkingRowWords));
    }
    // The words 1..n of `from` (kCandidateOfferWords of an offer, kCandidateWords of a kept
    // candidate) into this one.
    template <class U>
    void copy_from(const BasicSymbolCandidate<U>& from, int32_t n) const {
        for (int32_t r = 1; r <= n; ++r) c_(r) = from.raw()(r);
    }

    constexpr FSpan<T> raw() const { return c_; }

private:
    FSpan<T> c_;
};

using SymbolCandidate = BasicSymbolCandidate<int32_t>;
using ConstSymbolCandidate = BasicSymbolCandidate<const int32_t>;

}  // namespace tormex
