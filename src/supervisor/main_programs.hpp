// The main programs that the dispatcher starts by the word at the head of the queue qmsyst.
//
// This table is the one place where a subsystem registers its main program: the entry's `run`
// stays empty while that program is not part of the build, and the dispatcher then ends the run
// with a message that names it.
#pragma once

#include <array>
#include <string_view>

namespace tormex {

using MainProgram = void (*)();

struct MainProgramEntry {
    const char* word;  // the queue word, at most six characters, upper case
    MainProgram run;   // empty while the program is not built
};

// The dispatcher's words in the order it compares them.
inline constexpr int kMainProgramCount = 8;
extern std::array<MainProgramEntry, kMainProgramCount> MAIN_PROGRAMS;

// The entry whose word equals the six characters of `word` exactly (case counts, blanks count),
// or null.
MainProgramEntry* find_main_program(std::string_view word);

}  // namespace tormex
