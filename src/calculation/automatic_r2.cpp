/*
 * Measures how well the current atom list explains the observed intensities and removes atoms that
 * make the agreement worse. AUTOFR drives it: one_pass sweeps the stored reflections into
 * AutofrSums, contribution_analysis turns those sums into a contribution per atom, chooses and
 * deletes, and reduced_model recalculates with what is left. When every set of a file is tested,
 * AUTOFR loops instead, deletes nothing and remembers the set with the lowest R2. AutofrCall holds
 * what the steps of one call share, while the atom list, scale and cycle counters are in shared
 * records; the rows of AtomContributions must move with that list.
 */
#include "calculation/automatic_r2.hpp"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "calculation/atom_set_input.hpp"
#include "calculation/candidate_ranking.hpp"
#include "calculation/next_cycle_control.hpp"
#include "calculation/r2_statistics.hpp"
#include "calculation/structure_factor.hpp"
#include "calculation/structure_factor_pass.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/run_log.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "kernel/text_copy.hpp"
#include "reflections/post_pass_scaling.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"
#include "runtime/units.hpp"

namespace tormex {

namespace {

// The floor of a normalised intensity.
constexpr float kFloor = 1.0e-6f;

// The square root of a sum of squares, taken once per atom and reflection: the instruction itself,
// without the library's check for a negative argument (which such a sum never is), so the loop
// over the atoms has no call in it.
inline float square_root(float v) {
#ifdef __SSE2__
    return _mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(v)));
#else
    return std::sqrt(v);
#endif
}

void checkpoint(int32_t n) {
    WR24();
    aux("");
    aux(" -------------------- autofour bench mark" + edit_I(n, 3));
    aux("");
}

// Values of one call of AUTOFR, with the run of the calculation chain whose calculated column
// the passes fill.
struct AutofrCall {
    explicit AutofrCall(QmmainRun& r) : run(r) {}
    QmmainRun& run;
    // Set when KEYD is 7: the sets of the file are tested one after another and no atom is
    // deleted.
    bool all_sets = false;
    bool LBINFC = structure_factor_file_kept();
    AtomContributions parts;  // the rows of the atom list the pass runs on
    // Stands for no result yet. end_of_all_sets takes a value below 998 as the sign that some set
    // replaced it.
    float R2MIN = 999.9f;
    int32_t NSETM = 0;
    // The set that held the lowest R2 before NSETM: with R2 of 0.5, 0.4 and 0.3 in sets 1 to 3,
    // NSETM is 3 and NSETM2 is 2.
    int32_t NSETM2 = 0;
    int32_t NATRES = 0;
    // The most atoms that may go in this call; 0 sends the pass straight to closing_steps.
    int32_t NDELM = 0;
    TestedRange range;
    R2Sums sums;
};

int32_t filled_grid_points() {
    // STLMAX = 0.6 gives INT(240.04) + 2 = 242. The 0.04 keeps a product that rounding left just
    // under a whole number from losing a step. The table size caps the result.
    const int32_t ismax = INT(400.0f * XDATX.STLMAX + 0.04f) + 2;
    return ismax < kTableSteps ? ismax : kTableSteps;
}

// The one place where an item is stored, so the calculated column and, when kept, the BINFC file
// hold the same items in the order of the store.
void put_item(CalculatedColumn& fc_column, bool lbinfc, float fp, float phase) {
    fc_column.append(fp, phase);
    BUFBUF.FITFC(1) = fp;
    BUFBUF.FITFC(2) = phase;
    if (lbinfc) BUFBUF.binfc.put(BUFBUF.FITFC);
}

// The sweep over the store.
void reflection_pass(AutofrCall& c, AutofrSums& S) {
    // S and the two DIFDIF totals outlive a pass, so the sums of the previous set are cleared
    // here.
    S = AutofrSums{};
    DIFDIF.SUMFO2 = 0.0f;
    DIFDIF.SUMFP2 = 0.0f;
    const int32_t ismax = filled_grid_points();
    const int32_t nat = XDATX.NAT;
    const float scale = XDATX.SCALE;
    CalculatedColumn& fc_column = c.run.fc_column;
    fc_column.start();
    for (const StoredReflection& r : stored_reflections()) {
        r.load(FCALCA);
        ++S.NREAD;
        // A reflection whose look-ups would fall beyond the tables is left out, as in the plain
        // pass; its item keeps the structure-factor file in step with the store.
        if (!r.inside_tables(ismax)) {
            ++S.NOUTSIDE;
            put_item(fc_column, c.LBINFC, kLeftOutAmplitude, 0.0f);
            continue;
        }
        float ETAO2 = 0.0f;
        // Leaves F in FCALCA, each atom's share in c.parts and the normalising divisor in ETAO2.
        // add_normalised_sums needs all three of this same reflection, so nothing may load another
        // one in between.
        FCALC7(ATOMX.ATXYZ, ATOMX.ITAT, nat, ETAO2, c.parts);
        const int32_t iss = FCALCA.ISS;
        const float fp = FCALCA.FP;
        const float fp2 = fp * fp;
        DIFDIF.SUMFO2 += FCALCA.FOBS * FCALCA.FOBS;
        // SUMFP2 also gets the difference of SUMF2 and SUMF2P, damped by EXPBR squared. SUMFC2
        // below gets the bare square, which is what f_squared_record divides.
        DIFDIF.SUMFP2 += fp2 + FCALX.EXPBR(iss) * FCALX.EXPBR(iss) * (FCALX.SUMF2(iss) - FCALX.SUMF2P(iss));
        S.SUMFC2 += fp2;
        const float fosc = scale * FCALCA.FOBS;
        const float fosc2 = fosc * fosc;
        // R2 on F**2 is the quotient of these two sums. A scaled observed 3 against a calculated 2
        // adds (9 - 4)**2 = 25 here and 81 below.
        S.SUMFR4 += (fosc2 - fp2) * (fosc2 - fp2);
        S.SUMFO4 += fosc2 * fosc2;
        R2CALC(c.sums);
        WILSIN(0);
        // A reflection at which the cell scatters nothing has no normalised intensity.
        if (ETAO2 > 0.0f) {
            add_normalised_sums(c.parts, FCALCA.FAP, FCALCA.FBP, fp, CRYSA.ASYMCL, ETAO2, fosc, c.range.ISTORM,
                                c.range.ISTORE, nat, S);
        }
        put_item(fc_column, c.LBINFC, fp, FCALCA.PHIP);
    }
    if (S.NOUTSIDE > 0) {
        listing(" Reflections beyond the sin(th/lam) tables left out:" + edit_I(S.NOUTSIDE, 7));
    }
    // NE2 counts the reflections that were normalised: 1000 read, 20 outside the tables and 975
    // normalised leave 5 to report.
    if (S.NE2 < S.NREAD - S.NOUTSIDE) {
        listing(" Reflections without scattering power left out of R2 on E**2:" +
                edit_I(S.NREAD - S.NOUTSIDE - S.NE2, 7));
    }
}

void intensity_statistics(int32_t NSET, const AutofrSums& S) {
    if (NSET == 1) {
        WR24();
        aux(" Number of reflections read from file binfo:" + edit_I(S.NREAD, 5));
    }
    // The means are taken over the reflections that were normalised (all of the store in a
    // normal run); with none there are no statistics.
    if (S.NE2 < 1) {
        listing(" No normalised reflection: no intensity statistics");
        return;
    }
    const float n = static_cast<float>(S.NE2);
    const float e2 = S.SUME2 / n;
    const float e1 = S.SUME1 / n;
    if (NSET <= 1) {
        listing("");
        listing(" Statistics:  <E2> =" + edit_F(e2, 6, 3) + "  <|E2-1|> =" + edit_F(e1, 6, 3));
        listing(" Expected  :  <E2> = 1.000  <|E2-1|> =" + edit_F(expected_e2_minus_1(CRYSA.ICENT), 6, 3));
        listing("");
    }
    // Not tied to the first set as the table above is: the warning can come with any set tested.
    if (twinning_suspected(e1)) {
        listing(" Beware of possible twinning !!!!!!!!!!!!!!!!!");
        listing("");
    }
}

void f_squared_record(const AutofrSums& S) {
    WR24();
    // Written as negated comparisons so that a NaN is caught along with zero, before both sums
    // become divisors.
    if (!(DIFDIF.SUMFO2 > 0.0f) || !(S.SUMFO4 > 0.0f)) {
        aux(" $TEX Ncy, SCALE, SC98(Fc/Fo), R2(F2): no observed intensity in the pass");
        return;
    }
    // SUMFO2 holds the observed values before scaling, so this root is itself a scale that brings
    // them to the calculated ones, to be compared with the SCALE printed beside it.
    const float sc98 = std::sqrt(S.SUMFC2 / DIFDIF.SUMFO2);
    const float r2f2 = S.SUMFR4 / S.SUMFO4;
    aux(" $TEX Ncy, SCALE, SC98(Fc/Fo), R2(F2):" + edit_I(RECYXX.NRECYR, 2) + edit_F(XDATX.SCALE, 8, 4) +
        edit_F(sc98, 8, 4) + edit_F(r2f2, 6, 3));
}

// Steps 1 to 11 of a pass.
void one_pass(AutofrCall& c, int32_t NSET, AutofrSums& S) {
    if (c.all_sets) {
        listing("");
        listing("");
        listing(" " + std::string(34, '-'));
        listing(" AUTOFR: test HOLVA Atom Set Nr." + edit_I(NSET, 3));
        listing("");
        listing("");
        // AUTOFR worked out a limit before the first pass; zero here makes it take the closing
        // steps for each tested set and never the deletion.
        c.NDELM = 0;
        SYSTA.kstat(StatusWord::KEYWIL) = 0;
        AT123P(" INPUT", " ATOMS", unit::kListingSpool, ATNAMA.ATNAME, ATOMX.ATXYZ, std::min(XDATX.NAT, 3));
    }
    WR24();
    if (c.LBINFC) BUFBUF.binfc.open(SYSTA.IFILE(unit::kBinfc), "BINFC", BUFBUF.NITFC);
    // The R2 sums have a fixed order: RINI before the sweep, R2CALC at each reflection, RPR after
    // it. RNM2XZ and RNM2EZ are read only after RPR.
    RINI(c.sums, CRYSA.ICENT);
    reflection_pass(c, S);
    WR24();
    if (c.LBINFC) BUFBUF.binfc.close();
    intensity_statistics(NSET, S);
    RPR(c.sums);
    XDATX.R2X = c.sums.RNM2XZ;
    checkpoint(7);
    SCALE7(c.run.road.stage == RoadStage::heavy_atom_sets);
    WR24();
    QFOMR2(2, NSET, c.sums.RNM2EZ, c.sums.RNM2XZ, SYSTB.CHIN);
    checkpoint(8);
    // The same value as before SCALE7, put back so that R2X ends the pass holding this pass's R2
    // whatever the calls in between leave there.
    XDATX.R2X = c.sums.RNM2XZ;
    f_squared_record(S);
}

// Closing steps (no deletion); true when the call goes on with the next set.
bool closing_steps(AutofrCall& c, int32_t NSET) {
    checkpoint(16);
    if (!c.all_sets) {
        WR24();
        listing(" autofr finished!");
        return false;
    }
    const float r2 = c.sums.RNM2XZ;
    listing("");
    listing(" R2 results:");
    listing(" Set No.  Nr.atoms  p**2  expected R2  actual R2");
    listing(edit_I(NSET, 7) + edit_I(XDATX.NAT, 8) + edit_F(XDATX.PSQ, 9, 3) + edit_F(c.sums.RNM2EZ, 13, 3) +
            edit_F(r2, 11, 3));
    WR24();
    // A strict comparison: of two sets with equal R2 the earlier stays the best, and a NaN never
    // replaces it.
    if (r2 < c.R2MIN) {
        c.NSETM2 = c.NSETM;
        c.NSETM = NSET;
        c.R2MIN = r2;
    }
    return true;
}

void end_of_all_sets(AutofrCall& c) {
    listing("");
    listing("");
    listing(" " + std::string(40, '='));
    listing(" AUTOFR tests finished for all atom sets ");
    listing(" " + std::string(40, '='));
    listing("");
    WR24();
    if (c.R2MIN < 998.0f) {
        screen(" Note: Lowest value of R2 =" + edit_F(c.R2MIN, 6, 3) + " for set nr." + edit_I(c.NSETM, 3));
        WR24();
        // The numbers of the two sets travel in the argument places that carry R2 values in the
        // call of one_pass, hence the casts.
        QFOMR2(-1, 0, static_cast<float>(c.NSETM), static_cast<float>(c.NSETM2), SYSTB.CHIN);
    }
    WR24();
}

// The end of the recycling by the automatic mode: one more Fourier cycle, final structure
// factors, the output files.
void end_recycling() {
    SYSTA.kstat(StatusWord::KEYD) = 3;
    checkpoint(14);
    listing("");
    listing("");
    listing(" EXIT via AUTOFR ? 13579");
    listing("");
    listing("");
    const int32_t icond = SYSTA.IFILE(unit::kControlData);
    const int32_t iqms = SYSTA.IFILE(unit::kSlot1);
    int32_t KINQ = 0;
    FILINQ(icond, "CONDA", Form::Formatted, Access::Output, KINQ);
    FILINQ(iqms, "QMSYST", Form::Formatted, Access::Output, KINQ);
    const AutofrClosing r = autofr_closing_records(std::string(SYSTB.CCODE.view()));
    Units& u = Units::instance();
    for (const std::string& rec : r.conda) u.write_record(icond, rec);
    for (const std::string& rec : r.queue) u.write_record(iqms, rec);
    // COPY80 is given the same unit and the name of the file just written, so CONDA is ended and
    // closed first; the unit is closed once more after the copy.
    u.endfile(icond);
    u.endfile(iqms);
    FILCLO(icond, Disposition::Keep);
    FILCLO(iqms, Disposition::Keep);
    COPY80(icond, " CONDA", unit::kControlCopy, " ATQXR");
    FILCLO(icond, Disposition::Keep);
    FILCLO(unit::kControlCopy, Disposition::Keep);
    WR24();
}

// The reduced model after deletions: its tables, its pass and, late in the recycling, the end.
void reduced_model(QmmainRun& run, AtomContributions& parts, int32_t& NSET, int32_t NATSN) {
    if (NATSN > 0) {
        // NATS has already been lowered by remove_deleted_atoms, so the log shows the number of
        // original atoms that are left.
        SYSTB.CHOUT = "RUN " + edit_I(SYSTA.kstat(StatusWord::IRUN), 3) + " NEW   NAT= " + edit_I(XDATX.NATS, 4) + " KPROG " +
                      edit_I(SYSTA.kstat(StatusWord::KPROG), 3);
        LOGWR(SYSTA.IFILE(unit::kRunLog));
        FILCLO(SYSTA.IFILE(unit::kRunLog), Disposition::Keep);
    }
    // Runs before FCALC because the list has become shorter since the tables were last made.
    FCALII();
    for (int32_t i = 1; i <= XDATX.NAT; ++i) parts.reset_for_reduced_model(i);
    checkpoint(13);
    FCALC(run, NSET, 1);
    // Below 9 the call ends with the reduced model calculated; from 9 on the closing job is
    // written as well.
    if (RECYXX.NRECYS < 9) return;
    end_recycling();
}

// Each atom's relative contribution to R2, listed with their mean and spread.
ContributionStats assess_atoms(AtomContributions& parts, const TestedRange& t, int32_t NSET, int32_t NAT,
                               const AutofrSums& S) {
    // SUMF2(2) is a divisor here; contribution_analysis has made sure that it is positive before
    // it calls.
    const float EXPRC = 36.0f * static_cast<float>(CRYSA.IMULT) / FCALX.SUMF2(2);
    const ContributionStats st =
        relative_contributions(ATOMX.ATXYZ, ATOMX.IZAT, t.ISTORM, NAT, t.NATFIX, S, EXPRC, parts);
    for (int32_t j : st.unassessed) {
        listing(" Atom" + edit_I(j, 4) + " = " + edit_A(ATNAMA.ATNAME(j).view(), 6) +
                " has no occupancy or atomic number: not assessed");
    }
    if (st.none_assessed) {
        listing(" SET" + edit_I(NSET, 3) + " : all atoms increase R2: wrong atom set?");
    }
    const std::string avline = " Averaged relative contribution:" + edit_F(st.AVCR, 6, 3) + " s.d.:" +
                               edit_F(st.SDCR, 6, 3) + " for " + edit_I(st.NAVCR, 4) + " terms";
    listing(avline);
    WR24();
    aux(avline);
    return st;
}

// The contributions above which an atom may go (light and heavy atoms), with the late-atom
// penalty of a large model.
Criteria deletion_criteria(AutofrCall& c, const ContributionStats& st, int32_t NAT) {
    const Criteria cr = acceptance_criteria(st.AVCR, st.SDCR, RECYXX.NRECYR, XDATX.PSQ, c.NATRES, NAT,
                                            c.sums.RNM2XZ, c.sums.RNM2EZ);
    // Must come before count_candidates and choose_deletions, which read the raised CR from the
    // table. The mean and spread behind the criteria were taken without the penalty.
    if (cr.penalty) penalise_last_atoms(c.parts, NAT, st.SDCR);
    aux(" Acceptance criterion for R2-rejection =" + edit_F(cr.CRTES1, 7, 3) + " ???");
    aux(" Acceptance criterion ( heavy atoms !) =" + edit_F(cr.CRTEST, 7, 3) + " ???");
    aux(" Expected relative contribution to R2  = -1.000");
    return cr;
}

// The assessed atoms whose contribution passes their criterion, listed; their number.
int32_t count_candidates(const AtomContributions& parts, const TestedRange& t, int32_t NAT, const Criteria& cr) {
    int32_t NDELMC = 0;
    for (int32_t j = t.ISTORM; j <= NAT; ++j) {
        if (!parts.assessed(j)) continue;
        const float CR = parts.CR(j);
        const int32_t Z = ATOMX.IZAT(j);
        // With CRTES1 = 0.2 and CRTEST = 0.5, a contribution of 0.3 makes a carbon atom a
        // candidate but not a sulfur atom. The count only feeds the limit; choose_deletions makes
        // its own choice with CRTEST.
        if ((Z <= 13 && CR > cr.CRTES1) || (Z > 13 && CR > cr.CRTEST)) {
            ++NDELMC;
            aux(" Atom" + edit_I(j, 3) + " " + edit_A(ATNAMA.ATNAME(j).view(), 6) + " Relative contribution to R2 =" +
                edit_F(CR, 6, 4));
        }
    }
    return NDELMC;
}

// How many atoms may go this cycle, with the limit after each of its steps on the auxiliary
// listing.
int32_t limit_of_deletions(const AutofrCall& c, int32_t NDELMC, int32_t NAT) {
    const DeletionLimit lim =
        deletion_limit(c.NDELM, NDELMC, NAT, RECYXX.NRECYR, XDATX.PSQ, c.sums.RNM2XZ, c.sums.RNM2EZ);
    if (lim.psq_guard) aux(" p**2 is not positive: the deletion limit keeps its start value");
    static const char* const kSteps[] = {" $TE NDELM .1. NDELM7 ", " $TE NDELM .2. NDELM7 ", " $TE NDELM .3. NDELM7 ",
                                         " $TE NDELM .4. NDELM7 ", " $TE NDELM .!. NDELMC ", " $TE NDELM .6. NDELM7 "};
    // Shows the limit after each step beside the start limit, or beside the number of candidates
    // at step 5, where that number is what cuts it.
    for (int k = 1; k <= 6; ++k) {
        aux(kSteps[k - 1] + edit_I(lim.after(k), 3) + edit_I(k == 5 ? NDELMC : c.NDELM, 3));
    }
    aux(" $TE NDELM Ncy > NDELM " + edit_I(RECYXX.NRECYR, 3) + edit_I(lim.NDELM, 3));
    return lim.NDELM;
}

// The deleted atoms, listed; their number.
int32_t report_deletions(const DeletionResult& res) {
    int32_t NDEL = 0;
    for (const Deletion& d : res.deleted) {
        ++NDEL;
        SYSTA.key(KeyWord::deleted_atoms) = NDEL;
        // IAD is a position in the list before the compaction, so the name can be looked up only
        // while the deleted atoms are still in place.
        listing(" Atom" + edit_I(d.IAD, 4) + " = " + edit_A(ATNAMA.ATNAME(d.IAD).view(), 6) +
                " is deleted! (Rel. contribution to R2 =" + edit_F(d.CRMAX, 7, 4) + ")");
    }
    return NDEL;
}

// The atom list without the deleted atoms, and the count of original input atoms among them
// (none while the first atoms are held fixed).
int32_t remove_deleted_atoms(AtomContributions& parts, const TestedRange& t, int32_t NAT, const DeletionResult& res,
                             int32_t NDEL) {
    SYSTA.key(KeyWord::deleted_atoms) = NDEL;
    listing(" Nr of atoms deleted because of R2: " + edit_I(NDEL, 4));
    int32_t NATSN = 0;
    if (t.NATFIX == 0) {
        // The original atoms fill the first NATS places: with NATS = 5 and atoms 2, 5 and 9
        // deleted, NATSN becomes 2.
        for (const Deletion& d : res.deleted) NATSN += d.IAD <= std::min(XDATX.NATS, NAT) ? 1 : 0;
    }
    XDATX.NAT = compact_atom_list(NAT, res.deleted, parts);
    if (NATSN > 0) {
        listing(" Of the" + edit_I(XDATX.NATS, 4) + " original input atoms," + edit_I(NATSN, 3) + " are deleted");
        // The compaction keeps the order of the list, so the surviving original atoms still fill
        // the first NATS places after this.
        XDATX.NATS -= NATSN;
    }
    return NATSN;
}

// The contribution analysis and the deletions; true when atoms were deleted (the reduced model
// has then been handled).
bool contribution_analysis(AutofrCall& c, int32_t& NSET, const AutofrSums& S) {
    // The length before any deletion. remove_deleted_atoms changes XDATX.NAT, while the positions
    // in res refer to this list.
    const int32_t NAT = XDATX.NAT;
    const TestedRange& t = c.range;
    // Every quotient of the analysis needs a pass with normalised reflections and a cell that
    // scatters: without them nothing is assessed and nothing deleted.
    if (!(S.RDEN2C > 0.0) || !(FCALX.SUMF2(2) > 0.0f) || CRYSA.IMULT < 1) {
        listing(" Atom check skipped: no normalised intensity or scattering power");
        return false;
    }
    const ContributionStats st = assess_atoms(c.parts, t, NSET, NAT, S);
    const Criteria cr = deletion_criteria(c, st, NAT);
    const int32_t NDELMC = count_candidates(c.parts, t, NAT, cr);
    checkpoint(10);
    const int32_t NDELM = limit_of_deletions(c, NDELMC, NAT);
    // Placed after the analysis, so contributions, criteria and limit are still listed when
    // deletion is switched off.
    if (SYSTC.on(RunSwitch::NORECY)) {
        aux(" No rejections if NORECY is given in automatic mode");
        return false;
    }
    if (NDELM == 0) {
        listing(" atom check finished: All input atoms accepted!");
        return false;
    }
    checkpoint(11);
    const DeletionResult res = choose_deletions(ATOMX.IZAT, NAT, t.ISTART, NDELM, cr.CRTEST, c.parts);
    const int32_t NDEL = report_deletions(res);
    // A limit above 0 does not ensure a deletion: choose_deletions stops when even the largest
    // contribution is below CRTEST.
    if (NDEL == 0) {
        WR24();
        listing("  atom check finished: All input atoms accepted!");
        checkpoint(15);
        return false;
    }
    checkpoint(12);
    const int32_t NATSN = remove_deleted_atoms(c.parts, t, NAT, res, NDEL);
    reduced_model(c.run, c.parts, NSET, NATSN);
    return true;
}

}  // namespace

// ---- Counts and limits ------------------------------------------------------------------------

int32_t deletion_start_limit(int32_t NAT, int32_t NRECYR, int32_t NRECYS) {
    // Later lines replace earlier ones, so the last condition that holds decides: 4 atoms give 0,
    // 8 give 2, 12 give 4, 20 give 6, and 200 give 51, cut to 25.
    int32_t n = (NAT - 3) / 2;
    if (NAT <= 4) n = 0;
    if (NAT >= 10) n = NAT / 3;
    if (NAT >= 20) n = NAT / 4 + 1;
    n = std::min(n, 25);
    if (NRECYR > 1) {
        // In recycling the highest NRECYS threshold reached wins: 100 atoms give 20 at 4 and 14 at
        // 6. These values replace the one already cut, so the cap of 25 is applied again. From 12
        // on nothing may be deleted.
        if (NRECYS >= 4) n = NAT / 5;
        if (NRECYS >= 6) n = NAT / 7;
        if (NRECYS >= 8) n = NAT / 9;
        if (NRECYS >= 10) n = NAT / 12;
        n = std::min(n, 25);
        if (NRECYS >= 12) n = 0;
    }
    return n;
}

TestedRange tested_range(int32_t NAT, int32_t NATS, int32_t NRECYR, int32_t NRECYS) {
    TestedRange t;
    // At most three original atoms can be held fixed, and only up to cycle 3; the next line frees
    // them again once NRECYS reaches 3 in recycling.
    t.NATFIX = (NATS <= 3 && NRECYR <= 3) ? NATS : 0;
    if (NRECYR > 1 && NRECYS >= 3) t.NATFIX = 0;
    // ISTART is the first atom that may be deleted, which leaves at most the last 501 for testing:
    // 600 atoms give ISTART = 100.
    t.ISTART = std::max(t.NATFIX + 1, NAT - 500);
    // Atoms 1 to ISTORM are taken out together and share slot ISTORM; from ISTORE on each atom has
    // its own. Three fixed atoms give ISTORE = 4 and ISTORM = 3. The minimum of 2 keeps ISTORM at
    // 1 or above, a valid slot.
    t.ISTORE = std::max(t.ISTART, 2);
    t.ISTORM = t.ISTORE - 1;
    return t;
}

// ---- The pass ---------------------------------------------------------------------------------

void add_normalised_sums(const AtomContributions& parts, float FAP, float FBP, float FP, float ASYMCL, float ETAO2,
                         float FOSC, int32_t ISTORM, int32_t ISTORE, int32_t NAT, AutofrSums& S) {
    // The caller ensures ETAO2 > 0. The same divisor serves the observed value, the full model and
    // the models lacking an atom, so their differences come from the atom alone. FOSC = 4 and
    // ETAO2 = 8 give 2.
    const float EOBS2 = FOSC * FOSC / ETAO2;
    S.SUME2 += EOBS2;
    S.SUME1 += std::fabs(EOBS2 - 1.0f);
    float FPS2 = FP * FP / ETAO2;
    if (FPS2 < kFloor) FPS2 = kFloor;
    const float FPS4 = FPS2 * FPS2;
    S.SFPS2 += FPS2;
    S.SFPS4 += FPS4;
    // Adds to a slot what the reflection would give if F were FAPM and FBPM, that is, with the
    // slot's atoms taken out. It follows the full model's arithmetic, floor included, so that slot
    // and total can be subtracted later.
    const auto add_without = [&](int32_t slot, float FAPM, float FBPM) {
        const float FPM = ASYMCL * square_root(FBPM * FBPM + FAPM * FAPM);
        float FPS2M = FPM * FPM / ETAO2;
        if (FPS2M < kFloor) FPS2M = kFloor;
        const float FPS4M = FPS2M * FPS2M;
        // The middle term of (FPS2M - EOBS2)**2. The last term, EOBS2 squared, is the same for
        // every slot and is summed once, in RDEN2C.
        const float cross = -2.0f * FPS2M * EOBS2;
        S.ATFP4(slot) += FPS4M;
        S.ATFPO(slot) += cross;
        S.ATTOT(slot) += FPS4M + cross;
    };
    // For a centrosymmetric group its sum writes no share_im: both loops read the 0 the pass
    // started from.
    // The group exists only while it lies inside the list.
    if (ISTORM <= NAT) {
        // The shares of the whole leading group are subtracted from F before the square root is
        // taken; the effects of single atoms on the amplitude could not simply be added.
        float FAPM = FAP, FBPM = FBP;
        for (int32_t i = 1; i <= ISTORM; ++i) {
            FAPM -= parts.share_re(i);
            FBPM -= parts.share_im(i);
        }
        add_without(ISTORM, FAPM, FBPM);
    }
    int32_t j = ISTORE;
#ifdef __SSE2__
    // Four atoms at a time: the operations of add_without lane by lane, so each atom's sums get
    // exactly what it alone would add.
    {
        const __m128 fap = _mm_set1_ps(FAP), fbp = _mm_set1_ps(FBP), asymcl = _mm_set1_ps(ASYMCL);
        const __m128 etao2 = _mm_set1_ps(ETAO2), floor = _mm_set1_ps(kFloor);
        const __m128 minus2 = _mm_set1_ps(-2.0f), eobs2 = _mm_set1_ps(EOBS2);
        const auto add_pairs = [](double* to, __m128 v) {
            // The sums are doubles and the four lanes are floats, so they are widened in pairs;
            // movehl brings the upper two down for the second pair. Slots j to j+3 must lie side
            // by side in memory.
            _mm_storeu_pd(to, _mm_add_pd(_mm_loadu_pd(to), _mm_cvtps_pd(v)));
            _mm_storeu_pd(to + 2, _mm_add_pd(_mm_loadu_pd(to + 2), _mm_cvtps_pd(_mm_movehl_ps(v, v))));
        };
        for (; j + 3 <= NAT; j += 4) {
            const __m128 fapm = _mm_sub_ps(fap, _mm_loadu_ps(parts.share_re_of_four(j)));
            const __m128 fbpm = _mm_sub_ps(fbp, _mm_loadu_ps(parts.share_im_of_four(j)));
            const __m128 fpm =
                _mm_mul_ps(asymcl, _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(fbpm, fbpm), _mm_mul_ps(fapm, fapm))));
            __m128 fps2m = _mm_div_ps(_mm_mul_ps(fpm, fpm), etao2);
            const __m128 low = _mm_cmplt_ps(fps2m, floor);
            // Picks the floor in lanes below it and the value elsewhere. A NaN compares false and
            // stays, as it does in the scalar code.
            fps2m = _mm_or_ps(_mm_and_ps(low, floor), _mm_andnot_ps(low, fps2m));
            const __m128 fps4m = _mm_mul_ps(fps2m, fps2m);
            const __m128 cross = _mm_mul_ps(_mm_mul_ps(minus2, fps2m), eobs2);
            add_pairs(&S.ATFP4(j), fps4m);
            add_pairs(&S.ATFPO(j), cross);
            add_pairs(&S.ATTOT(j), _mm_add_ps(fps4m, cross));
        }
    }
#endif
    // Takes the atoms left over from the groups of four, or all of them without SSE2. With ISTORE
    // = 2 and NAT = 12 the groups cover 2 to 9 and this loop takes 10 to 12.
    for (; j <= NAT; ++j) add_without(j, FAP - parts.share_re(j), FBP - parts.share_im(j));
    const float cross = -2.0f * FPS2 * EOBS2;
    S.TERM2 += FPS4;
    S.TERM3 += cross;
    S.RNUM2C += FPS4 + cross;
    S.RDEN2C += EOBS2 * EOBS2;
    ++S.NE2;
}

// The sum of (Ec**2 - Eo**2)**2 over the sum of Eo**4, with the square multiplied out. One
// reflection with calculated 1 and observed 2 gives RNUM2C = 1 - 4 = -3 and RDEN2C = 4, so R2 =
// 0.25. It needs at least one normalised reflection.
double pass_r2(const AutofrSums& S) { return (S.RNUM2C + S.RDEN2C) / S.RDEN2C; }
double pass_r2_without(const AutofrSums& S, int32_t j) { return (S.ATTOT(j) + S.RDEN2C) / S.RDEN2C; }

bool twinning_suspected(float mean_e2_minus_1) { return mean_e2_minus_1 < 0.65f; }
// The two theoretical means differ because centrosymmetric intensities scatter more widely; ICENT
// = 1 selects the noncentrosymmetric value. The twinning threshold of 0.65 lies below both.
float expected_e2_minus_1(int32_t ICENT) { return ICENT == 1 ? 0.736f : 0.968f; }

// ---- Contribution analysis and deletion -------------------------------------------------------

ContributionStats relative_contributions(ConstAtomSites sites, FSpan<const int32_t> IZAT, int32_t ISTORM, int32_t NAT,
                                         int32_t NATFIX, const AutofrSums& S, float EXPRC, AtomContributions& parts) {
    ContributionStats st;
    double sum = 0.0;
    for (int32_t j = ISTORM; j <= NAT; ++j) {
        float s8 = static_cast<float>((S.SFPS4 - S.ATFP4(j)) / S.RDEN2C);
        // Lifting small and negative values to the floor keeps the atom assessed, since S8 doubles
        // as the mark that later steps test.
        if (s8 < kContributionFloor) s8 = kContributionFloor;
        parts.S8(j) = s8;
        parts.S9(j) = static_cast<float>((S.TERM3 - S.ATFPO(j)) / S.RDEN2C);
        // R2 of the full model minus R2 without the atom: negative when the atom improves the
        // agreement, positive when R2 would be lower without it.
        const float dR2 = static_cast<float>((S.RNUM2C - S.ATTOT(j)) / S.RDEN2C);
        parts.dR2(j) = dR2;
        const float occ = sites.occupancy(j);
        const float Z = static_cast<float>(IZAT(j));
        // All three are divisors below, and the negated form also catches a NaN. Such an atom
        // stays out of the mean, the spread and the deletion.
        if (!(occ > 0.0f) || !(Z > 0.0f) || !(EXPRC > 0.0f)) {
            parts.mark_not_assessed(j);
            st.unassessed.push_back(j);
            continue;
        }
        // Scales the change by occupancy and Z squared so that light and heavy atoms compare. With
        // EXPRC = 0.02, a full carbon atom with dR2 = -0.02 gives -1, and so does Z = 12 with dR2
        // = -0.08. The 36 is in EXPRC too and cancels.
        const float CR = (36.0f * dR2 / (occ * Z * Z)) / EXPRC;
        parts.CR(j) = CR;
        sum += CR;
        ++st.NAVCR;
    }
    if (st.NAVCR == 0) {
        st.none_assessed = true;
        // Keeps the two divisions below defined: mean and spread then come out as 0, and
        // none_assessed tells the caller why.
        st.NAVCR = 1;
    }
    st.AVCR = static_cast<float>(sum) / static_cast<float>(st.NAVCR);
    float ss = 0.0f;
    for (int32_t j = ISTORM; j <= NAT; ++j) {
        if (!parts.assessed(j)) continue;
        // With two or more fixed atoms, row ISTORM stands for all of them together and is left out
        // of the spread between single atoms.
        if (NATFIX > 1 && j == ISTORM) continue;
        const float d = parts.CR(j) - st.AVCR;
        ss += d * d;
    }
    st.SDCR = std::sqrt(ss / static_cast<float>(st.NAVCR));
    return st;
}

Criteria acceptance_criteria(float AVCR, float SDCR, int32_t NRECYR, float PSQ, int32_t NATRES, int32_t NAT, float R2,
                             float R2E) {
    Criteria c;
    const float AVSD2 = AVCR + 2.0f * SDCR;
    if (NRECYR <= 2 && PSQ < 0.95f) {
        // Early in the run with PSQ below 0.95, a positive mean allows a criterion of up to 0.75
        // and any other up to 0.25. Mean -0.8 and s.d. 0.3 give -0.2.
        c.CRTEST = AVCR > 0.0f ? std::min(AVSD2, 0.75f) : std::min(AVSD2, 0.25f);
    } else {
        c.CRTEST = std::min(AVSD2, 0.5f);
        c.penalty = NATRES <= 2 && NAT > 100;
    }
    float AVSD1 = AVCR + SDCR;
    const float BADR2 = R2 - R2E;
    // The further R2 lies above the expected value, the closer the criterion comes to the mean: an
    // excess of 0.1 leaves one s.d., 0.2 half of it. Mean -0.8, s.d. 0.3 and an excess of 0.15
    // give -0.6.
    if (BADR2 > 0.09999f && R2 > 0.2f) AVSD1 = AVCR + 0.1f * SDCR / BADR2;
    c.CRTES1 = c.CRTEST;
    if (BADR2 > 0.1f) c.CRTES1 = std::min(AVSD1, c.CRTEST);
    // Raised only after CRTES1 has been fixed, so these lower bounds affect CRTEST alone. It stays
    // above the mean and at -0.5 or more; with PSQ = 0.95 it is at least 0.475.
    c.CRTEST = std::max(c.CRTEST, AVCR + 0.001f);
    c.CRTEST = std::max(c.CRTEST, -0.5f);
    if (PSQ > 0.9f) c.CRTEST = std::max(c.CRTEST, 0.5f * PSQ);
    return c;
}

void penalise_last_atoms(AtomContributions& parts, int32_t NAT, float SDCR) {
    float SDADD = 0.0f;
    // Covers the last 31 atoms with a growing addition, from 0.04 s.d. on the first to 1.24 s.d.
    // on the last. Needs NAT above 30, which holds because the penalty is set only above 100
    // atoms.
    for (int32_t j = NAT - 30; j <= NAT; ++j) {
        SDADD += 0.04f * SDCR;
        parts.CR(j) += SDADD;
    }
}

DeletionLimit deletion_limit(int32_t NDELM7, int32_t NDELMC, int32_t NAT, int32_t NRECYR, float PSQ, float R2,
                             float R2E) {
    DeletionLimit d;
    int32_t n = NDELM7;
    const float fnat = static_cast<float>(NAT);
    if (PSQ > 0.0f) {
        // Up to cycle 7 a high R2 can raise the limit: NAT = 40, PSQ = 0.9 and R2 0.3 above the
        // expected value give 12 / 1.8, so 6, and the next step 12 / 0.9, so 13.
        if (NRECYR <= 7 && NAT >= 10) n = std::max(n, INT(fnat * (R2 - R2E) / (2.0f * PSQ)));
        d.after(1) = n;
        if (PSQ > 0.8f && NRECYR <= 7 && NAT >= 20) n = std::max(n, INT(fnat * (R2 - R2E) / PSQ));
        d.after(2) = n;
    } else {
        d.psq_guard = true;
        d.after(1) = n;
        d.after(2) = n;
    }
    n = std::min(n, (2 * NAT) / 3);
    d.after(3) = n;
    // From cycle 4 on, a limit that is too small a part of the list is dropped to 0: at cycle 13
    // the part must reach 10 percent, so 4 of 50 atoms becomes 0.
    if (NAT > 0 && static_cast<float>(n) / fnat < 0.01f * static_cast<float>(NRECYR - 3)) n = 0;
    d.after(4) = n;
    n = std::min(n, NDELMC);
    d.after(5) = n;
    n = std::max(n, 0);
    d.after(6) = n;
    // The result never exceeds the start limit, and a lower value is averaged with it: start limit
    // 5 and 3 candidates give 4. As that can be more than the candidates, the test against CRTEST
    // in choose_deletions has the last word.
    n = n >= NDELM7 ? NDELM7 : (n + NDELM7) / 2;
    d.after(7) = n;
    d.NDELM = n;
    return d;
}

DeletionResult choose_deletions(FSpan<const int32_t> IZAT, int32_t NAT, int32_t ISTART, int32_t NDELM, float CRTEST,
                                AtomContributions& parts) {
    DeletionResult r;
    if (NAT < 1) return r;
    int32_t sumz = 0, sumz2 = 0;
    for (int32_t i = 1; i <= NAT; ++i) {
        sumz += IZAT(i);
        sumz2 += IZAT(i) * IZAT(i);
    }
    // Deletions may take at most nine tenths of the list's total Z squared. Ten carbon atoms have
    // 360, so the budget is 324: nine may go and a tenth would bring it below zero.
    int32_t IZ2TOT = NINT(0.9f * static_cast<float>(sumz2));
    const float ZAV = static_cast<float>(sumz) / static_cast<float>(NAT);
    // Takes the atom with the largest contribution each time round. The contributions are not
    // worked out anew in between; that waits for the reduced model's pass.
    for (int32_t it = 1; it <= NDELM; ++it) {
        float CRMAX = -100.0f;
        int32_t IAD = 0;
        for (int32_t IS = ISTART; IS <= NAT; ++IS) {
            // Passes over atoms not assessed and also those deleted in earlier rounds, since
            // mark_deleted sets S8 to 0.
            if (parts.below_floor(IS)) continue;
            const float CR = parts.CR(IS);
            if (!(CR > CRMAX)) continue;
            float value = CR;
            const float FZAF = ZAV > 0.0f ? std::sqrt(static_cast<float>(IZAT(IS)) / ZAV) : 1.0f;
            // Favours keeping heavier atoms: with Z = 24 and a mean of 6 the factor is 2, and 0.6
            // counts as 0.3. Only positive values are divided, because dividing a negative one
            // would raise it.
            if (FZAF > 1.2f && CR > 0.0f) value = CR / FZAF;
            // Tested again because the division may have brought the value below the best found so
            // far.
            if (value >= CRMAX) {
                CRMAX = value;
                IAD = IS;
            }
        }
        // CRMAX is the largest value left, so once it misses the criterion no other atom can meet
        // it.
        if (IAD == 0 || CRMAX < CRTEST) break;
        IZ2TOT -= IZAT(IAD) * IZAT(IAD);
        // Tested before the atom is marked, so the one that would overrun the budget stays in the
        // list.
        if (IZ2TOT < 0) {
            r.budget_stop = true;
            break;
        }
        parts.mark_deleted(IAD);
        r.deleted.push_back({IAD, CRMAX});
    }
    return r;
}

int32_t compact_atom_list(int32_t NAT, const std::vector<Deletion>& deleted, AtomContributions& parts) {
    NAT = std::clamp(NAT, 0, kMaxAtoms);
    // The list says which atoms go: dR2 holds the deletion mark and each atom's R2 change alike,
    // and an atom of a huge occupancy can bring its change below the mark without being deleted.
    std::vector<bool> gone(static_cast<std::size_t>(NAT) + 1, false);
    for (const Deletion& d : deleted) {
        if (d.IAD >= 1 && d.IAD <= NAT) gone[static_cast<std::size_t>(d.IAD)] = true;
    }
    const AtomSites sites(ATOMX.ATXYZ);
    int32_t kept = 0;
    for (int32_t i = 1; i <= NAT; ++i) {
        if (gone[static_cast<std::size_t>(i)]) continue;
        ++kept;
        // Nothing needs moving before the first gap. After it kept is always smaller than i, so a
        // copy never covers an atom still to be read. Deleting 2 and 4 of 5 moves 3 to 2 and 5 to
        // 3, and the result is 3.
        if (kept == i) continue;
        ATNAMA.ATNAME(kept) = ATNAMA.ATNAME(i);
        ATOMX.IZAT(kept) = ATOMX.IZAT(i);
        ATOMX.ITAT(kept) = ATOMX.ITAT(i);
        sites.copy_site(i, kept);
        // Moves the contribution row with its atom; otherwise row i would no longer belong to atom
        // i.
        parts.copy_row(i, kept);
    }
    return kept;
}

AutofrClosing autofr_closing_records(const std::string& CCODE) {
    AutofrClosing r;
    r.conda = {"CONDA  " + code_field(CCODE) + " generated by AUTOFR", "PROGRAM  VOZO", "PROGRAM QMMAIN ",
               "OPTION 0 FCALC", "PROGRAM  ZEBO AT2X", "FINISH"};
    // Names the programs in the order of the PROGRAM records above; a change to one list needs the
    // same change in the other.
    r.queue = {"VOZO", "QMMAIN", "ZEBO", "STOP"};
    return r;
}

// ---- The routine ------------------------------------------------------------------------------

void AUTOFR(QmmainRun& run, int32_t& NSET) {
    AutofrCall c(run);
    SYSTC.set(RunSwitch::LTESTR, false);
    checkpoint(1);
    if (SYSTA.kstat(StatusWord::KEYD) == 7) {
        c.all_sets = true;
        SYSTC.set(RunSwitch::LTESTR, true);
        c.LBINFC = false;
        SYSTA.kstat(StatusWord::KEYWIL) = 0;
        XDATX.BOV = XDATX.BOVMER;
        XDATX.BP = XDATX.BOV;
        XDATX.BR = XDATX.BOV;
        listing("");
        listing(" Structure factor calculation for all atom sets");
        listing("");
    }
    int32_t NATNOW = 0;
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        // Hydrogen is left out of the count. The sum is then divided by IMULT: 96 atoms with IMULT
        // = 4 give 24.
        if (CRYSA.IZTYPE(t) != 1) NATNOW += NINT(FCALCA.CELPAR(t));
    }
    NATNOW /= std::max(CRYSA.IMULT, 1);
    const int32_t NATEND = CRYSA.NATSYM;
    c.NATRES = NATEND - NATNOW;
    if (RECYXX.NRECYR > 1 && !c.all_sets) {
        listing(" Number of original input atoms (minus removed ones) = " + edit_free(XDATX.NATS));
        listing(" Number of atoms fed into the last Fourier synthesis = " + edit_free(XDATX.NATL));
        listing(" Number of atoms (peaks) taken from last Fourier map = " + edit_free(XDATX.NAT));
        if (NATEND != XDATX.NAT) {
            listing(" Number of atoms  expected in the complete structure = " + edit_free(NATEND));
        }
    }
    if (XDATX.NATL < XDATX.NATS) XDATX.NATL = XDATX.NATS;
    // Worked out once, from the list the call starts with; the analysis later takes this value as
    // its upper bound.
    c.NDELM = deletion_start_limit(XDATX.NAT, RECYXX.NRECYR, RECYXX.NRECYS);
    c.range = tested_range(XDATX.NAT, XDATX.NATS, RECYXX.NRECYR, RECYXX.NRECYS);
    WR24();
    // The per-atom sums (three arrays of 1020 doubles) live for the call.
    HArray<AutofrSums, 1> sums_store(1);
    AutofrSums& S = sums_store(1);
    bool first = true;
    for (;;) {
        if (!first) {
            checkpoint(4);
            WILSIN(999);
            ATIN7(NSET);
            if (NSET <= 0) {
                end_of_all_sets(c);
                return;
            }
            if (XDATX.KEYT == 3) KERROR(" No anisotr. allowed in AUTOR2 TEST runs", 100, "AUTOFR");
            // The set just read brings its own atoms, and FCALC7 reads their types from ITAT, so
            // this comes before the pass.
            FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
        }
        first = false;
        // Each pass runs on a list just read (the set QMMINI loaded, or the next one) and starts
        // its table afresh.
        c.parts.start_pass();
        one_pass(c, NSET, S);
        // A list of one atom is never analysed, so the last atom cannot be deleted.
        if (c.NDELM == 0 || XDATX.NAT == 1) {
            if (closing_steps(c, NSET)) continue;
            return;
        }
        checkpoint(9);
        // True means that atoms went and the reduced model has been calculated, so the closing
        // steps are passed over.
        if (contribution_analysis(c, NSET, S)) return;
        // The result can be ignored: when all sets are tested the limit is 0 and the branch above
        // has already been taken.
        closing_steps(c, NSET);
        return;
    }
}

}  // namespace tormex
