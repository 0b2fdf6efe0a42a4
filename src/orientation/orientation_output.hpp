// The final orientation list of a search model and its output (EULOUT): the list of Euler angles
// with their significance, the best peaks turned into the model rotated about the origin of its
// frame in fractional coordinates of the cell, a candidate dropped when its atoms repeat those of
// an earlier set of the model under a rotation of the space group, and every accepted set written
// to ATOMS, model after model. After the last model the program copies ATOMS to the keep file
// ATORI, from which the translation search takes the sets one at a time.
//
// Set records in ATOMS (and ATORI):
//   header  "ATOMS " code(A6) " < ORIENT " " RUN" run(I4) " MOD=" model(I4) " OR=" or(I3)
//           " ISIG=" isig(I5)                                                  57 columns
//   remark  "REMARK MOD=" model(I3) " OR=" or(I3) " : ABC =" A B C (3F7.2) " ISIG =" isig(I5)
//                                                                              62 columns
//   atom    "ATOM" 3X name(A6) 2X x y z (3F9.5)                                42 columns
//   "END"
// The orientation numbers start at 1 for every model.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/coordinates.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"

namespace tormex {

struct ModelSearch;
struct OrientCrystal;
struct OrientSettings;
struct OrientUnits;

inline constexpr int32_t kOrientationCandidates = 37;  // peaks examined per model at most
inline constexpr int32_t kDuplicateTestAtoms = 98;     // largest model with the duplicate test
inline constexpr int32_t kSetStoreAtoms = 1020;        // atoms of the store of accepted sets
inline constexpr float kSetTolerance = 0.3f;           // Angstrom, for matched atoms
inline constexpr float kCompareWindow = 1.05f;         // earlier sets compared up to this x ISIG

// What one run of the orientation search has written to ATOMS. The program makes one at its
// start and hands it to every EULOUT call and to the copy into ATORI.
struct OrientationSetsWritten {
    bool atoms_started = false;  // ATOMS opened from its start by the first set of the run
    int32_t models = 0;          // models that gave sets
    int32_t sets = 0;            // sets in ATOMS
};

// The threshold of the final list: ISIGT = 5 ISIG(1) / 10 - 1, from position 25 on
// 7 ISIG(1) / 10 - 1 (integer division); KSET the last position whose ISIG is above it, 0 none.
struct FinalListThreshold {
    int32_t KSET = 0;
    int32_t ISIGT = 0;  // as it stands after the list
};
FinalListThreshold final_list_threshold(FSpan<const int32_t> ISIG, int32_t NPKS);

// The peaks examined: MIN(NPKS, 37, MORIE), a MORIE below 1 read as 1.
int32_t orientation_candidates(int32_t NPKS, int32_t MORIE);

// The set records of ATOMS; the code and the names are 6-character fields, left-adjusted.
//
// The items of a set's header record "ATOMS code < ORIENT RUN r MOD= m OR= o ISIG= s" by their
// place, as the parser reads it ("<" is a word of its own): the program word after it, then the
// run, model and orientation numbers.
struct OrientationSetHeaderItem {
    static constexpr int32_t program_word = 4;
    static constexpr int32_t run = 1;
    static constexpr int32_t model = 2;
    static constexpr int32_t orientation = 3;
};
std::string orientation_set_header(const FStr<6>& CCODE, int32_t IRUN, int32_t IFLEX, int32_t NIP, int32_t ISIG);
std::string orientation_set_remark(int32_t IFLEX, int32_t NIP, float A, float B, float C, int32_t ISIG);
std::string orientation_set_atom(const FStr<6>& name, const Fractional& x);

// The accepted sets of one model and the work block of the duplicate test, NAT atoms a block:
// block 0 the candidate, block k accepted set k, block KAL + 1 the candidate turned by one
// rotation of the space group. Both blocks beside the sets must fit: (KAL + 2) NAT <= 1020.
struct OrientationSetStore {
    explicit OrientationSetStore(int32_t nat) : NAT(nat) {}
    int32_t NAT;
    FArray<float, 3, kSetStoreAtoms> XYZ;

    bool holds(int32_t KAL) const { return (KAL + 2) * NAT <= kSetStoreAtoms; }
    FSpan<float> atom(int32_t block, int32_t i) { return XYZ.col(block * NAT + i); }
};

// What the test for repeated sets reads of the model and the space group: each atom's distance
// VL from the origin of the model's frame (A), its atomic number IZAT, and the rotations
// RSYMM(3, 3, NSYMM) of the group.
struct RepeatTestInputs {
    FSpan<const float> VL;
    FSpan<const int32_t> IZAT;
    FSpan3<const float> RSYMM;
    int32_t NSYMM = 0;
};

// The accepted sets a candidate is compared with: sets 1..KAL of the store, the ISIG of each
// (SIG), and the window SIGT: a set whose SIG is above it is passed over.
struct EarlierSets {
    int32_t KAL = 0;
    FSpan<const float> SIG;
    float SIGT = 0.0f;
};

// An earlier set that the candidate repeats: the first found over the rotations s = 1..NSYMM
// (outer) and the sets 1..KAL (inner) whose SIG is at most SIGT, where every candidate atom i has
// a partner j, the first of the same atomic number, with |VL(i) - VL(j)| <= 0.3 A and within
// 0.3 A of it along every axis modulo the lattice (DISTSQ). ESD and ESDM: r.m.s. and largest
// distance of the pairs (A). KA = 0 when none. Uses block KAL + 1 of the store as its work block.
struct SetMatch {
    int32_t KA = 0;
    float ESD = 0.0f;
    float ESDM = 0.0f;
};
SetMatch repeated_set(OrientationSetStore& store, const EarlierSets& earlier, const RepeatTestInputs& in);

// EULOUT: the final list of the current model (its point list, its search model, the model number
// IFLEX) and its accepted sets appended to ATOMS (settings.units.sets), which the first set of the
// run opens; the sets are turned into the crystal's cell and tested against its rotations.
// Gives the number of sets written to ATOMS for this model; 0 when no peak of the list is
// significant, after the line " No significant orientation for model" with the model number:
// the program then goes on with the next model.
int32_t EULOUT(const OrientSettings& settings, const OrientCrystal& crystal, const ModelSearch& work, int32_t IFLEX,
               OrientationSetsWritten& written);

// After the model loop: ATORI anew as a copy of ATOMS closed by FINISH (ATOMS stays open for
// input at its start). False, and nothing copied, when the run wrote no set.
bool write_orientation_sets_copy(const OrientUnits& units, const OrientationSetsWritten& written);

}  // namespace tormex
