/*
 * The last stage of the expansion runs as one sequence driven by QMTAN. Each pass of
 * refine_one_cycle lets GENER add triplet sums to the reflection table and STARTS turn them into
 * new phases, then stores the mean E**2 of that cycle in the slot the final report reads. When the
 * cycles are done, the table is walked once, record by record, and each record becomes one output
 * item and possibly one line of the printed table. The counts gathered on that walk and the stored
 * means feed the closing reports, so these come last. The origin state in KORIS and TO has to be
 * settled before the walk, because every written phase depends on it.
 */
#include "phase_expansion/tangent_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kernel/item_files.hpp"
#include "kernel/reflection_codes.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/line_printer.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/tangent_cycle.hpp"
#include "phase_expansion/table_rows.hpp"
#include "phase_expansion/triplets.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Reflections listed in the final table.
constexpr int32_t kMaxTableEntries = 300;
// The marks of the final table, by mark index.
const char* const kMarks[] = {". ", "* ", "R ", "*R", "C "};

std::string cycle_line(const char* label, int32_t cycle, float value) {
    return std::string(label) + edit_I(cycle, 5) + edit_X(6) + edit_F(value, 13, 3);
}
// The general value goes through the one-value form, so the first number stands in the same column
// in both kinds of line.
std::string cycle_line(const char* label, int32_t cycle, float general, float special) {
    return cycle_line(label, cycle, general) + edit_X(12) + edit_F(special, 12, 3);
}

// The average E**2 at the start, after the symbols and before and after each cycle, over all
// reflections and, for a noncentrosymmetric treatment, apart for general and special ones.
void report_average_e2(const DiftaRecord& DIFTA) {
    const DiftaRecord& D = DIFTA;
    // The counts are raised to at least 1 so that an empty class or an empty table does not lead
    // to a division by zero.
    const int32_t NTOT = std::max(D.NGN + D.NSP, 1);
    const float ANGN = static_cast<float>(std::max(D.NGN, 1));
    const float ANSP = static_cast<float>(std::max(D.NSP, 1));
    // The overall mean weights each class by its count: 80 general reflections with mean 1.0 and
    // 20 special ones with mean 2.0 give (80 + 40) / 100 = 1.2.
    const float E2TOTE = (D.E2AGE_mean * ANGN + D.E2CGE_mean * ANSP) / static_cast<float>(NTOT);
    FArray<float, 7> E2TOT;
    for (int32_t i = 1; i <= 7; ++i) E2TOT(i) = (D.E2AG_mean(i) * ANGN + D.E2CG_mean(i) * ANSP) / static_cast<float>(NTOT);
    const bool split = D.IICENT == 1;
    const std::string apriori = " a priori expectation values   ";
    const std::string split_apriori = apriori + edit_F(D.E2AGE_mean, 7, 3) + edit_X(19) + edit_F(D.E2CGE_mean, 5, 3);
    const std::string all_head =
        " Values for average E**2 for all (" + edit_I(D.NGN + D.NSP, 5) + ") reflections";

    // With IDC 0 the slots 1 to NC - 1 are printed as the states before each cycle. Otherwise slot
    // 1 is the start and slot 7 the state after the symbols, which get their own lines, and the
    // loop begins at slot 2.
    if (D.IDC == 0) {
        listing(" Values for average E**2");
        listing(apriori + edit_F(E2TOTE, 8, 3));
        for (int32_t i = 1; i <= D.NC - 1; ++i) listing(cycle_line(" calculated before cycle", i, E2TOT(i)));
        aux(all_head);
        aux(apriori + edit_F(E2TOTE, 7, 3));
        for (int32_t i = 1; i <= D.NC - 1; ++i) aux(cycle_line(" calculated before cycle", i, E2TOT(i)));
        if (split) {
            aux(" Values for average E**2 for" + edit_I(D.NGN, 5) + " general refl. and" + edit_I(D.NSP, 4) +
                " special refl.:");
            aux(split_apriori);
            for (int32_t i = 1; i <= D.NC - 1; ++i)
                aux(cycle_line(" calculated before cycle", i, D.E2AG_mean(i), D.E2CG_mean(i)));
        }
    } else {
        const std::string start = " calculated at start    " + edit_X(11);
        const std::string symbols = " calculated after symbols" + edit_X(10);
        auto total_lines = [&](void (*out)(std::string_view)) {
            out(apriori + edit_F(E2TOTE, 7, 3));
            out(start + edit_F(E2TOT(1), 13, 3));
            out(symbols + edit_F(E2TOT(7), 13, 3));
            for (int32_t i = 2; i <= D.NC - 1; ++i) out(cycle_line(" calculated before cycle", i, E2TOT(i)));
        };
        listing(" Values for average E**2");
        total_lines(listing);
        aux("");
        aux(all_head);
        total_lines(aux);
        if (split) {
            aux(" Values for average E**2 for general refl. (" + edit_I(D.NGN, 5) + ") and special refl. (" +
                edit_I(D.NSP, 4) + ")");
            aux(split_apriori);
            aux(start + edit_F(D.E2AG_mean(1), 13, 3) + edit_X(12) + edit_F(D.E2CG_mean(1), 12, 3));
            aux(symbols + edit_F(D.E2AG_mean(7), 13, 3) + edit_X(12) + edit_F(D.E2CG_mean(7), 12, 3));
            for (int32_t i = 2; i <= D.NC - 1; ++i)
                aux(cycle_line(" calculated before cycle", i, D.E2AG_mean(i), D.E2CG_mean(i)));
        }
    }
    // QMTAN has already raised NC by one, so slot NC holds the state after cycle NC - 1. For 4
    // cycles NC is 5 here, and the line shows cycle 4 with the value of slot 5.
    listing(cycle_line(" calculated after  cycle", D.NC - 1, E2TOT(D.NC)));
    aux(cycle_line(" calculated after  cycle", D.NC - 1, E2TOT(D.NC)));
    if (split) aux(cycle_line(" calculated after  cycle", D.NC - 1, D.E2AG_mean(D.NC), D.E2CG_mean(D.NC)));
}

void start_final_table(ItemTable& table) {
    aux("");
    aux(std::string(" The following table gives the final result of the") + " program GELMOR.");
    aux(" The reflections are marked (max. 300 refl. printed):");
    aux("  *  =  refl. with total phase shift of 90 degrees or more");
    aux("  R  =  refl. with WS.lt.0.9 (unreliable)");
    start_item_table(table, " ", "  H  K  L  EL   PL   WL  ", 5, 25);
}

// What the output pass counts: the reflections written (and listed), and the summed distance of
// their phases from the real axis.
struct BindifCounts {
    int32_t NBINDI = 0;
    int32_t NLINPR = 0;
    int32_t IPMIN = 0;
    int32_t NPMIN = 0;
};

// The record at base N as one BINDIF item, and with print one entry of the listed table: E and
// phase after the enantiomorph output and the shift of the origin back, and the weight.
void write_final_reflection(const DiftaRecord& D, int32_t N, ItemFileWriter& bindif, bool print, BindifCounts& n,
                            ItemTable& table) {
    const auto row = final_row(D, N);
    FArray<int32_t, 3> IHKL;
    XUNPAK(D, row.packed_index(), IHKL);
    const FArray<float, 3> HKL = {static_cast<float>(IHKL(1)), static_cast<float>(IHKL(2)),
                                  static_cast<float>(IHKL(3))};
    const int32_t IP1 = row.reference_phase();
    int32_t IPS = row.phase();
    float EL = hundredths(row.e1_code());
    // The weight is taken against the stored E and must be formed before enantiomorph_output
    // replaces EL.
    const float WS = output_weight(row.weighted_e(), EL);
    float PL = static_cast<float>(IPS);
    // Doubling the sine part depends on the origin the phase refers to, so it is done on the
    // refinement's origin, before the shift back.
    if (D.IDC == 1) enantiomorph_output(EL, PL);
    const float WL = WS;
    if (D.KORIS == 2) PL = ORSHIF(HKL, D.TO, 0.0f, 0.0f, PL, D.KORIS).PL;
    // The mark compares the stored phase with the reference phase, both still on the origin of the
    // refinement. It therefore uses IPS before that variable is overwritten with the output phase.
    const int32_t LET = final_mark(WS, row.restriction_limit(), IPS, IP1);

    // The phase is truncated for the statistics and the printed table, while the item keeps the
    // full PL. The distance is to the nearest of 0, 180 and 360: 350 gives min(350, 170, 10) = 10.
    IPS = INT(PL);
    n.IPMIN += std::min({IPS, std::abs(IPS - 180), 360 - IPS});
    ++n.NPMIN;
    ++n.NBINDI;
    FArray<float, kBindifValues> item;
    HKLC1(HKL, item(1));
    item(2) = EL;
    item(3) = PL;
    item(4) = WL;
    bindif.put(item);

    // The limit cuts only the printed table; the item has been written by now, so reflections past
    // the 300th still reach BINDIF.
    if (print && n.NLINPR < kMaxTableEntries) {
        ++n.NLINPR;
        LINPRX_add(table, " " + edit_I(IHKL(1), 3) + edit_I(IHKL(2), 3) + edit_I(IHKL(3), 3) + edit_F(EL, 5, 2) +
                              edit_I(IPS, 4) + kMarks[LET - 1] + edit_F(WL, 4, 2));
    }
}

// The closing lines of the output pass: the reflections written, their mean distance from the
// real axis for a centrosymmetric copy, the reflections skipped, and the shift back of the origin.
void report_final_counts(const DiftaRecord& D, const GelmorInputCounts& input, const BindifCounts& n) {
    aux(" Number of reflections output to  file BINDIF:" + edit_I(n.NBINDI, 6));
    // This is a mean in whole degrees, truncated by the integer division; the divisor is at least
    // 1, so a run without output reports 0.
    const int32_t IPMIN = n.IPMIN / std::max(n.NPMIN, 1);
    if (input.centric == 1) {
        aux("");
        aux(" Average deviation from 0 degrees (or 180 degrees)");
        aux(" for phases used in GELMOR " + edit_I(IPMIN, 3) + " degrees ");
    }
    const int32_t skipped = input.bindua_items - n.NBINDI;
    if (skipped != 0) aux(" Number of reflections skipped by GELMOR:     " + edit_I(skipped, 6));
    if (D.KORIS == 2) {
        listing(" ----- Origin shifted back ----");
        listing("");
        aux(" ----- Origin shifted back ----");
        aux("");
    }
}

}  // namespace

float output_weight(int32_t word2, float EL) {
    // A reflection whose E went to 0 carries no weight (and nothing into the map).
    if (EL == 0.0f) return 0.0f;
    // Word 2 holds hundredths: 150 with EL 2.0 gives 0.75, while 250 gives 1.25 and is cut to 1.
    // The absolute value keeps the weight positive if the word is negative.
    const float WS = std::fabs(static_cast<float>(word2) * 0.01f / EL);
    return WS > 1.0f ? 1.0f : WS;
}

// Works in place: PL is turned into radians first, and both components are formed before EL is
// replaced. E 1.0 at 30 degrees has components 0.866 and 2 x 0.5 = 1.0, which gives E 1.32 at
// about 49 degrees. Phases at 0 keep their E, and those at 90 double it.
void enantiomorph_output(float& EL, float& PL) {
    PL = PL / kTangentDegreesPerRadian;
    const float AEL = EL * std::cos(PL);
    const float BEL = 2.0f * EL * std::sin(PL);
    EL = std::sqrt(AEL * AEL + BEL * BEL);
    PL = std::atan2(BEL, AEL) * kTangentDegreesPerRadian;
    if (PL < 0.0f) PL += 360.0f;
}

int32_t final_mark(float WS, int32_t word5, int32_t IPS, int32_t IP1) {
    int32_t LET = 1;
    if (WS < 0.9f) LET = 3;
    if (word5 < 0) return 5;
    int32_t IDIF = std::abs(IPS - IP1);
    // Differences are taken round the circle: 350 against 10 is 340, which becomes 20 and earns no
    // shift mark.
    IDIF = std::min(IDIF, 360 - IDIF);
    if (IDIF > 89) ++LET;
    return LET;
}

void refine_one_cycle(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA,
                      WordClampCount& clamps, int32_t ICYC) {
    DiftaRecord& D = DIFTA;
    // GENER must come first: it adds to the sums standing in the records, and STARTS consumes and
    // clears them, leaving the phases and the basic set for the next GENER pass.
    GENER(settings, crystal, DIFTA, clamps);
    STARTS(settings, DIFTA, clamps, ICYC);
    // E2ALE and E2CLE are added to the sums of this cycle before dividing, and an empty class is
    // divided by 1.
    D.E2AG_mean(ICYC) = (D.E2AG_sum(ICYC) + D.E2ALE) / static_cast<float>(std::max(D.NGN, 1));
    D.E2CG_mean(ICYC) = (D.E2CG_sum(ICYC) + D.E2CLE) / static_cast<float>(std::max(D.NSP, 1));
}

void QMTAN(const GelmorSettings& settings, DiftaRecord& DIFTA, WordClampCount& clamps, CrysaRecord& crystal,
           SavedTranslations& saved, const GelmorInputCounts& input) {
    DiftaRecord& D = DIFTA;
    WR24();
    listing("");
    listing(" Tangent refinement:");
    listing("");
    WR24();

    // Slot 1 belongs to the start, so cycles are numbered from 2 and NC is raised to keep their
    // number: 4 requested cycles run as ICYC 2 to 5. It must be raised before the loop, since
    // STARTS recognises its closing call by ICYC equal to NC.
    D.NC += 1;
    for (int32_t ICYC = 2; ICYC <= D.NC; ++ICYC) refine_one_cycle(settings, crystal, D, clamps, ICYC);

    // Each STARTS call reads BINDOP again from the start, so it can be deleted only after the last
    // cycle.
    FILCLO(settings.units.bindop, Disposition::Delete);
    ItemFileWriter bindif;
    bindif.open(settings.units.bindif, "BINDIF", kBindifValues);

    // The shift is negated once, and KORIS 2 records that TO now points back.
    // write_final_reflection tests for that value, so this block has to stay between the last
    // cycle, which needs the shifted operators, and the output loop.
    if (D.KORIS == 1) {
        for (int32_t i = 1; i <= 3; ++i) D.TO(i) = -D.TO(i);
        D.KORIS = 2;
        shift_operators_back(crystal, saved, D.TO, settings.treat_as_p1);
    }
    // The combined enantiomorph and origin problem runs on the shifted origin without the
    // enantiomorph output; the line lets such runs be found.
    if (D.IDC == 3 && D.KORIS != 0) listing(" IDC 3 with origin shift: no enantiomorph transform of E and phase");

    const bool print = settings.extended_print;
    ItemTable table;
    if (print) start_final_table(table);

    BindifCounts counts;
    // NCT is the base of the last record, not one past it, hence the inclusive bound.
    for (int32_t N = D.MCT; N <= D.NCT; N += D.record_words) write_final_reflection(D, N, bindif, print, counts, table);

    bindif.close();
    if (print) LINPRX_finish(table);
    WR24();
    report_final_counts(D, input, counts);
    report_average_e2(D);
    WR24();
}

}  // namespace tormex
