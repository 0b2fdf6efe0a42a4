// The console: one line in, one line out, through streams that tests can replace.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace tormex {

class Console {
public:
    static Console& instance();

    // Reads one line without its line end; false at the end of the input.
    bool read_line(std::string& line);
    void write_line(std::string_view line);

    void set_streams(std::istream* in, std::ostream* out);
    void reset_streams();

private:
    std::istream* in_ = nullptr;
    std::ostream* out_ = nullptr;
};

}  // namespace tormex
