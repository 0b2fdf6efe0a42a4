// Ordering of one figure of merit (ascending, later solution first among equals, count capped at
// 25) and the combined figure: the relative weights from the two counts, the table, the ranks
// with ties, the best solution and the untouched entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/file_fixtures.hpp"
#include "phase_expansion/solution_ranking.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "run_fixture.hpp"
#include "test_support.hpp"
#include "triplet_fixtures.hpp"

namespace tormex::rank_solution_ranking_test {
namespace {

TEST(OrderTable, AscendingWithTheLaterOfEqualValuesFirst) {
    struct Case {
        const char* what;
        std::vector<float> values;
        std::vector<float> sorted;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {"three values", {0.5f, 0.2f, 0.9f}, {0.2f, 0.5f, 0.9f}, {2, 1, 3}},
        {"two equal values", {3.0f, 3.0f}, {3.0f, 3.0f}, {2, 1}},
        {"equal values among others", {1.0f, 3.0f, 1.0f, 2.0f, 3.0f}, {1.0f, 1.0f, 2.0f, 3.0f, 3.0f}, {3, 1, 4, 5, 2}},
        {"negative values", {-0.5f, 0.0f, -2.0f}, {-2.0f, -0.5f, 0.0f}, {3, 1, 2}},
        {"one solution", {0.7f}, {0.7f}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FArray<float, 25> URD;
        FArray<int32_t, 25> IORD;
        URD.fill(99.0f);
        IORD.fill(-7);
        for (std::size_t i = 0; i < c.values.size(); ++i) URD(static_cast<int32_t>(i) + 1) = c.values[i];
        int32_t IOMAX = static_cast<int32_t>(c.values.size());
        ORDTAB(URD, IORD, IOMAX);
        EXPECT_EQ(IOMAX, static_cast<int32_t>(c.values.size()));
        for (int32_t k = 1; k <= IOMAX; ++k) {
            EXPECT_EQ(URD(k), c.sorted[static_cast<std::size_t>(k - 1)]) << k;
            EXPECT_EQ(IORD(k), c.order[static_cast<std::size_t>(k - 1)]) << k;
        }
        EXPECT_EQ(URD(IOMAX + 1), 99.0f);  // entries above the count are not touched
        EXPECT_EQ(IORD(IOMAX + 1), -7);
    }
}

TEST(OrderTable, CountCappedAtTwentyFiveAndEmptyCounts) {
    // Thirty values, descending: only the first 25 are ordered, the rest stay as they were.
    FArray<float, 30> URD;
    FArray<int32_t, 30> IORD;
    for (int32_t i = 1; i <= 30; ++i) URD(i) = static_cast<float>(31 - i);
    IORD.fill(-7);
    int32_t IOMAX = 30;
    ORDTAB(URD, IORD, IOMAX);
    EXPECT_EQ(IOMAX, 25);
    for (int32_t k = 1; k <= 25; ++k) {
        EXPECT_EQ(URD(k), static_cast<float>(k + 5)) << k;
        EXPECT_EQ(IORD(k), 26 - k) << k;
    }
    for (int32_t k = 26; k <= 30; ++k) {
        EXPECT_EQ(URD(k), static_cast<float>(31 - k)) << k;
        EXPECT_EQ(IORD(k), -7) << k;
    }

    for (int32_t count : {0, -3}) {
        FArray<float, 25> U;
        FArray<int32_t, 25> I;
        U.fill(0.5f);
        U(1) = 0.9f;
        I.fill(-7);
        int32_t n = count;
        ORDTAB(U, I, n);
        EXPECT_EQ(n, count);
        EXPECT_EQ(U(1), 0.9f);
        EXPECT_EQ(I(1), -7);
    }
}

class CombinedFom : public test::ListingStageTest {
protected:
    FArray<float, 25> P1SOL{}, Q1SOL{};
    FArray<int32_t, 25> IPQSOL{};

    // Solution j: original number, CONS1 and CONS2 in thousandths, PSI0 and NEQ figures.
    void solution(int32_t j, int32_t orig, int32_t cons1, int32_t cons2, float psi0, float neq) {
        DiftbRecord& DIFTB = test::gelmor_run().DIFTB;
        DIFTB.KB10X(11, j) = orig;
        DIFTB.KB10X(12, j) = cons1;
        DIFTB.KB10X(13, j) = cons2;
        P1SOL(j) = psi0;
        Q1SOL(j) = neq;
    }
    // The n lines of the listing from the head " Combined FOM:" of the latest call on.
    static std::vector<std::string> latest_block(std::size_t n) {
        const std::vector<std::string> lines = lis2();
        std::size_t head = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i] == " Combined FOM:") head = i;
        }
        if (head + n > lines.size()) return {};
        return {lines.begin() + static_cast<std::ptrdiff_t>(head),
                lines.begin() + static_cast<std::ptrdiff_t>(head + n)};
    }
    void run(int32_t triplets, int32_t quartets, int32_t n) {
        IPQSOL.fill(-7);
        IPQSOL(1) = triplets;
        IPQSOL(2) = quartets;
        COMFOM(test::gelmor_run().DIFTB, P1SOL, Q1SOL, IPQSOL, n);
    }
};

// The weights from the two counts, each call from the defaults again (the first case without
// triplet relationships does not carry over to the next); with no solution only the head is
// written, the best is 0 and the quartet count stays.
TEST_F(CombinedFom, RelativeWeightsFromTheCounts) {
    struct Case {
        int32_t triplets, quartets;
        const char* weights;
    };
    const Case cases[] = {
        {0, 100, "   0.167   0.333   0.000   0.500"},
        {50, 100, "   0.125   0.250   0.250   0.375"},
        {50, 300, "   0.118   0.235   0.235   0.412"},
        {10, 3, "   0.250   0.500   0.250   0.000"},
        {10, 300, "   0.133   0.267   0.133   0.467"},
        {19, 290, "   0.143   0.286   0.143   0.429"},
        {20, 291, "   0.118   0.235   0.235   0.412"},
        {20, 20, "   0.125   0.250   0.250   0.375"},
        {20, 19, "   0.167   0.333   0.333   0.167"},
        {1, 5, "   0.200   0.400   0.200   0.200"},
        {0, 4, "   0.333   0.667   0.000   0.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.triplets) + " " + std::to_string(c.quartets));
        run(c.triplets, c.quartets, 0);
        EXPECT_EQ(IPQSOL(1), 0);
        EXPECT_EQ(IPQSOL(2), c.quartets);
        EXPECT_EQ(IPQSOL(3), -7);
        EXPECT_EQ(latest_block(4), (std::vector<std::string>{
                            " Combined FOM:",
                            "                 CONS1   CONS2    PSI0    NEQ",  // trailing blank dropped on reading
                            std::string(" Rel.weights ") + c.weights,
                            " No  orig.No                                        CFOM  Range",
                        }));
        const ComfomWeights w = comfom_weights(c.triplets, c.quartets);
        EXPECT_NEAR(w.WC1 + w.WC2 + w.WPSI + w.WNEQ, 1.0f, 1e-6f);
    }
}

TEST_F(CombinedFom, TableRanksAndBest) {
    // Weights 0.125, 0.250, 0.250, 0.375: combined figures 0.425, 0.850, 0.450.
    solution(1, 7, 1000, 500, 0.4f, 0.2f);
    solution(2, 12, 200, 800, 1.0f, 1.0f);
    solution(3, 3, 600, 300, 0.6f, 0.4f);
    run(50, 100, 3);
    EXPECT_EQ(IPQSOL(1), 2);  // the best solution
    EXPECT_EQ(IPQSOL(2), 1);  // ranks of solutions 2 and 3
    EXPECT_EQ(IPQSOL(3), 2);
    EXPECT_EQ(IPQSOL(4), -7);
    const std::vector<std::string> block = latest_block(7);
    ASSERT_EQ(block.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(block.begin() + 4, block.end()), (std::vector<std::string>{
                         "  1     7        1.000   0.500   0.400   0.200   0.425   3",
                         "  2    12        0.200   0.800   1.000   1.000   0.850   1",
                         "  3     3        0.600   0.300   0.600   0.400   0.450   2",
                     }));
}

TEST_F(CombinedFom, EqualFiguresRankTheLaterSolutionFirst) {
    struct Case {
        const char* what;
        int32_t n;
        std::vector<int32_t> cons1;  // CONS1 only differs; the other figures are 0
        std::vector<int32_t> ipqsol;  // best, then the ranks of solutions 2..n
    };
    const Case cases[] = {
        {"the later of two equal best is named", 3, {800, 400, 800}, {3, 3, 1}},
        {"equal pairs", 4, {800, 400, 800, 400}, {3, 4, 1, 3}},
        {"all equal", 3, {500, 500, 500}, {3, 2, 1}},
        {"one solution", 1, {0}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t j = 1; j <= c.n; ++j) solution(j, j, c.cons1[static_cast<std::size_t>(j - 1)], 0, 0.0f, 0.0f);
        run(50, 100, c.n);
        for (int32_t j = 1; j <= c.n; ++j) EXPECT_EQ(IPQSOL(j), c.ipqsol[static_cast<std::size_t>(j - 1)]) << j;
        EXPECT_EQ(IPQSOL(c.n + 1), c.n == 1 ? 100 : -7);
    }
    // The single solution's line shows rank 1.
    const std::vector<std::string> block = latest_block(5);
    ASSERT_EQ(block.size(), 5u);
    EXPECT_EQ(block[4], "  1     1        0.000   0.000   0.000   0.000   0.000   1");
}

}  // namespace
}  // namespace tormex::rank_solution_ranking_test
