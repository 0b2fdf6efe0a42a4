// Removal of the origin peak from the stored map: against a brute-force reading of which stored
// grid points lie within the radius of a lattice point (origin, centring copies and whole-cell
// copies), in orthogonal cells whose grid steps make the radius exact, for several boxes and
// lattices; the strict test at the radius; radii that leave nothing to clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/origin_removal.hpp"
#include "patterson/stored_map.hpp"
#include "process_crystal.hpp"

namespace tormex::origin_removal_test {
namespace {

// An orthogonal cell of edges a, b, c and its lattice translations.
void cell(float a, float b, float c, const std::vector<std::array<float, 3>>& lattice) {
    CRYSA.RRMAT = {};
    CRYSA.RRMAT(1, 1) = a * a;
    CRYSA.RRMAT(2, 2) = b * b;
    CRYSA.RRMAT(3, 3) = c * c;
    CRYSA.CELL = {a, b, c, 90.0f, 90.0f, 90.0f};
    CRYSA.NLATT = static_cast<int32_t>(lattice.size());
    for (int n = 1; n <= CRYSA.NLATT; ++n)
        for (int i = 1; i <= 3; ++i) CRYSA.TLATT(i, n) = lattice[n - 1][i - 1];
}

constexpr int16_t kFull = 5000;

struct Box {
    DekdatRecord D;
    std::vector<int16_t> store;
    Box(int NX, int NY, int NZ, int KLAUE) : D(stored_map_layout(NX, NY, NZ, KLAUE)), store(D.NUMXYZ, kFull) {}
    FSpan<int16_t> table() { return FSpan<int16_t>(store.data(), D.NUMXYZ); }
    int16_t at(int ix, int iy, int iz) const { return store[stored_map_address(D, ix, iy, iz) - 1]; }
};

// The smallest squared distance (A^2) of grid point (ix, iy, iz) from any lattice point.
double nearest_lattice_point2(const Box& b, int ix, int iy, int iz, const float (&edge)[3]) {
    const int p[3] = {ix, iy, iz};
    double best = 1e30;
    for (int n = 1; n <= CRYSA.NLATT; ++n) {
        double d2 = 0.0;
        for (int i = 0; i < 3; ++i) {
            double d = static_cast<double>(p[i]) / b.D.NXYZ(i + 1) - CRYSA.TLATT(i + 1, n);
            d -= std::round(d);
            d2 += d * d * edge[i] * edge[i];
        }
        best = std::min(best, d2);
    }
    return best;
}

// Grid steps of 1, 2 and 2 A: the grid-cell diagonal is 3 A, so the radius DH1H2 - 1.5 is exact.
TEST(OriginPeakRemoval, ClearsExactlyThePointsWithinTheRadiusOfALatticePoint) {
    struct Case {
        const char* what;
        int KLAUE;
        std::vector<std::array<float, 3>> lattice;
        float DH1H2;
    };
    const Case cases[] = {
        {"primitive, box on both sides of y and z", 1, {{0, 0, 0}}, 5.5f},
        {"primitive, box from 0", 3, {{0, 0, 0}}, 5.5f},
        {"primitive, x and z over the whole cell", -2, {{0, 0, 0}}, 5.5f},
        {"C-centred, the copy on the box's corner", 3, {{0, 0, 0}, {0.5f, 0.5f, 0}}, 5.5f},
        {"body-centred", 1, {{0, 0, 0}, {0.5f, 0.5f, 0.5f}}, 6.5f},
        {"F-centred", 4, {{0, 0, 0}, {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0}}, 4.5f},
    };
    const float edge[3] = {16.0f, 32.0f, 32.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cell(edge[0], edge[1], edge[2], c.lattice);
        Box b(16, 16, 16, c.KLAUE);
        remove_origin_peaks(process_crystal(), b.D, b.table(), c.DH1H2);
        const double R = c.DH1H2 - 1.5;
        int wrong = 0, cleared = 0;
        for (int iz = b.D.IS(3); iz <= b.D.LXYZ(3); ++iz)
            for (int iy = b.D.IS(2); iy <= b.D.LXYZ(2); ++iy)
                for (int ix = b.D.IS(1); ix <= b.D.LXYZ(1); ++ix) {
                    const bool inside = nearest_lattice_point2(b, ix, iy, iz, edge) < R * R;
                    const int16_t v = b.at(ix, iy, iz);
                    if (v != (inside ? 0 : kFull)) ++wrong;
                    if (v == 0) ++cleared;
                }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(cleared, 0);
    }
}

TEST(OriginPeakRemoval, PointAtTheRadiusKeepsItsValue) {
    cell(16.0f, 32.0f, 32.0f, {{0, 0, 0}});
    Box b(16, 16, 16, 1);
    remove_origin_peaks(process_crystal(), b.D, b.table(), 5.5f);  // radius 4 A
    EXPECT_EQ(b.at(4, 0, 0), kFull);            // 4 A along x
    EXPECT_EQ(b.at(0, 2, 0), kFull);            // 4 A along y
    EXPECT_EQ(b.at(0, 0, -2), kFull);
    EXPECT_EQ(b.at(3, 0, 0), 0);                // 3 A
    EXPECT_EQ(b.at(0, 1, -1), 0);               // 2.83 A
    EXPECT_EQ(b.at(0, 0, 0), 0);
}

// A heavy-atom distance within half a grid diagonal (radius 0 or less), or no map stored,
// clears nothing.
TEST(OriginPeakRemoval, NothingToClear) {
    cell(16.0f, 32.0f, 32.0f, {{0, 0, 0}});
    for (float DH1H2 : {1.5f, 1.0f, 0.0f, -3.0f, std::nanf("")}) {
        Box b(16, 16, 16, 1);
        remove_origin_peaks(process_crystal(), b.D, b.table(), DH1H2);
        EXPECT_EQ(b.at(0, 0, 0), kFull) << DH1H2;
    }
    const DekdatRecord none;
    std::vector<int16_t> one(1, kFull);
    remove_origin_peaks(process_crystal(), none, FSpan<int16_t>(one.data(), 1), 5.5f);
    EXPECT_EQ(one[0], kFull);
}

}  // namespace
}  // namespace tormex::origin_removal_test
