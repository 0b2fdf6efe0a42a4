/*
 * Settles the overall scale and the temperature factors Bp and Br after a pass. SCALE7 picks the
 * stages by the KEYWIL code: the WILPAR fit, then WIL2DI, which refines through WIL2DC and checks
 * the outcome. The steps share their values through XDATX and WILS, so their order matters:
 * setting the windows also puts held factors back, then the values are tested, moved if need be,
 * and last the scale is recomputed from the moved values. A result inside its windows keeps its
 * scale.
 */
#include "reflections/post_pass_scaling.hpp"

#include <cmath>
#include <cstdint>
#include <string>

#include "kernel/shared_records.hpp"
#include "reflections/two_dim_refinement.hpp"
#include "reflections/wilson_fit.hpp"
#include "reflections/wilson_statistics.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

// Reads the shared records at the moment of the call, so WIL2DI logs the values first as WIL2DC
// left them and again after a move.
std::string test_record(const char* head) {
    return std::string(head) + edit_I(RECYXX.NRECYR, 3) + edit_F(XDATX.PSQ, 6, 3) + edit_F(XDATX.R2X, 6, 3) +
           edit_F(XDATX.SCALE, 8, 4) + edit_F(XDATX.BP, 6, 3) + edit_F(XDATX.BR, 6, 3) + edit_I(SYSTA.kstat(StatusWord::KEYWIL), 5);
}

// The gap between Bp and Br: its size, and the sign of Bp - Br.
struct TemperatureGap {
    float BD = 0.0f;
    float SD = 1.0f;
};

TemperatureGap gap_of(float Bp, float Br) {
    const float BD = Bp - Br;
    return TemperatureGap{std::fabs(BD), BD >= 0.0f ? 1.0f : -1.0f};
}

// Windows of half-width BMAXD around the start values; a held temperature factor goes back to
// its start value, a free one keeps within BDMAX of it.
void set_windows(int32_t KEYWIL, float BMAXD, float BDMAX) {
    WILS.BPMAX = WILS.BPINP + BMAXD;
    WILS.BPMIN = std::fmax(WILS.BPINP - BMAXD, 0.0f);
    WILS.BRMAX = WILS.BRINP + BMAXD;
    WILS.BRMIN = std::fmax(WILS.BRINP - BMAXD, 0.0f);
    if (KEYWIL != 0 && KEYWIL != 2) {
        XDATX.BP = WILS.BPINP;
        WILS.BPMAX = XDATX.BP;
        WILS.BPMIN = XDATX.BP;
    }
    if (KEYWIL != 0 && KEYWIL != 1) {
        XDATX.BR = WILS.BRINP;
        WILS.BRMAX = XDATX.BR;
        WILS.BRMIN = XDATX.BR;
    }
    if (KEYWIL == 0 || KEYWIL == 1) {
        WILS.BRMAX = std::fmin(WILS.BRMAX, WILS.BRINP + BDMAX);
        WILS.BRMIN = std::fmax(WILS.BRMIN, WILS.BRINP - BDMAX);
    }
    if (KEYWIL == 0 || KEYWIL == 2) {
        WILS.BPMAX = std::fmin(WILS.BPMAX, WILS.BPINP + BDMAX);
        WILS.BPMIN = std::fmax(WILS.BPMIN, WILS.BPINP - BDMAX);
    }
}

bool within_windows(float BDMAX) {
    const float Bp = XDATX.BP;
    const float Br = XDATX.BR;
    return WILS.BRMIN <= Br && Br <= WILS.BRMAX && gap_of(Bp, Br).BD <= BDMAX && WILS.BPMIN <= Bp &&
           Bp <= WILS.BPMAX;
}

// Bp and Br clamped into their windows; a gap still too wide is closed about the mean weighted
// by the known part's share of the scattering.
void move_into_windows(int32_t KEYWIL, float BDMAX) {
    float& Bp = XDATX.BP;
    float& Br = XDATX.BR;
    Bp = std::fmax(std::fmin(Bp, WILS.BPMAX), WILS.BPMIN);
    Br = std::fmax(std::fmin(Br, WILS.BRMAX), WILS.BRMIN);
    // With both factors held a wide gap stays, and the rescaling that follows finds no shift from
    // the start values.
    if (KEYWIL >= 3) return;
    const TemperatureGap g = gap_of(Bp, Br);
    if (g.BD < BDMAX) return;
    // Turns the sum into a mean in place, so a second division without a fresh sum would make the
    // weight too small.
    if (XDATX.NREFL > 0) WILS.FHMN = WILS.FHMN / static_cast<float>(XDATX.NREFL);
    if (KEYWIL == 1) WILS.FHMN = 1.0f;
    if (KEYWIL == 2) WILS.FHMN = 0.0f;
    // Closing the gap keeps the weighted mean. With FHMN 0.25, Bp 4, Br 2 and BDMAX 0.6, BM is
    // 2.5, Bp becomes 2.95 and Br 2.35. A weight of 1 leaves Bp where it is, a weight of 0 leaves
    // Br.
    const float BM = WILS.FHMN * Bp + (1.0f - WILS.FHMN) * Br;
    Bp = BM + BDMAX * g.SD * (1.0f - WILS.FHMN);
    Br = BM - BDMAX * g.SD * WILS.FHMN;
}

// The scale that goes with the moved temperature factors, from the well-filled cells.
void rescale_for_moved_values(int32_t NRF) {
    float SCNUM = 0.0f;
    float SCDEN = 0.0f;
    for (int32_t I = 1; I <= NRF; ++I) {
        for (int32_t J = 1; J <= NRF; ++J) {
            if (WILS.NOV(I, J) < 10) continue;
            SCDEN = SCDEN + WILS.VA(I, J);
            // Only the shift from the start value counts: VS 0.5 and Bp raised by 0.2 give X =
            // 0.1, a factor of about 0.905. An unmoved Bp gives 1.
            const float X = std::fmin(WILS.VS(I, J) * (XDATX.BP - WILS.BPINP), 50.0f);
            const float Y = std::fmin(WILS.VS(I, J) * (XDATX.BR - WILS.BRINP), 50.0f);
            SCNUM = SCNUM + WILS.VB(I, J) * std::exp(-X) + WILS.VC(I, J) * std::exp(-Y);
        }
    }
    const float ratio = SCDEN != 0.0f ? SCNUM / SCDEN : -1.0f;
    if (ratio > 0.0f && std::isfinite(ratio)) {
        XDATX.SCALE = std::sqrt(ratio);
    } else {
        listing(" No observed intensity in the counted cells: the scale stays as it was");
    }
}

}  // namespace

void SCALE7(bool heavy_atom_sets) {
    // A reference, so the 0 set for heavy-atom sets stays in the status word, where WIL2DI reads
    // it again.
    int32_t& KEYWIL = SYSTA.kstat(StatusWord::KEYWIL);
    WR24();
    aux(" Calculate new SCALE and B values");
    if (heavy_atom_sets) KEYWIL = 0;
    if (RECYXX.NRECYS <= 5 && KEYWIL != 4) WILPAR();
    WR24();
    if (KEYWIL >= 0 && KEYWIL != 4) WIL2DI();
}

void WIL2DI() {
    const int32_t KEYWIL = SYSTA.kstat(StatusWord::KEYWIL);
    WR24();
    // PSQ 0.6 gives a half-width of 0.4 and a gap limit of 0.6; PSQ 0.2 gives 0.8 and the capped
    // 1.0; from PSQ 1 on both are 0.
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
    set_windows(KEYWIL, BMAXD, BDMAX);
    if (within_windows(BDMAX)) return;
    move_into_windows(KEYWIL, BDMAX);
    rescale_for_moved_values(NRF);
    listing(" Resetting of parameters required,");
    listing(std::string(13, ' ') + " new values are:" + "    Scale=" + edit_F(XDATX.SCALE, 9, 5) + "  Bp= " +
            edit_F(XDATX.BP, 6, 3) + "  Br= " + edit_F(XDATX.BR, 6, 3));
    WR24();
    aux(test_record(" $TE SCALE ---: "));
}

}  // namespace tormex
