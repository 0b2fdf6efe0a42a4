#include "model_editor/command_loop.hpp"

#include <memory>
#include <string>

#include "kernel/keyword_parser.hpp"
#include "kernel/shared_records.hpp"
#include "model_editor/add_command.hpp"
#include "model_editor/bond_scheme.hpp"
#include "model_editor/delete_replace.hpp"
#include "model_editor/editor_state.hpp"
#include "model_editor/fragment_screen.hpp"
#include "model_editor/geometry_report.hpp"
#include "model_editor/point_symmetry.hpp"
#include "model_editor/ring_fusion.hpp"
#include "model_editor/save_undo.hpp"
#include "model_editor/search_model_writer.hpp"
#include "model_editor/view_rotation.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

const FStr<kScreenWidth> AL15 = " Commands: Del  Repl  Save  Undo  X Y Z  Add  Fuse Geom   Exit=Quit Help";
const FStr<kScreenWidth> AL16 = " Enter first letter of one command and appropriate number of parameters";
const FStr<kScreenWidth> AL17 = std::string(13, ' ') + "Use ENTER or blank line to repaint fragment";

// Where the loop goes on after a command.
enum class Next {
    setup,   // prompt lines, bond scheme, picture, then the screen
    print,   // the screen, then the next line
    prompt,  // the two prompt lines, then the next line
    read,    // the next line
    ended,   // the edit has ended
};

constexpr const char* kPage1[] = {
    " Fragment editor commands:",
    "       Parameters between brackets () are optional",
    "       Leave out the brackets when supplying values!",
    "",
    " D At : Delete At (At = an end-of-chain atom)",
    "       Use command DEL to delete any atom (be careful!)",
    "       Note: at the end all hydrogens will be deleted !",
    " R At1 At2 (dist) : Replace At1 (atom) by At2 (new atom)",
    "       Only if At1 is an end-of-chain atom (i.e.",
    "       with one bond only) the distance to the nearest atom",
    "       will be adapted to the correct single-bond distance,",
    "       i.e. the position of At2 may be shifted.",
    "       If the user supplies a new distance (dist) as a third",
    "       parameter (e.g. double-bond distance), this distance",
    "       will be used. Otherwise the user will be warned for a",
    "       possibly inaccurate bond distance.",
    " ........ Hit any key to continue this help message......",
};
constexpr const char* kPage2[] = {
    " A At1 At2 (Hy) (dist) : Add one or more atoms to atom At1,",
    "       possibly in non-default hybridization.",
    "       AT2 : atom or element to be added (at given distant);",
    "       Hy: can be -T or -P or -L (specify literally) for",
    "           tetrahedral (sp3), planar (sp2) or linear (sp)",
    "           hybridization (when different from default).",
    "       New atoms will be numbered automatically.",
    " A At1 Gr : Add one specific group to (carbon) atom At1,",
    "       Gr : can be =O or -NO2 or -CN (specify literally);",
    " F At1 At2 n : Fuse 5- (n=5) or 6-membered aromatic ring (n=6)",
    "       to At1-At2 bond. At1 and At2 must belong to aromatic",
    "       part of molecule; new ring will be in that same plane.",
    "       Other coinciding atoms will be detected. All new atoms",
    "       will be carbon. Automatic numbering.",
    " Hit any key to continue this help message .......",
};
constexpr const char* kPage3[] = {
    "",
    " G At: Show bond distances and angles involving atom At :",
    "       bonds to atoms 1,2,3,..; angles with 12, 13,.. 23, 24,..",
    " S   : Save the current fragment temporarily",
    " U   : Undo changes since last Save instruction",
    " X d : Rotate the model d degrees around the X-axis (hor).",
    " Y d : Rotate the model d degrees around the Y-axis (vert).",
    " Z d : Rotate the model d degrees around the Z-axis (perp).",
    " E   : (Exit = quit) finished, delete all hydrogens.",
    " Q   : (exit = Quit) finished, delete all hydrogens.",
    " ----> You may reject the final result, if you wish!",
    " Note: enter blank for a repaint of the fragment !",
};

// Writes a help page and, when `wait`, reads one console line, whose content does not matter.
// False when the console input has ended.
template <std::size_t N>
bool help_page(const char* const (&page)[N], bool wait) {
    for (const char* line : page) screen(line);
    if (!wait) return true;
    WININP(SYSTB.CHIN);
    return !console_input_ended();
}

// A fragment the editor cannot hold is handed back unedited: the edit is optional, and the model
// preparation goes on with the model as it is.
EditOutcome fragment_too_big() {
    screen("");
    screen(" DOVARA [ the common fragment editor ] has been designed for");
    screen(" small fragments ( maximum:" + edit_I(kEditorAtoms, 4) + " atoms ). Yours is too big.");
    screen(" Please, use local editing facilities to modify your molecule.");
    screen(" The fragment is taken as it is, without editing.");
    screen("");
    return EditOutcome::not_edited;
}

// The commands that add atoms, while the fragment leaves room for the atoms they add.
Next addition(char command, const EditCommand& cmd, EditFragment& frag, CfcomRecord& c, EditScreen& scr) {
    if (frag.NAT > kAdditionLimit) {
        screen("Limitation of nr of atoms reached: no more additions !");
        question_asked_again();
        return Next::prompt;
    }
    if (command == 'A') {
        CFADD(cmd, frag, c, scr);
    } else {
        CFFUSE(cmd, frag, c, scr);
    }
    return Next::read;
}

// The prompt lines and the hint, the bond scheme and the picture: the screen of the start of an
// edit and of going on after the exit question.
void set_up_screen(const EditFragment& frag, CfcomRecord& c, EditScreen& t) {
    t.AL(15) = AL15;
    t.AL(16) = AL16;
    t.AL(17) = AL17;
    t.AL(18).blank();
    t.AL(19).blank();
    BSCHEM(frag, c);
    SCFRAG(frag, t);
}

// The console line just read, parsed into the session's command; false when it is blank or holds
// no word.
bool read_command(EditCommand& cmd) {
    if (SYSTB.CHIN.is_blank()) return false;
    cmd = edit_command(parse_console_line());
    return cmd.line.NLIT != 0;
}

// The screen of a repaint: the title goes at the third repaint of the edit (LEEG counts them),
// the hint after it.
void repaint_lines(EditScreen& t, int32_t& LEEG) {
    LEEG = LEEG + 1;
    if (LEEG == 3) t.AL(1).blank();
    t.AL(15) = AL15;
    t.AL(16) = AL16;
    if (LEEG <= 3) {
        t.AL(17) = AL17;
    } else {
        t.AL(17).blank();
    }
    t.AL(18).blank();
    t.AL(19).blank();
}

// The command of the session's command line, chosen by its word; where the loop goes on, and
// with Next::ended the outcome of the edit.
Next run_command(EditSession& s, EditOutcome& outcome) {
    const EditCommand& cmd = s.command;
    const ParsedRecord& line = cmd.line;
    s.display.AL(18).blank();
    s.display.AL(19).blank();
    const FStr<3>& word = cmd.EDOPT;
    if (word == "H") {
        CFHELP(cmd);
        return Next::prompt;
    }
    if (word == "DEL" || word == "D") {
        CFDELE(cmd, s.fragment, s.CFCOM, s.display);
        return Next::read;
    }
    if (word == "R") {
        CFREPL(cmd, s.fragment, s.CFCOM, s.display);
        return Next::read;
    }
    if (word == "S") {
        CFSAVE(cmd, s.fragment, s.saved);
        return Next::read;
    }
    if (word == "U") {
        CFUNDO(cmd, s.saved, s.fragment, s.CFCOM, s.display);
        return Next::print;
    }
    if (word == "Z" || word == "Y" || word == "X") {
        int32_t KEYR = 0;
        CFROTA(cmd, s.fragment, s.display, KEYR);
        return KEYR != 0 ? Next::print : Next::read;
    }
    if (word == "F" || word == "A") return addition(word(1), cmd, s.fragment, s.CFCOM, s.display);
    if (word == "G") {
        CFGEOM(cmd, s.fragment, s.CFCOM);
        return Next::read;
    }
    if (word == "Q" || word == "E") {
        int32_t KEY = 0;
        CFEXIT(cmd, s.fragment, s.display, KEY, outcome);
        if (KEY == 1) return Next::setup;
        if (KEY == 2) return Next::prompt;
        return Next::ended;
    }
    screen(" Illegal EDIT option entered: " + line.LIT(command_item::command).str());
    question_asked_again();
    return Next::prompt;
}

}  // namespace

void CFHELP(const EditCommand& cmd) {
    if (cmd.line.NLIT != 1 || cmd.line.NFNUM != 0 || !cmd.AT2.is_blank()) {
        screen(" Error? Option H does not take any parameters");
        question_asked_again();
        return;
    }
    if (!help_page(kPage1, true)) return;
    if (!help_page(kPage2, true)) return;
    help_page(kPage3, false);
}

void read_edit_fragment(EditFragment& frag) {
    frag.NAT = XDATX.NAT;
    for (int32_t I = 1; I <= kEditorAtoms; ++I) {
        frag.ATNAME(I) = ATNAMA.ATNAME(I);
        for (int32_t k = 1; k <= kAtomParams; ++k) frag.ATXYZ(k, I) = ATOMX.ATXYZ(k, I);
        frag.IZAT(I) = ATOMX.IZAT(I);
        frag.ITAT(I) = ATOMX.ITAT(I);
    }
}

void hand_over_edit_fragment(const EditFragment& frag, int32_t NAT) {
    XDATX.NAT = NAT;
    for (int32_t I = 1; I <= kEditorAtoms; ++I) {
        ATNAMA.ATNAME(I) = frag.ATNAME(I);
        for (int32_t k = 1; k <= kAtomParams; ++k) ATOMX.ATXYZ(k, I) = frag.ATXYZ(k, I);
        ATOMX.IZAT(I) = frag.IZAT(I);
        ATOMX.ITAT(I) = frag.ITAT(I);
    }
}

namespace {

// NAT as the model preparation reads the outcome of an edit: the count of an accepted fragment, 0
// for a bad model, minus the count for another model.
int32_t outcome_count(EditOutcome outcome, int32_t NAT) {
    switch (outcome) {
        case EditOutcome::bad_model:
            return 0;
        case EditOutcome::another_model:
            return -NAT;
        case EditOutcome::accepted:
        case EditOutcome::not_edited:
            return NAT;
    }
    throw InternalError("DOVARA: an edit outcome without a meaning");
}

// The edit of the session's fragment, command by command, until an exit command or the end of
// the console input ends it.
EditOutcome edit(EditSession& s) {
    int32_t LEEG = 0;
    screen(" Fragment Editor commands applied:");
    if (s.fragment.NAT <= kBestViewLimit) BESTVW(s.fragment);
    save_initial(s.fragment, s.saved);
    s.display.AL(1) = " Edit fragment";

    Next next = Next::setup;
    for (;;) {
        if (next == Next::setup) {
            set_up_screen(s.fragment, s.CFCOM, s.display);
            next = Next::print;
        }
        if (next == Next::print) XFLUSH(s.display);
        if (next == Next::prompt) {
            screen(AL15.view());
            screen(AL16.view());
        }

        // a help page may have met the end of the input already
        if (console_input_ended()) return end_edit_at_end_of_input();
        WININP(SYSTB.CHIN);
        if (console_input_ended()) return end_edit_at_end_of_input();
        if (!read_command(s.command)) {
            // a line without a command repaints the fragment and asks again
            question_asked_again();
            repaint_lines(s.display, LEEG);
            next = Next::print;
            continue;
        }
        EditOutcome outcome = EditOutcome::bad_model;
        next = run_command(s, outcome);
        if (next == Next::ended) return outcome;
    }
}

}  // namespace

bool read_console_line(ParsedRecord& line) {
    WININP(SYSTB.CHIN);
    if (console_input_ended()) return false;
    if (SYSTB.CHIN.is_blank()) {
        line = ParsedRecord{};
        return true;
    }
    line = parse_console_line();
    return true;
}

EditOutcome DOVARA() {
    if (XDATX.NAT > kEditorAtoms) return fragment_too_big();
    const auto session = std::make_unique<EditSession>();
    EditSession& s = *session;
    read_edit_fragment(s.fragment);
    EditOutcome outcome = EditOutcome::bad_model;
    try {
        outcome = edit(s);
    } catch (...) {
        // a run that ends inside the edit leaves the atom list as the edit had it
        hand_over_edit_fragment(s.fragment, s.fragment.NAT);
        throw;
    }
    hand_over_edit_fragment(s.fragment, outcome_count(outcome, s.fragment.NAT));
    return outcome;
}

void ATSYM1(int32_t& ISM) { ISM = model_symmetry(SymmetryModel{ATOMX.ATXYZ, ATOMX.IZAT, XDATX.NAT}); }

void ATOMWO(int32_t IATMOD, ConstAtomListCartesianSites ATXYZ, FSpan<const FStr<6>> ATNAME, int32_t NAT, int32_t MOD, int32_t ISM) {
    const SearchModelHeader head{SYSTB.CCODE, SYSTA.kstat(StatusWord::IRUN), MOD, ISM, SYSTB.CHOUT};
    write_search_model(IATMOD, head, ATXYZ, ATNAME, NAT);
    SYSTB.CHOUT.blank();
}

}  // namespace tormex
