// The difference-map and Patterson-map cases of the map interpretation: the warning that a
// difference map's input atoms are not averaged with peaks, and the list of Patterson peaks with
// their vector lengths, written for the heavy-atom Patterson interpretation from a map of type 6,
// which ends the Fourier program.
#include <algorithm>
#include <cmath>

#include "fourier/fourier_records.hpp"
#include "fourier/peak_helpers.hpp"
#include "interpretation/check_records.hpp"
#include "interpretation/interpretation_steps.hpp"
#include "kernel/atom_list.hpp"
#include "kernel/atom_writer.hpp"
#include "kernel/coordinates.hpp"
#include "kernel/crystal_data_record.hpp"
#include "kernel/peak_list.hpp"
#include "kernel/program_frame.hpp"
#include "kernel/shared_records.hpp"
#include "runtime/file_layer.hpp"
#include "runtime/fortran_edit.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"

namespace tormex {

// Blank strings at both ends of the block set the warning off from its surroundings, and the same
// five lines go to both outputs.
void TORBD() {
    static constexpr const char* kBlock[] = {"", " WARNING !!, INPUT ATOMS ARE NOT AVERAGED WITH",
                                             " PEAK POSITIONS:  LOOK AT YOUR HEAVY ATOM SHIFTS",
                                             " ESPECIALLY WITH VERY STRONG \"RESIDUAL\" PEAKS...", ""};
    for (const char* l : kBlock) listing(l);
    for (const char* l : kBlock) aux(l);
}

// Returns the shortest vector length over the lattice translations, each difference first reduced
// by at most one cell per axis. XS is overwritten for each translation, so it need not belong to
// the length returned. With no translation the result is 999 and XS is not written.
float patterson_vector(FSpan<const float> peak, FSpan<float> XS) {
    float length = 999.0f;
    FracDelta d;  // the vector from the centring translation, reduced to within half a cell
    // Counting down makes translation 1 the last one handled, so XS leaves with the vector reduced
    // from that translation; counting up would change the coordinates printed.
    for (int32_t II = CRYSA.NLATT; II >= 1; --II) {
        for (int L = 1; L <= 3; ++L) {
            d(L) = peak(L) - CRYSA.TLATT(L, II);
            // A difference of 0.7 becomes -0.3 and -0.7 becomes 0.3, while exactly 0.5 stays.
            if (std::fabs(d(L)) > 0.5f) d(L) -= std::copysign(1.0f, d(L));
            XS(L) = d(L);
        }
        length = std::min(length, std::sqrt(QUAD2(d)));
    }
    return length;
}

void TORBP() {
    const bool holva = SYSTA.kstat(StatusWord::IMAP) == kMapPattersonHolva;
    const int32_t IATOMS = SYSTA.IFILE(unit::kAtoms);
    if (holva) {
        listing(" Patterson peak coordinates written to file atoms");
        aux(" Patterson peak coordinates written to file atoms");
    }
    const std::string columns = "    Peak  height " + edit_X(4) + "x" + edit_X(7) + "y" + edit_X(7) + "z    length";
    listing(" List of ten highest Patterson peaks and their vector length");
    listing(columns);
    listing("");
    aux(" List of Patterson peaks and their vector length");
    aux(columns);
    aux("");
    int32_t NPEAK = 1;
    if (holva) {
        SYSTB.CHOUT = "Patterson peaks (not atoms !)";
        ATOMWA(IATOMS);
    }
    // A negative peak count becomes 0, which skips the loop. The loop does not lower NAT when it
    // stops early.
    XDATX.NAT = std::clamp<int32_t>(std::min(SEARDA.NPIC, SEARDA.NATX), 0, kMaxAtoms);
    FArray<float, 3> XS;
    const ConstPeakList peaks = ATOMX.ATX4;
    for (int32_t I = 1; I <= XDATX.NAT; ++I) {
        // The first peak of height 0.5 or less ends the list, so this relies on the peaks being
        // sorted by falling height.
        if (peaks.value(I) <= 0.5f) break;
        const float length = patterson_vector(ATOMX.ATX4.col(I), XS);
        const std::string line = edit_I(NPEAK, 8) + edit_F(peaks.value(I), 8, 0) + edit_F(XS(1), 8, 4) +
                                 edit_F(XS(2), 8, 4) + edit_F(XS(3), 8, 4) + edit_F(length, 8, 2);
        // The listing stops after ten peaks, while the auxiliary output gets every peak the loop
        // reaches.
        if (I <= 10) listing(line);
        aux(line);
        if (holva) {
            put_line(IATOMS, "ATOM   Q" + edit_I(NPEAK, 3) + edit_X(2) + edit_F(XS(1), 8, 5) + edit_F(XS(2), 8, 5) +
                                 edit_F(XS(3), 8, 5) + " Peakheight " + edit_F(peaks.value(I), 8, 0));
        }
        ++NPEAK;
    }
    // END follows even when no peak was high enough to be written.
    if (holva) put_line(IATOMS, "END");
    FILCLO(IATOMS, Disposition::Keep);
    KEPROX();
    SYSTA.key(KeyWord::IDOKA) = 17;
}

}  // namespace tormex
