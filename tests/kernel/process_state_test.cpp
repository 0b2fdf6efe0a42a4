// The registry of the process state: every record and saved state that lives from one call to
// the next is in it, and a reset gives back the values of a fresh process.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "kernel/blank_record.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/units.hpp"

namespace tormex::process_state_test {
namespace {

TEST(ProcessState, TheRegistryHoldsTheRecordsOfTheRun) {
    const std::vector<std::string> names = process_state_names();
    std::cout << "registered process state (" << names.size() << "):";
    for (const std::string& n : names) std::cout << ' ' << n;
    std::cout << '\n';
    for (const char* record : {"SYSTA", "SYSTB", "SYSTC", "CRYSA", "CRYSB", "XDATX", "RECYXX", "DIFDIF",
                               "QMJOBX", "XCH80", "BLANK", "spooler_state", "error_stop_state", "units_of_process",
                               "console_of_process"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), record), names.end()) << record << " is not registered";
    }
    // a name registered twice would hide a second object behind the first one's name
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(ProcessState, AResetGivesTheValuesOfAFreshProcess) {
    SYSTA.kstat(StatusWord::IRUN) = 7;
    SYSTB.CCODE = "TEST1";
    SYSTC.set(RunSwitch::SWRECY, true);
    XDATX.KEYT = 2;
    CRYSA.NSYMM = 4;
    BLANK.reals()(160000) = 1.5f;
    Units::instance().open_scratch(12, Form::Formatted);

    reset_process_state();

    EXPECT_EQ(SYSTA.kstat(StatusWord::IRUN), 0);
    EXPECT_TRUE(SYSTB.CCODE.is_blank());
    EXPECT_FALSE(SYSTC.on(RunSwitch::SWRECY));
    EXPECT_EQ(XDATX.KEYT, 0);
    EXPECT_EQ(CRYSA.NSYMM, 0);
    EXPECT_EQ(BLANK.reals()(160000), 0.0f);
    EXPECT_FALSE(Units::instance().connected(12));
}

}  // namespace
}  // namespace tormex::process_state_test
