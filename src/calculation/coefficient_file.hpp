// The coefficient file binfft: the coefficients of one map, from the calculation chain (Fourier or
// sharpened Patterson coefficients) to the Fourier program, which reads it and deletes it after
// its last pass.
//
// Layout: an unformatted item file of the kernel's item container (kernel/item_files.hpp).
// Records of 60 real32 values, each framed as the units layer frames every unformatted record.
// Items of 5 values never cross a record, so a record holds 12 items. There is no header record.
// After the last item the value -67000000.0 stands at the start of the next item slot and the
// rest of that record is 0; a reader takes any value at or below -66900000.0 at the start of an
// item as the end. A file without items is one record that begins with the end value.
//
// Item: h, k, l (whole numbers held as reals), the amplitude (never negative: a negative one is
// written as its absolute value with the phase turned by 180 degrees), the phase in degrees.
// Fourier amplitudes are at least 0.4 before sharpening, Patterson amplitudes at least 0.1.
// Items follow the order of the reflection store (of the P1 equivalents when the data are
// expanded).
#pragma once

#include <cstdint>

#include "kernel/item_files.hpp"

namespace tormex {

struct BinfftLayout {
    static constexpr int32_t kItemValues = 5;
    static constexpr int32_t kRecordValues = kItemRecordValues;
    static constexpr int32_t kItemsPerRecord = kRecordValues / kItemValues;
    static constexpr int32_t kH = 1;
    static constexpr int32_t kK = 2;
    static constexpr int32_t kL = 3;
    static constexpr int32_t kAmplitude = 4;
    static constexpr int32_t kPhase = 5;
    static constexpr float kEndValue = kItemEndMark;
    static constexpr float kEndThreshold = kItemEndThreshold;
};
static_assert(BinfftLayout::kItemsPerRecord == 12);

inline constexpr const char* kBinfftName = "BINFFT";

// Opens binfft for output on IFILE(16) (an earlier file is overwritten).
void open_coefficient_file();
// The same for items of NITFFT values, which become the file's item length.
void open_coefficient_file(int32_t NITFFT);

// Appends one item h, k, l, amplitude, phase.
void append_coefficient(float h, float k, float l, float amplitude, float phase);

// Writes the end of the data and the last record, and makes sure the file is on disk whole: a
// write that fails ends the run through the error stop instead of leaving a cut file behind.
void close_coefficient_file();

// Writes a unit's file to disk now; a failure ends the run through the error stop naming the
// file. Used after the last record of every item file the chain writes.
void sync_or_stop(int32_t unit, const char* name, const char* routine);

}  // namespace tormex
