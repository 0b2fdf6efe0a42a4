#include "patterson/limit_values.hpp"

#include <cmath>
#include <string>

#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/search_peak_table.hpp"
#include "runtime/conversions.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {


// A value in hundredths as reported; 100.1 keeps a fraction held just below 0.29 at 29.
int32_t hundredths(float v) { return static_cast<int32_t>(std::trunc(100.1f * v)); }

// Z(i) Z(j) formed as an integer, then taken as a real.
float z_product(int32_t i, int32_t j,
                const ElemaRecord& ELEMA) { return static_cast<float>(ELEMA.NCELLZ(i) * ELEMA.NCELLZ(j)); }

// The first call's fraction and PLIM: from the expected height of the lightest heavy pair (P1 method:
// the heaviest type with the lightest taking part) down to where the peaks, counted as atoms by
// their multiplicity factors, make up ATSMIN atoms.
void first_fraction(LimitValueState& s, bool p1meth, FSpan2<const float> XP2, int32_t NP2, float PLIMOL,
                    PatdatRecord& PATDAT, const ElemaRecord& ELEMA) {
    PatdatRecord& P = PATDAT;
    if (p1meth) {
        s.PLIMTH = P.PATAD + P.SCPAT * z_product(1, ELEMA.LTHV, ELEMA);
        s.FRAC = 0.4f;
        const float H = ELEMA.HEAVYN;
        s.ATSMIN = std::max(11.0f, (H * H - H) / 2.0f + 1.0f);
    } else {
        s.PLIMTH = P.PATAD + P.SCPAT * z_product(ELEMA.LTHEAV, ELEMA.LTHEAV, ELEMA);
        s.FRAC = 0.3f;
        s.ATSMIN = 4.0f * ELEMA.HEAVYN;
    }
    // The fraction below is (PLIM - PATAD) / (PLIMTH - PATAD): without a positive expected height
    // above the offset there is no scale to take it on.
    if (!(s.PLIMTH - P.PATAD > 0.0f)) KERROR("No positive Patterson height scale for the limit values", 0, "PATHLI");
    P.PLIM = std::max(PLIMOL, P.PATAD + (s.PLIMTH - P.PATAD) * s.FRAC * 1.25f);
    float atoms = 0.0f;
    const ConstSearchPeaks peaks(XP2);
    for (int32_t n = 1; n <= NP2; ++n) {
        atoms = atoms + std::min(1.0f, peaks.multiplicity(n));
        if (atoms + 0.01f > s.ATSMIN) {
            if (peaks.height(n) < P.PLIM) P.PLIM = std::max(PLIMOL, peaks.height(n));
            break;
        }
    }
    s.FRAC = 0.8f * (P.PLIM - P.PATAD) / (s.PLIMTH - P.PATAD);
    if (s.FRAC < 0.3f) {
        s.FRAC = 0.3f;
        P.PLIM = P.PATAD + 0.3f * (s.PLIMTH - P.PATAD);
    }
}

}  // namespace

void PATHLI(LimitValueState& s, float& FRACIN, const LimitInputs& in, int32_t& NP3, PatdatRecord& PATDAT) {
    const ElembRecord& ELEMB = in.ELEMB;
    const ElemaRecord& ELEMA = in.ELEMA;
    const ElemaRecord& E = ELEMA;
    const FSpan2<const float> XP2 = in.XP2;
    const int32_t NP2 = in.NP2;
    PatdatRecord& P = PATDAT;
    if (XP2.rows() != kSearchPeakValues || NP2 < 0 || NP2 > XP2.cols())
        throw InternalError("PATHLI: " + std::to_string(NP2) + " peaks beyond the peak list of " +
                            std::to_string(XP2.cols()));
    if (E.NELMS < 1 || E.NELMS > 10 || E.LTHV < 1 || E.LTHV > E.NELMS || E.LTHEAV < 1 || E.LTHEAV > E.NELMS)
        throw InternalError("PATHLI: heavy-atom table without its types (NELMS " + std::to_string(E.NELMS) +
                            ", LTHEAV " + std::to_string(E.LTHEAV) + ", LTHV " + std::to_string(E.LTHV) + ")");
    const bool p1meth = in.P1METH;

    KERNZA(-1.0f, P.PLIMC, 100);
    const float PLIMOL = P.PLIM;
    if (s.FIRST) {
        KERNZI(0, s.ILIMS, 10);
        KERNZI(0, s.ILIMC, 100);
        first_fraction(s, p1meth, XP2, NP2, PLIMOL, PATDAT, ELEMA);
    }

    if (FRACIN > 0.01f) s.FRAC = FRACIN;
    else if (FRACIN < 0.01f) FRACIN = s.FRAC;

    if (const int32_t k = hundredths(s.FRAC); k != s.IFRAC) {
        aux("");
        aux(" Limit P(Patterson) =" + edit_F(s.FRAC, 5, 2) + " x P(theoretical)");
        s.IFRAC = k;
    }

    // A later pass keeps the limits of the types before the lightest group it searches.
    const int32_t I1 = (!s.FIRST && E.LT1 != 0 && E.LTHV > E.LT1) ? E.LT1 + 1 : 1;
    for (int32_t i = 1; i <= E.NELMS; ++i) {
        if (i >= I1) {
            P.PLIMS(i) = P.PATAD + 1.25f * s.FRAC * P.SCPAT * (p1meth ? z_product(1, i, ELEMA) : z_product(i, i,
                                                                                                           ELEMA));
            P.PLIM = std::min(P.PLIM, P.PLIMS(i));
        }
        if (const int32_t k = hundredths(P.PLIMS(i)); k != s.ILIMS(i)) {
            aux(" Limit value selfvector  of atoms  " + edit_A(ELEMB.ACELTY(i).view(), 2) + "   " +
                edit_F(P.PLIMS(i), 7, 1));
            s.ILIMS(i) = k;
        }
        for (int32_t j = std::max(i, I1); j <= E.LTHV; ++j) {
            P.PLIMC(i, j) = P.PATAD + s.FRAC * P.SCPAT * z_product(i, j, ELEMA);
            P.PLIM = std::min(P.PLIM, P.PLIMC(i, j));
            P.PLIMC(j, i) = P.PLIMC(i, j);
            if (const int32_t k = hundredths(P.PLIMC(i, j)); k != s.ILIMC(i, j)) {
                aux(" Limit value crossvector of atoms  " + edit_A(ELEMB.ACELTY(i).view(), 2) + " " +
                    edit_A(ELEMB.ACELTY(j).view(), 2) + edit_F(P.PLIMC(i, j), 7, 1));
                s.ILIMC(i, j) = k;
                s.ILIMC(j, i) = k;
            }
        }
    }
    s.FIRST = false;

    NP3 = NP2;
    const ConstSearchPeaks peaks(XP2);
    for (int32_t n = 2; n <= NP2; ++n) {
        if (peaks.height(n) < P.PLIMS(E.LTHV)) {
            NP3 = n - 1;
            return;
        }
    }
}

}  // namespace tormex
