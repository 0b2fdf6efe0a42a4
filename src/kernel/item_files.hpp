// Unformatted item files: sequences of items of a fixed number of reals, packed through a
// caller's buffer into records of 60 values. A record holds the whole number of items that fit
// (60 / NIT of them), from its first value on, and 0 behind them; an item never crosses a record.
// The data end with the value -67000000.0 at the start of the next item slot, the rest of that
// record 0; a reader takes any value at or below -66900000.0 at the start of an item as the end.
// Records are framed as the units layer frames every unformatted record.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t kItemRecordValues = 60;
inline constexpr float kItemEndMark = -67000000.0f;
inline constexpr float kItemEndThreshold = -66900000.0f;

// Items, buffers, fill positions and item lengths of the standard item files: BINFC and BINFC2
// (structure factors; one buffer, unit slot 12), BINDOP (13), BINDUA (14), BINDIF (15), BINFFT (16).
struct BufbufRecord {
    int32_t NITFC = 0;   // values per BINFC item: 2
    int32_t NITDUA = 0;  // BINDUA: 7
    int32_t NITDIF = 0;  // BINDIF: 4
    int32_t NITFFT = 0;  // BINFFT: 5
    int32_t NITDOP = 0;  // BINDOP: 9
    int32_t KENDFC = 0;  // fill position of BUFFC
    int32_t KENDUA = 0;
    int32_t KENDIF = 0;
    int32_t KENDFF = 0;
    int32_t KENDOP = 0;
    FArray<float, 2> FITFC;
    FArray<float, 7> FITDUA;  // HCODE, E1, E2, ZSCATT, P1, P2, W1
    FArray<float, 4> FITDIF;  // HCODE, EL, PL, WL
    FArray<float, 5> FITFFT;  // ..., EI, PHI in values 4 and 5
    FArray<float, 9> FITDOP;
    FArray<float, 60> BUFFC;
    FArray<float, 60> BUFDUA;
    FArray<float, 60> BUFDIF;
    FArray<float, 60> BUFFFT;
    FArray<float, 60> BUFDOP;
    int32_t NITFC2 = 0;        // BINFC2: 2 x the number of symmetry matrices + 3
    FArray<float, 51> FITFC2;  // EPSIL2, SFTOT2, SFPAR2, then a 2 x 24 array
    int32_t NITFO = 0;
    FArray<float, 3> FITFO;    // work item of the translation search; no file
    int32_t NITB = 0;
    FArray<float, 5> FITFOB;
    FArray<float, 60> BUFFO;
    int32_t NENDO = 0;

    // Named values of the BINDUA item.
    float& HCODE() { return FITDUA(1); }
    float& E1() { return FITDUA(2); }
    float& E2() { return FITDUA(3); }
    float& ZSCATT() { return FITDUA(4); }
    float& P1() { return FITDUA(5); }
    float& P2() { return FITDUA(6); }
    float& W1() { return FITDUA(7); }
    // The 2 x 24 tail of the BINFC2 item.
    float& FC2BUF(int i, int j) { return FITFC2(3 + i + 2 * (j - 1)); }
};
TORMEX_SAVED(BufbufRecord, BUFBUF);

// KEY > 0: opens FILENM on unit IFO (1..20) for unformatted output and clears the buffer;
// KEY = 0: adds the item FITEMS(1..NIT) (NIT 1..60; its first value must lie above the end
// threshold); KEY < 0: writes the end mark and the last record. The caller closes the unit.
void BINOFF(int32_t KEY, int32_t IFO, std::string_view FILENM, FSpan<const float> FITEMS, int32_t NIT,
            FSpan<float> BUF, int32_t& NEND);

// KEY > 0: opens FILENM on unit IFI (1..20) for input (a missing file ends the run); KEY = 0:
// the next item into FITEMS, or NEND = -1 at the end of the data (FITEMS untouched); KEY < 0:
// nothing. A file that ends before its end mark ends the run.
void BINIFF(int32_t KEY, int32_t IFI, std::string_view FILENM, FSpan<float> FITEMS, int32_t NIT,
            FSpan<float> BUF, int32_t& NEND);

}  // namespace tormex
