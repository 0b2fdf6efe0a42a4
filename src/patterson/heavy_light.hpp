// The heavy-light score of a heavy-atom set: a second opinion on the set from the light atoms.
// Given all positions of the set in the cell and its heavy-heavy vectors with their map values,
// XHELIV looks for light-atom positions whose cross vectors with every heavy atom of the set stand
// on Patterson peaks, ranks the best of them, and sums the heights of their heavy-light vectors,
// normalised by the expected weight of all heavy-light vectors.
//
// The list of Patterson vectors high enough to be heavy-light vectors (every peak expanded to its
// distinct Patterson-symmetry images) is built by the first call of a run that passes the entry
// tests, with the heights of the peaks brought to the stored map's scale, and kept for the run; the expected weight depends on the number of heavy positions of the
// set and is formed afresh by every call. Heights are on the stored map's scale, above its zero
// level PATDAT.PATAD; positions and vectors are fractional, distances in Angstrom.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "patterson/evaluation_inputs.hpp"
#include "patterson/heavy_light_vectors.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t MXUX = 32;    // candidates in the table; light atoms sought per asymmetric unit
inline constexpr int32_t MXHH = 16;    // heavy positions per lattice point that the score takes
inline constexpr int32_t MXVHL = 256;  // light atoms per lattice point that count
inline constexpr int32_t kHeavyLightVectors = 600;    // vectors of the list (a spare column follows)
inline constexpr int32_t kHeavyLightRowLength = 22;   // values of a candidate row
inline constexpr float kNoHeavyLightScore = 0.0001f;  // the score when the test does not apply

// The list of heavy-light vectors and what goes with it, kept from the first eligible call of a
// run to the end of the run (it belongs to the run's work, so each run starts it afresh).
struct HeavyLightList {
    bool FIRST = true;  // the list is still to be built
    // Column n: the vector, the number of its Patterson peak + 0.01, a work value; row 1 carries
    // the flag of a call (HeavyLightVectors names the rows and the flag).
    FArray<float, kHeavyLightValues, kHeavyLightVectors + 1> V;
    int32_t NV = 0;                // columns of V in use
    int32_t NEQV = 1;              // Patterson-symmetry images of a peak
    // The heights of the Patterson peaks 2..NVPS of the run's vector list on the stored map's
    // scale (PATADD + SC2DEK x the file's height, or the height as it stands with a scale of 1).
    FArray<float, MXPP> heights;
    FArray<float, MXPKS> VVP1;     // per peak: distinct images kept / NEQV (0 for a peak not taken)
    int32_t NUXM = 0;              // light atoms worth seeking per asymmetric unit, at most MXUX
    int32_t LL = 0;                // the last light type that counts as a partner of a heavy atom
    float PLIMHL = 0.0f;           // height limit of a heavy-light vector above PATAD
    float SUMIW = 0.0f;            // expected weight of all heavy-light vectors, of the last call
    FArray<float, kHeavyLightRowLength> UUX;  // the candidate row; rows a call leaves alone stay
};

// Removes from the list V(5, NV) every column that lies within DMAX (Angstrom, modulo lattice
// translations) of a kept column of the same peak (HeavyLightVectors::peak); the kept columns
// close up in their order and NV becomes their number. VVP(1..NAV) = the number of columns kept per peak.
void DELIP2(FSpan2<float> V, int32_t& NV, FSpan<float> VVP, int32_t NAV, float DMAX);

// The cell contents as the heavy-light test counts them: the atoms of each type in the cell and
// their atomic numbers, with the counts of the symmetry (centring vectors, centre, operators).
struct CellComposition {
    FSpan<const int32_t> NCELTY;
    FSpan<const int32_t> NCELLZ;
    int32_t NLATT = 1;
    int32_t ICENT = 1;
    int32_t NSYMM = 1;
};

// The light atoms worth seeking: every type after LTHEAV whose atomic number exceeds 0.7 times that
// of type LTHEAV + 1 counts; NUXM = its atoms per lattice point (at most MXVHL) per asymmetric unit
// (at most MXUX), LL = the last such type (0 when none counts).
struct LightAtomsSought {
    int32_t NUXM = 0;
    int32_t LL = 0;
};
LightAtomsSought light_atoms_sought(const CellComposition& cell, int32_t NELMS, int32_t LTHEAV);

// The expected weight of all heavy-light vectors of a set of NX positions per lattice point: (sum
// of Z over the heavy atoms of types 1..LTHV that the NX positions hold) x (sum of Z over the light
// atoms of types up to LL that the list of NV vectors and NUXM allow, the positions beyond the
// heavy atoms counted as type LTHV). IH = the heavy atoms counted; 0 when no heavy type holds a
// whole atom per lattice point, and then the weight is 0.
float heavy_light_weight(const CellComposition& cell, int32_t LTHV, int32_t LL, int32_t NX, int32_t NV, int32_t NUXM,
                         int32_t& IH);

// A heavy-atom set as the heavy-light score takes it: its NHX cell positions X(3, NHX) (the images
// of the set's atoms under the space-group operations, X(., 1) the first atom, then their centring
// copies) and its NASV heavy-heavy vectors ASVXX(5, NASV) (rows 1-3 the vector, row 5 the map
// value above PATAD).
struct SetGeometry {
    FSpan2<const float> X;
    int32_t NHX = 0;
    FSpan2<const float> ASVXX;
    int32_t NASV = 0;
};

// The heavy-light score AMINHL (at least kNoHeavyLightScore) of the set. UX(22, MXUX) receives the
// candidates of light atoms, NUX of them (at most NUXM). The score does not apply
// (kNoHeavyLightScore, NUX 0) to a structure with more than two heavy atoms per asymmetric unit or
// without a light type, to a set that lacks heavy atoms or holds fewer than 2 or more than MXHH
// positions per lattice point, to a run without Patterson peaks, or when no heavy-light weight can
// be formed. Prints nothing. L: the run's list, built by the first call that passes the entry tests
// from the Patterson vector list of `in`, its heights brought to the stored map's scale in a copy of
// its own. The symmetry minimum function of `in` rates the light-atom trial positions of a large
// light type.
void XHELIV(const SetGeometry& set, float& AMINHL, FSpan2<float> UX, int32_t& NUX, HeavyLightList& L,
            const PatdatRecord& PATDAT, const EvaluationInputs& in);

}  // namespace tormex
