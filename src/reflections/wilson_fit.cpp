#include "reflections/wilson_fit.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kernel/shared_records.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Moves shell "from" of the one-dimensional Wilson arrays to position "to".
void move_shell(int32_t from, int32_t to) {
    WILS.NOW(to) = WILS.NOW(from);
    WILS.NUW(to) = WILS.NUW(from);
    WILS.AW(to) = WILS.AW(from);
    WILS.AAW(to) = WILS.AAW(from);
    WILS.BW(to) = WILS.BW(from);
}

// Adds shells "from".."to" into position "into" (the first of them or an earlier one).
void pool_shells(int32_t into, int32_t from, int32_t to) {
    int32_t now = 0, nuw = 0;
    float aw = 0.0f, aaw = 0.0f, bw = 0.0f;
    for (int32_t k = from; k <= to; ++k) {
        now += WILS.NOW(k);
        nuw += WILS.NUW(k);
        aw += WILS.AW(k);
        aaw += WILS.AAW(k);
        bw += WILS.BW(k);
    }
    WILS.NOW(into) = now;
    WILS.NUW(into) = nuw;
    WILS.AW(into) = aw;
    WILS.AAW(into) = aaw;
    WILS.BW(into) = bw;
}

std::string test_record(const char* head, float scale) {
    return std::string(head) + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3) +
           edit_F(scale, 8, 4);
}

// ---------------------------------------------------------------------------------------------
// The printer plot.

// Columns of the drawing area; a plot line shows buffer columns 1..78 or, beside a label, 7..78.
constexpr int32_t kPlotColumns = 78;
using PlotLine = FArray<char, kPlotColumns>;

std::string plot_columns(const PlotLine& CH, int32_t from, int32_t to) {
    const FSpan<const char> part = CH.flat().sub(from, to - from + 1);
    return std::string(part.begin(), part.end());
}

// The weighted straight line y = C + S x; the weight of a point is its count of observed
// reflections, at least 1.
void fit_weighted_line(FSpan<const float> Y, FSpan<const float> X, FSpan<const int32_t> NOW,
                       FSpan<const int32_t> NUW, int32_t N, float& C, float& S) {
    float WWW = 0.0f, SX = 0.0f, SY = 0.0f, SXX = 0.0f, SXY = 0.0f;
    for (int32_t I = 1; I <= N; ++I) {
        int32_t iw = NOW(I) - NUW(I);
        if (iw < 1) iw = 1;
        const float w = static_cast<float>(iw);
        WWW += w;
        SX += w * X(I);
        SY += w * Y(I);
        SXX += w * X(I) * X(I);
        SXY += w * X(I) * Y(I);
    }
    S = (SX * SY - WWW * SXY) / (SX * SX - WWW * SXX);
    C = (SY - S * SX) / WWW;
}

// The ranges of the plot and its axis labels.
struct PlotFrame {
    float YMIN = 0.0f;
    float YSCAL = 0.0f;
    float YFAC = 0.0f;
    float XFAC = 0.0f;
    FArray<float, 6> YAXIS;  // labels of the border and of rows 4, 8, 12, 16, top to bottom
    FArray<float, 6> XAXIS;  // labels 2..6 of the x axis
};

PlotFrame plot_frame(FSpan<const float> Y, FSpan<const float> X, int32_t N) {
    PlotFrame f;
    float YMIN = Y(1), YMAX = Y(1);
    for (int32_t I = 2; I <= N; ++I) {
        YMIN = std::fmin(YMIN, Y(I));
        YMAX = std::fmax(YMAX, Y(I));
    }
    float XMAX = 1.125f * X(N);
    if (!(XMAX > 0.0f)) XMAX = 1.0f;
    float d = 0.2f * (YMAX - YMIN);
    // All points at one height: a band of one unit on either side keeps them on the middle row.
    if (!(d > 0.0f)) d = 1.0f;
    YMAX = YMAX + d;
    YMIN = YMIN - d;
    f.YMIN = YMIN;
    f.YSCAL = YMAX - YMIN;
    f.YFAC = 20.0f / f.YSCAL;
    f.XFAC = 80.0f / XMAX;
    for (int32_t k = 1; k <= 6; ++k) f.YAXIS(k) = YMAX - static_cast<float>(k - 1) * f.YSCAL / 5.0f;
    for (int32_t k = 2; k <= 6; ++k) f.XAXIS(k) = static_cast<float>(k - 1) * XMAX / 5.0f;
    return f;
}

// Row I of the fitted line: its dot and, where the line crosses many columns within the row, a
// dotted stretch. Columns far outside the buffer draw nothing (their distance is taken in 64 bits).
void draw_line_in_row(PlotLine& CH, const PlotFrame& f, int32_t I, float C, float S) {
    const float yi = f.YMIN + f.YSCAL * static_cast<float>(20 - I) / 20.0f;
    const float yi1 = f.YMIN + f.YSCAL * static_cast<float>(20 - (I + 1)) / 20.0f;
    const int32_t L = INT((yi - C) / S * f.XFAC + 0.5f);
    const int32_t L1 = INT((yi1 - C) / S * f.XFAC + 0.5f);
    if (L >= 1 && L <= kPlotColumns) CH(L) = '.';
    if (std::llabs(static_cast<int64_t>(L) - L1) <= 5) return;
    int32_t from = 0, to = 0;
    if (S >= 1.0e-5f) {
        from = L1 + 3;
        to = L - 3;
    } else {
        from = L + 3;
        to = L1 - 3;
    }
    if (from < 2) from = 2;
    if (to > kPlotColumns) to = kPlotColumns;
    for (int32_t k = from; k <= to; k += 3) CH(k) = '.';
}

// The points that lie on row I; one beyond the right edge is marked in the last column.
void draw_points_in_row(PlotLine& CH, const PlotFrame& f, int32_t I, FSpan<const float> Y, FSpan<const float> X,
                        int32_t N) {
    for (int32_t J = 1; J <= N; ++J) {
        if (INT((Y(J) - f.YMIN) * f.YFAC + static_cast<float>(I) + 0.5f) != 20) continue;
        const int32_t L = INT(X(J) * f.XFAC + 0.5f);
        if (L >= 1 && L <= kPlotColumns) CH(L) = 'X';
        if (L > kPlotColumns) CH(kPlotColumns) = '+';
    }
}

// A labelled line: the label in front of buffer columns 7..78.
std::string labelled_line(const PlotLine& CH, float label) {
    return " *" + edit_F(label, 5, 2) + " " + plot_columns(CH, 7, kPlotColumns);
}

void print_border(PlotLine& CH, float label) {
    KERNZ1('*', CH, kPlotColumns);
    aux(labelled_line(CH, label));
}

// ---------------------------------------------------------------------------------------------
// The steps of the fit.

void print_table_head(bool wilson) {
    aux(" ");
    if (wilson) {
        aux(" Data for WILSON plot:");
        aux(" Range  NOBS NUNOBS  <FO2/F2>  STL2  ln<FO2/F2>");
    } else {
        aux(" Data for WILSON-PARTHASARATHY plot:");
        aux(std::string(" Range  NOBS NUNOBS  <FO2/F2>  <(FP2+F2R)/F2>  STL2 ") + " ln<FO2/(FP2+F2R)>");
    }
}

// Few reflections: the nine shells pooled into four. Gives the number of shells in use.
int32_t pool_sparse_shells(int32_t NNOW) {
    if (NNOW >= 400) return 9;
    pool_shells(1, 1, 2);
    pool_shells(2, 3, 4);
    pool_shells(3, 5, 6);
    pool_shells(4, 7, 9);
    return 4;
}

// Drops the shells with too few reflections, turns the kept ones into means and their plotted
// logarithms. Gives the number of shells kept.
int32_t average_shells(int32_t NRS, int32_t NNOW, bool wilson, bool extended) {
    int32_t I = 1;
    while (I <= NRS) {
        const bool keep = NNOW >= 400 ? WILS.NOW(I) > 25 : WILS.NOW(I) > NNOW / 20;
        if (!keep) {
            NRS = NRS - 1;
            if (I > NRS) break;
            for (int32_t k = I; k <= NRS; ++k) move_shell(k + 1, k);
            continue;
        }
        const float n = static_cast<float>(WILS.NOW(I));
        WILS.AW(I) = WILS.AW(I) / n;
        WILS.AAW(I) = WILS.AAW(I) / n;
        WILS.BW(I) = WILS.BW(I) / n;
        if (wilson || WILS.AAW(I) < 0.001f) WILS.AAW(I) = 1.0f;
        if (WILS.AW(I) < 1.0e-4f) WILS.AW(I) = 1.0e-4f;
        const float X1 = std::log(WILS.AW(I) / WILS.AAW(I));
        if (extended) {
            if (wilson) {
                aux(" " + edit_I(I, 3) + edit_I(WILS.NOW(I), 8) + edit_I(WILS.NUW(I), 5) + edit_F(WILS.AW(I), 11, 4) +
                    edit_F(WILS.BW(I), 8, 4) + edit_F(X1, 10, 4));
            } else {
                aux(" " + edit_I(I, 3) + edit_I(WILS.NOW(I), 8) + edit_I(WILS.NUW(I), 5) + edit_F(WILS.AW(I), 11, 4) +
                    edit_F(WILS.AAW(I), 13, 4) + edit_F(WILS.BW(I), 11, 4) + edit_F(X1, 13, 4));
            }
        }
        WILS.AW(I) = X1;
        I = I + 1;
    }
    return NRS;
}

void print_plot_titles(bool wilson) {
    if (wilson) {
        aux(" Input values for WILSON plot:   Overall B =" + edit_F(XDATX.BOV, 7, 3) + "  Scale SC =" +
            edit_F(XDATX.SCALE, 9, 5));
        aux(" ");
        aux(" WILSON plot");
        aux(" LN <FO**2/F2>");
    } else {
        aux(" ");
        aux(" Input values for WILSON-PARTHASARATHY plot: Bp=" + edit_F(XDATX.BP, 7, 3) + "  Br=" +
            edit_F(XDATX.BR, 7, 3));
        aux(" ");
        aux(" ");
        aux(" WILSON-PARTHASARATHY plot ");
        aux(" LN <FO**2/(FP**2+F2R)>");
        listing(" ");
        listing(" WILSON-PARTHASARATHY plot results");
    }
}

// The scale from the intercept; false when it is rejected. In the Wilson plot a scale other
// than the default 1.0 is the user's and stays (the WILSON code then says so with -4).
bool take_scale(bool wilson, float C, int32_t& KEYWIL) {
    const float SCALET = std::exp(-C / 2.0f);
    if (SCALET < 0.001f) {
        listing(" WIL-PAR Scale:" + edit_F(SCALET, 10, 6) + " not accepted ");
        aux(test_record(" $TE SCALE W.P.x", SCALET) + std::string(12, ' ') + edit_I(KEYWIL, 5));
        return false;
    }
    if (!wilson) {
        XDATX.SCALE = SCALET;
    } else if (NINT(XDATX.SCALE * 10000.0f) == 10000) {
        XDATX.SCALE = SCALET;
    } else {
        KEYWIL = -4;
        listing(" CONDAT Scale:" + edit_F(XDATX.SCALE, 8, 4) + " retained ");
    }
    return true;
}

// The temperature factor from the slope, applied as a shift of BP; in the Wilson plot a BOV
// other than the default 2.0 is the user's and stays.
void take_temperature_factor(bool wilson, float S, int32_t& KEYWIL) {
    const float BD = -S / 2.0f;
    const float BPT = XDATX.BP + BD;
    if (!(BPT > 0.001f && BPT <= 25.0f)) {
        listing(" WIL-PAR Scale+Bov:" + edit_F(XDATX.SCALE, 8, 4) + edit_F(BPT, 7, 3) + " not accepted ");
        aux(test_record(" $TE SCALE W.P.x", XDATX.SCALE) + std::string(12, ' ') + edit_I(KEYWIL, 5));
        if (KEYWIL == -4) KEYWIL = -1;
        return;
    }
    aux(test_record(" $TE SCALE W.P. ", XDATX.SCALE) + "  Bov=" + edit_F(BPT, 6, 3) + edit_I(KEYWIL, 5));
    if (wilson) {
        if (NINT(XDATX.BOV * 10000.0f) == 20000) {
            XDATX.BOV = BPT;
        } else {
            listing(" CONDAT B-0v: " + edit_F(XDATX.BOV, 8, 4) + " retained ");
        }
        listing(" ");
        listing(" Wilson scale and overall temperat. factor:  Scale=" + edit_F(XDATX.SCALE, 9, 5) + "  Bov=" +
                edit_F(XDATX.BOV, 6, 3));
        KEYWIL = KEYWIL == -4 ? 4 : 0;
        XDATX.SCAMER = XDATX.SCALE;
        XDATX.BOVMER = XDATX.BOV;
    } else if (std::fabs(XDATX.BP - XDATX.BR) < 1.0e-4f) {
        XDATX.BP = BPT;
        XDATX.BR = XDATX.BP;
        listing(" ");
        listing(" WIL-PAR  Scale and Bov-value:   Scale=" + edit_F(XDATX.SCALE, 9, 5) + "  Bov=" +
                edit_F(XDATX.BP, 6, 3));
    } else {
        const float BRT = XDATX.BR + BD;
        listing(" ");
        listing(" WIL-PAR  Scale =" + edit_F(XDATX.SCALE, 9, 5) + " (but new Bov=" + edit_F(BRT, 6, 3) +
                " is ignored)");
    }
}

}  // namespace

void WILDUP(FSpan<const float> Y, FSpan<const float> X, FSpan<const int32_t> NOW, FSpan<const int32_t> NUW, int32_t N,
            float& C, float& S) {
    fit_weighted_line(Y, X, NOW, NUW, N, C, S);
    if (N < 1) return;

    const PlotFrame f = plot_frame(Y, X, N);
    PlotLine CH;
    print_border(CH, f.YAXIS(1));
    const bool line = S != 0.0f && std::isfinite(S) && std::isfinite(C);
    int32_t label = 2;
    for (int32_t I = 2; I <= 19; ++I) {
        KERNZ1(' ', CH, kPlotColumns);
        CH(1) = '*';
        if (line) draw_line_in_row(CH, f, I, C, S);
        draw_points_in_row(CH, f, I, Y, X, N);
        if (I == 4 || I == 8 || I == 12 || I == 16) {
            aux(labelled_line(CH, f.YAXIS(label)));
            ++label;
        } else {
            aux(" " + plot_columns(CH, 1, kPlotColumns));
        }
    }
    print_border(CH, f.YAXIS(6));
    std::string xl = edit_F(f.XAXIS(2), 15, 3);
    for (int32_t k = 3; k <= 6; ++k) xl += edit_F(f.XAXIS(k), 16, 3);
    aux(xl);
    aux(std::string(60, ' ') + "(sinTHETA/LAMBDA)**2");
    if (SYSTC.on(RunSwitch::SWPRI)) {
        aux(" ");
        aux(" Line based on" + edit_I(N, 10) + " points,    slope is " + edit_F(S, 10, 4));
        aux(" intercept is " + edit_F(C, 10, 4));
    }
}

void WILPAR() {
    WR24();
    int32_t& KEYWIL = SYSTA.kstat(StatusWord::KEYWIL);
    if (KEYWIL == 4) return;
    const bool wilson = KEYWIL == -1;
    const bool extended = SYSTC.on(RunSwitch::SWPRI);
    if (extended) print_table_head(wilson);

    int32_t NNOW = 0;
    for (int32_t k = 1; k <= 9; ++k) NNOW += WILS.NOW(k);
    const int32_t NRS = average_shells(pool_sparse_shells(NNOW), NNOW, wilson, extended);
    if (NRS < 2) {
        const std::string text = " WILSON-PARTHASARATHY plot not possible, number of ranges: " + edit_I(NRS, 3);
        listing(text);
        aux(text);
        return;
    }

    print_plot_titles(wilson);
    float C = 0.0f;
    float S = 0.0f;
    WILDUP(WILS.AW, WILS.BW, WILS.NOW, WILS.NUW, NRS, C, S);
    if (!std::isfinite(C) || !std::isfinite(S)) {
        listing(" Wilson fit: no straight line through the shells; old values kept");
        return;
    }
    if (!take_scale(wilson, C, KEYWIL)) return;
    take_temperature_factor(wilson, S, KEYWIL);
}

}  // namespace tormex
