#include "supervisor/road_verdict.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/run_state.hpp"
#include "runtime/spool.hpp"
#include "supervisor/candidate_chain.hpp"

namespace tormex {

namespace {

// The chain's final expansion of its best set, and the one set of a road that the ranking or the
// orientation road's chain hands on alone.
constexpr int32_t kFinalExpansion = -99;
constexpr int32_t kSingleSet = -1;
// The option of the R2 ranking of candidate sets, which hands the one set of a road on to the
// expansion that follows it in the job.
constexpr int32_t kRankingOption = 7;

RoadFigures figures_of_the_run() {
    RoadFigures f;
    f.final_r = XDATX.R1X;
    f.final_r2 = XDATX.R2X;
    f.atoms = XDATX.NAT;
    f.formula_atoms = CRYSA.NATSYM;
    const CandidateChainState& s = candidate_chain_state;
    if (XDATX.MPAT == kFinalExpansion && s.IBEST > 0) {
        f.best_set = s.IBEST;
        f.sets = s.MAXPAT;
        f.best_r2 = s.R2OLD;
    }
    return f;
}

void show(const RoadVerdict& v) {
    WR24();
    for (const std::string& line : v.lines) screen(line);
    WR24();
}

}  // namespace

RoadVerdict judge_road(const RoadFigures& f, std::string_view failure) {
    RoadVerdict v;
    const bool has_r = std::isfinite(f.final_r) && f.final_r > 0.0f;
    const bool r_ok = has_r && f.final_r <= kSolvedFinalR;
    const bool chain = f.best_set > 0;
    const bool r2_ok = !chain || (std::isfinite(f.best_r2) && f.best_r2 <= kSolvedBestR2);
    // the product from the single-precision fraction, as the other atom-count tests form it
    const bool atoms_ok = static_cast<double>(f.atoms) >= static_cast<double>(kSolvedAtomFraction) * f.formula_atoms;
    v.solved = failure.empty() && r_ok && r2_ok && atoms_ok;

    const std::string rule = " " + std::string(66, '=');
    v.lines.push_back(" ");
    v.lines.push_back(rule);
    if (v.solved) {
        v.lines.push_back(" THE STRUCTURE IS SOLVED");
    } else if (!failure.empty()) {
        v.lines.push_back(" THE STRUCTURE IS NOT SOLVED: " + std::string(failure));
    } else {
        v.lines.push_back(" THE STRUCTURE IS NOT SOLVED: the road found no solution");
    }
    if (failure.empty()) {
        v.lines.push_back(has_r ? "   final R" + edit_F(f.final_r, 6, 3) + (r_ok ? ", within " : ", above ") + "the limit " +
                                      edit_F(kSolvedFinalR, 4, 2) + " of a solution"
                                : "   no conventional R of a final model");
    }
    if (chain) {
        v.lines.push_back("   best set AtSET=" + edit_I(f.best_set, 3) + " of" + edit_I(f.sets, 3) + ": closed with R2" +
                          edit_F(f.best_r2, 6, 3) + (r2_ok ? ", within " : ", above ") + "the limit " +
                          edit_F(kSolvedBestR2, 4, 2));
    }
    if (failure.empty()) {
        v.lines.push_back("   final model of" + edit_I(f.atoms, 5) + " atoms; the formula gives" + edit_I(f.formula_atoms, 5) +
                          (atoms_ok ? "" : ", less than half"));
    }
    if (!v.solved) {
        v.lines.push_back(chain ? " The models stay in atoms, atres, atpatx and atold for a look."
                                : " The model stays in atoms for a look.");
    }
    v.lines.push_back(rule);
    v.lines.push_back(" ");
    return v;
}

bool at_end_of_road() {
    // A HOLVA job whose one set went straight to the expansion keeps its count of solutions (above
    // 0) to the end; the recycling has then run in this run, which a HOLVA job that ended before
    // the expansion has not.
    const bool single_heavy_atom_set = XDATX.MPAT > 0 && RECYXX.NRECY == 1;
    // The one set that the ranking handed on: the road ends with its expansion, not with a job
    // whose last step was the ranking itself.
    const bool single_set = XDATX.MPAT == kSingleSet && SYSTA.kstat(StatusWord::KEYD) != kRankingOption;
    return XDATX.MPAT == kFinalExpansion || single_set || single_heavy_atom_set;
}

void close_road() {
    if (!at_end_of_road()) return;
    const RoadVerdict v = judge_road(figures_of_the_run());
    show(v);
    if (!v.solved) job_without_result();
}

void road_not_solved(std::string_view failure) {
    const RoadFigures f = figures_of_the_run();
    show(judge_road(f, failure));
    // the road ends here: no link of its chain owes a model any more
    chain_link_done();
    job_without_result();
    QMEXIT();
}

}  // namespace tormex
