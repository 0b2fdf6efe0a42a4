// The translation matrices of the vector sets and the table of sets whose vectors can coincide at
// any placement: the tables of four groups, the largest group complete, and the comparison of
// two matrices up to sign.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/crystal_data_record.hpp"
#include "patterson/harker_table.hpp"
#include "translation/translation_matrices.hpp"
#include "translation/verification_records.hpp"
#include "scoring_support.hpp"
#include "dunsel_run_support.hpp"

namespace tormex::translation_matrices_test {
namespace {

using test::translation::dunsel_run;
using test::translation::new_dunsel_run;

using namespace test::scoring;

// The table up to and including its final 0.
std::vector<int32_t> table() {
    // Walks the table group by group: a header NI, pairs of partner set and signed operator
    // number, a closing 0. The inner loop stops on that 0, and the step after it puts p on the
    // next header; a 0 there ends the table.
    std::vector<int32_t> t;
    int32_t p = 1;
    for (;;) {
        const int32_t header = dunsel_run().scoring.VCTSET.IQTRVS(p);
        t.push_back(header);
        if (header == 0) return t;
        for (p = p + 1; dunsel_run().scoring.VCTSET.IQTRVS(p) != 0; ++p) t.push_back(dunsel_run().scoring.VCTSET.IQTRVS(p));
        t.push_back(0);
        p = p + 1;
    }
}

// The nine elements with the row index i running fastest, so column by column; the matrices
// written out below are diagonal and read the same either way.
std::vector<int32_t> matrix(int32_t NS) {
    std::vector<int32_t> m;
    for (int32_t j = 1; j <= 3; ++j)
        for (int32_t i = 1; i <= 3; ++i) m.push_back(dunsel_run().scoring.TIFMAP.ISM(i, j, NS));
    return m;
}

TEST(TranslationMatrices, TablesOfFourGroups) {
    struct Case {
        const char* what;
        void (*group)();
        int32_t nsmax;
        std::vector<int32_t> table;
    };
    // P21/c with R(2) = diag(-1, 1, -1): set 2 has diag(2, 0, 2), which R(2) turns into its
    // negative, hence the pair 2, -2. Set 4 has diag(0, 2, 0), which R(2) leaves as it is, hence
    // 4, 2. Set 3 has 2I, which becomes diag(-2, 2, -2) and matches nothing.
    const Case cases[] = {
        {"P1", p1, 1, {0}},
        {"P-1", p1bar, 2, {0}},
        {"P21", p21, 2, {2, 2, -2, 0, 0}},
        {"P21/c: set 3 has no pair and no group", p21c, 4, {2, 2, -2, 0, 4, 4, 2, 0, 0}},
        {"P212121", p212121, 4, {2, 2, -2, 0, 3, 3, -3, 0, 4, 4, -4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The crystal data are global, so they are cleared before the next group is set; the group
        // has to stand in CRYSA before SCADIR derives the matrices and the table from it.
        reset_process_state();
        new_dunsel_run();
        c.group();
        SCADIR(CRYSA, dunsel_run().scoring.VCTSET, dunsel_run().scoring.TIFMAP);
        EXPECT_EQ(dunsel_run().scoring.VCTSET.NSMAX, c.nsmax);
        EXPECT_EQ(table(), c.table);
        EXPECT_EQ(matrix(1), std::vector<int32_t>(9, 0)) << "the intramolecular vectors do not move";
    }
}

TEST(TranslationMatrices, MatricesOfACentrosymmetricGroup) {
    reset_process_state();
    new_dunsel_run();
    p21c();
    SCADIR(CRYSA, dunsel_run().scoring.VCTSET, dunsel_run().scoring.TIFMAP);
    EXPECT_EQ(matrix(2), (std::vector<int32_t>{2, 0, 0, 0, 0, 0, 0, 0, 2}));   // I - diag(-1, 1, -1)
    EXPECT_EQ(matrix(3), (std::vector<int32_t>{2, 0, 0, 0, 2, 0, 0, 0, 2}));   // I + I
    EXPECT_EQ(matrix(4), (std::vector<int32_t>{0, 0, 0, 0, 2, 0, 0, 0, 0}));   // I + diag(-1, 1, -1)
}

// In the largest group every relation e R(q) D(NI) = D(NIM) is in the table, once, in the order
// the overlap step searches it, and nothing else is.
TEST(TranslationMatrices, LargestGroupIsComplete) {
    reset_process_state();
    new_dunsel_run();
    fm3m();
    ASSERT_EQ(CRYSA.NSYMM, 24);
    SCADIR(CRYSA, dunsel_run().scoring.VCTSET, dunsel_run().scoring.TIFMAP);
    // The centre doubles the sets: 24 operators give 48, as 2 give 4 in P21/c.
    ASSERT_EQ(dunsel_run().scoring.VCTSET.NSMAX, 48);
    std::vector<int32_t> expected;
    Mat33i P;
    for (int32_t NI = 2; NI <= 48; ++NI) {
        std::vector<int32_t> group;
        // Partners run up to NI itself, so a pair of sets is entered once, under the higher
        // number. For NIM = NI the search starts at q = 2, because the identity maps a set onto
        // itself trivially.
        for (int32_t NIM = 2; NIM <= NI; ++NIM)
            for (int32_t q = NIM == NI ? 2 : 1; q <= 24; ++q) {
                IMAXMA(CRYSA.IRSYMM.mat(q), dunsel_run().scoring.TIFMAP.ISM.mat(NI), P);
                bool plus = true, minus = true;
                for (int32_t j = 1; j <= 3; ++j)
                    for (int32_t i = 1; i <= 3; ++i) {
                        plus = plus && P(i, j) == dunsel_run().scoring.TIFMAP.ISM(i, j, NIM);
                        minus = minus && P(i, j) == -dunsel_run().scoring.TIFMAP.ISM(i, j, NIM);
                    }
                if (plus || minus) {
                    group.push_back(NIM);
                    // The sign of e travels on the operator number; a product that fits both signs
                    // would count as plus, as IARREQ does for zeros.
                    group.push_back(plus ? q : -q);
                }
            }
        // A set without a relation leaves no header and no 0 behind.
        if (group.empty()) continue;
        expected.push_back(NI);
        expected.insert(expected.end(), group.begin(), group.end());
        expected.push_back(0);
    }
    expected.push_back(0);
    EXPECT_EQ(table(), expected);
}

TEST(TranslationMatrices, TooSmallATableIsRefused) {
    reset_process_state();
    new_dunsel_run();
    p212121();
    SCADIR(CRYSA, dunsel_run().scoring.VCTSET, dunsel_run().scoring.TIFMAP);
    // The P212121 table takes 13 elements, three groups of 4 and the final 0, so 12 are one too
    // few.
    FArray<int32_t, 12> small;
    EXPECT_THROW(EQTRVS(CRYSA, dunsel_run().scoring.TIFMAP, 4, small), InternalError);
}

TEST(TranslationMatrices, EqualUpToSign) {
    struct Case {
        const char* what;
        std::vector<int32_t> a, b;
        int32_t expected;
    };
    // A zero fits both signs and leaves the choice to the other elements: in 0, 2, 3 against 0,
    // -2, -3 the 2 rules out equality.
    const Case cases[] = {
        {"equal", {1, -2, 0, 3}, {1, -2, 0, 3}, 1},
        {"negatives", {1, -2, 0, 3}, {-1, 2, 0, -3}, -1},
        {"both zero: equal, never -1", {0, 0, 0}, {0, 0, 0}, 1},
        {"neither", {1, 2, 3}, {1, -2, 3}, 0},
        {"first equal, then negated", {0, 2, 3}, {0, -2, -3}, -1},
        {"no elements", {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t n = static_cast<int32_t>(c.a.size());
        EXPECT_EQ(IARREQ(FSpan<const int32_t>(c.a.data(), n), FSpan<const int32_t>(c.b.data(), n), n), c.expected);
    }
}

}  // namespace
}  // namespace tormex::translation_matrices_test
