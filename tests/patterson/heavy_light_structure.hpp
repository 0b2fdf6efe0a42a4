// A P2_1/c structure of point atoms for the heavy-light tests: one heavy atom (Z 30) and four
// light ones (Z 8) per asymmetric unit in the 10 x 11 x 12 A cell, its Patterson map stored from
// Gaussian peaks at every interatomic vector, and the Patterson peak list: the heavy-heavy and
// heavy-light vectors with the map's heights there (on the stored scale).
#pragma once

#include <cmath>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/map_readout.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/stored_map_fixtures.hpp"
#include "patterson/point_atom_sites.hpp"
#include "holva_run_records.hpp"
#include "runtime/registers.hpp"
#include "process_stage_inputs.hpp"

namespace tormex::test::holva {

inline Vec3f minus(const Vec3f& a, const Vec3f& b) { return v3(a(1) - b(1), a(2) - b(2), a(3) - b(3)); }

// Distance (A) modulo lattice translations in an orthogonal cell.
inline float lattice_distance(const Vec3f& a, const Vec3f& b) {
    double q = 0.0;
    for (int i = 1; i <= 3; ++i) {
        double d = a(i) - b(i);
        d -= std::nearbyint(d);
        q += d * d * CRYSA.CELL(i) * CRYSA.CELL(i);
    }
    return static_cast<float>(std::sqrt(q));
}

inline float stored_map_at(const Vec3f& v) {
    float F = 0.0f;
    GRDOUT(v, F, SYSTA.key(KeyWord::ITPL));
    return F;
}

struct HeavyLightStructure {
    Vec3f heavy = v3(0.17, 0.23, 0.09);
    std::vector<Vec3f> light = {v3(0.32, 0.41, 0.18), v3(0.05, 0.37, 0.29), v3(0.28, 0.07, 0.36),
                                v3(0.44, 0.19, 0.02)};
};

// Sets up the crystal data, the heavy-atom table, the map and the peak list of the structure.
inline HeavyLightStructure p21c_heavy_light_structure() {
    HeavyLightStructure s;
    p21c();
    constexpr float SCPAT = 0.05f, ZH = 30.0f, ZL = 8.0f;
    struct Atom {
        Vec3f x;
        float Z;
    };
    std::vector<Atom> cell;
    for (const Vec3f& p : symmetry_images(s.heavy)) cell.push_back({p, ZH});
    for (const Vec3f& l : s.light)
        for (const Vec3f& p : symmetry_images(l)) cell.push_back({p, ZL});
    struct Peak {
        Vec3f v;
        float h;
    };
    std::vector<Peak> vectors;
    for (const Atom& a : cell)
        for (const Atom& b : cell) vectors.push_back({minus(a.x, b.x), SCPAT * a.Z * b.Z});
    store_map(32, 2, [&](double x, double y, double z) {
        double sum = kStoredZeroLevel;
        const double at[3] = {x, y, z};
        for (const Peak& p : vectors) {
            double d2 = 0.0;
            for (int i = 0; i < 3; ++i) {
                double d = at[i] - p.v(i + 1);
                d -= std::floor(d + 0.5);
                d *= CRYSA.CELL(i + 1);
                d2 += d * d;
            }
            if (d2 < 9.0) sum += p.h * std::exp(-d2 / (2 * 0.5 * 0.5));
        }
        return static_cast<float>(sum);
    });

    ElemaRecord& E = ELEMA;
    E.NELMS = 2;
    E.LTHEAV = E.LTHV = 1;
    E.NHEAVY = 1;
    E.HEAVYN = 1.0f;
    E.NCELLZ(1) = 30;
    E.NCELLZ(2) = 8;
    E.NCELTY(1) = 4;
    E.NCELTY(2) = 16;
    PATDAT.SCPAT = SCPAT;
    PATDAT.PLIMC(1, 1) = kStoredZeroLevel + 0.5f * SCPAT * ZH * ZH;
    PATDAT.PLIMC(1, 2) = PATDAT.PLIMC(2, 1) = kStoredZeroLevel + 0.25f * SCPAT * ZH * ZL;
    PatpksRecord& P = PATPKS;
    P.NVPS = 1;
    P.VP(4, 1) = kOriginVectorHeight;
    P.SC2DEK = 1.0f;
    P.PATADD = kStoredZeroLevel;
    auto add_peak = [&](const Vec3f& v) {
        const int32_t n = ++P.NVPS;
        for (int i = 1; i <= 3; ++i) P.VP(i, n) = v(i);
        P.VP(4, n) = stored_map_at(v);
    };
    for (const Vec3f& h : symmetry_images(s.heavy))
        if (lattice_distance(h, s.heavy) > 0.1f) add_peak(minus(s.heavy, h));
    for (const Atom& a : cell)
        if (a.Z == ZL) add_peak(minus(s.heavy, a.x));
    return s;
}

}  // namespace tormex::test::holva
