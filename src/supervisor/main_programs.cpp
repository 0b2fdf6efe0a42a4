#include "supervisor/main_programs.hpp"

#include "kernel/fstr.hpp"

namespace tormex {

// A subsystem that lands its main program includes its header here and puts the routine in its
// row.
std::array<MainProgramEntry, kMainProgramCount> MAIN_PROGRAMS = {{
    {"QMMAIN", nullptr},  // calculation chain
    {"VOZO", nullptr},    // Fourier maps and peak search
    {"ZEBO", nullptr},    // utilities
    {"ORIENT", nullptr},  // vector-search orientation
    {"HOLVA", nullptr},   // heavy-atom Patterson interpretation
    {"GELMOR", nullptr},  // phase expansion
    {"KIMBRA", nullptr},  // translation search
    {"DUNSEL", nullptr},  // translation verification
}};

MainProgramEntry* find_main_program(std::string_view word) {
    const FStr<6> w = word;
    for (MainProgramEntry& e : MAIN_PROGRAMS) {
        if (w == FStr<6>(e.word)) return &e;
    }
    return nullptr;
}

}  // namespace tormex
