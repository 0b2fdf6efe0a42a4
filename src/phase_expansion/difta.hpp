// The working record of the phase expansion, DIFTA: one table ITAB of 16-bit words holding the
// address table (words 1..MCT), the reflection table (records from MCT + 1: input_record_words
// each, the last at base input_last_base, as the input stage leaves them; record_words each, the
// last at base NCT, from QMOP on) and the working list (4-word entries behind MARKA4), with the bookkeeping of its
// regions and the scalars that pass from one stage of GELMOR to the next. Each run holds its own
// record (GelmorRun::DIFTA) and hands it to the stages and helpers that read it.
//
// Word k of the record at base b is ITAB(b + k); entry words likewise from their base. Every value
// stored into a word goes through to_word, which keeps a value that does not fit 16 bits from
// wrapping: it is clamped below the symbol marker and counted in the run's clamp counter, so a
// stage can say in its listing how many it had to clamp.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kItabWords = 59876;   // capacity of ITAB
inline constexpr int32_t kMaxTableRows = 2052;  // reflection records the table may hold
inline constexpr int32_t kWordClampLimit = 32765;  // largest magnitude a stored word may take

struct DiftaRecord {
    FArray<int16_t, kItabWords> ITAB;
    int32_t MCT = 0;     // dimension of the address table, base of the first record
    // Base of the last record: of the input form (set by the input stage, read by QMOP), then of
    // the working form (set by QMOP, read by every later stage).
    int32_t input_last_base = 0;
    int32_t NCT = 0;
    // Words per record. The input stage leaves its table in the input form (8 words; while it
    // reads, its loading area has records of its own size); QMOP compacts it to the working form
    // (7 words), which every later stage steps through. Each form has its own field, so that a
    // reader names the form it expects.
    int32_t input_record_words = 0;  // the input form, set by the input stage, read by QMOP
    int32_t record_words = 0;        // the working form, set by QMOP
    int32_t MARKA4 = 0;  // base just before the first working-list entry
    int32_t ISTO4 = 0;   // base of the last working-list entry (MARKA4: empty list)
    int32_t INCA4 = 0;   // words per working-list entry
    int32_t MAXA4 = 0;   // highest base a working-list entry may start at
    int32_t NREFL1 = 0;  // merged reflections the run log gives; the input stage reads and checks it
    int32_t MR = 0;      // records of the reflection table, set by QMOP
    int32_t MCH = 0;     // multiplier of h in the packed index
    int32_t MCK = 0;     // multiplier of k'
    int32_t I34 = 0;     // the largest compressed k
    int32_t I35 = 0;     // the largest compressed l
    FArray<int32_t, 3> MAXHKL;  // index box: largest |h|, |k|, |l|
    FArray<int32_t, 8> start_covers_group;  // per parity group: -1 when the starting set covers it, else 0
    int32_t IDC = 0;     // kind of ambiguity: 0 none, 1 enantiomorph, 2..4 origin by symbols
    int32_t NC = 0;      // tangent cycles
    FArray<float, 5> ESTART;  // lowest E of the basic set of cycles 1..5
    float ESTAR1 = 0.0f;      // lowest E1 of cycle zero with symbols
    FArray<float, 3> TO;      // origin shift (fractional)
    int32_t KORIS = 0;   // 0 no shift, 1 input phases shifted by TO, 2 output shifted back
    float QEET = 0.0f;   // acceptance limit of the secondary symbolic set
    int32_t MAXT = 0;    // largest size of that set
    int32_t MCTLAT = 0;  // lattice compression code 1..7 of the packed index
    int32_t IICENT = 0;  // 1 non-centrosymmetric treatment (also P1-expanded data), 2 centrosymmetric
    int32_t starting_set_size = 0;  // entries of the starting set QMOP builds; sizes the symbolic addition
    int32_t basic_set_size = 0;     // working-list entries after the numeric phases and each tangent cycle
    int32_t NGN = 0;     // general reflections of the whole data set
    int32_t NSP = 0;     // special reflections of the whole data set
    float E2ALE = 0.0f;  // summed E**2 of the general reflections not in the table
    float E2CLE = 0.0f;  // the same for the special reflections
    // The E**2 of the general (A) and the special (C) reflections: the stage that sums them over the
    // table turns the sums into averages over the whole data set, each in a field of its own.
    float E2AGE_sum = 0.0f;   // summed expected E**2 of the general reflections in the table (input)
    float E2CGE_sum = 0.0f;   // the same for the special reflections
    float E2AGE_mean = 0.0f;  // expected <E**2> of the general reflections (from QMOP on)
    float E2CGE_mean = 0.0f;  // the same for the special reflections
    // Slot 1 at the start (summed by the input, averaged by QMOP), 2..NC after each tangent cycle
    // (summed by the cycle, averaged by the refinement), 7 after the symbols (the numeric phases).
    FArray<float, 7> E2AG_sum;   // summed E**2 of the general reflections
    FArray<float, 7> E2CG_sum;   // the same for the special reflections
    FArray<float, 7> E2AG_mean;  // <E**2> of the general reflections
    FArray<float, 7> E2CG_mean;  // the same for the special reflections
    int32_t IDC3 = 0;    // IDC + 1 after the input; 3 when the enantiomorph test cannot be applied
    float PSQDUM = 0.0f;
    int32_t IPSQ = 0;    // 1: small partial structure, origin by symbols from the E1 statistics
    float E1MIN = 0.0f;  // lowest E1 of the figure-of-merit reflections
    float E1100 = 0.0f;  // E1 above which the 100 strongest lie (IPSQ = 1)
};

// The words of the records by name, and the states their signs carry, are in table_rows.hpp.

// Values that had to be clamped when stored into a 16-bit word since the last take; each GELMOR
// run counts in its own (GelmorRun::clamps).
struct WordClampCount {
    int32_t clamped = 0;
};

// The value v as a stored word: unchanged when |v| <= limit, else clamped to +-limit and counted
// in clamps. The ITAB words that carry no marker (the triplet sums) pass limit 32767.
int16_t to_word(int32_t v, WordClampCount& clamps, int32_t limit = kWordClampLimit);

// Clamped values counted in clamps since the last call; the counter starts again at 0.
int32_t take_clamped_words(WordClampCount& clamps);

// One listing line " <n> values clamped to 16 bits in <stage>" when the stage had to clamp any.
void report_clamped_words(WordClampCount& clamps, const char* stage);

}  // namespace tormex
