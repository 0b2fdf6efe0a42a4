// The number of unique reflections of a real structure as cctbx merges them: a count that the
// structure-factor tests hold the run's merge to, from outside the program.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "test_support.hpp"

namespace tormex::test {

// cctbx's merge of the SHELX reflection file hkl in the cell and operators of the CIF: Friedel
// mates and equivalents merged, systematic absences dropped. Empty after the reference was
// reported missing or failed (the failure is reported).
inline std::optional<int> cctbx_merged_count(const std::filesystem::path& cif, const std::filesystem::path& hkl) {
    const std::filesystem::path script = std::filesystem::path(TORMEX_SOURCE_DIR) / "tests/reflections/cctbx_merge_reference.py";
    const std::optional<std::string> out = run_python_reference(script, {cif.string(), hkl.string()});
    if (!out) return std::nullopt;
    const std::size_t at = out->find("\nMERGED ");
    int n = -1;
    if (at != std::string::npos) std::istringstream(out->substr(at + 8)) >> n;
    if (n < 0) {
        ADD_FAILURE() << "no merged count from the reference:\n" << *out;
        return std::nullopt;
    }
    return n;
}

}  // namespace tormex::test
