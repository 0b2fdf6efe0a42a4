#include "phase_expansion/origin_fixation.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "kernel/crystal_data_record.hpp"
#include "kernel/histogram.hpp"
#include "phase_expansion/bindop_file.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_settings.hpp"
#include "phase_expansion/line_printer.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/parity_groups.hpp"
#include "phase_expansion/sine_table.hpp"
#include "phase_expansion/symmetry_equivalents.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/angles.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int32_t kInputWords = kInputRowWords;      // words per record as the input stage leaves them
constexpr int32_t kWorkingWords = kWorkingRowWords;  // words per record from here on
constexpr int32_t kEntryWords = kListEntryWords;     // words per working-list entry
constexpr int32_t kMaxStartingSet = 400;
constexpr int32_t kTablePrintLimit = 300;
constexpr int32_t kStartPrintLimit = 200;
constexpr int32_t kEwBins = 80;
constexpr int32_t kE1Bins = 100;
constexpr float kE1Low = 0.9f;
constexpr float kE1High = 3.0f;
constexpr const char* kColumnHeading = "  H  K  L  E1   P1   W1  ";

void start_table_print(ItemTable& table) { start_item_table(table, " ", kColumnHeading, 5, 25); }

// One 25-character entry of the printed tables: (1X,3I3,F5.2,I4,A2,F4.2).
std::string table_entry(const int32_t hkl[3], float E1, int32_t P1, const char* flag, float W1) {
    return " " + edit_I(hkl[0], 3) + edit_I(hkl[1], 3) + edit_I(hkl[2], 3) + edit_F(E1, 5, 2) + edit_I(P1, 4) +
           edit_A(flag, 2) + edit_F(W1, 4, 2);
}

std::string eight_counts(const FArray<int32_t, 8>& counts) {
    std::string s;
    for (int32_t g = 1; g <= 8; ++g) s += edit_I(counts(g), 5);
    return s;
}

// The value above which the n largest values of the open histogram lie; an empty histogram has
// none, and the top of its range stands for it.
float cut_off(int32_t n, float top, FArray<int32_t, kE1Bins>& bins, int32_t& count) {
    if (count <= 0) return top;
    float v = 0.0f;
    VALDIS(n, v, top, bins, kE1Bins, count);
    return v;
}

// Lower limits and counts of the first 96 bins of the E1 histogram, twelve to a line pair.
void print_e1_distribution(const FArray<int32_t, kE1Bins>& bins) {
    for (int32_t first = 1; first <= 96; first += 12) {
        std::string limits = " E1 ";
        std::string counts = " NR";
        for (int32_t L = first; L < first + 12; ++L) {
            const float lower = kE1Low + static_cast<float>(L - 2) * 2.1f / 98.0f;
            limits += edit_F(lower, 5, 2);
            counts += edit_I(bins(L), 5);
        }
        aux(limits);
        aux(counts);
        aux("");
    }
}

}  // namespace

float restricted_phase_limit(float E1, float E2, bool restricted) {
    if (!restricted) return 180.0f;
    const float sum = E2 + E1;
    // Two zero amplitudes leave no restriction to speak of; the limit is then that of equal ones.
    const float q = sum > 0.0f ? (E2 - E1) / sum : 0.0f;
    return kRestrictionDegreesPerRadian * std::asin(std::clamp(q, -1.0f, 1.0f));
}

void decide_ambiguity(const AmbiguityInputs& in, int32_t& IDC, int32_t& IPSQ) {
    // An empty starting set covers no group at all: the origin must be fixed by symbols.
    const bool poorly_covered =
        in.NPG1 <= 0 || static_cast<float>(in.NPG2) / static_cast<float>(in.NPG1) > 1.65f;
    if (poorly_covered) IDC += 2 * in.IICENT;
    const int32_t percent = in.MR > 0 ? in.NWZ * 100 / in.MR : 0;
    if (percent > 40 && IDC <= 1) IDC += 2 * in.IICENT;
    if (in.PSQ < 0.15f && IDC == 0) {
        IDC = 2 * in.IICENT;
        IPSQ = 1;
    }
}

namespace {

// What the steps of QMOP hand on to each other.
struct QmopWork {
    bool extended = false;           // extended print: the reflection and starting-set tables
    ItemTable table;                 // the table being printed
    float EWMIN = 0.0f;              // lowest E1 * W1 of the starting set under a new limit
    FArray<int32_t, kE1Bins> bins;   // the open histogram (E1 * W1 in the first 80 bins, then E1)
    int32_t binned = 0;              // values in it
    int32_t MR = 0;                  // reflections of the table
    int32_t marked = 0;              // reflections the starting-set criterion of the pass selects
    int32_t MSMAX = 0;               // largest starting set, then its size
    int32_t NWZ = 0;                 // reflections without a usable weight
    bool new_limit = false;          // the default criterion gave way to a limit on E1 * W1
    FArray<int32_t, 8> IPG1;         // starting-set reflections per parity group
    FArray<int32_t, 8> IPG2;         // reflections of the whole table per parity group
    ItemFileWriter bindop;           // BINDOP, written here
    bool treat_as_p1 = false;        // the data are treated as expanded to P1
    const CrysaRecord* crystal = nullptr;  // the crystal data of the run
    int32_t ILAUE = 0;               // the Laue class the parity groups are formed in
    float PSQ = 0.0f;                // scattering fraction of the known atoms
};

// 1. Opening: the work file on the given unit, the E1 * W1 histogram and the bounds of the
// starting set.
void qmop_open(DiftaRecord& D, QmopWork& w, int32_t bindop_unit) {
    WR24();
    w.bindop.open(bindop_unit, kBindopName, kBindopValues);
    w.EWMIN = 0.16f * D.ESTART(1) - 0.01f;
    float low = 0.03f;
    VALDIS(-1, low, 2.0f, w.bins, kEwBins, w.binned);
    w.MR = D.input_record_words > 0 ? std::max((D.input_last_base - D.MCT) / D.input_record_words + 1, 0) : 0;
    D.MR = w.MR;
    w.MSMAX = std::min((kItabWords - D.input_last_base + w.MR) / 12, kMaxStartingSet);
    aux(" Number of reflections to be refined: " + edit_I(w.MR, 6));
}

// 2. Heading of the printed reflection table.
void qmop_table_heading(const DiftaRecord& D, QmopWork& w) {
    if (!w.extended) return;
    aux("");
    aux(" Reflection table (max. 300 refl. printed)");
    aux(" R = restricted phase (Fp .gt. Fobs)");
    if (D.IICENT == 1) aux(" S = special reflection (two possible phase values)");
    aux("");
    start_table_print(w.table);
}

// 3. First pass: BINDOP, the default criterion and the E1 * W1 histogram.
void qmop_first_pass(DiftaRecord& D, QmopWork& w, WordClampCount& clamps) {
    w.marked = 0;
    w.NWZ = 0;
    for (int32_t n = 1; n <= w.MR; ++n) {
        const InputRow row = input_row(D, D.MCT + kInputWords * (n - 1));
        const int32_t hkl[3] = {row.index(1), row.index(2), row.index(3)};
        const float E1 = hundredths(row.e1_code());
        const float E2 = row.e2();
        const bool restricted = row.is_restricted();
        const int32_t P1 = row.phase();
        const float W1 = thousandths(row.weight_code());
        const int32_t IT = row.restriction();
        if (W1 < 0.01f) ++w.NWZ;
        const float PHREST = restricted_phase_limit(E1, E2, restricted);
        float EW = E1 * W1;
        if (EW >= 0.03f) {
            float v = EW;
            VALDIS(0, v, 2.0f, w.bins, kEwBins, w.binned);
        }
        if (W1 >= 0.16f && E1 >= D.ESTART(1)) {
            EW += 10.0f;
            ++w.marked;
        }
        const FArray<float, kBindopValues> item = {static_cast<float>(hkl[0]), static_cast<float>(hkl[1]),
                                                   static_cast<float>(hkl[2]), E1, E2, static_cast<float>(P1), W1,
                                                   static_cast<float>(IT), PHREST};
        w.bindop.put(item);
        if (w.extended && n <= kTablePrintLimit) {
            const bool special = D.IICENT == 1 && IT > 1;
            const char* flag = special ? (restricted ? "SR" : "S ") : (restricted ? "R " : ". ");
            LINPRX_add(w.table, table_entry(hkl, E1, P1, flag, W1));
        }
        row.selection_code() = to_word(selection_code_of(EW), clamps);
    }
    if (w.extended) LINPRX_finish(w.table);
    w.bindop.close();
}

// 4. New limits when the default criterion selects too few or too many. Without a value in the
// histogram there is nothing to set a limit by, and the default criterion stays.
void qmop_new_limits(QmopWork& w) {
    w.new_limit = false;
    if ((w.marked < w.MSMAX / 4 || w.marked > w.MSMAX) && w.binned > 0) {
        const int32_t MSMAXT = w.marked > w.MSMAX ? w.MSMAX : w.MSMAX / 4;
        float t = 0.0f;
        VALDIS(MSMAXT, t, 2.0f, w.bins, kEwBins, w.binned);
        aux("");
        aux(" New starting set limitations;");
        aux("     minimum E1 * W1 is: " + edit_F(t, 6, 3));
        w.EWMIN = t - 0.001f;
        w.new_limit = true;
    }
}

// 5. Second pass: 8 words to 7 in place, front to back, and the selection; then the bounds of the
// working form and of the starting-set list.
void qmop_second_pass(DiftaRecord& D, QmopWork& w, WordClampCount& clamps) {
    w.marked = 0;
    for (int32_t n = 1; n <= w.MR; ++n) {
        // The record moves down over itself: every word is read before any is written.
        const InputRow in = input_row(D, D.MCT + kInputWords * (n - 1));
        const UnpackedRow out = unpacked_row(D, D.MCT + kWorkingWords * (n - 1));
        const int16_t hkl[3] = {in.index(1), in.index(2), in.index(3)};
        const int16_t e1 = in.e1_code();
        const int16_t selection = in.selection_code();
        const int16_t phase = in.phase();
        const int16_t weight = in.weight_code();
        const int16_t restriction = in.restriction();
        float v = selection_value(selection);
        for (int32_t i = 1; i <= 3; ++i) out.index(i) = to_word(hkl[i - 1], clamps);
        out.e1_code() = to_word(e1, clamps);
        out.marked_restriction() = to_word(restriction, clamps);
        out.phase() = to_word(phase, clamps);
        out.weight_code() = to_word(weight, clamps);
        bool selected = false;
        if (!w.new_limit) {
            selected = v >= 10.0f;
        } else {
            if (v > 10.0f) v -= 10.0f;
            selected = v >= w.EWMIN;
        }
        if (selected) {
            out.marked_restriction() = to_word(-static_cast<int32_t>(out.marked_restriction()), clamps);
            ++w.marked;
        }
    }
    D.record_words = kWorkingWords;
    D.NCT = D.MCT + kWorkingWords * (w.MR - 1);
    D.INCA4 = kEntryWords;
    D.MARKA4 = D.NCT + D.record_words - D.INCA4;
    D.MAXA4 = kItabWords - D.INCA4;
    D.ISTO4 = D.MARKA4;
    w.MSMAX = std::min(w.marked, w.MSMAX + 10);
    aux(" Number of reflections in starting set: " + edit_I(w.MSMAX, 4));
    if (w.extended) {
        aux("");
        aux(" Starting set (max. 200 refl. printed)");
        start_table_print(w.table);
    }
}

// 6. Third pass, one record: working form, parity group, starting-set list and address table.
void qmop_working_record(DiftaRecord& D, QmopWork& w, int32_t n, KladRecord& klad, WordClampCount& clamps) {
    const int32_t K = D.MCT + kWorkingWords * (n - 1);
    const UnpackedRow in = unpacked_row(D, K);
    const OriginRow row = origin_row(D, K);
    const int32_t hkl[3] = {in.index(1), in.index(2), in.index(3)};
    const FSpan<const int32_t> H(hkl, 3);
    const int32_t e100 = in.e1_code();
    const int32_t P1 = in.phase();
    const float W1 = thousandths(in.weight_code());
    row.packed_index() = to_word(INPACK(D, H), clamps);
    row.weighted_e() = to_word(weighted_code_half_up(W1, e100), clamps);
    row.phase() = to_word(P1, clamps);
    row.e1_code() = to_word(e100, clamps);
    float E1 = hundredths(e100);
    VALDIS(0, E1, kE1High, w.bins, kE1Bins, w.binned);

    const int32_t g = IGROUP(H, w.ILAUE, w.crystal->IUNIQ);
    ++w.IPG2(g);
    if (in.selected() && D.starting_set_size < w.MSMAX && D.ISTO4 + D.INCA4 <= D.MAXA4) {
        if (w.extended && D.starting_set_size < kStartPrintLimit) {
            LINPRX_add(w.table, table_entry(hkl, hundredths(e100), P1, ". ", W1));
        }
        IITAB4(D, H, K, clamps);
        ++w.IPG1(g);
        row.weighted_e() = to_word(-static_cast<int32_t>(row.weighted_e()), clamps);
        ++D.starting_set_size;
    }
    // From here word 5 holds the restriction code negated, selected or not.
    if (in.marked_restriction() > 0) {
        row.restriction_word() = to_word(OriginRow::restriction_code_word(in.marked_restriction()), clamps);
    }
    row.parity_group() = to_word(g, clamps);

    int32_t NE = 1;
    SYMEQ(D, symmetry_operators(*w.crystal, w.treat_as_p1), H, NE, klad);
    row.equivalents() = to_word(NE, clamps);
    for (int32_t j = 1; j <= NE; ++j) {
        bool inside = true;
        for (int32_t c = 1; c <= 3; ++c) inside = inside && std::abs(klad.ICODE(c, j)) <= D.MAXHKL(c);
        const int32_t p = klad.ICODE(4, j);
        const int32_t code = klad.ISHIFT(j);
        // A shift of an odd multiple of 30 degrees has no special phase to point at; the crystal
        // data never give one.
        if (!inside || p == 0 || std::abs(p) > D.MCT || code < 1) continue;
        address_table(D).entry(std::abs(p)) = to_word(address_entry(n, code, p > 0 ? 1 : -1), clamps, 32767);
    }
}

// 6. Third pass over the table, with the parity-group counts listed after it.
void qmop_third_pass(DiftaRecord& D, QmopWork& w, WordClampCount& clamps) {
    address_table(D).clear();
    for (int32_t g = 1; g <= 8; ++g) w.IPG2(g) = 0;
    D.starting_set_size = 0;
    D.E1MIN = kE1Low;
    float low = kE1Low;
    VALDIS(-1, low, kE1High, w.bins, kE1Bins, w.binned);
    // Data expanded to P1 fall into the eight parity groups of the triclinic class, whatever the
    // crystal's own class.
    w.ILAUE = w.treat_as_p1 ? 1 : w.crystal->ILAUE;
    KladRecord klad;
    for (int32_t n = 1; n <= w.MR; ++n) qmop_working_record(D, w, n, klad, clamps);
    if (w.extended) LINPRX_finish(w.table);
    aux("");
    aux(std::string(" Distribution of reflections in parity groups or equiva") + "lent.");
    aux(" Group 1 is the seminvariant group");
    aux(std::string(16, ' ') + "    1    2    3    4    5    6    7    8");
    aux(std::string(16, ' ') + "   ggg  ugg  gug  uug  ggu  ugu  guu  uuu");
    aux(" in starting set " + eight_counts(w.IPG1));
    aux(" in entire table " + eight_counts(w.IPG2));
}

// 7. Parity coverage and the ambiguity kind.
void qmop_ambiguity(DiftaRecord& D, const QmopWork& w) {
    const int32_t ISIG = D.starting_set_size < 20 ? 0 : 1;
    AmbiguityInputs a;
    for (int32_t g = 1; g <= 8; ++g) {
        if (w.IPG2(g) > ISIG) ++a.NPG2;
        if (w.IPG1(g) > ISIG) ++a.NPG1;
        D.start_covers_group(g) = w.IPG1(g) > ISIG ? -1 : 0;
    }
    a.NWZ = w.NWZ;
    a.MR = w.MR;
    a.PSQ = w.PSQ;
    a.IICENT = D.IICENT;
    decide_ambiguity(a, D.IDC, D.IPSQ);
}

// 8. E1 limits of the figures of merit for a small partial structure.
void qmop_figure_limits(DiftaRecord& D, QmopWork& w) {
    if (D.IPSQ != 1) return;
    const int32_t N = w.binned;
    const int32_t MAXE5 = std::min(N, 500);
    const float E500 = cut_off(MAXE5, kE1High, w.bins, w.binned);
    const int32_t MAXE1 = std::min(N, 1000);
    const float E1000 = cut_off(MAXE1, kE1High, w.bins, w.binned);
    aux(" Total number of refl.:           " + edit_I(N, 5));
    aux(" E1min for" + edit_I(MAXE5, 5) + " strongest refl.:  " + edit_F(E500, 5, 3));
    aux(" E1min for" + edit_I(MAXE1, 5) + " strongest refl.:  " + edit_F(E1000, 5, 3));
    aux(" E1max:                           " + edit_F(kE1High, 5, 3));
    aux("");
    aux(" Distribution of E1:");
    aux("");
    print_e1_distribution(w.bins);
    D.E1MIN = cut_off(MAXE1, kE1High, w.bins, w.binned);
    aux(" E1min for FOMs for " + edit_I(MAXE1, 5) + " strongest refl.: " + edit_F(D.E1MIN, 5, 3));
    const int32_t top = std::min(MAXE1, 100);
    D.E1100 = cut_off(top, kE1High, w.bins, w.binned);
    aux(" E1min for FOMs for " + edit_I(top, 5) + " strongest refl.: " + edit_F(D.E1100, 5, 3));
}

// 9. Without symbolic addition no record carries the starting-set mark.
void qmop_clear_marks(DiftaRecord& D, const QmopWork& w, WordClampCount& clamps) {
    if (D.IDC > 1) return;
    for (int32_t n = 1; n <= w.MR; ++n) {
        const OriginRow row = origin_row(D, D.MCT + kWorkingWords * (n - 1));
        row.equivalents() = 0;
        row.restriction_word() = 0;
        row.parity_group() = 0;
        row.weighted_e() = to_word(std::abs(static_cast<int32_t>(row.weighted_e())), clamps);
    }
}

// 10. <E**2> over the whole data set: the sums of the table and of the reflections left out of
// it, over the general and the special reflections of the whole data set.
void qmop_mean_e2(DiftaRecord& D) {
    const float NGN = static_cast<float>(std::max(D.NGN, 1));
    const float NSP = static_cast<float>(std::max(D.NSP, 1));
    D.E2AGE_mean = (D.E2AGE_sum + D.E2ALE) / NGN;
    D.E2CGE_mean = (D.E2CGE_sum + D.E2CLE) / NSP;
    D.E2AG_mean(1) = (D.E2AG_sum(1) + D.E2ALE) / NGN;
    D.E2CG_mean(1) = (D.E2CG_sum(1) + D.E2CLE) / NSP;
}

}  // namespace

void QMOP(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, WordClampCount& clamps) {
    DiftaRecord& D = DIFTA;
    QmopWork w;
    w.extended = settings.extended_print;
    w.treat_as_p1 = settings.treat_as_p1;
    w.crystal = &crystal;
    w.PSQ = settings.PSQ;
    qmop_open(D, w, settings.units.bindop);
    qmop_table_heading(D, w);
    qmop_first_pass(D, w, clamps);
    qmop_new_limits(w);
    qmop_second_pass(D, w, clamps);
    qmop_third_pass(D, w, clamps);
    qmop_ambiguity(D, w);
    qmop_figure_limits(D, w);
    qmop_clear_marks(D, w, clamps);
    qmop_mean_e2(D);

    // 11. The phase sine table.
    QM38();

    // 12. The report of the symbolic addition starts here.
    if (D.IPSQ != 1 && D.IDC > 1) {
        for (const char* line : {"", " ***** Origin fixation *****", ""}) listing(line);
        for (const char* line : {"", " ***** Origin fixation *****", ""}) aux(line);
    }
    report_clamped_words(clamps, "QMOP");
}

}  // namespace tormex
