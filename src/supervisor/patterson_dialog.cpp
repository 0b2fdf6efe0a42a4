/*
 * Turns away crystal data on rhombohedral axes, then copies a fixed table of records to conda and
 * returns KPROG 0, so no further dialog follows.
 */
#include "runtime/unit_roles.hpp"
#include "supervisor/patterson_dialog.hpp"

#include "kernel/crystal_data_record.hpp"
#include "runtime/farray.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kRhombohedralAxes = 5;

// The chain of the road, written in one go.
constexpr FArray<const char*, 12> kChain = {
    "PROGRAM QMMAIN", "OPTION 4 PATT 1 HOLVA",      "PROGRAM VOZO",   "PROGRAM HOLVA",
    "PROGRAM QMMAIN", "OPTION 7 R2CALC from HOLVA", "PROGRAM QMMAIN", "OPTION 1 GELMOR",
    "PROGRAM GELMOR", "PROGRAM QMMAIN",             "OPTION 2 VOZO(GELMOR)", "PROGRAM VOZO"};

}  // namespace

void QMHOLV(int32_t& KPROG) {
    // This test stays ahead of the first put_line, so a refused run adds no part of the chain to
    // conda.
    if (CRYSA.ISYST == kRhombohedralAxes) {
        screen(" Sorry: at present HOLVA does not operate in rhombohedral setting!");
        screen(" KIMBRA on one Heavy Atom is a possible alternative.");
        screen(" Better: transforms data to hexagonal setting.");
        screen(" Sorry for the inconveniance ");
        SYSTB.CHOUT = " Rhomb. setting for Holva";  // key 0 reports the prepared line
        KERROR("Rhomb. setting for Holva", 0, "QMHOLV");
    }
    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    // Order matters: each OPTION record belongs to the PROGRAM record before it, and QMSTYX later
    // queues the PROGRAM words as they stand here: QMMAIN, VOZO, HOLVA, QMMAIN, QMMAIN, GELMOR,
    // QMMAIN, VOZO.
    for (const char* record : kChain) put_line(conda, record);
    if (SYSTC.on(RunSwitch::NORECY)) put_line(conda, "NORECY");
    KPROG = 0;
}

}  // namespace tormex
