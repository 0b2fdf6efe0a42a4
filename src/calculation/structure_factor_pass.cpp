/*
 * Runs the structure-factor pass: it sums the model over the stored reflections, gathers the
 * scaling and agreement figures, and keeps calculated amplitudes and phases in memory and, for
 * some options, in an item file. FCALC chooses the mode and calls pass_one_set, which sends each
 * reflection through a general or an expanded (P1) branch. Data travel mostly through shared
 * records: a reflection is loaded into FCALCA, FCALC1 or FCALC2 fills in the results there, and
 * the branch adds them to the FcalcPassState and DIFDIF totals. The model's tables must therefore
 * match the atom list before a pass starts, and final_model_figures is meaningful only after one.
 */
#include "calculation/structure_factor_pass.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "calculation/atom_set_input.hpp"
#include "calculation/calculation_records.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/reflection_completeness.hpp"
#include "reflections/reflection_store.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex {

namespace {

// Adding 0.04 before truncation keeps a product that rounds to just under a whole number from
// losing a grid point. With STLMAX 0.6 the result is INT(240.04) + 2 = 242, unless kTableSteps is
// smaller.
int32_t filled_grid_points() {
    const int32_t ismax = INT(400.0f * XDATX.STLMAX + 0.04f) + 2;
    return ismax < kTableSteps ? ismax : kTableSteps;
}

void scattering_fraction_line(bool expand) {
    if (expand) {
        listing(" Scattering fraction of known part:");
        listing("    excluding symmetry related molecules: P1**2 =" + edit_F(XDATX.P1SQ, 6, 3));
    } else if (XDATX.PSQ < 0.99f) {
        WR24();
        aux(" Scattering fraction of known part: P**2 =" + edit_F(XDATX.PSQ, 6, 3));
    }
    WR24();
}

// One reflection of the general mode, inside the tables.
void general_reflection(CalculatedColumn& fc_column, FcalcPassState& st, bool lbinfc) {
    // FCALC1 must run first: ISS, FP and PHIP, which everything below reads from FCALCA, are its
    // results for this reflection.
    FCALC1(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    const int32_t iss = FCALCA.ISS;
    // The squared model amplitude plus the expected contribution of the scattering the model does
    // not cover, SUMF2 - SUMF2P, damped by EXPBR squared.
    const float fp2f2r = FCALCA.FP * FCALCA.FP +
                         FCALX.EXPBR(iss) * FCALX.EXPBR(iss) * (FCALX.SUMF2(iss) - FCALX.SUMF2P(iss));
    DIFDIF.SUMFO2 += FCALCA.FOBS * FCALCA.FOBS;
    DIFDIF.SUMFP2 += fp2f2r;
    // I below 3 sigma(I): F^2 < 3 (2 F sigma(F))
    if (FCALCA.FOBS < 6.0f * FCALCA.SIG) ++st.NWEAK;
    R2CALC(st.sums);
    // Expected intensity of the whole structure: the model's part damped by EXPBP and the
    // remainder by EXPBR. It divides both intensities below, so a reflection where it is not
    // positive gets no normalised pair.
    const float etao2 = FCALX.SUMF2P(iss) * FCALX.EXPBP(iss) * FCALX.EXPBP(iss) +
                        FCALX.EXPBR(iss) * FCALX.EXPBR(iss) * (FCALX.SUMF2(iss) - FCALX.SUMF2P(iss));
    if (etao2 > 0.0f) {
        // SCALE is applied to the observed amplitude only, which puts it on the scale of FP before
        // both squares are divided by the same etao2.
        const float fosc = XDATX.SCALE * FCALCA.FOBS;
        st.normalised.emplace_back(fosc * fosc / etao2, FCALCA.FP * FCALCA.FP / etao2);
    }
    WILSIN(0);
    fc_column.append(FCALCA.FP, FCALCA.PHIP);
    if (lbinfc) {
        BUFBUF.FITFC(1) = FCALCA.FP;
        BUFBUF.FITFC(2) = FCALCA.PHIP;
        BUFBUF.binfc.put(BUFBUF.FITFC);
    }
}

// The item of an expanded reflection into the run's expanded column, and into BINFC2 when the
// run keeps the file.
void put_expanded_item(ExpandedColumn& expanded_column, bool file) {
    expanded_column.append(BUFBUF.FITFC2);
    if (file) BUFBUF.binfc.put(BUFBUF.FITFC2);
}

void expanded_reflection(ExpandedColumn& expanded_column, FcalcPassState& st, bool file) {
    FCALC2(ATOMX.ATXYZ, ATOMX.ITAT, XDATX.NAT);
    const int32_t iss = FCALCA.ISS;
    // Dividing by EPSIL2 counts coinciding copies once: with ASYMM 4 and EPSIL2 2 the reflection
    // adds 2. The SUMFF2 and SUMFO2 terms below carry the same weight.
    st.SUMNR2 += CRYSA.ASYMM / FCALCA.EPSIL2;
    FCALCA.SF2 = FCALX.SUMF2(iss);
    FCALCA.SF2P = FCALX.SUMF2P(iss);
    st.SUMFF2 += FCALX.EXPBR(iss) * FCALX.EXPBR(iss) * (FCALCA.SF2 - CRYSA.ASYMC * FCALCA.SF2P) / FCALCA.EPSIL2;
    DIFDIF.SUMFO2 += FCALCA.FOBS * FCALCA.FOBS / FCALCA.EPSIL2;
    const int32_t nsymm = CRYSA.NSYMM;
    for (int32_t j = 1; j <= nsymm; ++j) {
        // Only positive entries are amplitudes. A repeat of copy 2 holds the mark -2, and squaring
        // that would wrongly add 4 to the sum.
        if (FCALCA.FPEXP(1, j) > 0.0f) DIFDIF.SUMFP2 += FCALCA.FPEXP(1, j) * FCALCA.FPEXP(1, j);
    }
    // Item layout: three leading values, then an amplitude and phase pair per operator. Operator 1
    // goes to places 4 and 5, operator 4 to places 10 and 11. left_out_item fills the same places.
    BUFBUF.FITFC2(1) = FCALCA.EPSIL2;
    BUFBUF.FITFC2(2) = FCALCA.SF2;
    BUFBUF.FITFC2(3) = FCALCA.SF2P;
    for (int32_t j = 1; j <= nsymm; ++j) {
        BUFBUF.FITFC2(2 * j + 2) = FCALCA.FPEXP(1, j);
        BUFBUF.FITFC2(2 * j + 3) = FCALCA.FPEXP(2, j);
    }
    put_expanded_item(expanded_column, file);
}

// The item of a reflection beyond the tables: its amplitude marks it left out.
void left_out_item(QmmainRun& run, bool expand, bool lbinfc, bool file2) {
    // A left-out reflection still gets a full item, so the column and the file stay in step with
    // the reflection store, one item per stored reflection.
    if (expand) {
        BUFBUF.FITFC2(1) = 1.0f;
        BUFBUF.FITFC2(2) = 0.0f;
        BUFBUF.FITFC2(3) = 0.0f;
        for (int32_t j = 1; j <= CRYSA.NSYMM; ++j) {
            BUFBUF.FITFC2(2 * j + 2) = kLeftOutAmplitude;
            BUFBUF.FITFC2(2 * j + 3) = 0.0f;
        }
        put_expanded_item(run.expanded_column, file2);
        return;
    }
    run.fc_column.append(kLeftOutAmplitude, 0.0f);
    if (lbinfc) {
        BUFBUF.FITFC(1) = kLeftOutAmplitude;
        BUFBUF.FITFC(2) = 0.0f;
        BUFBUF.binfc.put(BUFBUF.FITFC);
    }
}

// Steps a to f of one atom set: the loop over the store with its item file.
void pass_one_set(QmmainRun& run, FcalcPassState& st, bool expand, bool lbinfc) {
    scattering_fraction_line(expand);
    const int32_t unit = SYSTA.IFILE(unit::kBinfc);
    // BINFC2 is written in every expanded pass whose file a later program reads.
    const bool file2 = expand && structure_factor_file_kept();
    // The column and the file are started afresh for each atom set, so after several sets they
    // hold the items of the last one.
    if (expand) run.expanded_column.start(BUFBUF.NITFC2);
    if (file2) {
        BUFBUF.binfc.open(unit, "BINFC2", BUFBUF.NITFC2);
    } else if (!expand && lbinfc) {
        BUFBUF.binfc.open(unit, "BINFC", BUFBUF.NITFC);
    }
    if (!expand) run.fc_column.start();
    // The state outlives one pass, since FCALC may run several atom sets through it, so every
    // total is cleared here before the loop.
    RINI(st.sums, CRYSA.ICENT);
    st.normalised.clear();
    st.NWEAK = 0;
    st.STLTOP = 0.0f;
    DIFDIF.SUMFO2 = 0.0f;
    DIFDIF.SUMFP2 = 0.0f;
    st.SUMFF2 = 0.0f;
    st.SUMNR2 = 0.0f;
    st.NSTORED = 0;
    st.NOUTSIDE = 0;
    const int32_t ismax = filled_grid_points();
    for (const StoredReflection& r : stored_reflections()) {
        // Loading comes first because FCALC1 and FCALC2 take the reflection from FCALCA, not from
        // an argument.
        r.load(FCALCA);
        ++st.NSTORED;
        // NSTORED and STLTOP also cover reflections left out below, so completeness later compares
        // the stored data with the possible data over the same range.
        st.STLTOP = std::max(st.STLTOP, r.STL);
        // A reflection whose look-ups would fall beyond the tables is left out, never read
        // past them.
        if (!r.inside_tables(ismax)) {
            ++st.NOUTSIDE;
            left_out_item(run, expand, lbinfc, file2);
            continue;
        }
        if (expand) {
            expanded_reflection(run.expanded_column, st, file2);
        } else {
            general_reflection(run.fc_column, st, lbinfc);
        }
    }
    // The same condition as for opening: at most one of the two files is open, as both use one
    // writer and one unit.
    if (file2 || (!expand && lbinfc)) BUFBUF.binfc.close();
    if (st.NOUTSIDE > 0) {
        listing(" Reflections beyond the sin(th/lam) tables left out:" + edit_I(st.NOUTSIDE, 7));
    }
}

// The road's final pass (option 0: the model a road ends with) hands its figures to the verdict
// and lists them.
void record_road_figures(const FcalcPassState& st) {
    if (SYSTA.kstat(StatusWord::KEYD) != 0) return;
    const FinalModelFigures m = final_model_figures(st);
    listing(" Figures of the model for the verdict:");
    listing("   non-H atoms" + edit_I(m.atoms, 5) + ", bonded" + edit_I(m.bonded, 5) + ", H" + edit_I(m.hydrogens, 4) +
            ", reflections" + edit_I(m.reflections, 7) + ", A3/atom" + edit_F(m.volume_per_atom, 6, 1));
    listing("   weak reflections' rank" + edit_F(m.weak_rank, 6, 3) + ", completeness" + edit_F(m.completeness, 6, 3) +
            ", below 3 sigma" + edit_F(m.weak_data, 6, 3));
    if (!m.absent_types.empty()) listing("   elements of the formula in no atom: " + m.absent_types);
    road_final_pass(m);
}

}  // namespace

FinalModelFigures final_model_figures(const FcalcPassState& st) {
    FinalModelFigures m;
    // an R the pass could not form stands as the pass left it in the process (above every limit)
    m.final_r = st.sums.available ? st.sums.RNUM : kRNotAvailable;
    m.reflections = st.sums.NUSED;
    const BondFigures b = bonded_atoms();
    m.atoms = b.atoms;
    m.formula_atoms = CRYSA.NATSYM;
    m.hydrogens = b.hydrogens;
    m.bonded = b.bonded;
    m.weak_rank = weak_reflection_rank(st.normalised);
    // Possible reflections are counted up to the largest STL met in the pass. 4750 stored of 5000
    // possible gives 0.95; a surplus is capped at 1.
    const int32_t possible = possible_reflections(st.STLTOP);
    if (possible > 0 && st.NSTORED > 0) {
        m.completeness = std::min(1.0f, static_cast<float>(st.NSTORED) / static_cast<float>(possible));
    }
    // The expanded branch adds no normalised pairs, so this guard also prevents a division by zero
    // after such a pass.
    if (!st.normalised.empty()) {
        m.weak_data = static_cast<float>(st.NWEAK) / static_cast<float>(st.normalised.size());
    }
    // Cell volume per atom, with AMULT multiplying the listed atoms up to the cell: 1200 / (15 *
    // 4) = 20. Zero stands for a model without atoms.
    m.volume_per_atom = b.atoms > 0 ? CRYSA.VOLUM / (static_cast<float>(b.atoms) * CRYSA.AMULT) : 0.0f;
    // the elements of the formula heavier than O with no atom in the model
    const int32_t NAT = std::min(XDATX.NAT, kMaxAtoms);
    for (int32_t t = 1; t <= CRYSA.NTYPE; ++t) {
        const int32_t z = CRYSA.IZTYPE(t);
        // Types up to atomic number 8 and types with no cell content are never reported as absent.
        if (z <= 8 || CRYSA.CELALL(t) <= 0.0f) continue;
        bool present = false;
        for (int32_t i = 1; i <= NAT && !present; ++i) present = ATOMX.IZAT(i) == z;
        if (present) continue;
        if (!m.absent_types.empty()) m.absent_types += ' ';
        m.absent_types += CRYSB.CELATY(t).trimmed();
    }
    return m;
}

bool structure_factor_file_kept() {
    const int32_t keyd = SYSTA.kstat(StatusWord::KEYD);
    return keyd == 0 || keyd == 1;
}

void FCALC(QmmainRun& run, int32_t& NSET, int32_t KEYAUT) {
    FcalcPassState& st = run.pass;
    WR24();
    const int32_t keyd = SYSTA.kstat(StatusWord::KEYD);
    // This mode needs both KEYD 0 and KEYDS -1. It writes no BINFC, skips the verdict figures and,
    // with expanded data, is the only one that goes on to further atom sets.
    const bool lcalr2 = keyd == 0 && SYSTA.kstat(StatusWord::KEYDS) == -1;
    SYSTC.set(RunSwitch::LTESTR, lcalr2);
    const bool lbinfc = !lcalr2 && structure_factor_file_kept();
    if (lcalr2) SYSTA.kstat(StatusWord::KEYWIL) = 4;
    listing("");
    listing(" Calculate structure factors");
    WILSIN(999);
    if (!lcalr2) {
        WR24();
        aux("");
        aux(" Calculate structure factors, new temperature factors and new scale");
    }
    if (keyd >= 5) {
        stop_with_message(206, " FCALC: option" + edit_I(keyd, 3) + " has no structure-factor pass", "FCALC");
    }
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    // Only the expanded test mode comes round again; every other path leaves during its first
    // turn.
    for (;;) {
        pass_one_set(run, st, expand, lbinfc);
        if (!expand) {
            RPR(st.sums);
            XDATX.R2X = st.sums.RNM2XZ;
            // With KEYAUT 1 the caller gets control back here, before the verdict figures and
            // before the exception that closes a set of a chain.
            if (KEYAUT == 1) return;
            if (!lcalr2) record_road_figures(st);
            // the final pass of a set of the chain closes it
            if (run.road.in_chain) throw ClosedSet(XDATX.R2X);
            if (lcalr2) return;
            WR24();
            return;
        }
        WR24();
        aux(" Number of reflections after expansion:" + edit_I(NINT(st.SUMNR2), 10));
        // Joins the two totals of the expanded pass: the model part is multiplied by ICENT, so
        // with ICENT 2 a sum of 500 counts as 1000, because the implied inversion partners were
        // not summed.
        DIFDIF.SUMFP2 = st.SUMFF2 + static_cast<float>(CRYSA.ICENT) * DIFDIF.SUMFP2;
        WR24();
        if (!lcalr2) return;
        // Reads the next atom set; NSET at zero or below means there are no more and ends the
        // loop.
        ATIN7(NSET);
        if (NSET <= 0) break;
        if (XDATX.KEYT == 3) KERROR(" No anisotr. allowed in AUTOR2 TEST runs", 100, "FCALC");
        // The tables still belong to the previous atoms, so they are rebuilt before the next turn
        // sums the new set.
        FCALCI(ATOMX.ATXYZ, ATOMX.IZAT, ATOMX.ITAT, kMaxAtoms);
    }
    listing(" Structure factor calc finished for all atom sets ");
    WR24();
    SYSTA.key(KeyWord::IDOKA) = 17;
}

}  // namespace tormex
