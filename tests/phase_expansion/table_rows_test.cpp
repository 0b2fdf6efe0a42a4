// The named words of the table records and store entries against the word each stage writes, and
// the states their signs carry. The word numbers are written here once, as the stages use them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/figures_of_merit.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"

namespace tormex::table_rows_test {

// Words 4, 5 and 6 of a working record carry one value after another: each stage names them
// through its own view, and a view has no name of another stage's value, so that reading a word
// under the wrong stage's name does not compile. The detectors say whether a view has a name.
template <class R, class = void> struct NamesCosSum : std::false_type {};
template <class R> struct NamesCosSum<R, std::void_t<decltype(std::declval<R>().cos_sum())>> : std::true_type {};
template <class R, class = void> struct NamesChainHead : std::false_type {};
template <class R> struct NamesChainHead<R, std::void_t<decltype(std::declval<R>().chain_head())>> : std::true_type {};
template <class R, class = void> struct NamesEquivalents : std::false_type {};
template <class R> struct NamesEquivalents<R, std::void_t<decltype(std::declval<R>().equivalents())>> : std::true_type {};
template <class R, class = void> struct NamesReferencePhase : std::false_type {};
template <class R>
struct NamesReferencePhase<R, std::void_t<decltype(std::declval<R>().reference_phase())>> : std::true_type {};
template <class R, class = void> struct NamesDiscriminator : std::false_type {};
template <class R>
struct NamesDiscriminator<R, std::void_t<decltype(std::declval<R>().discriminator())>> : std::true_type {};
template <class R, class = void> struct NamesWeightCode : std::false_type {};
template <class R> struct NamesWeightCode<R, std::void_t<decltype(std::declval<R>().weight_code())>> : std::true_type {};

// The common view names none of the stage values.
static_assert(!NamesCosSum<WorkingRow>::value && !NamesChainHead<WorkingRow>::value &&
              !NamesEquivalents<WorkingRow>::value && !NamesReferencePhase<WorkingRow>::value &&
              !NamesDiscriminator<WorkingRow>::value && !NamesWeightCode<WorkingRow>::value);
// The triplet sums only in the triplet view.
static_assert(NamesCosSum<TripletRow>::value && !NamesCosSum<SymbolicRow>::value && !NamesCosSum<FinalRow>::value &&
              !NamesCosSum<EnantiomorphRow>::value && !NamesCosSum<OriginRow>::value);
// The chain head only where the symbolic store has chains: the symbolic addition and the symbol choice.
static_assert(NamesChainHead<SymbolicRow>::value && NamesChainHead<SymbolChoiceRow>::value &&
              !NamesChainHead<TripletRow>::value && !NamesChainHead<OriginRow>::value &&
              !NamesChainHead<EnantiomorphRow>::value && !NamesChainHead<FinalRow>::value);
// The number of equivalents only in QMOP's view, the reference phase only after the last cycle,
// the discriminator only in the enantiomorph test.
static_assert(NamesEquivalents<OriginRow>::value && !NamesEquivalents<SymbolChoiceRow>::value &&
              !NamesEquivalents<TripletRow>::value);
static_assert(NamesReferencePhase<FinalRow>::value && !NamesReferencePhase<TripletRow>::value &&
              !NamesReferencePhase<SymbolicRow>::value);
static_assert(NamesDiscriminator<EnantiomorphRow>::value && !NamesDiscriminator<SymbolicRow>::value &&
              !NamesDiscriminator<SymbolChoiceRow>::value && !NamesDiscriminator<OriginRow>::value);
// The weight code of word 4 in the three stages that keep one there, not in the triplet or final views.
static_assert(NamesWeightCode<SymbolicRow>::value && NamesWeightCode<EnantiomorphRow>::value &&
              NamesWeightCode<SymbolChoiceRow>::value && !NamesWeightCode<TripletRow>::value &&
              !NamesWeightCode<FinalRow>::value && !NamesWeightCode<OriginRow>::value);

namespace {

constexpr int32_t kBase = 700;  // any base well inside both tables

struct Case {
    std::string name;
    int32_t word;
    std::function<int32_t()> read;
};

// Word k of the record at kBase holds 100 + k; every named word must read its own number back.
void expect_words(const std::vector<Case>& cases, int32_t width) {
    std::vector<int32_t> hits(static_cast<std::size_t>(width + 1), 0);
    for (const Case& c : cases) {
        EXPECT_EQ(c.read(), 100 + c.word) << c.name;
        ASSERT_GE(c.word, 1) << c.name;
        ASSERT_LE(c.word, width) << c.name;
        ++hits[static_cast<std::size_t>(c.word)];
    }
    // Every word of the record has a name.
    for (int32_t k = 1; k <= width; ++k) EXPECT_GE(hits[static_cast<std::size_t>(k)], 1) << "word " << k;
}

}  // namespace

TEST(TableRows, EachFormNamesItsWordsAsTheStagesWriteThem) {
    auto D = std::make_unique<DiftaRecord>();
    auto B = std::make_unique<DiftbRecord>();
    for (int32_t k = 1; k <= 9; ++k) {
        D->ITAB(kBase + k) = static_cast<int16_t>(100 + k);
        B->ITAB5(kBase + k) = static_cast<int16_t>(100 + k);
    }
    const LoadingRow load = loading_row(*D, kBase);
    expect_words({{"h", 1, [&] { return load.index(1); }},
                  {"k", 2, [&] { return load.index(2); }},
                  {"l", 3, [&] { return load.index(3); }},
                  {"e1_code", 4, [&] { return load.e1_code(); }},
                  {"e2_code", 5, [&] { return load.e2_code(); }},
                  {"phase", 6, [&] { return load.phase(); }},
                  {"weight_code", 7, [&] { return load.weight_code(); }},
                  {"restriction", 8, [&] { return load.restriction(); }},
                  {"expected_e2_code", 9, [&] { return load.expected_e2_code(); }}},
                 kLoadingRowWords);

    const InputRow in = input_row(*D, kBase);
    expect_words({{"h", 1, [&] { return in.index(1); }},
                  {"k", 2, [&] { return in.index(2); }},
                  {"l", 3, [&] { return in.index(3); }},
                  {"e1_code", 4, [&] { return in.e1_code(); }},
                  {"e2_code", 5, [&] { return in.e2_code(); }},
                  {"selection_code", 5, [&] { return in.selection_code(); }},
                  {"phase", 6, [&] { return in.phase(); }},
                  {"weight_code", 7, [&] { return in.weight_code(); }},
                  {"restriction", 8, [&] { return in.restriction(); }}},
                 kInputRowWords);

    const UnpackedRow moved = unpacked_row(*D, kBase);
    expect_words({{"h", 1, [&] { return moved.index(1); }},
                  {"k", 2, [&] { return moved.index(2); }},
                  {"l", 3, [&] { return moved.index(3); }},
                  {"e1_code", 4, [&] { return moved.e1_code(); }},
                  {"marked_restriction", 5, [&] { return moved.marked_restriction(); }},
                  {"phase", 6, [&] { return moved.phase(); }},
                  {"weight_code", 7, [&] { return moved.weight_code(); }}},
                 kWorkingRowWords);

    // Words 1, 2, 3 and 7 by the common view; words 4, 5 and 6 by the view of each stage.
    const WorkingRow row = working_row(*D, kBase);
    const OriginRow origin = origin_row(*D, kBase);
    const SymbolChoiceRow choice = symbol_choice_row(*D, kBase);
    const TripletRow triplet = triplet_row(*D, kBase);
    const EnantiomorphRow enantiomorph = enantiomorph_row(*D, kBase);
    const SymbolicRow symbolic = symbolic_row(*D, kBase);
    const FinalRow closed = final_row(*D, kBase);
    expect_words({{"packed_index", 1, [&] { return row.packed_index(); }},
                  {"weighted_e", 2, [&] { return row.weighted_e(); }},
                  {"phase", 3, [&] { return row.phase(); }},
                  {"equivalents", 4, [&] { return origin.equivalents(); }},
                  {"cos_sum", 4, [&] { return triplet.cos_sum(); }},
                  {"reference_phase", 4, [&] { return closed.reference_phase(); }},
                  {"rank", 4, [&] { return choice.rank(); }},
                  {"weight_code", 4, [&] { return choice.weight_code(); }},
                  {"weight_code", 4, [&] { return enantiomorph.weight_code(); }},
                  {"weight_code", 4, [&] { return symbolic.weight_code(); }},
                  {"restriction_word", 5, [&] { return origin.restriction_word(); }},
                  {"sin_sum", 5, [&] { return triplet.sin_sum(); }},
                  {"restriction_limit", 5, [&] { return closed.restriction_limit(); }},
                  {"discriminator", 5, [&] { return enantiomorph.discriminator(); }},
                  {"parity_group", 6, [&] { return origin.parity_group(); }},
                  {"parity_group", 6, [&] { return choice.parity_group(); }},
                  {"weight_sum", 6, [&] { return triplet.weight_sum(); }},
                  {"chain_head", 6, [&] { return choice.chain_head(); }},
                  {"chain_head", 6, [&] { return symbolic.chain_head(); }},
                  {"e1_code", 7, [&] { return row.e1_code(); }}},
                 kWorkingRowWords);

    const ListEntry entry = list_entry(*D, kBase);
    expect_words({{"h", 1, [&] { return entry.index(1); }},
                  {"k", 2, [&] { return entry.index(2); }},
                  {"l", 3, [&] { return entry.index(3); }},
                  {"record_offset", 4, [&] { return entry.record_offset(); }}},
                 kListEntryWords);

    const StoreEntry store = store_entry(*B, kBase);
    expect_words({{"cos_sum", 1, [&] { return store.cos_sum(); }},
                  {"agreement", 1, [&] { return store.agreement(); }},
                  {"sin_sum", 2, [&] { return store.sin_sum(); }},
                  {"phase", 2, [&] { return store.phase(); }},
                  {"weight_sum", 3, [&] { return store.weight_sum(); }},
                  {"strength", 3, [&] { return store.strength(); }},
                  {"link", 4, [&] { return store.link(); }},
                  {"code", 5, [&] { return store.code(); }}},
                 kStoreEntryWords);

    // A view writes the word it names and no other.
    symbolic.chain_head() = 7;
    EXPECT_EQ(D->ITAB(kBase + 6), 7);
    EXPECT_EQ(D->ITAB(kBase + 5), 105);
    EXPECT_EQ(D->ITAB(kBase + 7), 107);
}

// The signs of words 2, 5 and 7 of a working record as the stages read them.
TEST(TableRows, SignsOfTheWorkingFormReadAsNamedStates) {
    auto D = std::make_unique<DiftaRecord>();
    const SymbolicRow row = symbolic_row(*D, kBase);
    struct SignCase {
        int16_t w2, w5, w7;
        bool fixed, symbol, starting, carries;
        int32_t code;
        bool unrestricted, code_4_to_8;
    };
    const SignCase cases[] = {
        // a free general reflection: restriction code 1
        {120, -1, 300, false, false, false, true, 1, true, false},
        // a member of the starting set, restricted with code 6
        {-150, -6, 250, true, false, true, true, 6, false, true},
        // a symbol: words 2 and 7 both hold -100 E1
        {-180, -9, -180, true, true, false, true, 9, false, false},
        // the enantiomorph test's discriminator code in word 5: no restriction code
        {90, 37, 200, false, false, false, false, 0, false, false},
        // cleared word 5
        {90, 0, 200, false, false, false, false, 0, false, false},
    };
    for (const SignCase& c : cases) {
        row.weighted_e() = c.w2;
        row.restriction_word() = c.w5;
        row.e1_code() = c.w7;
        const std::string at = "w2 " + std::to_string(c.w2) + " w5 " + std::to_string(c.w5) + " w7 " + std::to_string(c.w7);
        EXPECT_EQ(row.has_fixed_phase(), c.fixed) << at;
        EXPECT_EQ(row.is_symbol(), c.symbol) << at;
        EXPECT_EQ(row.in_starting_set(), c.starting) << at;
        EXPECT_EQ(row.carries_restriction_code(), c.carries) << at;
        EXPECT_EQ(row.restriction_code(), c.code) << at;
        EXPECT_EQ(row.marked_unrestricted(), c.unrestricted) << at;
        EXPECT_EQ(row.restriction_code_in(4, 8), c.code_4_to_8) << at;
    }
    EXPECT_EQ(SymbolicRow::restriction_code_word(6), -6);

    // The input form: 100 E2 negated when restricted.
    const InputRow in = input_row(*D, kBase);
    in.e2_code() = static_cast<int16_t>(InputRow::e2_word(125, true));
    EXPECT_TRUE(in.is_restricted());
    EXPECT_FLOAT_EQ(in.e2(), 1.25f);
    in.e2_code() = static_cast<int16_t>(InputRow::e2_word(125, false));
    EXPECT_FALSE(in.is_restricted());
    EXPECT_FLOAT_EQ(in.e2(), 1.25f);
}

// A copy of a whole record moves every word of its form and no other, also when the record moves
// towards the front over its old place, as the loading area and the table close up.
TEST(TableRows, RecordCopiesMoveTheirWholeForm) {
    auto D = std::make_unique<DiftaRecord>();
    const auto fill = [&](int32_t base, int32_t words, int32_t first) {
        for (int32_t k = 1; k <= words; ++k) D->ITAB(base + k) = static_cast<int16_t>(first + k);
    };
    const int32_t from = kBase + 3 * kLoadingRowWords;
    fill(kBase, kLoadingRowWords + 1, 0);
    fill(from, kLoadingRowWords, 100);
    loading_row(*D, kBase).copy_from(loading_row(*D, from));
    for (int32_t k = 1; k <= kLoadingRowWords; ++k) EXPECT_EQ(D->ITAB(kBase + k), 100 + k) << "word " << k;
    EXPECT_EQ(D->ITAB(kBase + kLoadingRowWords + 1), kLoadingRowWords + 1) << "the word after the record";

    // The input form: the loading record without its last word, here one word in front of it.
    fill(kBase, 2 * kLoadingRowWords, 0);
    fill(kBase + 1, kLoadingRowWords, 200);
    input_row(*D, kBase).take_loading(loading_row(*D, kBase + 1));
    for (int32_t k = 1; k <= kInputRowWords; ++k) EXPECT_EQ(D->ITAB(kBase + k), 200 + k) << "word " << k;
    // Behind the copy the old record's words 8 and 9 stand as they were.
    EXPECT_EQ(D->ITAB(kBase + kInputRowWords + 1), 208);
    EXPECT_EQ(D->ITAB(kBase + kInputRowWords + 2), 209);

    // The working record out to a plain array of words.
    fill(kBase, kWorkingRowWords + 1, 300);
    FArray<int32_t, kWorkingRowWords + 1> out;
    out.fill(-1);
    working_row(*D, kBase).copy_to(out.flat().sub(1, kWorkingRowWords));
    for (int32_t k = 1; k <= kWorkingRowWords; ++k) EXPECT_EQ(out(k), 300 + k) << "word " << k;
    EXPECT_EQ(out(kWorkingRowWords + 1), -1);
}

// The address table is words 1..MCT of ITAB, entry q at word q.
TEST(TableRows, AddressTableEntriesAreTheFirstMctWords) {
    auto D = std::make_unique<DiftaRecord>();
    D->MCT = 40;
    for (int32_t w = 1; w <= D->MCT + 5; ++w) D->ITAB(w) = static_cast<int16_t>(1000 + w);
    const AddressTable table = address_table(*D);
    for (int32_t q = 1; q <= D->MCT; ++q) EXPECT_EQ(table.entry(q), 1000 + q) << "entry " << q;
    table.entry(17) = -4113;
    EXPECT_EQ(D->ITAB(17), -4113);
    table.clear();
    for (int32_t q = 1; q <= D->MCT; ++q) EXPECT_EQ(D->ITAB(q), 0) << "entry " << q;
    EXPECT_EQ(D->ITAB(D->MCT + 1), 1000 + D->MCT + 1) << "the first word behind the table";
}

// The selection code of an input record rounds E1 W1 in thousandths half up (a negative half
// towards zero), the solution table's E and weight to the nearest (a half away from zero); both
// read back as thousandths. The values are exact in binary, so the halves are halves.
TEST(TableRows, SelectionAndSolutionTableCodesRoundAsStored) {
    struct Case {
        float value;
        int32_t selection, solution;
    };
    const Case cases[] = {{0.0625f, 63, 63}, {-0.0625f, -62, -63}, {10.375f, 10375, 10375}, {0.0f, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(selection_code_of(c.value), c.selection) << c.value;
        EXPECT_EQ(fom_thousandths(c.value), c.solution) << c.value;
    }
    EXPECT_EQ(selection_value(10375), 10.375f);
    EXPECT_EQ(fom_value(-1500), -1.5f);
}

// Each encoder of the E and weight codes against a value on a half, positive and negative, where
// another site's rounding gives the other integer: the nearest integer takes a negative half away
// from zero and 0.5-then-truncate takes it towards zero; the weighted E of a numeric pass scales the
// weight before multiplying by E (0.005 is a little under 0.005 in binary: 100 x it x 5 gives 2.5,
// it x 5 x 100 gives 2.4999998); the negated weighted E of a fixed phase subtracts the 0.5; a
// weight set by a stage is truncated.
TEST(TableRows, EncodersOfTheCodesKeepTheRoundingOfTheirSites) {
    struct Case {
        const char* encoder;
        int32_t code, expected;
    };
    const Case cases[] = {
        {"hundredths_nearest(0.125)", hundredths_nearest(0.125f), 13},
        {"hundredths_nearest(-0.125)", hundredths_nearest(-0.125f), -13},
        {"hundredths_half_up(0.125)", hundredths_half_up(0.125f), 13},
        {"hundredths_half_up(-0.125)", hundredths_half_up(-0.125f), -12},
        {"hundredths_half_up(0.005 x 5)", hundredths_half_up(0.005f * 5.0f), 2},
        {"weighted_hundredths_half_up(0.005, 5)", weighted_hundredths_half_up(0.005f, 5.0f), 3},
        {"weighted_hundredths_half_up(0.5, -0.25)", weighted_hundredths_half_up(0.5f, -0.25f), -12},
        {"weighted_code_half_up(0.5, 5)", weighted_code_half_up(0.5f, 5), 3},
        {"weighted_code_half_up(0.5, -5)", weighted_code_half_up(0.5f, -5), -2},
        {"weighted_code_half_down(0.5, -5)", weighted_code_half_down(0.5f, -5), -3},
        {"weighted_code_half_down(0.5, 5)", weighted_code_half_down(0.5f, 5), 2},
        {"weight_code_nearest(0.9995)", weight_code_nearest(0.9995f), 1000},
        {"weight_code_nearest(-0.0625)", weight_code_nearest(-0.0625f), -63},
        {"weight_code_truncated(0.9995)", weight_code_truncated(0.9995f), 999},
        {"weight_code_truncated(-0.0625)", weight_code_truncated(-0.0625f), -62},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.encoder;
    EXPECT_EQ(hundredths(hundredths_nearest(2.37f)), 2.37f);
    EXPECT_EQ(thousandths(weight_code_nearest(0.347f)), 0.347f);
}

// Slot 1 of the solution table packs the phase with the reflection number while it is open; the
// packed word takes them apart again for every phase up to 360 (0 and 360 both occur).
TEST(TableRows, SlotOnePhaseAndReflectionNumberPackAndUnpack) {
    EXPECT_EQ(pack_phase_and_number(17, 41), 17 + 370 * 41);
    for (const int32_t phase : {0, 1, 180, 359, 360}) {
        for (const int32_t number : {0, 1, 2, 999, 4000}) {
            const PhaseAndNumber back = unpack_phase_and_number(pack_phase_and_number(phase, number));
            EXPECT_EQ(back.phase, phase) << phase << " " << number;
            EXPECT_EQ(back.number, number) << phase << " " << number;
        }
    }
}

}  // namespace tormex::table_rows_test
