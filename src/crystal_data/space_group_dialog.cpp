#include "crystal_data/space_group_dialog.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "crystal_data/cell_constraints.hpp"
#include "crystal_data/space_group_file_check.hpp"
#include "crystal_data/space_group_notation.hpp"
#include "crystal_data/space_group_record.hpp"
#include "crystal_data/space_group_symbol.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

constexpr int32_t kAnswerH = 18;     // class of a one-letter answer H
constexpr int32_t kAnswerQ = 27;     // and of Q

// The lattice letters.
constexpr FArray<FStr<6>, 7> LATTI = {"P", "A", "B", "C", "I", "F", "R"};

// The characters a symbol may hold; a lower-case letter (positions 20..29) stands for its
// capital ten positions before it.
constexpr FStr<29> CH = " 123456-/PABCIFRMNDpabcifrmnd";

// The numbers a symbol may hold.
constexpr FArray<int32_t, 21> NSYMEL = {1, 2, 3, 4, 6, -1, -2, -3, -4, -6, 21, 31, 32, 41, 42, 43, 61, 62, 63, 64, 65};

// The word items a symbol may hold: the six plane letters, then each rotation part with a slash
// and each of the six letters.
constexpr FArray<char, 6> kPlaneLetters = {'M', 'A', 'B', 'C', 'N', 'D'};
constexpr FArray<FStr<2>, 20> kRotationParts = {"2",  "3",  "4",  "6",  "-1", "-2", "-3", "-4", "-6", "21",
                                                "31", "32", "41", "42", "43", "61", "62", "63", "64", "65"};
constexpr FArray<FStr<4>, 126> SYMEL = [] {
    FArray<FStr<4>, 126> t;
    int32_t n = 0;
    for (int32_t l = 1; l <= 6; ++l) t(++n)(1) = kPlaneLetters(l);
    for (int32_t r = 1; r <= 20; ++r) {
        const std::string_view rotation = rtrim_view(kRotationParts(r).view());
        const int32_t width = static_cast<int32_t>(rotation.size());
        for (int32_t l = 1; l <= 6; ++l) {
            FStr<4>& item = t(++n);
            item.set_sub(1, width, rotation);
            item(width + 1) = '/';
            item(width + 2) = kPlaneLetters(l);
        }
    }
    return t;
}();

// The rhombohedral symbols; entries 2, 4, 9 and 11 are non-standard forms of 1, 3, 8 and 10.
constexpr FArray<FStr<8>, 11> RSG = {"R 3",   "R 3 1",  "R -3",     "R -3 1", "R 3 2",   "R 3 M",
                                     "R 3 C", "R -3 M", "R -3 2/M", "R -3 C", "R -3 2/C"};

// Operators on rhombohedral axes, NRT(i, j, n) as JRT(i, j, n): j = 1..3 the rotation columns and
// 4 the translation in twelfths.
constexpr FArray<int32_t, 3, 4, 12> NRT = {
    1, 0, 0,   0, 1, 0,   0, 0, 1,   0, 0, 0,   // x, y, z
    0, 1, 0,   0, 0, 1,   1, 0, 0,   0, 0, 0,   // z, x, y
    0, 0, 1,   1, 0, 0,   0, 1, 0,   0, 0, 0,   // y, z, x
    0, -1, 0,  -1, 0, 0,  0, 0, -1,  0, 0, 0,   // -y, -x, -z
    -1, 0, 0,  0, 0, -1,  0, -1, 0,  0, 0, 0,   // -x, -z, -y
    0, 0, -1,  0, -1, 0,  -1, 0, 0,  0, 0, 0,   // -z, -y, -x
    0, 1, 0,   1, 0, 0,   0, 0, 1,   0, 0, 0,   // y, x, z
    1, 0, 0,   0, 0, 1,   0, 1, 0,   0, 0, 0,   // x, z, y
    0, 0, 1,   0, 1, 0,   1, 0, 0,   0, 0, 0,   // z, y, x
    0, 1, 0,   1, 0, 0,   0, 0, 1,   6, 6, 6,   // y+1/2, x+1/2, z+1/2
    1, 0, 0,   0, 0, 1,   0, 1, 0,   6, 6, 6,   // x+1/2, z+1/2, y+1/2
    0, 0, 1,   0, 1, 0,   1, 0, 0,   6, 6, 6,   // z+1/2, y+1/2, x+1/2
};

// Tolerance of the rhombohedral cell check, Angstrom for lengths and degrees for angles alike.
constexpr float kRhombohedralTolerance = 1.0f;

constexpr FArray<std::string_view, 7> kHelp = {
    " As in Intl. Tables. Separate directions by blanks.",
    " Examples: P-1 , P2 , P 2 ,  P21/n , P21 21 21 , Fd d d , R-3",
    " Monoclinic: b axis unique, unless given as e.g.: P1 2 1)",
    " Tetragonal, Trigon.(P or R cell), Hexagonal: c axis unique",
    " Rhombohedral: hexagonal or rhombohedral cell ",
    "     ---- however: KIMBRA rhombohedral cell not yet OK ",
    " Please, try: ",
};

// The position of c in CH, 0 when it is none of its characters.
int32_t position_in_CH(char c) {
    for (int32_t p = 1; p <= CH.length; ++p)
        if (CH(p) == c) return p;
    return 0;
}

void help() {
    for (std::string_view line : kHelp) screen(line);
}

// Shifts columns from..last of CHIN one place to the left; column last becomes blank.
void shift_left(FStr<80>& chin, int from, int last) {
    for (int j = from; j <= last; ++j) chin(j - 1) = chin(j);
    chin(last) = ' ';
}

// Copies operators first..first+count-1 of NRT into JRT(to..).
void copy_operators(int first, int to, int count) {
    KERNAI(NRT.from(1, 1, first), SPACE.JRT.from(1, 1, to), 12 * count);
}

// Asks whether the symbol found in a file is kept; true for Y.
bool symbol_retained() {
    for (;;) {
        screen(" Space-group symbol was found to be " + edit_A(CRYSB.SPGR.view(), 30));
        screen(" Shall I retain this information? Y or N");
        int32_t KEND = 0;
        KETERM(0, 1, KEND);
        if (KEND < 0) continue;
        if (SYSTB.LIT(1) == "Y") {
            screen(" Space-group symbol retained: " + CRYSB.SPGR.str());
            return true;
        }
        if (SYSTB.LIT(1) == "N") {
            screen(" Previous space-group symbol rejected: " + CRYSB.SPGR.str());
            return false;
        }
        question_asked_again();
    }
}

// The symbol prompt: returns with the typed symbol in CHIN. An `offered` symbol (the one that gives
// the operators of the SHELX file, after a typed one that did not) is the answer of an empty line,
// so that a user who trusts the file presses Enter; the end of the console input is no answer.
void ask_symbol(const std::string& offered) {
    for (;;) {
        if (!offered.empty()) screen(" An empty line takes " + offered);
        screen(" Give the space group symbol (30 characters max.) or H (help) or Q ");
        int32_t KEND = 0;
        KETERM(-1, -1, KEND);
        // Q, and the end of the console input that stands for it, quit as in the other dialogs
        if (KEND == kAnswerQ || console_input_ended()) KEPROZ();
        if (KEND == -1 && !offered.empty() && SYSTB.CHIN.is_blank()) {
            SYSTB.CHIN = offered;
            screen(" Space group taken: " + offered);
            listing(" Space group taken from the SHELX file's operators: " + offered);
            return;
        }
        if (KEND < 0) continue;
        if (KEND == kAnswerH) {
            help();
            question_asked_again();
            continue;
        }
        listing(" Space group entered from terminal: " + std::string(SYSTB.CHIN.sub(1, 30)));
        return;
    }
}

// The question after a refused cell; returns for Y, ends the run for N or Q.
void offer_another_group() {
    for (;;) {
        screen(" Cell or space group incorrect ...: ");
        screen(" Do you wish to supply another space group? (Y, N, H, Q)");
        int32_t KEND = 0;
        KETERM(0, 1, KEND);
        const FStr<6>& word = SYSTB.LIT(1);
        if (console_input_ended() || (KEND >= 0 && (word == "N" || word == "Q"))) {
            KERROR("CELL and SPGR incompatible", 0, "SPGRIN");
        }
        if (KEND < 0) continue;
        if (word == "Y") return;
        if (word == "H") help();
        question_asked_again();
    }
}

// Without a symbol in the crystal input files, the group their operators give (the CIF's
// space-group items, else the SHELX file's LATT and SYMM records) is taken in the setting they
// give, with a line that names it and where it comes from. Where they settle none, the question
// follows, after lines that say why: a symbol that gives the operators with another origin is
// the answer of an empty line (`offered`).
void take_group_of_the_files(const FileGroup& cif_group, const FileGroup& file_group, std::string& offered) {
    for (const FileGroup* g : {&cif_group, &file_group}) {
        if (!g->usable) continue;
        const std::string symbol = symbol_in_setting(*g);
        const std::string source =
            g->described.empty() ? "the LATT and SYMM records of " + g->file : g->file + ", " + g->described;
        if (!symbol.empty()) {
            CRYSB.SPGR = symbol;
            const std::string line = " Space group from " + source + ": " + symbol;
            if (line.size() <= 72) {
                screen(line);
            } else {
                screen(" Space group from " + g->file + ": " + symbol);
            }
            listing(" Space-group symbol from the operators of " + g->file + ": " + symbol);
            return;
        }
    }
    // said before the question, so that a run without a console shows what was missing
    screen(" No space-group symbol in the crystal input files");
    for (const FileGroup* g : {&cif_group, &file_group}) {
        if (!g->usable) continue;
        if (lattice_only(*g)) {
            screen(" " + g->file + " gives the lattice (LATT " + std::to_string(g->LATT) + ") but no SYMM record");
        } else if (offered = symbol_of_group(*g); !offered.empty()) {
            screen(" " + offered + " gives the operators of " + g->file + " with another origin");
        } else {
            screen(" No symbol gives the operators of " + g->file + " in their setting");
        }
        return;
    }
}

}  // namespace

void SETRSG(int32_t NRSG) {
    copy_operators(1, 1, 6);
    KERNZA(0.0f, SPACE.CEN, 12);
    SPACE.NAXIS = 0;
    SPACE.LATCEN() = 1;
    SPACE.NCV = 1;
    SPACE.NSYS = 5;
    SPACE.LAUE() = 6;
    SPACE.ICEN() = 0;
    SPACE.NEQV() = 3;
    SPACE.NPOL = 8;
    SPACE.MULTIP = 3;
    switch (NRSG) {
        case 3:
        case 4:  // R -3
            SPACE.ICEN() = 1;
            SPACE.NPOL = 0;
            SPACE.MULTIP = 6;
            break;
        case 5:  // R 3 2: the twofold axes are operators 4 to 6 already copied
            SPACE.LAUE() = 7;
            SPACE.NEQV() = 6;
            SPACE.NPOL = 0;
            SPACE.MULTIP = 6;
            break;
        case 6:  // R 3 M
            SPACE.LAUE() = 7;
            SPACE.NEQV() = 6;
            SPACE.MULTIP = 6;
            copy_operators(7, 4, 3);
            break;
        case 7:  // R 3 C
            SPACE.LAUE() = 7;
            SPACE.NEQV() = 6;
            SPACE.MULTIP = 6;
            copy_operators(10, 4, 3);
            break;
        case 8:
        case 9:  // R -3 M
            SPACE.LAUE() = 7;
            SPACE.ICEN() = 1;
            SPACE.NEQV() = 6;
            SPACE.NPOL = 0;
            SPACE.MULTIP = 12;
            copy_operators(7, 4, 3);
            break;
        case 10:
        case 11:  // R -3 C
            SPACE.LAUE() = 7;
            SPACE.ICEN() = 1;
            SPACE.NEQV() = 6;
            SPACE.NPOL = 0;
            SPACE.MULTIP = 12;
            copy_operators(10, 4, 3);
            break;
        default:  // R 3
            break;
    }
    SPACE.NPOL = SPACE.NPOL * 10000 + SPACE.NSYS * 1000 + SPACE.MULTIP;
}

void SGTEST(int32_t IPRX, int32_t& KEND) {
    KEND = 0;
    FStr<80>& chin = SYSTB.CHIN;
    const auto reject = [&](const std::string& message) {
        put_line(IPRX, message);
        KEND = 1;
    };

    for (int i = 70; i >= 1; --i)
        if (chin(i) == ' ' && chin(i + 1) == ' ') shift_left(chin, i + 2, 72);
    if (chin(1) == ' ') shift_left(chin, 2, 72);

    if (chin(17) != ' ' || chin(18) != ' ') return reject(" Error detected, too many characters given");
    if (chin(2) != ' ') {
        if (chin(16) != ' ') return reject(" Error detected, too many characters given");
        for (int j = 16; j >= 3; --j) chin(j) = chin(j - 1);
        chin(2) = ' ';
    }
    for (int i = 1; i <= 16; ++i) {
        const int32_t pos = position_in_CH(chin(i));
        if (pos == 0) return reject(" Error detected, illegal character: " + std::string(1, chin(i)));
        if (pos >= 20) chin(i) = CH(pos - 10);
    }
    CRYSB.SPGR = chin.sub(1, 16);

    KERINB(LATTI, 7);
    const int32_t NTOT = SYSTA.NLIT + SYSTA.NFNUM;
    if (NTOT > 4) return reject(" Error detected, more than four items entered");
    if (SYSTA.NLUSER(1) < 1) {
        return reject(" Error detected, incorrect lattice symbol given: " + SYSTB.LIT(1).str());
    }
    if (NTOT <= 1) return reject(" Error detected, only lattice given");
    for (int i = 1; i <= SYSTA.NFNUM; ++i) {
        FArray<int32_t, 1> nearest;
        KERF2I(SYSTA.FNUM.from(i), nearest, 1);
        const int32_t n = nearest(1);
        if (std::find(NSYMEL.begin(), NSYMEL.end(), n) == NSYMEL.end()) {
            return reject(" Error detected, inpossible number: " + edit_I(n, 10));
        }
    }
    for (int i = 2; i <= SYSTA.NLIT; ++i) {
        const FStr<6>& word = SYSTB.LIT(i);
        if (word(5) != ' ') return reject(" Error detected, literal item too long: " + word.str());
        const FStr<4> item = word.sub(1, 4);
        if (std::find(SYMEL.begin(), SYMEL.end(), item) == SYMEL.end()) {
            return reject(" Error detected, illegal symmetry item: " + item.str());
        }
    }
    if (SYSTB.LIT(1)(1) != 'R') return;

    int32_t NRSG = 0;
    if (NTOT <= 3) {
        for (int i = 1; i <= 11 && NRSG == 0; ++i)
            if (RSG(i) == chin.sub(1, 8)) NRSG = i;
    }
    if (NRSG == 0) {
        put_line(IPRX, " Illegal rhombohedral space-group symbol detected: " + CRYSB.SPGR.str());
        put_line(IPRX, " Standard rhombohedral space-group symbols are:");
        return reject(" R 3    R -3     R 3 2    R 3 m    R 3 c     R -3 m    R -3 c");
    }
    if (NRSG == 2 || NRSG == 4 || NRSG == 9 || NRSG == 11) {
        --NRSG;
        CRYSB.SPGR = RSG(NRSG);
        put_line(IPRX, " Non-standard space group-symbol changed into " + CRYSB.SPGR.str());
    }

    const FArray<float, 6>& cell = CRYSA.CELL;
    const float tol = kRhombohedralTolerance;
    if (std::fabs(cell(5) - cell(4)) > tol || std::fabs(cell(2) - cell(1)) > tol) {
        return reject(" Error: cell and R-sp.group incompatible");
    }
    // hexagonal axes: the interpreter builds the R-centred group
    if (std::fabs(cell(6) - 120.0f) < tol || std::fabs(cell(4) - 90.0f) < tol) return;
    if (std::fabs(cell(6) - cell(4)) > tol || std::fabs(cell(3) - cell(1)) > tol) {
        return reject(" Error: cell and R-sp.group incompatible");
    }
    KEND = -1;
    SETRSG(NRSG);
}

void SPGRIN(const CifBlockRead& cif) {
    const bool confirm = !SYSTC.on(RunSwitch::FULAUT) && SYSTA.key(KeyWord::KICRIN) != 0;
    // the operators of the SHELX file and of the CIF, against which every symbol is checked
    const FileGroup file_group = shelx_file_group();
    const FileGroup cif_group = cif_file_group(cif);
    std::string offered;  // the symbol that gives the file's operators, once one was refused
    if (CRYSB.SPGR.is_blank()) take_group_of_the_files(cif_group, file_group, offered);
    bool have_symbol = !CRYSB.SPGR.is_blank() && (!confirm || symbol_retained());
    for (;;) {
        // the crystal input's own symbol prevails over a SHELX file's operators: a mismatch is
        // only reported (the file may be the result file of an earlier trial in another group)
        const bool from_crystal_input = have_symbol && SYSTA.key(KeyWord::KICRIN) == 0;
        if (have_symbol) {
            SYSTB.CHIN = CRYSB.SPGR.view();
        } else {
            ask_symbol(offered);
            // written as files and other programs write it (Pna21, P21/c, R-3c): the directions
            // split as a Hermann-Mauguin symbol splits them; what is no symbol stays as typed, for
            // the check to name what it refuses
            if (const std::string read = symbol_directions(SYSTB.CHIN.view()); !read.empty()) SYSTB.CHIN = read;
        }
        // a typed symbol that is refused is an answer that missed its question
        const bool typed = !have_symbol;
        const auto refused = [typed] {
            if (typed) question_asked_again();
        };
        have_symbol = false;

        int32_t KEND = 0;
        SGTEST(unit::kScreenSpool, KEND);
        if (KEND == 1) {
            refused();
            continue;
        }
        if (KEND == 0) CRSPGR(CRYSB.SPGR);
        // the interpreter has reported its own numbered error
        if (SPACE.NAXIS >= 4) {
            refused();
            continue;
        }
        std::string right_symbol;
        if (!symbol_gives_file_group(file_group, !from_crystal_input, right_symbol) ||
            !symbol_gives_file_group(cif_group, !from_crystal_input, right_symbol)) {
            if (!right_symbol.empty()) offered = right_symbol;
            refused();
            continue;
        }

        int32_t M = SPACE.NPOL;
        SPACE.NPOL = M / 10000;
        M -= 10000 * SPACE.NPOL;
        SPACE.NSYS = M / 1000;
        SPACE.MULTIP = M - 1000 * SPACE.NSYS;
        CRYSA.ISYST = SPACE.NSYS;
        CRYSA.IUNIQ = SPACE.NAXIS;
        CRYSA.IMULT = SPACE.MULTIP;

        SGCELL(KEND);
        if (KEND >= 0) return;
        offer_another_group();
    }
}

}  // namespace tormex
