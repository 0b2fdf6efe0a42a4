// The last step of the set search: the leading kept sets that got no heavy-light score while they
// were scored (too many cell positions for that limit) are checked again under a larger limit, a
// score found adds half of itself times the set's weight to the set's figure of merit, and the
// table is ranked again.
#pragma once

#include <cstdint>
#include <functional>

#include "patterson/evaluation_inputs.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/vector_capture.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// For a structure with at most two heavy atoms per asymmetric unit whose leading set holds the
// whole heavy-atom content and has no score yet: every later set that also holds the whole content,
// has no score and whose figure of merit exceeds 0.8 of the leading one is checked (the leading set
// first) with at most NPMAX cell positions, and XZ(kSetRows, NSTSXZ) is ranked again by figure of merit.
// A set of 20 atoms keeps its twentieth atom where the score would go, and is left as it is.
// ELEMA.LTHV is the last heavy type while the checks run and is restored on every return. work: the
// set evaluation's work of the run.
// `in` reads the run's heavy-atom table ELEMA, so the checks see the last heavy type set here.
void DISCAB(FSpan2<float> XZ, int32_t NSTSXZ, int32_t NPMAX, SetEvaluationWork& work, const PatdatRecord& PATDAT,
            ElemaRecord& ELEMA, const EvaluationInputs& in);

// The heavy-light score of one set, its NX atoms X(5, NX) (rows 1-3 the position); 0 when it was
// not computed.
using SetScoreCheck = std::function<float(FSpan2<const float> X, int32_t NX)>;

// DISCAB with the check of a set given: DISCAB passes the vector check of the set search.
void recheck_kept_sets(FSpan2<float> XZ, int32_t NSTSXZ, const SetScoreCheck& check, ElemaRecord& ELEMA);

}  // namespace tormex
