// Crystal data for the utility tests made by the crystal-data program itself from a small
// crystal input, in this process (the composition root is installed by
// program_tables_installed.cpp).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"
#include "supervisor/program_entry_unit.hpp"
#include "utility_fixtures.hpp"

namespace tormex::test {

// Crystal data made by the crystal-data program from a crystal input (the job "code CRYSDA" in
// this process), then a fresh process state with the compound set as ZEBO finds it.
inline void make_crystal_data_of_compound(const std::string& code, const std::string& cell, const std::string& spgr,
                              const std::string& formula) {
    write_records("crysin", {"CRYSIN    " + code, "CELL      " + cell,
                             "CELLSD       0.00100   0.00100   0.00100   0.00000   0.00000   0.00000",
                             "SPGR      " + spgr, "FORMUL    " + formula, "Z                 4", "WAVE      MO",
                             "END"});
    write_file("qmjob", code + " CRYSDA\n");
    {
        ScriptedConsole console("");
        ASSERT_EQ(run_program(&TORMEX), 0) << console.output();
    }
    ASSERT_TRUE(file_exists("crysda"));
    reset_process_state();
    Units::instance().reset();
    SYSTB.CCODE = code;
    SYSTB.CCODER = code;
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

}  // namespace tormex::test
