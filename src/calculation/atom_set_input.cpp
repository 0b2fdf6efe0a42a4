/*
 * Makes the next atom set of an open file the current atom list, and prints short excerpts of atom
 * lists. ATIN7 looks for a set's header, peeks at the record after it, steps back so that ATOMIN
 * reads the set from its header, and strips the peaks before QFOMR2 is told of the set. The header
 * and the record after it wait in atin7_state meanwhile, because CHIN is needed again once the
 * atoms are read. AT123P stands apart: it only prints what it is given.
 */
#include "calculation/atom_set_input.hpp"

#include <string>

#include "calculation/calculation_records.hpp"
#include "calculation/candidate_ranking.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/candidate_chain.hpp"

namespace tormex {

namespace {

// The header of a model placed and verified by the vector search: its set bookkeeping.
void record_vector_search_set() {
    Atin7State& st = atin7_state;
    const int32_t ntv = NINT(SYSTA.FNUM(4));
    if (ntv < 1) {
        // TV numbers start at 1; a smaller one has no column to go to.
        KERROR(" ATIN7: vector-search set with a TV number below 1", 0, "ATIN7");
    }
    // NORFLX is filled up to column 50 and no further: TV number 63 goes to column 50, and 50 is
    // also the number stored in row 4 and listed.
    st.NTV = ntv > 50 ? 50 : ntv;
    ORFLES.NORFLX(1, st.NTV) = NINT(SYSTA.FNUM(1));
    ORFLES.NORFLX(2, st.NTV) = NINT(SYSTA.FNUM(2));
    ORFLES.NORFLX(3, st.NTV) = NINT(SYSTA.FNUM(3));
    ORFLES.NORFLX(4, st.NTV) = st.NTV;
    // Row 5 takes the header's sixth number; the fifth is passed over.
    ORFLES.NORFLX(5, st.NTV) = NINT(SYSTA.FNUM(6));
    ORFLES.LASTV = st.NTV;
    const std::string line = edit_X(22) + " atoms set MOD= OR= TR= TV= FOM= " + edit_I(ORFLES.NORFLX(1, st.NTV), 3) +
                             edit_I(ORFLES.NORFLX(2, st.NTV), 3) + edit_I(ORFLES.NORFLX(3, st.NTV), 3) +
                             edit_I(st.NTV, 3) + edit_I(ORFLES.NORFLX(5, st.NTV), 5);
    listing(line);
    WR24();
    aux(line);
}

// Removes the peaks (names beginning with Q) and counts the hydrogen atoms.
int32_t remove_peaks() {
    Atin7State& st = atin7_state;
    st.NATQ = XDATX.NAT;
    st.NATH = 0;
    int32_t i = 1;
    while (i <= XDATX.NAT) {
        // Both tests are needed: a mercury atom named HG1 begins with H but has atomic number 80
        // and is not counted.
        if (ATOMX.IZAT(i) == 1 && ATNAMA.ATNAME(i)(1) == 'H') ++st.NATH;
        if (ATNAMA.ATNAME(i)(1) == 'Q') {
            // The index stays where it is, so the loop ends only because erase_atom lowers
            // XDATX.NAT. In C1, Q1, Q2, O1 both peaks are erased at place 2, O1 is examined there
            // next, and the result is 2.
            erase_atom(i, XDATX.NAT);
            continue;  // the atom that moved up is examined in the same place
        }
        ++i;
    }
    return st.NATQ - XDATX.NAT;
}

}  // namespace

void ATIN7(int32_t& NSET) {
    Atin7State& st = atin7_state;
    const int32_t unit = SYSTA.IFILE(unit::kAtomSets);
    const int32_t nset_in = NSET;
    for (;;) {
        int32_t lend = 0;
        KERINA(unit, kNoKeywords, 1, lend);
        if (lend != 0) {
            // With no set read so far this gives 0, so a caller has to test for NSET <= 0, as
            // AUTOFR does.
            NSET = -NSET;
            return;
        }
        if (SYSTA.NLIT > 0 && SYSTB.LIT(1) == "ATOMS" && SYSTA.NFDOL(1) < 0) break;
    }
    st.CHIN2 = SYSTB.CHIN;
    // Tried for the first set of a file only. The word count is tested first because words 5 and 9
    // are read.
    if (nset_in == 0 && SYSTA.NLIT >= 9 && SYSTB.LIT(5) == "MOD=" && SYSTB.LIT(9) == "R2=") record_vector_search_set();
    std::string next;
    Units& u = Units::instance();
    if (!u.read_record(unit, next)) KERNER(123, "ATIN7");
    st.CHIN3 = next;
    // Two records back, over the one just peeked at and the header, so that ATOMIN starts at the
    // header.
    u.backspace(unit);
    u.backspace(unit);
    ATOMIN(unit, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    NSET = nset_in + 1;
    const int32_t removed = remove_peaks();
    if (removed > 0) {
        WR24();
        aux(" Nr of Q-atoms (= peaks) rejected:" + edit_I(removed, 3));
    }
    if (st.NATH > 0) listing(" Number of H atoms included:" + edit_I(st.NATH, 3));
    if (XDATX.NAT <= 0) KERROR(".... No atoms left!", 0, "ATIN7");
    if (NSET > 1) ATOMPR(unit::kLis2, 2, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, XDATX.NAT);
    // The header goes back into CHIN and through KERINB before QFOMR2 is called; the record after
    // it is passed as an argument.
    SYSTB.CHIN = st.CHIN2;
    KERINB(kNoKeywords, 1);
    QFOMR2(1, NSET, 0.0f, 0.0f, st.CHIN3);
}

void AT123P(std::string_view INOUT, std::string_view FINAM, int32_t LISX, FSpan<const FStr<6>> ATN,
            ConstAtomSites ATX, int32_t N) {
    int32_t out = LISX;
    if (LISX != unit::kListingSpool) {
        if (LISX < 6 || LISX > 9) stop_with_message(201, " AT123P: no listing for this unit", "AT123P");
        if (LISX == 6) out = unit::kScreenSpool;
        if (LISX == 7) out = unit::kListingSpool;
        if (LISX == 8) {
            WR24();
            out = unit::kLis2;
        }
    }
    const FStr<6> inout(INOUT);
    // The leading blank moves to the end, so " INPUT" prints as "INPUT " and words of either form
    // start in the same column.
    std::string word = inout(1) == ' ' ? std::string(inout.sub(2, 6)) + " " : std::string(inout.view());
    word = edit_A(word, 6);
    // The comparison includes the leading blank: "INPUT" without it is announced as written to the
    // file.
    const char* phrase = inout == " INPUT" ? " from file " : "  to  file ";
    // the file as it is named on disk, after the leading blanks of FINAM
    const std::string file = std::string(FINAM.substr(0, FINAM.find_first_not_of(' '))) + shown_file_name(FINAM);
    put_line(out, "");
    put_line(out, " " + word + " atoms " + phrase + edit_A(file, 6) + edit_X(24) + " ( list max =" + edit_I(N, 2) +
                      " )");
    for (int32_t i = 1; i <= N; ++i) {
        put_line(out, edit_X(8) + "RUN" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4) + " cycle" + edit_I(RECYXX.NRECYR, 3) +
                          "  atom " + edit_A(ATN(i).view(), 6) + edit_F(ATX.x(i), 7, 4) + edit_F(ATX.y(i), 7, 4) +
                          edit_F(ATX.z(i), 7, 4) + edit_F(ATX.occupancy(i), 7, 3) + edit_F(ATX.b(i), 7, 3));
    }
    put_line(out, "");
    if (out != unit::kLis2) WR24();
}

}  // namespace tormex
