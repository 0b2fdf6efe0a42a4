// Helpers of the crystal-data program tests: a run through the program entry in a working
// directory of its own, with a scripted console and the listings kept as files.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "test_support.hpp"

namespace tormex::test {

using Lines = std::vector<std::string>;

struct RunResult {
    int status = -1;
    Lines console;  // everything shown on the console
    Lines lis2;     // the auxiliary listing
};

// What the supervisor has set up when it calls the crystal-data program: the unit table, the
// compound code and run number, the spools and both listings.
inline void prepare_run(const char* compound, int32_t run_number) {
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    SYSTB.CCODE = compound;
    SYSTA.kstat(StatusWord::IRUN) = run_number;
    QMJOBX.LITJ(1) = compound;
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
}

// Runs body through the program entry (after prepare_run) with the scripted answers.
inline RunResult run_scripted(const TempWorkDir& dir, const std::string& answers, const std::function<void()>& body,
                              const char* compound = "TEST", int32_t run_number = 1) {
    ScriptedConsole console(answers);
    RunResult r;
    r.status = run_program([&] {
        prepare_run(compound, run_number);
        body();
        WR24();
    });
    r.console = console.lines();
    r.lis2 = read_lines(dir.path() / "lis2");
    return r;
}

inline bool has_line(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline long count_lines(const Lines& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
}

// The records of a file that begin with a keyword (columns 1 to the keyword's length).
inline Lines records(const Lines& lines, const std::string& key) {
    Lines out;
    for (const std::string& l : lines)
        if (l.compare(0, key.size(), key) == 0) out.push_back(l);
    return out;
}

}  // namespace tormex::test
