// A run that several tests judge, made once per test process. The first test that asks for it
// makes it in a folder of its own, which stays until the process ends; each test that judges it
// takes a copy of that folder as its working folder, so that what one test does there (a further
// job, a file it writes) meets no other. The tests of one run are instantiated under one name
// SharedRun_..., which CTest runs as one entry, in one process (CMakeLists.txt): the run is made
// once for all of them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>

namespace tormex::test {

// What every shared run holds: its folder, and whether its making came to its end.
struct SharedRunFolder {
    std::filesystem::path folder;
    bool made = false;  // set by the making at its end: a run that failed on its way is not judged

    SharedRunFolder() = default;
    SharedRunFolder(const SharedRunFolder&) = delete;
    SharedRunFolder& operator=(const SharedRunFolder&) = delete;
    ~SharedRunFolder() {
        std::error_code ec;
        if (!folder.empty() && std::getenv("TORMEX_KEEP_TEST_DIRS") == nullptr) std::filesystem::remove_all(folder, ec);
    }

    // The run's files, copied into the working folder.
    void copy_files_here() const {
        std::filesystem::copy(folder, std::filesystem::current_path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }
};

// The run of `key`: made by `make` in the run's folder (the working folder while it runs) when no
// test of this process has made it yet. Run derives from SharedRunFolder; `make` sets `made`
// when it reaches its end.
template <class Run>
const Run& shared_run(const std::string& key, const std::function<void(Run&)>& make) {
    static std::map<std::string, std::unique_ptr<Run>> runs;
    std::unique_ptr<Run>& run = runs[key];
    if (run) return *run;
    run = std::make_unique<Run>();
    std::random_device rd;
    for (int attempt = 0; attempt < 100 && run->folder.empty(); ++attempt) {
        const std::filesystem::path p = std::filesystem::temp_directory_path() / ("tormex-run-" + std::to_string(rd()));
        if (std::filesystem::create_directory(p)) run->folder = p;
    }
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(run->folder);
    make(*run);
    std::filesystem::current_path(here);
    return *run;
}

// In a test that judges a shared run: the run came to its end (else the first test that asked for
// it shows why), and its files are copied into the working folder.
#define TORMEX_TAKE_SHARED_RUN(run)                                                                      \
    do {                                                                                                 \
        ASSERT_TRUE((run).made) << "the shared run did not come to its end (see the first test of it)"; \
        (run).copy_files_here();                                                                         \
    } while (false)

}  // namespace tormex::test
