#include "supervisor/script_classifier.hpp"

#include <cstdlib>
#include <string>

#include "kernel/keyword_parser.hpp"
#include "runtime/conversions.hpp"
#include "runtime/farray.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kLastColumn = 72;  // columns of a script line that count

// The classifier's word list: line marks first, then the end-token words.
constexpr FArray<FStr<6>, 7> kMarks = {"++", "+A", "+D", "A", "C", "D", "Q"};

// Where the parts of a script line stand.
struct LineShape {
    int32_t L6 = 0;     // last non-blank column; on a line with an end token, the token's last column
    int32_t L1 = 1;     // column from which the shown text is looked for
    bool PLUS = false;  // the line begins with "+": a label, "+A" or "+D" line
    bool DOL = false;   // the line ends with an end token and its "$"
};

[[noreturn]] void syntax_error() {
    screen(" Syntax error in the help file. Last input line was:");
    screen(" " + std::string(SYSTB.CHIN.sub(1, kLastColumn)));
    KERNER(-4, "CHINLI");
}

void require(bool condition) {
    if (!condition) syntax_error();
}

// Whether the last item of the parsed line is a number. With more items than the parser keeps,
// the item that starts last decides.
bool last_item_is_number(int32_t M) {
    const SystaRecord& A = SYSTA;
    if (M <= 32) return A.NFDOL(M) > 0;
    if (A.NFNUM == 0) return false;
    if (A.NLIT == 0) return true;
    return std::abs(A.NCOLN(A.NFNUM)) > std::abs(A.NCOLL(A.NLIT));
}

// The last word of the line, which ends in column L6: its first six characters in upper case.
// Taken from the record, since the parser keeps only the first 32 words.
FStr<6> last_word(int32_t L6) {
    const FStr<80>& CHIN = SYSTB.CHIN;
    int32_t start = L6;
    while (start > 1 && CHIN(start - 1) != ' ' && CHIN(start - 1) != ',') --start;
    FStr<6> word = CHIN.sub(start, L6);
    KERC2U(char_view(word), char_view(word), 6);
    return word;
}

// The last non-blank column of the columns that count; 0 for a blank line.
int32_t last_nonblank_column() {
    const FStr<80>& CHIN = SYSTB.CHIN;
    int32_t L6 = kLastColumn;
    while (L6 >= 1 && CHIN(L6) == ' ') --L6;
    return L6;
}

// On a "+" line the label or mark follows the "+" at once and is at most nine characters long
// with it; the shown text is looked for behind it.
void pass_label_or_mark(LineShape& line) {
    const FStr<80>& CHIN = SYSTB.CHIN;
    line.PLUS = CHIN(1) == '+';
    if (!line.PLUS) return;
    require(CHIN(2) != ' ');
    line.L1 = 0;
    for (int32_t k = 2; k <= 10; ++k) {
        if (CHIN(k) == ' ') {
            line.L1 = k;
            break;
        }
    }
    require(line.L1 > 0);
}

// The first non-blank column from L1 on; 0 when there is none.
int32_t first_text_column(int32_t L1) {
    const FStr<80>& CHIN = SYSTB.CHIN;
    for (int32_t k = L1; k <= kLastColumn; ++k) {
        if (CHIN(k) != ' ') return k;
    }
    return 0;
}

// A "$" at the end marks an end token, which the "$" must follow at once. The shown text then
// ends at the blank before the token (L4 0 when there is none).
void find_end_token(LineShape& line, int32_t& L4) {
    const FStr<80>& CHIN = SYSTB.CHIN;
    line.DOL = CHIN(line.L6) == '$';
    if (!line.DOL) return;
    require(line.L6 > 1);
    require(CHIN(line.L6 - 1) != ' ');
    line.L6 = line.L6 - 1;
    L4 = 0;
    for (int32_t k = line.L6; k >= 1; --k) {
        if (CHIN(k) == ' ') {
            L4 = k;
            break;
        }
    }
}

// Parses the line with the marks as the word list; the "$" and whatever follows it take no part
// in the parse. The number of items, words and numbers.
int32_t parse_line(const LineShape& line) {
    FStr<80>& CHIN = SYSTB.CHIN;
    if (line.DOL) CHIN.set_sub(line.L6 + 1, 80, "");
    KERINB(kMarks, 7);
    if (line.DOL) CHIN(line.L6 + 1) = '$';
    return SYSTA.NLIT + SYSTA.NFNUM;
}

// A "+" line that begins with a word is an answer-table ("+A") or data-request ("+D") line: it
// holds more than its mark and never an end token.
int32_t table_or_request_kind(const LineShape& line, int32_t M) {
    const int32_t mark = SYSTA.NLUSER(1);
    require(mark == 2 || mark == 3);
    require(M > 1 && !line.DOL);
    return mark == 2 ? kLineAnswerTable : kLineDataRequest;
}

// The end token: a number is the label to continue with; a word must be A, C, D or Q.
int32_t end_token(const LineShape& line, int32_t M) {
    if (last_item_is_number(M)) return kTokenLabel;
    require(SYSTA.NLIT >= 1);
    int32_t word = -1;
    KEREQ6(last_word(line.L6), kMarks, 7, word);
    require(word >= kTokenA && word <= kTokenQ);
    return word;
}

}  // namespace

void CHINLI(int32_t& KEND, int32_t& L3, int32_t& L4, int32_t& LEND) {
    KEND = kLineIgnored;
    L3 = 0;
    L4 = 0;
    LEND = 1;
    if (SYSTB.CHIN.sub(1, 2) == "++") return;  // a comment line

    LineShape line;
    line.L6 = last_nonblank_column();
    if (line.L6 == 0) return;  // a blank line
    pass_label_or_mark(line);
    L3 = first_text_column(line.L1);
    L4 = line.L6;
    find_end_token(line, L4);
    if (L4 < L3) L3 = 0;

    if (!line.PLUS && !line.DOL) {
        KEND = kLineText;
        LEND = 2;
        return;
    }
    const int32_t M = parse_line(line);
    if (line.PLUS) {
        require(!(line.DOL && M == 1));
        if (SYSTA.NFDOL(1) <= 0) {
            KEND = table_or_request_kind(line, M);
            return;
        }
        KEND = kLineLabel;
        LEND = 2;
    } else {
        KEND = kLineText;
    }
    if (!line.DOL) return;
    LEND = end_token(line, M);
    if (line.PLUS && M == 2) L3 = 0;  // the label and the token alone: no text to show
}

}  // namespace tormex
