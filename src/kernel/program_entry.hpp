// The program entry's loop around a run.
#pragma once

#include <functional>

namespace tormex {

// Runs body; a Restart runs it again (in a loop, so re-entries never grow the stack); a RunEnd
// closes every unit with keep (scratch files vanish) and gives its exit status. A body that
// returns ends like an orderly end: status 0.
int run_program(const std::function<void()>& body);

}  // namespace tormex
