/*
 * Works on two sets of shared registers: the parser's words, numbers and start columns, which
 * KERING compares to find the numbers belonging to a keyword, and linpri_state, where LINPRI
 * gathers numbers until a line is due. KERING needs a record parsed beforehand; LINPRI needs a
 * starting call before the items and a closing call after them. ATCHK stands apart and judges an
 * atom name by its symbol and the one character behind it.
 */
#include "kernel/keyword_values.hpp"

#include <string>

#include "kernel/element_symbols.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

void write_buffered() {
    LinpriState& s = linpri_state;
    std::string line = edit_X(s.layout.lead_blanks);
    const std::size_t nf = s.layout.fields.size();
    // The index wraps: with 25 fields, item 26 takes the first field again.
    for (int32_t i = 1; i <= s.count; ++i) {
        // Without fields a plain F10.3 keeps the table readable.
        const LineField f = nf == 0 ? LineField{} : s.layout.fields[static_cast<std::size_t>(i - 1) % nf];
        line += edit_F(s.buffer(i), f.width, f.decimals);
    }
    put_line(s.unit, line);
}

void clear_buffer() {
    KERNZA(0.0f, linpri_state.buffer, 100);
    linpri_state.count = 0;
}

}  // namespace

void KERING(std::string_view ALI, int32_t& KEND, int32_t& KTOT) {
    KTOT = 0;
    const FStr<6> key(ALI);
    int32_t L = 0;
    for (int32_t i = 1; i <= SYSTA.NLIT && i <= 32; ++i) {
        if (SYSTB.LIT(i) == key) {
            L = i;
            break;
        }
    }
    if (L == 0) {
        KEND = -1;
        return;
    }
    const int32_t LCOL = SYSTA.NCOLL(L);
    // 99 lies beyond column 80 and stands for no next word. A negative column, the parser's sign
    // for more than 32 words, is treated alike.
    int32_t LCOL2 = L < SYSTA.NLIT && L < 32 ? SYSTA.NCOLL(L + 1) : 99;
    if (LCOL2 < 0) LCOL2 = 99;
    const int32_t nfnum = SYSTA.NFNUM < 32 ? SYSTA.NFNUM : 32;
    int32_t N = 0;
    for (int32_t n = 1; n <= nfnum; ++n) {
        if (SYSTA.NCOLN(n) < 1) break;
        if (SYSTA.NCOLN(n) >= LCOL) {
            N = n;
            break;
        }
    }
    if (N == 0 || SYSTA.NCOLN(N) > LCOL2) {
        KEND = -2;
        return;
    }
    KEND = N;
    // In "CELL 10 20 ABC 5" the words start at columns 1 and 12, the numbers at 6, 9 and 16, so
    // CELL gives KEND 1 and KTOT 2.
    KTOT = 1;
    while (N + KTOT <= nfnum && SYSTA.NCOLN(N + KTOT) <= LCOL2) ++KTOT;
}

LineLayout coefficient_table_layout() {
    LineLayout l;
    for (int g = 0; g < 5; ++g)
        for (int w : {6, 4, 4, 6, 5}) l.fields.push_back(LineField{w, 0});
    return l;
}

void LINPRI(int32_t KEY, FSpan<const float> FITEMS, int32_t NIT, const LineLayout& layout) {
    if (NIT < 1 || NIT > 100) KERROR(" Incorrect number of items send to LINPRI", 0, "LINPRI");
    LinpriState& s = linpri_state;
    if (KEY > 0) {
        s.unit = KEY;
        s.layout = layout;
        SYSTB.CHOUT.blank();
        s.per_line = NIT;
        clear_buffer();
        return;
    }
    if (KEY == 0) {
        // A full line waits in the buffer until more items or KEY < 0 arrive. With 10 a line and
        // items in fours, the third call finds 8 + 4 > 10 and writes the 8 first.
        if (s.count + NIT > s.per_line) {
            write_buffered();
            clear_buffer();
        }
        for (int32_t i = 1; i <= NIT; ++i) s.buffer(s.count + i) = FITEMS(i);
        s.count += NIT;
        return;
    }
    if (s.count > 0) write_buffered();
    clear_buffer();
}

void ATCHK(const FStr<6>& ATN, int32_t& NLET, int32_t& IZ) {
    ATOMIZ(FStr<2>(ATN.sub(1, 2)), NLET, IZ);
    if (IZ < 1) {
        put_line(unit::kScreenSpool, " " + ATN.str() + ": incorrect atomic symbol");
        return;
    }
    // A bare symbol must be accepted here, since the class of a blank fails the test below; "C 1"
    // is refused by that test.
    if (is_blank(ATN.sub(NLET + 1, 6))) return;
    int32_t cls = 0;
    KERC2I(ATN(NLET + 1), cls);
    // a digit, "+", "-", an apostrophe or "("
    const bool allowed = (cls >= 0 && cls <= 9) || cls == 37 || cls == 38 || cls == 45 || cls == 46;
    if (!allowed) {
        put_line(unit::kScreenSpool, " " + ATN.str() + ": atomic symbol followed by illegal character");
        IZ = -1;
    }
}

}  // namespace tormex
