// The road's state through its transitions: the stage and its predicates, the words the listings
// show for it, the chain's best set, the fragment road's counts and the figures kept for the
// verdict.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/process_state.hpp"
#include "supervisor/road_state.hpp"

namespace tormex::road_state_test {
namespace {

struct StageCase {
    const char* name;
    std::function<void(RoadState&)> steps;
    RoadStage stage;
    RoadWords words;  // MPAT, IPAT, MORIE, IORIE
    bool in_chain, final_expansion, candidate_set, chain_set, before_final;
};

// Each stage as the transitions reach it, with the words the listings print for it (the ATPATS
// block, the recycling's test records, XCONDA) and the predicates the programs ask.
TEST(RoadState, StagesTheirWordsAndPredicates) {
    const StageCase cases[] = {
        {"no road", [](RoadState&) {}, RoadStage::none, {0, 0, 0, 0}, false, false, false, false, false},
        {"heavy-atom job HOLVA 5", [](RoadState& r) { r.start_road(RoadKind::heavy_atom, 5); },
         RoadStage::heavy_atom_sets, {5, 0, 0, 0}, false, false, false, false, true},
        {"the one set the ranking hands on",
         [](RoadState& r) {
             r.start_road(RoadKind::heavy_atom, 55);
             r.hand_on_single_set();
         },
         RoadStage::single_set, {-1, 0, 0, 0}, false, false, true, false, true},
        {"set 2 of a chain of four",
         [](RoadState& r) {
             r.start_road(RoadKind::heavy_atom, 4);
             r.start_chain(4);
             r.next_set();
             r.next_set();
         },
         RoadStage::chain, {-4, 2, 0, 0}, true, false, true, true, true},
        {"a chain of one set is its road's one set",
         [](RoadState& r) {
             r.start_chain(1);
             r.next_set();
         },
         RoadStage::single_set, {-1, 1, 0, 0}, false, false, true, false, true},
        {"the final expansion",
         [](RoadState& r) {
             r.start_chain(3);
             for (int k = 0; k < 4; ++k) r.next_set();
             r.start_final_expansion();
         },
         RoadStage::final_expansion, {-99, 0, 0, 0}, false, true, true, true, false},
        {"the set a user picks (ATSETS) runs as a plain job",
         [](RoadState& r) {
             r.start_road(RoadKind::heavy_atom, 5);
             r.take_chosen_set();
         },
         RoadStage::none, {0, 0, 0, 0}, false, false, false, false, false},
        {"ORIENT 5, its verified models waiting",
         [](RoadState& r) {
             r.start_road(RoadKind::fragment, 5);
             r.translation_pass(FragmentCounts{4, 2});
             r.to_verification(8);
             r.verification_started();
             r.verified_models(3);
         },
         RoadStage::none, {0, 0, 3, -999}, false, false, false, false, false},
        {"the chain over the verified models, at its second set",
         [](RoadState& r) {
             r.start_road(RoadKind::fragment, 5);
             r.verification_started();
             r.verified_models(3);
             r.take_verified_models();
             r.start_chain(r.fragment().sets);
             r.next_set();
             r.next_set();
         },
         RoadStage::chain, {-3, 2, 3, 2}, true, false, true, true, true},
        {"FLIP before its sets are ready: no stage of its own",
         [](RoadState& r) { r.start_road(RoadKind::data_alone, 0); }, RoadStage::none, {0, 0, 0, 0}, false, false,
         false, false, false},
        {"the chain over FLIP's two sets, at its first",
         [](RoadState& r) {
             r.start_road(RoadKind::data_alone, 0);
             r.start_chain(2);
             r.next_set();
         },
         RoadStage::chain, {-2, 1, 0, 0}, true, false, true, true, true},
    };
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoadState r;
        c.steps(r);
        EXPECT_EQ(r.stage(), c.stage);
        const RoadWords w = r.words();
        EXPECT_EQ(w.MPAT, c.words.MPAT);
        EXPECT_EQ(w.IPAT, c.words.IPAT);
        EXPECT_EQ(w.MORIE, c.words.MORIE);
        EXPECT_EQ(w.IORIE, c.words.IORIE);
        EXPECT_EQ(r.in_chain(), c.in_chain);
        EXPECT_EQ(r.at_final_expansion(), c.final_expansion);
        EXPECT_EQ(r.expands_candidate_set(), c.candidate_set);
        EXPECT_EQ(r.expands_chain_set(), c.chain_set);
        EXPECT_EQ(r.before_final_expansion(), c.before_final);
        EXPECT_EQ(r.verified_models_waiting(), c.words.IORIE == -999);
    }
}

// The best set is the first closed with the lowest R2; a candidate file that runs out cuts the
// chain to the sets before; a job that gave no number leaves the count to the ranking.
TEST(RoadState, TheChainsBestSetAndItsLength) {
    RoadState r;
    r.start_road(RoadKind::heavy_atom, 55);
    EXPECT_TRUE(r.solutions_not_given());
    r.start_chain(5);
    EXPECT_EQ(r.solutions(), 0) << "the count asked for belongs to the job before its chain";
    const float r2[] = {0.31f, 0.25f, 0.25f, 0.40f};
    const bool best[] = {true, true, false, false};
    for (int k = 0; k < 4; ++k) {
        r.next_set();
        EXPECT_EQ(r.close_set(ClosedSet(r2[k])), best[k]) << "set " << k + 1;
    }
    EXPECT_EQ(r.chain().best_set, 2);
    EXPECT_EQ(r.chain().best_r2, 0.25f);
    r.next_set();
    r.cut_chain_short();
    EXPECT_EQ(r.chain().sets, 4);
    EXPECT_TRUE(r.in_chain());
    r.start_final_expansion();
    EXPECT_EQ(r.set_under_expansion(), 0);
    EXPECT_EQ(r.chain().best_set, 2) << "the final expansion keeps the chain's result for the verdict";
}

// The road keeps the figures of the final pass and the comparison of its final model with the
// reference set; a comparison of a set the chain closes is not the final model's, and a new
// final pass drops the comparison of the model before it.
TEST(RoadState, FinalModelAndItsComparison) {
    RoadState r;
    EXPECT_FALSE(r.final_model_formed());
    r.start_chain(2);
    r.next_set();
    FinalModelFigures m;
    m.final_r = 0.21f;
    m.atoms = 17;
    r.final_pass(m);
    r.compared_with_reference(ReferenceComparison{5, 20});
    EXPECT_EQ(r.comparison().paired, -1) << "set 1 of the chain";
    r.start_final_expansion();
    m.final_r = 0.12f;
    r.final_pass(m);
    r.compared_with_reference(ReferenceComparison{19, 20});
    EXPECT_TRUE(r.final_model_formed());
    EXPECT_EQ(r.final_model().final_r, 0.12f);
    EXPECT_EQ(r.comparison().paired, 19);
    EXPECT_EQ(r.comparison().reference, 20);
    r.final_pass(m);
    EXPECT_EQ(r.comparison().paired, -1);
    r.clear();
    EXPECT_FALSE(r.final_model_formed());
    EXPECT_EQ(r.chain().best_set, 0);
}

}  // namespace
}  // namespace tormex::road_state_test
