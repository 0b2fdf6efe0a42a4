// The items of an unformatted record as the program's work files hold them: 4-byte integers and
// reals one after another, copied byte for byte (no conversion, no alignment).
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace tormex {

// Appends the bytes of v to the record.
template <typename T>
void put_item(std::string& rec, T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    rec.append(b, sizeof(T));
}

// The item that starts at byte `at` of the record; the caller has checked the record's length.
template <typename T>
T item_at(const std::string& rec, std::size_t at) {
    T v;
    std::memcpy(&v, rec.data() + at, sizeof(T));
    return v;
}

}  // namespace tormex
