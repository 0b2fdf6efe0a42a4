// Helpers shared by the tests: a temporary working directory per test, a scripted console,
// reading files back, and the references a test compares with (the shared real data, the built
// program, the Python references) with the one rule for a missing one.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex::test {

// Reflection 2 3 1 in P2_1 (x, y, z and -x, y + 1/2, -z), as the structure-factor sums take it:
// the indices under each operator in HKLX and the second operator's translation term (k / 2) in
// ADTRIG.
inline void p21_reflection_231(FArray<float, 3, 24>& HKLX, FArray<float, 24>& ADTRIG) {
    HKLX(1, 1) = 2;
    HKLX(2, 1) = 3;
    HKLX(3, 1) = 1;
    HKLX(1, 2) = -2;
    HKLX(2, 2) = 3;
    HKLX(3, 2) = -1;
    ADTRIG(2) = 1.5f;
}

// The small inputs several tests start from: the crystal input of glucose in P2_1/c (compound
// TEST) and a benzene ring as a search model in Cartesian coordinates.
inline constexpr const char* kGlucoseCrystalInput =
    "CRYSIN TEST\n"
    "CELL 10.1 11.2 12.3 90 101.5 90\n"
    "CELLSD 0.001 0.002 0.003 0 0.02 0\n"
    "SPGR P 21/C\n"
    "FORMUL C 6 H 12 O 6\n"
    "Z 4\n"
    "WAVE CU\n"
    "END\n";
inline constexpr const char* kBenzeneSearchModel =
    "ATMOD BENZEN   1.000 CART\n"
    "ATOM  C1        1.39000  0.00000  0.00000\n"
    "ATOM  C2        0.69500  1.20378  0.00000\n"
    "ATOM  C3       -0.69500  1.20378  0.00000\n"
    "ATOM  C4       -1.39000  0.00000  0.00000\n"
    "ATOM  C5       -0.69500 -1.20378  0.00000\n"
    "ATOM  C6        0.69500 -1.20378  0.00000\n"
    "END\n";

// Creates a fresh temporary directory and makes it the working directory for the life of the
// object; the previous working directory is restored and the directory removed afterwards.
class TempWorkDir {
public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path old_;
    std::filesystem::path dir_;
};

// Points the console at a string of answers and collects what is written to it.
class ScriptedConsole {
public:
    explicit ScriptedConsole(const std::string& answers = "");
    ~ScriptedConsole();
    std::string output() const { return out_.str(); }
    std::vector<std::string> lines() const;

private:
    std::istringstream in_;
    std::ostringstream out_;
};

std::vector<std::string> read_lines(const std::filesystem::path& p);
// Both listings opened as the supervisor opens them, the unit table set (slot i is unit i).
void open_listings();
// A fresh process in the working folder: process state and units reset, then open_listings().
void fresh_run_with_listings();
// What a run in this process left: its exit status, the console and both listings.
struct ListedRun {
    int status = -1;
    std::vector<std::string> console;
    std::vector<std::string> lis1;
    std::vector<std::string> lis2;
};
// Runs body as a program in a fresh process state in the working folder, with both listings open
// and the console answering `answers`; the listings are flushed at its end.
ListedRun run_listed(const std::string& answers, const std::function<void()>& body);
// The records of a connected unit, from its start (a listing before the listings are files).
std::vector<std::string> unit_lines(int unit);
void write_file(const std::filesystem::path& p, const std::string& text);

// Writes the crystal input of compound `code` (cell, space group, formula, Z, copper radiation) and
// runs the crystal-data program in this process: crysda written and loaded, the unit table set,
// both listings open; `unattended` sets the run's full-automatic switch first. Call inside a run.
void run_crystal_data_in_process(const std::string& code, const std::string& cell, const std::string& spgr,
                                 const std::string& formula, const std::string& z, bool unattended);
bool file_exists(const std::filesystem::path& p);
// Runs a shell command and gives what it wrote to standard output; `status` is its exit status
// (-1 when it did not exit normally).
std::string command_output(const std::string& command, int& status);

// Whether /usr/bin/python3 imports every module of the comma-separated list ("gemmi, numpy,
// cctbx.sgtbx"). An answer yes is kept for the build tree (test-cache), so that the many tests
// that ask the same start no interpreter; a no is asked again.
bool python_imports(const std::string& modules);
// The whole file as bytes (empty when it cannot be read).
std::string file_bytes(const std::filesystem::path& p);
// Every entry of a folder by name: "link <target>", "file <bytes>", "folder" or "other"; links
// are not followed.
std::map<std::string, std::string> folder_snapshot(const std::filesystem::path& folder);

// A routine call that hands over a view too short for its work, and what the case shows.
struct ShortView {
    const char* what;
    std::function<void()> call;
};
// Each call must end in the internal error of a broken index check.
void expect_each_is_an_internal_error(std::initializer_list<ShortView> cases);

// The shared real data folder, or an empty path when it is absent. Tests that need the data
// call require_shared_data() instead, so that a missing folder is reported.
std::filesystem::path shared_data_dir();

// ---- References -------------------------------------------------------------------------------
// A reference is something a test compares with that a developer's machine may lack: the shared
// real data, a Python module of /usr/bin/python3, the built program. A missing one is reported
// here and nowhere else: when TORMEX_REQUIRE_REFERENCES is set (and not "0"), as CI sets it, the
// test fails with a message naming what is missing; otherwise the test is skipped. Either way a
// line "<what>\t<test>" is appended to the file that TORMEX_REFERENCE_LOG names, from which the
// test command prints one line counting them. The helpers below return an empty result after
// such a report, and the test then returns at once.

// Whether a missing reference fails the test (CI) rather than skipping it.
bool references_required();

// Reports the reference `what` ("shared data", "program", "cctbx", ...) missing for the running
// test; `detail` says where it was looked for.
void report_missing_reference(const std::string& what, const std::string& detail);

// True when `present`; otherwise reports the reference missing and gives false.
[[nodiscard]] bool require_reference(bool present, const std::string& what, const std::string& detail);

// The shared real data folder (../shared/data beside the checkout), or an empty path after
// reporting it missing.
std::filesystem::path require_shared_data();

// A program of the build's bin folder ("tormex-run", the program; "tormex", the command), or an
// empty path after reporting it missing.
std::filesystem::path require_program(const std::string& name = "tormex-run");

// Runs the build's tormex command in the working folder as a user runs it without a console:
// `answers` is the whole console input, the console output goes to console.txt. Gives the exit
// status (-1 when the command did not exit normally).
int run_tormex(const std::string& args, const std::string& answers = "");

// A file of the tests folder, by its name relative to it ("calculation/structure_model_files.py").
std::filesystem::path test_script(const std::string& name);

// Writes the working files of a shared structure into the working folder from its published
// model (tests/calculation/structure_model_files.py with the compound code): crysin, the
// reflection file `<code>.hkl` and `atoms`. Gives the script's report ("SITES n", "WAVE e");
// empty after a failure or a missing reference, reported as run_python_reference reports them.
// The files are made once per build tree, structure, code and script text (in test-cache beside
// the tests' working folder) and copied from there.
std::optional<std::string> write_model_files(const std::filesystem::path& structure, const std::string& code);

// Runs a Python reference with /usr/bin/python3 and gives its standard output. The only missing
// reference is a module the script imports at the top that cannot be imported (or the
// interpreter itself): that is reported as above. Any other failure (an exit status other than
// 0, a traceback, no output at all) fails the test with the script's standard error and output.
// Both give an empty optional.
std::optional<std::string> run_python_reference(const std::filesystem::path& script,
                                                const std::vector<std::string>& args = {});
// The same for the text of a script.
std::optional<std::string> run_python_text(const std::string& code, const std::vector<std::string>& args = {});

// The lines of a reference's report ("TAG value ..."), each handed to take(tag, rest, line): the
// first word, a stream over the words after it, and the whole line.
template <class Take>
void read_tagged_lines(const std::string& report, Take take) {
    std::istringstream in(report);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream rest(line);
        std::string tag;
        rest >> tag;
        take(tag, rest, line);
    }
}

}  // namespace tormex::test
