#include "supervisor/fourier_dialog.hpp"

#include "runtime/file_layer.hpp"
#include "runtime/registers.hpp"
#include "runtime/spool.hpp"

namespace tormex {

namespace {

constexpr int kNoRecycling = 8;   // SWITCH(8)
constexpr int kPattersonMap = 26; // SWITCH(26)
constexpr int kStartOption = 18;  // KSTAT(18)

}  // namespace

void QMFFT(int32_t& KPROG) {
    const int32_t start = SYSTA.KSTAT(kStartOption);
    if (start == 6) {
        // a map from existing coefficients: the coefficient file must be there
        int32_t KINQ = 0;
        FILINQ(SYSTA.IFILE(16), "BINFFT", "UNFORMATTED", "INPUT", KINQ);
        if (KINQ == -1) {
            screen(" File binfft (Fourier coeff.) not present");
            screen(" Use option VOZO or prepare the file with QMMAIN.");
            SYSTB.CHOUT = " File binfft (Fourier coeff.) not present";
            KERNER(0, "QMFFT");
        }
    }
    FourierDialogState& s = fourier_dialog_state;
    ++s.NPROG;
    put_line(SYSTA.IFILE(4), "PROGRAM VOZO");
    SYSTC.set(kPattersonMap, start == 8 || start == 7 || start == 1);
    if (s.NPROG > 1) SYSTC.set(kPattersonMap, false);
    if (SYSTC.on(kNoRecycling) && !SYSTC.on(kPattersonMap)) put_line(SYSTA.IFILE(4), "NORECY");
    KPROG = 0;
}

}  // namespace tormex
