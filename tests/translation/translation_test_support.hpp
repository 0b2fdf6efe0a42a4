// What the tests of the translation search's coefficients, map and peaks share: a fresh run with
// the listings open, the coefficient and scan files read back, a run through the program entry
// that may end in an error stop.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "calculation/coefficient_file.hpp"
#include "kernel/item_files.hpp"
#include "kernel/program_entry.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/translation_records.hpp"
#include "patterson/holva_test_support.hpp"
#include "test_support.hpp"
#include "kimbra_run_support.hpp"

namespace tormex::test::translation {

using Lines = std::vector<std::string>;
using holva::any_holds;
using holva::count_line;
using holva::has_line;
using holva::joined_lines;

// A fresh process in the working folder with both listings open and the unit table set, and a
// fresh run of the translation search.
inline void fresh_translation_run() {
    fresh_run_with_listings();
    new_kimbra_run();
}

// A listing as it stands on disk after a flush.
inline Lines listing_lines(const char* name) {
    WR24();
    Units::instance().sync_all();
    return read_lines(name);
}

struct Coefficient {
    int h = 0, k = 0, l = 0;
    float F = 0.0f, phi = 0.0f;
};

// The items of BINFFT, reopened from its start.
inline std::vector<Coefficient> binfft_items() {
    const int32_t unit = SYSTA.IFILE(unit::kBinfft);
    FArray<float, 5> item;
    FArray<float, 60> buf;
    int32_t NEND = 0;
    BINIFF(1, unit, kBinfftName, item, 5, buf, NEND);
    std::vector<Coefficient> v;
    for (;;) {
        BINIFF(0, unit, kBinfftName, item, 5, buf, NEND);
        if (NEND < 0) break;
        v.push_back({static_cast<int>(item(1)), static_cast<int>(item(2)), static_cast<int>(item(3)), item(4), item(5)});
    }
    FILCLO(unit, Disposition::Keep);
    return v;
}

inline const Coefficient* find_item(const std::vector<Coefficient>& v, int h, int k, int l) {
    for (const Coefficient& c : v)
        if (c.h == h && c.k == k && c.l == l) return &c;
    return nullptr;
}

struct ScanRecord {
    int IH = 0, IK = 0;
    float A = 0.0f, B = 0.0f;
};

// The records of SCRA15 from where the file stands (the store leaves it rewound), through the
// end record.
inline std::vector<ScanRecord> scan_records(int32_t IDIMF) {
    Units& u = Units::instance();
    const int32_t unit = SYSTA.IFILE(unit::kScra15);
    std::vector<ScanRecord> v;
    std::string rec;
    while (u.read_record(unit, rec)) {
        ScanRecord r;
        std::size_t at = 0;
        const auto next_int = [&] {
            int32_t i;
            std::memcpy(&i, rec.data() + at, 4);
            at += 4;
            return i;
        };
        const auto next_real = [&] {
            float f;
            std::memcpy(&f, rec.data() + at, 4);
            at += 4;
            return f;
        };
        r.IH = next_int();
        if (IDIMF == 2) r.IK = next_int();
        r.A = next_real();
        r.B = next_real();
        v.push_back(r);
    }
    return v;
}

// A body run through the program entry: its exit status (0 when it returns), the console, lis1.
struct BodyRun {
    int status = -1;
    Lines console;
    Lines lis1;
    Lines lis2;
};
inline BodyRun run_body(const std::function<void()>& body) {
    const holva::HolvaRun r = holva::run_holva_body(body);
    return {r.status, r.console, r.lis1, r.lis2};
}

// The difference of two fractions on the circle, in -1/2 .. 1/2.
inline double circle_delta(double a, double b) {
    double d = a - b;
    d -= std::floor(d + 0.5);
    return d;
}

}  // namespace tormex::test::translation
