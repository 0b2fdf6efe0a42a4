// Origin fixation and starting set of the phase expansion. QMOP runs once per run, right after
// the input stage: it writes the work file BINDOP, chooses the starting set by E1 * W1, turns the
// reflection table from its 8-word input form into the 7-word working form, fills the address
// table with the symmetry equivalents of every reflection, builds the starting-set list and
// decides from the parity coverage, the share of unweighted reflections and the scattering of
// the partial structure whether the origin must be fixed by symbols (DIFTA.IDC).
//
// Working record of row r after QMOP (base MCT + 7 (r - 1), words 1..7):
//   1 packed index   2 E1 * W1 * 100 (negative for a member of the starting set)   3 phase P1
//   4 number of symmetry equivalents   5 -IT (minus the phase-restriction code)
//   6 parity group   7 E1 * 100
// and with IDC <= 1 words 4..6 are 0 and word 2 is positive in every record.
#pragma once

#include <cstdint>

namespace tormex {

struct CrysaRecord;
struct DiftaRecord;
struct GelmorSettings;
struct WordClampCount;

// The ambiguity kind after the parity coverage, the share of reflections without usable weight
// and the scattering fraction of the partial structure. NPG1 = 0 (empty starting set) counts the
// coverage rule as met; MR = 0 gives a share of 0. IPSQ is set to 1 for a small partial structure.
struct AmbiguityInputs {
    int32_t NPG1 = 0;    // parity groups the starting set represents
    int32_t NPG2 = 0;    // parity groups of the whole table
    int32_t NWZ = 0;     // reflections with W1 below 0.01
    int32_t MR = 0;      // reflections of the table
    float PSQ = 0.0f;    // scattering fraction of the partial structure
    int32_t IICENT = 1;  // 1 noncentrosymmetric, 2 centrosymmetric
};
void decide_ambiguity(const AmbiguityInputs& in, int32_t& IDC, int32_t& IPSQ);

// The restricted-phase limit in degrees: 180, or 57.296 * asin((E2 - E1) / (E2 + E1)) for a
// restricted phase.
float restricted_phase_limit(float E1, float E2, bool restricted);

// The settings read; the table, the work file BINDOP and the count of clamped words written.
void QMOP(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA, WordClampCount& clamps);

}  // namespace tormex
