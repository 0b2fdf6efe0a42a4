// The console: one line in, one line out, through streams that tests can replace.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tormex {

// One line of console input as the reader met it.
struct ConsoleLine {
    std::string text;        // the line without its line end, at most kKept characters of it
    bool holds_nul = false;  // a NUL byte stood somewhere in the line
    bool overlong = false;   // the line runs over kMaxLength characters: it is read in parts
                             // of that length, each one a line of its own marked so
};

class Console {
public:
    // What of a line is kept: more than the 80 columns a console answer has.
    static constexpr std::size_t kKept = 256;
    // The longest line the reader takes: a stream that brings no line end (a file of zeros on
    // the standard input) is read in lines of this length, never held whole.
    static constexpr std::size_t kMaxLength = 65536;

    static Console& instance();

    // Reads one line; false at the end of the input (a last line without its line end is a line).
    bool read_line(ConsoleLine& line);
    void write_line(std::string_view line);

    void set_streams(std::istream* in, std::ostream* out);
    void reset_streams();

private:
    std::istream* in_ = nullptr;
    std::ostream* out_ = nullptr;
    bool continues_ = false;  // the last line read was a part of an overlong line
};

}  // namespace tormex
