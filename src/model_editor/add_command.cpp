/*
 * Checks an add command item by item and leaves at the first item it cannot accept, before the
 * fragment is touched. A third literal that matches a group word goes to a group routine.
 * Otherwise it is taken as the name or element of a new atom, and ATOMAD picks the placement from
 * the bonds the target already has. These choices rest on the counts and bond types of the last
 * BSCHEM, so a dispatched command ends by running BSCHEM again, which brings the tables in step
 * with the atom list for the next command.
 */
#include "model_editor/add_command.hpp"

#include <string>

#include "kernel/keyword_values.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/atom_placement.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "model_editor/group_additions.hpp"
#include "runtime/conversions.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The group words, by group code, and the hybridisation words, by hybridisation code (the first
// entry a filler, so that the codes of the words are those of the bond scheme).
const FArray<FStr<6>, 3> LGR = {"=O", "-NO2", "-CN"};
// The code is the position counted from 1, so the filler in front makes -L give 2, -P 3 and -T 4,
// the values ATOMAD compares with hybrid::sp, sp2 and sp3. The order of the words must stay in
// step with those constants.
const FArray<FStr<6>, 4> LHY = {"$QXR$", "-L", "-P", "-T"};

void syntax_reminder() {
    screen("       Please, try again. Syntax for option A:");
    screen(" A At1 At2 (Hy): Add one or more atoms to atom At1,");
    screen("       AT2 : atom or element to be added;");
    screen("       Hy: can be -T or -P or -L (specify literally) for");
    screen("           tetrahedral (sp3), planar (sp2) or linear (sp)");
    screen(" A At1 Gr : Add one specific group to (carbon) atom At1,");
    screen("       Gr : can be =O or -NO2 or -CN (specify literally)");
}

// A message about a named item: a blank, the item's six characters, the text from its colon.
void item_line(const FStr<6>& item, const char* text) { screen(" " + item.str() + text); }

// The first two bonds of atom i, by type.
int32_t bond_type_of(const CfcomRecord& c, int32_t i, int32_t k) { return c.IBTYP(c.neighbour_bond(i, k)); }

}  // namespace

void ATOMAD(EditFragment& frag, CfcomRecord& c, const NewAtoms& add, int32_t NHYBR) {
    const int32_t NATADD = add.target;
    // A hybridisation word overrides a count of 0, so an atom taken as full can still be extended
    // on request. A count of -1, which BSCHEM leaves where its table has no matching row, also
    // passes.
    if (c.NHADD(NATADD) == 0 && NHYBR == 0) {
        screen(" No further addition possible to this atom");
        question_asked_again();
        return;
    }
    const int32_t nb = c.NBATOM(NATADD);
    if (nb == 1) {
        if (NHYBR == 0) {
            // The one existing bond tells how many atoms are missing: a single bond calls for
            // three tetrahedral atoms, a double bond for two planar ones, a triple bond for one in
            // line.
            const int32_t b1 = bond_type_of(c, NATADD, 1);
            if (b1 == bond_type::single) ADDSP3(frag, c, add, 3);
            if (b1 == bond_type::double_bond) ADDSP2(frag, c, add, 2);
            if (b1 == bond_type::triple) ADDSP1(frag, c, add);
        } else if (NHYBR == hybrid::sp3) {
            ADDSP3(frag, c, add, 3);
        } else if (NHYBR == hybrid::sp2) {
            ADDSP2(frag, c, add, 2);
        } else if (NHYBR == hybrid::sp) {
            ADDSP1(frag, c, add);
        }
        return;
    }
    if (nb == 2) {
        if (NHYBR == 0) {
            const int32_t b1 = bond_type_of(c, NATADD, 1);
            const int32_t b2 = bond_type_of(c, NATADD, 2);
            // The two bonds come in the order of the bond list, not by type, so both orders of
            // single and double have to be tested.
            const bool single_double = (b1 == bond_type::single && b2 == bond_type::double_bond) ||
                                       (b1 == bond_type::double_bond && b2 == bond_type::single);
            if (b1 == bond_type::single && b2 == bond_type::single) {
                ADDSP3(frag, c, add, 2);
            } else if (single_double || (b1 == bond_type::aromatic && b2 == bond_type::aromatic)) {
                ADDSP2(frag, c, add, 1);
            }
        } else if (NHYBR == hybrid::sp3) {
            ADDSP3(frag, c, add, 2);
        } else if (NHYBR == hybrid::sp2) {
            ADDSP2(frag, c, add, 1);
        } else {
            screen(" No sp hybridization possible on this atom");
        }
        return;
    }
    if (nb == 3) {
        if (NHYBR == 0 || NHYBR == hybrid::sp3) {
            ADDSP3(frag, c, add, 1);
        } else {
            screen(" Only sp3 hybridization possible on this atom");
        }
        return;
    }
    // An atom without bonds gives no direction to build from. One with four single bonds gets here
    // only with a hybridisation word, as its count of 0 stops it at the top otherwise.
    screen(" Zero or more than 3 bonds already; no addition");
}

void CFADD(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    const EditCommand& t = cmd;
    const ParsedRecord& line = cmd.line;
    const FStr<80> CHOUTX = line.CHIN;
    // Zero stands for no distance given and makes the placement use its default. A line with two
    // or more numbers also gets 0 here, but is refused just below.
    const float BONDLN = line.NFNUM == 1 ? line.FNUM(command_item::number) : 0.0f;
    // The command letter counts as a literal: "A C1 H" has three, "A C1 H -T" four. AT2, AT3 and
    // AT4 thus hold what the syntax reminder calls At1, At2 or Gr, and Hy.
    if (line.NFNUM > 1 || line.NLIT < 3 || line.NLIT > 4) {
        syntax_reminder();
        question_asked_again();
        return;
    }
    const int32_t NAT2 = find_atom(frag, t.AT2);
    if (NAT2 == 0) {
        item_line(t.AT2, ": unknown atom identification, nothing done");
        syntax_reminder();
        question_asked_again();
        return;
    }
    if (frag.IZAT(NAT2) == kHydrogen) {
        screen(" Nothing done: you are trying to add to a hydrogen atom");
        question_asked_again();
        return;
    }
    int32_t KGR = -1;
    KEREQ6(t.AT3, LGR, 3, KGR);
    if (KGR > 0) {
        if (!t.AT4.is_blank()) {
            item_line(t.AT4, ": unacceptable parameter for adding a group: nothing done");
            return;
        }
        if (line.NFNUM > 0) {
            screen(" Unacceptable number supplied...: nothing done");
            question_asked_again();
            return;
        }
        if (c.NHADD(NAT2) == 0) {
            screen(" Sorry: no further addition possible to this atom !");
            question_asked_again();
            return;
        }
        int32_t NATADD = NAT2;
        if (KGR == 1) ADDO(frag, c, NATADD);
        if (KGR == 2) ADDNO2(frag, c, NATADD);
        if (KGR == 3) ADDCN(frag, c, NATADD);
    } else {
        // Atoms are looked up by name, so a second atom of the same name could not be told from
        // the first.
        if (find_atom(frag, t.AT3) != 0) {
            item_line(t.AT3, ": atom name exists already: nothing done");
            return;
        }
        int32_t NLET = 0;
        int32_t IZTNEW = 0;
        ATCHK(t.AT3, NLET, IZTNEW);
        if (IZTNEW < 1) {
            syntax_reminder();
            question_asked_again();
            return;
        }
        // Code 0 means no word was given and leaves the choice of geometry to ATOMAD.
        int32_t KHY = 0;
        if (!t.AT4.is_blank()) {
            KEREQ6(t.AT4, LHY, 4, KHY);
            if (KHY < 0) {
                item_line(t.AT4, ": unacceptable parameter for adding an atom: nothing done");
                return;
            }
        }
        ATOMAD(frag, c, NewAtoms{NAT2, IZTNEW, BONDLN, t.AT3}, KHY);
    }
    // ATOMAD reports nothing back, so these steps also follow a placement that was refused.
    scr.SCALED = false;
    edit_echo(CHOUTX);
    BSCHEM(frag, c);
    SCFRAG(frag, scr);
}

}  // namespace tormex
