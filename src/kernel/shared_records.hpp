// Records that live for the whole process and pass values between main programs. They are
// filled by the supervisor and the calculation chain, but the kernel reads them too (banner,
// atom-list reader, end of a run), so they are declared at the bottom of the layering.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

// The job record: its five words, and its first number (rounded; 0 when it holds none).
struct QmjobxRecord {
    FArray<FStr<6>, 5> LITJ;
    int32_t NUMJ = 0;
};

// Data-set and model values that pass from one main program to the next and across the
// re-entries of one process. (The road the structure is solved along, with its set counters, is
// the supervisor's.) Temperature factors in square angstrom,
// resolution as sin(theta)/lambda.
//
// Values at process start: every member 0, except KEYT, which the program unit sets to 1. The
// user defaults (CONDAT, once per process) then set STLMAX 0, HKLMAX 0 0 0, SCALE 1, BOV = BP =
// BR = 2, LEVEL 0 and the print classes LEV6/LEV7/LEV8 to 24/8/27. Every supervisor run sets NATS
// and NATL to 0. Nothing else resets the record.
struct XdatxRecord {
    int32_t NREFL = 0;           // reflections in the reflection store
    FArray<float, 3> HKLMAX;     // user limits of |h|, |k|, |l|; 0 (or up to 0.1): no limit
    float STLMAX = 0.0f;         // resolution limit; after the merge the largest value present
    float E000R = 0.0f;          // reference magnitude of the normalised amplitudes
    int32_t KEYT = 0;            // temperature-factor model: 1 overall, 2 isotropic, 3 mixed
    float BOV = 0.0f;            // overall temperature factor
    float BP = 0.0f;             // temperature factor of the known partial structure
    float BR = 0.0f;             // temperature factor of the atoms not yet found
    float BPAV = 0.0f;           // mean B of the current atom list, weighted by Z squared
    float BOVMER = 0.0f;         // overall B from the Wilson analysis of the merge
    float PATBP = 0.0f;          // BP of the candidate set being expanded
    float PATBR = 0.0f;          // BR of the candidate set being expanded
    float SCALE = 0.0f;          // scale between calculated and observed amplitudes
    float SCAMER = 0.0f;         // scale from the Wilson analysis of the merge
    float R1X = 0.0f;            // conventional R of the last structure-factor calculation
    float R2X = 0.0f;            // R2 of the current model
    float R2EX = 0.0f;           // expected R2 of the current model
    int32_t NAT = 0;             // atoms in the current atom list (at most 1020)
    int32_t NATS = 0;            // atoms of the starting model at the head of the list
    int32_t NATL = 0;            // atoms of the model that entered the last map interpretation
    float P1SQ = 0.0f;           // scattering fraction of the known atoms referred to P1
    float PSQ = 0.0f;            // scattering fraction of the known atoms
    int32_t LEVEL = 0;           // print level of the user defaults; work value of the peak search
    int32_t LEV6 = 0;            // output units of the three classes of detailed printing:
    int32_t LEV7 = 0;            // 24 listing, 8 auxiliary listing, 9 screen, 27 discarded
    int32_t LEV8 = 0;
};

// Recycling history; the counters that the program banner shows.
struct RecyxxRecord {
    int32_t NRECY = 0;
    int32_t NRECYR = 0;  // current recycling cycle, 0 when no recycling runs
    int32_t NRECYS = 0;
    int32_t NRECYT = 0;
    int32_t NRECYX = 0;        // kind of the starting model: 1 heavy atoms, 2 partial, 3 large part
    FArray<float, 39> R2CYC;   // R2 of each cycle of the current model, -1 where none
    FArray<float, 39> R2CYCA;  // smoothed R2 of each cycle, -1 where none
    // Expected peak heights, made once per process by the merge and read by the peak
    // interpretation: PHFAC(J, I) in e/A^3 for atom type J at the isotropic B = BFAC(I).
    FArray<float, 5> BFAC;
    FArray<float, 10, 5> PHFAC;
};

// Values of the normalised difference data that the scale search uses as its own work values.
struct DifdifRecord {
    float BPINP = 0.0f;   // Bp with which the last structure-factor pass made the known part
    int32_t JCODE = 0;    // 1 for F >= 5 sigma(F), 2 for a weaker reflection
    float SUMF2R = 0.0f;  // sum of f^2 of the rest of the structure at the reflection
    float Y = 0.0f;       // known-part amplitude carried to XDATX.BP
    float SUMFO2 = 0.0f;  // observed F^2 summed over the last structure-factor pass
    float SUMFP2 = 0.0f;  // known part's F^2 plus the expected intensity of the missing atoms
    // The difference-structure pass and its consumers share the sums of the pass and the values
    // of the current reflection through these.
    float BRINP = 0.0f;
    float SUMX = 0.0f;             // sum of X over the pass
    float SUMY = 0.0f;
    float SUMX2 = 0.0f;            // sum of X^2
    float SUMY2 = 0.0f;            // sum of Y^2
    float SUMXY = 0.0f;            // sum of |X - Y|; the R value of the pass once it is closed
    FArray<int32_t, 6> NUMEP;      // reflections per range of EP
    FArray<int32_t, 6> NUMW1;      // per range of W1; element 6: calculated above observed
    FArray<int32_t, 6> NUMEP2;     // per range of EP, calculated above observed
    FArray<float, 6> EPPROC;       // 100 NUMEP2 / NUMEP
    float E2SUM = 0.0f;            // sum of the expected Er^2 of the missing part
    int32_t NR = 0;                // reflections handed to the consumers in the pass
    int32_t IEF = 0;               // 1 Fourier, -1 difference Fourier
    int32_t KEYRET = 0;            // 10 once the normalised-data step has closed the pass
    float X = 0.0f;                // observed amplitude on the absolute scale
    float XSIG = 0.0f;             // its standard deviation
    int32_t ITP = 0;               // phase restriction: 0 none, 1..8 restricted pair
    float E1 = 0.0f;               // normalised difference amplitude
    float E2 = 0.0f;               // normalised sum amplitude
    int32_t KEYDX = 0;             // routing key of the current reflection
};

TORMEX_SAVED(QmjobxRecord, QMJOBX);
TORMEX_SAVED(XdatxRecord, XDATX);
TORMEX_SAVED(RecyxxRecord, RECYXX);
TORMEX_SAVED(DifdifRecord, DIFDIF);

}  // namespace tormex
