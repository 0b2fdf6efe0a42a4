#include "model_editor/editor_state.hpp"

#include <string>

#include "kernel/shared_records.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kEchoLead = " $$$-edit: ";
// The part of the record that fits behind the lead on one 72-character listing line.
constexpr int kEchoChunk = 72 - 11;

}  // namespace

int32_t find_atom(const FStr<6>& NAME) {
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        if (ATNAMA.ATNAME(I) == NAME) return I;
    }
    return 0;
}

void edit_echo(const FStr<80>& record) {
    const std::string text(rtrim_view(record.view()));
    listing(kEchoLead + text.substr(0, kEchoChunk));
    for (std::size_t at = kEchoChunk; at < text.size(); at += kEchoChunk) {
        listing(std::string(11, ' ') + text.substr(at, kEchoChunk));
    }
}

void move_atom(int32_t FROM, int32_t TO) {
    const FragmentSites a = fragment_sites();
    ATNAMA.ATNAME(TO) = ATNAMA.ATNAME(FROM);
    a.copy_site(FROM, TO);
    ATOMX.IZAT(TO) = ATOMX.IZAT(FROM);
}

}  // namespace tormex
