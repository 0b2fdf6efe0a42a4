// Records that live for the whole process and pass values between main programs. They are
// filled by the supervisor and the calculation chain, but the kernel reads them too (banner,
// atom-list reader, end of a run), so they are declared at the bottom of the layering.
#pragma once

#include <cstdint>

#include "kernel/farray.hpp"
#include "kernel/fstr.hpp"

namespace tormex {

// The five words of the job record.
struct QmjobxRecord {
    FArray<FStr<6>, 5> LITJ;
};

// Data-set and model values, 32 words in this order.
struct XdatxRecord {
    int32_t NREFL = 0;
    FArray<float, 3> HKLMAX;
    float STLMAX = 0.0f;
    float E000R = 0.0f;
    int32_t KEYT = 0;
    float BOV = 0.0f;
    float BP = 0.0f;
    float BR = 0.0f;
    float BPAV = 0.0f;
    float BOVMER = 0.0f;
    float PATBP = 0.0f;
    float PATBR = 0.0f;
    float SCALE = 0.0f;
    float SCAMER = 0.0f;
    float R1X = 0.0f;
    float R2X = 0.0f;
    float R2EX = 0.0f;
    int32_t NAT = 0;
    int32_t NATS = 0;
    int32_t NATL = 0;
    float P1SQ = 0.0f;
    float PSQ = 0.0f;
    int32_t MPAT = 0;
    int32_t IPAT = 0;
    int32_t MORIE = 0;
    int32_t IORIE = 0;
    int32_t LEVEL = 0;
    int32_t LEV6 = 0;
    int32_t LEV7 = 0;
    int32_t LEV8 = 0;
};

// Recycling history; the counters that the program banner shows.
struct RecyxxRecord {
    int32_t NRECY = 0;
    int32_t NRECYR = 0;  // current recycling cycle, 0 when no recycling runs
    int32_t NRECYS = 0;
    int32_t NRECYT = 0;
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
};

inline QmjobxRecord QMJOBX;
inline XdatxRecord XDATX;
inline RecyxxRecord RECYXX;
inline DifdifRecord DIFDIF;

}  // namespace tormex
