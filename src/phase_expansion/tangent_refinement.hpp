// The tangent refinement, QMTAN: the last stage of the phase expansion. It runs the tangent
// cycles (triplet pass GENER and tangent pass STARTS), deletes BINDOP, moves the origin back when
// the expansion ran on a shifted origin, and writes the refined phases to the result file BINDIF
// with its final table, counts and the report of the average E**2.
//
// BINDIF: item file (records of 60 reals) of four reals per record of the reflection table, in
// table order (the order of BINDUA less the reflections the input did not keep): the reflection
// code 40000 h + 200 k + l, E, the phase in degrees (0..360, referred to the origin of the input
// data) and the weight (0..1); the end mark -67000000.0 follows the last item.
#pragma once

#include <cstdint>

namespace tormex {

struct CrysaRecord;
struct DiftaRecord;
struct GelmorInputCounts;
struct SavedTranslations;
struct GelmorSettings;
struct WordClampCount;

// The weight of an output reflection, |word 2 x 0.01 / EL| capped at 1; 0 when EL is 0.
float output_weight(int32_t word2, float EL);

// The output of an enantiomorph problem (ambiguity kind 1): the sine part of the structure factor
// doubled, E = |(E cos p, 2 E sin p)| and the phase of that vector in 0..360 (degrees: x 57.29).
void enantiomorph_output(float& EL, float& PL);

// The mark of the final table, 1..5 (". ", "* ", "R ", "*R", "C "): "R" for a weight below 0.9,
// "*" for a total shift of 90 degrees or more from the reference phase IP1, and "C" in place of
// both when the restriction word (word 5) is negative.
int32_t final_mark(float WS, int32_t word5, int32_t IPS, int32_t IP1);

// One cycle of the refinement on the prepared DIFTA of the run: the triplet pass GENER, the tangent pass
// STARTS(ICYC) (which reads BINDOP on its unit) and the cycle's sums of E**2 turned into averages.
void refine_one_cycle(const GelmorSettings& settings, const CrysaRecord& crystal, DiftaRecord& DIFTA,
                      WordClampCount& clamps, int32_t ICYC);

// Runs the tangent refinement and writes BINDIF; the last stage of GELMOR. The settings and the
// counts of the input read; the table, the count of clamped words, the operators of the crystal
// data and their saved translations (restored when the origin was moved) written.
void QMTAN(const GelmorSettings& settings, DiftaRecord& DIFTA, WordClampCount& clamps, CrysaRecord& crystal,
           SavedTranslations& saved, const GelmorInputCounts& input);

}  // namespace tormex
