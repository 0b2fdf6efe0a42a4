/*
 * Sets the default control parameters in XDATX once per process and lets an optional user file
 * override them. CONDAT assigns the defaults first, then read_file takes the records one by one:
 * KERINA leaves the words in SYSTB, and apply_keywords looks up each table keyword and copies
 * accepted numbers from SYSTA.FNUM into XDATX. The job words in QMJOBX and the compound code in
 * SYSTB have to be settled before the call, because they decide which file and which keywords are
 * accepted. The message count in user_defaults_state tells CONDAT whether to close the output with
 * a separator.
 */
#include "supervisor/user_defaults.hpp"

#include <string>

#include "kernel/keyword_values.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int kJobOther = 0;
constexpr int kJobHolva = 1;
constexpr int kJobKimbraOrient = 2;

// A message to the screen or the listing, counted.
void message(void (*write)(std::string_view), const std::string& line) {
    write(line);
    ++user_defaults_state.NMESS;
}

// Either job word may hold the name, so both are tested. KIMBRA and ORIENT are tested first and
// win over HOLVA if the two words name both.
int job_kind() {
    const FStr<6>& w1 = QMJOBX.LITJ(1);
    const FStr<6>& w2 = QMJOBX.LITJ(2);
    if (w1 == "KIMBRA" || w2 == "KIMBRA" || w1 == "ORIENT" || w2 == "ORIENT") return kJobKimbraOrient;
    if (w1 == "HOLVA" || w2 == "HOLVA") return kJobHolva;
    return kJobOther;
}

// The print classes: a non-zero level moves detailed printing to more visible outputs.
void set_print_classes(int32_t level) {
    XdatxRecord& x = XDATX;
    x.LEV6 = unit::kScreenSpool;
    if (level == 1) {
        x.LEV7 = unit::kLis2;
        x.LEV8 = unit::kDiscard;
    } else if (level == 2) {
        x.LEV7 = unit::kLis2;
        x.LEV8 = unit::kLis2;
    } else {
        // Any non-zero level other than 1 or 2 lands here, negative ones included.
        x.LEV7 = unit::kListingSpool;
        x.LEV8 = unit::kLis2;
    }
}

// One keyword record: each keyword of the table found with a number after it.
void apply_keywords() {
    XdatxRecord& x = XDATX;
    const int kind = user_defaults_state.job_kind;
    for (int32_t k = 1; k <= kCondatKeywordCount; ++k) {
        int32_t KEND = 0;
        int32_t KTOT = 0;
        // KEND is used as the index in SYSTA.FNUM of the keyword's first number. The loop covers
        // the whole table, so one record can set several parameters.
        KERING(kCondatKeywords(k).view(), KEND, KTOT);
        if (KEND <= 0) continue;
        const float value = SYSTA.FNUM(KEND);
        switch (k) {
            case 1:
                // A number at or below the threshold is dropped without a message and the earlier
                // value stays: STLMAX 0.005 leaves the default 0.0.
                if (value > 0.01f) {
                    x.STLMAX = value;
                    message(screen, " CONDAT: STLMAX =" + edit_F(value, 10, 5));
                }
                break;
            case 2:
                // With KEND 2 the limits come from FNUM(2), FNUM(3) and FNUM(4); with too few
                // numbers HKLMAX keeps all its old values.
                if (KTOT >= 3) {
                    for (int i = 1; i <= 3; ++i) x.HKLMAX(i) = SYSTA.FNUM(KEND + i - 1);
                    message(screen, " CONDAT: HKLMAX =" + edit_F(x.HKLMAX(1), 5, 0) + edit_F(x.HKLMAX(2), 5, 0) +
                                    edit_F(x.HKLMAX(3), 5, 0));
                } else {
                    message(screen, " CONDAT error: HKLMAX needs 3 numbers !");
                }
                break;
            case 3:
                if (value > 0.00001f) {
                    x.SCALE = value;
                    message(screen, " CONDAT: SCALE  =" + edit_F(value, 10, 5));
                }
                break;
            case 4:
                if (value > 0.001f) {
                    x.BOV = value;
                    message(screen, " CONDAT: BOV  =" + edit_F(value, 8, 4));
                }
                break;
            case 5:
                // BP is skipped silently for KIMBRA and ORIENT jobs; BR below is stricter and is
                // taken only when HOLVA is not named either.
                if (value > 0.001f && kind != kJobKimbraOrient) {
                    x.BP = value;
                    message(screen, " CONDAT: BP   =" + edit_F(value, 8, 4));
                    if (kind == kJobHolva) message(screen, "      note: BP   = BPatt used for sharpening");
                }
                break;
            case 6:
                if (value > 0.001f && kind == kJobOther) {
                    x.BR = value;
                    message(screen, " CONDAT: BR   =" + edit_F(value, 8, 4));
                }
                break;
            case 11: {
                // The level is rounded, so 1.6 selects level 2, while 0.4 stores 0 and leaves the
                // print classes as they stand.
                x.LEVEL = NINT(value);
                if (x.LEVEL != 0) {
                    set_print_classes(x.LEVEL);
                    message(screen, " CONDAT: PRINT LEVEL =" + edit_I(x.LEVEL, 2));
                }
                break;
            }
            default:
                break;  // control words of other programs
        }
    }
}

// The first record must be the CONDAT header; a wrong one ends the reading before any parameter is
// changed. Later records apply in file order, so a repeated keyword overrides its earlier value.
void read_file() {
    UserDefaultsState& s = user_defaults_state;
    for (;;) {
        int32_t LEND = 0;
        KERINA(unit::kUserDefaults, kCondatKeywords, kCondatKeywordCount, LEND);
        if (LEND != 0) return;  // END, FINISH, STOP or the end of the file
        ++s.NREC;
        const FStr<6>& first = SYSTB.LIT(1);
        if (s.NREC == 1) {
            if (!(first == "CONDAT")) {
                screen("");
                message(screen, " Incorrect condat file: ignored! ");
                return;
            }
            // A blank second word makes the file valid for any compound.
            if (!SYSTB.LIT(2).is_blank() && !(SYSTB.LIT(2) == SYSTB.CCODE)) {
                listing("");
                message(listing, " Incorrect CCODE on condat file: ignored! ");
                return;
            }
            continue;
        }
        if (first == "TITLE") {
            message(screen, "  CONDAT: " + std::string(SYSTB.CHIN.sub(1, 61)));
        } else if (first == "REMARK") {
            continue;
        } else {
            // Must precede apply_keywords, which reads the job kind from the saved state.
            s.job_kind = job_kind();
            apply_keywords();
        }
    }
}

}  // namespace

void CONDAT() {
    UserDefaultsState& s = user_defaults_state;
    // Later calls leave here, so parameters changed since the first call are not reset to the
    // defaults.
    if (s.NCALL != 0) return;
    s.NCALL = 1;
    s.NMESS = 0;

    XdatxRecord& x = XDATX;
    x.STLMAX = 0.0f;
    KERNZA(0.0f, x.HKLMAX, 3);
    x.SCALE = 1.0f;
    x.BOV = 2.0f;
    x.BP = 2.0f;
    x.BR = 2.0f;
    x.LEVEL = 0;
    x.LEV6 = unit::kListingSpool;
    x.LEV7 = unit::kLis2;
    x.LEV8 = unit::kDiscard;

    int32_t KINQ = 0;
    FILINQ(unit::kUserDefaults, "CONDAT", Form::Formatted, Access::Input, KINQ);
    // Any other result of the inquiry leaves the defaults above in force.
    if (KINQ == 0) {
        read_file();
        if (s.NMESS > 0) {
            screen(" " + std::string(20, '-'));
            screen("");
        }
        FILCLO(unit::kUserDefaults, Disposition::Keep);
        WR24();
    }
    // Output sent to this unit is discarded.
    Units::instance().open_scratch(unit::kDiscard, Form::Formatted);
}

}  // namespace tormex
