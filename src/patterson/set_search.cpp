/*
 * Runs the search for heavy-atom sets one set size at a time and leaves the ranked result in the
 * caller's table. Before the passes, the peaks are locked in and cut at a limit height, and the
 * cross table built from them serves every pass. Each turn of the loop lets the size control write
 * a composition into ELEMA, derives the limits for it, lists candidate sets, scores them by image
 * seeking and files the survivors in the kept-set table. The number of new sets goes back to the
 * size control, which decides when to stop. ELEMA, PATDAT and the run record are shared state, so
 * the order of these calls matters.
 */
#include "patterson/set_search.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>

#include "kernel/crystal_data_record.hpp"
#include "patterson/candidate_listing.hpp"
#include "patterson/cross_table_build.hpp"
#include "patterson/discrimination.hpp"
#include "patterson/evaluation_inputs.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/limit_values.hpp"
#include "patterson/pass_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "patterson/search_peaks.hpp"
#include "patterson/set_evaluation.hpp"
#include "patterson/set_recheck.hpp"
#include "patterson/set_construction.hpp"
#include "patterson/size_control.hpp"
#include "patterson/solution_output.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Cell positions per lattice point that the final re-check of the leading sets may use.
constexpr int32_t kCellPositionsPerLattice = 16;

// The work tables of one search: the search peaks (then the cross table's entry list) with their
// marks, the set-size states and the candidate sets of the passes, and the scored sets of a pass.
struct SearchTables {
    SearchPassTables pass;
    FArray<float, kPassSetRows, kPassSets> X;
};

std::string kept_line(int32_t n, const FSpan2<const float>& XP) {
    const ConstSearchPeaks peaks(XP);
    return " " + edit_I(n, 3) + "  " + edit_F(peaks.coord(1, n), 10, 4) + edit_F(peaks.coord(2, n), 10, 4) +
           edit_F(peaks.coord(3, n), 10, 4) + edit_F(peaks.height(n), 10, 1) + edit_F(peaks.multiplicity(n), 10, 1);
}

// The listing of the highest symmetry-map peaks the search starts from.
void list_search_peaks(const FSpan2<const float>& XP, int32_t NOP) {
    listing("");
    listing(" Highest peaks of the symmetry map");
    listing(std::string("  No.      x         y         z        height    ") + "mult.factor");
    for (int32_t n = 1; n <= std::min(NOP, kListedSearchPeaks); ++n) listing(kept_line(n, XP));
}

// What one pass of NCONS atoms did: its candidates and checks, the sets it kept and entered, its time.
void report_pass(int32_t NCONS, const CandidateListing& pass, int32_t NSETS, int32_t NEWXZ, double seconds) {
    const std::string pass_head = " Pass of" + edit_I(NCONS, 3) + " atoms:";
    aux(pass_head + edit_I(pass.candidates, 4) + " candidate peaks," + edit_I(pass.work.checks, 10) +
        " consistency checks");
    aux(pass_head + edit_I(NSETS, 4) + " sets kept," + edit_I(NEWXZ, 3) + " new in the table," + edit_F(seconds, 9, 2) +
        " s");
    screen(" Holva search for" + edit_I(NCONS, 3) + " atoms done");
}

// The candidate sets of a pass as the trace records them: the members' positions and site weights
// from the entry list, the set value and the set's number.
std::vector<StageSet> candidate_stage_sets(FSpan2<const float> XP2, FSpan2<const float> PISET, int32_t NSETS,
                                           const ElemaRecord& ELEMA, bool P1METH) {
    std::vector<StageSet> sets;
    const ConstSearchPeaks peaks(XP2);
    for (int32_t k = 1; k <= NSETS; ++k) {
        StageSet s;
        s.atoms = ELEMA.NCONS;
        // The pass set is a view over the site array of s, so writing through it fills the record
        // that is copied into the list below.
        const PassSet atoms(s.site.flat());
        for (int32_t j = 1; j <= s.atoms; ++j) {
            // PISET stores member numbers as floats; the number is an index into the entry list,
            // not into the original peak table.
            const int32_t e = stored_entry_nearest(PISET(j, k));
            for (int32_t i = 1; i <= 3; ++i) atoms.coord(i, j) = peaks.coord(i, e);
            atoms.weight(j) = P1METH ? 1.0f : peaks.multiplicity(e);
        }
        s.value = PISET(kCandidateKeyRow, k);
        s.candidate = k;
        sets.push_back(s);
    }
    return sets;
}

}  // namespace

std::array<float, 3> pass_pair_limits(const FArray<float, 10, 10>& PLIMC, int32_t LTHV, int32_t LT1,
                                      int32_t NCONST_LTHV) {
    std::array<float, 3> PLIMF{};
    // The tables count types from 1, so a type number of 0 is raised to 1 before it is used as an
    // index.
    const int32_t t = std::max(LTHV, 1);
    // Example: with LTHV 3, LT1 1 and a single atom of type 3, no pair of type 3 atoms exists, so
    // the third limit is PLIMC(2,3), and the other two are PLIMC(1,1) and PLIMC(1,3). With two
    // atoms of type 3 the third limit is PLIMC(3,3).
    PLIMF[2] = t > 1 && NCONST_LTHV == 1 ? PLIMC(t - 1, t) : PLIMC(t, t);
    if (LT1 > 0 && LT1 < t) {
        PLIMF[0] = PLIMC(LT1, LT1);
        PLIMF[1] = PLIMC(LT1, t);
    } else {
        PLIMF[0] = PLIMF[2];
        PLIMF[1] = PLIMF[2];
    }
    return PLIMF;
}

void PROSPK(const SetSearchInputs& in, SetSearchRun& run, HolvaTables& T, PatdatRecord& PATDAT, ElemaRecord& ELEMA,
            SearchTrace* trace) {
    const OrignsRecord& ORIGNS = in.ORIGNS;
    const ElembRecord& ELEMB = in.ELEMB;
    const FSpan2<float> XP = T.XP;
    const int32_t NOP = T.NOP;
    const FSpan2<float> XZ = T.XZ;
    int32_t& NSTSXZ = T.NSTSXZ;
    SearchTables w;
    SearchPassTables& tables = w.pass;
    const bool P1METH = in.settings.P1METH;
    const HolvaCrystal& crystal = in.crystal;
    const PassInputs pass{crystal, P1METH, PATDAT, ELEMA};
    const ImageMinimumInputs minima{crystal, in.map, ORIGNS, PATDAT.PATAD};
    const SymmetryMinimumInputs symmetry = run_symmetry_minimum_inputs(crystal, in.symmetry_map, in.map, PATDAT.PATAD);
    const EvaluationInputs evaluation{crystal, P1METH, in.map, in.profile, symmetry, in.PATPKS, ELEMA};
    const SizeControlInputs size_control{crystal, P1METH, PATDAT, fraction_limit_of(run.cross.CROS2, PATDAT, ELEMA)};
    // This is a reference into the size-control state, so a change EVALUX makes there reaches the
    // next derivation of the limits.
    float& FRACIN = run.size_control.FRACIN;
    int32_t NP2 = std::min(NOP, MXPKS);
    // Keeps the capped peak count for the one-atom step, because NP2 is cut further by the limit
    // height below.
    int32_t NXP = NP2;
    const bool SPGP1 = crystal.ICENT * crystal.NSYMM == 1;
    OCCUPA(crystal, P1METH, XP, tables.XP2, NP2);
    if (!P1METH) list_search_peaks(XP, NOP);
    int32_t NP3 = 0;
    PATHLI(run.limits, FRACIN, LimitInputs{P1METH, ELEMB, ELEMA, tables.XP2, NP2}, NP3, PATDAT);
    WR24();
    NP2 = NP3;
    aux(" Limit patterson height:" + edit_F(PATDAT.PLIMS(std::max(ELEMA.LTHV, 1)), 6, 1));
    aux(std::string(" Symmetry-map peaks lower than this value") + " are ignored");
    const float PLIM0 = PATDAT.PLIMC(ELEMA.LTHEAV, ELEMA.LTHEAV);
    const int32_t MAHEAV = CROS2P(tables.XP2, NP2, PLIM0, tables.MULORD, run.cross.CROS2, pass, minima);
    // The entry count exists only once the cross table is built; FIXONE takes it as the upper
    // bound for the member numbers of a candidate.
    const int32_t NPKS2 = run.cross.CROS2.NPCT;
    for (int32_t n = 1; n <= MXHEAV; ++n) {
        // With MAHEAV 6, sizes 2 to 6 are open and the rest closed. Without symmetry the next line
        // then overrides size 2, which leaves 3 to 6 to search.
        tables.NCOSTA(n) = n > MAHEAV || n < MIHEAV ? kSizeClosed : kSizeOpen;
        if (SPGP1 && n <= 2) tables.NCOSTA(n) = kSizeSearched;
    }

    int32_t NEWXZ = 0;
    for (;;) {
        const bool READY = EVALUX(run.size_control, XZ, NSTSXZ, NEWXZ, tables.NCOSTA, ELEMA, size_control);
        // Runs before the exit test as well, so that the steps after the loop work with limits
        // derived for the composition EVALUX left behind.
        PATHLI(run.limits, FRACIN, LimitInputs{P1METH, ELEMB, ELEMA, tables.XP2, NP2}, NP3, PATDAT);
        if (READY) break;
        // EVALUX has already read the count of the previous pass; a pass that scores nothing must
        // report 0.
        NEWXZ = 0;
        const auto start = std::chrono::steady_clock::now();
        const CandidateListing listed = CROS2S(tables, XZ, NSTSXZ, run.listing, run.cross, pass);
        const int32_t NSETS = tables.NSETS;
        aux(" Sets of peaks and minimum-value");
        aux(" Number of sets found:" + edit_I(NSETS, 3));
        std::vector<StageSet> sets;
        // Has to enter FIXONE as 0: that is also what resets the best image atom count, which
        // would otherwise carry over from the previous pass and cause sets to be passed over.
        int32_t NSETSX = 0;
        if (NSETS > 0 && MAHEAV > 1) {
            if (trace != nullptr) sets = candidate_stage_sets(tables.XP2, tables.PISET, NSETS, ELEMA, P1METH);
            std::array<float, 3> PLIMF = pass_pair_limits(PATDAT.PLIMC, ELEMA.LTHV, ELEMA.LT1, ELEMA.NCONST(std::max(ELEMA.LTHV, 1)));
            w.X.fill(0.0f);
            FIXONE(run.images, CandidateSets{tables.XP2, NPKS2, tables.PISET, NSETS}, FSpan<const float>(PLIMF.data(), 3),
                   w.X, NSETSX, P1METH, minima);
            NEWXZ = DISCRX(w.X, NSETSX, XZ, NSTSXZ, run.evaluation, PATDAT, evaluation);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (trace != nullptr) {
            trace->passes.push_back(
                SearchPass{ELEMA.NCONS, listed.candidates, listed.work.checks, std::move(sets), NEWXZ, seconds, NSETSX});
        }
        report_pass(ELEMA.NCONS, listed, NSETS, NEWXZ, seconds);
        WR24();
        // the sets so far into ATOMS; nothing else is handed over between the passes
        if (NSTSXZ > 0) {
            HolvaHandOver to;
            to.atoms_unit = in.settings.units.atoms;
            HCOOUT(XZ, NSTSXZ, 0, ELEMB, ELEMA, to);
        }
    }

    // Size 1 is never marked open above, so one-atom sets are made here from the peaks in XP, not
    // from the entry list.
    if (ELEMA.NCONS == 1) {
        // Without symmetry the origin is free, so a single atom may sit anywhere and one peak
        // stands for all the others.
        if (SPGP1) NXP = 1;
        int32_t NSETSX = 0;
        w.X.fill(0.0f);
        POS1S(XP, NXP, w.X, NSETSX, PATDAT, ELEMA);
        NEWXZ = DISCRX(w.X, NSETSX, XZ, NSTSXZ, run.evaluation, PATDAT, evaluation);
    }
    // Comes last because it ranks the finished table again. The limit grows with the lattice
    // points: 16 positions for a primitive cell, 64 for a face-centred one with 4 points.
    DISCAB(XZ, NSTSXZ, kCellPositionsPerLattice * crystal.NLATT, run.evaluation, PATDAT, ELEMA, evaluation);
}

}  // namespace tormex
