// Helpers of the dialog tests: a working directory with the control data conda open for the
// dialogs, scripted console answers, and the records and console lines a dialog left.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::test {

inline void write_text_records(const std::filesystem::path& p, const std::vector<std::string>& records) {
    std::string text;
    for (const std::string& r : records) text += r + "\n";
    write_file(p, text);
}

// Records of a file on disk without their trailing blanks.
inline std::vector<std::string> disk_records(const std::filesystem::path& p) {
    std::vector<std::string> v;
    for (const std::string& l : read_lines(p)) v.emplace_back(rtrim_view(l));
    return v;
}

// Whether the lines hold the wanted lines one directly after the other.
inline bool holds_run(const std::vector<std::string>& lines, const std::vector<std::string>& want) {
    return std::search(lines.begin(), lines.end(), want.begin(), want.end()) != lines.end();
}

inline bool holds_line(const std::vector<std::string>& lines, const std::string& want) {
    return std::find(lines.begin(), lines.end(), want) != lines.end();
}

struct DialogTest : ::testing::Test {
    TempWorkDir dir;
    std::unique_ptr<ScriptedConsole> console = std::make_unique<ScriptedConsole>("");

    void SetUp() override {
        for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
        SYSTB.CCODE = "TEST";
        SYSTB.PROGNM = "QMSTART";
        open_conda();
    }

    // The control data as the start dialog leaves them: open for output on unit IFILE(4).
    void open_conda() {
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(unit::kControlData), "CONDA", Form::Formatted, Access::Output, KINQ);
    }

    void answers(const std::string& text) {
        console.reset();
        console = std::make_unique<ScriptedConsole>(text);
    }

    // The records the dialogs wrote to conda (the unit when open, else the file).
    std::vector<std::string> conda() {
        Units& u = Units::instance();
        if (u.connected(SYSTA.IFILE(unit::kControlData))) {
            std::vector<std::string> v;
            u.rewind(SYSTA.IFILE(unit::kControlData));
            std::string r;
            while (u.read_record(SYSTA.IFILE(unit::kControlData), r)) v.emplace_back(rtrim_view(r));
            return v;
        }
        return disk_records("conda");
    }

    // The console so far (the spools flushed first while the run goes on), trailing blanks
    // dropped.
    std::vector<std::string> screen() {
        if (Units::instance().connected(24)) WR24();
        std::vector<std::string> v;
        for (const std::string& l : console->lines()) v.emplace_back(rtrim_view(l));
        return v;
    }

    // Runs body as a run of the program does; the exit status.
    static int run(const std::function<void()>& body) { return run_program(body); }
};

}  // namespace tormex::test
