// The records of one run of the orientation search: the scan parameters, M values and cycle
// statistics (SCANDA), the vectors of the search model and of the current cycle (VECDAT), the
// point list of high significance, the values the selection and the neighbour tests keep between
// their calls, and the rotation map of the current cycle. They live in the run object
// (orientation_run.hpp), which the program makes and hands to its steps; a fresh run holds every
// value at zero, and nothing clears them between the models of the run.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t MAXPA = 100;   // scan-parameter sets held
inline constexpr int32_t MAXV = 234;    // model vectors accepted / vectors in use
inline constexpr int32_t MAXCPT = 65;   // points of C in one row of a scan set
inline constexpr int32_t MAXPIK = 1234; // points of the point list

// The rows of the scan sets' PAR1, PAR2 and NPAR: the three Euler angles.
struct SetAngle {
    static constexpr int32_t A = 1;
    static constexpr int32_t B = 2;
    static constexpr int32_t C = 3;
};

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
    float DELCIN = 0.0f;              // the control data's average C increment, kept for every
                                      // model's first peak selection (DELC is overwritten by it)
    int32_t IPRSIG = 0;               // print level of the significance step (PRIMAP MAPSIG: 8);
                                      // a word of its own, set afresh by every control-data read

    // The significance step reads the rows under this name.
    FArray<int32_t, MAXCPT, 3>& LISIG() { return LMINC; }
    const FArray<int32_t, MAXCPT, 3>& LISIG() const { return LMINC; }
};

// A model vector (a row of VECTA): the difference of two model atoms in Angstrom, its weight and
// its length.
struct ModelVector {
    Vec3f xyz;          // Cartesian, Angstrom
    float weight = 0.0f;
    float length = 0.0f;
};

// A vector in use in the current cycle (a row of VECTB): the model vector and its weight, and at
// the rotation being scanned its tip in fractional coordinates and the Patterson value there.
struct VectorInUse {
    Vec3f xyz;               // the model vector, Cartesian, Angstrom
    float weight = 0.0f;
    Vec3f rotated;           // turned by the current rotation, fractional
    float ratio = 0.0f;      // Patterson value per unit weight
    float patterson = 0.0f;  // Patterson value at the tip
};

// Lengths in Angstrom.
struct VecdatRecord {
    int32_t NVECA = 0;                   // model vectors in VECTA
    FArray<ModelVector, MAXV> VECTA;     // by falling sort key
    int32_t NVECB = 0;                   // vectors in use in the current cycle
    FArray<VectorInUse, MAXV> VECTB;
    float VMAXIN = 0.0f;                 // VMAX of the control data; up to 0.1 = not given
    float VMAXAT = 0.0f;                 // longest model vector kept + 0.001
};

// The point list: the (A, B, C) points of high significance that the significance step selects
// after a scan cycle, which the region and selection steps thin and order, and which after the
// last selection of a model is the final list of orientations. Angles in degrees.
struct PointListRecord {
    FArray<int32_t, MAXPIK> NPIK;      // scan set of each point (or a work mark of the step)
    FArray<float, MAXPIK> APIK;        // Euler angle A
    FArray<float, MAXPIK> BPIK;        // Euler angle B
    FArray<float, MAXPIK> CPIK;        // Euler angle C
    FArray<int32_t, MAXPIK> ISIG;      // significance of the point
    FArray<float, MAXPIK> ASINB;       // work values of the neighbour tests
    FArray<float, MAXPIK> CPLUSA;
    int32_t NPKS = 0;                  // points in the list
    FArray<int32_t, MAXPIK, 3> ISIG3;  // significance of each minimum function
    int32_t MMM3 = 0;                  // minimum functions behind ISIG3
    int32_t IMIN = 0;                  // current significance cut
};

// The values the peak selection keeps from one call to the next.
struct SigselState {
    int32_t NRUNS = 0;      // 0 for every search model, 1 once its first selection has run
    int32_t IRUN = 0;       // call of the current model, 1..3
    int32_t MSIGFR = 4;     // fraction in tenths handed to the point selection; rises to 5, never back
    float DELABC = 0.0f;    // grid step of the sets laid, degrees
};

// What the neighbour tests keep from their initialising call.
struct NeighbourTestState {
    int32_t NP = 0;       // points prepared
    float AMAX = 0.0f;    // period of A (NEBORS)
    float AMAX2 = 0.0f;   // half of it
    float CAMAX = 0.0f;   // period of A + C and A - C (NEBORS)
    float CAMAX2 = 0.0f;  // half of it
};

// One scan set of the rotation map: its parameters as the scan used them, and for every (A, B)
// row of the set the values of the MMM minimum functions at its NC points of C.
struct RotationMapSet {
    int32_t IPAR = 0;           // number of the set
    FArray<int32_t, 3> MM;      // the M values of the functions
    int32_t MMM = 0;            // functions, 1..3
    float AI = 0.0f, AD = 0.0f; // begin and increment of A, degrees
    int32_t NA = 0;
    float BI = 0.0f, BD = 0.0f;
    int32_t NB = 0;
    float CI = 0.0f, CD = 0.0f;
    int32_t NC = 0;
    std::vector<int32_t> values;  // row by row (A outer, B inner), function by function, C fastest

    // Value of function j (1..MMM) at C point k (1..NC) of row `row` (1..NA NB).
    int32_t value(int32_t row, int32_t j, int32_t k) const {
        return values[static_cast<std::size_t>(((row - 1) * MMM + (j - 1)) * NC + (k - 1))];
    }
};

// The rotation map of the current scan cycle, set by set: the scan of set 1 starts it afresh,
// the significance step reads it back.
struct RotationMap {
    std::vector<RotationMapSet> sets;
};

}  // namespace tormex
