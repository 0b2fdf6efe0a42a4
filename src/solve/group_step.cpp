#include "solve/group_step.hpp"

#include <sstream>

#include "kernel/program_entry.hpp"
#include "runtime/process_state.hpp"
#include "space_group_search/group_search_entry.hpp"

namespace tormex {

// The findings travel back as lines: whether the stated group stands (1 or 0), the group chosen,
// the reason when there is none, then the search's lines.
GroupStepEnd run_group_step(const std::string& code) {
    GroupStepEnd end;
    std::string text;
    end.outcome = run_in_child(
        [&](std::string& reply) {
            reset_process_state();
            return run_program([&]() {
                const GroupSearchOutcome out = find_space_group(code);
                reply = std::string(out.stated_kept ? "1" : "0") + "\n" +
                        (out.chosen.empty() ? std::string() : written_symbol(out.chosen)) + "\n" + out.failure + "\n";
                for (const std::string& l : out.lines) reply += l + "\n";
            });
        },
        text);
    if (end.outcome.status != 0 || text.empty()) return end;
    std::istringstream in(text);
    std::string kept;
    std::getline(in, kept);
    std::getline(in, end.chosen);
    std::getline(in, end.failure);
    for (std::string line; std::getline(in, line);) end.lines.push_back(line);
    end.stated_kept = kept == "1";
    end.answered = true;
    return end;
}

}  // namespace tormex
