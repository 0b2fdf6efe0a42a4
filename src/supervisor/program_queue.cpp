/*
 * Builds qmsyst either from a given word list or from the PROGRAM records of conda, closing the
 * list with STOP in both cases. QMSTYX reads conda twice, first to fill the queue and then to list
 * it, and finishes the supervisor run through KEPROX.
 */
#include "kernel/keyword_parser.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/program_queue.hpp"

#include <string>

#include "kernel/program_frame.hpp"
#include "kernel/record_reader.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

void write_program_queue(int32_t IUNIT, std::initializer_list<std::string_view> words) {
    int32_t KINQ = 0;
    FILINQ(IUNIT, "QMSYST", Form::Formatted, Access::Output, KINQ);
    // FStr<6> brings each word to the six characters the dispatcher compares; an empty list leaves
    // STOP alone in the queue.
    for (std::string_view w : words) put_line(IUNIT, FStr<6>(w).view());
    put_line(IUNIT, "STOP");
    FILCLO(IUNIT, Disposition::Keep);
}

void QMSTYX() {
    QueueWriterState& s = queue_writer_state;
    aux("");
    aux(" ***** subroutine QMSTIX");
    aux("");

    s.crysda_last = false;
    const int32_t queue = SYSTA.IFILE(unit::kQueue);
    const int32_t conda = SYSTA.IFILE(unit::kControlData);
    int32_t KINQ = 0;
    FILINQ(queue, "QMSYST", Form::Formatted, Access::Output, KINQ);
    Units& u = Units::instance();
    u.rewind(conda);

    for (;;) {
        int32_t LEND = 0;
        KERINA(conda, kNoKeywords, 1, LEND);
        if (LEND == -1 || LEND == 5 || LEND == 6) break;
        // The parser's words are compared at six characters, so PROGRAM appears as PROGRA.
        if (!(SYSTB.LIT(1) == "PROGRA")) continue;
        s.word8 = SYSTB.LIT(2).view();
        // Set afresh at each PROGRAM record, so only the last one counts: QMMAIN then CRYSDA gives
        // true, CRYSDA then QMMAIN false.
        s.crysda_last = s.word8 == "CRYSDA  ";
        put_line(queue, s.word8.view());
        aux(" qmsyst file : " + s.word8.str());
    }
    put_line(queue, "STOP");
    FILCLO(queue, Disposition::Keep);

    if (s.crysda_last) {
        FILCLO(conda, Disposition::Delete);
        SYSTA.key(KeyWord::IDOKA) = -17;
        KEPROX();
    }

    // The loop above has read conda forward, so the listing needs a second rewind to show it from
    // the first record.
    u.rewind(conda);
    WR24();
    aux("");
    aux(" Contents of the conda file:");
    std::string record;
    while (u.read_record(conda, record)) {
        aux("   " + FStr<72>(record).str());
    }
    FILCLO(conda, Disposition::Keep);
    KEPROX();
    SYSTA.key(KeyWord::IDOKA) = 17;
}

}  // namespace tormex
