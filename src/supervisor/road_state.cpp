#include "supervisor/road_state.hpp"

#include <utility>

#include "kernel/shared_records.hpp"
#include "supervisor/job_record.hpp"

namespace tormex {

namespace {

// The words of the road as the process records still hold them for the programs that read them.
constexpr int32_t kSingleSet = -1;
constexpr int32_t kFinalExpansion = -99;
constexpr int32_t kVerifiedModelsNext = -999;

}  // namespace

RoadStage RoadState::stage() const {
    const int32_t MPAT = XDATX.MPAT;
    if (MPAT == 0) return RoadStage::none;
    if (MPAT > 0) return RoadStage::heavy_atom_sets;
    if (MPAT == kSingleSet) return RoadStage::single_set;
    if (MPAT == kFinalExpansion) return RoadStage::final_expansion;
    return RoadStage::chain;
}

int32_t RoadState::solutions() const { return XDATX.MPAT > 0 ? XDATX.MPAT : 0; }

bool RoadState::solutions_not_given() const { return solutions() == kMaxSolutions; }

int32_t RoadState::set_under_expansion() const { return XDATX.IPAT; }

FragmentCounts RoadState::fragment() const {
    return FragmentCounts{XDATX.MORIE, XDATX.IORIE == kVerifiedModelsNext ? 0 : XDATX.IORIE};
}

bool RoadState::verified_models_waiting() const { return XDATX.IORIE == kVerifiedModelsNext; }

RoadWords RoadState::words() const { return RoadWords{XDATX.MPAT, XDATX.IPAT, XDATX.MORIE, XDATX.IORIE}; }

void RoadState::clear() {
    *this = RoadState{};
    XDATX.MPAT = 0;
    XDATX.IPAT = 0;
    XDATX.MORIE = 0;
    XDATX.IORIE = 0;
}

void RoadState::start_road(RoadKind kind, int32_t n) {
    if (kind == RoadKind::heavy_atom) {
        XDATX.MPAT = n;
    } else {
        XDATX.MORIE = n;
    }
}

void RoadState::hand_on_single_set() { XDATX.MPAT = kSingleSet; }

void RoadState::start_chain(int32_t sets) {
    chain_ = ChainResult{};
    chain_.sets = sets;
    XDATX.MPAT = -sets;
    XDATX.IPAT = 0;
    if (XDATX.MORIE != 0) XDATX.IORIE = 0;
}

bool RoadState::close_set(const ClosedSet& set) {
    if (!(set.r2 < chain_.best_r2)) return false;
    chain_.best_r2 = set.r2;
    chain_.best_set = XDATX.IPAT;
    return true;
}

void RoadState::next_set() {
    ++XDATX.IPAT;
    if (XDATX.MORIE != 0) ++XDATX.IORIE;
}

void RoadState::cut_chain_short() {
    chain_.sets = XDATX.IPAT - 1;
    XDATX.MORIE = chain_.sets;
}

void RoadState::start_final_expansion() {
    XDATX.MPAT = kFinalExpansion;
    XDATX.IPAT = 0;
}

void RoadState::take_chosen_set() { XDATX.MPAT = 0; }

void RoadState::translation_pass(FragmentCounts counts) {
    XDATX.MORIE = counts.sets;
    XDATX.IORIE = counts.orientation_set;
}

void RoadState::to_verification(int32_t models) {
    XDATX.MORIE = models;
    XDATX.IORIE = 0;
    XDATX.MPAT = 0;
}

void RoadState::verification_started() { XDATX.IORIE = kVerifiedModelsNext; }

void RoadState::verified_models(int32_t sets) { XDATX.MORIE = sets; }

void RoadState::take_verified_models() { XDATX.IORIE = 0; }

void road_single_set() { road_state.hand_on_single_set(); }
void road_translation_pass(FragmentCounts counts) { road_state.translation_pass(counts); }
void road_verification_started() { road_state.verification_started(); }
void road_verified_models(int32_t sets) { road_state.verified_models(sets); }

}  // namespace tormex
