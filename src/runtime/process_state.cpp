#include "runtime/process_state.hpp"

#include <utility>

namespace tormex {

namespace {

struct Entry {
    std::string name;
    std::function<void()> reset;
};

// Built on first use: registrations run during static initialisation, in any order of the
// translation units.
std::vector<Entry>& registry() {
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void register_process_state(const char* name, std::function<void()> reset) {
    registry().push_back(Entry{name, std::move(reset)});
}

void reset_process_state() {
    for (const Entry& e : registry()) e.reset();
}

std::vector<std::string> process_state_names() {
    std::vector<std::string> names;
    names.reserve(registry().size());
    for (const Entry& e : registry()) names.push_back(e.name);
    return names;
}

}  // namespace tormex
