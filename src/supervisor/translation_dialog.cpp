#include "supervisor/translation_dialog.hpp"

#include "kernel/crystal_data_record.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/structure_factor_dialog.hpp"

namespace tormex {

namespace {
constexpr int32_t kKimbraStart = 2;
constexpr int32_t kAllAxesPolar = 7;  // space group P1
}  // namespace

void QMKIMB(int32_t& KPROG) {
    const bool kimbra_start = SYSTA.kstat(StatusWord::KPROG) == kKimbraStart;
    if (CRYSA.IPOLA == kAllAxesPolar) {
        if (kimbra_start) {
            SYSTB.CHOUT = " KIMBRA not applicable to space group P1";  // key 0 reports it
            KERROR("KIMBRA not applicable to space group P1", 0, "QMKIMB");
        }
        KPROG = 3;
        return;
    }
    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    if (kimbra_start) {
        // no map of an earlier run may survive; it goes unread, so a damaged one goes too
        FILCLO(SYSTA.IFILE(unit::kSlot17), Disposition::Keep);
        KERASE("FMAP");
        put_line(conda, "PROGRAM QMMAIN");
        put_line(conda, "OPTION 4 PATT 0 PATOR");
        put_line(conda, "PROGRAM VOZO");
    }
    put_line(conda, "PROGRAM KIMBRA");
    QMFCAL(KPROG);
    put_line(conda, "PROGRAM DUNSEL NOREF");
    KPROG = 3;
}

}  // namespace tormex
