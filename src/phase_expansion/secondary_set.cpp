#include "phase_expansion/secondary_set.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kernel/histogram.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/line_printer.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/symbol_codes.hpp"
#include "phase_expansion/symbolic_store.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kHistogramBins = 100;
constexpr int32_t kCandidateMargin = 10;  // the threshold aims at MAXT + 10 candidates
constexpr int32_t kLargestE1Code = 399;   // E1 of 4.00 and more is never accepted
constexpr int32_t kLetterMinus = 11;      // KLADC.CHAR: "-"
constexpr int32_t kLetterBlank = 12;      // KLADC.CHAR: blank
constexpr int32_t kRareLetterCount = 4;   // a letter counted fewer times is rare ...
constexpr int32_t kSmallBasicSet = 20;    // ... unless the basic set has at most 20 reflections

enum class Pass { Collect = 1, Count = 2, Accept = 3 };

// The work of one TACCEP call.
struct TaccepWork {
    float AMIN = 0.1f;
    float AMAX = 5.0f;
    float AMINE = 1000.0f;
    float AMAXE = 0.0f;
    float AEMIN = 0.0f;
    float FAK1 = 0.0f;
    float FAKA = 0.0f;
    int32_t IQEET = 0;
    FArray<int32_t, kHistogramBins> KARR;
    FArray<int32_t, 4> LET1;
};

// The parts of the run one TACCEP call works on: the working list and the symbolic store (with the
// count of the words clamped into them) written, the settings read.
struct TaccepParts {
    const GelmorSettings& settings;
    DiftaRecord& DIFTA;
    DiftbRecord& DIFTB;
    WordClampCount& clamps;
};

// One candidate of a pass: its head entry and alpha * E1.
struct Candidate {
    int32_t I5 = 0;    // base of the head entry of the chain
    int32_t IEEE = 0;  // alpha of the entry in units of 1/FAK
    int32_t IE = 0;    // 100 E1
    float AE = 0.0f;   // alpha * E1
};

// Whether the record at K is a candidate at all: not excluded, with a chain, an allowed kind, E1
// below 4 and an alpha of at least QEET times its largest possible value.
bool candidate(TaccepParts parts, int32_t K, const TaccepWork& work, Candidate& c) {
    const DiftaRecord& D = parts.DIFTA;
    const DiftbRecord& S = parts.DIFTB;
    const auto row = symbolic_row(D, K);
    if (row.has_fixed_phase()) return false;
    if (row.chain_head() == 0) return false;
    c.I5 = S.INCA5 * row.chain_head();
    const auto head = store_entry(S, c.I5);
    c.IEEE = head.agreement();
    c.IE = row.e1_code();
    // Without symbols for the origin, a reflection with a restricted phase takes part only with
    // the restriction codes 5 to 7.
    if (D.IDC <= 1 && row.carries_restriction_code() && !row.restriction_code_in(5, 7)) return false;
    if (c.IE > kLargestE1Code) return false;
    if (head.strength() * work.IQEET > 100 * c.IEEE) return false;
    c.AE = work.FAKA * static_cast<float>(c.IEEE * c.IE);
    return true;
}

// The four letter characters of a code: sign and letter of each symbol, blanks for a missing one.
std::string letters_of(const FArray<int32_t, 4>& LET) {
    const KladcRecord& L = KLADC;
    const int32_t L1 = std::abs(LET(1));
    const int32_t L2 = std::abs(LET(2));
    std::string s;
    s += L.CHAR(LET(1) < 0 ? kLetterMinus : kLetterBlank);
    s += L.CHAR(L1);
    s += L.CHAR(LET(2) < 0 ? kLetterMinus : kLetterBlank);
    s += L.CHAR(L2 > 0 ? L2 : kLetterBlank);
    return s;
}

void accepted_set_heading(const TaccepWork& work, bool print, ItemTable& table) {
    aux(" For temporarily accepted reflections: minimum  Alpha * E1 = " + edit_F(work.AEMIN, 6, 3));
    if (!print) return;
    aux("");
    aux(" Temporarily accepted reflections = secondary set:");
    start_item_table(table, " ", "  H  K  L  E1  symb.phase  W    ", 4, 32);
}

// Takes the candidate at K into the secondary set: the working list, the weight sum and, unless a
// reduction of the symbols is pending, the record's phase, weight and marks.
void accept(TaccepParts& parts, int32_t K, const Candidate& c, const TaccepWork& work, bool print, ItemTable& table) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftbRecord& S = parts.DIFTB;
    const SymbolicRow row = symbolic_row(DIFTA, K);
    const auto head = store_entry(S, c.I5);
    FArray<int32_t, 3> h;
    XUNPAK(DIFTA, row.packed_index(), h);
    IITAB4(DIFTA, h, K, parts.clamps);
    const float t = std::tanh(work.FAK1 * static_cast<float>(c.IEEE));
    const float W = t * t;
    S.FAKWS += W;
    const float E1 = hundredths(c.IE);
    const int32_t IE = -c.IE;
    if (!S.REDUS) {
        row.e1_code() = to_word(IE, parts.clamps);
        row.weighted_e() = to_word(weighted_code_half_down(W, IE), parts.clamps);
        row.weight_code() = to_word(weight_code_truncated(W), parts.clamps);
        row.phase() = to_word(head.phase(), parts.clamps);
    }
    if (print) {
        LINPRX_add(table, " " + edit_I(h(1), 3) + edit_I(h(2), 3) + edit_I(h(3), 3) + edit_F(E1, 5, 2) + " " +
                              letters_of(work.LET1) + " +" + edit_I(head.phase(), 3) + "." + edit_F(W, 5, 2) + " ");
    }
}

// One pass over the table. Pass 1 feeds the histogram; pass 2 counts the letters of the candidates
// above AEMIN; pass 3 accepts them in table order while their letters are not rare, at most MAXT.
void run_pass(TaccepParts& parts, Pass pass, TaccepWork& work, FSpan<int32_t> NLET, int32_t& NTEMP) {
    DiftaRecord& DIFTA = parts.DIFTA;
    const DiftbRecord& DIFTB = parts.DIFTB;
    const DiftaRecord& D = DIFTA;
    const bool print = parts.settings.extended_print;
    NTEMP = 0;
    ItemTable table;
    if (pass == Pass::Accept) accepted_set_heading(work, print, table);
    for (int32_t K = D.MCT; K <= D.NCT; K += D.record_words) {
        Candidate c;
        if (!candidate(parts, K, work, c)) continue;
        if (pass == Pass::Collect) {
            float v = c.AE;
            VALDIS(0, v, work.AMAX, work.KARR, kHistogramBins, NTEMP);
            work.AMINE = std::min(work.AMINE, c.AE);
            work.AMAXE = std::max(work.AMAXE, c.AE);
            continue;
        }
        if (c.AE < work.AEMIN) continue;
        DECOL2(store_entry(DIFTB, c.I5).code(), work.LET1);
        const int32_t L1 = std::abs(work.LET1(1));
        const int32_t L2 = std::abs(work.LET1(2));
        if (pass == Pass::Count) {
            ++NTEMP;
            ++NLET(L1);
            if (L2 != 0) ++NLET(L2);
            continue;
        }
        if (NLET(L1) < 1 || (L2 != 0 && NLET(L2) < 1)) continue;
        if (NTEMP >= D.MAXT) break;
        ++NTEMP;
        ++NLET(L1);
        if (L2 > 0) ++NLET(L2);
        accept(parts, K, c, work, print, table);
    }
    if (pass == Pass::Accept && print) LINPRX_finish(table);
}

// Between the counting and the acceptance: a letter counted fewer than NLETM times, but counted,
// is rare (-1); every other letter in use is usable (1). All ten usable ends a pending reduction.
void classify_letters(TaccepParts& parts, FSpan<int32_t> NLET) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftbRecord& DIFTB = parts.DIFTB;
    const int32_t NLETM = DIFTA.starting_set_size > kSmallBasicSet ? kRareLetterCount : 1;
    bool all_usable = true;
    for (int32_t i = 1; i <= kMaxSymbols; ++i) {
        if (NLET(i) >= NLETM) {
            NLET(i) = 1;
        } else if (NLET(i) != 0) {
            NLET(i) = -1;
        }
        if (NLET(i) != 1) all_usable = false;
    }
    if (all_usable) DIFTB.REDUS = false;
}

// One attempt: the histogram pass (repeated once over the range of the values found when too many
// fell outside it), the threshold, the letter count and the acceptance.
void attempt(TaccepParts& parts, TaccepWork& work, FSpan<int32_t> NLET, int32_t& NTEMP) {
    DiftaRecord& DIFTA = parts.DIFTA;
    DiftaRecord& D = DIFTA;
    DiftbRecord& S = parts.DIFTB;
    work.LET1 = FArray<int32_t, 4>{};
    const int32_t MAXX = (D.MAXA4 - D.ISTO4) / D.INCA4;
    if (D.MAXT > MAXX) D.MAXT = MAXX;
    S.ISTA42 = D.ISTO4 + D.INCA4;
    work.AMIN = 0.1f;
    work.AMAX = 5.0f;
    const int32_t N = D.MAXT + kCandidateMargin;
    for (bool widened = false;; widened = true) {
        float lo = work.AMIN;
        VALDIS(-1, lo, work.AMAX, work.KARR, kHistogramBins, NTEMP);
        S.FAK = 0.2f / parts.settings.E000R;
        work.FAK1 = S.FAK / 2.0f;
        work.FAKA = S.FAK / 100.0f;
        work.IQEET = consistency_percent(D.QEET);
        work.AMINE = 1000.0f;
        work.AMAXE = 0.0f;
        run_pass(parts, Pass::Collect, work, NLET, NTEMP);
        // The widened range holds every value collected, so one repeat is enough.
        if (widened || (work.KARR(kHistogramBins) <= N && work.KARR(1) <= N)) break;
        work.AMIN = work.AMINE - 0.1f;
        work.AMAX = work.AMAXE + 0.1f;
    }
    work.AEMIN = work.AMIN;
    VALDIS(N, work.AEMIN, work.AMAX, work.KARR, kHistogramBins, NTEMP);
    run_pass(parts, Pass::Count, work, NLET, NTEMP);
    classify_letters(parts, NLET);
    run_pass(parts, Pass::Accept, work, NLET, NTEMP);
    listing(" Number of temporarily accepted refl. (secondary set):" + edit_I(NTEMP, 4));
}

}  // namespace

int32_t consistency_percent(float QEET) { return INT(100.0 * static_cast<double>(QEET)); }

void TACCEP(FSpan<int32_t> NLET, int32_t& NTEMP, const GelmorSettings& settings, DiftaRecord& DIFTA,
            DiftbRecord& DIFTB, TaccepState& state, WordClampCount& clamps) {
    TaccepParts parts{settings, DIFTA, DIFTB, clamps};
    DiftaRecord& D = DIFTA;
    DiftbRecord& S = DIFTB;
    if (!state.entered) {
        state.QEETO = D.QEET;
        state.entered = true;
    }
    TaccepWork work;
    for (;;) {
        attempt(parts, work, NLET, NTEMP);
        if (NTEMP > 0) break;
        listing(" No temp. acc. refl. found, decrease QEET and try.");
        D.QEET = 0.5f * D.QEET - 0.01f;
        if (D.QEET > 0.4f * state.QEETO) continue;
        listing(" Again no temp. acc. refl. found: scaling error?");
        listing(" Continuation may be unreliable, but we will try!");
        break;
    }
    // Nothing accepted over a zero starting sum leaves the floor of 2.
    const float ratio = S.FAKWS > 0.0f ? 0.3f * static_cast<float>(NTEMP) / S.FAKWS : 0.0f;
    S.FAKWS = std::max(2.0f, ratio);
    for (int32_t i = 1; i <= kMaxSymbols; ++i) {
        if (NLET(i) < 0) NLET(i) = 1;
    }
    aux(" Symbol frequency in basic set");
    std::string letters = " ";
    std::string counts = " ";
    for (int32_t i = 1; i <= S.JSYMB; ++i) {
        letters += "   " + std::string(1, KLADC.CHAR(i));
        counts += edit_I(NLET(i), 4);
    }
    aux(letters);
    aux(counts);
}

}  // namespace tormex
