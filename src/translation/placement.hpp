// The placed fragments of a translation pass (SHIFTR, ATOMWT): every candidate shift is applied to
// the fragment, atoms near a special position are locked onto it, the shift is accepted or
// rejected by its R2 and Q2, and the accepted placements are written with their R2, figure of
// merit and contact count to ATOMS and appended to the keep file ATTRA, which gathers the
// placements of every pass of the run.
//
// A set of ATOMS and ATTRA: a header record (columns 1-6 "ATOMS ", 7-12 the compound code, then
// " < KIMBRA MOD=" with the model number in 4 columns and " OR=" with the orientation number in 3,
// or " < KIMBRA  RUN" with the run number in 4 and " OR=" with the orientation-set counter in 3,
// then " TR=" and the TR number in 3, " R2= " and R2 in F5.3, " FOM=" and the figure of merit in
// 5 columns, and " X= " with the contact count left-justified in 2 columns when there are
// contacts); "REMARK TR=..." with the shift; on the first set of a pass "REMARK  IRUN=" and the
// run number; one "ATOM" record per atom (name, x, y, z in F9.5); "END" and an empty record.
// ATTRA holds the sets pass after pass, one extra "END" between passes, "FINISH" last.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/atom_columns.hpp"
#include "runtime/farray.hpp"
#include "runtime/fstr.hpp"
#include "translation/translation_records.hpp"

namespace tormex {

// The most sets written per pass for the number of solution sets asked for (MORIE); MORIE 0 or
// less keeps the previous limit.
int32_t output_limit(int32_t MORIE, int32_t previous);

// Applies, tests and writes the shifts 1..NPK of PIEK with their R2 and Q2 from SEDEL2 (an R2 of
// 99.0 or more is over the limit; the 999.0 mark is taken off again for every accepted shift).
// The fragment is the run's atom list (its places moved by each shift). Rewrites PIEK.RHO with the
// adjusted figures of merit, ATOMS with the sets of the pass and the hand-over's MORIE with the
// accepted count, raises its IFOMAX to the figure of merit of the pass's first set, and appends
// the sets to ATTRA; a pass without an accepted shift appends nothing (ATTRA is still made,
// holding FINISH, when it is missing). The first pass of the run (placed.NPLACE) starts ATTRA
// afresh; placed.MOUT is the limit of its passes.
void SHIFTR(const KimbraSettings& settings, KimbraHandOver& hand_over, FragmentAtoms& atoms, PiekRecord& PIEK,
            PlacementRecord& placed, Sedel2& SEDEL2);

// The header numbers of the placements of a pass: the compound code, the run number, and the
// model and orientation numbers of an orientation-search fragment (the model form of the header)
// or else the run number and the orientation-set counter.
struct PlacementHeader {
    FStr<6> CCODE;
    int32_t IRUN = 0;
    bool model_form = false;
    int32_t number = 0;       // MOD= of the model form, RUN otherwise
    int32_t orientation = 0;  // OR=
};
PlacementHeader placement_header(const KimbraSettings& settings, const KimbraHandOver& hand_over);

// One placed set: its TR number NNNN (1 starts a pass), R2, figure of merit, contact count and
// the remark behind the header.
struct PlacedSet {
    int32_t NNNN = 0;
    float R2 = 0.0f;
    int32_t IFOM = 0;
    int32_t IBOTS = 0;
    std::string remark;
};

// Writes one set to the file on unit IATOMS: the header, the remark (its first 65 characters;
// none when blank), atoms 1..NAT of the atom list. A number too large for its header field ends
// the run through the error stop: the readers of the header would take merged words.
void ATOMWT(int32_t IATOMS, const PlacementHeader& header, const FragmentAtoms& atoms, const PlacedSet& set);

}  // namespace tormex
