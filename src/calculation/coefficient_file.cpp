/*
 * Writes the coefficient file through BUFBUF.binfft: open once, append the reflections one by one,
 * then close. Each item is built in the shared buffer FITFFT, which the next append overwrites.
 */
#include "calculation/coefficient_file.hpp"

#include <string>

#include "runtime/registers.hpp"
#include "runtime/spool.hpp"
#include "runtime/unit_roles.hpp"
#include "runtime/units.hpp"

namespace tormex {

void open_coefficient_file() {
    BUFBUF.binfft.open(SYSTA.IFILE(unit::kBinfft), kBinfftName, BinfftLayout::kItemValues);
}

void open_coefficient_file(int32_t NITFFT) {
    BUFBUF.NITFFT = NITFFT;
    open_coefficient_file();
}

void append_coefficient(float h, float k, float l, float amplitude, float phase) {
    BUFBUF.FITFFT(BinfftLayout::kH) = h;
    BUFBUF.FITFFT(BinfftLayout::kK) = k;
    BUFBUF.FITFFT(BinfftLayout::kL) = l;
    BUFBUF.FITFFT(BinfftLayout::kAmplitude) = amplitude;
    BUFBUF.FITFFT(BinfftLayout::kPhase) = phase;
    BUFBUF.binfft.put(BUFBUF.FITFFT);
}

void close_coefficient_file() {
    // The close has to come first: it writes the end value and the last record, which the sync
    // then forces to disk.
    BUFBUF.binfft.close();
    sync_or_stop(SYSTA.IFILE(unit::kBinfft), kBinfftName, "BINOFF");
}

void sync_or_stop(int32_t unit, const char* name, const char* routine) {
    if (!Units::instance().sync(unit)) {
        KERROR(" Error writing output file " + std::string(name) + " (file incomplete)", 0, routine);
    }
}

}  // namespace tormex
