#include "kernel/keyword_parser.hpp"

#include <cstdlib>
#include <limits>

#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t MCOL = 80;   // columns of a record
constexpr int32_t IDMAX = 32;  // numbers, words and item kinds kept

// Character classes of the scans (see KERC2I).
bool is_digit(int32_t c) { return c >= 0 && c <= 9; }
constexpr int32_t kBlank = 10;
constexpr int32_t kPlus = 37;
constexpr int32_t kMinus = 38;
constexpr int32_t kPoint = 39;
constexpr int32_t kComma = 40;

int32_t class_at(const FStr<80>& chin, int32_t col) {
    int32_t c = 0;
    KERC2I(chin(col), c);
    return c;
}

// Decides whether the item starting at column S is a number. The scan looks at the whole item
// and may run on over the blanks after a sign; it decides the kind only, the item's end is
// found afterwards.
bool item_is_number(const FStr<80>& chin, int32_t S) {
    int32_t NONUM = 0;   // a digit stands in the current signed segment
    int32_t NONUM2 = 0;  // digits stood before the latest sign, none has followed it
    int32_t NSIG = 0;    // a sign stands, no digit has followed it yet
    int32_t NDOT = 0;    // decimal points in the current segment
    for (int32_t K = S; K <= MCOL; ++K) {
        const int32_t c = class_at(chin, K);
        if (is_digit(c)) {
            NONUM = 1;
            NONUM2 = 0;
            NSIG = 0;
            continue;
        }
        if (c == kPoint) {
            if (++NDOT == 2) return false;
            continue;
        }
        if (c >= 41 || c == -1) return false;  // marks and unknown characters
        if (c >= 11 && c <= 36) return false;  // letters
        // Now a blank, a sign or a comma: a point without a digit in its segment is no number.
        if (NONUM == 0 && NDOT == 1) return false;
        if (c == kComma) return NONUM == 1;
        if (c == kPlus || c == kMinus) {
            if (NSIG == 1) return false;  // a second sign before any digit
            NSIG = 1;
            NONUM2 = NONUM;
            NONUM = 0;
            NDOT = 0;
            continue;
        }
        // a blank
        if (NONUM2 == 1) return false;  // digits and a trailing sign: "12- 5"
        if (NSIG == 1) continue;        // blanks may stand between a sign and its digits
        return NONUM == 1;
    }
    return NONUM == 1;
}

[[noreturn]] void inconsistent_item() {
    KERROR("Inconsistent number item in the input record", -4, "KERINB");
}

// The column just past the number item starting at S (81 when it runs to column 80), and
// whether it carries a decimal point.
int32_t number_end(const FStr<80>& chin, int32_t S, int32_t& NDOT) {
    int32_t NONUM = 0;
    int32_t NSIG = 0;
    NDOT = 0;
    for (int32_t K = S; K <= MCOL; ++K) {
        const int32_t c = class_at(chin, K);
        if (is_digit(c)) {
            NONUM = 1;
            NSIG = 0;
        } else if (c == kPoint) {
            NDOT = 1;
        } else if (c == kComma) {
            return K;
        } else if (c == kPlus || c == kMinus) {
            if (NONUM == 1) return K;  // the sign begins the next number
            NSIG = 1;
            NONUM = 0;
        } else if (c == kBlank) {
            if (NSIG == 1) continue;
            if (NONUM == 1) return K;
            inconsistent_item();
        } else {
            inconsistent_item();
        }
    }
    return MCOL + 1;
}

// The item of CHIN that starts at column S, up to the next blank or comma.
std::string item_from(const FStr<80>& chin, int32_t S) {
    std::string item;
    for (int32_t K = S; K >= 1 && K <= MCOL && chin(K) != ' ' && chin(K) != ','; ++K) item += chin(K);
    return item;
}

}  // namespace

std::string word_as_given(int32_t N) {
    if (N < 1 || N > SYSTA.NLIT || N > IDMAX) return std::string();
    return item_from(SYSTB.CHIN, SYSTA.NCOLL(N));
}

std::string first_item_as_given() { return item_as_given(1); }

std::string item_as_given(int32_t N) {
    if (N < 1 || N > IDMAX) return std::string();
    // NFDOL gives the kind of every item in order: words below 0, numbers above; the item is the
    // how-manieth of its kind.
    int32_t words = 0, numbers = 0;
    for (int32_t i = 1; i <= N; ++i) {
        const int32_t kind = SYSTA.NFDOL(i);
        if (kind == 0) return std::string();
        if (kind < 0) ++words;
        else ++numbers;
    }
    const bool word = SYSTA.NFDOL(N) < 0;
    return item_from(SYSTB.CHIN, word ? std::abs(SYSTA.NCOLL(words)) : std::abs(SYSTA.NCOLN(numbers)));
}

void KERINF(const FStr<80>& CHIN, int32_t I, int32_t K, float& FF, int32_t& KEND) {
    KEND = 0;
    float value = 0.0f;
    if (!read_F(CHIN.sub(I, K), 0, value)) {
        FF = 0.0f;
        KEND = -1;
        return;
    }
    FF = value;
}

void KERINB(FSpan<const FStr<6>> LUSER, int32_t LUMAX) {
    SystaRecord& A = SYSTA;
    SystbRecord& B = SYSTB;
    const FStr<80>& CHIN = B.CHIN;

    KERNZ6(FStr<6>(), B.LIT, IDMAX);
    KERNZA(0.0f, A.FNUM, IDMAX);
    KERNZI(0, A.NCOLN, IDMAX);
    KERNZI(0, A.NCOLL, IDMAX);
    KERNZI(0, A.NFDOT, IDMAX);
    KERNZI(0, A.NFDOL, IDMAX);
    KERNZI(0, A.NLUSER, IDMAX);
    // Tested only after the reset, so that the word register handed in as the list is blank.
    int32_t LUMA = LUMAX;
    if (LUMA == 1 && LUSER(1).is_blank()) LUMA = 0;
    A.NFNUM = 0;
    A.NLIT = 0;
    int32_t ITEM = 0;
    int32_t I = 1;

    while (I <= MCOL) {
        int32_t S = I;
        while (S <= MCOL && (CHIN(S) == ' ' || CHIN(S) == ',')) ++S;
        if (S > MCOL) break;

        ++ITEM;
        if (item_is_number(CHIN, S)) {
            ++A.NFNUM;
            if (A.NFNUM <= IDMAX) {
                A.NCOLN(A.NFNUM) = S;
            } else {
                A.NCOLN(IDMAX) = -std::abs(A.NCOLN(IDMAX));
            }
            int32_t NDOT = 0;
            const int32_t E = number_end(CHIN, S, NDOT);
            float value = 0.0f;
            int32_t NEND = 0;
            KERINF(CHIN, S, E - 1, value, NEND);
            if (NEND != 0) {
                // Only a value beyond the single-precision range fails here: keep the item as
                // the largest real of its sign rather than an infinity.
                const std::string_view field = CHIN.sub(S, E - 1);
                const bool negative = field.find('-') != std::string_view::npos;
                value = negative ? -std::numeric_limits<float>::max()
                                 : std::numeric_limits<float>::max();
            }
            I = E;
            if (A.NFNUM <= IDMAX) {
                A.FNUM(A.NFNUM) = value;
                A.NFDOT(A.NFNUM) = NDOT + 1;
            }
            if (A.NFNUM > IDMAX) A.NFNUM = IDMAX;
            if (ITEM <= IDMAX) A.NFDOL(ITEM) = NDOT + 1;
        } else {
            ++A.NLIT;
            if (A.NLIT <= IDMAX) {
                A.NCOLL(A.NLIT) = S;
            } else {
                A.NCOLL(IDMAX) = -std::abs(A.NCOLL(IDMAX));
            }
            FStr<6> CHLIT;
            int32_t L = 0;
            int32_t K = S;
            while (K <= MCOL && CHIN(K) != ' ' && CHIN(K) != ',') {
                ++L;
                if (L <= 6) CHLIT(L) = CHIN(K);
                ++K;
            }
            I = K;
            if (A.NLIT <= IDMAX) B.LIT(A.NLIT) = CHLIT;
            if (A.NLIT > IDMAX) A.NLIT = IDMAX;
            if (ITEM <= IDMAX) A.NFDOL(ITEM) = -L;
            FStr<6>& word = B.LIT(A.NLIT);
            KERC2U(char_view(word), char_view(word), 6);
            if (LUMA > 0) KEREQ6(word, LUSER, LUMA, A.NLUSER(A.NLIT));
        }
    }
}

}  // namespace tormex
