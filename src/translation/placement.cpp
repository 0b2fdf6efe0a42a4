/*
 * Turns the candidate shifts of one translation pass into placed atom sets. SHIFTR first saves the
 * fragment's coordinates, then for each shift moves the atoms from that saved copy, tests R2 and
 * Q2, adjusts the figure of merit and lets ATOMWT write the accepted set. The sets go to ATOMS,
 * and after the loop they are carried over to ATTRA, which gathers them over the passes. The atom
 * list, the shift record and the hand-over are all changed in place, so their contents after a
 * pass differ from those before it.
 */
#include "translation/placement.hpp"

#include <cmath>
#include <string>

#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/text_copy.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/shift_r2.hpp"

namespace tormex {

namespace {

constexpr float DMAXTR = 0.431f;         // lock-in radius, Angstrom
constexpr float kLockReport = 0.2f;      // a longer lock-in move is reported
constexpr float kOverLimit = 99.0f;      // an R2 from here on carries the mark of the R2 test
// Counts shifts as found, not as accepted: shifts 1 to 8 pass with a large R2, but a Q2 of zero or
// less still rejects them.
constexpr int32_t kRankLimit = 9;        // shifts before this one are kept even over the limit
constexpr int32_t kSavedCoordinate = 7;  // slots 8 to 10 keep x, y, z of the fragment

std::string shift_items(int32_t I, float R299, float Q2) {
    return " KIMBRA shift #" + edit_I(I, 2) + "  R2 =" + edit_F(R299, 6, 3) + "   Q2=" + edit_F(Q2, 5, 2);
}

// Moves every atom by shift I from its saved place and locks it onto a special position nearby.
void place_atoms(const PiekRecord& P, int32_t I, bool SWPRI, FragmentAtoms& A) {
    // Starting from the saved slots rather than from slots 1 to 3 keeps the shifts and lock-in
    // moves of earlier candidates from adding up.
    for (int32_t N = 1; N <= A.NAT; ++N) {
        Fractional x;
        for (int i = 1; i <= 3; ++i) {
            A.ATXYZ(i, N) = A.ATXYZ(kSavedCoordinate + i, N) + P.SH(i, I);
            x(i) = A.ATXYZ(i, N);
        }
        Fractional XLOCK;
        float DISTTR = 0.0f;
        int32_t NPOSTR = 0;
        LOCKIN(x, DMAXTR, XLOCK, DISTTR, NPOSTR);
        const std::string name = edit_A(A.ATNAME(N).view(), 6);
        if (NPOSTR > 1) {
            listing(" Shift nr" + edit_I(I, 3) + " Atom" + edit_I(N, 4) + " = " + name + " lies on a special position");
            KERNAB(XLOCK.span(), A.ATXYZ.col(N), 3);
            if (DISTTR > kLockReport) {
                const std::string line = " Atom locked-in: dist =" + edit_F(DISTTR, 5, 2) + " ang.";
                listing(line);
                aux(line);
            }
        }
        if (SWPRI) {
            std::string line = edit_X(4) + name;
            for (int i = 1; i <= 3; ++i) line += edit_F(A.ATXYZ(i, N), 10, 5);
            aux(line);
        }
    }
}

// ATTRA as the final selection needs it, when no pass has written a set yet: FINISH alone.
void make_empty_keep_file(int32_t IKEEP) {
    // An answer of -1 is taken to mean that ATTRA does not exist; an existing file is left
    // untouched, with the sets of earlier passes.
    int32_t KINQ = 0;
    FILTES("ATTRA", KINQ);
    if (KINQ != -1) return;
    FILINQ(IKEEP, "ATTRA", Form::Formatted, Access::Output, KINQ);
    put_line(IKEEP, "FINISH");
    FILCLO(IKEEP, Disposition::Keep);
}

// Whether ATTRA holds no set yet (only the FINISH of passes without placements): the first
// placements then start it afresh rather than behind an END of no set.
bool keep_file_without_sets(int32_t IKEEP) {
    int32_t KINQ = 0;
    FILTES("ATTRA", KINQ);
    if (KINQ == -1) return false;
    FILINQ(IKEEP, "ATTRA", Form::Formatted, Access::Input, KINQ);
    Units& u = Units::instance();
    std::string rec;
    bool sets = false;
    while (!sets && u.read_record(IKEEP, rec)) {
        // Only the first six characters decide. Blank records and FINISH are passed over, and the
        // first other word, such as ATOMS, ends the reading.
        const FStr<6> word = rec;
        sets = !word.is_blank() && !(word == "FINISH");
    }
    FILCLO(IKEEP, Disposition::Keep);
    return !sets;
}

// What the closing report of a pass lists.
struct PassCounts {
    int32_t NPK = 0;    // shift vectors found
    int32_t NOTR2 = 0;  // rejected by the R2 test
    int32_t NACC = 0;   // accepted
    int32_t MOUT = 0;   // most sets written
    int32_t MBOTS = 0;  // accepted with bad contacts
    int32_t NAT = 0;    // atoms of the fragment
};

void closing_report(const PiekRecord& P, const PassCounts& n) {
    const int32_t NPK = n.NPK, NOTR2 = n.NOTR2, NACC = n.NACC, MOUT = n.MOUT, MBOTS = n.MBOTS;
    listing(" Number of shift vectors found by KIMBRA :" + edit_I(NPK, 3));
    if (NOTR2 > 0) listing(" Number of vectors accepted after R2 test:" + edit_I(NACC, 3));
    WR24();
    if (NACC > MOUT) listing(" Input param MORIE=" + edit_I(NACC, 3) + " > output only" + edit_I(MOUT, 3) + " sets !");
    WR24();
    // The count of shifts is tested first because entry 1 of IBOTS means nothing for a pass that
    // found none.
    if (NPK >= 1 && P.IBOTS(1) > 0) {
        listing("");
        listing(" NOTE: the first shift vector brings the fragment in");
        listing("       collision with a symmetry related molecule!");
        listing("");
        // Whole-number division: with 20 atoms the limit is 6, so the hint appears from 7 contacts
        // on.
        if (P.IBOTS(1) > n.NAT / 3) {
            listing(edit_X(6) + " The fragment could be on a symmetry element:");
            listing(edit_X(6) + " check if its internal symmetry is correct.");
            listing("");
        }
    }
    WR24();
    if (NACC <= 1) return;
    listing("");
    listing(" All shift vectors have been applied and tested. ");
    listing(" All accepted parameter sets are written to the ATOMS file,");
    listing(" and transferred to DUNSEL");
    listing(" but DUNSEL is going to reorder the atom sets.");
    listing("");
    if (MBOTS <= 0) return;
    listing(" Note:  all shift vectors which lead to collisions");
    listing(" will have FOM recuced by X%, to make them less important");
    listing("");
}

// A header field that would run into the word before it.
void refuse_if_merged(int32_t value, int32_t width, const char* label) {
    // Keeps at least one blank in front of the number. Width 4 gives most = 1000 and admits -99 to
    // 999; width 3 admits -9 to 99, the minus sign taking up one column.
    int32_t most = 1;
    for (int32_t k = 1; k < width; ++k) most *= 10;
    if (value < most && value > -most / 10) return;
    KERROR("Too large for the set header of ATTRA: " + std::string(label) + std::to_string(value), 0, "ATOMWT");
}

}  // namespace

// Small requests get some spare sets: 1 gives 3, 2 gives 5, 5 gives 9, and 6 to 10 give 10. From
// 11 to 20 the request stands as it is, and 20 is the ceiling.
int32_t output_limit(int32_t MORIE, int32_t previous) {
    if (MORIE <= 0) return previous;
    constexpr FArray<int32_t, 5> kFew = {3, 5, 6, 8, 9};
    if (MORIE <= 5) return kFew(MORIE);
    if (MORIE <= 10) return 10;
    if (MORIE <= 20) return MORIE;
    return 20;
}

void SHIFTR(const KimbraSettings& settings, KimbraHandOver& h, FragmentAtoms& A, PiekRecord& P,
            PlacementRecord& placed, Sedel2& SEDEL2) {
    // Must come before the loop's end, where MORIE is overwritten with the accepted count and the
    // number asked for is lost.
    placed.MOUT = output_limit(h.MORIE, placed.MOUT);
    const bool SWPRI = settings.extended_print;
    if (SWPRI) {
        aux(" The new coordinates are: ");
        aux(" Atom name      x         y         z");
        aux("");
    }
    // place_atoms reads these copies for every shift, so they must be made before the first one.
    // Afterwards slots 1 to 3 hold the places of the last shift tried, even if it was rejected.
    for (int32_t N = 1; N <= A.NAT; ++N) {
        for (int i = 1; i <= 3; ++i) A.ATXYZ(kSavedCoordinate + i, N) = A.ATXYZ(i, N);
    }
    const PlacementHeader header = placement_header(settings, h);

    // ATOMS holds the fragment of the pass: the sets written now replace it.
    const int32_t IATOMS = settings.units.fragment;
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    int32_t NOTR2 = 0;
    int32_t MBOTS = 0;
    const int32_t NPK = P.NPK;
    for (int32_t I = 1; I <= NPK; ++I) {
        // Accepted sets are numbered without gaps: shift 5 after two rejections becomes TR 3.
        const int32_t INEW = I - NOTR2;
        place_atoms(P, I, SWPRI, A);

        using C = ShiftR2Column;
        // A reference into SEDEL2, so taking the mark off below changes the table itself; rejected
        // shifts keep theirs.
        float& R2 = SEDEL2(I, C::r2);
        const float R299 = R2 > kR2Mark ? R2 - kR2Mark : R2;
        const float Q2 = SEDEL2(I, C::q2);
        const bool over_limit = R2 >= kOverLimit;
        // Rejecting a Q2 of zero or less also guarantees a positive argument for the square root
        // further down.
        if (Q2 <= 0.0f || (over_limit && I >= kRankLimit)) {
            ++NOTR2;
            listing(shift_items(I, R299, Q2) + "   rejected          R2=BIG");
            continue;
        }
        listing(shift_items(I, R299, Q2) + "   accepted:  TR=" + edit_I(INEW, 2) + (over_limit ? "  R2=BIG !" : ""));

        if (P.IBOTS(I) > 0) {
            // Each contact costs one percent: a figure of 500 with 12 contacts becomes 440.
            P.RHO(I) = P.RHO(I) * static_cast<float>(100 - P.IBOTS(I)) / 100.0f;
            ++MBOTS;
        }
        if (R2 > kOverLimit) R2 = R2 - kR2Mark;
        // Shifts beyond the output limit still count as accepted and keep their contact reduction,
        // but they are neither scaled by Q2 nor written.
        if (INEW > placed.MOUT) continue;

        // With Q2 = 0.64 the factor is 0.8, so 440 becomes 352. The remark and the header both use
        // this scaled value.
        P.RHO(I) = P.RHO(I) * std::sqrt(Q2);
        std::string remark = "TR=" + edit_I(INEW, 3) + " Shift:";
        for (int i = 1; i <= 3; ++i) remark += edit_F(P.SH(i, I), 8, 4);
        remark += " R2= " + edit_F(R2, 5, 3) + " FOM=" + edit_F(P.RHO(I), 6, 0) + " X= " + edit_I(P.IBOTS(I), 2);
        PlacedSet set;
        set.NNNN = INEW;
        set.R2 = R2;
        set.IFOM = NINT(P.RHO(I));
        set.IBOTS = P.IBOTS(I);
        set.remark = remark;
        ATOMWT(IATOMS, header, A, set);
        placed.remark_taken = true;
        // Only the first set of a pass can raise IFOMAX, and it never lowers it.
        if (set.IFOM > h.IFOMAX && INEW == 1) h.IFOMAX = set.IFOM;
    }
    const int32_t NACC = NPK - NOTR2;
    // This is the accepted count, which can be larger than the number of sets in ATOMS.
    h.MORIE = NACC;
    FILCLO(IATOMS, Disposition::Keep);

    ++placed.NPLACE;
    // Done on the first pass only, since later passes must find the sets already gathered.
    if (placed.NPLACE == 1) KERASE("ATTRA");
    const int32_t IKEEP = settings.units.keep;
    FILCLO(IKEEP, Disposition::Keep);
    // ATOMS still holds the unplaced fragment when no shift was accepted: nothing to keep.
    if (NACC > 0) {
        if (keep_file_without_sets(IKEEP)) KERASE("ATTRA");
        COPY80(IATOMS, "ATOMS", IKEEP, "ATTRA");
    } else {
        make_empty_keep_file(IKEEP);
    }
    closing_report(P, PassCounts{NPK, NOTR2, NACC, placed.MOUT, MBOTS, A.NAT});
}

PlacementHeader placement_header(const KimbraSettings& settings, const KimbraHandOver& hand_over) {
    PlacementHeader h;
    h.CCODE = settings.CCODE;
    h.IRUN = settings.IRUN;
    // An IFLEX of 1 or more selects the model form: IFLEX 3 with NORIE 2 gives MOD=3 and OR=2,
    // while IFLEX 0 gives the run number and IORIE.
    h.model_form = hand_over.IFLEX >= 1;
    h.number = h.model_form ? hand_over.IFLEX : h.IRUN;
    h.orientation = h.model_form ? hand_over.NORIE : hand_over.IORIE;
    return h;
}

void ATOMWT(int32_t IATOMS, const PlacementHeader& h, const FragmentAtoms& atoms, const PlacedSet& set) {
    const int32_t NAT = atoms.NAT;
    const bool model_form = h.model_form;
    const int32_t IRUN = h.IRUN;
    const int32_t number = h.number;
    const int32_t orientation = h.orientation;
    const int32_t NNNN = set.NNNN, IFOM = set.IFOM, IBOTS = set.IBOTS;
    const float R2 = set.R2;
    // All four numbers are checked before the first record is written, so a refused number leaves
    // no partial set behind.
    refuse_if_merged(number, 4, model_form ? "MOD=" : "RUN=");
    refuse_if_merged(orientation, 3, "OR=");
    refuse_if_merged(NNNN, 3, "TR=");
    refuse_if_merged(IFOM, 5, "FOM=");

    if (NNNN == 1) {
        aux("");
        aux(" Output ATOMS   header lines");
        aux("");
    }
    // Six blanks take the place of the contact field, which is four characters of label and two of
    // number, so the header keeps its length.
    std::string contacts = edit_X(6);
    if (IBOTS > 0) {
        FStr<6> CCC;
        KERI2C(IBOTS, CCC, 2);
        contacts = " X= " + std::string(CCC.sub(1, 2));
    }
    // Both opening texts are 14 characters long, so every later field stands in the same column in
    // either form.
    const std::string header = "ATOMS " + std::string(h.CCODE.view()) +
                               (model_form ? " < KIMBRA MOD=" : " < KIMBRA  RUN") + edit_I(number, 4) + " OR=" +
                               edit_I(orientation, 3) + " TR=" + edit_I(NNNN, 3) + " R2= " + edit_F(R2, 5, 3) +
                               " FOM=" + edit_I(IFOM, 5) + contacts;
    put_line(IATOMS, header);
    aux("");
    aux(" " + header);
    // The 7 characters of the record word and 65 of the remark fill 72 columns; the remark built
    // in SHIFTR takes 64 when its numbers fit their fields.
    const FStr<72> remark(set.remark);
    if (!remark.is_blank()) put_line(IATOMS, "REMARK " + std::string(remark.sub(1, 65)));
    if (NNNN == 1) put_line(IATOMS, "REMARK  IRUN=" + edit_I(IRUN, 4));
    const ConstAtomSites sites(atoms.ATXYZ);
    for (int32_t n = 1; n <= NAT; ++n) {
        std::string rec = "ATOM  " + edit_A(atoms.ATNAME(n).view(), 6) + edit_X(2);
        for (int i = 1; i <= 3; ++i) rec += edit_F(sites.coord(i, n), 9, 5);
        put_line(IATOMS, rec);
    }
    put_line(IATOMS, "END");
    put_line(IATOMS, "");
}

}  // namespace tormex
