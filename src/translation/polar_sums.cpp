#include "translation/polar_sums.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>

#include "fourier/peak_helpers.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/angles.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/intrinsics.hpp"
#include "runtime/record_items.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"
#include "translation/coefficient_store.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

namespace {

constexpr float kLineSpacing = 0.21f;   // Angstrom between the points of a line
constexpr float kPlaneSpacing = 0.25f;  // and of a plane
constexpr float kListed = 0.01f;        // a listed value at or below this is no candidate
constexpr int32_t kCloseSteps = 3;      // listed values nearer than this (in steps) are one maximum
constexpr float kLineEnd = -9999.0f;    // end mark behind the peaks of a line
constexpr float kPlaneEnd = -999.0f;    // and of a plane
constexpr float kRms = 100.0f;          // root mean square of the scaled sum
constexpr float kTrigonalKeep = 0.45f;  // the Laue class 3bar: lowest height kept, of the first
constexpr float kTrigonalSame = 0.83f;  // height of an origin-shifted copy, of the kept peak
constexpr float kTrigonalWindow = 0.02f;

// The sine-table step of a phase of IH * IC thousandths of a turn: 1..1000, a whole turn 1000.
int32_t phase_step(int32_t IH, int32_t IC) {
    int32_t k = (IH * IC) % kPolarSineSteps;
    if (k <= 0) k += kPolarSineSteps;
    return k;
}

// The grid index of a neighbour on a periodic axis of n points (0 reads n, n + 1 reads 1).
int32_t wrap(int32_t i, int32_t n) {
    if (i < 1) return n;
    if (i > n) return 1;
    return i;
}

int32_t cyclic_distance(int32_t a, int32_t b, int32_t n) {
    const int32_t d = std::abs(a - b);
    return std::min(d, n - d);
}

// IC(I) = INT(I * 1000 / n + 0.5): grid point I at I/n of the axis, to a thousandth of a turn.
void grid_steps(int32_t n, FSpan<int32_t> IC) {
    const float PA = static_cast<float>(kPolarSineSteps) / static_cast<float>(n);
    for (int32_t I = 1; I <= n; ++I) IC(I) = INT(PA * static_cast<float>(I) + 0.5f);
}

// A printed map value: the scaled value + 0.5 truncated toward zero.
std::string map_value(float SCALE, float v) { return edit_I(INT(SCALE * v + 0.5f), 5); }

// One record of SCRA15: (IH, A, B) for a line, (IH, IK, A, B) for a plane.
struct ScanRecord {
    int32_t IH = 0, IK = 0;
    float A = 0.0f, B = 0.0f;
};

// The next record of SCRA15; false at the end record. The scan indices stay below the end mark,
// so a record of index 999 is the end; a file that ends before it, or a record of the wrong
// length, ends the run.
bool next_scan_record(int32_t scra15, bool plane, ScanRecord& r, const char* routine) {
    std::string rec;
    const std::size_t length = plane ? 16 : 12;
    if (!Units::instance().read_record(scra15, rec) || rec.size() != length)
        KERROR("Scan file SCRA15 ends before its end record", 0, routine);
    std::size_t at = 0;
    const auto take = [&](auto& v) {
        v = item_at<std::remove_reference_t<decltype(v)>>(rec, at);
        at += sizeof v;
    };
    take(r.IH);
    if (plane) take(r.IK);
    take(r.A);
    take(r.B);
    return r.IH != kScanEndIndex;
}

// The value enters the descending list of n at the first place it exceeds, strictly.
void enter(float v, int32_t I, int32_t J, int32_t n, PolarSumWork& W) {
    int32_t K = 1;
    while (K <= n && !(v > W.RHOMAX(K))) ++K;
    if (K > n) return;
    for (int32_t L = n; L > K; --L) {
        W.RHOMAX(L) = W.RHOMAX(L - 1);
        W.IMAX(L) = W.IMAX(L - 1);
        W.JMAX(L) = W.JMAX(L - 1);
    }
    W.RHOMAX(K) = v;
    W.IMAX(K) = I;
    W.JMAX(K) = J;
}

void clear_list(PolarSumWork& W) {
    W.RHOMAX.fill(0.0f);
    W.IMAX.fill(0);
    W.JMAX.fill(0);
}

float scale_of(float Q, int32_t points) {
    // A sum of zeros has no maxima; a scale of 1 leaves it as it is.
    if (!(Q > 0.0f)) return 1.0f;
    return kRms * std::sqrt(static_cast<float>(points) / Q);
}

// The position and height of the maximum at grid point m along an axis of n points, from its two
// neighbours; false when a neighbour is higher.
bool axis_peak(float RHO1, float R, float RHO3, int32_t m, int32_t n, float& x, float& height) {
    if (!(RHO1 <= R && RHO3 <= R)) return false;
    float RHO2 = R;
    int32_t IX1 = m - 1;
    float X = 0.0f;
    INTPOL(RHO1, RHO2, RHO3, IX1, m + 1, X, n);
    // a position past the end of the axis comes back just above 0
    x = std::fmod(X, 1.0f);
    height = RHO2;
    return true;
}

void print_line_map(int32_t NGR1, float SCALE, FSpan<const float> RHOSUM) {
    aux("      ***1D.-FOURIER MAP***  ");
    aux("");
    aux("  U= 1 ,   2 ,   3....ETC");
    aux("");
    for (int32_t first = 1; first <= NGR1; first += LC24) {
        std::string row = " ";
        for (int32_t I = first; I <= std::min(first + LC24 - 1, NGR1); ++I) row += map_value(SCALE, RHOSUM(I));
        aux(row);
    }
}

void print_plane_map(int32_t NGR1, int32_t NGR2, float SCALE, const PolarSumWork& W) {
    for (int32_t first = 1; first <= NGR1; first += LC24) {
        const int32_t last = std::min(first + LC24 - 1, NGR1);
        std::string head = "1   U=";
        for (int32_t I = first; I <= last; ++I) head += "  " + edit_I(I, 3);
        aux(head);
        aux(" V=");
        for (int32_t J = 1; J <= NGR2; ++J) {
            std::string row = "0" + edit_I(J, 3) + "  ";
            for (int32_t I = first; I <= last; ++I) row += map_value(SCALE, W.RHOSUM(I, J));
            aux(row);
        }
    }
}

}  // namespace

PolarGeometry polar_geometry(const CrysaRecord& crystal, int32_t IDIMF, FSpan2<const int32_t> INDX,
                             FSpan<const float> CELLN) {
    PolarGeometry g;
    if (crystal.IPOLA == 8) {
        g.AL1 = CELLN(1);
        g.AL2 = CELLN(2);
        g.ANGLE = 120.0f;
        g.plane = true;
    } else {
        FracDelta r1, r2, d;
        for (int i = 1; i <= 3; ++i) {
            r1(i) = static_cast<float>(INDX(1, i));
            r2(i) = static_cast<float>(INDX(2, i));
            d(i) = r1(i) - r2(i);
        }
        g.AL1 = std::sqrt(QUAD2(crystal, r1));
        g.AL2 = std::sqrt(QUAD2(crystal, r2));
        // twice the cosine of the angle between the axes
        const float c = (g.AL1 * g.AL1 + g.AL2 * g.AL2 - QUAD2(crystal, d)) / (g.AL1 * g.AL2);
        g.ANGLE = std::acos(std::clamp(c / 2.0f, -1.0f, 1.0f)) * kDegreesPerRadian;
        g.plane = IDIMF != 1;
    }
    if (g.plane) {
        g.NGR1 = std::min(INT(g.AL1 / kPlaneSpacing), MNGR2);
        g.NGR2 = std::min(INT(g.AL2 / kPlaneSpacing), MNGR2);
    } else {
        g.NGR1 = std::min(INT(g.AL1 / kLineSpacing), MNGR1);
    }
    return g;
}

void INTPOL(float RHO1, float& RHO2, float RHO3, int32_t& IX1, int32_t IX3, float& X, int32_t IGRID) {
    // The lower outer point is the origin of a local axis that runs toward the other one.
    float base = 0.0f, S = 0.0f, D = 0.0f, P = 0.0f;
    if (RHO1 < RHO3) {
        base = RHO1;
        S = 1.0f;
        D = RHO3 - RHO1;
        P = RHO2 - RHO1;
    } else {
        base = RHO3;
        S = -1.0f;
        D = RHO1 - RHO3;
        P = RHO2 - RHO3;
        IX1 = IX3;
    }
    if (!(P > 0.0f)) {
        // three equal values: no curvature to place a vertex by; the middle point stands
        X = static_cast<float>(IX3 - 1) / static_cast<float>(IGRID);
        return;
    }
    // the vertex of the parabola through (0, 0), (1, P) and (2, D)
    const float t = (D / P - 4.0f) / (2.0f * D / P - 4.0f);
    const float a = D / 2.0f - P;
    const float b = P - a;
    X = (static_cast<float>(IX1) + S * t) / static_cast<float>(IGRID);
    RHO2 = t * (a * t + b) + base;
}

int32_t line_peaks(int32_t IO, int32_t NGR1, float& SCALE, PolarSumWork& W) {
    const FSpan<float> RHOSUM = W.line();
    clear_list(W);
    float Q = 0.0f;
    for (int32_t I = 1; I <= NGR1; ++I) {
        Q += RHOSUM(I) * RHOSUM(I);
        enter(RHOSUM(I), I, 0, NPKM1, W);
    }
    for (int32_t I1 = 1; I1 <= NPKM1 - 1; ++I1) {
        if (!(W.RHOMAX(I1) > kListed)) continue;
        for (int32_t I2 = I1 + 1; I2 <= NPKM1; ++I2) {
            if (!(W.RHOMAX(I2) > kListed)) continue;
            if (cyclic_distance(W.IMAX(I1), W.IMAX(I2), NGR1) < kCloseSteps) W.RHOMAX(I2) = 0.0f;
        }
    }
    SCALE = scale_of(Q, NGR1);
    if (IO > 0) print_line_map(NGR1, SCALE, RHOSUM);

    int32_t N = 0;
    for (int32_t I1 = 1; I1 <= NPKM1 && N < MXP; ++I1) {
        if (!(W.RHOMAX(I1) > kListed)) continue;
        const int32_t m = W.IMAX(I1);
        float x = 0.0f, h = 0.0f;
        if (!axis_peak(RHOSUM(wrap(m - 1, NGR1)), W.RHOMAX(I1), RHOSUM(wrap(m + 1, NGR1)), m, NGR1, x, h)) continue;
        ++N;
        W.XMAX(N) = x;
        W.RHOP(N) = SCALE * h;
    }
    W.RHOP(N + 1) = kLineEnd;
    W.XMAX(N + 1) = 0.0f;
    return N;
}

int32_t plane_peaks(int32_t IO, int32_t NGR1, int32_t NGR2, float& SCALE, PolarSumWork& W) {
    clear_list(W);
    float Q = 0.0f;
    for (int32_t I = 1; I <= NGR1; ++I) {
        for (int32_t J = 1; J <= NGR2; ++J) {
            const float v = W.RHOSUM(I, J);
            Q += v * v;
            if (v > W.RHOMAX(NPKM2)) enter(v, I, J, NPKM2, W);
        }
    }
    for (int32_t I1 = 1; I1 <= NPKM2 - 1; ++I1) {
        if (!(W.RHOMAX(I1) > kListed)) continue;
        for (int32_t I2 = I1 + 1; I2 <= NPKM2; ++I2) {
            if (!(W.RHOMAX(I2) > kListed)) continue;
            if (cyclic_distance(W.IMAX(I1), W.IMAX(I2), NGR1) < kCloseSteps &&
                cyclic_distance(W.JMAX(I1), W.JMAX(I2), NGR2) < kCloseSteps)
                W.RHOMAX(I2) = 0.0f;
        }
    }
    SCALE = scale_of(Q, NGR1 * NGR2);
    if (IO > 0) print_plane_map(NGR1, NGR2, SCALE, W);

    int32_t N = 0;
    for (int32_t I1 = 1; I1 <= NPKM2 && N < MXP; ++I1) {
        const float R = W.RHOMAX(I1);
        if (!(R > kListed)) continue;
        const int32_t m = W.IMAX(I1), n = W.JMAX(I1);
        // along each axis on its own: the diagonal neighbours are not compared
        float x = 0.0f, h1 = 0.0f, y = 0.0f, h2 = 0.0f;
        if (!axis_peak(W.RHOSUM(wrap(m - 1, NGR1), n), R, W.RHOSUM(wrap(m + 1, NGR1), n), m, NGR1, x, h1)) continue;
        if (!axis_peak(W.RHOSUM(m, wrap(n - 1, NGR2)), R, W.RHOSUM(m, wrap(n + 1, NGR2)), n, NGR2, y, h2)) continue;
        ++N;
        W.RHOP(N) = SCALE * (h1 + h2) / 2.0f;
        W.XMAX(N) = x;
        W.YMAX(N) = y;
    }
    W.RHOP(N + 1) = kPlaneEnd;
    W.XMAX(N + 1) = 0.0f;
    W.YMAX(N + 1) = 0.0f;
    return N;
}

int32_t select_trigonal_peaks(int32_t N, PolarSumWork& W) {
    const float RHM = kTrigonalKeep * W.RHOP(1);
    int32_t kept = 0;
    const auto near = [](float v, float at) { return std::fabs(v - at) <= kTrigonalWindow; };
    for (int32_t I1 = 1; I1 <= N; ++I1) {
        if (W.RHOP(I1) < RHM) continue;
        ++kept;
        W.RHOP(kept) = W.RHOP(I1);
        W.XMAX(kept) = W.XMAX(I1);
        W.YMAX(kept) = W.YMAX(I1);
        // The origins of this class differ by (1/3, 2/3) and (2/3, 1/3): a peak there of about
        // the same height is the same placement.
        const float RHM1 = kTrigonalSame * W.RHOP(I1);
        for (int32_t I2 = I1 + 1; I2 <= N; ++I2) {
            if (W.RHOP(I2) < RHM1) continue;
            float XM1 = W.XMAX(I1) - W.XMAX(I2);
            float YM1 = W.YMAX(I1) - W.YMAX(I2);
            if (XM1 < 0.0f) XM1 += 1.0f;
            if (YM1 < 0.0f) YM1 += 1.0f;
            if ((near(YM1, 0.667f) && near(XM1, 0.333f)) || (near(YM1, 0.333f) && near(XM1, 0.667f)))
                W.RHOP(I2) = 0.0f;
        }
    }
    return kept;
}

int32_t D1FOUR(int32_t scra15, int32_t IO, int32_t NGR1, float& SCALE, PolarSumWork& W) {
    const FSpan<float> RHOSUM = W.line();
    RHOSUM.fill(0.0f);
    grid_steps(NGR1, W.IC1);
    ScanRecord r;
    while (next_scan_record(scra15, false, r, "D1FOUR")) {
        for (int32_t I = 1; I <= NGR1; ++I) {
            const int32_t II = phase_step(r.IH, W.IC1(I));
            RHOSUM(I) = RHOSUM(I) + r.A * W.CO(II) + r.B * W.SI(II);
        }
    }
    return line_peaks(IO, NGR1, SCALE, W);
}

int32_t D2FOUR(int32_t scra15, int32_t ILAUE, int32_t IO, int32_t NGR1, int32_t NGR2, float& SCALE, PolarSumWork& W) {
    W.RHOSUM.fill(0.0f);
    grid_steps(NGR1, W.IC1);
    grid_steps(NGR2, W.IC2);
    // The double sum goes by rows: the records of one first index are summed over the second
    // axis, and the row is folded into the grid once when the index changes.
    const auto fold = [&](int32_t IHO) {
        for (int32_t I = 1; I <= NGR1; ++I) {
            const int32_t IHX = phase_step(IHO, W.IC1(I));
            const float c = W.CO(IHX), s = W.SI(IHX);
            for (int32_t J = 1; J <= NGR2; ++J) W.RHOSUM(I, J) = W.RHOSUM(I, J) + W.AH(J) * c + W.BH(J) * s;
        }
    };
    bool open = false;
    int32_t IHO = 0;
    ScanRecord r;
    while (next_scan_record(scra15, true, r, "D2FOUR")) {
        if (open && r.IH != IHO) {
            fold(IHO);
            open = false;
        }
        if (!open) {
            open = true;
            IHO = r.IH;
            W.AH.fill(0.0f);
            W.BH.fill(0.0f);
        }
        for (int32_t J = 1; J <= NGR2; ++J) {
            const int32_t KY = phase_step(r.IK, W.IC2(J));
            W.AH(J) = W.AH(J) + r.A * W.CO(KY) + r.B * W.SI(KY);
            W.BH(J) = W.BH(J) + r.B * W.CO(KY) - r.A * W.SI(KY);
        }
    }
    if (open) fold(IHO);

    const int32_t N = plane_peaks(IO, NGR1, NGR2, SCALE, W);
    if (N > 1 && ILAUE == 8) return select_trigonal_peaks(N, W);
    return N;
}

void D12FOU(const KimbraSettings& settings, const CrysaRecord& crystal, const CotraRecord& COTRA, PiekRecord& PIEK) {
    const auto W = std::make_unique<PolarSumWork>();
    SICOT(W->SICO, kPolarSineTable);
    const CotraRecord& c = COTRA;
    PiekRecord& p = PIEK;
    const PolarGeometry g = polar_geometry(crystal, c.IDIMF, c.INDX, c.CELLN);
    float SCALEQ = 0.0f;
    listing("");
    if (g.plane) {
        listing(" FOURIER IS CALCULATED IN PLANE OF AXES OF");
        listing(edit_X(6) + edit_F(g.AL1, 8, 3) + " AND" + edit_F(g.AL2, 8, 3) + " A, ANGLE = " +
                edit_F(g.ANGLE, 8, 3));
        listing(" NUMBER OF GRID POINTS IN FIRST  DIRECTION (QX):" + edit_I(g.NGR1, 5));
        listing(" NUMBER OF GRID POINTS IN SECOND DIRECTION (QY):" + edit_I(g.NGR2, 5));
        p.NPK = D2FOUR(settings.units.scra15, crystal.ILAUE, c.IOMAPS, g.NGR1, g.NGR2, SCALEQ, *W);
    } else {
        listing(" FOURIER IS CALCULATED ALONG AXIS OF" + edit_F(g.AL1, 8, 3) + " A");
        listing(" NUMBER OF GRID POINTS IN THIS DIRECTION (QX):" + edit_I(g.NGR1, 5));
        p.NPK = D1FOUR(settings.units.scra15, c.IOMAPS, g.NGR1, SCALEQ, *W);
    }
    listing(" FOURIER SCALEFACTOR = " + edit_F(SCALEQ, 10, 4));
    FILCLO(settings.units.scra15, Disposition::Delete);

    // The peaks down to half the first, each on the searched axes of the cell.
    p.SH.fill(0.0f);
    const float RHOMIN = 0.5f * W->RHOP(1);
    const int32_t NPK = p.NPK;
    for (int32_t I = 1; I <= NPK; ++I) {
        p.RHO(I) = W->RHOP(I);
        if (W->RHOP(I) < RHOMIN) {
            p.NPK = I - 1;
            break;
        }
        for (int K = 1; K <= 3; ++K) {
            if (c.INDX(1, K) != 0) p.SH(K, I) = W->XMAX(I);
            if (g.plane && c.INDX(2, K) != 0) p.SH(K, I) = W->YMAX(I);
        }
    }
    p.RHO(p.NPK + 1) = kLineEnd;
}

}  // namespace tormex
