// The interpretation's table of per-atom values while it lives in ATOMX, and the named readings
// of its marks and of the LW and JCON words: the names reach the slots the cycle has used, and
// the readings agree with what the pairing and the weak-atom test write.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cycle_fixture.hpp"
#include "interpretation/cycle_atom_values.hpp"
#include "interpretation/cycle_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "test_support.hpp"

namespace tormex {
namespace {

const std::vector<test::CellType> kCOH = {{"C", 6, 20, {0.77f, 0.77f, 0.77f}},
                                          {"O", 8, 4, {0.66f, 0.66f, 0.66f}},
                                          {"H", 1, 20, {0.3f, 0.3f, 0.3f}}};

TEST(CycleAtomValues, NamesReachTheSlotsOfTheCycle) {
    const CycleAtomValues& V = cycle_atom_values;
    const std::pair<const char*, std::function<float&(int32_t)>> names[] = {
        {"height", [&](int32_t i) -> float& { return V.height(i); }},
        {"radius", [&](int32_t i) -> float& { return V.radius(i); }},
        {"peak_index", [&](int32_t i) -> float& { return V.peak_index(i); }},
        {"integral", [&](int32_t i) -> float& { return V.integral(i); }},
        {"images", [&](int32_t i) -> float& { return V.images(i); }},
        {"type", [&](int32_t i) -> float& { return V.type(i); }},
    };
    const int slots[] = {6, 7, 7, 8, 9, 10};
    for (int n = 0; n < 6; ++n) {
        for (int32_t i : {1, 17, kMaxAtoms})
            EXPECT_EQ(&names[n].second(i), &ATOMX.ATXYZ(slots[n], i)) << names[n].first << " " << i;
    }
}

// Runs the cycle up to the weak-atom test on the input atoms and peaks given.
void pair_atoms(const std::vector<test::InputAtom>& atoms, int32_t nats, const std::vector<test::Peak>& peaks) {
    test::cycle_crystal(kCOH);
    test::cycle_input(atoms, nats);
    test::cycle_peaks(peaks, 30);
    RECYXX.NRECYR = 3;
    RECYXX.NRECYS = 1;
    XDATX.BR = 3.0f;
    XDATX.PSQ = 0.5f;
    SYSTC.set(RunSwitch::SWRECY, true);
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    torbf_cycle_start();
    torbf_skip_distances();
    torbf_height_scale(ZSCAL, &test::stand_in_expeak);
    torbf_pairing(ZSCAL, &test::stand_in_expeak);
    torbf_weak_atoms();
}

// Third cycle, six original atoms: 1, 3, 4 and 6 find mates, 2 none, 5 one too weak for its type.
TEST(CycleAtomValues, VerdictsReadFromWhatThePairingWrites) {
    test::TempWorkDir dir;
    const float xs[] = {0.05f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f};
    const char* names[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
    std::vector<test::InputAtom> atoms;
    for (int i = 0; i < 6; ++i) atoms.push_back({names[i], 6, xs[i], 0.2f, 0.2f, 3.0f});
    pair_atoms(atoms, 6,
               {{0.05f, 0.2f, 0.2f, 10.0f},
                {0.25f, 0.2f, 0.2f, 10.0f},
                {0.35f, 0.2f, 0.2f, 10.0f},
                {0.55f, 0.2f, 0.2f, 10.0f},
                {0.45f, 0.2f, 0.2f, 3.0f},
                {0.8f, 0.8f, 0.3f, 9.0f}});
    const CycleAtomValues& V = cycle_atom_values;
    const TorbfOverlay o = torbf_overlay();
    const int32_t mates[] = {1, 0, 2, 3, 5, 4};
    for (int32_t I : {1, 3, 4, 6}) {
        const int32_t J = mates[I - 1];
        EXPECT_EQ(V.verdict(I), InputVerdict::accepted) << I;
        EXPECT_TRUE(mate_of(o, I).has_mate()) << I;
        EXPECT_EQ(mate_of(o, I).peak(), J) << I;
        EXPECT_EQ(peak_partner(o, J), PeakPartner::mate_of(I)) << I;
        EXPECT_GT(V.height(I), 0.0f) << I;
    }
    EXPECT_EQ(V.verdict(2), InputVerdict::no_mate);
    EXPECT_TRUE(mate_of(o, 2).is(MateCode::rejected_no_mate));
    EXPECT_EQ(V.height(2), kNoMateMark);
    EXPECT_EQ(V.verdict(5), InputVerdict::too_weak);
    EXPECT_TRUE(mate_of(o, 5).is(MateCode::rejected_weak));
    EXPECT_LT(V.height(5), 0.0f);
    EXPECT_TRUE(peak_partner(o, 6).is_free());
}

// A single original atom without a mate is kept, with the other mark.
TEST(CycleAtomValues, TheSoleAtomKeptReadsAsSuch) {
    test::TempWorkDir dir;
    pair_atoms({{"C1", 6, 0.05f, 0.2f, 0.2f, 3.0f}}, 1, {{0.6f, 0.6f, 0.6f, 10.0f}});
    EXPECT_EQ(cycle_atom_values.verdict(1), InputVerdict::sole_atom_kept);
    EXPECT_TRUE(mate_of(torbf_overlay(), 1).is(MateCode::kept_alone));
}

TEST(CycleAtomValues, MarksAndWords) {
    // the verdict of an integrated height, and the new list's value at the close of the cycle
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float integral;
        InputVerdict verdict;
        float closing;  // for a height of 7.5
    } cases[] = {
        {kNoMateMark, InputVerdict::no_mate, kNoMateMark},
        {kSoleAtomMark, InputVerdict::sole_atom_kept, 7.5f},
        {733.0f, InputVerdict::accepted, 7.5f},
        {-0.5f, InputVerdict::too_weak, -0.5f},
        {-1.1f, InputVerdict::too_weak, -7.5f},
        {-490.0f, InputVerdict::too_weak, -7.5f},
        {0.0f, InputVerdict::accepted, 0.0f},
        {nan, InputVerdict::accepted, 7.5f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_verdict(c.integral), c.verdict) << c.integral;
        EXPECT_EQ(closing_peak_value(7.5f, c.integral), c.closing) << c.integral;
    }
    ATOMX.ATXYZ(6, 3) = 7.5f;
    ATOMX.ATXYZ(8, 3) = 490.0f;
    cycle_atom_values.mark_too_weak(3);
    cycle_atom_values.mark_too_weak(3);
    EXPECT_EQ(ATOMX.ATXYZ(6, 3), -7.5f);
    EXPECT_EQ(ATOMX.ATXYZ(8, 3), -490.0f);
    cycle_atom_values.mark_no_mate(3);
    EXPECT_EQ(ATOMX.ATXYZ(8, 3), -0.0001f);
    cycle_atom_values.mark_sole_atom_kept(3);
    EXPECT_EQ(ATOMX.ATXYZ(8, 3), 0.0001f);

    // LW and JCON hold the words themselves (Table 307 prints LW)
    const TorbfOverlay o = torbf_overlay();
    set_mate(o, 4, MateWord::mate_peak(12));
    EXPECT_EQ(o.LW(4), 12);
    const std::pair<MateCode, int32_t> codes[] = {{MateCode::none, 0},          {MateCode::rejected_no_mate, -1},
                                                  {MateCode::rejected_weak, -2}, {MateCode::merged, -3},
                                                  {MateCode::kept_alone, -4}};
    for (const auto& [code, word] : codes) {
        set_mate(o, 4, code);
        EXPECT_EQ(o.LW(4), word);
        EXPECT_TRUE(mate_of(o, 4).is(code));
        EXPECT_FALSE(mate_of(o, 4).has_mate());
        EXPECT_EQ(mate_of(o, 4).peak(), 0);
    }
    EXPECT_THROW(MateWord::decode(-5), InternalError);
    EXPECT_THROW(MateWord::mate_peak(0), InternalError);

    set_peak_partner(o, 9, PeakPartner::satellite_of(4));
    EXPECT_EQ(o.JCON(9), -4);
    EXPECT_TRUE(peak_partner(o, 9).is_satellite());
    EXPECT_EQ(peak_partner(o, 9).atom(), 4);
    set_peak_partner(o, 9, PeakPartner::mate_of(4));
    EXPECT_EQ(o.JCON(9), 4);
    EXPECT_TRUE(peak_partner(o, 9).is_mate());
    EXPECT_EQ(peak_partner(o, 9).atom(), 4);
    set_peak_partner(o, 9, PeakPartner());
    EXPECT_TRUE(peak_partner(o, 9).is_free());
    EXPECT_EQ(o.JCON(9), 0);
}

}  // namespace
}  // namespace tormex
