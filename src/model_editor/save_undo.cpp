#include "model_editor/save_undo.hpp"

#include "kernel/shared_records.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

bool stands_alone() { return SYSTA.NFNUM == 0 && CFCOMC.AT2.is_blank(); }

void copy_fragment() {
    CfcomRecord& c = CFCOM;
    const FragmentSites a = fragment_sites();
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        CFCOMC.ATNSAV(I) = ATNAMA.ATNAME(I);
        c.IZTSAV(I) = ATOMX.IZAT(I);
        c.XYZSAV(1, I) = a.x(I);
        c.XYZSAV(2, I) = a.y(I);
        c.XYZSAV(3, I) = a.z(I);
    }
    c.NATSAV = XDATX.NAT;
}

}  // namespace

void CFSAVE() {
    if (save_state.FIRST) {
        copy_fragment();
        screen(" Input fragment saved (it can be retrieved by command U)");
        save_state.FIRST = false;
        return;
    }
    if (!stands_alone()) {
        screen(" Not saved: option S does not take any parameters");
        return;
    }
    edit_echo(SYSTB.CHIN);
    copy_fragment();
    screen(" Current fragment saved:" + edit_I(XDATX.NAT, 3) + " atoms." + " Previously saved model overwritten");
}

void CFUNDO() {
    if (!stands_alone()) {
        screen(" Not Undone: Option U does not take any parameters");
        return;
    }
    edit_echo(SYSTB.CHIN);
    const CfcomRecord& c = CFCOM;
    const FragmentSites a = fragment_sites();
    for (int32_t I = 1; I <= c.NATSAV; ++I) {
        ATNAMA.ATNAME(I) = CFCOMC.ATNSAV(I);
        ATOMX.IZAT(I) = c.IZTSAV(I);
        a.x(I) = c.XYZSAV(1, I);
        a.y(I) = c.XYZSAV(2, I);
        a.z(I) = c.XYZSAV(3, I);
    }
    XDATX.NAT = c.NATSAV;
    screen(" Previously saved model restored");
    BSCHEM();
    SCFRAG();
}

}  // namespace tormex
