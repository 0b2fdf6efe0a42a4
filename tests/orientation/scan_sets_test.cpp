// The table of scan sets (stored as given, printed with the extended print, refused when full)
// and the four-array sort with its own order of equal keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "orientation/orientation_records.hpp"
#include "orientation/scan_sets.hpp"
#include "orientation/patterson_store_support.hpp"

namespace tormex::scan_sets_test {
namespace {

using namespace test::orient;
using Lines = std::vector<std::string>;

// Gives up to n lines of the listing, from the first one equal to the whole text of first. A
// missing heading gives an empty list and a listing that ends early gives fewer lines, so the
// caller's comparison fails instead of reading past the end.
Lines lines_from(const Lines& lines, const std::string& first, std::size_t n) {
    const auto it = std::find(lines.begin(), lines.end(), first);
    if (it == lines.end()) return {};
    const std::size_t at = static_cast<std::size_t>(it - lines.begin());
    return Lines(it, lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + n)));
}

TEST(ScanSets, AppendedAsGivenAndPrinted) {
    // Both print settings go through the same storage checks, since SWPRI may change only the
    // listing and not what is stored. Each pass has its own work directory and fresh run, so
    // headings are counted per pass.
    for (const bool print : {true, false}) {
        test::TempWorkDir dir;
        fresh_run();
        const bool SWPRI = print;
        ScandaRecord scan_table;
        ScandaRecord& s = scan_table;
        // The grid passed to STOPAR holds only starts and counts. The steps come from DELA, DELB
        // and DELC of the record, so they must be set before the call and turn up in PAR2.
        s.DELA = s.DELB = s.DELC = 0.8f;
        STOPAR(s, ScanSetGrid{28.8f, 58.8f, 88.8f, 4, 4, 4}, 460, SWPRI);
        // a peak near 0 gives a negative start, stored as it is
        s.DELA = 5.0f, s.DELB = 2.5f, s.DELC = 10.0f;
        // The steps have changed since the first call, yet set 1 must still show 0.8: each set
        // keeps the steps that held when it was appended. Three different steps and counts also
        // reveal swapped axes.
        STOPAR(s, ScanSetGrid{-1.2f, 0.0f, 358.8f, 5, 3, 7}, 1234, SWPRI);
        ASSERT_EQ(s.MPAR, 2);
        using G = SetAngle;
        EXPECT_EQ((std::vector<float>{s.PAR1(G::A, 1), s.PAR1(G::B, 1), s.PAR1(G::C, 1), s.PAR2(G::A, 1), s.PAR2(G::C, 1)}),
                  (std::vector<float>{28.8f, 58.8f, 88.8f, 0.8f, 0.8f}));
        EXPECT_EQ((std::vector<float>{s.PAR1(G::A, 2), s.PAR1(G::B, 2), s.PAR1(G::C, 2), s.PAR2(G::A, 2), s.PAR2(G::B, 2),
                                      s.PAR2(G::C, 2)}),
                  (std::vector<float>{-1.2f, 0.0f, 358.8f, 5.0f, 2.5f, 10.0f}));
        EXPECT_EQ((std::vector<int32_t>{s.NPAR(G::A, 2), s.NPAR(G::B, 2), s.NPAR(G::C, 2)}), (std::vector<int32_t>{5, 3, 7}));
        const Lines lis2 = lis2_lines();
        const std::string head = std::string(16, ' ') + "New ABC parameters";
        if (print) {
            // Four lines are heading, column titles and one line per set. Set 2 has to follow set
            // 1 directly, although it came from a separate call.
            EXPECT_EQ(lines_from(lis2, head, 4),
                      (Lines{head, std::string(16, ' ') + "Set   Ast  Ainc NA    Bst  Binc NB    Cst  Cinc NC  ISIG",
                             "                  1  28.80  0.80  4  58.80  0.80  4  88.80  0.80  4  460",
                             "                  2  -1.20  5.00  5   0.00  2.50  3 358.80 10.00  7 1234"}));
            // The comparison above begins at the first heading, so a repeated heading further down
            // would only be noticed by this count.
            EXPECT_EQ(std::count(lis2.begin(), lis2.end(), head), 1);
        } else {
            EXPECT_TRUE(lines_from(lis2, head, 1).empty());
        }
    }
}

// The heading comes back with the first set of a refilled table; a full table ends the run and
// keeps its hundred sets.
TEST(ScanSets, RefilledAndFullTables) {
    test::TempWorkDir dir;
    fresh_run();
    bool SWPRI = true;
    ScandaRecord scan_table;
    ScandaRecord& s = scan_table;
    s.DELA = s.DELB = s.DELC = 2.0f;
    STOPAR(s, ScanSetGrid{1.0f, 2.0f, 3.0f, 4, 4, 4}, 10, SWPRI);
    // Setting the count to 0 is all it takes to empty the table; the next STOPAR then fills place
    // 1 again and prints a second heading.
    s.MPAR = 0;
    STOPAR(s, ScanSetGrid{1.0f, 2.0f, 3.0f, 4, 4, 4}, 10, SWPRI);
    const Lines lis2 = lis2_lines();
    EXPECT_EQ(std::count(lis2.begin(), lis2.end(), std::string(16, ' ') + "New ABC parameters"), 2);

    SWPRI = false;
    // The refill left one set in the table, so the loop starts at 2 and set i lands in place i.
    // Its A start is i as well, which is why place MAXPA must read 100.0.
    for (int i = 2; i <= MAXPA; ++i) STOPAR(s, ScanSetGrid{static_cast<float>(i), 0.0f, 0.0f, 4, 4, 4}, i, SWPRI);
    ASSERT_EQ(s.MPAR, MAXPA);
    EXPECT_EQ(s.PAR1(SetAngle::A, MAXPA), 100.0f);
    int status = 0;
    // The table is full here, so this one further call must be refused. status starts at 0, so the
    // 1 expected below has to come from the refused call.
    const std::string console = run_caught([&] { STOPAR(s, ScanSetGrid{0.0f, 0.0f, 0.0f, 4, 4, 4}, 1, SWPRI); }, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(console.find("Table of scan sets full"), std::string::npos) << console;
    EXPECT_EQ(s.MPAR, MAXPA);
}

struct Sorted {
    std::vector<int32_t> keys;
    std::vector<float> a, b, c;
};

// Sorts copies, so the caller's keys and a keep their starting order for later comparison. b and c
// are a plus 100 and 200, which marks each row: if an exchange left one array out, the offsets
// would no longer fit. The spans cover the full length while N may be smaller, so places beyond N
// can be checked as untouched.
Sorted sort4(std::vector<int32_t> keys, std::vector<float> a, int32_t N) {
    std::vector<float> b(a), c(a);
    for (float& x : b) x += 100.0f;
    for (float& x : c) x += 200.0f;
    const int n = static_cast<int>(keys.size());
    SORT4(FSpan<int32_t>(keys.data(), n), FSpan<float>(a.data(), n), FSpan<float>(b.data(), n), FSpan<float>(c.data(), n),
          N);
    return {keys, a, b, c};
}

TEST(Sort4, FallingKeysWithTheProceduresOrderOfEquals) {
    struct Case {
        const char* what;
        std::vector<int32_t> keys;
        int32_t N;
        std::vector<int32_t> want_keys;
        std::vector<float> want_a;
    };
    // The first case by hand: 9 passes the first 5, the second 5 stops behind its equal, then 7
    // passes both, giving 9 7 5 5 from places 2 4 1 3. In the third case gap 2 moves 5 from place
    // 3 to place 1 and the 3 of place 1 to place 3, behind the other 3.
    for (const Case& c : {
             // gap 1 only: the two 5s keep their order
             Case{"(5, 9, 5, 7)", {5, 9, 5, 7}, 4, {9, 7, 5, 5}, {2, 4, 1, 3}},
             Case{"(1, 2, 3, 4, 5), gaps 2 and 1", {1, 2, 3, 4, 5}, 5, {5, 4, 3, 2, 1}, {5, 4, 3, 2, 1}},
             // gap 2 carries the 3 of place 1 past the 3 of place 2: not a stable sort
             Case{"equal keys exchanged by gap 2", {3, 3, 5, 0, 0}, 5, {5, 3, 3, 0, 0}, {3, 2, 1, 4, 5}},
             Case{"only the first N", {1, 2, 9, 8}, 2, {2, 1, 9, 8}, {2, 1, 3, 4}},
             Case{"N = 1", {1, 2}, 1, {1, 2}, {1, 2}},
             Case{"N = 0", {1, 2}, 0, {1, 2}, {1, 2}},
         }) {
        std::vector<float> a(c.keys.size());
        // a holds the starting places 1, 2, 3 and so on, so want_a reads directly as the order in
        // which the old places come out.
        std::iota(a.begin(), a.end(), 1.0f);
        const Sorted s = sort4(c.keys, a, c.N);
        EXPECT_EQ(s.keys, c.want_keys) << c.what;
        EXPECT_EQ(s.a, c.want_a) << c.what;
        for (std::size_t i = 0; i < s.a.size(); ++i) {
            EXPECT_EQ(s.b[i], s.a[i] + 100.0f) << c.what;
            EXPECT_EQ(s.c[i], s.a[i] + 200.0f) << c.what;
        }
    }
}

// The gaps: 3P/4 - 1 (P the power of two from 4 up that reaches N, the value held to N) halved
// down to 1.
TEST(Sort4, Gaps) {
    // The starting value is halved before its first use. For 100, P is 128 and 3P/4 - 1 is 95, so
    // the first gap is 47.
    EXPECT_EQ(sort4_gaps(100), (std::vector<int32_t>{47, 23, 11, 5, 2, 1}));
    EXPECT_EQ(sort4_gaps(501), (std::vector<int32_t>{191, 95, 47, 23, 11, 5, 2, 1}));
    // Here the limit matters: P is 2048 and gives 1535, which is held to 1234, and half of that is
    // 617.
    EXPECT_EQ(sort4_gaps(1234), (std::vector<int32_t>{617, 308, 154, 77, 38, 19, 9, 4, 2, 1}));
    for (int32_t n : {2, 3, 4}) EXPECT_EQ(sort4_gaps(n), (std::vector<int32_t>{1})) << n;
    EXPECT_EQ(sort4_gaps(5), (std::vector<int32_t>{2, 1}));
    // With N = 1 the value 2 is held to 1 and its half is 0, so no gap is left and nothing is
    // sorted.
    EXPECT_TRUE(sort4_gaps(1).empty());
}

// On lists of 100 and 501 with many equal keys the order of equals is that of insertion passes
// over exactly those gaps (a pass with another gap places some equal keys otherwise).
TEST(Sort4, OrderOfEqualsOnLongLists) {
    // A plain reference sort over a given list of gaps. It returns only a, because the starting
    // places alone show how equal keys were ordered.
    const auto shell = [](std::vector<int32_t> keys, std::vector<float> a, const std::vector<int32_t>& gaps) {
        const int n = static_cast<int>(keys.size());
        for (int k : gaps) {
            for (int i = k; i < n; ++i) {
                const int32_t key = keys[static_cast<std::size_t>(i)];
                const float x = a[static_cast<std::size_t>(i)];
                int j = i;
                // j >= k is tested first and keeps j - k from going below 0. The strict comparison
                // stops at an equal key, so within one pass equal keys a gap apart never change
                // order.
                while (j >= k && keys[static_cast<std::size_t>(j - k)] < key) {
                    keys[static_cast<std::size_t>(j)] = keys[static_cast<std::size_t>(j - k)];
                    a[static_cast<std::size_t>(j)] = a[static_cast<std::size_t>(j - k)];
                    j -= k;
                }
                keys[static_cast<std::size_t>(j)] = key;
                a[static_cast<std::size_t>(j)] = x;
            }
        }
        return a;
    };
    // The fixed seed gives the same lists on every run, so the inequality with the stable order
    // below cannot come and go by chance.
    std::mt19937 rng(20261216);
    for (const auto& [n, gaps] : {std::pair<int, std::vector<int32_t>>{100, {47, 23, 11, 5, 2, 1}},
                                  std::pair<int, std::vector<int32_t>>{501, {191, 95, 47, 23, 11, 5, 2, 1}}}) {
        std::vector<int32_t> keys(static_cast<std::size_t>(n));
        // Only twelve key values occur, so among 100 keys at least one value appears nine times or
        // more.
        for (int32_t& k : keys) k = static_cast<int32_t>(rng() % 12);
        std::vector<float> a(keys.size());
        std::iota(a.begin(), a.end(), 1.0f);
        const Sorted s = sort4(keys, a, n);
        EXPECT_TRUE(std::is_sorted(s.keys.begin(), s.keys.end(), std::greater<>())) << n;
        EXPECT_EQ(s.a, shell(keys, a, gaps)) << n;
        // a stable sort orders the equal keys otherwise
        std::vector<float> stable(a);
        // The values of a are starting places from 1, so x - 1 finds the key in the unsorted list.
        // This works only because keys was not changed by sort4.
        std::stable_sort(stable.begin(), stable.end(), [&](float x, float y) {
            return keys[static_cast<std::size_t>(x) - 1] > keys[static_cast<std::size_t>(y) - 1];
        });
        // If both orders agreed, the list could not tell the gap passes from a stable sort and the
        // check against shell would prove little.
        EXPECT_NE(s.a, stable) << n;
    }
}

}  // namespace
}  // namespace tormex::scan_sets_test
