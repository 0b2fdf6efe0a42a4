#include "supervisor/road_state.hpp"

#include <utility>

#include "kernel/program_frame.hpp"
#include "supervisor/job_record.hpp"

namespace tormex {

namespace {

// The road's words in the listings: MPAT of the one set and of the final expansion, IORIE while
// verified models wait for their chain.
constexpr int32_t kSingleSetWord = -1;
constexpr int32_t kFinalExpansionWord = -99;
constexpr int32_t kVerifiedModelsWord = -999;

// A road's set is named in the banner of every program during the recycling.
[[maybe_unused]] const bool banner_set_installed = install_banner_set([] { return road().set_under_expansion(); });

}  // namespace

int32_t RoadState::solutions() const { return stage_ == RoadStage::heavy_atom_sets ? solutions_ : 0; }

bool RoadState::solutions_not_given() const { return solutions() == kMaxSolutions; }

RoadWords RoadState::words() const {
    RoadWords w;
    switch (stage_) {
        case RoadStage::none: w.MPAT = 0; break;
        case RoadStage::heavy_atom_sets: w.MPAT = solutions_; break;
        case RoadStage::single_set: w.MPAT = kSingleSetWord; break;
        case RoadStage::chain: w.MPAT = -chain_.sets; break;
        case RoadStage::final_expansion: w.MPAT = kFinalExpansionWord; break;
    }
    w.IPAT = set_;
    w.MORIE = fragment_.sets;
    w.IORIE = verified_waiting_ ? kVerifiedModelsWord : fragment_.orientation_set;
    return w;
}

void RoadState::clear() { *this = RoadState{}; }

void RoadState::start_road(RoadKind kind, int32_t n) {
    switch (kind) {
        case RoadKind::heavy_atom:
            stage_ = n > 0 ? RoadStage::heavy_atom_sets : RoadStage::none;
            solutions_ = n;
            return;
        case RoadKind::fragment:
            // the fragment road's stage stays where it is until its chain: ORIENT, KIMBRA and
            // DUNSEL hand its counts on
            fragment_.sets = n;
            return;
        case RoadKind::data_alone:
            // no stage before its chain: FLIP hands its sets to the chain as they are ready
            return;
    }
}

void RoadState::hand_on_single_set() { stage_ = RoadStage::single_set; }

void RoadState::start_chain(int32_t sets) {
    chain_ = ChainResult{};
    chain_.sets = sets;
    // a chain of one set is the one set of its road; of none, no road
    stage_ = sets >= 2 ? RoadStage::chain : sets == 1 ? RoadStage::single_set : RoadStage::none;
    set_ = 0;
    if (fragment_.sets != 0) {
        fragment_.orientation_set = 0;
        verified_waiting_ = false;
    }
}

bool RoadState::close_set(const ClosedSet& set) {
    if (!(set.r2 < chain_.best_r2)) return false;
    chain_.best_r2 = set.r2;
    chain_.best_set = set_;
    return true;
}

void RoadState::next_set() {
    ++set_;
    // the fragment road counts its orientation sets along
    if (fragment_.sets != 0) ++fragment_.orientation_set;
}

void RoadState::cut_chain_short() {
    chain_.sets = set_ - 1;
    fragment_.sets = chain_.sets;
}

void RoadState::start_final_expansion() {
    stage_ = RoadStage::final_expansion;
    set_ = 0;
}

void RoadState::take_chosen_set() { stage_ = RoadStage::none; }

void RoadState::translation_pass(FragmentCounts counts) {
    fragment_ = counts;
    verified_waiting_ = false;
}

void RoadState::to_verification(int32_t models) {
    fragment_ = FragmentCounts{models, 0};
    verified_waiting_ = false;
    stage_ = RoadStage::none;
}

void RoadState::verification_started() {
    fragment_.orientation_set = 0;
    verified_waiting_ = true;
}

void RoadState::verified_models(int32_t sets) { fragment_.sets = sets; }

void RoadState::take_verified_models() {
    fragment_.orientation_set = 0;
    verified_waiting_ = false;
}

void RoadState::final_pass(FinalModelFigures figures) {
    final_formed_ = true;
    final_model_ = std::move(figures);
    comparison_ = ReferenceComparison{};
}

void RoadState::compared_with_reference(ReferenceComparison c) {
    if (set_ == 0) comparison_ = c;
}

RoadAtStart road_at_start() {
    const RoadState& r = road_state;
    return RoadAtStart{.stage = r.stage(),
                       .set_under_expansion = r.set_under_expansion(),
                       .in_chain = r.in_chain(),
                       .at_final_expansion = r.at_final_expansion(),
                       .expands_chain_set = r.expands_chain_set(),
                       .expands_candidate_set = r.expands_candidate_set(),
                       .before_final_expansion = r.before_final_expansion(),
                       .fragment = r.fragment(),
                       .words = r.words()};
}

void road_final_pass(FinalModelFigures figures) { road_state.final_pass(std::move(figures)); }
void road_comparison(ReferenceComparison c) { road_state.compared_with_reference(c); }
void road_single_set() { road_state.hand_on_single_set(); }
void road_translation_pass(FragmentCounts counts) { road_state.translation_pass(counts); }
void road_verification_started() { road_state.verification_started(); }
void road_verified_models(int32_t sets) { road_state.verified_models(sets); }

}  // namespace tormex
