// Crystal data for the kernel tests: the hand-written P21/c crystal-data file of tests/data
// loaded into CRYSA, or a P-1 crystal set up directly from a cell; and a way to ask the system
// Python's crystallographic libraries for reference values.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "file_fixtures.hpp"
#include "kernel/cell_contents.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/registers.hpp"
#include "kernel/units.hpp"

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

// Runs a script with the system interpreter and gives its standard output; empty when the
// interpreter or a library is missing (the script then prints nothing or fails).
inline std::string system_python(const std::string& script) {
    write_file("check.py", script);
    std::string out;
    FILE* p = popen("/usr/bin/python3 check.py 2>/dev/null", "r");
    if (p == nullptr) return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out.clear();
    return out;
}

}  // namespace tormex::test
