// The set search's hand-over of the sets its stages find to the kept-set table: ranked by their
// value, the same atoms never twice, the sets already kept kept, the best 30 only.
#include <gtest/gtest.h>

#include <vector>

#include "patterson/holva.hpp"
#include "patterson/set_search.hpp"
#include "patterson/solution_output.hpp"

namespace tormex {
namespace {

StageSet stage_set(float value, std::vector<std::vector<float>> atoms, int32_t candidate = 0) {
    StageSet s;
    s.atoms = static_cast<int32_t>(atoms.size());
    for (int j = 1; j <= s.atoms; ++j)
        for (int i = 1; i <= 5; ++i) s.site(i, j) = atoms[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(i - 1)];
    s.value = value;
    s.candidate = candidate;
    return s;
}

TEST(KeptSetTable, NewSetsRankedByValueBehindEqualOldOnesAndNeverTwice) {
    FArray<float, kSetRows, MXSTSX> XZ;
    // one set of the direct interpretation already kept, with statistics rows of its own
    XZ(1, 1) = 0.5f;
    XZ(2, 1) = 0.5f;
    XZ(3, 1) = 0.5f;
    XZ(4, 1) = 1.0f;
    XZ(5, 1) = 80.0f;
    XZ(kSetMin1Row, 1) = 0.75f;
    XZ(NXPT, 1) = 1.0f;
    XZ(NXVL, 1) = 300.0f;
    int32_t NSTSXZ = 1;
    int32_t NEWXZ = -1;
    const std::vector<StageSet> sets = {
        stage_set(300.0f, {{0.1f, 0.2f, 0.3f, 1.0f, 80.0f}, {0.4f, 0.5f, 0.6f, 0.5f, 17.0f}}, 4),
        stage_set(500.0f, {{0.7f, 0.8f, 0.9f, 1.0f, 80.0f}, {0.1f, 0.1f, 0.1f, 1.0f, 80.0f}}, 2),
        // the first set again with its atoms in the other order: the same set
        stage_set(900.0f, {{0.4f, 0.5f, 0.6f, 0.5f, 17.0f}, {0.1f, 0.2f, 0.3f, 1.0f, 80.0f}}, 7),
        // the direct set's atom again: the same set
        stage_set(100.0f, {{0.5f, 0.5f, 0.5f, 1.0f, 80.0f}}),
    };
    keep_candidate_sets(sets, XZ, NSTSXZ, NEWXZ);
    ASSERT_EQ(NSTSXZ, 3);
    EXPECT_EQ(NEWXZ, 2);
    EXPECT_FLOAT_EQ(XZ(NXVL, 1), 500.0f);
    EXPECT_FLOAT_EQ(XZ(kSetSourceRow, 1), 2.0f);
    EXPECT_FLOAT_EQ(XZ(NXVL, 2), 300.0f);
    EXPECT_FLOAT_EQ(XZ(NXPT, 2), 1.0f) << "a kept set goes before a new one of the same value";
    EXPECT_FLOAT_EQ(XZ(kSetMin1Row, 2), 0.75f) << "a kept set keeps all its rows";
    EXPECT_FLOAT_EQ(XZ(NXPT, 3), 2.0f);
    EXPECT_FLOAT_EQ(XZ(kSetSourceRow, 3), 4.0f);
    const std::vector<float> atom2 = {XZ(6, 3), XZ(7, 3), XZ(8, 3), XZ(9, 3), XZ(10, 3)};
    EXPECT_EQ(atom2, (std::vector<float>{0.4f, 0.5f, 0.6f, 0.5f, 17.0f})) << "position, site weight, atomic number";
    EXPECT_FLOAT_EQ(XZ(kSetMin1Row, 3), 0.0f) << "no statistics for a set that was not scored";
}

TEST(KeptSetTable, KeepsTheBestThirtyAndCountsOnlyTheNewOnesThatStay) {
    FArray<float, kSetRows, MXSTSX> XZ;
    int32_t NSTSXZ = 0;
    int32_t NEWXZ = 0;
    std::vector<StageSet> first;
    for (int k = 1; k <= 25; ++k) first.push_back(stage_set(1000.0f + static_cast<float>(k), {{0.01f * static_cast<float>(k), 0.0f, 0.0f, 1.0f, 26.0f}}));
    keep_candidate_sets(first, XZ, NSTSXZ, NEWXZ);
    ASSERT_EQ(NSTSXZ, 25);
    EXPECT_EQ(NEWXZ, 25);
    EXPECT_FLOAT_EQ(XZ(NXVL, 1), 1025.0f);
    // ten more: five better than all, five worse than all; 30 stay, the five worst drop out
    std::vector<StageSet> second;
    for (int k = 1; k <= 5; ++k) second.push_back(stage_set(2000.0f + static_cast<float>(k), {{0.5f, 0.01f * static_cast<float>(k), 0.0f, 1.0f, 26.0f}}));
    for (int k = 1; k <= 5; ++k) second.push_back(stage_set(10.0f * static_cast<float>(k), {{0.5f, 0.5f, 0.01f * static_cast<float>(k), 1.0f, 26.0f}}));
    keep_candidate_sets(second, XZ, NSTSXZ, NEWXZ);
    ASSERT_EQ(NSTSXZ, MXSTSX);
    EXPECT_EQ(NEWXZ, 5);
    EXPECT_FLOAT_EQ(XZ(NXVL, 1), 2005.0f);
    EXPECT_FLOAT_EQ(XZ(NXVL, 6), 1025.0f);
    EXPECT_FLOAT_EQ(XZ(NXVL, 30), 1001.0f);
    for (int k = 2; k <= MXSTSX; ++k) EXPECT_GE(XZ(NXVL, k - 1), XZ(NXVL, k)) << "set " << k;
    // nothing new: the table stays and no set counts as new
    keep_candidate_sets({}, XZ, NSTSXZ, NEWXZ);
    EXPECT_EQ(NSTSXZ, MXSTSX);
    EXPECT_EQ(NEWXZ, 0);
}

}  // namespace
}  // namespace tormex
