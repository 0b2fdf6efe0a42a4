#include "supervisor/main_programs.hpp"

#include "kernel/fstr.hpp"
#include "kernel/process_state.hpp"

namespace tormex {

namespace {

constexpr std::array<MainProgramEntry, kMainProgramCount> kWords = {{
    {"QMMAIN", nullptr},  // calculation chain
    {"VOZO", nullptr},    // Fourier maps and peak search
    {"ZEBO", nullptr},    // utilities
    {"ORIENT", nullptr},  // vector-search orientation
    {"HOLVA", nullptr},   // heavy-atom Patterson interpretation
    {"GELMOR", nullptr},  // phase expansion
    {"KIMBRA", nullptr},  // translation search
    {"DUNSEL", nullptr},  // translation verification
}};

// The table as the composition root installed it.
std::array<MainProgramEntry, kMainProgramCount>& installed() {
    static std::array<MainProgramEntry, kMainProgramCount> table = kWords;
    return table;
}

}  // namespace

std::array<MainProgramEntry, kMainProgramCount> MAIN_PROGRAMS = kWords;
const Registration MAIN_PROGRAMS_registration("MAIN_PROGRAMS", [] { MAIN_PROGRAMS = installed(); });

MainProgramEntry* find_main_program(std::string_view word) {
    const FStr<6> w = word;
    for (MainProgramEntry& e : MAIN_PROGRAMS) {
        if (w == FStr<6>(e.word)) return &e;
    }
    return nullptr;
}

bool install_main_program(std::string_view word, MainProgram run) {
    MainProgramEntry* e = find_main_program(word);
    if (e == nullptr) return false;
    e->run = run;
    installed()[static_cast<std::size_t>(e - MAIN_PROGRAMS.data())].run = run;
    return true;
}

}  // namespace tormex
