// The shared state of the orientation search: the scan parameters, M values and cycle statistics
// (SCANDA) and the vectors of the search model and of the current cycle (VECDAT). Each record
// exists once for the process, is zero when the process starts and is read and written in place
// by the steps of one run; nothing clears it between models.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"
#include "runtime/process_state.hpp"

namespace tormex {

inline constexpr int32_t MAXPA = 100;   // scan-parameter sets held
inline constexpr int32_t MAXV = 234;    // model vectors accepted / vectors in use
inline constexpr int32_t MAXCPT = 65;   // points of C in one row of a scan set

// Angles in degrees.
struct ScandaRecord {
    int32_t MPARIN = 0;               // sets given in the control data; 0 = none
    float DELAB = 0.0f;               // neighbour distance in A and B
    float DELCA = 0.0f;               // neighbour distance in C
    float DELA = 0.0f;                // increments of the sets written next
    float DELB = 0.0f;
    float DELC = 0.0f;                // before cycle 1 the average C increment of the given sets
    float CMAX = 0.0f;                // range of C of the current model (360 / symmetry order)
    int32_t MPAR = 0;                 // sets now held, 0..100
    FArray<float, 3, MAXPA> PAR1;     // begin angles A, B, C per set
    FArray<float, 3, MAXPA> PAR2;     // increments A, B, C per set
    FArray<int32_t, 3, MAXPA> NPAR;   // points of A, B, C per set
    int32_t MININ = 0;                // M values given in the integer form, 0..3
    FArray<int32_t, 3> MINM;          // those M values
    int32_t MMM = 0;                  // minimum functions in use, 1..3
    FArray<int32_t, 3> MM;            // their M values, non-decreasing
    FArray<int32_t, MAXCPT, 3> LMINC; // function values of the current row: (C point, function)
    int32_t NPOINT = 0;               // points of the current cycle
    FArray<float, 3> AAA;             // per function: sum, then reference level
    FArray<float, 3> SSS;             // per function: sum of squares, then spread
    int32_t KWVLEN = 0;               // sort key of the model vectors: 0 w, 1 w sqrt(l), 2+ w l
    float FVMIN = 0.0f;               // fraction of the vectors in use that gives M; -1 = none
    FArray<int32_t, 4> MIN4;          // M per scan cycle 1..4; 0 = not given
    FArray<int32_t, MAXPA> IPARAV;    // per set: work value of the significance step
    float DELCIN = 0.0f;              // the control data's average C increment, kept for every
                                      // model's first peak selection (DELC is overwritten by it)
    int32_t IPRSIG = 0;               // print level of the significance step (PRIMAP MAPSIG: 8);
                                      // a word of its own, set afresh by every control-data read

    // The significance step reads the rows under this name.
    FArray<int32_t, MAXCPT, 3>& LISIG() { return LMINC; }
    const FArray<int32_t, MAXCPT, 3>& LISIG() const { return LMINC; }
};
TORMEX_SAVED(ScandaRecord, SCANDA);

// One word of every vector in use, by vector number: word w of column i of VECTB. The scan and the
// minimum functions address the vectors through these names; the storage is VECTB alone.
class VectbWord {
public:
    VectbWord(FArray<float, 10, MAXV>& vectb, int32_t word) : vectb_(&vectb), word_(word) {}
    float& operator()(int32_t i) const { return (*vectb_)(word_, i); }
    int32_t word() const { return word_; }

private:
    FArray<float, 10, MAXV>* vectb_;
    int32_t word_;
};

// Lengths in Angstrom.
struct VecdatRecord {
    int32_t NVECA = 0;                 // model vectors in VECTA
    FArray<float, 5, MAXV> VECTA;      // x, y, z, weight, length; by falling sort key
    int32_t NVECB = 0;                 // vectors in use in the current cycle
    FArray<float, 10, MAXV> VECTB;     // 1..3 Cartesian, 4 weight, 5 unused, 6..8 rotated
                                       // fractional, 9 Patterson value / weight, 10 Patterson value
    FArray<float, 10> VDUMM;           // spare words behind VECTB
    float VMAXIN = 0.0f;               // VMAX of the control data; up to 0.1 = not given
    float VMAXAT = 0.0f;               // longest model vector kept + 0.001

    // The named words of VECTB.
    VectbWord CAX() { return {VECTB, 1}; }
    VectbWord CAY() { return {VECTB, 2}; }
    VectbWord CAZ() { return {VECTB, 3}; }
    VectbWord W() { return {VECTB, 4}; }
    VectbWord ABX() { return {VECTB, 6}; }
    VectbWord ABY() { return {VECTB, 7}; }
    VectbWord ABZ() { return {VECTB, 8}; }
    VectbWord WVEPAT() { return {VECTB, 9}; }
    VectbWord VEPAT() { return {VECTB, 10}; }
};
TORMEX_SAVED(VecdatRecord, VECDAT);

// The vector number that a flat index 10 (i - 1) + 1 of the stride-10 words stands for; the scan
// hands the minimum functions such an index.
inline int32_t vector_of_flat_index(int32_t k) { return (k - 1) / 10 + 1; }

}  // namespace tormex
