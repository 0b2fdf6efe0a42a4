/*
 * Keeps one copy of the fragment's atoms in a SavedFragment and puts it back on request. The
 * initial save and the command S go through the same copy routine and write to the same place, so
 * each save replaces the one before and U reaches back one step only. U leaves the copy as it is
 * and can therefore be repeated. The bond scheme is rebuilt from the restored atoms before the
 * picture is drawn.
 */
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

// True when the line carries no number and no second atom name. S and U test this first, so a
// refused command changes neither the fragment nor the copy.
bool stands_alone(const EditCommand& cmd) { return cmd.line.NFNUM == 0 && cmd.AT2.is_blank(); }

// Entries above NAT keep what an earlier, larger save left there; NATSAV tells how many are valid.
void copy_fragment(const EditFragment& frag, SavedFragment& saved) {
    const auto a = fragment_sites(frag);
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        saved.ATNSAV(I) = frag.ATNAME(I);
        saved.IZTSAV(I) = frag.IZAT(I);
        saved.XYZSAV(1, I) = a.x(I);
        saved.XYZSAV(2, I) = a.y(I);
        saved.XYZSAV(3, I) = a.z(I);
    }
    saved.NATSAV = frag.NAT;
}

}  // namespace

void save_initial(const EditFragment& frag, SavedFragment& saved) {
    copy_fragment(frag, saved);
    screen(" Input fragment saved (it can be retrieved by command U)");
}

void CFSAVE(const EditCommand& cmd, const EditFragment& frag, SavedFragment& saved) {
    if (!stands_alone(cmd)) {
        screen(" Not saved: option S does not take any parameters");
        question_asked_again();
        return;
    }
    edit_echo(cmd.line.CHIN);
    copy_fragment(frag, saved);
    screen(" Current fragment saved:" + edit_I(frag.NAT, 3) + " atoms." + " Previously saved model overwritten");
}

void CFUNDO(const EditCommand& cmd, const SavedFragment& saved, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    if (!stands_alone(cmd)) {
        screen(" Not Undone: Option U does not take any parameters");
        question_asked_again();
        return;
    }
    edit_echo(cmd.line.CHIN);
    const auto a = fragment_sites(frag);
    for (int32_t I = 1; I <= saved.NATSAV; ++I) {
        frag.ATNAME(I) = saved.ATNSAV(I);
        frag.IZAT(I) = saved.IZTSAV(I);
        a.x(I) = saved.XYZSAV(1, I);
        a.y(I) = saved.XYZSAV(2, I);
        a.z(I) = saved.XYZSAV(3, I);
    }
    // The count has to be back before BSCHEM and SCFRAG, which take their atoms from frag.
    frag.NAT = saved.NATSAV;
    screen(" Previously saved model restored");
    BSCHEM(frag, c);
    SCFRAG(frag, scr);
}

}  // namespace tormex
