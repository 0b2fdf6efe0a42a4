/*
 * Deletes and replaces atoms of the edit's fragment and supplies the default length of a new bond.
 * Both commands settle whether they are refused before the atom list changes, and end in one
 * shared step that echoes the command, rebuilds the bond scheme and redraws the picture. Atom
 * types and neighbours come from the scheme of the last rebuild, so they describe the fragment as
 * it stood before the command.
 */
#include "model_editor/delete_replace.hpp"

#include <algorithm>
#include <string>

#include "kernel/keyword_values.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "model_editor/new_atom_names.hpp"
#include "model_editor/vector_geometry.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Bond lengths from an aromatic atom to C, N and O.
constexpr float ARDIST[3] = {1.50f, 1.45f, 1.37f};
constexpr float kSingleCO = 1.43f;
// A distance typed below this counts as none given.
constexpr float kLeastDistance = 0.1f;
// An end atom closer than this to its neighbour has no bond direction to move along.
constexpr float kNoLength = 1.0E-4f;

// " Atom " and the name in columns 7 to 12, then the text.
std::string atom_line(const FStr<6>& name, const std::string& text) { return " Atom " + name.str() + text; }

// The echo, the new bond scheme and the picture of a command that was carried out.
void apply(const FStr<80>& record, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    edit_echo(record);
    // The neighbour table holds atom indices, which a deletion shifts, so it must be rebuilt
    // before another command reads it.
    BSCHEM(frag, c);
    SCFRAG(frag, scr);
}

}  // namespace

// Later rules override earlier ones: for an O on an aromatic carbon the radii sum gives way to
// 1.43 and that to 1.37. The range test on IZAT2 also keeps the ARDIST index within 0..2.
void NEWDIS(const EditFragment& frag, const CfcomRecord& c, int32_t NADD, int32_t IZAT2, float& DIST) {
    const int32_t Z = frag.IZAT(NADD);
    ZZDIST(Z, IZAT2, DIST);
    if (IZAT2 >= kCarbon && IZAT2 <= kOxygen) {
        if (IZAT2 == kOxygen && Z == kCarbon) DIST = kSingleCO;
        if (c.IATYP(NADD) == atom_type::aromatic) DIST = ARDIST[IZAT2 - kCarbon];
    }
}

// Collects the doomed indices in NDEL, then closes the gaps in the list. An end-of-chain or
// isolated atom goes alone; otherwise the hydrogens found among its neighbours go too.
void CFDELE(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    const EditCommand& t = cmd;
    const FStr<6>& TEMPAT = cmd.AT2;
    if (cmd.line.NFNUM != 0 || TEMPAT.is_blank()) {
        screen(" D or DEL must be followed by a single atom-name");
        question_asked_again();
        return;
    }
    if (!t.AT3.is_blank()) {
        screen(" D or DEL must be followed by one atom-name only");
        question_asked_again();
        return;
    }
    const int32_t I = find_atom(frag, TEMPAT);
    if (I == 0) {
        screen(" " + TEMPAT.str() + ": Unknown atom identification");
        question_asked_again();
        return;
    }
    int32_t NTODEL = 0;
    bool with_hydrogen = false;
    if (c.IATYP(I) == atom_type::end_of_chain || c.IATYP(I) == atom_type::isolated) {
        if (frag.NAT < 2) {
            screen(" Deletion impossible, you have only one atom left!");
            question_asked_again();
            return;
        }
    } else {
        int32_t NONH = 0;
        // Stopping at 10 neighbours leaves room for the atom itself in the 11 entries of NDEL.
        const int32_t walked = std::min(c.NBATOM(I), kMaxDeleted - 1);
        for (int32_t J = 1; J <= walked; ++J) {
            const int32_t N = c.neighbour(I, J);
            if (frag.IZAT(N) == kHydrogen) {
                NTODEL = NTODEL + 1;
                c.NDEL(NTODEL) = N;
            } else {
                NONH = NONH + 1;
            }
        }
        // A methyl carbon passes with D: three hydrogens and one carbon give NONH 1 and, with
        // itself, four atoms to delete.
        if (NONH > 1 && t.EDOPT == "D  ") {
            screen(atom_line(TEMPAT, "    is not an end-of-chain atom: not deleted"));
            screen(" Use option DEL to delete this atom anyway. Watch out!!!");
            question_asked_again();
            return;
        }
        with_hydrogen = NTODEL > 0;
    }
    NTODEL = NTODEL + 1;
    c.NDEL(NTODEL) = I;
    // Highest index first, so that closing a gap never shifts an index still waiting. With 5 and 3
    // of six atoms, 6 moves to 5, then 4 and 5 move to 3 and 4; in the other order the old atom 5
    // would already sit at 4.
    std::sort(c.NDEL.begin(), c.NDEL.begin() + NTODEL, [](int32_t a, int32_t b) { return a > b; });
    for (int32_t K = 1; K <= NTODEL; ++K) {
        for (int32_t J = c.NDEL(K); J < frag.NAT; ++J) move_atom(frag, J + 1, J);
        frag.NAT = frag.NAT - 1;
    }
    screen(atom_line(TEMPAT, with_hydrogen ? " has been deleted, including hydrogen" : " has been deleted"));
    if (t.EDOPT == "DEL") screen(" DEL option was used for deletion. Check your model!");
    apply(cmd.line.CHIN, frag, c, scr);
}

void CFREPL(const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    const EditCommand& t = cmd;
    const ParsedRecord& line = cmd.line;
    const float DUSER = line.NFNUM == 1 ? line.FNUM(command_item::number) : 0.0f;
    const FStr<80> record = line.CHIN;
    if (t.AT2.is_blank() || t.AT3.is_blank() || !t.AT4.is_blank() || line.NFNUM > 1) {
        // one sentence in two lines: a spooled line carries 72 characters
        screen(" Option R must be followed by two atom-names and, optionnally,");
        screen(" a new distance");
        question_asked_again();
        return;
    }
    const int32_t I = find_atom(frag, t.AT2);
    if (I == 0) {
        screen(" " + t.AT2.str() + ": unknown atom identification, nothing done");
        question_asked_again();
        return;
    }
    // Repeating the atom's own name is allowed, so R C1 C1 1.40 can change just the distance of an
    // end atom.
    if (!(t.AT3 == t.AT2) && find_atom(frag, t.AT3) != 0) {
        screen(t.AT3.str() + " : atom name exists already: nothing done");
        question_asked_again();
        return;
    }
    int32_t NLET = 0;
    int32_t IZ = 0;
    ATCHK(t.AT3, NLET, IZ);
    if (IZ < 1) return;

    // Must be taken before IZAT(I) is overwritten below.
    const bool element_changed = frag.IZAT(I) != IZ;
    frag.ATNAME(I) = t.AT3;
    frag.IZAT(I) = IZ;
    // The type can rest on a bond that was not stored in the neighbour table, so the entry count
    // is tested before entry 1 is read.
    if (c.IATYP(I) == atom_type::end_of_chain && c.NBATOM(I) >= 1) {
        const int32_t K = c.neighbour(I, 1);
        float DISOLD = 0.0f;
        CARDIS(xyz(frag, I), xyz(frag, K), DISOLD);
        float DISNEW = DUSER;
        if (DUSER < kLeastDistance) NEWDIS(frag, c, K, IZ, DISNEW);
        // Guards the division below: without a length there is no direction to scale. Going from
        // 1.54 to 1.43 multiplies the vector from K by about 0.93, which keeps the bond's
        // direction.
        const bool moved = DISOLD > kNoLength;
        if (moved) {
            const float scale = DISNEW / DISOLD;
            const FSpan<float> P = xyz(frag, I);
            const FSpan<float> PK = xyz(frag, K);
            for (int32_t L = 1; L <= 3; ++L) P(L) = PK(L) + (P(L) - PK(L)) * scale;
        }
        if (is_blank(t.AT3.sub(NLET + 1, 6))) {
            FStr<6> name;
            ATN4C(t.AT3, frag.ATNAME, frag.NAT, name);
            frag.ATNAME(I) = name;
            screen(" Atom name for replacing element is " + name.str());
        }
        if (moved) {
            screen(" End-of-chain atom replaced: distance is" + edit_F(DISNEW, 5, 2));
        } else {
            screen(" End-of-chain atom lies on its neighbour: distance NOT changed !");
        }
    } else if (line.NFNUM > 0 || element_changed) {
        // A pure rename, with the same element and no number, gets no message about the distance.
        screen(" Done. Atom is not end-of-chain: distance NOT changed !");
        if (line.NFNUM > 0) screen(" Supplied distance ignored !");
    }
    apply(record, frag, c, scr);
}

}  // namespace tormex
