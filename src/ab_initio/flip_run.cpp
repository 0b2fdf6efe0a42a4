#include "ab_initio/flip_run.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "ab_initio/charge_flipping.hpp"
#include "ab_initio/flip_atoms.hpp"
#include "ab_initio/flip_terms.hpp"
#include "ab_initio/origin_search.hpp"
#include "calculation/candidate_ranking.hpp"
#include "calculation/r2_statistics.hpp"
#include "fourier/fourier_records.hpp"
#include "fourier/peak_finding.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/lattice_geometry.hpp"
#include "kernel/peak_list.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// The recipe, settled on the shared structures (docs/validation.md has the measurements): the
// threshold delta = 1.2 sigma(rho), the weakest fifth of the reflections with turned phases, and
// the amplitudes E blurred to two thirds at the resolution of the data (B = 0.9 to 1.1 A^2 on the
// shared structures). Of the thresholds 1.1, 1.2 and 1.3 sigma, the blurs B = 0.5, 1 and 2 A^2
// and the weak shares 0.2 and 0.3, only this one brought all 8 starts of each of the seven
// structures to convergence within 1500 cycles.
constexpr float kDeltaOverSigma = 1.2f;
constexpr float kEdgeFactor = 0.66f;
constexpr float kWeakFraction = 0.2f;
constexpr int32_t kMaxFlipCycles = 2000;  // cycles of a start that has not converged
// The starts stop once this many have come to a solution; these go to the chain.
constexpr int32_t kEnoughSolutions = 2;
// The merge distance of the peak search (symmetry equivalents and neighbours), and the distance
// within which a peak is moved onto a special position, Angstrom (those of the Fourier program).
constexpr float kPeakMerge = 0.85f;
constexpr float kLockIn = 0.5f;

// The B of the blur: exp(-B s^2) is kEdgeFactor at the largest sin(theta)/lambda of the data.
float blur_of(const std::vector<UniqueReflection>& reflections) {
    float most = 0.0f;
    for (const UniqueReflection& r : reflections) most = std::max(most, r.STL2);
    return most > 0.0f ? -std::log(kEdgeFactor) / most : 0.0f;
}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// ---- The starts --------------------------------------------------------------------------------

struct StartResult {
    int32_t number = 0;
    int32_t cycles = 0;
    int32_t converged_at = 0;
    float level = 0.0f;   // R before the fall
    float final_R = 0.0f;
    double seconds = 0.0;
    OriginFound origin;
    std::vector<PhasedReflection> phases;
    bool solution() const { return converged_at > 0 && origin.weakest >= kLeastAgreement; }
};

StartResult run_start(int32_t number, const FlipTerms& terms, const std::vector<UniqueReflection>& reflections,
                      const FlipCrystal& crystal) {
    const double t0 = cpu_seconds();
    StartResult r;
    r.number = number;
    const P1StartRun run = flip_start_in_p1(number, terms);
    for (const std::string& line : run.trace) aux(line);
    const FlipStart& start = run.start;
    r.final_R = run.final_R;
    r.cycles = start.cycles;
    r.converged_at = run.converged_at;
    r.level = run.level;
    if (r.converged_at > 0) {
        const P1Factors factors{terms, start.re, start.im};
        r.origin = find_origin(factors, crystal.ops);
        r.phases = averaged_phases(factors, crystal.ops, reflections, r.origin);
    }
    r.seconds = cpu_seconds() - t0;
    return r;
}

// One row of the table of starts (the listing's lines hold 72 characters): the start, its cycles,
// the cycle of its convergence, its R before the fall and at the end, how its factors agree with
// the group's operations (all of them, the weakest), its CPU time and what it came to.
void start_line(const StartResult& r) {
    std::string line = edit_I(r.number, 6) + edit_I(r.cycles, 7);
    line += r.converged_at > 0 ? edit_I(r.converged_at, 7) : std::string("      -");
    line += edit_F(r.level, 7, 3) + edit_F(r.final_R, 7, 3);
    line += r.converged_at > 0 ? edit_F(r.origin.agreement, 7, 3) + edit_F(r.origin.weakest, 8, 3)
                               : std::string("      -       -");
    line += edit_F(r.seconds, 7, 2);
    line += r.solution() ? "  solution" : (r.converged_at > 0 ? "  other group" : "  not converged");
    listing(line);
}

// ---- The sets ---------------------------------------------------------------------------------

// The peaks of a start's map, as many as the formula's non-hydrogen atoms in the asymmetric unit,
// named by height.
std::vector<FlipAtom> atoms_of(const StartResult& r, const std::vector<UniqueReflection>& reflections,
                               const FlipCrystal& crystal, float B) {
    const FourierMap map = phased_map(reflections, r.phases, crystal.ops, B);
    const int32_t wanted = std::max(1, std::min(atoms_of_quotas(crystal.quotas), kMaxAtoms / 2 - 1));
    // the peak search's parameters, as the Fourier program sets them for its own search
    SEARDA.NATX = wanted;
    SEARDA.NPIC = wanted;
    SEARDA.DMPIC = kPeakMerge;
    HArray<float, 2> list(kPeakValues, 2 * wanted + 2);
    PeakList peaks(list);
    PKSRCH(peaks, 2 * wanted + 2, map);
    const int32_t found = std::min(SEARDA.NPIC, wanted);
    std::vector<Fractional> positions;
    std::vector<float> heights;
    for (int32_t i = 1; i <= found; ++i) {
        if (!peaks.open(i)) continue;
        // a peak near a special position is put on it, as the Fourier program's peaks are
        Fractional locked;
        float distance = 0.0f;
        int32_t images = 0;
        LOCKIN(peaks.position(i), kLockIn, locked, distance, images);
        positions.push_back(images > 1 ? locked : peaks.position(i));
        heights.push_back(peaks.value(i));
    }
    return named_atoms(positions, heights, crystal.quotas);
}

std::vector<std::string> set_records(const FlipJob& job, int32_t rank, const StartResult& r, float fom,
                                     const std::vector<FlipAtom>& atoms) {
    std::vector<std::string> records;
    records.push_back(ranked_set_header(job.CCODE.view(), job.IRUN, rank, kRNotAvailable, fom));
    records.push_back("REMARK FLIP start" + edit_I(r.number, 3) + " cycles" + edit_I(r.cycles, 5) + " R" +
                      edit_F(r.final_R, 6, 3) + " symmetry" + edit_F(r.origin.agreement, 6, 3));
    for (const FlipAtom& a : atoms) {
        records.push_back("ATOM   " + edit_A(a.name.view(), 6) + edit_F(a.x(1), 9, 5) + edit_F(a.x(2), 9, 5) +
                          edit_F(a.x(3), 9, 5) + edit_F(1.0, 9, 4) + edit_F(0.0, 9, 4));
    }
    records.push_back("END");
    records.push_back("");
    return records;
}

}  // namespace

TermSettings flip_term_settings(const std::vector<UniqueReflection>& reflections) {
    TermSettings settings;
    settings.B = blur_of(reflections);
    settings.weak_fraction = kWeakFraction;
    return settings;
}

P1StartRun flip_start_in_p1(int32_t number, const FlipTerms& terms) {
    // the start of number n draws its phases from seed n: a job gives the same result each time
    P1StartRun run(terms, number);
    FlipStart& start = run.start;
    ConvergenceWatch watch;
    FlipSettings settings;
    settings.delta_over_sigma = kDeltaOverSigma;
    std::string trace;
    const auto trace_line = [&] {
        run.trace.push_back(" FLIP start" + edit_I(number, 3) + ", smoothed R to cycle" + edit_I(start.cycles, 5) + ":" + trace);
        trace.clear();
    };
    while (!watch.done() && start.cycles < kMaxFlipCycles) {
        const FlipFigures f = flip_cycle(terms, settings, start);
        run.final_R = f.R;
        watch.add(run.final_R);
        if (start.cycles % 10 == 0) {
            trace += edit_F(watch.smoothed(), 6, 3);
            if (start.cycles % 100 == 0) trace_line();
        }
    }
    if (!trace.empty()) trace_line();
    run.converged_at = watch.converged_at();
    run.level = watch.level();
    return run;
}

FlipOutcome run_flip(const FlipJob& job, const FlipCrystal& crystal, std::vector<UniqueReflection> reflections) {
    FlipOutcome outcome;
    if (reflections.size() < 10) {
        outcome.failure = "Too few reflections for charge flipping";
        return outcome;
    }
    normalise(reflections, crystal.ops);
    const TermSettings term_settings = flip_term_settings(reflections);
    const FlipTerms terms = p1_terms(reflections, crystal.ops, term_settings, grid_for(reflections, crystal.ops));

    listing("");
    listing(" ============ Program FLIP: charge flipping from the data alone");
    listing("");
    listing(" Unique reflections" + edit_I(static_cast<int64_t>(reflections.size()), 7) + ", in P1" +
            edit_I(static_cast<int64_t>(terms.terms.size()), 8) + "; grid" + edit_I(terms.grid.NX, 5) +
            edit_I(terms.grid.NY, 5) + edit_I(terms.grid.NZ, 5));
    listing(" Starts: at most" + edit_I(job.starts, 3) + ", till" + edit_I(kEnoughSolutions, 2) + " are solutions; at most" +
            edit_I(kMaxFlipCycles, 6) + " cycles each");
    listing(" Threshold" + edit_F(kDeltaOverSigma, 5, 2) + " sigma(rho); weak reflections" + edit_F(kWeakFraction, 5, 2) +
            "; blur B =" + edit_F(term_settings.B, 5, 2) + " A**2");
    listing("");
    listing(" start cycles  conv.  R top  R end  agree weakest  CPU s");
    screen(" Charge flipping: at most" + edit_I(job.starts, 3) + " starts");

    std::vector<StartResult> results;
    int32_t solved = 0;
    for (int32_t s = 1; s <= job.starts && solved < kEnoughSolutions; ++s) {
        results.push_back(run_start(s, terms, reflections, crystal));
        start_line(results.back());
        if (results.back().solution()) ++solved;
        WR24();
    }
    std::vector<const StartResult*> solutions;
    for (const StartResult& r : results) {
        if (r.solution()) solutions.push_back(&r);
    }
    std::stable_sort(solutions.begin(), solutions.end(), [](const StartResult* a, const StartResult* b) {
        return a->origin.agreement > b->origin.agreement;
    });
    listing("");
    screen(" Charge flipping:" + edit_I(static_cast<int64_t>(solutions.size()), 3) + " of" +
           edit_I(static_cast<int64_t>(results.size()), 3) + " starts came to a solution");
    if (solutions.empty()) {
        const bool converged = std::any_of(results.begin(), results.end(), [](const StartResult& r) { return r.converged_at > 0; });
        if (converged) {
            outcome.failure = "No start of the charge flipping came to a density of the group";
            outcome.explanation = " Their densities lack an operation of the group: is the group right?";
        } else {
            outcome.failure = "No start of the charge flipping converged";
            outcome.explanation = " The R of the flipped density did not fall in any start.";
        }
        return outcome;
    }
    const float best = solutions.front()->origin.agreement;
    for (std::size_t k = 0; k < solutions.size(); ++k) {
        const std::vector<FlipAtom> atoms = atoms_of(*solutions[k], reflections, crystal, term_settings.B);
        listing(" Set" + edit_I(static_cast<int64_t>(k + 1), 3) + " from start" + edit_I(solutions[k]->number, 3) + ":" +
                edit_I(static_cast<int64_t>(atoms.size()), 4) + " atoms");
        outcome.sets.push_back(set_records(job, static_cast<int32_t>(k + 1), *solutions[k],
                                           solutions[k]->origin.agreement / best, atoms));
    }
    WR24();
    return outcome;
}

}  // namespace tormex
