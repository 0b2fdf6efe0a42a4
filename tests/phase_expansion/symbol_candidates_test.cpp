// The named rows of a symbol candidate against the words the symbol choice offers and the
// reduction reads back, and the copies between an offer, the table and a working record.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "phase_expansion/difta.hpp"
#include "phase_expansion/symbol_candidates.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/farray.hpp"

namespace tormex::symbol_candidates_test {
namespace {

TEST(SymbolCandidates, EveryNameReachesItsRow) {
    FArray<int32_t, kCandidateWords> words;
    for (int32_t r = 1; r <= kCandidateWords; ++r) words(r) = 100 + r;
    const ConstSymbolCandidate c(words.flat());
    const struct {
        const char* name;
        int32_t value;
        int32_t row;
    } rows[] = {{"packed_index", c.packed_index(), 1}, {"weighted_e", c.weighted_e(), 2},
                {"phase", c.phase(), 3},               {"weight_ratio", c.weight_ratio(), 4},
                {"e1_code", c.e1_code(), 7},           {"h", c.index(1), 8},
                {"k", c.index(2), 9},                  {"l", c.index(3), 10},
                {"record_base", c.record_base(), 11}};
    for (const auto& r : rows) EXPECT_EQ(r.value, 100 + r.row) << r.name;
    const FArray<int32_t, 3> H = c.indices();
    EXPECT_EQ(H(1), 108);
    EXPECT_EQ(H(3), 110);

    // Word 11: a base, or the mark of a dropped candidate.
    const SymbolCandidate w(words.flat());
    EXPECT_FALSE(w.dropped());
    w.record_base() = kDroppedCandidate;
    EXPECT_TRUE(w.dropped());
    EXPECT_EQ(words(kCandidateWords), kDroppedCandidate);
}

// An offer takes the seven words of the working record as they stand; the table takes the ten
// words of the offer, or the eleven of a kept candidate, and nothing beyond.
TEST(SymbolCandidates, CopiesTakeTheWholeRecordAndOffer) {
    auto D = std::make_unique<DiftaRecord>();
    constexpr int32_t kBase = 900;
    for (int32_t k = 1; k <= kWorkingRowWords + 1; ++k) D->ITAB(kBase + k) = static_cast<int16_t>(-20 - k);
    FArray<int32_t, kCandidateOfferWords> offer_words;
    offer_words.fill(7);
    const SymbolCandidate offer(offer_words.flat());
    offer.take_record(working_row(*D, kBase));
    for (int32_t k = 1; k <= kWorkingRowWords; ++k) EXPECT_EQ(offer_words(k), -20 - k) << "word " << k;
    for (int32_t r = kWorkingRowWords + 1; r <= kCandidateOfferWords; ++r) EXPECT_EQ(offer_words(r), 7) << "row " << r;

    FArray<int32_t, kCandidateWords, 2> table;
    table.fill(5);
    const SymbolCandidate first(table.col(1));
    first.copy_from(ConstSymbolCandidate(offer_words.flat()), kCandidateOfferWords);
    for (int32_t r = 1; r <= kCandidateOfferWords; ++r) EXPECT_EQ(table(r, 1), offer_words(r)) << "row " << r;
    EXPECT_EQ(table(kCandidateWords, 1), 5) << "the record base is the table's own";
    first.record_base() = kBase;
    const SymbolCandidate second(table.col(2));
    second.copy_from(ConstSymbolCandidate(table.col(1)), kCandidateWords);
    for (int32_t r = 1; r <= kCandidateWords; ++r) EXPECT_EQ(table(r, 2), table(r, 1)) << "row " << r;
}

}  // namespace
}  // namespace tormex::symbol_candidates_test
