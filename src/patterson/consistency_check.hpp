// The consistency check of a candidate heavy-atom set of the set construction (record CONCOM):
// multiplicity order and capacity of the members, the atom count against the heavy-atom content,
// the cross-table value of every pair against PLIM, and the typing of the members (TSTPKS). The
// check is incremental: levels below the break level IBRK keep the running values of earlier calls.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "patterson/pass_inputs.hpp"
#include "patterson/peak_typing.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Running values per level, kept from call to call within a run.
struct ConsistencyRunningRecord {
    FArray<float, kMaxSetSize> ATMSV;  // atom count of levels 1..I (site weights, each capped at 1)
    FArray<float, kMaxSetSize> PSETV;  // set value of levels 1..I: the least peak or pair value
};

// What the checks of one run carry from call to call: the running values and the typing.
struct SetCheckWork {
    ConsistencyRunningRecord running;
    PeakTyping typing;
};

// The search peaks of a pass as the sets are built from them and checked: XP(5, NPKS) (row 4 the
// peak value, row 5 the site weight), their multiplicity marks MULORD and type bounds ICANPK.
struct CheckedPeaks {
    FSpan2<const float> XP;
    int32_t NPKS = 0;
    FSpan<const int32_t> MULORD;
    FSpan<const int32_t> ICANPK;
};

// Checks the set NPSET(1..NEP) of CONCOM over the search peaks of `peaks`. COOK is true when
// the whole set is consistent; PSETVL and ATMSVL (the set value and the atom count) are written only
// when every level passes the capacity, atom-count and pair tests, else left as they are. IBRK ends
// at the level from which the next combination must differ. run: the run's running values and
// typing.
void CHCKCO(const CheckedPeaks& peaks, float& PSETVL, float& ATMSVL, bool& COOK, SetCheckWork& run, CrossTables& cross,
            const PassInputs& in);

}  // namespace tormex
