// Peak typing of the heavy-atom set search: which heavy types of the cell contents every search
// peak may still be (its type bound), and whether the members of a set under construction can be
// given types that agree at once with their peak values, with the cross-table values of their
// pairs and with the numbers of atoms per type of the search pass.
//
// Types 1..LTHV (record ELEMA) are the heavy types of the pass, type 1 the heaviest; the value
// LTHV + 1 is the non-heavy mark. A bound t allows type t and every lighter heavy type.
//
// SELCPK gives the bounds once per pass; TSTPKS types the levels of the set under construction
// (record CONCOM), keeps the typing of every level (ICAPKL) and moves the break level; ATYPKS runs
// one trial (peak N as type I), TSTATY derives the partners' bounds through the cross table, and
// NATYOK is the supply test.
#pragma once

#include <cstdint>

#include "patterson/cross_table.hpp"
#include "patterson/pass_inputs.hpp"
#include "runtime/farray.hpp"

namespace tormex {

inline constexpr int32_t kMaxHeavyTypes = 10;  // heavy types of a pass (LTHV)

// Derived typings (calls of TSTATY inside propagation cycles) that one search pass may spend in
// TSTPKS. Once spent, the typing of the pass stops: a listing line says so and how far it got,
// every later TSTPKS call of the pass rejects its set at once, and the sets accepted so far stand.
inline constexpr int64_t kTypingBudget = 20'000'000;

// The typing of every level of the set under construction: column L holds the bounds valid once
// the members of levels 1..L-1 are fixed; column 1 the bounds of the candidate list alone.
struct TypingTableRecord {
    FArray<int32_t, MXPKS, kMaxSetSize> ICAPKL;
};

// The work the typing has spent in the present search pass (reset by SELCPK, which opens a pass).
struct TypingWorkRecord {
    int64_t derived_typings = 0;       // TSTATY calls of propagation cycles this pass
    int64_t budget = kTypingBudget;    // the limit of this pass
    bool cut = false;                  // the budget ran out: the pass's typing has stopped
};

// The typing of one run's set search: the typings of the levels and the work of the pass. Made
// with the run; cut true once the typing of the present pass has stopped on its work budget, and
// the set construction then ends the pass with the sets it has.
struct PeakTyping {
    TypingTableRecord table;
    TypingWorkRecord work;
};

// Type bounds ICANPK(1..NPKS) of the search peaks XP2(5, NPKS) (row 4 the peak value): the height
// bound (first type t with a value above PLIMS(t)), then, peak by peak, the heaviest type from it
// whose trial without propagation passes. Opens a search pass (the typing's work count restarts).
// NPKS outside 1..MXPKS or LTHV outside 1..kMaxHeavyTypes end the run through the internal-error path.
void SELCPK(FSpan2<const float> XP2, int32_t NPKS, FSpan<int32_t> ICANPK, PeakTyping& typing,
            const Cros2Record& CROS2, const PassInputs& in);

// Types the members of levels IBRK..NP2 of CONCOM, starting from the typing stored for level IBRK
// (rebuilt from ICANPK when IBRK is 1). COOK is true only when level NEP is accepted (IBRK then
// unchanged). Otherwise IBRK ends at the first rejected level, or NP2 + 1 when all pass; each
// accepted level below NEP stores its typing in column level + 1 and excludes the candidates the
// typing rules out (one more offset for those already excluded).
void TSTPKS(int32_t NP2, FSpan<const int32_t> ICANPK, int32_t NPKS, bool& COOK, PeakTyping& typing,
            CrossTables& cross, const PassInputs& in);

// One trial of the typing: peak N taken as of type I, with at most NCYCLE propagation cycles.
struct TypeTrial {
    int32_t N = 0;
    int32_t I = 0;
    int32_t NCYCLE = 0;
};

// The trial of type I for peak N from the typing ICANPK(1..NPKS): the derived typing in ICCPK, and
// gives the trial result NHT (I when the supply passes, else the lightest heavier type that passes,
// 0 for none), after at most NCYCLE propagation cycles when the set size is 3 or more and NHT = I.
// The derived typings of the cycles are counted in work.
int32_t ATYPKS(const TypeTrial& trial, int32_t NPKS, FSpan<const int32_t> ICANPK, FSpan<int32_t> ICCPK,
               TypingWorkRecord& work, const Cros2Record& CROS2, const PassInputs& in);

// The typing ICCPK(1..NP) that follows from peak N being of type I: every heavy partner's bound
// demoted to the first type J whose cross limit PLIMC(I, J) its pair value exceeds (the non-heavy
// mark when there is none); gives NHT, the supply test of the result.
int32_t TSTATY(int32_t N, int32_t I, int32_t NP, FSpan<const int32_t> ICANPK, FSpan<int32_t> ICCPK,
            const Cros2Record& CROS2, const PassInputs& in);

// The supply test: whether the peaks of the typing ICANPK(1..NP) other than N, with N taken as type
// II, can fill NCONST(1..LT) atoms (a bound t filling a place of type t or lighter); tried for
// II = I, I-1, ... down to N's bound. The first II that passes, or 0.
int32_t NATYOK(int32_t N, int32_t I, FSpan<const int32_t> ICANPK, int32_t NP, FSpan<const int32_t> NCONST, int32_t LT);

}  // namespace tormex
