// The records of the reflection table in DIFTA.ITAB by the stage that holds them, the 4-word
// entries of the working list behind them, and the 5-word entries of the symbolic store in
// DIFTB.ITAB5, each as a view of its words by name.
//
// A view holds the table and the base b of one record; word k of the record is the table's word
// b + k, read and written as a 16-bit word exactly as before (a view adds no clamp and no copy).
// Views of a const record give const words.
//
// A record changes its form twice on the way through GELMOR:
//   loading (9 words, behind word 500 while the data are read)      LoadingRow
//   input   (8 words, the table behind the address table)            InputRow
//   working (7 words, from the second pass of QMOP on)                UnpackedRow, then WorkingRow
// Within the working form some words carry one value after another; each value has its own name,
// and the comment at it says which stages read it.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "runtime/farray.hpp"
#include "runtime/intrinsics.hpp"

namespace tormex {

// Words per record of each form, and per entry of the working list and of the store.
inline constexpr int32_t kLoadingRowWords = 9;
inline constexpr int32_t kInputRowWords = 8;
inline constexpr int32_t kWorkingRowWords = 7;
inline constexpr int32_t kListEntryWords = 4;
inline constexpr int32_t kStoreEntryWords = 5;

// The fixed-point codes of the records, each decoded by its one function: an E (E1, E2, E1 W1, the
// expected E**2) is kept in hundredths, a weight W1 in thousandths.
inline float hundredths(int32_t code) { return static_cast<float>(code) / 100.0f; }
inline float thousandths(int32_t code) { return static_cast<float>(code) / 1000.0f; }
// The encoders of these codes, one per rounding the stages use. The roundings differ at a half (the
// 0.5 added in single precision can itself round), for negative values (truncation after adding
// 0.5 moves a negative half towards zero) and in the order of a product's factors, so each site
// keeps its own:
//   an E read from the data: the nearest integer of 100 E, halves away from zero;
inline int32_t hundredths_nearest(float value) { return NINT(100.0f * value); }
//   an E the tangent cycle or a numeric pass sets: 100 E plus 0.5, truncated;
inline int32_t hundredths_half_up(float value) { return INT(value * 100.0f + 0.5f); }
//   E W of a numeric pass, the weight scaled before the E multiplies it: 100 W E plus 0.5, truncated;
inline int32_t weighted_hundredths_half_up(float W, float E) { return INT(100.0f * W * E + 0.5f); }
//   E W from an E code of the table: W times the code plus 0.5, truncated;
inline int32_t weighted_code_half_up(float W, int32_t code) { return INT(W * static_cast<float>(code) + 0.5f); }
//   the negated E W of a fixed phase from a negated E code: W times the code minus 0.5, truncated,
//   so that a negative half goes away from zero;
inline int32_t weighted_code_half_down(float W, int32_t code) { return INT(W * static_cast<float>(code) - 0.5f); }
//   a weight read from the data: the nearest integer of 1000 W, halves away from zero;
inline int32_t weight_code_nearest(float W) { return NINT(1000.0f * W); }
//   a weight the secondary set or the enantiomorph test sets: 1000 W truncated.
inline int32_t weight_code_truncated(float W) { return INT(1000.0f * W); }
// The selection code of an input record: E1 W1 in thousandths, rounded half up, with 10 added to
// the value (10 000 to the code) when the default criterion of the starting set takes the record.
inline int32_t selection_code_of(float EW) { return INT(1000.0f * EW + 0.5f); }
inline float selection_value(int32_t code) { return thousandths(code); }

// The phase-restriction code of a reflection (1 none, 2..9 the restricted pair of phases).
inline constexpr int32_t kUnrestrictedCode = 1;

// Word k of the record at base b of a table T (ITAB or ITAB5), const when T is.
template <class T>
class TableRowView {
public:
    TableRowView(T& table, int32_t base) : table_(table), base_(base) {}
    int32_t base() const { return base_; }

protected:
    decltype(auto) word(int32_t k) const { return table_(base_ + k); }
    // Words 1..n of the record `from` into this record, in increasing order: a record moved towards
    // the front of its table may overlap its old place.
    template <class U>
    void copy_words(const TableRowView<U>& from, int32_t n) const {
        for (int32_t k = 1; k <= n; ++k) word(k) = from.word(k);
    }

    template <class U>
    friend class TableRowView;

private:
    T& table_;
    int32_t base_;
};

// A record while the data are read: h, k, l, 100 E1, 100 E2 (negated when restricted), the phase
// of the partial structure, 1000 W1, the restriction code and 100 times the expected E**2.
template <class T>
class LoadingRowOf : public TableRowView<T> {
public:
    using TableRowView<T>::TableRowView;
    decltype(auto) index(int32_t i) const { return this->word(i); }  // i = 1, 2, 3: h, k, l
    decltype(auto) e1_code() const { return this->word(4); }
    decltype(auto) e2_code() const { return this->word(5); }
    decltype(auto) phase() const { return this->word(6); }
    decltype(auto) weight_code() const { return this->word(7); }
    decltype(auto) restriction() const { return this->word(8); }
    decltype(auto) expected_e2_code() const { return this->word(9); }
    bool is_general() const { return restriction() <= kUnrestrictedCode; }
    // The whole record `from` into this place.
    template <class U>
    void copy_from(const LoadingRowOf<U>& from) const { this->copy_words(from, kLoadingRowWords); }
};

// A record of the table as the input stage leaves it: the first eight words of the loading form.
// QMOP's first pass puts 1000 E1 W1 (plus 10 000 for the default starting-set criterion) into
// word 5 in place of 100 E2, once it has read that.
template <class T>
class InputRowOf : public LoadingRowOf<T> {
public:
    using LoadingRowOf<T>::LoadingRowOf;
    decltype(auto) selection_code() const { return this->word(5); }
    // The phase is restricted: the two phases the partial structure allows lie within 5 degrees.
    bool is_restricted() const { return this->e2_code() < 0; }
    float e2() const { return hundredths(std::abs(static_cast<int32_t>(this->e2_code()))); }
    // The word 5 of 100 E2 = e100.
    static int32_t e2_word(int32_t e100, bool restricted) { return restricted ? -e100 : e100; }
    // The input form of the loading record `from` into this place: its words without the last.
    template <class U>
    void take_loading(const LoadingRowOf<U>& from) const { this->copy_words(from, kInputRowWords); }
};

// A record as QMOP's second pass leaves it, in 7 words before the third pass packs it: h, k, l,
// 100 E1, the restriction code (negated when the record is selected for the starting set), the
// phase and 1000 W1.
template <class T>
class UnpackedRowOf : public TableRowView<T> {
public:
    using TableRowView<T>::TableRowView;
    decltype(auto) index(int32_t i) const { return this->word(i); }  // i = 1, 2, 3: h, k, l
    decltype(auto) e1_code() const { return this->word(4); }
    decltype(auto) marked_restriction() const { return this->word(5); }
    decltype(auto) phase() const { return this->word(6); }
    decltype(auto) weight_code() const { return this->word(7); }
    bool selected() const { return marked_restriction() <= 0; }
};

// A record of the working form (7 words, from QMOP on): the words that keep their meaning in every
// stage. Words 4, 5 and 6 carry one value after another; each stage reads them through its own
// view below, so that a stage cannot read a word under the name another stage gives it.
template <class T>
class WorkingRowOf : public TableRowView<T> {
public:
    using TableRowView<T>::TableRowView;
    // Word 1: the packed index of the reflection.
    decltype(auto) packed_index() const { return this->word(1); }
    // Word 2: 100 E1 W1, negated while the phase is fixed (a member of the starting set, or a
    // symbol, which holds word 7 here).
    decltype(auto) weighted_e() const { return this->word(2); }
    // Word 3: the phase in degrees.
    decltype(auto) phase() const { return this->word(3); }
    // Word 7: 100 E1, negated for a symbol.
    decltype(auto) e1_code() const { return this->word(7); }

    // The named states of the signs.
    bool has_fixed_phase() const { return weighted_e() < 0; }
    bool is_symbol() const { return e1_code() < 0; }
    // A fixed phase that the partial structure gives: a member of the starting set, not a symbol.
    bool in_starting_set() const { return e1_code() > 0 && has_fixed_phase(); }

    // The seven words as they stand, into out(1..7).
    void copy_to(FSpan<int32_t> out) const {
        for (int32_t k = 1; k <= kWorkingRowWords; ++k) out(k) = this->word(k);
    }
};

// Word 5 as the restriction code, negated: from QMOP on, through the choice of the symbols and the
// symbolic addition (the enantiomorph test keeps it for a special reflection).
template <class T>
class RestrictedRowOf : public WorkingRowOf<T> {
public:
    using WorkingRowOf<T>::WorkingRowOf;
    decltype(auto) restriction_word() const { return this->word(5); }
    // Word 5 holds a restriction code (negated); its value, 0 when it holds none.
    bool carries_restriction_code() const { return restriction_word() < 0; }
    int32_t restriction_code() const { return carries_restriction_code() ? -restriction_word() : 0; }
    bool marked_unrestricted() const { return restriction_code() == kUnrestrictedCode; }
    bool restriction_code_in(int32_t lowest, int32_t highest) const {
        const int32_t code = restriction_code();
        return code >= lowest && code <= highest;
    }
    static int32_t restriction_code_word(int32_t code) { return -code; }
};

// QMOP's view: word 4 the number of symmetry equivalents (its third pass), word 6 the parity group.
template <class T>
class OriginRowOf : public RestrictedRowOf<T> {
public:
    using RestrictedRowOf<T>::RestrictedRowOf;
    decltype(auto) equivalents() const { return this->word(4); }
    decltype(auto) parity_group() const { return this->word(6); }
};

// The choice of the symbols (DAMAIN, DACAS): word 4 the ranking figure, which takes the place of
// the number of equivalents, and the weight code 1000 of a chosen symbol; word 6 the parity group
// (-1 once refused), then the number of the chain head of a symbol (0 for none).
template <class T>
class SymbolChoiceRowOf : public RestrictedRowOf<T> {
public:
    using RestrictedRowOf<T>::RestrictedRowOf;
    decltype(auto) rank() const { return this->word(4); }
    decltype(auto) weight_code() const { return this->word(4); }
    decltype(auto) parity_group() const { return this->word(6); }
    decltype(auto) chain_head() const { return this->word(6); }
};

// The triplet sums of the tangent stage (GENER, STARTS) and of the enantiomorph test: words 4, 5
// and 6 the sums w cos(phi)/1000, w sin(phi)/1000 and w/1000.
template <class T>
class TripletRowOf : public WorkingRowOf<T> {
public:
    using WorkingRowOf<T>::WorkingRowOf;
    decltype(auto) cos_sum() const { return this->word(4); }
    decltype(auto) sin_sum() const { return this->word(5); }
    decltype(auto) weight_sum() const { return this->word(6); }
};

// The enantiomorph test (DCMAIN): word 4 the weight code 1000 W1 (1000 added when the phase lies
// far from 0 and 180), word 5 the discriminator code (or the restriction code of a special
// reflection).
template <class T>
class EnantiomorphRowOf : public RestrictedRowOf<T> {
public:
    using RestrictedRowOf<T>::RestrictedRowOf;
    decltype(auto) weight_code() const { return this->word(4); }
    decltype(auto) discriminator() const { return this->word(5); }
};

// The symbolic addition (GENERC to XXLINK): word 4 the weight code 1000 W, word 6 the number of the
// head of the reflection's chain in the symbolic store, 0 for none.
template <class T>
class SymbolicRowOf : public RestrictedRowOf<T> {
public:
    using RestrictedRowOf<T>::RestrictedRowOf;
    decltype(auto) weight_code() const { return this->word(4); }
    decltype(auto) chain_head() const { return this->word(6); }
};

// After the last tangent cycle (STARTS' closing call, the final table of QMTAN): word 4 the phase
// of the partial structure, word 5 the restriction limit in degrees.
template <class T>
class FinalRowOf : public WorkingRowOf<T> {
public:
    using WorkingRowOf<T>::WorkingRowOf;
    decltype(auto) reference_phase() const { return this->word(4); }
    decltype(auto) restriction_limit() const { return this->word(5); }
};

// An entry of the working list: h, k, l and the offset K - MCT of its record at base K.
template <class T>
class ListEntryOf : public TableRowView<T> {
public:
    using TableRowView<T>::TableRowView;
    decltype(auto) index(int32_t i) const { return this->word(i); }  // i = 1, 2, 3: h, k, l
    decltype(auto) record_offset() const { return this->word(4); }
    FArray<int32_t, 3> indices() const { return {index(1), index(2), index(3)}; }
};

// An entry of the symbolic store (see symbolic_store.hpp for the values each word takes).
template <class T>
class StoreEntryOf : public TableRowView<T> {
public:
    using TableRowView<T>::TableRowView;
    // Word 1: the summed w cos(phi)/1000, then A; kSymbolMarker in a symbol's own entry.
    decltype(auto) cos_sum() const { return this->word(1); }
    decltype(auto) agreement() const { return this->word(1); }
    // Word 2: the summed w sin(phi)/1000, then the numeric part of the phase in degrees.
    decltype(auto) sin_sum() const { return this->word(2); }
    decltype(auto) phase() const { return this->word(2); }
    // Word 3: the summed weight w/1000, then B.
    decltype(auto) weight_sum() const { return this->word(3); }
    decltype(auto) strength() const { return this->word(3); }
    // Word 4: entries forward to the next entry of the same reflection, 0 for the last.
    decltype(auto) link() const { return this->word(4); }
    // Word 5: the symbolic phase code.
    decltype(auto) code() const { return this->word(5); }
    bool is_symbols_own() const { return cos_sum() == kSymbolMarker; }
};

using ItabTable = FArray<int16_t, kItabWords>;
using StoreTable = FArray<int16_t, kStoreWords>;

using LoadingRow = LoadingRowOf<ItabTable>;
using InputRow = InputRowOf<ItabTable>;
using UnpackedRow = UnpackedRowOf<ItabTable>;
using WorkingRow = WorkingRowOf<ItabTable>;
using OriginRow = OriginRowOf<ItabTable>;
using SymbolChoiceRow = SymbolChoiceRowOf<ItabTable>;
using TripletRow = TripletRowOf<ItabTable>;
using EnantiomorphRow = EnantiomorphRowOf<ItabTable>;
using SymbolicRow = SymbolicRowOf<ItabTable>;
using FinalRow = FinalRowOf<ItabTable>;
using ListEntry = ListEntryOf<ItabTable>;
using StoreEntry = StoreEntryOf<StoreTable>;

// The views of the record at base b of DIFTA (or of the working-list entry at base e, or of the
// store entry at base J of DIFTB).
inline LoadingRow loading_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline LoadingRowOf<const ItabTable> loading_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline InputRow input_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline InputRowOf<const ItabTable> input_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline UnpackedRow unpacked_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline WorkingRow working_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline WorkingRowOf<const ItabTable> working_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
// The views of a working record by stage.
inline OriginRowOf<ItabTable> origin_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline OriginRowOf<const ItabTable> origin_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline SymbolChoiceRowOf<ItabTable> symbol_choice_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline SymbolChoiceRowOf<const ItabTable> symbol_choice_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline TripletRowOf<ItabTable> triplet_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline TripletRowOf<const ItabTable> triplet_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline EnantiomorphRowOf<ItabTable> enantiomorph_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline EnantiomorphRowOf<const ItabTable> enantiomorph_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline SymbolicRowOf<ItabTable> symbolic_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline SymbolicRowOf<const ItabTable> symbolic_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline FinalRowOf<ItabTable> final_row(DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline FinalRowOf<const ItabTable> final_row(const DiftaRecord& D, int32_t b) { return {D.ITAB, b}; }
inline ListEntry list_entry(DiftaRecord& D, int32_t e) { return {D.ITAB, e}; }
inline ListEntryOf<const ItabTable> list_entry(const DiftaRecord& D, int32_t e) { return {D.ITAB, e}; }
inline StoreEntry store_entry(DiftbRecord& B, int32_t J) { return {B.ITAB5, J}; }
inline StoreEntryOf<const StoreTable> store_entry(const DiftbRecord& B, int32_t J) { return {B.ITAB5, J}; }

}  // namespace tormex
