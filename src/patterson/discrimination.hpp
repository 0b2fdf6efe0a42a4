// Discrimination of candidate heavy-atom sets: each kept set of a search pass gets the assignment
// of heavy element types that the Patterson map supports best and a figure of merit (ATIFCO); the
// sets that reach a FOM of 0.1 enter the store of discriminated sets, 30 sets ranked by FOM over all
// passes (DISCRX).
#pragma once

#include <cstdint>

#include "patterson/evaluation_inputs.hpp"
#include "patterson/holva_setup.hpp"
#include "patterson/kept_sets.hpp"
#include "patterson/patterson_heights.hpp"
#include "patterson/vector_capture.hpp"
#include "runtime/farray.hpp"

namespace tormex {

// Least FOM of a set that enters the store.
inline constexpr float kStoreLeastFom = 0.1f;
// Type assignments judged for one set before its search is cut (the best so far stands).
inline constexpr int64_t kTypeAssignmentBudget = 20000;

// What ATIFCO found for one set.
struct SetFit {
    bool accepted = false; // some assignment was accepted
    float VALX = -1.0f;    // FOM of the best assignment; -1 when none is accepted
    float AMINMM = 0.0f;   // normalised mean ratio of the worst vectors of the best assignment
    float AMIM1 = 0.0f;    // normalised smallest ratio of the best assignment
    float CONTHL = 0.0f;   // heavy-light score of the set
    float SUMIW = -1.0f;   // total weight of the best assignment; -1 when none is accepted
    int64_t assignments = 0;     // type assignments delivered by the combination search
    int32_t skipped_vectors = 0; // vectors without an expected height in the best assignment
    bool cut = false;            // the assignment budget was reached
};

// The best element-type assignment of the NX atoms X(1..4, n) (fractional x, y, z and weight w)
// against the stored map of `in` (ATIFCO), its figures and the counts of the search returned
// together; X(5, n) receives the atomic number of atom n in the best assignment (written only when
// one is accepted). At most budget assignments are judged; a search cut by the budget writes one
// listing line and keeps its best assignment. work: the set evaluation's work of the run; PATDAT
// the run's scale, into which the fit records the bounds of the set scoring (AMI1, AMI2).
SetFit fit_candidate_set(FSpan2<float> X, int32_t NX, SetEvaluationWork& work, PatdatRecord& PATDAT,
                         const EvaluationInputs& in, int64_t budget = kTypeAssignmentBudget);

// The FOM of one assignment of total weight SUMINW and heavy-light score CONTHL whose normalised,
// capped mean ratio is AMINM: -2.0 unless AMINM exceeds 0.3; else the ratio credited up to 1.3 and a
// tenth of its excess beyond, times SUMINW, plus half of SUMINW x CONTHL.
float assignment_fom(float AMINM, float SUMINW, float CONTHL);

// LCONST(1..LTHV): the least number of atoms of each heavy type that an assignment must give,
// NCONST itself, or half of it rounded up under the P1 method in a group other than P1.
FArray<int32_t, 10> least_type_counts(FSpan<const int32_t> NCONST, int32_t LTHV, bool P1METH, int32_t ICENT,
                                      int32_t NSYMM);

// The NMODX kept sets of X(85, 30) fitted and entered into the store XZ(105, 30) of NMODXZ sets
// (the kept-set table, patterson/kept_sets.hpp); gives NEWXZ, the number of sets whose FOM reached
// 0.1. A set the store already holds (the same atoms of the same types at the same places, up to
// whole cells: two candidate sets can give one image) is not entered again nor counted. The store
// ends in descending order of FOM. NMODX of 0 leaves the store untouched. work: the set
// evaluation's work of the run.
int32_t DISCRX(FSpan2<const float> X, int32_t NMODX, FSpan2<float> XZ, int32_t& NMODXZ, SetEvaluationWork& work,
               PatdatRecord& PATDAT, const EvaluationInputs& in);

}  // namespace tormex
