// Run registers: the integer and real registers (unit table, status words, key words, parser
// results), the run texts and the run switches that every routine of a run shares.
#pragma once

#include <bit>
#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"
#include "runtime/run_state.hpp"

namespace tormex {

struct SystaRecord {
    FArray<int32_t, 20> IFILE;   // unit of logical file slot I
    FArray<int32_t, 24> KSTAT;   // run status words, kept from one main program to the next
    FArray<int32_t, 4> ITIME;    // cleared by the supervisor; no other use
    FArray<int32_t, 28> KEYS;    // key words of the running main program
    int32_t NFNUM = 0;           // parser: count of numbers (0..32)
    int32_t NLIT = 0;            // parser: count of words (0..32)
    FArray<int32_t, 32> NCOLN;   // parser: start column of each number
    FArray<int32_t, 32> NCOLL;   // parser: start column of each word
    FArray<int32_t, 32> NFDOT;   // parser: 1 number without, 2 with a decimal point
    FArray<int32_t, 32> NFDOL;   // parser: kind of each of the first 32 items
    FArray<int32_t, 32> NLUSER;  // parser: position of each word in the caller's list
    FArray<float, 32> FNUM;      // parser: value of each number; the last is also the atom
                                 // writer's scale register

    // The words by the names of run_state.hpp.
    int32_t& kstat(StatusWord w) { return KSTAT(static_cast<int>(w)); }
    int32_t kstat(StatusWord w) const { return KSTAT(static_cast<int>(w)); }
    int32_t& key(KeyWord w) { return KEYS(static_cast<int>(w)); }
    int32_t key(KeyWord w) const { return KEYS(static_cast<int>(w)); }
    float& atom_writer_scale() { return FNUM(kAtomWriterScale); }
    // A key word that holds a 32-bit real in its integer slot (FRACIN, stored_map_scale): the
    // bits move, the value is never converted; a cleared word reads as +0.0.
    float key_real(KeyWord w) const { return std::bit_cast<float>(key(w)); }
    void set_key_real(KeyWord w, float v) { key(w) = std::bit_cast<int32_t>(v); }
};

struct SystbRecord {
    FStr<8> PROGNM;    // running main program, "QMSTART" while the supervisor runs
    FStr<6> PROSNM;    // supervisor step inside the current program ("QMSTIN" or blank)
    FStr<6> CCODE;     // compound code, left-adjusted
    FStr<6> CCODER;    // compound code, right-adjusted
    FStr<64> TITLE;    // title of the structure
    FStr<80> CHIN;     // the current input record
    FArray<FStr<6>, 32> LIT;  // parser: the words of the last parsed record
    FStr<72> CHOUT;    // work line
    FStr<36> DATUM;    // version text
};

struct SystcRecord {
    FArray<int32_t, 28> SWITCH;  // run switches, 0 false, 1 true

    bool on(RunSwitch s) const { return SWITCH(static_cast<int>(s)) != 0; }
    void set(RunSwitch s, bool v) { SWITCH(static_cast<int>(s)) = v ? 1 : 0; }
};

TORMEX_SAVED(SystaRecord, SYSTA);
TORMEX_SAVED(SystbRecord, SYSTB);
TORMEX_SAVED(SystcRecord, SYSTC);

}  // namespace tormex
