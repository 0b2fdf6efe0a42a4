// Stored Patterson maps made by the tests from a function of the grid position, and the two
// monoclinic groups the map tests use with their permitted origin shifts.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/origin_classes.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map.hpp"
#include "holva_run_records.hpp"
#include "patterson/symmetry_map.hpp"
#include "runtime/registers.hpp"
#include "test_stored_map.hpp"

namespace tormex::test::holva {

// The zero level of the maps stored here.
inline constexpr float kStoredZeroLevel = 25.0f;

inline Vec3f v3(double x, double y, double z) {
    return Vec3f{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// The run's stored map on an N^3 grid under the Patterson-symmetry code KLAUE, filled from
// value(x, y, z) at the fractional grid positions of the box and read out in mode ITPL; PATAD is
// the zero level.
template <typename F>
void store_map(int N, int KLAUE, F value, int32_t ITPL = kReadoutQuadratic) {
    SYSTA.key(KeyWord::KLAUE) = KLAUE;
    SYSTA.key(KeyWord::ITPL) = ITPL;
    test::stored_map.layout = stored_map_layout(N, N, N, KLAUE);
    FSpan<int16_t> ITAB = test::stored_map.table.flat();
    for (int iz = test::stored_map.layout.IS(3); iz <= test::stored_map.layout.LXYZ(3); ++iz)
        for (int iy = test::stored_map.layout.IS(2); iy <= test::stored_map.layout.LXYZ(2); ++iy)
            for (int ix = test::stored_map.layout.IS(1); ix <= test::stored_map.layout.LXYZ(1); ++ix) {
                const float v = value(static_cast<double>(ix) / N, static_cast<double>(iy) / N, static_cast<double>(iz) / N);
                ITAB(stored_map_address(test::stored_map.layout, ix, iy, iz)) = stored_map_value(1.0f, v, 0.0f).IFUN99;
            }
    PATDAT.PATAD = kStoredZeroLevel;
}

// The permitted origin shifts of the structure under test, as GETOVC gives them to a run.
inline OrignsRecord ORIGNS;
// The Patterson vector list of the structure under test, as PATHVY gives it to a run.
inline PatpksRecord PATPKS;
// The symmetry-map work of a run that made no symmetry map: the heavy-light test finds no Harker
// operation in it to rate a light-atom trial position by.
inline const SymmetryMapWork kNoSymmetryMap{};

inline void set_origins(const std::vector<Vec3f>& shifts) {
    ORIGNS = OrignsRecord{};
    ORIGNS.NOR = static_cast<int32_t>(shifts.size());
    for (std::size_t k = 0; k < shifts.size(); ++k)
        for (int i = 1; i <= 3; ++i) ORIGNS.ORIG(i, static_cast<int>(k) + 1) = shifts[k](i);
}

// P2_1/c (unique axis b) in a 10 x 11 x 12 A orthogonal cell: eight origin shifts, no polar axis.
inline void p21c() {
    set_group({"x,y,z", "-x,y+1/2,-z+1/2"}, 2, 1);
    set_cell(10.0, 11.0, 12.0, 90.0, 90.0, 90.0);
    CRYSA.IPOLA = 0;
    set_origins({v3(0, 0, 0), v3(0.5, 0, 0), v3(0, 0.5, 0), v3(0, 0, 0.5), v3(0.5, 0.5, 0), v3(0.5, 0, 0.5),
                 v3(0, 0.5, 0.5), v3(0.5, 0.5, 0.5)});
}

// P2_1 in the same cell: four origin shifts and the polar b axis.
inline void p21() {
    set_group({"x,y,z", "-x,y+1/2,-z"}, 1, 1);
    set_cell(10.0, 11.0, 12.0, 90.0, 90.0, 90.0);
    CRYSA.IPOLA = 2;
    set_origins({v3(0, 0, 0), v3(0.5, 0, 0), v3(0, 0, 0.5), v3(0.5, 0, 0.5)});
}

}  // namespace tormex::test::holva
