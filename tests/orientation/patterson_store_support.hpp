// What the tests of the orientation search's Patterson store share: a fresh run with the
// listings open, a map file written through the Fourier program's map writer, the crystal values
// the store reads, and the stored value a file value must end as.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fourier/fourier_records.hpp"
#include "fourier/map_file.hpp"
#include "kernel/crystal_data_record.hpp"
#include "orientation/orientation_run.hpp"
#include "orientation/patterson_store.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "patterson/holva_test_support.hpp"
#include "test_support.hpp"

namespace tormex::test::orient {

using Rho = std::function<float(int, int, int)>;

// A fresh process in the working folder, with the listings open as the supervisor opens them and
// the unit table set.
inline void fresh_run() { fresh_run_with_listings(); }

inline std::vector<std::string> lis2_lines() {
    WR24();
    Units::instance().sync_all();
    return read_lines("lis2");
}

// An orthogonal cell a x b x c (A) and the Laue class of the crystal.
inline void crystal(float a, float b, float c, int32_t ilaue = 1, int32_t iuniq = 0) {
    CRYSA.VOLUM = a * b * c;
    CRYSA.RCELL(1) = 1.0f / a;
    CRYSA.RCELL(2) = 1.0f / b;
    CRYSA.RCELL(3) = 1.0f / c;
    CRYSA.ILAUE = ilaue;
    CRYSA.IUNIQ = iuniq;
}

// The map file FMAP of map type `imap`, NX x NY x NZ points, scale `scalor`, written by the map
// writer from rho(ix, iy, iz) (rounded to whole numbers by the writer); ihalf -1 writes a half
// map. The run's map type becomes 2, and the orientation keys KLAUE and ORIGIN are set afterwards
// (the writer's half-map key shares its word with ORIGIN).
inline void map_file(int NX, int NY, int NZ, const Rho& rho, int32_t KLAUE, int32_t ihalf = 0, int32_t imap = 2,
                     float scalor = 1.0f, int32_t origin = 50) {
    holva::holva_map_file(NX, NY, NZ, rho, imap, ihalf, -1, scalor);
    SYSTA.kstat(StatusWord::IMAP) = 2;
    SYSTA.key(KeyWord::KLAUE) = KLAUE;
    SYSTA.key(KeyWord::ORIGIN) = origin;
}

// The inputs of the store's load as the program's entry takes them, from the registers and the
// crystal data as the test set them.
inline StoreLoadInputs store_inputs() {
    StoreLoadInputs in;
    in.map_unit = SYSTA.IFILE(unit::kMap);
    in.IMAP = SYSTA.kstat(StatusWord::IMAP);
    in.KLAUE = SYSTA.key(KeyWord::KLAUE);
    in.IPRPAT = SYSTA.key(KeyWord::IPRPAT);
    in.extended_print = SYSTC.on(RunSwitch::SWPRI);
    in.ORIGIN = SYSTA.key(KeyWord::ORIGIN);
    in.VOLUM = CRYSA.VOLUM;
    in.RCELL = CRYSA.RCELL;
    in.ILAUE = CRYSA.ILAUE;
    in.IUNIQ = CRYSA.IUNIQ;
    return in;
}

// ORDEK on the run's store with those inputs; the single-vector peak height goes to the run.
inline void ordek(OrientRun& run) { ORDEK(store_inputs(), run.store, run.heights.SINGPK); }

// The stored integer of a whole-numbered file value: 99 (0.2 p + 25) to the nearest integer, cut
// to 0 .. 30254 (written out here, not taken from the store's code).
inline int32_t expected_code(float p) {
    const double v = std::floor(99.0 * (0.2 * static_cast<double>(p) + 25.0) + 0.5);
    return static_cast<int32_t>(std::clamp(v, 0.0, 30254.0));
}

inline int mod(int i, int n) { return ((i % n) + n) % n; }

inline int16_t stored_at(const PattersonStore& S, int ix, int iy, int iz) {
    return S.ITAB.flat()(stored_map_address(S.layout, ix, iy, iz));
}

// Runs `body` and gives what the console showed; a run that ends gives its status (else -1).
inline std::string run_caught(const std::function<void()>& body, int& status) {
    ScriptedConsole console;
    status = -1;
    try {
        body();
        WR24();
    } catch (const RunEnd& e) {
        status = e.status;
    }
    return console.output();
}

inline std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace tormex::test::orient
