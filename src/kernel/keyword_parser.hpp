// The keyword-record parser: splits the 80-column record CHIN of SYSTB into numbers and words
// and leaves the result in the parser registers of SYSTA and SYSTB.
//
// Items are separated by blanks and commas. An item is a number when it holds digits with an
// optional sign and at most one decimal point per signed segment: a sign that follows digits
// begins a new number ("1-2" is 1.0 and -2.0), blanks may stand between a sign and its digits
// ("- 5" is -5.0), and there is no exponent form. Everything else is a word, stored as its first
// six characters in upper case. At most 32 numbers and 32 words are stored.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// A keyword list of one blank entry: no look-up.
inline constexpr FArray<FStr<6>, 1> kNoKeywords = {FStr<6>()};

// Parses SYSTB.CHIN. LUSER is the caller's keyword list of LUMAX entries; each word's position
// in it goes to NLUSER (-1 when absent). A list of one blank entry means no look-up (NLUSER 0);
// passing the word register SYSTB.LIT itself with LUMAX 1 always means that, because the
// registers are cleared before the list is looked at.
void KERINB(FSpan<const FStr<6>> LUSER, int32_t LUMAX);

// The N-th word of the record last parsed as it stands in CHIN, in full (the word register keeps
// its first six characters only); empty when there is no such word.
std::string word_as_given(int32_t N);
// The first item of the record last parsed as it stands in CHIN, number or word; empty when the
// record holds none.
std::string first_item_as_given();
// Item N (1 to 32) of the record last parsed, number or word, as it stands in CHIN; empty when the
// record holds fewer items.
std::string item_as_given(int32_t N);

// Reads columns I..K of CHIN as one fixed-point field (blanks ignored, no implied decimals).
// KEND 0 when converted, -1 when the field cannot be read (FF is then 0).
void KERINF(const FStr<80>& CHIN, int32_t I, int32_t K, float& FF, int32_t& KEND);

}  // namespace tormex
