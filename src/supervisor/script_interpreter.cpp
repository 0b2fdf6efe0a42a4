#include "supervisor/script_interpreter.hpp"

#include <algorithm>
#include <climits>
#include <string>

#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/farray.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/script_classifier.hpp"

namespace tormex {

namespace {

constexpr int32_t kMaxSections = 96;
constexpr int32_t kStoreLines = 296;  // at most 295 lines of a range and one blank line after them
constexpr int32_t kMaxLevels = 20;

// What follows a section (NB), besides a label.
constexpr int32_t kFollowsNothing = 0;
constexpr int32_t kFollowsAnswer = -4;
constexpr int32_t kFollowsEnd = -5;
constexpr int32_t kFollowsData = -6;
constexpr int32_t kFollowsQuit = -7;

}  // namespace

// The loaded range and the dialog state. They live for the whole process, across re-entries of
// the dispatcher; the lines are kept here, apart from any buffer that main programs write.
struct QmhelpState {
    int32_t MINA = INT32_MIN;  // range now loaded, in thousandths; no call matches the start values
    int32_t MAXA = INT32_MIN;
    int32_t NSEC = 0;  // sections loaded
    FArray<int32_t, kMaxSections> NN;  // label
    FArray<int32_t, kMaxSections> NL;  // first shown line in CH
    FArray<int32_t, kMaxSections> NC;  // count of shown lines
    FArray<int32_t, kMaxSections> NB;  // what follows: a label, or one of the kFollows values
    FArray<FStr<72>, kStoreLines> CH;  // shown lines, answer-table and data-request lines

    int32_t KEYOLD = 0;  // start label of the current dialog
    int32_t LEVEL = 0;
    FArray<int32_t, kMaxLevels> LLAB;  // label shown again when the dialog returns to a level
    int32_t LASTLA = 0;  // line of the answer table asked last
    int32_t LEVH = 0;    // level at which the answer H led to a help section
    bool QUIT = false;   // a quit happened: the next answer table adds no level
    int32_t I = 1;       // current section
    int32_t LASTI = 0;   // section shown last
    int32_t answered_table = 0;  // the answer table of the last answer, and that answer
    FStr<6> answered_word;
};
TORMEX_SAVED_LOCAL(QmhelpState, qmhelp_state);

namespace {

QmhelpState& S = qmhelp_state;

// A label as whole thousandths, halves away from zero.
int32_t thousandths(double label) { return NINT(label * 1000.0); }

[[noreturn]] void fail(std::string_view message, int32_t key) { KERROR(message, key, "QMHELP"); }

[[noreturn]] void interpretation_error() {
    screen(" Error found in interpretation of HELP record:");
    screen(" ");
    screen(SYSTB.CHIN.sub(1, 72));
    screen(" ");
    screen(" Could be an incorrect modification of the HELP file?");
    screen(" ");
    KERNER(999, "QMHELP");
}

// Reads the next record of the script file into columns 1..72 of CHIN.
void read_script_record() {
    std::string record;
    if (!Units::instance().read_record(unit::kHelpScript, record)) {
        screen(" Fatal error occurred in the reading qmhelp file ");
        KERNER(999, "QMHELP");
    }
    SYSTB.CHIN.blank();
    SYSTB.CHIN.set_sub(1, 72, record);
}

// Stores the shown text of a label or text line and takes its end token.
void take_text(int32_t& L, int32_t i, int32_t L3, int32_t L4, int32_t LEND, int32_t KEYB, int32_t KEYM) {
    if (L3 > 0) {
        if (++L >= kStoreLines) fail("Too many lines: AKEY - AKEYM spans > 296", 350);
        S.CH(L) = SYSTB.CHIN.sub(L3, L4);
        S.NC(i) += 1;
    }
    if (LEND == kTokenLabel) {
        S.NB(i) = thousandths(SYSTA.FNUM(SYSTA.NFNUM));
        if (S.NB(i) > KEYM || S.NB(i) < KEYB) fail("Branch outside stored range: KEYB .. KEYM", 430);
    } else if (LEND >= kTokenA && LEND <= kTokenQ) {
        S.NB(i) = -LEND;
    }
}

void load_range(int32_t KEYB, int32_t KEYM) {
    int32_t L = 0;
    int32_t i = 0;
    // A table or data line is looked for over the whole store, so no line of an earlier range
    // may stay behind the new one.
    S.CH.fill(FStr<72>());
    FILCLO(unit::kHelpScript, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(unit::kHelpScript, "QMHELP", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) fail("File tormex.qmhelp not found", 200);

    // Up to the first label line of the range, which must be its first label.
    for (;;) {
        read_script_record();
        const FStr<80>& CHIN = SYSTB.CHIN;
        if (CHIN(1) != '+' || CHIN.sub(1, 2) == "+A" || CHIN.sub(1, 2) == "+D" || CHIN.sub(1, 2) == "++") {
            continue;
        }
        KERINB(kNoKeywords, 1);
        if (SYSTA.NFDOL(1) <= 0 || SYSTA.NCOLN(1) != 1) continue;
        const int32_t N = thousandths(SYSTA.FNUM(1));
        if (N < KEYB) continue;
        if (N != KEYB) {
            screen(" REQUESTED LABEL:" + edit_F(SYSTA.FNUM(1), 8, 3));
            fail("Requested label not found", 210);
        }
        break;
    }
    S.MINA = KEYB;
    S.MAXA = KEYM;
    S.KEYOLD = 0;

    for (;;) {
        int32_t kind = 0;
        int32_t L3 = 0;
        int32_t L4 = 0;
        int32_t LEND = 0;
        CHINLI(kind, L3, L4, LEND);
        if (kind == kLineLabel) {
            const int32_t N = thousandths(SYSTA.FNUM(1));
            if (N >= S.MAXA) break;
            if (i > 0 && S.NB(i) == kFollowsNothing) S.NB(i) = N;  // falls through to this one
            if (++i > kMaxSections) fail("Too many labels: AKEY - AKEYM spans > 96", 340);
            S.NN(i) = N;
            S.NC(i) = 0;
            S.NB(i) = kFollowsNothing;
            S.NL(i) = L + 1;
            take_text(L, i, L3, L4, LEND, KEYB, KEYM);
        } else if (kind == kLineText) {
            if (S.NB(i) != kFollowsNothing) fail("Help file error", 320);
            take_text(L, i, L3, L4, LEND, KEYB, KEYM);
        } else if (kind == kLineAnswerTable || kind == kLineDataRequest) {
            if (++L >= kStoreLines) fail("Too many lines: AKEY - AKEYM spans > 296", 360);
            S.CH(L) = SYSTB.CHIN.sub(1, 72);
            if (S.NB(i) == kFollowsNothing) S.NB(i) = kind == kLineAnswerTable ? kFollowsAnswer : kFollowsData;
        }
        read_script_record();
    }

    Units::instance().rewind(unit::kHelpScript);
    S.CH(L + 1).blank();
    S.NSEC = i;
    S.I = 1;
}

// Makes the section of KEY the current one, stepping from the current section.
void find_section(int32_t KEY) {
    if (S.NSEC == 0) fail("Index (to find label address for printing) exceeds maximum", 508);
    int32_t i = S.I;
    while (S.NN(i) != KEY) {
        if (KEY < S.NN(i)) {
            if (--i < 1) fail("Negative index (to find label address for printing)", 504);
            if (S.NN(i) < KEY) interpretation_error();
        } else {
            if (++i > S.NSEC) fail("Index (to find label address for printing) exceeds maximum", 508);
            if (S.NN(i) > KEY) interpretation_error();
        }
    }
    S.I = i;
}

void show_section() {
    const int32_t i = S.I;
    S.LASTI = i;
    if (S.NC(i) < 1) return;
    screen(" ");
    for (int32_t k = S.NL(i); k < S.NL(i) + S.NC(i); ++k) screen(" " + S.CH(k).str());
    screen(" ");
}

bool starts_with(const FStr<72>& line, std::string_view mark) { return line.sub(1, 3) == mark; }

// Puts columns 3..72 of a stored line into CHIN as a record of its own and parses it.
void parse_stored_line(int32_t k, FSpan<const FStr<6>> LITA, int32_t LITAM) {
    SYSTB.CHIN.blank();
    SYSTB.CHIN.set_sub(1, 70, S.CH(k).sub(3, 72));
    KERINB(LITA, LITAM);
}

// What the dialog does after an answer.
enum class Next {
    Return,        // the call ends
    ShowKey,       // show the section of KEY (and find it first)
    ShowSection,   // show the current section again
};

// Goes back one level: to the level at which H was given, or the one before. The call ends when
// that passes the first level.
Next quit(int32_t& KEY) {
    S.QUIT = true;
    if (S.LEVH > 0) {
        S.LEVEL = S.LEVH;
        S.LEVH = 0;
    } else {
        S.LEVEL -= 1;
        if (S.LEVEL <= 0) {
            S.LEVEL = 0;
            return Next::Return;
        }
    }
    KEY = S.LLAB(S.LEVEL);
    return Next::ShowKey;
}

Next show_level(int32_t& KEY) {
    KEY = S.LLAB(S.LEVEL);
    return Next::ShowKey;
}

// Reads a one-word answer. At the end of the console input the answer is Q; false (with the
// kernel's message written) when the answer was empty or had the wrong counts.
bool read_word(FStr<6>& word) {
    int32_t kend = 0;
    KETERM(0, 1, kend);
    if (kend >= 0) {
        word = SYSTB.LIT(1);
        return true;
    }
    if (console_input_ended()) {
        screen(" End of console input: answer Q assumed");
        word = "Q";
        SYSTB.LIT(1) = word;
        return true;
    }
    return false;
}

// The confirmation of a word whose table value is -1: only the answer Y accepts it.
bool confirmed(const FStr<6>& ALIT) {
    const std::string question = " You supplied " + ALIT.str() + ", OK? (Y/N)";
    FStr<6> answer;
    do {
        screen(question);
    } while (!read_word(answer));
    return answer == "Y";
}

// The first answer-table line stored behind line LM.
int32_t answer_table_after(int32_t LM) {
    for (int32_t k = LM + 1; k <= kStoreLines; ++k) {
        if (starts_with(S.CH(k), "+A ")) return k;
    }
    fail("Help error: +A line not found", 530);
}

// The value of the answer word in the answer table that starts at line `table` (its "+A" lines
// one after the other, each of word and value pairs); false when the word is not in it.
bool table_value(int32_t table, const FStr<6>& ALIT, float& value) {
    for (int32_t k = table; k <= kStoreLines && starts_with(S.CH(k), "+A "); ++k) {
        parse_stored_line(k, kNoKeywords, 1);
        const int32_t pairs = std::min(SYSTA.NLIT, SYSTA.NFNUM);
        for (int32_t m = 1; m <= pairs; ++m) {
            if (SYSTB.LIT(m) == ALIT) {
                value = SYSTA.FNUM(m);
                return true;
            }
        }
    }
    return false;
}

Next answer_request(int32_t& KEY, FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KEND) {
    const int32_t i = S.I;
    const int32_t LM = S.NL(i) + S.NC(i) - 1;
    FStr<6> ALIT;
    if (!read_word(ALIT)) {
        screen(" Please, supply one item!");
        screen(" Question will be repeated:");
        return show_level(KEY);
    }

    const int32_t table = answer_table_after(LM);

    if (S.QUIT) {
        S.QUIT = false;
    } else if (table != S.LASTLA) {
        // The history keeps 20 levels; deeper dialogs reuse the last one, so the current
        // question is still the one asked again.
        if (S.LEVEL < kMaxLevels) S.LEVEL += 1;
        S.LLAB(S.LEVEL) = S.NN(i);
        S.LASTLA = table;
    }
    if (S.NN(i) > S.LLAB(S.LEVEL)) S.LLAB(S.LEVEL) = S.NN(i);

    float value = 0.0f;
    const bool found = table_value(table, ALIT, value);
    SYSTB.LIT(1) = ALIT;

    if (!found) {
        if (ALIT == "Q") return quit(KEY);
        if (ALIT == "R") {
            screen(" Question will be repeated:");
        } else if (ALIT == "H") {
            screen(" Sorry, help not available. Please try again.");
        } else {
            screen(" Answer not understood; please try again (Q for quit).");
        }
        question_asked_again();
        return show_level(KEY);
    }

    KEY = value > 0.0f ? thousandths(value) : NINT(value);
    // An answer that shows a page leaves the question to be asked again after it: the same
    // answer to the same question again shows nothing new (a help topic read twice in a row).
    const bool same_again = table == S.answered_table && ALIT == S.answered_word;
    S.answered_table = table;
    S.answered_word = ALIT;
    if (KEY > 0) {
        if (ALIT == "H") S.LEVH = S.LEVEL;
        if (same_again) question_asked_again();
        return Next::ShowKey;
    }
    int32_t KER6 = -1;
    KEREQ6(ALIT, LITA, LITAM, KER6);
    if (KEY < -1) fail("Error in qmhelp file", 620);
    if (KEY == -1 && (KER6 < 0 || !confirmed(ALIT))) {
        screen(" " + ALIT.str() + " .... answer discarded ");
        question_asked_again();
        return show_level(KEY);
    }
    SYSTB.LIT(1) = ALIT;
    if (KER6 > 0) KEND = KER6;
    return Next::Return;
}

Next data_request(int32_t& KEY, FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KEND) {
    const int32_t i = S.I;
    const int32_t line = S.NL(i) + S.NC(i);
    if (line > kStoreLines || !starts_with(S.CH(line), "+D ")) fail("Help error: +D line not found", 800);
    parse_stored_line(line, LITA, LITAM);
    if (SYSTA.NFNUM != 2 || SYSTA.NLIT < 1 || SYSTA.NLUSER(1) <= 0) interpretation_error();
    const int32_t NLUSE = SYSTA.NLUSER(1);
    const int32_t INUM = NINT(SYSTA.FNUM(1));
    const int32_t ILIT = NINT(SYSTA.FNUM(2));
    if (INUM == 0 && ILIT == 0) fail("Error in qmhelp file file", 802);

    int32_t LEND = 0;
    KERINA(unit::kConsoleIn, LITA, LITAM, LEND);
    if (LEND == -1) {
        if (console_input_ended()) {
            screen(" End of console input: answer Q assumed");
            screen(" data request rejected. Repeat?");
            return show_level(KEY);
        }
        screen(" Your input line is empty; again:");
        question_asked_again();
        return Next::ShowSection;
    }
    const SystaRecord& A = SYSTA;
    if (A.NLIT + A.NFNUM == 0) {
        screen(" Blank line; please, try again:");
        question_asked_again();
        return Next::ShowSection;
    }
    const FStr<6>& first = SYSTB.LIT(1);
    if (first == "Q") {
        screen(" data request rejected. Repeat?");
        return show_level(KEY);
    }
    if (first == "H" || first == "R") {
        if (first == "H") screen(" HELP not available at this level, use Q to escape");
        question_asked_again();
        return first == "H" ? Next::ShowSection : show_level(KEY);
    }

    if ((A.NLIT == ILIT || ILIT < 0) && (A.NFNUM == INUM || INUM < 0)) {
        KEND = NLUSE;
        return Next::Return;
    }
    screen(" Program requested" + edit_I(ILIT, 3) + " literal(s) and" + edit_I(INUM, 3) +
           " number(s)");
    screen(" but you supplied:" + edit_I(A.NLIT, 3) + " literal(s) and" + edit_I(A.NFNUM, 3) +
           " number(s). Please, try again");
    if (ILIT < 0 || INUM < 0) {
        screen(" (Negative : number not fixed)");
        screen(" ");
    }
    question_asked_again();
    return Next::ShowSection;
}

}  // namespace

void QMHELP(float AKEY, float AKEYB, float AKEYM, FSpan<const FStr<6>> LITA, int32_t LITAM, int32_t& KEND) {
    int32_t KEY = thousandths(AKEY);
    const int32_t KEYB = thousandths(AKEYB);
    const int32_t KEYM = thousandths(AKEYM);
    if (KEY > KEYM || KEY < KEYB) fail("Help call range error", 1);
    if (KEYM != S.MAXA || KEYB != S.MINA) load_range(KEYB, KEYM);

    S.LEVH = 0;
    KEND = 0;
    SYSTB.LIT(1).blank();
    S.QUIT = false;
    if (KEY == S.KEYOLD && S.LEVEL >= 1) {
        KEY = S.LLAB(S.LEVEL);
    } else {
        S.KEYOLD = KEY;
        S.LEVEL = 1;
        S.LLAB(1) = KEY;
        S.LASTLA = 0;
    }

    Next next = Next::ShowKey;
    for (;;) {
        if (next == Next::ShowKey) find_section(KEY);
        show_section();
        const int32_t follows = S.NB(S.I);
        if (follows > 0) {
            KEY = follows;
            next = Next::ShowKey;
            continue;
        }
        switch (follows) {
            case kFollowsNothing:
                interpretation_error();
            case kFollowsEnd:
                return;
            case kFollowsAnswer:
                next = answer_request(KEY, LITA, LITAM, KEND);
                break;
            case kFollowsData:
                next = data_request(KEY, LITA, LITAM, KEND);
                break;
            case kFollowsQuit:
                next = quit(KEY);
                break;
            default:
                fail("Error in qmhelp file", 700);
        }
        if (next == Next::Return) return;
    }
}

}  // namespace tormex
