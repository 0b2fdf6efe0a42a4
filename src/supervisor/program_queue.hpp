// The next-program queue qmsyst: one upper-case program word per record, the program to run next
// at the head, STOP last. The dispatcher reads the first six characters of the head; every main
// program takes its own name off the head at its start; a writer always replaces the whole file.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Saved state of QMSTYX, for the whole process.
struct QueueWriterState {
    FStr<8> word8;           // the queue word being written
    bool crysda_last = false;  // the last PROGRAM record read named CRYSDA
};
TORMEX_SAVED(QueueWriterState, queue_writer_state);

// Writes qmsyst on unit IUNIT from its start: the words in order, each from column 1, then STOP,
// and closes it with keep.
void write_program_queue(int32_t IUNIT, std::initializer_list<std::string_view> words);

// Turns every PROGRAM record of conda (open on IFILE(4), FINISH written) into a queue record,
// lists queue and conda in the auxiliary listing and ends the supervisor run as a main program
// ends; when the last PROGRAM record names CRYSDA, ends the whole run instead.
void QMSTYX();

}  // namespace tormex
