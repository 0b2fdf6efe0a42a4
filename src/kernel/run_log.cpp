/*
 * Writes and searches the run log of a compound. LOGWR takes its text from the shared register
 * CHOUT and writes over the closing END; LOGRD parses record after record and keeps the last match
 * before that END. Both open the file through open_log, so damaged lines are named in one place.
 * The parsed result lives in shared registers that the next parse overwrites, which is why
 * read_log_entry returns it as a value.
 */
#include "kernel/run_log.hpp"

#include <string>

#include "kernel/keyword_parser.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

std::string entry(const FStr<60>& text) { return edit_A(SYSTB.PROGNM.view(), 8) + " 0  " + text.str(); }

// Opens the log on IQML as FILINQ does, passing over damaged lines, which are named once in the
// process (until the next entry the log keeps them on disk, and it is read more than once).
void open_log(int32_t IQML, Access key, int32_t& KINQ) {
    FILINQ(IQML, "QMLOG", Form::Formatted, key, KINQ, true);
    // KINQ -1 means that no log existed, so there are no damaged lines to name.
    if (KINQ == -1 || run_log_state.damage_named) return;
    for (const std::string& line : Units::instance().passed_over()) {
        screen(" File qmlog: " + line + " passed over");
        run_log_state.damage_named = true;
    }
}

}  // namespace

void LOGWR(int32_t IQML) {
    if (SYSTB.CCODE.is_blank()) return;
    // Copied first because CHOUT is blanked on the new-log path before the entry is written.
    const FStr<60> CHOUT2 = SYSTB.CHOUT.sub(1, 60);
    Units& u = Units::instance();

    int32_t KINQ = 0;
    open_log(IQML, Access::Output, KINQ);
    if (KINQ == -1) {
        put_line(IQML, "QMLOG " + SYSTB.CCODE.str() + "  DATA FILE    DO NOT DESTROY");
        put_line(unit::kScreenSpool, " Welcome to TORMEX Wonderland");
        put_line(IQML, entry(FStr<60>("RUN   1")));
        SYSTB.CHOUT.blank();
        SYSTA.kstat(StatusWord::IRUN) = 1;
        if (CHOUT2.is_blank()) return;
    } else {
        // The entry replaces the first END record and everything behind it.
        std::string rec;
        bool found = false;
        while (u.read_record(IQML, rec)) {
            // Only three columns are compared, so any record that begins with END counts as the
            // end. The first three columns of CHIN are overwritten by this scan.
            SYSTB.CHIN.set_sub(1, 3, rec);
            if (SYSTB.CHIN.sub(1, 3) == "END") {
                found = true;
                break;
            }
        }
        if (!found) put_line(unit::kLis1, " Warning: no END record found on the qmlog file");
        // Without this step back the entry would land behind the END just read, where LOGRD, which
        // stops at the first end marker, would not find it.
        u.backspace(IQML);
    }
    if (run_log_state.NCALL == 0) {
        run_log_state.NCALL = 1;
        put_line(IQML, "-");
    }
    put_line(IQML, entry(CHOUT2));
    put_line(IQML, "END");
    put_line(IQML, "END");
    SYSTB.CHOUT.blank();
}

void LOGWR(int32_t IQML, std::string_view text) {
    // Replaces whatever CHOUT held. If the compound code is blank, LOGWR returns early and the
    // text stays there.
    SYSTB.CHOUT = text;
    LOGWR(IQML);
}

void LOGRD(int32_t IQML, const FStr<6>& LITX, int32_t& KLOG) {
    // LOGWR leaves the log open behind its last record; closing it lets the search start again
    // from the top.
    FILCLO(IQML, Disposition::Keep);
    if (drop_link("QMLOG")) {
        KLOG = -1;
        return;
    }
    open_log(IQML, Access::Input, KLOG);
    if (KLOG == -1) return;

    KLOG = 0;
    int32_t ICOUNT = 0;
    int32_t IREGEL = 0;
    FStr<72> CHINX;
    for (;;) {
        int32_t LEND = 0;
        KERINA(IQML, FSpan<const FStr<6>>(&LITX, 1), 1, LEND);
        // Only the first record is held to the header test; for later ones LEND -1 merely ends the
        // search with a warning.
        if (ICOUNT == 0 && (LEND == -1 || !(SYSTB.LIT(kKeywordWord) == "QMLOG"))) {
            put_line(unit::kScreenSpool, " QMLOG searching for " + LITX.str());
            put_line(unit::kScreenSpool, " Requested QMLOG incorrect; unit, name= " + edit_I(IQML, 4) +
                                       SYSTB.LIT(kKeywordWord).str() + " ?? " + SYSTB.LIT(kNameWord).str());
            put_line(unit::kScreenSpool, " ");
            // The log is the user's history of the compound: it is not replaced here; the user
            // learns what is wrong with it and how to start afresh.
            put_line(unit::kScreenSpool, LEND == -1 ? " The run log qmlog is damaged: it holds no readable line"
                                                    : " The run log qmlog is damaged: its first line is no QMLOG header");
            put_line(unit::kScreenSpool, " It is kept as it is. Rename it (to qmlog.old, say) and run again:");
            put_line(unit::kScreenSpool, " a new log is then started, which knows no earlier runs.");
            put_line(unit::kScreenSpool, " ");
            KERNER(-4, "LOGRD");
        }
        ++ICOUNT;
        if (LEND == -1) {
            put_line(unit::kLis1, " Warning: no END marker on the qmlog file");
            break;
        }
        if (LEND == 4 || LEND == 5 || LEND == 6) break;
        // The first position within a record counts, but a later record overwrites KLOG, IREGEL
        // and CHINX, so the last match wins.
        for (int32_t i = 1; i <= SYSTA.NLIT; ++i) {
            if (SYSTB.LIT(i) == LITX) {
                KLOG = i;
                IREGEL = ICOUNT;
                CHINX = SYSTB.CHIN.sub(1, 72);
                break;
            }
        }
    }
    if (KLOG == 0) return;

    // The search ran on past the match, so the registers hold a later record. The saved 72 columns
    // are put back and parsed again to restore the words that KLOG points into.
    SYSTB.CHIN = CHINX;
    KERINB(FSpan<const FStr<6>>(&LITX, 1), 1);
    Units& u = Units::instance();
    u.rewind(IQML);
    std::string skip;
    // Reading IREGEL records from the top leaves the file directly behind the match: for a match
    // in record 5, five reads.
    for (int32_t i = 1; i <= IREGEL; ++i) u.read_record(IQML, skip);
}

ParsedRecord read_log_entry(int32_t IQML, const FStr<6>& LITX, int32_t& KLOG) {
    LOGRD(IQML, LITX, KLOG);
    return parsed_registers();
}

}  // namespace tormex
