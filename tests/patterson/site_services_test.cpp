// The occupancy factor of a position from its symmetry images, and the thinning of a position list
// by distance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "kernel/crystal_setup.hpp"
#include "patterson/site_services.hpp"
#include "test_support.hpp"
#include "process_crystal.hpp"

namespace tormex::site_services_test {
namespace {

using V3 = Vec3f;

struct Occupancy {
    V3 x;
    float want;
};

void expect_occupancies(const std::vector<Occupancy>& cases, const std::string& group) {
    for (const Occupancy& c : cases)
        EXPECT_NEAR(OCCUPX(process_crystal(), c.x), c.want, 1e-6f) << group << " at " << c.x(1) << ", " << c.x(2) << ", " << c.x(3);
}

TEST(SiteOccupancy, SpecialPositionsAndImagesWithinTheCoincidenceDistance) {
    test::set_cell(10, 10, 10, 90, 90, 90);
    // a twofold axis along b: the image of (0.03, 0.3, 0) lies 0.6 A away, of (0.04, 0.3, 0) 0.8 A
    test::set_group({"x,y,z", "-x,y,-z"}, 1, 1);
    expect_occupancies({{{0.0f, 0.3f, 0.0f}, 0.5f},
                        {{0.03f, 0.3f, 0.0f}, 0.5f},
                        {{0.04f, 0.3f, 0.0f}, 1.0f},
                        {{0.5f, 0.1f, 0.5f}, 0.5f},   // the axis at (1/2, y, 1/2), through lattice translations
                        {{1.0f, 0.7f, -1.0f}, 0.5f},
                        {{0.2f, 0.3f, 0.1f}, 1.0f}},
                       "2");
    // centres of symmetry
    test::set_group({"x,y,z"}, 2, 1);
    expect_occupancies({{{0.0f, 0.0f, 0.0f}, 0.5f}, {{0.5f, 0.0f, 0.0f}, 0.5f}, {{0.5f, 0.5f, 0.5f}, 0.5f},
                        {{0.1f, 0.2f, 0.3f}, 1.0f}},
                       "-1");
    // C-centred 2/m: (1/4, 1/4, 0) coincides with its inverted image only after the centring vector
    test::set_group({"x,y,z", "-x,y,-z"}, 2, 4);
    expect_occupancies({{{0.25f, 0.25f, 0.0f}, 0.5f}, {{0.0f, 0.0f, 0.0f}, 0.25f}, {{0.0f, 0.3f, 0.0f}, 0.5f},
                        {{0.11f, 0.23f, 0.37f}, 1.0f}},
                       "C2/m");
    // a threefold axis, hexagonal cell
    test::set_cell(12, 12, 10, 90, 90, 120);
    test::set_group({"x,y,z", "-y,x-y,z", "-x+y,-x,z"}, 1, 1);
    expect_occupancies({{{0.0f, 0.0f, 0.4f}, 1.0f / 3.0f}, {{1.0f / 3, 2.0f / 3, 0.1f}, 1.0f / 3.0f},
                        {{0.2f, 0.1f, 0.0f}, 1.0f}},
                       "P3");
}

// A list of 5-value entries with a tag in words 4 and 5.
struct Entries {
    std::vector<float> v;
    void add(V3 x, float tag) {
        for (int i = 1; i <= 3; ++i) v.push_back(x(i));
        v.push_back(tag);
        v.push_back(tag + 0.01f);
    }
    std::vector<float> thinned(float dmax) {
        int32_t n = static_cast<int32_t>(v.size() / 5);
        std::vector<float> w = v;
        DELIPO(FSpan<float>(w.data(), static_cast<int>(w.size())), n, dmax);
        std::vector<float> tags;
        for (int k = 0; k < n; ++k) {
            const std::size_t at = static_cast<std::size_t>(5 * k);
            tags.push_back(w[at + 3]);
            EXPECT_EQ(w[at + 4], w[at + 3] + 0.01f);
            // the coordinates moved with the tag
            const std::size_t from = static_cast<std::size_t>(5 * (static_cast<int>(w[at + 3]) - 1));
            for (int i = 0; i < 3; ++i) EXPECT_EQ(w[at + static_cast<std::size_t>(i)], v[from + static_cast<std::size_t>(i)]);
        }
        return tags;
    }
};

TEST(ClosePositions, TheEarliestOfCloseEntriesSurvivesModuloWholeCells) {
    test::set_group({"x,y,z"}, 1, 5);  // body centring, which the distance test ignores
    test::set_cell(8, 8, 8, 90, 90, 90);
    Entries single;
    single.add({0.3f, 0.3f, 0.3f}, 1);
    EXPECT_EQ(single.thinned(0.05f), (std::vector<float>{1}));

    Entries e;
    e.add({0.25f, 0.0f, 0.0f}, 1);
    e.add({0.5f, 0.5f, 0.5f}, 2);
    e.add({0.375f, 0.0f, 0.0f}, 3);   // exactly 1 A from entry 1
    e.add({0.0f, 0.0f, 0.5f}, 4);     // entry 2 less the centring vector: kept
    e.add({-0.5f, 1.5f, 0.5f}, 5);    // entry 2 moved by whole cells
    e.add({0.25f, 0.0f, 0.125f}, 6);
    EXPECT_EQ(e.thinned(1.0f), (std::vector<float>{1, 2, 4}));
    EXPECT_EQ(e.thinned(0.999f), (std::vector<float>{1, 2, 3, 4, 6}));

    // a chain a, b, c: b is close to a, c to b only; c is compared with kept entries only
    test::set_cell(10, 10, 10, 90, 90, 90);
    Entries chain;
    chain.add({0.10f, 0.0f, 0.0f}, 1);
    chain.add({0.14f, 0.0f, 0.0f}, 2);
    chain.add({0.18f, 0.0f, 0.0f}, 3);
    EXPECT_EQ(chain.thinned(0.5f), (std::vector<float>{1, 3}));
    EXPECT_EQ(chain.thinned(0.3f), (std::vector<float>{1, 2, 3}));
}

}  // namespace
}  // namespace tormex::site_services_test
