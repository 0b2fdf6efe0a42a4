// Listings of the steps of the set search, taken call by call inside one run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "holva_test_support.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/spool.hpp"

namespace tormex::test::holva {

// Runs body as a run with both listings open and the spools started (their opening lines already
// flushed), and keeps what the run left.
inline HolvaRun run_with_listings(const std::function<void()>& body) {
    return run_holva_body([&] {
        WR24();
        WR24();
        int32_t KINQ = 0;
        FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
        FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
        body();
    });
}

// Inside such a run: the lines that call leaves on lis2, its spooled lines included.
inline Lines lis2_of(const std::function<void()>& call) {
    std::filesystem::remove("lis2");
    int32_t KINQ = 0;
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    call();
    WR24();
    FILCLO(8, Disposition::Keep);
    Lines lines = read_lines("lis2");
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    return lines;
}

}  // namespace tormex::test::holva
