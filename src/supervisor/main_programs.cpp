#include "supervisor/main_programs.hpp"

#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

namespace {

constexpr FArray<MainProgramEntry, kMainProgramCount> kWords = {
    {"QMMAIN", nullptr},  // calculation chain
    {"VOZO", nullptr},    // Fourier maps and peak search
    {"ZEBO", nullptr},    // utilities
    {"ORIENT", nullptr},  // vector-search orientation
    {"HOLVA", nullptr},   // heavy-atom Patterson interpretation
    {"GELMOR", nullptr},  // phase expansion
    {"KIMBRA", nullptr},  // translation search
    {"DUNSEL", nullptr},  // translation verification
    {"FLIP", nullptr},    // charge flipping from the data alone
};

}  // namespace

// The table as the composition root installed it, before the first run. It is the wiring of the
// program, not state of a run: a fresh process starts from it, so a reset copies it rather than
// clearing it.
FArray<MainProgramEntry, kMainProgramCount> installed_main_programs = kWords;

FArray<MainProgramEntry, kMainProgramCount> MAIN_PROGRAMS = kWords;
const Registration MAIN_PROGRAMS_registration("MAIN_PROGRAMS", [] { MAIN_PROGRAMS = installed_main_programs; });

MainProgramEntry* find_main_program(std::string_view word) {
    const FStr<6> w = word;
    for (MainProgramEntry& e : MAIN_PROGRAMS) {
        if (w == FStr<6>(e.word)) return &e;
    }
    return nullptr;
}

bool install_main_program(std::string_view word, MainProgram run) {
    const FStr<6> w = word;
    for (int32_t i = 1; i <= kMainProgramCount; ++i) {
        if (w == FStr<6>(MAIN_PROGRAMS(i).word)) {
            MAIN_PROGRAMS(i).run = run;
            installed_main_programs(i).run = run;
            return true;
        }
    }
    return false;
}

}  // namespace tormex
