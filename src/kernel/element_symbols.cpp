#include "kernel/element_symbols.hpp"

#include <string>

#include "kernel/keyword_parser.hpp"
#include "runtime/conversions.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Element symbols of atomic numbers 1..100 in their usual case.
constexpr FArray<FStr<2>, 100> LLC = {
    "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl",
    "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se",
    "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb",
    "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho", "Er",
    "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po", "At",
    "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm"};

// The same symbols in upper case (L) and in lower case (LLLC), made once from LLC.
struct CaseTables {
    FArray<FStr<2>, 100> L;
    FArray<FStr<2>, 100> LLLC;
    CaseTables() {
        for (int i = 1; i <= 100; ++i) {
            KERC2U(char_view(LLC(i)), char_view(L(i)), 2);
            KERC2L(char_view(LLC(i)), char_view(LLLC(i)), 2);
        }
    }
};

const CaseTables& case_tables() {
    static const CaseTables t;
    return t;
}

bool is_letter(char c) {
    int32_t k = 0;
    KERC2I(c, k);
    return k >= 11 && k <= 36;
}

[[noreturn]] void incorrect_symbol() { KERROR(" Incorrect atomic symbol", -6, "ATOMCH"); }

}  // namespace

void ATOMIZ(const FStr<2>& LM, int32_t& NLET, int32_t& IZ) {
    IZ = -1;
    NLET = is_letter(LM(2)) ? 2 : 1;
    FStr<2> sym = LM.sub(1, NLET);
    if (NLET == 1) {
        const char c = sym(1);
        if (c == 'Q' || c == 'q' || c == 'D' || c == 'd' || c == 'T' || c == 't') sym = "H";
    }
    const CaseTables& t = case_tables();
    for (int i = 1; i <= 100; ++i) {
        if (sym == t.LLLC(i) || sym == LLC(i) || sym == t.L(i)) {
            IZ = i;
            return;
        }
    }
}

void ATOMCH(int32_t& IZ) {
    FStr<80>& CHIN = SYSTB.CHIN;
    const SystaRecord& A = SYSTA;
    if (A.NFDOL(2) >= 0) incorrect_symbol();  // the name must be a word

    int32_t c = A.NCOLL(2);
    // A name that starts in the last column has a blank after it.
    const FStr<2> symbol = std::string(1, CHIN(c)) + (c < 80 ? CHIN(c + 1) : ' ');
    int32_t NLET = 0;
    ATOMIZ(symbol, NLET, IZ);
    if (IZ <= 0) incorrect_symbol();
    c += NLET;

    if (c > 80 || CHIN(c) == ' ') {
        // a bare element symbol; the next item may be the number that completes the name
        const int32_t kind = A.NFDOL(3);
        if (kind == 2) return;               // a number with a decimal point: a coordinate
        if (kind <= 0) incorrect_symbol();   // a word, or nothing
        const int32_t k = A.NCOLN(1);        // an integer: the first number of the record
        if (CHIN(k) == '-' || CHIN(k) == '+') return;
        if (k - c > 4) incorrect_symbol();
        if (A.NFNUM == 3) return;            // the integer is x
        const int32_t end = A.NFNUM >= 2 ? A.NCOLN(2) - 1 : 80;
        const std::string moved(CHIN.sub(k, end));
        CHIN.set_sub(c, end, moved);  // shifted left onto the symbol; the freed columns blank
        KERINB(kNoKeywords, 1);
        return;
    }

    int32_t cls = 0;
    KERC2I(CHIN(c), cls);
    const bool allowed = (cls >= 0 && cls <= 9) || cls == 37 || cls == 38 || cls == 45 || cls == 46;
    if (!allowed) incorrect_symbol();
}

}  // namespace tormex
