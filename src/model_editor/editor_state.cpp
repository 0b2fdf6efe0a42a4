/*
 * Turns a parsed line into an editor command, and finds, moves and echoes on behalf of the
 * commands.
 */
#include "model_editor/editor_state.hpp"

#include <string>

#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kEchoLead = " $$$-edit: ";
// The part of the record that fits behind the lead on one 72-character listing line.
constexpr int kEchoChunk = 72 - 11;

}  // namespace

EditCommand edit_command(const ParsedRecord& line) {
    EditCommand cmd;
    cmd.line = line;
    cmd.EDOPT = line.LIT(command_item::command).sub(1, 3);
    cmd.AT2 = line.LIT(command_item::first_word);
    cmd.AT3 = line.LIT(command_item::second_word);
    cmd.AT4 = line.LIT(command_item::third_word);
    return cmd;
}

int32_t find_atom(const EditFragment& frag, const FStr<6>& NAME) {
    for (int32_t I = 1; I <= frag.NAT; ++I) {
        if (frag.ATNAME(I) == NAME) return I;
    }
    // Indices start at 1, so 0 can stand for no match.
    return 0;
}

void edit_echo(const FStr<80>& record) {
    const std::string text(rtrim_view(record.view()));
    listing(kEchoLead + text.substr(0, kEchoChunk));
    // A full 80-character record gives 61 characters behind the lead and 19 on a second line,
    // indented by the lead's width.
    for (std::size_t at = kEchoChunk; at < text.size(); at += kEchoChunk) {
        listing(std::string(11, ' ') + text.substr(at, kEchoChunk));
    }
}

// Overwrites row TO and leaves row FROM and NAT as they are; the caller closes the gap and lowers
// the count.
void move_atom(EditFragment& frag, int32_t FROM, int32_t TO) {
    const auto a = fragment_sites(frag);
    frag.ATNAME(TO) = frag.ATNAME(FROM);
    a.copy_site(FROM, TO);
    frag.IZAT(TO) = frag.IZAT(FROM);
}

}  // namespace tormex
