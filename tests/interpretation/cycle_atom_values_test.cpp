// The interpretation's table of per-atom values, and the named readings of its marks and of the
// LW and JCON words: the names reach columns of the table's own, the table follows the rows the
// list loads, moves and clears, and the readings agree with what the pairing and the weak-atom
// test write.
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

namespace tormex::cycle_atom_values_test {
namespace {

const std::vector<test::CellType> kCOH = {{"C", 6, 20, {0.77f, 0.77f, 0.77f}},
                                          {"O", 8, 4, {0.66f, 0.66f, 0.66f}},
                                          {"H", 1, 20, {0.3f, 0.3f, 0.3f}}};

// Each name reaches a column of the table's own: writing it leaves the atom list's slots as they
// were, and the radius and the peak index are one column used in turn.
TEST(CycleAtomValues, NamesReachColumnsOfTheirOwn) {
    const AtomSites sites = ATOMX.ATXYZ;
    CycleAtomValues& V = cycle_atom_values;
    const std::pair<const char*, std::function<float&(int32_t)>> names[] = {
        {"height", [&](int32_t i) -> float& { return V.height(i); }},
        {"radius", [&](int32_t i) -> float& { return V.radius(i); }},
        {"integral", [&](int32_t i) -> float& { return V.integral(i); }},
        {"images", [&](int32_t i) -> float& { return V.images(i); }},
        {"type", [&](int32_t i) -> float& { return V.type(i); }},
    };
    for (int32_t i : {1, 17, kMaxAtoms}) {
        for (int32_t k = 1; k <= kAtomParams; ++k) sites.params(i)(k) = 100.0f * static_cast<float>(k);
        for (int n = 0; n < 5; ++n) names[n].second(i) = static_cast<float>(n + 1);
        for (int32_t k = 1; k <= kAtomParams; ++k)
            EXPECT_EQ(sites.params(i)(k), 100.0f * static_cast<float>(k)) << i << " slot " << k;
        for (int n = 0; n < 5; ++n) EXPECT_EQ(names[n].second(i), static_cast<float>(n + 1)) << names[n].first << i;
        V.peak_index(i) = 42.0f;
        EXPECT_EQ(V.radius(i), 42.0f) << i;
    }
}

// The hooks: a load takes slots 6 to 10 (B22, B33, B23, B13, B12) of the rows given and no
// others; a row copy carries all five values; a row clear sets all five to zero.
TEST(CycleAtomValues, LoadCopyAndClearFollowTheRows) {
    const AtomSites sites = ATOMX.ATXYZ;
    CycleAtomValues& V = cycle_atom_values;
    for (int32_t i = 1; i <= 4; ++i) {
        for (int32_t k = 1; k <= kAtomParams; ++k) sites.params(i)(k) = static_cast<float>(10 * i + k);
        V.height(i) = V.radius(i) = V.integral(i) = V.images(i) = V.type(i) = -1.0f;
    }
    V.load_from_sites(ATOMX.ATXYZ, 2, 3);
    auto row = [&](int32_t i) {
        return std::vector<float>{V.height(i), V.radius(i), V.integral(i), V.images(i), V.type(i)};
    };
    EXPECT_EQ(row(1), std::vector<float>(5, -1.0f));
    EXPECT_EQ(row(2), (std::vector<float>{26, 27, 28, 29, 30}));
    EXPECT_EQ(row(3), (std::vector<float>{36, 37, 38, 39, 40}));
    EXPECT_EQ(row(4), std::vector<float>(5, -1.0f));
    V.copy_row(3, 1);
    EXPECT_EQ(row(1), (std::vector<float>{36, 37, 38, 39, 40}));
    EXPECT_EQ(row(3), (std::vector<float>{36, 37, 38, 39, 40}));
    V.clear_row(3);
    EXPECT_EQ(row(3), std::vector<float>(5, 0.0f));
    EXPECT_EQ(row(2), (std::vector<float>{26, 27, 28, 29, 30}));
    // the list itself is untouched by all three
    for (int32_t i = 1; i <= 4; ++i)
        for (int32_t k = 1; k <= kAtomParams; ++k) EXPECT_EQ(sites.params(i)(k), static_cast<float>(10 * i + k));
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
    TorbfWork w;
    torbf_cycle_start(w);
    torbf_skip_distances(w);
    torbf_height_scale(w, ZSCAL, test::stand_in_services());
    torbf_pairing(w, ZSCAL, test::stand_in_services());
    torbf_weak_atoms(w);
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
    const CycleView o;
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
    EXPECT_TRUE(mate_of(CycleView{}, 1).is(MateCode::kept_alone));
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
    CycleAtomValues& V = cycle_atom_values;
    V.height(3) = 7.5f;
    V.integral(3) = 490.0f;
    V.mark_too_weak(3);
    V.mark_too_weak(3);
    EXPECT_EQ(V.height(3), -7.5f);
    EXPECT_EQ(V.integral(3), -490.0f);
    V.mark_no_mate(3);
    EXPECT_EQ(V.integral(3), -0.0001f);
    EXPECT_EQ(V.height(3), -7.5f);
    V.mark_sole_atom_kept(3);
    EXPECT_EQ(V.integral(3), 0.0001f);

    // LW and JCON hold the words themselves (Table 307 prints LW)
    const CycleView o;
    set_mate(o, 4, MateWord::mate_peak(12));
    EXPECT_EQ(o.mates(4), 12);
    const std::pair<MateCode, int32_t> codes[] = {{MateCode::none, 0},          {MateCode::rejected_no_mate, -1},
                                                  {MateCode::rejected_weak, -2}, {MateCode::merged, -3},
                                                  {MateCode::kept_alone, -4}};
    for (const auto& [code, word] : codes) {
        set_mate(o, 4, code);
        EXPECT_EQ(o.mates(4), word);
        EXPECT_TRUE(mate_of(o, 4).is(code));
        EXPECT_FALSE(mate_of(o, 4).has_mate());
        EXPECT_EQ(mate_of(o, 4).peak(), 0);
    }
    EXPECT_THROW(MateWord::decode(-5), InternalError);
    EXPECT_THROW(MateWord::mate_peak(0), InternalError);

    set_peak_partner(o, 9, PeakPartner::satellite_of(4));
    EXPECT_EQ(o.partners(9), -4);
    EXPECT_TRUE(peak_partner(o, 9).is_satellite());
    EXPECT_EQ(peak_partner(o, 9).atom(), 4);
    set_peak_partner(o, 9, PeakPartner::mate_of(4));
    EXPECT_EQ(o.partners(9), 4);
    EXPECT_TRUE(peak_partner(o, 9).is_mate());
    EXPECT_EQ(peak_partner(o, 9).atom(), 4);
    set_peak_partner(o, 9, PeakPartner());
    EXPECT_TRUE(peak_partner(o, 9).is_free());
    EXPECT_EQ(o.partners(9), 0);
}

// The file's displacement values of input atom i (all five above zero: an anisotropic atom),
// distinct for every atom and slot.
float file_value(int32_t i, int32_t k) { return 10.0f * static_cast<float>(i) + 0.1f * static_cast<float>(k); }

// A whole cycle over anisotropic input atoms: the list's B22 ... B12 keep the file's values and
// move with their atoms when the kept ones close up, the new atom's are cleared; the table holds
// the cycle's values and follows the same moves.
TEST(CycleAtomValues, TheListKeepsTheFileValuesAndTheTableFollowsTheCompaction) {
    test::TempWorkDir dir;
    test::cycle_crystal(kCOH);
    const float xs[] = {0.05f, 0.15f, 0.25f, 0.35f, 0.45f, 0.55f};
    const char* names[] = {"C1", "C2", "C3", "C4", "C5", "C6"};
    std::vector<test::InputAtom> atoms;
    for (int i = 0; i < 6; ++i) atoms.push_back({names[i], 6, xs[i], 0.2f, 0.2f, 3.0f});
    test::cycle_input(atoms, 6);
    const AtomSites sites = ATOMX.ATXYZ;
    for (int32_t i = 1; i <= 6; ++i)
        for (int32_t k = 6; k <= kAtomParams; ++k) sites.params(i)(k) = file_value(i, k);
    // mates of height 10 for 1, 3, 4 and 6; none for 2; a weak one for 5; peak 6 is fresh
    test::cycle_peaks({{0.05f, 0.2f, 0.2f, 10.0f},
                       {0.25f, 0.2f, 0.2f, 10.0f},
                       {0.35f, 0.2f, 0.2f, 10.0f},
                       {0.55f, 0.2f, 0.2f, 10.0f},
                       {0.45f, 0.2f, 0.2f, 3.0f},
                       {0.8f, 0.8f, 0.3f, 9.0f}},
                      30);
    RECYXX.NRECYR = 3;
    RECYXX.NRECYS = 1;
    XDATX.BR = 3.0f;
    XDATX.PSQ = 0.5f;
    SYSTC.set(RunSwitch::SWRECY, true);
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    test::run_stand_in_cycle(ZSCAL);

    ASSERT_EQ(SEARDA.NATSN, 4);
    ASSERT_GE(XDATX.NAT, 5);
    const CycleAtomValues& V = cycle_atom_values;
    // rows 1 to 4 now hold input atoms 1, 3, 4 and 6
    const int32_t from[] = {1, 3, 4, 6};
    for (int32_t I = 1; I <= 4; ++I) {
        for (int32_t k = 6; k <= kAtomParams; ++k)
            EXPECT_EQ(sites.params(I)(k), file_value(from[I - 1], k)) << "row " << I << " slot " << k;
        EXPECT_EQ(V.verdict(I), InputVerdict::accepted) << I;
        EXPECT_EQ(V.height(I), 10.0f) << I;
        EXPECT_NEAR(V.integral(I), V.integral(1), 1e-3f) << I;
        EXPECT_EQ(V.type(I), 1.0f) << I;
        EXPECT_EQ(V.images(I), 2.0f) << I;
        EXPECT_EQ(V.radius(I), 0.85f) << I;
    }
    // the new atom from peak 6: its list values cleared, its peak in the table
    for (int32_t k = 6; k <= kAtomParams; ++k) EXPECT_EQ(sites.params(5)(k), 0.0f) << k;
    EXPECT_EQ(V.height(5), 9.0f);
    EXPECT_NEAR(V.integral(5), 81.0f * ZSCAL, 1e-2f);
    EXPECT_EQ(V.type(5), 1.0f);
    EXPECT_EQ(V.images(5), 2.0f);
    EXPECT_EQ(V.radius(5), 0.85f);
    // the new peak list takes its values from the table
    EXPECT_EQ(ConstPeakList(ATOMX.ATX4).value(2), 10.0f);
    EXPECT_EQ(ConstPeakList(ATOMX.ATX4).value(5), 9.0f);
}

// A cycle that keeps its input model puts the input rows back and the table is loaded from them
// again: the input atoms' values are their file's B22 ... B12, whatever the pairing wrote.
TEST(CycleAtomValues, AKeptInputModelReloadsTheTable) {
    test::TempWorkDir dir;
    test::cycle_crystal({{"FE", 26, 2, {1.24f, 1.17f, 1.26f}}, {"C", 6, 20, {0.77f, 0.77f, 0.77f}}});
    test::cycle_input({{"FE1", 26, 0.3f, 0.3f, 0.3f, 2.0f}, {"C2", 6, 0.6f, 0.1f, 0.1f, 2.0f}}, 2);
    const AtomSites sites = ATOMX.ATXYZ;
    for (int32_t k = 6; k <= kAtomParams; ++k) sites.params(1)(k) = file_value(6, k);
    // the only peak is the iron's mate's satellite: no atom can be made from the peaks
    test::cycle_peaks({{0.3f, 0.4f, 0.3f, 10.0f}}, 10);
    RECYXX.NRECYR = 2;
    SYSTC.set(RunSwitch::NOFREE, true);
    SYSTC.set(RunSwitch::SWRECY, true);
    test::stand_in_ratio = 0;
    float ZSCAL = 0.0f;
    TorbfWork w;
    torbf_run(w, ZSCAL, test::stand_in_services());
    ASSERT_TRUE(w.ended_empty);
    const CycleAtomValues& V = cycle_atom_values;
    EXPECT_EQ(V.height(1), file_value(6, 6));
    EXPECT_EQ(V.radius(1), file_value(6, 7));
    EXPECT_EQ(V.integral(1), file_value(6, 8));
    EXPECT_EQ(V.images(1), file_value(6, 9));
    EXPECT_EQ(V.type(1), file_value(6, 10));
    // the isotropic carbon: the mark and zeros, not its type and images of the pairing
    EXPECT_EQ(V.height(2), kIsotropicMark);
    EXPECT_EQ(V.type(2), 0.0f);
    EXPECT_EQ(V.images(2), 0.0f);
}

// A map without a cycle (a difference map) reads the input atoms' values as the file left them:
// TORBON loads them before it turns to the case of the map (here a type with no step of its own,
// so that nothing but the load runs).
TEST(CycleAtomValues, TheInterpretationStartsFromTheInputSlots) {
    test::TempWorkDir dir;
    test::cycle_crystal(kCOH);
    test::cycle_input({{"C1", 6, 0.1f, 0.1f, 0.1f, 2.0f}, {"O2", 8, 0.3f, 0.3f, 0.3f, 2.0f}}, 2);
    const AtomSites sites = ATOMX.ATXYZ;
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t k = 6; k <= kAtomParams; ++k) sites.params(i)(k) = file_value(i, k);
    CycleAtomValues& V = cycle_atom_values;
    for (int32_t i = 1; i <= 3; ++i) V.clear_row(i);
    float ZSCAL = 0.0f;
    TORBON(5, ZSCAL);
    for (int32_t i = 1; i <= 2; ++i) {
        EXPECT_EQ(V.height(i), file_value(i, 6)) << i;
        EXPECT_EQ(V.radius(i), file_value(i, 7)) << i;
        EXPECT_EQ(V.integral(i), file_value(i, 8)) << i;
        EXPECT_EQ(V.images(i), file_value(i, 9)) << i;
        EXPECT_EQ(V.type(i), file_value(i, 10)) << i;
    }
    EXPECT_EQ(V.height(3), 0.0f);  // beyond the input atoms: not loaded
}

}  // namespace
}  // namespace tormex::cycle_atom_values_test
