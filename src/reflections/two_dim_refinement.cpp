#include "reflections/two_dim_refinement.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "kernel/crystal_data_record.hpp"
#include "kernel/matrix_vector.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/farray.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/fstr.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Ep labels EPRAN(low/high, bin) of the seven Ep bins, acentric and centric.
constexpr FArray<float, 2, 7> EPRAN1 = {0.00f, 0.53f, 0.36f, 0.68f, 0.54f, 0.83f, 0.69f,
                                        0.99f, 0.84f, 1.17f, 1.00f, 1.44f, 1.18f, 4.26f};
constexpr FArray<float, 2, 7> EPRAN2 = {0.00f, 0.31f, 0.15f, 0.48f, 0.32f, 0.67f, 0.49f,
                                        0.88f, 0.68f, 1.15f, 0.89f, 1.53f, 1.16f, 3.50f};
constexpr FArray<FStr<8>, 3> VARI = {"      K ", "delta BP", "delta BR"};

// Pooled bin p of a small grid takes the bins kPoolFirst(p)..kPoolLast(p) of the full one.
constexpr FArray<int32_t, 3> kPoolFirst = {1, 3, 5};
constexpr FArray<int32_t, 3> kPoolLast = {2, 4, 7};

constexpr int32_t NCYC = 10;  // cycles of one attempt
constexpr int32_t NP = 3;     // parameters: scale, shift of Bp, shift of Br

// Work values of one call, shared by its steps.
struct Wil2dcWork {
    FArray<float, 3> PA;  // SC = 1 / scale^2, shift of Bp, shift of Br
    FArray<float, 3, 7, 7> D;
    FArray<float, 7, 7> AC;
    FArray<float, 3, 3> AMAT;
    FArray<float, 3, 3> AMATIN;
    FArray<float, 3> V;
    FArray<float, 3> SH;
    FArray<float, 3> ERR;
    FArray<float, 8> STLRAN;
    FArray<float, 2, 7> EPRANG;
    float PCYMAX = 1.2f;  // limit of the shifts of Bp and Br in the current cycle
};

// How an attempt of the refinement ended.
enum class AttemptEnd { converged, failed };

// Pools bins 1-2, 3-4 and 5-7 of both axes into cells 1..3 of one 7 x 7 array.
template <typename T>
void pool_grid(FArray<T, 7, 7>& a) {
    FArray<T, 3, 3> pooled;
    for (int32_t p = 1; p <= 3; ++p) {
        for (int32_t q = 1; q <= 3; ++q) {
            T sum = T{};
            for (int32_t i = kPoolFirst(p); i <= kPoolLast(p); ++i) {
                for (int32_t j = kPoolFirst(q); j <= kPoolLast(q); ++j) sum += a(i, j);
            }
            pooled(p, q) = sum;
        }
    }
    for (int32_t p = 1; p <= 3; ++p) {
        for (int32_t q = 1; q <= 3; ++q) a(p, q) = pooled(p, q);
    }
}

// The general-format edit G12.4 of the standard deviation of fit.
std::string edit_G12_4(float v) {
    const float a = std::fabs(v);
    if (a >= 0.1f && a < 10000.0f) {
        int d = 4;
        if (a >= 1.0f) d = 3;
        if (a >= 10.0f) d = 2;
        if (a >= 100.0f) d = 1;
        if (a >= 1000.0f) d = 0;
        return edit_F(v, 8, d) + "    ";
    }
    return edit_E(v, 12, 4);
}

// Layout A: the resolution range of each bin, to the listing or the auxiliary listing.
void resolution_labels(void (*out)(std::string_view), const Wil2dcWork& w, int32_t NRF) {
    out(" ");
    std::string line = " sinTH/L range:  0.0-" + edit_F(w.STLRAN(2), 3, 2);
    for (int32_t I = 2; I <= NRF; ++I) {
        line += " " + edit_F(w.STLRAN(I - 1), 3, 2) + "-" + edit_F(w.STLRAN(I + 1), 3, 2);
    }
    out(line);
}

// sqrt of a diagonal element of an inverse normal matrix; a negative one (possible only for a
// nearly singular matrix) gives 0, so its error and correlations are shown as 0.
float root_or_zero(float v) { return v > 0.0f ? std::sqrt(v) : 0.0f; }

// Small data sets: the 7 x 7 sums pooled into 3 x 3. Gives the bins per axis.
int32_t pool_small_data_set() {
    if (XDATX.NREFL > 400) return 7;
    pool_grid(WILS.NOV);
    pool_grid(WILS.NUV);
    pool_grid(WILS.VA);
    pool_grid(WILS.VB);
    pool_grid(WILS.VC);
    pool_grid(WILS.VS);
    return 3;
}

// Resolution bounds of equal volumes of reciprocal space.
void set_resolution_ranges(Wil2dcWork& w, int32_t NRF) {
    for (int32_t I = 1; I <= NRF; ++I) {
        w.STLRAN(I) = XDATX.STLMAX * std::pow(static_cast<float>(I) / static_cast<float>(NRF + 1), 1.0f / 3.0f);
    }
    w.STLRAN(NRF + 1) = XDATX.STLMAX;
}

// The percentage of unobserved reflections per resolution bin, listed when one exceeds 30.
void report_unobserved(const Wil2dcWork& w, int32_t NRF) {
    float PERCUM = 0.0f;
    FArray<float, 7> PERCU;
    for (int32_t I = 1; I <= NRF; ++I) {
        int32_t NPERCA = 1;
        int32_t NPERCU = 0;
        for (int32_t J = 1; J <= NRF; ++J) {
            NPERCA += WILS.NOV(I, J);
            NPERCU += WILS.NUV(I, J);
        }
        PERCU(I) = 100.0f * static_cast<float>(NPERCU) / static_cast<float>(NPERCA);
        PERCUM = std::fmax(PERCUM, PERCU(I));
    }
    if (PERCUM > 30.0f) {
        resolution_labels(listing, w, NRF);
        std::string line = " Percentage unobs:";
        for (int32_t I = 1; I <= NRF; ++I) line += edit_F(PERCU(I), 6, 0) + "  ";
        listing(line);
    }
}

// Cell (I, J) turned into means; one with 10 reflections or fewer is dropped.
void average_cell(Wil2dcWork& w, int32_t I, int32_t J) {
    const int32_t n = WILS.NOV(I, J);
    if (n > 10) {
        const float XN = static_cast<float>(n);
        WILS.VA(I, J) = WILS.VA(I, J) / XN;
        WILS.VB(I, J) = WILS.VB(I, J) / XN;
        WILS.VC(I, J) = WILS.VC(I, J) / XN;
        WILS.VS(I, J) = 2.0f * WILS.VS(I, J) / XN;
        return;
    }
    WILS.NOV(I, J) = 0;
    WILS.NUV(I, J) = 0;
    WILS.VA(I, J) = 0.0f;
    WILS.VB(I, J) = 0.0f;
    WILS.VC(I, J) = 0.0f;
    WILS.VS(I, J) = 0.0f;
    w.AC(I, J) = 0.0f;
}

// The distribution of the reflections over the grid, printed before its cells become means.
void print_distribution_and_average(Wil2dcWork& w, int32_t NRF) {
    WR24();
    aux(" ");
    aux(" Distribution of reflections (and unobs.) in array");
    resolution_labels(aux, w, NRF);
    aux(" Ep range=");
    w.EPRANG = CRYSA.ICENT == 2 ? EPRAN2 : EPRAN1;
    w.EPRANG(1, 1) = std::fmax(WILS.EPMIN, w.EPRANG(1, 1));
    w.EPRANG(2, NRF) = std::fmin(WILS.EPMAX, w.EPRANG(2, NRF));
    for (int32_t J = 1; J <= NRF; ++J) {
        aux(" ");
        std::string all = " " + edit_F(w.EPRANG(1, J), 4, 2) + "-" + edit_F(w.EPRANG(2, J), 4, 2) + "  All ";
        std::string unobs = std::string(10, ' ') + "Unobs ";
        for (int32_t I = 1; I <= NRF; ++I) {
            all += edit_I(WILS.NOV(I, J), 8);
            unobs += edit_I(WILS.NUV(I, J), 8);
        }
        aux(all);
        aux(unobs);
        for (int32_t I = 1; I <= NRF; ++I) average_cell(w, I, J);
    }
}

// Scale and temperature factors separate only with reflections in two Ep bins that are not
// neighbours.
bool ep_bins_separate(int32_t NRF) {
    int32_t NY = 0;
    FArray<int32_t, 7> IY;
    for (int32_t J = 1; J <= NRF; ++J) {
        int32_t n = 0;
        for (int32_t I = 1; I <= NRF; ++I) n += WILS.NOV(I, J);
        if (n == 0) continue;
        NY += 1;
        IY(NY) = J;
    }
    return !(NY < 2 || (NY == 2 && IY(2) - IY(1) == 1));
}

// The normal equations of the cell model over the cells in use; gives the sum of squares.
float accumulate_normal_equations(Wil2dcWork& w, int32_t NRF) {
    const float SC = w.PA(1);
    float sumsq = 0.0f;
    w.AMAT.fill(0.0f);
    w.V.fill(0.0f);
    for (int32_t I = 1; I <= NRF; ++I) {
        for (int32_t J = 1; J <= NRF; ++J) {
            if (WILS.NOV(I, J) == 0) continue;
            const float a = WILS.VA(I, J);
            const float b = WILS.VB(I, J);
            const float c = WILS.VC(I, J);
            const float t = WILS.VS(I, J);
            const float P = std::exp(-t * w.PA(2));
            const float Q = std::exp(-t * w.PA(3));
            w.D(1, I, J) = b * P + c * Q;
            w.D(2, I, J) = -SC * P * t * b;
            w.D(3, I, J) = -SC * Q * t * c;
            const float r = a - SC * w.D(1, I, J);
            w.AC(I, J) = r;
            const float XN = std::fmax(1.0f, 100.0f / static_cast<float>(WILS.NOV(I, J)));
            for (int32_t k = 1; k <= NP; ++k) {
                for (int32_t l = 1; l <= NP; ++l) {
                    w.AMAT(k, l) += w.D(k, I, J) * w.D(l, I, J) / XN;
                }
                w.V(k) += r * w.D(k, I, J) / XN;
                sumsq += r * r / XN;
            }
        }
    }
    return sumsq;
}

// Shifts, standard errors and the correlation matrix from the inverse normal matrix; false when
// the matrix is singular.
bool solve_shifts(Wil2dcWork& w, float sigma) {
    float DMAT = 0.0f;
    int32_t KEND = 0;
    MATINV(w.AMAT, w.AMATIN, DMAT, KEND);
    if (DMAT < 1.0e-8f) aux(" Warning: small determinant, results unreliable?");
    if (KEND == -99) return false;
    FArray<float, 3> root;
    for (int32_t k = 1; k <= NP; ++k) {
        w.SH(k) = 0.0f;
        for (int32_t l = 1; l <= NP; ++l) w.SH(k) += w.AMATIN(k, l) * w.V(l);
        root(k) = root_or_zero(w.AMATIN(k, k));
        w.ERR(k) = sigma * root(k);
    }
    for (int32_t k = 1; k <= NP; ++k) {
        for (int32_t l = 1; l <= NP; ++l) {
            const float den = root(k) * root(l);
            w.AMATIN(k, l) = den > 0.0f ? w.AMATIN(k, l) / den : 0.0f;
        }
    }
    return true;
}

// The shifts applied: damped in the first three cycles, Bp and Br limited to PCYMAX, the scale
// parameter kept above a fifth of its old value.
void apply_shifts(Wil2dcWork& w, int32_t NC) {
    const bool extended = SYSTC.on(RunSwitch::SWPRI);
    if (extended) {
        aux(std::string(30, ' ') + " Par" + std::string(5, ' ') + "Old" + std::string(5, ' ') + "Shift" +
            std::string(5, ' ') + "New" + std::string(5, ' ') + "Error");
    }
    for (int32_t k = 1; k <= NP; ++k) {
        const float old = w.PA(k);
        float p = w.SH(k);
        if (NC <= 3) p = 0.9f * p;
        if (k >= 2) p = std::fmin(std::fmax(p, -w.PCYMAX), w.PCYMAX);
        float neu = w.PA(k) + p;
        if (k == 1) neu = std::fmax(neu, old / 5.0f);
        w.PA(k) = neu;
        if (extended) {
            aux(std::string(27, ' ') + VARI(k).str() + edit_F(old, 9, 4) + edit_F(w.SH(k), 9, 4) + edit_F(neu, 9, 4) +
                edit_F(w.ERR(k), 9, 4));
        }
        if (k == 1) {
            const float PSC = 1.0f / std::sqrt(std::fabs(w.PA(1)));
            if (extended) aux("+" + std::string(8, ' ') + "SC(new) =" + edit_F(PSC, 7, 4));
        }
    }
}

// The cycles of one attempt: the line of the failure, if any, in failure; the last cycle in NC.
AttemptEnd refine_cycles(Wil2dcWork& w, int32_t NRF, std::string& failure, int32_t& NC) {
    w.PCYMAX = 1.2f;
    for (NC = 1; NC <= NCYC; ++NC) {
        const float SIGOLD = FCALCA.SIG;
        const float sumsq = accumulate_normal_equations(w, NRF);
        const float sigma = std::sqrt(sumsq / static_cast<float>(NRF * NRF - 3));
        FCALCA.SIG = sigma;
        if (SYSTC.on(RunSwitch::SWPRI)) aux(" Cycle" + edit_I(NC, 2) + " Sigma   =" + edit_G12_4(sigma));
        if (!solve_shifts(w, sigma)) {
            failure = " Determinant is zero: no 2-dimens. Bp Br Sc ref. plot ";
            return AttemptEnd::failed;
        }
        apply_shifts(w, NC);
        const float SC = w.PA(1);
        aux("    Cycle" + edit_I(NC, 2) + "    Scale =" + edit_F(1.0f / std::sqrt(SC), 9, 5) + "  New Bp =" +
            edit_F(WILS.BPINP + w.PA(2), 7, 3) + "  Br =" + edit_F(WILS.BRINP + w.PA(3), 7, 3));

        if (NC >= 4) {
            if (std::fabs(SIGOLD - sigma) < 0.01f * sigma) return AttemptEnd::converged;
            if (sigma > 1.5f * SIGOLD) {
                failure = " Series is diverging seriously";
                return AttemptEnd::failed;
            }
            const float br = WILS.BRINP + w.PA(3);
            const float bp = WILS.BPINP + w.PA(2);
            if (br > 30.0f || br < -5.0f || bp > 30.0f || bp < -5.0f || SC < 1.0e-7f) {
                failure = " Unreasonable results";
                return AttemptEnd::failed;
            }
        }
        w.PCYMAX = w.PCYMAX + 0.15f;
    }
    failure = " Series is still unconverged after" + edit_I(NCYC, 3) + " cycles";
    return AttemptEnd::failed;
}

// The refined values taken into XDATX.
void accept_refinement(const Wil2dcWork& w) {
    if (SYSTC.on(RunSwitch::SWPRI)) {
        aux(" Correlation matrix" + std::string(12, ' ') + VARI(1).str() + std::string(4, ' ') + VARI(2).str() +
            std::string(2, ' ') + VARI(3).str());
        for (int32_t k = 1; k <= NP; ++k) {
            aux(std::string(22, ' ') + VARI(k).str() + edit_F(w.AMATIN(k, 1), 10, 4) + edit_F(w.AMATIN(k, 2), 10, 4) +
                edit_F(w.AMATIN(k, 3), 10, 4));
        }
    }
    XDATX.SCALE = 1.0f / std::sqrt(w.PA(1));
    XDATX.BP = WILS.BPINP + w.PA(2);
    XDATX.BR = WILS.BRINP + w.PA(3);
}

}  // namespace

void WIL2DC(int32_t& NRF, int32_t& IWILP) {
    Wil2dcWork w;
    WR24();
    NRF = pool_small_data_set();
    WR24();
    listing(" ");
    listing(" Two-dimensional refinement of BP and BR");
    listing(" ");
    set_resolution_ranges(w, NRF);
    report_unobserved(w, NRF);
    print_distribution_and_average(w, NRF);

    for (int32_t KEYNRS = 1;; ++KEYNRS) {
        w.PA(1) = 1.0f / (XDATX.SCALE * XDATX.SCALE);
        w.PA(2) = 0.0f;
        w.PA(3) = 0.0f;
        IWILP = 0;
        if (!ep_bins_separate(NRF)) {
            IWILP = 1;
            aux(" Refining scale and temperature factors seperately");
            aux(" is impossible for this problem: use old parameters.");
            return;
        }

        FCALCA.SIG = 10000.0f;
        listing(" ");
        listing(" Input for 2-dim. refinement:    Scale=" + edit_F(XDATX.SCALE, 9, 5) + "  Bp=" +
                edit_F(WILS.BPINP, 7, 3) + "  Br=" + edit_F(WILS.BRINP, 7, 3));
        listing(" ");
        WR24();

        std::string failure;
        int32_t NC = 0;
        if (refine_cycles(w, NRF, failure, NC) == AttemptEnd::converged) {
            aux(" Series has converged after" + edit_I(NC, 3) + " cycles");
            if (NRF > 6 && KEYNRS <= 1 && std::fabs(w.PA(2)) >= 2.5f) failure = " A large change of BP, too large.";
        }
        if (failure.empty()) {
            accept_refinement(w);
            IWILP = 0;
            return;
        }
        aux(failure);
        IWILP = 1;
        if (!(NRF > 6 && KEYNRS <= 1)) return;
        listing(" Try again; skip high order refl.");
        aux(" Try again; skip high order refl.");
        NRF = NRF - 2;
    }
}

}  // namespace tormex
