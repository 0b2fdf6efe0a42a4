// Packed reflection codes and box codes, including the out-of-range triples that unpack to other
// indices.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "kernel/reflection_codes.hpp"

namespace tormex::reflection_codes_test {
namespace {

using T3 = Vec3f;

T3 unpack(float code) {
    T3 h{};
    HKLC1U(code, h);
    return h;
}

struct PackCase {
    T3 hkl;
    float code;
    T3 back;  // what the code unpacks to
};

TEST(ReflectionCodes, PackAndUnpack) {
    const PackCase cases[] = {
        {{0, 0, 0}, 0.0f, {0, 0, 0}},
        {{1, 2, 3}, 40403.0f, {1, 2, 3}},
        {{-1, -2, -3}, -40403.0f, {-1, -2, -3}},
        {{99, 99, 99}, 3979899.0f, {99, 99, 99}},
        {{-99, -99, -99}, -3979899.0f, {-99, -99, -99}},
        {{100, 100, 100}, 4020100.0f, {100, 100, 100}},
        {{-99, 100, -99}, -3940099.0f, {-99, 100, -99}},
        {{198, -5, 7}, 7919007.0f, {198, -5, 7}},
        {{418, 100, 100}, 16740100.0f, {418, 100, 100}},
        // outside the range: another triple comes back
        {{0, 0, -100}, -100.0f, {0, -1, 100}},
        {{-100, 0, 0}, -4000000.0f, {-99, -199, -200}},
        {{0, 101, 0}, 20200.0f, {1, -99, 0}},
    };
    for (const auto& c : cases) {
        float code = 1.0f;
        HKLC1(c.hkl, code);
        EXPECT_EQ(code, c.code) << c.hkl(1) << " " << c.hkl(2) << " " << c.hkl(3);
        EXPECT_EQ(unpack(code), c.back) << c.code;
    }
    EXPECT_EQ(unpack(40403.4f), (T3{1, 2, 3}));
    EXPECT_EQ(unpack(40402.5f), (T3{1, 2, 3}));  // halves away from zero
    // Friedel mates have opposite codes, and codes order the triples by h, then k, then l.
    EXPECT_EQ(packed_code(3, -7, 12), -packed_code(-3, 7, -12));
    EXPECT_LT(packed_code(1, 100, 100), packed_code(2, -99, -99));
    EXPECT_LT(packed_code(1, 2, 100), packed_code(1, 3, -99));
}

TEST(ReflectionCodes, UnpackOfHugeCodeDoesNotOverflow) {
    // Far outside every range some triple comes back, through clamping rather than an
    // undefined conversion (the sanitizer build would stop on that).
    for (float code : {3.0e38f, -3.0e38f, 2.2e9f}) {
        T3 h{};
        HKLC1U(code, h);
        for (float v : h) {
            EXPECT_EQ(v, std::trunc(v));
            EXPECT_LT(std::fabs(v), 1.0e5f);
        }
    }
}

TEST(ReflectionCodes, BoxCodes) {
    const Vec3f hmin = {-5, -3, 0};
    const Vec3f hmax = {5, 3, 10};
    HKLC2I(hmin, hmax);
    const BoxCodeState& s = box_code_state;
    EXPECT_EQ(s.SPANL, 11.0f);
    EXPECT_EQ(s.SPANKL, 77.0f);
    EXPECT_EQ(s.LSPAN, 11);
    EXPECT_EQ(s.KLSPAN, 77);
    EXPECT_EQ(s.IDDHKL, 418);

    struct BoxCase {
        T3 hkl;
        float code;
        T3 back;
    };
    const BoxCase cases[] = {
        {{-5, -3, 0}, -418.0f, {-5, -3, 0}},
        {{5, 3, 10}, 428.0f, {5, 3, 10}},
        {{6, 0, 0}, 462.0f, {6, 0, 0}},     // above the box in h: still unpacks
        {{0, 4, 0}, 44.0f, {1, -3, 0}},     // outside in k: another reflection's code
        {{-6, 0, 0}, -462.0f, {-5, -7, 0}}, // below the box in h
    };
    for (const auto& c : cases) {
        float code = 0.0f;
        HKLC2(c.hkl, code);
        EXPECT_EQ(code, c.code);
        T3 back{};
        HKLC2U(code, back);
        EXPECT_EQ(back, c.back) << c.code;
    }
    // consecutive over the box, l fastest, then k, then h
    float prev = 0.0f;
    bool first = true;
    for (int h = -5; h <= 5; ++h)
        for (int k = -3; k <= 3; ++k)
            for (int l = 0; l <= 10; ++l) {
                const Vec3f t = {float(h), float(k), float(l)};
                float c = 0.0f;
                HKLC2(t, c);
                if (!first) {
                    EXPECT_EQ(c, prev + 1.0f);
                }
                first = false;
                prev = c;
            }
    EXPECT_EQ(prev, 428.0f);

    // a new box replaces the old one
    const Vec3f lo = {0, 0, 0};
    const Vec3f hi = {9, 9, 9};
    HKLC2I(lo, hi);
    T3 back{};
    HKLC2U(123.0f, back);
    EXPECT_EQ(back, (T3{1, 2, 3}));
}

TEST(ReflectionCodes, BoxUnpackWithoutBoxReturnsCorner) {
    T3 back{9, 9, 9};
    HKLC2U(57.0f, back);
    EXPECT_EQ(back, (T3{0, 0, 0}));
}

}  // namespace
}  // namespace tormex::reflection_codes_test
