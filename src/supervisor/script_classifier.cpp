#include "supervisor/script_classifier.hpp"

#include <cstdlib>
#include <string>

#include "kernel/conversions.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/registers.hpp"
#include "kernel/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kScreenSpool = 9;
constexpr int32_t kLastColumn = 72;  // columns of a script line that count

// The classifier's word list: line marks first, then the end-token words.
const FStr<6> kMarks[7] = {"++", "+A", "+D", "A", "C", "D", "Q"};

[[noreturn]] void syntax_error() {
    put_line(kScreenSpool, " Syntax error in the help file. Last input line was:");
    put_line(kScreenSpool, " " + std::string(SYSTB.CHIN.sub(1, kLastColumn)));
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

}  // namespace

void CHINLI(int32_t& KEND, int32_t& L3, int32_t& L4, int32_t& LEND) {
    FStr<80>& CHIN = SYSTB.CHIN;
    KEND = kLineIgnored;
    L3 = 0;
    L4 = 0;
    LEND = 1;
    if (CHIN.sub(1, 2) == "++") return;

    int32_t L6 = kLastColumn;
    while (L6 >= 1 && CHIN(L6) == ' ') --L6;
    if (L6 == 0) return;

    int32_t L1 = 1;
    const bool PLUS = CHIN(1) == '+';
    if (PLUS) {
        require(CHIN(2) != ' ');
        L1 = 0;
        for (int32_t k = 2; k <= 10; ++k) {
            if (CHIN(k) == ' ') {
                L1 = k;
                break;
            }
        }
        require(L1 > 0);  // a label or mark of at most nine characters
    }

    L3 = 0;
    for (int32_t k = L1; k <= kLastColumn; ++k) {
        if (CHIN(k) != ' ') {
            L3 = k;
            break;
        }
    }
    L4 = L6;

    const bool DOL = CHIN(L6) == '$';
    if (DOL) {
        require(L6 > 1);
        require(CHIN(L6 - 1) != ' ');
        L6 = L6 - 1;  // last column of the token
        L4 = 0;
        for (int32_t k = L6; k >= 1; --k) {
            if (CHIN(k) == ' ') {
                L4 = k;
                break;
            }
        }
    }
    if (L4 < L3) L3 = 0;

    if (!PLUS && !DOL) {
        KEND = kLineText;
        LEND = 2;
        return;
    }

    // The "$" and whatever follows it take no part in the parse.
    if (DOL) CHIN.set_sub(L6 + 1, 80, "");
    KERINB(FSpan<const FStr<6>>(kMarks, 7), 7);
    if (DOL) CHIN(L6 + 1) = '$';
    const int32_t M = SYSTA.NLIT + SYSTA.NFNUM;

    if (PLUS) {
        require(!(DOL && M == 1));
        if (SYSTA.NFDOL(1) > 0) {
            KEND = kLineLabel;
            LEND = 2;
        } else {
            const int32_t mark = SYSTA.NLUSER(1);
            require(mark == 2 || mark == 3);
            require(M > 1 && !DOL);
            KEND = mark == 2 ? kLineAnswerTable : kLineDataRequest;
            return;
        }
    } else {
        KEND = kLineText;
    }

    if (!DOL) return;
    if (last_item_is_number(M)) {
        LEND = kTokenLabel;
    } else {
        require(SYSTA.NLIT >= 1);
        int32_t word = -1;
        KEREQ6(last_word(L6), FSpan<const FStr<6>>(kMarks, 7), 7, word);
        require(word >= 4 && word <= 7);
        LEND = word;
    }
    if (PLUS && M == 2) L3 = 0;
}

}  // namespace tormex
