// Buffered printing of text items: tables with several reflections side by side on one line.
//
// LINPRX_start starts a table on a unit with a line format, NIT items per line and items of LOUT
// characters; LINPRX_add adds an item, writing the waiting line first when it is full;
// LINPRX_finish writes the items still waiting. Every call flushes the output spool first. The
// format is always "(nAw)": n fields of width w, each the first w characters of its item. Unit,
// format and item count stay in the table from its last start, so adds after a finish begin a
// further table of the same shape.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

inline constexpr int32_t kMaxLineItems = 20;    // items per line (MAXLIN)
inline constexpr int32_t kMaxItemLength = 100;  // characters kept of an item (MAXCHA)

// One item table being printed. The stage that prints a table makes one and hands it to every
// call of LINPRX for that table, so nothing of one table reaches another.
struct ItemTable {
    int32_t IPR = 0;                                     // unit of the table
    FStr<72> PRFORM;                                     // line format of the table, "(nAw)"
    int32_t NITMAX = 0;                                  // items per line
    FArray<FStr<kMaxItemLength>, kMaxLineItems> LITLIN;  // the items of the line being filled
    int32_t LITNIT = 0;                                  // items waiting
};

// Starts the table on unit IPR with the line format PRFORM; waiting items are dropped. A start with
// NIT > 20 or LOUT > 100 ends the run through the error stop (key 4, "LINPRX").
void LINPRX_start(ItemTable& table, int32_t IPR, std::string_view PRFORM, int32_t LOUT, int32_t NIT);

// Adds the item LITOUT (its first 100 characters), writing the waiting line first when it is full.
void LINPRX_add(ItemTable& table, std::string_view LITOUT);

// Writes the items still waiting.
void LINPRX_finish(ItemTable& table);

// Starts an item table in the auxiliary listing: the column heads (the lead, then the head of one
// item once per item of a line) and an empty line, then the collector with NIT items of LOUT
// characters per line, format "(nAw)".
void start_item_table(ItemTable& table, std::string_view lead, std::string_view column_head, int32_t NIT, int32_t LOUT);

}  // namespace tormex
