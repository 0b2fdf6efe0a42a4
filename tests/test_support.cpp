#include "test_support.hpp"

#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "kernel/console.hpp"
#include "kernel/farray.hpp"
#include "kernel/process_state.hpp"

namespace tormex::test {

namespace fs = std::filesystem;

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

void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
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

fs::path shared_data_dir() {
    fs::path p = fs::path(TORMEX_SOURCE_DIR) / ".." / "shared" / "data";
    std::error_code ec;
    if (fs::is_directory(p, ec)) return fs::weakly_canonical(p, ec);
    return {};
}

}  // namespace tormex::test
