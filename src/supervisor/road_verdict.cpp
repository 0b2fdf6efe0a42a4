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
#include "runtime/registers.hpp"
#include "runtime/run_state.hpp"
#include "runtime/spool.hpp"
#include "supervisor/road_state.hpp"

namespace tormex {

namespace {

// The option of the R2 ranking of candidate sets, which hands the one set of a road on to the
// expansion that follows it in the job.
constexpr int32_t kRankingOption = 7;

// A road that ends without a final pass (its last pass expanded the data to P1, say) is judged on
// what the process holds at its end: the R of the last structure-factor pass, the atoms of the
// list, the formula's count. The road's close reads them here, at its edge, and only then.
FinalModelFigures figures_left_in_the_process() {
    FinalModelFigures m;
    m.final_r = XDATX.R1X;
    m.atoms = XDATX.NAT;
    m.formula_atoms = CRYSA.NATSYM;
    return m;
}

RoadFigures figures_of(const RoadState& road, const FinalModelFigures& m, bool final_pass) {
    RoadFigures f;
    f.final_r = m.final_r;
    f.atoms = m.atoms;
    f.formula_atoms = m.formula_atoms;
    if (final_pass) {
        // the final model's own figures: its non-H atoms (peaks named H are not counted against
        // the formula), their bonds, the weak reflections, the data and the packing
        f.bonded = m.bonded;
        f.reflections = m.reflections;
        f.weak_rank = m.weak_rank;
        f.completeness = m.completeness;
        f.weak_data = m.weak_data;
        f.volume_per_atom = m.volume_per_atom;
        f.absent_types = m.absent_types;
        f.compat_paired = road.comparison().paired;
        f.compat_reference = road.comparison().reference;
    }
    const ChainResult& s = road.chain();
    if (road.at_final_expansion() && s.best_set > 0) {
        f.best_set = s.best_set;
        f.sets = s.sets;
        f.best_r2 = s.best_r2;
    }
    return f;
}

void show(const RoadVerdict& v) {
    road_state.verdict_given(v.solved);
    WR24();
    for (const std::string& line : v.lines) screen(line);
    WR24();
}

// Every error stop of a road job that has not given its verdict ends with one: not solved, with
// the stop's message as the reason. A stop after a verdict of a solution (a closing file that
// could not be written) takes it back, so that the last verdict on the screen and in lis1 agrees
// with the run's failing status.
void road_stopped(std::string_view message) {
    const RoadState& road = tormex::road();
    if (!road.job_under_way() || (road.verdict_shown() && !road.shown_solved())) return;
    const bool after_verdict = road.verdict_shown();
    road_state.verdict_given(false);
    const std::size_t first = message.find_first_not_of(' ');
    const std::string reason = first == std::string_view::npos ? std::string() : std::string(message.substr(first));
    const std::string rule = " " + std::string(66, '=');
    const std::string headline = " THE STRUCTURE IS NOT SOLVED: ";
    std::vector<std::string> lines = {" ", rule};
    if (reason.empty()) {
        lines.push_back(headline + "the road stopped in an error");
    } else if (!after_verdict && headline.size() + reason.size() <= 72) {
        lines.push_back(headline + reason);
    } else if (headline.size() + 18 + reason.size() <= 72) {
        lines.push_back(headline + "the road stopped: " + reason);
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

RoadFigures figures_of_the_road(const RoadState& road) {
    return figures_of(road, road.final_model(), road.final_model_formed());
}

float weak_reflection_rank(const std::vector<std::pair<float, float>>& pairs) {
    const std::size_t n = pairs.size();
    if (n < 50) return -1.0f;
    // the rank of each observed intensity, ties sharing their mean rank, scaled to 0..1
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pairs[a].first < pairs[b].first; });
    std::vector<double> rank(n);
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i;
        while (j + 1 < n && pairs[order[j + 1]].first == pairs[order[i]].first) ++j;
        const double mean = 0.5 * static_cast<double>(i + j) / static_cast<double>(n - 1);
        for (std::size_t k = i; k <= j; ++k) rank[order[k]] = mean;
        i = j + 1;
    }
    // the fifth the model calculates weakest (ties taken in the order of the reflections)
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return pairs[a].second < pairs[b].second; });
    const std::size_t weak = n / 5;
    double sum = 0.0;
    for (std::size_t i = 0; i < weak; ++i) sum += rank[order[i]];
    return static_cast<float>(sum / static_cast<double>(weak));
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

enum class Kind { fit, model, data };
// The two fit figures whose wider limits decide together.
enum class Role { other, final_r, weak_reflections };
enum class Standing { within, beyond_solution, wrong };

// One figure of the verdict: what it weighs, its value against its limits, and its row.
struct Figure {
    std::string label;   // the row's name
    Kind kind = Kind::model;
    Role role = Role::other;
    bool at_most = true;  // the limits are upper bounds (else lower bounds)
    float value = 0.0f;
    FigureLimits limits{kNoLimit, kNoLimit};
    std::string shown, solved_text, wrong_text;  // the row's value and limits as printed
    std::string reason;  // the figure and its value, for the headline
    std::string check;   // what a user looks at when this figure alone is out of line
    Standing standing = Standing::within;
};

bool has(float limit) { return !std::isnan(limit); }

bool beyond(float value, float limit, bool at_most) { return has(limit) && (at_most ? value > limit : value < limit); }

void stand(Figure& g) {
    g.standing = beyond(g.value, g.limits.wrong, g.at_most)    ? Standing::wrong
                 : beyond(g.value, g.limits.solved, g.at_most) ? Standing::beyond_solution
                                                                : Standing::within;
}

std::string percent(float share) { return std::to_string(static_cast<int>(std::lround(100.0f * share))) + " %"; }
// A share as the table prints it, in whole percent: the figure is judged on what the row shows.
float whole_percent(float share) { return static_cast<float>(std::lround(100.0f * share)) / 100.0f; }

// A limit as the row prints it: "<=0.30", ">=80 %", "<10.0".
std::string limit_text(const char* sign, float limit, std::string (*shown)(float)) {
    return has(limit) ? sign + shown(limit) : std::string();
}
std::string fixed2(float v) { return edit_F(v, 4, 2); }
std::string fixed1(float v) { return edit_F(v, 4, 1); }
std::string whole(float v) { return std::to_string(static_cast<int>(v)); }

// A figure with its limits printed in the value's own form.
Figure figure(std::string label, Kind kind, bool at_most, float value, FigureLimits limits, std::string shown,
              std::string (*limit_form)(float)) {
    Figure g;
    g.label = std::move(label);
    g.kind = kind;
    g.at_most = at_most;
    g.value = value;
    g.limits = limits;
    g.shown = std::move(shown);
    g.solved_text = limit_text(at_most ? "<=" : ">=", limits.solved, limit_form);
    g.wrong_text = limit_text(at_most ? ">" : "<", limits.wrong, limit_form);
    stand(g);
    return g;
}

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
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

// What the fit figures out of line ask to look at: the first that applies of an element of the
// formula that no atom of the model has, weak data, the weak reflections observed strong
// (twinning), and else noise, disorder or atoms missed.
std::vector<std::string> fit_check(const RoadFigures& f, bool weak_out) {
    if (!f.absent_types.empty()) {
        const bool one = f.absent_types.find(' ') == std::string::npos;
        return {" the formula's " + f.absent_types + (one ? " is" : " are") + " in no atom of the model:",
                " is each element of the formula right?"};
    }
    if (f.weak_data >= kWeakDataShare) {
        return {" weak data: " + percent(f.weak_data) + " of the intensities lie below 3 sigma"};
    }
    if (weak_out) {
        return {" the reflections the model calculates weakest are observed strong:",
                " twinning, or a part of the structure missing?"};
    }
    return {" the model calculates the weakest reflections weak while R is high:",
            " noise in the data, disorder or atoms missed?"};
}

std::vector<Figure> judge_figures(const RoadFigures& f, bool final_model) {
    std::vector<Figure> j;
    if (final_model) {
        const bool has_r = std::isfinite(f.final_r) && f.final_r > 0.0f;
        Figure g = figure("final R", Kind::fit, true, has_r ? f.final_r : 9.99f, kFinalRLimits,
                          has_r ? edit_F(f.final_r, 5, 3) : "none", fixed2);
        if (!has_r) g.standing = Standing::wrong;
        g.role = Role::final_r;
        g.reason = has_r ? "final R" + edit_F(f.final_r, 6, 3) : "no conventional R of a final model";
        j.push_back(g);
    }
    if (f.best_set > 0) {
        const bool has_r2 = std::isfinite(f.best_r2);
        Figure g = figure("best set AtSET=" + edit_I(f.best_set, 3) + " of" + edit_I(f.sets, 3) + ", R2 closed", Kind::fit,
                          true, has_r2 ? f.best_r2 : 9.99f, kBestR2Limits, has_r2 ? edit_F(f.best_r2, 5, 3) : "none",
                          fixed2);
        g.reason = "best set's R2" + (has_r2 ? edit_F(f.best_r2, 6, 3) : std::string(" none"));
        j.push_back(g);
    }
    if (!final_model) return j;
    if (f.weak_rank >= 0.0f) {
        Figure g = figure("rank of obs. I where Fc is weakest", Kind::fit, true, whole_percent(f.weak_rank), kWeakRankLimits,
                          percent(f.weak_rank), percent);
        g.role = Role::weak_reflections;
        g.reason = "weak refl. rank " + percent(f.weak_rank);
        j.push_back(g);
    }
    if (f.formula_atoms > 0) {
        const float share = static_cast<float>(f.atoms) / static_cast<float>(f.formula_atoms);
        // the half of an odd count is rounded up: 13 of 25 is not half
        const int32_t half = (f.formula_atoms + 1) / 2;
        Figure g = figure("non-H atoms; the formula gives" + edit_I(f.formula_atoms, 5), Kind::model, false, share,
                          kAtomShareLimits, std::to_string(f.atoms), fixed2);
        g.solved_text = ">=" + std::to_string(half);
        g.wrong_text = "<" + std::to_string(half);
        g.reason = std::to_string(f.atoms) + " atoms, under half the formula's " + std::to_string(f.formula_atoms);
        j.push_back(g);
        const auto most = [&](float limit) { return static_cast<int32_t>(std::floor(limit * f.formula_atoms + 1.0e-4f)); };
        Figure h = figure("non-H atoms, at most", Kind::model, true, share, kAtomExcessLimits, std::to_string(f.atoms),
                          fixed2);
        h.solved_text = "<=" + std::to_string(most(kAtomExcessLimits.solved));
        h.wrong_text = ">" + std::to_string(most(kAtomExcessLimits.wrong));
        h.reason = std::to_string(f.atoms) + " atoms, the formula's " + std::to_string(f.formula_atoms);
        h.check = " more atoms than the formula holds: false atoms? disorder? the formula?";
        j.push_back(h);
    }
    if (f.bonded >= 0 && f.atoms > 0) {
        const float share = static_cast<float>(f.bonded) / static_cast<float>(f.atoms);
        Figure g = figure("atoms bonded at sensible distances", Kind::model, false, whole_percent(share), kBondedShareLimits,
                          percent(share), percent);
        g.reason = std::to_string(f.bonded) + " of " + std::to_string(f.atoms) + " atoms bonded";
        g.check = " atoms without sensible bonds: see Table 315-1 of lis1";
        j.push_back(g);
    }
    if (f.reflections > 0 && f.formula_atoms > 0) {
        const float per_atom = static_cast<float>(f.reflections) / static_cast<float>(f.formula_atoms);
        Figure g = figure("reflections per formula atom", Kind::data, false, per_atom, kReflectionsPerAtomLimits,
                          std::to_string(static_cast<int>(per_atom)), whole);
        g.reason = std::to_string(static_cast<int>(per_atom)) + " reflections per atom";
        g.check = " few reflections per atom: peaks may fit noise";
        j.push_back(g);
    }
    if (f.completeness >= 0.0f) {
        Figure g = figure("completeness of the data", Kind::data, false, whole_percent(f.completeness), kCompletenessLimits,
                          percent(f.completeness), percent);
        g.reason = "the data " + percent(f.completeness) + " complete";
        g.check = " data incomplete to their resolution: peaks may fit the gaps";
        j.push_back(g);
    }
    if (f.volume_per_atom > 0.0f) {
        Figure g = figure("cell volume per atom (A3)", Kind::model, false, f.volume_per_atom, kVolumePerAtomLimits,
                          edit_F(f.volume_per_atom, 5, 1), fixed1);
        g.reason = edit_F(f.volume_per_atom, 4, 1) + " A3 per atom, too dense (Z?)";
        j.push_back(g);
    }
    if (f.compat_paired >= 0 && f.compat_reference > 0) {
        const float share = static_cast<float>(f.compat_paired) / static_cast<float>(f.compat_reference);
        const int32_t half = (f.compat_reference + 1) / 2;
        Figure g = figure("atlit atoms paired by COMPAT", Kind::model, false, share, kCompatShareLimits,
                          std::to_string(f.compat_paired) + " of " + std::to_string(f.compat_reference), fixed2);
        g.solved_text = ">=" + std::to_string(half);
        g.wrong_text = "<" + std::to_string(half);
        g.reason = "COMPAT pairs " + std::to_string(f.compat_paired) + " of " + std::to_string(f.compat_reference) +
                   " atlit atoms";
        j.push_back(g);
    }
    return j;
}

const Figure* find_figure(const std::vector<Figure>& figures, Role role) {
    for (const Figure& g : figures) {
        if (g.role == role) return &g;
    }
    return nullptr;
}

}  // namespace

RoadVerdict judge_road(const RoadFigures& f, std::string_view failure) {
    RoadVerdict v;
    const std::vector<Figure> judged = judge_figures(f, failure.empty());
    // The figures that decide: a model or data figure beyond its wider limit alone; the final R
    // and the weak reflections both beyond theirs; else the figures out of line, the fit
    // counting once.
    const Figure* decisive = nullptr;
    std::vector<const Figure*> out;
    const Figure* fit_out = nullptr;
    for (const Figure& g : judged) {
        if (g.standing == Standing::within) continue;
        if (g.kind == Kind::fit) {
            if (fit_out == nullptr) fit_out = &g;
            continue;
        }
        if (g.standing == Standing::wrong && decisive == nullptr) decisive = &g;
        out.push_back(&g);
    }
    const Figure* r = find_figure(judged, Role::final_r);
    const Figure* weak = find_figure(judged, Role::weak_reflections);
    const bool no_r = r != nullptr && !(std::isfinite(f.final_r) && f.final_r > 0.0f);
    const bool far_off = r != nullptr && weak != nullptr && r->standing == Standing::wrong &&
                         weak->standing == Standing::wrong;
    if (fit_out != nullptr) out.insert(out.begin(), fit_out);

    std::string headline;
    std::vector<std::string> check;
    if (!failure.empty()) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + std::string(failure);
    } else if (no_r) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + r->reason;
    } else if (decisive != nullptr) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + decisive->reason;
    } else if (far_off) {
        v.outcome = Outcome::not_solved;
        headline = " THE STRUCTURE IS NOT SOLVED: " + r->reason + ", " + weak->reason;
    } else if (out.size() >= 2) {
        v.outcome = Outcome::not_solved;
        // both reasons where they fit the line, else the first and how many more
        const std::string head = " THE STRUCTURE IS NOT SOLVED: ";
        const std::string both = head + out[0]->reason + "; " + out[1]->reason;
        const std::size_t more = out.size() - 1;
        const std::string first = head + out[0]->reason + " and " + std::to_string(more) +
                                  (more == 1 ? " more figure" : " more figures");
        headline = out.size() == 2 && both.size() <= 72 ? both
                   : first.size() <= 72                  ? first
                                                         : head + std::to_string(out.size()) + " figures out of line";
    } else if (out.size() == 1) {
        v.outcome = Outcome::probably_solved;
        headline = " THE STRUCTURE IS PROBABLY SOLVED: check " + out.front()->reason;
        check = out.front()->kind == Kind::fit
                    ? fit_check(f, weak != nullptr && weak->standing != Standing::within)
                    : std::vector<std::string>{out.front()->check};
    } else {
        v.outcome = Outcome::solved;
        headline = " THE STRUCTURE IS SOLVED";
    }
    v.solved = v.outcome != Outcome::not_solved;

    const std::string rule = " " + std::string(66, '=');
    v.lines.push_back(" ");
    v.lines.push_back(rule);
    v.lines.push_back(headline);
    for (const std::string& c : check) v.lines.push_back(c);
    if (!judged.empty()) {
        v.lines.push_back(row(failure.empty() ? "figure of the final model" : "figure of the road", "value", "solved",
                              "not solved", Standing::within));
        for (const Figure& g : judged) v.lines.push_back(row(g.label, g.shown, g.solved_text, g.wrong_text, g.standing));
        // one of the two beyond its last limit, the other not: say why that is not the verdict
        if (r != nullptr && weak != nullptr && (r->standing == Standing::wrong) != (weak->standing == Standing::wrong) &&
            !no_r) {
            v.lines.push_back(" (R and the weak reflections decide together; one alone: out of line)");
        }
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
    const RoadStage stage = road().stage();
    const bool single_heavy_atom_set = stage == RoadStage::heavy_atom_sets && RECYXX.NRECY == 1;
    // The one set that the ranking handed on: the road ends with its expansion, not with a job
    // whose last step was the ranking itself.
    const bool single_set = stage == RoadStage::single_set && SYSTA.kstat(StatusWord::KEYD) != kRankingOption;
    return road().at_final_expansion() || single_set || single_heavy_atom_set;
}

void close_road() {
    // A road job that ends orderly with a final model has come to its end; so has a chain's
    // final expansion or the one set of a road, however the run got there.
    const RoadState& road = tormex::road();
    if (road.verdict_shown()) return;
    if (!at_end_of_road() && !(road.job_under_way() && road.final_model_formed())) return;
    const RoadVerdict v = judge_road(road.final_model_formed() ? figures_of_the_road(road)
                                                               : figures_of(road, figures_left_in_the_process(), false));
    show(v);
    if (!v.solved) job_without_result();
    if (v.outcome == Outcome::probably_solved) job_result_to_check();
}

void road_not_solved(std::string_view failure) {
    show(judge_road(figures_of_the_road(road()), failure));
    // the road ends here: no link of its chain owes a model any more
    chain_link_done();
    job_without_result();
    QMEXIT();
}

}  // namespace tormex
