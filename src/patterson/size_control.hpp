// The size control of the heavy-atom set search (EVALUX): before the first pass it chooses the
// first set size and its division over the heavy types, after every pass the next size from what
// the pass achieved, or it declares the search finished; it keeps the limit fraction FRACIN of the
// search in step with the sizes.
//
// Set sizes 1..MXHEAV carry a state in NCOSTA, owned by the search driver:
//   -1 closed (not searched), 0 chosen for the next pass, 1 open, 2 searched.
// The kept-set table XZ holds 105 rows per set, best first; the size control reads the first set
// only: its score (row 103), its number of atoms (row 101) and its image-seeking figures Min1 and
// MinAv (rows 97 and 99, stored for sets of fewer than 20 atoms).
//
// The first call of a run and the fractions that the control carries from one call to the next
// (the search's limit fraction FRACIN, its lower bound and the last type for which the fraction was
// derived) belong to the run: a SizeControlState that the run makes and hands to every call.
#pragma once

#include <cstdint>
#include <functional>

#include "patterson/cross_table.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// States of a set size in NCOSTA.
inline constexpr int32_t kSizeClosed = -1;
inline constexpr int32_t kSizeChosen = 0;
inline constexpr int32_t kSizeOpen = 1;
inline constexpr int32_t kSizeSearched = 2;

// Answers the fraction limit between F1 and F2 for IFPL pairs, 0 when none can be given; FRALIM
// in a run.
using FractionLimitQuery = std::function<float(float F1, float F2, int32_t IFPL)>;

// What the control carries from one call to the next within a run.
struct SizeControlState {
    bool FIRST = true;   // no call yet in this run
    float FRAC = 0.0f;   // the lower bound of FRACIN in the stop test
    int32_t LTFRA = 0;   // the largest LTHV for which the fraction has been derived
    // The limit fraction of the search (FRACIN): 0 until the first limit values take the fraction
    // they derive; the control raises or lowers it with the sizes, and the limit values of the
    // later passes take it (PATHLI).
    float FRACIN = 0.0f;
};

// What the control reads: the P1 method, the scale of the run (the set scoring's bound AMI2) and
// the fraction limit, asked of FRALIM over the run's cross table (fraction_limit_of) or, in the
// tests of the control, of a function of their own.
struct SizeControlInputs {
    const HolvaCrystal& crystal;
    bool P1METH = false;
    const PatdatRecord& PATDAT;
    FractionLimitQuery fraction_limit;
};

// The fraction limit of FRALIM over the cross table CROS2 with the scale and the heavy-atom table
// (whose pass the control has just set) of the run.
FractionLimitQuery fraction_limit_of(const Cros2Record& CROS2, const PatdatRecord& PATDAT, const ElemaRecord& ELEMA);

// One control step on the run's state s. Reads the first set of XZ (105 x NSTSXZ used) when NSTSXZ
// > 0; NEWXZ is the number of sets the last pass brought into XZ (0 before the first pass and
// after a pass without a set). Writes the description of the next pass into ELEMA (NCONS, NCONST,
// LTHV, and at the first call NCONS1 and LT1), marks the chosen size 0 in NCOSTA(1..MXHEAV), adjusts
// s.FRACIN and returns READY, true when the search is finished: NCONS 1 then asks for one-atom start
// positions, and NCONS 2 (the table's best set good enough) for none.
// A table of states that is not MXHEAV long, or an XZ of another row count, ends the run through
// the internal-error path; nothing else fails.
bool EVALUX(SizeControlState& s, FSpan2<const float> XZ, int32_t NSTSXZ, int32_t NEWXZ, FSpan<int32_t> NCOSTA,
            ElemaRecord& ELEMA, const SizeControlInputs& in);

}  // namespace tormex
