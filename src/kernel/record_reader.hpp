// Readers that bring keyword records into the parser registers: one record from a file or the
// console (KERINA), the class of a parsed record (KERINC), the next record that matters to the
// caller (KERIFF), and a checked console answer (KETERM); for new code, the same parse of one
// record returned as a value (parse_record).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

// Items by name that many kinds of record share; a record kind with items of its own names them
// where it is read (an ATOM record's occupancy, a control record's limits). FNUM(k) and LIT(k) are
// reached by such names, never by a number written in the code.
inline constexpr int32_t kKeywordWord = 1;   // the first word: a record's keyword, an answer's word
inline constexpr int32_t kNameWord = 2;      // the word after the keyword: what the record names (the
                                             // compound code of a file or block header, an atom)
inline constexpr int32_t kAnswerNumber = 1;  // the number a console answer or a one-value record gives

// What the parser leaves in its registers for one record, as a value: each member carries the
// name and the meaning of the register it copies (SYSTB.CHIN, SYSTA.FNUM, SYSTB.LIT, ...), and
// LEND is the end code that KERINA gives a record read from a file.
struct ParsedRecord {
    FStr<80> CHIN;               // the record as parsed
    int32_t NFNUM = 0;           // count of numbers (at most 32)
    int32_t NLIT = 0;            // count of words (at most 32)
    FArray<float, 32> FNUM;      // value of each number
    FArray<int32_t, 32> NFDOT;   // 1 a number without, 2 with a decimal point
    FArray<int32_t, 32> NCOLN;   // start column of each number (the 32nd negative when more followed)
    FArray<FStr<6>, 32> LIT;     // each word: its first six characters in upper case
    FArray<int32_t, 32> NLUSER;  // each word's position in the keyword list (-1 absent, 0 no list)
    FArray<int32_t, 32> NCOLL;   // start column of each word (the 32nd negative when more followed)
    FArray<int32_t, 32> NFDOL;   // kind of each of the first 32 items: a number's NFDOT, a word's -length
    int32_t LEND = 0;            // 4 END, 5 FINISH, 6 STOP as first word, else 0 (read_record: -1
                                 // at the end of the data)

    // The first word: the keyword of a record (ATOM, CELL, QMLOG ...), the word of an answer.
    const FStr<6>& keyword() const { return LIT(kKeywordWord); }

    friend bool operator==(const ParsedRecord&, const ParsedRecord&) = default;
};

// The parser registers as they stand: the record that KERINA, KERIFF, KETERM or KERINB parsed
// last, as a value.
ParsedRecord parsed_registers();

// Parses one record (its first 80 characters) with the keyword list L of LMAX entries, by the
// same parser as KERINA, and returns what KERINA would leave in the registers. The registers
// themselves are left as they were, for the callers that still read them.
ParsedRecord parse_record(std::string_view record, FSpan<const FStr<6>> L, int32_t LMAX);

// The readers as values, for the stages of the programs: each reads and parses as the routine it
// names does (and leaves the registers as that routine leaves them), and returns the record.
// KERINA on unit IRD; LEND of the record is KERINA's, -1 at the end of the data (every item then
// at its reset value).
ParsedRecord read_record(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX);
// KERIFF on unit IRD; LEND as KERIFF gives it (the record's own LEND is its end code).
ParsedRecord read_next_record(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND);
// KETERM; KEND as KETERM gives it (the record is the answer whatever KEND says of it).
ParsedRecord read_answer(int32_t KNUM, int32_t KLIT, int32_t& KEND);
// The console line in the registers, parsed as KETERM parses an answer (its first word its own
// keyword list).
ParsedRecord parse_console_line();

// A record that a program read by other means becomes the last input record of the process, the
// one an error stop on bad input shows.
void keep_as_last_record(std::string_view record);

// Reads one record from unit IRD (5: the console) into CHIN and parses it with the keyword list
// L of LMAX entries. LEND: 0 a record was read, 4/5/6 its first word is END/FINISH/STOP,
// -1 end of data (end of file, or a blank console line; CHIN is then blank and every register
// at its reset value). A unit of 0 or less stops the process at once with code 27; a read that
// fails other than by end of file ends the run through the error stop (key 199).
void KERINA(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND);

// Class of the record last parsed, from its first word: 0 data, 1 empty, 2 REMARK (echoed to
// unit IPRX when IPRX > 0), 3 TITLE, 4 END, 5 FINISH, 6 STOP, 7 BATCH (echoed to the auxiliary
// listing while extended print is on), 9 PRINT (switches extended print on, then is echoed).
void KERINC(int32_t IPRX, int32_t& LEND);

// Reads records as KERINA does, passing over empty, REMARK and PRINT records. LEND: -1 end of
// data, 0 data record, 3 TITLE, 4 END, 5 FINISH, 6 STOP, 7 BATCH.
void KERIFF(int32_t IRD, FSpan<const FStr<6>> L, int32_t LMAX, int32_t& LEND);

// Reads one console answer that must hold KNUM numbers and KLIT words (a negative count: any
// number of them). KEND: -1 empty answer, -3 wrong counts (both with a message on the screen
// spool; the caller asks again, and the answer counts towards the limit of answers that miss
// their question, see question_asked_again), 99 accepted, or for an accepted answer of a single
// character that character's class (Y 35, N 24, Q 27, H 18, R 28, a digit its value).
void KETERM(int32_t KNUM, int32_t KLIT, int32_t& KEND);

}  // namespace tormex
