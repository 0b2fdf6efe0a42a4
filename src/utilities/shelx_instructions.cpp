#include "utilities/shelx_instructions.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "kernel/element_symbols.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

const FArray<FStr<6>, kShelxKeywords> SHELX_KEYWORDS = {
    "SHEL", "DUMM", "SFAC", "FVAR", "BLOC", "WGHT", "AFIX", "DFIX", "=",    "ANIS", "ACTA", "BASF", "BIND", "BOND",
    "BUMP", "CELL", "CGLS", "CHIV", "CONF", "CONN", "DAMP", "DEFS", "DELU", "DISP", "EADP", "END",  "EQIV", "EXTI",
    "EXYZ", "FEND", "FLAT", "FMAP", "FRAG", "FREE", "GRID", "HFIX", "HKLF", "ISOR", "L.S.", "LATT", "LAUE", "LIST",
    "MERG", "MOLE", "MORE", "MOVE", "MPLA", "OMIT", "PART", "PLAN", "REM",  "RESI", "RTAB", "SADI", "SAME", "SIMU",
    "SIZE", "SLIM", "SPEC", "SUMP", "SWAT", "SYMM", "TEMP", "TIME", "TITL", "TWIN", "UNIT", "WPDB", "ZERR", "DANG",
    "HOPE", "HTAB", "NCSY", "STIR", "RIGU", "ABIN", "ANSC", "ANSR", "XNPD", "NEUT", "WIGL", "PRIG"};

namespace {

constexpr int32_t kFvar = 4;
constexpr int32_t kContinuation = 9;

[[noreturn]] void record_error() { KERROR("Error in SHELX atom record", 0, "ATOMIS"); }

bool is_blank_char(char c) { return c == ' '; }

// The keyword index of the record's first word. An instruction with a residue or name suffix
// (SADI_CCF3, RIGU_*) is the instruction of its first four characters.
int32_t first_word_index(FSpan<const FStr<6>> L, int32_t LMAX) {
    if (SYSTA.NLIT < 1) return 0;
    const std::string word = word_as_given(1);
    if (word.size() > 4 && word[4] == '_' && SYSTA.NCOLL(1) == 1) {
        std::string head = word.substr(0, 4);
        for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int32_t k = -1;
        KEREQ6(FStr<6>(head), L, LMAX, k);
        return k;
    }
    return SYSTA.NLUSER(1);
}

// " fz.ins line 9: ", the file on the unit and the line last read, for a line about a record.
std::string where(int32_t IXYZN) {
    const Units& u = Units::instance();
    return " " + Units::shown_name(u.path_of(IXYZN)) + " line " + std::to_string(u.position(IXYZN)) + ": ";
}

// The atom record refused: the file, the line and the atom named with the reason, then the
// error stop.
[[noreturn]] void refuse_atom(int32_t IXYZN, const FStr<6>& atom, const std::string& why) {
    screen(where(IXYZN) + "atom " + atom.trimmed() + " refused:");
    for (std::size_t at = 0; at <= why.size();) {
        const std::size_t end = std::min(why.find('\n', at), why.size());
        screen("   " + why.substr(at, end - at));
        at = end + 1;
    }
    record_error();
}

// An atom record holds its name as a word, then numbers only, and the continuation mark "=" as
// its last item; the records that continue it hold numbers only. A word among them ("NaN", "?",
// "0.2l34") is refused with the file, the line and the atom named: skipped, it would move the
// numbers after it into the wrong parameters.
void refuse_word_among_numbers(int32_t IXYZN, int32_t first_word, const FStr<6>& atom) {
    for (int32_t n = first_word; n <= std::min(SYSTA.NLIT, 32); ++n) {
        std::string word = word_as_given(n);
        if (n == SYSTA.NLIT && word == "=") return;
        if (word.size() > 20) word = word.substr(0, 20) + "...";
        screen(where(IXYZN) + word + " is not a number (atom " + atom.trimmed() + ")");
        record_error();
    }
}

// The parameters an atom record gives after its SFAC number, with its continuation: x y z, then
// the occupancy, then U or the six Uij; a peak of a result file carries its height after U. Any
// other count leaves a parameter unsaid (the zeros that would stand for it are no values) or is
// a number too many: refused like a word among the numbers.
void refuse_parameter_count(int32_t IXYZN, int32_t given, const FStr<6>& atom) {
    if (given == 3 || given == 4 || given == 5 || given == 10 || (given == 6 && atom(1) == 'Q')) return;
    screen(where(IXYZN) + std::to_string(given) + " parameters, 3 to 5 or 10 expected (atom " + atom.trimmed() + ")");
    record_error();
}

}  // namespace

bool shelx_parameter_value(float P, FSpan<const float> FVAR, float& value) {
    const int32_t nfv = FVAR.size();
    if (std::fabs(P) < 5.0f) {
        value = P;
        return true;
    }
    if (P > 10.0f) {
        const int32_t m = INT(P / 10.0f + 0.05f);
        const float p = P - 10.0f * static_cast<float>(m);
        if (m == 1) {
            value = P - 10.0f;
            return true;
        }
        if (m > nfv) return false;
        const float f = FVAR(m);
        if (std::fabs(f) < 0.000001f) return false;
        if (f > -5.0f && f < 5.0f) {
            value = p * f;
            return true;
        }
        if (f > 10.0f) {
            value = p * (f - 10.0f);
            return true;
        }
        return false;  // a free variable from 5 to 10 in size has no settled meaning
    }
    if (P >= 5.0f) {
        value = P - 10.0f;
        return true;
    }
    if (P < -10.0f) {
        const int32_t m = INT(-P / 10.0f + 0.05f);
        const float q = P + 10.0f * static_cast<float>(m);
        if (m < 2 || m > nfv) return false;
        const float f = FVAR(m);
        if (std::fabs(f) < 0.000001f) return false;
        if (f > -5.0f && f < 5.0f) {
            value = q * (f - 1.0f);
            return true;
        }
        if (f > 10.0f) {
            value = q * ((f - 10.0f) - 1.0f);
            return true;
        }
        return false;
    }
    return false;  // -10 .. -5: no parameter value
}

void ATOSHX(FSpan<const float> FVAR, int32_t MFVAR_, int32_t NVAR, AtomSites ATXYZ, int32_t MAXAT, int32_t NAT,
            int32_t& KI) {
    (void)MAXAT;
    const FSpan<const float> fv = FVAR.sub(1, MFVAR_);
    KI = 1;
    const FSpan<float> P = ATXYZ.params(NAT);
    for (int32_t i = 1; i <= NVAR && i <= kAtomParams; ++i) {
        float v = 0.0f;
        if (!shelx_parameter_value(P(i), fv, v)) {
            KI = -1;
            return;
        }
        P(i) = v;
    }
}

void ATOMSH(int32_t& IZ, int32_t& ISFAC) {
    std::string why;
    shelx_atom_element(IZ, ISFAC, why);
}

void shelx_atom_element(int32_t& IZ, int32_t& ISFAC, std::string& why) {
    IZ = 0;
    ISFAC = 0;
    why.clear();
    if (SYSTA.NLIT < 1 || SYSTA.NFDOL(1) >= 0) {
        why = "the record does not begin with an atom name";
        return;
    }
    FStr<80>& CH = SYSTB.CHIN;
    const int32_t c0 = SYSTA.NCOLL(1);
    if (c0 < 1 || c0 > 79) {
        why = "the record does not begin with an atom name";
        return;
    }
    int32_t NLET = 0;
    int32_t iz = 0;
    ATOMIZ(FStr<2>(CH.sub(c0, c0 + 1)), NLET, iz);
    if (iz < 0) {
        IZ = -1;
        // the symbol as read: two letters when the second is a letter (CB1 is no C atom)
        std::string symbol(1, CH(c0));
        if (std::isalpha(static_cast<unsigned char>(CH(c0 + 1)))) symbol += CH(c0 + 1);
        why = symbol + " at the start of the name is no element symbol";
        return;
    }
    if (!is_blank_char(CH(4)) && !is_blank_char(CH(5))) {
        why = "the name runs on past column 4";
        return;
    }
    if (is_blank_char(CH(3))) {
        CH(3) = CH(4);
        CH(4) = ' ';
    }
    if (is_blank_char(CH(2))) {
        CH(2) = CH(3);
        CH(3) = CH(4);
        CH(4) = ' ';
    }
    if (is_blank_char(CH(1))) {
        CH(1) = CH(2);
        CH(2) = CH(3);
        CH(3) = CH(4);
        CH(4) = ' ';
    }
    int32_t iz2 = 0;
    ATOMIZ(FStr<2>(CH.sub(1, 2)), NLET, iz2);
    if (iz2 != iz) {
        why = "a blank within the name changes its element symbol";
        return;
    }
    const char next = CH(NLET + 1);
    int32_t cls = 0;
    KERC2I(next, cls);
    if (cls != 10) {
        const bool allowed = (cls >= 0 && cls <= 9) || cls == 37 || cls == 38 || cls == 45 || cls == 46;
        if (!allowed) {
            why = std::string("the character '") + next + "' after the element symbol";
            return;
        }
        const FArray<FStr<6>, 1> none = {FStr<6>("")};
        KERINB(none, 1);
    }
    if (SYSTA.NFNUM < 1 || SYSTA.NFDOT(1) != 1) {
        why = "no whole SFAC number after the name";
        return;
    }
    ISFAC = NINT(SYSTA.FNUM(1));
    if (ISFAC <= 0) {
        why = "an SFAC number below 1";
        return;
    }
    IZ = iz;
}

void ATSHEL(int32_t IXYZN, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, FSpan<int32_t> IZAT, int32_t MAXAT,
            int32_t& NAT) {
    ATOMIS(IXYZN, SHELX_KEYWORDS, kShelxKeywords, ATXYZ, ATNAME, IZAT, MAXAT, NAT);
}

void ATOMIS(int32_t IXYZN, FSpan<const FStr<6>> L, int32_t LMAX, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME,
            FSpan<int32_t> IZAT, int32_t MAXAT, int32_t& NAT) {
    FArray<float, MFVAR> FVAR;
    int32_t NFVAR = 0;
    int32_t continuation = 0;
    int32_t nparam = 0;
    int32_t given = 0;  // parameters of the atom after its SFAC number, continuation included
    NAT = 0;

    // The codes of the atom's parameters resolved; the first that cannot be is named.
    auto resolve = [&](int32_t nvar) {
        const FSpan<float> P = ATXYZ.params(NAT);
        FArray<float, kAtomParams> given_values;
        for (int32_t i = 1; i <= kAtomParams; ++i) given_values(i) = P(i);
        int32_t KI = 0;
        ATOSHX(FVAR, MFVAR, nvar, ATXYZ, MAXAT, NAT, KI);
        if (KI >= 0) return;
        for (int32_t i = 1; i <= nvar; ++i) {
            float v = 0.0f;
            if (shelx_parameter_value(given_values(i), FSpan<const float>(FVAR), v)) continue;
            std::string value(rtrim_view(edit_F(given_values(i), 12, 3)));
            value.erase(0, value.find_first_not_of(' '));
            refuse_atom(IXYZN, ATNAME(NAT),
                        "parameter " + std::to_string(i) + " = " + value + ": a free-variable code that cannot\n" +
                            "be resolved (" + std::to_string(NFVAR) + " FVAR values given)");
        }
        record_error();
    };

    for (;;) {
        int32_t LEND = 0;
        KERIFF(IXYZN, L, LMAX, LEND);
        if (LEND != 0) {
            // An atom whose continuation never came is resolved as it stands.
            if (continuation == kContinuation && NAT >= 1) {
                refuse_parameter_count(IXYZN, given, ATNAME(NAT));
                resolve(nparam);
            }
            if (NAT >= 1) return;
            KERROR("No atoms found", 190, "ATOMIS");
        }
        const int32_t previous = continuation;
        continuation = 0;

        if (previous == kContinuation) {
            refuse_word_among_numbers(IXYZN, 1, ATNAME(NAT));
            given += SYSTA.NFNUM;
            refuse_parameter_count(IXYZN, given, ATNAME(NAT));
            int32_t k = 1;
            const FSpan<float> P = ATXYZ.params(NAT);
            for (int32_t i = nparam + 1; i <= kAtomParams; ++i, ++k) P(i) = k <= 32 ? SYSTA.FNUM(k) : 0.0f;
            nparam = kAtomParams;
            resolve(kAtomParams);
            continue;
        }
        const FStr<80>& CH = SYSTB.CHIN;
        if (CH.sub(1, 4) == "    ") continue;
        if (CH.sub(1, 3) == "REM") continue;
        const int32_t index = first_word_index(L, LMAX);
        if (index > 10) continue;
        if (index == kFvar) {
            int32_t n = SYSTA.NFNUM;
            FArray<float, 32> values;
            for (int32_t i = 1; i <= n; ++i) values(i) = SYSTA.FNUM(i);
            if (CH.sub(73, 80) != "        ") {
                if (n < 6) KERROR(" FORMAT error on FVAR", 0, "X2AT");
                n = 7;
                for (int32_t i = 1; i <= 7; ++i) {
                    float v = 0.0f;
                    const std::string field = columns(CH.view(), 1 + 10 * i, 10 + 10 * i);
                    if (field.find_first_not_of(' ') != std::string::npos && !read_F(field, 5, v)) KERROR(" FORMAT error on FVAR", 0, "X2AT");
                    values(i) = v;
                }
            }
            for (int32_t i = 1; i <= n; ++i) {
                if (NFVAR >= MFVAR) {
                    screen(" TOO MANY FREE VARIABLES, MAXIMUN " + edit_I(MFVAR, 2));
                    record_error();
                }
                FVAR(++NFVAR) = values(i);
            }
            continue;
        }
        if (index > 0) continue;

        const int32_t announced = SYSTA.NLIT > 1 ? SYSTA.NLUSER(SYSTA.NLIT) : 0;
        int32_t IZ = 0;
        int32_t ISFAC = 0;
        std::string why;
        const std::string name = SYSTA.NLIT >= 1 ? word_as_given(1) : first_item_as_given();
        shelx_atom_element(IZ, ISFAC, why);
        // A line that begins with a blank and is no atom record is text that SHELX continues
        // from the instruction before it (as the lines of a REM block often are): passed over.
        if (IZ <= 0 && CH(1) == ' ') continue;
        continuation = announced;
        ++NAT;
        if (NAT > MAXAT) KERROR("Too many atoms on Shelx atoms file", 160, "ATOMIS");
        if (IZ <= 0) {
            // A legal SHELX label such as X000 gets its element from SFAC; here it comes from the name.
            const std::string more = IZ < 0 ? "\n(the element of an atom is read from its name: begin the name\nwith its element symbol)" : "";
            refuse_atom(IXYZN, FStr<6>(name), why + more);
        }
        IZAT(NAT) = IZ;
        ATNAME(NAT) = SYSTB.LIT(1);
        refuse_word_among_numbers(IXYZN, 2, ATNAME(NAT));
        ATXYZ.occupancy(NAT) = 0.0f;
        ATXYZ.clear_displacement(NAT);
        nparam = kAtomParams;
        const FSpan<float> P = ATXYZ.params(NAT);
        for (int32_t i = 1; i <= kAtomParams; ++i) {
            if (SYSTA.NFNUM < i + 1) {
                if (i <= 3) {
                    refuse_atom(IXYZN, ATNAME(NAT), std::to_string(std::max(SYSTA.NFNUM - 1, 0)) +
                                                          " parameters, 3 to 5 or 10 expected");
                }
                nparam = i - 1;
                break;
            }
            P(i) = SYSTA.FNUM(i + 1);
        }
        given = SYSTA.NFNUM - 1;
        if (continuation != kContinuation) {
            refuse_parameter_count(IXYZN, given, ATNAME(NAT));
            resolve(nparam);
        }
    }
}

}  // namespace tormex
