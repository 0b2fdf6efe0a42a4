/*
 * Brackets the run of one program between KEPROG and KEPROX, which work on the shared registers
 * SYSTB, SYSTA and SYSTC. KEPROG stores the program name first, because both the banner and the
 * check of the queue's head read it from there. The queue file is shortened by one record per
 * start, so the next name stands at its head when the program ends. KEPROX leaves its outcome in
 * the key word IDOKA unless that word already asks for the end of the run.
 */
#include "kernel/program_frame.hpp"

#include <string>

#include "kernel/control_data_buffer.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/conversions.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

constexpr int32_t kQueueUnit = unit::kQueueFrame;

// The wiring of the program, not state of a run.
BannerSet installed_banner_set = nullptr;
// Counts the records behind the head only; the head is checked but not stored, so a queue of 1400
// records still passes.
constexpr int32_t kBufferRecords = 1399;

void banner() {
    const std::string head = " ============ Program " + edit_A(SYSTB.PROGNM.view(), 8);
    put_line(unit::kListingSpool, " ");
    put_line(unit::kListingSpool, " ");
    if (RECYXX.NRECYR == 0) {
        put_line(unit::kListingSpool, head);
        const FStr<8>& p = SYSTB.PROGNM;
        // Reached only outside recycling; in a recycling run these three get the cycle line like
        // the others.
        if (p == FStr<8>("DUNSEL") || p == FStr<8>("KIMBRA") || p == FStr<8>("ORIENT")) {
            put_line(unit::kListingSpool, " " + std::string(27, '='));
            put_line(unit::kListingSpool, " ");
        }
        return;
    }
    const int32_t set = installed_banner_set != nullptr ? installed_banner_set() : 0;
    // Cycle 2 with NRECYS = 5 and NRECYT = 1 ends the line with "[cycle  2 / 5 1]".
    put_line(unit::kListingSpool, head + edit_X(8) + "IPAT=" + edit_I(set, 2) + edit_X(4) + "[cycle" +
                                edit_I(RECYXX.NRECYR, 3) + " /" + edit_I(RECYXX.NRECYS, 2) +
                                edit_I(RECYXX.NRECYT, 2) + "]");
    put_line(unit::kListingSpool, " ");
}

// Takes the head off the queue: the records behind it are read into XCH80 and written back over
// the file, which then ends behind them (an empty file when the head was its only record).
void advance_queue() {
    FILCLO(kQueueUnit, Disposition::Keep);
    int32_t KINQ = 0;
    FILINQ(kQueueUnit, "QMSYST", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR("No qmsyst file", 152, "KEPROG");

    int32_t LEND = 0;
    KERINA(kQueueUnit, SYSTB.LIT, 1, LEND);
    // Only six characters are compared, as the parser keeps no more of a word. LEND needs no test:
    // an empty queue leaves no word to match the name.
    if (!(SYSTB.LIT(kKeywordWord) == SYSTB.PROGNM.sub(1, 6))) KERROR(" Incorrect qmsyst file", 152, "KEPROG");

    int32_t NCH = 0;
    for (;;) {
        // Only -1 ends the loop, so records that begin with END, FINISH or STOP (4 to 6) stay in
        // the queue. The raw text in CHIN is saved, not the parsed words, which are cut to six
        // upper-case characters.
        KERINA(kQueueUnit, SYSTB.LIT, 1, LEND);
        if (LEND == -1) break;
        if (NCH == kBufferRecords) KERROR("qmsyst too big", 801, "KEPROG");
        XCH80.CH80(++NCH) = SYSTB.CHIN;
    }

    Units& u = Units::instance();
    u.rewind(kQueueUnit);
    for (int32_t i = 1; i <= NCH; ++i) put_line(kQueueUnit, XCH80.CH80(i).view());
    // One record fewer is written than was read, so the end has to be set anew behind the last
    // one.
    u.endfile(kQueueUnit);
    u.rewind(kQueueUnit);
    FILCLO(kQueueUnit, Disposition::Keep);
}

}  // namespace

bool install_banner_set(BannerSet set) {
    installed_banner_set = set;
    return true;
}

void KEPROG(std::string_view NAME) {
    SYSTB.PROGNM = NAME;
    SYSTB.PROSNM.blank();
    // This also wipes the 17 that the previous KEPROX left in IDOKA; a -17 set before this point
    // is lost too.
    KERNZI(0, SYSTA.KEYS, 28);
    // Switches below kFirstProgramSwitch carry over from program to program.
    for (int i = kFirstProgramSwitch; i <= SYSTC.SWITCH.extent(1); ++i) SYSTC.SWITCH(i) = 0;
    WR24();
    put_line(unit::kLis2, "");
    banner();
    WR24();
    for (int i = 1; i <= 3; ++i) put_line(unit::kLis2, "");
    advance_queue();
}

void KEPROX() {
    put_line(unit::kLis2, "");
    put_line(unit::kLis2, " End of program " + edit_A(SYSTB.PROGNM.view(), 8));
    put_line(unit::kLis2, " " + std::string(46, '='));
    put_line(unit::kLis2, "");
    put_line(unit::kLis2, "");
    // Console output and both listings stay open, so that later steps can still write to them.
    for (int32_t u = 1; u <= 20; ++u) {
        if (u == unit::kConsoleOut || u == unit::kLis1 || u == unit::kLis2) continue;
        FILCLO(u, Disposition::Keep);
    }
    // Tested before the next line overwrites the request, and after the data units have been
    // closed.
    if (SYSTA.key(KeyWord::IDOKA) == -17) QMEXIT();
    SYSTA.key(KeyWord::IDOKA) = 17;
}

}  // namespace tormex
