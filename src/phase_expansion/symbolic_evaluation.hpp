// Evaluation of the symbolic phase indications gathered in the store DIFTB.ITAB5, and the way back.
//
// While relations are generated, an entry of a reflection's chain accumulates (word 1) the cosine
// sum c, (word 2) the sine sum s and (word 3) the weight sum W of the relations that gave its
// letter code. REAR turns every chain into the evaluated form, with E = |word 7| / 100 of the
// reflection's record:
//   word 1  A = min(trunc(E*sqrt(c^2 + s^2) + 1.0), trunc(E*W + 0.5))
//   word 2  the phase atan2(s, c) in whole degrees 0..360
//   word 3  B = max(trunc(E*W + 0.5), 1)
// and brings the entry with the largest estimate ALPS to the head of the chain. REAR2 undoes it
// for a further generation: word 1 A*cos(phase)/E, word 2 A*sin(phase)/E, word 3 B/E, truncated.
// A symbol's own entry (32767 in word 1) at a chain head is never evaluated nor converted back.
#pragma once

#include <cstdint>

namespace tormex {

struct DiftbRecord;
struct DiftaRecord;
struct WordClampCount;

// Sets DIFTB.FAK = 1.0 and evaluates every chain of the reflection table of DIFTA. The best entry
// (estimate strictly above those nearer the head, starting from 0, or from 32767 when the head is a
// symbol's own entry) trades words 1, 2, 3 and 5 with the head; links never move. Values of A and
// B beyond the store word are clamped to 32765 and counted in one listing line for the stage.
void REAR(const DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps);

// The estimate of the entry at base I51: FAK * A * (2*A/B - 1), A = word I51+1, B = word I51+3.
// Not for a symbol's own entry (B = 0).
float ALPS(const DiftbRecord& DIFTB, int32_t I51);

// Turns every evaluated chain back into cosine, sine and weight sums without the factor E of the
// reflection, through the sine table (sine_table.hpp, filled by QM38 before).
void REAR2(const DiftaRecord& DIFTA, DiftbRecord& DIFTB, WordClampCount& clamps);

}  // namespace tormex
