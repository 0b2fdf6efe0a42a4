/*
 * Ends a cycle of the recycling: writes the cycle's model, judges from the course of R2 whether
 * another cycle is worth while, and prepares what follows. cycle_model_output updates ATOMS and
 * ATTEM and returns how the run goes on. recycling_decision returns true for another cycle;
 * otherwise it restores the best set where it can and writes closing control records, or leaves by
 * an exception. hand_over_to_difference_stage opens the files of the next stage, after turning a
 * phase expansion into a Fourier cycle where the model is too strong. The steps communicate
 * through the shared registers, above all KEYD, so their order matters.
 */
#include "calculation/recycling_control.hpp"

#include <algorithm>
#include <cmath>

#include "calculation/atom_set_input.hpp"
#include "calculation/calculation_records.hpp"
#include "calculation/difference_pass.hpp"
#include "calculation/next_cycle_control.hpp"
#include "calculation/qmmain.hpp"
#include "calculation/r2_history.hpp"
#include "calculation/r2_statistics.hpp"
#include "calculation/recycling_history.hpp"
#include "calculation/structure_factor.hpp"
#include "kernel/atom_columns.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/item_files.hpp"
#include "kernel/keyword_parser.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/site_multiplicity.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "kernel/text_copy.hpp"
#include "reflections/scale_search.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "supervisor/road_state.hpp"
#include "supervisor/road_verdict.hpp"

namespace tormex {

namespace {

// GETR2X leaves ATTEM open on this unit at the header it found, and copy_back_best_set reads on
// from there; both have to use the same unit.
constexpr int32_t IATTEM = unit::kSlot10;
// A larger model leaves ATOMS as it is; the cycle still goes on to the decision.
constexpr int32_t kWrittenAtoms = 799;

void stop_multi_block(const RoadAtStart& at_start) {
    aux("");
    aux(" stop multi HOLVA analysis for IPAT=" + edit_I(at_start.set_under_expansion, 2));
    aux(edit_X(6) + " NRECYR=" + edit_I(RECYXX.NRECYR, 2) + " NRECYS=" + edit_I(RECYXX.NRECYS, 2) +
        " R2X=" + edit_F(XDATX.R2X, 5, 3));
    aux("");
}

// Blanks are added so that a short record can match a word with its trailing blank: "END" becomes
// "END " and matches, while "ENDING" does not.
std::string padded(const std::string& record, std::size_t n) {
    std::string r = record;
    if (r.size() < n) r.resize(n, ' ');
    return r;
}

// Reads records of ATTEM into `set` up to and including the first that begins "END ". False when
// the file ends first.
bool read_set(std::vector<std::string>& set) {
    std::string record;
    while (Units::instance().read_record(IATTEM, record)) {
        set.push_back(record);
        if (padded(record, 4).compare(0, 4, "END ") == 0) return true;
    }
    return false;
}

// The copy-back of the set whose header is ATTEM's next record, or of the set QMMAIN wrote in
// its place. ATOMS is replaced only by a complete set.
void copy_back_best_set() {
    std::vector<std::string> set;
    bool complete = read_set(set);
    if (complete) {
        std::string record;
        // Only the next ATOMS header after the set is examined; the loop ends there whether or not
        // QMMAIN wrote it.
        while (Units::instance().read_record(IATTEM, record)) {
            if (padded(record, 6).compare(0, 6, "ATOMS ") != 0) continue;
            SYSTB.CHIN = record;
            const FArray<FStr<6>, 1> none = {FStr<6>("")};
            KERINB(none, 1);
            if (SYSTA.NLIT >= 4 && SYSTB.LIT(4) == "QMMAIN") {
                std::vector<std::string> rewritten{record};
                // The header has been read already, so it starts the new list. If this second set
                // is cut short, complete turns false and ATOMS stays untouched, although the first
                // set was whole.
                complete = read_set(rewritten);
                set = rewritten;
            }
            break;
        }
    }
    if (complete) {
        // ATOMS is opened for output only now, with the whole set in memory, so a set that ends
        // early cannot destroy the current model.
        int32_t KINQ = 0;
        FILINQ(unit::kSlot2, "ATOMS", Form::Formatted, Access::Output, KINQ);
        for (const std::string& r : set) Units::instance().write_record(unit::kSlot2, r);
        FILCLO(unit::kSlot2, Disposition::Keep);
    }
    FILCLO(IATTEM, Disposition::Keep);
    if (complete) {
        screen(" The atoms set with the lowest R2 value retrieved");
    } else {
        screen(" The atom set with the lowest R2 ends early in attem;");
        screen(" atoms keeps the current model.");
    }
}

}  // namespace

std::string cycle_set_header(std::string_view CCODE, int32_t IPAT, int32_t IRUN, int32_t NRECYR, float R2X,
                             float SCALE) {
    std::string h = "ATOMS " + code_field(CCODE);
    // copy_back_best_set looks for QMMAIN as the fourth word of a header, so the words before it
    // must keep their number and order.
    h += IPAT == 0 ? std::string(" < QMMAIN 0 ") : " PAT=" + edit_I(IPAT, 3);
    // An R2 of 9.99 or more (a model of many doubled atoms) reads as none, as the history reader
    // takes it; the field holds no R2 of 100 or more, nor a NaN.
    const float R2 = R2X < kRNotAvailable ? R2X : kRNotAvailable;
    h += run_field(IRUN) + " CY=" + edit_I(NRECYR, 3) + "  R2=" + edit_F(R2, 6, 3) + "  SC=" + edit_F(SCALE, 10, 6);
    // The scale stands last, so a header that grows too long loses digits of the scale first.
    if (h.size() > 72) h.resize(72);
    return h;
}

// Early exits come first: a recycling already closed (17) hands over, and IDOKA 17 ends, both only
// on an automatic run; options 0 and 7 close their files and end. The other options write the set
// only when the B values were reset or the atom count changed.
AfterOutput cycle_model_output(const QmmainRun& run, bool automatic) {
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    if (automatic && SYSTA.kstat(StatusWord::recycling_closed) == 17) {
        aux(" stop multi HOLVA    [ switch KSTAT(6)=17 ]");
        stop_multi_block(run.road);
        return AfterOutput::HandOver;
    }
    if (automatic && SYSTA.key(KeyWord::IDOKA) == 17) return AfterOutput::Ended;
    if (SYSTA.kstat(StatusWord::KEYD) == 0) {
        FILCLO(unit::kSlot2, Disposition::Keep);
        FILCLO(SYSTA.IFILE(unit::kBinfc), Disposition::Keep);
        KEPROX();
        return AfterOutput::Ended;
    }
    if (SYSTA.kstat(StatusWord::KEYD) == 7) {
        FILCLO(unit::kSlot2, Disposition::Keep);
        KEPROX();
        return AfterOutput::Ended;
    }
    WR24();
    NNRECY(1, run.road);
    const QmmainState& st = qmmain_state;
    bool write = false;
    if (XDATX.NAT > kWrittenAtoms) {
        listing(" The model of" + edit_I(XDATX.NAT, 5) + " atoms is not written back to atoms (at most 799)");
    } else if (XDATX.KEYT == 1) {
        // The scale search reads the column that the structure-factor pass of this same call
        // filled, and it has to come before the header below, which records XDATX.SCALE.
        if (SYSTA.kstat(StatusWord::KEYD) == 1 && !expand) SCASTA(run.fc_column);
        // Every atom takes the pass's B, isotropic (the mark's other spelling, 0).
        const AtomSites sites(ATOMX.ATXYZ);
        for (int32_t i = 1; i <= XDATX.NAT; ++i) {
            sites.b(i) = XDATX.BP;
            sites.bij(Bij::b22, i) = 0.0f;
        }
        // With KEYT at 2 a later call does not reset the B values again unless KEYT is set back to
        // 1.
        XDATX.KEYT = 2;
        write = true;
    } else {
        // Without a B reset, only a count that differs from the set as read calls for a new file.
        write = XDATX.NAT != st.NATINP;
    }
    if (write) {
        int32_t KINQ = 0;
        FILINQ(unit::kSlot2, "ATOMS", Form::Formatted, Access::Output, KINQ);
        // The list holds occupancies per image since the structure-factor set-up; the file takes
        // them per site.
        HArray<int32_t, 1> mself(kMaxAtoms);
        if (!expand) ATOMOC(2, ATOMX.ATXYZ, mself, XDATX.NAT);
        SYSTB.CHOUT = cycle_set_header(SYSTB.CCODE.view(), run.road.set_under_expansion, SYSTA.kstat(StatusWord::IRUN), RECYXX.NRECYR, XDATX.R2X,
                                       XDATX.SCALE);
        const std::string header(SYSTB.CHOUT.view());
        Units& u = Units::instance();
        u.write_record(unit::kSlot2, header);
        if (RECYXX.NRECYR >= 1) {
            // The count may be 0, when the set is written only because its B values were reset.
            u.write_record(unit::kSlot2, "REMARK QMMAIN," + edit_I(st.NATINP - XDATX.NAT, 3) + " atoms rejected in CYCLE" +
                                       edit_I(RECYXX.NRECYR, 3));
        }
        if (SYSTC.on(RunSwitch::SWRECY) && RECYXX.NRECYR == 1) u.write_record(unit::kSlot2, "REMARK QMMAIN, input atoms, CYCLE 1");
        AT123P("OUTPUT", " ATOMS", unit::kListingSpool, ATNAMA.ATNAME, ATOMX.ATXYZ, std::min(XDATX.NAT, 3));
        WR24();
        aux("");
        aux(" output atoms set to file attem :");
        aux("");
        aux(" " + edit_A(header, 72));
        aux("");
        for (int32_t i = 1; i <= XDATX.NAT; ++i) ATOMWB(unit::kSlot2, ATOMX.ATXYZ, ATNAMA.ATNAME, i);
        // The list goes on in this process (the scattering fraction of FCALII, the next passes):
        // back to occupancies per image, or an atom on a special position counts once per image.
        if (!expand) ATOMOC(1, ATOMX.ATXYZ, mself, XDATX.NAT);
        listing(" Number of atoms written to atoms file:" + edit_I(XDATX.NAT, 4));
        WR24();
        u.write_record(unit::kSlot2, "END");
        // In cycle 1 under SWRECY the set goes to ATOMS alone: ATTEM is passed to KERASE and
        // receives no copy.
        if (SYSTC.on(RunSwitch::SWRECY) && RECYXX.NRECYR == 1) {
            KERASE("ATTEM");
        } else {
            COPY80(unit::kSlot2, "ATOMS", IATTEM, "ATTEM");
        }
    }
    FILCLO(unit::kSlot2, Disposition::Keep);
    return AfterOutput::Decide;
}

// Running mean over a cycle and up to three before it: cycle 2 averages cycles 1 and 2, cycle 5
// averages 2 to 5. Values 0.40, 0.38, 0.36 and 0.34 give 0.37. One place without a positive R2 in
// the window makes the mean -1, so that the filler -1 never lowers an average.
void smooth_r2_history(FSpan<const float> R2CYC, int32_t NCY, FSpan<float> R2CYCA) {
    for (int32_t n = 1; n <= NCY; ++n) {
        const int32_t first = std::max(1, n - 3);
        float sum = 0.0f;
        bool recorded = true;
        for (int32_t k = first; k <= n; ++k) {
            recorded = recorded && R2CYC(k) > 0.0f;
            sum += R2CYC(k);
        }
        R2CYCA(n) = recorded ? sum / static_cast<float>(n - first + 1) : -1.0f;
    }
}

// Cycles 1 and 2 do not compete. The comparison is strict, so of equal values the earliest cycle
// wins. With no usable value the result is 9.999 and NCY, which the caller treats as a model that
// is too poor.
void lowest_r2(FSpan<const float> R2CYC, int32_t NCY, float& R2MIN, int32_t& NR2MIN) {
    R2MIN = 9.999f;
    NR2MIN = NCY;
    for (int32_t n = 3; n <= NCY; ++n) {
        if (R2CYC(n) > 0.0f && R2CYC(n) < R2MIN) {
            R2MIN = R2CYC(n);
            NR2MIN = n;
        }
    }
}

// Returns the number of the first test that speaks for another cycle, 0 when none does. NCY must
// be at least 3, as the tests look two places back. With R2MIN 0.300 test 5 passes below 0.303. A
// positive R2X that is itself the minimum therefore always continues, and a stop on a positive R2X
// means that an earlier cycle was lower.
int32_t continue_test(FSpan<const float> R2CYC, FSpan<const float> R2CYCA, int32_t NCY, float R2X, float R2MIN,
                      int32_t NRECYR) {
    if (R2CYC(NCY) < R2CYC(NCY - 1)) return 1;
    if (R2CYC(NCY) < R2CYC(NCY - 2)) return 2;
    if (R2CYCA(NCY) < R2CYCA(NCY - 1)) return 3;
    if (R2CYCA(NCY) < R2CYCA(NCY - 2)) return 4;
    if (R2X < 1.01f * R2MIN) return 5;
    if (R2X < R2CYCA(NCY - 1)) return 6;
    if (R2X < 1.1f * R2CYCA(NCY - 2) && NRECYR <= 8 && R2X < 1.1f * R2CYCA(NCY - 1)) return 7;
    return 0;
}

bool recycling_decision(const QmmainRun& run) {
    const RoadAtStart& at_start = run.road;
    // The first seven cycles run without any test on R2.
    if (RECYXX.NRECYS <= 7) return true;
    if (at_start.in_chain) {
        // A set of the chain gets at most one cycle more, the eighth, and only with R2 below 0.5.
        // After that it is closed without a look at the history in ATTEM.
        if (XDATX.R2X < 0.5f && RECYXX.NRECYS <= 8) return true;
        WR24();
        stop_multi_block(at_start);
        NNRECY(90, at_start);
        SYSTA.kstat(StatusWord::step_queued_by_program) = 0;
        write_closing_control(ClosingCase::A, at_start);
        return false;
    }
    const int32_t IRUN = SYSTA.kstat(StatusWord::IRUN);
    const float r2_pass = XDATX.R2X;
    int32_t KEND = 0;
    GETR2X(0, IATTEM, IRUN, KEND);
    XDATX.R2X = r2_pass;
    aux(" TEMP99 KEND" + edit_I(KEND, 3));
    if (KEND <= 0) return true;
    for (int32_t n = 1; n <= 39; ++n) RECYXX.R2CYCA(n) = -1.0f;
    const int32_t NCY = KEND + 1;
    // Fewer than seven values are too few to judge; the limit also keeps the look back in
    // continue_test inside the history.
    if (NCY < 7) {
        aux(" check NCY, NRECYR: " + edit_free(NCY) + " " + edit_free(RECYXX.NRECYR));
        return true;
    }
    // The R2 of the present pass takes the place after the last one read. GETR2X accepts cycles up
    // to 20, so this is at most place 21 of the 39.
    RECYXX.R2CYC(NCY) = XDATX.R2X;
    smooth_r2_history(RECYXX.R2CYC, NCY, RECYXX.R2CYCA);
    float R2MIN = 9.999f;
    int32_t NR2MIN = NCY;
    lowest_r2(RECYXX.R2CYC, NCY, R2MIN, NR2MIN);
    // The listing shows the last ten cycles at most: with NCY 14 it starts at cycle 5.
    const int32_t NCY1 = std::max(NCY - 9, 1);
    std::string cycles = " For cycle nr", values = " R2 values: ", smooth = " Smoothed : ";
    for (int32_t n = NCY1; n <= NCY; ++n) {
        cycles += edit_I(n, n == NCY1 ? 4 : 6);
        values += edit_F(RECYXX.R2CYC(n), 6, 3);
        smooth += edit_F(RECYXX.R2CYCA(n), 6, 3);
    }
    aux("");
    aux(cycles);
    aux(values);
    aux(smooth);
    if (continue_test(RECYXX.R2CYC, RECYXX.R2CYCA, NCY, XDATX.R2X, R2MIN, RECYXX.NRECYR) != 0) return true;

    // R2 has stopped improving: the set of the best cycle goes back into ATOMS.
    GETR2X(NR2MIN, IATTEM, IRUN, KEND);
    // KEND 1 means that ATTEM stands open at the header of the set with cycle number NR2MIN - 1,
    // which the copy-back requires.
    if (KEND > 0) {
        screen("  The R2 value increases, the refinement is not stable");
        copy_back_best_set();
    } else {
        // Without the set the recycling still ends, on the current model.
        screen("  The R2 value increases, the refinement is not stable");
        screen(" The atoms set of cycle" + edit_I(NR2MIN - 1, 3) +
               " (lowest R2) is not in attem: atoms keeps the current model");
        listing(" Best atoms set of cycle" + edit_I(NR2MIN - 1, 3) + " not found in attem; recycling ended");
    }
    // The best set has been copied back by now, but it is too poor to go on with. No path in this
    // block is meant to return to the caller: it ends in an exception or an error stop. A history
    // without a usable value (R2MIN 9.999) comes here as well.
    if (R2MIN > 0.5f) {
        screen(" The R2 value is too high: stop.");
        WR24();
        if (!at_start.expands_chain_set) {
            // the one set of a road: the road ends unsolved
            if (at_end_of_road()) throw RoadGivenUp("the R2 of its one set stayed above 0.5");
            KERROR(" Wrong model used ?", 1737, "QMMINI");
        }
        // a set of the chain is closed (at the final expansion: the road gives up)
        NNRECY(90, at_start);
        throw ClosedSet(XDATX.R2X);
    }
    SYSTC.set(RunSwitch::NORECY, true);
    write_closing_control(at_start.at_final_expansion ? ClosingCase::B : ClosingCase::C, at_start);
    return false;
}

// The first CONDA record is the header in all three cases. Case B gets nothing more here, because
// XCONDA supplies its control data.
ClosingRecords closing_records(ClosingCase c, std::string_view CCODE) {
    ClosingRecords r;
    r.conda.push_back("CONDA " + code_field(CCODE));
    if (c == ClosingCase::A) {
        r.queue = {"QMMAIN", "STOP"};
        r.conda.insert(r.conda.end(), {"PROGRAM QMMAIN", "OPTION 0 FCALC", "FINISH"});
    } else if (c == ClosingCase::C) {
        r.queue = {"QMMAIN", "VOZO", "QMMAIN", "ZEBO", "STOP"};
        r.conda.insert(r.conda.end(), {"PROGRAM QMMAIN", "OPTION 3 VOZO ", "PROGRAM VOZO ", "PROGRAM QMMAIN",
                                       "OPTION 0 FCALC", "PROGRAM ZEBO  AT2X", "FINISH"});
    }
    return r;
}

void write_closing_control(ClosingCase c, const RoadAtStart& at_start) {
    const int32_t iqms = SYSTA.IFILE(unit::kSlot1);
    const int32_t icond = SYSTA.IFILE(unit::kControlData);
    int32_t KINQ = 0;
    FILINQ(iqms, "QMSYST", Form::Formatted, Access::Output, KINQ);
    FILINQ(icond, "CONDA", Form::Formatted, Access::Output, KINQ);
    const ClosingRecords r = closing_records(c, SYSTB.CCODE.view());
    Units& u = Units::instance();
    u.write_record(icond, r.conda.front());
    // Cases A and C write their queue and options, close both files and set the mark 17, on which
    // an automatic cycle_model_output hands over. Case B passes both open units to XCONDA and does
    // not set the mark here.
    if (c == ClosingCase::B) {
        XCONDA(icond, iqms, CRYSA.ICENT, 0, at_start);
    } else {
        for (const std::string& q : r.queue) u.write_record(iqms, q);
        for (std::size_t i = 1; i < r.conda.size(); ++i) u.write_record(icond, r.conda[i]);
        FILCLO(iqms, Disposition::Keep);
        FILCLO(icond, Disposition::Keep);
        SYSTA.kstat(StatusWord::recycling_closed) = 17;
    }
    KEPROX();
}

// Limit in per cent, falling as the model grows: 3 atoms give 91 - 1 = 90, 10 atoms give 79 - 3 =
// 76, and from 42 atoms on it stays at 79 - 14 = 65.
int32_t reroute_threshold(int32_t NAT) { return std::max(100 - 3 * NAT, 79) - std::min(NAT / 3, 14); }

bool known_part_too_strong(int32_t NAT, float PSQX) {
    if (NAT >= 100) return true;
    // The product is formed exactly from the stored single-precision value (0.76 held as
    // 0.7599999... gives 75), not rounded back to single precision first.
    const double p100 = 100.0 * static_cast<double>(PSQX);
    // The cast drops the decimals, which matters at the limit: 10 atoms have the limit 76, so a
    // stored 0.7599999 counts as 75 and keeps the phase expansion.
    return static_cast<int32_t>(p100) >= reroute_threshold(NAT);
}

// With n atoms of each type missing, this is (sum of n Z^2)^1.5 / (sum of n Z^3) / sqrt(ALATT).
// Four atoms of Z 6 give 144^1.5 / 864 = 2, and with ALATT 4 the result is 1. Types of which the
// model holds more than the cell enter with a negative count; when either sum is not positive, -1
// tells the caller that nothing is left to expand.
float missing_part_e000(FSpan<const float> missing, FSpan<const int32_t> IZ, int32_t NTYPE, float ALATT) {
    float RDENR = 0.0f, RNUMR = 0.0f;
    for (int32_t t = 1; t <= NTYPE; ++t) {
        const float z = static_cast<float>(IZ(t));
        RDENR += missing(t) * z * z;
        RNUMR += missing(t) * z * z * z;
    }
    if (RNUMR <= 0.0f || RDENR <= 0.0f || ALATT <= 0.0f) return -1.0f;
    return std::pow(RDENR, 1.5f) / RNUMR / std::sqrt(ALATT);
}

namespace {

// Drops the phase expansion from the queue: VOZO and ZEBO stay when VOZO was queued, else the
// run ends after this QMMAIN. The option becomes a plain Fourier cycle.
void reroute_to_fourier() {
    const int32_t iqms = SYSTA.IFILE(unit::kSlot1);
    int32_t KINQ = 0;
    FILINQ(iqms, "QMSYST", Form::Formatted, Access::Output, KINQ);
    if (KINQ == -1) KERROR("No qmsyst file found", 0, "QMMAIN");
    Units& u = Units::instance();
    int32_t LITFFT = 0;
    std::string record;
    // The queue has to be read before it is rewritten, since it alone tells whether VOZO was to
    // follow. Entries after STOP do not count.
    while (u.read_record(iqms, record)) {
        const std::string word = padded(record, 6).substr(0, 6);
        if (word == "STOP  ") break;
        if (word == "VOZO  ") LITFFT = 1;
    }
    // Writing starts again at the first record, so the new queue takes the place of the one just
    // read.
    u.rewind(iqms);
    if (LITFFT == 1) {
        if (SYSTC.on(RunSwitch::NORECY)) {
            listing(" ");
            listing(" The scattering power is too large therefore program GELMOR is not");
            listing(" applied and program VOZO follows.");
            listing(" ");
        }
        u.write_record(iqms, "VOZO");
        u.write_record(iqms, "ZEBO");
    }
    u.write_record(iqms, "STOP");
    FILCLO(iqms, Disposition::Keep);
    // The caller tests KEYD again after this call; with 3 it passes over the phase expansion and
    // goes on to open_coefficient_pass.
    SYSTA.kstat(StatusWord::KEYD) = 3;
    SYSTA.kstat(StatusWord::KEYDS) = 0;
}

}  // namespace

void hand_over_to_difference_stage() {
    const bool expand = SYSTC.on(RunSwitch::EXPAND);
    if (SYSTA.kstat(StatusWord::KEYD) == 1) {
        // The difference pass reads the columns beside the store; the file the pass wrote is
        // kept for the coefficient run of option 2.
        FILCLO(SYSTA.IFILE(unit::kBinfc), Disposition::Keep);
        // Data expanded to P1 are judged by the p^2 of the expanded model.
        const float PSQX = expand ? XDATX.P1SQ : XDATX.PSQ;
        if (known_part_too_strong(XDATX.NAT, PSQX)) reroute_to_fourier();
    }
    if ((SYSTA.kstat(StatusWord::KEYD) == 1 || (SYSTA.kstat(StatusWord::KEYD) == 3 && SYSTA.kstat(StatusWord::KEYDS) < 3)) && !expand) FCALII();
    if (SYSTA.kstat(StatusWord::KEYD) == 1) {
        FArray<float, 10> missing;
        // Cell contents less the model's part, type by type: 40 atoms in the cell and 10 in the
        // model leave 30. The array has ten places, hence the second limit.
        for (int32_t t = 1; t <= CRYSA.NTYPE && t <= 10; ++t) missing(t) = CRYSA.CELALL(t) - FCALCA.CELPAR(t);
        const float e000 = missing_part_e000(missing, CRYSA.IZTYPE, std::min(CRYSA.NTYPE, 10), CRYSA.ALATT);
        if (e000 > 0.0f) {
            // Only this path keeps the phase expansion. It leaves BINDUA open and returns before
            // open_coefficient_pass, which serves the Fourier options.
            XDATX.E000R = e000;
            BUFBUF.bindua.open(SYSTA.IFILE(unit::kBindua), "BINDUA", BUFBUF.NITDUA);
            return;
        }
        // The model already holds the cell contents: nothing is left to expand phases for.
        listing(" The model holds the whole cell contents: a Fourier cycle, not GELMOR.");
        reroute_to_fourier();
    }
    // Options 2, 3 and 4 (and option 1 rerouted): structure factors, map type, coefficient file.
    open_coefficient_pass();
}

}  // namespace tormex
