#include "supervisor/user_defaults.hpp"

#include <string>

#include "kernel/conversions.hpp"
#include "kernel/file_layer.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/keyword_values.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/registers.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/spool.hpp"
#include "kernel/units.hpp"

namespace tormex {

const std::array<FStr<6>, 20> kCondatKeywords = {"STLMAX", "HKLMAX", "SCALE",  "BOV",    "BP",     "BR",    "$DUMM$",
                                                  "PARAMS", "VMAX",   "MIN",    "PRINT",  "PRIMAP", "LOCCEN", "NCEST",
                                                  "ACCEPT", "EMIN",   "SCSG",   "BHSG",   "DAMP",   "PRIMAP"};

namespace {

constexpr int32_t kCondatUnit = 13;
constexpr int32_t kDiscardUnit = 27;
constexpr int32_t kScreen = 9;
constexpr int32_t kListing = 24;
constexpr int kJobOther = 0;
constexpr int kJobHolva = 1;
constexpr int kJobKimbraOrient = 2;

void message(int32_t unit, const std::string& line) {
    put_line(unit, line);
    ++user_defaults_state.NMESS;
}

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
    if (level == 1) {
        x.LEV6 = 9;
        x.LEV7 = 8;
        x.LEV8 = 27;
    } else if (level == 2) {
        x.LEV6 = 9;
        x.LEV7 = 8;
        x.LEV8 = 8;
    } else {
        x.LEV6 = 9;
        x.LEV7 = 24;
        x.LEV8 = 8;
    }
}

// One keyword record: each keyword of the table found with a number after it.
void apply_keywords() {
    XdatxRecord& x = XDATX;
    const int kind = user_defaults_state.job_kind;
    for (std::size_t k = 0; k < kCondatKeywords.size(); ++k) {
        int32_t KEND = 0;
        int32_t KTOT = 0;
        KERING(kCondatKeywords[k].view(), KEND, KTOT);
        if (KEND <= 0) continue;
        const float value = SYSTA.FNUM(KEND);
        switch (k + 1) {
            case 1:
                if (value > 0.01f) {
                    x.STLMAX = value;
                    message(kScreen, " CONDAT: STLMAX =" + edit_F(value, 10, 5));
                }
                break;
            case 2:
                if (KTOT >= 3) {
                    for (int i = 1; i <= 3; ++i) x.HKLMAX(i) = SYSTA.FNUM(KEND + i - 1);
                    message(kScreen, " CONDAT: HKLMAX =" + edit_F(x.HKLMAX(1), 5, 0) + edit_F(x.HKLMAX(2), 5, 0) +
                                         edit_F(x.HKLMAX(3), 5, 0));
                } else {
                    message(kScreen, " CONDAT error: HKLMAX needs 3 numbers !");
                }
                break;
            case 3:
                if (value > 0.00001f) {
                    x.SCALE = value;
                    message(kScreen, " CONDAT: SCALE  =" + edit_F(value, 10, 5));
                }
                break;
            case 4:
                if (value > 0.001f) {
                    x.BOV = value;
                    message(kScreen, " CONDAT: BOV  =" + edit_F(value, 8, 4));
                }
                break;
            case 5:
                if (value > 0.001f && kind != kJobKimbraOrient) {
                    x.BP = value;
                    message(kScreen, " CONDAT: BP   =" + edit_F(value, 8, 4));
                    if (kind == kJobHolva) message(kScreen, "      note: BP   = BPatt used for sharpening");
                }
                break;
            case 6:
                if (value > 0.001f && kind == kJobOther) {
                    x.BR = value;
                    message(kScreen, " CONDAT: BR   =" + edit_F(value, 8, 4));
                }
                break;
            case 11: {
                KERF2I(FSpan<const float>(&value, 1), FSpan<int32_t>(&x.LEVEL, 1), 1);
                if (x.LEVEL != 0) {
                    set_print_classes(x.LEVEL);
                    message(kScreen, " CONDAT: PRINT LEVEL =" + edit_I(x.LEVEL, 2));
                }
                break;
            }
            default:
                break;  // control words of other programs
        }
    }
}

void read_file() {
    UserDefaultsState& s = user_defaults_state;
    for (;;) {
        int32_t LEND = 0;
        const int32_t n = static_cast<int32_t>(kCondatKeywords.size());
        KERINA(kCondatUnit, FSpan<const FStr<6>>(kCondatKeywords.data(), n), n, LEND);
        if (LEND != 0) return;  // END, FINISH, STOP or the end of the file
        ++s.NREC;
        const FStr<6>& first = SYSTB.LIT(1);
        if (s.NREC == 1) {
            if (!(first == "CONDAT")) {
                put_line(kScreen, "");
                message(kScreen, " Incorrect CONDAT file: ignored! ");
                return;
            }
            if (!SYSTB.LIT(2).is_blank() && !(SYSTB.LIT(2) == SYSTB.CCODE)) {
                put_line(kListing, "");
                message(kListing, " Incorrect CCODE on CONDAT file: ignored! ");
                return;
            }
            continue;
        }
        if (first == "TITLE") {
            message(kScreen, "  CONDAT: " + std::string(SYSTB.CHIN.sub(1, 61)));
        } else if (first == "REMARK") {
            continue;
        } else {
            s.job_kind = job_kind();
            apply_keywords();
        }
    }
}

}  // namespace

void CONDAT() {
    UserDefaultsState& s = user_defaults_state;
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
    x.LEV6 = 24;
    x.LEV7 = 8;
    x.LEV8 = 27;

    int32_t KINQ = 0;
    FILINQ(kCondatUnit, "CONDAT", "FORMATTED", "INPUT", KINQ);
    if (KINQ == 0) {
        read_file();
        if (s.NMESS > 0) {
            put_line(kScreen, " " + std::string(20, '-'));
            put_line(kScreen, "");
        }
        FILCLO(kCondatUnit, "KEEP");
        WR24();
    }
    // Output sent to this unit is discarded.
    Units::instance().open_scratch(kDiscardUnit, Form::Formatted);
}

}  // namespace tormex
