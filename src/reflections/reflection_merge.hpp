// The reflection merge: the reflection file becomes the reflection store.
//
// Every record the reader returns is filtered (lattice-centring, screw and glide absences, which
// are tallied by condition: strong ones are reported as a sign of a wrong group; the
// user's index limits XDATX.HKLMAX and resolution limit XDATX.STLMAX; indices above 99, which
// cannot be packed), given the packed code of its unique representative (Friedel mates share
// it), floored (F >= 0.01, sigma >= F/100 and 0.01, sigma >= F/6 for code JC 2) and kept as F^2
// in the raw list. The raw list is then merged in blocks of 10000 consecutive box codes through
// a merge table laid over the first 40000 words of the blank record, without sorting: mean F^2 and sigma(mean F^2) = sum sigma(F^2) / N^1.5 per
// unique reflection, stored as F and sigma(F) in ascending code. The Wilson statistics, the
// Wilson fit, the run-log entries and the expected peak heights follow.
#pragma once

namespace tormex {

// Once per process, before any structure factor is computed.
void MERBIN();

}  // namespace tormex
