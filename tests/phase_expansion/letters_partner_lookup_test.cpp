// The partner look-ups of the figures of merit: a triple and its Friedel opposite, the difference
// of two triples, the box test, empty entries and the largest entry.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gelmor_fixtures.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/partner_lookup.hpp"
#include "runtime/farray.hpp"

namespace tormex::letters_partner_lookup_test {
namespace {

using Triple = FArray<int32_t, 3>;

struct PartnerLookup : ::testing::Test {
    void SetUp() override { test::set_primitive_box(3, 4, 5); }
    // Enters the equivalent H of row r with shift class c under the packed index of H or of -H.
    static void enter(const Triple& H, int32_t r, int32_t c, bool as_opposite = false) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        const int32_t p = INPACK(DIFTA, H);
        const int32_t s = (p > 0) != as_opposite ? 1 : -1;
        DIFTA.ITAB(std::abs(p)) = static_cast<int16_t>(address_entry(r, c, s));
    }
    struct Result {
        int32_t address, shift;
    };
    static Result q(const Triple& H) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        Result r{0, 77};
        GENERQ(DIFTA, H, r.shift, r.address);
        return r;
    }
    static Result p(const Triple& H, const Triple& K) {
        DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
        Result r{0, 77};
        GENERP(DIFTA, H, K, r.address, r.shift);
        return r;
    }
};

TEST_F(PartnerLookup, ATripleAndItsOppositeShareTheRowWithOppositeShiftCodes) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    enter({1, 2, 3}, 17, 3);
    enter({2, -1, 0}, 4095, 8, true);  // entered as the opposite: magnitude 32767, stored negative
    ASSERT_EQ(DIFTA.ITAB(std::abs(INPACK(DIFTA, Triple{2, -1, 0}))), (INPACK(DIFTA, Triple{2, -1, 0}) > 0 ? -1 : 1) * 32767);
    struct Case {
        Triple H;
        int32_t address, shift;
    };
    const Case cases[] = {{{1, 2, 3}, 17, 3},     {{-1, -2, -3}, 17, -3},
                          {{2, -1, 0}, 4095, -8}, {{-2, 1, 0}, 4095, 8}};
    for (const Case& c : cases) {
        const Result r = q(c.H);
        EXPECT_EQ(r.address, c.address) << c.H(1) << c.H(2) << c.H(3);
        EXPECT_EQ(r.shift, c.shift) << c.H(1) << c.H(2) << c.H(3);
    }
    // The difference H - K is what is looked up.
    const Result d = p({3, 3, 3}, {2, 1, 0});
    EXPECT_EQ(d.address, 17);
    EXPECT_EQ(d.shift, 3);
    const Result e = p({0, 0, 0}, {1, 2, 3});
    EXPECT_EQ(e.address, 17);
    EXPECT_EQ(e.shift, -3);
}

TEST_F(PartnerLookup, AbsentTriplesGiveAddressMinusOneAndLeaveTheShiftCode) {
    DiftaRecord& DIFTA = test::gelmor_run().DIFTA;
    enter({1, 2, 3}, 17, 3);
    // Triples of the box whose packed indices 0 0 6 and 0 5 0 would alias (11 l-steps per k, 99
    // per h): only the box test keeps the outside triples from finding them.
    enter({0, 1, -5}, 5, 1);
    enter({1, -4, 0}, 6, 1);
    ASSERT_EQ(INPACK(DIFTA, Triple{0, 0, 6}), INPACK(DIFTA, Triple{0, 1, -5}));
    ASSERT_EQ(INPACK(DIFTA, Triple{0, 5, 0}), INPACK(DIFTA, Triple{1, -4, 0}));
    // Each component beyond its limit (3, 4, 5), an empty entry, and H = K (0 0 0).
    const Result absent[] = {q({4, 0, 0}), q({0, 5, 0}),           q({0, 0, 6}),
                             q({1, 1, 1}), p({2, 2, 2}, {2, 2, 2}), p({0, 3, 3}, {0, -2, 3})};
    for (const Result& r : absent) {
        EXPECT_EQ(r.address, -1);
        EXPECT_EQ(r.shift, 77);
    }
}

}  // namespace
}  // namespace tormex::letters_partner_lookup_test
