// The named view of a kept heavy-atom set: every name reaches its row of the set's column, and the
// states of a set (built from a candidate set or not, figures stored or not, heavy-light score
// computed or wanted) read as the steps of the search test them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "patterson/kept_sets.hpp"
#include "runtime/farray.hpp"

namespace tormex::kept_sets_test {
namespace {

// Every row of the column holds its own number: a name that reaches another row shows it.
TEST(KeptSets, EveryNameReachesItsRow) {
    FArray<float, kSetRows, MXSTSX> XZ;
    for (int32_t r = 1; r <= kSetRows; ++r) XZ(r, 3) = static_cast<float>(r);
    const ConstKeptSet set = kept_set(XZ, 3);
    for (int32_t k = 1; k <= MXHEAV; ++k) {
        SCOPED_TRACE("atom " + std::to_string(k));
        EXPECT_EQ(set.x(k), static_cast<float>(5 * k - 4));
        EXPECT_EQ(set.y(k), static_cast<float>(5 * k - 3));
        EXPECT_EQ(set.z(k), static_cast<float>(5 * k - 2));
        for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(set.coord(i, k), static_cast<float>(5 * k - 5 + i));
        EXPECT_EQ(set.weight(k), static_cast<float>(5 * k - 1));
        EXPECT_EQ(set.atomic_number(k), static_cast<float>(5 * k));
    }
    const struct {
        const char* name;
        float value;
        int32_t row;
    } rows[] = {{"Min1", set.min1(), 97},       {"Minx", set.minx(), 98},
                {"MinAv", set.min_av(), 99},    {"weight sum", set.weight_sum(), 100},
                {"atoms", set.atom_count(), 101}, {"image atoms", set.image_atoms(), 102},
                {"score", set.score(), 103},    {"image sum", set.image_sum(), 104},
                {"source", set.source(), 105}};
    for (const auto& r : rows) EXPECT_EQ(r.value, static_cast<float>(r.row)) << r.name;
    // The first n atoms as five rows per atom, for the checks that read a set that way.
    const FSpan2<const float> atoms = set.atom_rows(4);
    EXPECT_EQ(atoms.rows(), 5);
    EXPECT_EQ(atoms.cols(), 4);
    EXPECT_EQ(atoms(5, 4), 20.0f);
    // A store through the view lands in the table.
    kept_set(XZ, 2).score() = 7.5f;
    EXPECT_EQ(XZ(NXVL, 2), 7.5f);
}

TEST(KeptSets, NamedStatesOfASet) {
    struct Case {
        const char* what;
        float atoms, minx, source;
        bool from_candidate, has_figures, has_minx, awaits_minx;
    };
    const Case cases[] = {
        {"a set of the direct interpretation", 2.0f, 0.0f, 0.0f, false, true, false, true},
        {"a set from candidate set 12 with its score", 5.0f, 0.4f, 12.0f, true, true, true, false},
        {"nineteen atoms: the figures stored", 19.0f, 0.0f, 1.0f, true, true, false, true},
        {"twenty atoms: the last atom in the rows of the figures", 20.0f, 0.3f, 1.0f, true, false, true, false},
        {"a score at the mark is neither computed nor wanted", 3.0f, kNoMinx, 140.0f, true, true, false, false},
        {"a score just below the mark is wanted", 3.0f, 0.00004f, 140.0f, true, true, false, true},
    };
    for (const Case& c : cases) {
        FArray<float, kSetRows> column;
        const KeptSet set(column.flat());
        set.atom_count() = c.atoms;
        set.minx() = c.minx;
        set.source() = c.source;
        EXPECT_EQ(set.atoms(), static_cast<int32_t>(c.atoms)) << c.what;
        EXPECT_EQ(set.candidate(), static_cast<int32_t>(c.source)) << c.what;
        EXPECT_EQ(set.from_candidate(), c.from_candidate) << c.what;
        EXPECT_EQ(set.has_figures(), c.has_figures) << c.what;
        EXPECT_EQ(set.has_minx(), c.has_minx) << c.what;
        EXPECT_EQ(set.awaits_minx(), c.awaits_minx) << c.what;
    }
}

}  // namespace
}  // namespace tormex::kept_sets_test
