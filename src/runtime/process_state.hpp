// The process state: every record and every routine's saved values that live from one call to
// the next are registered here, so that the state of a fresh process can be restored in place
// (a test runs many whole jobs in one process; each one starts as a new process would).
//
// A registered object is reset to its value-initialised state (zeros and blanks), which is the
// state of the process start, unless its registration gives a reset of its own. Work areas of one
// call are locals and are not registered.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tormex {

// Adds one piece of state; name is how the list of registered state shows it.
void register_process_state(const char* name, std::function<void()> reset);

// Restores every registered piece of state, in the order of registration.
void reset_process_state();

// The names of the registered state, in the order of registration.
std::vector<std::string> process_state_names();

// Registers state with a reset of its own; declared beside the state it registers.
struct Registration {
    Registration(const char* name, std::function<void()> reset) { register_process_state(name, std::move(reset)); }
};

// Registers obj, reset to T{}; declared beside the object it registers.
template <typename T>
struct Registered : Registration {
    // Rebuilt in place: large records never pass through a temporary on the stack.
    Registered(const char* name, T& obj)
        : Registration(name, [&obj] {
              std::destroy_at(&obj);
              std::construct_at(&obj);
          }) {}
};

}  // namespace tormex

// A saved record of the process, declared in a header: one instance for the whole program.
#define TORMEX_SAVED(Type, Name) \
    inline Type Name;            \
    inline const ::tormex::Registered<Type> Name##_registration{#Name, Name}

// A routine's saved state, declared in its source file.
#define TORMEX_SAVED_LOCAL(Type, Name) \
    Type Name;                         \
    const ::tormex::Registered<Type> Name##_registration{#Name, Name}
