// The fragment road of a shared structure, run once for all the tests that judge it (the road test
// of every stage, the translation search's placements and passes): in a folder holding nothing but
// the crystal input, the reflection file and the search model `atmod` (a fragment cut from the
// published model and turned by a seeded rotation, or a library model laid on a published ring:
// tests/orientation/fragment_models.hpp), `tormex CODE CRYSDA`, then `tormex CODE ORIENT n` with
// an empty standard input, unattended to its end.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orientation/fragment_models.hpp"
#include "shared_run.hpp"
#include "test_support.hpp"

namespace tormex::test::translation {

struct FragmentRoadRun : SharedRunFolder {
    bool skipped = false;  // a reference was missing, as the first test of the run noted
    std::optional<fragment_models::FragmentModel> fragment;  // the search model and its truth
    int crysda_status = -1;
    std::string crysda_console;
    int status = -1;       // the road's exit status
    double seconds = 0.0;  // the crystal data and the road
    std::string console;   // the road's console
    std::string lis1;      // the main listing as the road left it, whole
};

// The road of the structure `folder` (compound `code`) with the search model cut around `core`
// and turned by `seed`, or, when `library` is named, that library model laid on `core`; `sets`
// orientation sets asked of the job. Its files are in the run's folder (tests/shared_run.hpp).
inline const FragmentRoadRun& fragment_road_run(const std::filesystem::path& folder, const std::string& code,
                                                const std::vector<std::string>& core, uint32_t seed,
                                                const char* library, int sets) {
    std::string key = folder.string() + " " + code + " " + std::to_string(seed) + " " +
                      (library == nullptr ? "-" : library) + " " + std::to_string(sets);
    for (const std::string& a : core) key += " " + a;
    return shared_run<FragmentRoadRun>(key, [&](FragmentRoadRun& run) {
        const auto stop = [&] { run.skipped = !::testing::Test::HasFailure(); };
        // the crystal input and the reflection file of the structure, no atom file, and the search model
        if (!write_model_files(folder, code)) return stop();
        std::filesystem::remove("atoms");
        run.fragment = library == nullptr ? fragment_models::published_fragment(folder, core, seed)
                                          : fragment_models::library_fragment(folder, core, library);
        if (!run.fragment) return stop();
        const auto t0 = std::chrono::steady_clock::now();
        run.crysda_status = run_tormex(code + " CRYSDA");
        run.crysda_console = file_bytes("console.txt");
        if (run.crysda_status != 0) {
            run.made = true;  // the tests show the crystal data's failure
            return;
        }
        run.status = run_tormex(code + " ORIENT " + std::to_string(sets));
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        run.console = file_bytes("console.txt");
        run.lis1 = file_bytes("lis1");
        run.made = true;
    });
}

}  // namespace tormex::test::translation
