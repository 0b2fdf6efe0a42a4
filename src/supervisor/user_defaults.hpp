// The user defaults condat: permanent defaults that a user may keep for a compound. Read once per
// process; they override the process defaults of the data-set values (XDATX).
//
// The file is a header "CONDAT [code]" (a code restricts it to that compound), then TITLE, REMARK
// and keyword records (STLMAX, HKLMAX, SCALE, BOV, BP, BR, PRINT and control words of other
// programs, which are accepted and ignored), ended by END, FINISH, STOP or the end of the file.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The keywords, in table order (PRIMAP stands twice).
inline constexpr int32_t kCondatKeywordCount = 20;
inline constexpr FArray<FStr<6>, kCondatKeywordCount> kCondatKeywords = {
    "STLMAX", "HKLMAX", "SCALE",  "BOV",   "BP",     "BR",   "$DUMM$", "PARAMS", "VMAX", "MIN",
    "PRINT",  "PRIMAP", "LOCCEN", "NCEST", "ACCEPT", "EMIN", "SCSG",   "BHSG",   "DAMP", "PRIMAP"};

// Saved state of CONDAT, for the whole process.
struct UserDefaultsState {
    int32_t NCALL = 0;     // set on the first call: later calls return at once
    int32_t NREC = 0;      // records read from the file
    int32_t NMESS = 0;     // messages written
    int32_t job_kind = 0;  // 0 other, 1 HOLVA, 2 KIMBRA or ORIENT
};
TORMEX_SAVED(UserDefaultsState, user_defaults_state);

void CONDAT();

}  // namespace tormex
