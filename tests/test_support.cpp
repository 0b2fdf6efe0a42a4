#include "test_support.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/console.hpp"
#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"
#include "runtime/units.hpp"

namespace tormex::test {

namespace fs = std::filesystem;

// The kernel installs the runtime's run-end hooks from its end-of-run code; every test binary
// links that code, also one whose tests reach the error stop only through the runtime.
[[maybe_unused]] void (*const kOrderlyEnd)() = &QMEXIT;

namespace {

// The unit tests of a binary run in one process: each one starts from the state of a fresh
// process, as every run of the program does.
class FreshProcessState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { reset_process_state(); }
};

const bool fresh_state_installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessState);
    return true;
}();

// The programs a test starts as processes of their own skip the leak check at their exit, which
// scans the whole of their large static storage and costs a sixth of a whole job's time in the
// test build: the same code runs in the test binaries' own processes, whose exit keeps the check
// (the option is read when a process starts, so this binary is not affected).
const bool child_leak_check_off = [] {
    const char* given = std::getenv("ASAN_OPTIONS");
    std::string options = given == nullptr ? "" : given;
    if (options.find("detect_leaks") == std::string::npos) {
        options += (options.empty() ? "" : ":") + std::string("detect_leaks=0");
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    return true;
}();

}  // namespace

TempWorkDir::TempWorkDir() {
    old_ = fs::current_path();
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path() / ("tormex-test-" + std::to_string(rd()));
        if (fs::create_directory(p)) {
            dir_ = p;
            break;
        }
    }
    fs::current_path(dir_);
}

TempWorkDir::~TempWorkDir() {
    std::error_code ec;
    fs::current_path(old_, ec);
    if (std::getenv("TORMEX_KEEP_TEST_DIRS") == nullptr) fs::remove_all(dir_, ec);
}

ScriptedConsole::ScriptedConsole(const std::string& answers) : in_(answers) {
    Console::instance().set_streams(&in_, &out_);
}

ScriptedConsole::~ScriptedConsole() { Console::instance().reset_streams(); }

std::vector<std::string> ScriptedConsole::lines() const {
    std::vector<std::string> v;
    std::istringstream s(out_.str());
    std::string l;
    while (std::getline(s, l)) v.push_back(l);
    return v;
}

std::vector<std::string> read_lines(const fs::path& p) {
    std::vector<std::string> v;
    std::ifstream f(p);
    std::string l;
    while (std::getline(f, l)) v.push_back(l);
    return v;
}

void open_listings() {
    WR24();
    int32_t KINQ = 0;
    FILINQ(unit::kLis1, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(unit::kLis2, "LIS2", Form::Formatted, Access::Output, KINQ);
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

void fresh_run_with_listings() {
    reset_process_state();
    Units::instance().reset();
    open_listings();
}

ListedRun run_listed(const std::string& answers, const std::function<void()>& body) {
    reset_process_state();
    Units::instance().reset();
    // after the reset, which points the console back at the terminal
    ScriptedConsole console(answers);
    ListedRun r;
    r.status = run_program([&] {
        open_listings();
        body();
        WR24();
    });
    r.console = console.lines();
    r.lis1 = read_lines("lis1");
    r.lis2 = read_lines("lis2");
    return r;
}

std::vector<std::string> unit_lines(int unit) {
    Units& u = Units::instance();
    std::vector<std::string> v;
    u.rewind(unit);
    std::string r;
    while (u.read_record(unit, r)) v.push_back(r);
    return v;
}

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

std::string command_output(const std::string& command, int& status) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        status = -1;
        return out;
    }
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) out += buf.data();
    const int raw = pclose(p);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

std::string file_bytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> folder_snapshot(const fs::path& folder) {
    std::map<std::string, std::string> s;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        const fs::file_status st = fs::symlink_status(e.path());
        const std::string name = e.path().filename().string();
        if (fs::is_symlink(st)) {
            s[name] = "link " + fs::read_symlink(e.path()).string();
        } else if (fs::is_regular_file(st)) {
            s[name] = "file " + file_bytes(e.path());
        } else {
            s[name] = fs::is_directory(st) ? "folder" : "other";
        }
    }
    return s;
}

bool file_exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

void expect_each_is_an_internal_error(std::initializer_list<ShortView> cases) {
    for (const ShortView& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(c.call(), InternalError);
    }
}

namespace {

const fs::path kSharedData = fs::path(TORMEX_SOURCE_DIR) / ".." / "shared" / "data";
const char* const kPython = "/usr/bin/python3";

std::string running_test_name() {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    if (t == nullptr) return "(outside a test)";
    return std::string(t->test_suite_name()) + "." + t->name();
}

// One line per report, written with one append, so that test processes running side by side
// do not mix their lines.
void log_missing_reference(const std::string& what) {
    const char* log = std::getenv("TORMEX_REFERENCE_LOG");
    if (log == nullptr || *log == '\0') return;
    const std::string line = what + "\t" + running_test_name() + "\n";
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot append to the reference log " << log;
        return;
    }
    const ssize_t n = ::write(fd, line.data(), line.size());
    ::close(fd);
    if (n != static_cast<ssize_t>(line.size())) ADD_FAILURE() << "cannot append to the reference log " << log;
}

std::string shell_quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A fresh empty file in the temporary folder; its name ends in `suffix`.
fs::path fresh_temp_file(const std::string& stem, const std::string& suffix) {
    std::string name = (fs::temp_directory_path() / (stem + "-XXXXXX" + suffix)).string();
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) throw std::runtime_error("cannot create a temporary file " + name);
    ::close(fd);
    return name;
}

struct Finished {
    int status = -1;  // the exit status, -1 when the command did not exit normally
    std::string out;
    std::string err;
};

// Runs a shell command: standard output through a pipe, standard error through a file.
Finished run_command(const std::string& command) {
    Finished f;
    const fs::path err = fresh_temp_file("tormex-stderr", "");
    FILE* p = ::popen((command + " 2>" + shell_quoted(err.string())).c_str(), "r");
    if (p != nullptr) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) f.out.append(buf, n);
        const int raw = ::pclose(p);
        f.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::ifstream e(err, std::ios::binary);
    f.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
    std::error_code ec;
    fs::remove(err, ec);
    return f;
}

// The import statements at the top level of a script: the modules it needs.
std::string top_level_imports(const std::string& code) {
    std::istringstream in(code);
    std::string imports;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("import ", 0) == 0 || (line.rfind("from ", 0) == 0 && line.find(" import ") != std::string::npos))
            imports += "    " + line + "\n";
    }
    return imports;
}

// Whether the modules that the imports name can be imported; when not, `module` is the first
// that cannot and `message` Python's words. A probe that fails otherwise counts as importable:
// the script's own failure then shows what is wrong.
bool imports_work(const std::string& imports, std::string& module, std::string& message) {
    if (imports.empty()) return true;
    const fs::path probe = fresh_temp_file("tormex-probe", ".py");
    {
        std::ofstream o(probe);
        o << "import sys\ntry:\n" << imports
          << "except ImportError as exc:\n"
             "    print((exc.name or 'python module').split('.')[0])\n"
             "    print(exc)\n"
             "    sys.exit(3)\n";
    }
    const Finished f = run_command(std::string(kPython) + " " + shell_quoted(probe.string()));
    std::error_code ec;
    fs::remove(probe, ec);
    if (f.status != 3) return true;
    std::istringstream lines(f.out);
    std::getline(lines, module);
    std::getline(lines, message);
    return false;
}

std::optional<std::string> run_python(const fs::path& script, const std::string& code,
                                      const std::vector<std::string>& args) {
    if (!require_reference(file_exists(kPython), "python3", std::string(kPython) + " not found")) return std::nullopt;
    std::string command = std::string(kPython) + " " + shell_quoted(script.string());
    for (const std::string& a : args) command += " " + shell_quoted(a);
    const Finished f = run_command(command);
    if (f.status == 0 && !f.out.empty()) return f.out;
    std::string module;
    std::string message;
    if (f.status != 0 && !imports_work(top_level_imports(code), module, message)) {
        report_missing_reference(module, message + " (" + kPython + ", needed by " + script.filename().string() + ")");
        return std::nullopt;
    }
    ADD_FAILURE() << "the Python reference " << script.filename().string()
                  << (f.status == 0 ? " printed nothing" : " failed, exit status " + std::to_string(f.status))
                  << "\n$ " << command << "\n--- its standard error:\n"
                  << f.err << "--- its standard output:\n"
                  << f.out;
    return std::nullopt;
}

}  // namespace

fs::path shared_data_dir() {
    std::error_code ec;
    if (fs::is_directory(kSharedData, ec)) return fs::weakly_canonical(kSharedData, ec);
    return {};
}

bool references_required() {
    const char* v = std::getenv("TORMEX_REQUIRE_REFERENCES");
    return v != nullptr && *v != '\0' && std::string(v) != "0";
}

void report_missing_reference(const std::string& what, const std::string& detail) {
    log_missing_reference(what);
    if (references_required()) {
        ADD_FAILURE() << "missing reference: " << what << ": " << detail
                      << "\n(TORMEX_REQUIRE_REFERENCES is set: a missing reference fails the test)";
    } else {
        [&] { GTEST_SKIP() << "missing reference: " << what << ": " << detail; }();
    }
}

bool require_reference(bool present, const std::string& what, const std::string& detail) {
    if (!present) report_missing_reference(what, detail);
    return present;
}

fs::path require_shared_data() {
    const fs::path p = shared_data_dir();
    std::error_code ec;
    if (p.empty()) report_missing_reference("shared data", fs::weakly_canonical(kSharedData, ec).string() + " not found");
    return p;
}

fs::path require_program(const std::string& name) {
    const fs::path p = fs::path(TORMEX_BIN_DIR) / name;
    if (!require_reference(file_exists(p), "program", p.string() + " not built")) return {};
    return p;
}

std::optional<std::string> run_python_reference(const fs::path& script, const std::vector<std::string>& args) {
    std::ifstream in(script, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "the Python reference " << script << " is not there";
        return std::nullopt;
    }
    const std::string code{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return run_python(script, code, args);
}

int run_tormex(const std::string& args, const std::string& answers) {
    write_file("answers.txt", answers);
    const std::string command =
        std::string("'") + TORMEX_BIN_DIR + "/tormex' " + args + " <answers.txt >console.txt 2>&1";
    const int raw = std::system(command.c_str());
    fs::remove("answers.txt");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

fs::path test_script(const std::string& name) { return fs::path(TORMEX_SOURCE_DIR) / "tests" / name; }

namespace {

// The tests' cache in the build tree: what a reference makes the same way every time.
fs::path test_cache() {
    const fs::path dir = fs::path(TORMEX_BIN_DIR).parent_path() / "test-cache";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

// A cache entry's name for a key: readable stem, then a hash of the whole key.
std::string cache_name(const std::string& stem, const std::string& key) {
    std::ostringstream name;
    name << stem << "-" << std::hex << std::hash<std::string>{}(key);
    return name.str();
}

}  // namespace

std::optional<std::string> write_model_files(const fs::path& structure, const std::string& code) {
    const fs::path script = test_script("calculation/structure_model_files.py");
    // Only the shared data stay the same from test to test; a model a test made is read afresh.
    std::error_code ec;
    const fs::path shared = fs::weakly_canonical(kSharedData, ec);
    const fs::path folder = fs::weakly_canonical(structure, ec);
    if (ec || folder.parent_path() != shared) return run_python_reference(script, {structure.string(), ".", code});
    const fs::path entry = test_cache() / cache_name("model-files-" + structure.filename().string() + "-" + code,
                                                     folder.string() + "\n" + code + "\n" + file_bytes(script));
    if (!fs::exists(entry / "report", ec)) {
        // Made in a folder of its own and renamed into place whole, so that tests running side
        // by side never see half an entry; the loser of a race keeps the winner's.
        const fs::path made = fs::path(entry.string() + "-" + std::to_string(::getpid()));
        fs::remove_all(made, ec);
        fs::create_directories(made);
        const std::optional<std::string> report = run_python_reference(script, {folder.string(), made.string(), code});
        if (!report) {
            fs::remove_all(made, ec);
            return std::nullopt;
        }
        write_file(made / "report", *report);
        fs::rename(made, entry, ec);
        if (ec) fs::remove_all(made, ec);
    }
    for (const fs::directory_entry& f : fs::directory_iterator(entry)) {
        if (f.path().filename() != "report") fs::copy_file(f.path(), f.path().filename(), fs::copy_options::overwrite_existing);
    }
    return file_bytes(entry / "report");
}

bool python_imports(const std::string& modules) {
    const fs::path yes = test_cache() / cache_name("imports", modules);
    std::error_code ec;
    if (fs::exists(yes, ec)) return true;
    int status = 0;
    command_output(std::string(kPython) + " -c 'import " + modules + "' 2>/dev/null", status);
    if (status != 0) return false;
    write_file(yes, modules + "\n");
    return true;
}

std::optional<std::string> run_python_text(const std::string& code, const std::vector<std::string>& args) {
    const fs::path script = fresh_temp_file("tormex-reference", ".py");
    write_file(script, code);
    std::optional<std::string> out = run_python(script, code, args);
    std::error_code ec;
    fs::remove(script, ec);
    return out;
}

void run_crystal_data_in_process(const std::string& code, const std::string& cell, const std::string& spgr,
                                 const std::string& formula, const std::string& z, bool unattended) {
    write_file("crysin", "CRYSIN " + code + "\nCELL " + cell + "\nCELLSD 0 0 0 0 0 0\nSPGR " + spgr + "\nFORMUL " +
                             formula + "\nZ " + z + "\nWAVE CU\nEND\n");
    SYSTB.CCODE = code;
    SYSTB.CCODER = " " + code;
    SYSTA.kstat(StatusWord::IRUN) = 1;
    QMJOBX.LITJ(1) = code;
    if (unattended) SYSTC.set(RunSwitch::FULAUT, true);
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    CRYSDA();
}

}  // namespace tormex::test
