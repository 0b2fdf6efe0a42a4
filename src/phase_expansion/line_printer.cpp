#include "phase_expansion/line_printer.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

namespace {

// Reads the unsigned number at s[i...]; i moves past it. No digits gives fallback.
int32_t read_count(std::string_view s, std::size_t& i, int32_t fallback) {
    int32_t v = 0;
    bool any = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = 10 * v + (s[i] - '0');
        any = true;
        ++i;
    }
    return any ? v : fallback;
}

// The fields of the format "(nAw)": n of them per line, each w characters wide.
void text_fields(std::string_view form, int32_t& n, int32_t& w) {
    std::size_t i = form.find('(');
    if (i == std::string_view::npos) throw InternalError("LINPRX: the line format is not (nAw)");
    ++i;
    n = read_count(form, i, 1);
    if (i >= form.size() || (form[i] != 'A' && form[i] != 'a')) {
        throw InternalError("LINPRX: the line format is not (nAw)");
    }
    ++i;
    w = read_count(form, i, kMaxItemLength);
    if (n < 1 || w < 1) throw InternalError("LINPRX: the line format is not (nAw)");
}

// Writes the waiting items through the format: n fields per record, a further record when more
// items wait than the format has fields.
void write_waiting(const ItemTable& s) {
    if (s.LITNIT <= 0) return;
    int32_t n = 0;
    int32_t w = 0;
    text_fields(s.PRFORM.view(), n, w);
    std::string line;
    for (int32_t i = 1; i <= s.LITNIT; ++i) {
        const std::string_view item = s.LITLIN(i).view();
        line += item.substr(0, std::min<std::size_t>(item.size(), static_cast<std::size_t>(w)));
        if (w > kMaxItemLength) line.append(static_cast<std::size_t>(w - kMaxItemLength), ' ');
        if (i % n == 0 || i == s.LITNIT) {
            put_line(s.IPR, line);
            line.clear();
        }
    }
}

void blank_slots(ItemTable& s, int32_t count) {
    for (int32_t i = 1; i <= count; ++i) s.LITLIN(i).blank();
    s.LITNIT = 0;
}

}  // namespace

void LINPRX_start(ItemTable& table, int32_t IPR, std::string_view PRFORM, int32_t LOUT, int32_t NIT) {
    WR24();
    ItemTable& s = table;
    s.IPR = IPR;
    s.PRFORM = PRFORM;
    s.NITMAX = NIT;
    if (s.NITMAX > kMaxLineItems || LOUT > kMaxItemLength) KERNER(4, "LINPRX");
    blank_slots(s, kMaxLineItems);
}

void LINPRX_add(ItemTable& table, std::string_view LITOUT) {
    WR24();
    ItemTable& s = table;
    if (s.LITNIT + 1 > s.NITMAX) {
        write_waiting(s);
        blank_slots(s, s.NITMAX);
    }
    s.LITNIT += 1;
    s.LITLIN(s.LITNIT) = LITOUT;
}

void LINPRX_finish(ItemTable& table) {
    WR24();
    ItemTable& s = table;
    // The finish blanks the slots of the table's own line only, so it never reaches past them.
    if (s.LITNIT > 0) write_waiting(s);
    blank_slots(s, s.NITMAX);
}

void start_item_table(ItemTable& table, std::string_view lead, std::string_view column_head, int32_t NIT,
                      int32_t LOUT) {
    std::string head(lead);
    for (int32_t i = 1; i <= NIT; ++i) head += column_head;
    aux(head);
    aux("");
    LINPRX_start(table, unit::kLis2, "(" + std::to_string(NIT) + "A" + std::to_string(LOUT) + ")", LOUT, NIT);
}

}  // namespace tormex
