// The expansion of one chosen heavy-atom set from atold, run through the start dialog as the job
// record asks for it: which set of which group is taken, the atoms file written for it, the state
// the restarted run starts from, and the chains that cannot go on.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "supervisor/job_record.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/set_expansion.hpp"
#include "supervisor_fixtures.hpp"

namespace tormex::set_expansion_test {
namespace {

using namespace test;

constexpr const char* kAtoldHead =
    "ATOLD TEST1  back-up file (= ATOMS OLD)\n"
    " \n"
    "First set appended by program VOZO     RUN   3\n"
    " \n";

// The one atom of a heavy-atom set, told apart by its run and set number.
std::string atom_of(int run, int pat) {
    char line[96];
    std::snprintf(line, sizeof line, "ATOM   CL%-4d%9.5f%9.5f%9.5f%9.4f%9.4f", pat, 0.1 * pat, 0.001 * (run % 1000),
                  0.3, 1.0, 2.5);
    return line;
}

// A heavy-atom set as the ranking writes it: the header, a remark, its atom, END and an empty record.
// A run number of four digits is set apart from RUN, as in a header made by hand (written by the
// ranking it would join RUN as one word).
std::string pat_set(int run, int pat) {
    char head[96];
    std::snprintf(head, sizeof head, "ATOMS TEST1  < PAT.R2 0 RUN%s%4d PAT=%3d R2=%6.3f FOM=%6.3f",
                  run > 999 ? " " : "", run, pat, 0.3 + 0.01 * pat, 1.0 - 0.1 * (pat - 1));
    return std::string(head) + "\nREMARK BpBr=    2.0000   2.1000\n" + atom_of(run, pat) + "\nEND\n\n";
}

// A set of another kind.
std::string other_set() {
    return "ATOMS TEST1  recycled structure RUN 4\nATOM   C1       0.50000  0.50000  0.50000\nEND\n\n";
}

// The atoms file expected for set pat of a group whose first header names run (run shows as 0
// when out of 1..999).
std::string expected_atoms(int run, int pat, int run_of_group) {
    char head[96];
    std::snprintf(head, sizeof head, "ATOMS TEST1  < PAT.R2 0 RUN%4d PAT=%3d R2=%6.3f FOM=%6.3f", run_of_group, pat,
                  0.3 + 0.01 * pat, 1.0 - 0.1 * (pat - 1));
    return std::string(head) + "\n" + atom_of(run, pat) + "\nEND\n\n";
}

constexpr const char* kPreviousAtoms =
    "ATOMS TEST1  the user's model\nATOM   C1       0.10000  0.10000  0.10000\nEND\n";

// What a job left: its exit status, the job record of the restart (none when the run did not
// restart), the console and the files.
struct Outcome {
    int status = -1;
    std::optional<std::string> restart_job;
    std::string console;
    Lines lis1;
    std::string atoms;
    std::string atold;
    std::string atoldx;
};

// Runs the job records through the program entry in a fresh process state: the first job from the
// start; after each restart the next job record of `later` (if any) replaces the one the restart
// wrote; the run ends where the restarted run would begin, so what the expansion left is seen as
// the restarted run finds it.
Outcome run_jobs(const std::string& job, const std::optional<std::string>& atold, const Lines& later = {},
                 const std::optional<std::string>& atoldx = std::nullopt,
                 const std::optional<std::string>& atoms = kPreviousAtoms) {
    reset_process_state();
    Outcome o;
    write_file("crysin", kCrysin);
    if (atoms) write_file("atoms", *atoms);
    if (atold) write_file("atold", *atold);
    if (atoldx) write_file("atoldx", *atoldx);
    write_file("qmjob", job + "\n");
    ScriptedConsole console("");
    std::size_t calls = 0;
    o.status = run_program([&] {
        const std::size_t n = calls++;
        if (n > 0) {
            o.restart_job = file_bytes("qmjob");
            if (n - 1 >= later.size()) throw RunEnd{kExitNormal};
            write_file("qmjob", later[n - 1] + "\n");
        }
        TORMEX();
    });
    o.console = console.output();
    o.lis1 = read_lines("lis1");
    o.atoms = file_bytes("atoms");
    o.atold = file_bytes("atold");
    o.atoldx = file_bytes("atoldx");
    return o;
}

// The file as it was up to its FINISH, which an append moves behind what it adds.
std::string before_finish(const std::string& file) { return file.substr(0, file.rfind("FINISH\n")); }

bool shows(const std::string& text, const std::string& line) { return text.find(line) != std::string::npos; }

struct ChosenSetCase {
    const char* name;
    const char* job;
    std::string atold;
    int position;   // of the set expanded in its group
    int run, pat;   // the set expanded
    int group_run;  // the run its header shows
    const char* qmjob_line;
};

TEST(SetExpansion, ExpandsTheChosenSetOfTheLastGroup) {
    const std::string group12 =
        pat_set(12, 1) + "Next file appended by program QMMAIN   RUN  13\n" + pat_set(12, 2) + pat_set(12, 3);
    const ChosenSetCase cases[] = {
        {"#1: the set at the group's first header", "TEST1 ATSETS #1", kAtoldHead + group12 + "FINISH\n", 1, 12, 1, 12,
         " QMJOB:  TEST1  ATSETS #1"},
        {"no set word in a fresh process: set 2", "TEST1 ATSETS", kAtoldHead + group12 + "FINISH\n", 2, 12, 2, 12,
         " QMJOB:  TEST1  ATSETS"},
        {"NEXT is ATSETS", "TEST1 NEXT #3", kAtoldHead + group12, 3, 12, 3, 12, " QMJOB:  TEST1  ATSETS #3"},
        {"two groups: the last one counts", "TEST1 ATSETS #1",
         kAtoldHead + pat_set(5, 1) + pat_set(5, 2) + other_set() + pat_set(9, 1) + pat_set(9, 2) + "FINISH\n", 1, 9, 1,
         9, " QMJOB:  TEST1  ATSETS #1"},
        {"a header of another kind ends a group; the set after it starts the last one", "TEST1 ATSETS #1",
         kAtoldHead + pat_set(5, 1) + pat_set(5, 2) + other_set() + pat_set(9, 3) + "FINISH\n", 1, 9, 3, 9,
         " QMJOB:  TEST1  ATSETS #1"},
        {"run number 1200 shows as 0", "TEST1 ATSETS #2", kAtoldHead + pat_set(1200, 1) + pat_set(1200, 2) + "FINISH\n",
         2, 1200, 2, 0, " QMJOB:  TEST1  ATSETS #2"},
        {"sets after FINISH are not read", "TEST1 ATSETS #1",
         kAtoldHead + pat_set(5, 1) + "FINISH\n" + other_set() + pat_set(9, 1), 1, 5, 1, 5,
         " QMJOB:  TEST1  ATSETS #1"},
    };
    for (const ChosenSetCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        const Outcome o = run_jobs(c.job, c.atold);
        EXPECT_EQ(o.status, kExitNormal) << o.console;
        ASSERT_TRUE(o.restart_job.has_value()) << o.console;
        EXPECT_EQ(*o.restart_job, "TEST1  GELMOR\n");
        EXPECT_EQ(o.atoms, expected_atoms(c.run, c.pat, c.group_run));
        // atold as it was, then the model that atoms held
        EXPECT_EQ(o.atold.rfind(before_finish(c.atold), 0), 0u) << o.atold;
        EXPECT_NE(o.atold.find(kPreviousAtoms, before_finish(c.atold).size()), std::string::npos) << o.atold;

        // the restarted run: an ordinary single-structure run whose table holds the set
        EXPECT_EQ(road().stage(), RoadStage::none);
        EXPECT_EQ(XDATX.NAT, 1);
        EXPECT_EQ(SYSTA.kstat(StatusWord::KEYD), 7);
        EXPECT_EQ(job_word(2), FStr<6>("HOLVA"));
        EXPECT_EQ(set_expansion_state.MSET, c.position);

        char nr[64];
        std::snprintf(nr, sizeof nr, " Presently GELMOR is started for HOLVA set nr%3d\n", c.position);
        EXPECT_TRUE(shows(o.console, nr)) << o.console;
        EXPECT_EQ(shows(o.console, " --- set "), c.position > 1) << o.console;
        EXPECT_TRUE(has_run(o.lis1, {"", " Restart of the run for GELMOR with compound TEST1"})) << joined(o.lis1);
        EXPECT_TRUE(contains(o.lis1, c.qmjob_line)) << joined(o.lis1);
    }
}

// The set number is kept for the process: a later job without a set word takes the next set.
TEST(SetExpansion, NextJobTakesTheFollowingSet) {
    TempWorkDir dir;
    const std::string atold = kAtoldHead + pat_set(12, 1) + pat_set(12, 2) + pat_set(12, 3) + "FINISH\n";
    const Outcome o = run_jobs("TEST1 ATSETS #2", atold, {"TEST1 NEXT"});
    EXPECT_EQ(o.status, kExitNormal) << o.console;
    EXPECT_EQ(o.atoms, expected_atoms(12, 3, 12));
    EXPECT_EQ(set_expansion_state.MSET, 3);
    EXPECT_TRUE(shows(o.console, " Presently GELMOR is started for HOLVA set nr  2\n")) << o.console;
    EXPECT_TRUE(shows(o.console, " Presently GELMOR is started for HOLVA set nr  3\n")) << o.console;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The model that atoms held is kept at the end of atold, behind the group, so that the group stays
// the last one: the next job expands from the same group, and the set the first job wrote to atoms
// (a set of that group) is not appended once more.
TEST(SetExpansion, KeepsTheModelOfAtomsBehindTheGroup) {
    TempWorkDir dir;
    const std::string atold = kAtoldHead + pat_set(12, 1) + pat_set(12, 2) + pat_set(12, 3) + "FINISH\n";
    const Outcome o = run_jobs("TEST1 ATSETS #2", atold, {"TEST1 ATSETS #3"});
    EXPECT_EQ(o.status, kExitNormal) << o.console;
    EXPECT_EQ(o.atoms, expected_atoms(12, 3, 12)) << "the second job found the same group";
    EXPECT_EQ(o.atold.rfind(before_finish(atold), 0), 0u) << o.atold;
    const std::size_t model = o.atold.find(kPreviousAtoms);
    ASSERT_NE(model, std::string::npos) << o.atold;
    EXPECT_GT(model, o.atold.rfind("PAT.R2")) << "behind the group";
    EXPECT_EQ(count(o.atold, "PAT.R2"), 3u) << o.atold;
    EXPECT_EQ(count(o.atold, "the user's model"), 1u) << o.atold;
    EXPECT_EQ(o.atold.substr(o.atold.size() - 7), "FINISH\n");
    EXPECT_TRUE(shows(o.console, " The model in atoms is kept at the end of atold.\n")) << o.console;
    EXPECT_TRUE(contains(o.lis1, " atoms holds only sets of that group: not kept again in atold.")) << joined(o.lis1);

    // without an atoms file there is nothing to keep
    const Outcome none = run_jobs("TEST1 ATSETS #1", atold, {}, std::nullopt, std::nullopt);
    EXPECT_EQ(none.status, kExitNormal) << none.console;
    EXPECT_EQ(none.atold, atold);
}

struct OtherFileCase {
    const char* name;
    std::optional<std::string> atold, atoldx;
    const char* file;  // where the expanded group is
    int run;           // of the group expanded
};

// A job after the heavy-atom job moves atold to atoldx: the group is looked for there when atold
// holds none, and the listing names the file it came from. atoldx is only read; the model of atoms
// goes to atold.
TEST(SetExpansion, FindsTheGroupInAtoldxWhenAtoldHasNone) {
    const std::string group9 = kAtoldHead + pat_set(9, 1) + pat_set(9, 2) + "FINISH\n";
    const std::string group12 = kAtoldHead + pat_set(12, 1) + pat_set(12, 2) + "FINISH\n";
    const std::string no_group = kAtoldHead + other_set() + "FINISH\n";
    const OtherFileCase cases[] = {
        {"atold without a group", no_group, group12, "atoldx", 12},
        {"no atold", std::nullopt, group12, "atoldx", 12},
        {"both hold a group: atold's is the later one", group9, group12, "atold", 9},
    };
    for (const OtherFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        const Outcome o = run_jobs("TEST1 ATSETS #2", c.atold, {}, c.atoldx);
        EXPECT_EQ(o.status, kExitNormal) << o.console;
        EXPECT_EQ(o.atoms, expected_atoms(c.run, 2, c.run));
        char line[80];
        std::snprintf(line, sizeof line, " ATSETS: the group of HOLVA sets of RUN%4d in %s", c.run, c.file);
        EXPECT_TRUE(contains(o.lis1, line)) << joined(o.lis1);
        EXPECT_EQ(o.atoldx, *c.atoldx) << "atoldx is only read";
        EXPECT_NE(o.atold.find(kPreviousAtoms), std::string::npos) << o.atold;
    }

    // the failures name the file where the group was found, or both
    TempWorkDir dir;
    const Outcome few = run_jobs("TEST1 ATSETS #3", no_group, {}, group12);
    EXPECT_EQ(few.status, kExitErrorStop);
    EXPECT_TRUE(shows(few.console, " ERROR : ATSETS: the last group in atoldx has 2 HOLVA sets, no set 3\n"))
        << few.console;
    const Outcome none = run_jobs("TEST1 ATSETS #1", no_group, {}, no_group);
    EXPECT_EQ(none.status, kExitErrorStop);
    EXPECT_TRUE(shows(none.console, " ERROR : ATSETS: no group of HOLVA sets in atold or atoldx\n")) << none.console;
    EXPECT_EQ(none.atoms, kPreviousAtoms);
    EXPECT_EQ(none.atold, no_group);
}

struct FailureCase {
    const char* name;
    const char* job;
    std::optional<std::string> atold;
    const char* screen_line;  // on the console, empty for none
    Lines listing_lines;      // consecutive lines of lis1, empty for none
};

// A chain that cannot go on says why, fails, and leaves the user's atoms and atold as they were.
TEST(SetExpansion, ChainThatCannotGoOnFails) {
    const FailureCase cases[] = {
        {"no atold", "TEST1 ATSETS #1", std::nullopt,
         " ERROR : ATSETS: no file atold or atoldx with the HOLVA sets\n", {}},
        {"no heavy-atom set in atold",
         "TEST1 ATSETS #1",
         kAtoldHead + other_set() + "FINISH\n",
         " ERROR : ATSETS: no group of HOLVA sets in atold or atoldx\n",
         {}},
        {"a heavy-atom header on the first record does not count",
         "TEST1 ATSETS #1",
         pat_set(3, 1) + "FINISH\n",
         " HOLVA sets not found on file\n",
         {}},
        // a word that is no set word once expanded set 2 without a word
        {"#6 is no set word",
         "TEST1 ATSETS #6",
         kAtoldHead + pat_set(12, 1) + pat_set(12, 2) + pat_set(12, 3) + "FINISH\n",
         " ERROR : ATSETS: #6 is no set word; the set words are #1 to #5\n",
         {}},
        {"#3 with two sets in the group",
         "TEST1 ATSETS #3",
         kAtoldHead + pat_set(12, 1) + pat_set(12, 2) + "FINISH\n",
         " ERROR : ATSETS: the last group in atold has 2 HOLVA sets, no set 3\n",
         {" end of story"}},
        {"#3 with two sets and no FINISH",
         "TEST1 ATSETS #3",
         kAtoldHead + pat_set(12, 1) + pat_set(12, 2),
         "",
         {" end of story"}},
        {"#2 lands on a header of another kind",
         "TEST1 ATSETS #2",
         kAtoldHead + pat_set(12, 1) + other_set() + "FINISH\n",
         " --- set   2 ATOMS TEST1  recycled",
         {"", " ATSETS: ATOMS... ATOMS TEST1  recycled structure RUN 4", " ATOMS  TEST1  RECYCL STRUCT RUN", "",
          " end of story"}},
        {"the chosen set has no atoms",
         "TEST1 ATSETS #1",
         std::string(kAtoldHead) + "ATOMS TEST1  < PAT.R2 0 RUN  12 PAT=  1 R2= 0.310 FOM= 1.000\nEND\n\n" +
             pat_set(12, 2) + "FINISH\n",
         "",
         {}},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempWorkDir dir;
        const Outcome o = run_jobs(c.job, c.atold);
        EXPECT_EQ(o.status, kExitErrorStop) << o.console;
        EXPECT_FALSE(o.restart_job.has_value());
        EXPECT_EQ(o.atoms, kPreviousAtoms) << "the atoms file is not touched";
        EXPECT_EQ(o.atold, c.atold.value_or("")) << "atold is only read";
        EXPECT_TRUE(file_exists(dir.path() / "qmstop"));
        if (*c.screen_line != '\0') {
            EXPECT_TRUE(shows(o.console, c.screen_line)) << o.console;
        }
        if (!c.listing_lines.empty()) {
            EXPECT_TRUE(has_run(o.lis1, c.listing_lines)) << joined(o.lis1);
        }
        EXPECT_TRUE(shows(o.console, " ERROR : ")) << o.console;
    }
}

// Without the calculation chain's services the expansion cannot take a set: an internal error that
// ends the run, not a job that passes for done.
TEST(SetExpansion, MissingServicesAreAnInternalError) {
    TempWorkDir dir;
    const SetExpansionServices installed = installed_set_expansion_services;
    installed_set_expansion_services.ATIN7 = nullptr;
    ::testing::internal::CaptureStderr();
    const Outcome o = run_jobs("TEST1 ATSETS #1", kAtoldHead + pat_set(12, 1) + "FINISH\n");
    const std::string err = ::testing::internal::GetCapturedStderr();
    installed_set_expansion_services = installed;
    EXPECT_EQ(o.status, kExitErrorStop);
    EXPECT_FALSE(o.restart_job.has_value());
    EXPECT_EQ(o.atoms, kPreviousAtoms);
    EXPECT_TRUE(shows(err, "ATSETS: the services of the calculation chain are not installed")) << err;
}

}  // namespace
}  // namespace tormex::set_expansion_test
