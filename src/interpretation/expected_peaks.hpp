// Expected peak heights of the Fourier-map interpretation (EXPEAK, declared with the other steps
// of the interpretation): its saved state and the arithmetic it is made of.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// Kept from the set-up of one interpretation through its per-atom calls to its statistics print.
struct ExpeakState {
    int32_t ISKIP = 0;        // 1 once a set-up has run in this process
    int32_t MTYPE = 0;        // lightest cell-content type other than hydrogen
    float BDELTN = 0.0f;      // step of the B grid of the expected heights
    FArray<float, 10> EXPP;   // per-type factor of the minimum ratio
    float XPPXX = 0.0f;       // relaxation factor of the interpretation
    FArray<float, 10> EXPP2;  // minimum ratio per type
    float QPPQQ = 0.0f;       // average observed over average expected height of the map
    float QQA = 0.0f, QQB = 0.0f, WQQA = 0.0f, WQQB = 0.0f, WPPQQ = 0.0f;
    // The atom being judged.
    float TT44 = 0.0f;        // occupancy factor
    float FKK = 0.0f;         // observed height, hundredths of e/A^3
    int32_t N = 0;            // cell-content type index
    int32_t JTYPE = 0;        // crystal-data type of the same element
    float BTEMP = 0.0f;
    float BRATIO = 0.0f;
    float TPH = 0.0f;         // expected height of the type at BTEMP, e/A^3
    float EXPH = 0.0f;        // expected height, hundredths of e/A^3
    float XPPF = 0.0f;        // FKK / EXPH
    int32_t JNAT = 0;         // statistics column: 1 input atoms, 2 new peaks
    int32_t MIATX = 0;        // names a new name must not repeat
    float XPPXX2 = 0.0f;      // factor of the call's mode
    float XPP = 0.0f;         // minimum ratio of the atom
    int32_t NAGAIN = 0;       // 0 first evaluation, 1 stepping down, -1 trial step up
    FStr<6> ATOLD;
    int32_t NUMB = 0;
    int32_t NPRINT = 0;
    FArray<int32_t, 10> NCELIC;  // accepted steps up per type in this interpretation
    FArray<float, 10, 2> SUM1, SUM2, SUM3, RSUM;
    // The trial step up.
    float XPPNEW = 0.0f, EXPHNW = 0.0f, XPPFNW = 0.0f, FKKOLD = 0.0f, XPPFOL = 0.0f;
    int32_t JT = 0, III = 0;
};
extern ExpeakState expeak_state;

// The observed height, in hundredths of e/A^3, that the peak search encodes in the first four
// decimals of a peak height: trunc(KK^2 / 4000) with KK those decimals read as a whole number.
float decoded_peak_height(float h);

// The expected height (e/A^3) of crystal-data type JTYPE at B, interpolated linearly between the
// five B values of the table and clamped at both ends; below 0.1 it is taken as 0.7. A B between
// the ends of a table whose B values are not spread stops the run (code 31202).
float expected_height(FSpan<const float> BFAC, FSpan2<const float> PHFAC, int32_t JTYPE, float BTEMP, float& BRATIO);

// The relaxation factor XPPXX of an interpretation: a multiple of the map's ratio QPPQQ chosen by
// the cycle, or 0.25 on the phase-expansion map (IMAP 1).
float relaxation_factor(bool first, float PSQ, int32_t NATS, int32_t NPIC, int32_t NRECYS, int32_t IMAP, float QPPQQ);

}  // namespace tormex
