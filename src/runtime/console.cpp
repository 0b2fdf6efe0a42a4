#include "runtime/console.hpp"

#include <iostream>

#include "runtime/process_state.hpp"

namespace tormex {

// A fresh process reads and writes the real console.
TORMEX_SAVED_LOCAL(Console, console_of_process);

Console& Console::instance() { return console_of_process; }

bool Console::read_line(std::string& line) {
    std::istream& in = in_ ? *in_ : std::cin;
    line.clear();
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

void Console::write_line(std::string_view line) {
    std::ostream& out = out_ ? *out_ : std::cout;
    out << line << '\n';
    out.flush();
}

void Console::set_streams(std::istream* in, std::ostream* out) {
    in_ = in;
    out_ = out;
}

void Console::reset_streams() {
    in_ = nullptr;
    out_ = nullptr;
}

}  // namespace tormex
