// One more structure-factor pass over the store, on the records a real job left in this process
// (kept and put back in a fresh process state, see job_records.hpp), in a run of the calculation
// chain that the test makes: afterwards the run's columns hold the pass's values.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "calculation/qmmain.hpp"
#include "calculation/structure_factor_pass.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/program_entry.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"

namespace tormex::test {

// The screen and the listing lines of the pass.
struct PassOutput {
    std::string screen;
    std::string listing;
};

// The pass of option keyd (sub-option keyds), expanded to P1 or not, into `run`; the item file is
// closed (kept) afterwards.
inline PassOutput pass_again(QmmainRun& run, int32_t keyds, bool expand, int32_t keyd = 0) {
    SYSTA.kstat(StatusWord::KEYD) = keyd;
    SYSTA.kstat(StatusWord::KEYDS) = keyds;
    SYSTC.set(RunSwitch::EXPAND, expand);
    BUFBUF.NITFC = 2;
    BUFBUF.NITFC2 = 2 * CRYSA.NSYMM + 3;
    PassOutput out;
    ScriptedConsole console;
    const int status = run_program([&] {
        int32_t nset = 1;
        FCALC(run, nset, 0);
        FILCLO(SYSTA.IFILE(unit::kBinfc), Disposition::Keep);
        WR24();
        Units& u = Units::instance();
        u.rewind(unit::kLis2);
        std::string rec;
        while (u.read_record(unit::kLis2, rec)) out.listing += rec + "\n";
    });
    out.screen = console.output();
    EXPECT_EQ(status, 0) << out.screen;
    return out;
}

}  // namespace tormex::test
