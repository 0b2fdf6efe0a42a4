// The job record qmjob and the classification of its words: reading the record, the special job
// words, the word check (reserved word, help topic, option word or compound code) and the
// cross-check of the compound code against the run log and the crystal input.
//
// qmjob is one keyword record: the compound code, a program or option word and parameter words;
// its first number is the maximum number of solutions for HOLVA and ORIENT. The command script
// and the re-entry write it; the start dialog deletes it as soon as it has read it.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/shared_records.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Reserved words, in this order (the position selects the help text), and help-topic words.
inline constexpr FArray<FStr<6>, 6> kReservedWords = {"END", "H", "?", "HELP", "CCODE", "BATCH"};
inline constexpr FArray<FStr<6>, 6> LHELP = {"CONDA", "TORMEX", "PROG", "FILES", "START", "AUTO"};

// The largest maximum number of solutions of a HOLVA or ORIENT job; it also stands for "as many
// as the chain takes".
inline constexpr int32_t kMaxSolutions = 55;

// The most independent starts a job of the road from the data alone (FLIP n) may ask for.
inline constexpr int32_t kMostFlipStarts = 20;

// The independent starts the job of the road from the data alone asks for (FLIP n): n, 0 when it
// gives none or the job is another. Its range was checked when the job record was read.
int32_t flip_starts_of_job();

// Job word n (1 to 5).
inline FStr<6>& job_word(int32_t n) { return QMJOBX.LITJ(n); }

// The five job words, each as one blank and its six characters.
std::string five_job_words();

// Call state of the start dialog, kept from call to call for the whole process.
struct StartDialogState {
    int32_t NCALL = 0;   // calls in this process; 1 during the first
    FStr<6> XXX;         // the word under test
    int32_t IXXX = 0;    // 0 none, 1 first job word, 2 second job word, -1 code typed at the first
                         // code prompt, 3 code typed at the second code prompt
    FStr<6> CCJOB;       // the last word the word check accepted as a compound code
    FStr<6> CCLOG;       // the code of the run log
    FStr<6> CCCRY;       // the code of the crystal input
    int32_t LQMJOB = 0;  // position of the last look-up among reserved or help-topic words, or -1
    int32_t KQMJOB = 0;  // position of the last look-up in the option table, or -1; 0 when cleared
    int32_t KXXX = 0;    // KQMJOB saved while a console code is under test
    int32_t KIQMJ = 0;   // 0 a job record with a first word was read, -1 none
    bool help_topic = false;  // LQMJOB came from the help-topic words
    FStr<80> word_given;      // the word under test as given, in full (XXX keeps six characters)
    FStr<72> code_fault;      // why the word check refused it as a compound code, blank if not
    FStr<80> second_word_given;  // the second word of the job record as given
    FStr<80> third_item_given;   // the third item of the job record as given, number or word
};
TORMEX_SAVED(StartDialogState, start_dialog_state);

// Reads qmjob (unit 2) into QMJOBX, deletes it and applies the special job words. Returns true
// when the record has a first word (which then is the word under test), false when the job
// counts as missing. A record that names a job (anything but a help request) makes that job owe
// its work: a run that ends before it is done fails. A first item that cannot be a compound code
// (a number, more than six characters, no letter first) and is no other word ends the run.
bool read_job_record(FSpan<const FStr<6>> LITA, int32_t LITAM);

// The word check of XXX (word_given: the same word in full): sets LQMJOB, KQMJOB or CCJOB; a
// word refused as a compound code leaves the reason in code_fault.
void check_word(FSpan<const FStr<6>> LITA, int32_t LITAM);

// Reads the codes of the run log and the crystal input into CCLOG and CCCRY.
void read_file_codes();

// Compares the codes of run log, crystal input, job and CCODE; the first pair that differs ends
// the run through the quit stop with the four error lines.
void cross_check_codes();

}  // namespace tormex
