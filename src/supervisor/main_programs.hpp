// The main programs that the dispatcher starts by the word at the head of the queue qmsyst.
//
// The supervisor knows the words; the program's composition root installs the routine of every
// main program that is part of the build. An entry without a routine makes the dispatcher end
// the run with a message that names the program.
#pragma once

#include <string_view>

#include "runtime/farray.hpp"

namespace tormex {

using MainProgram = void (*)();

struct MainProgramEntry {
    const char* word;  // the queue word, at most six characters, upper case
    MainProgram run;   // empty while the program is not built
};

// The dispatcher's words in the order it compares them, with the routines of this process.
inline constexpr int kMainProgramCount = 9;
extern FArray<MainProgramEntry, kMainProgramCount> MAIN_PROGRAMS;

// The entry whose word equals the six characters of `word` exactly (case counts, blanks count),
// or null.
MainProgramEntry* find_main_program(std::string_view word);

// Installs the routine of a main program (done once by the composition root); a fresh process
// state restores the installed routines. False when the word is not one of the dispatcher's.
bool install_main_program(std::string_view word, MainProgram run);

}  // namespace tormex
