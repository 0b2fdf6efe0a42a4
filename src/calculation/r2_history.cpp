/*
 * Reads back from the model history ATTEM what the set headers of one run recorded. GETR2X takes
 * the records one by one through KERINA, and the tests on a header work on the parser registers
 * that this latest read filled. With KEY 0 it goes through the whole file, fills RECYXX.R2CYC and
 * closes the file; with KEY above 0 it stops at one header and leaves the file open, so that the
 * caller can read the set.
 */
#include "calculation/r2_history.hpp"

#include <algorithm>
#include <cctype>

#include "kernel/keyword_parser.hpp"
#include "kernel/keyword_values.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// The number after a keyword of the record in the parser registers.
bool number_after(std::string_view word, float& value) {
    // value is left as it was when the word is missing, so the result must be tested before the
    // number is used.
    int32_t kend = 0, ktot = 0;
    KERING(word, kend, ktot);
    if (kend <= 0) return false;
    value = SYSTA.FNUM(kend);
    return true;
}

bool is_set_header() { return SYSTA.NLIT >= 1 && SYSTA.NFDOL(1) < 0 && SYSTB.LIT(1) == "ATOMS"; }

}  // namespace

std::string run_field(int32_t IRUN) {
    // 12 gives " RUN  12"; 1000 would fill all four columns and join the word, so it takes the
    // second form, " RUN 1000".
    if (IRUN >= -99 && IRUN <= 999) return " RUN" + edit_I(IRUN, 4);
    return " RUN " + std::to_string(IRUN);
}

bool header_run_number(int32_t& IRUN) {
    float run = 0.0f;
    if (number_after("RUN", run)) {
        IRUN = NINT(run);
        return true;
    }
    // Headers written before the run field kept its blank carry "RUN1000" as one word.
    for (int32_t i = 1; i <= SYSTA.NLIT; ++i) {
        const std::string w = word_as_given(i);
        // RUN and one to nine digits: the upper limit keeps the number at 999999999 or less, which
        // int32_t holds.
        if (w.size() < 4 || w.size() > 12) continue;
        std::string head = w.substr(0, 3);
        std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::toupper(c); });
        if (head != "RUN") continue;
        const std::string digits = w.substr(3);
        if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        IRUN = static_cast<int32_t>(std::stol(digits));
        return true;
    }
    return false;
}

void GETR2X(int32_t KEY, int32_t IATT, int32_t IRUN, int32_t& KEND) {
    KEND = 0;
    if (KEY == 0) {
        for (int32_t c = 1; c <= 39; ++c) RECYXX.R2CYC(c) = -1.0f;
    }
    int32_t KINQ = 0;
    FILINQ(IATT, "ATTEM", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) return;
    int32_t last = 0;
    for (;;) {
        int32_t LEND = 0;
        KERINA(IATT, kNoKeywords, 1, LEND);
        if (LEND == -1 || LEND == 5) break;
        if (!is_set_header()) continue;
        int32_t run = 0;
        float cy = 0.0f;
        if (!header_run_number(run) || run != IRUN || !number_after("CY=", cy)) continue;
        const int32_t c = NINT(cy);
        float r2 = 0.0f;
        const bool has_r2 = number_after("R2X=", r2);
        if (KEY == 0) {
            if (c < 1 || c > 20 || !has_r2 || r2 > 9.999f || r2 <= -0.001f) continue;
            // A later header of the same cycle replaces the earlier value, and last follows the
            // order of the file, not the highest cycle.
            RECYXX.R2CYC(c) = r2;
            last = c;
            continue;
        }
        const int32_t s = KEY - 1;
        if (c < s) continue;
        // The search relies on the cycles of a run ascending in the file.
        if (c > s) KERROR(" ?? ", 823, "GETR2X");
        if (!has_r2) continue;
        KEND = 1;
        // The header has been read already; one step back makes it the caller's next record, so
        // that a copy of the set starts with it.
        Units::instance().backspace(IATT);
        return;
    }
    FILCLO(IATT, Disposition::Keep);
    if (KEY != 0) return;
    KEND = last;
    WR24();
    aux("");
    std::string cycles = " For cycle nr" + edit_I(1, 4);
    for (int32_t c = 2; c <= 10; ++c) cycles += edit_I(c, 6);
    aux(cycles);
    std::string values = " R2 values: ";
    for (int32_t c = 1; c <= std::min(KEND, 10); ++c) values += edit_F(RECYXX.R2CYC(c), 6, 3);
    aux(values);
    if (KEND > 10) {
        std::string more = edit_X(12);
        for (int32_t c = 11; c <= KEND; ++c) more += edit_F(RECYXX.R2CYC(c), 6, 3);
        aux(more);
    }
}

}  // namespace tormex
