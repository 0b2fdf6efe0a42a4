// Fixtures of the reader and merge tests: a working directory with a compound code, records of
// the accepted layouts, and a pass over the reflection file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "reflection_fixtures.hpp"
#include "reflections/reflection_reader.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"

namespace tormex::test {

struct Reflection {
    float h = 0, k = 0, l = 0;
    int32_t jc = 0;
    float f = 0, sigma = 0;
};

// The compound ABC running inside QMMAIN, with the standard unit table.
inline void compound_abc() {
    SYSTB.CCODE = "ABC";
    SYSTB.PROGNM = "QMMAIN";
    standard_units();
}

inline std::string right(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// A SHELX record: 3I4 and two 8-column fields as given.
inline std::string shelx(int h, int k, int l, const std::string& f, const std::string& s) {
    return edit_I(h, 4) + edit_I(k, 4) + edit_I(l, 4) + right(f, 8) + right(s, 8);
}

// A record of the program's own layout: sentinel, 3I3, JC in 2 columns, F in 9, sigma in 7.
inline std::string fref(int h, int k, int l, const std::string& jc, const std::string& f, const std::string& s) {
    return " " + edit_I(h, 3) + edit_I(k, 3) + edit_I(l, 3) + right(jc, 2) + right(f, 9) + right(s, 7);
}

inline std::string lines(const std::vector<std::string>& recs) {
    std::string t;
    for (const std::string& r : recs) t += r + "\n";
    return t;
}

// One whole pass through the reader.
inline std::vector<Reflection> read_pass() {
    std::vector<Reflection> out;
    int32_t IEND = 1;
    for (;;) {
        Reflection r;
        Vec3f hkl;
        MEREAD(hkl, r.jc, r.f, r.sigma, IEND);
        if (IEND < 0) break;
        r.h = hkl(1);
        r.k = hkl(2);
        r.l = hkl(3);
        out.push_back(r);
    }
    return out;
}

// Runs a step that may end the run: the exit status of that end, or -1 when the step returned.
inline int run_step(const std::function<void()>& step) {
    try {
        step();
        return -1;
    } catch (const RunEnd& end) {
        return end.status;
    }
}

}  // namespace tormex::test
