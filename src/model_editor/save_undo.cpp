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

bool stands_alone(const EditSession& s) { return s.command.NFNUM == 0 && s.CFCOMC.AT2.is_blank(); }

void copy_fragment(EditSession& s) {
    const EditFragment& frag = s.fragment;
    CfcomRecord& c = s.CFCOM;
    const auto a = fragment_sites(frag);
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        s.CFCOMC.ATNSAV(I) = frag.ATNAME(I);
        c.IZTSAV(I) = frag.IZAT(I);
        c.XYZSAV(1, I) = a.x(I);
        c.XYZSAV(2, I) = a.y(I);
        c.XYZSAV(3, I) = a.z(I);
    }
    c.NATSAV = frag.NAT;
}

}  // namespace

void CFSAVE(EditSession& s) {
    EditFragment& frag = s.fragment;
    if (s.FIRST) {
        copy_fragment(s);
        screen(" Input fragment saved (it can be retrieved by command U)");
        s.FIRST = false;
        return;
    }
    if (!stands_alone(s)) {
        screen(" Not saved: option S does not take any parameters");
        question_asked_again();
        return;
    }
    edit_echo(s.command.CHIN);
    copy_fragment(s);
    screen(" Current fragment saved:" + edit_I(frag.NAT, 3) + " atoms." + " Previously saved model overwritten");
}

void CFUNDO(EditSession& s) {
    EditFragment& frag = s.fragment;
    if (!stands_alone(s)) {
        screen(" Not Undone: Option U does not take any parameters");
        question_asked_again();
        return;
    }
    edit_echo(s.command.CHIN);
    const CfcomRecord& c = s.CFCOM;
    const auto a = fragment_sites(frag);
    for (int32_t I = 1; I <= c.NATSAV; ++I) {
        frag.ATNAME(I) = s.CFCOMC.ATNSAV(I);
        frag.IZAT(I) = c.IZTSAV(I);
        a.x(I) = c.XYZSAV(1, I);
        a.y(I) = c.XYZSAV(2, I);
        a.z(I) = c.XYZSAV(3, I);
    }
    frag.NAT = c.NATSAV;
    screen(" Previously saved model restored");
    BSCHEM(s.fragment, s.CFCOM);
    SCFRAG(s);
}

}  // namespace tormex
