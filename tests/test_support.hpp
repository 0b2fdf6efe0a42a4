// Helpers shared by the tests: a temporary working directory per test, a scripted console,
// reading files back, and the location of the shared real data.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace tormex::test {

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
void write_file(const std::filesystem::path& p, const std::string& text);
bool file_exists(const std::filesystem::path& p);

// A routine call that hands over a view too short for its work, and what the case shows.
struct ShortView {
    const char* what;
    std::function<void()> call;
};
// Each call must end in the internal error of a broken index check (bounds-check build).
void expect_each_is_an_internal_error(std::initializer_list<ShortView> cases);

// The shared real data folder, or an empty path when it is absent.
std::filesystem::path shared_data_dir();

}  // namespace tormex::test
