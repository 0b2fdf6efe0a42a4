// What the tests of the verification's scoring share besides the verification's own test helpers:
// a fresh run with the listings open in a temporary folder, the space groups and cells the cases
// use (filled in by hand, so that each case states the operator order it relies on), and a peak
// profile with known table values.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "kernel/shared_records.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "runtime/registers.hpp"
#include "runtime/process_state.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "dunsel_run_support.hpp"
#include "test_support.hpp"
#include "verification_support.hpp"

namespace tormex::test::scoring {

using namespace test::verification;

using namespace tormex::test;

// A fresh process in a temporary folder with both listings open and the unit table set, and a
// fresh run object of the verification.
class FreshRun {
public:
    FreshRun() {
        fresh_run_with_listings();
        translation::new_dunsel_run();
    }
    // The records of a listing (unit 7 or 8) after a flush of the spools.
    std::vector<std::string> lines(int unit) {
        WR24();
        return unit_lines(unit);
    }

private:
    TempWorkDir dir_;
};

// Space groups by their stored operators, identity first, the inversion not stored.
inline void p1() { set_group({"x,y,z"}, 1, 1); }
inline void p1bar() { set_group({"x,y,z"}, 2, 1); }
inline void p21() { set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1); }
inline void p21c() { set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1); }
inline void c2c() { set_group({"x,y,z", "-x,y,-z+1/2"}, 2, 4); }
// P 21 21 21 with the twofold axes in the order c, a, b.
inline void p212121() {
    set_group({"x,y,z", "-x+1/2,-y,z+1/2", "x+1/2,-y+1/2,-z", "-x,y+1/2,-z+1/2"}, 1, 1);
}
// The 24 rotations of the cube (identity first) as the stored operators of a face-centred,
// centrosymmetric cubic group: 48 vector sets, the largest case.
inline void fm3m() {
    set_group(cube_rotations(), 2, 6);
}
inline void cubic_cell(double a) { set_cell(a, a, a, 90, 90, 90); }

// A profile that falls linearly from 1 by `step` per table entry, reaching to RMAX2 (A^2).
inline void linear_profile(float step, float rmax2) {
    ProfixRecord& P = translation::dunsel_run().stored_map.profile;
    P.DEL = 0.01f;
    for (int k = 1; k <= 50; ++k) P.TAB(k) = 1.0f - step * static_cast<float>(k - 1);
    P.RMAX2 = rmax2;
    P.RMAX = std::sqrt(rmax2);
}

// A stored map of N x N x N points under the centre of symmetry alone (KLAUE 1) whose stored
// integer at grid point (ix, iy, iz) is code(ix, iy, iz); the value read there is code / 99.
template <typename Code>
void stored_map(int32_t N, Code code) {
    SYSTA.key(KeyWord::KLAUE) = 1;
    StoredMap& map = translation::dunsel_run().stored_map;
    map.layout = stored_map_layout(N, N, N, 1);
    const DekdatRecord& D = map.layout;
    const FSpan<int16_t> t = map.table.flat();
    for (int32_t iz = D.IS(3); iz <= D.LXYZ(3); ++iz)
        for (int32_t iy = D.IS(2); iy <= D.LXYZ(2); ++iy)
            for (int32_t ix = D.IS(1); ix <= D.LXYZ(1); ++ix)
                t(stored_map_address(D, ix, iy, iz)) = static_cast<int16_t>(code(ix, iy, iz));
}

}  // namespace tormex::test::scoring
