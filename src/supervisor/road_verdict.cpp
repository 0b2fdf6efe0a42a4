#include "supervisor/road_verdict.hpp"

#include <algorithm>
#include <cmath>

#include "crystal_data/element_tables.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/end_of_run.hpp"
#include "kernel/lattice_geometry.hpp"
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
    f.atoms = XDATX.NAT;
    f.formula_atoms = CRYSA.NATSYM;
    const RoadRecord& road = road_record;
    if (road.final_pass) {
        // the final model's own figures: its non-H atoms (peaks named H are not counted against
        // the formula), their bonds, the weakest reflections and the packing
        f.atoms = road.atoms;
        f.bonded = road.bonded;
        f.reflections = road.reflections;
        f.weak_calc = road.weak_calc;
        f.weak_obs = road.weak_obs;
        f.volume_per_atom = road.volume_per_atom;
        f.compat_paired = road.compat_paired;
        f.compat_reference = road.compat_reference;
    }
    const CandidateChainState& s = candidate_chain_state;
    if (XDATX.MPAT == kFinalExpansion && s.IBEST > 0) {
        f.best_set = s.IBEST;
        f.sets = s.MAXPAT;
        f.best_r2 = s.R2OLD;
    }
    return f;
}

void show(const RoadVerdict& v) {
    road_record.verdict_shown = true;
    WR24();
    for (const std::string& line : v.lines) screen(line);
    WR24();
}

// Every error stop of a road job that has not given its verdict ends with one: not solved, with
// the stop's message as the reason.
void road_stopped(std::string_view message) {
    RoadRecord& road = road_record;
    if (!road.under_way || road.verdict_shown) return;
    road.verdict_shown = true;
    const std::size_t first = message.find_first_not_of(' ');
    const std::string reason = first == std::string_view::npos ? std::string() : std::string(message.substr(first));
    const std::string rule = " " + std::string(66, '=');
    const std::string headline = " THE STRUCTURE IS NOT SOLVED: ";
    std::vector<std::string> lines = {" ", rule};
    if (reason.empty()) {
        lines.push_back(headline + "the road stopped in an error");
    } else if (headline.size() + reason.size() <= 72) {
        lines.push_back(headline + reason);
    } else {
        lines.push_back(headline + "the road stopped:");
        lines.push_back(" " + reason);
    }
    lines.push_back(rule);
    lines.push_back(" ");
    for (const std::string& l : lines) screen(l);
}

[[maybe_unused]] const bool error_stop_note_installed = install_error_stop_note(&road_stopped);

}  // namespace

void begin_road() { road_record.under_way = true; }

WeakFigure weakest_reflections(std::vector<std::pair<float, float>>& pairs) {
    WeakFigure w;
    const std::size_t n = pairs.size();
    const std::size_t weak = n / 5;
    if (weak < 10) return w;
    double calc_all = 0.0, obs_all = 0.0;
    for (const auto& p : pairs) {
        obs_all += p.first;
        calc_all += p.second;
    }
    if (!(calc_all > 0.0) || !(obs_all > 0.0)) return w;
    std::nth_element(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(weak), pairs.end());
    double calc_weak = 0.0, obs_weak = 0.0;
    for (std::size_t i = 0; i < weak; ++i) {
        obs_weak += pairs[i].first;
        calc_weak += pairs[i].second;
    }
    w.calc = static_cast<float>((calc_weak / static_cast<double>(weak)) / (calc_all / static_cast<double>(n)));
    w.obs = static_cast<float>((obs_weak / static_cast<double>(weak)) / (obs_all / static_cast<double>(n)));
    return w;
}

BondFigures bonded_atoms() {
    BondFigures b;
    const int32_t NAT = std::min(XDATX.NAT, kMaxAtoms);
    constexpr float kSearch = 3.6f;
    for (int32_t i = 1; i <= NAT; ++i) {
        const int32_t zi = ATOMX.IZAT(i);
        if (zi <= 1) {
            ++b.hydrogens;
            continue;
        }
        ++b.atoms;
        const float ri = element_data::COVR(std::min(zi, 102));
        const Fractional xi(ATOMX.ATXYZ(1, i), ATOMX.ATXYZ(2, i), ATOMX.ATXYZ(3, i));
        bool bond = false, clash = false;
        for (int32_t j = 1; j <= NAT && !clash; ++j) {
            const int32_t zj = ATOMX.IZAT(j);
            if (zj <= 1) continue;
            const float sum = ri + element_data::COVR(std::min(zj, 102));
            const Fractional xj(ATOMX.ATXYZ(1, j), ATOMX.ATXYZ(2, j), ATOMX.ATXYZ(3, j));
            Fractional xs, xst;
            FracDelta z;
            for (int32_t is = 1; is <= CRYSA.NSYMM; ++is) {
                SYMOP1(is, xj, xs);
                for (int32_t ic = 1; ic <= CRYSA.ICENT; ++ic) {
                    for (int32_t il = 1; il <= CRYSA.NLATT; ++il) {
                        SYMOP2(ic, il, xs, xst);
                        float d2 = 0.0f;
                        DISTSQ(xi, xst, kSearch, z, d2);
                        if (d2 > kSearch * kSearch || d2 < 1.0e-4f) continue;  // far, or the atom itself
                        const float d = std::sqrt(d2);
                        if (d < sum - 0.5f) clash = true;
                        else if (d <= sum + 0.4f) bond = true;
                    }
                }
            }
        }
        if (bond && !clash) ++b.bonded;
    }
    return b;
}

namespace {

// One figure of the verdict: its line in the table, and where it stands against its limits.
enum class Standing { within, beyond_solution, wrong };

struct Judged {
    Standing standing = Standing::within;
    std::string line;    // the table's row
    std::string reason;  // the figure and its value, for the headline
    std::string check;   // what a user looks at when this figure alone is out of line
};

// A row of the table: the figure, its value, the limit of a solution and that of a wrong model.
std::string row(const std::string& figure, const std::string& value, const std::string& solved,
                const std::string& wrong, Standing s) {
    std::string line = "   " + figure;
    line.resize(40, ' ');
    line += std::string(value.size() < 9 ? 9 - value.size() : 0, ' ') + value;
    line += "  " + solved;
    line.resize(60, ' ');
    line += wrong;
    if (s != Standing::within) {
        line.resize(68, ' ');
        line += "<==";
    }
    return line;
}

std::string percent(float share) { return std::to_string(static_cast<int>(std::lround(100.0f * share))) + " %"; }

Standing against(float value, float solution, float wrong, bool above_is_bad) {
    if (above_is_bad) return value > wrong ? Standing::wrong : value > solution ? Standing::beyond_solution : Standing::within;
    return value < wrong ? Standing::wrong : value < solution ? Standing::beyond_solution : Standing::within;
}

std::vector<Judged> judge_figures(const RoadFigures& f, bool final_model) {
    std::vector<Judged> j;
    if (final_model) {
        Judged r;
        const bool has_r = std::isfinite(f.final_r) && f.final_r > 0.0f;
        r.standing = has_r ? against(f.final_r, kSolvedFinalR, kWrongFinalR, true) : Standing::wrong;
        r.line = row("final R", has_r ? edit_F(f.final_r, 5, 3) : "none", "<=" + edit_F(kSolvedFinalR, 4, 2),
                     ">" + edit_F(kWrongFinalR, 4, 2), r.standing);
        r.reason = has_r ? "final R" + edit_F(f.final_r, 6, 3) : "no conventional R of a final model";
        r.check = "R is high: look for disorder, twinning or atoms missed";
        j.push_back(r);
    }
    if (f.best_set > 0) {
        Judged r;
        const bool has = std::isfinite(f.best_r2);
        r.standing = has ? against(f.best_r2, kSolvedBestR2, kWrongBestR2, true) : Standing::wrong;
        r.line = row("best set AtSET=" + edit_I(f.best_set, 3) + " of" + edit_I(f.sets, 3) + ", R2 closed",
                     has ? edit_F(f.best_r2, 5, 3) : "none", "<=" + edit_F(kSolvedBestR2, 4, 2),
                     ">" + edit_F(kWrongBestR2, 4, 2), r.standing);
        r.reason = "best set's R2" + (has ? edit_F(f.best_r2, 6, 3) : std::string(" none"));
        r.check = "the best set's R2 is high: compare the sets in atpatx";
        j.push_back(r);
    }
    if (!final_model) return j;
    {
        Judged r;
        // the half of an odd count is rounded up: 13 of 25 is not half
        const bool enough = 2 * static_cast<int64_t>(f.atoms) >= static_cast<int64_t>(f.formula_atoms);
        r.standing = enough ? Standing::within : Standing::wrong;
        const int32_t half = (f.formula_atoms + 1) / 2;
        r.line = row("non-H atoms; the formula gives" + edit_I(f.formula_atoms, 5), std::to_string(f.atoms),
                     ">=" + std::to_string(half), "<" + std::to_string(half), r.standing);
        r.reason = std::to_string(f.atoms) + " atoms, under half the formula's " + std::to_string(f.formula_atoms);
        j.push_back(r);
    }
    if (f.bonded >= 0 && f.atoms > 0) {
        Judged r;
        const float share = static_cast<float>(f.bonded) / static_cast<float>(f.atoms);
        r.standing = against(share, kSolvedBondedShare, kWrongBondedShare, false);
        r.line = row("atoms bonded at sensible distances", percent(share), ">=" + percent(kSolvedBondedShare),
                     "<" + percent(kWrongBondedShare), r.standing);
        r.reason = std::to_string(f.bonded) + " of " + std::to_string(f.atoms) + " atoms bonded";
        r.check = "atoms without sensible bonds: see Table 315-1 of lis1";
        j.push_back(r);
    }
    if (f.reflections > 0 && f.formula_atoms > 0) {
        Judged r;
        const float per_atom = static_cast<float>(f.reflections) / static_cast<float>(f.formula_atoms);
        r.standing = per_atom < kSolvedReflectionsPerAtom ? Standing::beyond_solution : Standing::within;
        r.line = row("reflections per formula atom", std::to_string(static_cast<int>(per_atom)),
                     ">=" + std::to_string(static_cast<int>(kSolvedReflectionsPerAtom)), "", r.standing);
        r.reason = std::to_string(static_cast<int>(per_atom)) + " reflections per atom";
        r.check = "few reflections per atom: peaks may fit noise";
        j.push_back(r);
    }
    if (f.weak_calc >= 0.0f && f.weak_obs > 0.0f) {
        Judged r;
        const float ratio = f.weak_calc / f.weak_obs;
        r.standing = against(ratio, kSolvedWeakRatio, kWrongWeakRatio, true);
        r.line = row("weakest fifth, calc. over obs. I", edit_F(ratio, 5, 1), "<=" + edit_F(kSolvedWeakRatio, 3, 1),
                     ">" + edit_F(kWrongWeakRatio, 3, 1), r.standing);
        r.reason = "weak refl. calc." + edit_F(ratio, 5, 1) + " x obs.";
        r.check = "weak reflections calculated strong: look for false atoms";
        j.push_back(r);
    }
    if (f.volume_per_atom > 0.0f) {
        Judged r;
        r.standing = f.volume_per_atom < kWrongVolumePerAtom ? Standing::wrong : Standing::within;
        r.line = row("cell volume per atom (A3)", edit_F(f.volume_per_atom, 5, 1), "", "<" + edit_F(kWrongVolumePerAtom, 4, 1),
                     r.standing);
        r.reason = edit_F(f.volume_per_atom, 4, 1) + " A3 per atom, too dense (Z?)";
        j.push_back(r);
    }
    if (f.compat_paired >= 0 && f.compat_reference > 0) {
        Judged r;
        const bool enough = 2 * static_cast<int64_t>(f.compat_paired) >= static_cast<int64_t>(f.compat_reference);
        r.standing = enough ? Standing::within : Standing::wrong;
        const int32_t half = (f.compat_reference + 1) / 2;
        r.line = row("atlit atoms paired by COMPAT", std::to_string(f.compat_paired) + " of " +
                         std::to_string(f.compat_reference), ">=" + std::to_string(half), "<" + std::to_string(half),
                     r.standing);
        r.reason = "COMPAT pairs " + std::to_string(f.compat_paired) + " of " + std::to_string(f.compat_reference) +
                   " atlit atoms";
        j.push_back(r);
    }
    return j;
}

}  // namespace

RoadVerdict judge_road(const RoadFigures& f, std::string_view failure) {
    RoadVerdict v;
    const std::vector<Judged> judged = judge_figures(f, failure.empty());
    std::vector<const Judged*> wrong, beyond;
    for (const Judged& j : judged) {
        if (j.standing == Standing::wrong) wrong.push_back(&j);
        if (j.standing == Standing::beyond_solution) beyond.push_back(&j);
    }
    std::string headline;
    if (!failure.empty()) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + std::string(failure);
    } else if (!wrong.empty()) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + wrong.front()->reason;
    } else if (beyond.size() >= 2) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + std::to_string(beyond.size()) + " figures out of line";
    } else if (beyond.size() == 1) {
        v.outcome = Outcome::probably_solved;
        headline = " THE STRUCTURE IS PROBABLY SOLVED: check " + beyond.front()->reason;
    } else {
        v.outcome = Outcome::solved;
        headline = " THE STRUCTURE IS SOLVED";
    }
    v.solved = v.outcome != Outcome::not_solved;

    const std::string rule = " " + std::string(66, '=');
    v.lines.push_back(" ");
    v.lines.push_back(rule);
    v.lines.push_back(headline);
    if (v.outcome == Outcome::probably_solved) v.lines.push_back(" " + beyond.front()->check);
    if (!judged.empty()) {
        v.lines.push_back(row(failure.empty() ? "figure of the final model" : "figure of the road", "value", "solved",
                              "not solved", Standing::within));
        for (const Judged& j : judged) v.lines.push_back(j.line);
    }
    if (!v.solved) {
        v.lines.push_back(f.best_set > 0 ? " The models stay in atoms, atres, atpatx and atold for a look."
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
    // A road job that ends orderly with a final model has come to its end; so has a chain's
    // final expansion or the one set of a road, however the run got there.
    const RoadRecord& road = road_record;
    if (road.verdict_shown) return;
    if (!at_end_of_road() && !(road.under_way && road.final_pass)) return;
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
