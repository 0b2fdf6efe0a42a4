#include "supervisor/search_model_preparation.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crystal_data/crystal_data_program.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_print.hpp"
#include "kernel/crystal_data_loader.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/program_frame.hpp"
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
#include "supervisor/console_atom_input.hpp"
#include "supervisor/orientation_dialog.hpp"
#include "supervisor/script_interpreter.hpp"
#include "supervisor/search_model_selection.hpp"

namespace tormex {

SearchModelServices installed_search_model_services;

namespace {

constexpr int32_t kHydrogen = 1;
constexpr int32_t kModelNumber = 1;
// The existing file is listed at H up to this many atoms; more: inspect it with local means.
constexpr int32_t kHelpListLimit = 50;
// Atoms of the model printed into the auxiliary and the main listing.
constexpr int32_t kPrintAux = 17;
constexpr int32_t kPrintMain = 5;
// Mean absolute centred coordinate above which coordinates are Angstrom, not fractions.
constexpr float kCartesianTest = 1.0f;
// A centroid component below this does not move the model.
constexpr float kCentred = 0.002f;
// A plausible cell: edges above 0.9 Angstrom, angles above 40 degrees.
constexpr float kLeastEdge = 0.9f;
constexpr float kLeastAngle = 40.0f;

const FArray<FStr<6>, 1> LITCEL = {"MCELL"};

// Where the model came from (ICELL: 1 existing file, 2 console, 3 library; negative once the
// coordinates are known to be Cartesian).
enum Source : int32_t { kFromFile = 1, kFromConsole = 2, kFromLibrary = 3 };

// The work of one preparation.
struct Preparation {
    bool existed = false;      // atmod existed at the call (KINQ 0)
    std::vector<std::string> original;  // its records
    bool backed_up = false;    // it has been copied to atold
    int32_t ICELL = 0;
    FStr<80> CHIN2;            // header of the model as read
    FArray<float, 6> CELLM;    // model cell
    Mat33f XC;                 // fractional to Cartesian
    int32_t ISM = 0;
};

const SearchModelServices& search_model_services() {
    const SearchModelServices& s = installed_search_model_services;
    if (s.edit == nullptr || s.ATSYM1 == nullptr || s.ATOMWO == nullptr) {
        throw InternalError("the search-model preparation: the editor's services are not installed");
    }
    return s;
}

int32_t atmod_unit() { return SYSTA.IFILE(unit::kAtoms); }

// A question of the dialog script; the first word of the answer.
FStr<6> ask_script(float label) {
    int32_t KEND = 0;
    QMHELP(label, 201.3f, 201.5f, ORIENTATION_KEYWORDS, 5, KEND);
    return SYSTB.LIT(1);
}

// A direct question of one word; the end of the console input quits without a model.
FStr<6> ask_word() {
    for (;;) {
        int32_t LEND = 0;
        KETERM(0, 1, LEND);
        if (LEND >= 0) return SYSTB.LIT(1);
        if (console_input_ended()) {
            screen(" Console input ended: no ATMOD file created");
            KEPROZ();
        }
    }
}

// The set at which atmod stands into the current atom list; its header in CHIN2. The file is
// closed afterwards: the new one is written whole at the end.
void read_model(Preparation& p) {
    ATOMIN(atmod_unit(), ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, kMaxAtoms, XDATX.NAT, XDATX.KEYT);
    p.CHIN2 = SYSTB.CHIN;
    FILCLO(atmod_unit(), Disposition::Keep);
}

// The typed atoms and the library model reach the preparation through atmod; until the prepared
// model replaces it, atmod is put back as it was at the call (or taken away when there was none),
// so a preparation that does not end with its model leaves no other model in its place.
void put_back_original(const Preparation& p) {
    if (!p.existed) {
        KERASE("ATMOD");
        return;
    }
    const int32_t unit = atmod_unit();
    begin_file_replacement(unit);
    for (const std::string& r : p.original) put_line(unit, r);
    commit_file_replacement(unit, "ATMOD", "QMORIE");
    FILCLO(unit, Disposition::Keep);
}

void list_model(const char* head) {
    screen(head);
    const ConstAtomSites a(ATOMX.ATXYZ);
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        screen(" " + edit_A(ATNAMA.ATNAME(i).view(), 6) + edit_F(a.x(i), 10, 5) + edit_F(a.y(i), 10, 5) +
               edit_F(a.z(i), 10, 5));
    }
}

std::string atoms_line(const char* what) { return " File ATMOD with " + edit_I(XDATX.NAT, 4) + " atoms " + what; }

// The existing file offered for use (A.2): true to use it, false to make a new model.
bool use_existing_file(Preparation& p) {
    OrientationDialogState& d = orientation_dialog_state;
    read_model(p);
    d.CHIN3 = p.CHIN2;
    if (SYSTA.NLIT >= 1 && SYSTB.LIT(SYSTA.NLIT) == "SYMX" && SYSTA.NFNUM >= 1) d.ISYMX = NINT(SYSTA.FNUM(SYSTA.NFNUM));
    p.ICELL = kFromFile;
    screen(atoms_line("is available"));
    for (;;) {
        const FStr<6> answer = ask_script(201.3f);
        if (answer == "Y") {
            ATOMPR(unit::kLis2, kPrintAux, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, XDATX.NAT);
            ATOMPR(unit::kLis1, kPrintMain, ATOMX.ATXYZ, ATNAMA.ATNAME, ATOMX.IZAT, XDATX.NAT);
            return true;
        }
        if (answer == "N") return false;
        if (answer == "Q") {
            SYSTA.key(KeyWord::IDOKA) = -17;
            KEPROX();
        }
        if (!(answer == "H")) KERROR("Cannot", 120, "QMORIE");
        question_asked_again();
        if (XDATX.NAT > kHelpListLimit) {
            ask_script(201.32f);
        } else {
            list_model(" List ATMOD-file (may be edited later)");
        }
    }
}

// Atoms typed at the console (A.4.3).
void typed_model(Preparation& p) {
    for (;;) {
        int32_t NAT = 0;
        ATTERM(atmod_unit(), "ATMOD", NAT);
        read_model(p);
        put_back_original(p);
        p.ICELL = kFromConsole;
        screen(atoms_line("has been created"));
        if (XDATX.NAT >= 2) break;
        screen(" Minimum 2 atoms... try again:");
        question_asked_again();
    }
    for (;;) {
        const FStr<6> answer = ask_script(201.34f);
        if (answer == "Y") return;
        if (answer == "N" || answer == "Q") KEPROZ();
        if (!(answer == "H")) KERROR("cannot", 216, "QMORIE");
        question_asked_again();
        list_model(" List ATMOD file (may be edited later)");
    }
}

// A model of the library (A.4.4).
void library_model(Preparation& p) {
    SELORB();
    read_model(p);
    put_back_original(p);
    p.ICELL = kFromLibrary;
}

// A new model (A.4): the old file is kept in atold first.
void new_model(Preparation& p) {
    OrientationDialogState& d = orientation_dialog_state;
    for (;;) {
        if (p.existed && !p.backed_up) {
            COPY80(atmod_unit(), "ATMOD", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
            FILCLO(atmod_unit(), Disposition::Keep);
            p.backed_up = true;
        }
        d.CHIN3.blank();
        d.ISYMX = -1;
        const FStr<6> answer = ask_script(201.41f);
        if (answer == "T") {
            typed_model(p);
            return;
        }
        if (answer == "S") {
            library_model(p);
            return;
        }
        if (answer == "Q") KEPROZ();
        if (!(answer == "H")) KERROR("cannot", 210, "QMORIE");
        question_asked_again();
    }
}

// The crystal data of the compound, built when missing, loaded.
void load_model_crystal_data() {
    int32_t KINQ = 0;
    FILTES("CRYSDA", KINQ);
    if (KINQ == -1) {
        CRYSDA();
        FILTES("CRYSDA", KINQ);
        if (KINQ == -1) {
            SYSTB.CHOUT = " The crystal data of the compound could not be made";
            KERROR("???", 238, "QMORIE");
        }
    }
    RDCRYS(SYSTA.IFILE(unit::kCrystalData));
    FILCLO(SYSTA.IFILE(unit::kCrystalData), Disposition::Keep);
}

void present_cell(Preparation& p) {
    load_model_crystal_data();
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t k = 1; k <= 3; ++k) p.XC(i, k) = CRYSA.FRAC2C(i, k);
    }
}

bool plausible_cell(const FArray<float, 6>& c) {
    for (int32_t i = 1; i <= 3; ++i) {
        if (!(c(i) > kLeastEdge) || !(c(i + 3) > kLeastAngle)) return false;
    }
    return true;
}

// The cell request (D.6): six numbers, asked until they make a plausible cell.
void ask_cell(Preparation& p) {
    for (;;) {
        int32_t KEND = 0;
        QMHELP(201.45f, 201.3f, 201.5f, LITCEL, 1, KEND);
        if (KEND == 1 && SYSTA.NFNUM >= 6) {
            for (int32_t i = 1; i <= 6; ++i) p.CELLM(i) = SYSTA.FNUM(i);
            if (plausible_cell(p.CELLM)) return;
            screen(" Incorrect cell (in Angstrom/degrees !), please try again.");
        } else if (console_input_ended()) {
            screen(" Console input ended: no ATMOD file created");
            KEPROZ();
        }
        question_asked_again();
    }
}

// The matrix of the model cell (E.1).
void model_cell_matrix(Preparation& p) {
    MATF2C(p.CELLM, p.XC);
    aux(" transform input parameters to Cartesian coordinates using ");
    aux(" MCELL = " + edit_F(p.CELLM(1), 9, 4) + edit_F(p.CELLM(2), 9, 4) + edit_F(p.CELLM(3), 9, 4) + " " +
        edit_F(p.CELLM(4), 8, 3) + edit_F(p.CELLM(5), 8, 3) + edit_F(p.CELLM(6), 8, 3));
}

// Adds SHIFT to every atom.
void shift_model(const Vec3f& SHIFT) {
    const AtomSites a(ATOMX.ATXYZ);
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        a.x(i) = a.x(i) + SHIFT(1);
        a.y(i) = a.y(i) + SHIFT(2);
        a.z(i) = a.z(i) + SHIFT(3);
    }
}

// Minus the centroid of the model.
Vec3f minus_centroid() {
    const ConstAtomSites a(ATOMX.ATXYZ);
    Vec3f s;
    KERNZA(0.0f, s, 3);
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        s(1) = s(1) + a.x(i);
        s(2) = s(2) + a.y(i);
        s(3) = s(3) + a.z(i);
    }
    for (int32_t k = 1; k <= 3; ++k) s(k) = -s(k) / static_cast<float>(XDATX.NAT);
    return s;
}

[[noreturn]] void too_few_atoms(const char* message) {
    screen(" .... no ATMOD file created ... ");
    SYSTB.CHOUT = std::string(" ") + message;
    KERROR(message, 0, "QMORIE");
}

// Fractional coordinates and no cell on the header (D.5): the compound's cell, or the cell the
// user gives, into XC.
void fractional_without_cell(Preparation& p, const FStr<6>& code) {
    const bool mismatch = !(code == SYSTB.CCODE);
    if (mismatch) {
        for (;;) {
            screen(" The atomic parameters of the model are given as fractional");
            screen(" coordinates and no MCELL is given,  but the  CCODE  of the");
            screen(" model is incorrect, it is: " + code.str());
            screen(" Is the model from ATMOD given in the same cell as " + SYSTB.CCODE.str() + " ?");
            screen(" Answer Y/N  ( if N we will ask to supply the cell )");
            const FStr<6> answer = ask_word();
            if (answer == "Y") break;
            if (answer == "N") {
                ask_cell(p);
                model_cell_matrix(p);
                return;
            }
            question_asked_again();
        }
    }
    present_cell(p);
    if (mismatch) {
        ask_cell(p);
        model_cell_matrix(p);
        return;
    }
    screen(" The atomic parameters of the model may be");
    screen(" given in the unit cell of the present compound " + SYSTB.CCODE.str());
    for (;;) {
        const FStr<6> answer = ask_script(201.44f);
        if (answer == "H") {
            question_asked_again();
            continue;
        }
        if (answer == "N") return;  // the compound's cell, loaded above
        ask_cell(p);
        model_cell_matrix(p);
        return;
    }
}

// Steps B to E: centred, Cartesian (Angstrom), whatever the coordinates were given in.
void make_cartesian(Preparation& p) {
    if (XDATX.NAT < 2) {
        // the size test below averages over the atoms but one
        screen(" Minimum 2 atoms for a search model");
        too_few_atoms(".... Only one atom left!");
    }
    SYSTB.CHIN = p.CHIN2;
    KERINB(kNoKeywords, 1);
    const bool header_cart = SYSTB.LIT(2) == "CART" || SYSTB.LIT(3) == "CART";
    FStr<6> word3 = SYSTB.LIT(3);
    if (word3 == "CELL") word3 = "MCELL";
    const FStr<6> word2 = SYSTB.LIT(2);

    // B: centre, and the size of the centred coordinates
    shift_model(minus_centroid());
    const ConstAtomSites a(ATOMX.ATXYZ);
    float TT = 0.0f;
    for (int32_t i = 1; i <= XDATX.NAT; ++i) TT = TT + std::fabs(a.x(i)) + std::fabs(a.y(i)) + std::fabs(a.z(i));
    TT = TT / static_cast<float>(XDATX.NAT - 1);
    const bool typed = p.ICELL == kFromConsole;
    if (TT > kCartesianTest || (header_cart && !typed)) p.ICELL = -p.ICELL;

    // C: a cell on the header
    bool have_matrix = false;
    if (word3 == "MCELL") {
        const bool number_first = SYSTA.NFNUM >= 1 && SYSTA.NCOLN(1) < SYSTA.NCOLL(3);
        if (number_first) {
            if (SYSTA.NFNUM < 7 || SYSTA.NCOLN(2) < SYSTA.NCOLL(3)) {
                KERROR("Incorrect leading record of ATMOD", 237, "QMORIE");
            }
            for (int32_t i = 1; i <= 6; ++i) p.CELLM(i) = SYSTA.FNUM(i + 1);
        } else {
            if (SYSTA.NFNUM < 6) KERROR("Incorrect MCELL data on ATMOD", 237, "QMORIE");
            for (int32_t i = 1; i <= 6; ++i) p.CELLM(i) = SYSTA.FNUM(i);
            if (!plausible_cell(p.CELLM)) {
                screen(" Incorrect cell (in Angstrom/degrees !), please try again.");
                ask_cell(p);
            }
        }
        model_cell_matrix(p);
        have_matrix = true;
    }

    // D: without a cell on the header, by where the model came from
    if (!have_matrix) {
        if (p.ICELL == kFromConsole) {
            present_cell(p);
        } else if (p.ICELL == -kFromConsole) {
            for (;;) {
                // one question in two lines: a spooled line carries 72 characters
                screen(" Are the atoms of the model given as Cartesion coords (in Angstroms) ?");
                screen(" Y/N ");
                const FStr<6> answer = ask_word();
                if (answer == "Y") return;
                if (answer == "N") break;
                question_asked_again();
            }
            ask_cell(p);
            model_cell_matrix(p);
        } else if (p.ICELL < 0) {
            return;  // Cartesian already
        } else {
            fractional_without_cell(p, word2);
        }
    }

    // E: the conversion
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        const FSpan<float> X = AtomSites(ATOMX.ATXYZ).params(i).sub(1, 3);
        MAT6XV(p.XC, X, X);
    }
    if (p.existed && (p.ICELL == kFromFile || p.ICELL == -kFromFile)) {
        COPY80(atmod_unit(), "ATMOD", SYSTA.IFILE(unit::kOldAtoms), "ATOLD");
        FILCLO(atmod_unit(), Disposition::Keep);
    }
}

}  // namespace

void prepare_search_model() {
    const SearchModelServices& s = search_model_services();
    OrientationDialogState& d = orientation_dialog_state;
    Preparation p;
    int32_t KINQ = 0;
    FILTES("ATMOD", KINQ);
    p.existed = KINQ != -1;
    if (p.existed) {
        int32_t open = 0;
        FILINQ(atmod_unit(), "ATMOD", Form::Formatted, Access::Input, open);
        std::string record;
        while (Units::instance().read_record(atmod_unit(), record)) p.original.push_back(record);
        Units::instance().rewind(atmod_unit());
    }

    // An atmod without a line of text holds no model to read (the reader would stop at its
    // missing header): a new model is prepared as without the file, which is put back as it was
    // when the preparation does not end with a model.
    const bool empty = p.existed && std::all_of(p.original.begin(), p.original.end(), [](const std::string& r) {
                           return rtrim_view(r).empty();
                       });
    if (empty) screen(" File atmod is empty: it holds no model to use");
    bool model = p.existed && !empty && use_existing_file(p);
    if (!p.existed) ask_script(201.4f);
    if (!model) new_model(p);

    for (;;) {
        make_cartesian(p);

        // F: the editor, at once for a library model
        bool edit = p.ICELL == kFromLibrary || p.ICELL == -kFromLibrary;
        while (!edit) {
            screen(" Do you wish to edit the fragment ? Y/N");
            const FStr<6> answer = ask_word();
            if (answer == "N") break;
            edit = answer == "Y";
            if (!edit) question_asked_again();
        }
        if (!edit) break;
        const ModelEdit outcome = s.edit();
        if (outcome == ModelEdit::another_model) {
            library_model(p);
            continue;
        }
        if (outcome == ModelEdit::bad_model || (outcome == ModelEdit::accepted && XDATX.NAT < 2)) {
            screen(" .... no ATMOD file created ... ");
            if (outcome == ModelEdit::bad_model) KEPROZ();
            SYSTB.CHOUT = " The edited model holds one atom only";
            KERROR("Only one atom left....", 248, "QMORIE");
        }
        break;
    }

    // H: without hydrogen atoms and peaks, centred
    int32_t NATH = 0;
    int32_t NATQ = 0;
    int32_t kept = 0;
    for (int32_t i = 1; i <= XDATX.NAT; ++i) {
        if (ATOMX.IZAT(i) == kHydrogen) {
            if (ATNAMA.ATNAME(i)(1) == 'Q') {
                ++NATQ;
            } else {
                ++NATH;
            }
            continue;
        }
        ++kept;
        if (kept == i) continue;
        ATNAMA.ATNAME(kept) = ATNAMA.ATNAME(i);
        ATOMX.IZAT(kept) = ATOMX.IZAT(i);
        ATOMX.ITAT(kept) = ATOMX.ITAT(i);
        const FSpan<float> from = AtomSites(ATOMX.ATXYZ).params(i);
        const FSpan<float> to = AtomSites(ATOMX.ATXYZ).params(kept);
        for (int32_t k = 1; k <= kAtomParams; ++k) to(k) = from(k);
    }
    XDATX.NAT = kept;
    if (NATQ > 0) listing(" Nr of Q-atoms rejected:" + edit_I(NATQ, 3));
    if (NATH > 0) listing(" Nr of H atoms rejected:" + edit_I(NATH, 3));
    if (XDATX.NAT == 0) too_few_atoms(".... No atoms left!");
    if (XDATX.NAT == 1) too_few_atoms(".... Only one atom left!");
    const Vec3f XYZT = minus_centroid();
    if (std::fabs(XYZT(1)) >= kCentred || std::fabs(XYZT(2)) >= kCentred || std::fabs(XYZT(3)) >= kCentred) {
        shift_model(XYZT);
    }

    // I: the point symmetry, unless the file the model came from declared none
    p.ISM = 0;
    if (p.existed && d.ISYMX == 0) {
        listing(" Note: symmetry indicator on ATMOD file: SYMX=0 accepted");
    } else {
        s.ATSYM1(p.ISM);
        if (p.existed && p.ISM == d.ISYMX && p.ISM != 0) {
            listing(" ...not done: symmetry indicator on ATMOD file accepted !");
        }
    }
    listing(" Number of atoms:" + edit_I(XDATX.NAT, 4));

    // J: the new file, whole or not at all
    SYSTB.CHOUT = " from " + std::string(p.CHIN2.sub(7, 72));
    const int32_t unit = atmod_unit();
    begin_file_replacement(unit);
    s.ATOMWO(unit, ATOMX.ATXYZ, ATNAMA.ATNAME, XDATX.NAT, kModelNumber, p.ISM);
    commit_file_replacement(unit, "ATMOD", "QMORIE");
    FILCLO(unit, Disposition::Keep);
}

}  // namespace tormex
