#include "reflections/wilson_fit.hpp"

#include <cmath>
#include <string>

#include "kernel/conversions.hpp"
#include "kernel/fortran_edit.hpp"
#include "kernel/registers.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/spool.hpp"
#include "reflections/listing_units.hpp"
#include "reflections/wilson_statistics.hpp"

namespace tormex {

namespace {

// Integer part (toward zero) of a plot position; a position far outside the plot stays far
// outside without overflowing.
int32_t column(float v) {
    if (!(v > -1.0e6f)) return -1000000;
    if (v > 1.0e6f) return 1000000;
    return static_cast<int32_t>(v);
}

int32_t nint(float v) {
    if (!(v > -2.0e9f)) return -2000000000;
    if (v > 2.0e9f) return 2000000000;
    return static_cast<int32_t>(std::lround(v));
}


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

}  // namespace

void WILDUP(const float* Y, const float* X, const int32_t* NOW, const int32_t* NUW, int32_t N, float& C, float& S) {
    auto y_at = [Y](int32_t i) { return Y[i - 1]; };
    auto x_at = [X](int32_t i) { return X[i - 1]; };
    float WWW = 0.0f, SX = 0.0f, SY = 0.0f, SXX = 0.0f, SXY = 0.0f;
    for (int32_t I = 1; I <= N; ++I) {
        int32_t iw = NOW[I - 1] - NUW[I - 1];
        if (iw < 1) iw = 1;
        const float w = static_cast<float>(iw);
        WWW += w;
        SX += w * x_at(I);
        SY += w * y_at(I);
        SXX += w * x_at(I) * x_at(I);
        SXY += w * x_at(I) * y_at(I);
    }
    S = (SX * SY - WWW * SXY) / (SX * SX - WWW * SXX);
    C = (SY - S * SX) / WWW;
    if (N < 1) return;

    float YMIN = y_at(1), YMAX = y_at(1);
    for (int32_t I = 2; I <= N; ++I) {
        YMIN = std::fmin(YMIN, y_at(I));
        YMAX = std::fmax(YMAX, y_at(I));
    }
    float XMAX = 1.125f * x_at(N);
    if (!(XMAX > 0.0f)) XMAX = 1.0f;
    float d = 0.2f * (YMAX - YMIN);
    // All points at one height: a band of one unit on either side keeps them on the middle row.
    if (!(d > 0.0f)) d = 1.0f;
    YMAX = YMAX + d;
    YMIN = YMIN - d;
    const float YSCAL = YMAX - YMIN;
    const float YFAC = 20.0f / YSCAL;
    const float XFAC = 80.0f / XMAX;
    float YAXIS[7];
    for (int k = 1; k <= 6; ++k) YAXIS[k] = YMAX - static_cast<float>(k - 1) * YSCAL / 5.0f;
    float XAXIS[7];
    for (int k = 2; k <= 6; ++k) XAXIS[k] = static_cast<float>(k - 1) * XMAX / 5.0f;

    char CH[79];  // CH[1..78]
    auto buffer = [&CH](int from, int to) { return std::string(CH + from, static_cast<std::size_t>(to - from + 1)); };

    KERNZ1('*', FSpan<char>(CH, 79).from(2), 78);
    aux(" *" + edit_F(YAXIS[1], 5, 2) + " " + buffer(7, 78));
    const bool line = S != 0.0f && std::isfinite(S) && std::isfinite(C);
    int label = 2;
    for (int32_t I = 2; I <= 19; ++I) {
        KERNZ1(' ', FSpan<char>(CH, 79).from(2), 78);
        CH[1] = '*';
        if (line) {
            const float yi = YMIN + YSCAL * static_cast<float>(20 - I) / 20.0f;
            const float yi1 = YMIN + YSCAL * static_cast<float>(20 - (I + 1)) / 20.0f;
            const int32_t L = column((yi - C) / S * XFAC + 0.5f);
            const int32_t L1 = column((yi1 - C) / S * XFAC + 0.5f);
            if (L >= 1 && L <= 78) CH[L] = '.';
            if (std::abs(L - L1) > 5) {
                int32_t from = 0, to = 0;
                if (S >= 1.0e-5f) {
                    from = L1 + 3;
                    to = L - 3;
                } else {
                    from = L + 3;
                    to = L1 - 3;
                }
                if (from < 2) from = 2;
                if (to > 78) to = 78;
                for (int32_t k = from; k <= to; k += 3) CH[k] = '.';
            }
        }
        for (int32_t J = 1; J <= N; ++J) {
            if (column((y_at(J) - YMIN) * YFAC + static_cast<float>(I) + 0.5f) != 20) continue;
            const int32_t L = column(x_at(J) * XFAC + 0.5f);
            if (L >= 1 && L <= 78) CH[L] = 'X';
            if (L > 78) CH[78] = '+';
        }
        if (I == 4 || I == 8 || I == 12 || I == 16) {
            aux(" *" + edit_F(YAXIS[label], 5, 2) + " " + buffer(7, 78));
            ++label;
        } else {
            aux(" " + buffer(1, 78));
        }
    }
    KERNZ1('*', FSpan<char>(CH, 79).from(2), 78);
    aux(" *" + edit_F(YAXIS[6], 5, 2) + " " + buffer(7, 78));
    std::string xl = edit_F(XAXIS[2], 15, 3);
    for (int k = 3; k <= 6; ++k) xl += edit_F(XAXIS[k], 16, 3);
    aux(xl);
    aux(std::string(60, ' ') + "(sinTHETA/LAMBDA)**2");
    if (SYSTC.on(10)) {
        aux(" ");
        aux(" Line based on" + edit_I(N, 10) + " points,    slope is " + edit_F(S, 10, 4));
        aux(" intercept is " + edit_F(C, 10, 4));
    }
}

void WILPAR() {
    WR24();
    int32_t& KEYWIL = SYSTA.KSTAT(17);
    if (KEYWIL == 4) return;
    const bool wilson = KEYWIL == -1;
    const bool extended = SYSTC.on(10);
    if (extended) {
        aux(" ");
        if (wilson) {
            aux(" Data for WILSON plot:");
            aux(" Range  NOBS NUNOBS  <FO2/F2>  STL2  ln<FO2/F2>");
        } else {
            aux(" Data for WILSON-PARTHASARATHY plot:");
            aux(std::string(" Range  NOBS NUNOBS  <FO2/F2>  <(FP2+F2R)/F2>  STL2 ") + " ln<FO2/(FP2+F2R)>");
        }
    }

    int32_t NRS = 9;
    int32_t NNOW = 0;
    for (int k = 1; k <= 9; ++k) NNOW += WILS.NOW(k);
    if (NNOW < 400) {
        pool_shells(1, 1, 2);
        pool_shells(2, 3, 4);
        pool_shells(3, 5, 6);
        pool_shells(4, 7, 9);
        NRS = 4;
    }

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

    if (NRS < 2) {
        const std::string text = " WILSON-PARTHASARATHY plot not possible, number of ranges: " + edit_I(NRS, 3);
        listing(text);
        aux(text);
        return;
    }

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

    float C = 0.0f;
    float S = 0.0f;
    WILDUP(WILS.AW.data(), WILS.BW.data(), WILS.NOW.data(), WILS.NUW.data(), NRS, C, S);
    if (!std::isfinite(C) || !std::isfinite(S)) {
        listing(" Wilson fit: no straight line through the shells; old values kept");
        return;
    }

    const float SCALET = std::exp(-C / 2.0f);
    if (SCALET < 0.001f) {
        listing(" WIL-PAR Scale:" + edit_F(SCALET, 10, 6) + " not accepted ");
        aux(test_record(" $TE SCALE W.P.x", SCALET) + std::string(12, ' ') + edit_I(KEYWIL, 5));
        return;
    }
    if (!wilson) {
        XDATX.SCALE = SCALET;
    } else if (nint(XDATX.SCALE * 10000.0f) == 10000) {
        XDATX.SCALE = SCALET;
    } else {
        KEYWIL = -4;
        listing(" CONDAT Scale:" + edit_F(XDATX.SCALE, 8, 4) + " retained ");
    }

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
        if (nint(XDATX.BOV * 10000.0f) == 20000) {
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

}  // namespace tormex
