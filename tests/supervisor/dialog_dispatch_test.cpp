// The dispatch of the question dialogs through the real tables: the supervisor's option table
// with the dialog routines that the composition root (src/app/program_tables.cpp) installed. A
// whole supervisor run chooses each option with a dialog, as a job word, and the control data
// and the queue that its chain of dialogs leaves are those of that option; a dialog missing from
// the table ends the run naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/main_programs.hpp"
#include "supervisor/option_dialogs.hpp"
#include "supervisor/supervisor.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::dialog_dispatch_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

// What the first main program of the queue found when it started: the run ends there.
Lines conda_found;
Lines queue_found;

void first_main_program() {
    conda_found = read_lines(fs::current_path() / "conda");
    queue_found = read_lines(fs::current_path() / "qmsyst");
    throw RunEnd{kExitNormal, 0};
}

// An atom file of TEST1: three atoms.
const char* const kAtoms =
    "ATOMS TEST1 a partial structure\n"
    "ATOM  O1   0.1012 0.2034 0.3056\n"
    "ATOM  C1   0.2012 0.2534 0.3556\n"
    "ATOM  C2   0.3012 0.2134 0.4056\n"
    "END\n";

const char* const kSearchModel = test::kBenzeneSearchModel;

struct Option {
    const char* word;     // the job word: an option of the supervisor's table that has a dialog
    const char* files;    // the files the run finds: a atoms, m search models, f Fourier coefficients
    const char* answers;  // the console answers
    Lines blocks;         // the records of the dialogs, between the remark and FINISH
    Lines queue;
};

void PrintTo(const Option& o, std::ostream* os) { *os << o.word; }

const Lines kGelmorChain = {"PROGRAM QMMAIN", "OPTION 1 GELMOR", "PROGRAM GELMOR", "PROGRAM QMMAIN",
                            "OPTION 2 VOZO(GELMOR)", "PROGRAM VOZO"};
const Lines kGelmorQueue = {"QMMAIN", "GELMOR", "QMMAIN", "VOZO"};

Lines concat(std::initializer_list<Lines> parts) {
    Lines r;
    for (const Lines& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
}

// Every option with a dialog, with a block that no other option writes. The answers: Y to the
// default-parameter question where it is asked, then the dialog's own questions.
const Option kOptions[] = {
    {"ORIENT", "m", "",
     concat({{"PROGRAM QMMAIN", "OPTION 4 PATT 0 PATOR", "PROGRAM VOZO", "PROGRAM ORIENT", "VMAX  0  1",
              "PROGRAM KIMBRA", "PROGRAM DUNSEL NOREF"},
             kGelmorChain}),
     concat({{"QMMAIN", "VOZO", "ORIENT", "KIMBRA", "DUNSEL"}, kGelmorQueue})},
    {"KIMBRA", "a", "",
     concat({{"PROGRAM QMMAIN", "OPTION 4 PATT 0 PATOR", "PROGRAM VOZO", "PROGRAM KIMBRA", "PROGRAM DUNSEL NOREF"},
             kGelmorChain}),
     concat({{"QMMAIN", "VOZO", "KIMBRA", "DUNSEL"}, kGelmorQueue})},
    {"GELMOR", "a", "", kGelmorChain, kGelmorQueue},
    // the calculation program asks for its option (3, a Fourier map) and the map's kind
    {"QMMAIN", "a", "Y\n3\n2FO-FC\nY\nN\n", {"PROGRAM QMMAIN", "OPTION 3 VOZO  6 2FO-FC"}, {"QMMAIN"}},
    // structure factors from the atom file, the data not expanded
    {"FCALC", "a", "Y\nY\nN\n", {"PROGRAM QMMAIN", "OPTION 0 FCALC"}, {"QMMAIN"}},
    {"FFT", "f", "Y\n", {"PROGRAM VOZO"}, {"VOZO"}},
    {"HOLVA", "", "",
     concat({{"PROGRAM QMMAIN", "OPTION 4 PATT 1 HOLVA", "PROGRAM VOZO", "PROGRAM HOLVA", "PROGRAM QMMAIN",
              "OPTION 7 R2CALC from HOLVA"},
             kGelmorChain}),
     concat({{"QMMAIN", "VOZO", "HOLVA", "QMMAIN"}, kGelmorQueue})},
    {"PATTER", "", "Y\nEF\n", {"PROGRAM QMMAIN", "OPTION 4 PATT  2 EF", "PROGRAM VOZO"}, {"QMMAIN", "VOZO"}},
    {"VOZO", "a", "", {"PROGRAM QMMAIN", "OPTION 3 VOZO  0 WFOUR", "PROGRAM VOZO"}, {"QMMAIN", "VOZO"}},
    {"TORP1", "a", "",
     {"PROGRAM QMMAIN", "OPTION 1 GELMOR", "TORP1", "EXPAND", "PROGRAM GELMOR", "TORP1", "PROGRAM QMMAIN",
      "OPTION 2 VOZO(GELMOR)", "TORP1", "PROGRAM VOZO"},
     kGelmorQueue},
    // the road from the data alone: the merge with the Patterson coefficients, then the flipping
    {"FLIP", "", "", {"PROGRAM QMMAIN", "OPTION 4 PATT 0 FLIP", "PROGRAM FLIP"}, {"QMMAIN", "FLIP"}},
    {"R2", "", "", {"PROGRAM QMMAIN", "OPTION 7"}, {"QMMAIN"}},
};

// The position of a word in the supervisor's option table, 0 when it is none of its words.
int32_t option_index(const std::string& word) {
    for (int32_t i = 1; i <= kOptionCount; ++i) {
        if (LITA(i).trimmed() == word) return i;
    }
    return 0;
}

class DialogDispatch : public ::testing::TestWithParam<Option> {
protected:
    TempWorkDir dir;
    void SetUp() override {
        conda_found.clear();
        queue_found.clear();
        for (MainProgramEntry& e : MAIN_PROGRAMS) e.run = &first_main_program;
        write_file(dir.path() / "crysin", kCrysin);
    }
};

TEST_P(DialogDispatch, TheOptionsChainOfDialogsWritesItsControlData) {
    const Option& o = GetParam();
    const std::string files = o.files;
    if (files.find('a') != std::string::npos) write_file(dir.path() / "atoms", kAtoms);
    if (files.find('m') != std::string::npos) write_file(dir.path() / "atmod", kSearchModel);
    if (files.find('f') != std::string::npos) write_file(dir.path() / "binfft", "");
    ScriptedConsole console(o.answers);
    ASSERT_EQ(run_job(std::string("TEST1 ") + o.word), kExitNormal) << console.output();

    Lines conda = {"CONDA TEST1", std::string("REMARK PROGRAM OR OPTION CALLED: ") + o.word};
    conda.insert(conda.end(), o.blocks.begin(), o.blocks.end());
    conda.push_back("FINISH");
    EXPECT_EQ(conda_found, conda) << console.output();
    Lines queue = o.queue;
    queue.push_back("STOP");
    EXPECT_EQ(queue_found, queue);
    EXPECT_EQ(SYSTA.kstat(StatusWord::KPROG), option_index(o.word)) << "the option chosen";
}

INSTANTIATE_TEST_SUITE_P(Options, DialogDispatch, ::testing::ValuesIn(kOptions),
                         [](const ::testing::TestParamInfo<Option>& i) { return std::string(i.param.word); });

// The table above covers every option that the supervisor's table gives a dialog, and the
// composition root installed a routine for each.
TEST(DialogDispatchTable, EveryOptionWithADialogHasItsRoutineAndACase) {
    std::vector<std::string> with_dialog;
    for (int32_t i = 1; i <= kOptionCount; ++i) {
        const OptionDialogEntry* d = find_option_dialog(i);
        if (d == nullptr) continue;
        with_dialog.push_back(LITA(i).trimmed());
        EXPECT_NE(d->run, nullptr) << d->name << " of option " << LITA(i).trimmed() << " is not installed";
    }
    std::vector<std::string> cased;
    for (const Option& o : kOptions) cased.emplace_back(o.word);
    EXPECT_EQ(with_dialog, cased);
}

// A dialog that the table holds without a routine ends the run with a message naming it.
TEST(DialogDispatchTable, ADialogWithoutRoutineEndsTheRunNamingIt) {
    TempWorkDir dir;
    write_file(dir.path() / "crysin", kCrysin);
    find_option_dialog(option_index("R2"))->run = nullptr;
    ScriptedConsole console("");
    EXPECT_EQ(run_job("TEST1 R2"), kExitErrorStop);
    EXPECT_TRUE(contains(console.lines(), " ERROR : Dialog QMR2 of option R2 is not part of this version"))
        << console.output();
    EXPECT_FALSE(file_exists(dir.path() / "qmsyst"));
}

}  // namespace
}  // namespace tormex::dialog_dispatch_test
