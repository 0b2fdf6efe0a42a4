#include "calculation/r2_statistics.hpp"

#include <cmath>

#include "kernel/crystal_data_record.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/structure_factor_tables.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Expected squared difference of one reflection for a model of fraction eta2.
float expected_term(float eta2, float eobs2, float eobs4, float c1, float c2) {
    const float eta4 = eta2 * eta2;
    const float eta8 = eta4 * eta4;
    const float eta2m4 = eta2 - eta4;
    return (c1 * eta4 - 2.0f) * eobs2 * eta2m4 + (eta8 - 2.0f * eta4 + 1.0f) * eobs4 + c2 * eta2m4 * eta2m4;
}

float corrected_estimate(float x) { return x * x + (1.0f - x) * std::sqrt(x * x + 0.0025f); }

void put_columns(std::string& line, int first, const std::string& text) {
    line.replace(static_cast<std::size_t>(first - 1), text.size(), text);
}

// An R or R2 in a field of w columns with d decimals. A value the field cannot hold (an R2
// estimate of a model on a wrong scale runs into the hundreds) reads ">99.99" (for w 6, d 3), and
// one that is not a number reads "n/a", never a run of asterisks.
std::string r_figure_field(float v, int w, int d) {
    if (std::isnan(v)) return std::string(static_cast<std::size_t>(w - 3), ' ') + "n/a";
    const std::string field = edit_F(v, w, d);
    if (field.find('*') == std::string::npos) return field;
    return ">" + std::string(static_cast<std::size_t>(w - d - 1), '9') + "." + std::string(static_cast<std::size_t>(d - 1), '9');
}

}  // namespace

void RINI(R2Sums& S, int32_t ICENT) {
    S = R2Sums{};
    if (ICENT == 1) {
        S.C1 = 4.0f;
        S.C2 = 2.0f;
    } else {
        S.C1 = 6.0f;
        S.C2 = 3.0f;
    }
}

void R2CALC(R2Sums& S) {
    const int32_t s = FCALCA.ISS;
    const float fosc = XDATX.SCALE * FCALCA.FOBS;
    const float fp = FCALCA.FP;
    const float etac2 = FCALX.SUMF2P(s) * FCALX.EXPBP(s) * FCALX.EXPBP(s);
    const float etao2 = etac2 + FCALX.EXPBR(s) * FCALX.EXPBR(s) * (FCALX.SUMF2(s) - FCALX.SUMF2P(s));
    // A reflection at which the cell scatters nothing cannot be normalised.
    if (!(etao2 > 0.0f)) return;
    S.RNUM += std::fabs(fosc - fp);
    S.RDEN += fosc;
    const float eta2f = etac2 / etao2;
    const float eobs2 = fosc * fosc / etao2;
    const float eobs4 = eobs2 * eobs2;
    const float etaep2 = fp * fp / etao2;
    // A model without scattering power has no normalised amplitude; RPR reports the pass as
    // not available then.
    const float ep = etac2 > 0.0f ? fp / std::sqrt(etac2) : 0.0f;
    S.RNM2XF += (eobs2 - etaep2) * (eobs2 - etaep2);
    S.RDN2XF += eobs4;
    S.RNM2EF += expected_term(eta2f, eobs2, eobs4, S.C1, S.C2);
    S.RDN2EF = S.RDN2XF;
    const float eta2z = FCALX.SUMF2(2) > 0.0f ? FCALX.SUMF2P(2) / FCALX.SUMF2(2) : 0.0f;
    const float d = eobs2 - eta2z * ep * ep;
    S.RNM2XZ += d * d;
    S.RDN2XZ += eobs4;
    S.RNM2EZ += expected_term(eta2z, eobs2, eobs4, S.C1, S.C2);
    S.RDN2EZ = S.RDN2XF;
    ++S.NUSED;
}

std::string cycle_line(int32_t NRECYR, int32_t KEYS2, int32_t NAT, float R2E, float R2) {
    std::string line(72, ' ');
    put_columns(line, 1, " cycle" + edit_I(NRECYR, 3));
    if (KEYS2 > 0) {
        put_columns(line, 24, "-" + edit_I(KEYS2, 3) + edit_X(14) + r_figure_field(R2E, 6, 3));
    } else {
        put_columns(line, 13, "atoms" + edit_I(NAT, 4) + edit_X(11) + "R2E=" + r_figure_field(R2E, 6, 3));
    }
    put_columns(line, 51, "==>  R2=" + r_figure_field(R2, 6, 3));
    if (R2 < 0.0495f) put_columns(line, 30, std::string(20, ' '));
    return line;
}

void RPR(R2Sums& S) {
    S.available = S.NUSED > 0 && S.RDEN > 0.0f && S.RDN2XF > 0.0f && XDATX.NAT > 0 && FCALX.SUMF2P(2) > 0.0f;
    if (!S.available) {
        // An empty pass or a model without atoms: no value is defined, and none is made up.
        S.RNUM = S.RNM2XF = S.RNM2XZ = S.RNM2EF = S.RNM2EZ = kRNotAvailable;
        XDATX.R2EX = kRNotAvailable;
        XDATX.R1X = kRNotAvailable;
        if (SYSTC.on(RunSwitch::LTESTR)) return;
        WR24();
        screen(" R and R2 not available: no reflection or no scattering atom");
        WR24();
        SYSTA.key(KeyWord::deleted_atoms) = 0;
        return;
    }
    S.RNUM = S.RNUM / S.RDEN;
    S.RNM2XF = S.RNM2XF / S.RDN2XF;
    S.RNM2XZ = S.RNM2XZ / S.RDN2XZ;
    S.RNM2EF = corrected_estimate(S.RNM2EF / S.RDN2EF);
    S.RNM2EZ = corrected_estimate(S.RNM2EZ / S.RDN2EZ);
    XDATX.R2EX = S.RNM2EZ;
    XDATX.R1X = S.RNUM;
    if (SYSTC.on(RunSwitch::LTESTR)) return;
    WR24();
    const std::string rline = edit_X(12) + "Conventional R-factor =" + r_figure_field(S.RNUM, 7, 3);
    if (XDATX.PSQ > 0.5f) listing(rline);
    if (SYSTA.kstat(StatusWord::KEYD) == 0) screen(rline);
    WR24();
    aux(" R2 (fj) =" + r_figure_field(S.RNM2XF, 6, 3) + " (est.:" + r_figure_field(S.RNM2EF, 5, 3) + ")  R2 (Zj) =" +
        r_figure_field(S.RNM2XZ, 6, 3) + " (est.:" + r_figure_field(S.RNM2EZ, 5, 3) + ") =====>" +
        r_figure_field(S.RNM2XZ, 6, 3));
    aux("");
    SYSTB.CHOUT = cycle_line(RECYXX.NRECYR, SYSTA.key(KeyWord::deleted_atoms), XDATX.NAT, S.RNM2EZ, S.RNM2XZ);
    SYSTA.key(KeyWord::deleted_atoms) = 0;
    screen(SYSTB.CHOUT.view());
    WR24();
    if (RECYXX.NRECYR == 1) aux(" ");
    aux(edit_A(SYSTB.CCODE.view(), 6) + " IRUN" + edit_I(SYSTA.kstat(StatusWord::IRUN), 4) + " Ncy" + edit_I(RECYXX.NRECYR, 3) +
        " NAT" + edit_I(XDATX.NAT, 4) + " R" + r_figure_field(S.RNUM, 6, 3) + " R2E" + r_figure_field(S.RNM2EZ, 6, 3) +
        " R2" + r_figure_field(S.RNM2XZ, 6, 3));
}

}  // namespace tormex
