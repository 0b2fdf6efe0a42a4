#include "runtime/console.hpp"

#include <iostream>
#include <streambuf>

#include "runtime/process_state.hpp"

namespace tormex {

// A fresh process reads and writes the real console.
TORMEX_SAVED_LOCAL(Console, console_of_process);

Console& Console::instance() { return console_of_process; }

bool Console::read_line(ConsoleLine& line) {
    std::istream& in = in_ ? *in_ : std::cin;
    std::streambuf* buf = in.rdbuf();
    line = ConsoleLine{};
    line.overlong = continues_;  // the rest of an overlong line is part of it
    continues_ = false;
    std::size_t length = 0;
    bool carriage_return = false;  // the last character of the line was a carriage return
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            if (length == 0) {
                in.setstate(std::ios::eofbit | std::ios::failbit);
                return false;
            }
            break;
        }
        if (c == '\n') break;
        ++length;
        if (c == '\0') line.holds_nul = true;
        if (line.text.size() < kKept) line.text += static_cast<char>(c);
        carriage_return = c == '\r';
        if (length == kMaxLength) {
            // a line of just this length ends here (with its line end, a Windows one too, or the
            // end of the input); a longer one is read on as parts of it
            const int next = buf->sgetc();
            if (next == '\n' || next == std::char_traits<char>::eof()) {
                buf->sbumpc();
                break;
            }
            if (next == '\r') {
                buf->sbumpc();
                const int after = buf->sgetc();
                if (after == '\n' || after == std::char_traits<char>::eof()) {
                    buf->sbumpc();
                    break;
                }
                buf->sungetc();
            }
            line.overlong = true;
            continues_ = true;
            break;
        }
    }
    // the carriage return of a Windows line end
    if (carriage_return && length <= kKept && !line.overlong) line.text.pop_back();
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
    continues_ = false;
}

void Console::reset_streams() {
    in_ = nullptr;
    out_ = nullptr;
}

}  // namespace tormex
