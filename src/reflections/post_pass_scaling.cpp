#include "reflections/post_pass_scaling.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "kernel/fortran_edit.hpp"
#include "kernel/registers.hpp"
#include "kernel/shared_records.hpp"
#include "kernel/spool.hpp"
#include "reflections/listing_units.hpp"
#include "reflections/two_dim_refinement.hpp"
#include "reflections/wilson_fit.hpp"
#include "reflections/wilson_statistics.hpp"

namespace tormex {

namespace {


std::string test_record(const char* head) {
    return std::string(head) + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3) +
           edit_F(XDATX.SCALE, 8, 4) + edit_F(XDATX.BP, 6, 3) + edit_F(XDATX.BR, 6, 3) + edit_I(SYSTA.KSTAT(17), 5);
}

}  // namespace

void SCALE7() {
    int32_t& KEYWIL = SYSTA.KSTAT(17);
    WR24();
    aux(" Calculate new SCALE and B values");
    if (XDATX.MPAT >= 1) KEYWIL = 0;
    if (RECYXX.NRECYS <= 5 && KEYWIL != 4) WILPAR();
    WR24();
    if (KEYWIL >= 0 && KEYWIL != 4) WIL2DI();
}

void WIL2DI() {
    const int32_t KEYWIL = SYSTA.KSTAT(17);
    WR24();
    const float BMAXD = 1.0f - std::fmin(XDATX.PSQ, 1.0f);
    const float BDMAX = std::fmin(1.5f * BMAXD, 1.0f);
    int32_t NRF = 0;
    int32_t IWILP = 0;
    WIL2DC(NRF, IWILP);
    aux(test_record(" $TE SCALE W.2D "));
    listing(" ");
    listing(" Parameters after two-dim. refinement:");
    if (IWILP == 1) {
        listing(" .... not acceptable . Use old parameters:");
        listing(std::string(15, ' ') + " Scale= " + edit_F(XDATX.SCALE, 9, 5) + "   Bp= " + edit_F(XDATX.BP, 6, 3) +
                "  Br= " + edit_F(XDATX.BR, 6, 3));
        listing(" ");
        return;
    }

    float& Bp = XDATX.BP;
    float& Br = XDATX.BR;
    WILS.BPMAX = WILS.BPINP + BMAXD;
    WILS.BPMIN = std::fmax(WILS.BPINP - BMAXD, 0.0f);
    WILS.BRMAX = WILS.BRINP + BMAXD;
    WILS.BRMIN = std::fmax(WILS.BRINP - BMAXD, 0.0f);
    if (KEYWIL != 0 && KEYWIL != 2) {
        Bp = WILS.BPINP;
        WILS.BPMAX = Bp;
        WILS.BPMIN = Bp;
    }
    if (KEYWIL != 0 && KEYWIL != 1) {
        Br = WILS.BRINP;
        WILS.BRMAX = Br;
        WILS.BRMIN = Br;
    }
    if (KEYWIL == 0 || KEYWIL == 1) {
        WILS.BRMAX = std::fmin(WILS.BRMAX, WILS.BRINP + BDMAX);
        WILS.BRMIN = std::fmax(WILS.BRMIN, WILS.BRINP - BDMAX);
    }
    if (KEYWIL == 0 || KEYWIL == 2) {
        WILS.BPMAX = std::fmin(WILS.BPMAX, WILS.BPINP + BDMAX);
        WILS.BPMIN = std::fmax(WILS.BPMIN, WILS.BPINP - BDMAX);
    }
    float BD = Bp - Br;
    float SD = BD >= 0.0f ? 1.0f : -1.0f;
    BD = std::fabs(BD);
    if (WILS.BRMIN <= Br && Br <= WILS.BRMAX && BD <= BDMAX && WILS.BPMIN <= Bp && Bp <= WILS.BPMAX) return;

    Bp = std::fmax(std::fmin(Bp, WILS.BPMAX), WILS.BPMIN);
    Br = std::fmax(std::fmin(Br, WILS.BRMAX), WILS.BRMIN);
    if (KEYWIL < 3) {
        BD = Bp - Br;
        SD = BD >= 0.0f ? 1.0f : -1.0f;
        BD = std::fabs(BD);
        if (BD >= BDMAX) {
            if (XDATX.NREFL > 0) WILS.FHMN = WILS.FHMN / static_cast<float>(XDATX.NREFL);
            if (KEYWIL == 1) WILS.FHMN = 1.0f;
            if (KEYWIL == 2) WILS.FHMN = 0.0f;
            const float BM = WILS.FHMN * Bp + (1.0f - WILS.FHMN) * Br;
            Bp = BM + BDMAX * SD * (1.0f - WILS.FHMN);
            Br = BM - BDMAX * SD * WILS.FHMN;
        }
    }

    float SCNUM = 0.0f;
    float SCDEN = 0.0f;
    for (int32_t I = 1; I <= NRF; ++I) {
        for (int32_t J = 1; J <= NRF; ++J) {
            if (WILS.NOV(I, J) < 10) continue;
            SCDEN = SCDEN + WILS.VA(I, J);
            const float X = std::fmin(WILS.VS(I, J) * (Bp - WILS.BPINP), 50.0f);
            const float Y = std::fmin(WILS.VS(I, J) * (Br - WILS.BRINP), 50.0f);
            SCNUM = SCNUM + WILS.VB(I, J) * std::exp(-X) + WILS.VC(I, J) * std::exp(-Y);
        }
    }
    const float ratio = SCDEN != 0.0f ? SCNUM / SCDEN : -1.0f;
    if (ratio > 0.0f && std::isfinite(ratio)) {
        XDATX.SCALE = std::sqrt(ratio);
    } else {
        listing(" No observed intensity in the counted cells: the scale stays as it was");
    }
    listing(" Resetting of parameters required,");
    listing(std::string(13, ' ') + " new values are:" + "    Scale=" + edit_F(XDATX.SCALE, 9, 5) + "  Bp= " +
            edit_F(Bp, 6, 3) + "  Br= " + edit_F(Br, 6, 3));
    WR24();
    aux(test_record(" $TE SCALE ---: "));
}

}  // namespace tormex
