/*
 * Turns the keyword records of conda into the starting state of an orientation scan. ORVIN resets
 * the scan record, then hands each record to the reader of its keyword, which checks the numbers
 * and stores them in the shared ScandaRecord or in the caller's VMAXIN and IPRPAT. Malformed input
 * ends the run through KERROR, so the code behind a check relies on it. Once the records are used
 * up, the C increments summed by the PARAMS reader become one average step.
 */
#include "orientation/orientation_control.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/control_data.hpp"
#include "kernel/record_reader.hpp"
#include "orientation/orientation_records.hpp"
#include "patterson/holva_setup.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kOrvinName = "ORVIN";
constexpr const char* kInputError = " Input for ORIENT not correct ";

// The keyword table; the index of a record's keyword is the code the reader returns. "$QXR$" and
// the blank word are accepted slots without a meaning.
const FArray<FStr<6>, 7> LITA = {FStr<6>("ORIENT"), FStr<6>("VMAX"),   FStr<6>("PARAMS"), FStr<6>("MIN"),
                                 FStr<6>("$QXR$"),  FStr<6>("PRIMAP"), FStr<6>("")};
// LITAM has to equal the length of LITA, and the case labels in ORVIN are positions in that table:
// moving a word changes which reader its record reaches.
constexpr int32_t LITAM = 7;
const FArray<FStr<6>, 3> PRIMAP_ITEMS = {FStr<6>("PATIN"), FStr<6>("DEK"), FStr<6>("MAPSIG")};

// Number i of the record; a number not given reads as 0.
float number(const ParsedRecord& r, int32_t i) { return i <= r.NFNUM ? r.FNUM(i) : 0.0f; }

[[noreturn]] void input_error() { KERROR(kInputError, -6, kOrvinName); }

// A first number below 1.1 is refused unless a second number follows and the first is zero or
// negative. So 0.5 alone ends the run, while 0 followed by 1 passes unlisted, leaves VMAXIN at 0
// and sets KWVLEN to 1.
void read_vmax(const ParsedRecord& r, ScandaRecord& s, float& VMAXIN) {
    const float v = number(r, 1);
    VMAXIN = v;
    const bool key_given = r.NFNUM >= 2;
    if (!(key_given && v <= 0.0f)) {
        listing(" VMAX input =" + edit_F(v, 7, 2));
        if (v < 1.1f) KERROR(" Error: No value for VMAX ", -1, kOrvinName);
    }
    if (key_given) {
        s.KWVLEN = NINT(number(r, 2));
        if (s.KWVLEN == 1) {
            listing(" Sorting of vectors on Weight * SQRT(Vector-length)");
        } else if (s.KWVLEN >= 2) {
            listing(" Sorting of vectors on Weight * Vector-length");
        }
    }
}

// Numbers come in threes, start, increment and count, for A, B and C: J = 2 takes items 4, 5 and
// 6. A count left out reads as 0 and is refused before the set is listed.
void read_params(const ParsedRecord& r, ScandaRecord& s) {
    // The table holds MAXPA sets; a further record is refused before it could be stored.
    if (s.MPAR >= MAXPA) input_error();
    s.MPAR = s.MPAR + 1;
    const int32_t M = s.MPAR;
    if (M == 1) listing(" Set nr.     Abeg  Ainc Nr.     Bbeg  Binc Nr.     Cbeg  Cinc Nr.");
    for (int32_t J = 1; J <= 3; ++J) {
        s.PAR1(J, M) = number(r, 3 * J - 2);
        s.PAR2(J, M) = number(r, 3 * J - 1);
        s.NPAR(J, M) = NINT(number(r, 3 * J));
        if (s.NPAR(J, M) < 1) input_error();
    }
    std::string line = " Set" + edit_I(M, 3);
    for (int32_t J = 1; J <= 3; ++J) line += edit_F(s.PAR1(J, M), 10, 1) + edit_F(s.PAR2(J, M), 6, 1) + edit_I(s.NPAR(J, M), 3);
    listing(line);
    if (r.NFNUM != 9) input_error();
    for (int32_t J = 1; J <= 3; ++J) {
        // An increment below 0.01 passes only with a count of 1, where no step is taken.
        if (s.NPAR(J, M) < 1 || (s.PAR2(J, M) < 0.01f && s.NPAR(J, M) > 1)) input_error();
    }
    // A row of a scan set holds at most MAXCPT points of C; refused here, before the map is loaded.
    if (s.NPAR(SetAngle::C, M) > MAXCPT) input_error();
    s.DELC = s.DELC + s.PAR2(SetAngle::C, M);
}

// Four numbers fill MIN4 and may repeat but not fall; otherwise a first number between 0.05 and
// 0.95 becomes FVMIN, and one to three others fill MINM and must rise strictly. Thus 0.4 sets
// FVMIN, 3 5 8 gives MININ = 3, and 3 3 is refused.
void read_min(const ParsedRecord& r, ScandaRecord& s) {
    const int32_t n = r.NFNUM;
    if (n == 4) {
        for (int32_t i = 1; i <= 4; ++i) s.MIN4(i) = NINT(number(r, i));
        if (!(0 < s.MIN4(1) && s.MIN4(1) <= s.MIN4(2) && s.MIN4(2) <= s.MIN4(3) && s.MIN4(3) <= s.MIN4(4)))
            KERROR("Incorrect MIN - parameters...", 440, kOrvinName);
        return;
    }
    const float f = number(r, 1);
    if (n >= 1 && f > 0.05f && f < 0.95f) {
        s.FVMIN = f;
        return;
    }
    for (int32_t i = 1; i <= 3; ++i) s.MINM(i) = NINT(number(r, i));
    std::string line = " MIN values: M = ";
    for (int32_t i = 1; i <= std::min(n, 3); ++i) line += edit_I(s.MINM(i), 3);
    listing(line);
    if (n < 1 || n > 3) input_error();
    if (s.MINM(1) < 1) input_error();
    for (int32_t i = 2; i <= n; ++i)
        if (s.MINM(i) <= s.MINM(i - 1)) input_error();
    s.MININ = n;
}

// DEK is accepted without effect; a word outside PRIMAP_ITEMS ends the run.
void read_primap(const ParsedRecord& r, ScandaRecord& s, int32_t& IPRPAT) {
    for (int32_t i = 2; i <= r.NLIT; ++i) {
        int32_t LEND = 0;
        KEREQ6(r.LIT(i), PRIMAP_ITEMS, 3, LEND);
        if (LEND == 1) {
            IPRPAT = 8;
        } else if (LEND == 3) {
            s.IPRSIG = 8;
        } else if (LEND != 2) {
            screen(" Incorrect PRIMAP parameters ");
            input_error();
        }
    }
    listing(" Print" + edit_A(columns(r.CHIN.view(), 7, 72), 66));
}

}  // namespace

int32_t orientation_symmetry_code(int32_t ILAUE, int32_t IUNIQ) {
    // The Patterson programs' table, except for 2/m with the unique axis a, which the orientation
    // search gives the code 1.
    const int32_t code = patterson_symmetry_code(ILAUE, IUNIQ);
    return code == -2 ? 1 : code;
}

// VMAXIN and IPRPAT are not reset here, so the caller's values stand when no VMAX or PRIMAP record
// comes.
void ORVIN(int32_t ICOND, ScandaRecord& s, float& VMAXIN, int32_t& IPRPAT, int32_t& MPARIX) {
    s.FVMIN = -1.0f;
    s.KWVLEN = 0;
    s.MPAR = 0;
    s.DELC = 0.0f;
    s.MININ = 0;
    s.IPRSIG = 0;
    int32_t NCONIN = 0;
    KERNZI(0, s.MM, 3);
    KERNZI(0, s.MINM, 3);
    KERNZI(0, s.MIN4, 4);
    for (;;) {
        int32_t KEND = 0;
        const ParsedRecord r = read_control_record(ICOND, LITA, LITAM, KEND);
        if (KEND < 0) {
            listing(" No CONDA file: default run");
            break;
        }
        if (KEND == 0) break;
        NCONIN = NCONIN + 1;
        if (NCONIN == 2) listing(" CONDA control data:");
        switch (KEND) {
            case 2: read_vmax(r, s, VMAXIN); break;
            case 3: read_params(r, s); break;
            case 4: read_min(r, s); break;
            case 6: read_primap(r, s, IPRPAT); break;
            default: break;  // the PROGRAM record, "$QXR$", the blank word
        }
    }

    // DELC is still a sum here. Two sets with C increments 5 and 10 give 15 / 2 = 7.5; a larger
    // average is cut to 10, and one below 0.1, or no set at all, also becomes 10.
    if (s.MPAR > 0) s.DELC = std::min(s.DELC / static_cast<float>(s.MPAR), 10.0f);
    if (s.DELC < 0.1f) s.DELC = 10.0f;
    s.DELCIN = s.DELC;
    if (s.MPAR > 0) listing(" Starting value of DELC (aver. increment C):" + edit_F(s.DELC, 6, 2));
    FILCLO(ICOND, Disposition::Keep);
    s.MPARIN = s.MPAR;
    MPARIX = s.MPAR;
}

}  // namespace tormex
