// Symmetry equivalents of one reflection for the phase expansion: the distinct reflections that the
// stored operators of the space group make of H = (h, k, l), each with its packed index and the
// code of the phase shift the operator adds, optionally followed by their Friedel mates.
//
// The result is a small value the caller owns (KLAD): nothing is shared between callers, so a
// caller that turns the shift codes into phases (the triplet generation) rewrites ISHIFT of its
// own copy in place.
#pragma once

#include <cstdint>

#include "kernel/crystal_data_record.hpp"
#include "phase_expansion/difta.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kMaxEquivalents = 48;  // 24 stored operators, doubled by the Friedel mates

struct KladRecord {
    // Column j is equivalent j: rows 1..3 its indices, row 4 its signed packed index.
    FArray<int32_t, 4, kMaxEquivalents> ICODE;
    // ISHIFT(j), j = 1..N: the phase-shift code of equivalent j, an index 1..8 into SINCOS.IDEG
    // (0: an odd multiple of 30 degrees, which has no special phase). Columns N+1..2N are left
    // alone by SYMEQ; a caller may use the whole array for phases.
    FArray<int32_t, kMaxEquivalents> ISHIFT;
};

// The phase-shift code of a shift of s cycles: the fraction reduced to -0.01 <= f < 1, its twelfth
// index INT(12 f + 0.01) mapped through 1 0 2 3 4 0 5 0 6 7 8 0 1.
int32_t phase_shift_code(float s);

// The stored operators of the crystal data that a run uses: the first `count` of them, with the
// translations the run's origin gives them.
struct SymmetryOperators {
    const CrysaRecord& crystal;
    int32_t count = 1;
};

// Those of the run: only the identity when it treats the data as expanded to P1.
SymmetryOperators symmetry_operators(const CrysaRecord& crystal, bool treat_as_p1);

// Distinct equivalents of IHKL under the operators. N in: 1 asks for the equivalents alone, any other value adds their Friedel
// mates in columns N+1..2N. N out: the number of distinct equivalents, where h' and -h' count as
// one and the first operator that gives one of them wins. The packing constants of DIFTA must be
// set; every packed index comes from INPACK.
void SYMEQ(const DiftaRecord& DIFTA, const SymmetryOperators& operators, FSpan<const int32_t> IHKL, int32_t& N, KladRecord& KLAD);

}  // namespace tormex
