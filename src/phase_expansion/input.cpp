#include "phase_expansion/input.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kernel/control_data.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/histogram.hpp"
#include "kernel/item_files.hpp"
#include "kernel/record_reader.hpp"
#include "kernel/reflection_codes.hpp"
#include "kernel/reflection_symmetry.hpp"
#include "kernel/run_log.hpp"
#include "kernel/statistics.hpp"
#include "phase_expansion/centre_search.hpp"
#include "phase_expansion/difta.hpp"
#include "phase_expansion/gelmor_run.hpp"
#include "phase_expansion/origin_shift.hpp"
#include "phase_expansion/packed_index.hpp"
#include "phase_expansion/table_rows.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr const char* kDiftinName = "DIFTIN";
constexpr int32_t kLoadStart = 500;  // the loading area starts behind word 500
constexpr int32_t kLoadWords = kLoadingRowWords;  // words of a record while loading
constexpr int32_t kTableWords = kInputRowWords;   // words of a record in the table
constexpr int32_t kLoadFull = kItabWords - 2 * kLoadWords;  // 59858
constexpr int32_t kMaxref = 2047;    // cap on the reflection-table dimension
constexpr int32_t kMctMax = 32767;   // the largest packed index the address table may need
constexpr int32_t kBins = 100;       // bins of the E1 histogram
constexpr int32_t kRaiseRepeats = 20;  // raises of E1min in a row before the data count as unscaled

const FArray<FStr<6>, 8> kKeywords = {FStr<6>("GELMOR"), FStr<6>("NCEST"),  FStr<6>("ACCEPT"),
                                      FStr<6>("LOCCEN"), FStr<6>("STLMAX"), FStr<6>("MAXHKL"),
                                      FStr<6>("TORP1"),  FStr<6>("PRINT")};

// The loading record at base b.
LoadingRow loading_record(DiftaRecord& DIFTA, int32_t b) { return loading_row(DIFTA, b); }

// The items of the records this stage reads, by name. The GELMOR block: NCEST gives the count of
// starting sets and then the E values they start from, ACCEPT the quality a trial needs and the
// most trials, STLMAX its one value. The head of E100 ("E100 CODE NGN NSP E2ALE E2CLE"): the
// counts of general and special reflections and the sums of E**2 of the acentric and centric
// ones. The run-log entry of the difference data: MHKL as its fifth and NREFL1 as its sixth word,
// the limits h, k, l as its numbers 4 to 6 and the count of reflections as its seventh.
constexpr int32_t kNcestCount = 1;
constexpr int32_t kNcestFirstStart = 2;
constexpr int32_t kAcceptQuality = 1;
constexpr int32_t kAcceptMostTrials = 2;
constexpr int32_t kE100General = 1;
constexpr int32_t kE100Special = 2;
constexpr int32_t kE100AcentricSum = 3;
constexpr int32_t kE100CentricSum = 4;
constexpr int32_t kLogMhklWord = 5;
constexpr int32_t kLogNrefl1Word = 6;
constexpr int32_t kLogFirstLimit = 4;
constexpr int32_t kLogReflections = 7;

void require_numbers(const ParsedRecord& rec, int32_t count, int32_t key, const char* keyword) {
    if (rec.NFNUM == count) return;
    KERROR(" " + std::string(keyword) + " needs " + std::to_string(count) + " numbers", key, kDiftinName);
}

// Step 2: the GELMOR block of the control data.
void read_control_block(DiftaRecord& DIFTA, GelmorSettings& settings, InputControl& req) {
    DiftaRecord& d = DIFTA;
    const int32_t ICOND = settings.units.control_data;
    int32_t KEND = 0;
    RDCOND(ICOND, kKeywords, 8, KEND);
    if (KEND != 1) KERROR("Error reading CONDA file", 0, kDiftinName);
    for (;;) {
        const ParsedRecord rec = read_control_record(ICOND, kKeywords, 8, KEND);
        if (KEND == 0) return;
        switch (KEND) {
            case 2:
                require_numbers(rec, 6, 211, "NCEST");
                d.NC = std::min(INT(rec.FNUM(kNcestCount)), 5);
                for (int i = 1; i <= 5; ++i) d.ESTART(i) = rec.FNUM(kNcestFirstStart + i - 1);
                break;
            case 3:
                require_numbers(rec, 2, 212, "ACCEPT");
                d.QEET = std::max(rec.FNUM(kAcceptQuality), 0.5f);
                d.MAXT = INT(rec.FNUM(kAcceptMostTrials));
                if (d.MAXT < 10) d.MAXT = 60;
                break;
            case 4:
                require_numbers(rec, 3, 213, "LOCCEN");
                for (int i = 1; i <= 3; ++i) d.TO(i) = rec.FNUM(i);
                d.IDC = 1;
                break;
            case 5:
                require_numbers(rec, 1, 214, "STLMAX");
                settings.STLMAX = rec.FNUM(kAnswerNumber);
                break;
            case 6:
                require_numbers(rec, 3, 215, "MAXHKL");
                for (int i = 1; i <= 3; ++i) req.limits(i) = NINT(rec.FNUM(i));
                break;
            case 7:
                req.torp1 = true;
                settings.treat_as_p1 = true;
                break;
            case 8:  // the record reader has switched extended print on as it read PRINT
                break;
            default:  // the block name
                break;
        }
    }
}

// Step 3: the head of E100; the file stays open behind it for the figures of merit.
void read_e100_head(DiftaRecord& DIFTA, const GelmorSettings& settings) {
    DiftaRecord& d = DIFTA;
    const int32_t IE100 = settings.units.e100;
    int32_t KINQ = 0;
    FILINQ(IE100, "E100", Form::Formatted, Access::Input, KINQ);
    if (KINQ == -1) KERROR("No E100 file found", 0, kDiftinName);
    const FStr<6> none;
    const ParsedRecord rec = read_record(IE100, FSpan<const FStr<6>>(&none, 1), 1);
    if (rec.LEND != 0 || rec.NLIT < 2 || !(rec.keyword() == "E100") || !(rec.LIT(kNameWord) == settings.CCODE) ||
        rec.NFNUM < 4) {
        KERROR("Error reading E100 file", 0, kDiftinName);
    }
    d.NGN = INT(rec.FNUM(kE100General));
    d.NSP = INT(rec.FNUM(kE100Special));
    d.E2ALE = rec.FNUM(kE100AcentricSum);
    d.E2CLE = rec.FNUM(kE100CentricSum);
}

// Step 4: the run-log entry of the difference data. True when the entry says that the data were
// expanded to P1.
bool read_run_log_entry(DiftaRecord& DIFTA, const GelmorUnits& units) {
    DiftaRecord& d = DIFTA;
    const int32_t IQML = units.run_log;
    int32_t KLOG = 0;
    const ParsedRecord rec = read_log_entry(IQML, FStr<6>("GELMOR"), KLOG);
    FILCLO(IQML, Disposition::Keep);
    if (KLOG <= 0 || rec.NLIT < 6 || !(rec.LIT(kLogNrefl1Word) == "NREFL1") || !(rec.LIT(kLogMhklWord) == "MHKL") ||
        rec.NFNUM < 7) {
        KERROR("Error reading QMLOG file", 0, kDiftinName);
    }
    for (int i = 1; i <= 3; ++i) d.MAXHKL(i) = NINT(rec.FNUM(kLogFirstLimit + i - 1));
    d.NREFL1 = INT(rec.FNUM(kLogReflections));
    bool p1 = false;
    for (int32_t i = kLogNrefl1Word + 1; i <= rec.NLIT; ++i) p1 = p1 || rec.LIT(i) == "P1";
    return p1;
}

// Step 5.
void check_input(const DiftaRecord& DIFTA) {
    const DiftaRecord& d = DIFTA;
    if (d.MAXHKL(1) == 0 && d.MAXHKL(2) == 0 && d.MAXHKL(3) == 0) KERROR("No MAXHKL given on QMLOG file", 0, kDiftinName);
    if (d.NREFL1 == 0) KERROR("No NREFL1 given on QMLOG file", 0, kDiftinName);
    if (d.NSP == 0 && d.NGN == 0) KERROR("No NGN or NSP given on E100 file", 0, kDiftinName);
    // Both sums are 0 when the chain passed every reflection on: no fault.
    if (d.E2CLE < 0.01f && d.E2ALE < 0.01f) aux(" No E2ALE or E2CLE on E100 file: every reflection was passed on");
}

// The data decide whether they are expanded to P1; a TORP1 record that says otherwise is named.
void settle_p1_treatment(bool expanded_data, bool torp1, GelmorSettings& settings) {
    if (expanded_data == torp1) return;
    const std::string line = expanded_data ? " Data of BINDUA are expanded to P1: treated as P1 without TORP1"
                                           : " TORP1 ignored: the data of BINDUA are not expanded to P1";
    listing(line);
    WR24();
    settings.treat_as_p1 = expanded_data;
}

void both_listings(const std::string& line) {
    listing(line);
    WR24();
    aux(line);
}

// Step 8: the origin onto a centre of symmetry of the partial structure.
void fix_enantiomorph(InputResults parts) {
    DiftaRecord& d = parts.DIFTA;
    if (d.IDC == 0) LOCCEN(d, parts.settings, parts.crystal, parts.atoms, d.IDC, d.TO);
    if (d.IDC > 0) {
        d.KORIS = 1;
        d.IDC = 1;
    }
    if (d.IDC != 0 && d.IICENT != 1) {
        aux(" Input LOCCEN ignored");
        aux("");
        d.IDC = 0;
        d.KORIS = 0;
    }
    if (d.IDC == 0 || d.IICENT != 1) return;
    for (const char* line : {"", " ***** Enantiomorph fixation *****", ""}) listing(line);
    WR24();
    for (const char* line : {"", " ***** Enantiomorph fixation *****", ""}) aux(line);
    if (std::abs(d.TO(3)) < 0.001f && std::abs(d.TO(2)) < 0.001f && std::abs(d.TO(1)) < 0.001f) {
        d.KORIS = 0;
        return;
    }
    both_listings(" The origin is shifted over a vector (" + edit_F(d.TO(1), 6, 3) + "," + edit_F(d.TO(2), 6, 3) +
                  "," + edit_F(d.TO(3), 6, 3) + ",)");
    aux(std::string(" All phases printed by GELMOR are in agreement with the") + " new origin");
    aux(std::string(" phases on the final output file are") + " set back to the original origin");
    shift_operators_to(parts.crystal, parts.SAVED_TSYMM, d.TO, parts.settings.treat_as_p1);
}

// Step 10: tangent cycles and their E limits.
void set_cycles(DiftaRecord& DIFTA, float EMIN) {
    DiftaRecord& d = DIFTA;
    // Every kind of ambiguity gets the default count: a fixation without cycles would leave the
    // tangent refinement nothing to parts.
    if (d.NC < 1) d.NC = d.NREFL1 < 200 ? 2 : 3;
    d.IDC3 = d.IDC + 1;
    if (d.ESTART(1) <= 0.1f) {
        const float X = d.IICENT == 2 ? 1.5f : 1.3f;
        for (int32_t i = 1; i <= d.NC; ++i) d.ESTART(i) = X - 0.1f * static_cast<float>(i / 2);
    }
    aux("");
    aux(" Start    E1min = " + edit_F(EMIN, 4, 2) + "       Tangent formula:");
    std::string line = edit_X(29) + "minimum Er for" + edit_I(d.NC, 2) + " cycles :   ";
    for (int32_t i = 1; i <= d.NC; ++i) line += edit_F(d.ESTART(i), 5, 2);
    aux(line);
    if (d.IDC == 1) {
        d.ESTART(1) -= 0.1f;
        d.ESTAR1 = d.ESTART(1);
        aux(edit_X(26) + "Min E1 for cycle zero (with symbols): " + edit_F(d.ESTAR1, 4, 2));
    }
    aux(" MAXHKL:" + edit_I(d.MAXHKL(1), 4) + edit_I(d.MAXHKL(2), 4) + edit_I(d.MAXHKL(3), 4));
}

// The E1 histogram of the records in the loading area.
struct E1Histogram {
    FArray<int32_t, kBins> KARR;
    int32_t KEND = 0;
    void open(float lo, float hi) {
        float v = lo;
        VALDIS(-1, v, hi, KARR, kBins, KEND);
    }
    void add(float e1) { VALDIS(0, e1, 0.0f, KARR, kBins, KEND); }
    float cut_for_largest(int32_t n) {
        float v = 0.0f;
        VALDIS(n, v, 0.0f, KARR, kBins, KEND);
        return v;
    }
};

// State of the loading (step 13).
struct Loading {
    int32_t NCOUNT = kLoadStart;
    float EMIN = 0.9f;
    float EMINO = 0.9f;
    float EMAX = 1.8f;
    int32_t MAXRE = 0;
    E1Histogram hist;
};

// Adds the expected E**2 of a reflection left out of the table to the sums of the left-out ones.
void add_left_out(DiftaRecord& DIFTA, int32_t IT, float EEX) {
    if (IT <= 1) {
        DIFTA.E2ALE += EEX;
    } else {
        DIFTA.E2CLE += EEX;
    }
}

// Drops the loaded records below EMIN (their expected E**2 to the left-out sums) and moves the
// others to the front of the loading area; the histogram takes the E1 of those kept.
void compact_loading_area(DiftaRecord& DIFTA, Loading& ld) {
    int32_t to = kLoadStart;
    for (int32_t b = kLoadStart; b < ld.NCOUNT; b += kLoadWords) {
        const LoadingRow row = loading_record(DIFTA, b);
        if (hundredths(row.e1_code()) < ld.EMIN) {
            add_left_out(DIFTA, row.restriction(), hundredths(row.expected_e2_code()));
            continue;
        }
        if (to != b) {
            loading_record(DIFTA, to).copy_from(row);
        }
        ld.hist.add(hundredths(loading_record(DIFTA, to).e1_code()));
        to += kLoadWords;
    }
    ld.NCOUNT = to;
}

void show_scaling_error(const Loading& ld) {
    std::vector<std::string> lines;
    lines.push_back(" Expected scaling error: distribution of E1 values:");
    lines.push_back(edit_X(3) + edit_F(ld.EMAX - 1.00f, 5, 2) + edit_F(ld.EMAX - 0.99f, 5, 2) +
                    edit_F(ld.EMAX - 0.98f, 5, 2) + edit_F(ld.EMAX - 0.97f, 5, 2) + "  ....");
    for (int32_t i = 1; i <= kBins; i += 12) {
        std::string l = edit_X(5);
        for (int32_t j = i; j <= std::min(i + 11, kBins); ++j) l += edit_I(ld.hist.KARR(j), 5);
        lines.push_back(l);
    }
    for (const std::string& l : lines) listing(l);
    WR24();
    for (const std::string& l : lines) aux(l);
}

// The loading area is full: E1min rises until the MAXRE strongest remain, the weaker records are
// dropped, and this repeats until a record fits again.
void raise_emin(DiftaRecord& DIFTA, Loading& ld) {
    for (int32_t repeat = 1; ld.NCOUNT >= kLoadFull; ++repeat) {
        if (repeat > kRaiseRepeats) {
            KERROR("Scaling error: E1 values too large for the reflection table", 0, kDiftinName);
        }
        ld.EMIN = ld.hist.cut_for_largest(ld.MAXRE);
        WR24();
        aux(" Too many refl.; new E1min =" + edit_F(ld.EMIN, 5, 2));
        if (ld.EMIN > ld.EMAX) {
            show_scaling_error(ld);
            ld.EMIN = ld.EMAX;
            aux(" Reset: ........ new E1min =" + edit_F(ld.EMIN, 5, 2));
            if (ld.EMIN > ld.EMINO + 1.0f) {
                listing(" Too many tryals: scaling error!: see what happens.");
                WR24();
            }
        }
        ld.EMAX = ld.EMIN + 0.9f;
        ld.hist.open(ld.EMIN, ld.EMAX);
        compact_loading_area(DIFTA, ld);
    }
}

// One BINDUA item into the loading area, or into the left-out sums.
void load_item(InputResults parts, const BinduaItem& item, Loading& ld) {
    DiftaRecord& d = parts.DIFTA;
    FArray<float, 3> HKL;
    HKLC1U(item(BinduaLayout::kHcode), HKL);
    float STL = 0.0f, STL2 = 0.0f;
    HKLSTL(parts.crystal, HKL, STL, STL2);
    const int32_t IT = parts.settings.treat_as_p1 ? 1 : IPHFIX(parts.crystal, HKL);
    const float E1 = item(BinduaLayout::kE1);
    const float E2 = item(BinduaLayout::kE2);
    const float EEX = E2EXP(IT - 1, E1, E2);
    FArray<int32_t, 3> IH;
    for (int i = 1; i <= 3; ++i) IH(i) = NINT(HKL(i));
    if (STL > parts.settings.STLMAX || E1 < ld.EMIN || std::abs(IH(3)) > d.MAXHKL(3) || std::abs(IH(2)) > d.MAXHKL(2) ||
        std::abs(IH(1)) > d.MAXHKL(1)) {
        add_left_out(d, IT, EEX);
        return;
    }
    const LoadingRow row = loading_record(d, ld.NCOUNT);
    for (int i = 1; i <= 3; ++i) row.index(i) = to_word(IH(i), parts.clamps);
    row.e1_code() = to_word(hundredths_nearest(E1), parts.clamps);
    float P1 = item(BinduaLayout::kP1);
    float P2 = item(BinduaLayout::kP2);
    const int32_t IE2 = hundredths_nearest(E2);
    row.e2_code() = to_word(InputRow::e2_word(IE2, std::abs(P1 - P2) < 5.0f), parts.clamps);
    if (d.KORIS == 1) {
        const ShiftedPhases s = ORSHIF(HKL, d.TO, P1, P2, 0.0f, d.KORIS);
        P1 = s.P1;
        P2 = s.P2;
    }
    int32_t IP1 = NINT(P1);
    if (IP1 >= 360) IP1 -= 360;
    row.phase() = to_word(IP1, parts.clamps);
    row.weight_code() = to_word(weight_code_nearest(item(BinduaLayout::kW1)), parts.clamps);
    row.restriction() = to_word(IT, parts.clamps);
    row.expected_e2_code() = to_word(hundredths_nearest(EEX), parts.clamps);
    ld.hist.add(E1);
    ld.NCOUNT += kLoadWords;
    if (ld.NCOUNT >= kLoadFull) raise_emin(d, ld);
}

// Records of the loading area whose E1 reaches EMIN.
int32_t count_from(DiftaRecord& DIFTA, const Loading& ld, float EMIN) {
    int32_t n = 0;
    for (int32_t b = kLoadStart; b < ld.NCOUNT; b += kLoadWords) n += hundredths(loading_record(DIFTA, b).e1_code()) >= EMIN ? 1 : 0;
    return n;
}

// E1min for at most `rows` records: the histogram's cut for the MAXRE strongest, raised to the
// next stored E1 value when more than `rows` still reach it, so that the table keeps the
// strongest records whatever their order in the file.
float final_emin(DiftaRecord& DIFTA, Loading& ld, int32_t rows) {
    float EMIN = ld.hist.cut_for_largest(ld.MAXRE);
    if (count_from(DIFTA, ld, EMIN) <= rows) return EMIN;
    std::vector<int16_t> e1;
    for (int32_t b = kLoadStart; b < ld.NCOUNT; b += kLoadWords) {
        const int16_t code = loading_record(DIFTA, b).e1_code();
        if (hundredths(code) >= EMIN) e1.push_back(code);
    }
    std::nth_element(e1.begin(), e1.begin() + rows, e1.end(), std::greater<int16_t>());
    return hundredths(e1[static_cast<std::size_t>(rows)] + 1);
}

// Step 14: the 8-word table directly behind the address table.
void build_table(DiftaRecord& DIFTA, Loading& ld, int32_t bindua_items) {
    DiftaRecord& d = DIFTA;
    WR24();
    aux(" Number of reflections input from file BINDUA:" + edit_I(bindua_items, 6));
    const int32_t n = (ld.NCOUNT - kLoadStart) / kLoadWords;
    if (n == 0) KERROR("No reflection above E1min for GELMOR", 0, kDiftinName);
    const int32_t rows = std::min(kMaxref, (kItabWords - d.MCT) / kTableWords - 5) + 5;
    if (n >= ld.MAXRE + 5) {
        ld.EMIN = final_emin(DIFTA, ld, rows);
        aux(" Too many refl.; new E1min =" + edit_F(ld.EMIN, 5, 2));
    }
    // Records shrink from 9 to 8 words towards the front: the writer never passes the reader.
    int32_t out = kLoadStart;
    for (int32_t b = kLoadStart; b < ld.NCOUNT; b += kLoadWords) {
        const LoadingRow row = loading_record(DIFTA, b);
        const bool general = row.is_general();
        const float e1 = hundredths(row.e1_code());
        const float expected_e2 = hundredths(row.expected_e2_code());
        if (e1 < ld.EMIN) {
            add_left_out(DIFTA, general ? 1 : 2, expected_e2);
            continue;
        }
        if (general) {
            d.E2AGE_sum += expected_e2;
            d.E2AG_sum(1) += e1 * e1;
        } else {
            d.E2CGE_sum += expected_e2;
            d.E2CG_sum(1) += e1 * e1;
        }
        // The input form is the loading form without its last word.
        input_row(d, out).take_loading(row);
        out += kTableWords;
    }
    const int32_t length = out - kLoadStart;
    // Then behind the address table: upward from the last word, downward from the first.
    if (d.MCT > kLoadStart) {
        for (int32_t i = length; i >= 1; --i) d.ITAB(d.MCT + i) = d.ITAB(kLoadStart + i);
    } else if (d.MCT < kLoadStart) {
        for (int32_t i = 1; i <= length; ++i) d.ITAB(d.MCT + i) = d.ITAB(kLoadStart + i);
    }
    for (int32_t i = d.MCT + length + 1; i <= kItabWords; ++i) d.ITAB(i) = 0;
    d.input_last_base = d.MCT + length - kTableWords;
    d.input_record_words = kTableWords;
}

// Step 12: the report of the fitting and the dimensions of the two tables.
int32_t report_fitting(DiftaRecord& DIFTA, const StorageFit& fit) {
    DiftaRecord& d = DIFTA;
    int32_t ck = 1;
    int32_t cl = 1;
    packing_divisors(d.MCTLAT, ck, cl);
    if (fit.reduced) {
        aux(" Storage too small; new MAXHKL: " + edit_I(d.MAXHKL(1), 3) + edit_I(d.MAXHKL(2), 3) +
            edit_I(d.MAXHKL(3), 3));
    }
    aux(" Packed indices are" + edit_I(d.MCH, 14) + "*H + " + edit_I(d.MCK, 4) + "*K/" + edit_I(ck, 1) + " + L/" +
        edit_I(cl, 1));
    aux(" Dimension of address table is" + edit_I(d.MCT, 22));
    const int32_t MAXRE = std::min((kItabWords - d.MCT) / 10, kMaxref - 5);
    aux(" Dimension of reflection table is" + edit_I(MAXRE, 19));
    return MAXRE;
}

}  // namespace

StorageFit fit_storage(DiftaRecord& DIFTA, int32_t ILATT) {
    DiftaRecord& d = DIFTA;
    int32_t& MAXH = d.MAXHKL(1);
    int32_t& MAXK = d.MAXHKL(2);
    int32_t& MAXL = d.MAXHKL(3);
    const int32_t Href = MAXH, Kref = MAXK, Lref = MAXL;
    d.MCTLAT = 1;
    StorageFit fit;
    for (;;) {
        set_packing_constants(d);
        if (d.MCT <= kMctMax) break;
        if (fit.step == 1) {
            fit.step = 2;
            if (d.MCT > kMctMax * 5 / 4 && ILATT != 1) {
                d.MCTLAT = ILATT;
                if (ILATT == 6 && d.MCT <= kMctMax * 7 / 3) d.MCTLAT = 3;
                continue;
            }
        } else if (fit.step == 4) {
            fit.FR *= 1.02f;
        }
        fit.reduced = true;
        fit.FR *= 1.0f + (static_cast<float>(d.MCT) / static_cast<float>(kMctMax) - 1.0f) / 3.0f;
        MAXH = INT(static_cast<float>(Href) / fit.FR + 1.0f);
        MAXK = INT(static_cast<float>(Kref) / fit.FR + 1.0f);
        MAXL = INT(static_cast<float>(Lref) / fit.FR + 1.0f);
        if (fit.step < 4) ++fit.step;
    }
    return fit;
}

// Step 1: everything the stage decides starts afresh.
void DIFTIN_start(InputResults parts) {
    DiftaRecord& d = parts.DIFTA;
    WR24();
    for (int i = 1; i <= 3; ++i) {
        d.MAXHKL(i) = 0;
        d.TO(i) = 0.0f;
    }
    for (int i = 1; i <= 5; ++i) d.ESTART(i) = 0.0f;
    for (int i = 1; i <= 7; ++i) d.E2AG_sum(i) = d.E2CG_sum(i) = d.E2AG_mean(i) = d.E2CG_mean(i) = 0.0f;
    for (int32_t i = 1; i <= kItabWords; ++i) d.ITAB(i) = 0;
    aux("");
    aux(" Available storage: " + edit_I(kItabWords, 6));
    d.NC = 0;
    d.E2AGE_sum = d.E2CGE_sum = 0.0f;
    d.NREFL1 = 0;
    d.IDC = 0;
    d.QEET = 0.8f;
    d.MAXT = 60;
    take_clamped_words(parts.clamps);
}

InputControl DIFTIN_control(InputResults parts) {
    InputControl req;
    read_control_block(parts.DIFTA, parts.settings, req);
    return req;
}

void DIFTIN(InputResults parts, const InputControl& req) {
    DiftaRecord& d = parts.DIFTA;
    GelmorSettings& settings = parts.settings;
    read_e100_head(d, settings);
    const bool expanded_data = read_run_log_entry(d, settings.units);
    check_input(d);
    for (int i = 1; i <= 3; ++i) {
        if (req.limits(i) > 0) d.MAXHKL(i) = std::min(d.MAXHKL(i), req.limits(i));
    }
    settle_p1_treatment(expanded_data, req.torp1, settings);
    d.KORIS = 0;
    d.IICENT = settings.treat_as_p1 ? 1 : parts.crystal.ICENT;
    fix_enantiomorph(parts);

    ItemFileReader bindua;
    bindua.open(settings.units.bindua, "BINDUA", BinduaLayout::kItemValues);
    WR24();
    aux(" Input atoms resulted in R2 =" + edit_F(settings.R2X, 6, 3));
    if (settings.PSQ > 0.99f) KERROR("PSQ too big...", 310, kDiftinName);

    Loading ld;
    set_cycles(d, ld.EMIN);
    const StorageFit fit = fit_storage(d, parts.crystal.ILATT);
    ld.MAXRE = report_fitting(d, fit);

    ld.EMINO = ld.EMIN;
    ld.EMAX = ld.EMIN + 0.9f;
    ld.hist.open(ld.EMIN, ld.EMAX);
    int32_t& items = parts.input_counts.bindua_items;
    items = 0;
    BinduaItem item;
    while (bindua.next(item)) {
        ++items;
        load_item(parts, item, ld);
    }
    build_table(d, ld, items);
    report_clamped_words(parts.clamps, kDiftinName);
}

}  // namespace tormex
