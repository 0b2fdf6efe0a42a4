// Unformatted item files: sequences of items of a fixed number of reals, packed through a
// caller's buffer into records of 60 values. A record holds the whole number of items that fit
// (60 / NIT of them), from its first value on, and 0 behind them; an item never crosses a record.
// The data end with the value -67000000.0 at the start of the next item slot, the rest of that
// record 0; a reader takes any value at or below -66900000.0 at the start of an item as the end.
// Records are framed as the units layer frames every unformatted record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t kItemRecordValues = 60;
inline constexpr float kItemEndMark = -67000000.0f;
inline constexpr float kItemEndThreshold = -66900000.0f;

// The values of a BINDUA item (the difference data of one reflection), by position.
struct BinduaLayout {
    static constexpr int32_t kHcode = 1;  // the packed index
    static constexpr int32_t kE1 = 2;
    static constexpr int32_t kE2 = 3;
    static constexpr int32_t kZscatt = 4;
    static constexpr int32_t kP1 = 5;
    static constexpr int32_t kP2 = 6;
    static constexpr int32_t kW1 = 7;
    static constexpr int32_t kItemValues = 7;
};
using BinduaItem = FArray<float, BinduaLayout::kItemValues>;
// Values of a BINDIF item: the packed index, E, phase and weight of one refined reflection.
inline constexpr int32_t kBindifValues = 4;

// An item file as its writer works it, one value: the unit (1..20) and name of the file, the
// number of values of its items, and the record being filled with the count of values in it.
struct ItemFile {
    int32_t IFO = 0;
    std::string FILENM;
    int32_t NIT = 0;
    FArray<float, kItemRecordValues> BUF;
    int32_t NEND = 0;
};

// KEY > 0: opens F.FILENM on unit F.IFO for unformatted output and clears the buffer;
// KEY = 0: adds the item FITEMS(1..F.NIT) (NIT 1..60; its first value must lie above the end
// threshold); KEY < 0: writes the end mark and the last record. The caller closes the unit.
void BINOFF(int32_t KEY, ItemFile& F, FSpan<const float> FITEMS);

// An item file written through a buffer of its own: open, put each item, close (the end mark and
// the last record; the caller closes the unit). Its items have the length it was opened with.
class ItemFileWriter {
public:
    void open(int32_t unit, std::string_view name, int32_t item_values);
    void put(FSpan<const float> item) { BINOFF(0, file_, item); }
    void close() { BINOFF(-1, file_, FSpan<const float>()); }

private:
    ItemFile file_;
};

// An item file read through a buffer of its own: open (a missing file ends the run), then next
// until it returns false at the end of the data (the item left as it was).
class ItemFileReader {
public:
    void open(int32_t unit, std::string_view name, int32_t item_values);
    bool next(FSpan<float> item);

private:
    int32_t unit_ = 0;
    std::string name_;
    int32_t NIT_ = 0;
    FArray<float, kItemRecordValues> BUF_;
    int32_t NEND_ = -1;
};

// Items, buffers, read positions and item lengths of the standard item files of the process:
// BINFC and BINFC2 (structure factors, unit slot 12), BINDUA (14), BINDIF (15), BINFFT (16). Each
// file is written through a writer of its own, and read through the buffer and position here.
struct BufbufRecord {
    int32_t NITFC = 0;   // values per BINFC item: 2
    int32_t NITDUA = 0;  // BINDUA: 7
    int32_t NITDIF = 0;  // BINDIF: 4
    int32_t NITFFT = 0;  // BINFFT: 5
    int32_t KENDFC = 0;  // read position in BUFFC
    int32_t KENDUA = 0;
    int32_t KENDIF = 0;
    FArray<float, 2> FITFC;
    FArray<float, BinduaLayout::kItemValues> FITDUA;  // HCODE, E1, E2, ZSCATT, P1, P2, W1
    FArray<float, kBindifValues> FITDIF;             // HCODE, EL, PL, WL
    FArray<float, 5> FITFFT;  // ..., EI, PHI in values 4 and 5
    FArray<float, 60> BUFFC;
    FArray<float, 60> BUFDUA;
    FArray<float, 60> BUFDIF;
    FArray<float, 60> BUFFFT;
    ItemFileWriter binfc;   // BINFC or BINFC2, whichever the pass writes
    ItemFileWriter bindua;
    ItemFileWriter binfft;
    int32_t NITFC2 = 0;        // BINFC2: 2 x the number of symmetry matrices + 3
    FArray<float, 51> FITFC2;  // EPSIL2, SFTOT2, SFPAR2, then a 2 x 24 array
    int32_t NITFO = 0;
    FArray<float, 3> FITFO;    // work item of the translation search; no file
    int32_t NITB = 0;
    FArray<float, 5> FITFOB;
    FArray<float, 60> BUFFO;
    int32_t NENDO = 0;

    // Named values of the BINDUA item.
    float& HCODE() { return FITDUA(BinduaLayout::kHcode); }
    float& E1() { return FITDUA(BinduaLayout::kE1); }
    float& E2() { return FITDUA(BinduaLayout::kE2); }
    float& ZSCATT() { return FITDUA(BinduaLayout::kZscatt); }
    float& P1() { return FITDUA(BinduaLayout::kP1); }
    float& P2() { return FITDUA(BinduaLayout::kP2); }
    float& W1() { return FITDUA(BinduaLayout::kW1); }
    // The 2 x 24 tail of the BINFC2 item.
    float& FC2BUF(int i, int j) { return FITFC2(3 + i + 2 * (j - 1)); }
};
TORMEX_SAVED(BufbufRecord, BUFBUF);

// KEY > 0: opens FILENM on unit IFI (1..20) for input (a missing file ends the run); KEY = 0:
// the next item into FITEMS, or NEND = -1 at the end of the data (FITEMS untouched); KEY < 0:
// nothing. A file that ends before its end mark ends the run.
void BINIFF(int32_t KEY, int32_t IFI, std::string_view FILENM, FSpan<float> FITEMS, int32_t NIT,
            FSpan<float> BUF, int32_t& NEND);

}  // namespace tormex
