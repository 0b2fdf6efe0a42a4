// The road a structure is solved along, with one owner: where it stands (its stage), the sets of
// its chain, the set under expansion, the best set so far with its R2, and the figures of the
// model it ends with. A road spans the runs that restart it (one run per candidate set), so its
// state lives for the process; the supervisor alone moves it from stage to stage.
//
// The stages of the expansion side, one after another:
//   none             no set of a road is being expanded (also the fragment road before its chain,
//                    and the one set a user picks with ATSETS or NEXT, which runs as a plain job)
//   heavy_atom_sets  a heavy-atom job (HOLVA n) before its sets are ranked; its one set, when
//                    HOLVA finds one, is expanded in this stage
//   single_set       the one set that a ranking (or a fragment road of one model) hands on,
//                    expanded to the end of the road
//   chain            the chain over candidate sets: one set after another, each expanded in a run
//                    of its own and closed with the R2 its expansion reached
//   final_expansion  the chain's best set expanded once more, to the end of the road
//
// The programs read the road (`road()`) and report to it; they never restart or end a run for it.
// A report is thrown (`ClosedSet`, `SetsReady`, `RoadGivenUp`) and the dispatcher answers it:
// the chain closes the set and restarts for the next one or for the final expansion, or the road
// ends with its verdict. The hand-overs of the programs below the supervisor that write to the road
// are the functions at the end of this header.
//
// How a new road plugs in: its job word starts it (`start_road`), its program writes its ranked
// starts to the candidate file ATPAT as the heavy-atom ranking does and throws
// `SetsReady{n}`; the chain expands them, and the final structure-factor pass hands the
// figures of the model the road ends with to its verdict.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "runtime/process_state.hpp"

namespace tormex {

// The road a job runs: from heavy-atom sets (HOLVA n), from a placed fragment (ORIENT n) or from
// the data alone by charge flipping (FLIP).
enum class RoadKind { heavy_atom, fragment, data_alone };

enum class RoadStage { none, heavy_atom_sets, single_set, chain, final_expansion };

// What the final structure-factor pass of a road (the model the road ends with) tells the
// verdict; made by the pass, read by the verdict. A figure that was not formed keeps its default.
struct FinalModelFigures {
    float final_r = -1.0f;          // conventional R of the pass (9.99 where the pass formed none); < 0 no pass
    int32_t reflections = 0;        // reflections of the pass
    int32_t atoms = 0;              // non-H atoms of the model
    int32_t formula_atoms = 0;      // non-H atoms of the asymmetric unit by the formula
    int32_t hydrogens = 0;          // atoms the interpretation named H (weak peaks kept once the non-H types are filled)
    int32_t bonded = -1;            // non-H atoms bonded at a sensible distance and too close to none; -1 none
    float weak_rank = -1.0f;        // mean rank of the observed intensities where the model calculates weakest; < 0 none
    float completeness = -1.0f;     // unique reflections stored over those the group allows to their resolution; < 0 none
    float weak_data = -1.0f;        // share of the reflections measured below 3 sigma; < 0 none
    float volume_per_atom = 0.0f;   // cell volume over the model's non-H atoms in the cell
    std::string absent_types;       // formula elements heavier than O of which the model has no atom ("GE", "AL CL")
};

// The comparison of the road's final model with a reference set (atlit).
struct ReferenceComparison {
    int32_t paired = -1;    // reference atoms paired with the model; -1 no comparison
    int32_t reference = 0;  // atoms of the reference set
};

// The chain's result so far.
struct ChainResult {
    int32_t sets = 0;         // sets in the chain
    int32_t best_set = 0;     // position in ATPAT of the set closed with the lowest R2; 0 none
    float best_r2 = 999.0f;   // the R2 it was closed with
};

// The counts the fragment road hands from program to program before its chain. `sets`: the
// orientations ORIENT n analyses (55: as many as it finds), then the placements a translation
// pass accepted, then the models the verification scores, then the sets it leaves to expand.
// `orientation_set`: the orientation set of the translation pass (0 off the road), and in the
// chain the set under expansion.
struct FragmentCounts {
    int32_t sets = 0;
    int32_t orientation_set = 0;
};

// The road's words as the listings and test records show them: MPAT (0 no road, n > 0 the
// solutions a heavy-atom job asks for, -1 a single set, -n a chain of n sets, -99 the final
// expansion), IPAT (the set under expansion, 0 none), MORIE and IORIE (the fragment road's
// counts; IORIE -999 while verified models wait for their chain).
struct RoadWords {
    int32_t MPAT = 0;
    int32_t IPAT = 0;
    int32_t MORIE = 0;
    int32_t IORIE = 0;
};

// ---- What a program reports to the road --------------------------------------------------------

// Thrown by a program, answered by the dispatcher; one that reaches no dispatcher is an internal
// error.
struct RoadReport : std::exception {
    const char* what() const noexcept override { return "a report to the road reached no dispatcher"; }
};

// The set under expansion is closed: its model is in ATOMS, and its expansion reached R2 `r2`.
// At the final expansion it means that the expansion of the best set stopped short.
struct ClosedSet : RoadReport {
    float r2 = 0.0f;
    explicit ClosedSet(float r2_) : r2(r2_) {}
};

// The candidate sets of the road are ready for the chain: `sets` of them ranked in ATPAT (the
// fragment road's verified models are in ATVEC, counted by the road itself).
struct SetsReady : RoadReport {
    int32_t sets = 0;
    explicit SetsReady(int32_t sets_) : sets(sets_) {}
};

// The road cannot come to a model: it ends, not solved, for `reason`.
struct RoadGivenUp : RoadReport {
    std::string reason;
    explicit RoadGivenUp(std::string reason_) : reason(std::move(reason_)) {}
};

// ---- The road --------------------------------------------------------------------------------------

class RoadState {
public:
    // ---- Where it stands
    RoadStage stage() const { return stage_; }
    bool in_chain() const { return stage_ == RoadStage::chain; }
    bool at_final_expansion() const { return stage_ == RoadStage::final_expansion; }
    // A set of the chain is under expansion: a candidate set, or the best one at the final expansion.
    bool expands_chain_set() const { return in_chain() || at_final_expansion(); }
    // A set handed on by a road is under expansion: the one set, a set of the chain or the best one.
    bool expands_candidate_set() const { return stage() == RoadStage::single_set || expands_chain_set(); }
    // A road is under way before its final expansion (the listings then name the set of the run):
    // every stage but none and the final expansion.
    bool before_final_expansion() const { return stage() != RoadStage::none && !at_final_expansion(); }
    // The solutions a heavy-atom job asks for (55: as many as the ranking chooses); 0 in any other stage.
    int32_t solutions() const;
    // The heavy-atom job gave no number of solutions: the ranking chooses how many sets to expand.
    bool solutions_not_given() const;
    // The set under expansion, from 1; 0 none (also at the final expansion).
    int32_t set_under_expansion() const { return set_; }
    const ChainResult& chain() const { return chain_; }
    const FragmentCounts& fragment() const { return fragment_; }
    // The verification has left its models for the chain, which the next calculation program starts.
    bool verified_models_waiting() const { return verified_waiting_; }
    RoadWords words() const;

    // ---- The job and its verdict
    // A road job (HOLVA n, ORIENT n, ATSETS, NEXT) is running: its end gives a verdict.
    bool job_under_way() const { return under_way_; }
    bool verdict_shown() const { return verdict_shown_; }
    bool shown_solved() const { return shown_solved_; }
    // The final pass has handed the figures of the model the road ends with.
    bool final_model_formed() const { return final_formed_; }
    const FinalModelFigures& final_model() const { return final_model_; }
    const ReferenceComparison& comparison() const { return comparison_; }

    // ---- Transitions
    // A process starts with no road (the first dispatcher call).
    void clear();
    // A job starts a road of `kind` asking for n solutions (55: as many as found; the road from
    // the data alone asks for none: its program's starts are its own).
    void start_road(RoadKind kind, int32_t n);
    // The ranking hands its one set on to the expansion that follows it in the job.
    void hand_on_single_set();
    // The chain starts over `sets` candidate sets; the first is under expansion after next_set().
    void start_chain(int32_t sets);
    // The set under expansion is closed; true when its R2 is the lowest so far (strictly: among
    // equal R2 the set closed first stays the best).
    bool close_set(const ClosedSet& set);
    // The next set of the chain is under expansion.
    void next_set();
    // The candidate file held fewer sets than the chain counted: the chain ends with the sets before.
    void cut_chain_short();
    void start_final_expansion();
    // The one set a user picks from the last group of heavy-atom sets runs as a plain job.
    void take_chosen_set();
    // The fragment road: a translation pass's counts; the end of the orientation sets, with the
    // models the verification scores; the verification's start and its sets to expand; the chain
    // takes the verified models.
    void translation_pass(FragmentCounts counts);
    void to_verification(int32_t models);
    void verification_started();
    void verified_models(int32_t sets);
    void take_verified_models();
    // A road job starts: its end gives a verdict.
    void begin_job() { under_way_ = true; }
    // The final structure-factor pass hands the figures of the model the road ends with; a
    // comparison with a reference set, if one follows, belongs to this model.
    void final_pass(FinalModelFigures figures);
    // A comparison of the model in ATOMS with the reference set: the road keeps it for its final
    // model, not for a set the chain closes.
    void compared_with_reference(ReferenceComparison c);
    void verdict_given(bool solved) {
        verdict_shown_ = true;
        shown_solved_ = solved;
    }

private:
    RoadStage stage_ = RoadStage::none;
    int32_t solutions_ = 0;  // of the heavy-atom job, while the stage is heavy_atom_sets
    int32_t set_ = 0;
    ChainResult chain_;
    FragmentCounts fragment_;
    bool verified_waiting_ = false;
    bool under_way_ = false;
    bool verdict_shown_ = false;
    bool shown_solved_ = false;
    bool final_formed_ = false;
    FinalModelFigures final_model_;
    ReferenceComparison comparison_;
};
TORMEX_SAVED(RoadState, road_state);

// The road as the programs read it.
inline const RoadState& road() { return road_state; }

// The road as a program reads it once, at its start, into its run: the steps that print or decide
// with it take this value and do not read the road themselves. It holds for the whole run, since
// the road moves as the supervisor answers a report, and the answer restarts or ends the run.
struct RoadAtStart {
    RoadStage stage = RoadStage::none;
    int32_t set_under_expansion = 0;
    bool in_chain = false;
    bool at_final_expansion = false;
    bool expands_chain_set = false;
    bool expands_candidate_set = false;
    bool before_final_expansion = false;
    FragmentCounts fragment;
    RoadWords words;
};
RoadAtStart road_at_start();

// ---- The hand-overs of the programs to the road -----------------------------------------------------

// The final structure-factor pass (QMMAIN option 0): the figures of the model the road ends with.
void road_final_pass(FinalModelFigures figures);
// COMPAT: the comparison of the model in ATOMS with the reference set.
void road_comparison(ReferenceComparison c);
// The ranking of the heavy-atom sets: its one set goes on to the expansion in this job.
void road_single_set();
// KIMBRA, at the end of each pass: the placements it accepted and its orientation set.
void road_translation_pass(FragmentCounts counts);
// DUNSEL, at its start and at its end: the verified models will wait for their chain, and how
// many of them the chain expands.
void road_verification_started();
void road_verified_models(int32_t sets);

}  // namespace tormex
