// Ordering and ranking of the symbolic-addition solutions by their figures of merit: ORDTAB puts
// one figure of every solution into ascending order and says which solution holds each place;
// COMFOM combines the two consistency figures with the PSI0 and negative-quartet figures into
// one weighted figure, ranks the solutions by it and names the best one.
#pragma once

#include <cstdint>

#include "runtime/farray.hpp"

namespace tormex {

struct DiftbRecord;

inline constexpr int32_t kRankedSolutions = 25;  // solutions a figure of merit is kept for

// URD(1..IOMAX): in, the value of solution i; out, the same values in ascending order.
// IORD(k): out, the solution whose value stands in place k. Of equal values the later solution
// comes first. IOMAX is lowered to 25 when larger; a count of 0 or less changes nothing. Entries
// above the count are neither read nor changed.
void ORDTAB(FSpan<float> URD, FSpan<int32_t> IORD, int32_t& IOMAX);

// The relative weights of CONS1, CONS2, PSI0 and NEQ (summing to 1) for the numbers of triplet
// relationships and negative quartets that the PSI0 and negative-quartet figures rest on.
struct ComfomWeights {
    float WC1, WC2, WPSI, WNEQ;
};
ComfomWeights comfom_weights(int32_t triplets, int32_t quartets);

// P1SOL, Q1SOL(j): the PSI0 and negative-quartet figures of solution j (larger is better).
// IPQSOL: in, entry 1 the triplet and entry 2 the quartet count; out, entries 2..N the rank of
// solutions 2..N (1 = the largest combined figure; of equal figures the later solution ranks
// first) and entry 1 the best solution (0 when N = 0). IBEST = N, 0..25, the solutions. CONS1 and
// CONS2 come from rows 12 and 13 of KB10X of DIFTB in thousandths, row 11 is listed as the
// original number. The weights and the table of figures, combined figures and ranks go to the
// auxiliary listing.
void COMFOM(const DiftbRecord& DIFTB, FSpan<const float> P1SOL, FSpan<const float> Q1SOL, FSpan<int32_t> IPQSOL,
            int32_t IBEST);

}  // namespace tormex
