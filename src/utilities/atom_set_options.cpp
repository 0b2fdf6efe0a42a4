#include "utilities/atom_set_options.hpp"

#include <string>

#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/record_reader.hpp"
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
#include "utilities/output_files.hpp"
#include "utilities/utility_atoms.hpp"

namespace tormex {

namespace {

// Asks until the answer holds KNUM numbers and KLIT words. At the end of the console input the
// kernel answers once with an empty line and ends the run at the next read, so this never asks
// for ever; the callers that may stop quietly look at console_input_ended() themselves.
int32_t ask(const std::string& question, int32_t KNUM, int32_t KLIT, bool quiet_at_end) {
    for (;;) {
        screen(question);
        int32_t KEND = 0;
        KETERM(KNUM, KLIT, KEND);
        if (KEND >= 0) return KEND;
        if (quiet_at_end && console_input_ended()) return -1;
    }
}

std::string f8(float v, int d) { return edit_F(v, 8, d); }

}  // namespace

Vec3f euler_fractional(const Mat33f& R, const Mat33f& CART2F, const Vec3f& X, Vec3f& ROT) {
    Vec3f f;
    MATXV3(R, X, ROT);
    MAT6XV(CART2F, ROT, f);
    return f;
}

void SHAT() {
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    WR24();
    int32_t KINQ = 0;
    FILINQ(IATOMS, "ATOMS", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR(" No atoms file found", 0, "SHAT");
    const UtilityAtomList a = utility_atom_list();
    ATOMIN(IATOMS, a.ATXYZ, a.ATNAME, a.IZAT, kUtilityAtoms, XDATX.NAT, XDATX.KEYT);
    const int32_t NAT = XDATX.NAT;
    ATOMPR(unit::kLis1, 7, a.ATXYZ, a.ATNAME, a.IZAT, NAT);

    ask(" Enter the shift vector (tx ty tz)", 3, -1, false);
    FArray<float, 3> SHIFT;
    KERNAB(SYSTA.FNUM, SHIFT, 3);
    listing(" Shift vector applied: " + f8(SHIFT(1), 4) + f8(SHIFT(2), 4) + f8(SHIFT(3), 4));
    FILCLO(IATOMS, Disposition::Keep);
    for (int32_t j = 1; j <= NAT; ++j) {
        for (int i = 1; i <= 3; ++i) a.ATXYZ.coord(i, j) += SHIFT(i);
    }
    SYSTB.CHOUT = "Shift vector: " + f8(SHIFT(1), 2) + f8(SHIFT(2), 2) + f8(SHIFT(3), 2);
    ATOMPR(unit::kLis1, 7, a.ATXYZ, a.ATNAME, a.IZAT, NAT);
    open_work_output(IATOMS);
    ATOMWR(IATOMS, a.ATXYZ, a.ATNAME, NAT);
    commit_work_output(IATOMS, "ATOMS", Backup::None, "SHAT");
}

namespace {

// After an ATOMS or ATMOD header of ATOLD: its REMARK record, shown and kept in CHINR (blank when
// the header has none, and the record read is put back).
void read_set_remark(int32_t IOLD, FStr<80>& CHINR) {
    Units& u = Units::instance();
    std::string rec;
    CHINR.blank();
    if (u.read_record(IOLD, rec)) {
        if (columns(rec, 1, 6) == "REMARK") {
            CHINR = rec;
            screen("  " + columns(rec, 1, 70));
        } else {
            u.backspace(IOLD);
        }
    }
}

// Asks whether the set shown is the one wanted until the answer is Y, N or Q; the end of the
// console input answers Q.
FStr<6> ask_take_atom_set() {
    for (;;) {
        screen(" ");
        const int32_t KEND = ask(" Do you want this atom set ?(Y/N,Q)", 0, 1, true);
        if (KEND < 0) return FStr<6>("Q");
        const FStr<6> answer = SYSTB.LIT(1);
        if (answer == "Y" || answer == "N" || answer == "Q") return answer;
        question_asked_again();
    }
}

// Reads ATOLD up to the header of the atom set the user takes: the NEXT record of run JRUN, then
// each ATOMS or ATMOD header after it is shown (with its remark, into CHINR) and offered; a set
// refused sends the search on to the next NEXT record of that run. False, with ATOLD closed, when
// the search ends without a set: at the end of the file, past the run, or on Q.
bool find_atom_set(int32_t IOLD, int32_t KINQ, int32_t JRUN, FStr<80>& CHINR) {
    bool SWRUN = false;
    for (;;) {
        int32_t LEND = 0;
        if (KINQ < 0) LEND = -1;  // a missing ATOLD reads as an empty one
        else KERINA(IOLD, kNoKeywords, 1, LEND);
        if (LEND < 0) {
            FILCLO(IOLD, Disposition::Keep);
            screen(" End of the atold file ");
            return false;
        }
        if (!SWRUN) {
            if (!(SYSTB.LIT(1) == "NEXT") || SYSTA.NFNUM < 1) continue;
            const int32_t IIRUN = NINT(SYSTA.FNUM(1));
            if (JRUN < IIRUN) {
                screen(" No success ");
                FILCLO(IOLD, Disposition::Keep);
                return false;
            }
            if (JRUN == IIRUN) {
                SWRUN = true;
                screen("  " + std::string(SYSTB.CHIN.sub(1, 70)));
            }
            continue;
        }
        if (!(SYSTB.LIT(1) == "ATOMS") && !(SYSTB.LIT(1) == "ATMOD")) continue;
        if (SYSTB.LIT(1) == "ATOMS" && is_usable_compound_code(SYSTB.LIT(2).view())) SYSTB.CCODE = SYSTB.LIT(2);
        screen("  " + std::string(SYSTB.CHIN.sub(1, 70)));
        read_set_remark(IOLD, CHINR);
        const FStr<6> answer = ask_take_atom_set();
        if (answer == "Q") {
            FILCLO(IOLD, Disposition::Keep);
            return false;
        }
        if (answer == "N") {
            SWRUN = false;
            continue;
        }
        return true;
    }
}

// The atom records after the header taken, written as the new ATOMS with the set's remark.
void write_atom_set(int32_t IOLD, int32_t IATOMS, const FStr<80>& CHINR) {
    const UtilityAtomList a = utility_atom_list();
    int32_t NAT = 0;
    int32_t LEND = 999;
    for (;;) {
        if (NAT + 1 > kUtilityAtoms) KERROR("Too many atoms", -6, "SELECT");
        ATOMIA(IOLD, a.ATXYZ, a.ATNAME, a.IZAT, kUtilityAtoms, NAT + 1, LEND);
        if (LEND != 0) break;
        ++NAT;
    }
    XDATX.NAT = NAT;
    SYSTB.CHOUT.blank();
    if (!CHINR.is_blank()) SYSTB.CHOUT = CHINR.sub(8, 79);
    open_work_output(IATOMS);
    ATOMWR(IATOMS, a.ATXYZ, a.ATNAME, NAT);
    commit_work_output(IATOMS, "ATOMS", Backup::None, "SELECT");
}

// Asks for the program to go on with; QMSYST gets STOP either way, and unless the answer is Q the
// crystal data are erased.
void ask_next_program() {
    Units& u = Units::instance();
    const int32_t IQMS = SYSTA.IFILE(unit::kSlot1);
    screen(" Do you want to continue with program: KIMBRA, GELMOR, ... ....");
    const int32_t KEND = ask(" Type a program name or Q for stop", 0, 1, true);
    const bool quit = KEND < 0 || SYSTB.LIT(1) == "Q";
    int32_t KINQ = 0;
    FILINQ(IQMS, "QMSYST", Form::Formatted, Access::Output, KINQ);
    put_line(IQMS, "STOP");
    u.endfile(IQMS);
    u.rewind(IQMS);
    FILCLO(IQMS, Disposition::Keep);
    if (!quit) KERASE("CONDA");
}

}  // namespace

void SELECT() {
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    const int32_t IOLD = SYSTA.IFILE(unit::kOldAtoms);
    WR24();
    COPY80(IATOMS, "ATOMS", IOLD, "ATOLD");
    FILCLO(IATOMS, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(IOLD, "ATOLD", Form::Formatted, Access::Input, KINQ);

    if (ask(" Enter IRUN (run number) to find ATOMS set ", 1, 0, true) < 0) {
        FILCLO(IOLD, Disposition::Keep);
        return;
    }
    const int32_t JRUN = NINT(SYSTA.FNUM(1));
    FStr<80> CHINR;
    if (!find_atom_set(IOLD, KINQ, JRUN, CHINR)) return;
    write_atom_set(IOLD, IATOMS, CHINR);
    ask_next_program();
    FILCLO(IOLD, Disposition::Keep);
}

void EULER() {
    screen(" Preliminary version");
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    const int32_t IMOD = SYSTA.IFILE(unit::kAtoms);
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtomSets);
    int32_t KINQ = 0;
    FILINQ(IMOD, "ATMOD", Form::Formatted, Access::Input, KINQ);
    if (KINQ < 0) KERROR("No atmod file", 0, "EULER");
    const UtilityAtomList a = utility_atom_list();
    int32_t NAT = 0;
    int32_t KEYT = 0;
    ATOMIN(IMOD, a.ATXYZ, a.ATNAME, a.IZAT, kUtilityAtoms, NAT, KEYT);
    KERINB(kNoKeywords, 1);
    // CART stands second on a header without a model code ("ATMOD  CART ..." of typed atoms) and
    // third behind the code of the library and of the model preparation
    const auto cartesian = [](const FStr<6>& word) { return word == "CART" || word == "CARTX"; };
    if (!cartesian(SYSTB.LIT(2)) && !cartesian(SYSTB.LIT(3))) {
        KERROR("No CART or CARTX on atmod header", 0, "EULER");
    }
    FILTES("ATOMS", KINQ);
    if (KINQ >= 0) {
        COPY80(IATOMS, "ATOMS", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
        FILCLO(IATOMS, Disposition::Keep);
    }
    ATOMPR(unit::kLis1, 7, a.ATXYZ, a.ATNAME, a.IZAT, NAT);

    ask(" Please, supply three Eulerian angles", 3, 0, false);
    const float A = SYSTA.FNUM(1), B = SYSTA.FNUM(2), C = SYSTA.FNUM(3);
    const std::string angles = edit_F(A, 7, 2) + edit_F(B, 7, 2) + edit_F(C, 7, 2);
    listing(" Euler angles: " + angles);
    Mat33f R;
    MATABC(A, B, C, R);
    Mat33f C2F;
    for (int i = 1; i <= 3; ++i) {
        for (int k = 1; k <= 3; ++k) C2F(i, k) = CRYSA.CART2F(i, k);
    }

    open_work_output(IATOMS);
    SYSTB.CHOUT = " ABC = " + angles;
    ATOMWA(IATOMS);
    // The list is Cartesian (CART or CARTX); each atom's rotated position and its fractional
    // coordinates go to the listings and the new ATOMS, the list itself is left as it was read.
    for (int32_t j = 1; j <= NAT; ++j) {
        const Vec3f X = {a.ATXYZ.x(j), a.ATXYZ.y(j), a.ATXYZ.z(j)};
        Vec3f rot;
        const Vec3f f = euler_fractional(R, C2F, X, rot);
        const std::string name = edit_A(a.ATNAME(j).view(), 6);
        const std::string frac = f8(f(1), 4) + f8(f(2), 4) + f8(f(3), 4);
        aux("   " + name + "  " + f8(X(1), 4) + f8(X(2), 4) + f8(X(3), 4) + edit_F(a.ATXYZ.occupancy(j), 5, 0) +
            "  " + f8(rot(1), 4) + f8(rot(2), 4) + f8(rot(3), 4) + "  " + frac);
        listing("   " + name + "  " + frac);
        put_line(IATOMS, "ATOM   " + name + "  " + frac);
    }
    put_line(IATOMS, "END");
    commit_work_output(IATOMS, "ATOMS", Backup::None, "EULER");
    FILCLO(IMOD, Disposition::Keep);
}

}  // namespace tormex
