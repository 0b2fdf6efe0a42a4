#include "phase_expansion/enantiomorph.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/histogram.hpp"
#include "phase_expansion/bindop_file.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/line_printer.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/phase_difference.hpp"
#include "phase_expansion/primary_choices.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "phase_expansion/triplets.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Words 4 to 6 carry no marker: the weight code (with the mark up to 2000) and the discriminator
// code, which is capped at 32767 before it is stored.
constexpr int32_t kSumWordLimit = 32767;
constexpr float kMaxDiscriminator = 32767.0f;
constexpr int32_t kPhaseMark = 1000;       // added to the weight code of a reflection phased far from 0/180
constexpr int32_t kHistogramBins = 100;
constexpr int32_t kMaxNewBasicSet = 80;   // NREFM never exceeds this
constexpr int32_t kStrongWeight = 990;    // weight code of a strong basic-set candidate
constexpr int32_t kUsableWeight = 500;    // weight code of a usable basic-set candidate
constexpr int32_t kLowestE1Code = 80;     // E1 code the basic set starts from (0.80)
constexpr int32_t kFirstFallbackE1 = 399; // largest E1 code of a fallback candidate, first attempt
constexpr int32_t kFallbackE1Step = 200;  // widening of that limit for the second attempt

// The work of one DCMAIN call, handed from step to step.
struct DcmainWork {
    RankedCandidates<float> ranked;     // CC/ICC: C * E1 of the unphased reflections
    RankedCandidates<int32_t> fallback; // IB/ICC: E1 / W1**2
    int32_t NAVG = 0;
    float CAVG = 0.0f;
    int32_t NAVG2 = 0;
    float CAVG2 = 0.0f;
    int32_t T = 0;   // small discriminator: discriminator code <= T
    int32_t T2 = 0;
    int32_t IW = kStrongWeight;
    int32_t IESTR = kLowestE1Code;
    int32_t NIB = 0;
    FArray<int32_t, kEnantCandidates> offered;  // record bases handed to the symbol assignment
};

bool small_discriminator(const DiftaRecord& DIFTA, int32_t K, const DcmainWork& work) {
    return enantiomorph_row(DIFTA, K).discriminator() <= work.T;
}

// Pass 1: the weight code, the discriminator code and the ranked candidates from the BINDOP item
// of every record; the records after the end of BINDOP keep their triplet sums.
void discriminator_pass(SymbolChoice parts, DcmainWork& work) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    ItemFileReader bindop = open_bindop(parts.settings.units.bindop);
    BindopItem item;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        if (!bindop.next(item.values)) break;
        const float E1 = item.E1();
        const float W1 = item.W1();
        const int32_t IT = INT(item.IT());
        const float PHREST = item.PHREST();
        const EnantiomorphRow row = enantiomorph_row(D, K);
        const TripletRow sums = triplet_row(D, K);
        const float AEE = sums.cos_sum();
        const float BEE = sums.sin_sum();
        const float SEE = sums.weight_sum();
        row.weight_code() = to_word(weight_code_truncated(W1), parts.clamps, kSumWordLimit);
        row.discriminator() = 0;
        sums.weight_sum() = 0;
        if (IT > 1) {
            row.restriction_word() = to_word(EnantiomorphRow::restriction_code_word(IT), parts.clamps, kSumWordLimit);
            continue;
        }
        if (E1 > 3.999f || PHREST < 150.0f) continue;
        if (W1 >= 0.16f) {
            int32_t IDIF = 0;
            int32_t IDABS = 0;
            PHDIF(row.phase() % 180, 90, IDIF, IDABS);
            if (IDABS <= 45) {
                row.weight_code() = to_word(row.weight_code() + kPhaseMark, parts.clamps, kSumWordLimit);
                continue;
            }
        }
        float C = enantiomorph_discriminator(E1, AEE, BEE, SEE);
        ++work.NAVG;
        if (C > kMaxDiscriminator) C = kMaxDiscriminator;
        work.CAVG += C;
        if (C < 1.0f) continue;
        row.discriminator() = to_word(INT(C + 0.5f), parts.clamps, kSumWordLimit);
        if (W1 > 0.9f) continue;
        ++work.NAVG2;
        work.CAVG2 += C;
        work.ranked.offer(C * E1, K);
    }
}

// The two means and the thresholds; T = 0 and IDC3 = 3 when the formula does not hold. A mean over
// no reflection is printed as 0.00.
void means_and_thresholds(DiftaRecord& DIFTA, DcmainWork& work) {
    if (work.NAVG > 0) work.CAVG /= static_cast<float>(work.NAVG);
    if (work.NAVG2 > 0) work.CAVG2 /= static_cast<float>(work.NAVG2);
    aux(" The averaged value of the enantiomorph discriminator (C): " + edit_F(work.CAVG, 7, 2));
    aux("   (calculated on" + edit_I(work.NAVG, 5) + " reflections)");
    aux(edit_X(53) + " (C): " + edit_F(work.CAVG2, 7, 2));
    aux("   (calculated on" + edit_I(work.NAVG2, 5) + " unphased reflections)");
    work.T = INT(work.CAVG / 2.0f + 0.5f);
    work.T2 = INT(work.CAVG2 / 2.0f + 0.5f);
    if (work.T2 <= 0) {
        work.T = 0;
        aux("");
        aux(" === C-formula not valid === use: E1/W1**2 ===");
        DIFTA.IDC3 = 3;
    }
}

// The value a record gives the histogram of the basic-set limits: its weight code or its E1 code.
enum class CutBy { weight_code, e1_code };

// The value above which the n largest values `by` of the records with a small discriminator and
// a weight code >= min_weight lie, from a histogram over lo..hi.
float histogram_cut(const DiftaRecord& DIFTA, const DcmainWork& work, CutBy by, int32_t min_weight, float lo, float hi,
                    int32_t n) {
    const DiftaRecord& D = DIFTA;
    FArray<int32_t, kHistogramBins> KARR;
    int32_t NUMA4 = 0;
    float v = lo;
    VALDIS(-1, v, hi, KARR, kHistogramBins, NUMA4);
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const auto row = enantiomorph_row(D, K);
        if (!small_discriminator(D, K, work) || row.weight_code() < min_weight) continue;
        v = by == CutBy::weight_code ? row.weight_code() : row.e1_code();
        VALDIS(0, v, hi, KARR, kHistogramBins, NUMA4);
    }
    VALDIS(n, v, hi, KARR, kHistogramBins, NUMA4);
    return v;
}

// The weight and E1 limits of the new basic set from the number of candidates and the room left.
void basic_set_limits(SymbolChoice parts, DcmainWork& work) {
    DiftaRecord& DIFTA = parts.DIFTA;
    const DiftaRecord& D = DIFTA;
    const DiftbRecord& DIFTB = parts.DIFTB;
    const int32_t NREFM = std::min(((D.NCT - D.MCT) / D.record_words) / 5, kMaxNewBasicSet);
    const int32_t NREFMA = (DIFTB.MAXA4N - D.MARKA4) / D.INCA4;
    work.IW = kStrongWeight;
    work.IESTR = kLowestE1Code;
    int32_t NN = 0;
    int32_t NN2 = 0;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const int32_t weight = enantiomorph_row(D, K).weight_code();
        if (!small_discriminator(D, K, work) || weight < kUsableWeight) continue;
        ++NN;
        if (weight >= kStrongWeight) ++NN2;
    }
    if (NN2 > NREFMA) {
        // With no room at all the selection takes nothing, whatever the cut.
        if (NREFMA > 0) work.IESTR = INT(histogram_cut(D, work, CutBy::e1_code, kStrongWeight, 80.0f, 400.0f, NREFMA) + 0.5f);
    } else if (NN2 < NREFM) {
        work.IW = kUsableWeight;
        if (NN > NREFM) work.IW = INT(histogram_cut(D, work, CutBy::weight_code, kUsableWeight, 500.0f, 1000.0f, NREFM) + 0.5f);
    }
    aux("");
    aux(" Select new basic set, W1min = " + edit_F(thousandths(work.IW), 6, 3) + " E1min = " +
        edit_F(hundredths(work.IESTR), 5, 2));
}

// One item of the new-basic-set table: the true weight of a marked reflection.
std::string basic_set_item(const DiftaRecord& DIFTA, const FArray<int32_t, 3>& h, int32_t K) {
    const auto row = enantiomorph_row(DIFTA, K);
    float weight = thousandths(row.weight_code());
    if (row.weight_code() > kPhaseMark) weight -= 1.0f;
    return " " + edit_I(h(1), 3) + edit_I(h(2), 3) + edit_I(h(3), 3) +
           edit_F(hundredths(row.e1_code()), 5, 2) + edit_I(row.phase(), 4) + "." + edit_F(weight, 5, 2) +
           edit_I(row.discriminator(), 4) + "   ";
}

// The reflections that keep their numeric phase replace the starting set in the working list, up
// to the room DACOP left.
void new_basic_set(SymbolChoice parts, const DcmainWork& work) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    const DiftbRecord& DIFTB = parts.DIFTB;
    const bool print = parts.settings.extended_print;
    ItemTable table;
    if (print) {
        aux("");
        aux(" New basic set reflections with numeric phases");
        start_item_table(table, " ", "  H  K  L  E1   P1   W1    C    ", 4, 32);
    }
    D.ISTO4 = D.MARKA4;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const EnantiomorphRow row = enantiomorph_row(D, K);
        if (!small_discriminator(D, K, work) || row.weight_code() < work.IW || row.e1_code() < work.IESTR) continue;
        if (D.ISTO4 >= DIFTB.MAXA4N) break;
        FArray<int32_t, 3> h;
        XUNPAK(D, row.packed_index(), h);
        IITAB4(D, h, K, parts.clamps);
        row.weighted_e() = to_word(-row.weighted_e(), parts.clamps);
        if (print) LINPRX_add(table, basic_set_item(D, h, K));
    }
    if (print) LINPRX_finish(table);
    const int32_t NUMA4 = (D.ISTO4 - D.MARKA4) / D.INCA4;
    aux("");
    aux(" There are " + edit_I(NUMA4, 5) + " reflections with numeric phases in the new basic set");
}

// The E1 / W1**2 ranking that replaces C * E1 when the formula does not hold: a second attempt
// with wider limits when fewer than 15 are found, an error stop when none is found at all.
void fallback_ranking(const DiftaRecord& DIFTA, DcmainWork& work) {
    const DiftaRecord& D = DIFTA;
    int32_t IE4 = kFirstFallbackE1;
    for (;;) {
        work.fallback = RankedCandidates<int32_t>{};
        for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
            const auto row = enantiomorph_row(D, K);
            if (row.carries_restriction_code() || row.weight_code() > work.IW || row.e1_code() > IE4) continue;
            work.fallback.offer(fallback_rank(row.weight_code(), row.e1_code()), K);
        }
        work.NIB = work.fallback.filled;
        if (work.NIB >= kEnantCandidates) break;
        aux(" Only " + edit_I(work.NIB, 3) + " enant.discr. refl. accepted:");
        if (work.NIB > 0) aux(" the weakest having IE1 / IW1 =" + edit_I(work.fallback.value(work.NIB), 7));
        if (work.NIB >= kEnantMinFallback) break;
        if (IE4 < 500) {
            IE4 += kFallbackE1Step;
            work.IW *= 2;
            aux(" try again ... ??");
            continue;
        }
        if (work.NIB < 1) KERROR("No enant.discr.refl. found", 422, "DCMAIN");
        break;
    }
    for (int32_t i = 1; i <= kEnantCandidates; ++i) work.offered(i) = work.fallback.base(i);
}

// The symbols: the candidates in rank order until ten are accepted; the rest are not offered.
void assign_symbols(const DcmainWork& work, SymbolOffer offer, SymbolChoice parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    DiftbRecord& S = parts.DIFTB;
    S.ISTA4 = D.ISTO4 + D.INCA4;
    S.ISTO5 = 0;
    aux("");
    aux(" Enantiomorph discrimination reflections and assignement of symbols");
    aux("     H   K   L    E1  symbol    C");
    S.JSYMB = 0;
    // The sign analysis runs over 2^JSYMB combinations: at most kMaxSymbols symbols.
    const int32_t JSMAX = std::min(kMaxSymbols, work.NIB);
    for (int32_t I = 1; I <= work.NIB; ++I) {
        if (S.JSYMB >= JSMAX) {
            listing(" Candidates not offered (at most 10 symbols):" + edit_I(work.NIB - I + 1, 6));
            break;
        }
        offer(work.offered(I), parts);
    }
    const std::string count = " Number of ambiguity symbolic choices (primary set):" + edit_I(S.JSYMB, 6);
    listing(count);
    aux(count);
}

}  // namespace

float enantiomorph_discriminator(float E1, float AEE, float BEE, float SEE) {
    float EEE = std::sqrt(AEE * AEE + BEE * BEE);
    if (EEE < 1.0f) EEE = 1.0f;
    float QEE = SEE / EEE;
    if (QEE > 5.0f) QEE = 5.0f;
    return E1 * QEE * (SEE - EEE) / 10.0f;
}

int32_t fallback_rank(int32_t weight_code, int32_t e1_code) {
    const int32_t w = std::max(weight_code, 10);
    return (e1_code * 100000) / (w * w);
}

void discriminate_enantiomorph(SymbolOffer offer, SymbolChoice parts) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DcmainWork work;
    WR24();
    GENER(parts.settings, parts.crystal, parts.DIFTA, parts.clamps);
    discriminator_pass(parts, work);
    means_and_thresholds(DIFTA, work);
    basic_set_limits(parts, work);
    new_basic_set(parts, work);
    if (work.T > 0) {
        work.NIB = work.ranked.filled;
        for (int32_t i = 1; i <= kEnantCandidates; ++i) work.offered(i) = work.ranked.base(i);
    } else {
        fallback_ranking(DIFTA, work);
    }
    DiftaRecord& D = DIFTA;
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        const EnantiomorphRow row = enantiomorph_row(D, K);
        if (row.weight_code() > kPhaseMark) {
            row.weight_code() = to_word(row.weight_code() - kPhaseMark, parts.clamps, kSumWordLimit);
        }
    }
    report_clamped_words(parts.clamps, "DCMAIN");
    assign_symbols(work, offer, parts);
}

void DCMAIN(SymbolChoice parts) { discriminate_enantiomorph(DACAS, parts); }

}  // namespace tormex
