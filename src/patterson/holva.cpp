#include "patterson/holva.hpp"

#include "calculation/calculation_records.hpp"
#include "kernel/program_frame.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"

namespace tormex {

namespace {

constexpr float kStoredMapOffset = 25.0f;  // PATAD: a map value of 0 is stored as 25

}  // namespace

bool holva_preparation() {
    HolvaTables& T = HOLVA_TABLES;
    PREPRO();
    ELEMS();
    PATHVY(T.PFMAPX, T.PORIGI, PATDAT.SCPAT, PATDAT.PLIM, PATPKS.VP, PATPKS.NVPS, T.XZ, T.NSTSXZ);
    if (ELEMA.NCONS <= 2 && T.NSTSXZ >= 1) return true;
    PATDAT.PATAD = kStoredMapOffset;
    PREDEK(T.PFMAPX, T.PORIGI, PATDAT.SCPAT, PATDAT.PLIM, PATDAT.SCADEK, PATDAT.PATAD, PATDAT.PATP);
    PATPKS.SC2DEK = PATDAT.SCADEK;
    PATPKS.PATADD = PATDAT.PATAD;
    return false;
}

void HOLVA() {
    KEPROG("HOLVA");
    if (holva_preparation()) missing_step("The output of HOLVA's sets", "HOLVA");
    missing_step("The HOLVA set search", "HOLVA");
}

}  // namespace tormex
