// The chain over orientation sets ORSETS: the next set of ATORI copied into ATOMS, the end of the
// sets with the counters prepared for the verification, and the count that must agree with the
// translation search's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernel/shared_records.hpp"
#include "runtime/process_state.hpp"
#include "runtime/registers.hpp"
#include "runtime/run_end.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/orientation_sets.hpp"
#include "planted_road.hpp"
#include "test_support.hpp"

namespace tormex::orientation_sets_test {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Builds one set as it stands in ATORI: a header with the model and orientation numbers, a remark,
// one record per atom name and END. The atoms share the same coordinates, so the tests tell sets
// apart by atom name alone.
std::string set_text(int model, int orientation, const std::vector<std::string>& atoms) {
    std::string t = "ATOMS TEST   < ORIENT  RUN   1 MOD=" + std::to_string(model) + " OR=  " +
                    std::to_string(orientation) + " ISIG=  300\n";
    t += "REMARK ABC =  10.0  20.0  30.0\n";
    for (const std::string& a : atoms) t += "ATOM  " + a + "   0.10000  0.20000  0.30000\n";
    return t + "END\n";
}

// Three sets over two models, the orientation number running on from 2 to 3 where the model
// changes. The blank line and the remark after the first set must be passed over on the way to the
// next header.
const std::string kThreeSets = set_text(1, 1, {"C1", "C2"}) + "\nREMARK between\n" + set_text(1, 2, {"C3"}) +
                               set_text(2, 3, {"C4", "C5", "C6"}) + "FINISH\n";

struct Call {
    int32_t IORIE;      // as the translation search hands it over
    int32_t MORIE;      // shift vectors of the set just completed
    int32_t KMARK;      // expected answer
    const char* first;  // the first atom of ATOMS afterwards (nothing checked when null)
    // Equal to MORIE while sets are left; at the end of the chain it is the raised count, here 5
    // from 2.
    int32_t MORIE_after;
};

// The calls form one chain and must stay in this order: ATOMS starts with the first set, each
// successful call replaces it with the next, and the last call is checked against what the second
// left there.
TEST(OrientationSets, WalksTheSetsOfAtoriAndPreparesTheVerification) {
    TempWorkDir dir;
    fresh_run_with_listings();
    ScriptedConsole console;
    write_file("atori", kThreeSets);
    write_file("atoms", set_text(1, 1, {"C1", "C2"}));
    const Call calls[] = {
        {1, 2, 2, "ATOM  C3", 2},
        {2, 7, 3, "ATOM  C4", 7},
        {3, 2, -1, nullptr, 5},
    };
    for (const Call& c : calls) {
        // Only the road is set up anew for each call; the files and the rest of the process state
        // carry over from the call before.
        road_state.clear();
        road_state.start_road(RoadKind::heavy_atom, 4);
        road_state.translation_pass(FragmentCounts{c.MORIE, c.IORIE});
        int32_t KMARK = 0;
        ORSETS(KMARK);
        EXPECT_EQ(KMARK, c.KMARK) << "call with IORIE " << c.IORIE;
        EXPECT_EQ(road().fragment().sets, c.MORIE_after);
        if (c.first) {
            const std::vector<std::string> atoms = read_lines("atoms");
            ASSERT_GE(atoms.size(), 3u);
            EXPECT_EQ(atoms[0].substr(0, 6), "ATOMS ");
            EXPECT_EQ(atoms[1].substr(0, 6), "REMARK") << "the set keeps its own remarks";
            // Eight characters take in the record name and a two-character atom name, as in "ATOM
            // C3".
            EXPECT_EQ(atoms[2].substr(0, 8), c.first);
            EXPECT_EQ(atoms.back(), "END");
            EXPECT_EQ(road().fragment().orientation_set, c.IORIE) << "unchanged while sets are left";
            EXPECT_EQ(road().stage(), RoadStage::heavy_atom_sets);
        } else {
            EXPECT_EQ(road().fragment().orientation_set, 0);
            EXPECT_EQ(road().stage(), RoadStage::none);
            EXPECT_EQ(read_lines("atoms")[2].substr(0, 8), "ATOM  C4") << "ATOMS left as it was";
        }
    }
    WR24();
    const std::string all = console.output();
    EXPECT_NE(all.find(" KIMBRA completed for OR=  1   Number of shift vectors:  2"), std::string::npos) << all;
    EXPECT_NE(all.find(" ----- call for DUNSEL -----"), std::string::npos);
}

TEST(OrientationSets, CountForTheVerification) {
    // Pairs of the count handed over and the count expected for the verification: 3 to 5 are
    // doubled, 1 and 2 get one more than double, 9 is raised to 10, while 12 and 0 stay as they
    // are.
    const std::pair<int32_t, int32_t> table[] = {{1, 3}, {2, 5}, {3, 6}, {4, 8}, {5, 10}, {9, 10}, {12, 12}, {0, 0}};
    for (const auto& [M, expected] : table) {
        TempWorkDir dir;
        fresh_run_with_listings();
        // With a single set in ATORI the first call already finds no further set, so each row
        // reaches the end of the chain at once.
        write_file("atori", set_text(1, 1, {"C1"}) + "FINISH\n");
        road_state.translation_pass(FragmentCounts{M, 1});
        int32_t KMARK = 0;
        ORSETS(KMARK);
        EXPECT_EQ(KMARK, -1);
        EXPECT_EQ(road().fragment().sets, expected) << "from " << M;
    }
}

// None of these cases stops the process: each gives the same answer as an ordinary end of the
// sets, KMARK -1 with the orientation set back at 0.
TEST(OrientationSets, EndsTheChainOnAMissingOrDamagedAtori) {
    const std::pair<const char*, const char*> cases[] = {
        {"missing", nullptr},
        {"a record where a header should stand", "ATOMS TEST  < ORIENT\nATOM  C1 0 0 0\nEND\nGARBAGE\n"},
        {"ends inside the next set", "ATOMS TEST\nATOM  C1 0 0 0\nEND\nATOMS TEST\nATOM  C2 0 0 0\n"},
    };
    for (const auto& [name, text] : cases) {
        // A new folder for each case, so that no ATORI of an earlier case is found; a null text
        // leaves the file out.
        TempWorkDir dir;
        fresh_run_with_listings();
        if (text) write_file("atori", text);
        road_state.translation_pass(FragmentCounts{1, 1});
        int32_t KMARK = 0;
        ORSETS(KMARK);
        EXPECT_EQ(KMARK, -1) << name;
        EXPECT_EQ(road().fragment().orientation_set, 0) << name;
    }
}

TEST(OrientationSets, ACountThatDisagreesStopsTheProcess) {
    TempWorkDir dir;
    fresh_run_with_listings();
    write_file("atori", kThreeSets);
    // Plants the set number that the translation search would hand over.
    test::plant_orientation_set(1);
    int32_t KMARK = 0;
    ORSETS(KMARK);
    ASSERT_EQ(KMARK, 2);
    // After the answer 2 the next call has to come with set 2; coming with 3 it must throw RunEnd
    // instead of returning.
    test::plant_orientation_set(3);  // the translation search skipped a set
    try {
        ORSETS(KMARK);
        FAIL() << "no stop";
    } catch (const RunEnd& end) {
        EXPECT_EQ(end.stop_code, 931);
        EXPECT_EQ(end.status, kExitStopCode);
    }
    // a new chain in the same process starts the count again
    test::plant_orientation_set(1);
    // Nothing is reset after the stop, so the answer 2 shows that set number 1 by itself begins a
    // new chain at the head of ATORI.
    ORSETS(KMARK);
    EXPECT_EQ(KMARK, 2);
}

}  // namespace
}  // namespace tormex::orientation_sets_test
