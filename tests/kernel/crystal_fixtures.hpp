// Crystal data for the kernel tests: the hand-written P21/c crystal-data file of tests/data
// loaded into CRYSA, or a P-1 crystal set up directly from a cell; and a way to ask the system
// Python's crystallographic libraries for reference values (through the one reference helper).
#pragma once

#include <array>
#include <string>

#include "file_fixtures.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"

namespace tormex::test {

// Loads tests/data/crysda_p21c.txt (compound ABC12) and closes its unit.
inline void load_p21c() {
    write_records("crysda", fixture_records("crysda_p21c.txt"));
    SYSTB.CCODE = "ABC12";
    RDCRYS(3);
    Units::instance().close(3, true);
}

// Space group P-1 on the given cell: one operator, no centring, centrosymmetric.
inline void set_p1bar(const std::array<float, 6>& cell) {
    CrysaRecord& A = CRYSA;
    for (int i = 1; i <= 6; ++i) A.CELL(i) = cell[static_cast<std::size_t>(i - 1)];
    RCELLR(A.CELL, A.VOLUM, A.RCELL);
    CELLRR(A.CELL, A.RRMAT);
    float D = 0.0f;
    int32_t KEND = 0;
    MATINV(A.RRMAT, A.SSMAT, D, KEND);
    A.NSYMM = 1;
    A.IRSYMM.fill(0);
    A.TSYMM.fill(0.0f);
    for (int i = 1; i <= 3; ++i) A.IRSYMM(i, i, 1) = 1;
    A.NLATT = 1;
    A.TLATT.fill(0.0f);
    A.ICENT = 2;
    A.IMULT = 2;
}

// Runs a script with the system interpreter and gives its standard output. Empty when a module it
// imports is missing or when it failed: the reference helper has then skipped or failed the test,
// and the caller returns.
inline std::string system_python(const std::string& script) { return run_python_text(script).value_or(std::string()); }

}  // namespace tormex::test
