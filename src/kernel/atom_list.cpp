#include "kernel/atom_list.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/element_symbols.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kStartSet = 999;

// The record words of a set, in this order.
constexpr FArray<FStr<6>, 4> LITA = {"ATOM", "BIJ", "ATESD", "BIJESD"};

void cannot_proceed() {
    put_line(unit::kScreenSpool, "");
    put_line(unit::kScreenSpool, " TORMEX cannot proceed:");
    put_line(unit::kScreenSpool, " the input atoms or atmod file is incorrect");
}

[[noreturn]] void file_error(std::string_view message, int32_t key, const char* routine) {
    SYSTB.CHOUT = message;
    const std::string text = SYSTB.CHOUT.str();
    KERROR(text, key, routine);
}

// The item of the record last parsed that starts at column S, to its next blank or comma.
std::string item_at(int32_t S) {
    const FStr<80>& CHIN = SYSTB.CHIN;
    if (S < 1 || S > 80) return std::string();
    int32_t K = S;
    while (K <= 80 && CHIN(K) != ' ' && CHIN(K) != ',') ++K;
    return std::string(CHIN.sub(S, K - 1));
}

// Number k of the record last parsed as it was written.
std::string number_as_given(int32_t k) { return item_at(std::abs(SYSTA.NCOLN(std::clamp(k, 1, 32)))); }

// A record of the atom file as the lines about it name it: `item` " ATOM C2: " or " BIJ C2: ",
// the record and the atom (a BIJ record belongs to the atom before it and may leave out the name);
// `place` the file, the line and the record as written, " atoms line 5: ATOM C2 0.1 - 0.3 1 3",
// shown above the reason when the record is refused.
struct AtomRecordAt {
    std::string keyword;
    std::string item;
    std::string place;
};

// The items of an ATOM record by their place: the keyword and the atom name, then x, y, z, the
// occupancy and B (or the first anisotropic value).
constexpr int32_t kOccupancyNumber = 4;
constexpr int32_t kBNumber = 5;
constexpr int32_t kSecondAnisotropicNumber = 6;

// The record in CHIN, parsed as `parsed`, read as line `line` of the file on unit IFAT, about `atom`.
AtomRecordAt record_at(const ParsedRecord& parsed, int32_t IFAT, int32_t line, const FStr<6>& atom) {
    AtomRecordAt r;
    r.keyword = parsed.LIT(kKeywordWord).trimmed();
    r.item = " " + r.keyword + " " + atom.trimmed() + ": ";
    // the record with its runs of blanks made one, so that it fits the screen line
    std::string record;
    for (const char c : rtrim_view(SYSTB.CHIN.view())) {
        if (c == ' ' && (record.empty() || record.back() == ' ')) continue;
        record += c;
    }
    r.place = " " + Units::instance().shown_name_of(IFAT) + " line " + std::to_string(line) + ": ";
    constexpr std::size_t kScreenLine = 72;
    if (r.place.size() + record.size() > kScreenLine) {
        record = record.substr(0, kScreenLine - std::min(kScreenLine - 3, r.place.size()) - 3) + "...";
    }
    r.place += record;
    return r;
}

[[noreturn]] void refuse_value(const AtomRecordAt& at, const std::string& why) {
    put_line(unit::kScreenSpool, at.place);
    put_line(unit::kScreenSpool, at.item + why);
    file_error("Data on atoms card not correct", -6, "ATOMIA");
}

// An ATOM or BIJ record holds its keyword, the atom name (BIJ: if any) and numbers after them.
// Any other word ("0.2l34", "NaN") stands where a number should: the record is refused with the
// item named, never read with its numbers shifted into the wrong parameters. So is a count of
// numbers that leaves a parameter unsaid: x, y, z with occupancy and B, or all six anisotropic
// values (ATOM: 3 to 5 or 10 numbers, BIJ: 6). Two faults keep the count of a valid record and
// move every number after them one parameter on (z read from the occupancy): a sign standing
// apart from digits ("0.1 - 0.3"), which the parser joins to the next number, so that the number
// it stood for is lost; and a name run into the first number ("C110.12730"), which takes that
// number into the name. Neither is written by any program, and an atom name holds no decimal point.
void check_numbers_of_record(const AtomRecordAt& at, bool bij) {
    const int32_t first_number = SYSTA.NFNUM >= 1 ? std::abs(SYSTA.NCOLN(1)) : 81;
    const int32_t last_number = SYSTA.NFNUM >= 1 ? std::abs(SYSTA.NCOLN(std::min(SYSTA.NFNUM, 32))) : 0;
    for (int32_t w = 2; w <= std::min(SYSTA.NLIT, 32); ++w) {
        const int32_t S = std::abs(SYSTA.NCOLL(w));
        const std::string word = item_at(S);
        if (w == 2 && S < first_number) {
            // the name
            if (word.find('.') != std::string::npos) {
                AtomRecordAt named = at;
                named.item = " " + at.keyword + " " + word + ": ";
                refuse_value(named, "a decimal point in the name (a number run into it?)");
            }
            continue;
        }
        // One word with a "$" behind the last number is the annotation that the structure output
        // of a Fourier cycle appends (peak integral and cluster number, "123$4").
        if (w == SYSTA.NLIT && S > last_number && word.find('$') != std::string::npos) continue;
        refuse_value(at, word + " is not a number");
    }
    for (int32_t k = 1; k <= std::min(SYSTA.NFNUM, 32); ++k) {
        const std::string number = number_as_given(k);
        if (number == "-" || number == "+") {
            refuse_value(at, "sign " + number + " apart from its digits (a number left out?)");
        }
    }
    const int32_t n = SYSTA.NFNUM;
    if (bij ? n != 6 : (n < 3 || (n > 5 && n != 10))) {
        refuse_value(at, std::to_string(n) + (bij ? " numbers, 6 expected" : " numbers, 3 to 5 or 10 expected"));
    }
}

// A decimal comma ("1,5") would be read as two numbers, the second taking the place of the next
// parameter: the record is refused with the item named, whatever its count of numbers.
void refuse_decimal_comma(const AtomRecordAt& at) {
    const std::string item = item_with_decimal_comma(SYSTB.CHIN.view());
    if (item.empty()) return;
    refuse_value(at, "decimal comma in " + item + ": write a point");
}

// Limits of the values an atom record may carry. Coordinates: an atom more than 99 cells from
// the origin is a typing error in any model, the atom file's own F9.5 field holds no more
// (-99.99999), and far out a single-precision coordinate keeps no fraction of a cell at all
// (none above 2**24), so every image and distance computed from it would be noise.
// Occupancies are fractions of a site: below 0 is no occupancy, above 1 more than a full
// site (warned: a user may weight a site on purpose), above 10 no model any more (a SHELX code
// such as 11.0 written as the occupancy). Displacement values in the B form: an isotropic B
// above 999 (an r.m.s. displacement of 3.6 A) is no atom and does not fit the file's field, nor
// does an anisotropic value outside -99 to 999.
constexpr float kMaxCells = 99.0f;
constexpr float kMaxOccupancy = 10.0f;
constexpr float kMaxB = 999.0f;
constexpr float kMinBij = -99.0f;

void check_coordinates(const AtomRecordAt& at) {
    for (int32_t k = 1; k <= 3; ++k) {
        if (!(std::fabs(SYSTA.FNUM(k)) <= kMaxCells)) {
            refuse_value(at, "coordinate " + number_as_given(k) + " more than 99 cells out");
        }
    }
}

// Whether B11, B22, B33, B23, B13, B12 make a positive definite form: the temperature factor
// exp(-(h1^2 B11 + ... + h1 h2 B12) / 4) of the structure factors then falls with every index;
// otherwise it grows without bound along some direction and the sums overflow into NaN.
bool positive_definite(const FArray<double, 6>& b) {
    const double a = b(1), d = b(4) / 2.0, e = b(5) / 2.0, f = b(6) / 2.0;
    const double minor2 = a * b(2) - f * f;
    const double det = a * (b(2) * b(3) - d * d) - f * (f * b(3) - d * e) + e * (f * d - b(2) * e);
    return a > 0.0 && minor2 > 0.0 && det > 0.0;
}

// The anisotropic values of the record last parsed, numbers first..first+5 (a peak's are dropped
// by the reader, so only their range matters).
void check_anisotropic(const AtomRecordAt& at, int32_t first, bool peak) {
    FArray<double, 6> b;
    for (int32_t k = first; k <= first + 5; ++k) {
        const float v = SYSTA.FNUM(k);
        if (k <= SYSTA.NFNUM && !(v >= kMinBij && v <= kMaxB)) {
            refuse_value(at, number_as_given(k) + " outside -99 to 999");
        }
        b(k - first + 1) = v;
    }
    // an atom with B11 or B22 of zero is isotropic (ATOMST)
    const bool anisotropic = b(1) >= 1.0E-6 && b(2) > 1.0E-6;
    if (!peak && anisotropic && !positive_definite(b)) refuse_value(at, "anisotropic values not positive definite");
}

// Occupancy and displacement values of an ATOM record (a peak's are dropped by the reader).
void check_occupancy_and_b(const ParsedRecord& parsed, const AtomRecordAt& at) {
    const std::string& item = at.item;
    const int32_t n = parsed.NFNUM;
    if (n >= kOccupancyNumber) {
        const float occ = parsed.FNUM(kOccupancyNumber);
        const std::string given = number_as_given(kOccupancyNumber);
        if (occ < 0.0f) refuse_value(at, "occupancy " + given + " below 0");
        if (occ > kMaxOccupancy) refuse_value(at, "occupancy " + given + " above 10");
        if (occ > 1.0001f) {
            put_line_once(unit::kScreenSpool, " Warning" + item + "occupancy " + given + " above 1 (over a full site)");
        }
        // the reader's rule: an occupancy of 0 stands for a full site (ATOMST)
        if (occ == 0.0f) put_line_once(unit::kListingSpool, item + "occupancy 0 read as 1, a full site");
    }
    if (n >= kSecondAnisotropicNumber && parsed.FNUM(kSecondAnisotropicNumber) > 0.0f) {
        check_anisotropic(at, kBNumber, false);
    } else if (n >= kBNumber) {
        const float B = parsed.FNUM(kBNumber);
        const std::string given = number_as_given(kBNumber);
        if (B > kMaxB) refuse_value(at, "B " + given + " above 999");
        if (B < 0.0f) put_line_once(unit::kScreenSpool, " Warning" + item + "B " + given + " below 0 read as no B");
    }
}

// The header: its first 72 columns. False at the end of the file or on a unit that cannot be
// read as text.
bool read_header(int32_t unit, FStr<80>& header) {
    Units& u = Units::instance();
    header.blank();
    if (!u.connected(unit) || u.form_of(unit) != Form::Formatted) return false;
    std::string rec;
    if (!u.read_record(unit, rec)) return false;
    header.set_sub(1, 72, rec);
    return true;
}

}  // namespace

std::string item_with_decimal_comma(std::string_view record) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::size_t i = 1; i + 1 < record.size(); ++i) {
        if (record[i] != ',' || !digit(record[i - 1]) || !digit(record[i + 1])) continue;
        const std::size_t from = record.find_last_of(' ', i);
        const std::size_t begin = from == std::string_view::npos ? 0 : from + 1;
        const std::size_t end = record.find(' ', i);
        return std::string(record.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    }
    return std::string();
}

void erase_atom(int32_t k, int32_t& NAT) {
    const AtomSites sites(ATOMX.ATXYZ);
    for (int32_t j = k; j < NAT; ++j) {
        sites.copy_site(j + 1, j);
        ATNAMA.ATNAME(j) = ATNAMA.ATNAME(j + 1);
        ATOMX.IZAT(j) = ATOMX.IZAT(j + 1);
        ATOMX.ITAT(j) = ATOMX.ITAT(j + 1);
    }
    --NAT;
}

void ATOMIN(int32_t IFAT, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, FSpan<int32_t> IZAT, int32_t MAXAT,
            int32_t& NAT, int32_t& KEYT) {
    AtomReaderState& s = atom_reader_state;
    if (IFAT < 1 || IFAT > 20) file_error(" IFAT?", -4, "ATOMIN");
    SYSTA.key(KeyWord::atom_list_end) = 0;

    if (!read_header(IFAT, s.header)) {
        cannot_proceed();
        const Units& u = Units::instance();
        if (u.connected(IFAT) && u.form_of(IFAT) == Form::Formatted) {
            file_error("File " + Units::shown_name(u.path_of(IFAT)) + " is empty: no header record", 0, "ATOMIN");
        }
        file_error("File error reading atoms or atmod file", 0, "ATOMIN");
    }
    SYSTB.CHIN = s.header;
    KERINB(kNoKeywords, 1);
    const FStr<6>& kind = SYSTB.LIT(kKeywordWord);
    const bool coded = kind == "ATOMS" || kind == "ATLIT";
    if (!coded && !(kind == "ATMOD")) {
        cannot_proceed();
        file_error("No file identification on atoms or atmod file", -6, "ATOMIN");
    }
    if (coded && !(SYSTB.LIT(kNameWord) == SYSTB.CCODE)) {
        cannot_proceed();
        file_error("Incorrect CCODE on atoms file", -6, "ATOMIN");
    }

    int32_t LEND = kStartSet;
    int32_t n = 1;
    for (;;) {
        ATOMIA(IFAT, ATXYZ, ATNAME, IZAT, MAXAT, n, LEND);
        if (LEND != 0) break;
        ++n;
        // the slot behind the last atom stays free for parked standard deviations
        if (n >= MAXAT) file_error("Too many atoms", -6, "ATOMIN");
    }
    SYSTA.key(KeyWord::atom_list_end) = LEND;
    NAT = n - 1;
    if (LEND < 0) put_line(unit::kScreenSpool, " Warning atoms or atmod file: END card missing");

    ATOMST(0, ATXYZ, NAT, KEYT);
    for (int32_t i = 1; i <= NAT; ++i) {
        if (ATNAME(i)(1) == 'Q') {
            ATXYZ.occupancy(i) = 0.0f;
            ATXYZ.b(i) = 0.0f;
        }
    }

    SYSTB.CHIN = s.header;
    KERINB(kNoKeywords, 1);
}

void ATOMIA(int32_t IFAT, AtomSites ATXYZ, FSpan<FStr<6>> ATNAME, FSpan<int32_t> IZAT, int32_t MAXAT,
            int32_t NAT, int32_t& LEND) {
    AtomReaderState& s = atom_reader_state;
    if (NAT < 1 || NAT > MAXAT) file_error("Too many atoms", -6, "ATOMIA");

    Units& u = Units::instance();
    int32_t line = 0;
    if (LEND == kStartSet) {
        KERIFF(IFAT, LITA, 4, LEND);
        line = u.position(IFAT);
        if (!(SYSTB.LIT(kKeywordWord) == "ATOM")) file_error("First atom on atoms or atmod file not: ATOM", -6, "ATOMIA");
    } else {
        SYSTB.CHIN = s.CHIN2;
        LEND = s.LEND2;
        line = s.line2;
        KERINB(kNoKeywords, 1);
    }
    if (LEND != 0) return;

    const ParsedRecord parsed = parsed_registers();
    const FStr<6>& name = parsed.LIT(kNameWord);
    const AtomRecordAt at = record_at(parsed, IFAT, line, name);
    refuse_decimal_comma(at);
    check_numbers_of_record(at, false);
    check_coordinates(at);
    if (name(1) != 'Q') check_occupancy_and_b(parsed, at);
    ATOMCH(IZAT(NAT));
    ATNAME(NAT) = name;
    const FSpan<float> p = ATXYZ.params(NAT);
    for (int i = 1; i <= kAtomParams; ++i) p(i) = SYSTA.FNUM(i);

    // Follow-on records; the first record of another kind is kept for the next call.
    const bool park = NAT < MAXAT;  // standard deviations go to the slot behind the atom
    for (;;) {
        int32_t code = 0;
        KERIFF(IFAT, LITA, 4, code);
        if (code != 0 || SYSTB.LIT(kKeywordWord) == "ATOM") {
            s.CHIN2 = SYSTB.CHIN;
            s.LEND2 = code;
            s.line2 = u.position(IFAT);
            LEND = 0;
            return;
        }
        const AtomRecordAt follow_on = record_at(parsed_registers(), IFAT, u.position(IFAT), ATNAME(NAT));
        refuse_decimal_comma(follow_on);
        switch (SYSTA.NLUSER(1)) {
            case 2: {
                const AtomRecordAt& bij = follow_on;
                check_numbers_of_record(bij, true);
                check_anisotropic(bij, 1, ATNAME(NAT)(1) == 'Q');
                for (int i = kBijParam; i <= kAtomParams; ++i) p(i) = SYSTA.FNUM(i - kBijParam + 1);
                break;
            }
            case 3:
                if (park) {
                    // x, y, z, occupancy and B
                    const FSpan<float> esd = ATXYZ.params(NAT + 1);
                    for (int i = 1; i <= static_cast<int32_t>(AtomParam::b); ++i) esd(i) = SYSTA.FNUM(i);
                }
                break;
            case 4:
                if (park) {
                    const FSpan<float> esd = ATXYZ.params(NAT + 1);
                    for (int i = kBijParam; i <= kAtomParams; ++i) esd(i) = SYSTA.FNUM(i - kBijParam + 1);
                }
                break;
            default:
                file_error("Record on atoms or atmod file not recognised", -6, "ATOMIA");
        }
    }
}

void ATOMST(int32_t KEY, AtomSites ATXYZ, int32_t NAT, int32_t& KEYT) {
    const float FAC = KEY == 1 ? 0.012665146f : 78.95685f;
    const float tiny = 1.0E-6f;
    KEYT = 1;
    for (int32_t n = 1; n <= NAT; ++n) {
        if (std::fabs(ATXYZ.occupancy(n)) < tiny) ATXYZ.occupancy(n) = 1.0f;
        if (ATXYZ.b(n) < tiny) {
            ATXYZ.b(n) = 0.0f;
            ATXYZ.set_isotropic(n);
        } else if (ATXYZ.anisotropic_as_read(n)) {
            KEYT = 3;
        } else {
            ATXYZ.set_isotropic(n);
            if (KEYT == 1) KEYT = 2;
        }
        if (KEY != 0 && std::fabs(ATXYZ.b(n)) >= tiny) {
            ATXYZ.b(n) *= FAC;
            if (ATXYZ.anisotropic(n)) {
                for (const Bij k : {Bij::b22, Bij::b33, Bij::b23, Bij::b13, Bij::b12}) ATXYZ.bij(k, n) *= FAC;
            }
        }
    }
}

void read_atom_list(AtomListValue& a) {
    a.ATXYZ = ATOMX.ATXYZ;
    a.ATNAME = ATNAMA.ATNAME;
    a.IZAT = ATOMX.IZAT;
    a.ITAT = ATOMX.ITAT;
    a.NAT = XDATX.NAT;
    a.KEYT = XDATX.KEYT;
}

void hand_over_atom_list(const AtomListValue& a) {
    ATOMX.ATXYZ = a.ATXYZ;
    ATNAMA.ATNAME = a.ATNAME;
    ATOMX.IZAT = a.IZAT;
    ATOMX.ITAT = a.ITAT;
    XDATX.NAT = a.NAT;
    XDATX.KEYT = a.KEYT;
}

}  // namespace tormex
