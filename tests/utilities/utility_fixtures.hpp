// A compound for the utility tests: the hand-written P21/c crystal data of tests/data (compound
// ABC12, types C H N O), the queue of a ZEBO step, and a way to run ZEBO in this process.
#pragma once

#include <string>
#include <vector>

#include "../kernel/file_fixtures.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"
#include "test_support.hpp"
#include "utilities/zebo.hpp"

namespace tormex::test {

inline void prepare_compound() {
    write_records("crysda", fixture_records("crysda_p21c.txt"));
    SYSTB.CCODE = "ABC12";
    SYSTB.CCODER = " ABC12";
    for (int i = 1; i <= 20; ++i) SYSTA.IFILE(i) = i;
}

// Runs ZEBO for the job words (option word, and its parameter) with a queue "ZEBO", "STOP".
// Gives -1 when ZEBO returned, else the exit status of the run end it threw; the spools are
// flushed either way.
inline int run_zebo(const std::string& word2, const std::string& word3 = "") {
    QMJOBX.LITJ(1) = "ABC12";
    QMJOBX.LITJ(2) = word2;
    QMJOBX.LITJ(3) = word3;
    write_records("qmsyst", {"ZEBO", "STOP"});
    // The listings, as the supervisor opens them.
    WR24();
    int32_t KINQ = 0;
    FILINQ(7, "LIS1", Form::Formatted, Access::Output, KINQ);
    FILINQ(8, "LIS2", Form::Formatted, Access::Output, KINQ);
    int status = -1;
    try {
        ZEBO();
        WR24();
    } catch (const RunEnd& e) {
        status = e.stop_code != 0 ? 1000 + e.stop_code : e.status;
    }
    Units::instance().sync_all();
    Units::instance().close(7, true);
    Units::instance().close(8, true);
    return status;
}

inline bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines) {
        if (l == line) return true;
    }
    return false;
}

}  // namespace tormex::test
